/*
 * Turns device commands into CLinkMsg messages and hands them to a CLink. The command methods fill
 * a message through Run, and DoMessage sends it: without a message argument the call uses the
 * wrapper's own message and returns the result of Send, with one it posts that message and returns
 * at once with RC_OK. Wraps made by the main constructor are kept in a list that one thread at a
 * time can walk between BeginIterateLinks and EndIterateLinks. While it does, other threads cannot
 * start commands on a link.
 */
#include "link/LinkWrap.h"

#include "common/SorvanException.h"

#include "win/Sync.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <list>
#include <mutex>

namespace {

// The wrap list and the running-command count. Lock order: the list lock, then the count's
// mutex; an iteration holds the list lock and waits for the count to reach 0.
struct WrapStatics
{
    CCriticalSection listLock;
    std::list<CLinkWrap*> wraps;
    std::list<CLinkWrap*>::iterator position;
    bool iterating = false;
    std::mutex countMutex;
    long running = 0;
    CEvent finished{TRUE, TRUE};
};

WrapStatics& Wraps()
{
    static WrapStatics statics;
    return statics;
}

// Carries a float through an int parameter with its bits unchanged: 1.0f travels as 0x3F800000,
// not as 1.
int Bits(float value)
{
    return std::bit_cast<int>(value);
}

void CountUp()
{
    WrapStatics& w = Wraps();
    std::lock_guard<std::mutex> lock(w.countMutex);
    // Only the step from 0 to 1 resets the event, and only the step back to 0 sets it. Both happen
    // under countMutex, so the event always agrees with the count.
    if (w.running++ == 0)
        w.finished.ResetEvent();
}

void CountDown()
{
    WrapStatics& w = Wraps();
    std::lock_guard<std::mutex> lock(w.countMutex);
    if (--w.running == 0)
        w.finished.SetEvent();
}

void CopyText(const char* text, std::size_t limit, char* buffer, int size)
{
    if (buffer == nullptr || size <= 0)
        return;
    // Cuts the text to limit and to the buffer, keeping one place for the terminator: with size 8
    // a text of 20 characters gives 7 and the zero. A null buffer or a size of 0 or less is left
    // untouched.
    const std::size_t length = std::min(std::strlen(text), limit);
    const std::size_t count = std::min(length, static_cast<std::size_t>(size - 1));
    std::memcpy(buffer, text, count);
    buffer[count] = '\0';
}

} // namespace

CLinkWrap::CLinkWrap() : CLinkWrap(nullptr) {}

CLinkWrap::CLinkWrap(CLink* link)
{
    // Waits while another thread iterates, so the list does not change under it.
    CSingleLock lock(&Wraps().listLock, TRUE);
    Wraps().wraps.push_back(this);
    m_pLink = link;
    m_pMsg = new CLinkMsg;
}

CLinkWrap::CLinkWrap(const CLinkWrap& other) : m_pLink(other.m_pLink), m_pMsg(other.m_pMsg) {}

CLinkWrap& CLinkWrap::operator=(const CLinkWrap& other)
{
    m_pLink = other.m_pLink;
    m_pMsg = other.m_pMsg;
    return *this;
}

CLinkWrap::~CLinkWrap()
{
    WrapStatics& w = Wraps();
    CSingleLock lock(&w.listLock, TRUE);
    // A copied wrap was never entered in the list, so finding nothing is normal.
    const auto it = std::find(w.wraps.begin(), w.wraps.end(), this);
    if (it != w.wraps.end()) {
        // Moves the iteration on before its element is erased, which would leave position invalid.
        // The iterating flag is tested first because position points into no list before the first
        // iteration.
        if (w.iterating && w.position == it)
            ++w.position;
        w.wraps.erase(it);
    }
}

void CLinkWrap::SetLink(CLink* link)
{
    m_pLink = link;
}

TInstancePtr<CLink> CLinkWrap::GetLink() const
{
    return m_pLink;
}

BOOL CLinkWrap::BeginIterateLinks(DWORD timeoutMs)
{
    WrapStatics& w = Wraps();
    // On success the list lock stays held after the return, so the same thread must call
    // EndIterateLinks. Until then other threads that create or destroy a wrap or start a command
    // on a link wait.
    w.listLock.Lock();
    // The lock can be entered again by its owner, so this is a nested call from the iterating
    // thread. It gives back its extra hold and goes on with the running iteration, whose position
    // stays where it was. A single EndIterateLinks ends it all.
    if (w.iterating) {
        w.listLock.Unlock();
        return TRUE;
    }
    // No new command can be counted while the list lock is held, so the count can only fall.
    // CountDown does not need that lock, and running commands can finish during the wait.
    if (w.finished.Wait(timeoutMs) != WAIT_OBJECT_0) {
        w.listLock.Unlock();
        return FALSE;
    }
    w.iterating = true;
    w.position = w.wraps.begin();
    return TRUE;
}

