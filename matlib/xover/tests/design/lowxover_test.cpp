/*
 * Tests the crossover designer by measurable properties of the filters it returns: levels at the
 * crossover, flatness of the drivers' sum, symmetry and polarity. The helper lowxover turns plain
 * values into library arrays, calls mlfLowxover and hands back the filter matrix, one column per
 * driver, with the polarities. sumDeviationDb reduces such a matrix to a single error figure.
 * Single-point sections are also compared with stored reference responses, and the error test
 * calls the library entry points directly to reach argument combinations the helper cannot
 * express.
 */
#include "DesignChecks.h"
#include "LibraryFixture.h"

#include <numrt/Numrt.h>

#include <string>
#include <vector>

namespace {

using namespace numrt;
using namespace design_test;

using Lowxover = StartedLibrary;

struct Crossover
{
    Array Xov, p;
};

// A null type or Q is passed on as a null pointer, so the library sees that argument as absent and
// falls back on its own behaviour.
Crossover lowxover(const Array& Xf, const Array& O, double N, const char* type = nullptr,
                   const Array* Q = nullptr)
{
    // These locals must outlive the call below, which receives only their addresses.
    const Array n(N), t = type ? Array(type) : Array();
    Array p;
    Array Xov = mlfLowxover(&p, &Xf, &O, &n, type ? &t : nullptr, Q);
    return {Xov, p};
}

// The largest deviation in dB of the magnitude of the column sum from 1, over 2048 bins.
double sumDeviationDb(const Array& Xov)
{
    const Array total = sum(Xov, 2);
    // Shorter filters are padded with zeros to 4096 points, which puts the bins 1/2048 apart on
    // the normalised scale. Bins 1 to 2048 run from DC to just below Nyquist; bin 2049, Nyquist
    // itself, is not looked at.
    const Array H = abs(fft(total, Array(4096.0)));
    double worst = 0.0;
    for (int k = 1; k <= 2048; ++k)
        worst = std::max(worst, std::abs(20 * std::log10(H.value(k))));
    return worst;
}

TEST_F(Lowxover, SinglePointSectionsMatchOctaveAndCarryTheirPolarity)
{
    const Oracle ref("design_lowxover.txt");
    struct Case
    {
        std::string name;
        double Xf, O;
        const char* type;
        double p;
    };
    // O counts 6 dB per order, so 24 is order 4 and 18 is order 3. Both order 2 cases expect
    // polarity -1, the others 1. The upper-case type shows that lriley is matched regardless of
    // case.
    const std::vector<Case> cases{{"lr4", 0.1, 24, "lriley", 1},
                                  {"lr2", 0.05, 12, "lriley", -1},
                                  {"lr8", 0.3, 48, "LRILEY", 1},
                                  {"bw3", 0.2, 18, "butter", 1},
                                  {"bw2", 0.15, 12, "butter", -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Crossover x = lowxover(Array(c.Xf), Array(c.O), 512, c.type);
        EXPECT_EQ(x.p.scalar(), c.p);
        // Stops here on a wrong column count, because the comparisons below read both columns.
        ASSERT_EQ(x.Xov.cols(), 2);
        // driver 1 carries p times p, driver 2 the crossover's polarity as well
        EXPECT_TRUE(near(col(x.Xov, 1), ref[c.name + "_low"] * Array(c.p), 1e-10));
        EXPECT_TRUE(near(col(x.Xov, 2), ref[c.name + "_high"], 1e-10));
    }
}

// -6.0206 dB is 20 log10(0.5): a Linkwitz-Riley filter is a Butterworth section applied twice,
// 0.7071 * 0.7071 = 0.5, and two halves in phase add to 1. For slopes 12 and 36 the raw halves are
// in antiphase, so the sum is flat only if one driver has been inverted. No type is given, so the
// test also pins the default.
TEST_F(Lowxover, LinkwitzRileyPairsMeetAtMinusSixDbAndSumToAnAllPass)
{
    for (double O : {12.0, 24.0, 36.0, 48.0}) {
        SCOPED_TRACE(O);
        const Crossover x = lowxover(Array(0.2), Array(O), 1024);
        EXPECT_NEAR(dB(responseAt(col(x.Xov, 1), 0.2 * pi)), -6.0206, 1e-3);
        EXPECT_NEAR(dB(responseAt(col(x.Xov, 2), 0.2 * pi)), -6.0206, 1e-3);
        EXPECT_LT(sumDeviationDb(x.Xov), 1e-6);
    }
}

// -3.0103 dB is 10 log10(0.5), a magnitude of 0.7071. With an odd order the two outputs are 90
// degrees apart and add to sqrt(0.5 + 0.5) = 1; with an even order they would add to 1.414 or
// cancel, so flatness is checked for order 3 alone.
TEST_F(Lowxover, ButterworthPairsAreHalfPowerAtTheCrossover)
{
    for (double O : {6.0, 12.0, 18.0, 24.0}) {
        SCOPED_TRACE(O);
        const Crossover x = lowxover(Array(0.25), Array(O), 1024, "butter");
        EXPECT_NEAR(dB(responseAt(col(x.Xov, 1), 0.25 * pi)), -3.0103, 1e-3);
        EXPECT_NEAR(dB(responseAt(col(x.Xov, 2), 0.25 * pi)), -3.0103, 1e-3);
    }
    // odd orders sum to an all-pass
    EXPECT_LT(sumDeviationDb(lowxover(Array(0.25), Array(18.0), 1024, "butter").Xov), 1e-6);
}

TEST_F(Lowxover, QShapesOnlyTheButterworthSections)
{
    const Array Q(2.0);
    const Crossover plain = lowxover(Array(0.2), Array(12.0), 256, "butter");
    const Crossover peaky = lowxover(Array(0.2), Array(12.0), 256, "butter", &Q);
    // order 2 at Q = 2: the response at the cut-off is Q times the pass band
    EXPECT_NEAR(std::abs(responseAt(col(peaky.Xov, 1), 0.2 * pi)), 2.0, 1e-3);
    // Without Q the order 2 section sits at 0.7071 at the cut-off instead of 2, so a Q that got
    // lost on the way would show here.
    EXPECT_FALSE(near(peaky.Xov, plain.Xov, 1e-3));
    const Crossover lr = lowxover(Array(0.2), Array(24.0), 256, "lriley");
    const Crossover lrQ = lowxover(Array(0.2), Array(24.0), 256, "lriley", &Q);
    // A tolerance of zero asks for identical taps: Q must not enter this design at all.
    EXPECT_TRUE(near(lrQ.Xov, lr.Xov, 0.0));
}

TEST_F(Lowxover, SumlinHighPassIsADelayMinusTheLowPass)
{
    const Crossover x = lowxover(Array(0.1), Array(24.0), 512, "LRILEY;SUMLIN");
    const Array low = col(x.Xov, 1);
    double gd = 0, dc = 0;
    // The delay is the mean tap position weighted by the taps, with k - 1 as the position because
    // value counts from 1. Taps 0, 1, 2, 1 would give 8 / 4 = 2.
    for (int k = 1; k <= low.numel(); ++k) {
        gd += (k - 1) * low.value(k);
        dc += low.value(k);
    }
    const int d = static_cast<int>(std::lround(gd / dc));
    EXPECT_GT(d, 0);
    // The drivers add up to one impulse d samples late, so the high-pass is that impulse minus the
    // low-pass, tap by tap.
    EXPECT_TRUE(near(sum(x.Xov, 2), delta(512, d), 1e-14));
}

TEST_F(Lowxover, LinearPhaseLinkwitzRileyIsSymmetricAboutItsCentre)
{
    // Q is passed to show that it leaves this type alone: the level at the crossover is still one
    // half.
    const Array Q(3.0);
    const Crossover x = lowxover(Array(0.2), Array(36.0), 512, "llriley", &Q);
    EXPECT_EQ(x.p.scalar(), 1.0);
    for (int c = 1; c <= 2; ++c) {
        const Array h = col(x.Xov, c);
        for (int m = 1; m < 200; ++m)
            EXPECT_NEAR(h.value(257 + m), h.value(257 - m), 1e-9) << "column " << c << " m " << m;
    }
    // the magnitude of the twice-applied sections: -6 dB at the crossover
    EXPECT_NEAR(dB(responseAt(col(x.Xov, 1), 0.2 * pi)), -6.0206, 1e-3);
    // an odd length is centred on the sample before its middle
    const Crossover odd = lowxover(Array(0.2), Array(24.0), 511, "llriley");
    for (int m = 1; m < 200; ++m)
        EXPECT_NEAR(odd.Xov.value(256 + m, 1), odd.Xov.value(256 - m, 1), 1e-9) << m;
}

TEST_F(Lowxover, SeveralPointsGiveOneFlatSummingFilterPerDriver)
{
    struct Case
    {
        Array Xf, O;
        const char* type;
    };
    // The Butterworth rows use slopes 18 and 30, orders 3 and 5, since even orders would not sum
    // flat.
    const std::vector<Case> cases{
        {row({0.05, 0.3}), row({24, 24}), "lriley"},
        {row({0.05, 0.3}), row({12, 48}), "lriley"},
        {row({0.03, 0.12, 0.4}), row({24, 24, 24}), "lriley"},
        {row({0.05, 0.3}), row({18, 18}), "butter"},
        {row({0.03, 0.12, 0.4}), row({18, 30, 18}), "butter"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " ways " + std::to_string(c.Xf.numel() + 1));
        const Crossover x = lowxover(c.Xf, c.O, 2048, c.type);
        ASSERT_EQ(x.Xov.cols(), c.Xf.numel() + 1);
        EXPECT_EQ(x.p.numel(), c.Xf.numel());
        EXPECT_LT(sumDeviationDb(x.Xov), 1e-4);
        // each driver passes its own band
        EXPECT_NEAR(std::abs(responseAt(col(x.Xov, 1), 0.0)), 1.0, 1e-6);
        EXPECT_NEAR(std::abs(responseAt(col(x.Xov, x.Xov.cols()), pi)), 1.0, 1e-6);
    }
}

TEST_F(Lowxover, ErrorTexts)
{
    struct Case
    {
        Array Xf, O, N;
        const char* type;
        std::string message;
    };
    // Xf = 1.1 and Xf = 1.0 fail with different texts: the check behind the first lets exactly 1.0
    // through, and one on the open interval refuses it. A slope of 18 suits Butterworth, but not
    // Linkwitz-Riley, which spends every order twice.
    const std::vector<Case> cases{
        {row({0.1, 0.2}), Array(24.0), Array(64.0), "lriley",
         "O should be of the same vector size as Xf"},
        {Array(0.1), Array(24.0), row({64, 64}), "lriley", "N should be a single number"},
        {Array(0.1), Array(24.0), Array("a"), "lriley", "N should be a single number"},
        {Array(1.1), Array(24.0), Array(64.0), "lriley", "Invalid xover frequency"},
        {Array(-0.1), Array(24.0), Array(64.0), "lriley", "Invalid xover frequency"},
        {Array(0.1), Array(24.0), Array(64.0), "linear", "Unknown filter"},
        {Array(0.1), Array(18.0), Array(64.0), "lriley", "Order must be a multiple of 12"},
        {Array(0.1), Array(20.0), Array(64.0), "butter", "Order must be a multiple of 6"},
        {row({0.1, 0.2}), row({24, 18}), Array(64.0), "lriley", "Order must be a multiple of 12"},
        {Array(1.0), Array(24.0), Array(64.0), "lriley",
         "The cutoff frequencies must be within the interval of (0,1)."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        const Array t(c.type);
        EXPECT_EQ(errorOf([&] { mlfLowxover(nullptr, &c.Xf, &c.O, &c.N, &t, nullptr); }).message(),
                  c.message);
    }
    const Array a(0.1);
    const Array* in[] = {&a, &a, &a, &a, &a, &a};
    // Room for three results, as many as the first call asks for; the six inputs are one more than
    // the five declared.
    Results out(3);
    EXPECT_EQ(errorOf([&] { mlxLowxover(3, out.data(), 1, in); }).message(),
              "Run-time Error: File: lowxover Line: 1 Column: 1 The function \"lowxover\" was "
              "called with more than the declared number of outputs (2).");
    EXPECT_EQ(errorOf([&] { mlxLowxover(1, out.data(), 6, in); }).message(),
              "Run-time Error: File: lowxover Line: 1 Column: 1 The function \"lowxover\" was "
              "called with more than the declared number of inputs (5).");
}

} // namespace
