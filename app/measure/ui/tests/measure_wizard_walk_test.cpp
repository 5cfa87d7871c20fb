// The whole speaker measurement wizard as the user walks it with Next, from the project page to
// the results of a tri-amp run against the simulated device with the default signal: every page
// the flow shows is the real one, in order. Pictures go to screenshots/measure-<n>-<page>.png,
// numbered by the order the pages are shown.
#include "../../../workspace/tests/DocumentFixture.h"
#include "MeasureFixture.h"
#include "SpkrMeasureWizFixture.h"
#include "chart_test_support.h"

#include "measure/ui/ImportWiz.h"
#include "measure/ui/SpkrMeasureWiz.h"
#include "measure/ui/SpkrMeasureWizCfg.h"
#include "measure/ui/SpkrMeasureWizFreq.h"
#include "measure/ui/SpkrMeasureWizLev.h"
#include "measure/ui/SpkrMeasureWizMeas.h"
#include "measure/ui/SpkrMeasureWizOldNew.h"
#include "measure/ui/SpkrMeasureWizParam.h"
#include "measure/ui/SpkrMeasureWizPrj.h"
#include "measure/ui/SpkrMeasureWizRes.h"
#include "measure/ui/SpkrMeasureWizSN.h"
#include "measure/ui/SpkrMeasureWizSimple.h"
#include "shell/ComError.h"

#include "SpeakerTestSupport.h"

#include "pelmo/classes/DesignInterfaces.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QPointer>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>

namespace {

class AppEnvironment : public testing::Environment
{
public:
    void TearDown() override { delete std::exchange(TestAppPointer(), nullptr); }
};
const testing::Environment* const g_app = testing::AddGlobalTestEnvironment(new AppEnvironment);

// A failure the wizard reports fails the walk, with what the data model said.
class WalkHost final : public FakeHost
{
public:
    void ReportError(std::exception_ptr error) override
    {
        try {
            std::rethrow_exception(error);
        } catch (const _com_error& e) {
            ADD_FAILURE() << "data-model error " << std::hex << e.Error() << " "
                          << com::Utf8FromUtf16(e.Description());
        } catch (const std::exception& e) {
            ADD_FAILURE() << e.what();
        }
    }
};

// The configuration document the project page makes for the configuration page's diagram.
class DiagramDocument final : public ISubDocument, public IBoxCfgDiagramDoc
{
public:
    explicit DiagramDocument(IBoxCfg* config) : m_config(config) {}
    GUID ItemId() const override { return {}; }
    QWidget* Window() const override { return nullptr; }
    void Serialize(CArchive&) override {}
    std::string Title() const override { return "Temp Kwt"; }
    void Close() override {}
    IBoxCfg* GetBoxCfg() override { return m_config.Get(); }
    int GetCurrentProfile() override { return 0; }
    BOOL GetEqualiserData(int, numrt::Array&, numrt::Array&, numrt::Array&) override
    {
        return FALSE;
    }
    void AssignSpeaker(int, int, ISpeakerEQ*) override {}
    void AssignCorrection(int, int, ICorrection*) override {}

private:
    com::ComPtr<IBoxCfg> m_config;
};

class DiagramFactory final : public ISubDocumentFactory
{
public:
    std::unique_ptr<ISubDocument> Create(IUnknown* item) override
    {
        const auto config = com::QueryAs<IBoxCfg>(item);
        if (!config)
            return nullptr;
        ++made;
        return std::make_unique<DiagramDocument>(config.Get());
    }
    int made = 0;
};

// The device behind the link, a workspace with one project, the catalogue's tri-amp model and
// the program's page factories.
class SpkrMeasureWalk : public MeasureFixture
{
protected:
    void SetUp() override
    {
        TestApp();
        MeasureFixture::SetUp();
        host.library = data.library;
        host.bar.input = 0;
        // The catalogue's tri-amp model, as a user who measured it last left the settings.
        com::ComPtr<IManufacturer> maker;
        ASSERT_EQ(data.model->get_Manufacturer(maker.Put()), S_OK);
        host.settings.strLastManufPQID = com::Utf8FromBstr(speaker_test::IdOf(maker.Get()).Get());
        host.settings.strLastModelPQID =
            com::Utf8FromBstr(speaker_test::IdOf(data.model.Get()).Get());
        host.settings.nActiveConfig = PQ_TRIAMP;
        // The projects name their speakers' models in the program's one catalogue.
        workspaceHost.library = data.library;
        ASSERT_TRUE(workspace->OnNewDocument());
        document =
            workspace->OpenProject(doc_test::SaveProjectFile(folder.Path(), "Hall").string());
        ASSERT_NE(document, nullptr);
        workspaceHost.factories.Register(SubDocumentKind::BoxCfg, &diagrams);
        RegisterSpkrMeasureSetupPages([this] { return controlPanel.Get(); });
    }
    void TearDown() override
    {
        delete sheet.data();
        QApplication::processEvents();
        for (int page = 0; page < kSpkrMeasurePageCount; ++page)
            CSpkrMeasureWiz::SetPageFactory(static_cast<SpkrMeasurePage>(page), {});
        SetSpkrMeasureControlPanelProject({});
        workspaceHost.factories.Register(SubDocumentKind::BoxCfg, nullptr);
        workspace->DeleteContents();
        MeasureFixture::TearDown();
    }

