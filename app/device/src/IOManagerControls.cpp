// The I/O manager bar's mode controls: the input selection, the microphone set-up, the clock
// source, the output selection and the analog options. They change the device only by queuing
// mode bits; UpdateMode merges them at the next mode read.
#include "device/IOManagerBarModel.h"

#include "IOManagerState.h"

#include "com/Bstr.h"
#include "com/Variant.h"

#include <cmath>
#include <cstdio>

namespace {

// The kStatus bits belong to the status word and the kMode bits to the mode word. The same value
// can occur in both: 0x100 is a digital lock in one and the microphone in the other.
constexpr std::uint32_t kStatusMeasuring = 0x2;
constexpr std::uint32_t kStatusDigitalLocked = 0x100;
constexpr std::uint32_t kStatusDigitalOut = 0x40000000u;
constexpr std::uint32_t kModeAnalogIn = 0x10;
constexpr std::uint32_t kModeMicrophone = 0x100;
constexpr std::uint32_t kModeMono = 0x20000;
constexpr std::uint32_t kModeMonoRight = 0x2000000;

struct InputRow
{
    const char* text;
    std::uint32_t set, clear;
};
// The index is the input code. Each row clears the bits that would make DecodeInputCode read
// another input: code 3 sets 0x24 and clears 0x198, so 0x8 and 0x80 left over from code 2 or 4
// can't survive. Keep the rows and DecodeInputCode in step.
constexpr InputRow kInputRows[10] = {
    {"Analog 1", 0x11, 0x120},   {"Analog 2", 0x10, 0x121},  {"Digital 3", 0x2C, 0x190},
    {"Digital 1", 0x24, 0x198},  {"Digital 4", 0xA4, 0x118}, {"Digital 2", 0x20, 0x19C},
    {"USB", 0xAC, 0x10000110},   {"", 0x100000AC, 0x110},    {"Auto", 0x30, 0x100},
    {"Microphone", 0x110, 0x20},
};

// True only when every bit of the mask is on. The right mono mode needs this, because one of its
// two bits alone means something else.
bool Has(std::uint32_t word, std::uint32_t bits)
{
    return (word & bits) == bits;
}

} // namespace

namespace iomanager {

// Codes outside 0 to 9 give an empty pair instead of reading past the table.
ModeBits InputCodeBits(int code)
{
    if (code < 0 || code > 9)
        return {};
    return {kInputRows[code].set, kInputRows[code].clear};
}

// Reverses InputCodeBits. A pattern that fits no row keeps the current code: 0x28 has 0x20 and 0x8
// but not 0x4, so the selection stays as it was.
int DecodeInputCode(std::uint32_t mode, int current)
{
    // Must come first: the microphone row also sets 0x10, so 0x110 would otherwise be read as code
    // 1.
    if (mode & 0x100)
        return 9;
    if (mode & 0x10) {
        if ((mode & 0x1) && !(mode & 0x20))
            return 0;
        if (!(mode & 0x21))
            return 1;
        if (mode & 0x20)
            return 8;
        return current;
    }
    if (!(mode & 0x20))
        return current;
    const bool d4 = mode & 0x4, d8 = mode & 0x8, d80 = mode & 0x80;
    if (d4 && !d80 && !d8)
        return 3;
    if (!d4 && !d8 && !d80)
        return 5;
    if (d4 && d8 && !d80)
        return 2;
    if (d4 && d80 && !d8)
        return 4;
    // Codes 6 and 7 share 0xAC, and only 0x10000000 tells them apart.
    if (d4 && d80 && d8)
        return (mode & 0x10000000) ? 7 : 6;
    return current;
}

// The same button stands for different codes by hardware: Digital 1 gives code 3 up to version 8
// and code 2 from version 9. kNoInput marks a button without an input on this hardware.
int InputButtonCode(int button, int hardwareVersion)
{
    const bool newer = hardwareVersion >= 9;
    switch (button) {
    case kButtonAnalog1:
        return 0;
    case kButtonAnalog2:
        return 1;
    case kButtonDigital1:
        return newer ? 2 : 3;
    case kButtonDigital2:
        return newer ? 3 : 5;
    case kButtonDigital3:
        return newer ? 4 : kNoInput;
    case kButtonDigital4:
        return newer ? 5 : kNoInput;
    case kButtonUsb:
        return newer ? 6 : kNoInput;
    case kButtonInternal:
        return hardwareVersion == 13 ? 7 : kNoInput;
    case kButtonAuto:
        return 8;
    case kButtonMicrophone:
        return 9;
    default:
        return kNoInput;
    }
}

const char* InputCodeText(int code)
{
    return code >= 0 && code <= 9 ? kInputRows[code].text : "";
}

// Converts a linear factor to decibels, so 0.5 gives about -6.02. Zero has no finite logarithm and
// is given as -100.
double VolumeDb(float volume)
{
    return volume == 0.0f ? -100.0 : 20.0 * std::log10(static_cast<double>(volume));
}

// One unit is 4/3 ms. 10 ms becomes 7.5 and rounds away from zero to 8, which SelectBank turns
// back into about 10.67 ms.
std::int32_t DelayUnits(double ms)
{
    return static_cast<std::int32_t>(std::round(ms * 0.75));
}

std::array<StatusIndicator, kStatusIndicators> StatusIndicators(std::uint32_t status)
{
    char word[16];
    std::snprintf(word, sizeof word, "0x%08x", status);
    // One status bit drives both entries with the same caption, so the two light together.
    const bool clippedIn = (status & 0x40000u) != 0;
    const bool clippedOut = (status & 0x80000u) != 0;
    return {{{"NoFiltLd", (status & 0x4u) != 0},
             {"NoCfg", (status & 0x8u) != 0},
             {word, true},
             {"Error Saved", (status & 0x10u) != 0},
             {"E2 Fail", (status & 0x20u) != 0},
             {"Clipped In", clippedIn},
             {"Clipped In", clippedIn},
             {"Clipped Out", clippedOut},
             {"Clipped Out", clippedOut}}};
}

} // namespace iomanager

