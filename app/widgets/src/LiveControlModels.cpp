/*
 * Holds the values behind a level meter and a fader as linear amplitudes from 0 to 1, and turns
 * them into decibels for bar lengths, steps and text. The scale from kFloorDb up to 0 dB maps onto
 * the fractions 0 to 1, and amplitude 0 is handled apart since it has no logarithm. Meter channels
 * come into being when a setter first names them.
 */
#include "widgets/LiveControlModels.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

double ToDb(double value)
{
    return 20 * std::log10(value);
}

} // namespace

CTavoMeterModel::Channel& CTavoMeterModel::At(short channel)
{
    // A negative channel falls back to 0. A new high index also adds the channels below it, so the
    // returned reference holds only until the next growth.
    const std::size_t index = static_cast<std::size_t>(std::max<short>(channel, 0));
    if (index >= m_channels.size())
        m_channels.resize(index + 1);
    return m_channels[index];
}

void CTavoMeterModel::SetLabel(short channel, std::string text)
{
    At(channel).label = std::move(text);
}

void CTavoMeterModel::SetLevel(short channel, double level)
{
    // NaN would pass through the clamp unchanged, so it is caught first; infinity becomes 0 as
    // well, not 1.
    At(channel).level = std::isfinite(level) ? std::clamp(level, 0.0, 1.0) : 0.0;
}

void CTavoMeterModel::SetClip(short channel, short on)
{
    At(channel).clip = on != 0;
}

double CTavoMeterModel::MarkFraction(double dB)
{
    // With a floor of -60, a mark at -30 dB gives 1 - 0.5 = 0.5.
    return std::clamp(1 - dB / kFloorDb, 0.0, 1.0);
}

double CTavoMeterModel::BarFraction(int channel) const
{
    const double level = GetChannel(channel).level;
    return level > 0 ? MarkFraction(ToDb(level)) : 0;
}

std::vector<std::string> CTavoMeterModel::ScaleLabels() const
{
    std::vector<std::string> labels;
    for (int mark : kScaleMarks)
        labels.push_back(std::to_string(mark + m_nDbOffset));
    return labels;
}

void CTavoFaderModel::SetValue(double value)
{
    m_dValue = std::isfinite(value) ? std::clamp(value, 0.0, 1.0) : 0.0;
}

double CTavoFaderModel::Travel() const
{
    return m_dValue > 0 ? std::clamp(1 - ToDb(m_dValue) / kFloorDb, 0.0, 1.0) : 0;
}

bool CTavoFaderModel::Change(double value)
{
    value = std::clamp(value, 0.0, 1.0);
    // The result tells callers whether there is a change to report; SetValue gives no such answer.
    if (value == m_dValue)
        return false;
    m_dValue = value;
    return true;
}

bool CTavoFaderModel::MoveToTravel(double travel)
{
    travel = std::clamp(travel, 0.0, 1.0);
    // Inverse of Travel: with a floor of -60, travel 0.5 is -30 dB, an amplitude of about 0.032.
    // Travel 0 means silence, not the floor.
    return Change(travel > 0 ? std::pow(10.0, (1 - travel) * kFloorDb / 20) : 0);
}

bool CTavoFaderModel::StepBy(int steps)
{
    // From the bottom the first step up lands on the floor of the scale.
    const double dB = m_dValue > 0 ? ToDb(m_dValue) : kFloorDb - m_dStep;
    const double next = dB + steps * m_dStep;
    // Anything below the floor drops to silence, and Change caps steps above 0 dB at 1.
    return Change(next < kFloorDb ? 0 : std::pow(10.0, next / 20));
}

std::string CTavoFaderModel::ValueText() const
{
    if (m_dValue <= 0)
        return "-inf";
    char text[32];
    std::snprintf(text, sizeof text, "%.1f dB", ToDb(m_dValue) + m_nDbOffset);
    return text;
}
