// EqSliders and its local functions through their entry points: the band layout worked by hand,
// limits, fallbacks and errors, and the program's option strings against Octave data of
// tests/oracle/eqsliders.m.

#include "ArrayChecks.h"
#include "LibraryFixture.h"

#include <algorithm>
#include <cmath>

namespace {

using numrt::Array;
using numrt::column;
using numrt::row;

const double MAXQ = 17.30993396381483;

struct Fit
{
    Array Gs, Xs, Qs, yi;
};

// EqSliders with the given inputs (null where omitted).
Fit fit(const Array* Y, double N, const Array* weights, const Array* Xmin, const Array* Xmax,
        const Array* MAXBOOST = nullptr, const Array* MAXCUT = nullptr,
        const Array* options = nullptr)
{
    Fit f;
    const Array n(N);
    f.Gs = mlfEqSliders(&f.Xs, &f.Qs, &f.yi, Y, &n, weights, Xmin, Xmax, MAXBOOST, MAXCUT, options);
    return f;
}

class EqSliders : public StartedLibrary
{
protected:
    static Array ref(const std::string& name)
    {
        static const auto data = readReference(SORVAN_TEST_DATA_DIR "/eqsliders.txt");
        const auto it = data.find(name);
        EXPECT_NE(it, data.end()) << name;
        return it == data.end() ? Array() : it->second;
    }
    const Array none;
};

// A dB response on the linear axis of Xmin ... Xmax, from a function of the frequency.
template <class F> Array response(int rows, double Xmin, double Xmax, F f)
{
    Array Y = numrt::zeros(rows, 1.0);
    for (int k = 1; k <= rows; ++k)
        Y(k) = f(Xmin + (k - 1) * (Xmax - Xmin) / (rows - 1));
    return Y;
}

TEST_F(EqSliders, DefaultCentresAndQ)
{
    struct Case
    {
        double N, Xmin, Xmax;
        std::vector<double> centres;
        double Q;
    };
    const std::vector<Case> cases = {
        {10,
         20,
         20000,
         {37.48, 70.22, 131.59, 246.57, 462.03, 865.75, 1622.26, 3039.82, 5696.07, 10673.40},
         6.5665452},
        {5, 100, 10000, {215.44, 464.16, 1000, 2154.43, 4641.59}, 6.2714442},
        // Too narrow a band after the offset is held at MAXQ.
        {100, 100, 10000, {}, MAXQ},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.N);
        const Array Y = numrt::zeros(300.0, 1.0), Xmin(c.Xmin), Xmax(c.Xmax);
        const Fit f = fit(&Y, c.N, &none, &Xmin, &Xmax);
        ASSERT_EQ(f.Xs.numel(), int(c.N));
        ASSERT_EQ(f.Xs.cols(), 1);
        for (std::size_t k = 0; k < c.centres.size(); ++k)
            EXPECT_NEAR(f.Xs.value(int(k) + 1), c.centres[k], 0.006) << k;
        for (int k = 1; k <= int(c.N); ++k)
            EXPECT_NEAR(f.Qs.value(k), c.Q, 5e-8) << k;
        EXPECT_EQ(f.Gs.numel(), int(c.N));
        EXPECT_EQ(f.yi.numel(), 300);
    }
    // The spacing's alpha for N = 10 between 20 and 20000 is 1.368874509537081.
    const double alpha = 1.368874509537081;
    EXPECT_NEAR(alpha / (alpha * alpha - 1) + 5, 6.5665452, 5e-8);
}

// A single band has no neighbour: its Q comes from the spacing of the N + 2 log points.
TEST_F(EqSliders, OneEvenlyPlacedBand)
{
    const Array Y = numrt::zeros(50.0, 1.0), Xmin(100.0), Xmax(10000.0);
    const Fit f = fit(&Y, 1, &none, &Xmin, &Xmax);
    EXPECT_NEAR(f.Xs.scalar(), 1000.0, 1e-9);
    const double alpha = std::sqrt(10.0);
    EXPECT_NEAR(f.Qs.scalar(), alpha / (alpha * alpha - 1) + 5, 1e-12);
}

