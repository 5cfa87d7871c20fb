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
    if (m_nEntered <= 0 || t_nDepth <= 0)
        return;
    // The owner word is cleared before the lock is given up, so it never wipes the next owner's.
    if (--t_nDepth == 0)
        g_nOwner.store(0);
    NumericLock().Unlock();
    --m_nEntered;
}

void CMatlabContext::LeaveAll()
{
    while (m_nEntered > 0 && t_nDepth > 0)
        Leave();
    m_nEntered = 0;
}

DWORD GetNumericLockOwner()
{
    return g_nOwner.load();
}

int GetNumericLockDepth()
{
    return t_nDepth;
}
