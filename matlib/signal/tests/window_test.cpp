// The windows (hamming, gencoswin, kaiser, chebwin through chebwinx), sinc and check_order,
// against Octave's windows (tests/oracle/hamming_kaiser_chebwin_sinc.m) and by their definitions.

#include "LibraryFixture.h"

#include "../../../platform/numrt/tests/OracleData.h"
#include "../../../platform/numrt/tests/TestSupport.h"

#include <cmath>
#include <string>

namespace {

using numrt::Array;
using numrt::test::Captured;
using numrt::test::closeArray;
using numrt::test::OracleData;

// Fixture shared by the five suites below, which are aliases of it, so they read the same
// reference table.
class WindowData : public StartedLibrary
{
protected:
    static const OracleData& data()
    {
        // A function-local static is built on the first call, so the file is read once and only
        // when a test asks for it; later tests reuse the table.
        static const OracleData reference("hamming_kaiser_chebwin_sinc.txt");
        return reference;
    }
};
using Hamming = WindowData;
using Kaiser = WindowData;
using Chebwin = WindowData;
using WindowOrders = WindowData;
using Sinc = WindowData;

// Even and odd lengths from the smallest non-trivial one upwards. Lengths 0 and 1 are special
// cases and are tested in TrivialOrdersAndRounding.
const int lengths[] = {2, 3, 4, 7, 8, 64, 129};

TEST_F(Hamming, AndTheOtherCosineWindowsMatchTheirFormulas)
{
    for (int n : lengths) {
        SCOPED_TRACE(n);
        const Array N(n), periodic("periodic"), sym("sym");
        const std::string s = std::to_string(n);
        // Leaving the sampling flag out and passing "sym" must both match the same symmetric
        // reference; "periodic" has a reference of its own. The trailing nullptr ends the argument
        // list.
        EXPECT_TRUE(closeArray(mlfHamming(&N, nullptr), data()["hamming_" + s], 1e-12));
        EXPECT_TRUE(closeArray(mlfHamming(&N, &sym, nullptr), data()["hamming_" + s], 1e-12));
        EXPECT_TRUE(
            closeArray(mlfHamming(&N, &periodic, nullptr), data()["hamming_periodic_" + s], 1e-12));
        // mlfGencoswin can report a problem through msg without raising it, so an empty msg is
        // part of a successful call.
        Array msg;
        const Array hann("hann"), blackman("blackman");
        EXPECT_TRUE(closeArray(mlfGencoswin(&msg, &hann, &N, nullptr), data()["hann_" + s], 1e-12));
        EXPECT_TRUE(msg.isEmpty());
        // Octave leaves Blackman's end points at -1.4e-17, ours are 0: all of 2 points
        if (n > 2) {
            EXPECT_TRUE(closeArray(mlfGencoswin(&msg, &blackman, &N, nullptr),
                                   data()["blackman_" + s], 1e-12));
        }
    }
}

TEST_F(Hamming, CosineWindowsAreExactlySymmetricColumns)
{
    const Array N(129), hamming("hamming");
    Array msg;
    const Array w = mlfGencoswin(&msg, &hamming, &N, nullptr);
    ASSERT_EQ(w.dims(), (numrt::Dims{129, 1}));
    // Sample k mirrors sample 130 - k, with 65 as its own mirror. The comparison is exact, so a
    // window whose halves are computed separately and differ in the last bit would fail.
    for (int k = 1; k <= 129; ++k)
        EXPECT_EQ(w.value(k), w.value(130 - k));
    // The Hamming formula gives 0.54 + 0.46 = 1 in the middle and 0.54 - 0.46 = 0.08 at the ends.
    // Those sums may round, hence a comparison that allows a few units in the last place.
    EXPECT_DOUBLE_EQ(w.value(65), 1.0);
    EXPECT_DOUBLE_EQ(w.value(1), 0.08);
}

TEST_F(Kaiser, MatchesTheBesselFormula)
{
    // Beta is looped in tenths so that it can be part of a key without a decimal point: 50 means
    // beta 5.0, and with n = 7 the key is kaiser_7_50. Beta 0 is the rectangular window.
    for (int n : lengths)
        for (int beta10 : {0, 5, 50, 100}) {
            SCOPED_TRACE(std::to_string(n) + " beta " + std::to_string(beta10 / 10.0));
            const Array N(n), beta(beta10 / 10.0);
            EXPECT_TRUE(closeArray(
                mlfKaiser(&N, &beta),
                data()["kaiser_" + std::to_string(n) + "_" + std::to_string(beta10)], 1e-12));
        }
    const Array N(3201), beta(5.0);
    EXPECT_TRUE(closeArray(mlfKaiser(&N, &beta), data()["kaiser_3201_50"], 1e-12));
    // beta defaults to 0.5, also when empty
    const Array seven(7), empty;
    // The key ends in 5, which stands for beta 0.5.
    EXPECT_TRUE(closeArray(mlfKaiser(&seven, nullptr), data()["kaiser_7_5"], 1e-12));
    EXPECT_TRUE(closeArray(mlfKaiser(&seven, &empty), data()["kaiser_7_5"], 1e-12));
}

TEST_F(Chebwin, MatchesTheDolphChebyshevWindow)
{
    for (int n : lengths)
        for (int r : {30, 80, 100}) {
            SCOPED_TRACE(std::to_string(n) + " r " + std::to_string(r));
            const Array N(n), R(r);
            EXPECT_TRUE(closeArray(mlfChebwin(&N, &R),
                                   data()["chebwin_" + std::to_string(n) + "_" + std::to_string(r)],
                                   1e-12));
        }
    const Array N(1023), R(80), sixtyFour(64);
    EXPECT_TRUE(closeArray(mlfChebwin(&N, &R), data()["chebwin_1023_80"], 1e-12));
    // 100 dB when r is left out
    EXPECT_TRUE(closeArray(mlfChebwin(&sixtyFour, nullptr), data()["chebwin_64_100"], 1e-12));
}

TEST_F(Chebwin, SideLobesLieRDecibelsDown)
{
    // The window's spectrum, sampled finely: every side lobe at -r dB relative to the peak.
    const Array N(31), R(60.0);
    // Padding 31 samples to 16384 points samples the spectrum about 528 times more finely than the
    // window's own DFT, so the tops of the lobes are not missed. Element 1 is zero frequency,
    // where the main lobe peaks.
    const Array w = mlfChebwin(&N, &R);
    const Array W = numrt::abs(numrt::fft(w, Array(16384)));
    const double peak = W.value(1);
    // past the main lobe (its edge lies near bin 1300), the largest lobe
    double largest = 0;
    // Starting at 1600 leaves a margin past the main lobe. Side lobes of a Dolph-Chebyshev window
    // are equally high, so skipping the first few does not change the maximum. The window is real,
    // so the upper half of the spectrum mirrors the lower and need not be searched.
    for (int k = 1600; k <= 8192; ++k)
        largest = std::max(largest, W.value(k));
    // An amplitude ratio of 0.001 is 20 log10(0.001) = -60 dB, the attenuation asked for.
    EXPECT_NEAR(20 * std::log10(largest / peak), -60.0, 0.1);
}

TEST_F(WindowOrders, TrivialOrdersAndRounding)
{
    const Array zero(0.0), one(1.0), empty, beta(3.0);
    // The unary plus turns each captureless lambda into a plain function pointer. Without it the
    // three would have different closure types and could not share one initializer list.
    for (auto window : {+[](const Array* n) { return mlfHamming(n, nullptr); },
                        +[](const Array* n) { return mlfKaiser(n, nullptr); },
                        +[](const Array* n) { return mlfChebwin(n, nullptr); }}) {
        EXPECT_EQ(window(&zero).dims(), (numrt::Dims{0, 1}));
        EXPECT_EQ(window(&empty).dims(), (numrt::Dims{0, 1}));
        // One point needs its own path, because the usual window formulas divide by n - 1.
        const Array w1 = window(&one);
        ASSERT_EQ(w1.numel(), 1);
        EXPECT_EQ(w1.value(1), 1.0);
    }
    // Captured has to exist before the call whose warnings it collects. The order 6.6 rounds to 7
    // and must warn exactly once.
    Captured captured;
    const Array fractional(6.6);
    const Array w = mlfHamming(&fractional, nullptr);
    EXPECT_EQ(w.numel(), 7);
    ASSERT_EQ(captured.warnings.size(), 1u);
    EXPECT_NE(captured.warnings[0].find("Rounding order to nearest integer."), std::string::npos);

    Array w2, trivial;
    // Order 7 is not trivial: the flag is 0 and w2 is empty, so the caller still has to compute
    // the window itself.
    const Array n = mlfCheck_order(&w2, &trivial, &fractional);
    EXPECT_EQ(n.value(1), 7.0);
    EXPECT_EQ(trivial.value(1), 0.0);
    EXPECT_TRUE(w2.isEmpty());
}

TEST_F(WindowOrders, BadArgumentsRaiseClearErrors)
{
    const Array negative(-2), vector = numrt::row({3, 4}), text("abc"), nan(numrt::NaN);
    const Array five(5), badFlag("other"), complexBeta(std::complex<double>(1, 1));
    const Array negativeR(-10), hamming("hamming"), unknown("triangle"), huge(1e12);
    // The call is stored rather than run, so that errorOf can execute it inside the loop and what
    // can label a failure. The lambdas capture the arrays by reference, so those must outlive the
    // table.
    struct Case
    {
        const char* what;
        std::function<void()> call;
        std::string message;
    };
    const Case cases[] = {
        {"negative order", [&] { mlfHamming(&negative, nullptr); },
         "Order cannot be less than zero."},
        {"vector order", [&] { mlfKaiser(&vector, nullptr); }, "Order must be a real scalar."},
        {"text order", [&] { mlfChebwin(&text, nullptr); }, "Order must be a real scalar."},
        {"NaN order", [&] { mlfHamming(&nan, nullptr); }, "Order must be finite."},
        {"huge order", [&] { mlfKaiser(&huge, nullptr); }, "Order is too large."},
        {"bad flag", [&] { mlfHamming(&five, &badFlag, nullptr); },
         "Sampling flag must be either 'symmetric' or 'periodic'."},
        {"complex beta", [&] { mlfKaiser(&five, &complexBeta); },
         "Beta must be a real, finite scalar."},
        {"negative r", [&] { mlfChebwin(&five, &negativeR); },
         "Attenuation must be specified as a positive number."},
        {"unknown window",
         [&] {
             // An unknown window name raises even though a msg output is supplied, unlike the bad
             // sampling flag checked after the loop.
             Array msg;
             mlfGencoswin(&msg, &unknown, &five, nullptr);
         },
         "Unknown window 'triangle'."},
        {"no order", [&] { mlfHamming(nullptr); }, "Not enough input arguments."},
        {"sinc of text", [&] { mlfSinc(&text); }, "Input to sinc must be numeric."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(errorOf(c.call).message(), c.message);
    }
    // gencoswin hands a bad flag back in msg, for its caller to raise
    Array msg;
    const Array w = mlfGencoswin(&msg, &hamming, &five, &badFlag, nullptr);
    EXPECT_TRUE(w.isEmpty());
    EXPECT_EQ(msg.toString(), "Sampling flag must be either 'symmetric' or 'periodic'.");
}

TEST_F(Sinc, IsTheNormalisedSinc)
{
    // Inputs as well as expected outputs come from the reference file, so the two stay paired.
    const Array x = data()["sinc_in"];
    const Array y = mlfSinc(&x);
    EXPECT_TRUE(closeArray(y, data()["sinc_out"], 1e-12));
    EXPECT_EQ(y.dims(), x.dims());
    const Array z = data()["sinc_complex_in"];
    EXPECT_TRUE(closeArray(mlfSinc(&z), data()["sinc_complex_out"], 1e-12));
    // At zero the formula sin(pi x) / (pi x) is 0 / 0, and the result must be exactly 1 there,
    // with the 2x3 shape kept.
    const Array zeros = numrt::zeros(2, 3);
    EXPECT_TRUE(numrt::test::sameArray(mlfSinc(&zeros), numrt::ones(2, 3)));
}

} // namespace