TEST_F(EqSliders, AgainstOctave)
{
    const Array Y = ref("Y"), weights = row({1, 2}), Xmin(100.0), Xmax(10000.0);
    const Array boost(6.0), cut(12.0);
    struct Case
    {
        const char* prefix;
        const char* options;
    };
    for (const Case c : {Case{"paraeq_time", "paraeq;time"},
                         Case{"experimental", "paraeq;experimental;common;time"}}) {
        SCOPED_TRACE(c.options);
        const Array options(c.options);
        const Fit f = fit(&Y, 8, &weights, &Xmin, &Xmax, &boost, &cut, &options);
        const std::string p = c.prefix;
        EXPECT_TRUE(sameArray(f.Xs, ref(p + "_Xs"), 1e-9));
        EXPECT_TRUE(sameArray(f.Qs, ref(p + "_Qs"), 1e-9));
        EXPECT_TRUE(sameArray(f.Gs, ref(p + "_Gs"), 1e-7));
        EXPECT_TRUE(sameArray(f.yi, ref(p + "_yi"), 1e-7));
    }
    // The raised-cosine basis on the sample axis (three inputs' limits given explicitly).
    Array Ydb = numrt::zeros(200.0, 1.0);
    for (int k = 1; k <= 200; ++k)
        Ydb(k) = 3 * std::sin(k / 15.0) - 2 * std::cos(k / 40.0);
    const Array one(1.0), last(200.0), twelve(12.0), noOptions("");
    const Fit f = fit(&Ydb, 6, &none, &one, &last, &twelve, &twelve, &noOptions);
    EXPECT_TRUE(sameArray(f.Xs, ref("cosine_Xs"), 1e-12));
    EXPECT_TRUE(sameArray(f.Qs, ref("cosine_Qs"), 1e-12));
    EXPECT_TRUE(sameArray(f.Gs, ref("cosine_Gs"), 1e-9));
    EXPECT_TRUE(sameArray(f.yi, ref("cosine_yi"), 1e-9));
    // Three inputs: the axis is the sample index 1 ... length(Y).
    const Array six(6.0);
    Array Xs, Qs, yi;
    const Array Gs =
        mlfEqSliders(&Xs, &Qs, &yi, &Ydb, &six, &none, nullptr, nullptr, nullptr, nullptr, nullptr);
    EXPECT_TRUE(sameArray(Xs, ref("cosine_Xs"), 1e-12));
    EXPECT_TRUE(sameArray(Gs, ref("cosine_Gs"), 1e-9));
    // Four inputs: the fourth holds both limits.
    const Array limits = row({1.0, 200.0});
    const Array G4 =
        mlfEqSliders(&Xs, &Qs, &yi, &Ydb, &six, &none, &limits, nullptr, nullptr, nullptr, nullptr);
    EXPECT_TRUE(sameArray(G4, ref("cosine_Gs"), 1e-9));
}

// A response made from known parametric bands at the default centres is fitted back closely.
TEST_F(EqSliders, FitOfKnownBandsLeavesASmallResidual)
{
    const double Xmin = 100, Xmax = 10000;
    const std::vector<double> gains = {3.0, -4.0, 2.0, -2.5, 4.0};
    // The default centres and Q for five bands between 100 and 10000.
    const Fit layout = [&] {
        const Array Y = numrt::zeros(400.0, 1.0), lo(Xmin), hi(Xmax);
        return fit(&Y, 5, &none, &lo, &hi);
    }();
    Array Y = numrt::zeros(400.0, 1.0);
    const Array f = numrt::linspace(Xmin, Xmax, 400.0).transpose();
    for (int k = 1; k <= 5; ++k) {
        // The bands the fit should find; the response is their inverse (what they correct).
        const Array Fc = layout.Xs(k) / 24000.0, Q = layout.Qs(k) - 5.0, G(-gains[k - 1]);
        Array a;
        const Array b = mlfPARAEQ(&a, &Fc, &Q, &G, nullptr, nullptr);
        const Array rate(48000.0);
        const Array h = mlfNFreqz(1, nullptr, nullptr, &b, &a, &f, &rate, nullptr);
        Y = Y + 20.0 * numrt::log10(numrt::abs(h));
    }
    const Array lo(Xmin), hi(Xmax), boost(12.0), cut(12.0), paraeq("paraeq");
    const Fit result = fit(&Y, 5, &none, &lo, &hi, &boost, &cut, &paraeq);
    for (int k = 1; k <= 5; ++k)
        EXPECT_NEAR(result.Gs.value(k), gains[std::size_t(k - 1)], 0.3) << k;
    double worst = 0;
    for (int k = 1; k <= 400; ++k)
        worst = std::max(worst, std::abs(result.yi.value(k) - Y.value(k)));
    EXPECT_LT(worst, 0.3);
}

