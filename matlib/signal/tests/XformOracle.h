/*
 * Builds deterministic test signals and compares computed arrays with reference ones. The two wave
 * generators and the literal-list builder return fresh double arrays to serve as inputs or
 * expected values. The comparison returns a gtest assertion result, so a failing check reports the
 * first mismatching element or the differing sizes.
 */
#pragma once

// Reference arrays written by the scripts in tests/oracle (rceps_hilbert_czt.m,
// sos2tf_bilinear.m, levinson_buffer.m) and the comparisons the transform tests make.

#include <numrt/Numrt.h>

#include "../../../platform/numrt/tests/OracleData.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>

namespace xform_test {

using Oracle = numrt::test::OracleData;

// The closed-form sequences of the oracle scripts, as columns.
inline numrt::Array wave(int n)
{
    numrt::Array x(numrt::ClassId::Double, {n, 1});
    // k counts from 1 as in the formula, so element 0 holds sin(0.37) + 0.5 cos(1.3).
    for (int k = 1; k <= n; ++k)
        x.mutableRealData()[k - 1] = std::sin(0.37 * k) + 0.5 * std::cos(1.3 * std::pow(k, 1.1));
    return x;
}

inline numrt::Array wave2(int n)
{
    numrt::Array x(numrt::ClassId::Double, {n, 1});
    for (int k = 1; k <= n; ++k)
        x.mutableRealData()[k - 1] = std::cos(0.21 * k) - 0.25 * std::sin(2.1 * k);
    return x;
}

inline numrt::Array values(std::initializer_list<double> v, bool asRow = true)
{
    const int n = static_cast<int>(v.size());
    numrt::Array a(numrt::ClassId::Double, asRow ? numrt::Dims{1, n} : numrt::Dims{n, 1});
    // An empty list leaves p null, and the loop below then never dereferences it.
    double* p = n ? a.mutableRealData() : nullptr;
    for (double x : v)
        *p++ = x;
    return a;
}

// Same size and every element within tolerance * (largest magnitude of the reference).
inline ::testing::AssertionResult near(const numrt::Array& actual, const numrt::Array& expected,
                                       double tolerance = 1e-12)
{
    // Orientation counts: 1x3 against 3x1 fails here, before actual is indexed by the element
    // count of expected.
    if (actual.dims() != expected.dims())
        return ::testing::AssertionFailure()
               << "size " << actual.rows() << "x" << actual.cols() << ", expected "
               << expected.rows() << "x" << expected.cols();
    // One scale serves the whole array: with reference {100, 1e-9} and the default tolerance, both
    // elements may differ by 1e-10.
    double scale = 0.0;
    for (int k = 1; k <= expected.numel(); ++k)
        scale = std::max(scale, std::abs(expected.complexValue(k)));
    // The floor keeps d / scale defined for an all-zero reference, which then tolerates
    // practically no deviation.
    scale = std::max(scale, 1e-300);
    for (int k = 1; k <= expected.numel(); ++k) {
        const double d = std::abs(actual.complexValue(k) - expected.complexValue(k));
        // Negated so that a NaN difference, which compares false, counts as a mismatch.
        if (!(d <= tolerance * scale))
            return ::testing::AssertionFailure()
                   << "element " << k << ": " << actual.complexValue(k) << ", expected "
                   << expected.complexValue(k) << " (relative error " << d / scale << ")";
    }
    return ::testing::AssertionSuccess();
}

} // namespace xform_test
