/*
 * Independent conversions between text, list positions, codes and numbers, plus two objects shared
 * by the whole program, a colour table and a semaphore. The averages helpers build on each other,
 * and the colour picker walks the shared table while its caller keeps the position.
 */
#include "shell/SmallHelpers.h"

#include "pelmo/classes/CatalogueInterfaces.h"
#include "tesk/Colors.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <ctime>
#include <iomanip>
#include <locale>
#include <sstream>

int RoundFloat(float value)
{
    // The cast truncates, so the added half rounds away from zero: 2.5 gives 3 and -2.5 gives -3.
    return static_cast<int>(value >= 0 ? value + 0.5f : value - 0.5f);
}

int ParseFrequency(const std::string& input)
{
    std::string text = input;
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    if (text.size() >= 2 && text.compare(text.size() - 2, 2, "HZ") == 0)
        text.erase(text.size() - 2);
    double factor = 1;
    if (const auto k = text.find('K'); k != std::string::npos) {
        // K doubles as the decimal point: "2k5Hz" becomes "2.5" and, times 1000, gives 2500. In
        // "1.5k" the parse stops at the second point and gives 1500.
        text[k] = '.';
        factor = 1000;
    }
    const auto start = text.find_first_not_of(" \t");
    if (start == std::string::npos)
        return 0;
    double value = 0;
    const char* first = text.data() + start;
    // from_chars does not accept a leading plus sign.
    if (*first == '+')
        ++first;
    // Text without a number leaves value at 0, and the user's locale has no effect here.
    std::from_chars(first, text.data() + text.size(), value);
    const double hz = value * factor;
    // Checked before the cast, since converting a double outside the int range is undefined.
    if (!std::isfinite(hz) || std::fabs(hz) > 2147483647.0)
        return 0;
    return static_cast<int>(hz);
}

void FormatCurrentDateTime(std::string* text)
{
    if (!text)
        return;
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    std::ostringstream out;
    try {
        out.imbue(std::locale(""));
    } catch (const std::runtime_error&) {
        // no usable user locale: the classic one
    }
    out << std::put_time(&local, "%c");
    *text = out.str();
}

int AveragesToIndex(int averages)
{
    // A count goes up to the next list step: 10 gives index 3, which IndexToAverages reads as 18.
    // Above 36 the index is 5, read as 60.
    if (averages <= 1)
        return 0;
    if (averages <= 3)
        return 1;
    if (averages <= 9)
        return 2;
    if (averages <= 18)
        return 3;
    if (averages <= 36)
        return 4;
    return 5;
}

int IndexToAverages(int index)
{
    constexpr int averages[] = {1, 3, 9, 18, 36};
    return index >= 0 && index <= 4 ? averages[index] : 60;
}

int AveragesSnrGain(int index)
{
    // Each doubling adds 3 to a base of 4, and the fraction is dropped: index 0 gives 4, index 3
    // (18 averages) gives 16.
    return static_cast<int>(3 * std::log2(static_cast<double>(IndexToAverages(index))) + 4);
}

int SampleRateCode(int rate)
{
    switch (rate) {
    case 44100:
        return 1;
    case 96000:
        return 2;
    default:
        return 0;
    }
}

int SampleRateFromCode(int code)
{
    switch (code) {
    case 0:
        return 48000;
    case 1:
        return 44100;
    case 2:
        return 96000;
    default:
        return 0;
    }
}

double GetMicrophoneSplScale(IMicrophone* microphone, BOOL quarter)
{
    double s = 1;
    if (microphone) {
        LONG method = -1;
        FLOAT scale = 0;
        // A failed read gives 0, while a null microphone counts as scale 1.
        if (FAILED(microphone->get_CalibrationMethod(&method)) ||
            FAILED(microphone->get_Scale(&scale)))
            return 0;
        if (method == 0 && scale > 0) // PQ_CAL_INVERSE
            s = scale;
    }
    if (quarter)
        s *= 0.25;
    return std::pow(10.0, 6.26) * s;
}

CColors& PlotColors()
{
    static CColors colors(CColors::PS_16);
    return colors;
}

BOOL GetNextPlotColor(int* index, const CColors& palette, COLORREF* color)
{
    if (!index || !color)
        return FALSE;
    const CColors& table = PlotColors();
    // A table colour equal to this palette entry is passed over.
    const COLORREF avoid = palette.GetColor(1);
    *index = ((*index % 16) + 16) % 16;
    // One lap at most. The index ends one past the returned colour, so the next call goes on from
    // there; a negative start wraps, -1 becoming 15.
    for (int tries = 0; tries < 16; ++tries) {
        const COLORREF candidate = table.GetColor(*index);
        *index = (*index + 1) % 16;
        if (candidate != avoid) {
            *color = candidate;
            return TRUE;
        }
    }
    *color = 0;
    return FALSE;
}

CSemaphore& MeasurementSemaphore()
{
    // One unit of at most one, so there is a single holder at a time.
    static CSemaphore semaphore(1, 1);
    return semaphore;
}
