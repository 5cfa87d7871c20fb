// A child process commits again and again while the parent kills it at random moments; after
// every kill the file opens and holds exactly one committed generation, the last one the child
// reported or the one it was committing.
#include "storage/Storage.h"

#include "StorageTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <random>
#include <signal.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

std::u16string Wide(const std::string& text)
{
    return std::u16string(text.begin(), text.end());
}

// One generation: every stream is derived from the generation number, and each generation adds
// a stream of its own, so that a mix of two generations shows.
HRESULT WriteGeneration(IStorage* stg, std::uint64_t generation)
{
    std::vector<std::uint8_t> number(8);
    std::memcpy(number.data(), &generation, 8);
    HRESULT hr = WriteWholeStream(stg, u"Generation", number);
    if (SUCCEEDED(hr))
        hr = WriteWholeStream(stg, u"Big", Pattern(20000 + generation % 7 * 1000, generation));
    if (SUCCEEDED(hr))
        hr = WriteWholeStream(stg, u"Small", Pattern(300 + generation % 5, generation));
    if (SUCCEEDED(hr))
        hr = WriteWholeStream(stg, Wide("Added" + std::to_string(generation)),
                              Pattern(40, generation));
    if (SUCCEEDED(hr))
        hr = stg->Commit(STGC_DEFAULT);
    return hr;
}

// The generation the file holds, after checking that every stream belongs to it.
std::uint64_t CheckedGeneration(const std::string& path)
{
    IStorage* stg = nullptr;
    const HRESULT opened = StgOpenStorage(path.c_str(), nullptr, kReadShared, nullptr, 0, &stg);
    EXPECT_EQ(opened, S_OK);
    if (FAILED(opened))
        return ~0ull;
    std::vector<std::uint8_t> bytes;
    std::uint64_t generation = ~0ull;
    EXPECT_EQ(ReadWholeStream(stg, u"Generation", bytes), S_OK);
    if (bytes.size() == 8)
        std::memcpy(&generation, bytes.data(), 8);
    EXPECT_EQ(ReadWholeStream(stg, u"Big", bytes), S_OK);
    EXPECT_EQ(bytes, Pattern(20000 + generation % 7 * 1000, generation));
    EXPECT_EQ(ReadWholeStream(stg, u"Small", bytes), S_OK);
    EXPECT_EQ(bytes, Pattern(300 + generation % 5, generation));
    EXPECT_EQ(ReadWholeStream(stg, Wide("Added" + std::to_string(generation)), bytes), S_OK);
    EXPECT_EQ(ReadWholeStream(stg, Wide("Added" + std::to_string(generation + 1)), bytes),
              STG_E_FILENOTFOUND);
    stg->Release();
    return generation;
}

TEST(CrashSafety, KilledCommitsLeaveTheOldOrTheNewState)
{
    TempFolder folder;
    const std::string path = folder.File("crash.cfb");
    {
        IStorage* stg = nullptr;
        ASSERT_EQ(StgCreateDocfile(path.c_str(), kReadWriteDenyWrite | STGM_CREATE, 0, &stg), S_OK);
        ASSERT_EQ(WriteGeneration(stg, 0), S_OK);
        stg->Release();
    }
    std::mt19937 random(20261216);
    std::uint64_t acknowledged = 0;
    int kills = 0;
    int killedMidway = 0;
    for (int round = 0; round < 120; ++round) {
        SCOPED_TRACE(round);
        int acks[2];
        ASSERT_EQ(pipe(acks), 0);
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            close(acks[0]);
            IStorage* stg = nullptr;
            if (StgOpenStorage(path.c_str(), nullptr, kReadWriteDenyWrite, nullptr, 0, &stg) !=
                S_OK)
                _exit(1);
            for (std::uint64_t g = acknowledged + 1;; ++g) {
                if (WriteGeneration(stg, g) != S_OK)
                    _exit(2);
                if (write(acks[1], &g, sizeof g) != sizeof g)
                    _exit(3);
            }
        }
        close(acks[1]);
        // Each round sees at least one commit through, then kills at a random moment of the
        // commits that follow.
        std::uint64_t g = 0;
        std::uint64_t lastAck = acknowledged;
        if (read(acks[0], &g, sizeof g) == sizeof g)
            lastAck = g;
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 6000));
        kill(pid, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the child stopped by itself: " << status;
        ++kills;
        while (read(acks[0], &g, sizeof g) == sizeof g)
            lastAck = g;
        close(acks[0]);

        const std::uint64_t found = CheckedGeneration(path);
        ASSERT_TRUE(found == lastAck || found == lastAck + 1)
            << "file holds generation " << found << ", last acknowledged " << lastAck;
        if (found == lastAck + 1)
            ++killedMidway; // the commit had switched the header but not yet reported back
        acknowledged = found;
    }
    EXPECT_GE(kills, 100);
    EXPECT_GE(acknowledged, 120u);
    RecordProperty("killed_between_switch_and_report", killedMidway);
}

