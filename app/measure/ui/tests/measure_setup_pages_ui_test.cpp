// The set-up pages of the speaker measurement wizard and the quick wizard's page in their
// windows: what the controls show of their controllers, and pictures for a reader.
#include "measure/ui/SpkrMeasureWizCfg.h"
#include "measure/ui/SpkrMeasureWizFreq.h"
#include "measure/ui/SpkrMeasureWizOldNew.h"
#include "measure/ui/SpkrMeasureWizParam.h"
#include "measure/ui/SpkrMeasureWizSN.h"
#include "measure/ui/SpkrMeasureWizSimple1.h"

#include "SpeakerTestSupport.h"

#include "pelmo/TypeLibEnums.h"
#include "pelmo/classes/DesignInterfaces.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <filesystem>

// Font configuration keeps a cache it never frees; it is not ours to mend.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so";
}

namespace {

QApplication& App()
{
    static int argc = 1;
    static char name[] = "measure_pages_tests";
    static char* argv[] = {name, nullptr};
    // Kept to the end of the process: Qt's own globals go before a static one would.
    static QApplication* application = new QApplication(argc, argv);
    return *application;
}

void SavePicture(QWidget& widget, const std::string& name)
{
    const std::filesystem::path folder =
        std::filesystem::path(SORVAN_BIN_DIR).parent_path() / "screenshots";
    std::filesystem::create_directories(folder);
    for (int i = 0; i < 5; ++i)
        App().processEvents();
    const std::string path = (folder / (name + ".png")).string();
    EXPECT_TRUE(widget.grab().save(QString::fromStdString(path))) << path;
}

class Diagram final : public IBoxCfgDiagramDoc
{
public:
    explicit Diagram(IBoxCfg* config) : m_config(config) {}
    IBoxCfg* GetBoxCfg() override { return m_config; }
    int GetCurrentProfile() override { return 0; }
    BOOL GetEqualiserData(int, numrt::Array&, numrt::Array&, numrt::Array&) override
    {
        return FALSE;
    }
    void AssignSpeaker(int, int, ISpeakerEQ*) override {}
    void AssignCorrection(int, int, ICorrection*) override {}

private:
    IBoxCfg* m_config;
};

// Own device, firmware 60.04, serial 0x00123456.
CBoxInfo Device()
{
    CBoxInfo device(0x20600402, 0x364100, 4);
    device.m_nSerial = 0x00123456;
    return device;
}

class SetupPagesTest : public speaker_test::SpeakerFixture
{
protected:
    void SetUp() override
    {
        App();
        SpeakerFixture::SetUp();
    }
    // A sheet with the one page, shown at the wizard's size.
    void Show(CWizardPage* page)
    {
        sheet = std::make_unique<CWizardSheet>("Measurement Wizard", nullptr);
        sheet->AddPage(page);
        sheet->resize(760, 560);
        sheet->show();
        App().processEvents();
    }

