/*
 * Checks a Butterworth designer with an adjustable Q, digital and analogue, against stored Octave
 * results and against identities its coefficients must satisfy. The local butterQ helper turns
 * plain numbers into arrays and asks for numerator and denominator; tests that need zeros, poles
 * and gain, or state-space matrices, call mlfButterQ directly with more output slots. Selector 0
 * returns the whole filter and 1 upwards a single section, so some tests multiply sections and
 * compare the product with the whole. The last test pins the order limit and the exact error
 * texts.
 */
#include "DesignChecks.h"
#include "LibraryFixture.h"

#include <numrt/Numrt.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using namespace numrt;
using namespace design_test;

using ButterQ = StartedLibrary;

// 1/sqrt(2), the Q at which the design is the plain Butterworth filter that the Octave references
// hold.
const double butterworthQ = 0.7071067811865476;

struct Design
{
    Array num, den;
};

// The output slots that are filled select the form: den alone gives numerator and denominator, p
// and k give zeros, poles and gain, and B, C and D give state space. The arguments after Q are a
// list closed by a null pointer, so pass opt2 only together with opt1.
Design butterQ(double nret, double n, const Array& Wn, double Q, const char* opt1 = nullptr,
               const char* opt2 = nullptr)
{
    const Array r(nret), o(n), q(Q);
    const Array a1 = opt1 ? Array(opt1) : Array(), a2 = opt2 ? Array(opt2) : Array();
    Array den;
    Array num = mlfButterQ(&den, nullptr, nullptr, &r, &o, &Wn, &q, opt1 ? &a1 : nullptr,
                           opt2 ? &a2 : nullptr, nullptr);
    return {num, den};
}

TEST_F(ButterQ, PlainButterworthMatchesOctaveForEveryBandTypeAndOrder)
{
    const Oracle ref("design_butter.txt");
    const std::vector<std::pair<std::string, Array>> types{{"low", Array(0.3)},
                                                           {"high", Array(0.3)},
                                                           {"bandpass", row({0.2, 0.5})},
                                                           {"stop", row({0.2, 0.5})}};
    for (const auto& [type, Wn] : types)
        for (int n = 1; n <= 8; ++n) {
            SCOPED_TRACE(type + " order " + std::to_string(n));
            const std::string key = type + "_" + std::to_string(n);
            const Design d = butterQ(0, n, Wn, butterworthQ, type.c_str());
            EXPECT_TRUE(near(d.num, ref[key + "_b"], 1e-10));
            EXPECT_TRUE(near(d.den, ref[key + "_a"], 1e-10));

            const Array r(0.0), o(n), q(butterworthQ), t(type);
            Array p, k;
            // Two extra outputs switch the same call to zero-pole-gain form; the third slot stays
            // null, because filling it would ask for state space.
            const Array z = mlfButterQ(&p, &k, nullptr, &r, &o, &Wn, &q, &t, nullptr);
            EXPECT_TRUE(near(k, ref[key + "_k"], 1e-10));
            // the zeros and poles rebuild the same filter
            EXPECT_TRUE(near(real(poly(p)), d.den, 1e-10));
            // A digital design has as many zeros as poles, so poly(z) has the length of num.
            // real() drops the rounding-sized imaginary parts that conjugate roots leave behind.
            EXPECT_TRUE(near(real(poly(z)) * k, d.num, 1e-10));
        }
}

TEST_F(ButterQ, AnalogDesignsMatchOctave)
{
    const Oracle ref("design_butter.txt");
    for (int n : {1, 2, 5}) {
        SCOPED_TRACE(n);
        const Design lo = butterQ(0, n, Array(3.0), butterworthQ, "s");
        // the numerator keeps its leading zeros, the order of the denominator
        const Array b = ref["s_low_" + std::to_string(n) + "_b"];
        // For n = 2 the reference holds the single value 9 (3 rad/s squared), and the expected
        // numerator is {0, 0, 9}, as long as the three-term denominator.
        EXPECT_TRUE(near(lo.num, horzcat(zeros(1, n), b), 1e-10));
        EXPECT_TRUE(near(lo.den, ref["s_low_" + std::to_string(n) + "_a"], 1e-10));
        const Design hi = butterQ(0, n, Array(3.0), butterworthQ, "high", "s");
        EXPECT_TRUE(near(hi.num, ref["s_high_" + std::to_string(n) + "_b"], 1e-10));
        EXPECT_TRUE(near(hi.den, ref["s_high_" + std::to_string(n) + "_a"], 1e-10));
    }
}

