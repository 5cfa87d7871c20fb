// The measurement import wizard's window over a workspace with one project: every page in
// order (pictures screenshots/import-<n>.png), a bi-amp import filed under the chosen speaker,
// the finish page's list without viewers, and "More".
#include "../../../workspace/tests/DocumentFixture.h"
#include "chart_test_support.h"

#include "measure/ui/ImportWiz.h"

#include "shell/WizardEntryPoints.h"

#include <QAbstractButton>
#include <QApplication>
#include <QPointer>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>

namespace {

using namespace doc_test;

// Walks the import wizard's real widgets and checks the pages, the sheet's members and the project
// data they leave. The fixture opens a project in a temporary folder, writes two measurement files
// and installs the wizard's settings callbacks. A test then either steps through with next() or
// fills a sheet by hand and starts it on one page with setStartId. Settings and file chooser are
// static on CImportWiz, so the fixture clears them again once the sheet is gone.
class AppEnvironment : public testing::Environment
{
public:
    // Runs after the last test, before static destruction. The pointer is null by the time the
    // object dies, and deleting null does no harm if no test made one.
    void TearDown() override { delete std::exchange(TestAppPointer(), nullptr); }
};
// GoogleTest owns and deletes the environment; the variable exists so that registration happens
// during static initialisation, before the tests run.
const testing::Environment* const g_app = testing::AddGlobalTestEnvironment(new AppEnvironment);

class ImportWizWindow : public WorkspaceTest
{
protected:
    // ASSERT macros cannot be used in a constructor, so a failed step here is recorded but the
    // test body still runs.
    ImportWizWindow()
    {
        TestApp();
        EXPECT_TRUE(workspace->OnNewDocument());
        document = workspace->OpenProject(SaveProjectFile(folder.Path(), "Room").string());
        EXPECT_NE(document, nullptr);
        woofer = folder.Path() / "woofer.frd";
        tweeter = folder.Path() / "tweeter.txt";
        // Both files open with a line of text. The woofer rows have three columns and the tweeter
        // rows two, so the import meets both shapes.
        std::ofstream(woofer) << "Woofer on axis\n20 80 0\n200 90 -10\n2000 88 -40\n5000 70 -90\n";
        std::ofstream(tweeter) << "Tweeter on axis\n1000 80\n5000 90\n20000 88\n";
        CImportWiz::SetSettings(
            [] {
                // The 2 comes back as index 1 on the configuration page, and 8192 as m_nLength
                // after the options page.
                return ImportWizSettings{2, 1, 8192, 1};
            },
            [this](int autoRun) { remembered.push_back(autoRun); });
    }
    // The sheet goes first, while its callbacks still work; they capture this fixture or locals of
    // a test body, so none may stay registered. Deleting is harmless when the wizard has already
    // closed, because the QPointer is then null.
    ~ImportWizWindow() override
    {
        delete sheet.data();
        QApplication::processEvents();
        CImportWiz::SetSettings({});
        CImportWiz::SetFileChooser({});
    }

    void Save(int n)
    {
        // Lets pending layout and paint events run, so the picture shows the page just entered.
        QApplication::processEvents();
        const std::filesystem::path shots = SORVAN_SCREENSHOT_DIR;
        std::filesystem::create_directories(shots);
        const std::string name = "import-" + std::to_string(n) + ".png";
        EXPECT_TRUE(sheet->grab().save(QString::fromStdString((shots / name).string())));
    }

