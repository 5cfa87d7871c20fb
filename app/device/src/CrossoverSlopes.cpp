/*
 * Works out which crossover slopes a delay or filter length permits and keeps them in a selectable
 * list. Linear phase relies on the Kaiser window length estimate, the other two methods on
 * threshold tables indexed by filter length and slope. A CCrossoverSlopeList holds either methods
 * or slopes; GetDelayMs reads the selected entry as a method, so it belongs to a list filled by
 * FillMethods. With no entry selected, GetValue falls back to the typed text.
 */
#include "device/CrossoverSlopes.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <strings.h>

namespace {

constexpr int kSlopes[] = {24, 36, 48, 60, 72, 84, 96, 108, 120};
// Minimum filter length of each table row, in falling order. The closing 0 ends the row search for
// any length that is not negative, which callers must ensure.
constexpr int kLengthRows[] = {5120, 4096, 3072, 2048, 1024, 896, 768, 640, 0};
// 0 marks a slope the row never gives.
constexpr double kLinkwitzRileyThresholds[9][9] = {
    {0.000625, 0.000833, 0.00125, 0.001458, 0.001667, 0, 0.002292, 0.002917, 0.003125},
    {0.000833, 0.001042, 0.001458, 0, 0.002083, 0.0025, 0.003125, 0.003542, 0.003958},
    {0.001042, 0.001458, 0.001875, 0.002292, 0.002917, 0.003333, 0.004167, 0.004583, 0.005208},
    {0.001458, 0.002083, 0.002917, 0.003542, 0.004167, 0.005, 0.006042, 0.006875, 0.007708},
    {0.002917, 0.004167, 0.005625, 0.006875, 0.008333, 0.01, 0.011458, 0.01375, 0.015208},
    {0.003333, 0.004792, 0.00625, 0.007917, 0.009583, 0.01125, 0.013125, 0.015625, 0.017292},
    {0.003958, 0.005625, 0.007292, 0.009167, 0.01125, 0.013125, 0.015208, 0.018125, 0.020208},
    {0.004792, 0.006667, 0.00875, 0.011042, 0.013333, 0.015833, 0.018333, 0.021875, 0.024167},
    {0.005833, 0.008333, 0.011042, 0.01375, 0.016875, 0.019792, 0.022708, 0.027292, 0.030208},
};
constexpr double kButterworthThresholds[9][9] = {
    {0.000833, 0.001458, 0.001875, 0.002292, 0.002708, 0.003125, 0.003542, 0.004167, 0.004583},
    {0.001042, 0.001667, 0.002292, 0.002708, 0.003333, 0.003958, 0.004583, 0.005208, 0.005833},
    {0.001458, 0.002292, 0.002917, 0.003542, 0.004375, 0.005208, 0.006042, 0.006875, 0.007708},
    {0.002083, 0.003333, 0.004375, 0.005417, 0.006667, 0.007708, 0.008958, 0.010208, 0.011458},
    {0.004167, 0.006458, 0.008542, 0.010625, 0.013125, 0.015417, 0.017917, 0.020208, 0.022708},
    {0.004792, 0.007292, 0.009792, 0.012083, 0.014792, 0.017708, 0.020417, 0.023125, 0.026042},
    {0.005625, 0.008542, 0.011458, 0.014167, 0.017292, 0.020625, 0.02375, 0.027083, 0.030208},
    {0.006667, 0.010208, 0.01375, 0.017083, 0.020833, 0.024583, 0.028542, 0.0325, 0.036458},
    {0.008333, 0.012708, 0.017083, 0.02125, 0.026042, 0.030833, 0.035625, 0.040625, 0.045417},
};

// Finds the steepest slope whose threshold the relative frequency reaches, or 12 if none.
// Frequency 40 at rate 48000 gives b = 0.001667; length 4096 picks row 1, where in the
// Linkwitz-Riley table 0.002083 is too high, the 0 is skipped and 0.001458 passes, so the result
// is 48.
int MaxSlope(const double (&table)[9][9], float frequency, float sampleRate, int length)
{
    const float b = 2 * frequency / sampleRate;
    int row = 0;
    while (length < kLengthRows[row])
        ++row;
    for (int k = 8; k >= 0; --k)
        if (table[row][k] != 0 && b >= table[row][k])
            return kSlopes[k];
    return 12;
}

std::string FormatSlope(float value)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.0f", static_cast<double>(value));
    return text;
}

std::string Trimmed(const std::string& text)
{
    std::size_t first = 0, last = text.size();
    while (first < last && std::isspace(static_cast<unsigned char>(text[first])))
        ++first;
    while (last > first && std::isspace(static_cast<unsigned char>(text[last - 1])))
        --last;
    return text.substr(first, last - first);
}

} // namespace

// Takes half the estimated filter length as the delay. With f = 100, fs = 48000, s = 100 and A =
// 100, w is 0.002083 and the length 3079.5, so N = 3079 and the delay is 1539 samples or 32.06 ms.
float KaiserDelayMs(float f, float fs, float s, float A)
{
    const long double w1 = static_cast<long double>(f) * A / fs / s;
    const float w2 = 2 * f / fs;
    // The transition width is capped at 2 * f / fs, which takes effect once s falls below A / 2.
    const long double w = w1 < w2 ? w1 : static_cast<long double>(w2);
    const long double length = (A - 7.95L) / (w * 14.357078426905355L) + 2;
    // A zero frequency gives no finite length; it has no delay to offer either.
    if (!(length < 2147483647.0L))
        return 0.0f;
    int N = static_cast<int>(length);
    // An odd length has a middle sample, so the delay is a whole number of samples.
    if (N % 2 == 0)
        ++N;
    return static_cast<float>(N / 2 / static_cast<double>(fs) * 1000);
}

