#pragma once

// Reference arrays written by the scripts in tests/oracle (write_arrays.m) and the comparisons
// the response, filtering and correlation tests make against them.

#include <gtest/gtest.h>

#include <numrt/Numrt.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>

class ReferenceFile
{
public:
    explicit ReferenceFile(const std::string& file)
    {
        std::ifstream in(std::string(SORVAN_TEST_DATA_DIR) + "/" + file);
        if (!in)
            ADD_FAILURE() << "cannot read " << file;
        std::string name;
        int rows = 0, cols = 0, complex = 0;
        while (in >> name >> rows >> cols >> complex) {
            numrt::Array re = numrt::zeros(rows, cols), im = numrt::zeros(rows, cols);
            for (int k = 0; k < rows * cols; ++k)
                re.mutableRealData()[k] = number(in);
            if (complex) {
                for (int k = 0; k < rows * cols; ++k)
                    im.mutableRealData()[k] = number(in);
                m_arrays[name] = numrt::complex(re, im);
            } else {
                m_arrays[name] = re;
            }
        }
    }

    const numrt::Array& operator[](const std::string& name) const
    {
        const auto it = m_arrays.find(name);
        if (it == m_arrays.end()) {
            ADD_FAILURE() << "no reference named " << name;
            static const numrt::Array none;
            return none;
        }
        return it->second;
    }

private:
    static double number(std::istream& in)
    {
        std::string token;
        in >> token;
        return std::strtod(token.c_str(), nullptr);
    }

    std::map<std::string, numrt::Array> m_arrays;
};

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
