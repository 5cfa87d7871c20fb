/*
 * Computes a room correction from measured responses in stages. RoomAverage windows each position,
 * averages their smoothed power and returns decibels; FitEqualiser fits bands to the deviation of
 * that average from its mid-band level; CorrectionFilter turns the bands into one impulse
 * response. The heavy numerical steps go through IRindleCalls, and no state is kept between calls.
 * Average rows are evenly spaced in frequency, and AverageAt is the one place that maps hertz to
 * rows.
 */
#include "design/RoomStages.h"

#include <numrt/Numrt.h>

#include <algorithm>
#include <cmath>
#include <numbers>

using numrt::Array;

namespace room_stages {

namespace {

// EqSliders designs its bands on a 48 kHz basis and returns every Q with this offset added.
constexpr double kFitRate = 48000.0;
constexpr double kFitQOffset = 5.0;
constexpr double kFitMaxQ = 17.30993396381483;
// The fit's valid range ends where the response falls below -12 dB; a deviation is never
// filled by more than the derated boost anyway, so deeper dips are raised to just above it.
constexpr double kDeepestDipDb = -11.0;
// The fit's grid over kEqLowHz .. kEqHighHz.
constexpr double kGridStepHz = 0.5;

Array Column(const std::vector<double>& values)
{
    return values.empty() ? Array() : numrt::column(values);
}

std::vector<double> Values(const Array& a)
{
    std::vector<double> v(static_cast<std::size_t>(a.numel()));
    for (int k = 1; k <= a.numel(); ++k)
        v[static_cast<std::size_t>(k - 1)] = a.value(k);
    return v;
}

// Keeps fitted gains short of the nominal limit: 10 becomes 0.9 * 10 - 1 = 8. Limits below about
// 1.1 give 0, never a negative range.
double Derated(double limit)
{
    return std::max(0.9 * limit - 1.0, 0.0);
}

std::vector<double> FitGrid()
{
    std::vector<double> hz;
    // The tolerance keeps kEqHighHz itself in the grid despite rounding.
    for (double f = kEqLowHz; f <= kEqHighHz + 1e-9; f += kGridStepHz)
        hz.push_back(f);
    return hz;
}

} // namespace

// Positive root of a * a - a / q - 1 = 0, which makes QOfAlpha its inverse: q = 1 gives 1.618, and
// 1.618 / (1.618 * 1.618 - 1) is 1 again. q must be above 0.
double AlphaOfQ(double q)
{
    return (1.0 + std::sqrt(1.0 + 4.0 * q * q)) / (2.0 * q);
}

double QOfAlpha(double alpha)
{
    return alpha / (alpha * alpha - 1.0);
}

// Rows up to fade keep their full weight, then half a cosine falls to exactly 0 at row end, and
// later rows are dropped. A response shorter than end is not padded, so it may stop before the
// fade is complete.
Array WindowResponse(const Array& x, double rate)
{
    const int fade = 1 + static_cast<int>(std::trunc(kWindowFadeMs * rate / 1000.0));
    const int end = 1 + static_cast<int>(std::trunc(kWindowEndMs * rate / 1000.0));
    const int rows = std::min(x.rows(), end), cols = x.cols();
    Array out = numrt::zeros(Array(rows), Array(cols));
    double* o = out.mutableRealData();
    for (int c = 1; c <= cols; ++c)
        for (int n = 1; n <= rows; ++n) {
            double w = 1.0;
            if (n > fade)
                w = 0.5 * (1.0 + std::cos(std::numbers::pi * (n - fade) / (end - fade)));
            o[static_cast<std::size_t>(c - 1) * rows + (n - 1)] = w * x.value(n, c);
        }
    return out;
}

Array RoomAverage(IRindleCalls& calls, const std::vector<Array>& positions,
                  const std::vector<double>& weights, double rate, double level)
{
    if (positions.empty())
        return Array();
    const int count = static_cast<int>(positions.size());
    Array xin = numrt::cell(Array(1), Array(count));
    for (int k = 1; k <= count; ++k)
        xin.content(k) = WindowResponse(positions[static_cast<std::size_t>(k - 1)], rate);
    std::vector<double> w = weights;
    // Positions without a weight count as 1, and surplus weights are dropped.
    w.resize(positions.size(), 1.0);
    const Array prepared = calls.Call("InitRoomAvg", 3, {xin, Column(w), Array(rate)})[0];

    std::vector<double> total;
    double weightSum = 0;
    for (int k = 1; k <= count; ++k) {
        const Array& X = prepared.content(k);
        const int rows = X.rows(), cols = std::max(X.cols(), 1);
        std::vector<double> power(static_cast<std::size_t>(rows), 0.0);
        // Takes the mean power over the columns, so a position with more columns does not weigh
        // more than another.
        for (int c = 1; c <= X.cols(); ++c)
            for (int r = 1; r <= rows; ++r)
                power[static_cast<std::size_t>(r - 1)] += X.value(r, c) * X.value(r, c) / cols;
        const std::vector<double> smoothed =
            Values(calls.Call("smooth", 1, {Column(power), Array(level), Array(rate)})[0]);
        const double wk = w[static_cast<std::size_t>(k - 1)];
        total.resize(smoothed.size(), 0.0);
        for (std::size_t i = 0; i < smoothed.size() && i < total.size(); ++i)
            total[i] += wk * smoothed[i];
        weightSum += wk;
    }
    // The average is formed in power and converted to decibels last. The floor of 1e-20 limits
    // silence to -200 dB and keeps log10 away from 0.
    for (double& p : total)
        p = 10.0 * std::log10(std::max(weightSum > 0 ? p / weightSum : 0.0, 1e-20));
    return Column(total);
}

double AverageAt(const Array& averageDb, double rate, double hz)
{
    const int n = averageDb.numel();
    if (n == 0)
        return 0.0;
    // With n = 4 and a rate of 48000, 9000 Hz gives position 1.5, halfway between rows 1 and 2.
    // Frequencies outside the rows take the nearest end value, so below + 1 stays within n.
    const double position = hz * 2.0 * n / rate; // row k (1-based) holds k rate / (2 n)
    if (position <= 1.0)
        return averageDb.value(1);
    if (position >= n)
        return averageDb.value(n);
    const int below = static_cast<int>(std::floor(position));
    const double t = position - below;
    return (1.0 - t) * averageDb.value(below) + t * averageDb.value(below + 1);
}

double MidBandLevel(const Array& averageDb, double rate)
{
    constexpr int kPoints = 64;
    double sum = 0;
    for (int i = 0; i < kPoints; ++i) {
        // The points are spaced evenly on a logarithmic scale, so each octave of the mid band has
        // the same say in the level.
        const double hz =
            kMidBandLowHz * std::pow(kMidBandHighHz / kMidBandLowHz, i / (kPoints - 1.0));
        sum += AverageAt(averageDb, rate, hz);
    }
    return sum / kPoints;
}

std::vector<double> BandsResponse(IRindleCalls& calls, const EqBands& bands,
                                  const std::vector<double>& hz, double rate)
{
    std::vector<double> total(hz.size(), 0.0);
    if (hz.empty())
        return total;
    const Array f = Column(hz);
    for (int i = 0; i < bands.Count(); ++i) {
        const auto k = static_cast<std::size_t>(i);
        if (bands.gain[k] == 0.0)
            continue; // a flat band: 0 dB everywhere
        const std::vector<Array> ba = calls.Call(
            "PARAEQ", 2,
            {Array(bands.frequency[k] / (rate / 2.0)), Array(bands.q[k]), Array(bands.gain[k])});
        const Array h = calls.Call("freqz", 1, {ba[0], ba[1], f, Array(rate)})[0];
        // Bands in series multiply, so their decibel values add up.
        for (std::size_t j = 0; j < hz.size(); ++j)
            total[j] += 20.0 * std::log10(std::abs(h.complexValue(static_cast<int>(j) + 1)));
    }
    return total;
}

// Fits in passes, each working on what the bands so far leave over. The first pass fixes
// frequencies and Qs; later ones only add to the gains. stop is asked before each pass, so a stop
// at the very start returns no bands.
EqBands FitEqualiser(IRindleCalls& calls, const Array& averageDb, double rate, int points,
                     const std::function<bool()>& stop)
{
    EqBands bands;
    points = std::clamp(points, 1, kMaxEqPoints);
    const double target = MidBandLevel(averageDb, rate);
    const std::vector<double> hz = FitGrid();
    std::vector<double> deviation(hz.size());
    for (std::size_t j = 0; j < hz.size(); ++j)
        deviation[j] = AverageAt(averageDb, rate, hz[j]) - target;

    const double boost = Derated(kMaxBoostDb), cut = Derated(kMaxCutDb);
    const Array options("paraeq");
    std::vector<double> residual = deviation;
    for (int pass = 0; pass < kFitPasses && !(stop && stop()); ++pass) {
        std::vector<double> y = residual;
        for (double& v : y)
            v = std::max(v, kDeepestDipDb);
        const std::vector<Array> r =
            calls.Call("EqSliders", 3,
                       {Column(y), Array(points), Array(), Array(kEqLowHz), Array(kEqHighHz),
                        Array(kMaxBoostDb), Array(kMaxCutDb), options});
        const std::vector<double> gains = Values(r[0]);
        if (pass == 0) {
            bands.frequency = Values(r[1]);
            // The gains were fitted with the bands' own Q: the offset on the returned Q would
            // narrow every band below the one the fit assumed.
            for (double q : Values(r[2]))
                bands.q.push_back(q < kFitMaxQ ? q - kFitQOffset : q);
            bands.gain.assign(bands.frequency.size(), 0.0);
        }
        // The sum over all passes is limited, not each pass alone, so repeated fits cannot push a
        // band beyond the derated boost or cut.
        for (std::size_t k = 0; k < bands.gain.size() && k < gains.size(); ++k)
            bands.gain[k] = std::clamp(bands.gain[k] + gains[k], -cut, boost);
        // The response is taken at the fit's own 48 kHz basis even when rate differs, so that the
        // residual matches what the next pass assumes.
        const std::vector<double> eq = BandsResponse(calls, bands, hz, kFitRate);
        for (std::size_t j = 0; j < hz.size(); ++j)
            residual[j] = deviation[j] + eq[j];
    }
    return bands;
}

Array CorrectionFilter(IRindleCalls& calls, const EqBands& bands, double rate, int taps)
{
    // Without bands the filter is a unit impulse, which passes sound unchanged. taps must be at
    // least 1.
    if (bands.Count() == 0) {
        std::vector<double> unit(static_cast<std::size_t>(taps), 0.0);
        unit[0] = 1.0;
        return Column(unit);
    }
    std::vector<double> fc;
    for (double f : bands.frequency)
        fc.push_back(f / (rate / 2.0));
    const Array h =
        calls.Call("PARAEQ", 2, {Column(fc), Column(bands.q), Column(bands.gain), Array(taps)})[0];
    return Column(Values(h));
}

} // namespace room_stages
