#include "DesignChecks.h"
#include "LibraryFixture.h"

#include <numrt/Numrt.h>

#include <string>
#include <vector>

namespace {

using namespace numrt;
using namespace design_test;

using Multixover = StartedLibrary;

// A linear-phase pair of n (odd) taps at the normalised point f: a Hann-windowed sinc low-pass
// and the centred impulse minus it, so the two sum to a delay of (n - 1) / 2.
Array linearPair(double f, int n)
{
    Array pair = zeros(n, 2);
    const int c = (n - 1) / 2;
    for (int k = 0; k < n; ++k) {
        const double t = k - c;
        const double s = t == 0 ? f : std::sin(pi * f * t) / (pi * t);
        const double w = 0.5 - 0.5 * std::cos(2 * pi * (k + 1) / (n + 1));
        pair(k + 1, 1) = s * w;
        pair(k + 1, 2) = (k == c ? 1.0 : 0.0) - s * w;
    }
    return pair;
}

Array cellOf(const std::vector<Array>& items)
{
    Array c = cell(1, static_cast<int>(items.size()));
    for (std::size_t k = 0; k < items.size(); ++k)
        c.content(static_cast<int>(k) + 1) = items[k];
    return c;
}

Array types(const std::vector<const char*>& t)
{
    std::vector<Array> items;
    for (const char* s : t)
        items.emplace_back(s);
    return cellOf(items);
}

Array multixover(const Array& Xov, const Array& Xtype, const Array& Delay, const Array& N,
                 const Array* Pol)
{
    const Array xf(0.0);
    return mlfMultixover(&Xov, &xf, &Xtype, &Delay, &N, Pol);
}

TEST_F(Multixover, TwoWaysKeepTheSectionsWithThePolarityOnTheHighDriver)
{
    const Array pair = linearPair(0.3, 41);
    const Array Xov = cellOf({pair});
    for (double pol : {1.0, -1.0}) {
        SCOPED_TRACE(pol);
        const Array P(pol);
        // methods, delays and length are not read for two ways
        const Array out = multixover(Xov, Array(), Array(), Array(0.0), &P);
        EXPECT_TRUE(near(col(out, 1), col(pair, 1) * P, 0.0));
        EXPECT_TRUE(near(col(out, 2), col(pair, 2), 0.0));
    }
    // five inputs: polarity 1
    const Array xf(0.0), n(0.0), none;
    EXPECT_TRUE(near(mlfMultixover(&Xov, &xf, &none, &none, &n, nullptr), pair, 0.0));
}

TEST_F(Multixover, LinearPhaseDriversSumToADelayForThreeAndFourWays)
{
    struct Case
    {
        std::vector<double> points;
        std::vector<int> taps;
        double tolerance;
    };
    // four ways: driver 4 may take the delay of H2 alone where that changes the sum by little
    const std::vector<Case> cases{{{0.1, 0.4}, {81, 41}, 1e-12},
                                  {{0.05, 0.2, 0.6}, {161, 81, 21}, 1e-4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.points.size() + 1);
        std::vector<Array> sections;
        Array delay = zeros(1, 0);
        int total = 0;
        for (std::size_t k = 0; k < c.points.size(); ++k) {
            sections.push_back(linearPair(c.points[k], c.taps[k]));
            const double d = (c.taps[k] - 1) / 2;
            delay = horzcat(delay, row({d, d}));
            total += static_cast<int>(d);
        }
        std::vector<const char*> t(2 * c.points.size(), "lin");
        const Array P = ones(1, static_cast<int>(c.points.size()));
        const Array N = repmat(Array(4096.0), Array(1.0), Array(double(c.points.size() + 1)));
        const Array out = multixover(cellOf(sections), types(t), delay, N, &P);
        ASSERT_EQ(out.cols(), static_cast<int>(c.points.size()) + 1);
        const Array s = sum(out, 2);
        EXPECT_TRUE(near(s(span(1, total + 1)), delta(total + 1, total), c.tolerance));
        EXPECT_TRUE(near(s(span(total + 2, end)), zeros(s.numel() - total - 1, 1), c.tolerance));
    }
}

TEST_F(Multixover, ThreeWayDecisionSetsThePolarityOfTheLowestDriver)
{
    // sections whose sum functions are flat: the decision picks convolution for a long,
    // significant second low-pass and the delay alone when a method is "none"
    const Array a = linearPair(0.1, 81), b = linearPair(0.4, 41);
    const Array Xov = cellOf({a, b});
    const Array delay = row({40, 40, 20, 20});
    const Array P = row({-1, 1});
    const Array convolved =
        multixover(Xov, types({"lin", "lin", "lin", "lin"}), delay, Array(4096.0), &P);
    const Array delayed =
        multixover(Xov, types({"lin", "lin", "none", "lin"}), delay, Array(4096.0), &P);
    // decision 1: driver 1 = P * (L2 * L1) without Pol(1); decision 0: P * Pol(1) * L1 delayed
    const Array L2L1 = conv(col(b, 1), col(a, 1));
    EXPECT_TRUE(near(col(convolved, 1)(span(1, 81)), L2L1(span(1, 81)) * Array(-1.0), 1e-12));
    const Array L1d = vertcat(zeros(20, 1), col(a, 1));
    EXPECT_TRUE(near(col(delayed, 1)(span(1, 101)), L1d, 1e-12));
}

TEST_F(Multixover, DelayOnlyDriversTakeTheDelayOfTheirOwnSection)
{
    // Flat sum functions, so the low- and high-pass delays of a crossover may differ; a
    // method "none" makes the decision the delay alone.
    for (const auto& [lowDelay, highDelay] : {std::pair{20, 27}, std::pair{27, 20}}) {
        SCOPED_TRACE(testing::Message() << "second crossover " << lowDelay << "/" << highDelay);
        const Array P = row({1, 1});
        // Three ways: driver 1 is L1 after the delay of L2, Delay(3).
        const Array a = linearPair(0.1, 81), b = linearPair(0.4, 41);
        const Array three =
            multixover(cellOf({a, b}), types({"lin", "lin", "none", "lin"}),
                       row({40, 40, double(lowDelay), double(highDelay)}), Array(4096.0), &P);
        const Array L1d = vertcat(zeros(lowDelay, 1), col(a, 1));
        EXPECT_TRUE(near(col(three, 1)(span(1, L1d.numel())), L1d, 1e-12));

        // Four ways: driver 4 is H3 after the delay of H2, Delay(4), and after the sum
        // function of the first crossover (a delay of 80).
        const Array c = linearPair(0.05, 161), d = linearPair(0.2, 81), e = linearPair(0.6, 21);
        const Array P3 = row({1, 1, 1});
        const Array four =
            multixover(cellOf({c, d, e}), types({"lin", "lin", "lin", "none", "lin", "lin"}),
                       row({80, 80, double(lowDelay), double(highDelay), 10, 10}),
                       repmat(Array(4096.0), Array(1.0), Array(4.0)), &P3);
        ASSERT_EQ(four.cols(), 4);
        const Array H3d = vertcat(zeros(80 + highDelay, 1), col(e, 2));
        EXPECT_TRUE(near(col(four, 4)(span(1, H3d.numel())), H3d, 1e-10));
    }
}

TEST_F(Multixover, NonFlatSumsNeedEqualDelays)
{
    // two sections that do not sum to a delay: the sum function becomes the pair's delay
    Array a = linearPair(0.1, 21), b = linearPair(0.4, 21);
    a(11, 2) = 0.2;
    const Array Xov = cellOf({a, b});
    const Array P = row({1, 1});
    EXPECT_EQ(errorOf([&] {
                  multixover(Xov, types({"lin", "lin", "lin", "lin"}), row({10, 9, 10, 10}),
                             Array(64.0), &P);
              }).message(),
              "invalid delay inputs");
    EXPECT_NO_THROW(multixover(Xov, types({"lin", "lin", "lin", "lin"}), row({10, 10, 10, 10}),
                               Array(64.0), &P));
    // a flat sum keeps its place whatever the delays
    const Array flat = cellOf({linearPair(0.1, 21), b});
    EXPECT_NO_THROW(multixover(flat, types({"lin", "lin", "lin", "lin"}), row({10, 3, 10, 10}),
                               Array(64.0), &P));
}

TEST_F(Multixover, ErrorTexts)
{
    const Array pair = linearPair(0.3, 11);
    const Array Xov = cellOf({pair});
    const Array P(1.0);
    EXPECT_EQ(errorOf([&] { multixover(pair, Array(), Array(), Array(0.0), &P); }).message(),
              "Xovers should be passed in a cell");
    for (const Array& N : {Array(1.0), row({0, 1}), Array(-2.0)})
        EXPECT_EQ(errorOf([&] { multixover(Xov, Array(), Array(), N, &P); }).message(),
                  "Invalid N values");
    EXPECT_NO_THROW(multixover(Xov, Array(), Array(), row({0, 2}), &P));
    const Array P2 = row({1, 1});
    EXPECT_EQ(errorOf([&] { multixover(Xov, Array(), Array(), Array(0.0), &P2); }).message(),
              "Pol should be the same length as the number of xovers");
    const Array a(1.0);
    const Array* in[] = {&a, &a, &a, &a, &a, &a, &a};
    Results out(2);
    EXPECT_EQ(errorOf([&] { mlxMultixover(2, out.data(), 1, in); }).message(),
              "Run-time Error: File: multixover Line: 1 Column: 1 The function \"multixover\" "
              "was called with more than the declared number of outputs (1).");
    EXPECT_EQ(errorOf([&] { mlxMultixover(1, out.data(), 7, in); }).message(),
              "Run-time Error: File: multixover Line: 1 Column: 1 The function \"multixover\" "
              "was called with more than the declared number of inputs (6).");
}

} // namespace
