#include "link/Link.h"

#include "LinkStatics.h"
#include "link/LinkDebug.h"

#include "common/SorvanException.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>

namespace {

// Stops the link thread when the process exits, by a return from main or by exit() called
// anywhere (the window system's library calls it when its display goes away). Statics end in
// the reverse order of their making, so the statics that the thread uses are made before this
// object: they are still there while it waits for the thread.
class LinkExitStop
{
public:
    explicit LinkExitStop(LinkStatics& state) : m_state(state)
    {
        static_cast<void>(HasLinkDebugSink());
        static_cast<void>(CLinkMsg::GetAdditionalIdentity());
        CEvent probe(FALSE, FALSE); // the waits' own lock and condition
        probe.SetEvent();
        probe.Wait(0);
    }
    LinkExitStop(const LinkExitStop&) = delete;
    LinkExitStop& operator=(const LinkExitStop&) = delete;

    ~LinkExitStop()
    {
        m_state.exiting = true;
        std::shared_ptr<CWinThread> thread;
        {
            std::lock_guard<std::mutex> lock(m_state.threadMutex);
            thread = m_state.thread;
        }
        // A thread that never ran has nothing to stop.
        if (!thread || m_state.threadSuspended)
            return;
        m_state.msgReady.SetEvent();
        // Bounded as the last release is; a thread still running after it is left, with the
        // state, to the end of the process.
        DWORD boundMs = 0;
        {
            std::lock_guard<std::mutex> lock(m_state.timingsMutex);
            boundMs = m_state.timings.nShutdownMs;
        }
        if (!thread->Join(boundMs))
            return;
        // Let go of the ended thread, as the last link's end would.
        std::lock_guard<std::mutex> lock(m_state.threadMutex);
        if (m_state.thread == thread)
            m_state.thread.reset();
    }

private:
    LinkStatics& m_state;
};

} // namespace

LinkStatics& Statics()
{
    // Never destroyed: a link released by a destructor that runs after the exit stop still
    // finds its state.
    static LinkStatics* const state = new LinkStatics;
    static LinkExitStop exitStop(*state);
    return *state;
}

CMutex& PortLock()
{
    LinkStatics& s = Statics();
    std::lock_guard<std::mutex> lock(s.threadMutex);
    if (!s.portLock)
        s.portLock = std::make_unique<CMutex>(FALSE, CLink::kPortLockName);
    return *s.portLock;
}

sLinkTimings CurrentTimings()
{
    std::lock_guard<std::mutex> lock(Statics().timingsMutex);
    return Statics().timings;
}

sLinkInfo ReadLinkInfo()
{
    std::lock_guard<std::mutex> lock(Statics().infoMutex);
    return Statics().info;
}

namespace {

// A message that never reached the device: its line, or its type when no line was built.
std::string DiscardedLine(const sMsgItems& items)
{
    if (items.szTxBuf[0] != '\0')
        return std::string("DISCARDED ") + items.szTxBuf;
    return "DISCARDED message type " + std::to_string(items.eType);
}

constexpr int kRecoveryBaud = 115200;
constexpr int kEscalateAfter = 3;

} // namespace

std::string CLink::ms_strPortName;
int CLink::ms_bUseHWFlowCtrl = 1;

CLink::CLink() = default;

CLink::~CLink() = default;

void CLink::SetTimings(const sLinkTimings& timings)
{
    std::lock_guard<std::mutex> lock(Statics().timingsMutex);
    Statics().timings = timings;
}

sLinkTimings CLink::GetTimings()
{
    return CurrentTimings();
}

bool CLink::IsLinkThreadRunning()
{
    LinkStatics& s = Statics();
    std::lock_guard<std::mutex> lock(s.threadMutex);
    return s.thread && s.thread->IsRunning();
}

void CLink::Construct(int linkKind)
{
    LinkStatics& s = Statics();
    PortLock(); // made before the thread needs it
    {
        std::lock_guard<std::mutex> lock(s.threadMutex);
        if (++s.threadCount != 1)
            return;
    }
    s.msgReady.ResetEvent();
    UpdateLinkInfo([linkKind](sLinkInfo& info) {
        info = sLinkInfo{};
        info.nBaudRate = kRecoveryBaud;
        info.nLinkKind = linkKind;
    });
    s.ResetThreadState();
    // The thread holds a reference of its own until it ends. It is made suspended and runs
    // from the first outside reference (AddRef), when every constructor has finished: a
    // class derived from a transport is never called half built.
    CInstance::AddRef();
    std::lock_guard<std::mutex> lock(s.threadMutex);
    s.threadOwner = this;
    s.threadHoldsRef = true;
    s.thread = CWinThread::Begin(
        "CorvelLink",
        [this]() -> DWORD {
            const unsigned code = ThreadProc();
            {
                std::lock_guard<std::mutex> guard(Statics().threadMutex);
                Statics().threadHoldsRef = false;
            }
            Release();
            return code;
        },
        CREATE_SUSPENDED);
    s.threadSuspended = static_cast<bool>(s.thread);
    if (!s.thread) {
        s.threadHoldsRef = false;
        CInstance::Release();
    }
}

