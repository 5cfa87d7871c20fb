// The I/O manager bar's signal controls: meters, output gains and polarity, mutes and solos,
// delays and the master volume. What they show is always what the device reports back: a
// change is sent, the level request is dropped, and the next level read shows the result.
#include "device/IOManagerBarModel.h"

#include "IOManagerState.h"

#include "shell/BoxMode.h"

#include <cmath>
#include <cstdio>

using namespace iomanager;

namespace {
constexpr std::uint64_t kSaveDelayMs = 1000;
}

void CIOManagerBarModel::StartSaveTimer()
{
    // Each change moves the deadline, so a run of changes leads to one save, a second after the
    // last of them. OnTimer does the saving.
    m_saveAtMs = m_clock.NowMs() + kSaveDelayMs;
}

bool CIOManagerBarModel::OutputHeld(int output) const
{
    // Once an output is soloed the mute flags no longer decide: outputs without solo are held.
    // Without a solo, the mute flag alone counts.
    const std::size_t i = Index(output);
    return (m_bOutputSolo && !m_outSolo[i]) || (!m_bOutputSolo && m_outMute[i]);
}

void CIOManagerBarModel::SetOutputGainDb(int output, double dB)
{
    m_gainDb.at(Index(output)) = dB;
    SendOutputGain(output);
}

void CIOManagerBarModel::SendOutputGain(int output)
{
    const std::size_t i = Index(output);
    // Decibels become a linear factor: 0 dB gives 1.0, -6 dB about 0.5. Inverted polarity is sent
    // as a negative factor.
    float g = static_cast<float>(std::pow(10.0, 0.05 * m_gainDb.at(i)));
    if (m_polarity[i])
        g = -g;
    if ((m_bOutputSolo && !m_outSolo[i]) || m_outMute[i]) {
        // Sent with the next gain or polarity change once the output is heard again.
        m_lastGain[i] = std::fabs(g);
    } else {
        m_outGain.Release();
        m_wrap.SetVolume(g, m_nProfile, output, m_outGain.Create());
        StartSaveTimer();
    }
    // A level read already under way may carry the old gain and would put it back on display.
    m_levels.Release();
}

void CIOManagerBarModel::ClickPolarity(int output, bool pressed)
{
    const std::size_t i = Index(output);
    m_polarity.at(i) = pressed;
    m_outGain.Release();
    CLinkMsg* msg = m_outGain.Create();
    // For a held output the new polarity is only remembered; nothing is sent.
    if (OutputHeld(output))
        return;
    const float g = pressed ? -m_lastGain[i] : m_lastGain[i];
    m_wrap.SetVolume(g, m_nProfile, output, msg);
    StartSaveTimer();
    m_levels.Release();
}

void CIOManagerBarModel::ClickOutputMute(int output, bool pressed)
{
    m_outMute.at(Index(output)) = pressed;
    // Mute and solo exclude each other on a channel, so pressing one releases the other. The solo
    // and input handlers follow the same rule.
    if (pressed)
        m_outSolo[Index(output)] = false;
    SendMuteSolo();
    UpdatePolarityButtons(m_bControlsEnabled);
}

void CIOManagerBarModel::ClickOutputSolo(int output, bool pressed)
{
    m_outSolo.at(Index(output)) = pressed;
    if (pressed)
        m_outMute[Index(output)] = false;
    SendMuteSolo();
    UpdatePolarityButtons(m_bControlsEnabled);
}

void CIOManagerBarModel::ClickInputMute(int input, bool pressed)
{
    m_inMute.at(Index(input)) = pressed;
    if (pressed)
        m_inSolo[Index(input)] = false;
    SendMuteSolo();
}

void CIOManagerBarModel::ClickInputSolo(int input, bool pressed)
{
    m_inSolo.at(Index(input)) = pressed;
    if (pressed)
        m_inMute[Index(input)] = false;
    SendMuteSolo();
}

void CIOManagerBarModel::ResetMuteSolo()
{
    m_outMute = {};
    m_outSolo = {};
    m_inMute = {};
    m_inSolo = {};
    SendMuteSolo();
    UpdatePolarityButtons(m_bControlsEnabled);
}

// Sends the complete mute and solo picture after a change to any one channel, since a single solo
// alters what the others must do.
void CIOManagerBarModel::SendMuteSolo()
{
    m_bOutputSolo = false;
    for (bool solo : m_outSolo)
        m_bOutputSolo = m_bOutputSolo || solo;
    for (int i = 0; i < kOutputs; ++i) {
        // With output 2 soloed, it is sent 0 and the other outputs 1. With no solo, the mute flags
        // are sent as they are.
        const int state = m_bOutputSolo ? !m_outSolo[Index(i)] : m_outMute[Index(i)];
        // Fire and forget: nothing reads the answer.
        CIOManagerRequest once;
        m_wrap.Mute(state, i, once.Create());
        once.Release();
    }
    m_bInputSolo = m_inSolo[0] || m_inSolo[1];
    float gains[kInputs];
    // Inputs are silenced through their gain: 1 passes and 0 mutes. Soloing the first input gives
    // 1.0 and 0.0.
    for (std::size_t j = 0; j < Index(kInputs); ++j)
        gains[j] = m_bInputSolo ? (m_inSolo[j] ? 1.0f : 0.0f) : (m_inMute[j] ? 0.0f : 1.0f);
    m_inGain.Release();
    m_wrap.SetInGain(gains[0], gains[1], m_inGain.Create());
    m_levels.Release();
}

