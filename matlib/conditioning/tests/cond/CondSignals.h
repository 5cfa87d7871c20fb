#pragma once

// Closed-form test signals shared with the reference script tests/oracle/cond_preprocess.m.

#include <numrt/Numrt.h>

#include <cmath>

namespace condtest {

// The synthetic two-driver speaker of the reference script: a low-frequency driver with a late
// reflection and a high-frequency driver, 400 samples each.
inline numrt::Array twoDrivers()
{
    numrt::Array x = numrt::zeros(400, 2);
    for (int n = 0; n < 400; ++n) {
        double woofer = std::exp(-n / 40.0) * std::sin(2 * M_PI * 0.01 * n);
        if (n >= 150) {
            const int k = n - 150;
            woofer += 0.3 * std::exp(-k / 30.0) * std::sin(2 * M_PI * 0.013 * k);
        }
        double tweeter = 0.01 * std::sin(2.7 * n) * std::exp(-n / 90.0);
        if (n == 20)
            tweeter += 1;
        if (n == 21)
            tweeter += -0.6;
        if (n == 22)
            tweeter += 0.2;
        if (n == 200)
            tweeter += 0.25;
        if (n == 201)
            tweeter += -0.125;
        x(n + 1, 1) = woofer;
        x(n + 1, 2) = tweeter;
    }
    return x;
}

// A decaying two-tone response of n samples (k = 1 .. n).
inline numrt::Array decayingTones(int n)
{
    numrt::Array r = numrt::zeros(n, 1);
    for (int k = 1; k <= n; ++k)
        r(k) = std::exp(-k / 200.0) * std::sin(0.05 * k) +
               0.3 * std::exp(-k / 50.0) * std::cos(1.9 * k);
    return r;
}

inline double peakOf(const numrt::Array& a)
{
    return numrt::max(numrt::abs(a)).scalar();
}

} // namespace condtest