    template <class Condition> bool Pump(Condition condition, int timeoutMs = 120000)
    {
        return WaitUntil(
            [&] {
                QApplication::processEvents(QEventLoop::AllEvents, 20);
                return condition();
            },
            timeoutMs);
    }

    // The next picture of the walk.
    void Save(const std::string& page)
    {
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
        const std::filesystem::path shots = SORVAN_SCREENSHOT_DIR;
        std::filesystem::create_directories(shots);
        const std::string name = "measure-" + std::to_string(++shown) + "-" + page + ".png";
        EXPECT_TRUE(sheet->grab().save(QString::fromStdString((shots / name).string()))) << name;
    }

    // Next as the user clicks it; the wizard must have moved on to `page`.
    template <class Page> Page* Next(int page)
    {
        const int from = sheet->currentId();
        sheet->button(QWizard::NextButton)->click();
        QApplication::processEvents();
        EXPECT_EQ(sheet->currentId(), page) << "Next from page " << from;
        return dynamic_cast<Page*>(sheet->currentPage());
    }

    SpkrMeasureWizData data;
    WalkHost host;
    sorvan::testing::TempFolder folder{"measure-walk"};
    doc_test::ScriptedSink sink;
    doc_test::FakeHost workspaceHost;
    std::unique_ptr<CWorkspaceDoc> workspace = std::make_unique<CWorkspaceDoc>(workspaceHost);
    CProjectDoc* document = nullptr;
    com::ComPtr<IProject> controlPanel = class_test::NewProject();
    DiagramFactory diagrams;
    QPointer<CSpkrMeasureWiz> sheet;
    int shown = 0;
};

TEST_F(SpkrMeasureWalk, NextLeadsFromTheProjectToTheResultsOfATriAmpRun)
{
    sheet = LaunchSpkrMeasureWiz(host, nullptr, nullptr, nullptr);
    ASSERT_TRUE(sheet);
    sheet->resize(680, 560);
    QApplication::processEvents();
    ASSERT_EQ(sheet->currentId(), kPageProject);
    auto* project = dynamic_cast<CSpkrMeasureWizPrj*>(sheet->currentPage());
    ASSERT_NE(project, nullptr);
    EXPECT_EQ(project->ProjectCombo()->currentText(), "Hall.pqd");
    Save("project");

    // The project page gives the sheet its project and one temporary configuration document.
    ASSERT_NE(Next<CSpkrMeasureWizOldNew>(kPageOldNew), nullptr);
    EXPECT_EQ(sheet->m_pProject.Get(), document->GetProject());
    EXPECT_EQ(diagrams.made, 1);
    Save("oldnew");

    // A new measurement with the link up passes over the viewer and warning pages.
    auto* params = Next<CSpkrMeasureWizParam>(kPageParams);
    ASSERT_NE(params, nullptr);
    EXPECT_EQ(params->ManufacturerCombo()->currentText(), "Tavo");
    EXPECT_EQ(params->ModelCombo()->currentText(), "Arc 5");
    EXPECT_EQ(params->ConfigCombo()->currentText(), "Tri amp");
    Save("params");

    auto* limits = Next<CSpkrMeasureWizFreq>(kPageFreq);
    ASSERT_NE(limits, nullptr);
    EXPECT_NE(sheet->m_pSignal, nullptr);
    EXPECT_GT(sheet->m_nSignalLength, 0);
    EXPECT_EQ(sheet->ConfigID(), PQ_TRIAMP);
    EXPECT_TRUE(limits->Edit(CSpkrMeasureWizFreqModel::Driver::Midrange)->isVisible());
    Save("limits");

    auto* serial = Next<CSpkrMeasureWizSN>(kPageSerial);
    ASSERT_NE(serial, nullptr);
    serial->SerialCombo()->lineEdit()->setText("W-1");
    emit serial->SerialCombo()->lineEdit()->textEdited("W-1");
    ASSERT_TRUE(serial->isComplete());
    Save("serial");

    // The new speaker is made on Next; the diagram offers the left and right speakers.
    auto* config = Next<CSpkrMeasureWizCfg>(kPageConfig);
    ASSERT_NE(config, nullptr);
    ASSERT_TRUE(sheet->m_pSpeakerEQ && sheet->m_pSpkrEQConfig);
    EXPECT_EQ(speaker_test::NameOf(sheet->m_pSpeakerEQ.Get()), u"W-1");
    config->Diagram()->Model().SelectFilter(1, kPositionLeft);
    EXPECT_EQ(config->SelectionLabel()->text(), "Current selection: Left Speaker");
    ASSERT_TRUE(config->isComplete());
    Save("config");

    auto* level = Next<CSpkrMeasureWizLev>(kPageLevel);
    ASSERT_NE(level, nullptr);
    EXPECT_EQ(sheet->m_nPosition, kPositionLeft);
    ASSERT_TRUE(Pump([&] { return level->Model().Playing(); }));
    Save("level");

    auto* measure = Next<CSpkrMeasureWizMeas>(kPageMeasure);
    ASSERT_NE(measure, nullptr);
    ASSERT_TRUE(Pump([&] { return measure->Model().Done(); }, 240000));
    ASSERT_TRUE(measure->isComplete());
    Save("measure");

    auto* results = Next<CSpkrMeasureWizRes>(kPageResults);
    ASSERT_NE(results, nullptr);
    ASSERT_EQ(results->List()->topLevelItemCount(), 1);
    EXPECT_EQ(results->List()->topLevelItem(0)->text(0).left(24), "Measurement successful. ");
    ASSERT_NE(results->Chart().GetData(), nullptr);
    EXPECT_EQ(results->Chart().GetData()->GetPlotCount(), 3);
    Save("results");

    // Accept stores the run and ends on the finish page with the run's name and "More".
    auto* finish = Next<CSpkrMeasureWizFnsh>(kPageFinish);
    ASSERT_NE(finish, nullptr);
    ASSERT_EQ(sheet->m_Stored.size(), 1u);
    EXPECT_EQ(finish->LastName()->text().toStdString(), sheet->m_strLastName);
    EXPECT_EQ(sheet->buttonText(QWizard::BackButton), "More");
    EXPECT_TRUE(host.texts.empty()) << host.texts.front();
}

// Ticking earlier measurements on the new-or-existing page and clicking Next ends the run on the
// viewer choice, with Finish alone: the tick comes after the page was entered.
TEST_F(SpkrMeasureWalk, LoadingAnEarlierMeasurementEndsTheRunOnTheViewerChoice)
{
    com::ComPtr<ISpeakerEQs> speakers;
    com::ComPtr<ISpeakerEQ> speaker;
    com::ComPtr<ISpkrEQConfigs> configs;
    com::ComPtr<ISpkrEQConfig> config;
    com::ComPtr<IMeasurements> measurements;
    com::ComPtr<IMeasurement> earlier;
    ASSERT_EQ(document->GetProject()->get_SpeakerEQs(speakers.Put()), S_OK);
    ASSERT_EQ(speakers->Add(com::ComBstr(u"W-0"), data.model.Get(), speaker.Put()), S_OK);
    ASSERT_EQ(speaker->get_SpkrEQConfigs(configs.Put()), S_OK);
    ASSERT_EQ(configs->Add(data.modelConfig[PQ_TRIAMP].Get(), config.Put()), S_OK);
    ASSERT_EQ(config->get_Measurements(measurements.Put()), S_OK);
    ASSERT_EQ(measurements->Add(com::ComBstr(u"Woofer"), nullptr, earlier.Put()), S_OK);

    sheet = LaunchSpkrMeasureWiz(host, nullptr, nullptr, nullptr);
    ASSERT_TRUE(sheet);
    auto* oldNew = Next<CSpkrMeasureWizOldNew>(kPageOldNew);
    ASSERT_NE(oldNew, nullptr);
    oldNew->ExistingButton()->click();
    CPelmTreeItems::Item* item = oldNew->Tree().Model().FindItem(earlier.Get());
    ASSERT_NE(item, nullptr);
    ASSERT_TRUE(oldNew->Tree().Model().ToggleByUser(item));
    sheet->button(QWizard::NextButton)->click();
    QApplication::processEvents();
    EXPECT_EQ(sheet->currentId(), kPageViewerFinish);
    EXPECT_FALSE(sheet->button(QWizard::NextButton)->isVisible());
    ASSERT_TRUE(sheet->button(QWizard::FinishButton)->isVisible());
    sheet->button(QWizard::FinishButton)->click();
    EXPECT_TRUE(Pump([&] { return sheet.isNull(); }, 5000));
}

} // namespace
