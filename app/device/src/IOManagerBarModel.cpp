/*
 * Runs the polling side of the bar that shows and controls a connected device. OnTimer turns clock
 * time into ticks; a tick reads the newest status word, then takes the connected or the
 * disconnected path. The connected path consumes finished replies, shows what changed and starts
 * the next reads, with slower work on every fifth tick. Requests live in slots that hold one
 * message at a time, so a slot must be released before it is filled again. Device words are kept
 * in one State() object shared through the process, while queued mode bits, timers and display
 * text belong to the bar.
 */
#include "device/IOManagerBarModel.h"

#include "IOManagerState.h"
#include "device/DeviceJobCounter.h"

#include "common/SorvanException.h"

#include <algorithm>
#include <cstdio>

iomanager::DeviceState& iomanager::State()
{
    // Built on the first call and then shared by all callers, so a second bar works on the same
    // words as the first.
    static DeviceState state;
    return state;
}

namespace {

using iomanager::DeviceState;
using iomanager::State;

// These bits down to kNotReady are tested against the status word, the kMode ones against the mode
// word. The value 0x80000000 occurs in both groups with different meanings, so the two words must
// not be mixed up.
constexpr std::uint32_t kFiltering = 0x1;
constexpr std::uint32_t kMeasuring = 0x2;
constexpr std::uint32_t kNoFilter = 0x4;
constexpr std::uint32_t kSafeMode = 0x40;
constexpr std::uint32_t kInputClipped = 0x40000;
constexpr std::uint32_t kOutputsMuted = 0x10000;
constexpr std::uint32_t kNotReady = 0x80000000u;
constexpr std::uint32_t kModeAlwaysOn = 0x4000;
constexpr std::uint32_t kModeMicrophone = 0x100;
constexpr std::uint32_t kModeNotMicrophone = 0x80000000u;

std::string Hex8(std::uint32_t value)
{
    // The text needs 11 characters with its terminator: "0x", eight digits and the zero.
    char text[16];
    std::snprintf(text, sizeof text, "0x%08x", value);
    return text;
}

int InputRate(std::uint32_t status)
{
    // The combined pattern must be tested first: a status with both 0x400 and 0x1000 means 88200,
    // but the single-bit test below would report it as 44100. With none of the bits set the result
    // is 0, which callers take as no known rate.
    if ((status & 0x1400) == 0x1400)
        return 88200;
    if (status & 0x400)
        return 44100;
    if (status & 0x1000)
        return 96000;
    if (status & 0x800)
        return 48000;
    return 0;
}

bool ReplyWord(const CIOManagerRequest& request, std::uint32_t& value)
{
    // The short-circuit matters: Get() is used only once Succeeded() has confirmed a reply. On
    // false the caller must not rely on value.
    return request.Succeeded() && iomanager::DecodeWord(request.Get()->GetReplyWords(), value);
}

} // namespace

// The slot keeps ownership and hands out a plain pointer for the call that sends the message. A
// filled slot throws, even if its request has finished, so callers either release first or test
// Exists().
CLinkMsg* CIOManagerRequest::Create()
{
    if (m_msg)
        throw CSorvanException(CSorvanException::kAlreadyHolding);
    m_msg = new CLinkMsg;
    return m_msg.get();
}

void CIOManagerRequest::Release()
{
    // The message is told it is abandoned before the slot lets go of it, since the link may still
    // be working on it. An empty slot passes through unchanged.
    if (m_msg)
        m_msg->Abandon();
    m_msg = nullptr;
}

CIOManagerBarModel::CIOManagerBarModel(CLink* link, IIOManagerClock& clock, IIOManagerHost& host)
    : m_wrap(link), m_clock(clock), m_host(host)
{
    DeviceState& s = State();
    // A new bar clears the shared device state, but whether message 307 was shown is carried over,
    // so that making another bar does not repeat the message.
    const bool shown = s.message307Shown;
    s = DeviceState();
    s.message307Shown = shown;
}

CIOManagerBarModel::~CIOManagerBarModel()
{
    // Outstanding requests are abandoned while the link is still set, and only then is the link
    // detached.
    ReleaseAll();
    m_wrap.SetLink(nullptr);
}

// Empties the request slots, both single ones and arrays. A new slot member has to be added here
// too, or its message would survive a change of link and be taken for a reply from the new device.
void CIOManagerBarModel::ReleaseAll()
{
    for (CIOManagerRequest* r :
         {&m_levels, &m_modeRead, &m_modeWrite, &m_statusRead, &m_status2Read, &m_mute,
          &m_filterEnable, &m_measClear, &m_sampleRateRead})
        r->Release();
    for (CIOManagerRequest& r : m_names)
        r.Release();
    for (CIOManagerRequest& r : m_delayReads)
        r.Release();
    m_eqRead.Release();
    for (CIOManagerRequest* r :
         {&m_inGain, &m_outGain, &m_volume, &m_settingsSave, &m_profileSelect, &m_clipRead})
        r->Release();
    for (CIOManagerRequest& r : m_delayWrites)
        r.Release();
    for (CIOManagerRequest& r : m_eqWrites)
        r.Release();
}