void CIOManagerBarModel::UpdatePolarityButtons(bool enabled)
{
    (void)enabled;
}

void CIOManagerBarModel::ResetGains()
{
    // 0 dB is a factor of 1; inverted outputs stay inverted.
    for (int i = 0; i < kOutputs; ++i)
        SetOutputGainDb(i, 0.0);
}

void CIOManagerBarModel::ScrollOutputDelay(int output, double ms, bool endOfScroll)
{
    m_delayMs.at(Index(output)) = ms;
    SendOutputDelay(output, endOfScroll);
    // An output in the group carries the other group members along to the same delay; one outside
    // it moves alone.
    if (!m_groups[Index(output)])
        return;
    for (int k = 0; k < kOutputs; ++k) {
        if (k == output || !m_groups[Index(k)])
            continue;
        // Set directly before its own send, because SendOutputDelay rewrites the whole m_delayMs
        // row from the stored units.
        m_delayMs[Index(k)] = ms;
        SendOutputDelay(k, endOfScroll);
    }
}

void CIOManagerBarModel::ResetDelays()
{
    for (int i = 0; i < kOutputs; ++i) {
        m_delayMs[Index(i)] = 0.0;
        SendOutputDelay(i, false);
    }
}

void CIOManagerBarModel::SendOutputDelay(int output, bool forced)
{
    CIOManagerRequest& slot = m_delayWrites.at(Index(output));
    // During a scroll, values are skipped while the previous write is unfinished, which keeps the
    // link from filling up. The end of the scroll forces its value through.
    if (!forced && slot.Exists() && !slot.IsComplete())
        return;
    const std::int32_t units = DelayUnits(m_delayMs[Index(output)]);
    slot.Release();
    const int profile = m_nProfile >= 0 && m_nProfile <= 3 ? m_nProfile : 0;
    m_wrap.SetDelay(profile, output, units, slot.Create());
    StartSaveTimer();
    // The units are stored at once and the shown times worked out from them again, so the control
    // shows a delay the device can hold: a multiple of 4/3 ms.
    State().delays[Index(profile)][Index(output)] = units;
    for (int k = 0; k < kOutputs; ++k)
        m_delayMs[Index(k)] = State().delays[Index(profile)][Index(k)] * 4.0 / 3.0;
    // Reads already started could bring back the old delay. They are dropped, and a fresh round is
    // scheduled for a second later.
    for (CIOManagerRequest& read : m_delayReads)
        read.Release();
    m_rereadDelaysAtMs = m_clock.NowMs() + kSaveDelayMs;
}

void CIOManagerBarModel::SetVolume(float volume)
{
    if (volume == m_fLastVolume)
        return;
    m_bVolumeChanged = true;
    // The value as given is kept for the comparison above, the limited one for display and
    // sending: 1.2 is remembered as 1.2 but sent as 1.0.
    m_fLastVolume = volume;
    m_fShownVolume = volume >= 1.0f ? 1.0f : volume;
    if (m_host.IsLinkConnected()) {
        // Keeps the next level reply from moving the fader back to the volume before this change.
        m_bSkipFader = true;
        m_volume.Release();
        m_wrap.SetVolume(m_fShownVolume, m_volume.Create());
    }
    StartSaveTimer();
}

void CIOManagerBarModel::ClearVolumeChanged()
{
    m_bVolumeChanged = false;
    m_fLastVolume = m_fShownVolume;
}

void CIOManagerBarModel::BeginLevelSetup()
{
    // The mode and mute state are saved only on entry. Calling this again during level setup must
    // not replace them with the microphone settings, since RestoreFiltering returns to the saved
    // ones.
    if (m_nOutputSelection != 1) {
        m_dwSavedMode = ModeWord();
        m_bSavedMuted = IsMuted();
        m_bLevelSetupSaved = true;
    }
    m_nOutputSelection = 1;
    m_bStatusKnown = false;
    // Makes the next nonzero mode word count as changed, so UpdateMode shows it again.
    m_dwLastMode = 0;
    EnableInputButtons(true);
    const int previous = m_nInput;
    m_nInput = m_nRemembered = kMicrophone;
    ShowInputSource();
    UpdateFaderOffset();
    QueueInputSource();
    // The input in use before is put in m_nRemembered, which the lines above had set to the
    // microphone.
    m_nRemembered = previous;
    ShowMono();
    ShowInputSource();
    UpdateFaderOffset();
    QueueInputSource();
    if (m_host.IsLinkConnected()) {
        // The slot is emptied before each Create(), which would otherwise throw. The bits are
        // queued with the controls' present states and go out through UpdateMode.
        m_modeWrite.Release();
        m_modeWrite.Create();
        QueueBit(0x400, m_controls.phantom);
        m_modeWrite.Release();
        m_modeWrite.Create();
        QueueBit(0x200, m_controls.gain);
        ApplyInputUnits();
    }
    UpdateFaderOffset();
}

