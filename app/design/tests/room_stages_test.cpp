// The room correction's numerical steps against hand-worked values: the window and the power
// average of a position whose spectrum is known in closed form, the mid-band level, the
// equaliser fitted to one known mode (and what applying it the wrong way round does), and the
// FIR filter of the bands against the bands themselves.
#include "design/RoomStages.h"

#include "shell/NumericLock.h"

#include <numrt/Numrt.h>

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>

namespace {

using numrt::Array;
using namespace room_stages;

constexpr double kRate = 48000;
constexpr double pi = std::numbers::pi;

Array Matrix(int rows, const std::vector<std::vector<std::pair<int, double>>>& columns)
{
    Array x = numrt::zeros(Array(rows), Array(static_cast<double>(columns.size())));
    double* d = x.mutableRealData();
    for (std::size_t c = 0; c < columns.size(); ++c)
        for (const auto& [at, gain] : columns[c])
            d[c * static_cast<std::size_t>(rows) + static_cast<std::size_t>(at)] += gain;
    return x;
}

// The dB response, in closed form, of the bilinear bell of peak gain G (linear) and bandwidth
// w0 / Q, with half its gain in dB at the band edges.
double BellDb(double hz, double centre, double q, double gainDb, double rate)
{
    const double G = std::pow(10.0, gainDb / 20.0), w0 = 2 * pi * centre / rate;
    const double beta = std::tan(w0 / (2 * q)) / std::sqrt(G);
    const double b0 = (1 + G * beta) / (1 + beta), b1 = -2 * std::cos(w0) / (1 + beta);
    const double b2 = (1 - G * beta) / (1 + beta), a1 = b1, a2 = (1 - beta) / (1 + beta);
    const std::complex<double> z = std::polar(1.0, -2 * pi * hz / rate);
    return 20 * std::log10(std::abs((b0 + b1 * z + b2 * z * z) / (1.0 + a1 * z + a2 * z * z)));
}

// An average of `rows` bins at k rate / (2 rows): flat at `level` with one bell on it.
Array AverageWithMode(int rows, double level, double centre, double q, double gainDb)
{
    std::vector<double> db(static_cast<std::size_t>(rows));
    for (int k = 1; k <= rows; ++k)
        db[static_cast<std::size_t>(k - 1)] =
            level + (gainDb != 0 ? BellDb(k * kRate / (2.0 * rows), centre, q, gainDb, kRate) : 0);
    return numrt::column(db);
}

double RmsDeviation(const std::vector<double>& db, double target)
{
    double sum = 0;
    for (double v : db)
        sum += (v - target) * (v - target);
    return std::sqrt(sum / static_cast<double>(db.size()));
}

std::vector<double> Grid(double low, double high, int points)
{
    std::vector<double> hz;
    for (int i = 0; i < points; ++i)
        hz.push_back(low * std::pow(high / low, i / (points - 1.0)));
    return hz;
}

class RoomStages : public testing::Test
{
protected:
    CNumericLockScope numeric;
    IRindleCalls& calls = GetRindleCalls();
};

TEST(RoomWidths, BandEdgeRatioAndQ)
{
    // Q 2/3 is a band of two octaves (alpha 2); Q 0.5 has alpha 1 + sqrt(2).
    EXPECT_NEAR(AlphaOfQ(2.0 / 3.0), 2.0, 1e-12);
    EXPECT_NEAR(AlphaOfQ(0.5), 1.0 + std::sqrt(2.0), 1e-12);
    for (double q : {0.3, 0.5, 1.0, 3.3, 17.0}) {
        EXPECT_GT(AlphaOfQ(q), 1.0);
        EXPECT_NEAR(QOfAlpha(AlphaOfQ(q)), q, 1e-9 * q);
    }
}

TEST_F(RoomStages, TheWindowKeepsTenMillisecondsAndFadesToNothingAt200)
{
    const int rows = 12000;
    Array x = numrt::ones(Array(rows), Array(1.0));
    const Array w = WindowResponse(x, kRate);
    // 1 + trunc(10 fs / 1000) = 481 and 1 + trunc(200 fs / 1000) = 9601 (1-based).
    ASSERT_EQ(w.rows(), 9601);
    EXPECT_EQ(w.value(481), 1.0);
    EXPECT_NEAR(w.value(481 + 4560), 0.5, 1e-12) << "half-way through the fade";
    EXPECT_NEAR(w.value(9601), 0.0, 1e-12);
    EXPECT_LT(w.value(9000), w.value(8000));
}

// One position of two measurements: a direct sound, and the same with a reflection of gain a
// after d samples; the first also has an echo at 300 ms that the window must drop. Unsmoothed,
// the power average is (2 + a^2 + 2 a cos(2 pi f d / fs)) times a constant.
TEST_F(RoomStages, TheAverageOfAPositionIsItsPowerMeanInsideTheWindow)
{
    const double a = 0.5;
    const int d = 240, at = 100;
    const Array x = Matrix(16000, {{{at, 1.0}, {at + 14400, 1.0}}, {{at, 1.0}, {at + d, a}}});
    const Array average = RoomAverage(calls, {x}, {1.0}, kRate, 0.0);
    ASSERT_EQ(average.rows(), 16384) << "the grid of the 9601 windowed samples";
    const int n = average.rows();
    auto expected = [&](int k) {
        return 10 * std::log10(2 + a * a + 2 * a * std::cos(2 * pi * k * d / (2.0 * n)));
    };
    const int reference = 10;
    double worst = 0;
    for (int k = 14; k < 1400; k += 7) // 20 Hz to 2 kHz
        worst = std::max(worst, std::fabs((average.value(k) - average.value(reference)) -
                                          (expected(k) - expected(reference))));
    EXPECT_LT(worst, 1e-6);
}

TEST_F(RoomStages, TheAverageIsSmoothedAtTheRoomsLevelAndWeighted)
{
    const Array plain = Matrix(9601, {{{100, 1.0}, {340, 0.9}}});
    const Array flat = Matrix(9601, {{{100, 1.0}}});
    const Array raw = RoomAverage(calls, {plain}, {1.0}, kRate, 0.0);
    const Array smoothed = RoomAverage(calls, {plain}, {1.0}, kRate, 1.0);
    // The comb of the reflection (notches 200 Hz apart) is mostly gone above 2 kHz, where the
    // smoothing spans a fifth of the frequency.
    double rawRange = 0, smoothRange = 0, lo = 1e9, hi = -1e9, slo = 1e9, shi = -1e9;
    for (int k = 1400; k < 2800; ++k) {
        lo = std::min(lo, raw.value(k));
        hi = std::max(hi, raw.value(k));
        slo = std::min(slo, smoothed.value(k));
        shi = std::max(shi, smoothed.value(k));
    }
    rawRange = hi - lo;
    smoothRange = shi - slo;
    EXPECT_GT(rawRange, 20.0);
    EXPECT_LT(smoothRange, 3.0);
    // A weight of 0 leaves a position out: only the flat one's shape is left (the common level
    // still counts both).
    const Array weighted = RoomAverage(calls, {flat, plain}, {1.0, 0.0}, kRate, 0.0);
    const Array both = RoomAverage(calls, {flat, plain}, {1.0, 1.0}, kRate, 0.0);
    double spread = 0, bothSpread = 0;
    for (int k = 20; k < 2000; k += 97) {
        spread = std::max(spread, std::fabs(weighted.value(k) - weighted.value(20)));
        bothSpread = std::max(bothSpread, std::fabs(both.value(k) - both.value(20)));
    }
    EXPECT_LT(spread, 1e-6);
    EXPECT_GT(bothSpread, 1.0);
}

TEST_F(RoomStages, TheMidBandLevelIgnoresTheModes)
{
    const Array average = AverageWithMode(16384, -3.0, 50.0, 4.0, 8.0);
    EXPECT_NEAR(MidBandLevel(average, kRate), -3.0, 0.05);
    EXPECT_NEAR(AverageAt(average, kRate, 50.0), 5.0, 0.1) << "the bell's peak, between bins";
}

// One mode of +8 dB at 50 Hz (Q 4) on a flat response: the fitted bands cut it, and the
// corrected response is far flatter over the equaliser's range. The same bands with their gains
// turned round double the mode instead.
TEST_F(RoomStages, TheFittedEqualiserCancelsAKnownMode)
{
    const double level = -3.0;
    const Array average = AverageWithMode(16384, level, 50.0, 4.0, 8.0);
    const EqBands bands = FitEqualiser(calls, average, kRate, 7);
    ASSERT_EQ(bands.Count(), 7);
    // Evenly spaced in log frequency strictly inside 20 .. 300 Hz, each with the Q of that
    // spacing: alpha = sqrt((300 / 20)^(1/8)).
    const double ratio = std::pow(15.0, 1.0 / 8.0), alpha = std::sqrt(ratio);
    for (int k = 0; k < 7; ++k) {
        EXPECT_NEAR(bands.frequency[static_cast<std::size_t>(k)], 20.0 * std::pow(ratio, k + 1),
                    1e-6);
        EXPECT_NEAR(bands.q[static_cast<std::size_t>(k)], alpha / (alpha * alpha - 1), 1e-9);
        EXPECT_LE(bands.gain[static_cast<std::size_t>(k)], 0.9 * kMaxBoostDb - 1 + 1e-12);
        EXPECT_GE(bands.gain[static_cast<std::size_t>(k)], -(0.9 * kMaxCutDb - 1) - 1e-12);
    }
    const std::vector<double> hz = Grid(kEqLowHz, kEqHighHz, 200);
    const std::vector<double> eq = BandsResponse(calls, bands, hz, kRate);
    std::vector<double> before, after, wrongWay;
    for (std::size_t j = 0; j < hz.size(); ++j) {
        const double room = AverageAt(average, kRate, hz[j]);
        before.push_back(room);
        after.push_back(room + eq[j]);
        wrongWay.push_back(room - eq[j]);
    }
    const double rmsBefore = RmsDeviation(before, level), rmsAfter = RmsDeviation(after, level);
    EXPECT_GT(rmsBefore, 2.0);
    EXPECT_LT(rmsAfter, 0.5 * rmsBefore);
    EXPECT_GT(RmsDeviation(wrongWay, level), 1.5 * rmsBefore);
    EXPECT_LT(std::fabs(after[static_cast<std::size_t>(0)] - level), 1.5);

    // A flat room needs no equaliser.
    const EqBands none = FitEqualiser(calls, AverageWithMode(16384, 2.0, 50, 4, 0), kRate, 3);
    for (double g : none.gain)
        EXPECT_NEAR(g, 0.0, 1e-6);
}

TEST_F(RoomStages, TheCorrectionFilterIsTheBandsInFirForm)
{
    EqBands bands;
    bands.frequency = {27.0, 60.0, 150.0};
    bands.q = {3.0, 0.5, 2.0};
    bands.gain = {-6.0, 3.0, -4.0};
    const Array h = CorrectionFilter(calls, bands, kRate, kCorrectionTaps);
    ASSERT_EQ(h.rows(), kCorrectionTaps);
    ASSERT_EQ(h.cols(), 1);
    const std::vector<double> hz = Grid(25.0, 2000.0, 60);
    const std::vector<double> iir = BandsResponse(calls, bands, hz, kRate);
    for (std::size_t j = 0; j < hz.size(); ++j) {
        std::complex<double> H = 0;
        const double w = 2 * pi * hz[j] / kRate;
        for (int n = 0; n < h.rows(); ++n)
            H += h.value(n + 1) * std::polar(1.0, -w * n);
        EXPECT_NEAR(20 * std::log10(std::abs(H)), iir[j], 0.25) << hz[j] << " Hz";
    }
    // Hand value: at a band's centre its own gain, the others' skirts added.
    EXPECT_NEAR(iir[0],
                BellDb(hz[0], 27, 3, -6, kRate) + BellDb(hz[0], 60, 0.5, 3, kRate) +
                    BellDb(hz[0], 150, 2, -4, kRate),
                1e-9);
}

} // namespace
