#include "shell/Thread.h"

#include "shell/RindleCalls.h"
#include "shell/ThreadRegistry.h"

#include "arraymath/MklException.h"
#include "mfc/Exception.h"

#include <numrt/Error.h>

#include <cstdio>

#include <malloc.h>

namespace {

// Guards the flags, command, error text and notification lists of every worker. The innermost
// lock: no other lock is taken while it is held.
CCriticalSection& ThreadStateLock()
{
    static CCriticalSection lock;
    return lock;
}

std::atomic<DWORD> g_nProgressPause{200};

} // namespace

CThread::CThread(std::string name) : m_strName(std::move(name)) {}

CThread::~CThread() = default;

// The counts are atomic. Not under the state lock: the last release runs the destructor, which
// takes the numerical lock, and a running worker takes the state lock under the numerical lock.
std::int32_t CThread::AddRef()
{
    return CInstance::AddRef();
}

std::int32_t CThread::Release()
{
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
    bool wasBusy;
    {
        CSingleLock lock(&ThreadStateLock(), TRUE);
        wasBusy = m_nBusy != 0;
        m_nBusy = 0;
        m_pThread.reset();
    }
    if (wasBusy)
        PostToMainWnd(ID_WORKER_IDLE, kMainWindowTarget);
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

void CThread::ClearCancel()
{
    m_nCancel.store(0);
}

void CThread::Cancel()
{
    {
        // A cancelled request is dropped: kept, it would still be current once the worker has
        // taken the cancel, and no request could start again.
        CSingleLock lock(&ThreadStateLock(), TRUE);
        const int command = m_nCommand.load();
        if (command >= 0 && IsRunToEnd(command))
            m_nCommand.store(m_nResume);
    }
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

UINT CThread::SetCommand(UINT value)
{
    const int command = static_cast<int>(value);
    CSingleLock lock(&ThreadStateLock(), TRUE);
    const int previous = m_nCommand.load();
    if (previous == kStopCommand)
        return static_cast<UINT>(previous);
    const bool request = command >= 0 && IsRunToEnd(command);
    const bool running = previous >= 0 && IsRunToEnd(previous);
    if (command < 0) {
        m_nCommand.store(command);
    } else if (running && !request) {
        // A request is not interrupted: the command waits for its end.
        m_nResume = command;
    } else if (running) {
        m_nCommand.store(command);
    } else if (request) {
        m_nCommand.store(command);
        m_nStage.store(0);
        m_nResume = previous;
    } else {
        m_nCommand.store(command);
        m_nResume = command;
    }
    m_wakeEvent.SetEvent();
    return static_cast<UINT>(previous);
}

int CThread::GetCommandToResume() const
{
    CSingleLock lock(&ThreadStateLock(), TRUE);
    return m_nResume;
}

BOOL CThread::IsRunToEndPending() const
{
    const int command = m_nCommand.load();
    return command >= 0 && IsRunToEnd(command) && !m_nCancel.load();
}

bool CThread::IsRunToEnd(int) const
{
    return false;
}

BOOL CThread::EndRunToEnd(int command)
{
    CSingleLock lock(&ThreadStateLock(), TRUE);
    if (m_nCommand.load() != command)
        return FALSE;
    m_nCommand.store(m_nResume);
    return TRUE;
}

void CThread::IdleCommand()
{
    CSingleLock lock(&ThreadStateLock(), TRUE);
    if (m_nCommand.load() >= 0)
        m_nCommand.store(0);
}

void CThread::Wake()
{
    m_wakeEvent.SetEvent();
}

int CThread::GetStage() const
{
    return GetStageNumber();
}

void CThread::StoreProgress(int stage, int percent)
{
    m_nStage.store(stage);
    m_nProgress.store(percent);
}

void CThread::SetProgress(int stage, int percent)
{
    StoreProgress(stage, percent);
    // The throttle pauses this worker only, never the others behind the shared lock.
    Sleep(g_nProgressPause.load());
}

void CThread::SetProgressPause(DWORD milliseconds)
{
    g_nProgressPause.store(milliseconds);
}

int CThread::GetProgress()
{
    return m_nProgress.load();
}

std::string CThread::GetErrorText() const
{
    CSingleLock lock(&ThreadStateLock(), TRUE);
    return m_strError;
}

void CThread::SetErrorText(std::string text)
{
    CSingleLock lock(&ThreadStateLock(), TRUE);
    m_strError = std::move(text);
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
    UINT post = 0;
    {
        CSingleLock lock(&ThreadStateLock(), TRUE);
        if (!m_nBusy && busy)
            post = ID_WORKER_BUSY;
        else if (m_nBusy && !busy)
            post = ID_WORKER_IDLE;
        m_nBusy = busy;
    }
    // A job's arrays leave the heap full of free holes that the C library keeps mapped; the
    // end of a job is the time to hand their pages back.
    if (post == ID_WORKER_IDLE)
        malloc_trim(0);
    // Only the worker's own thread changes its busy flag, so its posts keep their order.
    if (post)
        PostToMainWnd(post, kMainWindowTarget);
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
    std::vector<UINT> notifies;
    {
        CSingleLock lock(&ThreadStateLock(), TRUE);
        notifies.swap(m_notifies);
    }
    if (target != kNoTarget)
        for (const UINT id : notifies)
            PostToMainWnd(id, target);
}

void CThread::PostToOwner(UINT id)
{
    const CommandTargetId owner = GetOwner();
    if (owner != kNoTarget)
        PostToMainWnd(id, owner);
}

namespace {

StageErrorKind KindOf(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const numrt::Error&) {
        return kRunTimeError;
    } catch (const CMklException&) {
        return kArrayError;
    } catch (const CException&) {
        return kFileError;
    } catch (...) {
    }
    return kOtherError;
}

template <class... Args> std::string Formatted(const char* format, Args... args)
{
    const int length = std::snprintf(nullptr, 0, format, args...);
    if (length <= 0)
        return {};
    std::string text(static_cast<std::size_t>(length) + 1, '\0');
    std::snprintf(text.data(), text.size(), format, args...);
    text.pop_back();
    return text;
}

} // namespace

std::string CThread::StageErrorText(const StageError& error, std::exception_ptr exception)
{
    const StageErrorKind kind = KindOf(exception);
    const std::optional<std::string> known =
        (kind & error.known) ? ErrorTextOf(exception) : std::nullopt;
    if (!known || !error.format)
        return error.unknown ? error.unknown : "";
    const char* format =
        kind == kArrayError && error.arrayFormat ? error.arrayFormat : error.format;
    if (error.second)
        return Formatted(format, error.position, *error.second, known->c_str());
    if (error.position >= 0)
        return Formatted(format, error.position, known->c_str());
    return Formatted(format, known->c_str());
}

void CThread::FailStage(const StageError& error, std::exception_ptr exception)
{
    if (!(KindOf(exception) & error.caught))
        std::rethrow_exception(exception);
    if (error.format || error.unknown)
        ReportError(StageErrorText(error, exception));
}

void CThread::ReportError(const std::string& text)
{
    CSingleLock lock(&ThreadStateLock(), TRUE);
    if (m_strError.empty())
        m_strError = text;
}
