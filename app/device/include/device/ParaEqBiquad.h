#pragma once

// The device's parametric-EQ sections: each stored point is one second-order section
// H(z) = (b0 + b1 z^-1 + b2 z^-2) / (1 + a1 z^-1 + a2 z^-2), designed here exactly as the device
// designs it, in double precision on float inputs. Sections are evaluated for a 96 kHz rate
// (Nyquist at 48 kHz), the rate the device designs its sections for.

#include "link/LinkMsg.h"
#include "win/WinTypes.h"

struct BiquadSection
{
    double a2 = 0, a1 = 0, b2 = 0, b1 = 0, b0 = 1; // pass-through
};

enum BiquadType : int
{
    kBiquadPeaking = 1,
    kBiquadHighShelf = 2,
    kBiquadLowShelf = 3,
};

struct BiquadParams
{
    float frequency = 0; // fraction of the Nyquist frequency
    float width = 1;     // band-edge ratio r > 1: edges at frequency / r and frequency * r
    float gain = 1;      // square root of the linear gain, 10^(dB/40)
    int type = kBiquadPeaking;
};

BOOL IsBiquadStable(const BiquadSection& section);
// 0 on success, -2 for invalid parameters or an unknown type, -1 for an unstable section; on
// failure the section is pass-through.
int DesignEQBiquad(BiquadSection* section, const BiquadParams& params);
double SectionMagnitude(const BiquadSection& section, double frequencyHz);
// 1 when the parameters were set (possibly flat), 0 when no stable section exists or the type is
// not peaking.
int PointToSectionParams(BiquadParams* params, double nyquistHz, float gain, float width,
                         float centreHz, int type);
int ParaEQPointToSection(BiquadParams* params, const _PARAMETRICDATAV1* point, double nyquistHz);