void CLink::Destruct()
{
    LinkStatics& s = Statics();
    std::lock_guard<std::mutex> lock(s.threadMutex);
    if (--s.threadCount == 0) {
        s.thread.reset();
        s.threadOwner = nullptr;
    }
}

std::int32_t CLink::AddRef()
{
    LinkStatics& s = Statics();
    std::lock_guard<std::mutex> lock(s.objectMutex);
    const std::int32_t count = CInstance::AddRef();
    if (s.threadSuspended) {
        std::lock_guard<std::mutex> guard(s.threadMutex);
        if (s.threadSuspended && s.threadOwner == this) {
            s.threadSuspended = false;
            s.thread->ResumeThread();
        }
    }
    return count;
}

std::int32_t CLink::Release()
{
    LinkStatics& s = Statics();
    std::unique_lock<std::mutex> lock(s.objectMutex);
    const std::int32_t count = GetRefCount();
    bool lastOutside = false;
    {
        std::lock_guard<std::mutex> guard(s.threadMutex);
        lastOutside = count == 2 && s.threadCount == 1 && s.threadHoldsRef &&
                      s.threadOwner == this && m_bStop == 0;
    }
    if (!lastOutside)
        return CInstance::Release();
    CInstance::Release();
    lock.unlock();
    ShutDownThread();
    return 1;
}

void CLink::ShutDownThread()
{
    LinkStatics& s = Statics();
    std::shared_ptr<CWinThread> thread;
    {
        std::lock_guard<std::mutex> guard(s.threadMutex);
        thread = s.thread;
    }
    m_bStop = 1;
    s.msgReady.SetEvent();
    // The thread checks the stop flag at least every slice of a read; if it still runs after
    // the bound it keeps its own reference and ends at its next check, never by force. The
    // object may be gone once the thread has ended, so nothing here touches it afterwards.
    if (thread)
        thread->Join(CurrentTimings().nShutdownMs);
}

bool CLink::IsStopping() const
{
    return m_bStop != 0 || Statics().exiting;
}

void CLink::CheckExitThread() const
{
    if (IsStopping())
        throw LinkTerminate{};
}

void CLink::ResetByteCounters()
{
    UpdateLinkInfo([](sLinkInfo& info) {
        info.nBytesSent = 0;
        info.nBytesReceived = 0;
    });
}

void CLink::SetLinkInfoCode(std::int32_t code)
{
    UpdateLinkInfo([code](sLinkInfo& info) { info.nLinkInfo = code; });
}

void CLink::Post(CLinkMsg* msg, int createEvent)
{
    if (msg == nullptr)
        throw CSorvanException(CSorvanException::kMissingObject);
    if (createEvent)
        msg->CreateLinkMsgEvent();
    if (!msg->GenerateTxBuf()) {
        msg->GetMsgItems().nResult = RC_PC_INVALID_PARAMETER;
        msg->SetLinkMsgEvent();
        return;
    }
    AddToQueue(msg);
}

RespCode CLink::Send(CLinkMsg* msg)
{
    if (msg == nullptr)
        throw CSorvanException(CSorvanException::kMissingObject);
    msg->CreateLinkMsgEvent();
    if (!msg->GenerateTxBuf()) {
        msg->GetMsgItems().nResult = RC_PC_INVALID_PARAMETER;
        msg->SetLinkMsgEvent();
        return RC_PC_INVALID_PARAMETER;
    }
    AddToQueue(msg);
    if (msg->WaitForLinkMsgEvent(CurrentTimings().nSendWaitMs))
        return msg->GetMsgItems().nResult;

    LinkStatics& s = Statics();
    CSingleLock lock(&s.queueLock, TRUE);
    if (msg->IsMsgProcessed())
        return msg->GetMsgItems().nResult;
    const auto it = std::find(s.queue.begin(), s.queue.end(), msg);
    if (it != s.queue.end() && msg != s.inTransaction) {
        s.queue.erase(it);
        msg->SetMsgInQueue(0);
        msg->GetMsgItems().nResult = RC_NOT_SENT;
        if (HasLinkDebugSink())
            PostLinkDebugLine(msg->GetMsgItems().eType, DiscardedLine(msg->GetMsgItems()),
                              kLinkDebugFailColour);
        msg->SetLinkMsgEvent();
        msg->Release();
        return RC_NOT_SENT;
    }
    // The device is still being waited for: the caller goes, and its buffer is never written.
    msg->Abandon();
    return RC_RESPONSE_TIMEOUT;
}