void CIOManagerBarModel::SetLink(CLink* link)
{
    // Setting the same link again must not drop requests in progress or force a full reread.
    if (m_wrap.GetLink().get() == link)
        return;
    ReleaseAll();
    m_wrap.SetLink(link);
    // This leaves the disconnected flag set, so the next connected tick goes through the
    // reconnection steps for the new link.
    ResetDeviceState();
}

void CIOManagerBarModel::Initialise()
{
    // Must be set before ShowDeviceInfo, which returns at once while the bar is not initialised.
    m_bInitialised = true;
    ShowDeviceInfo();
    SuspendPolling(false);
}

void CIOManagerBarModel::SuspendPolling(bool suspend)
{
    m_bTimerRunning = !suspend;
    // On resuming, the next tick is placed one full interval from now, so the time spent suspended
    // is not made up by a burst of ticks.
    if (m_bTimerRunning)
        m_nextTickMs = m_clock.NowMs() + kTickMs;
}

void CIOManagerBarModel::HoldPolling(bool hold)
{
    // Levels are polled at once only on the change from held to released; releasing twice does
    // nothing more. While held, ConnectedTick still polls levels on every fifth tick.
    const bool released = m_bPollingHeld && !hold;
    m_bPollingHeld = hold;
    if (released)
        PollLevels();
}

void CIOManagerBarModel::OnTimer()
{
    const std::uint64_t now = m_clock.NowMs();
    // Late calls are caught up: if three intervals have passed, three ticks run. The running flag
    // is tested again on each round because a tick can itself stop or reschedule the polling.
    while (m_bTimerRunning && now >= m_nextTickMs) {
        m_nextTickMs += kTickMs;
        Tick();
    }
    // Zero means no save is due. The deadline is cleared first, and the slot is released because
    // the previous save's message may still be in it.
    if (m_saveAtMs != 0 && now >= m_saveAtMs) {
        m_saveAtMs = 0;
        m_settingsSave.Release();
        m_wrap.SaveSettings(m_settingsSave.Create());
    }
    // Only the flag is set here; PollDelays does the reading from a later tick.
    if (m_rereadDelaysAtMs != 0 && now >= m_rereadDelaysAtMs) {
        m_rereadDelaysAtMs = 0;
        m_bRereadDelays = true;
    }
}

void CIOManagerBarModel::ResetDeviceState()
{
    m_bStatusKnown = m_bModeKnown = false;
    m_dwLastStatus = m_dwLastMode = 0;
    m_bRereadEQ = m_bRereadDelays = true;
    InvalidateEQCache();
    m_dwFlags = kFlagDisconnected;
}

void CIOManagerBarModel::Tick()
{
    // While the device is held the status word is not taken over and prevSafe stays as it was, so
    // a safe-mode change in that time is noticed on the first tick afterwards.
    if (m_host.IsDeviceHeld()) {
        // Another part has the device: no requests, but a lost link shows all the same.
        if (!m_host.IsLinkConnected())
            DisconnectedTick();
        return;
    }
    DeviceState& s = State();
    // The status word is the device's as soon as its read has arrived, so that a change of the
    // safe-mode bit is seen before the rest of the tick acts on it.
    std::uint32_t status = 0;
    if (ReplyWord(m_statusRead, status))
        s.status = status;
    // A change of the safe-mode bit counts as a disconnection for one tick. If status goes from 0
    // to 0x40, this tick differs from prevSafe and resets the display; the next one finds both at
    // 0x40 and reconnects, reading the device information again.
    if (m_host.IsLinkConnected() && (s.status & kSafeMode) == s.prevSafe)
        ConnectedTick();
    else
        DisconnectedTick();
    s.prevSafe = s.status & kSafeMode;
}

