/*
 * Builds the text command line for one device message and decodes the text reply into the caller's
 * buffer. A SetMsgData overload records the type, argument words and buffer in m_Items;
 * GenerateTxBuf then looks the type up in kRules, checks the buffer and writes the line. SetRxText
 * stores the reply, and ProcessResponse splits it, picks a decoder by keyword and leaves the
 * outcome in nResult and the raw words in m_anReplyWords. Commands with a bulk phase also pass
 * binary data through GetBulkBytes or PutBulkBytes. Reply decoding, bulk copies and Abandon share
 * m_csPayload, so the caller's buffer can be detached between them but not during one.
 */
#include "link/LinkMsg.h"

#include "LinkEvent.h"

#include <algorithm>
#include <bit>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace {

// What a command needs from the caller's buffer before its line can be built.
enum class Need {
    None,
    Bulk,    // a numeric buffer holding at least the elements the bulk phase moves
    Words,   // 32-bit integers
    Floats,  // 32-bit floats
    Text,    // a bank-name buffer
    BoxInfo, // a device description
    Eread,   // an assert record (first word -1) or words
};

// One row per message type. GenerateTxBuf indexes kRules directly with the type's value, so rows
// must stay in the order of the MSG_ constants.
struct CommandRule
{
    // Ends in a space when argument words follow, because GenItemsString appends them directly
    // behind it.
    const char* keyword;
    int timeoutMs;
    int replyKind; // RK_OK for commands answered by "OK"
    Need need;
    int xmodemDir; // -1 none, 0 receive, 1 send
    // An index into anArgs, read for rows with Need::Bulk or an XMODEM direction; -1 elsewhere.
    int countWord; // argument word holding the bulk element count
};

// clang-format off
constexpr CommandRule kRules[] = {
    /* MSG_TEST         */ {"",          1000,  RK_OK,    Need::None,    -1, -1},
    /* MSG_BAUD         */ {"Baud ",     1000,  RK_OK,    Need::None,    -1, -1},
    /* MSG_BENABLE      */ {"Benable ",  10000, RK_OK,    Need::None,    -1, -1},
    /* MSG_BUSE         */ {"Buse ",     1000,  RK_OK,    Need::None,    -1, -1},
    /* MSG_BWRITE       */ {"Bwrite ",   1000,  RK_OK,    Need::Bulk,     1,  2},
    /* MSG_CANCEL       */ {"Cancel",    1000,  RK_OK,    Need::None,    -1, -1},
    /* MSG_EREAD        */ {"Eread ",    1500,  RK_EDATA, Need::Eread,   -1, -1},
    /* MSG_EWRITE       */ {"Ewrite ",   1500,  RK_OK,    Need::None,    -1, -1},
    /* MSG_GETBNAME     */ {"Getbname ", 1000,  RK_BNAME, Need::Text,    -1, -1},
    /* MSG_GETLEV       */ {"Getlev ",   1000,  RK_LEV,   Need::Floats,  -1, -1},
    /* MSG_GETMODE      */ {"Getmode",   1000,  RK_MODE,  Need::Words,   -1, -1},
    /* MSG_GETMTYPE     */ {"Getmtype",  1000,  RK_MTYPE, Need::Words,   -1, -1},
    /* MSG_GETSTAT      */ {"Getstat",   1000,  RK_STAT,  Need::Words,   -1, -1},
    /* MSG_INFO         */ {"Info",      1000,  RK_INFO,  Need::BoxInfo, -1, -1},
    /* MSG_LOAD         */ {"Load ",     10000, RK_OK,    Need::None,    -1, -1},
    /* MSG_MCONFID      */ {"Mconfid ",  1000,  RK_SNR,   Need::Floats,  -1, -1},
    /* MSG_MDIS         */ {"Mdis",      1500,  RK_OK,    Need::None,    -1, -1},
    /* MSG_MREAD        */ {"Mread ",    1000,  RK_OK,    Need::Bulk,     0,  1},
    /* MSG_MRUN         */ {"Mrun",      1500,  RK_OK,    Need::None,    -1, -1},
    /* MSG_MSETUP       */ {"Msetup ",   10000, RK_OK,    Need::None,    -1, -1},
    /* MSG_MSTATUS      */ {"Mstatus",   1000,  RK_MSTAT, Need::Words,   -1, -1},
    /* MSG_MUTE         */ {"Mute ",     1000,  RK_OK,    Need::None,    -1, -1},
    /* MSG_MWRITE       */ {"Mwrite ",   1000,  RK_OK,    Need::Bulk,     1,  0},
    /* MSG_PREAD        */ {"Pread ",    1000,  RK_OK,    Need::Bulk,     0,  0},
    /* MSG_PWRITE       */ {"Pwrite ",   1000,  RK_OK,    Need::Bulk,     1,  0},
    /* MSG_RESET        */ {"Reset",     1000,  RK_OK,    Need::None,    -1, -1},
    /* MSG_SAVE         */ {"Save ",     10000, RK_OK,    Need::None,    -1, -1},
    /* MSG_SETMODE      */ {"Setmode ",  1000,  RK_OK,    Need::None,    -1, -1},
    /* MSG_SIGAIN       */ {"Sigain ",   1000,  RK_OK,    Need::None,    -1, -1},
    /* MSG_SOVOL        */ {"Sovol ",    1000,  RK_OK,    Need::None,    -1, -1},
    /* MSG_SAVESET      */ {"Saveset",   1500,  RK_OK,    Need::None,    -1, -1},
    /* MSG_SETDELAY     */ {"SetDelay ", 1000,  RK_OK,    Need::None,    -1, -1},
    /* MSG_SETDELAY_ALL */ {"SetDelay ", 1000,  RK_OK,    Need::None,    -1, -1},
    /* MSG_GETDELAY     */ {"GetDelay ", 1000,  RK_DELAY, Need::Words,   -1, -1},
};
// clang-format on
constexpr int kMsgTypeCount = static_cast<int>(sizeof kRules / sizeof kRules[0]);
// Catches a missing or extra row, but not two rows that have been swapped.
static_assert(kMsgTypeCount == MSG_GETDELAY + 1);

