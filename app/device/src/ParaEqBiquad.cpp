/*
 * Turns a stored equaliser point into the second-order filter section for a given Nyquist
 * frequency. ParaEQPointToSection decodes the point, PointToSectionParams scales its frequency and
 * replaces bells the rate cannot hold, and DesignEQBiquad computes the coefficients. A designer
 * result of -2 means there is nothing to filter and -1 means unstable; both hand back a default
 * section.
 */
#include "device/ParaEqBiquad.h"

#include "flash16/Flash16.h"

#include <cmath>
#include <complex>
#include <numbers>

namespace {

constexpr double pi = std::numbers::pi;

// A frequency of 0 and a gain of 1 each make the designers return -2. The type is left as it was.
void SetFlat(BiquadParams* params)
{
    params->frequency = 0;
    params->width = 1.0f;
    params->gain = 1.0f;
}

// The frequency f is a fraction of Nyquist. The level is 1 at 0 Hz and g * g at Nyquist, so g is
// the square root of the linear gain. An f of 0 would make K zero and the next line divide by it.
int HighShelf(BiquadSection& s, double f, double g)
{
    if (g * g == 1 || f == 0)
        return -2;
    const double K = std::tan(pi * f / 2);
    const double F = 1 / (g * K);
    const double n = 1 / (1 + F);
    s.a2 = s.b2 = 0;
    s.a1 = n * (1 - F);
    s.b1 = n * (1 - F * g * g);
    s.b0 = n * (1 + F * g * g);
    return 0;
}

// Mirrors HighShelf: the level is g * g at 0 Hz and 1 at Nyquist.
int LowShelf(BiquadSection& s, double f, double g)
{
    if (g * g == 1 || f == 0)
        return -2;
    const double K = std::tan(pi * f / 2);
    const double E = K / g;
    const double n = 1 / (1 + E);
    s.a2 = s.b2 = 0;
    s.a1 = -n * (1 - E);
    s.b1 = -n * (1 - E * g * g);
    s.b0 = n * (1 + E * g * g);
    return 0;
}

int Peaking(BiquadSection& s, double f, double r, double g)
{
    // A width ratio of 1 would make m zero and a2 exactly 1, which puts the poles on the unit
    // circle.
    if (g * g == 1 || r == 1 || f == 0)
        return -2;
    // Near Nyquist the bell cannot be formed: the device uses a shelf at the lower band edge.
    if (f > 0.9)
        return HighShelf(s, 1 / r, g);
    const double t = pi * f;
    const double T = std::tan(t / 2), Tr = std::tan(t / (2 * r));
    // The bell spans f / r to f * r. The second form uses both edges, the first only the lower
    // one, through Tr. With f 0.5 and r 1.5, r * r * f is 1.125 and the first form applies.
    const double m = r * r * f > 1 ? (T * T / Tr - Tr) / (g * (1 + T * T))
                                    : std::tan((r * r - 1) * t / (2 * r)) / g;
    const double n = 1 / (1 + m);
    s.a2 = n * (1 - m);
    s.a1 = s.b1 = -2 * n * std::cos(t);
    s.b0 = n * (1 + m * g * g);
    s.b2 = n * (1 - m * g * g);
    return 0;
}

} // namespace

BOOL IsBiquadStable(const BiquadSection& s)
{
    // Both poles of z² + a1 z + a2 lie inside the unit circle exactly when these two conditions
    // hold.
    return std::fabs(s.a2) < 1 && std::fabs(s.a1) < 1 + s.a2 ? TRUE : FALSE;
}

int DesignEQBiquad(BiquadSection* section, const BiquadParams& p)
{
    BiquadSection s;
    int result = -2;
    switch (p.type) {
    case kBiquadPeaking:
        result = Peaking(s, p.frequency, p.width, p.gain);
        break;
    case kBiquadHighShelf:
        result = HighShelf(s, p.frequency, p.gain);
        break;
    case kBiquadLowShelf:
        result = LowShelf(s, p.frequency, p.gain);
        break;
    default:
        break;
    }
    if (result == 0 && !IsBiquadStable(s))
        result = -1;
    *section = result == 0 ? s : BiquadSection{};
    return result;
}

double SectionMagnitude(const BiquadSection& s, double frequencyHz)
{
    // The angle assumes a 96 kHz design: 24000 Hz gives a quarter turn.
    const double w = pi * frequencyHz / 48000;
    const std::complex<double> z1 = std::polar(1.0, w), z2 = std::polar(1.0, 2 * w);
    const std::complex<double> N = s.b0 * z2 + s.b1 * z1 + s.b2;
    const std::complex<double> D = z2 + s.a1 * z1 + s.a2;
    return std::abs(N) / std::abs(D);
}

int PointToSectionParams(BiquadParams* params, double Fn, float g, float r, float Fc, int type)
{
    if (type != kBiquadPeaking)
        return 0;
    if (static_cast<double>(g) * g == 1 || r <= 1.0000009f || Fc > 96000) {
        SetFlat(params);
        return 1;
    }
    if (Fc <= Fn) {
        *params = {static_cast<float>(Fc / Fn), r, g, kBiquadPeaking};
        BiquadSection s;
        // Only an unstable section is refused; -2 merely means the point is flat.
        if (DesignEQBiquad(&s, *params) == -1) {
            SetFlat(params);
            return 0;
        }
        return 1;
    }
    if (Fc > 48000) {
        SetFlat(params);
        return 1;
    }
    // Above this rate's Nyquist frequency the device folds the bell into a high shelf that
    // matches the 96 kHz design's level at Nyquist.
    BiquadSection full;
    if (DesignEQBiquad(&full, {static_cast<float>(Fc / 48000.0), r, g, kBiquadPeaking}) != 0) {
        SetFlat(params);
        return 1;
    }
    const double T = SectionMagnitude(full, Fn);
    // Bisects for the frequency where the squared level equals T, half the Nyquist level in
    // decibels. For an Fn of 24000, x starts at 12000 and the steps shrink from 6000 to about 12
    // Hz. The level m found there becomes the shelf's gain, whose square is again T.
    double x = Fn / 2, step = Fn / 2, m = 1;
    for (int i = 0; i < 10; ++i) {
        m = SectionMagnitude(full, x);
        step /= 2;
        if (T > 1)
            x += m * m < T ? step : -step;
        else
            x += m * m > T ? step : -step;
    }
    const double width = Fn / x;
    if (width <= 1.029302236643492) {
        SetFlat(params);
        return 1;
    }
    // Passing Fn as the centre makes f 1, so Peaking builds a high shelf at 1 / width, which is x
    // / Fn.
    return PointToSectionParams(params, Fn, static_cast<float>(m), static_cast<float>(width),
                                static_cast<float>(Fn), kBiquadPeaking);
}

int ParaEQPointToSection(BiquadParams* params, const _PARAMETRICDATAV1* point, double nyquistHz)
{
    if (!params || !point)
        return 0;
    // An empty point is valid and flat, so it returns 1, unlike a null pointer.
    if (point->fFrequency == 0 || point->dwCoefficients == 0) {
        SetFlat(params);
        return 1;
    }
    const float gain = Flash16ToFloat(point->dwCoefficients);
    const float width = Flash16ToFloat(point->dwCoefficients >> 16);
    return PointToSectionParams(params, nyquistHz, gain, width, point->fFrequency, kBiquadPeaking);
}
