// The set-up pages of the speaker measurement wizard and the quick wizard in their windows, on
// the measurement sheet: what the controls show of their controllers, what reaches the sheet,
// and pictures for a reader (screenshots/measure-<page>-<name>.png, numbered by the page's
// place in the wizard).
#include "measure/ui/SpkrMeasureWizCfg.h"
#include "measure/ui/SpkrMeasureWizFreq.h"
#include "measure/ui/SpkrMeasureWizOldNew.h"
#include "measure/ui/SpkrMeasureWizParam.h"
#include "measure/ui/SpkrMeasureWizPrj.h"
#include "measure/ui/SpkrMeasureWizSN.h"
#include "measure/ui/SpkrMeasureWizSimple.h"
#include "measure/ui/SpkrMeasureWizSimple1.h"

#include "SpeakerTestSupport.h"
#include "SpkrMeasureWizFixture.h"
#include "chart_test_support.h"

#include "pelmo/TypeLibEnums.h"
#include "pelmo/classes/DesignInterfaces.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>

namespace {

// Tests set-up pages one at a time on a real measurement sheet, then the quick wizard and the full
// page list. The fixture supplies catalogue, project and a fake host; Sheet() builds the sheet and
// Show() puts a single page on it. A page takes its first contents from the settings or the
// sheet's members, so a test fills those before making the page. It then works the widgets, calls
// validatePage and checks what reached the sheet, the host or the data model. Page factories are
// shared by the whole process, so TearDown resets them.
void SavePicture(QWidget& widget, const std::string& name)
{
    const std::filesystem::path folder = SORVAN_SCREENSHOT_DIR;
    std::filesystem::create_directories(folder);
    // Handling one event can post others, such as layout and then repaint, so several rounds run
    // before the grab.
    for (int i = 0; i < 5; ++i)
        TestApp().processEvents();
    const std::string path = (folder / (name + ".png")).string();
    EXPECT_TRUE(widget.grab().save(QString::fromStdString(path))) << path;
}

// The least a diagram needs: it hands out one configuration, always reports profile 0 and ignores
// assignments. It holds a plain pointer, so the caller must keep the configuration alive for as
// long as this object is used.
class Diagram final : public IBoxCfgDiagramDoc
{
public:
    explicit Diagram(IBoxCfg* config) : m_config(config) {}
    IBoxCfg* GetBoxCfg() override { return m_config; }
    int GetCurrentProfile() override { return 0; }
    BOOL GetEqualiserData(int, numrt::Array&, numrt::Array&, numrt::Array&) override
    {
        // FALSE reports that there is no equaliser data; the three arrays are left untouched.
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
    // The parameters page shows this in hexadecimal, padded to sixteen digits: 0000000000123456.
    device.m_nSerial = 0x00123456;
    return device;
}

class SetupPagesTest : public speaker_test::SpeakerFixture
{
protected:
    void SetUp() override
    {
        // The application object must exist before any widget is made. The host gets the library
        // only after the base SetUp has run.
        TestApp();
        SpeakerFixture::SetUp();
        host.library = library;
        host.info = Device();
    }
    void TearDown() override
    {
        // The sheet refers to the host and the project, so it goes before the base fixture is torn
        // down.
        sheet.reset();
        // The set-up pages some tests register are the process's: later tests of the binary
        // expect the sheet's own.
        for (int page = 0; page < kSpkrMeasurePageCount; ++page)
            CSpkrMeasureWiz::SetPageFactory(static_cast<SpkrMeasurePage>(page), {});
        // A callback for the control-panel project may refer to a local of a test body, as the
        // quick wizard's does, so none may outlast its test.
        SetSpkrMeasureControlPanelProject({});
        SpeakerFixture::TearDown();
    }
    // The measurement sheet over the test's catalogue and project, with no page yet.
    CSpkrMeasureWiz& Sheet()
    {
        // Built on the first call and reused afterwards, so a test must call Sheet() once before
        // using the sheet member directly. The project is assigned by hand because no project page
        // runs here.
        if (!sheet) {
            sheet = std::make_unique<CSpkrMeasureWiz>(host, nullptr, nullptr);
            sheet->m_pProject = project;
        }
        return *sheet;
    }
    // The sheet with the one page, shown at the wizard's size.
    void Show(CWizardPage* page)
    {
        // The tests make the page with new and leave it to the sheet from here on; they never
        // delete it.
        Sheet().AddPage(page);
        sheet->resize(760, 560);
        sheet->show();
        TestApp().processEvents();
    }
    com::ComPtr<IConfig> Config(LONG id)
    {
        com::ComPtr<IConfig> config;
        // ASSERT needs a void function, so a failed lookup is recorded and the pointer is returned
        // as it stands.
        EXPECT_EQ(configs->get_Item(id, config.Put()), S_OK);
        return config;
    }