    MeasuredSpeaker speaker;
    MeasureSetup setup;
    MeasureParamSettings settings;
    MeasureLimits limits;
    std::unique_ptr<CWizardSheet> sheet;
};

TEST_F(SetupPagesTest, TheParametersPageShowsItsControllersValues)
{
    settings.nUnits = 1;
    settings.strLastManufPQID = com::Utf8FromBstr(speaker_test::IdOf(maker.Get()).Get());
    settings.strLastModelPQID = com::Utf8FromBstr(speaker_test::IdOf(model.Get()).Get());
    settings.nActiveConfig = PQ_TRIAMP;
    auto* page = new CSpkrMeasureWizParam(
        speaker, setup, settings,
        {[this] { return library; }, [] { return Device(); }, [] { return true; }});
    Show(page);
    EXPECT_EQ(page->ManufacturerCombo()->currentText(), "Tavo");
    EXPECT_EQ(page->ModelCombo()->currentText(), "Arc 5");
    EXPECT_EQ(page->ConfigCombo()->currentText(), "Tri amp");
    EXPECT_EQ(page->DistanceUnit()->text(), "ft");
    EXPECT_NEAR(page->DistanceEdit()->value(), 3.28084, 1e-5);
    EXPECT_EQ(page->LinkNote()->text(),
              "A connection to a Tavo was detected. S/N 0000000000123456");
    EXPECT_EQ(page->Improvement()->text(), "13 dB");
    EXPECT_TRUE(page->isComplete());
    SavePicture(*sheet, "measure-5-params");
    // Choosing the subwoofer in the window disables the prompt between drivers.
    page->ConfigCombo()->setCurrentIndex(3);
    emit page->ConfigCombo()->activated(3);
    EXPECT_FALSE(page->PauseCheck()->isEnabled());
    EXPECT_EQ(page->SourceCombo()->count(), 4);
    ASSERT_TRUE(page->validatePage());
    EXPECT_NEAR(setup.m_fMicDistance, 1.0f, 1e-5f);
}

TEST_F(SetupPagesTest, TheLimitsPageRewritesATypedLimitWhenItLosesTheFocus)
{
    auto* page = new CSpkrMeasureWizFreq(limits, {[] { return 3L; }, [] { return 48000.0f; }},
                                         [](UINT, const std::string&) { return true; });
    Show(page);
    using Driver = CSpkrMeasureWizFreqModel::Driver;
    EXPECT_TRUE(page->Edit(Driver::Midrange)->isVisible());
    EXPECT_FALSE(page->Edit(Driver::Midrange)->isEnabled());
    EXPECT_FALSE(page->Edit(Driver::Woofer)->isVisible());
    QLineEdit* tweeter = page->Edit(Driver::Tweeter);
    tweeter->setFocus();
    tweeter->selectAll();
    tweeter->insert("39Hz");
    emit tweeter->textEdited(tweeter->text());
    EXPECT_FALSE(page->isComplete());
    tweeter->setText("1k");
    emit tweeter->textEdited("1k");
    emit tweeter->returnPressed();
    EXPECT_EQ(tweeter->text(), "1000Hz");
    EXPECT_TRUE(page->isComplete());
    SavePicture(*sheet, "measure-6-limits");
}

TEST_F(SetupPagesTest, TheSerialPageListsTheModelsSpeakers)
{
    AddSpeakerAndConfig(u"A-17", PQ_BIAMP);
    speaker.m_pManufacturer = maker;
    speaker.m_pModel = model;
    auto* page = new CSpkrMeasureWizSN(
        speaker, {[this] { return project; }, [this] { return library; }}, {});
    Show(page);
    ASSERT_EQ(page->SerialCombo()->count(), 1);
    EXPECT_EQ(page->SerialCombo()->itemText(0), "A-17");
    EXPECT_FALSE(page->isComplete());
    page->SerialCombo()->lineEdit()->setText("   ");
    emit page->SerialCombo()->lineEdit()->textEdited("   ");
    EXPECT_FALSE(page->isComplete());
    page->SerialCombo()->lineEdit()->setText("B-18");
    emit page->SerialCombo()->lineEdit()->textEdited("B-18");
    EXPECT_TRUE(page->isComplete());
    SavePicture(*sheet, "measure-7-serial");
}

TEST_F(SetupPagesTest, TheConfigurationPageShowsTheDiagramAndTheRunCaption)
{
    const com::ComPtr<IProject> controlPanel = class_test::NewProject();
    const com::ComPtr<IBoxCfg> config = AddTempBoxCfg(controlPanel.Get());
    Diagram document(config.Get());
    int row = 1;
    int position = -1;
    auto* page = new CSpkrMeasureWizCfg(row, position, {[] { return 2L; }, [] { return true; }});
    page->SetDocument(&document);
    Show(page);
    EXPECT_EQ(sheet->buttonText(QWizard::NextButton), "&Run >");
    EXPECT_EQ(page->SelectionLabel()->text(), "Current selection: None selected");
    EXPECT_FALSE(page->isComplete());
    page->Diagram()->Model().SelectFilter(1, 3);
    EXPECT_EQ(page->SelectionLabel()->text(), "Current selection: Right Speaker");
    EXPECT_TRUE(page->isComplete());
    SavePicture(*sheet, "measure-8-config");
    page->OnKillActive();
    EXPECT_NE(sheet->buttonText(QWizard::NextButton), "&Run >");
}

TEST_F(SetupPagesTest, TheOldNewPageTreeHoldsTheMeasurementsOfSpeakerConfigurations)
{
    AddSpeakerAndConfig(u"A-17", PQ_BIAMP);
    com::ComPtr<IExperiments> experiments;
    com::ComPtr<IExperiment> experiment;
    com::ComPtr<IMeasurement> measurement;
    ASSERT_EQ(project->get_Experiments(experiments.Put()), S_OK);
    ASSERT_EQ(experiments->Add(com::ComBstr(u"E1"), experiment.Put()), S_OK);
    ASSERT_EQ(measurements->Add(com::ComBstr(u"Woofer 1"), experiment.Get(), measurement.Put()),
              S_OK);
    auto viewerSheet = std::make_unique<CViewerWizShtBase>("Measurement Wizard", nullptr);
    viewerSheet->SetProject(project.Get());
    auto* page = new CSpkrMeasureWizOldNew;
    viewerSheet->AddPage(page);
    viewerSheet->resize(760, 560);
    viewerSheet->show();
    EXPECT_EQ(page->NewButton()->text(), "Create a new speaker measurement");
    page->SetChoice(CWizardOldNew::Existing);
    CPelmTreeModel& tree = page->Tree().Model();
    CPelmTreeItems::Item* item = tree.FindItem(measurement.Get());
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(tree.FindItem(experiment.Get()), nullptr);
    ASSERT_TRUE(tree.ToggleByUser(item));
    ASSERT_TRUE(page->validatePage());
    EXPECT_EQ(viewerSheet->ChosenCount(), 1);
    SavePicture(*viewerSheet, "measure-2-oldnew");
}

TEST_F(SetupPagesTest, TheQuickPageStaysOnNext)
{
    const com::ComPtr<IProject> controlPanel = class_test::NewProject();
    com::ComPtr<IBoxCfg> attached;
    CSpkrMeasureWizSimple1Model::ConfigDocument document;
    document.exists = [&] { return static_cast<bool>(attached); };
    document.attach = [&](IBoxCfg* config) { attached = config; };
    document.controlPanelProject = controlPanel.Get();
    auto* page = new CSpkrMeasureWizSimple1(speaker, setup, settings, document);
    Show(page);
    EXPECT_TRUE(page->isComplete());
    sheet->next();
    sheet->next();
    EXPECT_EQ(sheet->currentPage(), page);
    EXPECT_EQ(setup.m_nSignalId, kQuickSignalId);
    EXPECT_TRUE(attached);
    SavePicture(*sheet, "measure-quick");
}

} // namespace
