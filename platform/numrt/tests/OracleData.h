/*
 * Loads named reference arrays from a text file into a map and supplies the input sequences that
 * go with them. The constructor reads the whole file, and tests then look arrays up by name.
 * Problems are recorded as non-fatal test failures, so a test runs on after a missing file or
 * name.
 */
#pragma once

// Reads the reference vectors written by the scripts in tests/oracle (see write_arrays.m).

#include "numrt/Numrt.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

namespace numrt::test {

class OracleData
{
public:
    explicit OracleData(const std::string& file)
    {
        std::ifstream in(std::string(SORVAN_TEST_DATA_DIR) + "/" + file);
        if (!in)
            ADD_FAILURE() << "cannot read " << file;
        std::string name;
        int rows = 0, cols = 0, complex = 0;
        // A record is a name, the row and column counts and a complex flag, then all real parts,
        // then, if flagged, all imaginary parts. Values follow storage order.
        while (in >> name >> rows >> cols >> complex) {
            Array re = zeros(rows, cols), im = zeros(rows, cols);
            for (int k = 0; k < rows * cols; ++k)
                re.mutableRealData()[k] = number(in);
            if (complex) {
                for (int k = 0; k < rows * cols; ++k)
                    im.mutableRealData()[k] = number(in);
                arrays_[name] = numrt::complex(re, im);
            } else {
                arrays_[name] = re;
            }
        }
    }

    const Array& operator[](const std::string& name) const
    {
        const auto it = arrays_.find(name);
        if (it == arrays_.end()) {
            ADD_FAILURE() << "no reference named " << name;
            // Static, so that the returned reference stays valid after the call.
            static const Array none;
            return none;
        }
        return it->second;
    }

private:
    // strtod reads the NaN, Inf and -Inf that Octave writes
    static double number(std::istream& in)
    {
        std::string token;
        in >> token;
        return std::strtod(token.c_str(), nullptr);
    }

    std::map<std::string, Array> arrays_;
};

// The closed-form input sequences of the oracle scripts, as columns.
inline Array wave(int n)
{
    Array x = zeros(n, 1);
    // k starts at 1 as in the formula, while storage starts at 0.
    for (int k = 1; k <= n; ++k)
        x.mutableRealData()[k - 1] = std::sin(0.37 * k) + 0.5 * std::cos(1.3 * std::pow(k, 1.1));
    return x;
}

inline Array wave2(int n)
{
    Array x = zeros(n, 1);
    for (int k = 1; k <= n; ++k)
        x.mutableRealData()[k - 1] = std::cos(0.21 * k) - 0.25 * std::sin(2.1 * k);
    return x;
}

} // namespace numrt::test