using namespace iomanager;

// Without a link the result is a default CBoxInfo, not the last cached one, so the hardware rules
// below then work from default values.
CBoxInfo CIOManagerBarModel::Info() const
{
    const TInstancePtr<CLink> link = m_wrap.GetLink();
    return link ? m_wrap.GetCachedInfo() : CBoxInfo();
}

// Either the saved-error bit is set, or the box is in safe mode and its info doesn't report that
// safe mode correctly identifies an earlier assert.
bool CIOManagerBarModel::HasAssertInfo() const
{
    return (StatusWord() & 0x10) ||
           (IsSafeMode() && !Info().SafeModeCorrectlyIdentifiesPrevAssert());
}

int CIOManagerBarModel::HardwareVersion() const
{
    return Info().GetHardwareVersion();
}

void CIOManagerBarModel::PressInputButton(int button)
{
    const int code = InputButtonCode(button, HardwareVersion());
    if (code != kNoInput)
        SetInputSource(code);
}

void CIOManagerBarModel::SetInputSource(int code)
{
    // Both fields must be stored first, since the three calls below work from m_nInput.
    m_nInput = m_nRemembered = code;
    ShowInputSource();
    UpdateFaderOffset();
    QueueInputSource();
}

// Returns to the code last stored by SetInputSource or ShowMode, and queues its bits again even
// when the selection hasn't changed.
void CIOManagerBarModel::RestoreInputSource()
{
    m_nInput = m_nRemembered;
    ShowInputSource();
    UpdateFaderOffset();
    QueueInputSource();
}

void CIOManagerBarModel::QueueInputSource()
{
    const ModeBits bits = InputCodeBits(m_nInput);
    QueueModeBits(bits.set, bits.clear);
}

// Maps each button to its code and compares it with m_nInput, so code 3 lights Digital 1 on
// hardware 8 but Digital 2 on hardware 9.
void CIOManagerBarModel::ShowInputButtons()
{
    const int hw = HardwareVersion();
    for (int b = 0; b < kInputButtons; ++b) {
        const int code = InputButtonCode(b, hw);
        bool pressed = code != kNoInput && code == m_nInput;
        // Auto is shown as pressed only up to hardware 12, although InputButtonCode accepts the
        // button on any version.
        if (b == kButtonAuto)
            pressed = hw <= 12 && m_nInput == 8;
        m_controls.inputPressed[Index(b)] = pressed;
    }
}