CLinkWrap* CLinkWrap::GetNextLink()
{
    WrapStatics& w = Wraps();
    CSingleLock lock(&w.listLock, TRUE);
    if (!w.iterating || w.position == w.wraps.end())
        return nullptr;
    // Steps on before returning, so the caller may destroy the wrap it gets.
    return *w.position++;
}

void CLinkWrap::ResetIterator()
{
    WrapStatics& w = Wraps();
    CSingleLock lock(&w.listLock, TRUE);
    if (w.iterating)
        w.position = w.wraps.begin();
}

void CLinkWrap::EndIterateLinks()
{
    WrapStatics& w = Wraps();
    CSingleLock lock(&w.listLock, TRUE);
    if (!w.iterating)
        return;
    w.iterating = false;
    w.position = w.wraps.end();
    // Releases the hold kept since BeginIterateLinks; the hold taken by this call goes when lock
    // is destroyed.
    w.listLock.Unlock();
}

long CLinkWrap::GetRunningCommands()
{
    std::lock_guard<std::mutex> lock(Wraps().countMutex);
    return Wraps().running;
}

void CLinkWrap::Adopt(CLinkMsg* msg)
{
    // A null or already held message leaves the current one in place.
    if (msg != nullptr && msg != m_pMsg.get())
        m_pMsg = msg;
}

// The presence of msg chooses the mode: null sends and waits for the result, anything else posts.
// fill is called before Run returns and not kept.
template <class Fill> RespCode CLinkWrap::Run(CLinkMsg* msg, Fill fill)
{
    Adopt(msg);
    if (!m_pMsg)
        throw CSorvanException(CSorvanException::kMissingObject);
    fill(*m_pMsg);
    return DoMessage(msg != nullptr ? 1 : 0);
}

RespCode CLinkWrap::DoMessage(int async)
{
    if (!m_pMsg)
        throw CSorvanException(CSorvanException::kMissingObject);
    // Keeps hold of this message after m_pMsg has been given a new one.
    TInstancePtr<CLinkMsg> msg = m_pMsg;
    msg->ResetMsgProcessed();
    // Set before anything can fail, so a message that never reaches the link does not show an old
    // result.
    msg->GetMsgItems().nResult = RC_NOT_SENT;
    if (!m_pLink) {
        // There is no link to complete the message, so its event is set here and a waiting caller
        // wakes up.
        msg->SetLinkMsgEvent();
        // The caller's message is done; the next command gets a message of its own.
        m_pMsg = new CLinkMsg;
        return RC_NOT_SENT;
    }
    {
        // Counting up under the list lock holds a new command back while another thread iterates.
        // The lock is released before Send, which would otherwise block all wraps for the length
        // of the command.
        CSingleLock lock(&Wraps().listLock, TRUE);
        CountUp();
    }
    RespCode result = RC_OK;
    try {
        // A posted command counts as running only until Post returns, and RC_OK says no more than
        // that it was handed over. The outcome belongs to the message.
        if (async)
            m_pLink->Post(msg.get(), 1);
        else
            result = m_pLink->Send(msg.get());
    } catch (...) {
        // Without this a throwing Send or Post would leave the count above 0 for good, and
        // BeginIterateLinks would time out from then on. m_pMsg is not replaced in this case.
        CountDown();
        throw;
    }
    m_pMsg = new CLinkMsg;
    CountDown();
    return result;
}

