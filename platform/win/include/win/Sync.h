#pragma once

// Events, critical sections, semaphores and mutexes with the behaviour Windows code relies on:
// wait codes, time-outs in milliseconds, re-entrant locks, waits for several objects at once.
#include "win/WinTypes.h"

#include <cstddef>
#include <memory>
#include <mutex>
#include <span>
#include <string>

inline constexpr DWORD INFINITE = 0xFFFFFFFF;
inline constexpr DWORD WAIT_OBJECT_0 = 0;
inline constexpr DWORD WAIT_ABANDONED = 0x80;
inline constexpr DWORD WAIT_ABANDONED_0 = 0x80;
inline constexpr DWORD WAIT_TIMEOUT = 258;
inline constexpr DWORD WAIT_FAILED = 0xFFFFFFFF;
inline constexpr std::size_t MAXIMUM_WAIT_OBJECTS = 64;

// Anything a thread can lock and unlock: the common base of the lock classes, so that
// CSingleLock (and std::lock_guard, through the lower-case members) work with all of them.
class CSyncObject
{
public:
    CSyncObject() = default;
    CSyncObject(const CSyncObject&) = delete;
    CSyncObject& operator=(const CSyncObject&) = delete;
    virtual ~CSyncObject();

    // TRUE when the object was acquired (also when a mutex was acquired after being abandoned).
    virtual BOOL Lock(DWORD timeoutMs = INFINITE) = 0;
    virtual BOOL Unlock() = 0;

    void lock() { Lock(INFINITE); }
    bool try_lock() { return Lock(0) != FALSE; }
    void unlock() { Unlock(); }
};

// An object whose signalled state can be waited for, alone or together with others. Events,
// semaphores and threads are waitable; their state lives under one process-wide lock so that a
// wait for several objects sees them all at one moment.
class CWaitable : public CSyncObject
{
public:
    ~CWaitable() override;

    // WAIT_OBJECT_0 or WAIT_TIMEOUT.
    DWORD Wait(DWORD timeoutMs = INFINITE);
    BOOL Lock(DWORD timeoutMs = INFINITE) override;

protected:
    // Both run under the process-wide wait lock.
    virtual bool IsSignalledLocked() const = 0;
    virtual void ConsumeLocked() {}
    // Wakes every thread waiting on any object, so each can look at its own objects again.
    static void NotifyWaitersLocked();
    static std::mutex& WaitLock();

    friend DWORD WaitForMultipleObjects(std::span<CWaitable* const> objects, BOOL waitAll,
                                        DWORD timeoutMs);
};

// WAIT_OBJECT_0 + index of the object that ended the wait (the lowest signalled one), or
// WAIT_OBJECT_0 when waitAll and all were acquired together, WAIT_TIMEOUT, or WAIT_FAILED for
// an empty list, a null or repeated entry or more than MAXIMUM_WAIT_OBJECTS objects.
DWORD WaitForMultipleObjects(std::span<CWaitable* const> objects, BOOL waitAll, DWORD timeoutMs);
DWORD WaitForMultipleObjects(DWORD count, CWaitable* const* objects, BOOL waitAll, DWORD timeoutMs);
DWORD WaitForSingleObject(CWaitable& object, DWORD timeoutMs);

// A manual-reset event stays signalled until reset and releases every waiter; an auto-reset
// event releases exactly one waiter and turns unsignalled again.
class CEvent : public CWaitable
{
public:
    explicit CEvent(BOOL initiallySignalled = FALSE, BOOL manualReset = FALSE);
    ~CEvent() override;

    BOOL SetEvent();
    BOOL ResetEvent();
    BOOL Unlock() override { return TRUE; }

    bool IsManualReset() const { return m_bManualReset; }

protected:
    bool IsSignalledLocked() const override;
    void ConsumeLocked() override;

private:
    const bool m_bManualReset;
    bool m_bSignalled;
};

// Counting semaphore: Lock takes one unit, Unlock gives units back up to the maximum.
class CSemaphore : public CWaitable
{
public:
    explicit CSemaphore(LONG initialCount = 1, LONG maximumCount = 1);
    ~CSemaphore() override;

    BOOL Unlock() override;
    // FALSE (and nothing released) when the count would exceed the maximum or count <= 0.
    BOOL Unlock(LONG count, LONG* previousCount = nullptr);

protected:
    bool IsSignalledLocked() const override;
    void ConsumeLocked() override;

private:
    const LONG m_nMaximum;
    LONG m_nCount;
};

// Re-entrant lock of one process: the thread that holds it may enter it again; it is free once
// left as often as entered.
class CCriticalSection : public CSyncObject
{
public:
    CCriticalSection();
    ~CCriticalSection() override;

    // FALSE when the time-out passes before the section is free.
    BOOL Lock(DWORD timeoutMs = INFINITE) override;
    BOOL TryLock();
    // FALSE when the calling thread does not hold it.
    BOOL Unlock() override;
    bool IsHeldByCurrentThread() const;

private:
    struct State;
    std::unique_ptr<State> m_pState;
};

// A mutex owned by one thread at a time, re-entrant for that thread. With a name it is shared
// with every mutex of that name in this process and, through a lock file in the user's run-time
// folder, with every other process of the user: the kernel drops the file lock of a process that
// dies, so a holder that was killed leaves the mutex abandoned, never stuck.
class CMutex : public CSyncObject
{
public:
    // A named mutex that cannot get its lock file is not valid (see IsValid): every wait on it
    // fails with WAIT_FAILED rather than pretend to exclude other processes.
    explicit CMutex(BOOL initiallyOwn = FALSE, const char* name = nullptr);
    ~CMutex() override;

    // WAIT_OBJECT_0, WAIT_ABANDONED (acquired; the last holder died holding it), WAIT_TIMEOUT
    // or WAIT_FAILED.
    DWORD Wait(DWORD timeoutMs = INFINITE);
    BOOL Lock(DWORD timeoutMs = INFINITE) override;
    // FALSE when the calling thread does not own it.
    BOOL Unlock() override;

    bool IsValid() const;
    bool IsOwnedByCurrentThread() const;
    const std::string& GetName() const;

    // TRUE when another process holds the named mutex at this moment.
    static bool IsHeldByAnotherProcess(const char* name);

    struct Shared;

private:
    std::shared_ptr<Shared> m_pShared;
};

// Locks an object for the life of a scope.
class CSingleLock
{
public:
    explicit CSingleLock(CSyncObject* object, BOOL initialLock = FALSE);
    CSingleLock(const CSingleLock&) = delete;
    CSingleLock& operator=(const CSingleLock&) = delete;
    ~CSingleLock();

    BOOL Lock(DWORD timeoutMs = INFINITE);
    BOOL Unlock();
    BOOL IsLocked() const { return m_bLocked; }

private:
    CSyncObject* m_pObject;
    BOOL m_bLocked = FALSE;
};