// Rebuilds what depends on the input: buttons, labels, channel count, microphone scale and units.
// The labels come from monoLeft and monoRight, so the mono setters update those flags before
// calling this.
void CIOManagerBarModel::ShowInputSource()
{
    m_dMicScale = 1.0;
    ShowInputButtons();
    const bool mic = m_nInput == kMicrophone;
    Controls& c = m_controls;
    if (mic) {
        c.inputLabels = {"MIC", " "};
        c.inputChannels = 1;
        // If no microphone is found or its scale can't be read, m_dMicCorrectionScale keeps its
        // earlier value, and that value is applied below.
        if (const com::ComPtr<IMicrophone> microphone = GetSelectedMicrophone()) {
            float scale = 1.0f;
            if (SUCCEEDED(microphone->get_Scale(&scale)))
                m_dMicCorrectionScale = scale;
        }
        m_dMicScale = m_dMicCorrectionScale;
    } else {
        c.inputChannels = 2;
        if (c.monoLeft)
            c.inputLabels = {"LR", " "};
        else if (c.monoRight)
            c.inputLabels = {" ", "LR"};
        else
            c.inputLabels = {"L", "R"};
    }
    // Overwrites any choice made through SelectInputUnits each time the input is shown again.
    c.inputUnits = mic ? 1 : 0;
    ApplyInputUnits();
    EnableMuteSoloRows();
}

// The correction is kept for any input but takes effect only while the microphone is selected;
// ShowInputSource applies it on a later switch.
void CIOManagerBarModel::SetMicrophoneScale(double scale)
{
    m_dMicCorrectionScale = scale;
    if (m_nInput == kMicrophone)
        m_dMicScale = scale;
    UpdateFaderOffset();
}

// Looks up the stored id in the host's collection. The result is empty when no id is stored, there
// is no collection, or the search fails or yields something other than an object.
com::ComPtr<IMicrophone> CIOManagerBarModel::FindRememberedMicrophone() const
{
    const std::string id = m_host.GetLastMicrophoneId();
    if (id.empty())
        return {};
    const com::ComPtr<IMicrophones> microphones = m_host.GetMicrophones();
    if (!microphones)
        return {};
    com::ComVariant found;
    if (FAILED(microphones->FindID(com::ComBstr(com::Utf16FromUtf8(id)).Get(), FALSE, &found)) ||
        found.vt != VT_DISPATCH || found.pdispVal == nullptr)
        return {};
    return com::QueryAs<IMicrophone>(found.pdispVal);
}

com::ComPtr<IMicrophone> CIOManagerBarModel::GetSelectedMicrophone() const
{
    if (m_nInput != kMicrophone)
        return {};
    return FindRememberedMicrophone();
}

// A null microphone is accepted: it stores an empty id, which FindRememberedMicrophone treats as
// no choice, and a scale of 1. The call does nothing while another input is selected.
void CIOManagerBarModel::ChooseMicrophone(IMicrophone* microphone)
{
    if (m_nInput != kMicrophone)
        return;
    std::string id;
    float scale = 1.0f;
    if (microphone) {
        com::ComBstr text;
        if (SUCCEEDED(microphone->get_ID(text.Put())))
            id = com::Utf8FromBstr(text.Get());
        // Puts the neutral scale back, whatever the failed call left in the variable.
        if (FAILED(microphone->get_Scale(&scale)))
            scale = 1.0f;
    }
    m_host.SetLastMicrophoneId(id);
    SetMicrophoneScale(scale);
}

// Only units index 1 has an offset. Gain lowers it by 12, from 122 to 110, while UpdateFaderOffset
// raises its own by the same 12, from 33 to 45. Change the two together.
void CIOManagerBarModel::ApplyInputUnits()
{
    m_controls.meterOffset = m_controls.inputUnits == 1 ? (m_controls.gain ? 110 : 122) : 0;
}

void CIOManagerBarModel::SelectInputUnits(int index)
{
    m_controls.inputUnits = index;
    ApplyInputUnits();
}

// Reads the filtering state, the input and the gain flag, so call it after any of them has
// changed.
void CIOManagerBarModel::UpdateFaderOffset()
{
    int offset = 0;
    if (IsFilteringOn() && m_nInput == kMicrophone)
        offset = m_controls.gain ? 45 : 33;
    m_controls.faderOffset = offset;
    m_pPanel->SetFaderOffset(offset);
}

