#pragma once

// What the configuration worker needs from outside, as interfaces the program wires up: the
// device link, the application's device descriptions and I/O manager state, the owning
// configuration document, and a clock for every pause and poll.
#include "device/ZvATweaks.h"
#include "link/BoxInfo.h"
#include "link/LinkMsg.h"
#include "link/RespCode.h"
#include "shell/WorkerNotify.h"

#include <numrt/Array.h>

#include <cstdint>

struct IBoxCfg;

// The blocking device calls of a transfer (those of CLinkWrap).
class IBoxCfgLink
{
public:
    virtual ~IBoxCfgLink() = default;
    virtual int IsLinkOK() = 0;
    virtual RespCode GetStatus(int* status) = 0;
    virtual RespCode FilterEnable(int a, int b) = 0;
    // The transfers return once the device has accepted them; WaitXmodem then reports the
    // percentage done, 100 when the transfer has ended either way.
    virtual RespCode WriteProg(int words, int type, int* data) = 0;
    virtual RespCode ReadProg(int words, int type, int* data) = 0;
    virtual int WaitXmodem() = 0;
    virtual int UserCancelXmodem() = 0;
    // The ended transfer's result, 0 for success.
    virtual int GetXmodemResult() = 0;
    virtual RespCode WriteEQ(int channel, int point, _PARAMETRICDATAV1* data) = 0;
    virtual RespCode SaveToFlash(int type) = 0;
    virtual RespCode LoadFromFlash(int type) = 0;
};

// The I/O manager's view of the device when filtering is stopped for a transfer.
struct BoxCfgIoState
{
    bool muted = false;
    bool digitalInputUnlocked = false;
    bool ready = false;
    bool is96kHz = false;
};

class IBoxCfgOwner;

// The application's services.
class IBoxCfgHost
{
public:
    virtual ~IBoxCfgHost() = default;
    // 0 gives the connected device's cached description; another value the capabilities of the
    // highest firmware target not above it.
    virtual CBoxInfo GetBoxInfo(float firmwareTarget) = 0;
    virtual CBoxInfo GetCachedBoxInfo() = 0;
    virtual BoxCfgIoState GetIoState() = 0;
    // The control panel's configuration document; null when there is none.
    virtual IBoxCfgOwner* GetControlPanel() = 0;
    // The control panel shows the profiles it was given anew.
    virtual void RefreshControlPanel() = 0;
};

// The configuration document that owns a worker.
class IBoxCfgOwner
{
public:
    virtual ~IBoxCfgOwner() = default;
    // Not a counted reference: the owner keeps the configuration alive.
    virtual IBoxCfg* GetBoxCfg() = 0;
    virtual float GetFirmwareTarget() = 0;
    virtual float GetSampleRate() = 0;
    // Profile 0's mode and sample rate copied to profiles 1 to 3.
    virtual void SyncProfiles() = 0;
    virtual void ReadZvATweaks(ZvATweaks& tweaks) = 0;
    // The profile's points as columns of frequency (Hz), gain (dB) and width; FALSE when it has
    // none.
    virtual BOOL GetEqualiserData(int profile, numrt::Array& frequency, numrt::Array& gain,
                                  numrt::Array& width) = 0;
};

// Every pause and poll of the worker and its progress dialog.
class IBoxCfgClock
{
public:
    virtual ~IBoxCfgClock() = default;
    virtual void Sleep(DWORD milliseconds) = 0;
    virtual std::uint64_t NowMs() = 0;
};

// The real clock.
IBoxCfgClock& SystemBoxCfgClock();

// The owner's data-model services, as a configuration document does them.
void SyncBoxCfgProfiles(IBoxCfg* config);
void ReadBoxCfgZvATweaks(IBoxCfg* config, ZvATweaks& tweaks);
BOOL ReadBoxCfgEqualiserData(IBoxCfg* config, int profile, numrt::Array& frequency,
                             numrt::Array& gain, numrt::Array& width);