// Indexed by the RK_ reply kinds, so the order must match those constants. GetRespItems compares
// against upper-cased text, so the entries must be upper case too.
constexpr const char* kReplyKeywords[] = {"OK",    "FAIL=",  "BNAME=", "INFO=", "EDATA=", "LEV=",
                                          "MODE=", "MTYPE=", "MSTAT=", "SNR=",  "STAT=",  "DELAY="};

// A function-local static is built on first use, so it works even when called during another
// file's static initialisation.
std::mutex& IdentityMutex()
{
    static std::mutex mutex;
    return mutex;
}

// Returns a reference to the shared string, so IdentityMutex must be held for as long as the
// reference is used.
std::string& AdditionalIdentity()
{
    static std::string identity;
    return identity;
}

bool IsSpace(char c)
{
    // std::isspace is undefined for negative values other than EOF, which a plain char above 0x7F
    // can be.
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

// The result points into the same characters as the argument, so that storage must outlive it.
std::string_view Trim(std::string_view text)
{
    while (!text.empty() && IsSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsSpace(text.back()))
        text.remove_suffix(1);
    return text;
}

// Changes ASCII letters only and keeps the length, so positions found in the result are also valid
// in the original text.
std::string ToUpper(std::string_view text)
{
    std::string upper(text);
    for (char& c : upper)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return upper;
}

bool StartsWith(std::string_view text, std::string_view prefix)
{
    // substr clamps to the text's length, so a text shorter than the prefix compares unequal. An
    // empty prefix matches any text.
    return text.substr(0, prefix.size()) == prefix;
}

// An item's value after its keyword, or the item itself when it has none.
std::string AfterPrefix(const std::string& item, std::string_view prefix)
{
    return StartsWith(item, prefix) ? item.substr(prefix.size()) : item;
}

// Leaves *value untouched when the text does not parse.
bool ParseWord(const std::string& text, std::uint32_t* value, int digits = 8)
{
    unsigned parsed = 0;
    if (!StrToHex(text.c_str(), &parsed, digits))
        return false;
    *value = parsed;
    return true;
}

// The "%x" forms that MODE= and STAT= replies use: an optional "0x" and one to eight hex
// digits. Nothing may follow the number, so a garbled reply is not read as a value.
bool ParseLooseHex(std::string_view text, std::uint32_t* value)
{
    text = Trim(text);
    // A bare "0x" is not stripped because nothing would follow it; it then fails on the 'x' below.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'X' || text[1] == 'x'))
        text.remove_prefix(2);
    // Eight digits fill 32 bits exactly, so the shifts below cannot push out a digit.
    if (text.empty() || text.size() > 8)
        return false;
    std::uint32_t result = 0;
    for (char c : text) {
        int digit = -1;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        if (digit < 0)
            return false;
        result = (result << 4) | static_cast<std::uint32_t>(digit);
    }
    *value = result;
    return true;
}

} // namespace

CLinkMsg::CLinkMsg() = default;

// Defined where LinkEvent is a complete type, which the smart pointer in m_pEvent needs to delete
// it.
CLinkMsg::~CLinkMsg() = default;

// Puts the whole transaction back to its starting state, including the texts set by Debug, so
// Debug has to be called after the message is set up. The event and m_bProcessed are not touched.
// No lock is taken here, so no other thread may be working on the message.
void CLinkMsg::ResetTransaction(MsgType type)
{
    m_Items.eType = type;
    std::fill(std::begin(m_Items.anArgs), std::end(m_Items.anArgs), 0);
    m_Items.nArgCount = 0;
    m_Items.anRespKinds[0] = RK_OK;
    m_Items.anRespKinds[1] = RK_FAIL;
    m_Items.nRespKindCount = 2;
    m_Items.nTimeoutMs = 1000;
    m_Items.nXmdmDir = -1;
    m_Items.nElementSize = 4;
    m_Items.nCount = -1;
    m_Items.bXmodem = 0;
    m_Items.eDataType = DT_NONE;
    m_Items.pData = nullptr;
    m_Items.ePayload = PayloadKind::None;
    m_Items.nCapacity = 0;
    m_Items.szTxBuf[0] = '\0';
    m_Items.szRxBuf[0] = '\0';
    m_Items.bRxOverlong = 0;
    m_Items.nResult = RC_NOT_SENT;
    m_Items.strExpectedTx.clear();
    m_Items.strExampleRx.clear();
    m_anReplyWords.clear();
}

void CLinkMsg::InitMsg(MsgType type)
{
    ResetTransaction(type);
}

// Records the caller's buffer without copying it, so it must stay valid until the message is
// finished or Abandon is called. A null pointer becomes PayloadKind::None, which makes
// GenerateTxBuf refuse commands that need a buffer. The count is in elements, and a negative one
// gives a capacity of zero.
void CLinkMsg::SetPayload(void* data, PayloadKind kind, DataType type, int count)
{
    m_Items.pData = data;
    m_Items.ePayload = data != nullptr ? kind : PayloadKind::None;
    m_Items.eDataType = type;
    // Doubles count as four bytes because the bulk phase carries them as floats.
    m_Items.nElementSize = type == DT_INT16 ? 2 : 4;
    m_Items.nCount = count;
    m_Items.nCapacity = std::max(count, 0);
}

// The object is an input as well as an output: ProcessInfo starts from its present contents.
void CLinkMsg::SetMsgData(MsgType type, CBoxInfo* info)
{
    ResetTransaction(type);
    SetPayload(info, PayloadKind::BoxInfo, DT_NONE, -1);
}

void CLinkMsg::SetMsgData(MsgType type, int a, int b, char* text, int capacity)
{
    ResetTransaction(type);
    SetMsgItems(2, a, b);
    SetPayload(text, PayloadKind::Text, DT_NONE, -1);
    // Has to follow SetPayload, which has just set the capacity to zero from the count of -1. For
    // text the capacity is in bytes.
    m_Items.nCapacity = std::max(capacity, 0);
}

