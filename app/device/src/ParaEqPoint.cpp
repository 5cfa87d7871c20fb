/*
 * Converts equaliser points between frequency, Q and decibels and their stored form, in which
 * width and gain are 16-bit codes in one word, and computes the joint response of ten points.
 * MakeParaEQPoint and ParaEQResponse both go through the section designer, so a point is checked
 * with the same arithmetic that later draws it. OptimumScale and UnpackFlash16Pairs are a separate
 * pair that packs float lists into the same 16-bit format and reads them back.
 */
#include "device/ParaEqPoint.h"

#include "arraymath/MklException.h"
#include "arraymath/MklFunctions.h"
#include "device/ParaEqBiquad.h"
#include "flash16/Flash16.h"
#include "numrt/Error.h"
#include "rindle/Rindle.h"
#include "shell/DebugDump.h"
#include "shell/MatrixConvert.h"
#include "shell/NumericLock.h"

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <numbers>

namespace {

// Half of 44.1, 48, 88.2 and 96 kHz.
constexpr double kHalfRates[] = {22050, 24000, 44100, 48000};

// The section the device builds for the point at the half rate; FALSE when none is stable.
BOOL StableSection(const _PARAMETRICDATAV1& point, double halfRate, BiquadSection* section)
{
    BiquadParams params;
    if (!ParaEQPointToSection(&params, &point, halfRate))
        return FALSE;
    if (DesignEQBiquad(section, params) == -1)
        return FALSE; // the designer hands back a pass-through for an unstable section
    return IsBiquadStable(*section);
}

} // namespace

// The point is cleared before the checks, so a refused request leaves an empty point rather than
// the old one.
BOOL MakeParaEQPoint(_PARAMETRICDATAV1* point, float frequencyHz, float q, float gainDb)
{
    if (!point)
        return FALSE;
    *point = {};
    // The tests are written as negated ranges so that NaN, which fails each comparison, is refused
    // too.
    if (!(q > 0 && q <= FLT_MAX) || !(std::fabs(gainDb) <= 60) || !(frequencyHz <= 96000))
        return FALSE;
    // Stores the square root of the linear gain because the designer squares it: 6 dB is a factor
    // of 1.995 and is stored as about 1.413.
    const std::uint16_t gainCode =
        FloatToFlash16(static_cast<float>(std::sqrt(std::pow(10.0, gainDb * 0.05))));
    const double qd = q;
    // Solves q = r / (r * r - 1) for the width ratio r. A q of 1 gives about 1.618, and
    // GetParaEQPointValues turns that back into 1.
    const std::uint16_t widthCode =
        FloatToFlash16(static_cast<float>((std::sqrt(4 * qd * qd + 1) + 1) * 0.5 / qd));
    _PARAMETRICDATAV1 made{frequencyHz, static_cast<DWORD>(widthCode) << 16 | gainCode};
    // Tests the decoded codes, not the input, because rounding to 16 bits can turn a tiny gain or
    // width into exactly 1. Such a point is flat and needs no stability check.
    const double g = Flash16ToFloat(gainCode);
    if (g * g != 1 && Flash16ToFloat(widthCode) != 1) {
        for (const double halfRate : kHalfRates) {
            BiquadSection section;
            if (!StableSection(made, halfRate, &section))
                return FALSE;
        }
    }
    *point = made;
    return TRUE;
}

BOOL GetParaEQPointValues(const _PARAMETRICDATAV1* point, float* frequencyHz, float* q,
                          float* gainDb)
{
    // Looks at the bits of the frequency, so only positive zero counts as empty.
    if (!point || std::bit_cast<std::uint32_t>(point->fFrequency) == 0 ||
        (point->dwCoefficients & 0xFFFF) == 0 || (point->dwCoefficients >> 16) == 0)
        return FALSE;
    const double r = Flash16ToFloat(point->dwCoefficients >> 16);
    const double g = Flash16ToFloat(point->dwCoefficients & 0xFFFF);
    if (frequencyHz)
        *frequencyHz = point->fFrequency;
    if (q)
        *q = static_cast<float>(r / (r * r - 1));
    if (gainDb)
        *gainDb = static_cast<float>(20 * std::log10(g * g));
    return TRUE;
}