void CLink::AddToQueue(TInstancePtr<CLinkMsg> msg)
{
    LinkStatics& s = Statics();
    {
        CSingleLock lock(&s.queueLock, TRUE);
        msg->AddRef();
        msg->SetMsgInQueue(1);
        msg->ResetMsgProcessed();
        s.queue.push_back(msg.get());
    }
    s.msgReady.SetEvent();
}

void CLink::EmptyQueue()
{
    LinkStatics& s = Statics();
    CSingleLock lock(&s.queueLock, TRUE);
    while (!s.queue.empty()) {
        CLinkMsg* msg = s.queue.front();
        s.queue.pop_front();
        msg->SetMsgInQueue(0);
        msg->GetMsgItems().nResult = RC_NOT_SENT;
        if (HasLinkDebugSink())
            PostLinkDebugLine(msg->GetMsgItems().eType, DiscardedLine(msg->GetMsgItems()),
                              kLinkDebugFailColour);
        msg->SetLinkMsgEvent();
        msg->Release();
    }
}

int CLink::SendInternalCmd(CLinkMsg* msg)
{
    msg->ResetMsgProcessed();
    msg->CreateLinkMsgEvent();
    if (!msg->GenerateTxBuf())
        return 0;
    {
        LinkStatics& s = Statics();
        CSingleLock lock(&s.queueLock, TRUE);
        msg->AddRef();
        msg->SetMsgInQueue(1);
        s.queue.push_front(msg);
    }
    ProcessQueue();
    return msg->GetMsgItems().nResult == RC_OK ? 1 : 0;
}

void CLink::GetLinkInfo(sLinkInfo& info) const
{
    info = ReadLinkInfo();
}

std::string CLink::GetPortProblem() const
{
    std::lock_guard<std::mutex> lock(m_problemMutex);
    return m_strPortProblem;
}

void CLink::SetPortProblem(std::string problem)
{
    std::lock_guard<std::mutex> lock(m_problemMutex);
    m_strPortProblem = std::move(problem);
}

sLinkCache CLink::GetSafeCache() const
{
    std::lock_guard<std::mutex> lock(Statics().cacheLock);
    return Statics().cache;
}

void CLink::AddHardwareSupport(const std::string& identity)
{
    CLinkMsg::SetAdditionalIdentity(identity);
}

int CLink::ExtCancelXmodem()
{
    if (ReadLinkInfo().nState != LS_XMODEM)
        return 0;
    Statics().cancelRequest = 1;
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::milliseconds(CurrentTimings().nCancelWaitMs);
    while (ReadLinkInfo().nState == LS_XMODEM && std::chrono::steady_clock::now() < deadline)
        Sleep(10);
    return 0;
}

DWORD CLink::TxData(const char* data, int size)
{
    const DWORD timeout =
        2u * static_cast<DWORD>(std::max(size, 0)) + CurrentTimings().nWriteBaseMs;
    if (!WritePort(data, size, timeout))
        return 0;
    UpdateLinkInfo([size](sLinkInfo& info) { info.nBytesSent += size; });
    return 1;
}

int CLink::RxData(char* buffer, int maxLen, int timeoutMs, int lineMode)
{
    maxLen = std::max(maxLen, 0);
    std::memset(buffer, ' ', static_cast<std::size_t>(maxLen));
    constexpr DWORD kSliceMs = 20;
    int count = 0;
    int lineFeeds = 0;
    while (count < maxLen) {
        CheckExitThread();
        char byte = 0;
        DWORD got = 0;
        DWORD result = WAIT_TIMEOUT;
        // The time-out is per character; it is waited in slices so that a stop is seen soon.
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                                  deadline - std::chrono::steady_clock::now())
                                  .count();
            const DWORD slice = static_cast<DWORD>(std::clamp<long long>(left, 0, kSliceMs));
            result = RxChar(&byte, &got, slice);
            if (result != WAIT_TIMEOUT || left <= 0)
                break;
            CheckExitThread();
        }
        if (result == WAIT_TIMEOUT) {
            if (lineMode)
                SetLinkInfoCode(LI_RX_TIMEOUT);
            Purge();
            buffer[0] = '\0';
            return -1;
        }
        if (result != 0) {
            SetLinkInfoCode(LI_RX_FAILED);
            buffer[0] = '\0';
            return -2;
        }
        if (lineMode && byte == '\n' && ++lineFeeds == 2)
            break;
        buffer[count++] = byte;
    }
    UpdateLinkInfo([count](sLinkInfo& info) { info.nBytesReceived += count; });
    buffer[count] = '\0';
    return count;
}