TEST_F(ButterQ, AnalogBandDesignsMatchOctave)
{
    const Oracle ref("design_butter.txt");
    for (int n : {2, 3}) {
        SCOPED_TRACE(n);
        const std::string k = std::to_string(n);
        // a lone "s" with two edges is the analogue band-pass
        const Design bp = butterQ(0, n, row({1, 3}), butterworthQ, "s");
        // A band-pass doubles the order, so the denominator has 2n + 1 terms and the numerator is
        // (bandwidth * s)^n. For n = 2 and edges 1 and 3 that is {0, 0, 4, 0, 0}; the reference
        // leaves out the n leading zeros.
        EXPECT_TRUE(near(bp.num, horzcat(zeros(1, n), ref["s_bandpass_" + k + "_b"]), 1e-10));
        EXPECT_TRUE(near(bp.den, ref["s_bandpass_" + k + "_a"], 1e-10));
        const Design bs = butterQ(0, n, row({1, 3}), butterworthQ, "stop", "s");
        EXPECT_TRUE(near(bs.num, ref["s_stop_" + k + "_b"], 1e-10));
        EXPECT_TRUE(near(bs.den, ref["s_stop_" + k + "_a"], 1e-10));
    }
}

TEST_F(ButterQ, SectionsMultiplyToTheWholeFilter)
{
    for (double Q : {butterworthQ, 1.3, 0.55})
        for (const char* type : {"low", "high"})
            for (int n = 1; n <= 8; ++n) {
                SCOPED_TRACE(std::string(type) + " n " + std::to_string(n) + " Q " +
                             std::to_string(Q));
                const Design whole = butterQ(0, n, Array(0.27), Q, type);
                // A lone 1 is the identity for conv, so the first section passes through
                // unchanged.
                Array num(1.0), den(1.0);
                // Sections count from 1, one for each conjugate pair plus one for the real pole of
                // an odd order: n = 5 gives 3 sections, n = 4 gives 2.
                for (int k = 1; k <= (n + 1) / 2; ++k) {
                    const Design s = butterQ(k, n, Array(0.27), Q, type);
                    EXPECT_LE(s.den.numel(), 3);
                    num = conv(num, s.num);
                    den = conv(den, s.den);
                }
                EXPECT_TRUE(near(den, whole.den, 1e-10));
                // The numerators must agree as well, so the gains of the sections have to multiply
                // to the gain of the whole filter.
                EXPECT_TRUE(near(num, whole.num, 1e-10));
            }
}

TEST_F(ButterQ, HalfPowerAtTheCutOffAndUnitGainInThePassband)
{
    for (int n = 1; n <= 8; ++n) {
        SCOPED_TRACE(n);
        const Design lo = butterQ(0, n, Array(0.3), butterworthQ);
        // Wn is a fraction of half the sample rate, while responseAt takes radians per sample,
        // hence the factor pi. With no option and one edge the design is a low-pass.
        EXPECT_NEAR(std::abs(responseAt(lo.num, lo.den, 0.3 * pi)), std::sqrt(0.5), 1e-12);
        EXPECT_NEAR(std::abs(responseAt(lo.num, lo.den, 0.0)), 1.0, 1e-12);
        // The upper case spelling also shows that options are matched without regard to case.
        const Design hi = butterQ(0, n, Array(0.3), butterworthQ, "HIGH");
        EXPECT_NEAR(std::abs(responseAt(hi.num, hi.den, 0.3 * pi)), std::sqrt(0.5), 1e-12);
        EXPECT_NEAR(std::abs(responseAt(hi.num, hi.den, pi)), 1.0, 1e-12);
    }
}

TEST_F(ButterQ, QScalesTheAnalogSections)
{
    // order 2 at 1 rad/s: s^2 + s/Q + 1
    for (double Q : {0.5, 0.7071067811865476, 1.0, 3.0}) {
        SCOPED_TRACE(Q);
        const Design d = butterQ(0, 2, Array(1.0), Q, "s");
        EXPECT_TRUE(near(d.den, row({1.0, 1.0 / Q, 1.0}), 1e-12));
        EXPECT_TRUE(near(d.num, row({0.0, 0.0, 1.0}), 1e-12));
    }
    // order 4: every section's Q multiplied by sqrt(Q / Qbutter), so the product is Q
    const double Q = 2.0;
    double product = 1.0;
    for (int k = 1; k <= 2; ++k) {
        const Design s = butterQ(k, 4, Array(1.0), Q, "s");
        // A section's denominator is {1, 1/Qk, 1}, and value() counts from 1, so the inverse of
        // the second term is Qk. The Butterworth values 1.3066 and 0.5412 are each multiplied by
        // sqrt(2 / 0.7071) = 1.6818, giving 2.1974 and 0.9102, whose product is 2.
        product *= 1.0 / s.den.value(2);
        EXPECT_NEAR(s.den.value(3), 1.0, 1e-12);
    }
    EXPECT_NEAR(product, Q, 1e-12);
    // a scaled Q below one half keeps the section's quadratic with two real poles
    const Design low = butterQ(0, 2, Array(1.0), 0.4, "s");
    EXPECT_TRUE(near(low.den, row({1.0, 2.5, 1.0}), 1e-12));
}