// clang-format off
RespCode CLinkWrap::TestCmd(CLinkMsg* msg)
{ return Run(msg, [](CLinkMsg& m) { m.SetMsgData(MSG_TEST, 0, 0, 0, 0); }); }
RespCode CLinkWrap::SetBaud(BaudRate rate, CLinkMsg* msg)
{ return Run(msg, [=](CLinkMsg& m) { m.SetMsgData(MSG_BAUD, rate, 0, 0, 0); }); }
RespCode CLinkWrap::FilterEnable(int a, int b, CLinkMsg* msg)
{ return Run(msg, [=](CLinkMsg& m) { m.SetMsgData(MSG_BENABLE, a, b, 0, 0); }); }
RespCode CLinkWrap::FilterUse(int bank, CLinkMsg* msg)
{ return Run(msg, [=](CLinkMsg& m) { m.SetMsgData(MSG_BUSE, bank, 0, 0, 0); }); }
RespCode CLinkWrap::FilterWrite(int a, int b, int n, int d, float* data, CLinkMsg* msg)
{ return Run(msg, [=](CLinkMsg& m) { m.SetMsgData(MSG_BWRITE, a, b, n, d, data, n); }); }
RespCode CLinkWrap::FilterWrite(int a, int b, int n, int d, double* data, CLinkMsg* msg)
{ return Run(msg, [=](CLinkMsg& m) { m.SetMsgData(MSG_BWRITE, a, b, n, d, data, n); }); }
RespCode CLinkWrap::MeasCancel(CLinkMsg* msg)
{ return Run(msg, [](CLinkMsg& m) { m.SetMsgData(MSG_CANCEL, 0, 0, 0, 0); }); }
RespCode CLinkWrap::ReadE2(int address, int* words, int n, CLinkMsg* msg)
{ return Run(msg, [=](CLinkMsg& m) { m.SetMsgData(MSG_EREAD, address, n, 0, 0, words, n); }); }
RespCode CLinkWrap::ReadAssert(_E2ASSERT* record, CLinkMsg* msg)
{ return Run(msg, [=](CLinkMsg& m) { m.SetMsgData(MSG_EREAD, record); }); }
RespCode CLinkWrap::WriteE2(int address, int value, CLinkMsg* msg)
{ return Run(msg, [=](CLinkMsg& m) { m.SetMsgData(MSG_EWRITE, address, value, -1, -1); }); }
// Shares MSG_EWRITE with WriteE2 and WriteEQ; -1 in the place of the address sets it apart from a
// write to a given address.
RespCode CLinkWrap::ClearAssert(CLinkMsg* msg)
{ return Run(msg, [](CLinkMsg& m) { m.SetMsgData(MSG_EWRITE, -1, -1, -1, -1); }); }
RespCode CLinkWrap::FilterGetName(int bank, char* name, CLinkMsg* msg)
{ return Run(msg, [=](CLinkMsg& m) { m.SetMsgData(MSG_GETBNAME, bank, 0, name); }); }
RespCode CLinkWrap::GetMode(int* mode, CLinkMsg* msg)
{ return Run(msg, [=](CLinkMsg& m) { m.SetMsgData(MSG_GETMODE, 0, 0, 0, 0, mode, 1); }); }
RespCode CLinkWrap::MeasGetSrcType(int* type, CLinkMsg* msg)
{ return Run(msg, [=](CLinkMsg& m) { m.SetMsgData(MSG_GETMTYPE, 0, 0, 0, 0, type, 1); }); }
RespCode CLinkWrap::GetStatus(int* status, CLinkMsg* msg)
{ return GetStatus(0, status, msg); }
RespCode CLinkWrap::GetStatus(int kind, int* status, CLinkMsg* msg)
{ return Run(msg, [=](CLinkMsg& m) { m.SetMsgData(MSG_GETSTAT, kind, 0, 0, 0, status, 1); }); }
RespCode CLinkWrap::GetBoxInfo(CBoxInfo* info, CLinkMsg* msg)
{ return Run(msg, [=](CLinkMsg& m) { m.SetMsgData(MSG_INFO, info); }); }
RespCode CLinkWrap::LoadFromFlash(SaveLoadType type, CLinkMsg* msg)
{ return Run(msg, [=](CLinkMsg& m) { m.SetMsgData(MSG_LOAD, type, 0, 0, 0); }); }
RespCode CLinkWrap::MeasConfidence(int channel, float* snr, CLinkMsg* msg)
{ return Run(msg, [=](CLinkMsg& m) { m.SetMsgData(MSG_MCONFID, channel, 0, 0, 0, snr, 1); }); }
RespCode CLinkWrap::MeasClearConfig(CLinkMsg* msg)
{ return Run(msg, [](CLinkMsg& m) { m.SetMsgData(MSG_MDIS, 0, 0, 0, 0); }); }
RespCode CLinkWrap::MeasRead(int a, int n, float* data, CLinkMsg* msg)
{ return Run(msg, [=](CLinkMsg& m) { m.SetMsgData(MSG_MREAD, a, n, 0, 0, data, n); }); }
RespCode CLinkWrap::MeasRead(int a, int n, double* data, CLinkMsg* msg)
{ return Run(msg, [=](CLinkMsg& m) { m.SetMsgData(MSG_MREAD, a, n, 0, 0, data, n); }); }
RespCode CLinkWrap::Measure(CLinkMsg* msg)
{ return Run(msg, [](CLinkMsg& m) { m.SetMsgData(MSG_MRUN, 0, 0, 0, 0); }); }
RespCode CLinkWrap::MeasStatus(int* state, CLinkMsg* msg)
{ return Run(msg, [=](CLinkMsg& m) { m.SetMsgData(MSG_MSTATUS, 0, 0, 0, 0, state, 1); }); }
// The form with one argument sends -1 as the second.
RespCode CLinkWrap::Mute(int a, CLinkMsg* msg)
{ return Run(msg, [=](CLinkMsg& m) { m.SetMsgData(MSG_MUTE, a, -1, 0, 0); }); }
RespCode CLinkWrap::Mute(int a, int b, CLinkMsg* msg)
{ return Run(msg, [=](CLinkMsg& m) { m.SetMsgData(MSG_MUTE, a, b, 0, 0); }); }
RespCode CLinkWrap::MeasSetSignal(int n, float* signal, int c, CLinkMsg* msg)
{ return Run(msg, [=](CLinkMsg& m) { m.SetMsgData(MSG_MWRITE, n, 1, c, 0, signal, n); }); }
RespCode CLinkWrap::ReadProg(int n, SaveLoadType type, int* data, CLinkMsg* msg)
{ return Run(msg, [=](CLinkMsg& m) { m.SetMsgData(MSG_PREAD, n, type, 0, 0, data, n); }); }
RespCode CLinkWrap::WriteProg(int n, SaveLoadType type, int* data, CLinkMsg* msg)
{ return Run(msg, [=](CLinkMsg& m) { m.SetMsgData(MSG_PWRITE, n, type, 0, 0, data, n); }); }
RespCode CLinkWrap::Reset(CLinkMsg* msg)
{ return Run(msg, [](CLinkMsg& m) { m.SetMsgData(MSG_RESET, 0, 0, 0, 0); }); }
RespCode CLinkWrap::SaveToFlash(SaveLoadType type, CLinkMsg* msg)
{ return Run(msg, [=](CLinkMsg& m) { m.SetMsgData(MSG_SAVE, type, 0, 0, 0); }); }
RespCode CLinkWrap::SetMode(int mode, CLinkMsg* msg)
{ return Run(msg, [=](CLinkMsg& m) { m.SetMsgData(MSG_SETMODE, mode, 0, 0, 0); }); }
// Gains and volumes go as raw float bits because the message parameters are ints.
RespCode CLinkWrap::SetInGain(float a, float b, CLinkMsg* msg)
{ return Run(msg, [=](CLinkMsg& m) { m.SetMsgData(MSG_SIGAIN, Bits(a), Bits(b), 0, 0); }); }
RespCode CLinkWrap::SetVolume(float v, CLinkMsg* msg)
{ return Run(msg, [=](CLinkMsg& m) { m.SetMsgData(MSG_SOVOL, Bits(v), 0, 0, 0); }); }
// The last parameter is 1 here and 0 in the short form, which tells the two apart even when a and
// b are 0.
RespCode CLinkWrap::SetVolume(float v, int a, int b, CLinkMsg* msg)
{ return Run(msg, [=](CLinkMsg& m) { m.SetMsgData(MSG_SOVOL, Bits(v), a, b, 1); }); }
RespCode CLinkWrap::SaveSettings(CLinkMsg* msg)
{ return Run(msg, [](CLinkMsg& m) { m.SetMsgData(MSG_SAVESET, 0, 0, 0, 0); }); }
RespCode CLinkWrap::SetDelay(int a, int b, int c, CLinkMsg* msg)
{ return Run(msg, [=](CLinkMsg& m) { m.SetMsgData(MSG_SETDELAY, a, b, c, 0); }); }
// clang-format on

