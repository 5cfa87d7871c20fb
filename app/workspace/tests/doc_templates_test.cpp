/*
 * Drives the two document templates with a scripted message sink and a fake host, so that each
 * question and each file prompt gets an answer queued before the call. The project template is
 * built on the workspace template and puts its project into that template's workspace. The tests
 * therefore call `projects` and then look at workspaces.Document(), which is null when no
 * workspace is open. All files lie in a temporary folder.
 */
#include "DocumentFixture.h"

#include "workspace/DocTemplates.h"

#include <testing/FolderWatch.h>

namespace {

using namespace doc_test;

class DocTemplatesTest : public testing::Test
{
protected:
    DocTemplatesTest() : folder("doc-templates"), workspaces(host), projects(host, workspaces)
    {
        host.libraryPath = Path("namelib.pqs");
        host.defaultWorkspace = Path("Workspace.pqw");
        // 17 December 2026, 15:40:00 local time.
        std::tm when{};
        // tm_year counts from 1900 and tm_mon from 0, so 126 and 11 mean December 2026.
        when.tm_year = 126;
        when.tm_mon = 11;
        when.tm_mday = 17;
        when.tm_hour = 15;
        when.tm_min = 40;
        // With -1 mktime itself finds out whether daylight saving time applies, so the local time
        // stays 15:40 in any time zone.
        when.tm_isdst = -1;
        const std::time_t fixed = std::mktime(&when);
        projects.SetClock([fixed] { return fixed; });
    }

    std::string Path(const std::string& name) const { return (folder.Path() / name).string(); }
    // A workspace of two projects, the first modified.
    void TwoProjects()
    {
        ASSERT_NE(workspaces.OpenDocumentFile({}), nullptr);
        for (const char* name : {"A", "B"})
            ASSERT_NE(
                workspaces.Document()->OpenProject(SaveProjectFile(folder.Path(), name).string()),
                nullptr);
        // Both projects are marked as modified, so a test that wants no questions has to clear
        // both flags.
        workspaces.Document()->GetProjectDoc(0)->SetModifiedFlag(true);
        workspaces.Document()->GetProjectDoc(1)->SetModifiedFlag(true);
    }

