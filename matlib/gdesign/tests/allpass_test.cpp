// sallpass and aphoffset: Octave data of tests/oracle/sallpass.m, the all-pass properties
// (|B/A| = 1, a stable denominator, the group delay following the target) and the closed forms
// of the phase offset.

#include "ArrayChecks.h"
#include "LibraryFixture.h"

#include <cmath>
#include <complex>
#include <memory>

namespace {

using namespace numrt;

Array ref(const std::string& name)
{
    static const auto data = readReference(SORVAN_TEST_DATA_DIR "/sallpass.txt");
    const auto it = data.find(name);
    EXPECT_NE(it, data.end()) << name;
    return it == data.end() ? Array() : it->second;
}

// The targets of the oracle script: K = 65 bins from 0 to half the sample rate.
Array smoothTarget(int K = 65)
{
    Array T = zeros(K, 1);
    for (int k = 0; k < K; ++k) {
        const double f = static_cast<double>(k) / (K - 1);
        T(k + 1) = 20 + 6 * std::cos(M_PI * f) + 3 * std::exp(-std::pow((f - 0.3) / 0.1, 2));
    }
    return T;
}

Array secondTarget()
{
    Array T = zeros(65, 1);
    for (int k = 0; k < 65; ++k) {
        const double f = k / 64.0;
        T(k + 1) = 12 - 4 * f * f;
    }
    return T;
}

std::complex<double> polyAt(const Array& p, int column, double w)
{
    std::complex<double> s = 0;
    for (int n = 1; n <= p.rows(); ++n)
        s += p.value(n, column) * std::polar(1.0, -w * (n - 1));
    return s;
}

using Sallpass = StartedLibrary;

TEST_F(Sallpass, AgainstOctave)
{
    const Array T = horzcat(smoothTarget(), secondTarget()), L(24.0);
    Array a;
    const Array b = mlfSallpass(&a, nullptr, &T, &L);
    EXPECT_TRUE(sameArray(b, ref("two_b"), 1e-8));
    EXPECT_TRUE(sameArray(a, ref("two_a"), 1e-8));
    // A row target is one column; L omitted is K.
    const Array row = smoothTarget().transpose();
    const Array b1 = mlfSallpass(&a, nullptr, &row, nullptr);
    EXPECT_TRUE(sameArray(b1, ref("row_default_b"), 1e-10));
    EXPECT_TRUE(sameArray(a, ref("row_default_a"), 1e-10));
    EXPECT_EQ(a.rows(), 65);
}

TEST_F(Sallpass, StableAllPassFollowingTheTarget)
{
    const Array T = horzcat(smoothTarget(), secondTarget()), L(40.0);
    Array a;
    const Array b = mlfSallpass(&a, nullptr, &T, &L);
    ASSERT_EQ(b.rows(), 40);
    for (int m = 1; m <= 2; ++m) {
        SCOPED_TRACE(m);
        EXPECT_EQ(a.value(1, m), 1.0);
        for (int n = 1; n <= 40; ++n)
            EXPECT_EQ(b.value(n, m), a.value(41 - n, m));
        const Array am = a(span(1, 40), m);
        EXPECT_TRUE(isTrue(mlfStable(&am)));
        for (int k = 0; k < 256; ++k) {
            const double w = M_PI * k / 256.0;
            EXPECT_NEAR(std::abs(polyAt(b, m, w) / polyAt(a, m, w)), 1.0, 1e-12);
        }
        // About its mean the all-pass delay follows the target.
        const Array bm = b(span(1, 40), m), n(64.0);
        const Array gd = mlfGrpdelay(nullptr, &bm, &am, &n, nullptr, nullptr);
        const Array target = T(span(1, 64), m);
        const Array varGd = gd - mean(gd), varT = target - mean(target);
        EXPECT_LT(max(abs(varGd - varT)).scalar(), 1e-2 * max(abs(varT)).scalar());
    }
}

TEST_F(Sallpass, ErrorsWarningsAndResultCounts)
{
    const Array T = smoothTarget(9), half(2.5), big(12.0), one(1.0);
    EXPECT_EQ(messageOf([&] { mlfSallpass(nullptr, nullptr, &T, &half); }),
              "Length should be an integer");
    Array a;
    Array b;
    const auto warnings = warningsOf([&] { b = mlfSallpass(&a, nullptr, &T, &one); });
    EXPECT_TRUE(warnings.empty());
    // A target shorter than L: warned, still designed (here beyond the lags: levinson refuses).
    const Array seven(7.0);
    const Array T5 = smoothTarget(5);
    const auto shortWarnings =
        warningsOf([&] { b = mlfSallpass(&a, nullptr, &T5, &seven); });
    ASSERT_FALSE(shortWarnings.empty());
    EXPECT_NE(shortWarnings[0].find(
                  "Algorithm doesn't really handle the length of the GD being less than the order"),
              std::string::npos);
    EXPECT_EQ(b.rows(), 7);
    EXPECT_EQ(a.value(1), 1.0);
    // Three results asked for: none assigned.
    Array third;
    warningsOf([&] { b = mlfSallpass(&a, &third, &T, &one); });
    EXPECT_TRUE(b.isEmpty());
    checkCounts({
        {"sallpass", mlxSallpass, 4, 1, countMessage("sallpass", "outputs", 3)},
        {"sallpass", mlxSallpass, 1, 3, countMessage("sallpass", "inputs", 2)},
        {"aphoffset", mlxAphoffset, 2, 2, countMessage("aphoffset", "outputs", 1)},
        {"aphoffset", mlxAphoffset, 1, 3, countMessage("aphoffset", "inputs", 2)},
    });
    EXPECT_FALSE(messageOf([] { callMlx(mlxAphoffset, 1, {Array(1.0)}); }).empty());
    EXPECT_FALSE(messageOf([] { callMlx(mlxSallpass, 1, {}); }).empty());
    (void)big;
}

using Aphoffset = StartedLibrary;

TEST_F(Aphoffset, ClosedForms)
{
    const int K = 64;
    const Array NR = row({20, 40, 60});
    // A pure delay leaves no offset at the first bin of the phase.
    EXPECT_EQ(mlfAphoffset(&*std::make_unique<Array>(ones(Array(double(K)), Array(1.0)) * 7.0),
                           &*std::make_unique<Array>(row({1, 30, 64}))).scalar(),
              0.0);
    // A delay g over bins 1 .. j-1 and none from j on: the phase is constant over a range
    // beyond j, -pi g (j - 1) / K, which is the offset (mod 2 pi).
    const struct
    {
        double g;
        int j;
    } cases[] = {{3.0, 10}, {-5.0, 12}, {40.0, 18}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.g);
        Array GD = zeros(K, 1);
        GD(span(1, c.j - 1)) = c.g;
        const double C = -M_PI * c.g * (c.j - 1) / K;
        const double expected = C - 2 * M_PI * std::floor(C / (2 * M_PI));
        const Array phi = mlfAphoffset(&GD, &NR);
        EXPECT_NEAR(phi.scalar(), expected, 1e-10);
        const Array GDrow = GD.transpose();
        EXPECT_EQ(mlfAphoffset(&GDrow, &NR).scalar(), phi.scalar());
    }
    // Always in [0, 2 pi).
    for (int s = 1; s <= 20; ++s) {
        Array GD = zeros(K, 1);
        for (int k = 1; k <= K; ++k)
            GD(k) = 10 + s * std::sin(0.1 * k * s);
        const double phi = mlfAphoffset(&GD, &NR).scalar();
        EXPECT_GE(phi, 0.0);
        EXPECT_LT(phi, 2 * M_PI);
    }
}

} // namespace
