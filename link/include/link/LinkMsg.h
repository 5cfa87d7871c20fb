#pragma once

#include "common/Instance.h"
#include "link/BoxInfo.h"
#include "link/RespCode.h"
#include "win/WinTypes.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

class LinkEvent;

// One device command. The value is the index of the command's row in the protocol table.
enum MsgType : std::int32_t {
    MSG_TEST = 0,
    MSG_BAUD = 1,
    MSG_BENABLE = 2,
    MSG_BUSE = 3,
    MSG_BWRITE = 4,
    MSG_CANCEL = 5,
    MSG_EREAD = 6,
    MSG_EWRITE = 7,
    MSG_GETBNAME = 8,
    MSG_GETLEV = 9,
    MSG_GETMODE = 10,
    MSG_GETMTYPE = 11,
    MSG_GETSTAT = 12,
    MSG_INFO = 13,
    MSG_LOAD = 14,
    MSG_MCONFID = 15,
    MSG_MDIS = 16,
    MSG_MREAD = 17,
    MSG_MRUN = 18,
    MSG_MSETUP = 19,
    MSG_MSTATUS = 20,
    MSG_MUTE = 21,
    MSG_MWRITE = 22,
    MSG_PREAD = 23,
    MSG_PWRITE = 24,
    MSG_RESET = 25,
    MSG_SAVE = 26,
    MSG_SETMODE = 27,
    MSG_SIGAIN = 28,
    MSG_SOVOL = 29,
    MSG_SAVESET = 30,
    MSG_SETDELAY = 31,
    MSG_SETDELAY_ALL = 32,
    MSG_GETDELAY = 33,
};

// Element type of a payload; doubles travel as 32-bit floats.
enum DataType : std::int32_t {
    DT_INT16 = 0,
    DT_INT32 = 1,
    DT_FLOAT = 2,
    DT_DOUBLE = 3,
    DT_NONE = 4,
};

// Reply kinds, in the fixed order of the reply keyword table.
enum ReplyKind : std::int32_t {
    RK_OK = 0,
    RK_FAIL = 1,
    RK_BNAME = 2,
    RK_INFO = 3,
    RK_EDATA = 4,
    RK_LEV = 5,
    RK_MODE = 6,
    RK_MTYPE = 7,
    RK_MSTAT = 8,
    RK_SNR = 9,
    RK_STAT = 10,
    RK_DELAY = 11,
    RK_NONE = 12,
};

// What the caller's payload buffer is, beyond its numeric DataType.
enum class PayloadKind : std::int32_t { None, Numbers, BoxInfo, Assert, Text };

// The device's assert record (14 words, 56 bytes).
struct _E2ASSERT
{
    DWORD adwPCStack[3];
    DWORD adwExtra[2];
    DWORD adwCStack[6];
    // Bits 0-23 address, 24-28 overlay page, 29 processor flag; bits 30-31 are the caller's.
    DWORD adwOvlStack[3];
};
static_assert(sizeof(_E2ASSERT) == 56);

// One parametric-equaliser point as the EEPROM keeps it.
struct _PARAMETRICDATAV1
{
    float fFrequency;     // Hz; 0 marks an empty point
    DWORD dwCoefficients; // gain factor in the low half, bandwidth term in the high half
};
static_assert(sizeof(_PARAMETRICDATAV1) == 8);

// The link's cached device description.
struct sLinkCache
{
    CBoxInfo BoxInfo;
    DWORD dwUnused = 0xFFFF;
};

inline constexpr int kMaxReplyItems = 64;
inline constexpr std::size_t kTxBufSize = 256;
inline constexpr std::size_t kRxBufSize = 600;
// Longest reply text kept; a longer one is refused as invalid.
inline constexpr std::size_t kMaxReplyLength = kRxBufSize - 1;
inline constexpr int kBankNameBytes = 256;
inline constexpr int kLevelCount = 17;
inline constexpr int kDelayCount = 6;
inline constexpr int kAssertItemCount = 14;

// The text that a device's information reply must begin with (compared upper-cased).
inline constexpr char kMakerIdentity[] = "TAVO KWT";

// One transaction: what is sent, what is accepted back, and the caller's buffer. Copies copy
// every field; the buffer stays the caller's.
struct sMsgItems
{
    MsgType eType = MSG_TEST;
    std::int32_t anArgs[8] = {};
    std::int32_t nArgCount = 0;
    std::int32_t anRespKinds[2] = {RK_OK, RK_FAIL};
    std::int32_t nRespKindCount = 2;
    std::int32_t nTimeoutMs = 1000;
    std::int32_t nXmdmDir = -1; // -1 none, 0 the device sends, 1 the link sends
    std::int32_t nElementSize = 4;
    std::int32_t nCount = -1;
    std::int32_t bXmodem = 0;
    DataType eDataType = DT_NONE;
    // The caller's buffer and how many elements (bytes for text) it holds.
    void* pData = nullptr;
    PayloadKind ePayload = PayloadKind::None;
    std::int32_t nCapacity = 0;
    char szTxBuf[kTxBufSize] = {};
    char szRxBuf[kRxBufSize] = {};
    std::int32_t bRxOverlong = 0;
    RespCode nResult = RC_NOT_SENT;
    std::string strExpectedTx;
    std::string strExampleRx;
};

