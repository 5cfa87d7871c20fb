#pragma once

// The I/O manager bar without its window: the device requests, the 100 ms poll cycle, the
// status and mode words and the merge of queued mode changes. The window drives OnTimer from
// its timer and shows what the model reports.
#include "device/IOManagerReplies.h"

#include "common/InstancePtr.h"
#include "link/LinkMsg.h"
#include "link/LinkWrap.h"

#include <array>
#include <cstdint>
#include <string>

// One kind of request: empty, or the message of the last request of that kind.
class CIOManagerRequest
{
public:
    // A new message; throws CSorvanException (kAlreadyHolding) when the slot is not empty.
    CLinkMsg* Create();
    // The link thread keeps its own reference, so releasing never cancels a request; the
    // message no longer writes into the bar's buffers, which may be gone by its reply.
    void Release();
    bool Exists() const { return static_cast<bool>(m_msg); }
    // A message not yet posted counts as complete, with "not sent".
    bool IsComplete() const { return m_msg && m_msg->IsMsgProcessed() != 0; }
    bool Succeeded() const { return IsComplete() && m_msg->GetMsgItems().nResult == RC_OK; }
    bool Failed() const { return IsComplete() && m_msg->GetMsgItems().nResult < 0; }
    CLinkMsg* Get() const { return m_msg.get(); }

private:
    TInstancePtr<CLinkMsg> m_msg;
};

class IIOManagerClock
{
public:
    virtual ~IIOManagerClock() = default;
    virtual std::uint64_t NowMs() = 0;
};

// What the bar asks of the program around it.
class IIOManagerHost
{
public:
    virtual ~IIOManagerHost() = default;
    virtual bool IsLinkConnected() = 0;
    // Major and minor version of the program's firmware file; major 0 when it has none.
    virtual int FirmwareFileMajor() = 0;
    virtual int FirmwareFileMinor() = 0;
    virtual void ShowMessage(int id, const std::string& text) = 0;
    // TRUE for Yes.
    virtual bool AskYesNo(int id, const std::string& text) = 0;
    virtual void RunUpgradeWizard() = 0;
};

class CIOManagerBarModel
{
public:
    static constexpr std::uint64_t kTickMs = 100;
    static constexpr std::uint32_t kFlagDisconnected = 0x10;
    static constexpr std::uint32_t kFlagDeviceInfo = 0x1;
    static constexpr std::uint32_t kFlagProfileNames = 0x2;

    CIOManagerBarModel(CLink* link, IIOManagerClock& clock, IIOManagerHost& host);
    ~CIOManagerBarModel();
    CIOManagerBarModel(const CIOManagerBarModel&) = delete;
    CIOManagerBarModel& operator=(const CIOManagerBarModel&) = delete;

    // Marks the bar initialised, shows the device information and starts the poll timer.
    void Initialise();
    // Runs one poll tick for every 100 ms that passed since the last one.
    void OnTimer();
    void SuspendPolling(bool suspend);
    void HoldPolling(bool hold);
    void SetVisible(bool visible) { m_bVisible = visible; }
    // Forgets everything known about the device; the next tick starts over.
    void ResetDeviceState();

    // Queued mode changes; they reach the device at the next mode read.
    void QueueModeBits(std::uint32_t set, std::uint32_t clear);
    // A control's change: a SetMode still in flight no longer holds the merge back.
    void QueueModeFromControl(std::uint32_t set, std::uint32_t clear);
    void EnableToneControl(bool on) { QueueBit(0x100000u, !on); }
    void EnableFrontPanel(bool on) { QueueBit(0x200000u, !on); }
    void EnableRemoteControl(bool on) { QueueBit(0x1000000u, !on); }
    void EnableLEDFade(bool on) { QueueBit(0x4000000u, on); }
    void EnableSeparateInputVolume(bool on) { QueueBit(0x8000000u, on); }
    void Mute(bool on);
    void RestoreFiltering();
    // Reads the EQ area of the EEPROM again, from the top down in chunks of ten words.
    void RereadEQ();
    // The cached EQ area when a complete read holds it.
    bool CopyEQCache(iomanager::EqCache& destination) const;
    // The delays of a profile as last read back, in units of 4/3 ms.
    static const iomanager::DelayRow& Delays(int profile);

    // The merged word of a mode read: set and clear of one bit cancel out, and every merged
    // word that does not select the microphone carries 0x80000000, also one whose microphone
    // bit the merge itself clears.
    static std::uint32_t MergeMode(std::uint32_t mode, std::uint32_t set, std::uint32_t clear);