// Without a payload this suits only commands whose rule is Need::None; GenerateTxBuf returns 0 for
// the rest.
void CLinkMsg::SetMsgData(MsgType type, int a, int b, int c, int d)
{
    ResetTransaction(type);
    SetMsgItems(4, a, b, c, d);
}

void CLinkMsg::SetMsgData(MsgType type, int a, int b, int c, int d, int e)
{
    ResetTransaction(type);
    SetMsgItems(5, a, b, c, d, e);
}

// The recorded count of seven matters for MSG_MSETUP, which sends as many words as were given;
// other types work out their own number.
void CLinkMsg::SetMsgData(MsgType type, int a, int b, int c, int d, int e, int f, int g)
{
    ResetTransaction(type);
    SetMsgItems(7, a, b, c, d, e, f, g);
}

void CLinkMsg::SetMsgData(MsgType type, int a, int b, int c, int d, short* data, int count)
{
    ResetTransaction(type);
    SetMsgItems(4, a, b, c, d);
    SetPayload(data, PayloadKind::Numbers, DT_INT16, count);
}

void CLinkMsg::SetMsgData(MsgType type, int a, int b, int c, int d, int* data, int count)
{
    ResetTransaction(type);
    SetMsgItems(4, a, b, c, d);
    SetPayload(data, PayloadKind::Numbers, DT_INT32, count);
}

void CLinkMsg::SetMsgData(MsgType type, int a, int b, int c, int d, float* data, int count)
{
    ResetTransaction(type);
    SetMsgItems(4, a, b, c, d);
    SetPayload(data, PayloadKind::Numbers, DT_FLOAT, count);
}

// The caller's doubles are narrowed to float on sending and widened again on receiving.
void CLinkMsg::SetMsgData(MsgType type, int a, int b, int c, int d, double* data, int count)
{
    ResetTransaction(type);
    SetMsgItems(4, a, b, c, d);
    SetPayload(data, PayloadKind::Numbers, DT_DOUBLE, count);
}

void CLinkMsg::SetMsgData(MsgType type, int a, int b, int c, int d, int e, float* data, int count)
{
    ResetTransaction(type);
    SetMsgItems(5, a, b, c, d, e);
    SetPayload(data, PayloadKind::Numbers, DT_FLOAT, count);
}

void CLinkMsg::SetMsgData(MsgType type, int a, int b, int c, int d, int e, double* data, int count)
{
    ResetTransaction(type);
    SetMsgItems(5, a, b, c, d, e);
    SetPayload(data, PayloadKind::Numbers, DT_DOUBLE, count);
}

// The first word of -1 selects the assert form, both when the line is built and when the EDATA=
// reply is decoded.
void CLinkMsg::SetMsgData(MsgType type, _E2ASSERT* record)
{
    ResetTransaction(type);
    SetMsgItems(1, -1);
    SetPayload(record, PayloadKind::Assert, DT_NONE, -1);
}

// Replaces only the payload and keeps type and words, so it belongs after the call that set up the
// message, which would clear it. A non-numeric type drops the buffer.
void CLinkMsg::SetMsgDataPtr(void* data, int count, DataType type)
{
    const bool numeric =
        type == DT_INT16 || type == DT_INT32 || type == DT_FLOAT || type == DT_DOUBLE;
    SetPayload(data, numeric ? PayloadKind::Numbers : PayloadKind::None, type, count);
}

// Copies all seven words whatever the count, since GenerateTxBuf inspects words beyond those it
// sends, such as the fourth word of MSG_SOVOL.
void CLinkMsg::SetMsgItems(int count, int w1, int w2, int w3, int w4, int w5, int w6, int w7)
{
    m_Items.nArgCount = count;
    const int words[7] = {w1, w2, w3, w4, w5, w6, w7};
    std::copy(std::begin(words), std::end(words), m_Items.anArgs);
    m_Items.anArgs[7] = 0;
}

// Appends the first n words to the text already in szTxBuf, which must be terminated. Words 1 and
// -1 add "0x00000001 0xffffffff ", including the trailing space. Text that does not fit is cut
// off, not written past the buffer.
void CLinkMsg::GenItemsString(int n)
{
    n = std::clamp(n, 0, 7);
    for (int i = 0; i < n; ++i) {
        const std::size_t used = std::strlen(m_Items.szTxBuf);
        std::snprintf(m_Items.szTxBuf + used, kTxBufSize - used, "0x%08x ",
                      static_cast<unsigned>(m_Items.anArgs[i]));
    }
}

