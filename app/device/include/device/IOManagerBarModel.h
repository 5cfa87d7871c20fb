#pragma once

// The I/O manager bar without its window: the device requests, the 100 ms poll cycle, the
// status and mode words and the merge of queued mode changes. The window drives OnTimer from
// its timer and shows what the model reports.
#include "device/IOManagerReplies.h"

#include "com/Unknown.h"
#include "common/InstancePtr.h"
#include "link/LinkMsg.h"
#include "link/LinkWrap.h"
#include "pelmo/classes/CatalogueInterfaces.h"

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
    // The room-measurement wizard is open: a measuring device then counts as filtering.
    virtual bool IsRoomWizOpen() { return false; }
    // A measurement holds the device: the bar neither polls it nor restores its filtering.
    // (Device jobs, DeviceJobCounter, only hold back the automatic return to filtering.)
    virtual bool IsDeviceHeld() { return false; }
    // The catalogue's microphones; null while there is no catalogue.
    virtual com::ComPtr<IMicrophones> GetMicrophones() { return {}; }
    // The identifier of the microphone the correction box last chose, remembered across runs.
    virtual std::string GetLastMicrophoneId() { return {}; }
    virtual void SetLastMicrophoneId(const std::string& /*id*/) {}
};

// What the bar tells the control panel's configuration and its views. Every call has a
// default that does nothing, so a panel implements only what it shows.
class IIOManagerPanel
{
public:
    virtual ~IIOManagerPanel() = default;
    // The device's current profile (0-3), from its status word; no profile-select goes back.
    virtual void SetProfileFromDevice(int /*profile*/) {}
    // 1 while the device filters (or measures for the room wizard), else 0.
    virtual void SetFilteringState(int /*state*/) {}
    virtual void SetSampleRate(int /*rate*/) {}
    // Status word 2, bits 0-1, plus one.
    virtual void SetStatus2Count(int /*count*/) {}
    virtual void SetProfileName(int /*profile*/, const CString& /*name*/) {}
    // The four profile names joined, or "Kwt Configuration" when they are all empty.
    virtual void SetConfigurationName(const CString& /*name*/) {}
    // False when the name reads start, true after the last block was decoded (or refused).
    virtual void SetProfileNamesRead(bool /*read*/) {}
    // The configuration view shows its not-connected display, or the configuration again.
    virtual void ShowNotConnected(bool /*notConnected*/) {}
    // A read of the device's EQ area completed: CopyEQCache gives it now.
    virtual void EQCacheReady() {}
    // The side bar's fader: value, step and dB offset.
    virtual void SetFader(float /*value*/) {}
    virtual void SetFaderStep(double /*step*/) {}
    virtual void SetFaderOffset(int /*dB*/) {}
    // Anything the side bar shows changed (status, mute, status word 2).
    virtual void RefreshSideBar() {}
};

