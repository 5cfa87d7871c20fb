#pragma once

// Start-up of the program's copies, one after the other: each holds the start-up mutex while it
// starts, and the first copy is the one that finds no other copy's main window. A main window
// is marked by a second named mutex that its process holds until it exits; both are released by
// the kernel when a process dies.
#include "win/Sync.h"

#include <memory>

inline constexpr char kStartupMutexName[] = "Tavo_SingleInstanceOnly";
inline constexpr char kMainWindowMutexName[] = "Tavo.MainWndClass";

class CStartupLock
{
public:
    CStartupLock();
    ~CStartupLock();
    CStartupLock(const CStartupLock&) = delete;
    CStartupLock& operator=(const CStartupLock&) = delete;

    // Waits without limit while another copy is starting. FALSE when the lock file cannot be
    // had at all (start-up then goes on unserialised).
    BOOL Lock();
    void Unlock();
    bool IsLocked() const { return m_bLocked; }

    // TRUE when no other running copy has a main window.
    static bool NoOtherMainWindow();
    // Marks this process as having a main window, until UnmarkMainWindow or exit.
    void MarkMainWindow();
    void UnmarkMainWindow();

private:
    CMutex m_startup{FALSE, kStartupMutexName};
    std::unique_ptr<CMutex> m_pMainWindow;
    bool m_bLocked = false;
};