// A device request: filled by its user, carried out by the link thread, then completed.
// Deleted only by its last Release.
class CLinkMsg : public CInstance
{
public:
    CLinkMsg();
    CLinkMsg(const CLinkMsg&) = delete;
    CLinkMsg& operator=(const CLinkMsg&) = delete;

    void InitMsg(MsgType type);

    void SetMsgData(MsgType type, CBoxInfo* info);
    void SetMsgData(MsgType type, int a, int b, char* text, int capacity = kBankNameBytes);
    void SetMsgData(MsgType type, int a, int b, int c, int d);
    void SetMsgData(MsgType type, int a, int b, int c, int d, int e);
    void SetMsgData(MsgType type, int a, int b, int c, int d, int e, int f, int g);
    void SetMsgData(MsgType type, int a, int b, int c, int d, short* data, int count);
    void SetMsgData(MsgType type, int a, int b, int c, int d, int* data, int count);
    void SetMsgData(MsgType type, int a, int b, int c, int d, float* data, int count);
    void SetMsgData(MsgType type, int a, int b, int c, int d, double* data, int count);
    void SetMsgData(MsgType type, int a, int b, int c, int d, int e, float* data, int count);
    void SetMsgData(MsgType type, int a, int b, int c, int d, int e, double* data, int count);
    void SetMsgData(MsgType type, _E2ASSERT* record);

    void SetMsgDataPtr(void* data, int count, DataType type);
    void SetMsgItems(int count, int w1 = 0, int w2 = 0, int w3 = 0, int w4 = 0, int w5 = 0,
                     int w6 = 0, int w7 = 0);
    void GenItemsString(int n);
    // Builds the command line; 0 when it cannot be built.
    int GenerateTxBuf();
    int IsMsgCompatible(const sLinkCache& cache) const;

    // Stores a received reply; one longer than kMaxReplyLength is kept cut and refused.
    void SetRxText(std::string_view reply);
    int GetRespItems(std::array<std::string, kMaxReplyItems>& items, int* kind) const;
    // Decodes the reply into the result and, bounded by its size, the caller's buffer.
    void ProcessResponse(const sLinkCache* cache);
    // What the last reply decoded to, one 32-bit word per value (float bit patterns; a bank
    // name as its 64 words); empty when the reply carried no values.
    const std::vector<std::uint32_t>& GetReplyWords() const { return m_anReplyWords; }

    // The bulk payload as it goes on the wire: each element least significant byte first,
    // doubles as 32-bit floats. Empty when the message has no numeric payload.
    std::vector<BYTE> GetBulkBytes() const;
    // Stores received wire bytes into the caller's buffer, as many elements as it holds.
    void PutBulkBytes(const std::vector<BYTE>& bytes);
    // Detaches the caller's buffer: a caller that stopped waiting is never written to later.
    void Abandon();

    void CreateLinkMsgEvent();
    void SetLinkMsgEvent();
    // 1 when the message completed within the bound (or has no event), 0 on time-out.
    int WaitForLinkMsgEvent(DWORD timeoutMs);
    int IsMsgProcessed() const { return m_bProcessed.load(); }
    void ResetMsgProcessed() { m_bProcessed = 0; }
    void SetMsgInQueue(int inQueue) { m_bInQueue = inQueue; }
    int IsMsgInQueue() const { return m_bInQueue.load(); }
    sMsgItems& GetMsgItems() { return m_Items; }
    const sMsgItems& GetMsgItems() const { return m_Items; }

    void SetExpectedTx(const std::string& text) { m_Items.strExpectedTx = text; }
    void SetExampleRx(const std::string& text) { m_Items.strExampleRx = text; }
    void Debug(const std::string& tx, const std::string& rx);

    // The identity text accepted besides kMakerIdentity; empty when none is registered.
    static void SetAdditionalIdentity(const std::string& identity);
    static std::string GetAdditionalIdentity();

private:
    ~CLinkMsg() override;

    using Items = std::array<std::string, kMaxReplyItems>;
    void ResetTransaction(MsgType type);
    void SetPayload(void* data, PayloadKind kind, DataType type, int count);
    RespCode ProcessFail(const Items& items, int count, const CBoxInfo& cache);
    RespCode ProcessBName(const Items& items, int count);
    RespCode ProcessInfo(const Items& items, int count);
    RespCode ProcessEData(const Items& items, int count);
    RespCode ProcessAssertInfo(const Items& items, int count);
    RespCode ProcessLevel(const Items& items, int count);
    RespCode ProcessMode(const Items& items, int count, std::string_view keyword);
    RespCode ProcessMType(const Items& items, int count, std::string_view keyword, int digits);
    RespCode ProcessSNR(const Items& items, int count);
    RespCode ProcessDelay(const Items& items, int count);
    void CopyOutWords(int count);

    sMsgItems m_Items;
    std::vector<std::uint32_t> m_anReplyWords;
    std::unique_ptr<LinkEvent> m_pEvent;
    // Held while the caller's buffer is read or written by the link thread.
    mutable std::mutex m_csPayload;
    std::atomic<int> m_bProcessed{1};
    std::atomic<int> m_bInQueue{0};
};

// The debug-window text of a received reply: "<RX>" and the reply, and for a "FAIL" reply
// the text of its code in parentheses.
std::string RxDebugLine(std::string_view reply);
