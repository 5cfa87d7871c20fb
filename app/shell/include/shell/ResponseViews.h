#pragma once

// The frequency-domain views of impulse responses that the design and viewer workers hand to the
// charts: magnitude (dB), unwrapped phase (degrees) and group delay (ms), each nfft rows and one
// column per response, from a spectrum over 2·nfft points. Callers hold the numerical lock.
#include "shell/RindleCalls.h"

#include <numrt/Array.h>

// The smallest power of two not below n (1 for n up to 1).
int NextPowerOfTwo(int n);
// x with rows of zeros added, or rows cut, to `rows` rows (an empty x stays empty).
numrt::Array FitRows(const numrt::Array& x, int rows);

struct SpectrumViews
{
    numrt::Array magnitude;  // rows 2 .. nfft+1 of the spectrum, dB
    numrt::Array phase;      // the same rows of the unwrapped angle, degrees
    numrt::Array groupDelay; // Rindle's grpdelay at nfft points, ms
};

// x holds nfft rows. With maskQuiet, every group-delay value whose magnitude lies more than
// 30 dB below the loudest magnitude of all columns becomes 0.
SpectrumViews ComputeSpectrumViews(IRindleCalls& calls, const numrt::Array& x, int nfft,
                                   double rate, bool maskQuiet);
