/*
 * Checks the workspace file format apart from any document. Store and Load run the writer and
 * reader over memory, so tests can compare exact bytes or feed in hand-built ones, and CauseOfLoad
 * turns a failed read into a comparable number. A file holds a schema word, the untitled counter,
 * the record count and, after version 1, the active index; each record is a path, a name and a
 * length-prefixed blob. The last test needs no bytes: it checks how an active project is chosen
 * once it is known which records gave one.
 */
#include "workspace/WorkspaceFile.h"

#include "ByteWriter.h"

#include "mfc/File.h"

#include <testing/TempFolder.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <unistd.h>

namespace {

// The workspace path is not itself part of the stored bytes; it is the base against which project
// paths are made relative.
std::vector<BYTE> Store(const std::string& workspacePath, const WorkspaceFileContents& contents)
{
    CMemFile memory(1024);
    CArchive ar(&memory, CArchive::store, 4096);
    StoreWorkspaceFile(ar, workspacePath, contents);
    // The archive buffers its output, so it must be closed before Detach, or the last bytes would
    // be missing from the result.
    ar.Close();
    return memory.Detach();
}

// Archive exceptions pass through to the caller, so a test expecting success fails on a damaged
// file without further checks.
WorkspaceFileRead Load(const std::vector<BYTE>& bytes, const std::string& workspacePath)
{
    CMemFile memory(bytes.data(), static_cast<UINT>(bytes.size()));
    CArchive ar(&memory, CArchive::load, 4096);
    return LoadWorkspaceFile(ar, workspacePath);
}

// Returns the cause of the archive exception, or none if the load succeeded. Other exception types
// are not caught, so damage that surfaced as, say, a failed allocation would fail the test instead
// of passing as an archive error.
int CauseOfLoad(const std::vector<BYTE>& bytes)
{
    try {
        Load(bytes, "/w/Workspace.pqw");
    } catch (const CArchiveException& e) {
        return e.m_cause;
    }
    return CArchiveException::none;
}

TEST(WorkspaceFile, GoldenBytesOfRelativeClimbingAndAbsoluteRecords)
{
    const std::string workspace = R"(C:\Work\Main\Workspace.pqw)";
    WorkspaceFileContents contents;
    contents.untitledCounter = 2;
    contents.activeIndex = 1;
    // One project for each way of writing a path: below the workspace's folder, beside it, and on
    // another drive. The second spells the shared folders in other letters and must still come out
    // relative.
    contents.projects = {{R"(C:\Work\Main\Sub\A.pqd)", "A"},
                         {R"(c:\work\Other\B.pqd)", "B.pqd"},
                         {R"(D:\Proj\C.pqd)", "C"}};
    const std::vector<BYTE> golden = ByteWriter()
                                         .Word(0x0305)
                                         .Long(2)
                                         .Long(3)
                                         .Long(1)
                                         .Text(R"(.\Sub\A.pqd)")
                                         .Text("A")
                                         .Long(0)
                                         .Text(R"(..\Other\B.pqd)")
                                         .Text("B.pqd")
                                         .Long(0)
                                         .Text(R"(D:\Proj\C.pqd)")
                                         .Text("C")
                                         .Long(0)
                                         .Bytes();
    EXPECT_EQ(Store(workspace, contents), golden);

    const WorkspaceFileRead read = Load(golden, workspace);
    EXPECT_EQ(read.version, 5);
    EXPECT_EQ(read.untitledCounter, 2);
    EXPECT_EQ(read.activeIndex, 1);
    ASSERT_EQ(read.records.size(), 3u);
    // Relative paths are resolved against the workspace's folder and come back with forward
    // slashes. For B, the two dots drop Main and leave C:/Work, so the letters come from the
    // workspace's path and not from the c:\work it was stored with.
    EXPECT_EQ(read.records[0].path, "C:/Work/Main/Sub/A.pqd");
    EXPECT_EQ(read.records[1].path, "C:/Work/Other/B.pqd");
    EXPECT_EQ(read.records[2].storedPath, R"(D:\Proj\C.pqd)");
    EXPECT_EQ(read.records[2].path, R"(D:\Proj\C.pqd)") << "an absolute path is not guessed at";
    EXPECT_EQ(read.records[1].name, "B.pqd");
    for (const WorkspaceRecord& record : read.records)
        EXPECT_FALSE(record.found) << record.path << ": another machine's path is reported";
}

TEST(WorkspaceFile, ProjectsOnThisMachineComeBackWithTheirFullPaths)
{
    const sorvan::testing::TempFolder folder("workspace-file");
    const auto& root = folder.Path();
    std::filesystem::create_directories(root / "ws" / "p");
    const std::string workspace = (root / "ws" / "Workspace.pqw").string();
    const std::string below = (root / "ws" / "p" / "A.pqd").string();
    const std::string beside = (root / "B.pqd").string();
    // The files have to exist, since found tells whether the resolved path is there; the third
    // project is left out on purpose and must keep its path with found false.
    std::ofstream(below) << "a";
    std::ofstream(beside) << "b";

    WorkspaceFileContents contents;
    contents.projects = {{below, "A"}, {beside, "B"}, {"/nowhere/here/C.pqd", "C"}};
    const std::vector<BYTE> bytes = Store(workspace, contents);
    const WorkspaceFileRead read = Load(bytes, workspace);
    ASSERT_EQ(read.records.size(), 3u);
    EXPECT_EQ(read.records[0].storedPath, R"(.\p\A.pqd)") << "written with backslashes";
    EXPECT_EQ(read.records[1].storedPath, R"(..\B.pqd)");
    EXPECT_EQ(read.records[0].path, below);
    EXPECT_EQ(read.records[1].path, beside);
    EXPECT_TRUE(read.records[0].found);
    EXPECT_TRUE(read.records[1].found);
    EXPECT_EQ(read.records[2].path, "/nowhere/here/C.pqd");
    EXPECT_FALSE(read.records[2].found);

    // Forward slashes, as another build may write them, read the same.
    const std::vector<BYTE> slashes = ByteWriter()
                                          .Word(0x0305)
                                          .Long(0)
                                          .Long(1)
                                          .Long(0)
                                          .Text("./p/A.pqd")
                                          .Text("A")
                                          .Long(0)
                                          .Bytes();
    // The checked at() makes an empty result throw here rather than read past the end.
    EXPECT_EQ(Load(slashes, workspace).records.at(0).path, below);
}

TEST(WorkspaceFile, RecordWithAnEmptyPathIsSkipped)
{
    // The first record has no path but carries a three-byte blob, which must still be read past or
    // the second record would start in the wrong place. The length 10 is given for the second path
    // because a plain literal would end at the NUL: 5 characters, the NUL and 4 more.
    const std::vector<BYTE> bytes = ByteWriter()
                                        .Word(0x0305)
                                        .Long(0)
                                        .Long(3)
                                        .Long(0)
                                        .Text("")
                                        .Text("lost")
                                        .Long(3)
                                        .Raw({7, 8, 9})
                                        .Text(std::string("x.pqd\0tail", 10))
                                        .Text("X")
                                        .Long(0)
                                        .Text("")
                                        .Text("")
                                        .Long(0)
                                        .Bytes();
    const WorkspaceFileRead read = Load(bytes, "/w/Workspace.pqw");
    // The count of 3 covers the skipped records too, so one entry is left.
    ASSERT_EQ(read.records.size(), 1u);
    EXPECT_EQ(read.records[0].storedPath, "x.pqd") << "used up to its first NUL";
    EXPECT_EQ(read.records[0].path, "/w/x.pqd");
    EXPECT_EQ(read.records[0].name, "X");
}

// The low byte of the word decides: 1 to 5 are accepted and the high byte is ignored, so 0x0305
// and 0x0406 both read as 5. 0x0600 is refused because its low byte is 0.
TEST(WorkspaceFile, SchemaWordTable)
{
    const struct
    {
        WORD word;
        int version; // 0: refused with badSchema
    } cases[] = {{0x0001, 1}, {0x0002, 2}, {0x0005, 5}, {0x0305, 5}, {0x0406, 5},
                 {0x0006, 0}, {0x0607, 0}, {0x0000, 0}, {0x0600, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.word);
        ByteWriter file;
        // The counter is 4 and there is one record. The active index follows only after version 1;
        // writing it there as well would make the reader take its bytes for the start of the path.
        file.Word(c.word).Long(4).Long(1);
        if (c.word != 0x0001)
            file.Long(7);
        file.Text("a.pqd").Text("A").Long(0);
        if (c.version == 0) {
            EXPECT_EQ(CauseOfLoad(file.Bytes()), CArchiveException::badSchema);
            continue;
        }
        const WorkspaceFileRead read = Load(file.Bytes(), "/w/Workspace.pqw");
        EXPECT_EQ(read.version, c.version);
        // The 7 comes back unchanged although there is only one record. Reading does not limit the
        // index, so a caller has to do that before using it.
        EXPECT_EQ(read.activeIndex, c.word == 0x0001 ? 0 : 7) << "version 1 has no active index";
        ASSERT_EQ(read.records.size(), 1u);
        EXPECT_EQ(read.records[0].name, "A");
    }
}

TEST(WorkspaceFile, DamagedCountsAndLengthsAreArchiveErrors)
{
    // Negative numbers are a bad index, while lengths and counts that are merely too large fail
    // when the data runs out. The huge ones must not be trusted for an allocation up front.
    const struct
    {
        const char* what;
        std::vector<BYTE> bytes;
        int cause;
    } cases[] = {
        {"negative count", ByteWriter().Word(0x0305).Long(0).Long(-1).Long(0).Bytes(),
         CArchiveException::badIndex},
        {"count beyond the data",
         ByteWriter().Word(0x0305).Long(0).Long(0x7FFFFFFF).Long(0).Bytes(),
         CArchiveException::endOfFile},
        {"negative blob",
         ByteWriter().Word(0x0305).Long(0).Long(1).Long(0).Text("a").Text("b").Long(-5).Bytes(),
         CArchiveException::badIndex},
        {"blob beyond the data",
         ByteWriter()
             .Word(0x0305)
             .Long(0)
             .Long(1)
             .Long(0)
             .Text("a")
             .Text("b")
             .Long(0x7FFFFFF0)
             .Bytes(),
         CArchiveException::endOfFile},
        {"string beyond the data",
         ByteWriter()
             .Word(0x0305)
             .Long(0)
             .Long(1)
             .Long(0)
             .Raw({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F})
             .Bytes(),
         CArchiveException::endOfFile},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(CauseOfLoad(c.bytes), c.cause);
    }
    // Every truncation of a good file fails cleanly.
    WorkspaceFileContents contents;
    contents.projects = {{"/w/a.pqd", "A"}, {"/w/b/c.pqd", "C"}};
    const std::vector<BYTE> good = Store("/w/Workspace.pqw", contents);
    // Runs from no bytes at all to one byte short of the whole. Each prefix must report the end of
    // the file, so no cut may pass as a shorter but valid workspace.
    for (std::size_t n = 0; n < good.size(); ++n) {
        SCOPED_TRACE(n);
        EXPECT_EQ(CauseOfLoad(std::vector<BYTE>(good.begin(), good.begin() + static_cast<long>(n))),
                  CArchiveException::endOfFile);
    }
    EXPECT_EQ(CauseOfLoad(good), CArchiveException::none);
}

// A stored index outside the list acts as the nearest end. From there the first later record that
// holds a project wins, then the nearest earlier one, and -1 means there is none. For 9 with
// {true, false}, the search starts at 1, finds nothing there or after it, and goes back to 0.
TEST(WorkspaceFile, ActiveProjectAfterARead)
{
    const struct
    {
        LONG stored;
        // One entry for each record, true if it gave a project.
        std::vector<bool> holds;
        // Counts records, not opened projects: {true, false, true} with 1 stored gives 2, although
        // that project would be at 1 in a list of only the opened ones.
        int active;
    } cases[] = {
        {1, {true, true, true}, 1},
        {1, {true, false, true}, 2},
        {2, {true, true, false}, 1},
        {-4, {false, true}, 1},
        {9, {true, false}, 0},
        {0, {false, false}, -1},
        {0, {}, -1},
        {0x7FFFFFFF, {true}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        EXPECT_EQ(ChooseActiveProject(c.stored, c.holds), c.active);
    }
}

} // namespace