    // Program-wide device state, read without device traffic.
    static std::uint32_t StatusWord();
    static std::uint32_t ModeWord();
    static bool IsSafeMode();
    static bool IsReady();
    static bool IsMeasureSetUp();
    static bool IsFilteringOn();
    static bool IsMuted();
    static bool IsFrontPanelDisabled();
    static bool IsRemoteControlDisabled();
    static bool IsLEDFadeDisabled();
    static bool IsSeparateInputVolume();
    static bool IsDigitalInputUnlocked();
    static const iomanager::LevelBlock& Levels();
    static int DeviceSampleRate();
    // A new run: the once-per-run message may be shown again.
    static void ResetRunState();

    // What the window shows.
    const std::string& StatusText() const { return m_strStatus; }
    const std::string& ModeText() const { return m_strMode; }
    const std::string& SerialText() const { return m_strSerial; }
    const std::string& VersionText() const { return m_strVersion; }
    bool AreControlsEnabled() const { return m_bControlsEnabled; }
    bool IsStatusKnown() const { return m_bStatusKnown; }
    bool IsModeKnown() const { return m_bModeKnown; }
    std::uint32_t Flags() const { return m_dwFlags; }
    int DisconnectResets() const { return m_nDisconnectResets; }
    int ModeShows() const { return m_nModeShows; }
    int OutputSelectionMode() const { return m_nOutputSelection; }
    bool InputClipSeen() const { return m_bInputClipSeen; }
    void ClearInputClipSeen() { m_bInputClipSeen = false; }
    bool IsSetModeInFlight() const { return m_modeWrite.Exists(); }
    std::uint32_t PendingSet() const { return m_dwModeSet; }
    std::uint32_t PendingClear() const { return m_dwModeClear; }
    bool IsRereadDelaysWanted() const { return m_bRereadDelays; }
    bool IsEQCacheValid() const { return m_bEqValid; }
    const CString& ProfileName(int profile) const { return m_profileNames.at(profile); }

private:
    void Tick();
    void ConnectedTick();
    void DisconnectedTick();
    void ShowStatus();
    void ApplyStatus(std::uint32_t status);
    void UpdateMode();
    void PollLevels();
    void ShowDeviceInfo();
    void StartNameReads();
    void EnableControls(bool enable);
    void QueueBit(std::uint32_t bit, bool set);
    void ReleaseAll();
    void PollDelays();
    void PollEQ();
    void InvalidateEQCache();

    CLinkWrap m_wrap;
    IIOManagerClock& m_clock;
    IIOManagerHost& m_host;

    CIOManagerRequest m_levels, m_modeRead, m_modeWrite, m_statusRead, m_status2Read, m_mute,
        m_filterEnable, m_measClear, m_sampleRateRead;
    std::array<CIOManagerRequest, 4> m_names;
    std::array<CIOManagerRequest, 4> m_delayReads;
    CIOManagerRequest m_eqRead;
    // Destinations the link writes; the model decodes the reply words instead.
    iomanager::LevelBlock m_levelBuf{};
    int m_nModeBuf = 0, m_nStatusBuf = 0, m_nStatus2Buf = 0, m_nRateBuf = 0;
    std::array<std::array<char, kBankNameBytes>, 4> m_nameBufs{};
    std::array<CString, 4> m_profileNames;
    std::array<iomanager::DelayRow, 4> m_delayBufs{};
    std::array<int, 10> m_eqChunkBuf{};
    iomanager::EqCache m_eqCache{};
    int m_nEqPos = -1; // first word of the chunk being read; -1 none
    int m_nEqCount = 0;
    bool m_bEqValid = false;

    std::uint64_t m_nextTickMs = 0;
    bool m_bTimerRunning = false;
    bool m_bVisible = false;
    bool m_bPollingHeld = false;
    bool m_bInitialised = false;

    std::uint32_t m_dwFlags = 0;
    bool m_bStatusKnown = false;
    bool m_bModeKnown = false;
    bool m_bControlsEnabled = true;
    bool m_bSavedControlsEnabled = true;
    bool m_bEnablePending = false;
    std::uint32_t m_dwLastStatus = 0;
    std::uint32_t m_dwLastMode = 0;
    std::uint32_t m_dwModeSet = 0;
    std::uint32_t m_dwModeClear = 0;
    int m_nOutputSelection = 0;
    int m_nInputRate = 0;
    bool m_bRereadDelays = true;
    bool m_bRereadEQ = false;
    bool m_bFirmwarePromptShown = false;
    bool m_bNameDecodeFailed = false;
    bool m_bInputClipSeen = false;

    std::string m_strStatus, m_strMode, m_strSerial, m_strVersion;
    int m_nDisconnectResets = 0;
    int m_nModeShows = 0;
};
