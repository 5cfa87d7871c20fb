// The program object in this process against the simulated device on a pseudo-terminal: it
// starts, finds the device, shows every subsystem's commands (those without a handler yet
// disabled), runs the options sheet, and ends in order leaving the user's settings as they were.
#include "CaptureSink.h"
#include "GuiTestSupport.h"
#include <testing/ChildProcess.h>
#include <testing/FolderWatch.h>

#include "common/WriteLimit.h"
#include "design/DesignSpkr.h"
#include "design/ui/CorrectionWiz.h"
#include "design/ui/DesignWizards.h"
#include "device/ui/BoxCfgWiz.h"
#include "halvane/Messages.h"
#include "halvane/ui/OptionsSheet.h"
#include "halvane/ui/ProgramCommands.h"
#include "halvane/ui/ProgramDialogs.h"
#include "link/Link.h"
#include "measure/ui/ImportWiz.h"
#include "measure/ui/SpkrMeasureWizSimple.h"
#include "tesk/ChartView.h"
#include "win/Registry.h"
#include "workspace/WorkspaceDoc.h"

#include <QComboBox>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>

#include <fstream>
#include <set>
#include <sstream>

using namespace gui_test;
using app_test::WaitForCondition;
using sorvan::testing::ChildProcess;

namespace {

// A view that notes the hints its document sends.
class HintView final : public IDocView
{
public:
    void OnUpdate(QWidget*, std::uintptr_t hint, const void*) override { hints.push_back(hint); }
    std::vector<std::uintptr_t> hints;
};

// The rows the next subsystems fill: present in the program's menus or bars, disabled until a
// handler enables them.
std::vector<unsigned> RowsWaitingForHandlers()
{
    std::vector<unsigned> ids = {ID_FILE_SAVE_PROJECT, ID_FILE_SAVE_PROJECT_AS, ID_CLOSE_PROJECT,
                                 ID_CALIBRATE_SPEAKERS, ID_VIEWER_WIZARD};
    // 36006 and 36007 are no commands: nothing handles them and no bar carries them.
    for (unsigned id = 36003; id <= 36012; ++id)
        if (id != 36006 && id != 36007)
            ids.push_back(id);
    for (const CommandInfo& row : CChartView::ChartCommands().Rows())
        ids.push_back(row.id);
    return ids;
}

class ProgramObjectTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Application();
        m_port = m_private.Folder().File("port");
        ASSERT_TRUE(
            m_devsim.Start({ChildProcess::Program("devsim"), "--pty", "--link", m_port}, true));
    }
    // The program makes its data folder current; it goes with the test.
    void TearDown() override { std::filesystem::current_path(m_workingFolder); }
    // The user's settings point the program at the simulated device; documents have a folder.
    void UseTheDevice()
    {
        CRegistrySettingsStore user(kRegistryKey, "Halvane V1");
        user.WriteInt(kSectionApplication, "PortType", 2);
        user.WriteString(kSectionApplication, "CommPort", m_port);
        std::filesystem::create_directories(m_private.Folders().documentsFolder);
    }
    // A program of the test's environment, without the splash's hold and with a short wait for
    // its workers at the end.
    std::unique_ptr<CProgram> NewProgram() const
    {
        auto program = std::make_unique<CProgram>(Environment());
        program->Window().SetSplashHold(0);
        program->App().SetWorkerWait(300);
        return program;
    }
    CAppEnvironment Environment() const
    {
        CAppEnvironment environment;
        environment.executablePath = (m_private.Folder().Path() / "bin" / "halvane").string();
        environment.folders = m_private.Folders();
        return environment;
    }

    std::filesystem::path m_workingFolder = std::filesystem::current_path();
    app_test::PrivateSettings m_private;
    ChildProcess m_devsim;
    std::string m_port;
};

