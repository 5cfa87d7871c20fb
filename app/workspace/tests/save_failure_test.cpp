// A save that fails part-way (a full disk) says so with the file and the system's reason,
// leaves the file it was to replace byte for byte as it was, leaves no temporary beside it,
// and loses nothing: the next save that can write writes everything.
#include "DocumentFixture.h"

#include "common/WriteLimit.h"

#include <testing/FolderWatch.h>

#include <fstream>
#include <functional>
#include <iterator>

#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

namespace {

using namespace doc_test;

constexpr char kDiskFull[] = "No space left on device";

std::string BytesOf(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// What a writer left beside its files: every hidden name (temporaries start with a dot).
std::vector<std::string> HiddenFilesIn(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().filename().string().front() == '.')
            names.push_back(entry.path().filename().string());
    return names;
}

// The disk is full once `bytes` more bytes are written, for the guard's life.
class FullDiskAfter
{
public:
    explicit FullDiskAfter(long long bytes) { sorvan::files::SetWriteLimit(bytes); }
    ~FullDiskAfter() { sorvan::files::SetWriteLimit(-1); }
    FullDiskAfter(const FullDiskAfter&) = delete;
    FullDiskAfter& operator=(const FullDiskAfter&) = delete;
};

void AddExperiments(CProjectDoc& document, const std::string& prefix, int count)
{
    com::ComPtr<IExperiments> experiments;
    ASSERT_EQ(document.GetProject()->get_Experiments(experiments.Put()), S_OK);
    for (int i = 0; i < count; ++i) {
        com::ComPtr<IExperiment> experiment;
        ASSERT_EQ(experiments->Add(com::ComBstr(com::Utf16FromUtf8(prefix + std::to_string(i))),
                                   experiment.Put()),
                  S_OK);
    }
}

// The number of experiments of a project file; -1 when it does not open.
long ExperimentsInFile(const fs::path& path)
{
    auto project = class_test::NewProject();
    auto root = com::QueryAs<_Root>(project.Get());
    // Beside the document that holds the file open.
    root->put_AccessMode(PQ_SHARE_READ);
    if (root->OpenFile(com::ComBstr(com::Utf16FromUtf8(path.string()))) != S_OK)
        return -1;
    com::ComPtr<IExperiments> experiments;
    project->get_Experiments(experiments.Put());
    LONG count = 0;
    experiments->get_Count(&count);
    root->CloseFile();
    return count;
}

class SaveFailureTest : public WorkspaceTest
{
protected:
    void SetUp() override { ASSERT_TRUE(workspace->OnNewDocument()); }

    // One box, naming the file and the system's reason.
    void ExpectOneBoxNaming(const fs::path& file)
    {
        ASSERT_EQ(sink.boxes.size(), 1u) << testing::PrintToString(sink.Texts());
        EXPECT_NE(sink.boxes[0].text.find(file.string()), std::string::npos) << sink.boxes[0].text;
        EXPECT_NE(sink.boxes[0].text.find(kDiskFull), std::string::npos) << sink.boxes[0].text;
        sink.boxes.clear();
    }
    void ExpectNothingBeside()
    {
        EXPECT_EQ(HiddenFilesIn(folder.Path()), std::vector<std::string>{});
    }