// With "paraeq" the limits are derated to 0.9 x - 1 dB, at least 0.
TEST_F(EqSliders, DeratedLimits)
{
    const double Xmin = 100, Xmax = 10000;
    // A deep, wide dip asks for more boost than allowed; a tall peak for more cut.
    const Array Y = response(400, Xmin, Xmax, [](double f) {
        return -11.0 * std::exp(-std::pow(std::log10(f / 500.0) / 0.3, 2)) +
               20.0 * std::exp(-std::pow(std::log10(f / 4000.0) / 0.3, 2));
    });
    const Array lo(Xmin), hi(Xmax), paraeq("paraeq"), cut(12.0);
    struct Case
    {
        double boost, maxGain, maxCut;
    };
    for (const Case c : {Case{12, 9.8, 9.8}, Case{1, 0, 9.8}, Case{0.5, 0, 9.8}}) {
        SCOPED_TRACE(c.boost);
        const Array boost(c.boost);
        const Fit f = fit(&Y, 6, &none, &lo, &hi, &boost, &cut, &paraeq);
        EXPECT_LE(numrt::max(f.Gs).scalar(), c.maxGain + 1e-12);
        EXPECT_GE(numrt::min(f.Gs).scalar(), -c.maxCut - 1e-12);
    }
}

// No measurement above -12 dB: one flat band from the limits as given.
TEST_F(EqSliders, NoValidDataGivesOneFlatBand)
{
    const Array lo(100.0), hi(10000.0), boost(12.0), cut(12.0);
    const Array quiet = numrt::zeros(200.0, 2.0) - 20.0, noOptions(""), time("time");
    Array impulses = numrt::zeros(256.0, 1.0);
    impulses(1) = 0.01; // -40 dB everywhere
    struct Case
    {
        const char* name;
        const Array* Y;
        const Array* options;
    };
    for (const Case c : {Case{"dB", &quiet, &noOptions}, Case{"time", &impulses, &time}}) {
        SCOPED_TRACE(c.name);
        const Fit f = fit(c.Y, 5, &none, &lo, &hi, &boost, &cut, c.options);
        EXPECT_TRUE(sameArray(f.Xs, Array(1000.0), 1e-12));
        EXPECT_NEAR(f.Qs.scalar(), 1000.0 / 9900.0, 1e-15);
        EXPECT_NEAR(f.Qs.scalar(), 0.10101, 1e-5);
        EXPECT_TRUE(sameArray(f.Gs, Array(0.0)));
        EXPECT_TRUE(sameArray(f.yi, Array(0.0)));
    }
}

// Only the empty range gives the flat band: any other failure of the range search reaches the
// caller instead of passing for a fit.
TEST_F(EqSliders, OtherRangeErrorsReachTheCaller)
{
    ScopedLocalBody failing(rindle::LocalId::EqSliders_fixrange,
                            [](rindle::Call&) { numrt::error("Out of memory."); });
    const Array Y = numrt::zeros(100.0, 1.0), lo(100.0), hi(10000.0);
    EXPECT_EQ(messageOf([&] { fit(&Y, 4, &none, &lo, &hi); }), "Out of memory.");
}

