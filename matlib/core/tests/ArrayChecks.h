#pragma once

// Comparisons of run-time arrays and reference data for the function tests.

#include <gtest/gtest.h>

#include <numrt/Numrt.h>

#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

// Same size, same realness, and every element within tol (absolute, of the larger of 1 and the
// expected magnitude: a relative bound for large values).
inline testing::AssertionResult sameArray(const numrt::Array& actual, const numrt::Array& expected,
                                          double tol = 0.0)
{
    if (actual.rows() != expected.rows() || actual.cols() != expected.cols() ||
        actual.pages() != expected.pages())
        return testing::AssertionFailure()
               << "size " << actual.rows() << "x" << actual.cols() << "x" << actual.pages()
               << ", expected " << expected.rows() << "x" << expected.cols() << "x"
               << expected.pages();
    if (actual.isComplex() != expected.isComplex())
        return testing::AssertionFailure() << "complexity differs";
    for (int k = 1; k <= expected.numel(); ++k) {
        const std::complex<double> a = actual.complexValue(k), e = expected.complexValue(k);
        const bool bothNan = std::isnan(a.real()) && std::isnan(e.real());
        if (bothNan)
            continue;
        const double bound = tol * std::max(1.0, std::abs(e));
        if (!(std::abs(a - e) <= bound) && a != e)
            return testing::AssertionFailure()
                   << "element " << k << ": " << a << ", expected " << e << " (tol " << bound
                   << ")";
    }
    return testing::AssertionSuccess();
}

// The message of the error f raises through the run time ("" when none).
template <class F> std::string messageOf(F&& f)
{
    try {
        f();
    } catch (const numrt::Error& e) {
        return e.message();
    }
    return "";
}

// Warnings issued while f runs.
template <class F> std::vector<std::string> warningsOf(F&& f)
{
    std::vector<std::string> warnings;
    const numrt::TextSink previous =
        numrt::setWarningSink([&](std::string_view text) { warnings.emplace_back(text); });
    try {
        f();
    } catch (...) {
        numrt::setWarningSink(previous);
        throw;
    }
    numrt::setWarningSink(previous);
    return warnings;
}

// Reference data written by the Octave scripts in tests/oracle: blocks of a header line
// "name rows cols" followed by rows * cols values, column by column, one per line.
inline std::map<std::string, numrt::Array> readReference(const std::string& path)
{
    std::map<std::string, numrt::Array> blocks;
    std::ifstream in(path);
    EXPECT_TRUE(in.good()) << "cannot read " << path;
    std::string name;
    int rows = 0, cols = 0;
    while (in >> name >> rows >> cols) {
        numrt::Array a = numrt::zeros(rows, cols);
        for (int k = 1; k <= rows * cols; ++k) {
            std::string text;
            in >> text;
            a(k) = std::strtod(text.c_str(), nullptr);
        }
        blocks[name] = a;
    }
    return blocks;
}

// The mlx count messages of a function: too many outputs or inputs for its declared counts.
inline std::string countMessage(const std::string& name, const std::string& what, int declared)
{
    return "Run-time Error: File: " + name + " Line: 1 Column: 1 The function \"" + name +
           "\" was called with more than the declared number of " + what + " (" +
           std::to_string(declared) + ").";
}

using MlxEntry = void (*)(int, numrt::Array**, int, const numrt::Array**);

// Calls an mlx entry with copies of the inputs and returns what it put into its nlhs slots
// (at least one); the slots are freed here.
inline std::vector<numrt::Array> callMlx(MlxEntry entry, int nlhs,
                                         const std::vector<numrt::Array>& inputs)
{
    std::vector<const numrt::Array*> prhs;
    for (const numrt::Array& a : inputs)
        prhs.push_back(&a);
    std::vector<numrt::Array*> plhs(static_cast<std::size_t>(std::max(nlhs, 1)), nullptr);
    struct Free
    {
        std::vector<numrt::Array*>& slots;
        ~Free()
        {
            for (numrt::Array* p : slots)
                numrt::destroyArray(p);
        }
    } free{plhs};
    entry(nlhs, plhs.data(), static_cast<int>(prhs.size()), prhs.data());
    std::vector<numrt::Array> out;
    for (numrt::Array* p : plhs)
        out.push_back(p ? *p : numrt::Array());
    return out;
}

// One count check of an entry: nlhs outputs and these inputs give this message.
struct CountCase
{
    const char* function;
    MlxEntry entry;
    int nlhs;
    int nrhs;
    std::string message;
};

inline void checkCounts(const std::vector<CountCase>& cases)
{
    for (const CountCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.function << " nlhs " << c.nlhs << " nrhs " << c.nrhs);
        const std::vector<numrt::Array> inputs(static_cast<std::size_t>(c.nrhs), numrt::Array(1.0));
        EXPECT_EQ(messageOf([&] { callMlx(c.entry, c.nlhs, inputs); }), c.message);
    }
}
