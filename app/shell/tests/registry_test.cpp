#include "shell/ThreadRegistry.h"
#include "shell/WorkerNotify.h"

#include "mfc/command/CommandRouter.h"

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

// A target whose menu handlers record what reaches them: 7 always runs, 8 only while its update
// handler enables it, 9 has an update handler that closes the target.
struct RecordingTarget : CommandTarget
{
    explicit RecordingTarget(CCommandTargetMap* map = nullptr)
    {
        for (unsigned id : {7u, 8u, 9u})
            OnCommand(id, [this, id] { calls.push_back(static_cast<int>(id)); });
        OnUpdate(8, [this](CommandUpdate& update) {
            calls.push_back(-8);
            update.Enable(enable8);
        });
        OnUpdate(9, [this, map](CommandUpdate&) {
            calls.push_back(-9);
            if (map)
                map->RemoveAllCommandTargets();
        });
    }
    std::vector<int> calls;
    bool enable8 = true;
};

TEST(CommandTargetMap, AWorkersPostRunsTheHandlerOfTheMenuCommand)
{
    RecordingTarget target;
    CommandRouter menus([&target] {
        CommandRoute route;
        route.mainFrame = &target;
        return route;
    });
    CCommandTargetMap map;
    const CommandTargetId id = map.AddCommandTarget(&target);
    EXPECT_EQ(map.AddCommandTarget(&target), id) << "registered once";

    struct Case
    {
        unsigned command;
        bool enable8;
        std::vector<int> calls; // what one menu command and then one post leave behind
    };
    const Case cases[] = {
        {7, true, {7, 7}},          // no update handler: both run
        {8, true, {-8, 8, -8, 8}},  // the update handler runs first, then the command
        {8, false, {-8, -8}},       // disabled: neither the menu nor the post runs it
        {12, true, {}},             // an id the target does not know
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "command " << c.command << " enabled " << c.enable8);
        target.calls.clear();
        target.enable8 = c.enable8;
        menus.Run(c.command);
        map.DispatchWorkerCommand(c.command, id);
        EXPECT_EQ(target.calls, c.calls);
    }
}

TEST(CommandTargetMap, PostsToUnregisteredOrClosedTargetsAreDropped)
{
    CCommandTargetMap map;
    RecordingTarget open(&map), closed;
    const CommandTargetId openId = map.AddCommandTarget(&open);
    const CommandTargetId closedId = map.AddCommandTarget(&closed);
    EXPECT_NE(openId, closedId);
    EXPECT_NE(openId, kMainWindowTarget);
    map.RemoveCommandTarget(closedId); // closed between posting and delivery
    map.DispatchWorkerCommand(7, closedId);
    map.DispatchWorkerCommand(7, kNoTarget);
    map.DispatchWorkerCommand(7, kMainWindowTarget); // never registered
    map.DispatchWorkerCommand(7, 999);
    EXPECT_TRUE(closed.calls.empty());
    EXPECT_TRUE(open.calls.empty());

    map.AddCommandTarget(kMainWindowTarget, &closed);
    map.AddCommandTarget(kMainWindowTarget, &open); // a second registration replaces the first
    map.DispatchWorkerCommand(7, kMainWindowTarget);
    EXPECT_EQ(open.calls, (std::vector<int>{7}));
    EXPECT_TRUE(closed.calls.empty());

    // The update handler closes every target: the command no longer reaches it.
    map.DispatchWorkerCommand(9, openId);
    EXPECT_EQ(open.calls, (std::vector<int>{7, -9}));
    EXPECT_FALSE(map.IsRegistered(openId));
    map.DispatchWorkerCommand(7, kMainWindowTarget);
    EXPECT_EQ(open.calls.size(), 2u);
}

} // namespace
