/*
 * Tests for events, semaphores, mutexes, critical sections, waits on several objects and the
 * interlocked functions, all with Windows semantics. Helper threads block on an object or try to
 * take it while the test thread signals or holds it; the results are read from return codes and
 * counters once the threads are joined. Many checks wait with a zero time-out to ask for the state
 * at once. Such a wait still takes what it finds, an auto-reset signal or a semaphore unit for
 * instance, so the order of the checks within a test matters.
 */
#include "win/Interlocked.h"
#include "win/Sync.h"
#include "win/Thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// Generous bounds: the machine is shared, so only gross errors may fail.
constexpr DWORD kShortMs = 50;
constexpr auto kLate = 2000ms;

std::chrono::milliseconds Elapsed(std::chrono::steady_clock::time_point start)
{
    // The cast cuts off fractions: a wait of 49.9 ms counts as 49 and fails a lower bound of 50.
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                 start);
}

// Starts `count` threads that each wait on the event once (up to `timeoutMs`) and counts the
// ones released.
struct Waiters
{
    std::atomic<int> released{0};
    // Raised just before a thread calls Wait, so it proves that the thread runs, not that it
    // already blocks.
    std::atomic<int> started{0};
    std::vector<std::thread> threads;

    Waiters(CEvent& event, int count, DWORD timeoutMs)
    {
        for (int i = 0; i < count; ++i) {
            // timeoutMs is copied because the parameter ends with the constructor. The event and
            // this object are used by reference, so both must stay in place until Join has
            // returned.
            threads.emplace_back([&, timeoutMs] {
                ++started;
                if (event.Wait(timeoutMs) == WAIT_OBJECT_0)
                    ++released;
            });
        }
        while (started < count)
            std::this_thread::yield();
        std::this_thread::sleep_for(20ms); // let them reach the wait
    }
    // Must run before the object is destroyed, since destroying a joinable std::thread terminates
    // the process. The value of released is final only afterwards.
    void Join()
    {
        for (auto& thread : threads)
            thread.join();
    }
};

TEST(EventTest, AutoResetReleasesExactlyOneWaiterPerSet)
{
    CEvent event(FALSE, FALSE);
    // The three waiters that get no signal end through their 500 ms time-out, which is what lets
    // Join return.
    Waiters waiters(event, 4, 500);
    event.SetEvent();
    waiters.Join();
    EXPECT_EQ(waiters.released, 1);
    EXPECT_EQ(event.Wait(0), WAIT_TIMEOUT) << "the released waiter consumed the signal";
}

TEST(EventTest, ManualResetReleasesAllWaitersAndStaysSet)
{
    CEvent event(FALSE, TRUE);
    Waiters waiters(event, 4, 5000);
    event.SetEvent();
    waiters.Join();
    EXPECT_EQ(waiters.released, 4);
    EXPECT_EQ(event.Wait(0), WAIT_OBJECT_0);
    event.ResetEvent();
    EXPECT_EQ(event.Wait(0), WAIT_TIMEOUT);
}

