/*
 * Tests for the life of a CWinThread: start, suspension, exit code, waiting and the lifetime of
 * the object itself. Events hold a worker at a known point so that its state can be checked before
 * it may go on. Workers write to locals of the test by reference, so a test joins the worker, or
 * waits for its signal, before reading them.
 */
#include "win/Thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <set>
#include <stdexcept>
#include <thread>

namespace {

using namespace std::chrono_literals;

TEST(ThreadTest, ReportsStillActiveUntilTheProcedureReturnsThenItsExitCode)
{
    CEvent finish;
    auto thread = CWinThread::Begin("worker", [&]() -> DWORD {
        finish.Wait(INFINITE);
        return 42;
    });
    ASSERT_TRUE(thread);
    EXPECT_TRUE(thread->IsRunning());
    EXPECT_EQ(thread->GetExitCode(), STILL_ACTIVE);
    // The worker cannot finish before the event is set, so this must time out, and the failed join
    // leaves the thread joinable for the later call.
    EXPECT_FALSE(thread->Join(30)) << "still running after the time-out";
    finish.SetEvent();
    EXPECT_TRUE(thread->Join(5000));
    EXPECT_FALSE(thread->IsRunning());
    EXPECT_EQ(thread->GetExitCode(), 42u);
    EXPECT_EQ(WaitForSingleObject(*thread, 0), WAIT_OBJECT_0) << "an ended thread stays signalled";
}

TEST(ThreadTest, CarriesItsNameAndAnIdOfItsOwn)
{
    std::string seenName;
    DWORD seenId = 0;
    auto thread = CWinThread::Begin("Corvel link thread", [&]() -> DWORD {
        seenName = GetCurrentThreadName();
        seenId = GetCurrentThreadId();
        return 0;
    });
    ASSERT_TRUE(thread);
    // seenName and seenId are plain variables; the join makes the worker's writes visible before
    // they are read.
    ASSERT_TRUE(thread->Join());
    EXPECT_EQ(seenName, "Corvel link thread");
    EXPECT_EQ(thread->GetName(), "Corvel link thread");
    EXPECT_EQ(seenId, thread->GetThreadId());
    EXPECT_NE(seenId, 0u);
    EXPECT_NE(seenId, GetCurrentThreadId());
}

TEST(ThreadTest, AnEscapingExceptionEndsOnlyTheThread)
{
    auto thread =
        CWinThread::Begin("thrower", []() -> DWORD { throw std::runtime_error("worker failed"); });
    ASSERT_TRUE(thread);
    ASSERT_TRUE(thread->Join(5000));
    EXPECT_EQ(thread->GetExitCode(), THREAD_EXIT_UNHANDLED_EXCEPTION);
}

TEST(ThreadTest, SuspendedThreadRunsOnlyAfterResume)
{
    std::atomic<bool> ran{false};
    auto thread = CWinThread::Begin(
        "suspended",
        [&]() -> DWORD {
            ran = true;
            return 7;
        },
        CREATE_SUSPENDED);
    ASSERT_TRUE(thread);
    // Gives a thread that wrongly started at once the time to show it.
    std::this_thread::sleep_for(20ms);
    EXPECT_FALSE(ran);
    EXPECT_EQ(thread->GetExitCode(), STILL_ACTIVE);
    EXPECT_TRUE(thread->ResumeThread());
    // The thread is no longer suspended, so a second resume reports FALSE.
    EXPECT_FALSE(thread->ResumeThread());
    ASSERT_TRUE(thread->Join(5000));
    EXPECT_TRUE(ran);
    EXPECT_EQ(thread->GetExitCode(), 7u);
}

TEST(ThreadTest, DroppingASuspendedThreadNeverRunsIt)
{
    std::atomic<bool> ran{false};
    {
        // The only strong reference is dropped at the end of this block without a resume.
        auto thread = CWinThread::Begin(
            "never",
            [&]() -> DWORD {
                ran = true;
                return 0;
            },
            CREATE_SUSPENDED);
        ASSERT_TRUE(thread);
    }
    EXPECT_FALSE(ran);
}

TEST(ThreadTest, ARunningThreadOutlivesItsLastOutsideHolder)
{
    CEvent go, done(FALSE, TRUE);
    std::weak_ptr<CWinThread> weak;
    {
        auto thread = CWinThread::Begin("detached", [&]() -> DWORD {
            go.Wait(INFINITE);
            done.SetEvent();
            return 0;
        });
        ASSERT_TRUE(thread);
        // A weak reference watches the object's lifetime without extending it.
        weak = thread;
    }
    EXPECT_FALSE(weak.expired()) << "the running thread holds itself";
    go.SetEvent();
    EXPECT_EQ(done.Wait(5000), WAIT_OBJECT_0);
    // The event is set before the procedure returns, so the thread may hold itself a little
    // longer. The loop allows up to 500 * 10 ms = 5 s for that.
    for (int i = 0; i < 500 && !weak.expired(); ++i)
        Sleep(10);
    EXPECT_TRUE(weak.expired());
}

TEST(ThreadTest, WaitForSeveralThreadsAndAnEvent)
{
    CEvent never;
    auto quick = CWinThread::Begin("quick", []() -> DWORD { return 1; });
    ASSERT_TRUE(quick);
    // The first event is never set, so only the ending thread, at index 1, can satisfy the wait.
    CWaitable* objects[] = {&never, quick.get()};
    EXPECT_EQ(WaitForMultipleObjects(2, objects, FALSE, 5000), WAIT_OBJECT_0 + 1);
}

TEST(ThreadTest, JoinOnItselfDoesNotDeadlock)
{
    std::shared_ptr<CWinThread> self;
    CEvent published(FALSE, TRUE);
    std::atomic<int> joined{-1};
    // Starts suspended because the procedure reads self, which is assigned only when Begin
    // returns. The event holds the procedure back as well, until the test thread has finished with
    // the assignment and the resume.
    self = CWinThread::Begin(
        "self",
        [&]() -> DWORD {
            published.Wait(INFINITE);
            joined = self->Join(INFINITE);
            return 0;
        },
        CREATE_SUSPENDED);
    ASSERT_TRUE(self);
    self->ResumeThread();
    published.SetEvent();
    ASSERT_TRUE(self->Join(5000));
    // FALSE means the join was refused although its time-out was infinite; -1 would mean it never
    // returned.
    EXPECT_EQ(joined, FALSE);
}

TEST(ThreadIdTest, IdsAreDistinctPerThread)
{
    std::set<DWORD> ids{GetCurrentThreadId()};
    for (int i = 0; i < 4; ++i) {
        DWORD id = 0;
        // Each thread has ended before the next one starts, so a failed insert would mean that an
        // ended thread's id was reused.
        std::thread([&] { id = GetCurrentThreadId(); }).join();
        EXPECT_TRUE(ids.insert(id).second);
    }
    // The set is ordered, so this also requires the calling thread's id to be lower than those of
    // the threads started later.
    EXPECT_EQ(GetCurrentThreadId(), *ids.begin());
}

TEST(TickCountTest, AdvancesWithSleep)
{
    const ULONGLONG before = GetTickCount64();
    const DWORD beforeShort = GetTickCount();
    Sleep(30);
    EXPECT_GE(GetTickCount64() - before, 30u);
    // The cast keeps the difference modulo 2^32, so it holds across a wrap: from 0xFFFFFFF0 to
    // 0x10 gives 0x20, which is 32 ms.
    EXPECT_GE(static_cast<DWORD>(GetTickCount() - beforeShort), 30u);
}

} // namespace