void CIOManagerBarModel::ConnectedTick()
{
    DeviceState& s = State();
    // A bar made while the device is already connected starts as on a reconnection, or it
    // would never read the device information and profile names.
    if ((m_dwFlags & kFlagDisconnected) || !m_bSeenConnected) {
        m_bSeenConnected = true;
        m_bStatusKnown = m_bModeKnown = false;
        m_bEnablePending = true;
        // Assigning rather than or-ing also drops the disconnected flag and a name request left
        // over from before.
        m_dwFlags = kFlagDeviceInfo;
    }
    // Switching filtering on or off makes the delay values held here out of date.
    if ((s.status & kFiltering) != s.prevFiltering) {
        m_bRereadDelays = true;
        s.prevFiltering = s.status & kFiltering;
    }
    // Profile names are read only while filtering is on. If the device information was shown with
    // filtering off, the flag stays set and this test starts the reads once filtering begins.
    if ((m_dwFlags & kFlagProfileNames) && m_bStatusKnown && IsFilteringOn()) {
        StartNameReads();
        m_dwFlags &= ~kFlagProfileNames;
    }
    if ((m_dwFlags & kFlagDeviceInfo) && m_bStatusKnown) {
        m_dwFlags &= ~kFlagDeviceInfo;
        ShowDeviceInfo();
        if (IsFilteringOn())
            StartNameReads();
        else
            m_dwFlags |= kFlagProfileNames;
    }
    ShowStatus();
    UpdateMode();
    if (m_clipRead.IsComplete()) {
        std::uint32_t clip = 0;
        if (ReplyWord(m_clipRead, clip)) {
            // Clip marks are latched: a set bit turns a mark on, a clear bit leaves it alone.
            // Outputs start at bit 0 and inputs at bit 6, so a reply of 0x41 marks the first
            // output and the first input.
            for (std::size_t i = 0; i < m_outClip.size(); ++i)
                m_outClip[i] = m_outClip[i] || (clip >> i & 1u);
            for (std::size_t j = 0; j < m_inClip.size(); ++j)
                m_inClip[j] = m_inClip[j] || (clip >> (6 + j) & 1u);
        }
        m_clipRead.Release();
    }
    // A visible bar refreshes its meters on each tick; a hidden or held one falls back to every
    // fifth.
    if ((m_bVisible && !m_bPollingHeld) || s.ticks % 5 == 0)
        PollLevels();
    if (s.ticks % 5 == 0) {
        for (std::size_t i = 0; i < m_names.size(); ++i) {
            if (!m_names[i].Succeeded())
                continue;
            ReadBankNames(static_cast<int>(i));
            m_names[i].Release();
        }
        // No status read starts while a mute command is outstanding, as its answer could still
        // show the old mute state.
        if (!m_mute.Exists() && !m_statusRead.Exists())
            m_wrap.GetStatus(&m_nStatusBuf, m_statusRead.Create());
        if (!m_modeRead.Exists() && !IsSafeMode())
            m_wrap.GetMode(&m_nModeBuf, m_modeRead.Create());
        // A status read begun before the mute finished is thrown away together with it. Since this
        // follows the test above, the fresh read goes out on the next slow pass.
        if (m_mute.IsComplete()) {
            m_mute.Release();
            m_statusRead.Release();
        }
        if (m_bStatusKnown) {
            const CBoxInfo info = Info();
            if (!IsSafeMode()) {
                if (info.SupportAnalog96K() && !m_sampleRateRead.Exists())
                    m_wrap.GetStatus(11, &m_nRateBuf, m_sampleRateRead.Create());
                if (info.SupportsStatus2() && !m_status2Read.Exists())
                    m_wrap.GetStatus(4, &m_nStatus2Buf, m_status2Read.Create());
            }
            // Waits for the mode word because EnableControls uses it for the upsampling and
            // output-selection controls.
            if (m_bEnablePending && m_bModeKnown)
                EnableControls(!IsSafeMode());
            if (s.sampleRate != s.prevSampleRate) {
                Apply96kRule();
                s.prevSampleRate = s.sampleRate;
            }
            if (m_bRereadEQ)
                RereadEQ();
        }
    }
    if (s.ticks % 5 == 0 && m_bStatusKnown && m_bRereadDelays)
        PollDelays();
    ++s.ticks;
    // Runs on each tick, not every fifth, so the EQ read can advance by a chunk per tick.
    PollEQ();
}

void CIOManagerBarModel::DisconnectedTick()
{
    // The display is reset once per disconnection; the flag set at the end of the block keeps
    // later ticks out until ConnectedTick replaces it.
    if (!(m_dwFlags & kFlagDisconnected)) {
        ++m_nDisconnectResets;
        m_strStatus = "Not Connected";
        // Must be taken before EnableControls(false) overwrites the value.
        m_bSavedControlsEnabled = m_bControlsEnabled;
        EnableControls(false);
        // Zeroing the last shown words makes the first nonzero status and mode after reconnecting
        // count as changes, even if the device reports the same values as before.
        m_dwLastStatus = m_dwLastMode = 0;
        m_bStatusKnown = m_bModeKnown = false;
        m_pPanel->ShowNotConnected(true);
        m_pPanel->SetProfileNamesRead(false);
        m_inLevel = {};
        m_outLevel = {};
        m_bOutputSolo = m_bInputSolo = false;
        m_outMute = m_outSolo = {};
        m_inMute = m_inSolo = {};
        m_pPanel->SetFilteringState(0);
        m_pPanel->RefreshSideBar();
        m_nOutputSelection = 0;
        m_dwFlags = kFlagDisconnected;
    }
    InvalidateEQCache();
}