TEST_F(EqSliders, ExperimentalCentres)
{
    const double Xmin = 100, Xmax = 10000;
    const Array lo(Xmin), hi(Xmax), boost(12.0), cut(12.0), experimental("experimental");
    struct Case
    {
        const char* name;
        double width; // of a 6 dB peak at 1 kHz, in decades; 0: flat
        double Xs, Q;
    };
    const std::vector<Case> cases = {
        // Nothing to pick: one band in the middle, alpha = 5050/100.
        {"flat", 0, 5050, 50.5 / (50.5 * 50.5 - 1) + 5},
        // Half level 2.6 times away: too wide a band, so none is left.
        {"wide peak", 0.5, 5050, 5.0198097},
        // Narrower than 1/12 octave: the band gets 2^(1/24) and its Q the most allowed.
        {"narrow peak", 0.003, 1000, MAXQ},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Array Y = response(1000, Xmin, Xmax, [&](double f) {
            return c.width == 0 ? 0.0
                                : 6.0 * std::exp(-std::pow(std::log10(f / 1000.0) / c.width, 2));
        });
        const Fit f = fit(&Y, 4, &none, &lo, &hi, &boost, &cut, &experimental);
        ASSERT_EQ(f.Xs.numel(), 1);
        EXPECT_NEAR(f.Xs.scalar(), c.Xs, c.Xs == 1000 ? 10.0 : 1e-9);
        EXPECT_NEAR(f.Qs.scalar(), c.Q, 1e-7);
    }
}

// More candidates than N: the strongest (|level| / Q) are kept, strongest first.
TEST_F(EqSliders, ExperimentalKeepsTheStrongestCandidates)
{
    const double Xmin = 100, Xmax = 10000;
    const Array Y = response(2000, Xmin, Xmax, [](double f) {
        const auto bump = [&](double at, double level) {
            return level * std::exp(-std::pow(std::log10(f / at) / 0.04, 2));
        };
        return bump(300, 2.0) + bump(1000, -6.0) + bump(3000, 4.0);
    });
    const Array lo(Xmin), hi(Xmax), boost(12.0), cut(12.0), experimental("experimental");
    const Fit all3 = fit(&Y, 5, &none, &lo, &hi, &boost, &cut, &experimental);
    ASSERT_EQ(all3.Xs.numel(), 3);
    // In index order when they all fit.
    EXPECT_LT(all3.Xs.value(1), all3.Xs.value(2));
    EXPECT_LT(all3.Xs.value(2), all3.Xs.value(3));
    const Fit two = fit(&Y, 2, &none, &lo, &hi, &boost, &cut, &experimental);
    ASSERT_EQ(two.Xs.numel(), 2);
    EXPECT_NEAR(two.Xs.value(1), 1000.0, 20.0);
    EXPECT_NEAR(two.Xs.value(2), 3000.0, 60.0);
}

TEST_F(EqSliders, WeightsAndCommonPart)
{
    const double Xmin = 100, Xmax = 10000;
    const Array one = response(300, Xmin, Xmax, [](double f) { return std::sin(f / 700.0); });
    const Array twice = numrt::horzcat(one, one), equal = row({1, 1});
    const Array lo(Xmin), hi(Xmax), boost(12.0), cut(12.0), noOptions(""), common("common");
    const Fit single = fit(&one, 6, &none, &lo, &hi, &boost, &cut, &noOptions);
    EXPECT_TRUE(
        sameArray(fit(&twice, 6, &equal, &lo, &hi, &boost, &cut, &noOptions).Gs, single.Gs, 1e-12));
    EXPECT_TRUE(
        sameArray(fit(&twice, 6, &none, &lo, &hi, &boost, &cut, &noOptions).Gs, single.Gs, 1e-12));
    // Two equal columns share all of their deviation.
    EXPECT_TRUE(
        sameArray(fit(&twice, 6, &equal, &lo, &hi, &boost, &cut, &common).Gs, single.Gs, 1e-12));
}

