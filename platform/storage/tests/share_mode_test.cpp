// Share modes: a second opener that the first one's mode excludes is refused, within a process
// and across processes, and a crashed holder's locks go with it.
#include "storage/Storage.h"

#include "StorageTestSupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Commits a document with one ten-byte stream and releases it, so the path comes back with no open
// storage of the setup in the way. The checks are EXPECT because ASSERT returns without a value,
// which does not compile in a function that returns a string.
std::string MakeFile(const TempFolder& folder)
{
    const std::string path = folder.File("shared.cfb");
    IStorage* stg = nullptr;
    EXPECT_EQ(StgCreateDocfile(path.c_str(), kReadWriteDenyWrite | STGM_CREATE, 0, &stg), S_OK);
    EXPECT_EQ(WriteWholeStream(stg, u"ROOT", Pattern(10, 1)), S_OK);
    EXPECT_EQ(stg->Commit(STGC_DEFAULT), S_OK);
    stg->Release();
    return path;
}

// The fields are filled by position: first is opened and held, second is tried against it, and
// expected is the result of that second open.
struct ShareCase
{
    DWORD first;
    DWORD second;
    HRESULT expected;
};

class ShareModes : public ::testing::TestWithParam<ShareCase>
{
};

TEST_P(ShareModes, SecondOpenerGetsWhatTheFirstAllows)
{
    TempFolder folder;
    const std::string path = MakeFile(folder);
    IStorage* first = nullptr;
    ASSERT_EQ(StgOpenStorage(path.c_str(), nullptr, GetParam().first, nullptr, 0, &first), S_OK);
    IStorage* second = nullptr;
    EXPECT_EQ(StgOpenStorage(path.c_str(), nullptr, GetParam().second, nullptr, 0, &second),
              GetParam().expected);
    // Ties the out pointer to the result: it starts null and must still be null after a refusal,
    // and set after a success.
    EXPECT_EQ(second == nullptr, FAILED(GetParam().expected));
    if (second != nullptr)
        second->Release();
    first->Release();
    // Once the first is gone, the second opens.
    ASSERT_EQ(StgOpenStorage(path.c_str(), nullptr, GetParam().second, nullptr, 0, &second), S_OK);
    second->Release();
}

// The last pair shows that a holder that only reads can still shut a writer out, because its mode
// denies writing. A kReadShared holder lets the same writer in.
INSTANTIATE_TEST_SUITE_P(
    ModeWords, ShareModes,
    ::testing::Values(ShareCase{kReadWriteDenyWrite, kReadWriteDenyWrite, STG_E_SHAREVIOLATION},
                      ShareCase{kReadWriteDenyWrite, kReadShared, S_OK},
                      ShareCase{kReadWriteDenyWrite, kDirectExclusive, STG_E_SHAREVIOLATION},
                      ShareCase{kDirectExclusive, kReadShared, STG_E_SHAREVIOLATION},
                      ShareCase{kDirectExclusive, kDirectExclusive, STG_E_SHAREVIOLATION},
                      ShareCase{kReadShared, kReadShared, S_OK},
                      ShareCase{kReadShared, kReadWriteDenyWrite, S_OK},
                      ShareCase{kReadShared, kDirectExclusive, STG_E_SHAREVIOLATION},
                      ShareCase{STGM_TRANSACTED | STGM_SHARE_DENY_WRITE | STGM_READ,
                                kReadWriteDenyWrite, STG_E_SHAREVIOLATION}));

TEST(ShareModes, ReplacingAFileThatIsInUseIsRefused)
{
    TempFolder folder;
    const std::string path = MakeFile(folder);
    IStorage* first = nullptr;
    ASSERT_EQ(StgOpenStorage(path.c_str(), nullptr, kReadWriteDenyWrite, nullptr, 0, &first), S_OK);
    IStorage* second = nullptr;
    EXPECT_EQ(StgCreateDocfile(path.c_str(), kReadWriteDenyWrite | STGM_CREATE, 0, &second),
              STG_E_SHAREVIOLATION);
    first->Release();
    ASSERT_EQ(StgOpenStorage(path.c_str(), nullptr, kReadShared, nullptr, 0, &first), S_OK);
    std::vector<std::uint8_t> bytes;
    // A refused create that had already emptied or replaced the file would be caught here, by
    // reading back what MakeFile wrote.
    EXPECT_EQ(ReadWholeStream(first, u"ROOT", bytes), S_OK);
    EXPECT_EQ(bytes, Pattern(10, 1));
    first->Release();
}