void CIOManagerBarModel::InvalidateEQCache()
{
    m_eqRead.Release();
    // A position of -1 means no EQ read is in progress, which PollEQRead tests first.
    m_nEqPos = -1;
    m_bEqValid = false;
}

void CIOManagerBarModel::RereadEQ()
{
    InvalidateEQCache();
    // In safe mode the reread flag stays set, so the read is tried again later. A device without a
    // parametric EQ format clears it below and is not asked.
    if (IsSafeMode())
        return;
    m_bRereadEQ = false;
    if (Info().GetParaeqFormat() < 1)
        return;
    // The cache is read from its end towards position 0 in chunks of 10 words, one request at a
    // time; PollEQRead continues from here.
    m_nEqPos = iomanager::kEqCacheWords - 10;
    m_nEqCount = 10;
    m_wrap.ReadE2(m_nEqPos, m_eqChunkBuf.data(), m_nEqCount, m_eqRead.Create());
}

void CIOManagerBarModel::PollEQ()
{
    PollEQRead();
    ConsumeEQRing();
}

void CIOManagerBarModel::PollEQRead()
{
    if (m_nEqPos < 0 || !m_eqRead.IsComplete())
        return;
    if (!m_eqRead.Succeeded() || !iomanager::DecodeEqChunk(m_eqRead.Get()->GetReplyWords(),
                                                           m_nEqPos, m_nEqCount, m_eqCache)) {
        // The whole read starts again from the top on a later tick.
        m_bRereadEQ = true;
        InvalidateEQCache();
        return;
    }
    m_eqRead.Release();
    // Position 0 is the last chunk, so only now is the cache complete and may be copied out.
    if (m_nEqPos == 0) {
        m_nEqPos = -1;
        m_bEqValid = true;
        m_pPanel->EQCacheReady();
        return;
    }
    // The last chunk may be shorter. From position 23 the next read covers 10 words at 13; from
    // position 7 it covers the 7 words at 0.
    const int next = std::max(m_nEqPos - 10, 0);
    m_nEqCount = m_nEqPos - next;
    m_nEqPos = next;
    m_wrap.ReadE2(m_nEqPos, m_eqChunkBuf.data(), m_nEqCount, m_eqRead.Create());
}

bool CIOManagerBarModel::CopyEQCache(iomanager::EqCache& destination) const
{
    // Without a complete cache the destination is left untouched and the caller gets false.
    if (!m_bEqValid)
        return false;
    destination = m_eqCache;
    return true;
}

// Collects the delays of the profiles over several passes. Each pass starts at most one new read
// and then returns; answered reads stay in their slots so that they are not requested again. When
// all slots hold good answers, they are released and the flag is cleared.
void CIOManagerBarModel::PollDelays()
{
    if (!Info().SupportsRTDelay())
        return;
    bool all = true;
    for (std::size_t p = 0; p < m_delayReads.size(); ++p) {
        CIOManagerRequest& read = m_delayReads[p];
        if (!read.Exists()) {
            m_wrap.GetDelay(static_cast<int>(p), m_delayBufs[p].data(), kDelayCount, read.Create());
            return;
        }
        if (!read.IsComplete()) {
            all = false;
        } else if (!read.Succeeded() ||
                   !iomanager::DecodeDelays(read.Get()->GetReplyWords(), State().delays[p])) {
            // Asked again on the next pass.
            read.Release();
            all = false;
        }
    }
    if (all) {
        m_bRereadDelays = false;
        for (CIOManagerRequest& read : m_delayReads)
            read.Release();
        // The device counts delay in units of 4/3 ms, so 3 units show as 4.0 ms. With no valid
        // profile yet the shown delays are left alone; ApplyStatus fills them in when the profile
        // changes.
        if (m_nProfile >= 0 && m_nProfile <= 3)
            for (std::size_t k = 0; k < m_delayMs.size(); ++k)
                m_delayMs[k] = State().delays[static_cast<std::size_t>(m_nProfile)][k] * 4.0 / 3.0;
    }
}

