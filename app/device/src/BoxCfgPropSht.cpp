/*
 * Keeps the delay account of one output's filters and writes single filter sides to it. For each
 * channel it caches a correction, a crossover and a limit delay in milliseconds. A getter returns
 * the cached entry when there is one and otherwise reads the output and stores the result; the
 * setters overwrite an entry without touching the output. Channel 0 stands for the lowest filter
 * position, channel 1 for the top one and channel 2 for the middle, so channel numbers do not
 * follow the positions.
 */
#include "device/BoxCfgPropSht.h"

#include "device/CrossoverSlopes.h"
#include "pelmo/classes/CorrectionInterfaces.h"
#include "shell/BoxMode.h"
#include "shell/ErrorReport.h"

#include "com/Bstr.h"

#include <cstdio>

std::string BoxCfgPropShtTitle(IBoxCfgSpkr* output)
{
    std::string name;
    if (output) {
        com::ComBstr text;
        if (SUCCEEDED(output->get_DisplayName(text.Put())) && text.Get())
            name = com::Utf8FromBstr(text.Get());
    }
    return name + ": Filter Properties";
}

CBoxCfgPropShtModel::CBoxCfgPropShtModel()
{
    m_afCorrectionDelays.fill(kUnset);
    m_afCrossoverDelays.fill(kUnset);
    m_afLimitDelays.fill(kUnset);
}

void CBoxCfgPropShtModel::SetFurtherOutputs(IBoxCfgSpkr* first, IBoxCfgSpkr* second,
                                            IBoxCfgSpkr* third)
{
    m_spFurther = {com::ComPtr<IBoxCfgSpkr>(first), com::ComPtr<IBoxCfgSpkr>(second),
                   com::ComPtr<IBoxCfgSpkr>(third)};
}

int CBoxCfgPropShtModel::GetChannelCount() const
{
    switch (m_nConfigKind) {
    case PQ_TRIAMP:
        return 3;
    case PQ_BIAMP:
        return 2;
    default:
        return 1;
    }
}

int CBoxCfgPropShtModel::GetTopPosition() const
{
    return GetChannelCount();
}

// In a tri-amp, channels 0, 1 and 2 map to positions 1, 3 and 2; in a bi-amp, channels 0 and 1 map
// to positions 1 and 2.
int CBoxCfgPropShtModel::GetChannelPosition(int channel) const
{
    switch (channel) {
    case 1:
        return GetTopPosition();
    case 2:
        return 2;
    default:
        return 1;
    }
}

bool CBoxCfgPropShtModel::IsSingleDriver() const
{
    return m_nConfigKind == PQ_SINGLEAMP || m_nConfigKind == PQ_SUBWOOFER;
}

// Works out the delay of one side of the filter at a position, or 0 if that filter is disabled.
// The output must not be null, which the callers check first, and a failed call leaves as an
// exception that they catch and report.
float CBoxCfgPropShtModel::SideDelay(int side, int position, bool requireInUse)
{
    IBoxCfgSpkr* output = m_spOutput.Get();
    const SHORT index = static_cast<SHORT>(position);
    LONG enabled = 0;
    ThrowIfFailed(output->get_FilterEnable(index, &enabled));
    if (!enabled)
        return 0.0f;
    if (requireInUse) {
        LONG mode = 0;
        ThrowIfFailed(output->get_FilterMode(index, &mode));
        // The side is compared with the stored mode as a number, so kHighPass and kLowPass must
        // keep the values of the matching modes. A band-pass filter uses both sides and passes for
        // either.
        if (mode != side && mode != PQ_LFM_BANDPASS)
            return 0.0f;
    }
    FLOAT frequency = 0, slope = 0;
    LONG method = PQ_NONE;
    if (side == kHighPass) {
        ThrowIfFailed(output->get_FilterFrequencyHi(index, &frequency));
        ThrowIfFailed(output->get_FilterSlopeHi(index, &slope));
        ThrowIfFailed(output->get_FilterMethodHi(index, &method));
    } else {
        ThrowIfFailed(output->get_FilterFrequencyLo(index, &frequency));
        ThrowIfFailed(output->get_FilterSlopeLo(index, &slope));
        ThrowIfFailed(output->get_FilterMethodLo(index, &method));
    }
    return LinearPhaseDelayMs(static_cast<int>(method), frequency, m_fSampleRate, slope);
}

float CBoxCfgPropShtModel::GetCorrectionDelay(int channel)
{
    if (!m_spOutput || m_nFilterChoice != kChoiceCorrection || !ValidChannel(channel))
        return 0.0f;
    float& entry = m_afCorrectionDelays[static_cast<std::size_t>(channel)];
    if (entry != kUnset)
        return entry;
    try {
        LONG mode = 0;
        ThrowIfFailed(m_spOutput->get_Mode(&mode));
        if (mode != PQ_FM_CORRECTION)
            return entry;
        com::ComPtr<ICorrection> correction;
        ThrowIfFailed(m_spOutput->get_Correction(correction.Put()));
        // A correction mode without its correction has nothing to read.
        if (!correction)
            return entry;
        FLOAT delay = 0;
        // The correction counts its channels from 1, so channel 0 is asked for as 1.
        ThrowIfFailed(correction->get_FiltChanDelayMs(static_cast<SHORT>(channel + 1), &delay));
        entry = delay;
    } catch (const _com_error& e) {
        ReportComError(e, 0);
    }
    return entry;
}