// Temporaries of the saves that were killed, beside the file.
int TemporariesBeside(const std::string& folder)
{
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().filename().string().rfind(".", 0) == 0)
            ++count;
    return count;
}

// A child creates a file over the existing one and writes a generation into it; the parent
// kills it at a chosen stage (right after the create, right after the first empty commit) or
// at a random moment. The file opens afterwards with the old generation or the new one.
TEST(CrashSafety, KilledSaveAsOverAFileLeavesTheOldOrTheNewFile)
{
    TempFolder folder;
    const std::string path = folder.File("saveas.cfb");
    std::uint64_t current = 1;
    {
        IStorage* stg = nullptr;
        ASSERT_EQ(StgCreateDocfile(path.c_str(), kReadWriteDenyWrite | STGM_CREATE, 0, &stg), S_OK);
        ASSERT_EQ(WriteGeneration(stg, current), S_OK);
        stg->Release();
    }
    std::mt19937 random(20261217);
    int replaced = 0;
    int kept = 0;
    for (int round = 0; round < 60; ++round) {
        SCOPED_TRACE(round);
        const int stage = round % 3; // 0: after create, 1: after the empty commit, 2: any time
        const std::uint64_t next = current + 1;
        int acks[2];
        ASSERT_EQ(pipe(acks), 0);
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            close(acks[0]);
            const char step = 's';
            IStorage* stg = nullptr;
            if (StgCreateDocfile(path.c_str(), kReadWriteDenyWrite | STGM_CREATE, 0, &stg) != S_OK)
                _exit(1);
            if (stage == 0 && write(acks[1], &step, 1) == 1)
                pause();
            if (stg->Commit(STGC_DEFAULT) != S_OK)
                _exit(2);
            if (stage == 1 && write(acks[1], &step, 1) == 1)
                pause();
            if (stage == 2 && write(acks[1], &step, 1) != 1)
                _exit(3);
            if (WriteGeneration(stg, next) != S_OK)
                _exit(4);
            pause();
        }
        close(acks[1]);
        char step = 0;
        ASSERT_EQ(read(acks[0], &step, 1), 1);
        if (stage == 2)
            std::this_thread::sleep_for(std::chrono::microseconds(random() % 3000));
        kill(pid, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the child stopped by itself: " << status;
        close(acks[0]);

        const std::uint64_t found = CheckedGeneration(path);
        ASSERT_TRUE(found == current || found == next)
            << "file holds generation " << found << ", expected " << current << " or " << next;
        if (stage < 2) {
            EXPECT_EQ(found, current) << "an empty file replaced the old one";
        }
        (found == next ? replaced : kept) += 1;
        current = found;
    }
    EXPECT_GT(kept, 40);
    RecordProperty("replaced", replaced);
    // Every open above removed what the killed saves left behind.
    EXPECT_EQ(TemporariesBeside(folder.Path()), 0);
}

} // namespace
