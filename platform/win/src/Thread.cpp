#include "win/Thread.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <system_error>
#include <thread>

#include <pthread.h>

namespace {

std::atomic<DWORD> g_nextThreadId{1};

thread_local DWORD t_threadId = 0;
thread_local std::string t_threadName;

} // namespace

DWORD GetCurrentThreadId()
{
    if (t_threadId == 0)
        t_threadId = g_nextThreadId.fetch_add(1, std::memory_order_relaxed);
    return t_threadId;
}

std::string GetCurrentThreadName()
{
    return t_threadName;
}

void SetCurrentThreadName(const std::string& name)
{
    t_threadName = name;
    // The system keeps 15 bytes; a longer name is cut, never refused.
    const std::string shortName = name.substr(0, 15);
    pthread_setname_np(pthread_self(), shortName.c_str());
}

void Sleep(DWORD milliseconds)
{
    if (milliseconds == INFINITE) {
        for (;;)
            std::this_thread::sleep_for(std::chrono::hours(24));
    }
    if (milliseconds == 0)
        std::this_thread::yield();
    else
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

ULONGLONG GetTickCount64()
{
    const auto sinceStart = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<ULONGLONG>(
        std::chrono::duration_cast<std::chrono::milliseconds>(sinceStart).count());
}

DWORD GetTickCount()
{
    return static_cast<DWORD>(GetTickCount64());
}

// --- CWinThread ---

struct CWinThread::Private
{
    std::thread thread;
    // The start gate of a suspended thread. While suspended the thread holds only a weak
    // reference, so dropping the last holder ends it without running the procedure.
    std::mutex gateLock;
    std::condition_variable gate;
    bool resumed = false;
    bool cancelled = false;
    std::shared_ptr<CWinThread> handOver; // the reference a resumed thread takes over
    std::atomic<DWORD> threadId{0};
};

CWinThread::CWinThread(std::string name, int priority)
    : m_strName(std::move(name)), m_nPriority(priority), m_pPrivate(std::make_unique<Private>())
{
}

std::shared_ptr<CWinThread> CWinThread::Begin(std::string name, Procedure procedure,
                                              DWORD creationFlags, int priority)
{
    std::shared_ptr<CWinThread> thread(new CWinThread(std::move(name), priority));
    const bool suspended = (creationFlags & CREATE_SUSPENDED) != 0;
    Private& state = *thread->m_pPrivate;
    std::shared_ptr<CWinThread> strong = suspended ? nullptr : thread;
    CWinThread* raw = thread.get();
    try {
        state.thread = std::thread([raw, strong, procedure = std::move(procedure)]() mutable {
            Private& state = *raw->m_pPrivate;
            SetCurrentThreadName(raw->m_strName);
            state.threadId.store(GetCurrentThreadId());
            state.threadId.notify_all();
            if (!strong) {
                std::unique_lock guard(state.gateLock);
                state.gate.wait(guard, [&] { return state.resumed || state.cancelled; });
                if (state.cancelled)
                    return; // the destructor is waiting for us; touch nothing else
                strong = std::move(state.handOver);
            }
            raw->Run(procedure);
            strong.reset(); // may destroy the object, which then detaches this thread
        });
    } catch (const std::system_error&) {
        return nullptr;
    }
    // The id is known before Begin returns, as Windows gives it with the handle.
    state.threadId.wait(0);
    return thread;
}

void CWinThread::Run(const Procedure& procedure)
{
    DWORD exitCode;
    try {
        exitCode = procedure ? procedure() : 0;
    } catch (...) {
        exitCode = THREAD_EXIT_UNHANDLED_EXCEPTION;
    }
    std::lock_guard lock(WaitLock());
    m_nExitCode = exitCode;
    m_bEnded = true;
    NotifyWaitersLocked();
}

CWinThread::~CWinThread()
{
    Private& state = *m_pPrivate;
    {
        std::lock_guard guard(state.gateLock);
        if (!state.resumed)
            state.cancelled = true;
    }
    state.gate.notify_all();
    if (!state.thread.joinable())
        return;
    if (state.thread.get_id() == std::this_thread::get_id())
        state.thread.detach(); // the thread let go of itself last; it ends right after this
    else
        state.thread.join(); // the procedure has returned or never ran; this is short
}

BOOL CWinThread::ResumeThread()
{
    Private& state = *m_pPrivate;
    {
        std::lock_guard guard(state.gateLock);
        if (state.resumed || state.cancelled)
            return FALSE;
        state.resumed = true;
        state.handOver = shared_from_this();
    }
    state.gate.notify_all();
    return TRUE;
}

bool CWinThread::IsRunning() const
{
    std::lock_guard lock(WaitLock());
    return !m_bEnded;
}

DWORD CWinThread::GetExitCode() const
{
    std::lock_guard lock(WaitLock());
    return m_bEnded ? m_nExitCode : STILL_ACTIVE;
}

DWORD CWinThread::GetThreadId() const
{
    return m_pPrivate->threadId.load();
}

BOOL CWinThread::Join(DWORD timeoutMs)
{
    if (GetCurrentThreadId() == GetThreadId())
        return IsRunning() ? FALSE : TRUE;
    return Wait(timeoutMs) == WAIT_OBJECT_0 ? TRUE : FALSE;
}

bool CWinThread::IsSignalledLocked() const
{
    return m_bEnded;
}