unsigned CLink::ThreadProc()
{
    LinkStatics& s = Statics();
    try {
        for (;;) {
            if (IsStopping()) {
                EmptyQueue();
                break;
            }
            const sLinkTimings timings = CurrentTimings();
            switch (ReadLinkInfo().nState) {
            case LS_OPEN_PORT:
                CheckExitThread();
                Sleep(timings.nPassPauseMs);
                CheckExitThread();
                if (OpenSerialPort()) {
                    PostLinkDebugLine(0, "LINK_INIT\n", kLinkDebugRxColour);
                    UpdateLinkInfo([](sLinkInfo& info) {
                        info.nState = LS_RECOVERY;
                        info.nLinkInfo = LI_OK;
                    });
                } else {
                    SetLinkInfoCode(LI_PORT_ERROR);
                }
                break;
            case LS_RUNNING: {
                // Bounded so that a lost wake-up costs one slice, never a hang.
                s.msgReady.Wait(250);
                {
                    CSingleLock lock(&s.queueLock, TRUE);
                    if (s.queue.size() <= 1)
                        s.msgReady.ResetEvent();
                }
                CheckExitThread();
                ProcessQueue();
                // A transaction that already chose to reopen the port (an unanswered Reset,
                // the third transmit time-out) keeps that choice.
                UpdateLinkInfo([](sLinkInfo& info) {
                    if (info.nState != LS_RUNNING)
                        return;
                    if (info.nLinkInfo == LI_RX_TIMEOUT || info.nLinkInfo == 3)
                        info.nState = LS_RECOVERY;
                    else if (info.nLinkInfo == LI_RX_FAILED)
                        info.nState = LS_OPEN_PORT;
                });
                break;
            }
            case LS_RECOVERY:
                Sleep(timings.nPassPauseMs);
                CheckExitThread();
                LinkRecovery();
                break;
            default:
                break;
            }
            if (ReadLinkInfo().nState == LS_XMODEM)
                UpdateLinkInfo([](sLinkInfo& info) { info.nState = LS_OPEN_PORT; });
        }
    } catch (...) {
        // The stop request, or a failure that ends the thread; the queue is completed below.
    }
    EmptyQueue();
    CloseSerialPort();
    return 1;
}

DWORD CLink::DebugTxData(const sMsgItems& items)
{
    // The line is built only while a window shows it.
    if (HasLinkDebugSink())
        PostLinkDebugLine(items.eType, std::string("<TX>") + items.szTxBuf, kLinkDebugTxColour);
    return TxData(items.szTxBuf, static_cast<int>(std::strlen(items.szTxBuf)));
}