TEST_F(ButterQ, SelectorPicksTheRealPoleOrOneConjugatePair)
{
    // For an odd order the real pole is the last section: of the two sections of order 3, number 2
    // is s + 1.
    const Design real3 = butterQ(2, 3, Array(1.0), butterworthQ, "s");
    EXPECT_TRUE(near(real3.den, row({1.0, 1.0}), 1e-12));
    // Section 1 is the pair with the highest Q, nearest the imaginary axis: 2 cos(3 pi / 8) =
    // 0.765, so its Q is 1.307.
    const Design pair4 = butterQ(1, 4, Array(1.0), butterworthQ, "s");
    EXPECT_TRUE(near(pair4.den, row({1.0, 2 * std::cos(pi * 3 / 8), 1.0}), 1e-12));
    // n = 1 does not read Q
    const Array r(0.0), o(1.0), w(0.4);
    Array den;
    mlfButterQ(&den, nullptr, nullptr, &r, &o, &w, nullptr, nullptr);
    EXPECT_EQ(den.numel(), 2);
    // Order 4 has two sections, so selector 3 runs past the last one.
    EXPECT_EQ(errorOf([] { butterQ(3, 4, Array(0.3), butterworthQ); }).message(),
              "Index exceeds matrix dimensions.");
}

TEST_F(ButterQ, StateSpaceFormHasTheSameTransferFunction)
{
    const Array r(0.0), o(5.0), w(0.35), q(0.9), t("high");
    Array B, C, D;
    const Array A = mlfButterQ(&B, &C, &D, &r, &o, &w, &q, &t, nullptr);
    const Design d = butterQ(0, 5, w, 0.9, "high");
    EXPECT_TRUE(near(real(poly(A)), d.den, 1e-10));
    // By the determinant identity det(sI - A + BC) = det(sI - A) * (1 + C inv(sI - A) B), the
    // numerator of C inv(sI - A) B + D is poly(A - BC) + (D - 1) poly(A). This needs a single
    // input and a single output.
    EXPECT_TRUE(near(real(poly(A - B * C)) + (D - Array(1.0)) * real(poly(A)), d.num, 1e-10));
}

TEST_F(ButterQ, OrderLimitAndErrorTexts)
{
    // 500 is the highest order accepted; the first case below shows 501 refused.
    EXPECT_NO_THROW(butterQ(1, 500, Array(0.3), butterworthQ));
    struct Case
    {
        double n;
        Array Wn;
        const char* opt1;
        const char* opt2;
        std::string message;
    };
    // The digital range is open, so 0 and 1 both fail, while an analogue edge only has to be above
    // zero. An unknown word gets a different text when it stands alone than when an analogue flag
    // follows it, since alone it could have been either.
    const std::vector<Case> cases{
        {501, Array(0.3), nullptr, nullptr, "Filter order too large."},
        {2, row({0.1, 0.2, 0.3}), nullptr, nullptr, "Wn must be a one or two element vector."},
        {2, Array(0.0), nullptr, nullptr,
         "The cutoff frequencies must be within the interval of (0,1)."},
        {2, Array(1.0), nullptr, nullptr,
         "The cutoff frequencies must be within the interval of (0,1)."},
        {2, Array(-1.0), "s", nullptr, "The cutoff frequencies must be greater than zero."},
        {2, Array(0.3), "high", "x", "Analog flag must be either 'z' or 's'."},
        {2, Array(0.3), "bogus", nullptr,
         "Option string must be one of 'high', 'stop', 'low', 'bandpass', 'z' or 's'."},
        {2, Array(0.3), "bogus", "z",
         "Filter type must be one of 'high', 'stop', 'low', or 'bandpass'."},
        {2, row({0.1, 0.2}), "low", nullptr,
         "For the 'low' filter option, Wn must have 1 element."},
        {2, Array(0.3), "bandpass", nullptr,
         "For the 'bandpass' filter option, Wn must have 2 elements."},
        {2, row({0.1, 0.2}), "high", nullptr,
         "For the 'high' filter option, Wn must have 1 element."},
        {2, Array(0.3), "stop", nullptr, "For the 'stop' filter option, Wn must have 2 elements."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        EXPECT_EQ(errorOf([&] { butterQ(0, c.n, c.Wn, butterworthQ, c.opt1, c.opt2); }).message(),
                  c.message);
    }
    // Every section's Q is scaled by a root of Q, so Q must be positive; one pole reads none.
    for (const double Q : {0.0, -0.5, -2.0, std::nan(""), double(INFINITY)}) {
        SCOPED_TRACE(Q);
        for (const double n : {2.0, 3.0, 8.0})
            EXPECT_EQ(errorOf([&] { butterQ(0, n, Array(0.3), Q); }).message(),
                      "Q must be a positive number.");
    }
    EXPECT_NO_THROW(butterQ(0, 1, Array(0.3), -1.0));
    const Array r(0.0), o(2.0), w(0.3), q(butterworthQ), a("low"), b("high"), s("s");
    EXPECT_EQ(errorOf([&] {
                  mlfButterQ(nullptr, nullptr, nullptr, &r, &o, &w, &q, &a, &b, &s, nullptr);
              }).message(),
              "Too many input arguments.");
    // Room for five results, one more than the four the function declares.
    Results out(5);
    const Array* in[] = {&r, &o, &w, &q};
    EXPECT_EQ(errorOf([&] { mlxButterQ(5, out.data(), 4, in); }).message(),
              "Run-time Error: File: butterQ Line: 1 Column: 1 The function \"butterQ\" was "
              "called with more than the declared number of outputs (4).");
}

} // namespace
