/*
 * Checks a designer of linear-phase crossover sections, which returns one FIR filter per column
 * for one or more crossover points. Window designs are compared with Octave results and tested for
 * symmetry and for summing to an impulse, and the Linkwitz-Riley option is rebuilt here from
 * mlfLowxover and a window computed in the test. The third argument is a transition width or a
 * slope depending on the option text, so the same number means different things from case to case.
 */
#include "DesignChecks.h"
#include "LibraryFixture.h"

#include <numrt/Numrt.h>

#include <string>
#include <vector>

namespace {

using namespace numrt;
using namespace design_test;

using Linxover = StartedLibrary;

// A null opt leaves the option argument out, which makes TW a transition width.
Array linxover(const Array& Xf, double As, double TW, const char* opt = nullptr)
{
    const Array as(As), tw(TW), o = opt ? Array(opt) : Array();
    return mlfLinxover(&Xf, &as, &tw, opt ? &o : nullptr);
}

TEST_F(Linxover, KaiserWindowSectionsMatchOctave)
{
    const Oracle ref("design_linxover.txt");
    struct Case
    {
        std::string name;
        Array Xf;
        double As, TW;
        const char* opt;
    };
    // The first two cases share one reference because "twidth" is the default meaning. Options may
    // be separated by a semicolon or a comma and written in either case, and the crossover points
    // need not ascend.
    const std::vector<Case> cases{
        {"width", Array(0.3), 60, 0.05, nullptr},
        {"width", Array(0.3), 60, 0.05, "twidth"},
        {"slope", Array(0.2), 100, 96, "oct;slope"},
        {"cut", Array(0.2), 100, 24, "slope"},
        {"bands", row({0.4, 0.1}), 40, 0.1, nullptr},
        {"three", row({0.05, 0.2, 0.5}), 60, 120, "SLOPE,DEC"},
        {"low_as", Array(0.5), 18, 0.2, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(near(linxover(c.Xf, c.As, c.TW, c.opt), ref[c.name], 1e-12));
    }
}

TEST_F(Linxover, SinglePointSectionsAreSymmetricAndSumToTheCentredImpulse)
{
    for (const auto& [xf, as] :
         std::vector<std::pair<double, double>>{{0.3, 60}, {0.05, 100}, {0.5, 7.95}, {0.9, 30}}) {
        SCOPED_TRACE(xf);
        const Array FF = linxover(Array(xf), as, 0.1);
        const int n = FF.rows();
        ASSERT_EQ(n % 2, 1);
        for (int c = 1; c <= 2; ++c)
            for (int k = 1; k <= n; ++k)
                EXPECT_NEAR(FF.value(k, c), FF.value(n + 1 - k, c), 1e-15) << c << " " << k;
        const Array total = col(FF, 1) + col(FF, 2);
        // The offset of delta counts from 0, so (n - 1) / 2 is the middle sample: 1 for n = 3. The
        // tolerance of 0 means the two sections must add up without any rounding residue.
        EXPECT_TRUE(near(total, delta(n, (n - 1) / 2), 0.0));
    }
    // 7.95 dB is the lowest attenuation: order 2
    EXPECT_EQ(linxover(Array(0.5), 7.95, 0.1).rows(), 3);
}

TEST_F(Linxover, OptionsWithoutSlopeKeepTheWidthMeaning)
{
    // three inputs and "dec" alone: a transition width, "dec" scaling it by 6/20 first
    const Array plain = linxover(Array(0.3), 60, 0.06);
    EXPECT_TRUE(near(linxover(Array(0.3), 60, 0.06, "twidth"), plain, 0.0));
    EXPECT_TRUE(near(linxover(Array(0.3), 60, 0.2, "dec"), plain, 0.0));
}

TEST_F(Linxover, LinkwitzRileyOptionWindowsTheLinearPhaseSections)
{
    const Array FF = linxover(Array(0.2), 60, 24, "slope;lriley");
    // width 60 * 0.2 / 48, order estimate
    const int N = 2 * ((static_cast<int>((60 - 7.95) / (14.357078426905355 * 0.25)) + 2 + 1) / 2);
    ASSERT_EQ(FF.rows(), N);
    const Array Xf(0.2), O(24.0), n{double(N)}, t("llriley");
    const Array raw = mlfLowxover(nullptr, &Xf, &O, &n, &t, nullptr);
    for (int k = 1; k <= N; ++k) {
        // Equals 2(k - 1) / (N - 1) - 1, which runs from -1 at the first row to 1 at the last.
        const double r = 2.0 * k / (N - 1) - 1.0 - 2.0 / (N - 1);
        // A Kaiser window with beta = 1, falling to 1 / I0(1) = 0.79 at both ends. The max() keeps
        // rounding at the ends from giving sqrt a negative argument, which would yield NaN.
        const double w = std::cyl_bessel_i(0.0, std::sqrt(std::max(0.0, 1 - r * r))) /
                         std::cyl_bessel_i(0.0, 1.0);
        EXPECT_NEAR(FF.value(k, 1), raw.value(k, 1) * w, 1e-12);
        EXPECT_NEAR(FF.value(k, 2), raw.value(k, 2) * w, 1e-12);
    }
}

TEST_F(Linxover, ErrorTexts)
{
    struct Case
    {
        Array Xf, As, TW;
        const char* opt;
        std::string message;
    };
    // A slope of 18 dB per octave is order 3 at 6 dB per order, hence the even-order message,
    // while the 24 used above is order 4. The attenuation of 7.9 lies just under the 7.95 accepted
    // above. A crossover point of 0 with "slope" is reported as an order problem, not as a range
    // error.
    const std::vector<Case> cases{
        {Array(0.2), Array(60.0), Array(0.1), "twidth;oct",
         "dec or oct options are invalid with twidth option"},
        {Array(0.2), Array(60.0), Array(0.1), "dec,twidth",
         "dec or oct options are invalid with twidth option"},
        {Array(0.2), Array(60.0), Array(24.0), "lriley", "slope option required for lriley filter"},
        {Array(0.2), Array(60.0), row({0.1, 0.2}), "twidth",
         "multiple filter widths currently not supported"},
        {Array(0.2), row({60, 70}), Array(0.1), "twidth",
         "multiple stop-band attenuation currently not supported"},
        {Array(0.2), Array(60.0), Array(18.0), "slope;lriley",
         "when using lriley filters must be even ordered"},
        {Array(0.2), Array(60.0), Array(1.5), nullptr, "Transition width is too large"},
        {matrix({{0.1, 0.2}, {0.3, 0.4}}), Array(60.0), Array(0.1), nullptr,
         "Xf input should be a vector"},
        {Array(1.2), Array(60.0), Array(0.1), nullptr, "should ensure 0<Xf<1.0"},
        {row({0.1, -0.2}), Array(60.0), Array(0.1), nullptr, "should ensure 0<Xf<1.0"},
        {Array(0.2), Array(), Array(0.1), nullptr, "As is empty"},
        {Array(0.2), Array(7.9), Array(0.1), nullptr,
         "Stop band attenuation is too low for this routine"},
        {Array(0.0), Array(60.0), Array(24.0), "slope", "Problem with order estimation"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        const Array o = c.opt ? Array(c.opt) : Array();
        EXPECT_EQ(
            errorOf([&] { mlfLinxover(&c.Xf, &c.As, &c.TW, c.opt ? &o : nullptr); }).message(),
            c.message);
    }
    const Array a(0.1);
    // Five pointers serve both calls: the first passes three inputs and asks for one output too
    // many, the second passes one input too many.
    const Array* in[] = {&a, &a, &a, &a, &a};
    Results out(2);
    EXPECT_EQ(errorOf([&] { mlxLinxover(2, out.data(), 3, in); }).message(),
              "Run-time Error: File: linxover Line: 1 Column: 1 The function \"linxover\" was "
              "called with more than the declared number of outputs (1).");
    EXPECT_EQ(errorOf([&] { mlxLinxover(1, out.data(), 5, in); }).message(),
              "Run-time Error: File: linxover Line: 1 Column: 1 The function \"linxover\" was "
              "called with more than the declared number of inputs (4).");
}

} // namespace