// Returns 1 when the line may be sent and 0 when it must not be. Apart from an unknown type, which
// leaves it empty, the line is written even on refusal, so callers must check the result and not
// the text. Reply kinds, timeout and XMODEM fields are derived afresh each time, so a repeated
// call gives the same line.
int CLinkMsg::GenerateTxBuf()
{
    sMsgItems& m = m_Items;
    m.anRespKinds[0] = RK_OK;
    m.anRespKinds[1] = RK_FAIL;
    m.nRespKindCount = 2;
    m.nTimeoutMs = 1000;
    m.bXmodem = 0;
    m.nXmdmDir = -1;
    m.szTxBuf[0] = '\0';
    // Guards the kRules lookup below against a type outside the table.
    if (m.eType < 0 || m.eType >= kMsgTypeCount)
        return 0;

    const CommandRule& rule = kRules[m.eType];
    const std::int32_t* w = m.anArgs;
    int args = 0;
    switch (m.eType) {
    case MSG_BAUD:
    case MSG_BUSE:
    case MSG_GETBNAME:
    case MSG_GETLEV:
    case MSG_LOAD:
    case MSG_MCONFID:
    case MSG_SAVE:
    case MSG_SETMODE:
    case MSG_GETDELAY:
        args = 1;
        break;
    // The second word is sent only when it is not zero.
    case MSG_BENABLE:
        args = w[1] != 0 ? 2 : 1;
        break;
    case MSG_BWRITE:
        args = 4;
        break;
    case MSG_EREAD:
        args = w[0] == -1 ? 1 : 2;
        break;
    // The first -1 after the first word ends the list: words 5, 9, -1 send two. The first word is
    // sent even when it is -1, and then alone.
    case MSG_EWRITE:
        if (w[0] == -1 || w[1] == -1)
            args = 1;
        else if (w[2] == -1)
            args = 2;
        else if (w[3] == -1)
            args = 3;
        else
            args = 4;
        break;
    case MSG_GETSTAT:
        args = w[0] != 0 ? 1 : 0;
        break;
    case MSG_MREAD:
    case MSG_PREAD:
    case MSG_PWRITE:
    case MSG_SIGAIN:
        args = 2;
        break;
    case MSG_MSETUP:
        args = std::clamp(m.nArgCount, 0, 7);
        break;
    case MSG_MUTE:
        args = w[1] < 0 ? 1 : 2;
        break;
    case MSG_MWRITE:
        if (w[3] != 0) {
            // A non-zero fourth word is sent and also sets bit 1 of the second word, so 1 becomes
            // 3. The change is stored in anArgs and thus appears in the generated line.
            m.anArgs[1] |= 2;
            args = 4;
        } else {
            args = 3;
        }
        break;
    // The fourth word only chooses the form and is not sent itself: non-zero sends the first three
    // words, zero sends one.
    case MSG_SOVOL:
        args = w[3] != 0 ? 3 : 1;
        break;
    case MSG_SETDELAY:
        args = 3;
        break;
    case MSG_SETDELAY_ALL:
        args = 7;
        break;
    default:
        args = 0;
        break;
    }

    int ok = 1;
    const bool numbers = m.ePayload == PayloadKind::Numbers && m.pData != nullptr;
    switch (rule.need) {
    case Need::None:
        break;
    case Need::Bulk: {
        const int count = w[rule.countWord];
        // The bulk phase moves `count` elements through the caller's buffer; it must hold them.
        if (!numbers || count < 0 || count > m.nCapacity)
            ok = 0;
        break;
    }
    // Only the element type is checked here. A buffer too small for the reply gets fewer words,
    // because CopyOutWords stops at its capacity.
    case Need::Words:
        ok = numbers && m.eDataType == DT_INT32;
        break;
    case Need::Floats:
        ok = numbers && m.eDataType == DT_FLOAT;
        break;
    case Need::Text:
        ok = m.ePayload == PayloadKind::Text && m.pData != nullptr;
        break;
    case Need::BoxInfo:
        ok = m.ePayload == PayloadKind::BoxInfo && m.pData != nullptr;
        break;
    case Need::Eread:
        if (w[0] == -1)
            ok = m.ePayload == PayloadKind::Assert && m.pData != nullptr;
        else
            ok = numbers && m.eDataType == DT_INT32;
        break;
    }

    // The table keeps "Getstat" without a space for the form that has no argument, so the form
    // with one needs its own keyword.
    std::snprintf(m.szTxBuf, kTxBufSize, "%s",
                  m.eType == MSG_GETSTAT && args == 1 ? "Getstat " : rule.keyword);
    GenItemsString(args);
    m.nTimeoutMs = rule.timeoutMs;
    // Replaces only the first kind; RK_FAIL stays second so that an error reply is still
    // recognised.
    if (rule.replyKind != RK_OK)
        m.anRespKinds[0] = rule.replyKind;
    // These two accept no reply kind, so a reply passed to ProcessResponse would end as
    // RC_INVALID_RESPONSE.
    if (m.eType == MSG_BAUD || m.eType == MSG_RESET)
        m.nRespKindCount = 0;
    if (rule.xmodemDir >= 0) {
        m.bXmodem = 1;
        m.nXmdmDir = rule.xmodemDir;
        // The transfer length follows the command and not the buffer: a count word of 40 with a
        // buffer of 100 elements sends 40. The capacity keeps the buffer's real size.
        m.nCount = w[rule.countWord];
    }
    const std::size_t used = std::strlen(m.szTxBuf);
    std::snprintf(m.szTxBuf + used, kTxBufSize - used, "\n");

    // With an expected line set through Debug, a different line is refused. Case and surrounding
    // white space do not matter.
    if (!m.strExpectedTx.empty() &&
        ToUpper(Trim(m.strExpectedTx)) != ToUpper(Trim(std::string_view(m.szTxBuf))))
        ok = 0;
    return ok;
}

// Returns 0 only for Eread and Ewrite with a first word other than -1 when the cached device
// reports a parametric format of zero.
int CLinkMsg::IsMsgCompatible(const sLinkCache& cache) const
{
    const bool parametric =
        (m_Items.eType == MSG_EREAD || m_Items.eType == MSG_EWRITE) && m_Items.anArgs[0] != -1;
    return (parametric && cache.BoxInfo.GetParaeqFormat() == 0) ? 0 : 1;
}

// Keeps at most kMaxReplyLength characters plus the terminator. A longer reply is flagged so that
// GetRespItems refuses it instead of decoding a shortened one.
void CLinkMsg::SetRxText(std::string_view reply)
{
    const std::size_t kept = std::min(reply.size(), kMaxReplyLength);
    std::memcpy(m_Items.szRxBuf, reply.data(), kept);
    m_Items.szRxBuf[kept] = '\0';
    m_Items.bRxOverlong = reply.size() > kMaxReplyLength ? 1 : 0;
}