std::string CIOManagerBarModel::GetSettingText(int kind) const
{
    switch (kind) {
    case 0:
        return InputCodeText(m_nInput);
    case 1:
        return std::string(m_controls.phantom ? "[Phantom power on]" : "[Phantom power off]") +
               " " + (m_controls.gain ? "[Gain on]" : "[Gain off]");
    // Gives for example "[Vol -6.0 dB] [Mute]"; the mute part comes from the device's status word.
    case 2: {
        char text[64];
        std::snprintf(text, sizeof text, "[Vol %.1f dB]", VolumeDb(m_fShownVolume));
        return std::string(text) + (IsMuted() ? " [Mute]" : "");
    }
    default:
        return "Unknown";
    }
}

// Spreads a level reply over meters, fader, gains and mutes. In the block gains sit at even and
// meters at odd positions: inputs from 0, outputs from 4, so output 2 has its gain at 8 and its
// meter at 9. Position 16 is the master volume. Values with a write still outstanding are not
// overwritten.
void CIOManagerBarModel::ApplyLevels()
{
    const LevelBlock& level = State().levels;
    const bool mic = m_nInput == kMicrophone;
    for (int j = 0; j < kInputs; ++j) {
        const double s = mic ? m_dMicScale : 1.0;
        // The microphone uses the first input alone, with its own scale, so the second meter reads
        // 0.
        m_inLevel[Index(j)] = (mic && j == 1) ? 0.0 : level[Index(2 * j + 1)] * s / kLevelFullScale;
    }
    // The partner line's outputs reach the meter in its own order.
    const bool partner = Info().IsZvA() != 0;
    for (int i = 0; i < kOutputs; ++i)
        m_outLevel[Index(partner ? MapZvAChannel(i) : i)] =
            level[Index(5 + 2 * i)] / kLevelFullScale;

    if (m_volume.IsComplete())
        m_volume.Release();
    if (!m_volume.Exists() && !m_bSkipFader && level[16] != m_fShownVolume) {
        m_fShownVolume = level[16];
        m_pPanel->SetFader(m_fShownVolume);
    }
    m_bSkipFader = false;

    if (m_inGain.IsComplete())
        m_inGain.Release();
    if (!m_inGain.Exists()) {
        for (int j = 0; j < kInputs; ++j) {
            const float g = level[Index(2 * j)];
            // A gain of 0 is taken as mute, so the last nonzero gain is kept apart from it.
            if (g != 0.0f)
                m_inLastGain[Index(j)] = g;
            // During a solo the zeros come from the solo, so they must not be read back as mutes.
            if (!m_bInputSolo)
                m_inMute[Index(j)] = g == 0.0f;
        }
    }
    if (m_outGain.IsComplete())
        m_outGain.Release();
    if (!m_outGain.Exists() && IsFilteringOn()) {
        for (int i = 0; i < kOutputs; ++i) {
            float g = level[Index(4 + 2 * i)];
            // The sign carries the polarity: -0.5 sets the inverted flag, a last gain of 0.5 and
            // about -6 dB. A gain of 0 has no sign and no logarithm, so polarity and decibels keep
            // their earlier values.
            if (g < 0.0f) {
                m_lastGain[Index(i)] = -g;
                g = -g;
                m_polarity[Index(i)] = true;
            } else if (g > 0.0f) {
                m_polarity[Index(i)] = false;
            }
            if (g != 0.0f) {
                m_lastGain[Index(i)] = g;
                m_gainDb[Index(i)] = 20.0 * std::log10(static_cast<double>(g));
            }
            if (!m_bOutputSolo)
                m_outMute[Index(i)] = g == 0.0f;
        }
    }
}

CIOManagerBarModel::Channels CIOManagerBarModel::ChannelState() const
{
    Channels c;
    c.mute = m_outMute;
    c.solo = m_outSolo;
    c.polarity = m_polarity;
    for (int i = 0; i < kOutputs; ++i) {
        const std::size_t k = Index(i);
        // Polarity can be changed only on an output that is heard: neither muted nor silenced by
        // another output's solo.
        c.polarityEnabled[k] =
            m_bControlsEnabled && !m_outMute[k] && !(m_bOutputSolo && !m_outSolo[k]);
    }
    c.inMute = m_inMute;
    c.inSolo = m_inSolo;
    c.gainDb = m_gainDb;
    c.delayMs = m_delayMs;
    c.group = m_groups;
    c.inLevel = m_inLevel;
    c.outLevel = m_outLevel;
    c.inClip = m_inClip;
    c.outClip = m_outClip;
    return c;
}