    // A project of the workspace, saved once with 20 experiments and then given 200 more.
    CProjectDoc* ModifiedProject(const std::string& name)
    {
        CProjectDoc* document =
            workspace->OpenProject(SaveProjectFile(folder.Path(), name).string());
        EXPECT_NE(document, nullptr);
        if (!document)
            return nullptr;
        AddExperiments(*document, "saved-", 20);
        document->OnFileSave();
        EXPECT_FALSE(document->IsModified());
        AddExperiments(*document, "new-", 200);
        return document;
    }
};

// Nothing more fits; a few sectors fit; most of the save fits.
const long long kRoomLeft[] = {0, 700, 30000};

TEST_F(SaveFailureTest, SaveOnAFullDiskSaysSoKeepsTheOldFileAndTheNextSaveWritesEverything)
{
    for (const long long room : kRoomLeft) {
        SCOPED_TRACE(room);
        CProjectDoc* document = ModifiedProject("Full" + std::to_string(room));
        ASSERT_NE(document, nullptr);
        const fs::path file = document->GetPathName();
        const std::string before = BytesOf(file);
        {
            FullDiskAfter full(room);
            document->OnFileSave();
        }
        ExpectOneBoxNaming(file);
        EXPECT_TRUE(BytesOf(file) == before);
        ExpectNothingBeside();
        EXPECT_TRUE(document->IsModified());
        EXPECT_EQ(ExperimentsInFile(file), 20);

        // With room again, every experiment reaches the file, also those the failed save had
        // already written once.
        document->OnFileSave();
        EXPECT_TRUE(sink.boxes.empty()) << testing::PrintToString(sink.Texts());
        EXPECT_FALSE(document->IsModified());
        EXPECT_EQ(ExperimentsInFile(file), 220);
        ExpectNothingBeside();
    }
}

TEST_F(SaveFailureTest, SaveAsOnAFullDiskSaysSoAndLeavesTheChosenNameAsItWas)
{
    for (const long long room : kRoomLeft) {
        SCOPED_TRACE(room);
        CProjectDoc* document = ModifiedProject("As" + std::to_string(room));
        ASSERT_NE(document, nullptr);
        const std::string own = document->GetPathName();
        const fs::path existing = SaveProjectFile(folder.Path(), "Other" + std::to_string(room));
        const fs::path fresh = folder.Path() / ("New" + std::to_string(room) + ".pqd");
        const std::string before = BytesOf(existing);
        for (const fs::path& chosen : {existing, fresh}) {
            SCOPED_TRACE(chosen.string());
            host.promptAnswers = {chosen.string()};
            {
                FullDiskAfter full(room);
                document->OnFileSaveAs();
            }
            ExpectOneBoxNaming(chosen);
            ExpectNothingBeside();
            EXPECT_EQ(document->GetPathName(), own);
            EXPECT_TRUE(document->IsModified());
        }
        EXPECT_TRUE(BytesOf(existing) == before);
        EXPECT_FALSE(fs::exists(fresh));
    }
}

// A workspace save writes its file and the name library, each once.
TEST_F(SaveFailureTest, AWorkspaceSaveWritesEachFileOnce)
{
    host.libraryPath = Path("namelib.pqs");
    const fs::path main = Path("Main.pqw");
    ASSERT_NE(workspace->OpenProject(SaveProjectFile(folder.Path(), "A").string()), nullptr);
    ASSERT_TRUE(workspace->OnSaveDocument(main.string()));
    sorvan::testing::FolderWatch renames(folder.Path().string());
    ASSERT_TRUE(renames.Watching());
    ASSERT_TRUE(workspace->OnSaveDocument(main.string()));
    EXPECT_EQ(renames.Count("namelib.pqs"), 1);
    EXPECT_EQ(renames.Count("Main.pqw"), 1);
    EXPECT_TRUE(sink.boxes.empty()) << testing::PrintToString(sink.Texts());
}

TEST_F(SaveFailureTest, WorkspaceAndNameLibraryOnAFullDiskSaySoAndKeepTheirOldFiles)
{
    host.libraryPath = Path("namelib.pqs");
    const fs::path main = Path("Main.pqw");
    ASSERT_NE(workspace->OpenProject(SaveProjectFile(folder.Path(), "A").string()), nullptr);
    ASSERT_TRUE(workspace->OnSaveDocument(main.string()));
    ASSERT_TRUE(sink.boxes.empty()) << testing::PrintToString(sink.Texts());
    ASSERT_NE(workspace->OpenProject(SaveProjectFile(folder.Path(), "B").string()), nullptr);
    const std::string workspaceBefore = BytesOf(main);
    for (const long long room : {0LL, 10LL}) {
        SCOPED_TRACE(room);
        {
            FullDiskAfter full(room);
            workspace->OnFileSave();
        }
        ExpectOneBoxNaming(main);
        EXPECT_TRUE(BytesOf(main) == workspaceBefore);
        ExpectNothingBeside();
    }

    // The workspace file fits, the name library does not: Cancel on its question. What the
    // workspace file takes is a whole save less what the library alone takes.
    constexpr long long kPlenty = 1LL << 40;
    long long whole = 0;
    long long library = 0;
    {
        FullDiskAfter measure(kPlenty);
        ASSERT_TRUE(workspace->OnSaveDocument(main.string()));
        whole = kPlenty - sorvan::files::WriteLimitLeft();
        sorvan::files::SetWriteLimit(kPlenty);
        ASSERT_EQ(com::QueryAs<_Root>(host.library.Get())
                      ->SaveFileAs(com::ComBstr(com::Utf16FromUtf8(host.libraryPath))),
                  S_OK);
        library = kPlenty - sorvan::files::WriteLimitLeft();
    }
    ASSERT_TRUE(sink.boxes.empty()) << testing::PrintToString(sink.Texts());
    const long long workspaceSize = whole - library;
    const std::string libraryBefore = BytesOf(host.libraryPath);
    for (const long long room : {0LL, 900LL}) {
        SCOPED_TRACE(room);
        sink.answers = {IDCANCEL};
        {
            FullDiskAfter full(workspaceSize + room);
            EXPECT_TRUE(workspace->OnSaveDocument(main.string()));
        }
        ASSERT_EQ(sink.boxes.size(), 1u) << testing::PrintToString(sink.Texts());
        EXPECT_EQ(sink.boxes[0].text,
                  "Failed to save namelib file " + host.libraryPath + "\n" + kDiskFull + ".");
        sink.boxes.clear();
        EXPECT_TRUE(BytesOf(host.libraryPath) == libraryBefore);
        ExpectNothingBeside();
    }
}

// The same on a real file system that is full: a small memory file system of its own, where
// the process may mount one. It is mounted in a mount namespace of this thread's own, kept from
// the host's (no mount propagates out), so nothing mounted here shows outside the test or
// stays behind when the test dies.
class TinyFileSystem
{
public:
    explicit TinyFileSystem(const fs::path& where) : m_where(where)
    {
        fs::create_directories(where);
        m_mounted = ::unshare(CLONE_NEWNS) == 0 &&
                    ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
                    ::mount("tmpfs", where.c_str(), "tmpfs", 0, "size=512k") == 0;
    }
    ~TinyFileSystem()
    {
        if (m_mounted)
            ::umount2(m_where.c_str(), MNT_DETACH);
    }
    TinyFileSystem(const TinyFileSystem&) = delete;
    TinyFileSystem& operator=(const TinyFileSystem&) = delete;
    bool Mounted() const { return m_mounted; }

