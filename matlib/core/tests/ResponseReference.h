#pragma once

// Reference arrays written by the scripts in tests/oracle (write_arrays.m) and the comparisons
// the response, filtering and correlation tests make against them.

#include <gtest/gtest.h>

#include <numrt/Numrt.h>

#include "../../../platform/numrt/tests/OracleData.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>

using ReferenceFile = numrt::test::OracleData;

// max |got - want| / max |want| over all elements; the sizes must agree.
inline double relativeError(const numrt::Array& got, const numrt::Array& want)
{
    EXPECT_EQ(got.dims(), want.dims());
    if (got.dims() != want.dims())
        return INFINITY;
    double worst = 0, scale = 0;
    for (int k = 1; k <= want.numel(); ++k) {
        worst = std::max(worst, std::abs(got.complexValue(k) - want.complexValue(k)));
        scale = std::max(scale, std::abs(want.complexValue(k)));
    }
    return scale > 0 ? worst / scale : worst;
}

// A seeded sequence of values in [-1, 1), the same on every platform.
inline numrt::Array randomColumn(int n, unsigned seed)
{
    numrt::Array x = numrt::zeros(n, 1);
    unsigned long long state = 0x9E3779B97F4A7C15ull ^ seed;
    for (int k = 0; k < n; ++k) {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        x.mutableRealData()[k] = static_cast<double>(state >> 11) / 4503599627370496.0 - 1.0;
    }
    return x;
}