// Splits the reply at semicolons into trimmed, upper-cased items and returns their number, or 0
// when the reply is unusable. "EDATA=0x00000001;0x00000002" between line ends gives
// "EDATA=0X00000001" and "0X00000002" with kind RK_EDATA. A reply without an accepted keyword
// still returns its count, but with kind RK_NONE. An example reply set by Debug takes the place of
// the received one.
int CLinkMsg::GetRespItems(Items& items, int* kind) const
{
    for (std::string& item : items)
        item.clear();
    *kind = RK_NONE;
    const bool example = !m_Items.strExampleRx.empty();
    if (!example && m_Items.bRxOverlong)
        return 0;
    const std::string_view source =
        example ? std::string_view(m_Items.strExampleRx) : std::string_view(m_Items.szRxBuf);
    // Without a line end the reply may have been cut short, and a shortened number could otherwise
    // pass as a value.
    if (source.find("\r\n") == std::string_view::npos)
        return 0;

    const std::string upper = ToUpper(Trim(source));
    std::string_view rest = upper;
    int count = 0;
    while (count < kMaxReplyItems) {
        const std::size_t semicolon = rest.find(';');
        if (semicolon == std::string_view::npos) {
            items[count++] = std::string(Trim(rest));
            break;
        }
        items[count++] = std::string(Trim(rest.substr(0, semicolon)));
        rest.remove_prefix(semicolon + 1);
    }
    // A reply that fills the array exactly is refused as well, because the loop stops there
    // without checking whether more follows.
    if (count >= kMaxReplyItems) {
        for (std::string& item : items)
            item.clear();
        return 0;
    }
    // Only the first item is tested, so the keyword must open the reply. Kinds not listed for this
    // command are left as RK_NONE.
    for (int i = 0; i < m_Items.nRespKindCount && i < 2; ++i) {
        const int candidate = m_Items.anRespKinds[i];
        if (candidate >= 0 && candidate < RK_NONE &&
            StartsWith(items[0], kReplyKeywords[candidate])) {
            *kind = candidate;
            break;
        }
    }
    return count;
}

// Decodes the stored reply and sets nResult. The lock is held throughout so that Abandon cannot
// detach the buffer during a copy. The Process functions below run under it and must not call
// GetBulkBytes, PutBulkBytes or Abandon, which lock the same non-recursive mutex.
void CLinkMsg::ProcessResponse(const sLinkCache* cache)
{
    std::lock_guard<std::mutex> lock(m_csPayload);
    m_anReplyWords.clear();
    Items items;
    int kind = RK_NONE;
    const int count = GetRespItems(items, &kind);
    if (count == 0) {
        m_Items.nResult = RC_INVALID_RESPONSE;
        return;
    }
    // The device description supplies the digit counts for FAIL=, MTYPE= and MSTAT=; without a
    // cache a default one is used.
    const CBoxInfo info = cache != nullptr ? cache->BoxInfo : CBoxInfo();
    RespCode result = RC_INVALID_RESPONSE;
    switch (kind) {
    case RK_OK:
        result = RC_OK;
        break;
    case RK_FAIL:
        result = ProcessFail(items, count, info);
        break;
    case RK_BNAME:
        result = ProcessBName(items, count);
        break;
    case RK_INFO:
        result = ProcessInfo(items, count);
        break;
    case RK_EDATA:
        result =
            m_Items.anArgs[0] == -1 ? ProcessAssertInfo(items, count) : ProcessEData(items, count);
        break;
    case RK_LEV:
        result = ProcessLevel(items, count);
        break;
    case RK_MODE:
        result = ProcessMode(items, count, "MODE=");
        break;
    case RK_STAT:
        result = ProcessMode(items, count, "STAT=");
        break;
    case RK_MTYPE:
        result = ProcessMType(items, count, "MTYPE=", info.MTypeNibbleCount());
        break;
    case RK_MSTAT:
        result = ProcessMType(items, count, "MSTAT=", info.MStateNibbleCount());
        break;
    case RK_SNR:
        result = ProcessSNR(items, count);
        break;
    case RK_DELAY:
        result = ProcessDelay(items, count);
        break;
    default:
        result = RC_INVALID_RESPONSE;
        break;
    }
    if (result != RC_OK && kind != RK_INFO)
        m_anReplyWords.clear();
    m_Items.nResult = result;
}

// Turns the device's error number into a negative code, so 5 becomes -5. Zero and negative numbers
// are refused, which keeps a FAIL= reply from turning into a non-negative code.
RespCode CLinkMsg::ProcessFail(const Items& items, int count, const CBoxInfo& cache)
{
    if (count != 1)
        return RC_INVALID_RESPONSE;
    int number = 0;
    if (!StrToHex(AfterPrefix(items[0], "FAIL=").c_str(), &number, cache.ErrorNibbleCount()) ||
        number <= 0)
        return RC_INVALID_RESPONSE;
    return static_cast<RespCode>(-number);
}

// Copies reply words bit for bit, limited by the count, the buffer and the words available. Float
// buffers work because the words then hold float bit patterns. Other element types are left alone.
void CLinkMsg::CopyOutWords(int count)
{
    if (m_Items.ePayload != PayloadKind::Numbers || m_Items.pData == nullptr)
        return;
    const int n = std::min({count, m_Items.nCapacity, static_cast<int>(m_anReplyWords.size())});
    if (n <= 0)
        return;
    if (m_Items.eDataType == DT_INT32 || m_Items.eDataType == DT_FLOAT)
        std::memcpy(m_Items.pData, m_anReplyWords.data(), static_cast<std::size_t>(n) * 4);
}

// Expects exactly kBankNameBytes * 2 hex digits after the keyword, with no separators.
RespCode CLinkMsg::ProcessBName(const Items& items, int count)
{
    if (count != 1)
        return RC_INVALID_RESPONSE;
    const std::string hex = AfterPrefix(items[0], "BNAME=");
    constexpr int kWords = kBankNameBytes / 4;
    if (hex.size() != kWords * 8)
        return RC_INVALID_RESPONSE;
    std::vector<std::uint32_t> words(kWords);
    for (int i = 0; i < kWords; ++i) {
        // Each group of eight digits is a word sent most significant first.
        if (!ParseWord("0x" + hex.substr(static_cast<std::size_t>(i) * 8, 8), &words[i]))
            return RC_INVALID_RESPONSE;
    }
    m_anReplyWords = words;
    // A smaller buffer gets only the leading bytes, and no terminator is added.
    if (m_Items.ePayload == PayloadKind::Text && m_Items.pData != nullptr) {
        BYTE bytes[kBankNameBytes];
        // The lowest byte of a word comes first: 0x44434241 gives the characters "ABCD".
        for (int i = 0; i < kBankNameBytes; ++i)
            bytes[i] = static_cast<BYTE>(words[i / 4] >> (8 * (i % 4)));
        std::memcpy(m_Items.pData, bytes,
                    static_cast<std::size_t>(std::min(m_Items.nCapacity, kBankNameBytes)));
    }
    return RC_OK;
}

