/*
 * Gives the run-time tests exact and tolerant array comparisons, and ways to look at errors and
 * warnings as plain text. The comparisons return a gtest AssertionResult, so a failing EXPECT_TRUE
 * also prints the size or element that differs. Errors are caught and reduced to their message,
 * while warnings are gathered by a sink that is swapped in for the lifetime of an object.
 */
#pragma once

#include "numrt/Numrt.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace numrt::test {

// Same class, size and values (NaN equal to NaN; imaginary parts when either is complex).
inline ::testing::AssertionResult sameArray(const Array& actual, const Array& expected)
{
    if (actual.classId() != expected.classId())
        return ::testing::AssertionFailure() << "class differs";
    if (actual.dims() != expected.dims())
        return ::testing::AssertionFailure()
               << "size " << actual.rows() << "x" << actual.cols() << "x" << actual.pages()
               << ", expected " << expected.rows() << "x" << expected.cols() << "x"
               << expected.pages();
    // For cells and structs, class and size alone decide; the loop below reads numbers.
    if (actual.isCell() || actual.isStruct())
        return ::testing::AssertionSuccess();
    if (actual.isComplex() != expected.isComplex())
        return ::testing::AssertionFailure() << "complexity differs";
    for (int k = 1; k <= expected.numel(); ++k) {
        const std::complex<double> a = actual.complexValue(k), e = expected.complexValue(k);
        const auto same = [](double x, double y) {
            // NaN never equals itself, hence the separate test; == also takes -0.0 and 0.0 as the
            // same value.
            return (std::isnan(x) && std::isnan(y)) || x == y;
        };
        if (!same(a.real(), e.real()) || !same(a.imag(), e.imag()))
            return ::testing::AssertionFailure()
                   << "element " << k << " is " << a.real() << "+" << a.imag() << "i, expected "
                   << e.real() << "+" << e.imag() << "i";
    }
    return ::testing::AssertionSuccess();
}

// Values within a relative tolerance of the largest expected magnitude.
inline ::testing::AssertionResult closeArray(const Array& actual, const Array& expected,
                                             double relative)
{
    if (actual.dims() != expected.dims())
        return ::testing::AssertionFailure()
               << "size " << actual.rows() << "x" << actual.cols() << ", expected "
               << expected.rows() << "x" << expected.cols();
    double scale = 0.0;
    for (int k = 1; k <= expected.numel(); ++k) {
        const double m = std::abs(expected.complexValue(k));
        // An infinite expected value is left out, since it would make the allowed error infinite
        // and let any finite result pass.
        if (std::isfinite(m))
            scale = std::max(scale, m);
    }
    // With nothing but zeros expected there is no magnitude to relate to, so the tolerance becomes
    // absolute.
    if (scale == 0.0)
        scale = 1.0;
    for (int k = 1; k <= expected.numel(); ++k) {
        const std::complex<double> a = actual.complexValue(k), e = expected.complexValue(k);
        // NaN must stand in the same part of the number; such an element is not measured any
        // further.
        if (std::isnan(e.real()) || std::isnan(e.imag())) {
            if (std::isnan(a.real()) != std::isnan(e.real()) ||
                std::isnan(a.imag()) != std::isnan(e.imag()))
                return ::testing::AssertionFailure() << "element " << k << " NaN differs";
            continue;
        }
        const double d = std::abs(a - e);
        // Written as a negation so that a NaN distance, as from an unexpected NaN in actual, fails
        // too.
        if (!(d <= relative * scale))
            return ::testing::AssertionFailure()
                   << "element " << k << " off by " << d / scale << " relative";
    }
    return ::testing::AssertionSuccess();
}

// The message of the run-time error the call raises, or "<no error>".
inline std::string messageOf(const std::function<void()>& call)
{
    try {
        call();
    } catch (const Error& e) {
        return e.message();
    }
    return "<no error>";
}

// Collects the warnings raised while it lives, and puts the previous sink back after.
struct Captured
{
    Captured()
    {
        // The sink keeps this object's address, so the object has to stay where it is until the
        // destructor puts the old sink back.
        previous = setWarningSink([this](std::string_view t) { warnings.emplace_back(t); });
    }
    ~Captured() { setWarningSink(previous); }
    std::vector<std::string> warnings;
    TextSink previous;
};

// Comparing with 0 gives the logical class, which sameArray insists on: a plain row of ones and
// zeros would fail with "class differs".
inline Array logicalRow(std::initializer_list<double> values)
{
    return row(values) != 0;
}

} // namespace numrt::test
