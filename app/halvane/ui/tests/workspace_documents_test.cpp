// The program's file commands over its workspace: File New and New Project make a project in a
// fresh workspace, Open opens the chosen file, and a project given on the command line (as the
// desktop opens one) replaces the workspace by one that holds only it.
#include "CaptureSink.h"
#include "GuiTestSupport.h"

#include "halvane/AppHelpers.h"
#include "halvane/Messages.h"
#include "halvane/ui/ProgramCommands.h"
#include "shell/MessageSink.h"
#include "workspace/ui/ViewerWiz.h"

#include "com/Bstr.h"
#include "pelmo/classes/CatalogueInterfaces.h"
#include "workspace/ComboLists.h"

#include <fstream>

#include <QCoreApplication>

using namespace gui_test;

namespace {

namespace fs = std::filesystem;

fs::path SaveProject(const fs::path& folder, const std::string& name)
{
    com::ComPtr<IProject> project;
    EXPECT_EQ(CPelmoDataModel().CreateProject(project), S_OK);
    auto root = com::QueryAs<_Root>(project.Get());
    const fs::path path = folder / (name + ".pqd");
    EXPECT_EQ(root->SaveFileAs(com::ComBstr(com::Utf16FromUtf8(path.string()))), S_OK);
    EXPECT_EQ(root->CloseFile(), S_OK);
    return path;
}

class WorkspaceDocumentsTest : public ::testing::Test
{
protected:
    void SetUp() override { Application(); }
    void TearDown() override
    {
        if (m_program) {
            m_program->Stop();
            m_program.reset();
        }
        fs::current_path(m_workingFolder);
    }

    CProgram& Start(std::vector<std::string> files = {})
    {
        // No offer to set up the link comes up over the test.
        CRegistrySettingsStore(kRegistryKey, "Halvane V1")
            .WriteInt(kSectionWarnings, WarningFlagName(IDS_FIRST_RUN_COMMS), 1);
        CAppEnvironment environment;
        environment.executablePath = (m_private.Folder().Path() / "bin" / "halvane").string();
        environment.folders = m_private.Folders();
        environment.commandLine.files = std::move(files);
        fs::create_directories(environment.folders.documentsFolder);
        m_program = std::make_unique<CProgram>(std::move(environment));
        m_program->Window().SetSplashHold(0);
        m_program->App().SetWorkerWait(300);
        // The file dialog answers with the next path given, in the project filter when it offers
        // one, else in its own.
        m_program->Workspace().SetFileDialog(
            [this](std::string& name, const std::string&, UINT, DWORD, UINT kinds) {
                m_asked.push_back(name);
                m_kinds.push_back(kinds);
                if (m_answers.empty())
                    return 0;
                name = m_answers.front();
                m_answers.erase(m_answers.begin());
                return (kinds & kPromptWorkspace) && (kinds & kPromptProject) ? 2 : 1;
            });
        EXPECT_TRUE(m_program->Start());
        QCoreApplication::processEvents();
        return *m_program;
    }
    std::string Documents(const std::string& name) const
    {
        return (m_private.Folder().Path() / name).string();
    }
    CWorkspaceDoc* Workspace() const { return m_program->Workspace().Workspace(); }