// Works out which controls are shown and usable from the link, the hardware version, the model and
// the current words. The order counts: the general rules come first and the hardware-specific
// block near the end overrides them.
void CIOManagerBarModel::EnableControls(bool enable, bool rows)
{
    m_bControlsEnabled = enable && m_host.IsLinkConnected();
    const int hw = HardwareVersion();
    const int model = Info().GetModelVersion();
    for (int b = 0; b < iomanager::kInputButtons; ++b) {
        bool shown = true;
        switch (b) {
        case iomanager::kButtonAnalog2:
            shown = hw != 1;
            break;
        case iomanager::kButtonDigital1:
            // The buttons depend on hardware and model. For model 0 with hardware 10, the four
            // digital inputs, USB and auto are shown and internal is not; with hardware 13,
            // internal appears and auto goes.
            shown = model == 0 && hw != 1 && hw != 14;
            break;
        case iomanager::kButtonDigital2:
            shown = model == 0 && hw != 1;
            break;
        case iomanager::kButtonDigital3:
        case iomanager::kButtonDigital4:
        case iomanager::kButtonUsb:
            shown = model == 0 && hw >= 9;
            break;
        case iomanager::kButtonInternal:
            shown = model == 0 && hw == 13;
            break;
        case iomanager::kButtonAuto:
            shown = model == 0 && hw <= 12;
            break;
        default:
            break;
        }
        m_controls.inputShown[static_cast<std::size_t>(b)] = shown;
        m_controls.inputEnabled[static_cast<std::size_t>(b)] = shown && m_bControlsEnabled;
    }
    const bool on = m_bControlsEnabled;
    const bool full = on && hw != 14;
    const CBoxInfo info = Info();
    Controls& c = m_controls;
    c.groupsEnabled = on;
    c.resetGainsEnabled = c.muteSoloResetEnabled = c.stereoEnabled = full;
    c.resetDelaysEnabled = on;
    ShowMono();
    Apply96kRule();
    ApplyUpsampleRule();
    ApplyAnalogVolumeRule();
    const bool digitalOut = (State().status & 0x40000000u) != 0;
    c.clockSourceEnabled = on && digitalOut;
    c.outputSelectionEnabled = on && digitalOut && m_bModeKnown;
    // With rows set, the reset-gains button follows the link alone, so it stays enabled on
    // hardware 14 where full is false.
    if (rows) {
        c.resetGainsEnabled = on;
        EnableMuteSoloRows();
        c.gainSpinsEnabled = full;
        c.delaySpinsEnabled = full && info.SupportsRTDelay();
    }
    // Repeated outside the rows block so that output mute and solo are also switched off when the
    // rows themselves are not updated.
    if (IsSafeMode() || !info.SupportNewMuteCommands())
        c.outMuteSoloEnabled = false;
    if (hw >= 9 && hw != 14) {
        c.outGainShown = c.analogVolumeShown = c.micGainShown = false;
        c.outGainEnabled = c.analogVolumeEnabled = false;
        c.upsampleShown = true;
        c.upsampleEnabled = on && !(ModeWord() & 0x10);
    } else {
        // The analog-volume rule has set their enabled state.
        c.outGainShown = c.analogVolumeShown = c.micGainShown = true;
        c.upsampleShown = c.upsampleEnabled = false;
    }
    if (m_bControlsEnabled) {
        ShowInputSource();
        UpdateFaderOffset();
    }
    m_pPanel->RefreshSideBar();
    m_bEnablePending = false;
}

void CIOManagerBarModel::EnableMuteSoloRows()
{
    const bool full = m_bControlsEnabled && HardwareVersion() != 14;
    Controls& c = m_controls;
    // Input mute and solo are not offered while the microphone is the input.
    c.inMuteSoloEnabled = full && m_nInput != iomanager::kMicrophone;
    c.gainSpinsEnabled = c.outMuteSoloEnabled = c.muteSoloResetEnabled = full;
    if (IsSafeMode() || !Info().SupportNewMuteCommands())
        c.outMuteSoloEnabled = false;
}

void CIOManagerBarModel::ShowStatus()
{
    if (!m_statusRead.IsComplete())
        return;
    std::uint32_t status = 0;
    if (ReplyWord(m_statusRead, status))
        ApplyStatus(status);
    // Released after a failed read as well, which lets the next slow pass ask again.
    m_statusRead.Release();
}

