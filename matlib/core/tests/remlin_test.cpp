// remlin through its entry points.

#include "ArrayChecks.h"
#include "LibraryFixture.h"

#include <cmath>

namespace {

using numrt::Array;
using numrt::column;
using numrt::matrix;
using numrt::row;

using Remlin = StartedLibrary;

Array ramp(int n, double scale = 1.0)
{
    Array x = numrt::zeros(n, 1.0);
    for (int k = 1; k <= n; ++k)
        x(k) = scale * (k - 1);
    return x;
}

TEST_F(Remlin, CountErrors)
{
    checkCounts({
        {"remlin", mlxRemlin, 3, 1, countMessage("remlin", "outputs", 2)},
        {"remlin", mlxRemlin, 2, 3, countMessage("remlin", "inputs", 2)},
        {"remlin", mlxRemlin, 2, 0, "Not enough input arguments."},
    });
}

// 0, 1, ..., 99: the first fit rises by 100; the refits leave -100/99 and then 100/99^2, so the
// line is removed after two refits and y(k) = -(k - 1)/99^3.
TEST_F(Remlin, ARampNeedsTwoRefits)
{
    const Array x = ramp(100);
    Array M;
    std::vector<std::string> warnings;
    Array y;
    warnings = warningsOf([&] { y = mlfRemlin(&M, &x, nullptr); });
    EXPECT_TRUE(warnings.empty());
    const double cube = 99.0 * 99.0 * 99.0;
    EXPECT_TRUE(sameArray(y, ramp(100, -1.0 / cube), 1e-12));
    EXPECT_NEAR(y.value(100), -1.0203e-4, 1e-8);
    EXPECT_NEAR(M.scalar(), -49.5 / cube, 1e-15);
}

TEST_F(Remlin, ASmallRiseIsCorrectedOnceWithoutRefit)
{
    // Rise 0.4 over N = 4 samples (0.1 a sample): one correction by linspace(0, -0.4, 4).
    const Array x = column({0, 0.1, 0.2, 0.3});
    Array M;
    const Array y = mlfRemlin(&M, &x, nullptr);
    const double step = 0.1 - 0.4 / 3.0;
    EXPECT_TRUE(sameArray(y, column({0, step, 2 * step, 3 * step}), 1e-14));
    EXPECT_NEAR(M.scalar(), 1.5 * step, 1e-15);
}

TEST_F(Remlin, ARowGivesARowAndTheSameMean)
{
    const Array x = ramp(100);
    Array Mc, Mr;
    const Array yc = mlfRemlin(&Mc, &x, nullptr);
    const Array xr = x.transpose();
    const Array yr = mlfRemlin(&Mr, &xr, nullptr);
    EXPECT_TRUE(sameArray(yr, yc.transpose()));
    EXPECT_TRUE(sameArray(Mr, Mc));
}

// The fit uses samples 10 to 50 only; the correction runs over all 100.
TEST_F(Remlin, ARangeFitsOnItsSamplesAndCorrectsAll)
{
    Array x = ramp(100);
    for (int k = 51; k <= 100; ++k)
        x(k) = 7.0; // outside the range: must not change the fit
    const Array R = row({10, 50});
    Array M;
    const Array y = mlfRemlin(&M, &x, &R);
    ASSERT_EQ(y.numel(), 100);
    // Inside the range the ramp (1 a sample) is cancelled up to the small residual rise.
    for (int k = 11; k <= 50; ++k)
        EXPECT_NEAR(y.value(k) - y.value(k - 1), 0.0, 1e-3) << k;
    double mean = 0.0;
    for (int k = 10; k <= 50; ++k)
        mean += y.value(k) / 41.0;
    EXPECT_NEAR(M.scalar(), mean, 1e-12);
    // Outside it the same line is taken away: the constant part falls along it.
    EXPECT_LT(y.value(100), y.value(51));
}

// [0; 1] over N = 2 flips sign at every refit and never settles: ten refits, one warning, and
// the tenth correction kept; the second response converges at once.
TEST_F(Remlin, NonConvergenceWarnsOnceAndKeepsTheOtherResponses)
{
    const Array x = matrix({{0, 0}, {1, 0.1}});
    Array M, y;
    const auto warnings = warningsOf([&] { y = mlfRemlin(&M, &x, nullptr); });
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0], "Failing to converge");
    EXPECT_TRUE(sameArray(y, matrix({{0, 0}, {-1, -0.1}}), 1e-14));
    EXPECT_TRUE(sameArray(M, row({-0.5, -0.05}), 1e-14));
}

// Two phase-like responses against tests/oracle/remlin.m, over all samples and over 20 to 180.
TEST_F(Remlin, AgainstOctave)
{
    static const auto data = readReference(SORVAN_TEST_DATA_DIR "/remlin.txt");
    Array x = numrt::zeros(200.0, 2.0);
    for (int k = 1; k <= 200; ++k) {
        x(k, 1) = -0.3 * k + 0.5 * std::sin(0.05 * k);
        x(k, 2) = 2 + 0.01 * std::pow(k, 1.5);
    }
    const Array whole = row({1, 200}), part = row({20, 180});
    const struct
    {
        const char* name;
        const Array* R;
    } cases[] = {{"remlin_full", nullptr}, {"remlin_full", &whole}, {"remlin_range", &part}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Array M;
        const Array y = mlfRemlin(&M, &x, c.R);
        EXPECT_TRUE(sameArray(y, data.at(std::string(c.name) + "_y"), 1e-12));
        EXPECT_TRUE(sameArray(M, data.at(std::string(c.name) + "_M"), 1e-12));
    }
}

TEST_F(Remlin, ARangeOutsideTheSamplesFails)
{
    const Array x = ramp(10), R = row({5, 11});
    EXPECT_EQ(messageOf([&] { mlfRemlin(nullptr, &x, &R); }), "Index exceeds matrix dimensions.");
}

} // namespace
