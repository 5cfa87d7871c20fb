#pragma once

// Named threads with the life rules of Windows threads: a thread object can be asked whether the
// thread still runs (exit code STILL_ACTIVE), waited for with a time-out, alone or with events,
// and keeps its exit code after the thread has ended, for as long as anybody holds it.
#include "win/Sync.h"
#include "win/WinTypes.h"

#include <functional>
#include <memory>
#include <string>

inline constexpr DWORD STILL_ACTIVE = 259;
// The exit code of a thread whose procedure let an exception escape: the exception ends the
// thread, never the process.
inline constexpr DWORD THREAD_EXIT_UNHANDLED_EXCEPTION = 0xE06D7363;

inline constexpr int THREAD_PRIORITY_LOWEST = -2;
inline constexpr int THREAD_PRIORITY_BELOW_NORMAL = -1;
inline constexpr int THREAD_PRIORITY_NORMAL = 0;
inline constexpr int THREAD_PRIORITY_ABOVE_NORMAL = 1;
inline constexpr int THREAD_PRIORITY_HIGHEST = 2;

inline constexpr DWORD CREATE_SUSPENDED = 0x4;

class CWinThread : public CWaitable, public std::enable_shared_from_this<CWinThread>
{
public:
    using Procedure = std::function<DWORD()>;

    // Starts a thread that runs the procedure; the name is what debuggers and `ps` show (cut to
    // the 15 bytes the system keeps). With CREATE_SUSPENDED the thread waits for ResumeThread;
    // a suspended thread whose last holder lets go never runs. Returns null when the system
    // cannot start a thread.
    static std::shared_ptr<CWinThread> Begin(std::string name, Procedure procedure,
                                             DWORD creationFlags = 0,
                                             int priority = THREAD_PRIORITY_NORMAL);

    ~CWinThread() override;

    // Lets a suspended thread run; FALSE when it was not suspended.
    BOOL ResumeThread();

    bool IsRunning() const;
    // STILL_ACTIVE while the thread runs, then the procedure's result.
    DWORD GetExitCode() const;
    DWORD GetThreadId() const;
    const std::string& GetName() const { return m_strName; }
    int GetPriority() const { return m_nPriority; }

    // TRUE once the thread has ended, FALSE when it still runs after the time-out (the thread
    // itself cannot wait for its own end and gets FALSE at once).
    BOOL Join(DWORD timeoutMs = INFINITE);
    BOOL Unlock() override { return TRUE; }

protected:
    bool IsSignalledLocked() const override;

private:
    struct Private;
    CWinThread(std::string name, int priority);
    void Run(const Procedure& procedure);

    const std::string m_strName;
    const int m_nPriority;
    DWORD m_nExitCode = STILL_ACTIVE; // these two under the wait lock
    bool m_bEnded = false;
    std::unique_ptr<Private> m_pPrivate;
};

// A small number, unique for the life of the process (never reused), never 0.
DWORD GetCurrentThreadId();
// The name given to the calling thread with Begin or SetCurrentThreadName; empty otherwise.
std::string GetCurrentThreadName();
void SetCurrentThreadName(const std::string& name);

void Sleep(DWORD milliseconds);
// Milliseconds since an arbitrary start, from a clock that never goes back; wraps after 49 days.
DWORD GetTickCount();
ULONGLONG GetTickCount64();