    CProjectDoc* document = nullptr;
    std::filesystem::path woofer, tweeter;
    // Becomes null when the wizard deletes itself, which the tests use to see that it closed.
    QPointer<CImportWiz> sheet;
    // Each value passed to the second settings callback, in order.
    std::vector<int> remembered;
};

TEST_F(ImportWizWindow, WalksThePagesAndImportsABiAmpSpeaker)
{
    sheet = CImportWiz::LaunchImportWiz(nullptr);
    ASSERT_NE(sheet, nullptr);
    // Only one launched wizard at a time: a second launch returns null, until the cancel at the
    // end of this test.
    EXPECT_FALSE(CImportWiz::CanLaunchImportWiz());
    EXPECT_EQ(CImportWiz::LaunchImportWiz(nullptr), nullptr);
    sheet->resize(620, 520);
    Save(1);
    sheet->next();
    ASSERT_EQ(sheet->currentId(), CImportWiz::kPageCfg);
    auto* cfg = dynamic_cast<CImportWizCfg*>(sheet->currentPage());
    // "ActiveConfig" 2 chooses the second entry, bi-amp.
    EXPECT_EQ(cfg->Configs()->currentIndex(), 1);
    Save(2);
    sheet->next();
    ASSERT_EQ(sheet->currentId(), CImportWiz::kPageFile);
    EXPECT_EQ(sheet->m_nConfig, PQ_BIAMP);
    auto* files = dynamic_cast<CImportWizFile*>(sheet->currentPage());
    EXPECT_EQ(files->Group(CImportWizModel::kMain)->title(), "Woofer measurement");
    EXPECT_TRUE(files->Group(CImportWizModel::kMidrange)->isHidden());

    std::vector<std::string> titles;
    // Replaces the file dialog. The title decides which path is returned, and the recorded titles
    // show that each slot asked for its own driver.
    CImportWiz::SetFileChooser(
        [&](const std::string& title, const std::string&, const std::string&) {
            titles.push_back(title);
            return title.find("Woofer") != std::string::npos ? woofer.string() : tweeter.string();
        });
    files->BrowseFile(CImportWizModel::kMain);
    // Only the woofer: Next warns and stays.
    sheet->next();
    EXPECT_EQ(sheet->currentId(), CImportWiz::kPageFile);
    EXPECT_EQ(sink.Texts(), std::vector<std::string>{kImportMissingFiles});
    files->BrowseFile(CImportWizModel::kTweeter);
    EXPECT_EQ(titles,
              (std::vector<std::string>{"Load Woofer measurement", "Load Tweeter measurement"}));
    Save(3);
    sheet->next();
    ASSERT_EQ(sheet->currentId(), CImportWiz::kPageOptions);
    auto* options = dynamic_cast<CImportWizOptions*>(sheet->currentPage());
    EXPECT_EQ(options->Rates()->currentText(), "48000Hz");
    options->Time(CImportWizModel::kTweeter)->setText("1");
    Save(4);
    sheet->next();
    ASSERT_EQ(sheet->currentId(), CImportWiz::kPageParam);
    EXPECT_EQ(sheet->m_nLength, 8192);
    // Slots count from 1 and this array from 0, hence the minus one. The text typed on the options
    // page arrives as a number once Next is accepted.
    EXPECT_EQ(sheet->m_fTimeAdjust[CImportWizModel::kTweeter - 1], 1.0f);

    auto* params = dynamic_cast<CImportWizParam*>(sheet->currentPage());
    EXPECT_EQ(params->DistanceUnit()->text(), "ft");
    // Setting text from code does not emit textEdited, so the page's typed handlers are called
    // directly, the maker before its model.
    params->Manufacturers()->lineEdit()->setText("Tavo");
    params->OnManufacturerTyped("Tavo");
    params->Models()->lineEdit()->setText("Arc 5");
    params->OnModelTyped("Arc 5");
    params->Serials()->lineEdit()->setText("SN 7");
    params->Name()->setText("Imported");
    params->Distance()->setText("10");
    Save(5);
    sheet->next();
    ASSERT_EQ(sheet->currentId(), CImportWiz::kPageFinish) << testing::PrintToString(sink.Texts());
    ASSERT_EQ(sheet->m_imported.size(), 1u);
    com::ComPtr<IExperiment> experiment;
    ASSERT_EQ(sheet->m_imported[0]->get_Experiment(experiment.Put()), S_OK);
    FLOAT distance = 0;
    ASSERT_EQ(experiment->get_MicDistance(&distance), S_OK);
    // The distance was typed in feet and is stored in metres: 10 x 0.3048 = 3.048.
    EXPECT_NEAR(distance, 3.048, 1e-5);

    auto* finish = dynamic_cast<CSpkrMeasureWizFnsh*>(sheet->currentPage());
    EXPECT_EQ(finish->LastName()->text(), "Imported");
    ASSERT_EQ(finish->Viewers()->count(), 1);
    EXPECT_EQ(finish->Viewers()->itemText(0), "New Viewer");
    EXPECT_EQ(sheet->button(QWizard::BackButton)->text(), "More");
    Save(6);

    // "More": back on the file page with nothing loaded.
    sheet->button(QWizard::BackButton)->click();
    ASSERT_EQ(sheet->currentId(), CImportWiz::kPageFile);
    EXPECT_FALSE(sheet->FilesComplete());
    EXPECT_EQ(sheet->Readout(CImportWizModel::kMain).path, "");
    // With no files loaded only Back is offered. The page object is the same one as before, so the
    // earlier pointer still serves.
    EXPECT_EQ(files->WizardButtons(), PSWIZB_BACK);

    CImportWiz::CancelImportWiz();
    QApplication::processEvents();
    EXPECT_EQ(sheet.data(), nullptr);
    EXPECT_TRUE(CImportWiz::CanLaunchImportWiz());
}

TEST_F(ImportWizWindow, TypedNamesFindTheCatalogueAndReuseTheSpeaker)
{
    const auto made = class_test::AddMakerModel(host.library.Get());
    com::ComPtr<ISpeakerEQs> speakers;
    com::ComPtr<ISpeakerEQ> speaker;
    ASSERT_EQ(document->GetProject()->get_SpeakerEQs(speakers.Put()), S_OK);
    ASSERT_EQ(speakers->Add(com::ComBstr(u"SN 1"), made.model.Get(), speaker.Put()), S_OK);
    sheet = new CImportWiz;
    sheet->SetProject(document->GetProject());
    sheet->SetProjectDoc(document);
    // The start page skips the earlier ones, so the configuration and file they would have
    // supplied are set by hand. The start id must be set before show, which starts the wizard.
    sheet->m_nConfig = PQ_SINGLEAMP;
    sheet->LoadFile(CImportWizModel::kMain, woofer.string());
    sheet->setStartId(CImportWiz::kPageParam);
    sheet->show();
    QApplication::processEvents();
    auto* params = dynamic_cast<CImportWizParam*>(sheet->currentPage());
    ASSERT_NE(params, nullptr);
    EXPECT_EQ(params->DistanceUnit()->text(), "ft");
    EXPECT_EQ(params->WizardButtons(), PSWIZB_BACK);

    // The whole name in other capitals picks the maker; its only model and that model's only
    // speaker are chosen with it.
    params->Manufacturers()->lineEdit()->setText("maker");
    params->OnManufacturerTyped("maker");
    EXPECT_EQ(params->Models()->currentText(), "Model");
    EXPECT_EQ(params->Serials()->currentText(), "SN 1");
    params->Name()->setText("Again");
    // The measurement name was the last thing missing; with it Next joins Back.
    EXPECT_EQ(params->WizardButtons(), PSWIZB_BACK | PSWIZB_NEXT);
    ASSERT_TRUE(params->validatePage()) << testing::PrintToString(sink.Texts());
    LONG count = 0;
    ASSERT_EQ(speakers->get_Count(&count), S_OK);
    // Still one speaker, and below still one maker: the matched entries are reused and no
    // duplicates are added.
    EXPECT_EQ(count, 1);
    com::ComPtr<IManufacturers> makers;
    ASSERT_EQ(host.library->get_Manufacturers(makers.Put()), S_OK);
    ASSERT_EQ(makers->get_Count(&count), S_OK);
    EXPECT_EQ(count, 1);

    // Typing another model empties the serial list.
    params->Models()->Combo().OnEditChange(CString("Other"));
    params->Models()->Sync();
    params->OnModelTyped("Other");
    EXPECT_EQ(params->Serials()->Combo().GetCount(), 0);
}

TEST_F(ImportWizWindow, FinishFallsBackFromCalibratingAndRemembersTheChoice)
{
    sheet = new CImportWiz;
    sheet->SetProject(document->GetProject());
    sheet->SetProjectDoc(document);
    sheet->m_strLastName = "Earlier";
    sheet->setStartId(CImportWiz::kPageFinish);
    sheet->show();
    QApplication::processEvents();
    auto* finish = dynamic_cast<CSpkrMeasureWizFnsh*>(sheet->currentPage());
    ASSERT_NE(finish, nullptr);
    EXPECT_EQ(finish->LastName()->text(), "Earlier");
    // "AutoRunCorrectionWizard" chooses calibrating, which falls back while no calibration
    // wizard can open.
    EXPECT_EQ(finish->Choice(), 0);
    EXPECT_FALSE(finish->Calibrate()->isEnabled());
    // The second callable answers true, so a calibration wizard now counts as available.
    // OnSetActive is called again to make the page look afresh.
    host.wizards.Register(WizardKind::SpkrAnalysis, {[] {}, [] { return true; }, {}, {}});
    finish->OnSetActive();
    EXPECT_EQ(finish->Choice(), 1);
    EXPECT_TRUE(finish->Calibrate()->isEnabled());
    finish->SetChoice(0);
    EXPECT_TRUE(finish->validatePage());
    // validatePage hands the choice to the settings callback exactly once.
    EXPECT_EQ(remembered, std::vector<int>{0});
}

} // namespace