void CIOManagerBarModel::ApplyStatus(std::uint32_t status)
{
    DeviceState& s = State();
    s.status = status;
    // Noted for each status word, including unchanged ones, unlike the display work below.
    if (status & kInputClipped)
        m_bInputClipSeen = true;
    if (status != m_dwLastStatus) {
        // The first matching bit wins: filtering hides measuring, and measuring hides safe mode.
        if (status & kFiltering) {
            m_strStatus = "Filtering";
            m_pPanel->SetFilteringState(1);
        } else if (status & kMeasuring) {
            m_strStatus = "Measuring";
            m_pPanel->SetFilteringState(m_host.IsRoomWizOpen() ? 1 : 0);
        } else if (status & kSafeMode) {
            m_strStatus = "'Safemode'";
        } else {
            m_strStatus = "Idle";
            m_pPanel->SetFilteringState(0);
        }
        if (status & 0x100)
            m_strDigital = (status & 0x2000) ? "Dig. Mute" : "Dig. OK";
        else
            m_strDigital = "Dig. Off";
        const int rate = InputRate(status);
        // A rate of 0 is shown as text but not passed to the panel. It is still remembered, so
        // going from 48000 to 0 and back sends 48000 to the panel again.
        if (rate != m_nInputRate && rate != 0)
            m_pPanel->SetSampleRate(rate);
        m_nInputRate = rate;
        m_strRate = std::to_string(rate) + "Hz";
        // Clip indicators: per channel from the clip register when the device has one.
        if (!Info().SupportsClipRegister()) {
            if (status & kInputClipped)
                for (int j = 0; j < (GetInputSource() == iomanager::kMicrophone ? 1 : 2); ++j)
                    m_inClip[static_cast<std::size_t>(j)] = true;
            // Without a clip register one bit stands for the outputs together, so they are all
            // marked. With a register, either clip bit starts a read whose reply ConnectedTick
            // sorts by channel.
            if (status & 0x80000)
                m_outClip.fill(true);
        } else if ((status & 0xC0000) && !m_clipRead.Exists()) {
            m_wrap.GetStatus(13, &m_nClipBuf, m_clipRead.Create());
        }
        ShowClock();
        // The active profile is in bits 20 and 21: 0x200000 gives profile 2. The mask keeps it
        // within 0 to 3, the range used to index the delay rows.
        const int profile = static_cast<int>((status >> 20) & 0x3);
        if (profile != m_nProfile) {
            m_nProfile = profile;
            m_pPanel->SetProfileFromDevice(profile);
            for (std::size_t k = 0; k < m_delayMs.size(); ++k)
                m_delayMs[k] = s.delays[static_cast<std::size_t>(profile)][k] * 4.0 / 3.0;
        }
        m_pPanel->RefreshSideBar();
        m_dwLastStatus = status;
    }
    m_bStatusKnown = true;
    std::uint32_t word = 0;
    if (m_status2Read.IsComplete()) {
        if (ReplyWord(m_status2Read, word)) {
            s.status2 = word;
            // The two low bits hold the count less one, so 0 to 3 becomes 1 to 4.
            m_pPanel->SetStatus2Count(static_cast<int>(word & 0x3) + 1);
            m_pPanel->RefreshSideBar();
        }
        m_status2Read.Release();
    }
    if (m_sampleRateRead.IsComplete()) {
        if (ReplyWord(m_sampleRateRead, word))
            s.sampleRate = static_cast<int>(word);
        m_sampleRateRead.Release();
    }
    // The enable request has finished, so filtering should show in the status just stored. If it
    // does not, the user is told, once until ResetRunState clears the mark.
    if (m_filterEnable.IsComplete()) {
        if (!IsFilteringOn() && !s.message307Shown) {
            m_host.ShowMessage(307, "The Tavo is having trouble re-entering filtering mode. "
                                    "This can be resolved by turning the Tavo off then on again.");
            s.message307Shown = true;
        }
        m_filterEnable.Release();
        m_nOutputSelection = 2;
    }
    if (m_measClear.IsComplete())
        m_measClear.Release();
    // Filtering is restored only when no device job runs, nothing holds the device and the status
    // has none of the blocking bits. The filled m_filterEnable slot keeps this from being repeated
    // while an enable is under way.
    if (DeviceJobCounter::Get() == 0 && !m_host.IsDeviceHeld() && !IsFilteringOn() &&
        !(status & (kNotReady | kSafeMode | kNoFilter)) && !m_filterEnable.Exists())
        RestoreFiltering();
    if (m_nOutputSelection == 2 && IsFilteringOn()) {
        EnableInputButtons(false);
        m_controls.outputEntries = 3;
    } else if (m_nOutputSelection == 1 && (status & kMeasuring)) {
        EnableInputButtons(true);
        m_controls.outputEntries = 2;
    }
}

