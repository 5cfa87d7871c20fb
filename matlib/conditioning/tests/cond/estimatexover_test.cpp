// The crossover estimate: a planted crossover of a synthetic two-way speaker, Q and slope,
// one-way speakers, the sample-rate checks and regions outside the spectrum.

#include "ArrayChecks.h"
#include "LibraryFixture.h"

#include <numrt/Numrt.h>

#include <cmath>

using namespace numrt;

namespace {

// One second-order Butterworth section at fc (bilinear, pre-warped), low-pass or high-pass.
void butterworth2(double fc, double fs, bool highpass, Array& b, Array& a)
{
    const double K = std::tan(M_PI * fc / fs), norm = 1 + std::sqrt(2.0) * K + K * K;
    b = highpass ? row({1 / norm, -2 / norm, 1 / norm})
                 : row({K * K / norm, 2 * K * K / norm, K * K / norm});
    a = row({1, 2 * (K * K - 1) / norm, (1 - std::sqrt(2.0) * K + K * K) / norm});
}

// A two-way speaker with a fourth-order Linkwitz-Riley crossover at fc: the drivers' power
// spectra are equal at fc.
Array twoWay(double fc, double fs, int n = 2048)
{
    Array pulse = zeros(n, 1);
    pulse(50) = 1.0;
    Array x = zeros(n, 2);
    // A faint broadband floor, as every measurement has: the ideal filters' exact spectral
    // zeros would have no logarithm.
    Array floor = zeros(n, 1);
    for (int k = 50; k <= n; ++k)
        floor(k) = 1e-5 * std::exp(-(k - 50) / 100.0) * std::sin(1.7 * k + std::pow(k, 1.2));
    for (int d = 0; d < 2; ++d) {
        Array b, a;
        butterworth2(fc, fs, d == 1, b, a);
        x(all, d + 1) = filter(b, a, filter(b, a, pulse)) + floor;
    }
    return x;
}

struct Estimate
{
    Array XOV, Slope, Q, FExt;
};

Estimate estimate(const Array& x, double speakers, const Array& srate)
{
    Estimate e;
    const Array S(speakers);
    e.XOV = mlfEstimatexover(&e.Slope, &e.Q, &e.FExt, &x, &S, &srate);
    return e;
}

// Stand-ins: the autocorrelation as the full convolution of a column with its reverse (what
// xcorr gives for one input), and the extents the test chooses.
void autocorrelation(rindle::Call& call)
{
    const Array& x = call.input(1, "x");
    call.output(1) = conv(x, Array(x(span(end, -1, 1))));
}
Array chosenExtents;
void extentsOfTheTest(rindle::Call& call)
{
    call.output(1) = chosenExtents;
}

class Estimatexover : public StartedLibrary
{
};

// Real xcorr and fextents: the planted 2 kHz crossover is found within one FFT bin.
TEST_F(Estimatexover, FindsAPlantedCrossover)
{
    const double fs = 48000;
    const Estimate e = estimate(twoWay(2000, fs), 1, Array(fs));
    ASSERT_EQ(e.XOV.numel(), 1);
    // 1024 rows after conditioning, 2047 autocorrelation lags, a 2048-point transform.
    EXPECT_LE(std::abs(e.XOV.scalar() - 2000), fs / 2048);
    EXPECT_GT(e.Q.scalar(), 0);
    EXPECT_GT(e.Slope.scalar(), 0);
    ASSERT_EQ(e.FExt.numel(), 2);
    EXPECT_LT(e.FExt.value(1), 2000);
    EXPECT_GT(e.FExt.value(2), 2000);
}

TEST_F(Estimatexover, FindsAPlantedCrossoverOnTheDifferenceOfPowerSpectra)
{
    ScopedBody xcorr(rindle::FunctionId::xcorr, autocorrelation);
    const double fs = 48000;
    for (double fc : {2000.0, 800.0, 5000.0}) {
        SCOPED_TRACE(fc);
        const Estimate e = estimate(twoWay(fc, fs), 1, Array(fs));
        EXPECT_LE(std::abs(e.XOV.scalar() - fc), fs / 2048);
    }
    // Two speakers, one rate per speaker: the rows found are averaged.
    const Array both = horzcat(twoWay(2000, fs), twoWay(2000, fs));
    const Estimate e = estimate(both, 2, row({fs, fs}));
    EXPECT_LE(std::abs(e.XOV.scalar() - 2000), fs / 2048);
}

// At 40960 Hz the 2048-point grid has a bin at exactly 2000 Hz, the row where the power spectra
// meet; the crossover is put at the frequency of the next row, (i + nf_lo - 1) / N * SRATE =
// 2020 Hz. The overlap regions chosen give Q = 2, 1 and 0.5.
TEST_F(Estimatexover, QAndSlope)
{
    ScopedBody xcorr(rindle::FunctionId::xcorr, autocorrelation);
    ScopedBody fextents(rindle::FunctionId::fextents, extentsOfTheTest);
    const double fs = 40960;
    const Array x = twoWay(2000, fs);
    struct Case
    {
        double low, high, Q, slope;
    };
    for (const Case& c :
         {Case{1500, 2510, 2, 16.806}, Case{1000, 3020, 1, 8.6425}, Case{100, 4140, 0.5, 4.7186}}) {
        SCOPED_TRACE(c.Q);
        // Driver 1 reaches up to `high`, driver 2 down to `low`.
        chosenExtents = matrix({{20, c.low}, {c.high, 20000}});
        const Estimate e = estimate(x, 1, Array(fs));
        EXPECT_EQ(e.XOV.scalar(), 2020);
        EXPECT_NEAR(e.Q.scalar(), c.Q, 1e-12);
        EXPECT_NEAR(e.Slope.scalar(), c.slope, 5e-4);
        EXPECT_TRUE(sameArray(e.FExt, row({20, 20000})));
    }
    const double alpha = (1 + std::sqrt(5.0)) / 2;
    EXPECT_NEAR(alpha, 1.618034, 1e-6);
    EXPECT_NEAR((1 + std::sqrt(17.0)) / 4, 1.280776, 1e-6);
}

// Regions starting below the first bin or ending above the last have no rows to search.
TEST_F(Estimatexover, RegionOutsideTheSpectrum)
{
    ScopedBody xcorr(rindle::FunctionId::xcorr, autocorrelation);
    ScopedBody fextents(rindle::FunctionId::fextents, extentsOfTheTest);
    const double fs = 40960;
    const Array x = twoWay(2000, fs);
    for (const Array& extents :
         {matrix({{1, 5}, {10, 20000}}), matrix({{1, 2000}, {30000, 40000}})}) {
        chosenExtents = extents;
        EXPECT_EQ(messageOf([&] { estimate(x, 1, Array(fs)); }),
                  "Crossover region lies outside the frequency bins of the responses");
    }
}

TEST_F(Estimatexover, OneWaySpeakers)
{
    ScopedBody fextents(rindle::FunctionId::fextents, extentsOfTheTest);
    const Array x = twoWay(2000, 48000);
    chosenExtents = matrix({{100, 300}, {5000, 7000}});
    for (const Array& srate : {Array(48000.0), row({48000, 48000})}) {
        const Estimate e = estimate(x, 2, srate);
        EXPECT_EQ(e.XOV.rows(), 1);
        EXPECT_EQ(e.XOV.cols(), 0);
        EXPECT_EQ(e.Slope.cols(), 0);
        EXPECT_EQ(e.Q.cols(), 0);
        EXPECT_TRUE(sameArray(e.FExt, row({200, 6000})));
    }
}

TEST_F(Estimatexover, SampleRateMessages)
{
    const Array x = twoWay(2000, 48000);
    EXPECT_EQ(messageOf([&] {
                  estimate(x, 2, row({48000, 44100}));
              }),
              "Estimation of crossover freq for different sample rates not supported");
    EXPECT_EQ(messageOf([&] {
                  estimate(x, 2, row({48000, 48000, 48000}));
              }),
              "SRATE length must be same as number of speakers");
    const Array S(1.0);
    EXPECT_EQ(messageOf([&] { mlfEstimatexover(nullptr, nullptr, nullptr, &x, &S, nullptr); }),
              "Not enough input arguments.");
    // A bad speaker count is initpreprocess's to report.
    EXPECT_EQ(messageOf([&] { estimate(x, 1.5, Array(48000.0)); }), "SPEAKER should be an integer");
}

// Only the samples up to 600 after the latest peak are used.
TEST_F(Estimatexover, ResponsesAreCutAfterTheirPeaks)
{
    ScopedBody xcorr(rindle::FunctionId::xcorr, autocorrelation);
    const Array x = twoWay(2000, 48000, 2048);
    Array longer = vertcat(x, zeros(3000, 2));
    longer(4000, 1) = 1e-9; // beyond the cut: changes nothing
    const Estimate a = estimate(x, 1, Array(48000.0)), b = estimate(longer, 1, Array(48000.0));
    EXPECT_TRUE(sameArray(b.XOV, a.XOV));
    EXPECT_TRUE(sameArray(b.FExt, a.FExt));
}

} // namespace
