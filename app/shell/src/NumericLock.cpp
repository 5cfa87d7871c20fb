#include "shell/NumericLock.h"

#include "win/Sync.h"
#include "win/Thread.h"

#include <atomic>

namespace {

CCriticalSection& NumericLock()
{
    static CCriticalSection lock;
    return lock;
}

std::atomic<DWORD> g_nOwner{0};
thread_local int t_nDepth = 0;

} // namespace

void CMatlabContext::Enter()
{
    NumericLock().Lock(INFINITE);
    ++t_nDepth;
    g_nOwner.store(GetCurrentThreadId());
    ++m_nEntered;
}

void CMatlabContext::Leave()
{
    // The thread's own depth first: the count is only this thread's to read while it holds the
    // lock, since another thread may enter through the same holder.
    if (t_nDepth <= 0 || m_nEntered <= 0)
        return;
    // The count and the owner word change before the lock is given up, so neither touches the
    // next owner's.
    --m_nEntered;
    if (--t_nDepth == 0)
        g_nOwner.store(0);
    NumericLock().Unlock();
}

void CMatlabContext::LeaveAll()
{
    // Only this thread's entries: while it holds the lock they are all the count holds, and
    // another thread entering through this holder meanwhile is not touched.
    while (t_nDepth > 0 && m_nEntered > 0)
        Leave();
}

DWORD GetNumericLockOwner()
{
    return g_nOwner.load();
}

int GetNumericLockDepth()
{
    return t_nDepth;
}