// Both offsets depend on the gain flag, so they are recomputed after it is stored.
void CIOManagerBarModel::SetGainButton(bool pressed)
{
    if (!m_host.IsLinkConnected())
        return;
    m_controls.gain = pressed;
    QueueModeFromControl(pressed ? 0x200 : 0, pressed ? 0 : 0x200);
    ApplyInputUnits();
    UpdateFaderOffset();
}

void CIOManagerBarModel::SetPhantomButton(bool pressed)
{
    if (!m_host.IsLinkConnected())
        return;
    m_controls.phantom = pressed;
    QueueModeFromControl(pressed ? 0x400 : 0, pressed ? 0 : 0x400);
}

// Index 0 leaves 0x1000 as it is, so a reader must test 0x2000 first, as ShowMode and ShowClock
// do. Index 1 clears both bits, and any other index leaves only 0x1000 on.
void CIOManagerBarModel::SelectClockSource(int index)
{
    m_controls.clockSource = index;
    if (index == 0)
        QueueModeBits(0x2000, 0);
    else if (index == 1)
        QueueModeBits(0, 0x3000);
    else
        QueueModeBits(0x1000, 0x2000);
}

void CIOManagerBarModel::SelectOutput(int index)
{
    m_controls.outputSelection = index;
    // Withdraws an output choice still waiting for the next mode read. Otherwise choosing 0 and
    // then 1 would both set and clear 0x8000.
    m_dwModeSet &= ~0x18000u;
    m_dwModeClear &= ~0x18000u;
    if (index == 0)
        QueueModeBits(0x8000, 0x10000);
    else if (index == 1)
        QueueModeBits(0x10000, 0x8000);
    else
        QueueModeBits(0, 0x18000);
    // The rule runs first because it turns the flag off where analog volume isn't available; the
    // next call then queues that result and may show its message.
    ApplyAnalogVolumeRule();
    SetAnalogVolumeButton(m_controls.analogVolume);
}

void CIOManagerBarModel::DropPendingMono()
{
    // The last mono click wins: "L" then "R" before the next mode read would otherwise set and
    // clear 0x2000000 at once, and the merge would drop it.
    m_dwModeSet &= ~(kModeMono | kModeMonoRight);
    m_dwModeClear &= ~(kModeMono | kModeMonoRight);
}

// Left is 0x20000 alone, right is 0x20000 with 0x2000000, and stereo is neither. Releasing a mono
// button therefore gives stereo, not the other side.
void CIOManagerBarModel::SetMonoLeft(bool pressed)
{
    if (!m_host.IsLinkConnected())
        return;
    DropPendingMono();
    m_controls.monoRight = false;
    m_controls.monoLeft = pressed;
    if (pressed)
        QueueModeFromControl(kModeMono, kModeMonoRight);
    else
        QueueModeFromControl(0, kModeMono | kModeMonoRight);
    ShowInputSource();
}

void CIOManagerBarModel::SetMonoRight(bool pressed)
{
    if (!m_host.IsLinkConnected())
        return;
    DropPendingMono();
    m_controls.monoLeft = false;
    m_controls.monoRight = pressed;
    if (pressed)
        QueueModeFromControl(kModeMono | kModeMonoRight, 0);
    else
        QueueModeFromControl(0, kModeMono | kModeMonoRight);
    ShowInputSource();
}

void CIOManagerBarModel::SetStereo()
{
    if (!m_host.IsLinkConnected())
        return;
    DropPendingMono();
    m_controls.monoLeft = m_controls.monoRight = false;
    QueueModeFromControl(0, kModeMono | kModeMonoRight);
    ShowInputSource();
}

void CIOManagerBarModel::Set96kHzButton(bool pressed)
{
    if (!m_host.IsLinkConnected())
        return;
    m_controls.an96 = pressed;
    QueueModeFromControl(pressed ? 0x2 : 0, pressed ? 0 : 0x2);
    ShowInputSource();
}

void CIOManagerBarModel::SetUpsampleButton(bool pressed)
{
    if (!m_host.IsLinkConnected())
        return;
    m_controls.upsample = pressed;
    QueueModeFromControl(pressed ? 0x20000000u : 0, pressed ? 0 : 0x20000000u);
}