TEST_F(EqSliders, CommonCases)
{
    const Array Y = numrt::matrix({{3, 5}, {3, -2}, {3, -20}, {-3, -5}, {0, 0}, {-13, -20}});
    const Array MIN(-12.0);
    const Array Ycom = rindle::callLocal(rindle::LocalId::EqSliders_common, 1, {&Y, &MIN}).at(0);
    // A value below MIN counts as 0 dB in the sign test; a row below it everywhere keeps the
    // larger of its cuts.
    EXPECT_TRUE(sameArray(Ycom, column({3, 0, 3, -3, 0, -13})));
}

TEST_F(EqSliders, RangeOfValidData)
{
    const Array X = numrt::matrix({{-20, -20}, {-5, -30}, {-30, -30}, {-30, 0}, {-20, -40}});
    const Array Fmin(100.0), Fmax(500.0), MIN(-12.0);
    const auto range =
        rindle::callLocal(rindle::LocalId::EqSliders_fixrange, 2, {&X, &Fmin, &Fmax, &MIN});
    EXPECT_EQ(range.at(0).scalar(), 200.0);
    EXPECT_EQ(range.at(1).scalar(), 400.0);
    const Array quiet = numrt::zeros(5.0, 2.0) - 12.0;
    EXPECT_EQ(
        messageOf([&] {
            rindle::callLocal(rindle::LocalId::EqSliders_fixrange, 2, {&quiet, &Fmin, &Fmax, &MIN});
        }),
        "No valid data in this range");
}

// Without "time" the rows outside the narrowed range are dropped with it, so that every row
// keeps its own frequency: a response quiet below 1 kHz fits the same bands as its part above.
TEST_F(EqSliders, NarrowedRangeKeepsRowsAtTheirFrequencies)
{
    const auto shape = [](double f) { return 3.0 * std::sin(f / 900.0); };
    Array full = response(991, 100, 10000, shape);
    for (int k = 1; k <= 90; ++k) // 100 ... 990 Hz
        full(k) = -30.0;
    const Array upper = response(901, 1000, 10000, shape);
    const Array lo(100.0), hi(10000.0), lo1k(1000.0), boost(12.0), cut(12.0), noOptions("");
    const Fit a = fit(&full, 5, &none, &lo, &hi, &boost, &cut, &noOptions);
    const Fit b = fit(&upper, 5, &none, &lo1k, &hi, &boost, &cut, &noOptions);
    EXPECT_TRUE(sameArray(a.Xs, b.Xs, 1e-12));
    EXPECT_TRUE(sameArray(a.Gs, b.Gs, 1e-9));
}

// ny = 100 and N = 4: offs = 20; band 1 covers rows 1 to 41 and peaks at row 21, band 4 covers
// rows 61 to 100 (iend cut from 100 to 99, so row j + 1 stays inside) and peaks at row 81. Over
// a range this narrow the log grid is the linear one, so a response built from those bumps is
// fitted exactly by them.
TEST_F(EqSliders, RaisedCosineLayout)
{
    Array Y = numrt::zeros(100.0, 1.0);
    const double w = M_PI / 20;
    for (int j = 0; j <= 40; ++j)
        Y(j + 1) = Y.value(j + 1) + (1 + std::cos(w * j + M_PI)) / 2;
    for (int j = 60; j <= 99; ++j)
        Y(j + 1) = Y.value(j + 1) + 2 * (1 + std::cos(w * j + 4 * M_PI)) / 2;
    EXPECT_NEAR(Y.value(21), 1.0, 1e-15);
    EXPECT_NEAR(Y.value(81), 2.0, 1e-15);
    const Array lo(1e6), hi(1e6 + 1), boost(12.0), cut(12.0), noOptions("");
    const Fit f = fit(&Y, 4, &none, &lo, &hi, &boost, &cut, &noOptions);
    EXPECT_TRUE(sameArray(f.Gs, column({-1, 0, 0, -2}), 1e-6));
    EXPECT_TRUE(sameArray(f.yi, Y, 1e-5));
}

