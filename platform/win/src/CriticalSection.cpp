/*
 * Implements a lock that its holder may take again, with an optional time-out. Both ways of
 * locking record the owner and raise the depth after the mutex is taken, and Unlock uses that
 * record to refuse threads that are not the holder.
 */
#include "win/Sync.h"

#include "win/Thread.h"

#include <atomic>
#include <chrono>
#include <mutex>

struct CCriticalSection::State
{
    std::recursive_timed_mutex mutex;
    // Written only by the holder; read by others only to learn that they are not it.
    std::atomic<DWORD> owner{0};
    int depth = 0;
};

CCriticalSection::CCriticalSection() : m_pState(std::make_unique<State>()) {}

CCriticalSection::~CCriticalSection() = default;

BOOL CCriticalSection::Lock(DWORD timeoutMs)
{
    if (timeoutMs == INFINITE)
        m_pState->mutex.lock();
    else if (!m_pState->mutex.try_lock_for(std::chrono::milliseconds(timeoutMs)))
        return FALSE;
    m_pState->owner.store(GetCurrentThreadId(), std::memory_order_relaxed);
    ++m_pState->depth;
    return TRUE;
}

BOOL CCriticalSection::TryLock()
{
    if (!m_pState->mutex.try_lock())
        return FALSE;
    m_pState->owner.store(GetCurrentThreadId(), std::memory_order_relaxed);
    ++m_pState->depth;
    return TRUE;
}

BOOL CCriticalSection::Unlock()
{
    if (!IsHeldByCurrentThread())
        return FALSE;
    // Only the outermost unlock clears the owner, and it does so before releasing the mutex;
    // afterwards the store could wipe out the next holder's id.
    if (--m_pState->depth == 0)
        m_pState->owner.store(0, std::memory_order_relaxed);
    m_pState->mutex.unlock();
    return TRUE;
}

bool CCriticalSection::IsHeldByCurrentThread() const
{
    return m_pState->owner.load(std::memory_order_relaxed) == GetCurrentThreadId();
}
