// What openers and commits report when the file system or the file is not what they need.
#include "storage/Storage.h"

#include "../src/FileAccess.h"
#include "StorageTestSupport.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The temporary stream is destroyed at the end of the statement, which flushes and closes the file
// before a test opens it.
void WriteFile(const std::string& path, const std::string& content)
{
    std::ofstream(path, std::ios::binary) << content;
}

// Each path is tried in three modes and must give the same code in all of them: what is wrong with
// the file decides, not the access asked for.
TEST(ErrorCodes, OpeningWhatIsNotAnIntactCompoundFile)
{
    TempFolder folder;
    WriteFile(folder.File("text.pqd"),
              "This is a text file, long enough to hold a header. " + std::string(600, 'x'));
    WriteFile(folder.File("empty.pqd"), "");
    std::string old(512, '\0');
    const unsigned char oldSignature[] = {0x0E, 0x11, 0xFC, 0x0D, 0xD0, 0xCF, 0x11, 0xE0};
    // Only the first 8 bytes are replaced; the string keeps its 512 bytes, so the file is not
    // refused for being short.
    old.replace(0, 8, reinterpret_cast<const char*>(oldSignature), 8);
    WriteFile(folder.File("old.pqd"), old);
    std::filesystem::create_directory(folder.File("folder.pqd"));

    struct Case
    {
        std::string path;
        HRESULT expected;
    };
    // A missing last component is "file not found", while a missing parent, or a plain file used
    // as a parent, is "path not found".
    const Case cases[] = {
        {folder.File("text.pqd"), STG_E_FILEALREADYEXISTS},
        {folder.File("empty.pqd"), STG_E_FILEALREADYEXISTS},
        {folder.File("old.pqd"), STG_E_OLDFORMAT},
        {folder.File("missing.pqd"), STG_E_FILENOTFOUND},
        {folder.File("no-such-folder/x.pqd"), STG_E_PATHNOTFOUND},
        {folder.File("text.pqd/x.pqd"), STG_E_PATHNOTFOUND},
        {folder.File("folder.pqd"), STG_E_ACCESSDENIED},
    };
    for (const Case& c : cases)
        for (DWORD mode : {kReadShared, 0x10022u, kDirectExclusive}) {
            SCOPED_TRACE(c.path + " mode " + std::to_string(mode));
            // Starts as a non-null dummy, so the null check below proves that a failed open
            // overwrites the caller's pointer.
            IStorage* stg = reinterpret_cast<IStorage*>(1);
            EXPECT_EQ(StgOpenStorage(c.path.c_str(), nullptr, mode, nullptr, 0, &stg), c.expected);
            EXPECT_EQ(stg, nullptr);
        }
}

TEST(ErrorCodes, ArgumentsAndModes)
{
    TempFolder folder;
    const std::string path = folder.File("a.cfb");
    IStorage* stg = nullptr;
    EXPECT_EQ(StgCreateDocfile(path.c_str(), kReadWriteDenyWrite, 0, nullptr),
              STG_E_INVALIDPOINTER);
    // The cast picks the char overload; a bare nullptr would fit the UTF-16 one as well.
    EXPECT_EQ(StgCreateDocfile(static_cast<const char*>(nullptr), kReadWriteDenyWrite, 0, &stg),
              STG_E_INVALIDNAME);
    EXPECT_EQ(StgCreateDocfile(path.c_str(), kReadShared | STGM_CREATE, 0, &stg),
              STG_E_INVALIDFLAG);
    // The access modes are values of one field, not independent bits: write (1) combined with
    // read-write (2) gives 3, which names no mode.
    EXPECT_EQ(StgCreateDocfile(path.c_str(), kReadWriteDenyWrite | STGM_WRITE, 0, &stg),
              STG_E_INVALIDFLAG);
    EXPECT_EQ(StgCreateDocfile(folder.File("none/a.cfb").c_str(), kCreateStream, 0, &stg),
              STG_E_PATHNOTFOUND);
    // Without STGM_CREATE this succeeds only if the path is still free, so it also shows that the
    // refused calls above created nothing.
    ASSERT_EQ(StgCreateDocfile(path.c_str(), kReadWriteDenyWrite, 0, &stg), S_OK);
    stg->Release();
    // The same call again: the existing file is now reported instead of being replaced.
    EXPECT_EQ(StgCreateDocfile(path.c_str(), kReadWriteDenyWrite, 0, &stg),
              STG_E_FILEALREADYEXISTS);
    EXPECT_EQ(
        StgOpenStorage(path.c_str(), nullptr, kReadWriteDenyWrite | STGM_CREATE, nullptr, 0, &stg),
        STG_E_INVALIDFLAG);
    // The sharing modes are one field too: 0x40 combined with 0x30 gives 0x70, which is not a
    // sharing mode.
    EXPECT_EQ(StgOpenStorage(path.c_str(), nullptr,
                             STGM_TRANSACTED | STGM_SHARE_DENY_NONE | STGM_SHARE_DENY_READ |
                                 STGM_READWRITE,
                             nullptr, 0, &stg),
              STG_E_INVALIDFLAG);
    // The UTF-16 entry points reach the same file.
    const std::string utf8 = path;
    // Widens char by char, which equals a UTF-8 conversion only while the path is ASCII.
    const std::u16string wide(utf8.begin(), utf8.end());
    ASSERT_EQ(StgOpenStorage(wide.c_str(), nullptr, kReadShared, nullptr, 0, &stg), S_OK);
    stg->Release();
}