    // Fills the file system but for about `room` bytes.
    void FillAllBut(std::size_t room)
    {
        const fs::path filler = m_where / "filler";
        {
            std::ofstream out(filler, std::ios::binary);
            const std::string block(4096, 'x');
            while (out.write(block.data(), static_cast<std::streamsize>(block.size())))
                out.flush();
        }
        const auto size = fs::file_size(filler);
        fs::resize_file(filler, size > room ? size - room : 0);
    }

private:
    fs::path m_where;
    bool m_mounted = false;
};

TEST_F(SaveFailureTest, SaveOnAFullMemoryFileSystemKeepsTheOldProject)
{
    TinyFileSystem tiny(folder.Path() / "tiny");
    if (!tiny.Mounted())
        GTEST_SKIP() << "no private mount namespace with a file system of its own here";
    // The process that started the test, in the host's namespace, sees nothing of it.
    std::ifstream parentMounts("/proc/" + std::to_string(::getppid()) + "/mountinfo");
    const std::string hostMounts{std::istreambuf_iterator<char>(parentMounts),
                                 std::istreambuf_iterator<char>()};
    EXPECT_EQ(hostMounts.find((folder.Path() / "tiny").string()), std::string::npos);
    CProjectDoc* document =
        workspace->OpenProject(SaveProjectFile(folder.Path() / "tiny", "Real").string());
    ASSERT_NE(document, nullptr);
    AddExperiments(*document, "saved-", 20);
    document->OnFileSave();
    ASSERT_TRUE(sink.boxes.empty()) << testing::PrintToString(sink.Texts());
    const fs::path file = document->GetPathName();
    const std::string before = BytesOf(file);
    AddExperiments(*document, "new-", 400);
    tiny.FillAllBut(8192);

    document->OnFileSave();
    ExpectOneBoxNaming(file);
    EXPECT_TRUE(BytesOf(file) == before);
    EXPECT_EQ(HiddenFilesIn(folder.Path() / "tiny"), std::vector<std::string>{});
    EXPECT_TRUE(document->IsModified());
    EXPECT_EQ(ExperimentsInFile(file), 20);
    workspace->DeleteContents();
}

} // namespace
