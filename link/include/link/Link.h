#pragma once

#include "common/Instance.h"
#include "common/InstancePtr.h"
#include "link/LinkMsg.h"
#include "link/RespCode.h"
#include "win/WinTypes.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

enum LinkInfoCode : std::int32_t {
    LI_OK = 0,
    LI_PORT_ERROR = 1,
    LI_RX_TIMEOUT = 2,
    LI_RX_FAILED = 4,
};

enum LinkState : std::int32_t {
    LS_OPEN_PORT = 0,
    LS_RUNNING = 1,
    LS_XMODEM = 2,
    LS_RECOVERY = 3,
};

enum XmdmError : std::int32_t {
    XE_NONE = 0,
    XE_HEADER_TIMEOUT = 1,
    XE_TOO_MANY_RETRIES = 2,
    XE_REMOTE_CANCEL = 3,
    XE_DATA_TIMEOUT = 5,
    XE_BAD_COMPLEMENT = 6,
    XE_SEQUENCE = 7,
    XE_CRC = 8,
    XE_TIMEOUT = 9,
    XE_NAK = 11,
    XE_EOT_NAK = 12,
    XE_USER_CANCEL = 13,
    // The transfer ended (or never started) before all its bytes moved.
    XE_INCOMPLETE = 14,
};

// The link state snapshot handed to the program.
struct sLinkInfo
{
    std::int32_t nLinkInfo = LI_OK;
    std::int32_t nState = LS_OPEN_PORT;
    std::int32_t nBaudRate = 0;
    std::int32_t nBytesSent = 0;
    std::int32_t nBytesReceived = 0;
    std::int32_t nXmdmBytesDone = 0;
    std::int32_t nXmdmBytesTotal = 0;
    std::int32_t nXmdmRetries = 0;
    std::int32_t nXmdmTotalRetries = 0;
    std::int32_t nXmdmError = XE_NONE;
    std::int32_t nXmdmProgress = 0;
    std::int32_t nLinkKind = 0;
};

// Every pause and time-out of the link, in milliseconds. The defaults are the device's; tests
// shorten them. A reply time-out of 0 means each command's own.
struct sLinkTimings
{
    DWORD nPassPauseMs = 100;
    DWORD nCancelPauseMs = 50;
    DWORD nInfoFailPauseMs = 1200;
    DWORD nReplyTimeoutMs = 0;
    DWORD nWriteBaseMs = 500;
    DWORD nXmdmReceiveMs = 2000;
    DWORD nXmdmSendMs = 20000;
    DWORD nPortLockMs = 10000;
    DWORD nSendWaitMs = 120000;
    DWORD nShutdownMs = 10000;
    DWORD nCancelWaitMs = 30000;
};

// The device link: one link thread per process, which alone talks to the device, serves a
// queue of messages, identifies the device and recovers a silent link. Transports derive from
// it and implement the port operations.
class CLink : public CInstance
{
public:
    CLink(const CLink&) = delete;
    CLink& operator=(const CLink&) = delete;

    std::int32_t AddRef() override;
    // Releasing the last outside reference stops the link thread: the queue is completed
    // with -29 and the port closed, within a bounded wait.
    std::int32_t Release() override;

    // Queues the message and returns; a line that cannot be built completes it with -28.
    void Post(CLinkMsg* msg, int createEvent);
    // Queues the message and waits, at most nSendWaitMs, for its result.
    RespCode Send(CLinkMsg* msg);

    void GetLinkInfo(sLinkInfo& info) const;
    // Why the port could not be opened the last time it was tried, in words for the user;
    // empty once it opened.
    std::string GetPortProblem() const;
    sLinkCache GetSafeCache() const;
    static void AddHardwareSupport(const std::string& identity);
    // Asks a running transfer to stop and waits until it has.
    int ExtCancelXmodem();

    static void SetTimings(const sLinkTimings& timings);
    static sLinkTimings GetTimings();
    // True while the process's link thread runs.
    static bool IsLinkThreadRunning();

    static constexpr const char* kPortLockName = "TAVO.CORVEL.SerialPortLock";

    // The serial port by device path ("/dev/ttyUSB0"); empty takes the first serial device
    // found. The program sets both before it creates the link.
    static std::string ms_strPortName;
    // RTS/CTS handshake on the serial port.
    static int ms_bUseHWFlowCtrl;

protected:
    CLink();
    ~CLink() override;

    // Derived constructors call Construct last; derived destructors call Destruct.
    void Construct(int linkKind);
    void Destruct();

    virtual void ChangeBaudRate() = 0;
    virtual void ChangePortSettings() = 0;
    virtual void CloseSerialPort() = 0;
    virtual int OpenSerialPort() = 0;
    virtual int Purge() = 0;
    // 0 a byte was read, WAIT_TIMEOUT time-out, 259 failure.
    virtual DWORD RxChar(char* byte, DWORD* count, DWORD timeoutMs) = 0;
    // Writes the whole buffer within the time-out; 1 on success.
    virtual int WritePort(const char* data, int size, DWORD timeoutMs) = 0;
    virtual DWORD TxData(const char* data, int size);
    // Reads at most maxLen bytes into a buffer of maxLen + 1; in line mode up to the second
    // line feed, which is not kept. -1 time-out, -2 failure, else the count.
    virtual int RxData(char* buffer, int maxLen, int timeoutMs, int lineMode);
    // After an over-long reply: what is left of it must not reach the next one. A purge here;
    // a transport whose rest may still be on its way reads it away first.
    virtual void DropRestOfReply() { Purge(); }

    void AddToQueue(TInstancePtr<CLinkMsg> msg);
    void EmptyQueue();
    int SendInternalCmd(CLinkMsg* msg);
    // The last outside reference has gone, or the process exits.
    bool IsStopping() const;
    void CheckExitThread() const;
    void ResetByteCounters();
    void SetLinkInfoCode(std::int32_t code);
    // Set by the transports' OpenSerialPort on the link thread.
    void SetPortProblem(std::string problem);

private:
    unsigned ThreadProc();
    void ProcessQueue();
    // TxData of the message's line, shown in the debug window first.
    DWORD DebugTxData(const sMsgItems& items);
    void LinkRecovery();
    void InitXmodem();
    int Xmodem(CLinkMsg* msg);
    int XmodemReceive(CLinkMsg* msg);
    int XmodemSend(CLinkMsg* msg);
    // Where one transfer stands, in either direction.
    struct XmodemRun;
    bool XmodemContinues(XmodemRun& run);
    void XmodemGiveUp(XmodemRun& run, std::int32_t error);
    bool XmodemRetry(XmodemRun& run);
    void XmodemRemoteCancel(XmodemRun& run);
    int XmodemFinish(const XmodemRun& run, bool complete, CLinkMsg* msg,
                     const std::vector<BYTE>* received);
    void XmodemAbort(std::int32_t error);
    void CancelXmodem();
    int ReadControl(BYTE* byte, DWORD timeoutMs);
    void SendControl(BYTE byte);
    void ShutDownThread();

    std::atomic<int> m_bStop{0};
    mutable std::mutex m_problemMutex;
    std::string m_strPortProblem;
};
