#include "DocumentFixture.h"

#include "workspace/WorkspaceFile.h"

#include "mfc/Archive.h"
#include "mfc/File.h"

namespace {

using namespace doc_test;

// Adds the steps shared by the tests to the base fixture, which supplies the workspace, view,
// host, sink and temporary folder. Projects are real files in that folder, so a test can delete or
// copy one between saving and opening.
class WorkspaceDocTest : public WorkspaceTest
{
protected:
    // A new workspace holding the projects of the given names, in that order.
    void NewWorkspaceWith(const std::vector<std::string>& names)
    {
        // A failing ASSERT returns from this helper only, not from the test that called it; the
        // calling test then runs on with fewer projects than it named.
        ASSERT_TRUE(workspace->OnNewDocument());
        for (const std::string& name : names) {
            const fs::path file = SaveProjectFile(folder.Path(), name);
            ASSERT_NE(workspace->OpenProject(file.string()), nullptr) << name;
        }
    }

    // The workspace closed and a new, empty one in its place.
    void Fresh()
    {
        // The view belongs to the fixture and outlives the document, so it is detached first and
        // gets no hints from the teardown. The explicit reset destroys the old document before the
        // new one is built; assigning alone would have both alive on the same host for a moment.
        workspace->RemoveView(&view);
        workspace->DeleteContents();
        workspace.reset();
        workspace = std::make_unique<CWorkspaceDoc>(host);
        workspace->AddView(&view);
    }
    // Opens the file in a document that has held nothing before, so no project, index or title can
    // be left over from the one that saved it.
    BOOL Reopen(const std::string& path)
    {
        Fresh();
        return workspace->OnOpenDocument(path);
    }
};

TEST_F(WorkspaceDocTest, SavedWorkspaceReopensWithItsProjectsTitlesAndActiveProject)
{
    NewWorkspaceWith({"A", "B", "C"});
    // With three projects, index 1 is neither the first nor the last, so a reader that simply
    // picked one end would be caught.
    workspace->SetActiveProject(1);
    workspace->SetUntitledCounter(4);
    const std::string file = Path("Main.pqw");
    ASSERT_TRUE(workspace->OnSaveDocument(file));
    EXPECT_FALSE(workspace->ProjectListChanged());
    EXPECT_FALSE(workspace->IsModified());
    // The name library went to its own file beside it.
    EXPECT_TRUE(fs::exists(host.libraryPath));

    ASSERT_TRUE(Reopen(file));
    EXPECT_EQ(ProjectNames(), (std::vector<std::string>{"A", "B", "C"}));
    EXPECT_EQ(workspace->GetActiveIndex(), 1);
    EXPECT_EQ(workspace->GetUntitledCounter(), 4);
    EXPECT_EQ(workspace->GetTitle(), "Main.pqw");
    EXPECT_EQ(workspace->GetProjectDoc(2)->GetPathName(), Path("C.pqd"));
    EXPECT_EQ(workspace->GetProjectDoc(2)->GetTitle(), "C.pqd");
    EXPECT_FALSE(workspace->IsModified());
    // The root record of a read workspace carries the workspace's title.
    ASSERT_FALSE(view.rootNames.empty());
    EXPECT_EQ(view.rootNames.back(), "Main.pqw");
    EXPECT_TRUE(sink.boxes.empty()) << sink.boxes.front().text;
}

// The saved index counts all three records, while the index after opening counts only the projects
// that opened. With C active at 2 and A missing, B and C end up at 0 and 1, so C must be found at
// 1. Comparing names rather than indices shows that the right project was kept.
TEST_F(WorkspaceDocTest, ProjectThatFailsToOpenMovesTheActiveProject)
{
    const struct
    {
        int active;
        const char* missing;
        std::vector<std::string> opened;
        std::string activeName;
    } cases[] = {
        // The active one is missing: the next opened one takes its place.
        {1, "B", {"A", "C"}, "C"},
        // The active last one is missing: the nearest earlier one.
        {2, "C", {"A", "B"}, "B"},
        // One before the active one is missing: the indices after it shift.
        {2, "A", {"B", "C"}, "C"},
        {0, "A", {"B", "C"}, "B"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.missing + std::to_string(c.active));
        // Each round starts from an empty workspace and saves all three project files anew, which
        // also brings back the one deleted by the round before. Boxes are cleared after the
        // teardown so that only this round's messages are compared.
        Fresh();
        sink.boxes.clear();
        NewWorkspaceWith({"A", "B", "C"});
        workspace->SetActiveProject(c.active);
        const std::string file = Path("Three.pqw");
        ASSERT_TRUE(workspace->OnSaveDocument(file));
        workspace->DeleteContents();
        fs::remove(Path(std::string(c.missing) + ".pqd"));

        ASSERT_TRUE(Reopen(file));
        EXPECT_EQ(ProjectNames(), c.opened);
        // Fatal on purpose: with no active project the index is -1 and the document pointer is
        // null, and the next line would follow it.
        ASSERT_GE(workspace->GetActiveIndex(), 0);
        EXPECT_EQ(workspace->GetActiveProjectDoc()->GetName(), c.activeName);
        // The record's own path reaches the message, as the project names it.
        EXPECT_EQ(sink.Texts(), std::vector<std::string>{"The file " + std::string(c.missing) +
                                                         ".pqd does not exist"});
    }
}

// Walks the list down from three projects to none. Removing active C at index 2 makes B at 1
// active; removing A then shifts B to 0 without changing which project is active.
TEST_F(WorkspaceDocTest, RemovingProjectsMovesTheActiveOneAndEndsWithNoProject)
{
    NewWorkspaceWith({"A", "B", "C"});
    workspace->SetActiveProject(2);
    workspace->RemoveProject(2);
    EXPECT_EQ(ProjectNames(), (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(workspace->GetActiveIndex(), 1);
    EXPECT_EQ(workspace->GetActiveProjectDoc()->GetName(), "B");
    EXPECT_EQ(host.titles.back(), "B.pqd");

    // Removing one before the active one keeps the same project active.
    workspace->RemoveProject(0);
    EXPECT_EQ(workspace->GetActiveIndex(), 0);
    EXPECT_EQ(workspace->GetActiveProjectDoc()->GetName(), "B");

    // An index outside the list is ignored, so B is still there for the last removal.
    workspace->RemoveProject(-1);
    EXPECT_EQ(workspace->GetProjectCount(), 1);
    workspace->RemoveProject(0);
    EXPECT_EQ(workspace->GetProjectCount(), 0);
    EXPECT_EQ(workspace->GetActiveIndex(), -1);
    EXPECT_EQ(workspace->GetActiveProjectDoc(), nullptr);
    // An empty project name: the main frame shows "No Project".
    EXPECT_EQ(host.titles.back(), "");
}

TEST_F(WorkspaceDocTest, ActiveProjectTitleSaysWhenMeasuringIsImpossible)
{
    NewWorkspaceWith({"A"});
    host.canMeasure = false;
    workspace->SetActiveProject(0);
    EXPECT_EQ(host.titles.back(), "A.pqd (error)");
    const auto before = host.titles.size();
    // With one project, 5 is out of range. The active index stays 0, yet the host is still sent
    // one title, an empty one, so a refused index does have a visible effect.
    workspace->SetActiveProject(5);
    EXPECT_EQ(workspace->GetActiveIndex(), 0);
    EXPECT_EQ(host.titles.size(), before + 1);
    EXPECT_EQ(host.titles.back(), "");
}

TEST_F(WorkspaceDocTest, SameFileOrSameProjectIsRefused)
{
    NewWorkspaceWith({"A"});
    sink.boxes.clear();
    // The same path, also in other letters.
    for (const std::string& again : {Path("A.pqd"), Path("a.PQD")}) {
        SCOPED_TRACE(again);
        sink.boxes.clear();
        // The second spelling is refused as already included even where file names are
        // case-sensitive and no such file exists, so letter case must be ignored in the
        // comparison. The message repeats the path as the caller wrote it.
        EXPECT_EQ(workspace->OpenProject(again), nullptr);
        EXPECT_EQ(sink.Texts(),
                  std::vector<std::string>{"The file " + again + " is already included."});
        EXPECT_EQ(workspace->GetProjectCount(), 1);
    }

    // A copy of the file holds the same project.
    fs::copy_file(Path("A.pqd"), Path("Copy.pqd"));
    sink.boxes.clear();
    // The path is new here, so the refusal has to come from what the file holds. The message names
    // the refused copy first and the file already loaded second.
    EXPECT_EQ(workspace->OpenProject(Path("Copy.pqd")), nullptr);
    EXPECT_EQ(sink.Texts(), std::vector<std::string>{"A copy of the project Copy.pqd is already "
                                                     "included.A.pqd.  It will not be loaded."});
    EXPECT_EQ(workspace->GetProjectCount(), 1);

    // Another project opens.
    const fs::path other = SaveProjectFile(folder.Path(), "B");
    EXPECT_NE(workspace->OpenProject(other.string()), nullptr);
    EXPECT_EQ(workspace->GetProjectCount(), 2);
    EXPECT_TRUE(workspace->ProjectListChanged());
}

TEST_F(WorkspaceDocTest, ViewSeesTheHintsOfEveryChangeInOrder)
{
    ASSERT_TRUE(workspace->OnNewDocument());
    ASSERT_EQ(view.rootNames, std::vector<std::string>{"GLOBALS"});
    const fs::path a = SaveProjectFile(folder.Path(), "A");
    // Drops the hints of creating the workspace, so that the list below starts with the opening of
    // the project.
    view.hints.clear();
    CProjectDoc* project = workspace->OpenProject(a.string());
    ASSERT_NE(project, nullptr);
    // Added, made active, and its title set from the path.
    EXPECT_EQ(view.Numbers(), (std::vector<std::uintptr_t>{265, 259, 262, 265}));
    EXPECT_EQ(view.hints[1].object, project);
    EXPECT_EQ(view.hints[2].object, project);

    view.hints.clear();
    project->SetTitle("Renamed.pqd");
    workspace->SetTitle("Main.pqw");
    workspace->RemoveProject(0);
    // Three calls give three hints in call order: the project's title, the workspace's title, then
    // the removal.
    EXPECT_EQ(view.Numbers(), (std::vector<std::uintptr_t>{265, 268, 263}));
    // The recorded pointers are compared but not followed, since the project has left the
    // workspace by now.
    EXPECT_EQ(view.hints[0].object, view.hints[2].object);

    view.hints.clear();
    ASSERT_TRUE(workspace->OnSaveDocument(Path("Main.pqw")));
    ASSERT_FALSE(view.hints.empty());
    EXPECT_EQ(view.hints.back().hint, 268u);
}

TEST_F(WorkspaceDocTest, NoNameLibraryOrNoViewMakesNoWorkspace)
{
    // Each cause is tried alone: the view can be created again before the library is taken away.
    // None of the refusals shows a box, not even for the path that does not exist.
    host.viewCreatable = false;
    EXPECT_FALSE(workspace->OnNewDocument());
    host.viewCreatable = true;
    host.library = nullptr;
    EXPECT_FALSE(workspace->OnNewDocument());
    EXPECT_FALSE(workspace->OnOpenDocument(Path("none.pqw")));
    EXPECT_TRUE(sink.boxes.empty());
}

TEST_F(WorkspaceDocTest, FileThatIsNotAWorkspaceLeavesItEmptyWithItsMessage)
{
    // Starting with an open project shows that a failed open also discards what was there before.
    NewWorkspaceWith({"A"});
    const std::string bad = Path("Bad.pqw");
    {
        CFile file(bad, CFile::modeCreate | CFile::modeWrite);
        CArchive ar(&file, CArchive::store);
        // The first word is a schema number the reader refuses, so the zeros after it do not
        // matter. The archive is closed before the file so that its buffered bytes are written.
        ar << WORD{0x0006} << LONG{0} << LONG{0} << LONG{0};
        ar.Close();
        file.Close();
    }
    sink.boxes.clear();
    EXPECT_FALSE(workspace->OnOpenDocument(bad));
    EXPECT_EQ(sink.Texts(), std::vector<std::string>{"Bad.pqw is not a valid workspace file."});
    EXPECT_EQ(workspace->GetProjectCount(), 0);
    EXPECT_EQ(workspace->GetActiveIndex(), -1);
    EXPECT_EQ(host.tabRemovals, 1);
}

TEST_F(WorkspaceDocTest, NameLibraryThatCannotBeSavedAsksRetryAndTheWorkspaceIsStillWritten)
{
    NewWorkspaceWith({"A"});
    // The folder does not exist, so each attempt fails: the first box is answered with Retry, the
    // second with Cancel. Cancel gives up only the library, and the save still succeeds.
    host.libraryPath = Path("no/such/folder/namelib.pqs");
    sink.answers = {IDRETRY, IDCANCEL};
    EXPECT_TRUE(workspace->OnSaveDocument(Path("Main.pqw")));
    EXPECT_TRUE(fs::exists(Path("Main.pqw")));
    ASSERT_EQ(sink.boxes.size(), 2u);
    EXPECT_EQ(sink.boxes[0].text,
              "Failed to save namelib file " + host.libraryPath + "\nNo such file or directory.");
    EXPECT_EQ(sink.boxes[0].style, MB_RETRYCANCEL | MB_ICONWARNING);
}

TEST_F(WorkspaceDocTest, EmptyPathSavesToTheDefaultWorkspaceFile)
{
    NewWorkspaceWith({});
    // The default path is not just written to; it also becomes the document's own path.
    EXPECT_TRUE(workspace->OnSaveDocument(""));
    EXPECT_TRUE(fs::exists(host.defaultWorkspace));
    EXPECT_EQ(workspace->GetPathName(), host.defaultWorkspace);
}

TEST_F(WorkspaceDocTest, ViewerNumbersKeepGrowingAcrossWorkspaces)
{
    // Made-up addresses that serve as identities only. The workspace may store and compare them
    // but must not follow them, not even while Fresh tears it down with one still listed.
    auto* first = reinterpret_cast<CTavoViewerSubDoc*>(0x10);
    auto* second = reinterpret_cast<CTavoViewerSubDoc*>(0x20);
    const int a = workspace->AddViewer(first);
    const int b = workspace->AddViewer(second);
    EXPECT_EQ(b, a + 1);
    EXPECT_TRUE(workspace->HasViewer(first));
    workspace->RemoveViewer(a);
    EXPECT_FALSE(workspace->HasViewer(first));
    EXPECT_EQ(workspace->GetViewerCount(), 1);
    CTavoViewerSubDoc* found = nullptr;
    // Position and number differ: after the first viewer is removed, the second moves to position
    // 0 but keeps its number b.
    EXPECT_EQ(workspace->GetViewer(0, &found), b);
    EXPECT_EQ(found, second);
    Fresh();
    // The new document goes on from b + 1, so the counter outlives the document and a number is
    // not handed out again.
    EXPECT_EQ(workspace->AddViewer(first), b + 1);
}

TEST_F(WorkspaceDocTest, ModifiedFlagLockedKeepsTheFlag)
{
    NewWorkspaceWith({});
    workspace->SetModifiedFlag(false);
    // False stops later calls from changing the flag, and true lets them through again.
    workspace->LockModifiedFlag(false);
    workspace->SetModifiedFlag(true);
    EXPECT_FALSE(workspace->IsModified());
    workspace->LockModifiedFlag(true);
    workspace->SetModifiedFlag(true);
    EXPECT_TRUE(workspace->IsModified());
}

TEST_F(WorkspaceDocTest, LibraryChangesReachTheViewsAndMarkTheWorkspace)
{
    NewWorkspaceWith({"A"});
    // Opening a project leaves hints and may set the flag, so both are reset to let only the
    // library change count.
    workspace->SetModifiedFlag(false);
    view.hints.clear();
    com::ComPtr<IManufacturers> manufacturers;
    ASSERT_EQ(host.library->get_Manufacturers(manufacturers.Put()), S_OK);
    com::ComPtr<IManufacturer> maker;
    ASSERT_EQ(manufacturers->Add(com::ComBstr(u"Maker"), maker.Put()), S_OK);
    const auto numbers = view.Numbers();
    // Looks for the hint anywhere in the list, since the change may send others too.
    EXPECT_NE(std::find(numbers.begin(), numbers.end(), HINT_COLLECTION_CHANGED), numbers.end());
    EXPECT_TRUE(workspace->IsModified());
}

} // namespace