TEST(ErrorCodes, SystemErrorsMapToStorageCodes)
{
    struct Case
    {
        int error;
        HRESULT expected;
    };
    // ENOENT stands for a missing file and a missing folder alike, so the "path not found" that
    // openers report for a missing folder cannot come from the errno value alone.
    const Case cases[] = {{ENOENT, STG_E_FILENOTFOUND},        {ENOTDIR, STG_E_PATHNOTFOUND},
                          {EACCES, STG_E_ACCESSDENIED},        {EPERM, STG_E_ACCESSDENIED},
                          {ENOSPC, STG_E_MEDIUMFULL},          {EDQUOT, STG_E_MEDIUMFULL},
                          {EFBIG, STG_E_MEDIUMFULL},           {EMFILE, STG_E_TOOMANYOPENFILES},
                          {EROFS, STG_E_DISKISWRITEPROTECTED}, {EIO, STG_E_WRITEFAULT}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        EXPECT_EQ(storage::ResultFromErrno(c.error, STG_E_WRITEFAULT), c.expected);
    }
}

TEST(ErrorCodes, NoPermissionGivesAccessDenied)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "running as root: file permissions do not apply";
    TempFolder folder;
    const std::string path = folder.File("locked.cfb");
    IStorage* stg = nullptr;
    ASSERT_EQ(StgCreateDocfile(path.c_str(), kDirectExclusive, 0, &stg), S_OK);
    stg->Release();
    chmod(path.c_str(), 0);
    EXPECT_EQ(StgOpenStorage(path.c_str(), nullptr, kReadShared, nullptr, 0, &stg),
              STG_E_ACCESSDENIED);
    // Read and search stay allowed but write does not, so no entry can be added to the folder.
    chmod(folder.Path().c_str(), 0500);
    EXPECT_EQ(StgCreateDocfile(folder.File("new.cfb").c_str(), kDirectExclusive, 0, &stg),
              STG_E_ACCESSDENIED);
    // Write permission has to come back before the folder's contents can be deleted. The checks
    // above are EXPECTs, so a failing one still reaches this line.
    chmod(folder.Path().c_str(), 0700);
}

TEST(ErrorCodes, FullDiskFailsTheCommitAndKeepsTheCommittedState)
{
    TempFolder folder;
    const std::string path = folder.File("full.cfb");
    IStorage* stg = nullptr;
    ASSERT_EQ(StgCreateDocfile(path.c_str(), kReadWriteDenyWrite | STGM_CREATE, 0, &stg), S_OK);
    ASSERT_EQ(WriteWholeStream(stg, u"ROOT", Pattern(3000, 1)), S_OK);
    ASSERT_EQ(stg->Commit(STGC_DEFAULT), S_OK);
    // Released before the fork, so the parent holds no open storage while the child asks for write
    // access.
    stg->Release();

    // The child cannot grow files past a limit: writes fail as on a full disk.
    const pid_t pid = fork();
    if (pid == 0) {
        // By default this signal ends the process. Ignored, it lets the write fail with EFBIG,
        // which is reported as a full medium.
        signal(SIGXFSZ, SIG_IGN);
        // 64 KiB leaves room for the small committed file but not for the 1 MiB stream the child
        // writes.
        const rlimit limit = {64 * 1024, 64 * 1024};
        setrlimit(RLIMIT_FSIZE, &limit);
        IStorage* child = nullptr;
        if (StgOpenStorage(path.c_str(), nullptr, kReadWriteDenyWrite, nullptr, 0, &child) != S_OK)
            _exit(10);
        // The oversized write itself has to succeed; the shortage may show only at the commit.
        if (WriteWholeStream(child, u"ROOT", Pattern(1 << 20, 2)) != S_OK)
            _exit(11);
        const HRESULT hr = child->Commit(STGC_DEFAULT);
        child->Release();
        // _exit skips destructors and exit handlers, so the child does not run cleanup that
        // belongs to the parent. Its code tells the failed step: 10 open, 11 write, 12 an
        // unexpected commit result.
        _exit(hr == STG_E_MEDIUMFULL ? 0 : 12);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    // False if a signal ended the child, in which case there is no exit code to read.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);

    ASSERT_EQ(StgOpenStorage(path.c_str(), nullptr, kReadWriteDenyWrite, nullptr, 0, &stg), S_OK);
    std::vector<std::uint8_t> bytes;
    EXPECT_EQ(ReadWholeStream(stg, u"ROOT", bytes), S_OK);
    // Still the 3000 bytes with seed 1 from before the fork, with nothing of the child's seed 2.
    EXPECT_EQ(bytes, Pattern(3000, 1));
    // The failed attempt left nothing that stands in the way of the next commit.
    ASSERT_EQ(WriteWholeStream(stg, u"ROOT", Pattern(1 << 20, 3)), S_OK);
    EXPECT_EQ(stg->Commit(STGC_DEFAULT), S_OK);
    stg->Release();
}

} // namespace
