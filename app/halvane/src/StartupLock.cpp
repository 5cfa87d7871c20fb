/*
 * One mutex serialises start-up between processes; a second, held from MarkMainWindow until
 * UnmarkMainWindow, tells later copies that a main window exists. Destruction gives up both.
 */
#include "halvane/StartupLock.h"

CStartupLock::CStartupLock() = default;

CStartupLock::~CStartupLock()
{
    Unlock();
    UnmarkMainWindow();
}

BOOL CStartupLock::Lock()
{
    if (m_bLocked)
        return TRUE;
    const DWORD result = m_startup.Wait(INFINITE);
    // An abandoned wait grants ownership too, so it counts as locked and has to be released.
    m_bLocked = result == WAIT_OBJECT_0 || result == WAIT_ABANDONED;
    return m_bLocked ? TRUE : FALSE;
}

void CStartupLock::Unlock()
{
    if (m_bLocked)
        m_startup.Unlock();
    m_bLocked = false;
}

bool CStartupLock::NoOtherMainWindow()
{
    return !CMutex::IsHeldByAnotherProcess(kMainWindowMutexName);
}

void CStartupLock::MarkMainWindow()
{
    if (m_pMainWindow)
        return;
    m_pMainWindow = std::make_unique<CMutex>(FALSE, kMainWindowMutexName);
    if (!m_pMainWindow->Lock(0))
        m_pMainWindow.reset();
}

void CStartupLock::UnmarkMainWindow()
{
    if (m_pMainWindow)
        m_pMainWindow->Unlock();
    m_pMainWindow.reset();
}
