/*
 * Declares the typed front end to a CLink: arguments go in as plain values, results come back
 * through the caller's pointers, and the outcome is a RespCode. A wrap keeps its own link and
 * message pointers, while the iteration functions and the running-command count are static and
 * cover all wraps. To walk the wraps, call BeginIterateLinks, loop with GetNextLink only if it did
 * not return FALSE, then call EndIterateLinks; commands stay held off until that last call.
 */
#pragma once

#include "common/InstancePtr.h"
#include "link/BoxInfo.h"
#include "link/Link.h"
#include "link/LinkMsg.h"
#include "link/RespCode.h"

#include <cstdint>

using SaveLoadType = int;
using BaudRate = int;

// What the program uses to talk to the device: one call per command. Without a message the
// call blocks until the device has answered; with one it queues that message and returns 0,
// and the caller polls the message (keeping its buffers alive until it has completed).
class CLinkWrap
{
public:
    CLinkWrap();
    // Explicit, so a CLink* handed to a function expecting a wrap does not silently build a
    // temporary one.
    explicit CLinkWrap(CLink* link);
    // Declaring the copy operations suppresses the implicit moves, so moving a wrap copies it.
    CLinkWrap(const CLinkWrap& other);
    CLinkWrap& operator=(const CLinkWrap& other);
    virtual ~CLinkWrap();

    void SetLink(CLink* link);
    TInstancePtr<CLink> GetLink() const;

    // Holds off every command until EndIterateLinks; FALSE (and no iteration) when commands
    // did not finish within the bound.
    static BOOL BeginIterateLinks(DWORD timeoutMs = 120000);
    // The caller holds no iterator: the position belongs to the class, so a nested loop would
    // disturb the outer one.
    static CLinkWrap* GetNextLink();
    static void ResetIterator();
    static void EndIterateLinks();

    RespCode TestCmd(CLinkMsg* msg = nullptr);
    RespCode SetBaud(BaudRate rate, CLinkMsg* msg = nullptr);
    RespCode FilterEnable(int a, int b, CLinkMsg* msg = nullptr);
    RespCode FilterUse(int bank, CLinkMsg* msg = nullptr);
    RespCode FilterWrite(int a, int b, int n, int d, float* data, CLinkMsg* msg = nullptr);
    RespCode FilterWrite(int a, int b, int n, int d, double* data, CLinkMsg* msg = nullptr);
    RespCode MeasCancel(CLinkMsg* msg = nullptr);
    RespCode ReadE2(int address, int* words, int n, CLinkMsg* msg = nullptr);
    RespCode ReadAssert(_E2ASSERT* record, CLinkMsg* msg = nullptr);
    RespCode ReadEQ(int channel, int point, _PARAMETRICDATAV1* data, CLinkMsg* msg = nullptr);
    RespCode WriteE2(int address, int value, CLinkMsg* msg = nullptr);
    RespCode WriteEQ(int channel, int point, _PARAMETRICDATAV1* data, CLinkMsg* msg = nullptr);
    RespCode ClearAssert(CLinkMsg* msg = nullptr);
    RespCode FilterGetName(int bank, char* name, CLinkMsg* msg = nullptr);
    RespCode GetAllLevels(float* levels, int n, CLinkMsg* msg = nullptr);
    RespCode GetMode(int* mode, CLinkMsg* msg = nullptr);
    RespCode MeasGetSrcType(int* type, CLinkMsg* msg = nullptr);
    RespCode GetStatus(int* status, CLinkMsg* msg = nullptr);
    RespCode GetStatus(int kind, int* status, CLinkMsg* msg = nullptr);
    RespCode GetBoxInfo(CBoxInfo* info, CLinkMsg* msg = nullptr);
    RespCode LoadFromFlash(SaveLoadType type, CLinkMsg* msg = nullptr);
    RespCode MeasConfidence(int channel, float* snr, CLinkMsg* msg = nullptr);
    RespCode MeasClearConfig(CLinkMsg* msg = nullptr);
    RespCode MeasRead(int a, int n, float* data, CLinkMsg* msg = nullptr);
    RespCode MeasRead(int a, int n, double* data, CLinkMsg* msg = nullptr);
    RespCode Measure(CLinkMsg* msg = nullptr);
    RespCode MeasConfig(int a, unsigned b, unsigned c, int d, int e, CLinkMsg* msg = nullptr);
    RespCode MeasStatus(int* state, CLinkMsg* msg = nullptr);
    RespCode Mute(int a, CLinkMsg* msg = nullptr);
    // Mute(1, 0) picks this overload, because a literal 0 is an int before it is a null pointer.
    // Mute(1, nullptr) picks the one above.
    RespCode Mute(int a, int b, CLinkMsg* msg = nullptr);
    RespCode MeasSetSignal(int n, float* signal, int c, CLinkMsg* msg = nullptr);
    RespCode MeasSetSignal(int n, unsigned* signal, int c, float scale, CLinkMsg* msg = nullptr);
    // SaveLoadType is only an alias of int, so the compiler accepts n and type in the wrong order.
    RespCode ReadProg(int n, SaveLoadType type, int* data, CLinkMsg* msg = nullptr);
    RespCode WriteProg(int n, SaveLoadType type, int* data, CLinkMsg* msg = nullptr);
    RespCode Reset(CLinkMsg* msg = nullptr);
    RespCode SaveToFlash(SaveLoadType type, CLinkMsg* msg = nullptr);
    RespCode SetMode(int mode, CLinkMsg* msg = nullptr);
    RespCode SetInGain(float a, float b, CLinkMsg* msg = nullptr);
    RespCode SetVolume(float v, CLinkMsg* msg = nullptr);
    RespCode SetVolume(float v, int a, int b, CLinkMsg* msg = nullptr);
    RespCode SaveSettings(CLinkMsg* msg = nullptr);
    RespCode SetDelay(int a, int b, int c, CLinkMsg* msg = nullptr);
    // The parameter is really a const int*: the compiler does not check that six values are there.
    RespCode SetDelay(int a, const int d[6], CLinkMsg* msg = nullptr);
    RespCode GetDelay(int a, int* d, int n, CLinkMsg* msg = nullptr);

    void GetLinkInfo(sLinkInfo& info) const;
    int IsLinkOK() const;
    // Returned by value, so related questions put to one copy get answers that agree with each
    // other.
    CBoxInfo GetCachedInfo() const;
    int IsMsgInQueue() const;
    int WaitXmodem() const;
    int UserCancelXmodem();
    void GetCmdTxStr(char* buffer, int size) const;
    void GetCmdRxStr(char* buffer, int size) const;

    // Commands inside DoMessage at this moment, all wraps together.
    static long GetRunningCommands();

protected:
    RespCode DoMessage(int async);

private:
    // Fill is deduced per call, so each command can pass its own lambda. The definition must be
    // visible wherever a command instantiates it.
    template <class Fill> RespCode Run(CLinkMsg* msg, Fill fill);
    void Adopt(CLinkMsg* msg);

    TInstancePtr<CLink> m_pLink;
    TInstancePtr<CLinkMsg> m_pMsg;
};