TEST_F(EqSliders, RaisedCosineBasisStartsAtZero)
{
    // The first bump rises from 0 at row 1, so the modelled response starts at 0 there.
    const Array Y = response(100, 1, 100, [](double f) { return 2.0 + std::cos(f / 9.0); });
    Array Xs, Qs, yi;
    const Array four(4.0), none0;
    mlfEqSliders(&Xs, &Qs, &yi, &Y, &four, &none0, nullptr, nullptr, nullptr, nullptr, nullptr);
    ASSERT_EQ(yi.numel(), 100);
    EXPECT_EQ(yi.value(1), 0.0);
    EXPECT_GT(std::abs(yi.value(21)), 0.5);
}

TEST_F(EqSliders, MoreBandsThanPoints)
{
    const Array Y = numrt::zeros(6.0, 1.0), lo(100.0), hi(10000.0);
    Fit f;
    const auto warnings = warningsOf([&] { f = fit(&Y, 9, &none, &lo, &hi); });
    // Once (a basis of as many bands as points may also warn of its rank).
    EXPECT_EQ(std::count(warnings.begin(), warnings.end(), "Length of Y < N, modifying N"), 1);
    EXPECT_EQ(f.Xs.numel(), 6);
    EXPECT_EQ(f.Gs.numel(), 6);
}

TEST_F(EqSliders, Orientation)
{
    const Array Y = response(50, 100, 10000, [](double f) { return std::sin(f / 2000.0); });
    const Array Yrow = Y.transpose(), lo(100.0), hi(10000.0);
    const Fit byColumn = fit(&Y, 3, &none, &lo, &hi), byRow = fit(&Yrow, 3, &none, &lo, &hi);
    EXPECT_TRUE(sameArray(byRow.Gs, byColumn.Gs));
    EXPECT_EQ(byRow.Gs.cols(), 1);
    EXPECT_EQ(byRow.yi.cols(), 1);
}

TEST_F(EqSliders, Errors)
{
    const Array Y = numrt::zeros(20.0, 1.0), lo(100.0), hi(10000.0), zero(0.0), negative(-5.0);
    const Array three = row({1, 2, 3}), complexY = numrt::complex(Y, Y + 1.0);
    const Array two = row({4, 5}), text("4");
    const Array N(3.0);
    Array Xs, Qs, yi;
    const auto call = [&](const Array* y, const Array* n, const Array* x4, const Array* x5) {
        return messageOf(
            [&] { mlfEqSliders(&Xs, &Qs, &yi, y, n, &none, x4, x5, nullptr, nullptr, nullptr); });
    };
    EXPECT_EQ(call(&Y, &N, &three, nullptr), "Must suppply Xmin and Xmax");
    EXPECT_EQ(call(&Y, &N, &zero, &hi),
              " Xmax/Xmin should be positive as interpolation is done in log space");
    EXPECT_EQ(call(&Y, &N, &lo, &negative),
              " Xmax/Xmin should be positive as interpolation is done in log space");
    EXPECT_EQ(call(&Y, &N, &lo, &lo), "Invalid range for Xmax/Xmin");
    EXPECT_EQ(call(&complexY, &N, &lo, &hi), "Y must be real");
    EXPECT_EQ(call(&Y, &two, &lo, &hi), "N must be a single number");
    EXPECT_EQ(call(&Y, &text, &lo, &hi), "N must be a single number");
    EXPECT_EQ(messageOf([&] {
                  mlfEqSliders(&Xs, &Qs, &yi, &Y, &N, nullptr, nullptr, nullptr, nullptr, nullptr,
                               nullptr);
              }),
              "Not enough input arguments.");
    checkCounts({
        {"EqSliders", mlxEqSliders, 5, 3, countMessage("EqSliders", "outputs", 4)},
        {"EqSliders", mlxEqSliders, 1, 9, countMessage("EqSliders", "inputs", 8)},
    });
}

// A centre above half the rate of the parametric bands fails in their design.
TEST_F(EqSliders, CentreAboveHalfTheRateFailsInTheBandDesign)
{
    const Array Y = numrt::zeros(20.0, 1.0), lo(100.0), high(1e6), paraeq("paraeq");
    const Array twelve(12.0);
    EXPECT_EQ(messageOf([&] { fit(&Y, 3, &none, &lo, &high, &twelve, &twelve, &paraeq); }),
              "Centre frequency is invalid");
}

} // namespace
