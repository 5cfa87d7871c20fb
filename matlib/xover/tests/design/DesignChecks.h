#pragma once

// Reference arrays written by the scripts in tests/oracle (design_*.m) and the small checks the
// crossover design tests share.

#include <numrt/Numrt.h>

#include "../../../../platform/numrt/tests/OracleData.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>

namespace design_test {

using Complex = std::complex<double>;

using Oracle = numrt::test::OracleData;

// Same size and every element within tolerance * (largest magnitude of the reference, at
// least 1).
inline ::testing::AssertionResult near(const numrt::Array& actual, const numrt::Array& expected,
                                       double tolerance = 1e-12)
{
    if (actual.rows() != expected.rows() || actual.cols() != expected.cols())
        return ::testing::AssertionFailure()
               << "size " << actual.rows() << "x" << actual.cols() << ", expected "
               << expected.rows() << "x" << expected.cols();
    double scale = 1.0;
    for (int k = 1; k <= expected.numel(); ++k)
        scale = std::max(scale, std::abs(expected.complexValue(k)));
    for (int k = 1; k <= expected.numel(); ++k) {
        const double d = std::abs(actual.complexValue(k) - expected.complexValue(k));
        if (!(d <= tolerance * scale))
            return ::testing::AssertionFailure()
                   << "element " << k << ": " << actual.complexValue(k) << ", expected "
                   << expected.complexValue(k) << " (error " << d << ")";
    }
    return ::testing::AssertionSuccess();
}

// The response of the FIR or IIR filter b/a at w radians per sample.
inline Complex responseAt(const numrt::Array& b, const numrt::Array& a, double w)
{
    auto eval = [w](const numrt::Array& p) {
        Complex s = 0.0;
        for (int k = 1; k <= p.numel(); ++k)
            s += p.value(k) * std::exp(Complex(0.0, -w * (k - 1)));
        return s;
    };
    return eval(b) / eval(a);
}

inline Complex responseAt(const numrt::Array& h, double w)
{
    return responseAt(h, numrt::Array(1.0), w);
}

inline double dB(Complex v)
{
    return 20 * std::log10(std::abs(v));
}

// A column of n samples, 1 at sample d (counted from 0).
inline numrt::Array delta(int n, int d)
{
    numrt::Array x = numrt::zeros(n, 1);
    x(d + 1) = 1.0;
    return x;
}

// Column k of m as a column (an empty column beyond the last).
inline numrt::Array col(const numrt::Array& m, int k)
{
    return m(numrt::all, k);
}

} // namespace design_test