RespCode CLinkWrap::ReadEQ(int channel, int point, _PARAMETRICDATAV1* data, CLinkMsg* msg)
{
    // A channel takes 80 bytes and a point 8, so there is room for points 0 to 9; dividing by 4
    // turns bytes into words. Channel 2, point 3 gives (160 + 24) / 4 = 46. The two words read
    // from there fill the record.
    const int address = (channel * 80 + point * 8) / 4;
    return Run(msg, [=](CLinkMsg& m) {
        m.SetMsgData(MSG_EREAD, address, 2, 0, 0, reinterpret_cast<int*>(data), 2);
    });
}

RespCode CLinkWrap::WriteEQ(int channel, int point, _PARAMETRICDATAV1* data, CLinkMsg* msg)
{
    const int address = (channel * 80 + point * 8) / 4;
    // The frequency goes as its float bits, the coefficients as a plain word. A null data writes
    // zeros to both words, which blanks the point.
    const int word0 = data != nullptr ? std::bit_cast<int>(data->fFrequency) : 0;
    const int word1 = data != nullptr ? static_cast<int>(data->dwCoefficients) : 0;
    return Run(msg, [=](CLinkMsg& m) { m.SetMsgData(MSG_EWRITE, address, word0, word1, -1); });
}

RespCode CLinkWrap::GetAllLevels(float* levels, int n, CLinkMsg* msg)
{
    // A wrong count is refused before Run, so a message passed in is not touched and its event is
    // not set by this call; check the result before waiting on it.
    if (n != kLevelCount)
        return RC_NOT_SENT;
    return Run(msg, [=](CLinkMsg& m) {
        m.SetMsgData(MSG_GETLEV, 0x20000000, 0, 0, 0, levels, kLevelCount);
    });
}