void CIOManagerBarModel::RestoreFiltering()
{
    if (!m_host.IsLinkConnected())
        return;
    // If the clear slot is still in use, the command goes out with no message, since Create()
    // would throw.
    if (State().status & kMeasuring)
        m_wrap.MeasClearConfig(m_measClear.Exists() ? nullptr : m_measClear.Create());
    if (m_bLevelSetupSaved) {
        EnableInputButtons(false);
        // Only the mode bits in 0x737 are restored, and only where they differ. With now 0x100 and
        // saved 0x022, 0x022 is queued to be set and 0x100 to be cleared.
        const std::uint32_t now = State().mode & 0x737u;
        const std::uint32_t saved = m_dwSavedMode & 0x737u;
        QueueModeBits(saved & ~now, now & ~saved);
    }
    std::uint32_t flags = 0xFFFF1000u;
    if (m_bLevelSetupSaved && m_bSavedMuted)
        flags |= 0x4000u;
    m_bLevelSetupSaved = false;
    m_filterEnable.Release();
    m_wrap.FilterEnable(1, static_cast<int>(flags), m_filterEnable.Create());
    m_bRereadDelays = true;
    const std::uint32_t mode = State().mode;
    // The outputs are muted if the microphone is the input and no change away from it is queued; a
    // mode word of 0 is treated the same way. The test comes after the saved mode bits are queued,
    // so a pending clear is taken into account.
    if (mode == 0 || ((mode & kModeMicrophone) && !(m_dwModeClear & kModeMicrophone))) {
        // Ticks are stopped while the message is up. Resuming through SuspendPolling also restarts
        // the interval, so the waiting time is not caught up.
        const bool running = m_bTimerRunning;
        m_bTimerRunning = false;
        m_mute.Release();
        m_wrap.Mute(1, m_mute.Create());
        m_host.ShowMessage(51471, "As the microphone is currently selected as the input, the "
                                  "Tavo has been muted to avoid a potential feedback situation.");
        if (running)
            SuspendPolling(false);
    }
}

std::uint32_t CIOManagerBarModel::MergeMode(std::uint32_t mode, std::uint32_t set,
                                            std::uint32_t clear)
{
    // A bit requested both ways cancels out and keeps the device's value. Mode 0x4100 with set
    // 0x20 and clear 0x100 becomes 0x4020, and as the microphone bit is then off, 0x80000000 is
    // added.
    const std::uint32_t setOnly = set & ~clear;
    const std::uint32_t clearOnly = clear & ~set;
    std::uint32_t merged = (mode | setOnly) & ~clearOnly;
    if (!(merged & kModeMicrophone))
        merged |= kModeNotMicrophone;
    return merged;
}

// Mode changes are sent only here, merged into a word just read from the device, so bits that were
// not queued keep their current values.
void CIOManagerBarModel::UpdateMode()
{
    if (!m_modeRead.IsComplete())
        return;
    std::uint32_t mode = 0;
    if (ReplyWord(m_modeRead, mode)) {
        State().mode = mode;
        m_bModeKnown = true;
        m_strMode = Hex8(mode);
        if (!(mode & kModeAlwaysOn))
            m_dwModeSet |= kModeAlwaysOn;
        if (m_modeWrite.IsComplete())
            m_modeWrite.Release();
        // While an earlier write is outstanding, the queued bits stay queued for a later read.
        if (!m_modeWrite.Exists()) {
            if (m_dwModeSet | m_dwModeClear) {
                const std::uint32_t merged = MergeMode(mode, m_dwModeSet, m_dwModeClear);
                m_dwModeSet = m_dwModeClear = 0;
                if (merged != mode) {
                    m_wrap.SetMode(static_cast<int>(merged), m_modeWrite.Create());
                    // The mode counts as unknown until a new read reports the result of the write.
                    m_bModeKnown = false;
                }
            }
            // The word is not shown when a write has just started, because it is about to change.
            if (!m_modeWrite.Exists() && mode != m_dwLastMode) {
                ++m_nModeShows;
                ShowMode(mode);
                m_dwLastMode = mode;
            }
        }
    }
    m_modeRead.Release();
}

void CIOManagerBarModel::QueueModeBits(std::uint32_t set, std::uint32_t clear)
{
    m_dwModeSet |= set;
    m_dwModeClear |= clear;
}

void CIOManagerBarModel::QueueModeFromControl(std::uint32_t set, std::uint32_t clear)
{
    if (!m_host.IsLinkConnected())
        return;
    // Drops an earlier write and refills the slot with a message that is not sent here; the bits
    // themselves wait for UpdateMode. Release must come first, as Create() throws on a filled
    // slot.
    m_modeWrite.Release();
    m_modeWrite.Create();
    QueueModeBits(set, clear);
}

void CIOManagerBarModel::QueueBit(std::uint32_t bit, bool set)
{
    QueueModeBits(set ? bit : 0, set ? 0 : bit);
}

void CIOManagerBarModel::Mute(bool on)
{
    // A newer mute command replaces the one in the slot. ConnectedTick holds back new status reads
    // until this one completes.
    m_mute.Release();
    m_wrap.Mute(on ? 1 : 0, m_mute.Create());
}

void CIOManagerBarModel::PollLevels()
{
    // The finished read is used before the next is requested, which keeps one level request in
    // flight. A failed or undecodable reply is dropped and the last levels stay.
    if (m_levels.IsComplete()) {
        if (m_levels.Succeeded() &&
            iomanager::DecodeLevels(m_levels.Get()->GetReplyWords(), State().levels))
            ApplyLevels();
        m_levels.Release();
    }
    if (!m_levels.Exists() && !IsSafeMode())
        m_wrap.GetAllLevels(m_levelBuf.data(), kLevelCount, m_levels.Create());
}