TEST(EventTest, InitialStateAndAutoResetConsumption)
{
    // The first argument is the initial state, the second selects manual reset. A manual-reset
    // event survives both waits below, while the auto-reset one is used up by its first Lock.
    CEvent manualSet(TRUE, TRUE);
    EXPECT_EQ(WaitForSingleObject(manualSet, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(manualSet, 0), WAIT_OBJECT_0);
    CEvent autoSet(TRUE, FALSE);
    EXPECT_TRUE(autoSet.Lock(0));
    EXPECT_FALSE(autoSet.Lock(0));
    CEvent unset;
    EXPECT_FALSE(unset.IsManualReset());
    EXPECT_EQ(unset.Wait(0), WAIT_TIMEOUT);
}

TEST(EventTest, TimedWaitHonoursTheTimeout)
{
    CEvent event;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(event.Wait(kShortMs), WAIT_TIMEOUT);
    const auto waited = Elapsed(start);
    EXPECT_GE(waited, std::chrono::milliseconds(kShortMs));
    EXPECT_LT(waited, kLate);
}

TEST(EventTest, SetFromAnotherThreadEndsAnInfiniteWait)
{
    CEvent event;
    std::thread setter([&] {
        // The delay only makes it likely that the wait blocks first. If the set came earlier, the
        // event would stay signalled and the wait would still succeed.
        std::this_thread::sleep_for(20ms);
        event.SetEvent();
    });
    EXPECT_EQ(event.Wait(INFINITE), WAIT_OBJECT_0);
    setter.join();
}

TEST(WaitForMultipleTest, AnyReturnsTheLowestSignalledIndexAndConsumesOnlyIt)
{
    CEvent first, second(TRUE, FALSE), third(TRUE, FALSE);
    CWaitable* objects[] = {&first, &second, &third};
    // Indices 1 and 2 are both signalled and 1 wins. The next call can return 2 only if this one
    // left the third event alone, and the last finds nothing.
    EXPECT_EQ(WaitForMultipleObjects(3, objects, FALSE, 0), WAIT_OBJECT_0 + 1);
    EXPECT_EQ(WaitForMultipleObjects(3, objects, FALSE, 0), WAIT_OBJECT_0 + 2);
    EXPECT_EQ(WaitForMultipleObjects(3, objects, FALSE, kShortMs), WAIT_TIMEOUT);
}

TEST(WaitForMultipleTest, AllWaitsForEveryObjectAndTakesThemTogether)
{
    CEvent manual(TRUE, TRUE), automatic(FALSE, FALSE);
    CSemaphore semaphore(1, 1);
    CWaitable* objects[] = {&manual, &automatic, &semaphore};
    // Two of the three objects are ready, so a wait that took them one by one would have used up
    // the semaphore's only unit by the time-out.
    EXPECT_EQ(WaitForMultipleObjects(3, objects, TRUE, kShortMs), WAIT_TIMEOUT);
    EXPECT_TRUE(semaphore.Lock(0)) << "a failed wait-all takes nothing";
    // Gives the unit back, without which the second wait-all could never succeed.
    semaphore.Unlock();

    std::thread setter([&] {
        std::this_thread::sleep_for(20ms);
        automatic.SetEvent();
    });
    EXPECT_EQ(WaitForMultipleObjects(3, objects, TRUE, 5000), WAIT_OBJECT_0);
    setter.join();
    // The successful wait reset the auto-reset event and took the semaphore unit, but left the
    // manual-reset event set.
    EXPECT_EQ(automatic.Wait(0), WAIT_TIMEOUT);
    EXPECT_EQ(semaphore.Wait(0), WAIT_TIMEOUT);
    EXPECT_EQ(manual.Wait(0), WAIT_OBJECT_0);
}

TEST(WaitForMultipleTest, BadListsFail)
{
    CEvent event;
    CWaitable* withNull[] = {&event, nullptr};
    EXPECT_EQ(WaitForMultipleObjects(2, withNull, FALSE, 0), WAIT_FAILED);
    EXPECT_EQ(WaitForMultipleObjects(0, withNull, FALSE, 0), WAIT_FAILED);
    // Sized once and never grown, so the pointers collected from it stay valid.
    std::vector<CEvent> events(MAXIMUM_WAIT_OBJECTS + 1);
    std::vector<CWaitable*> tooMany;
    for (auto& each : events)
        tooMany.push_back(&each);
    EXPECT_EQ(WaitForMultipleObjects(tooMany, FALSE, 0), WAIT_FAILED);
    CSemaphore semaphore(1, 1);
    CWaitable* twice[] = {&semaphore, &semaphore};
    EXPECT_EQ(WaitForMultipleObjects(2, twice, TRUE, 0), WAIT_FAILED);
    EXPECT_TRUE(semaphore.Lock(0)) << "a refused wait takes nothing";
}

TEST(SemaphoreTest, CountsUnitsUpToTheMaximum)
{
    // Starts with 2 units of at most 3. Two locks bring the count to 0, and releasing 3 reports
    // that 0 as the previous count.
    CSemaphore semaphore(2, 3);
    EXPECT_TRUE(semaphore.Lock(0));
    EXPECT_TRUE(semaphore.Lock(0));
    EXPECT_FALSE(semaphore.Lock(0));
    LONG previous = -1;
    EXPECT_TRUE(semaphore.Unlock(3, &previous));
    EXPECT_EQ(previous, 0);
    EXPECT_FALSE(semaphore.Unlock(1)) << "above the maximum";
    EXPECT_FALSE(semaphore.Unlock(0, &previous));
    // Exactly three locks succeed, which shows that the two refused releases left the count at 3.
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(semaphore.Lock(0));
    EXPECT_FALSE(semaphore.Lock(kShortMs));
}

TEST(CriticalSectionTest, IsReentrantAndExcludesOtherThreads)
{
    CCriticalSection section;
    ASSERT_TRUE(section.Lock());
    ASSERT_TRUE(section.Lock());
    EXPECT_TRUE(section.IsHeldByCurrentThread());

    // Starts at -1, a value distinct from both TRUE and FALSE, so a thread that never stored its
    // result would be noticed.
    std::atomic<int> otherGot{-1};
    std::thread other([&] {
        otherGot = section.TryLock();
        EXPECT_FALSE(section.Unlock()) << "a thread that does not hold it cannot leave it";
    });
    other.join();
    EXPECT_EQ(otherGot, FALSE);

    EXPECT_TRUE(section.Unlock());
    EXPECT_TRUE(section.IsHeldByCurrentThread()) << "entered twice, left once";
    EXPECT_TRUE(section.Unlock());
    EXPECT_FALSE(section.IsHeldByCurrentThread());
    EXPECT_FALSE(section.Unlock());

    // Tried from another thread because the section is reentrant: on this thread TryLock would
    // succeed even if a level were still held.
    std::thread again([&] {
        EXPECT_TRUE(section.TryLock());
        section.Unlock();
    });
    again.join();
}

TEST(CriticalSectionTest, SerialisesIncrementsAndWorksWithStandardGuards)
{
    CCriticalSection section;
    // Deliberately not atomic: only the section protects it, so a failure to exclude can show up
    // as a total below 4 * 2000 = 8000. Both guard types must exclude each other as well as
    // themselves.
    long counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 2000; ++i) {
                if (i % 2 == 0) {
                    CSingleLock lock(&section, TRUE);
                    ++counter;
                } else {
                    std::lock_guard lock(section);
                    ++counter;
                }
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(counter, 8000);
}

TEST(MutexTest, UnnamedMutexIsReentrantAndOwnedByOneThread)
{
    CMutex mutex;
    EXPECT_EQ(mutex.Wait(0), WAIT_OBJECT_0);
    EXPECT_EQ(mutex.Wait(0), WAIT_OBJECT_0);
    std::thread other([&] {
        EXPECT_EQ(mutex.Wait(kShortMs), WAIT_TIMEOUT);
        EXPECT_FALSE(mutex.Unlock());
    });
    other.join();
    // Two waits succeeded, so two unlocks are due; the third finds the mutex no longer owned and
    // fails.
    EXPECT_TRUE(mutex.Unlock());
    EXPECT_TRUE(mutex.Unlock());
    EXPECT_FALSE(mutex.Unlock());
    std::thread after([&] {
        EXPECT_TRUE(mutex.Lock(0));
        EXPECT_TRUE(mutex.Unlock());
    });
    after.join();
}

TEST(SingleLockTest, UnlocksOnScopeExit)
{
    CCriticalSection section;
    {
        // Without the second argument the guard starts unlocked; the explicit Lock is what its
        // destructor undoes.
        CSingleLock lock(&section);
        EXPECT_FALSE(lock.IsLocked());
        EXPECT_TRUE(lock.Lock());
        EXPECT_TRUE(lock.IsLocked());
    }
    EXPECT_FALSE(section.IsHeldByCurrentThread());
}

} // namespace

namespace {

TEST(InterlockedTest, CountsFromManyThreadsAndReturnsWindowsValues)
{
    LONG counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 5000; ++i) {
                // Each pass adds 2 and takes 1 away, a net 1, so 4 threads of 5000 passes end at
                // 20000.
                InterlockedIncrement(&counter);
                InterlockedIncrement(&counter);
                InterlockedDecrement(&counter);
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(counter, 20000);
    // Increment and decrement return the new value; exchange, exchange-add and compare-exchange
    // return the old one.
    EXPECT_EQ(InterlockedIncrement(&counter), 20001);
    EXPECT_EQ(InterlockedDecrement(&counter), 20000);
    EXPECT_EQ(InterlockedExchange(&counter, 5), 20000);
    EXPECT_EQ(InterlockedExchangeAdd(&counter, 3), 5);
    // The new value comes before the comparand: 1 would be stored only if the counter held 7, but
    // it holds 5 + 3 = 8.
    EXPECT_EQ(InterlockedCompareExchange(&counter, 1, 7), 8) << "no match: unchanged";
    EXPECT_EQ(counter, 8);
    EXPECT_EQ(InterlockedCompareExchange(&counter, 1, 8), 8);
    EXPECT_EQ(counter, 1);
}

} // namespace