// From hardware 9 on, 0x10000000 separates input codes 6 and 7, so sending it as output gain there
// could change the input.
void CIOManagerBarModel::SetOutGainButton(bool pressed)
{
    if (!m_host.IsLinkConnected() || HardwareVersion() >= 9)
        return;
    m_controls.outGain = pressed;
    QueueModeFromControl(pressed ? 0x10000000u : 0, pressed ? 0 : 0x10000000u);
}

void CIOManagerBarModel::SetAnalogVolumeButton(bool pressed)
{
    if (!m_host.IsLinkConnected())
        return;
    m_controls.analogVolume = pressed;
    if (pressed) {
        QueueModeFromControl(0x40000, 0);
        // The warning applies only when a digital output is present and the selection is not index
        // 0.
        if ((StatusWord() & kStatusDigitalOut) && m_controls.outputSelection != 0)
            m_host.ShowMessage(51529,
                               "You have selected analog volume control to operate while "
                               "outputing a digital signal. While the volume control will work "
                               "for the analog outputs, it will mean that the digital signal "
                               "will be independent of master volume changes.");
    } else {
        QueueModeFromControl(0, 0x40000);
    }
    // The new step goes to the panel before the shown volume is set again.
    m_controls.faderStep = pressed ? 0.5 : 0.1;
    m_pPanel->SetFaderStep(m_controls.faderStep);
    m_pPanel->SetFader(m_fShownVolume);
    ShowInputSource();
}

// Carries a mode word read from the device into the controls. ShowMono and the rules read
// ModeWord() instead of the argument, so the two must agree.
void CIOManagerBarModel::ShowMode(std::uint32_t mode)
{
    m_controls.gain = mode & 0x200;
    m_controls.phantom = mode & 0x400;
    m_controls.clockSource = (mode & 0x2000) ? 0 : (mode & 0x1000) ? 2 : 1;
    m_nInput = DecodeInputCode(mode, m_nInput);
    m_nRemembered = m_nInput;
    ShowInputSource();
    // The output options depend on the status word, so they wait until one is known.
    if (m_bStatusKnown)
        ShowOutputOptions();
    UpdateFaderOffset();
    ShowMono();
    Apply96kRule();
    ApplyUpsampleRule();
    ApplyAnalogVolumeRule();
    if (HardwareVersion() < 9)
        m_controls.outGain = mode & 0x10000000u;
}

// While measuring or on the microphone, both mono buttons are disabled and shown released,
// whatever the mode bits say. Otherwise 0x20000 shows left and 0x2020000 shows right.
void CIOManagerBarModel::ShowMono()
{
    const CBoxInfo info = Info();
    const std::uint32_t status = StatusWord(), mode = ModeWord();
    const bool possible = m_bControlsEnabled && info.SupportMono();
    const bool free = possible && !(status & kStatusMeasuring) && !(mode & kModeMicrophone);
    Controls& c = m_controls;
    c.monoLeft = free && (mode & kModeMono) && !(mode & kModeMonoRight);
    c.monoLeftEnabled = free;
    if (!info.SupportMonoRight()) {
        c.monoRight = c.monoRightEnabled = false;
    } else {
        c.monoRight = free && Has(mode, kModeMono | kModeMonoRight);
        c.monoRightEnabled = free;
    }
}

// When IsZvA() is nonzero the button is shown pressed and locked. Otherwise it can be used only
// with an analog input at 96 kHz, with no digital lock and no measurement running.
void CIOManagerBarModel::Apply96kRule()
{
    const CBoxInfo info = Info();
    const std::uint32_t status = StatusWord(), mode = ModeWord();
    const bool partner = info.IsZvA() != 0;
    m_controls.an96 = ((mode & 0x2) && Is96kHz()) || partner;
    m_controls.an96Enabled = m_bControlsEnabled && (mode & kModeAnalogIn) &&
                             !(status & (kStatusDigitalLocked | kStatusMeasuring)) &&
                             info.SupportAnalog96K() && Is96kHz() && !partner;
}

// Below hardware 9 both upsample fields stay untouched. Above that, the button needs an input
// without the analog bit, so Auto (0x30) disables it.
void CIOManagerBarModel::ApplyUpsampleRule()
{
    const int hw = HardwareVersion();
    if (hw < 9)
        return;
    // Hardware 14 keeps the analog options instead.
    m_controls.upsampleEnabled = hw != 14 && m_bControlsEnabled && !(ModeWord() & kModeAnalogIn);
    m_controls.upsample = ModeWord() & 0x20000000u;
}