namespace iomanager {

// The ten input buttons in their on-screen order.
enum InputButton {
    kButtonAnalog1,
    kButtonAnalog2,
    kButtonDigital1,
    kButtonDigital2,
    kButtonDigital3,
    kButtonDigital4,
    kButtonUsb,
    kButtonInternal,
    kButtonAuto,
    kButtonMicrophone,
    kInputButtons
};
inline constexpr int kMicrophone = 9;
inline constexpr int kNoInput = -1;
inline constexpr int kOutputs = 6;
inline constexpr int kInputs = 2;
inline constexpr int kEqRing = 40;
inline constexpr int kEqPoints = 10;

struct ModeBits
{
    std::uint32_t set = 0, clear = 0;
};
// The bits an input code queues; nothing for a code outside 0-9.
ModeBits InputCodeBits(int code);
// The input code a mode word selects; `current` when it matches none.
int DecodeInputCode(std::uint32_t mode, int current);
// The code of an input button on a hardware version; kNoInput for a button it lacks.
int InputButtonCode(int button, int hardwareVersion);
// The text of an input code, numbered as on hardware before version 9.
const char* InputCodeText(int code);
// 20 log10 of a volume, -100 for 0.
double VolumeDb(float volume);
// Milliseconds to delay units of 4/3 ms, rounded half away from zero.
std::int32_t DelayUnits(double ms);

// One of the status word's text indicators: its text, lit (enabled) by its bits.
struct StatusIndicator
{
    std::string text;
    bool lit = false;
};
enum StatusIndicatorIndex {
    kNoFilterLoaded,
    kNoConfiguration,
    kStatusWordText,
    kErrorSaved,
    kEepromFail,
    kClippedIn1,
    kClippedIn2,
    kClippedOut1,
    kClippedOut2,
    kStatusIndicators
};
// "NoFiltLd", "NoCfg", the word as "0x%08x" (always lit), "Error Saved", "E2 Fail" and the two
// "Clipped In" and "Clipped Out" indicators of a status word.
std::array<StatusIndicator, kStatusIndicators> StatusIndicators(std::uint32_t status);

} // namespace iomanager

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
    void MuteAll() { Mute(true); }
    // Returns the device to filtering after a measurement left it measuring.
    void RestoreFiltering();
    // The upgrade wizard restarts the device: the bar must not offer the upgrade again.
    void MarkFirmwarePromptShown() { m_bFirmwarePromptShown = true; }
    // Null: the bar reports to nobody again.
    void SetPanel(IIOManagerPanel* panel) { m_pPanel = panel ? panel : &m_noPanel; }
    // The link can take a request now.
    bool IsLinkOK() const { return m_wrap.IsLinkOK() != 0; }
    // Follows a replaced link: every request of the old one is dropped and the device is
    // known afresh.
    void SetLink(CLink* link);

    // Controls that set the mode word (they queue bits; see UpdateMode).
    void PressInputButton(int button);
    void SetInputSource(int code);
    void RestoreInputSource();
    int GetInputSource() const { return m_nInput; }
    int RememberedInput() const { return m_nRemembered; }
    void SetGainButton(bool pressed);
    void SetPhantomButton(bool pressed);
    // 0 "Auto", 1 "Internal Clock", 2 "External Clock".
    void SelectClockSource(int index);
    // 0 "Analog", 1 "Digital", 2 "Analog/Digital".
    void SelectOutput(int index);
    void SetMonoLeft(bool pressed);
    void SetMonoRight(bool pressed);
    void SetStereo();
    void Set96kHzButton(bool pressed);
    void SetUpsampleButton(bool pressed);
    void SetOutGainButton(bool pressed);
    void SetAnalogVolumeButton(bool pressed);
    // 0 "dBFS", 1 "dB SPL".
    void SelectInputUnits(int index);
    // The microphone correction: its SPL scale while the microphone is the input.
    void SetMicrophoneScale(double scale);
    // The catalogue microphone of the remembered identifier; null when none is remembered or
    // the catalogue has no such microphone.
    com::ComPtr<IMicrophone> FindRememberedMicrophone() const;
    // The remembered microphone while the microphone is the selected input, else null: the one
    // whose correction measurements apply.
    com::ComPtr<IMicrophone> GetSelectedMicrophone() const;
    // The correction box's choice (null: no correction), taken only while the microphone is the
    // input: remembered, and its scale used.
    void ChooseMicrophone(IMicrophone* microphone);
    // After the catalogue changed: the input shown again, with the remembered microphone's
    // scale.
    void ShowMicrophoneInput() { ShowInputSource(); }
    IIOManagerHost& Host() const { return m_host; }
    bool Is96kHz() const { return DeviceSampleRate() == 96000; }

    // Gains, polarity, mutes and solos, delays and the master volume.
    void SetOutputGainDb(int output, double dB);
    void ClickPolarity(int output, bool pressed);
    void ClickOutputMute(int output, bool pressed);
    void ClickOutputSolo(int output, bool pressed);
    void ClickInputMute(int input, bool pressed);
    void ClickInputSolo(int input, bool pressed);
    void ResetMuteSolo();
    void ResetGains();
    // A delay spin moved: `endOfScroll` always sends, other positions only when no delay
    // request of that output is in flight. Grouped outputs follow.
    void ScrollOutputDelay(int output, double ms, bool endOfScroll);
    void ToggleGroup(int output) { m_groups.at(Index(output)) = !m_groups.at(Index(output)); }
    void ResetDelays();
    void SetVolume(float volume);
    // Moves the side bar's fader; the fader's own change comes back through SetVolume.
    void SetFaderValue(float value) { m_pPanel->SetFader(value); }
    // 1 (any odd value) enables the controls when connected, 0 disables them; a negative value
    // leaves the delay spins as they are (the gain spins and mute rows follow the input source,
    // which an enable shows again).
    void EnableControlsFor(int mode) { EnableControls(mode % 2 != 0, mode >= 0); }
    bool IsVolumeChanged() const { return m_bVolumeChanged; }
    void ClearVolumeChanged();
    float ShownVolume() const { return m_fShownVolume; }
    // Saves the mode word and mute state and listens through the microphone.
    void BeginLevelSetup();
    // 0 the input, 1 phantom power and gain, 2 the volume; "Unknown" for another kind.
    std::string GetSettingText(int kind) const;
    static constexpr double kLevelFullScale = 2147483392.0;

    // Parametric EQ and profiles.
    // Sends one point of the current profile; nothing unless connected, the point is 0-9,
    // the current profile is 0-3 and the device has a parametric-EQ format.
    void SetEQPoint(int point, const _PARAMETRICDATAV1& data);
    bool SendEQPoint(int profile, int point, const _PARAMETRICDATAV1& data);
    void SelectBank(int profile);
    // The control panel's current profile; -1 or above 3 when it has none.
    void SetCurrentProfile(int profile) { m_nProfile = profile; }
    int CurrentProfile() const { return m_nProfile; }
    int EQWriteIndex() const { return m_nEqWrite; }
    int EQReadIndex() const { return m_nEqRead; }
    int EQWritesQueued() const;
    int EQReadPosition() const { return m_nEqPos; }
    bool IsRereadEQWanted() const { return m_bRereadEQ; }
    const CString& ConfigurationName() const { return m_strConfigName; }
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
    // An error record is saved, or safe mode on a device whose safe mode does not say so.
    bool HasAssertInfo() const;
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
    static std::uint32_t Status2Word();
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
    // The hardware version whose logo the bar shows.
    int LogoHardwareVersion() const { return HardwareVersion(); }
    const CString& ProfileName(int profile) const { return m_profileNames.at(profile); }

    // The controls as the window shows them.
    struct Controls
    {
        std::array<bool, iomanager::kInputButtons> inputPressed{}, inputEnabled{};
        std::array<bool, iomanager::kInputButtons> inputShown{true, true, true, true, true,
                                                              true, true, true, true, true};
        bool gain = false, phantom = false, monoLeft = false, monoRight = false;
        bool monoLeftEnabled = false, monoRightEnabled = false;
        bool an96 = false, an96Enabled = false, upsample = false, upsampleEnabled = false;
        bool outGain = false, analogVolume = false, analogVolumeEnabled = false;
        bool outGainEnabled = false;
        // The rows and options a device lacks: hardware 14 has no gains, mutes or solos, and
        // from hardware 9 the digital upsample replaces the analog options.
        bool inMuteSoloEnabled = false, outMuteSoloEnabled = false, muteSoloResetEnabled = false;
        bool gainSpinsEnabled = false, delaySpinsEnabled = false, resetGainsEnabled = false;
        bool resetDelaysEnabled = false, stereoEnabled = false, clockSourceEnabled = false;
        bool groupsEnabled = false;
        bool outGainShown = true, analogVolumeShown = true, micGainShown = true;
        bool upsampleShown = false;
        int clockSource = 1, outputSelection = 0, outputEntries = 3, inputUnits = 0;
        bool outputSelectionEnabled = false;
        int meterOffset = 0, faderOffset = 0;
        double faderStep = 0.1;
        std::array<std::string, 2> inputLabels{"L", "R"};
        int inputChannels = 2;
    };
    const Controls& ControlState() const { return m_controls; }
    struct Channels
    {
        std::array<bool, iomanager::kOutputs> mute{}, solo{}, polarity{}, polarityEnabled{};
        std::array<bool, iomanager::kInputs> inMute{}, inSolo{};
        std::array<double, iomanager::kOutputs> gainDb{}, delayMs{};
        std::array<bool, iomanager::kOutputs> group{};
        std::array<double, iomanager::kInputs> inLevel{};
        std::array<double, iomanager::kOutputs> outLevel{};
        std::array<bool, iomanager::kInputs> inClip{};
        std::array<bool, iomanager::kOutputs> outClip{};
    };
    Channels ChannelState() const;
    // The status indicators' texts: digital input, input rate, clock and clock rate.
    const std::string& DigitalText() const { return m_strDigital; }
    const std::string& RateText() const { return m_strRate; }
    const std::string& ClockText() const { return m_strClock; }
    const std::string& ClockRateText() const { return m_strClockRate; }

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
    void EnableControls(bool enable, bool rows = true);
    void EnableMuteSoloRows();
    void QueueBit(std::uint32_t bit, bool set);
    void ReleaseAll();
    void PollDelays();
    void PollEQ();
    void PollEQRead();
    void InvalidateEQCache();
    void ConsumeEQRing();
    void ReadBankNames(int profile);
    CBoxInfo Info() const;
    int HardwareVersion() const;
    static std::size_t Index(int i) { return static_cast<std::size_t>(i); }
    // Controls.
    void ShowMode(std::uint32_t mode);
    void ShowInputSource();
    void ShowInputButtons();
    void QueueInputSource();
    void UpdateFaderOffset();
    void ApplyInputUnits();
    void ShowMono();
    void DropPendingMono();
    void ShowClock();
    void ShowOutputOptions();
    void Apply96kRule();
    void ApplyUpsampleRule();
    void ApplyAnalogVolumeRule();
    void EnableInputButtons(bool measuring);
    // Gains and mutes.
    void SendOutputGain(int output);
    void SendOutputDelay(int output, bool forced);
    void SendMuteSolo();
    void UpdatePolarityButtons(bool enabled);
    void ApplyLevels();
    void StartSaveTimer();
    bool OutputHeld(int output) const;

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
    bool m_bSeenConnected = false;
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

    IIOManagerPanel m_noPanel;
    IIOManagerPanel* m_pPanel = &m_noPanel;
    Controls m_controls;
    int m_nInput = iomanager::kNoInput;
    int m_nRemembered = iomanager::kNoInput;
    double m_dMicScale = 1.0;
    double m_dMicCorrectionScale = 1.0;
    bool m_bPartnerLine = false;

    CIOManagerRequest m_inGain, m_outGain, m_volume, m_settingsSave, m_profileSelect, m_clipRead;
    std::array<CIOManagerRequest, iomanager::kOutputs> m_delayWrites;
    std::array<CIOManagerRequest, iomanager::kEqRing> m_eqWrites;
    int m_nEqWrite = 0, m_nEqRead = 0;
    int m_nClipBuf = 0;
    std::array<bool, iomanager::kOutputs> m_outMute{}, m_outSolo{}, m_polarity{}, m_groups{};
    std::array<bool, iomanager::kInputs> m_inMute{}, m_inSolo{};
    std::array<double, iomanager::kOutputs> m_gainDb{}, m_delayMs{};
    std::array<float, iomanager::kOutputs> m_lastGain{1, 1, 1, 1, 1, 1};
    std::array<float, iomanager::kInputs> m_inLastGain{1, 1};
    std::array<double, iomanager::kInputs> m_inLevel{};
    std::array<double, iomanager::kOutputs> m_outLevel{};
    std::array<bool, iomanager::kInputs> m_inClip{};
    std::array<bool, iomanager::kOutputs> m_outClip{};
    bool m_bOutputSolo = false, m_bInputSolo = false;
    bool m_bVolumeChanged = false, m_bSkipFader = false;
    float m_fLastVolume = -1.0f, m_fShownVolume = 0.0f;
    std::uint64_t m_saveAtMs = 0, m_rereadDelaysAtMs = 0; // 0: timer not running
    std::uint32_t m_dwSavedMode = 0;
    bool m_bSavedMuted = false, m_bLevelSetupSaved = false;
    int m_nProfile = 0;
    CString m_strConfigName;

    std::string m_strStatus, m_strMode, m_strSerial, m_strVersion;
    std::string m_strDigital, m_strRate, m_strClock, m_strClockRate;
    int m_nDisconnectResets = 0;
    int m_nModeShows = 0;
};