    // The order matters: members are built from top to bottom, and `workspaces` needs the host
    // while `projects` needs both. The folder comes first and so is removed last, after the
    // documents that use its files.
    sorvan::testing::TempFolder folder;
    ScriptedSink sink;
    FakeHost host;
    CWspDocTemplate workspaces;
    CPrjDocTemplate projects;
};

TEST_F(DocTemplatesTest, NewProjectIsTitledByTheTimeAndSavedUnderTheChosenName)
{
    host.promptAnswers = {Path("First.pqd")};
    CProjectDoc* project = projects.OpenDocumentFile({});
    ASSERT_NE(project, nullptr);
    ASSERT_EQ(host.prompts.size(), 1u);
    // The suggested name comes from the fixed clock, with 15:40:00 written as 154000; the project
    // then takes its name from the answer, First.pqd.
    EXPECT_EQ(host.prompts[0], "Thursday December 17 2026 154000.pqd");
    CWorkspaceDoc* workspace = workspaces.Document();
    ASSERT_NE(workspace, nullptr);
    EXPECT_EQ(workspace->GetProjectCount(), 1);
    EXPECT_EQ(workspace->GetActiveProjectDoc(), project);
    EXPECT_EQ(project->GetName(), "First");
    EXPECT_TRUE(fs::exists(Path("First.pqd")));
}

TEST_F(DocTemplatesTest, NewProjectCancelledInItsSavePromptLeavesAnEmptyWorkspace)
{
    // No answer is queued for the prompt, which counts as a cancel. The old workspace has been
    // replaced by then, so an empty but usable one remains.
    EXPECT_EQ(projects.OpenDocumentFile({}), nullptr);
    ASSERT_NE(workspaces.Document(), nullptr);
    EXPECT_NE(workspaces.Document()->Root(), nullptr);
    EXPECT_EQ(workspaces.Document()->GetProjectCount(), 0);
    EXPECT_EQ(workspaces.Document()->GetActiveIndex(), -1);
}

TEST_F(DocTemplatesTest, NewProjectAsksAboutEachModifiedProjectAndCancelKeepsTheWorkspace)
{
    TwoProjects();
    CWorkspaceDoc* before = workspaces.Document();
    // No to the first, Cancel to the second.
    sink.answers = {IDNO, IDCANCEL};
    EXPECT_EQ(projects.OpenDocumentFile({}), nullptr);
    EXPECT_EQ(sink.Texts(),
              (std::vector<std::string>{"Save changes to A.pqd?", "Save changes to B.pqd?"}));
    // The same pointer shows that the workspace was kept, not closed and made again.
    EXPECT_EQ(workspaces.Document(), before);
    EXPECT_EQ(before->GetProjectCount(), 2);
    // The questions come before the prompt for the new name, so after a cancel no name was asked
    // for.
    EXPECT_TRUE(host.prompts.empty());

    // No to both: a fresh workspace with the new project only.
    sink.boxes.clear();
    // Only one of these answers is used: B, where the first round was cancelled, is asked about
    // again.
    sink.answers = {IDNO, IDNO};
    host.promptAnswers = {Path("New.pqd")};
    CProjectDoc* project = projects.OpenDocumentFile({});
    ASSERT_NE(project, nullptr);
    EXPECT_EQ(sink.boxes.size(), 1u); // the first was answered already and is no longer modified
    ASSERT_NE(workspaces.Document(), nullptr);
    EXPECT_EQ(workspaces.Document()->GetProjectCount(), 1);
    EXPECT_EQ(workspaces.Document()->GetProjectDoc(0), project);
}

TEST_F(DocTemplatesTest, OpeningAProjectReplacesTheWorkspaceByOneHoldingOnlyIt)
{
    TwoProjects();
    workspaces.Document()->GetProjectDoc(0)->SetModifiedFlag(false);
    workspaces.Document()->GetProjectDoc(1)->SetModifiedFlag(false);
    const fs::path other = SaveProjectFile(folder.Path(), "Desk");
    CProjectDoc* project = projects.OpenDocumentFile(other.string());
    ASSERT_NE(project, nullptr);
    CWorkspaceDoc* workspace = workspaces.Document();
    ASSERT_EQ(workspace->GetProjectCount(), 1);
    EXPECT_EQ(workspace->GetProjectDoc(0), project);
    EXPECT_EQ(project->GetPathName(), other.string());
    EXPECT_EQ(workspace->GetActiveIndex(), 0);
    EXPECT_TRUE(sink.boxes.empty());

    // A path that does not exist opens nothing and says nothing.
    EXPECT_EQ(projects.OpenDocumentFile(Path("Nowhere.pqd")), nullptr);
    EXPECT_TRUE(sink.boxes.empty());
}

TEST_F(DocTemplatesTest, EachTemplateMatchesOnlyItsOwnExtension)
{
    // The extension matches in upper or lower case, but it needs its dot: "/a/pqd" belongs to
    // neither template, nor does an empty path.
    const struct
    {
        const char* path;
        bool workspace;
        bool project;
    } cases[] = {
        {"/a/b.pqw", true, false}, {"/a/b.PQW", true, false},  {"/a/b.pqd", false, true},
        {"/a/b.Pqd", false, true}, {"/a/b.pqs", false, false}, {"/a/b.txt", false, false},
        {"/a/pqd", false, false},  {"", false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(workspaces.MatchDocType(c.path), c.workspace) << c.path;
        EXPECT_EQ(projects.MatchDocType(c.path), c.project) << c.path;
    }
}

TEST_F(DocTemplatesTest, WorkspaceThatCannotBeMadeLeavesNone)
{
    host.viewCreatable = false;
    EXPECT_EQ(workspaces.OpenDocumentFile({}), nullptr);
    EXPECT_EQ(workspaces.Document(), nullptr);
    EXPECT_EQ(CWorkspaceDoc::Get(), nullptr);
    host.viewCreatable = true;
    // A failed attempt must leave nothing behind that keeps the next one from succeeding.
    EXPECT_NE(workspaces.OpenDocumentFile({}), nullptr);
}

TEST_F(DocTemplatesTest, UntitledProjectsCountInTheWorkspace)
{
    // The counter belongs to the workspace, so one must be open before the titles are given. The
    // two projects are never added to it and still count.
    ASSERT_NE(workspaces.OpenDocumentFile({}), nullptr);
    CProjectDoc first(host);
    CProjectDoc second(host);
    projects.SetDefaultTitle(first);
    projects.SetDefaultTitle(second);
    EXPECT_EQ(first.GetTitle(), "Project1");
    EXPECT_EQ(second.GetTitle(), "Project2");
    EXPECT_EQ(workspaces.Document()->GetUntitledCounter(), 2);
}

// A workspace file is read once as it opens: the check that refuses a bad file before anything
// closes is the read the workspace then opens with.
TEST_F(DocTemplatesTest, AWorkspaceFileIsReadOnceAsItOpens)
{
    TwoProjects();
    for (int index : {0, 1})
        workspaces.Document()->GetProjectDoc(index)->SetModifiedFlag(false);
    ASSERT_TRUE(workspaces.Document()->OnSaveDocument(Path("Two.pqw")));
    // Closed before the watch begins, so that only the opening below is counted.
    workspaces.CloseAllDocuments(false);
    // Each open with its close: the kernel merges an event into the same one just before it.
    sorvan::testing::FolderWatch opens(folder.Path().string(), IN_OPEN | IN_CLOSE_NOWRITE);
    ASSERT_TRUE(opens.Watching());
    CWorkspaceDoc* opened = workspaces.OpenDocumentFile(Path("Two.pqw"));
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(opened->GetProjectCount(), 2);
    // One read gives two events, an open and a close; reading the file a second time would make it
    // four.
    EXPECT_EQ(opens.Count("Two.pqw"), 2);
}

} // namespace
