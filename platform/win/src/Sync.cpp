/*
 * Waits on events, semaphores and other waitable objects through one process-wide mutex and one
 * condition variable. A wait takes the mutex, sleeps until its objects report themselves
 * signalled, then consumes them before letting the mutex go, so testing and taking are one step
 * even across several objects. Code that signals an object changes its state under the same mutex
 * and then wakes the waiters, which test again. The single-object waits go through the span form
 * of WaitForMultipleObjects.
 */
#include "win/Sync.h"

#include "win/Thread.h"

#include <chrono>
#include <condition_variable>
#include <optional>

namespace {

using Clock = std::chrono::steady_clock;

std::condition_variable& WaitCondition()
{
    static std::condition_variable condition;
    return condition;
}

// Empty means wait without limit. A fixed point in time keeps wake-ups meant for other objects
// from extending the time-out.
std::optional<Clock::time_point> DeadlineFor(DWORD timeoutMs)
{
    if (timeoutMs == INFINITE)
        return std::nullopt;
    return Clock::now() + std::chrono::milliseconds(timeoutMs);
}

// Waits on the process-wide condition until `ready` holds; false on time-out.
template <typename Ready>
bool WaitUntil(std::unique_lock<std::mutex>& lock, const std::optional<Clock::time_point>& deadline,
               Ready ready)
{
    if (!deadline) {
        WaitCondition().wait(lock, ready);
        return true;
    }
    return WaitCondition().wait_until(lock, *deadline, ready);
}

} // namespace

CSyncObject::~CSyncObject() = default;

CWaitable::~CWaitable() = default;

std::mutex& CWaitable::WaitLock()
{
    static std::mutex lock;
    return lock;
}

// Call with WaitLock held, after changing the state. Waiters for different objects share the
// condition, so waking just one could pick a thread whose objects are not ready and leave the
// right one asleep.
void CWaitable::NotifyWaitersLocked()
{
    WaitCondition().notify_all();
}

DWORD CWaitable::Wait(DWORD timeoutMs)
{
    CWaitable* self = this;
    return WaitForMultipleObjects(std::span<CWaitable* const>(&self, 1), FALSE, timeoutMs);
}

BOOL CWaitable::Lock(DWORD timeoutMs)
{
    return Wait(timeoutMs) == WAIT_OBJECT_0 ? TRUE : FALSE;
}

DWORD WaitForMultipleObjects(std::span<CWaitable* const> objects, BOOL waitAll, DWORD timeoutMs)
{
    if (objects.empty() || objects.size() > MAXIMUM_WAIT_OBJECTS)
        return WAIT_FAILED;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        if (objects[i] == nullptr)
            return WAIT_FAILED;
        // One object twice could be taken twice in one wait.
        for (std::size_t j = 0; j < i; ++j) {
            if (objects[j] == objects[i])
                return WAIT_FAILED;
        }
    }

    // Taken before the mutex, so time spent getting the mutex counts too. With a time-out of 0 the
    // objects are still tested once.
    const auto deadline = DeadlineFor(timeoutMs);
    std::unique_lock lock(CWaitable::WaitLock());
    std::size_t signalled = 0;
    const auto ready = [&] {
        if (waitAll) {
            for (CWaitable* object : objects) {
                if (!object->IsSignalledLocked())
                    return false;
            }
            return true;
        }
        // The lowest signalled index wins: if objects 1 and 2 of three are signalled, the result
        // is WAIT_OBJECT_0 + 1 and object 2 stays untouched.
        for (std::size_t i = 0; i < objects.size(); ++i) {
            if (objects[i]->IsSignalledLocked()) {
                signalled = i;
                return true;
            }
        }
        return false;
    };
    if (!WaitUntil(lock, deadline, ready))
        return WAIT_TIMEOUT;
    // Nothing is consumed until all are signalled, so a time-out leaves no object half taken.
    if (waitAll) {
        for (CWaitable* object : objects)
            object->ConsumeLocked();
        return WAIT_OBJECT_0;
    }
    objects[signalled]->ConsumeLocked();
    return WAIT_OBJECT_0 + static_cast<DWORD>(signalled);
}

DWORD WaitForMultipleObjects(DWORD count, CWaitable* const* objects, BOOL waitAll, DWORD timeoutMs)
{
    if (objects == nullptr)
        return WAIT_FAILED;
    return WaitForMultipleObjects(std::span<CWaitable* const>(objects, count), waitAll, timeoutMs);
}

DWORD WaitForSingleObject(CWaitable& object, DWORD timeoutMs)
{
    return object.Wait(timeoutMs);
}

// --- CEvent ---

CEvent::CEvent(BOOL initiallySignalled, BOOL manualReset)
    : m_bManualReset(manualReset != FALSE), m_bSignalled(initiallySignalled != FALSE)
{
}

CEvent::~CEvent() = default;

BOOL CEvent::SetEvent()
{
    std::lock_guard lock(WaitLock());
    m_bSignalled = true;
    NotifyWaitersLocked();
    return TRUE;
}

BOOL CEvent::ResetEvent()
{
    std::lock_guard lock(WaitLock());
    m_bSignalled = false;
    return TRUE;
}

bool CEvent::IsSignalledLocked() const
{
    return m_bSignalled;
}

// An auto-reset event lets one wait through per signal; a manual-reset one stays signalled until
// ResetEvent.
void CEvent::ConsumeLocked()
{
    if (!m_bManualReset)
        m_bSignalled = false;
}

// --- CSemaphore ---

CSemaphore::CSemaphore(LONG initialCount, LONG maximumCount)
    : m_nMaximum(maximumCount > 0 ? maximumCount : 1),
      m_nCount(initialCount < 0 ? 0 : (initialCount > m_nMaximum ? m_nMaximum : initialCount))
{
}

CSemaphore::~CSemaphore() = default;

BOOL CSemaphore::Unlock()
{
    return Unlock(1, nullptr);
}

BOOL CSemaphore::Unlock(LONG count, LONG* previousCount)
{
    std::lock_guard lock(WaitLock());
    // Subtracting avoids overflow in the sum. With maximum 5 and count 3, releasing 3 exceeds the
    // 2 left and changes nothing.
    if (count <= 0 || count > m_nMaximum - m_nCount)
        return FALSE;
    if (previousCount != nullptr)
        *previousCount = m_nCount;
    m_nCount += count;
    NotifyWaitersLocked();
    return TRUE;
}

bool CSemaphore::IsSignalledLocked() const
{
    return m_nCount > 0;
}

void CSemaphore::ConsumeLocked()
{
    --m_nCount;
}

// --- CSingleLock ---

CSingleLock::CSingleLock(CSyncObject* object, BOOL initialLock) : m_pObject(object)
{
    if (initialLock)
        Lock(INFINITE);
}

CSingleLock::~CSingleLock()
{
    Unlock();
}

BOOL CSingleLock::Lock(DWORD timeoutMs)
{
    // Locking again while held does not take the object twice, so one Unlock is enough.
    if (m_pObject == nullptr || m_bLocked)
        return m_bLocked;
    m_bLocked = m_pObject->Lock(timeoutMs);
    return m_bLocked;
}

BOOL CSingleLock::Unlock()
{
    if (m_pObject == nullptr || !m_bLocked)
        return TRUE;
    // Cleared first, so the destructor does not release the object a second time.
    m_bLocked = FALSE;
    return m_pObject->Unlock();
}