float LinearPhaseDelayMs(int method, float frequency, float sampleRate, float slope)
{
    // The negated comparisons turn away NaN as well as zero and negative values.
    if (method != kLinearPhase || !(frequency > 0) || !(sampleRate > 0) || !(slope > 0))
        return 0.0f;
    return KaiserDelayMs(frequency, sampleRate, slope, 100);
}

int MaxLinkwitzRileySlope(float f, float fs, int N)
{
    return MaxSlope(kLinkwitzRileyThresholds, f, fs, N);
}

int MaxButterworthSlope(float f, float fs, int N)
{
    return MaxSlope(kButterworthThresholds, f, fs, N);
}

void CCrossoverSlopeList::Clear()
{
    m_entries.clear();
    m_selection = -1;
    m_editText.clear();
}

void CCrossoverSlopeList::SetEditText(std::string text)
{
    m_selection = -1;
    m_editText = std::move(text);
}

void CCrossoverSlopeList::SetCurSel(int index)
{
    // An index outside the list clears both the selection and the text.
    m_selection = index >= 0 && index < static_cast<int>(m_entries.size()) ? index : -1;
    m_editText = m_selection >= 0 ? m_entries[static_cast<std::size_t>(m_selection)].text : "";
}

void CCrossoverSlopeList::FillMethods()
{
    Clear();
    // Each value is the entry's position, which GetDelayMs later passes on as the method number,
    // so the order of the texts matters.
    for (const char* text : {"Linear Phase", "Linkwitz-Riley", "Butterworth"})
        m_entries.push_back({text, static_cast<unsigned>(m_entries.size())});
}

void CCrossoverSlopeList::FillSlopes(float start, float end, float step)
{
    // Read before Clear, which wipes both the selection and the text it comes from. SelectValue
    // then finds it in the new list or keeps it as typed text.
    const float remembered = GetValue();
    Clear();
    if (start <= end) {
        for (float value = start; value <= end; value += step)
            m_entries.push_back({FormatSlope(value), static_cast<unsigned>(value)});
    }
    if (remembered != 0)
        SelectValue(remembered);
}

void CCrossoverSlopeList::UpdateSlopes(int method, float f, float maxDelay, float fs,
                                       float maxLength)
{
    // maxLength is in milliseconds; N is the same length in samples.
    const int N = static_cast<int>(fs * maxLength * 0.001f);
    switch (method) {
    case kLinearPhase: {
        // Comes down from 300 in steps of 6 until the delay fits. If even 48 takes too long, d
        // ends at 42, below the start value, and FillSlopes leaves the list empty.
        float d = 300;
        while (KaiserDelayMs(f, fs, d, 100) > maxDelay) {
            d -= 6;
            if (d < 48)
                break;
        }
        FillSlopes(48, d, 6);
        break;
    }
    case kLinkwitzRiley:
        FillSlopes(12, static_cast<float>(MaxLinkwitzRileySlope(f, fs, N)), 12);
        break;
    case kButterworth:
        FillSlopes(6, static_cast<float>(MaxButterworthSlope(f, fs, N)), 6);
        break;
    default:
        Clear();
        break;
    }
}

float CCrossoverSlopeList::GetValue() const
{
    // Text that does not begin with a number reads as 0, which FillSlopes takes as nothing to
    // restore.
    if (m_selection < 0)
        return static_cast<float>(std::strtod(m_editText.c_str(), nullptr));
    return static_cast<float>(m_entries[static_cast<std::size_t>(m_selection)].value);
}

float CCrossoverSlopeList::GetSelectedData() const
{
    // Unlike GetValue, this ignores typed text.
    return m_selection < 0
               ? 0.0f
               : static_cast<float>(m_entries[static_cast<std::size_t>(m_selection)].value);
}

void CCrossoverSlopeList::SelectValue(float value)
{
    const std::string text = FormatSlope(value);
    // Only the beginning of each entry is compared and the first hit wins; in a rising list that
    // holds both, 12 is met before 120.
    for (std::size_t k = 0; k < m_entries.size(); ++k)
        if (m_entries[k].text.compare(0, text.size(), text) == 0) {
            SetCurSel(static_cast<int>(k));
            return;
        }
    SetEditText(text);
}

void CCrossoverSlopeList::SelectAtLeast(float value)
{
    // Expects entries in rising order. If none is large enough, the selection stays as it was.
    for (std::size_t k = 0; k < m_entries.size(); ++k)
        if (static_cast<float>(m_entries[k].value) >= value) {
            SetCurSel(static_cast<int>(k));
            return;
        }
}

bool CCrossoverSlopeList::IsTextInList() const
{
    // Blanks around the typed text and the case of letters do not matter.
    const std::string text = Trimmed(m_editText);
    for (const Entry& e : m_entries)
        if (strcasecmp(e.text.c_str(), text.c_str()) == 0)
            return true;
    return false;
}

float CCrossoverSlopeList::GetDelayMs(float frequency, float slope, float sampleRate) const
{
    if (m_selection < 0)
        return 0.0f;
    return LinearPhaseDelayMs(
        static_cast<int>(m_entries[static_cast<std::size_t>(m_selection)].value), frequency,
        sampleRate, slope);
}