    // Declared before the sheet, which keeps a reference to it: members are destroyed in reverse
    // order, so the host outlives the sheet.
    FakeHost host;
    std::unique_ptr<CSpkrMeasureWiz> sheet;
};

TEST_F(SetupPagesTest, TheParametersPageShowsItsControllersValuesAndFillsTheSheet)
{
    // Filled before the page is made, since its combo boxes and units are expected to start from
    // these values.
    SpkrMeasureSettings& settings = Sheet().m_Settings;
    settings.nUnits = 1;
    settings.strLastManufPQID = com::Utf8FromBstr(speaker_test::IdOf(maker.Get()).Get());
    settings.strLastModelPQID = com::Utf8FromBstr(speaker_test::IdOf(model.Get()).Get());
    settings.nActiveConfig = PQ_TRIAMP;
    auto* page = new CSpkrMeasureWizParam(*sheet);
    Show(page);
    EXPECT_EQ(page->ManufacturerCombo()->currentText(), "Tavo");
    EXPECT_EQ(page->ModelCombo()->currentText(), "Arc 5");
    EXPECT_EQ(page->ConfigCombo()->currentText(), "Tri amp");
    EXPECT_EQ(page->DistanceUnit()->text(), "ft");
    // The sheet works in metres and the page shows feet: 1 / 0.3048 = 3.28084. After validatePage
    // the sheet must hold 1.0 again.
    EXPECT_NEAR(page->DistanceEdit()->value(), 3.28084, 1e-5);
    EXPECT_EQ(page->LinkNote()->text(),
              "A connection to a Tavo was detected. S/N 0000000000123456");
    EXPECT_EQ(page->Improvement()->text(), "13 dB");
    EXPECT_TRUE(page->isComplete());
    SavePicture(*sheet, "measure-5-params");
    // Choosing the subwoofer in the window disables the prompt between drivers.
    page->ConfigCombo()->setCurrentIndex(3);
    // QComboBox emits activated only for a user's choice, not for setCurrentIndex, so the test
    // sends it itself.
    emit page->ConfigCombo()->activated(3);
    EXPECT_FALSE(page->PauseCheck()->isEnabled());
    EXPECT_EQ(page->SourceCombo()->count(), 4);
    ASSERT_TRUE(page->validatePage());
    EXPECT_NEAR(sheet->m_fMicDistance, 1.0f, 1e-5f);
    EXPECT_EQ(sheet->m_bParamsAccepted, 1);
    // The signal index reaches the remembered settings at once.
    EXPECT_EQ(host.settings.nLastSourceSel, page->SourceCombo()->currentIndex());
}

// A new manufacturer and model typed by the user count once the focus moves on, by Tab or a
// click, the way the window system delivers it: to the combo box, not to its line edit.
TEST_F(SetupPagesTest, TheParametersPageTakesATypedManufacturerAndModelWhenTheFocusMovesOn)
{
    auto* page = new CSpkrMeasureWizParam(Sheet());
    Show(page);
    sheet->activateWindow();
    // Focus events reach the widgets only in an active window; without one the rest of the test
    // would prove nothing.
    ASSERT_TRUE(QTest::qWaitForWindowActive(sheet.get()));
    const auto typeThenLeave = [](QComboBox* combo, QWidget* next, const QString& text) {
        combo->setFocus(Qt::MouseFocusReason);
        // With the old text selected, the typed keys replace it instead of adding to it.
        combo->lineEdit()->selectAll();
        QTest::keyClicks(combo, text);
        next->setFocus(Qt::TabFocusReason);
        QCoreApplication::processEvents();
    };
    // Leaving the maker moves the focus to the model box, where the second call carries on.
    typeThenLeave(page->ManufacturerCombo(), page->ModelCombo(), "Hand Maker");
    typeThenLeave(page->ModelCombo(), page->ConfigCombo(), "HM-3");
    const int triAmp = page->ConfigCombo()->findText("Tri amp");
    // findText gives -1 when the caption is missing, which must not be passed on as an index.
    ASSERT_GE(triAmp, 0);
    page->ConfigCombo()->setCurrentIndex(triAmp);
    emit page->ConfigCombo()->activated(triAmp);
    EXPECT_EQ(page->ManufacturerCombo()->currentText(), "Hand Maker");
    EXPECT_EQ(page->ModelCombo()->currentText(), "HM-3");
    EXPECT_TRUE(page->isComplete());
}

TEST_F(SetupPagesTest, TheLimitsPageRewritesATypedLimitWhenItLosesTheFocus)
{
    // Stands for the choice made on the parameters page; it decides which limit fields appear. For
    // tri-amp the midrange field is visible but cannot be edited, and the woofer field is hidden.
    Sheet().m_pConfig = Config(PQ_TRIAMP);
    auto* page = new CSpkrMeasureWizFreq(*sheet);
    Show(page);
    using Driver = CSpkrMeasureWizFreqModel::Driver;
    EXPECT_TRUE(page->Edit(Driver::Midrange)->isVisible());
    EXPECT_FALSE(page->Edit(Driver::Midrange)->isEnabled());
    EXPECT_FALSE(page->Edit(Driver::Woofer)->isVisible());
    QLineEdit* tweeter = page->Edit(Driver::Tweeter);
    tweeter->setText("39Hz");
    // setText does not emit textEdited, so each edit is followed by the signal a typing user would
    // cause.
    emit tweeter->textEdited("39Hz");
    EXPECT_FALSE(page->isComplete());
    tweeter->setText("1k");
    emit tweeter->textEdited("1k");
    // Return commits the text, and the page rewrites "1k" in its own form as "1000Hz".
    emit tweeter->returnPressed();
    EXPECT_EQ(tweeter->text(), "1000Hz");
    EXPECT_TRUE(page->isComplete());
    SavePicture(*sheet, "measure-6-limits");
    // Below 250 Hz the sheet's host is asked first; its OK lets the limits through.
    tweeter->setText("200Hz");
    emit tweeter->textEdited("200Hz");
    ASSERT_TRUE(page->validatePage());
    EXPECT_EQ(host.warnings, (std::vector<UINT>{kLowTweeterLimitWarning}));
    // No Return was sent this time: validatePage reads the field's text itself.
    EXPECT_EQ(sheet->m_fTweeterLimit, 200.0f);
}

TEST_F(SetupPagesTest, TheSerialPageListsTheModelsSpeakersAndMakesTheNewOne)
{
    AddSpeakerAndConfig(u"A-17", PQ_BIAMP);
    // The serial page relies on what earlier pages leave on the sheet: maker, model, configuration
    // and the model's configuration.
    Sheet().m_pManufacturer = maker;
    sheet->m_pModel = model;
    sheet->m_pConfig = Config(PQ_BIAMP);
    sheet->m_pModelConfig = modelConfig[PQ_BIAMP];
    auto* page = new CSpkrMeasureWizSN(*sheet);
    Show(page);
    ASSERT_EQ(page->SerialCombo()->count(), 1);
    EXPECT_EQ(page->SerialCombo()->itemText(0), "A-17");
    EXPECT_FALSE(page->isComplete());
    // Spaces alone do not count as a serial number, and neither does the mere presence of A-17 in
    // the list.
    page->SerialCombo()->lineEdit()->setText("   ");
    emit page->SerialCombo()->lineEdit()->textEdited("   ");
    EXPECT_FALSE(page->isComplete());
    page->SerialCombo()->lineEdit()->setText("B-18");
    emit page->SerialCombo()->lineEdit()->textEdited("B-18");
    EXPECT_TRUE(page->isComplete());
    SavePicture(*sheet, "measure-7-serial");
    ASSERT_TRUE(page->validatePage());
    // Next makes the speaker and its configuration together; later steps find both on the sheet.
    ASSERT_TRUE(sheet->m_pSpeakerEQ && sheet->m_pSpkrEQConfig);
    EXPECT_EQ(speaker_test::NameOf(sheet->m_pSpeakerEQ.Get()), u"B-18");
}

TEST_F(SetupPagesTest, TheConfigurationPageShowsTheDiagramAndTheRunCaption)
{
    const com::ComPtr<IProject> controlPanel = class_test::NewProject();
    const com::ComPtr<IBoxCfg> config = AddTempBoxCfg(controlPanel.Get());
    Diagram document(config.Get());
    Sheet().m_pConfig = Config(PQ_BIAMP);
    // Set before the page is shown. Next must read "&Run >" while this page is active and lose
    // that caption in OnKillActive.
    sheet->m_bSkipLevel = 1;
    auto* page = new CSpkrMeasureWizCfg(*sheet);
    page->Diagram()->SetDocument(&document);
    Show(page);
    EXPECT_EQ(sheet->buttonText(QWizard::NextButton), "&Run >");
    EXPECT_EQ(page->SelectionLabel()->text(), "Current selection: None selected");
    EXPECT_FALSE(page->isComplete());
    // Selecting in the diagram's model is enough: the label, the page's completeness and the
    // sheet's position 3 all follow from it.
    page->Diagram()->Model().SelectFilter(1, 3);
    EXPECT_EQ(page->SelectionLabel()->text(), "Current selection: Right Speaker");
    EXPECT_TRUE(page->isComplete());
    EXPECT_EQ(sheet->m_nPosition, 3);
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
    Sheet().SetProject(project.Get());
    auto* page = new CSpkrMeasureWizOldNew;
    Show(page);
    EXPECT_EQ(page->NewButton()->text(), "Create a new speaker measurement");
    page->SetChoice(CWizardOldNew::Existing);
    CPelmTreeModel& tree = page->Tree().Model();
    CPelmTreeItems::Item* item = tree.FindItem(measurement.Get());
    ASSERT_NE(item, nullptr);
    // The tree leaves the experiment out, although the measurement belongs to it.
    EXPECT_EQ(tree.FindItem(experiment.Get()), nullptr);
    // Ticks the item as a user would; validatePage then passes the one ticked measurement to the
    // sheet.
    ASSERT_TRUE(tree.ToggleByUser(item));
    ASSERT_TRUE(page->validatePage());
    EXPECT_EQ(sheet->ChosenCount(), 1);
    SavePicture(*sheet, "measure-2-oldnew");
}

TEST_F(SetupPagesTest, TheQuickWizardStaysOnItsPageAndMakesOneTemporaryConfiguration)
{
    const com::ComPtr<IProject> controlPanel = class_test::NewProject();
    // The callback refers to a local of this test, so it is replaced by an empty one at the end.
    RegisterSpkrMeasureSetupPages([&controlPanel] { return controlPanel.Get(); });
    host.settings.nUnits = 1;
    QPointer<CSpkrMeasureWizSimple> quick =
        LaunchSpkrMeasureWizSimple(host, nullptr, nullptr, nullptr);
    ASSERT_TRUE(quick);
    TestApp().processEvents();
    ASSERT_EQ(quick->PageCount(), 1);
    CWizardPage* page = quick->ActivePage();
    ASSERT_NE(dynamic_cast<CSpkrMeasureWizSimple1*>(page), nullptr);
    EXPECT_TRUE(page->isComplete());
    // QWizard normally offers Finish on its last page. This one-page wizard keeps Next, and
    // clicking it does not leave the page.
    EXPECT_TRUE(quick->button(QWizard::NextButton)->isVisible());
    EXPECT_TRUE(quick->button(QWizard::NextButton)->isEnabled());
    // No second measurement wizard meanwhile.
    EXPECT_EQ(LaunchSpkrMeasureWizSimple(host, nullptr, nullptr, nullptr), nullptr);
    quick->button(QWizard::NextButton)->click();
    // The second click must reuse the temporary configuration of the first, so the count below
    // stays 1.
    quick->button(QWizard::NextButton)->click();
    EXPECT_EQ(quick->ActivePage(), page);
    EXPECT_EQ(quick->m_nSignalId, kQuickSignalId);
    // Three feet in metres: 3 x 0.3048 = 0.9144. The distance remembered on closing is two feet,
    // 0.6096.
    EXPECT_FLOAT_EQ(quick->m_fMicHeight, 0.9144f);
    com::ComPtr<IBoxCfgs> temporary;
    ASSERT_EQ(controlPanel->get_BoxCfgs(temporary.Put()), S_OK);
    LONG count = 0;
    ASSERT_EQ(temporary->get_Count(&count), S_OK);
    EXPECT_EQ(count, 1);
    SavePicture(*quick, "measure-quick");
    // Closing remembers the quick set-up in place of the user's own.
    EXPECT_TRUE(CancelSpkrMeasureWiz());
    // The wizard is deleted through the event loop. The limit of 20 rounds makes one that never
    // closes fail the next check instead of hanging the test.
    for (int i = 0; i < 20 && quick; ++i)
        TestApp().processEvents();
    EXPECT_FALSE(quick);
    EXPECT_FLOAT_EQ(host.settings.fLastMeasureDistance, 0.6096f);
    EXPECT_EQ(host.settings.nLastAveNumSel, 2);
    RegisterSpkrMeasureSetupPages({});
}

TEST_F(SetupPagesTest, TheFullWizardTakesTheSetUpPagesFromTheirFactories)
{
    // An empty callback is enough here: the factories are registered all the same, and the pages
    // are only made, never shown.
    RegisterSpkrMeasureSetupPages({});
    Sheet().AddPages();
    ASSERT_EQ(sheet->PageCount(), kSpkrMeasurePageCount);
    // The page count alone would not reveal a placeholder, so the cast checks the real type at
    // each set-up position.
    EXPECT_NE(dynamic_cast<CSpkrMeasureWizPrj*>(sheet->page(kPageProject)), nullptr);
    EXPECT_NE(dynamic_cast<CSpkrMeasureWizOldNew*>(sheet->page(kPageOldNew)), nullptr);
    EXPECT_NE(dynamic_cast<CSpkrMeasureWizParam*>(sheet->page(kPageParams)), nullptr);
    EXPECT_NE(dynamic_cast<CSpkrMeasureWizFreq*>(sheet->page(kPageFreq)), nullptr);
    EXPECT_NE(dynamic_cast<CSpkrMeasureWizSN*>(sheet->page(kPageSerial)), nullptr);
    EXPECT_NE(dynamic_cast<CSpkrMeasureWizCfg*>(sheet->page(kPageConfig)), nullptr);
}

} // namespace
