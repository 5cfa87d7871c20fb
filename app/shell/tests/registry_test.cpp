#include "shell/ThreadRegistry.h"
#include "shell/WorkerNotify.h"

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

namespace {

// A thread that registers, then waits for `release` before it ends; unregisters when asked.
struct TestThread
{
    TestThread(CThreadRegistry& registry, bool unregister)
    {
        thread = CWinThread::Begin(
            "test",
            [&registry, this, unregister]() -> DWORD {
                registry.RegisterThread("test", self);
                registry.RegisterThread("again", self); // keeps one record
                registered.SetEvent();
                release.Wait(INFINITE);
                if (unregister)
                    registry.UnregisterThread();
                return 0;
            },
            CREATE_SUSPENDED);
        self = thread;
        thread->ResumeThread();
        registered.Wait(INFINITE);
    }
    std::shared_ptr<CWinThread> thread, self;
    CEvent registered{FALSE, TRUE};
    CEvent release{FALSE, TRUE};
};

TEST(ThreadRegistry, DropsEndedThreadsAndKeepsRunningOnes)
{
    CThreadRegistry registry;
    TestThread ended(registry, true);
    TestThread running(registry, true);
    EXPECT_EQ(registry.GetCount(), 2u);
    ended.release.SetEvent();
    ASSERT_TRUE(ended.thread->Join(5000));
    registry.UnregisterThread(); // a thread that never registered: harmless
    registry.DropEndedThreads();
    EXPECT_EQ(registry.GetCount(), 1u);
    EXPECT_TRUE(registry.IsRegistered(running.thread->GetThreadId()));
    running.release.SetEvent();
    const auto start = std::chrono::steady_clock::now();
    registry.WaitForThreads(5000);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    EXPECT_FALSE(registry.IsOpen());
    EXPECT_EQ(registry.GetCount(), 0u);
    registry.WaitForThreads(5000); // closed: returns at once
}

TEST(ThreadRegistry, AHungThreadCostsTheTimeOutAndIsAbandoned)
{
    CThreadRegistry registry;
    TestThread hung(registry, false);
    const auto start = std::chrono::steady_clock::now();
    registry.WaitForThreads(5000);
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_GE(waited, std::chrono::milliseconds(4900));
    EXPECT_LT(waited, std::chrono::milliseconds(7000));
    EXPECT_EQ(registry.GetCount(), 0u);
    EXPECT_FALSE(registry.IsOpen());
    registry.RegisterThread("late", nullptr);
    EXPECT_EQ(registry.GetCount(), 0u) << "a closed registry takes no records";
    hung.release.SetEvent();
    hung.thread->Join(5000);
}

// A target that records what reaches it and may disable commands in its update handler.
struct RecordingTarget : ICommandTarget
{
    BOOL OnUpdateCommand(UINT id, CTestCmdUI& state) override
    {
        calls.push_back(-static_cast<int>(id));
        if (id == disabled)
            state.Enable(FALSE);
        return TRUE;
    }
    BOOL OnCommand(UINT id) override
    {
        calls.push_back(static_cast<int>(id));
        return TRUE;
    }
    std::vector<int> calls;
    UINT disabled = 0;
};

TEST(CommandTargetMap, CommandsReachOnlyRegisteredTargets)
{
    CCommandTargetMap map;
    RecordingTarget open, closed;
    const CommandTargetId openId = map.AddCommandTarget(&open);
    EXPECT_EQ(map.AddCommandTarget(&open), openId) << "registered once";
    const CommandTargetId closedId = map.AddCommandTarget(&closed);
    map.RemoveCommandTarget(closedId); // closed between posting and delivery
    open.disabled = 8;
    map.DispatchWorkerCommand(7, openId);
    map.DispatchWorkerCommand(8, openId);
    map.DispatchWorkerCommand(7, closedId);
    map.DispatchWorkerCommand(7, kNoTarget);
    EXPECT_EQ(open.calls, (std::vector<int>{-7, 7, -8}));
    EXPECT_TRUE(closed.calls.empty());
    map.RemoveAllCommandTargets();
    map.DispatchWorkerCommand(7, openId);
    EXPECT_EQ(open.calls.size(), 3u);
}

} // namespace
