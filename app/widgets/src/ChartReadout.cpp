/*
 * Formats pointer positions, wavelengths, smoothing and gain as short texts, and converts a typed
 * gain back to a plot's scale. The read-out brings times and frequencies alike to a frequency
 * before working out the wavelength, and its numbers share one rounding rule.
 */
#include "widgets/ChartReadout.h"

#include <cmath>
#include <cstdio>

namespace {

// Speed of sound, m/s, as every read-out of the program uses it.
constexpr double kSoundSpeed = 331;
constexpr double kFeetPerMetre = 3.28084;

std::string Printf(const char* format, double value)
{
    char text[64];
    // Longer output is cut to 63 characters.
    std::snprintf(text, sizeof text, format, value);
    return text;
}

std::string WavelengthText(double frequency, bool feet)
{
    const double f = feet ? kFeetPerMetre : 1;
    const double w = f * kSoundSpeed / frequency;
    if (feet) {
        // At 1000 Hz the wavelength is 1.086 ft, shown as "1 ft 1.03 in"; below one foot only the
        // inches appear.
        const double whole = std::trunc(w);
        std::string text;
        if (whole != 0)
            text = FormatChartNumber(whole) + " ft ";
        return text + FormatChartNumber((w - whole) * 12) + " in";
    }
    if (w > 0.1)
        return FormatChartNumber(w) + " m";
    return FormatChartNumber(1000 * f * kSoundSpeed / frequency) + " mm";
}

} // namespace

std::string FormatChartNumber(double value)
{
    if (std::fabs(value) >= 100)
        return Printf("%.0f", value);
    return Printf("%.3g", value);
}

CursorReadout CursorReadoutText(int viewType, double x, double y, bool feet)
{
    const bool time = viewType == 0 || viewType == 1;
    CursorReadout readout;
    readout.x = FormatChartNumber(x) + (time ? " ms" : " Hz") + "/";
    // Over time the wavelength is that of the period under the pointer.
    const double frequency = time ? 1000 / x : x;
    // At 0 there is no wavelength, so the pane ends with the slash; 2 ms counts as 500 Hz and adds
    // "0.662 m".
    if (x != 0)
        readout.x += WavelengthText(frequency, feet);
    readout.y = FormatChartNumber(y);
    if (viewType == 2)
        readout.y += " dB";
    else if (viewType == 4)
        readout.y += " ms";
    return readout;
}

int SmoothingPercent(float smoothing)
{
    return static_cast<int>(std::round(static_cast<double>(smoothing) * 100));
}

std::string SmoothingText(float smoothing)
{
    return std::to_string(SmoothingPercent(smoothing)) + "%";
}

std::string ScaleText(float scale)
{
    // + 0.0 turns the -0 of an unscaled plot into 0: "0.0 dB", not "-0.0 dB".
    return Printf("%.1f dB", -20 * std::log10(static_cast<double>(scale)) + 0.0);
}

float ScaleFromGain(double gainDb)
{
    // Inverse of the formula in ScaleText: 6 dB gives about 0.501, and 0 dB gives 1.
    return static_cast<float>(std::pow(10.0, -gainDb / 20));
}

int LegendNameColumnWidth(int width, int totalColumnsWidth, int nameColumnWidth)
{
    // 159 is the first width 150 plus the margin 9, so the computed width is used only when it
    // exceeds 150. With width 500, total 350 and name 150, it is 291.
    const int others = totalColumnsWidth - nameColumnWidth + 159;
    if (others > 0 && others < width)
        return width + nameColumnWidth - totalColumnsWidth - 9;
    return 150;
}
