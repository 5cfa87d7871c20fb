#pragma once

// State shared by every link object of the process: there is one link thread, one queue and
// one port. Lock order: objectMutex, then threadMutex; portLock, then queueLock or cacheLock;
// infoMutex and timingsMutex are leaves. The state lives until the process ends and is never
// destroyed; at exit the link thread is stopped first (see Statics()).
#include "link/Link.h"
#include "link/LinkMsg.h"

#include "win/Sync.h"
#include "win/Thread.h"

#include <atomic>
#include <deque>
#include <memory>
#include <mutex>

struct LinkStatics
{
    std::mutex objectMutex;
    std::mutex threadMutex;
    CCriticalSection queueLock;
    std::mutex cacheLock;
    std::mutex infoMutex;
    std::mutex timingsMutex;

    std::deque<CLinkMsg*> queue;       // each entry holds one reference
    CLinkMsg* inTransaction = nullptr; // under queueLock
    CEvent msgReady{TRUE, TRUE};
    sLinkInfo info;
    sLinkCache cache;
    sLinkTimings timings;

    std::shared_ptr<CWinThread> thread;
    CLink* threadOwner = nullptr;
    int threadCount = 0;
    bool threadHoldsRef = false;
    // The thread is made suspended and let run by the first outside reference (threadMutex).
    std::atomic<bool> threadSuspended{false};
    // Set once the process exits: the thread stops as if its last reference had gone.
    std::atomic<bool> exiting{false};

    std::unique_ptr<CMutex> portLock;

    // Link thread only, from here on. The escalation counters reset only when they reach
    // three, and when a new link thread starts: they count what happened on one link.
    int txTimeouts = 0;
    int invalidReplies = 0;
    int recoveryFailures = 0;

    std::atomic<int> cancelRequest{0};
    int blockSize = 0; // 0 until a transfer of this link chose one
    bool block1k = false;

    // What the link thread counts and chooses, back to the start of a new link.
    void ResetThreadState()
    {
        txTimeouts = 0;
        invalidReplies = 0;
        recoveryFailures = 0;
        cancelRequest = 0;
        blockSize = 0;
        block1k = false;
    }
};

LinkStatics& Statics();
CMutex& PortLock();
sLinkTimings CurrentTimings();

template <class Update> void UpdateLinkInfo(Update update)
{
    std::lock_guard<std::mutex> lock(Statics().infoMutex);
    update(Statics().info);
}

sLinkInfo ReadLinkInfo();

// Thrown by the stop checks to unwind the link thread.
struct LinkTerminate
{
};