// Fills a device description from "KEY=value" items, which after the opening INFO= may come in any
// order. It works on a copy of the caller's object, so fields the reply lacks keep their old
// values. The object is marked identified and written back even when the result is
// RC_INVALID_RESPONSE, so callers must check the result.
RespCode CLinkMsg::ProcessInfo(const Items& items, int count)
{
    CBoxInfo info;
    if (m_Items.ePayload == PayloadKind::BoxInfo && m_Items.pData != nullptr)
        info = *static_cast<const CBoxInfo*>(m_Items.pData);
    info.m_bIdentified = 1;
    RespCode result = RC_OK;

    static constexpr const char* kKeys[] = {
        "INFO=",         "CODE VERSION=", "SERIAL=",      "SERIAL2=",
        "FILTER_FLASH=", "MSAMPLE RATE=", "MAX_FLENGTH=", "FCOMP="};
    // The '=' in each key keeps similar names apart: "SERIAL=" does not match an item starting
    // with "SERIAL2=".
    for (const char* key : kKeys) {
        const std::string_view keyView(key);
        const std::string* found = nullptr;
        for (int i = 0; i < count; ++i) {
            if (StartsWith(items[i], keyView)) {
                found = &items[i];
                break;
            }
        }
        // SERIAL2= is optional; any other missing key refuses the reply, though the remaining keys
        // are still read.
        if (found == nullptr) {
            if (keyView != "SERIAL2=")
                result = RC_INVALID_RESPONSE;
            continue;
        }
        std::string_view value(*found);
        value.remove_prefix(value.find('=') + 1);
        while (!value.empty() && IsSpace(value.front()))
            value.remove_prefix(1);
        const std::string text(value);

        std::uint32_t word = 0;
        if (keyView == "INFO=") {
            // The reply has been upper-cased, so the extra identity must be as well. The check for
            // an empty one matters because an empty prefix would accept every device.
            const std::string additional = ToUpper(GetAdditionalIdentity());
            const bool known = StartsWith(text, kMakerIdentity) ||
                               (!additional.empty() && StartsWith(text, additional));
            if (!known)
                result = RC_INVALID_RESPONSE;
        } else if (keyView == "MSAMPLE RATE=") {
            // Only its presence is required.
        } else if (!ParseWord(text, &word)) {
            result = RC_INVALID_RESPONSE;
        } else if (keyView == "CODE VERSION=") {
            info.m_unCodeVersion = word;
        } else if (keyView == "SERIAL=") {
            info.m_nSerial = static_cast<std::int32_t>(word);
        } else if (keyView == "SERIAL2=") {
            info.m_nSerial2 = static_cast<std::int32_t>(word);
        } else if (keyView == "FILTER_FLASH=") {
            info.m_unConfig = word;
        } else if (keyView == "MAX_FLENGTH=") {
            info.m_unMaxFilterLength = word;
        } else if (keyView == "FCOMP=") {
            info.m_unFComp = word;
        }
    }
    // Fields that parsed are filled even when the reply as a whole is refused.
    if (m_Items.ePayload == PayloadKind::BoxInfo && m_Items.pData != nullptr)
        *static_cast<CBoxInfo*>(m_Items.pData) = info;
    return result;
}

// The second argument word says how many words were asked for. Fewer items refuse the reply and
// extra ones are ignored. Words are collected locally first, so a bad item leaves the caller's
// buffer unchanged.
RespCode CLinkMsg::ProcessEData(const Items& items, int count)
{
    const int wanted = std::max(m_Items.anArgs[1], 0);
    if (wanted > count)
        return RC_INVALID_RESPONSE;
    std::vector<std::uint32_t> words(static_cast<std::size_t>(wanted));
    for (int i = 0; i < wanted; ++i) {
        const std::string text = i == 0 ? AfterPrefix(items[0], "EDATA=") : items[i];
        if (!ParseWord(text, &words[static_cast<std::size_t>(i)]))
            return RC_INVALID_RESPONSE;
    }
    m_anReplyWords = words;
    CopyOutWords(wanted);
    return RC_OK;
}

// Decodes an assert record of exactly kAssertItemCount words. The first eleven are taken as sent
// and the rest are rearranged into the record's layout.
RespCode CLinkMsg::ProcessAssertInfo(const Items& items, int count)
{
    if (count != kAssertItemCount)
        return RC_INVALID_RESPONSE;
    // Starts from the caller's record because the two top bits of the rearranged words are kept
    // from it.
    DWORD words[kAssertItemCount] = {};
    if (m_Items.ePayload == PayloadKind::Assert && m_Items.pData != nullptr)
        std::memcpy(words, m_Items.pData, sizeof words);
    std::vector<std::uint32_t> sent(kAssertItemCount);
    for (int i = 0; i < kAssertItemCount; ++i) {
        std::string text = items[i];
        // The last ten characters are "0X" and eight digits, so this drops the keyword:
        // "EDATA=0X0000002A" becomes "0X0000002A".
        if (i == 0 && text.size() > 10)
            text = text.substr(text.size() - 10);
        if (!ParseWord(text, &sent[static_cast<std::size_t>(i)]))
            return RC_INVALID_RESPONSE;
    }
    for (int i = 0; i < 11; ++i)
        words[i] = sent[static_cast<std::size_t>(i)];
    // Moves the address from the top 24 bits to the bottom, the page to bits 24-28 and the flag to
    // bit 29. For example 0x1234567C has address 0x123456, page 15 and flag 1, giving 0x2F123456
    // plus the two kept bits.
    for (int i = 11; i < kAssertItemCount; ++i) {
        const std::uint32_t v = sent[static_cast<std::size_t>(i)];
        const std::uint32_t address = (v >> 8) & 0xFFFFFFu;
        const std::uint32_t page = (v >> 3) & 0x1Fu;
        const std::uint32_t flag = (v >> 2) & 0x1u;
        words[i] = (words[i] & 0xC0000000u) | address | (page << 24) | (flag << 29);
    }
    m_anReplyWords.assign(std::begin(words), std::end(words));
    if (m_Items.ePayload == PayloadKind::Assert && m_Items.pData != nullptr)
        std::memcpy(m_Items.pData, words, sizeof words);
    return RC_OK;
}