TEST_F(ProgramObjectTest, RunsAgainstTheDeviceShowsEveryCommandAndEndsInOrder)
{
    // The user's own settings, which a run must leave as they are.
    CRegistrySettingsStore user(kRegistryKey, "Halvane V1");
    user.WriteInt(kSectionApplication, "PortType", 2);
    user.WriteString(kSectionApplication, "CommPort", m_port);
    user.WriteInt(kSectionApplication, "Units", 1);
    user.WriteInt(kSectionApplication, "MeasureMode", 0);

    std::filesystem::create_directories(m_private.Folders().documentsFolder);
    auto program = std::make_unique<CProgram>(Environment());
    CaptureSink sink;
    program->Window().SetSplashHold(0);
    program->App().SetWorkerWait(300);
    ASSERT_TRUE(program->Start());
    // The firmware upgrade and speaker measurement commands have their wizards.
    EXPECT_TRUE(static_cast<CWorkspaceHooks&>(program->Workspace())
                    .Wizards()
                    .IsRegistered(WizardKind::Upgrade));
    EXPECT_TRUE(static_cast<CWorkspaceHooks&>(program->Workspace())
                    .Wizards()
                    .IsRegistered(WizardKind::SpkrMeasure));
    // So have the room measurement commands; none is open yet.
    const CWizardEntryPoints& wizards =
        static_cast<CWorkspaceHooks&>(program->Workspace()).Wizards();
    EXPECT_TRUE(wizards.IsRegistered(WizardKind::Room));
    EXPECT_TRUE(wizards.CanLaunch(WizardKind::Room));
    EXPECT_FALSE(wizards.IsOpen(WizardKind::Room));
    // The design step bar opens the verification wizard through the program's table.
    EXPECT_TRUE(wizards.IsRegistered(WizardKind::Verify));
    EXPECT_FALSE(wizards.IsOpen(WizardKind::Verify));
    ASSERT_TRUE(TheDesignWizards().launchVerify && TheDesignWizards().canLaunchVerify);
    EXPECT_TRUE(TheDesignWizards().canLaunchVerify());
    EXPECT_TRUE(static_cast<CWorkspaceHooks&>(program->Workspace())
                    .Wizards()
                    .IsRegistered(WizardKind::SpkrMeasureSimple));
    program->App().OnIdle(2);
    CMainFrame& frame = *program->MainFrame();
    ASSERT_TRUE(frame.isVisible());
    EXPECT_EQ(user.GetInt(kSectionApplication, "LastExitOK", -1), 0);

    // The link indicator comes on once the device has answered.
    ASSERT_TRUE(WaitForCondition(
        [&] {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            return frame.StatusBarWidget()->LinkPane()->toolTip() == "Tavo Link OK";
        },
        60000));

    // Every menu opens; each row that waits for its handler is there and disabled.
    std::set<unsigned> shown;
    for (QAction* item : frame.menuBar()->actions()) {
        QMenu* menu = item->menu();
        ASSERT_NE(menu, nullptr);
        menu->popup(frame.mapToGlobal(QPoint(10, 10)));
        QCoreApplication::processEvents();
        for (QAction* action : menu->actions())
            if (unsigned id = CommandActions::CommandId(action); id != 0) {
                shown.insert(id);
                EXPECT_TRUE(action->isVisible()) << id;
            }
        menu->hide();
    }
    for (QToolBar* bar : frame.ToolBars())
        for (QAction* action : bar->actions())
            if (unsigned id = CommandActions::CommandId(action); id != 0)
                shown.insert(id);
    frame.Actions().UpdateAll();
    for (unsigned id : RowsWaitingForHandlers()) {
        SCOPED_TRACE(id);
        EXPECT_EQ(shown.count(id), 1u);
        QAction* action = frame.Actions().Action(id);
        ASSERT_NE(action, nullptr);
        EXPECT_FALSE(action->isEnabled());
        EXPECT_FALSE(action->text().isEmpty());
    }
    // And what the device makes possible is on.
    EXPECT_TRUE(frame.Actions().Action(ID_LINK_SUSPEND)->isEnabled());
    frame.resize(1100, 720);
    QCoreApplication::processEvents();
    EXPECT_TRUE(frame.grab().save(ScreenshotFile("main-window")));

    // Options, both pages; OK applies them and the chart page tells every view.
    HintView view;
    CDocument document;
    document.AddView(&view);
    program->Workspace().Documents().Add(&document);
    std::vector<int> pages;
    std::vector<std::string> errors;
    QTimer::singleShot(0, [&] {
        ASSERT_TRUE(WaitForCondition([&] {
            QCoreApplication::processEvents();
            return program->Window().Dialogs()->OpenSheet() != nullptr;
        }));
        COptionsSheet* sheet = program->Window().Dialogs()->OpenSheet();
        sheet->showError = [&](const std::string& error) { errors.push_back(error); };
        // The pseudo-terminal is not among the serial devices the page lists: pick it as the
        // user would, so that OK keeps the link where it is.
        QComboBox* port = sheet->ConfigPage()->PortName();
        if (port->findText(QString::fromStdString(m_port)) < 0)
            port->addItem(QString::fromStdString(m_port));
        port->setCurrentIndex(port->findText(QString::fromStdString(m_port)));
        emit port->activated(port->currentIndex());
        for (int page = 0; page < sheet->Tabs()->count(); ++page) {
            sheet->Tabs()->setCurrentIndex(page);
            QCoreApplication::processEvents();
            pages.push_back(sheet->Tabs()->currentIndex());
        }
        sheet->Buttons()->button(QDialogButtonBox::Ok)->click();
        // A refused apply keeps the sheet up: cancel it so that the test goes on and says why.
        if (sheet->isVisible())
            sheet->Buttons()->button(QDialogButtonBox::Cancel)->click();
    });
    EXPECT_TRUE(frame.Router().Run(ID_OPTIONS));
    EXPECT_EQ(pages, (std::vector<int>{0, 1, 2}));
    EXPECT_TRUE(errors.empty()) << errors.front();
    // The chart page's hint, then the diagram page's.
    EXPECT_EQ(view.hints, (std::vector<std::uintptr_t>{257, 301}));
    program->Workspace().Documents().Remove(&document);
    document.RemoveView(&view);

    // Closed as the user does, then destroyed.
    EXPECT_TRUE(frame.close());
    QCoreApplication::processEvents();
    program->Stop();
    EXPECT_FALSE(program->WorkersLeftRunning());
    program.reset();
    // The table's verification slot goes with the program.
    EXPECT_FALSE(TheDesignWizards().launchVerify);
    EXPECT_TRUE(sorvan::testing::WaitFor([] { return !CLink::IsLinkThreadRunning(); }, 15000, 5));
    EXPECT_TRUE(sink.boxes.empty()) << sink.boxes.front().text;

    CRegistrySettingsStore after(kRegistryKey, "Halvane V1");
    EXPECT_EQ(after.GetInt(kSectionApplication, "LastExitOK", -1), 1);
    EXPECT_EQ(after.GetInt(kSectionApplication, "PortType", -1), 2);
    EXPECT_EQ(after.GetString(kSectionApplication, "CommPort", ""), m_port);
    EXPECT_EQ(after.GetInt(kSectionApplication, "Units", -1), 1);
    EXPECT_EQ(after.GetInt(kSectionApplication, "MeasureMode", -1), 0);
}

