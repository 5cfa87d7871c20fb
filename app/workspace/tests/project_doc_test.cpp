/*
 * Tests project documents: the messages for files that cannot be opened, titles and default file
 * names, then opening, saving, closing and the project commands. The free functions are checked by
 * tables, while the ProjectDocTest cases work on a workspace and mostly on real files in a test
 * folder. No dialog appears: sink records message boxes and host records file prompts, and both
 * take their answers from lists filled before the call. Commands go to the workspace, which
 * reaches a project command only through the active project.
 */
#include "DocumentFixture.h"

#include "pelmo/StoreStreams.h"
#include "pelmo/TypeLibEnums.h"
#include "win/WinError.h"

#include <fstream>

namespace {

using namespace doc_test;
using namespace project_commands;

TEST(ProjectOpenFailure, EveryStorageCodeHasItsMessage)
{
    const std::string file = "Room.pqd";
    const struct
    {
        HRESULT code;
        // Decides between the two rows with STG_E_FILEALREADYEXISTS: with the file there it is
        // called no valid project file, without it the version support picks the message.
        bool exists;
        // Matters only in the last three rows, where the code alone does not settle the message.
        // PQ_VER_INCOMPATIBLE gives the version text; the other two values give the corrupted
        // text.
        LONG support;
        // Compared character for character, so a change to a message has to be made here too.
        std::string text;
        // Messages chosen by the code alone have a plain OK box; those chosen by version support
        // carry the warning icon.
        UINT style;
    } cases[] = {
        {STG_E_INVALIDFUNCTION, true, 0,
         "Room.pqd will not be opened due to an internal error in PELMO.DLL", MB_OK},
        {STG_E_INVALIDPOINTER, true, 0,
         "Room.pqd will not be opened due to an internal error in PELMO.DLL", MB_OK},
        {STG_E_INVALIDNAME, true, 0,
         "Room.pqd will not be opened due to an internal error in PELMO.DLL", MB_OK},
        {STG_E_INVALIDFLAG, true, 0,
         "Room.pqd will not be opened due to an internal error in PELMO.DLL", MB_OK},
        {STG_E_FILENOTFOUND, false, 0, "The file Room.pqd does not exist", MB_OK},
        {STG_E_PATHNOTFOUND, false, 0, "The file Room.pqd does not exist", MB_OK},
        {STG_E_TOOMANYOPENFILES, true, 0, "Windows faile to load file Room.pqd", MB_OK},
        {STG_E_INSUFFICIENTMEMORY, true, 0, "Windows faile to load file Room.pqd", MB_OK},
        {STG_E_ACCESSDENIED, true, 0,
         "The file Room.pqd cannot be opened due to a share or lock violation.", MB_OK},
        {STG_E_SHAREVIOLATION, true, 0,
         "The file Room.pqd cannot be opened due to a share or lock violation.", MB_OK},
        {STG_E_LOCKVIOLATION, true, 0,
         "The file Room.pqd cannot be opened due to a share or lock violation.", MB_OK},
        {STG_E_FILEALREADYEXISTS, true, 0, "Room.pqd is not a valid project file.", MB_OK},
        {STG_E_OLDFORMAT, true, 0, "Windows OLE Storage DLL is incompatible with 3 file version",
         MB_OK},
        {STG_E_OLDDLL, true, 0, "Windows OLE Storage DLL is incompatible with 3 file version",
         MB_OK},
        // Not a compound file, yet not there: judged by the version support like the others.
        {STG_E_FILEALREADYEXISTS, false, PQ_VER_FAILLOAD,
         "The project file \"Room.pqd\" is corrupted.", MB_ICONWARNING},
        {STG_E_DOCFILECORRUPT, true, PQ_VER_INCOMPATIBLE,
         "The project file \"Room.pqd\" was created with an incompatible version.", MB_ICONWARNING},
        {E_FAIL, true, PQ_VER_RW_COMPATIBLE, "The project file \"Room.pqd\" is corrupted.",
         MB_ICONWARNING},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Whether the file exists is passed in, so the table needs no files on disk.
        const ProjectOpenMessage message =
            ProjectOpenFailureMessage(c.code, file, c.exists, c.support);
        EXPECT_EQ(message.text, c.text);
        EXPECT_EQ(message.style, c.style);
    }
}

TEST(ProjectTitles, DesignWindowsNameTheProjectOnlyWhenThereAreSeveral)
{
    // The first argument is the number of projects and the last the kind of design. With one
    // project its name Den is left out.
    EXPECT_EQ(DesignWindowTitle(1, "Den", "Front", 1), "Front - Biamp Calibration Template");
    EXPECT_EQ(DesignWindowTitle(0, "Den", "Front", 0), "Front - SingleAmp Calibration Template");
    // From two projects on, the project name and a colon go in front.
    EXPECT_EQ(DesignWindowTitle(2, "Den", "Front", 1), "Den: Front - Biamp Calibration Template");
    // An empty design name keeps its separators, which leaves two spaces after the colon.
    EXPECT_EQ(DesignWindowTitle(3, "Den", "", 4), "Den:  - Room Calibration Template");
    EXPECT_EQ(DesignWindowTitle(1, "Den", "Sub", 3), "Sub - Subwoofer Calibration Template");
    EXPECT_EQ(DesignWindowTitle(1, "Den", "Mid", 2), "Mid - Triamp Calibration Template");
}

TEST(ProjectTitles, DefaultFileNameIsCutAtTheFirstForbiddenCharacter)
{
    const struct
    {
        const char* title;
        // Everything from the first forbidden character on is dropped and the extension added:
        // A;B:C is cut at the semicolon and gives A.pqd. A title that starts with such a character
        // leaves only the extension.
        const char* name;
    } cases[] = {
        {"Thursday December 17 2026 154000", "Thursday December 17 2026 154000.pqd"},
        {"Den: second try", "Den.pqd"},
        {"A#B", "A.pqd"},
        {"A%B", "A.pqd"},
        {"A;B:C", "A.pqd"},
        {"dir/name", "dir.pqd"},
        {"dir\\name", "dir.pqd"},
        {"#", ".pqd"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DefaultProjectFileName(c.title), c.name) << c.title;
}

class ProjectDocTest : public WorkspaceTest
{
protected:
    // The workspace needs a document of its own before projects can be listed in it.
    ProjectDocTest() { EXPECT_TRUE(workspace->OnNewDocument()); }
};

TEST_F(ProjectDocTest, TitleEndingInTheExtensionLosesItInTheName)
{
    const fs::path file = SaveProjectFile(folder.Path(), "Den");
    CProjectDoc* project = workspace->OpenProject(file.string());
    ASSERT_NE(project, nullptr);
    const struct
    {
        const char* title;
        // The extension is matched without regard to case and removed only if something is left,
        // so .pqd alone stays as it is. Den.pqw ends in another extension and stays whole.
        const char* name;
    } cases[] = {
        {"Den.pqd", "Den"}, {"Den.PQD", "Den"}, {"Den.PqD", "Den"},
        {".pqd", ".pqd"},   {"x.pqd", "x"},     {"Den.pqw", "Den.pqw"},
    };
    for (const auto& c : cases) {
        project->SetTitle(c.title);
        EXPECT_EQ(project->GetName(), c.name) << c.title;
        // The workspace keeps its own copy of the name in the project's entry, which has to follow
        // each new title.
        EXPECT_EQ(workspace->GetProjectData(0)->name, c.name) << c.title;
        EXPECT_EQ(project->GetTitle(), c.title);
    }
    // A project not in the workspace keeps the title as its name.
    CProjectDoc alone(host);
    alone.SetTitle("Loose.pqd");
    EXPECT_EQ(alone.GetName(), "Loose.pqd");
}

TEST_F(ProjectDocTest, FileThatIsNotACompoundFileGivesItsMessage)
{
    const std::string path = Path("Text.pqd");
    // The stream is a temporary and closes at the end of the statement, so the file is complete
    // before it is opened. With the 600 characters it is longer than the 512-byte header of a
    // compound file, so its content and not its length makes it fail.
    std::ofstream(path) << "not a project at all, but long enough to be looked at as one. "
                        << std::string(600, 'x');
    EXPECT_EQ(workspace->OpenProject(path), nullptr);
    EXPECT_EQ(sink.Texts(), std::vector<std::string>{"Text.pqd is not a valid project file."});
    EXPECT_EQ(workspace->GetProjectCount(), 0);

    // The sink keeps adding to its list, so the first message has to go before the second is
    // compared.
    sink.boxes.clear();
    EXPECT_EQ(workspace->OpenProject(Path("Missing.pqd")), nullptr);
    EXPECT_EQ(sink.Texts(), std::vector<std::string>{"The file Missing.pqd does not exist"});
}

// A project file whose class table says a newer program wrote it, one this program may read.
fs::path NewerProjectFile(const fs::path& folder)
{
    // Starts from a properly saved project, so that the changed class table is the only thing
    // unusual about the file.
    const fs::path path = SaveProjectFile(folder, "Newer");
    HRESULT hr = S_OK;
    // Reads one stream out of the compound file; the changed bytes go back under the same name
    // below.
    std::vector<BYTE> table = class_test::ReadStream(path, kVersionInfoStreamName, &hr);
    EXPECT_EQ(hr, S_OK);
    EXPECT_GE(table.size(), 24u);
    // The first class's current version one above this build's, its oldest reader unchanged.
    table[20] = static_cast<BYTE>(table[20] + 1);
    EXPECT_EQ(class_test::WriteStream(path, kVersionInfoStreamName, table), S_OK);
    return path;
}

TEST_F(ProjectDocTest, NewerProjectAsksAndNoLeavesItClosed)
{
    const fs::path path = NewerProjectFile(folder.Path());
    // The answer is queued before the call, because the question comes up while OpenProject is
    // running.
    sink.answers = {IDNO};
    EXPECT_EQ(workspace->OpenProject(path.string()), nullptr);
    ASSERT_EQ(sink.boxes.size(), 1u);
    EXPECT_EQ(sink.boxes[0].text,
              "The project file \"Newer.pqd\" was created with a more recent version of "
              "Halvane\nDo you wish to continue to load this project?");
    EXPECT_EQ(sink.boxes[0].style, MB_YESNO | MB_ICONWARNING);
    EXPECT_EQ(workspace->GetProjectCount(), 0);

    // Escape in the question counts as No.
    sink.boxes.clear();
    // Takes the answer from the button set instead of writing IDNO, so the test also fixes what
    // Escape means in a yes or no question.
    sink.answers = {ButtonsOfStyle(MB_YESNO).escapeAnswer};
    EXPECT_EQ(workspace->OpenProject(path.string()), nullptr);
    EXPECT_EQ(workspace->GetProjectCount(), 0);

    sink.boxes.clear();
    sink.answers = {IDYES};
    EXPECT_NE(workspace->OpenProject(path.string()), nullptr);
    // After Yes the project loads without any further message.
    EXPECT_EQ(sink.boxes.size(), 1u);
    EXPECT_EQ(workspace->GetProjectCount(), 1);
}

TEST_F(ProjectDocTest, NeverSavedProjectAsksForItsTitleAsFileName)
{
    auto project = std::make_unique<CProjectDoc>(host);
    project->SetTitle("Thursday December 17 2026 154000");
    ASSERT_TRUE(project->OnNewDocument());
    // Until OnNewDocument succeeds, a failed assertion lets the unique_ptr delete the document.
    // Afterwards it is listed in the workspace, and the test must no longer delete it.
    CProjectDoc* listed = project.release();
    ASSERT_EQ(workspace->GetProjectIndex(listed), 0);
    listed->SetModifiedFlag(true);

    // Cancelled: nothing written.
    EXPECT_FALSE(listed->SaveWithPrompt());
    ASSERT_EQ(host.prompts.size(), 1u);
    EXPECT_EQ(host.prompts[0], "Thursday December 17 2026 154000.pqd");
    EXPECT_EQ(host.promptKinds[0], 2u);
    EXPECT_TRUE(listed->GetPathName().empty());

    const std::string chosen = Path("Chosen.pqd");
    host.promptAnswers = {chosen};
    EXPECT_TRUE(listed->SaveWithPrompt());
    EXPECT_EQ(listed->GetPathName(), chosen);
    // The name comes from the chosen file, Chosen.pqd without its extension; the dated title is
    // gone.
    EXPECT_EQ(listed->GetName(), "Chosen");
    EXPECT_EQ(workspace->GetProjectData(0)->path, chosen);
    EXPECT_FALSE(listed->IsModified());
    EXPECT_TRUE(fs::exists(chosen));

    // Saved once, Save asks nothing more.
    listed->SetModifiedFlag(true);
    ASSERT_TRUE(workspace->RunCommand(ID_PROJECT_SAVE));
    // Still the two prompts from before, the cancelled one and the answered one; the path is known
    // now, so Save writes straight to it.
    EXPECT_EQ(host.prompts.size(), 2u);
    EXPECT_FALSE(listed->IsModified());
}

TEST_F(ProjectDocTest, FailedSaveAsLeavesTheFileThatWasThere)
{
    // A project document without its data-model project: its save fails before writing.
    CProjectDoc broken(host);
    broken.SetTitle("Broken");
    // The target must hold something recognisable, so that a save which empties or deletes it
    // first would be noticed.
    const std::string existing = Path("Existing.pqd");
    std::ofstream(existing) << "the old file";
    host.promptAnswers = {existing};
    EXPECT_FALSE(broken.FileSaveAs());
    ASSERT_TRUE(fs::exists(existing));
    std::ifstream in(existing);
    std::string text;
    // The file was written without a line break, so one line is its whole content.
    std::getline(in, text);
    EXPECT_EQ(text, "the old file");

    // Where there was no file, there is none.
    const std::string fresh = Path("Fresh.pqd");
    host.promptAnswers = {fresh};
    EXPECT_FALSE(broken.FileSaveAs());
    EXPECT_FALSE(fs::exists(fresh));
    // Neither failed attempt may leave its path behind, or a later Save would go there without
    // asking.
    EXPECT_TRUE(broken.GetPathName().empty());
}

TEST_F(ProjectDocTest, FailedSaveOfAnOpenProjectKeepsItsFile)
{
    const fs::path file = SaveProjectFile(folder.Path(), "Kept");
    CProjectDoc* project = workspace->OpenProject(file.string());
    ASSERT_NE(project, nullptr);
    const auto size = fs::file_size(file);
    // Save As into a folder that does not exist fails and leaves both names as they were.
    host.promptAnswers = {Path("gone/Other.pqd")};
    EXPECT_FALSE(project->FileSaveAs());
    EXPECT_EQ(project->GetPathName(), file.string());
    EXPECT_EQ(fs::file_size(file), size);
}

TEST_F(ProjectDocTest, CloseProjectWaitsForTheWizards)
{
    const fs::path file = SaveProjectFile(folder.Path(), "P");
    ASSERT_NE(workspace->OpenProject(file.string()), nullptr);
    bool open = true;
    // Only the last entry matters here: it tells whether the wizard is open. It captures the
    // variable by reference, so changing open below changes the answer without registering again.
    host.wizards.Register(WizardKind::Viewer, {[] {}, {}, {}, [&] { return open; }});
    CommandUpdate disabled(ID_PROJECT_CLOSE);
    // True means that the command was reached, not that it is enabled; the two are checked
    // separately.
    ASSERT_TRUE(workspace->UpdateCommand(disabled));
    EXPECT_FALSE(disabled.IsEnabled());

    open = false;
    CommandUpdate enabled(ID_PROJECT_CLOSE);
    ASSERT_TRUE(workspace->UpdateCommand(enabled));
    EXPECT_TRUE(enabled.IsEnabled());

    // Close asks nothing for an unmodified project and removes it.
    ASSERT_TRUE(workspace->RunCommand(ID_PROJECT_CLOSE));
    EXPECT_EQ(workspace->GetProjectCount(), 0);
    EXPECT_TRUE(sink.boxes.empty());
}

TEST_F(ProjectDocTest, CloseProjectOfAModifiedProjectAsksAndCancelKeepsIt)
{
    const fs::path file = SaveProjectFile(folder.Path(), "P");
    CProjectDoc* project = workspace->OpenProject(file.string());
    ASSERT_NE(project, nullptr);
    project->SetModifiedFlag(true);
    sink.answers = {IDCANCEL};
    // Cancel stops the close, and the project stays listed and modified.
    project->OnCloseProject();
    EXPECT_EQ(workspace->GetProjectCount(), 1);
    ASSERT_EQ(sink.boxes.size(), 1u);
    // The question shows the title with its extension, not the shortened name.
    EXPECT_EQ(sink.boxes[0].text, "Save changes to P.pqd?");
    sink.answers = {IDNO};
    // The project is still modified, so it is asked about again; No closes it without saving. The
    // pointer must not be used after this.
    project->OnCloseProject();
    EXPECT_EQ(workspace->GetProjectCount(), 0);
}

TEST_F(ProjectDocTest, WithoutAnActiveProjectNoProjectCommandIsReached)
{
    // All three ways to a command have to refuse, so that a menu, a shortcut or a direct call
    // cannot reach a project that is not there.
    for (UINT id :
         {ID_LAUNCH_SETUP, ID_LAUNCH_SPKRMEASUREWIZ, ID_LAUNCH_CALIBRATE, ID_LAUNCH_CONTROL_PANEL,
          ID_LAUNCH_ROOMMEASUREWIZ, ID_LAUNCH_TWEAK, ID_LAUNCH_TWEAKVERIFY, ID_PROJECT_CALIBRATE,
          ID_PROJECT_VIEWER, ID_PROJECT_SAVE, ID_PROJECT_SAVE_AS, ID_PROJECT_CLOSE}) {
        SCOPED_TRACE(id);
        EXPECT_FALSE(workspace->HasCommand(id));
        EXPECT_FALSE(workspace->RunCommand(id));
        CommandUpdate update(id);
        EXPECT_FALSE(workspace->UpdateCommand(update));
    }
    EXPECT_TRUE(host.prompts.empty());
    // With one, they are.
    const fs::path file = SaveProjectFile(folder.Path(), "P");
    ASSERT_NE(workspace->OpenProject(file.string()), nullptr);
    EXPECT_TRUE(workspace->HasCommand(ID_PROJECT_SAVE_AS));
    // An open project does not make this command known; it is not among the project commands.
    EXPECT_FALSE(workspace->HasCommand(ID_LAUNCH_SAVE_CALIBRATION_PROFILE));
}

TEST_F(ProjectDocTest, LaunchCommandsGoThroughTheEntryPointTable)
{
    const fs::path file = SaveProjectFile(folder.Path(), "P");
    ASSERT_NE(workspace->OpenProject(file.string()), nullptr);
    int launched = 0;
    bool can = true;
    // The first function launches the wizard and the second says whether it may start. Both read
    // local variables, so the cases below only have to change those.
    host.wizards.Register(WizardKind::Room, {[&] { ++launched; }, [&] { return can; }, {}, {}});
    const struct
    {
        bool can;
        bool measure;
        // Enabled only if the wizard allows it and the host can measure; either one alone is not
        // enough.
        bool enabled;
    } cases[] = {{true, true, true}, {false, true, false}, {true, false, false}};
    for (const auto& c : cases) {
        can = c.can;
        host.canMeasure = c.measure;
        CommandUpdate update(ID_LAUNCH_ROOMMEASUREWIZ);
        ASSERT_TRUE(workspace->UpdateCommand(update));
        EXPECT_EQ(update.IsEnabled(), c.enabled) << c.can << c.measure;
    }
    can = true;
    host.canMeasure = true;
    EXPECT_TRUE(workspace->RunCommand(ID_LAUNCH_ROOMMEASUREWIZ));
    // One launch in all: asking for the state three times must not start the wizard.
    EXPECT_EQ(launched, 1);
    // The never-enabled launches stay disabled.
    CommandUpdate tweak(ID_LAUNCH_TWEAK);
    ASSERT_TRUE(workspace->UpdateCommand(tweak));
    EXPECT_FALSE(tweak.IsEnabled());
}

TEST_F(ProjectDocTest, ProjectChangesReachBothDocumentsViews)
{
    const fs::path file = SaveProjectFile(folder.Path(), "P");
    CProjectDoc* project = workspace->OpenProject(file.string());
    ASSERT_NE(project, nullptr);
    HintRecorder projectView;
    project->AddView(&projectView);
    // Cleared so that the check below proves that adding the experiment set the flag.
    project->SetModifiedFlag(false);
    // Opening the project has already sent hints to the workspace's view; they are dropped so that
    // both recorders can be compared.
    view.hints.clear();
    com::ComPtr<IExperiments> experiments;
    ASSERT_EQ(project->GetProject()->get_Experiments(experiments.Put()), S_OK);
    com::ComPtr<IExperiment> experiment;
    // Nothing is called on the document here; the change has to reach it through the data model's
    // events.
    ASSERT_EQ(experiments->Add(com::ComBstr(u"Run"), experiment.Put()), S_OK);
    EXPECT_TRUE(project->IsModified());
    EXPECT_FALSE(projectView.hints.empty());
    // Both views must get the same hints in the same order, though one belongs to the project and
    // the other to the workspace.
    EXPECT_EQ(projectView.Numbers(), view.Numbers());
    // The recorder is a local variable and the project outlives it, so it has to be taken out
    // before the test ends.
    project->RemoveView(&projectView);
}

} // namespace
