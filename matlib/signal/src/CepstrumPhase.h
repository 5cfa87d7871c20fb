#pragma once

// The linear-phase rule that cceps and icceps share: the phase is unwrapped along the FFT bins
// and the integer delay nd = round(phase(nh + 1) / pi), nh = fix((n + 1) / 2), is taken out as
// the line pi * nd * k / nh (k = 0 .. n - 1) and put back by icceps. A sequence delayed by d
// samples (d < n / 2) gives nd = -d: nd is the delay added to it before its cepstrum is taken.

#include <cmath>
#include <vector>

namespace rindle::xform {

inline double cepstrumPhaseLine(double nd, int k, int n)
{
    const int nh = (n + 1) / 2;
    return M_PI * nd * k / nh;
}

} // namespace rindle::xform