// Decodes exactly kLevelCount floats, bounds some of them and passes them on as bit patterns.
// Nothing reaches the caller unless all of them parse.
RespCode CLinkMsg::ProcessLevel(const Items& items, int count)
{
    if (count != kLevelCount)
        return RC_INVALID_RESPONSE;
    float levels[kLevelCount] = {};
    for (int i = 0; i < kLevelCount; ++i) {
        const std::string text = i == 0 ? AfterPrefix(items[0], "LEV=") : items[i];
        if (!StrToHex(text.c_str(), &levels[i], 8))
            return RC_INVALID_RESPONSE;
    }
    // Written so that a NaN is bounded too instead of slipping through the comparisons.
    constexpr float kLevelFloor = 1e-12f;
    constexpr float kLastFloor = 1e-6f;
    // Only the odd entries from 1 to 15 get this floor; the even ones below 16 pass through
    // unchanged.
    for (int i = 1; i < 16; i += 2)
        if (!(levels[i] > kLevelFloor))
            levels[i] = kLevelFloor;
    // The last value ends up between 1e-6 and 1: 0 becomes 1e-6 and 1.5 becomes 1. NaN is replaced
    // here, before the upper bound is tested.
    if (!(levels[16] >= kLastFloor))
        levels[16] = kLastFloor;
    if (levels[16] > 1.0f)
        levels[16] = 1.0f;
    m_anReplyWords.clear();
    for (float level : levels)
        m_anReplyWords.push_back(std::bit_cast<std::uint32_t>(level));
    CopyOutWords(kLevelCount);
    return RC_OK;
}

// Unlike the other decoders this insists on the keyword and accepts short numbers, so "MODE=0X3"
// gives 3.
RespCode CLinkMsg::ProcessMode(const Items& items, int count, std::string_view keyword)
{
    std::uint32_t value = 0;
    if (count != 1 || !StartsWith(items[0], keyword) ||
        !ParseLooseHex(std::string_view(items[0]).substr(keyword.size()), &value))
        return RC_INVALID_RESPONSE;
    m_anReplyWords.assign(1, value);
    CopyOutWords(1);
    return RC_OK;
}

// The number of digits depends on the device, so ProcessResponse passes it in from the cached
// description.
RespCode CLinkMsg::ProcessMType(const Items& items, int count, std::string_view keyword, int digits)
{
    std::uint32_t value = 0;
    if (count != 1 || !ParseWord(AfterPrefix(items[0], keyword), &value, digits))
        return RC_INVALID_RESPONSE;
    m_anReplyWords.assign(1, value);
    CopyOutWords(1);
    return RC_OK;
}

RespCode CLinkMsg::ProcessSNR(const Items& items, int count)
{
    float ratio = 0.0f;
    if (count != 1 || !StrToHex(AfterPrefix(items[0], "SNR=").c_str(), &ratio, 8))
        return RC_INVALID_RESPONSE;
    // Only a finite positive ratio has a logarithm worth passing on.
    if (!std::isfinite(ratio) || !(ratio > 0.0f))
        return RC_INVALID_RESPONSE;
    // Converts a power ratio to decibels, so 100 becomes 20. The caller and m_anReplyWords get the
    // decibels, not the ratio that was sent.
    const float decibels = static_cast<float>(10.0 * std::log10(static_cast<double>(ratio)));
    m_anReplyWords.assign(1, std::bit_cast<std::uint32_t>(decibels));
    CopyOutWords(1);
    return RC_OK;
}

// Needs exactly kDelayCount items, and stores them only after all have parsed.
RespCode CLinkMsg::ProcessDelay(const Items& items, int count)
{
    if (count != kDelayCount)
        return RC_INVALID_RESPONSE;
    std::vector<std::uint32_t> words(kDelayCount);
    for (int i = 0; i < kDelayCount; ++i) {
        const std::string text = i == 0 ? AfterPrefix(items[0], "DELAY=") : items[i];
        if (!ParseWord(text, &words[static_cast<std::size_t>(i)]))
            return RC_INVALID_RESPONSE;
    }
    m_anReplyWords = words;
    CopyOutWords(kDelayCount);
    return RC_OK;
}

// Serialises the elements to send, lowest byte first whatever the host's byte order: the short -2
// becomes FE FF and the float 1.0 becomes 00 00 80 3F. Returns an empty vector when there is no
// numeric buffer, as after Abandon.
std::vector<BYTE> CLinkMsg::GetBulkBytes() const
{
    std::lock_guard<std::mutex> lock(m_csPayload);
    std::vector<BYTE> bytes;
    if (m_Items.ePayload != PayloadKind::Numbers || m_Items.pData == nullptr || m_Items.nCount <= 0)
        return bytes;
    // nCount comes from the command's count word, so it is limited again to what the buffer holds.
    const int count = std::min(m_Items.nCount, m_Items.nCapacity);
    const int size = m_Items.eDataType == DT_INT16 ? 2 : 4;
    bytes.reserve(static_cast<std::size_t>(count) * static_cast<std::size_t>(size));
    for (int i = 0; i < count; ++i) {
        std::uint32_t element = 0;
        switch (m_Items.eDataType) {
        case DT_INT16:
            element = static_cast<std::uint16_t>(static_cast<const short*>(m_Items.pData)[i]);
            break;
        case DT_INT32:
            element = static_cast<std::uint32_t>(static_cast<const int*>(m_Items.pData)[i]);
            break;
        case DT_FLOAT:
            element = std::bit_cast<std::uint32_t>(static_cast<const float*>(m_Items.pData)[i]);
            break;
        case DT_DOUBLE:
            element = std::bit_cast<std::uint32_t>(
                static_cast<float>(static_cast<const double*>(m_Items.pData)[i]));
            break;
        default:
            break;
        }
        for (int b = 0; b < size; ++b)
            bytes.push_back(static_cast<BYTE>(element >> (8 * b)));
    }
    return bytes;
}

