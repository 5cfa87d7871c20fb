#include "shell/Thread.h"

#include "shell/ThreadRegistry.h"

#include <cstdio>

namespace {

// Guards the counts, flags, command, progress and notification lists of every worker.
CCriticalSection& ThreadStateLock()
{
    static CCriticalSection lock;
    return lock;
}

std::atomic<DWORD> g_nProgressPause{200};

} // namespace

CThread::CThread(std::string name) : m_strName(std::move(name)) {}

CThread::~CThread() = default;

std::int32_t CThread::AddRef()
{
    CSingleLock lock(&ThreadStateLock(), TRUE);
    return CInstance::AddRef();
}

std::int32_t CThread::Release()
{
    CSingleLock lock(&ThreadStateLock(), TRUE);
    return CInstance::Release();
}

BOOL CThread::Start(int priority)
{
    std::shared_ptr<CWinThread> thread;
    {
        CSingleLock lock(&ThreadStateLock(), TRUE);
        if (m_pThread)
            return FALSE;
        m_nCancel.store(0);
        m_nProgress = 0;
        thread = CWinThread::Begin(
            m_strName, [this] { return ThreadProcedure(); }, CREATE_SUSPENDED, priority);
        if (!thread)
            return FALSE;
        m_pThread = thread;
    }
    // The running thread's reference is taken before it runs: a pass that ends at once must not
    // release the owner's reference.
    AddRef();
    thread->ResumeThread();
    return TRUE;
}

DWORD CThread::ThreadProcedure()
{
    std::shared_ptr<CWinThread> self;
    {
        CSingleLock lock(&ThreadStateLock(), TRUE);
        self = m_pThread;
    }
    CThreadRegistry& registry = GetThreadRegistry();
    registry.RegisterThread(m_strName, self, [this] { Stop(TRUE); });
    StartupGate().Wait(INFINITE);
    try {
        Run();
    } catch (...) {
        try {
            OnError(std::current_exception());
        } catch (...) {
        }
    }
    {
        CSingleLock lock(&ThreadStateLock(), TRUE);
        if (m_nBusy)
            PostToMainWnd(ID_WORKER_IDLE, kMainWindowTarget);
        m_nBusy = 0;
        m_pThread.reset();
    }
    registry.ClearStopRequest();
    Release(); // may delete this object
    registry.UnregisterThread();
    return 0;
}

BOOL CThread::IsRunning() const
{
    CSingleLock lock(&ThreadStateLock(), TRUE);
    return m_pThread != nullptr;
}

void CThread::Cancel()
{
    // Written before the wake-up, so a woken worker always sees it.
    m_nCancel.store(1);
    m_wakeEvent.SetEvent();
}

void CThread::Stop(BOOL cancelToo)
{
    CSingleLock lock(&ThreadStateLock(), TRUE);
    m_nStop = 1;
    if (cancelToo)
        m_nCancel.store(1);
    m_wakeEvent.SetEvent();
}

int CThread::IsStopped() const
{
    CSingleLock lock(&ThreadStateLock(), TRUE);
    return m_nStop;
}

UINT CThread::SetCommand(UINT command)
{
    CSingleLock lock(&ThreadStateLock(), TRUE);
    const UINT previous = m_nCommand;
    m_nCommand = command;
    m_wakeEvent.SetEvent();
    return previous;
}

UINT CThread::GetCommand() const
{
    CSingleLock lock(&ThreadStateLock(), TRUE);
    return m_nCommand;
}

int CThread::GetStage() const
{
    CSingleLock lock(&ThreadStateLock(), TRUE);
    return m_nStage;
}

void CThread::SetProgress(int stage, int percent)
{
    {
        CSingleLock lock(&ThreadStateLock(), TRUE);
        m_nStage = stage;
        m_nProgress = percent;
    }
    // The throttle pauses this worker only, never the others behind the shared lock.
    Sleep(g_nProgressPause.load());
}

void CThread::SetProgressPause(DWORD milliseconds)
{
    g_nProgressPause.store(milliseconds);
}

int CThread::GetProgress()
{
    CSingleLock lock(&ThreadStateLock(), TRUE);
    return m_nProgress;
}

int CThread::GetStageCount()
{
    return 0;
}

std::string CThread::GetStageText(int stage)
{
    if (stage == -100)
        stage = GetStage();
    char text[32];
    std::snprintf(text, sizeof text, "State %d", stage);
    return text;
}

BOOL CThread::WaitForWake(DWORD timeoutMs)
{
    return m_wakeEvent.Wait(timeoutMs) == WAIT_OBJECT_0;
}

void CThread::SetBusy(BOOL busy)
{
    CSingleLock lock(&ThreadStateLock(), TRUE);
    if (!m_nBusy && busy)
        PostToMainWnd(ID_WORKER_BUSY, kMainWindowTarget);
    else if (m_nBusy && !busy)
        PostToMainWnd(ID_WORKER_IDLE, kMainWindowTarget);
    m_nBusy = busy;
}

BOOL CThread::IsBusy() const
{
    CSingleLock lock(&ThreadStateLock(), TRUE);
    return m_nBusy && !m_nCancel.load();
}

void CThread::AddNotify(UINT id)
{
    CSingleLock lock(&ThreadStateLock(), TRUE);
    m_notifies.push_back(id);
}

void CThread::PostNotifies(CommandTargetId target)
{
    CSingleLock lock(&ThreadStateLock(), TRUE);
    if (target != kNoTarget)
        for (const UINT id : m_notifies)
            PostToMainWnd(id, target);
    m_notifies.clear();
}