std::string FileText(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The settings saved as the program ends are the last save of a run: on a full disk it says so,
// with the file and the system's reason, and the file keeps what it held.
TEST_F(ProgramObjectTest, SettingsThatCannotBeSavedAtTheEndAreSaid)
{
    UseTheDevice();
    auto program = NewProgram();
    CaptureSink sink;
    ASSERT_TRUE(program->Start());
    const std::filesystem::path settings =
        std::filesystem::path(RegistryFolder(kRegistryKey)) / "Halvane V1.ini";
    ASSERT_TRUE(std::filesystem::exists(settings));
    // A setting changed in the run, which the end saves.
    program->App().Settings().m_nMeasureMode = 2;
    const std::string before = FileText(settings);
    EXPECT_TRUE(program->MainFrame()->close());
    QCoreApplication::processEvents();
    sink.boxes.clear();
    sorvan::files::SetWriteLimit(0);
    program->Stop();
    sorvan::files::SetWriteLimit(-1);

    const auto said = std::find_if(sink.boxes.begin(), sink.boxes.end(), [&](const auto& box) {
        return box.text.find(settings.string()) != std::string::npos;
    });
    ASSERT_NE(said, sink.boxes.end()) << ::testing::PrintToString(sink.boxes.size());
    EXPECT_NE(said->text.find("No space left on device"), std::string::npos) << said->text;
    EXPECT_EQ(FileText(settings), before);
    // No temporary is left beside it (the data model keeps a settings file of its own there).
    for (const auto& entry : std::filesystem::directory_iterator(settings.parent_path())) {
        const std::string name = entry.path().filename().string();
        EXPECT_TRUE(name.ends_with(".ini") && name.front() != '.') << name;
    }
    program.reset();
    EXPECT_TRUE(sorvan::testing::WaitFor([] { return !CLink::IsLinkThreadRunning(); }, 15000, 5));
}

// The name library is written once as the program ends: by the workspace's closing save when
// the workspace changed, else by the end itself.
TEST_F(ProgramObjectTest, TheEndWritesTheNameLibraryOnce)
{
    UseTheDevice();
    for (const bool workspaceChanged : {false, true}) {
        SCOPED_TRACE(workspaceChanged ? "the workspace changed" : "the workspace as it was");
        auto program = NewProgram();
        CaptureSink sink;
        ASSERT_TRUE(program->Start());
        const std::filesystem::path library = program->App().Settings().m_strGlobalTemplate;
        sorvan::testing::FolderWatch renames(library.parent_path().string());
        ASSERT_TRUE(renames.Watching());
        ASSERT_NE(program->Workspace().Workspace(), nullptr);
        if (workspaceChanged)
            program->Workspace().Workspace()->SetProjectListChanged(true);
        EXPECT_TRUE(program->MainFrame()->close());
        QCoreApplication::processEvents();
        program->Stop();
        program.reset();
        EXPECT_EQ(renames.Count(library.filename().string()), 1);
        EXPECT_TRUE(sink.boxes.empty()) << sink.boxes.front().text;
        EXPECT_TRUE(
            sorvan::testing::WaitFor([] { return !CLink::IsLinkThreadRunning(); }, 15000, 5));
    }
}

TEST_F(ProgramObjectTest, ImportMeasurementOpensOneImportWizardOverTheFrame)
{
    UseTheDevice();
    auto program = NewProgram();
    CaptureSink sink;
    ASSERT_TRUE(program->Start());
    CMainFrame& frame = *program->MainFrame();
    CWizardEntryPoints& wizards = static_cast<CWorkspaceHooks&>(program->Workspace()).Wizards();
    ASSERT_TRUE(wizards.IsRegistered(WizardKind::Import));
    EXPECT_TRUE(wizards.CanLaunch(WizardKind::Import));
    // Without a project to import into, the menu row stays off.
    EXPECT_FALSE(frame.Router().Update(ID_IMPORT_MEASUREMENT).IsEnabled());

    // The command's own handler opens it; a second one opens nothing more.
    EXPECT_TRUE(frame.RunCommand(ID_IMPORT_MEASUREMENT));
    QPointer<CImportWiz> wizard = CImportWiz::OpenWizard();
    ASSERT_TRUE(wizard);
    EXPECT_EQ(wizard->parentWidget(), &frame);
    EXPECT_TRUE(wizard->isVisible());
    EXPECT_TRUE(wizards.IsOpen(WizardKind::Import));
    EXPECT_FALSE(wizards.CanLaunch(WizardKind::Import));
    EXPECT_TRUE(frame.RunCommand(ID_IMPORT_MEASUREMENT));
    EXPECT_EQ(CImportWiz::OpenWizard(), wizard.data());

    // Closing the program cancels it.
    EXPECT_TRUE(frame.close());
    QCoreApplication::processEvents();
    program->Stop();
    QCoreApplication::processEvents();
    EXPECT_FALSE(wizard);
    EXPECT_FALSE(CImportWiz::IsImportWizOpen());
    program.reset();
    EXPECT_TRUE(sorvan::testing::WaitFor([] { return !CLink::IsLinkThreadRunning(); }, 15000, 5));
}

// The design step bar's correction wizard opens over the frame, once, and closing the program
// cancels it.
TEST_F(ProgramObjectTest, TheCorrectionWizardOpensOnceAndClosingTheProgramCancelsIt)
{
    UseTheDevice();
    auto program = NewProgram();
    CaptureSink sink;
    ASSERT_TRUE(program->Start());
    CMainFrame& frame = *program->MainFrame();
    DesignWizards& table = TheDesignWizards();
    ASSERT_TRUE(table.launchCorrection && table.canLaunchCorrection && table.isCorrectionOpen);
    EXPECT_TRUE(table.canLaunchCorrection());
    EXPECT_FALSE(table.isCorrectionOpen());
    const CWizardEntryPoints& wizards =
        static_cast<CWorkspaceHooks&>(program->Workspace()).Wizards();

    // A design document without its template still gets its parameter pages.
    auto design = std::make_unique<CDesignSpkr>(nullptr);
    table.launchCorrection(*design);
    QPointer<CCorrectionWiz> wizard = CCorrectionWiz::Open();
    ASSERT_TRUE(wizard);
    EXPECT_EQ(wizard->parentWidget(), &frame);
    EXPECT_TRUE(wizard->isVisible());
    EXPECT_TRUE(table.isCorrectionOpen());
    EXPECT_FALSE(table.canLaunchCorrection());
    EXPECT_TRUE(wizards.IsOpen(WizardKind::Correction));
    table.launchCorrection(*design);
    EXPECT_EQ(CCorrectionWiz::Open(), wizard.data());

    EXPECT_TRUE(frame.close());
    QCoreApplication::processEvents();
    program->Stop();
    QCoreApplication::processEvents();
    EXPECT_FALSE(wizard);
    EXPECT_FALSE(IsCorrectionWizOpen());
    program.reset();
    EXPECT_FALSE(TheDesignWizards().launchCorrection);
    design.reset();
    EXPECT_TRUE(sorvan::testing::WaitFor([] { return !CLink::IsLinkThreadRunning(); }, 15000, 5));
}

TEST_F(ProgramObjectTest,
       MeasureSpeakersOpensTheQuickWizardUnlessMeasureModeIsOneOnceAMicrophoneIsOffered)
{
    UseTheDevice();
    auto program = NewProgram();
    CaptureSink sink;
    ASSERT_TRUE(program->Start());
    CMainFrame& frame = *program->MainFrame();
    // The library has no microphone: the offer to install one was answered No for good.
    program->App().SetWarningFlag(IDS_INSTALL_MICROPHONE, IDNO);
    struct Case
    {
        int mode;
        bool quick;
    };
    for (const Case& c : {Case{0, true}, Case{1, false}, Case{2, true}}) {
        SCOPED_TRACE(c.mode);
        program->App().Settings().m_nMeasureMode = c.mode;
        EXPECT_TRUE(frame.RunCommand(ID_MEASURE_SPEAKERS));
        QPointer<CSpkrMeasureWiz> sheet = CSpkrMeasureWiz::OpenSheet();
        ASSERT_TRUE(sheet);
        EXPECT_EQ(dynamic_cast<CSpkrMeasureWizSimple*>(sheet.data()) != nullptr, c.quick);
        EXPECT_EQ(sheet->PageCount(), c.quick ? 1 : kSpkrMeasurePageCount);
        EXPECT_EQ(sheet->parentWidget(), &frame);
        EXPECT_TRUE(CancelSpkrMeasureWiz());
        ASSERT_TRUE(WaitForCondition(
            [&] {
                QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
                return sheet.isNull();
            },
            10000));
    }
    // Yes with the installation cancelled opens no wizard.
    int asked = 0;
    program->Workspace().SetFilesDialog([&](const OpenFilesPrompt&) {
        ++asked;
        return std::vector<std::string>{};
    });
    program->App().SetWarningFlag(IDS_INSTALL_MICROPHONE, IDYES);
    for (int mode : {0, 1}) {
        SCOPED_TRACE(mode);
        program->App().Settings().m_nMeasureMode = mode;
        frame.RunCommand(ID_MEASURE_SPEAKERS);
        EXPECT_EQ(CSpkrMeasureWiz::OpenSheet(), nullptr);
    }
    EXPECT_EQ(asked, 2);
    program->Stop();
    program.reset();
    EXPECT_TRUE(sorvan::testing::WaitFor([] { return !CLink::IsLinkThreadRunning(); }, 15000, 5));
}

// A speaker design's step bar asks the program whether it can measure, whether a measurement
// wizard is open, and for the device-configuration wizard; the program's end takes that back.
TEST_F(ProgramObjectTest, TheDesignStepBarAsksTheRunningProgram)
{
    UseTheDevice();
    auto program = NewProgram();
    CaptureSink sink;
    ASSERT_TRUE(program->Start());
    const DesignWizards& wizards = TheDesignWizards();
    ASSERT_TRUE(wizards.runBoxCfg && wizards.canRunBoxCfg && wizards.canMeasure &&
                wizards.isMeasureWizOpen);
    EXPECT_EQ(wizards.canMeasure(), program->App().CanMeasure() != FALSE);
    EXPECT_EQ(wizards.canRunBoxCfg(), CanRunBoxCfgWizard() != FALSE);
    EXPECT_FALSE(wizards.isMeasureWizOpen());
    program->App().SetWarningFlag(IDS_INSTALL_MICROPHONE, IDNO);
    program->App().Settings().m_nMeasureMode = 0;
    EXPECT_TRUE(program->MainFrame()->RunCommand(ID_MEASURE_SPEAKERS));
    QPointer<CSpkrMeasureWiz> sheet = CSpkrMeasureWiz::OpenSheet();
    ASSERT_TRUE(sheet);
    EXPECT_TRUE(wizards.isMeasureWizOpen());
    EXPECT_TRUE(CancelSpkrMeasureWiz());
    ASSERT_TRUE(WaitForCondition(
        [&] {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            return sheet.isNull();
        },
        10000));
    EXPECT_FALSE(wizards.isMeasureWizOpen());
    program->Stop();
    program.reset();
    EXPECT_FALSE(wizards.canMeasure);
    EXPECT_FALSE(wizards.isMeasureWizOpen);
    EXPECT_FALSE(wizards.runBoxCfg);
    EXPECT_FALSE(wizards.canRunBoxCfg);
    EXPECT_TRUE(sorvan::testing::WaitFor([] { return !CLink::IsLinkThreadRunning(); }, 15000, 5));
}

} // namespace