// The reverse of GetBulkBytes: rebuilds elements from bytes with the lowest first. Only whole
// elements are stored, so seven bytes give one 32-bit element and the other three are dropped. The
// limit is the buffer's capacity, not nCount.
void CLinkMsg::PutBulkBytes(const std::vector<BYTE>& bytes)
{
    std::lock_guard<std::mutex> lock(m_csPayload);
    if (m_Items.ePayload != PayloadKind::Numbers || m_Items.pData == nullptr)
        return;
    const std::size_t size = m_Items.eDataType == DT_INT16 ? 2 : 4;
    const std::size_t count =
        std::min(bytes.size() / size, static_cast<std::size_t>(std::max(m_Items.nCapacity, 0)));
    for (std::size_t i = 0; i < count; ++i) {
        std::uint32_t element = 0;
        for (std::size_t b = 0; b < size; ++b)
            element |= static_cast<std::uint32_t>(bytes[i * size + b]) << (8 * b);
        switch (m_Items.eDataType) {
        case DT_INT16:
            static_cast<short*>(m_Items.pData)[i] = static_cast<short>(element & 0xFFFF);
            break;
        case DT_INT32:
            static_cast<int*>(m_Items.pData)[i] = static_cast<int>(element);
            break;
        case DT_FLOAT:
            static_cast<float*>(m_Items.pData)[i] = std::bit_cast<float>(element);
            break;
        case DT_DOUBLE:
            static_cast<double*>(m_Items.pData)[i] = std::bit_cast<float>(element);
            break;
        default:
            break;
        }
    }
}

// Lets go of the caller's buffer. It waits for a decode or bulk copy in progress, and once it
// returns later ones find no payload, so the caller may release the memory. A late reply is still
// decoded and still sets nResult.
void CLinkMsg::Abandon()
{
    std::lock_guard<std::mutex> lock(m_csPayload);
    m_Items.pData = nullptr;
    m_Items.ePayload = PayloadKind::None;
    m_Items.nCapacity = 0;
}

// Must run before the message is handed over for processing, because the reset would wipe out a
// completion already signalled. An existing event is reused.
void CLinkMsg::CreateLinkMsgEvent()
{
    if (!m_pEvent)
        m_pEvent = std::make_unique<LinkEvent>();
    m_pEvent->Reset();
}

// The flag is set before the event so that a released waiter finds it already set.
void CLinkMsg::SetLinkMsgEvent()
{
    m_bProcessed = 1;
    if (m_pEvent)
        m_pEvent->Set();
}

// Returns 1 when signalled and 0 on timeout. Without an event it returns 1 at once, since there is
// nothing to wait for.
int CLinkMsg::WaitForLinkMsgEvent(DWORD timeoutMs)
{
    if (!m_pEvent)
        return 1;
    return m_pEvent->Wait(timeoutMs) ? 1 : 0;
}

// Adds the framing the other methods look for: GetRespItems needs the "\r\n" in the reply. From
// then on the example is decoded in place of whatever SetRxText stores, until the transaction is
// reset.
void CLinkMsg::Debug(const std::string& tx, const std::string& rx)
{
    m_Items.strExpectedTx = tx + "\n";
    m_Items.strExampleRx = "\r\n" + rx + "\r\n";
}

// Applies to all messages in the process and takes effect with the next INFO= reply decoded. An
// empty string turns the extra identity off.
void CLinkMsg::SetAdditionalIdentity(const std::string& identity)
{
    std::lock_guard<std::mutex> lock(IdentityMutex());
    AdditionalIdentity() = identity;
}

// Returns a copy, so the caller can use it without holding the lock.
std::string CLinkMsg::GetAdditionalIdentity()
{
    std::lock_guard<std::mutex> lock(IdentityMutex());
    return AdditionalIdentity();
}

// Formats a reply for the log and adds the error's description when it contains "FAIL": a number
// of 0x02 is looked up as code -2. A failure without a usable number is described as
// RC_INVALID_RESPONSE.
std::string RxDebugLine(std::string_view reply)
{
    std::string line = "<RX>";
    line.append(reply);
    const std::string upper = ToUpper(reply);
    const std::size_t fail = upper.find("FAIL");
    if (fail == std::string::npos)
        return line;
    // Read the number from the same upper-cased text that the result is decoded from.
    RespCode code = RC_INVALID_RESPONSE;
    // Searching from the position of "FAIL" skips any number that stands before it.
    const std::size_t prefix = upper.find("0X", fail);
    if (prefix != std::string::npos) {
        std::uint32_t number = 0;
        int digits = 0;
        for (std::size_t i = prefix + 2; i < upper.size() && digits < 8; ++i, ++digits) {
            const char c = upper[i];
            const bool hex = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
            if (!hex)
                break;
            number = (number << 4) | static_cast<std::uint32_t>(c <= '9' ? c - '0' : c - 'A' + 10);
        }
        // Zero is not an error number, and anything above 0x7FFFFFFF would not fit a signed 32-bit
        // value to be negated.
        if (digits > 0 && number >= 1 && number <= 0x7FFFFFFFu)
            code = static_cast<RespCode>(-static_cast<std::int32_t>(number));
    }
    line += " (" + GetCorvelErrorType(code) + ")";
    return line;
}