// Pressed and enabled are separate: on hardware 12 an active analog volume is still shown as
// pressed and still sets the 0.5 step, but the button can't be used.
void CIOManagerBarModel::ApplyAnalogVolumeRule()
{
    const CBoxInfo info = Info();
    const int hw = info.GetHardwareVersion();
    const bool available = m_bControlsEnabled && (Status2Word() & 0x4) && !info.IsZvA();
    m_controls.analogVolume = (ModeWord() & 0x40000) && available;
    // From hardware 9 (but not 14) the analog options are hidden.
    const bool analogOptions = hw < 9 || hw == 14;
    m_controls.analogVolumeEnabled = available && analogOptions;
    m_controls.outGainEnabled = available && analogOptions && info.SupportOutGain();
    m_controls.faderStep = m_controls.analogVolume ? 0.5 : 0.1;
    m_pPanel->SetFaderStep(m_controls.faderStep);
}

void CIOManagerBarModel::ShowOutputOptions()
{
    const std::uint32_t mode = ModeWord();
    Controls& c = m_controls;
    if (!(StatusWord() & kStatusDigitalOut)) {
        // Without a digital output, leftover selection bits are cleared on the device as well.
        if (mode & 0x18000)
            QueueModeBits(0, 0x18000);
        c.outputSelection = 0;
        c.outputSelectionEnabled = false;
    } else {
        // Both bits together match none of the choices SelectOutput makes, so this is shown as
        // index 2 and the bits are cleared to agree with it.
        if ((mode & 0x18000) == 0x18000) {
            c.outputSelection = 2;
            QueueModeBits(0, 0x18000);
        } else if (mode & 0x8000) {
            c.outputSelection = 0;
        } else if (mode & 0x10000) {
            c.outputSelection = 1;
        } else {
            c.outputSelection = 2;
        }
        c.outputSelectionEnabled = m_bControlsEnabled;
    }
    ShowMono();
    Apply96kRule();
    ApplyUpsampleRule();
    ApplyAnalogVolumeRule();
}

// Digital inputs and Auto are locked during a measurement, while the analog and microphone buttons
// stay usable. With the controls disabled, every button is off.
void CIOManagerBarModel::EnableInputButtons(bool measuring)
{
    const bool newer = HardwareVersion() >= 9;
    for (int b = 0; b < kInputButtons; ++b) {
        bool enabled = true;
        if (b == kButtonDigital1 || b == kButtonDigital2 || b == kButtonAuto)
            enabled = !measuring;
        else if (b == kButtonDigital3 || b == kButtonDigital4 || b == kButtonUsb ||
                 b == kButtonInternal)
            enabled = !measuring && newer;
        m_controls.inputEnabled[Index(b)] = enabled && m_bControlsEnabled;
    }
}

// Derives the clock and rate texts from the bits SelectClockSource queues. Without a digital
// output it returns early and keeps the earlier texts.
void CIOManagerBarModel::ShowClock()
{
    const std::uint32_t status = StatusWord(), mode = ModeWord();
    if (!(status & kStatusDigitalOut)) {
        m_controls.outputSelectionEnabled = false;
        return;
    }
    const bool input = (status & kStatusDigitalLocked) || (mode & kModeAnalogIn);
    const bool present = status & 0x10000000u;
    const bool locked = status & 0x400000u;
    const std::string inputRate = m_strRate;
    const std::uint32_t external = State().externalClock;
    const std::string externalRate = external ? std::to_string(external) + "Hz" : std::string();
    // This rate text stays wherever no branch below finds a rate to show.
    std::string rate = "NoDigOut", clock;
    if (!(mode & 0x3000)) {
        clock = "Internal Clock";
        if (input)
            rate = inputRate;
    } else if (!(mode & 0x2000)) {
        if (input && present && locked) {
            rate = externalRate;
            clock = "External Clock";
        } else {
            clock = "No Ext. Clock";
        }
    } else if (input && !present) {
        rate = inputRate;
        clock = "Internal Clock";
    } else if (input) {
        if (locked)
            rate = externalRate;
        clock = "External Clock";
    } else {
        clock = present ? "External Clock" : "Internal Clock";
    }
    m_strClock = clock;
    m_strClockRate = rate;
}
