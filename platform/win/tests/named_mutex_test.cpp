/*
 * Exercises CMutex between processes, between threads and between objects of one process: who
 * holds it, how a waiter learns that the holder died, and how many unlocks it takes. A child
 * process in the "mutex-holder" role plays the other process, and the two trade lines of text so
 * that each step happens in a known order. Thread tests get that order from an event or a join.
 */
#include "ChildProcess.h"
#include <testing/TempFolder.h>

#include "win/Sync.h"
#include "win/Thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

using sorvan::testing::TempFolder;

constexpr const char* kPortLock = "TAVO.CORVEL.SerialPortLock";

class NamedMutexTest : public ::testing::Test
{
protected:
    TempFolder m_runtime{"sorvan-win", {"XDG_RUNTIME_DIR"}};
};

TEST_F(NamedMutexTest, HeldByAChildIsSeenAndWaitedForByTheParent)
{
    ChildProcess child("mutex-holder", kPortLock);
    ASSERT_TRUE(child.Started());
    // The "locked" line proves the child has the mutex; without waiting for it, the checks below
    // could run too early.
    ASSERT_EQ(child.ReadLine(), "locked");

    EXPECT_TRUE(CMutex::IsHeldByAnotherProcess(kPortLock));
    CMutex mutex(FALSE, kPortLock);
    ASSERT_TRUE(mutex.IsValid());
    EXPECT_EQ(mutex.Wait(50), WAIT_TIMEOUT);
    EXPECT_FALSE(mutex.IsOwnedByCurrentThread());

    child.WriteLine("release");
    EXPECT_EQ(child.ReadLine(), "released");
    EXPECT_EQ(mutex.Wait(5000), WAIT_OBJECT_0) << "released cleanly, so not abandoned";
    EXPECT_FALSE(CMutex::IsHeldByAnotherProcess(kPortLock)) << "this process holds it";
    EXPECT_TRUE(mutex.Unlock());
    child.WriteLine("exit");
    EXPECT_EQ(child.Wait(), 0);
    EXPECT_FALSE(CMutex::IsHeldByAnotherProcess(kPortLock));
}

TEST_F(NamedMutexTest, AHolderThatIsKilledLeavesItAbandonedNotStuck)
{
    ChildProcess child("mutex-holder", kPortLock);
    ASSERT_TRUE(child.Started());
    ASSERT_EQ(child.ReadLine(), "locked");
    child.Kill();
    // Waits until the killed child is gone, so the mutex has no living holder when it is tried.
    child.Wait();

    CMutex mutex(FALSE, kPortLock);
    EXPECT_EQ(mutex.Wait(5000), WAIT_ABANDONED);
    EXPECT_TRUE(mutex.IsOwnedByCurrentThread()) << "an abandoned mutex is acquired";
    EXPECT_TRUE(mutex.Unlock());
    EXPECT_EQ(mutex.Wait(0), WAIT_OBJECT_0) << "abandonment is reported once";
    EXPECT_TRUE(mutex.Unlock());
}

TEST_F(NamedMutexTest, IsReentrantPerThreadAndSharedByNameInTheProcess)
{
    CMutex mine(FALSE, "Tavo_SingleInstanceOnly");
    ASSERT_EQ(mine.Wait(0), WAIT_OBJECT_0);
    // Each successful wait by the owner counts, so two waits here need the two unlocks at the end.
    ASSERT_EQ(mine.Wait(0), WAIT_OBJECT_0) << "re-entry by the owner does not deadlock";
    {
        CMutex sameName(FALSE, "Tavo_SingleInstanceOnly");
        EXPECT_TRUE(sameName.IsOwnedByCurrentThread()) << "one mutex per name";
        EXPECT_EQ(sameName.Wait(0), WAIT_OBJECT_0);
        EXPECT_TRUE(sameName.Unlock());
    }

    std::atomic<DWORD> otherResult{0};
    // Set once the other thread's first wait has returned; unlocking before that could let the 30
    // ms wait succeed.
    CEvent tried(FALSE, TRUE);
    auto other = CWinThread::Begin("other", [&]() -> DWORD {
        CMutex theirs(FALSE, "Tavo_SingleInstanceOnly");
        otherResult = theirs.Wait(30);
        tried.SetEvent();
        const DWORD later = theirs.Wait(5000);
        if (later == WAIT_OBJECT_0)
            theirs.Unlock();
        return later;
    });
    ASSERT_TRUE(other);
    ASSERT_EQ(tried.Wait(5000), WAIT_OBJECT_0);
    EXPECT_EQ(otherResult, WAIT_TIMEOUT);
    EXPECT_TRUE(mine.Unlock());
    EXPECT_TRUE(mine.Unlock());
    ASSERT_TRUE(other->Join(5000));
    EXPECT_EQ(other->GetExitCode(), WAIT_OBJECT_0);
}

TEST_F(NamedMutexTest, InitialOwnershipAndDistinctNamesDoNotMix)
{
    CMutex owned(TRUE, "Global\\Name with spaces");
    EXPECT_TRUE(owned.IsOwnedByCurrentThread());
    // The names differ only in backslash and underscore, so swapping one character for the other
    // would merge them. The wait runs in another thread because the owner could re-enter a merged
    // mutex and hide the mistake.
    CMutex other(FALSE, "Global_Name with spaces");
    std::atomic<DWORD> result{WAIT_FAILED};
    std::thread([&] {
        result = other.Wait(0);
        other.Unlock();
    }).join();
    EXPECT_EQ(result, WAIT_OBJECT_0) << "a different name is a different mutex";
    EXPECT_TRUE(owned.Unlock());
    EXPECT_FALSE(owned.Unlock());
}

} // namespace

namespace {

TEST(MutexAbandonTest, AThreadThatEndsHoldingAMutexLeavesItAbandoned)
{
    for (const char* name : {static_cast<const char*>(nullptr), "Sorvan.Test.ThreadAbandon"}) {
        SCOPED_TRACE(name ? name : "unnamed");
        // Declared before the mutex, so the mutex is destroyed while its folder still exists.
        TempFolder runtime("sorvan-win", {"XDG_RUNTIME_DIR"});
        CMutex mutex(FALSE, name);
        // The join makes sure the thread has ended without unlocking before this thread waits.
        std::thread([&] { ASSERT_EQ(mutex.Wait(0), WAIT_OBJECT_0); }).join();
        EXPECT_EQ(mutex.Wait(5000), WAIT_ABANDONED);
        EXPECT_TRUE(mutex.Unlock());
        EXPECT_EQ(mutex.Wait(0), WAIT_OBJECT_0);
        EXPECT_TRUE(mutex.Unlock());
    }
}

} // namespace
