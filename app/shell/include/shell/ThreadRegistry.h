#pragma once

// Every thread that does background work registers here, so that idle processing can drop the
// records of ended threads and shut-down can wait for the ones still running.
#include "common/Instance.h"
#include "common/InstancePtr.h"
#include "win/Sync.h"
#include "win/Thread.h"

#include <functional>
#include <list>
#include <map>
#include <memory>
#include <string>

struct THREAD_WAIT_INFO : public CInstance
{
    THREAD_WAIT_INFO(std::string name, DWORD id, std::shared_ptr<CWinThread> thread)
        : strName(std::move(name)), nThreadId(id), pThread(std::move(thread))
    {
    }

    std::string strName;
    CEvent event{FALSE, FALSE}; // signalled when the thread unregisters
    DWORD nThreadId;
    std::shared_ptr<CWinThread> pThread;
    // Asks the thread to stop; cleared (under the registry's lock) before its object can go.
    std::function<void()> stop;
};

class CThreadRegistry
{
public:
    CThreadRegistry() = default;
    CThreadRegistry(const CThreadRegistry&) = delete;
    CThreadRegistry& operator=(const CThreadRegistry&) = delete;

    // On the registering thread; a second call of the same thread, or a call once the registry
    // is closed, changes nothing.
    void RegisterThread(const std::string& name, std::shared_ptr<CWinThread> thread,
                        std::function<void()> stop = {});
    // On the registered thread, before the object behind its stop request may be deleted.
    void ClearStopRequest();
    // Shut-down: asks every registered thread that can be asked to stop.
    void RequestStopAll();
    // Signals the record's event; the record stays listed until DropEndedThreads or shut-down.
    void UnregisterThread();
    // Idle processing: forgets the records of threads that no longer run.
    void DropEndedThreads();
    // Shut-down: waits up to the time-out for each thread still running, then closes the
    // registry. The waits add up. Returns how many threads were still running.
    std::size_t WaitForThreads(DWORD timeoutMs);
    // Opens the registry again (start-up).
    void Open();

    bool IsOpen() const;
    std::size_t GetCount() const;
    bool IsRegistered(DWORD threadId) const;

private:
    static bool IsEnded(const THREAD_WAIT_INFO& info);

    mutable CCriticalSection m_lock;
    bool m_bOpen = true;
    std::list<TInstancePtr<THREAD_WAIT_INFO>> m_list;
    std::map<DWORD, TInstancePtr<THREAD_WAIT_INFO>> m_byThread; // the per-thread slot
};

CThreadRegistry& GetThreadRegistry();

// Manual-reset event that lets workers run once the main window has been shown.
CEvent& StartupGate();