void CLink::ProcessQueue()
{
    LinkStatics& s = Statics();
    TInstancePtr<CLinkMsg> msg;
    {
        CSingleLock lock(&s.queueLock, TRUE);
        if (s.queue.empty())
            return;
        msg = s.queue.front();
        s.inTransaction = msg.get();
    }
    struct TransactionEnd
    {
        ~TransactionEnd()
        {
            CSingleLock lock(&Statics().queueLock, TRUE);
            Statics().inTransaction = nullptr;
        }
    } transactionEnd;

    sMsgItems& items = msg->GetMsgItems();
    const sLinkTimings timings = CurrentTimings();
    {
        CSingleLock portLock(&PortLock());
        if (!portLock.Lock(timings.nPortLockMs)) {
            items.nResult = RC_RESPONSE_TIMEOUT;
        } else {
            const sLinkCache cache = GetSafeCache();
            if (!msg->IsMsgCompatible(cache)) {
                items.nResult = RC_NOT_EXECUTED;
            } else if (!DebugTxData(items)) {
                items.nResult = RC_RESPONSE_TIMEOUT;
                PostLinkDebugLine(items.eType, "TX TIMEOUT", kLinkDebugFailColour);
                if (++s.txTimeouts >= kEscalateAfter) {
                    s.txTimeouts = 0;
                    UpdateLinkInfo([](sLinkInfo& info) {
                        info.nLinkInfo = LI_RX_FAILED;
                        info.nState = LS_OPEN_PORT;
                    });
                }
            } else {
                char reply[kRxBufSize + 1];
                const int timeout = timings.nReplyTimeoutMs != 0
                                        ? static_cast<int>(timings.nReplyTimeoutMs)
                                        : items.nTimeoutMs;
                const int count = RxData(reply, static_cast<int>(kRxBufSize), timeout, 1);
                if (count < 1) {
                    items.nResult = RC_RESPONSE_TIMEOUT;
                    PostLinkDebugLine(items.eType, count == -1 ? "RX TIMEOUT" : "RX FAILED",
                                      kLinkDebugFailColour);
                } else {
                    msg->SetRxText(std::string_view(reply, static_cast<std::size_t>(count)));
                    if (HasLinkDebugSink())
                        PostLinkDebugLine(
                            items.eType,
                            RxDebugLine(std::string_view(reply, static_cast<std::size_t>(count))),
                            kLinkDebugRxColour);
                    // The rest of an over-long reply would garble the next one.
                    if (items.bRxOverlong)
                        DropRestOfReply();
                    msg->ProcessResponse(&cache);
                    if (items.nResult == RC_INVALID_RESPONSE &&
                        ++s.invalidReplies >= kEscalateAfter) {
                        s.invalidReplies = 0;
                        Purge();
                    }
                }
            }
        }
    }

    if (items.eType == MSG_BAUD)
        UpdateLinkInfo([&items](sLinkInfo& info) { info.nBaudRate = items.anArgs[0]; });
    if (items.eType == MSG_RESET && items.nResult == RC_RESPONSE_TIMEOUT)
        UpdateLinkInfo([](sLinkInfo& info) { info.nState = LS_OPEN_PORT; });

    {
        CSingleLock lock(&s.queueLock, TRUE);
        const auto it = std::find(s.queue.begin(), s.queue.end(), msg.get());
        if (it != s.queue.end()) {
            s.queue.erase(it);
            msg->SetMsgInQueue(0);
            msg->Release();
        }
    }

    if (items.bXmodem) {
        if (items.nResult == RC_OK) {
            InitXmodem();
            msg->SetLinkMsgEvent();
            // A failed phase sets -30 itself, before it leaves the transfer state.
            Xmodem(msg.get());
            // Published after the result, so a caller that sees 100 reads the final result.
            UpdateLinkInfo([](sLinkInfo& info) { info.nXmdmProgress = 100; });
        } else {
            // No phase follows a refused command: a caller polling the progress is not left
            // waiting, and the error says nothing moved.
            UpdateLinkInfo([&items](sLinkInfo& info) {
                info.nXmdmBytesDone = 0;
                info.nXmdmBytesTotal = items.nCount * items.nElementSize;
                info.nXmdmError = XE_INCOMPLETE;
                info.nXmdmProgress = 100;
            });
            msg->SetLinkMsgEvent();
        }
    } else {
        msg->SetLinkMsgEvent();
    }
}

void CLink::LinkRecovery()
{
    LinkStatics& s = Statics();
    const sLinkTimings timings = CurrentTimings();
    TInstancePtr<CLinkMsg> test(new CLinkMsg);
    test->InitMsg(MSG_TEST);
    EmptyQueue();
    PostLinkDebugLine(0, "LINK_RECOVERY\n", kLinkDebugRxColour);
    UpdateLinkInfo([](sLinkInfo& info) { info.nBaudRate = kRecoveryBaud; });
    ChangeBaudRate();

    if (!SendInternalCmd(test.get())) {
        ++s.recoveryFailures;
        CancelXmodem();
    } else {
        CBoxInfo info;
        TInstancePtr<CLinkMsg> identify(new CLinkMsg);
        identify->SetMsgData(MSG_INFO, &info);
        if (!SendInternalCmd(identify.get())) {
            ++s.recoveryFailures;
            CheckExitThread();
            Sleep(timings.nInfoFailPauseMs);
            CheckExitThread();
            Purge();
        } else {
            {
                std::lock_guard<std::mutex> lock(s.cacheLock);
                s.cache.BoxInfo = info;
            }
            UpdateLinkInfo([](sLinkInfo& linkInfo) {
                linkInfo.nLinkInfo = LI_OK;
                linkInfo.nState = LS_RUNNING;
            });
        }
    }
    if (s.recoveryFailures >= kEscalateAfter) {
        s.recoveryFailures = 0;
        UpdateLinkInfo([](sLinkInfo& info) { info.nState = LS_OPEN_PORT; });
    }
}