// A child process holds the file open with the given mode until told to go, or is killed.
class Holder
{
public:
    // Two pipes link the processes: the child reports 'y' or 'n' over ready, then blocks on go.
    // The constructor waits for that byte, so the child's open has been tried by the time Opened()
    // is asked. If a pipe cannot be made, m_pid stays -1 and Opened() is false.
    Holder(const std::string& path, DWORD mode)
    {
        int ready[2];
        int go[2];
        if (pipe(ready) != 0 || pipe(go) != 0)
            return;
        m_pid = fork();
        if (m_pid == 0) {
            close(ready[0]);
            // The child must drop its own copy of the write end, or its read of go would not see
            // end of file when the parent closes the other copy.
            close(go[1]);
            IStorage* stg = nullptr;
            const char status =
                StgOpenStorage(path.c_str(), nullptr, mode, nullptr, 0, &stg) == S_OK ? 'y' : 'n';
            if (write(ready[1], &status, 1) != 1)
                _exit(2);
            char byte = 0;
            // Nothing is written to go. The read returns 0 once the parent closes its end, or the
            // child is killed while waiting here.
            if (read(go[0], &byte, 1) < 0)
                _exit(3);
            // Ends the child without unwinding, so the objects copied from the parent's test are
            // not destroyed a second time. The storage is not released, so its locks go with the
            // process.
            _exit(0);
        }
        // With this copy closed, the read below returns 0 if the child dies before reporting,
        // where it would otherwise block.
        close(ready[1]);
        close(go[0]);
        m_go = go[1];
        char status = 0;
        m_opened = read(ready[0], &status, 1) == 1 && status == 'y';
        close(ready[0]);
    }
    // Lets the child go when a test returns early. After an explicit Finish, m_pid is -1 and this
    // does nothing.
    ~Holder() { Finish(false); }
    bool Opened() const { return m_opened; }
    void Finish(bool kill)
    {
        if (m_pid <= 0)
            return;
        if (kill)
            ::kill(m_pid, SIGKILL);
        // Must come before waitpid: a child that was not killed exits only when its read of go
        // ends.
        close(m_go);
        int status = 0;
        // Once this returns, the child has ended and its descriptors are closed, so the caller can
        // open the file at once without a race.
        waitpid(m_pid, &status, 0);
        m_pid = -1;
    }

private:
    pid_t m_pid = -1;
    int m_go = -1;
    bool m_opened = false;
};

TEST(ShareModes, AnotherProcessIsExcludedUntilItLetsGoOrDies)
{
    TempFolder folder;
    const std::string path = MakeFile(folder);
    for (bool kill : {false, true}) {
        SCOPED_TRACE(kill ? "killed" : "released");
        Holder holder(path, kReadWriteDenyWrite);
        ASSERT_TRUE(holder.Opened());
        IStorage* stg = nullptr;
        EXPECT_EQ(StgOpenStorage(path.c_str(), nullptr, kReadWriteDenyWrite, nullptr, 0, &stg),
                  STG_E_SHAREVIOLATION);
        EXPECT_EQ(StgOpenStorage(path.c_str(), nullptr, kDirectExclusive, nullptr, 0, &stg),
                  STG_E_SHAREVIOLATION);
        // A reader still gets in, so the two refusals above come from the modes and not from the
        // file merely being open elsewhere.
        ASSERT_EQ(StgOpenStorage(path.c_str(), nullptr, kReadShared, nullptr, 0, &stg), S_OK);
        stg->Release();
        holder.Finish(kill);
        // The strictest probe: by the table above this mode is refused even beside a shared
        // reader, so it succeeds only if nothing of the child's hold remains.
        ASSERT_EQ(StgOpenStorage(path.c_str(), nullptr, kDirectExclusive, nullptr, 0, &stg), S_OK);
        stg->Release();
    }
    // And the other way round: our exclusive open keeps the other process out.
    IStorage* stg = nullptr;
    ASSERT_EQ(StgOpenStorage(path.c_str(), nullptr, kDirectExclusive, nullptr, 0, &stg), S_OK);
    Holder reader(path, kReadShared);
    EXPECT_FALSE(reader.Opened());
    stg->Release();
}

} // namespace