CMklArray ParaEQResponse(std::span<const _PARAMETRICDATAV1, 10> points, double fs, int n)
{
    try {
        if (n <= 0 || !(fs > 0))
            return CMklArray();
        const double pi = std::numbers::pi;
        std::vector<double> w(static_cast<std::size_t>(n));
        // The grid is logarithmic in radians per sample. Its lower end is 2.5 Hz at any rate,
        // since 5 * pi / fs times fs / 2 / pi is 2.5, and its upper end is Nyquist. A single point
        // takes the upper end, as n - 1 would divide by zero.
        const double lo = std::log10(5 * pi / fs), hi = std::log10(pi);
        for (int k = 0; k < n; ++k)
            w[static_cast<std::size_t>(k)] =
                std::pow(10.0, n == 1 ? hi : lo + (hi - lo) * k / (n - 1));
        const CMklArray wa(n, 1, w.data(), nullptr);
        std::vector<double> ones(static_cast<std::size_t>(n), 1.0);
        // Starts at 1 everywhere, so that the sections in series can be multiplied in one by one.
        CMklArray H(n, 1, ones.data(), nullptr);
        for (const auto& point : points) {
            BiquadParams params;
            BiquadSection s;
            // Both results can be ignored: a refused point has been made flat, and the designer
            // fills in a section whatever it returns.
            ParaEQPointToSection(&params, &point, fs / 2);
            DesignEQBiquad(&s, params);
            const double b[] = {s.b0, s.b1, s.b2}, a[] = {1, s.a1, s.a2};
            H = mkl::times(
                H, mkl::freqz(CMklArray(1, 3, b, nullptr), CMklArray(1, 3, a, nullptr), wa));
        }
        complexd* h = nullptr;
        H.AccessData(&h);
        // Holds two columns one after the other: the first n values are decibels, the next n the
        // frequencies in Hz.
        std::vector<double> out(2 * static_cast<std::size_t>(n));
        for (int k = 0; k < n; ++k) {
            const auto i = static_cast<std::size_t>(k);
            out[i] = 20 * std::log10(std::hypot(h[i].re, h[i].im));
            out[i + static_cast<std::size_t>(n)] = w[i] * (fs / 2) / pi;
        }
        // The pointer h comes from AccessData, so the loop has to be done with it before this
        // call.
        H.UnaccessData();
        return CMklArray(n, 2, out.data(), nullptr);
    } catch (const CMklException&) {
        return CMklArray();
    }
}

// Returns the scale that was divided out, or -1 if a value does not fit the 16-bit range. After -1
// the words may be partly filled and must not be used.
double OptimumScale(std::span<const float> values, std::vector<DWORD>& packed)
{
    packed.assign(PackedFlashWordCount(values.size()), 0);
    double scale = 1;
    CNumericLockScope lock;
    try {
        const numrt::Array x = FloatsToMatlab(values.data(), static_cast<int>(values.size()));
        SaveMatlabDebugFile("OptScaleIn", {{"X", &x}});
        const numrt::Array option("nocomp");
        scale = mlfOptscale(&x, &option).scalar();
    } catch (const numrt::Error&) {
        // If the numeric routine fails, packing still goes ahead unscaled, and the range checks
        // below decide whether that works.
        scale = 1;
    }
    // The last value of an odd count sits alone in the high half of the last word.
    const auto code = [&](float v, std::uint16_t* out) {
        const double scaled = v / scale;
        *out = FloatToFlash16(static_cast<float>(scaled));
        // Checked before and after coding, since rounding could carry a value over the limit. NaN
        // fails as well.
        return std::fabs(scaled) <= kFlash16Max && std::fabs(Flash16ToFloat(*out)) <= kFlash16Max;
    };
    const std::size_t pairs = values.size() / 2;
    // Five values fill two whole words here, and the fifth goes into the high half of the third.
    for (std::size_t i = 0; i < pairs; ++i) {
        std::uint16_t low = 0, high = 0;
        if (!code(values[2 * i], &low) || !code(values[2 * i + 1], &high))
            return -1;
        packed[i] = static_cast<DWORD>(high) << 16 | low;
    }
    if (values.size() % 2) {
        std::uint16_t high = 0;
        if (!code(values.back(), &high))
            return -1;
        packed[pairs] = static_cast<DWORD>(high) << 16;
    }
    return scale;
}

std::vector<float> UnpackFlash16Pairs(std::span<const DWORD> packed, double scale,
                                      std::size_t count)
{
    std::vector<float> values;
    // The count must be the one that was packed, because its parity decides which half holds the
    // last value. With three words, a count of 5 reads the last value from the high half, and a
    // count of 7 is cut to 6.
    const std::size_t n = std::min(count, 2 * packed.size());
    values.reserve(n);
    for (std::size_t k = 0; k < n; ++k) {
        const DWORD word = packed[k / 2];
        // An odd last value was packed alone into the high half.
        const bool alone = k + 1 == n && n % 2 == 1;
        const std::uint32_t half = (k % 2 == 1 || alone) ? word >> 16 : word & 0xFFFF;
        values.push_back(static_cast<float>(scale * Flash16ToFloat(half)));
    }
    return values;
}