float CBoxCfgPropShtModel::GetCrossoverDelay(int channel)
{
    if (!m_spOutput || m_nFilterChoice != kChoiceCrossover || !ValidChannel(channel))
        return 0.0f;
    float& entry = m_afCrossoverDelays[static_cast<std::size_t>(channel)];
    if (entry != kUnset)
        return entry;
    try {
        LONG mode = 0;
        ThrowIfFailed(m_spOutput->get_Mode(&mode));
        if (mode != PQ_FM_CROSSOVER)
            return entry;
        entry = 0.0f;
        const int position = GetChannelPosition(channel);
        // Channel 0 has just the low-pass side, channel 1 just the high-pass side, and channel 2
        // has both: sides of 3 ms and 2 ms there add up to 5 ms.
        if (channel != 0)
            entry += SideDelay(kHighPass, position, false);
        if (channel != 1)
            entry += SideDelay(kLowPass, position, false);
    } catch (const _com_error& e) {
        ReportComError(e, 0);
    }
    return entry;
}

// Covers the outer edges of the band: the high-pass side at position 1 and the low-pass side at
// the top position. A single driver has both edges on channel 0. Sides not in use add nothing,
// because SideDelay is asked to check the mode.
float CBoxCfgPropShtModel::GetLimitDelay(int channel)
{
    if (!m_spOutput || !ValidChannel(channel))
        return 0.0f;
    float& entry = m_afLimitDelays[static_cast<std::size_t>(channel)];
    if (entry != kUnset)
        return entry;
    try {
        entry = 0.0f;
        if (channel == 0)
            entry += SideDelay(kHighPass, 1, true);
        if (channel == 1 || IsSingleDriver())
            entry += SideDelay(kLowPass, GetTopPosition(), true);
    } catch (const _com_error& e) {
        ReportComError(e, 0);
    }
    return entry;
}

float CBoxCfgPropShtModel::GetTotalDelay(int channel)
{
    // The correction and crossover getters ask for different filter choices, so at most one of
    // them adds to the total, whereas the limit delay counts under either.
    float total = GetCorrectionDelay(channel);
    total += GetLimitDelay(channel);
    total += GetCrossoverDelay(channel);
    return total;
}

void CBoxCfgPropShtModel::SetCorrectionDelay(int channel, float ms)
{
    if (ValidChannel(channel))
        m_afCorrectionDelays[static_cast<std::size_t>(channel)] = ms;
}

void CBoxCfgPropShtModel::SetCrossoverDelay(int channel, float ms)
{
    if (ValidChannel(channel))
        m_afCrossoverDelays[static_cast<std::size_t>(channel)] = ms;
}

void CBoxCfgPropShtModel::SetLimitDelay(int channel, float ms)
{
    if (ValidChannel(channel))
        m_afLimitDelays[static_cast<std::size_t>(channel)] = ms;
}

float CBoxCfgPropShtModel::MaxFilterDelayMs(int channel) const
{
    const int rate = static_cast<int>(m_fSampleRate);
    // Turns a sample count into milliseconds: 4800 samples at 48000 Hz give 100 ms. The rate must
    // not be zero.
    return static_cast<float>(m_targetInfo.MaxFilterDelay(rate, channel)) * 1000.0f / m_fSampleRate;
}

float CBoxCfgPropShtModel::MaxFilterLengthMs(int channel) const
{
    const int rate = static_cast<int>(m_fSampleRate);
    return static_cast<float>(m_targetInfo.MaxFilterLength(rate, channel)) * 1000.0f /
           m_fSampleRate;
}

// Switches one side on and leaves the opposite side in use. The writes run in order without undo,
// so a failure returns false with the earlier properties already changed.
bool CBoxCfgPropShtModel::SetFilterSide(int side, float frequency, float slope, int position,
                                        int method, float q)
{
    IBoxCfgSpkr* output = m_spOutput.Get();
    if (!output)
        return false;
    const SHORT index = static_cast<SHORT>(position);
    const int other = side == kHighPass ? kLowPass : kHighPass;
    try {
        LONG enabled = 0;
        ThrowIfFailed(output->get_FilterEnable(index, &enabled));
        LONG mode = side;
        if (enabled) {
            LONG current = 0;
            ThrowIfFailed(output->get_FilterMode(index, &current));
            // An enabled filter that already has the opposite side becomes a band-pass: writing
            // the high-pass side onto a low-pass filter keeps both. The mode of a disabled filter
            // is ignored, so an old side does not come back.
            if (current == other || current == PQ_LFM_BANDPASS)
                mode = PQ_LFM_BANDPASS;
        }
        ThrowIfFailed(output->put_FilterMode(index, mode));
        ThrowIfFailed(output->put_FilterEnable(index, 1));
        if (side == kLowPass) {
            ThrowIfFailed(output->put_FilterFrequencyLo(index, frequency));
            ThrowIfFailed(output->put_FilterSlopeLo(index, slope));
            ThrowIfFailed(output->put_FilterMethodLo(index, method));
            ThrowIfFailed(output->put_FilterQLo(index, q));
        } else {
            ThrowIfFailed(output->put_FilterFrequencyHi(index, frequency));
            ThrowIfFailed(output->put_FilterSlopeHi(index, slope));
            ThrowIfFailed(output->put_FilterMethodHi(index, method));
            ThrowIfFailed(output->put_FilterQHi(index, q));
        }
    } catch (const _com_error& e) {
        ReportComError(e, 0);
        return false;
    }
    return true;
}

void CBoxCfgPropShtModel::ClearFilterSide(int side, int position)
{
    UpdateFilterEnable(m_spOutput.Get(), side, position);
}