    fs::path m_workingFolder = fs::current_path();
    app_test::PrivateSettings m_private;
    CaptureSink m_sink;
    std::unique_ptr<CProgram> m_program;
    std::vector<std::string> m_answers;
    std::vector<std::string> m_asked;
    std::vector<UINT> m_kinds;
};

TEST_F(WorkspaceDocumentsTest, TheProgramOpensOneViewerWizardOverItsFrameThatGoesWhenItStops)
{
    CProgram& program = Start();
    CWizardEntryPoints& wizards = program.Workspace().CWorkspaceHooks::Wizards();
    ASSERT_TRUE(wizards.IsRegistered(WizardKind::Viewer));
    EXPECT_TRUE(wizards.Launch(WizardKind::Viewer));
    CViewerWiz* wizard = CViewerWiz::OpenWizard();
    ASSERT_NE(wizard, nullptr);
    EXPECT_EQ(wizard->parentWidget(), program.MainFrame());
    EXPECT_TRUE(wizards.IsOpen(WizardKind::Viewer));
    wizards.Launch(WizardKind::Viewer);
    EXPECT_EQ(CViewerWiz::OpenWizard(), wizard) << "a second command opens nothing";

    program.Stop();
    m_program.reset();
    EXPECT_FALSE(CViewerWiz::IsViewerWizOpen());
}

TEST_F(WorkspaceDocumentsTest, FileNewAndNewProjectMakeAProjectInAFreshWorkspace)
{
    CProgram& program = Start();
    CMainFrame& frame = *program.MainFrame();
    ASSERT_NE(Workspace(), nullptr);
    EXPECT_EQ(Workspace()->GetProjectCount(), 0);
    EXPECT_EQ(frame.windowTitle(), "Halvane - No Project");
    // Without a project, no project command is on.
    frame.Actions().UpdateAll();
    EXPECT_FALSE(frame.Actions().Action(ID_FILE_SAVE_PROJECT)->isEnabled());
    EXPECT_FALSE(frame.Actions().Action(ID_CLOSE_PROJECT)->isEnabled());
    EXPECT_TRUE(frame.Actions().Action(ID_FILE_NEW)->isEnabled());

    m_answers = {Documents("First.pqd")};
    EXPECT_TRUE(frame.Router().Run(ID_FILE_NEW));
    ASSERT_EQ(Workspace()->GetProjectCount(), 1);
    EXPECT_EQ(Workspace()->GetActiveProjectDoc()->GetName(), "First");
    ASSERT_EQ(m_asked.size(), 1u);
    // The name offered is the new project's time-stamp title.
    EXPECT_NE(m_asked[0].find(".pqd"), std::string::npos);
    EXPECT_EQ(m_kinds[0], kPromptProject);
    EXPECT_TRUE(fs::exists(Documents("First.pqd")));

    m_answers = {Documents("Second.pqd")};
    EXPECT_TRUE(frame.Router().Run(ID_NEW_PROJECT));
    ASSERT_EQ(Workspace()->GetProjectCount(), 1);
    EXPECT_EQ(Workspace()->GetActiveProjectDoc()->GetName(), "Second");
    // The title names the project as it was made active, by its time stamp; the program's I/O
    // manager bar reports no safe mode, so it can be measured.
    EXPECT_EQ(frame.windowTitle().toStdString(),
              "Halvane - " + m_asked.back().substr(0, m_asked.back().size() - 4));
    frame.Actions().UpdateAll();
    EXPECT_TRUE(frame.Actions().Action(ID_FILE_SAVE_PROJECT_AS)->isEnabled());
    EXPECT_TRUE(frame.Actions().Action(ID_CLOSE_PROJECT)->isEnabled());

    // The explorer shows the catalogue and the one project, the active one in bold.
    CProjectsView* view = frame.ProjectExplorer()->ActiveProjectsView();
    ASSERT_NE(view, nullptr);
    const auto& roots = view->Explorer().RootItems();
    ASSERT_EQ(roots.size(), 2u);
    EXPECT_EQ(roots[0]->text, kCatalogueLabel);
    EXPECT_TRUE(roots[1]->bold);
    EXPECT_EQ(view->GetItemDocument(roots[1].get()), Workspace()->GetActiveProjectDoc());
    // With the explorer focused its commands lead; the workspace document follows.
    frame.show();
    frame.activateWindow();
    view->setFocus();
    QCoreApplication::processEvents();
    ASSERT_TRUE(view->hasFocus());
    EXPECT_EQ(frame.Router().GetRoute().view, view);
    EXPECT_EQ(frame.Router().GetRoute().document, Workspace());

    frame.resize(1000, 640);
    QCoreApplication::processEvents();
    EXPECT_TRUE(frame.grab().save(ScreenshotFile("workspace-new-project")));

    // Cancelled in its save prompt: an empty workspace.
    m_answers.clear();
    EXPECT_TRUE(frame.Router().Run(ID_NEW_PROJECT));
    EXPECT_EQ(Workspace()->GetProjectCount(), 0);
    EXPECT_TRUE(m_sink.boxes.empty()) << m_sink.boxes.front().text;
}

TEST_F(WorkspaceDocumentsTest, OpenAsksForAProjectAndOpensIt)
{
    const fs::path file = SaveProject(m_private.Folder().Path(), "Opened");
    CProgram& program = Start();
    m_answers = {file.string()};
    EXPECT_TRUE(program.MainFrame()->Router().Run(ID_FILE_OPEN));
    ASSERT_EQ(m_kinds.size(), 1u);
    EXPECT_EQ(m_kinds[0], kPromptWorkspace | kPromptProject | kPromptOpen);
    ASSERT_EQ(Workspace()->GetProjectCount(), 1);
    EXPECT_EQ(Workspace()->GetProjectDoc(0)->GetPathName(), file.string());
    // Cancelled: nothing changes.
    EXPECT_TRUE(program.MainFrame()->Router().Run(ID_OPEN_PROJECT));
    EXPECT_EQ(Workspace()->GetProjectCount(), 1);
}

TEST_F(WorkspaceDocumentsTest, ProjectOnTheCommandLineIsTheOnlyProjectOfTheWorkspace)
{
    const fs::path file = SaveProject(m_private.Folder().Path(), "Desktop");
    CProgram& program = Start({file.string()});
    ASSERT_NE(Workspace(), nullptr);
    ASSERT_EQ(Workspace()->GetProjectCount(), 1);
    EXPECT_EQ(Workspace()->GetProjectDoc(0)->GetPathName(), file.string());
    EXPECT_EQ(program.MainFrame()->windowTitle().toStdString(), "Halvane - Desktop.pqd");
    EXPECT_TRUE(m_sink.boxes.empty()) << m_sink.boxes.front().text;
}

// The workspace saves from the File menu, and File > Open takes a workspace file as the
// workspace; a file that is no workspace is refused before the open one is touched.
TEST_F(WorkspaceDocumentsTest, OpenTakesAWorkspaceFileAndRefusesABadOneBeforeClosingAnything)
{
    const fs::path first = SaveProject(m_private.Folder().Path(), "First");
    const fs::path second = SaveProject(m_private.Folder().Path(), "Second");
    CProgram& program = Start();
    // The program shows its boxes through its own sink; the test answers them instead.
    SetMessageSink(&m_sink);
    CMainFrame& frame = *program.MainFrame();
    QAction* open = MenuItem(frame, "File", ID_FILE_OPEN);
    ASSERT_NE(open, nullptr);
    m_answers = {first.string()};
    open->trigger();
    ASSERT_EQ(Workspace()->GetProjectCount(), 1);

    const std::string studio = Documents("Studio.pqw");
    QAction* saveAs = MenuItem(frame, "File", ID_WORKSPACE_SAVE_AS);
    ASSERT_NE(saveAs, nullptr);
    ASSERT_TRUE(saveAs->isEnabled());
    m_answers = {studio};
    saveAs->trigger();
    ASSERT_TRUE(fs::exists(studio));
    EXPECT_EQ(m_kinds.back(), kPromptWorkspace);
    EXPECT_EQ(Workspace()->GetPathName(), studio);
    QAction* save = MenuItem(frame, "File", ID_WORKSPACE_SAVE);
    ASSERT_NE(save, nullptr);
    EXPECT_FALSE(save->isEnabled()) << "nothing changed since";
    ASSERT_NE(MenuItem(frame, "File", ID_WORKSPACE_CLOSE), nullptr);

    // Another project replaces the workspace; the saved workspace brings the first back.
    m_answers = {second.string()};
    open->trigger();
    ASSERT_EQ(Workspace()->GetProjectCount(), 1);
    EXPECT_EQ(Workspace()->GetProjectDoc(0)->GetPathName(), second.string());
    m_answers = {studio};
    open->trigger();
    ASSERT_NE(Workspace(), nullptr);
    ASSERT_EQ(Workspace()->GetProjectCount(), 1);
    EXPECT_EQ(Workspace()->GetProjectDoc(0)->GetPathName(), first.string());
    EXPECT_EQ(Workspace()->GetPathName(), studio);
    EXPECT_TRUE(m_sink.boxes.empty()) << m_sink.boxes.front().text;

    // No workspace inside: refused with its message; the open project stays as it was.
    const std::string broken = Documents("Broken.pqw");
    std::ofstream(broken) << "not a workspace";
    CProjectDoc* kept = Workspace()->GetProjectDoc(0);
    m_answers = {broken};
    open->trigger();
    ASSERT_EQ(m_sink.boxes.size(), 1u);
    EXPECT_EQ(m_sink.boxes[0].text, "Broken.pqw is not a valid workspace file.");
    ASSERT_NE(Workspace(), nullptr);
    ASSERT_EQ(Workspace()->GetProjectCount(), 1);
    EXPECT_EQ(Workspace()->GetProjectDoc(0), kept);
    EXPECT_EQ(Workspace()->GetPathName(), studio);
}

// A workspace file the desktop opens the program with is the workspace of the run.
TEST_F(WorkspaceDocumentsTest, AWorkspaceFileOnTheCommandLineIsTheWorkspace)
{
    const fs::path project = SaveProject(m_private.Folder().Path(), "Kept");
    const std::string studio = Documents("Studio.pqw");
    {
        CProgram& program = Start();
        m_answers = {project.string(), studio};
        program.MainFrame()->Router().Run(ID_FILE_OPEN);
        program.MainFrame()->Router().Run(ID_WORKSPACE_SAVE_AS);
        ASSERT_TRUE(fs::exists(studio));
        m_program->Stop();
        m_program.reset();
    }
    Start({studio});
    SetMessageSink(&m_sink);
    ASSERT_NE(Workspace(), nullptr);
    EXPECT_EQ(Workspace()->GetPathName(), studio);
    ASSERT_EQ(Workspace()->GetProjectCount(), 1);
    EXPECT_EQ(Workspace()->GetProjectDoc(0)->GetPathName(), project.string());
    EXPECT_TRUE(m_sink.boxes.empty()) << m_sink.boxes.front().text;
}

// A microphone calibration file of the serial number: a one-sample signal file.
std::string WriteMicrophoneFile(const fs::path& path, const std::string& serial)
{
    std::ofstream out(path, std::ios::binary);
    out << "(\n(mode binary)\n(struct real)\n(dmode stream)\n(dtype bit24)\n(vsize 2)\n"
        << "(serialnum " << serial << ")\n)\n";
    const char body[] = {0, 0, static_cast<char>(0x80), 0, 0, 0, 0x40, 0};
    out.write(body, sizeof body);
    return path.string();
}

TEST_F(WorkspaceDocumentsTest, InsertProjectAndInstallMicrophoneTakeSeveralFiles)
{
    const fs::path one = SaveProject(m_private.Folder().Path(), "One");
    const fs::path two = SaveProject(m_private.Folder().Path(), "Two");
    CProgram& program = Start();
    std::vector<OpenFilesPrompt> prompts;
    std::vector<std::string> chosen = {two.string(), one.string()};
    program.Workspace().SetFilesDialog([&](const OpenFilesPrompt& prompt) {
        prompts.push_back(prompt);
        return chosen;
    });
    CMainFrame& frame = *program.MainFrame();
    frame.Actions().UpdateAll();
    ASSERT_TRUE(frame.Actions().Action(ID_INSERT_PROJECT)->isEnabled());
    EXPECT_TRUE(frame.Router().Run(ID_INSERT_PROJECT));
    ASSERT_EQ(Workspace()->GetProjectCount(), 2);
    EXPECT_EQ(Workspace()->GetProjectDoc(0)->GetName(), "Two");
    EXPECT_EQ(Workspace()->GetProjectDoc(1)->GetName(), "One");
    ASSERT_EQ(prompts.size(), 1u);
    EXPECT_EQ(prompts[0].title, "Insert Project into Workspace");
    EXPECT_EQ(prompts[0].folder, program.App().Settings().m_strWorkspacePath);

    chosen = {WriteMicrophoneFile(m_private.Folder().Path() / "a.mic", "SN-10"),
              WriteMicrophoneFile(m_private.Folder().Path() / "b.mic", "SN-11")};
    ASSERT_TRUE(frame.Actions().Action(ID_WORKSPACE_INSTALL_MICROPHONE)->isEnabled());
    EXPECT_TRUE(frame.Router().Run(ID_WORKSPACE_INSTALL_MICROPHONE));
    com::ComPtr<IMicrophones> microphones;
    ASSERT_EQ(program.App().GetNameLibrary()->get_Microphones(microphones.Put()), S_OK);
    com::ComVariant found;
    ASSERT_EQ(microphones->FindName(com::ComBstr(u"SN-11"), &found), S_OK);
    com::ComBstr id;
    ASSERT_EQ(com::QueryAs<IMicrophone>(found.pdispVal)->get_ID(id.Put()), S_OK);
    // The new microphone is the one remembered for the next run.
    EXPECT_EQ(program.App().Settings().m_strLastMicrophoneSN, com::Utf8FromBstr(id.Get()));
    EXPECT_TRUE(m_sink.boxes.empty()) << m_sink.boxes.front().text;
}

TEST_F(WorkspaceDocumentsTest, TheSignalListsReadTheProgramsSettings)
{
    CRegistrySettingsStore(kRegistryKey, "Halvane V1")
        .WriteInt("Application", "MoreMeasureSignals", 1);
    Start();
    EXPECT_TRUE(MoreMeasureSignals());
    m_program->Stop();
    m_program.reset();
    EXPECT_FALSE(MoreMeasureSignals());
}

} // namespace