void CIOManagerBarModel::StartNameReads()
{
    m_nOutputSelection = 2;
    m_pPanel->SetProfileNamesRead(false);
    m_bNameDecodeFailed = false;
    for (std::size_t i = 0; i < m_names.size(); ++i) {
        // Releasing first allows a restart while earlier name reads are unfinished. The replies
        // are picked up on ConnectedTick's slow pass.
        m_names[i].Release();
        m_wrap.FilterGetName(static_cast<int>(i), m_nameBufs[i].data(), m_names[i].Create());
    }
}

void CIOManagerBarModel::ShowDeviceInfo()
{
    if (!m_bInitialised || !m_host.IsLinkConnected())
        return;
    const CBoxInfo info = Info();
    const auto first = static_cast<std::uint32_t>(info.m_nSerial);
    const auto second = static_cast<std::uint32_t>(info.m_nSerial2);
    char text[64];
    // Safe mode shows a single word, the second if it is nonzero. Otherwise words 0x12 and 0x34
    // give "0000001200000034".
    if (IsSafeMode())
        std::snprintf(text, sizeof text, "%08x(SAFEMODE)", second != 0 ? second : first);
    else if (second != 0)
        std::snprintf(text, sizeof text, "%08x%08x", first, second);
    else
        std::snprintf(text, sizeof text, "%08x", first);
    m_strSerial = text;
    std::snprintf(text, sizeof text, "v%d.%d.%d", info.GetMajorFirmwareVersion(),
                  info.GetMinorFirmwareVersion(), info.GetHardwareVersion());
    m_strVersion = text;
    m_bRereadEQ = m_bRereadDelays = true;
    const int fileMajor = m_host.FirmwareFileMajor();
    // A file major version of 0 skips the comparison. Major is compared before minor, so 2.9 is
    // older than 3.0. The question is asked once per bar, whatever the answer.
    if (fileMajor != 0 && !IsSafeMode() && !m_bFirmwarePromptShown) {
        const int major = info.GetMajorFirmwareVersion();
        if (major < fileMajor ||
            (major == fileMajor && info.GetMinorFirmwareVersion() < m_host.FirmwareFileMinor())) {
            if (m_host.AskYesNo(51476, "The connected Tavo is not using up to date firmware. "
                                       "It is recommended that you upgrade.  Do you wish to do "
                                       "that now?"))
                m_host.RunUpgradeWizard();
            m_bFirmwarePromptShown = true;
        }
    }
}

std::uint32_t CIOManagerBarModel::StatusWord()
{
    // These queries return the last words received and send nothing, so during a disconnection
    // they still give the old values.
    return State().status;
}
std::uint32_t CIOManagerBarModel::ModeWord()
{
    return State().mode;
}
bool CIOManagerBarModel::IsSafeMode()
{
    return State().status & kSafeMode;
}
bool CIOManagerBarModel::IsReady()
{
    return !(State().status & (kNotReady | kSafeMode | kNoFilter));
}
bool CIOManagerBarModel::IsMeasureSetUp()
{
    return State().status & kMeasuring;
}
bool CIOManagerBarModel::IsFilteringOn()
{
    return State().status & kFiltering;
}
bool CIOManagerBarModel::IsMuted()
{
    return State().status & kOutputsMuted;
}
bool CIOManagerBarModel::IsFrontPanelDisabled()
{
    return State().mode & (1u << 21);
}
bool CIOManagerBarModel::IsRemoteControlDisabled()
{
    return State().mode & (1u << 24);
}
bool CIOManagerBarModel::IsLEDFadeDisabled()
{
    // The sense is inverted: the fade is disabled when bit 26 is clear.
    return !(State().mode & (1u << 26));
}
bool CIOManagerBarModel::IsSeparateInputVolume()
{
    return State().mode & (1u << 27);
}
bool CIOManagerBarModel::IsDigitalInputUnlocked()
{
    // Both bits of the 0x30 field count: 0x20 matches, 0x30 does not.
    return !(State().status & 0x100) && (State().mode & 0x30) == 0x20;
}
const iomanager::LevelBlock& CIOManagerBarModel::Levels()
{
    return State().levels;
}
const iomanager::DelayRow& CIOManagerBarModel::Delays(int profile)
{
    // at() throws for a profile outside the table, including a negative one, which the cast turns
    // into a huge index.
    return State().delays.at(static_cast<std::size_t>(profile));
}
int CIOManagerBarModel::DeviceSampleRate()
{
    return State().sampleRate;
}
std::uint32_t CIOManagerBarModel::Status2Word()
{
    return State().status2;
}
void CIOManagerBarModel::ResetRunState()
{
    State().message307Shown = false;
}