RespCode CLinkWrap::MeasConfig(int a, unsigned b, unsigned c, int d, int e, CLinkMsg* msg)
{
    return Run(msg, [=](CLinkMsg& m) {
        // An e of 0 is left out of the message altogether and is not sent as a fifth value.
        if (e != 0)
            m.SetMsgData(MSG_MSETUP, a, static_cast<int>(b), static_cast<int>(c), d, e);
        else
            m.SetMsgData(MSG_MSETUP, a, static_cast<int>(b), static_cast<int>(c), d);
    });
}

RespCode CLinkWrap::MeasSetSignal(int n, unsigned* signal, int c, float scale, CLinkMsg* msg)
{
    return Run(msg, [=](CLinkMsg& m) {
        // The same message as the float form, with the words passed as ints and the bits of scale
        // in the fourth parameter, where the float form has 0.
        m.SetMsgData(MSG_MWRITE, n, 1, c, Bits(scale), reinterpret_cast<int*>(signal), n);
    });
}

RespCode CLinkWrap::SetDelay(int a, const int d[6], CLinkMsg* msg)
{
    return Run(msg, [=](CLinkMsg& m) {
        // The six values are read from d during this call, so the array need not outlive it, even
        // for a posted message.
        m.SetMsgData(MSG_SETDELAY_ALL, a, d[0], d[1], d[2], d[3], d[4], d[5]);
    });
}

RespCode CLinkWrap::GetDelay(int a, int* d, int n, CLinkMsg* msg)
{
    // As in GetAllLevels, a wrong count returns before the message is touched.
    if (n != kDelayCount)
        return RC_NOT_SENT;
    return Run(msg, [=](CLinkMsg& m) { m.SetMsgData(MSG_GETDELAY, a, 0, 0, 0, d, kDelayCount); });
}

void CLinkWrap::GetLinkInfo(sLinkInfo& info) const
{
    if (m_pLink)
        m_pLink->GetLinkInfo(info);
    else
        info = sLinkInfo{};
}

int CLinkWrap::IsLinkOK() const
{
    if (!m_pLink)
        return 0;
    sLinkInfo info;
    m_pLink->GetLinkInfo(info);
    // A running XMODEM transfer counts as a working link, but in either state the link info must
    // also be LI_OK.
    return (info.nState == LS_RUNNING || info.nState == LS_XMODEM) && info.nLinkInfo == LI_OK;
}

CBoxInfo CLinkWrap::GetCachedInfo() const
{
    // There is no neutral value to return without a link, so this throws, whereas GetLinkInfo
    // gives a default record and IsLinkOK gives 0.
    if (!m_pLink)
        throw CSorvanException(CSorvanException::kMissingObject);
    return m_pLink->GetSafeCache().BoxInfo;
}

int CLinkWrap::IsMsgInQueue() const
{
    if (!m_pMsg)
        throw CSorvanException(CSorvanException::kMissingObject);
    return m_pMsg->IsMsgInQueue();
}

int CLinkWrap::WaitXmodem() const
{
    if (!m_pLink)
        return 0;
    sLinkInfo info;
    m_pLink->GetLinkInfo(info);
    // Does not wait: it returns the progress as it stands now, so a caller has to ask repeatedly.
    // Without a link the result is 0.
    return info.nXmdmProgress;
}

int CLinkWrap::UserCancelXmodem()
{
    if (!m_pLink)
        return 0;
    return m_pLink->ExtCancelXmodem();
}

void CLinkWrap::GetCmdTxStr(char* buffer, int size) const
{
    if (!m_pMsg)
        throw CSorvanException(CSorvanException::kMissingObject);
    CopyText(m_pMsg->GetMsgItems().szTxBuf, kTxBufSize, buffer, size);
}

void CLinkWrap::GetCmdRxStr(char* buffer, int size) const
{
    if (!m_pMsg)
        throw CSorvanException(CSorvanException::kMissingObject);
    CopyText(m_pMsg->GetMsgItems().szRxBuf, kRxBufSize, buffer, size);
}
