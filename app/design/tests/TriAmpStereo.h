#pragma once

// Measurements of a three-way stereo speaker at 48 kHz, made up in place of the measurement
// engine's: per driver a direct part and a decaying resonance, band-limited to the driver's own
// band (so that a driver given another driver's filter misses the target), after the acoustic
// delay, and a floor reflection 6 ms later. The drivers come in the program's order: woofer,
// tweeter, mid-range.
#include <cmath>
#include <vector>

namespace triamp {

constexpr double kRate = 48000;
constexpr int kWays = 3, kSpeakers = 2, kSamples = 4096;
constexpr int kWoofer = 0, kTweeter = 1, kMid = 2;

// A second-order Butterworth section (high-pass when `high`) at f Hz.
struct Section
{
    double f;
    bool high;
};

inline void Filter(std::vector<double>& x, const Section& s)
{
    const double w = 2 * M_PI * s.f / kRate, c = std::cos(w), alpha = std::sin(w) / std::sqrt(2.0);
    const double a0 = 1 + alpha;
    const double b0 = (s.high ? (1 + c) / 2 : (1 - c) / 2) / a0;
    const double b1 = (s.high ? -(1 + c) : 1 - c) / a0;
    const double b2 = b0, a1 = -2 * c / a0, a2 = (1 - alpha) / a0;
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    for (double& v : x) {
        const double y = b0 * v + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
        x2 = x1;
        x1 = v;
        y2 = y1;
        y1 = y;
        v = y;
    }
}

struct Driver
{
    int delay;
    double f, r, gain;
    std::vector<Section> band;
};

inline void AddDriver(std::vector<double>& x, const Driver& d)
{
    const double theta = 2 * M_PI * d.f / kRate;
    std::vector<double> v(static_cast<std::size_t>(kSamples - d.delay));
    for (std::size_t n = 0; n < v.size(); ++n)
        v[n] = d.gain * ((n == 0 ? 0.5 : 0.0) + std::pow(d.r, n) * std::cos(theta * n));
    for (const Section& s : d.band)
        Filter(v, s);
    for (std::size_t n = 0; n < v.size(); ++n) {
        const std::size_t at = n + static_cast<std::size_t>(d.delay);
        x[at] += v[n];
        if (at + 288 < x.size())
            x[at + 288] += 0.3 * v[n];
    }
}

// Speaker s's drivers: woofer up to 1.2 kHz, tweeter from 1.5 kHz (fourth order), mid-range
// 150 Hz to 6 kHz.
inline std::vector<Driver> Drivers(int s)
{
    const int onset = 262 + 5 * s;
    std::vector<Driver> d(kWays);
    d[kWoofer] = {onset + 2, 90.0 + 10 * s, 0.997, 0.05, {{1200, false}}};
    d[kTweeter] = {onset, 7000.0 + 300 * s, 0.8, 0.8, {{1500, true}, {1500, true}}};
    d[kMid] = {onset + 1, 1100.0 - 50 * s, 0.985, 0.3, {{150, true}, {6000, false}}};
    return d;
}

// Column-major kSamples x kWays in the program's order.
inline std::vector<double> Speaker(int s)
{
    std::vector<double> x(static_cast<std::size_t>(kSamples * kWays), 0.0);
    std::vector<double> column(static_cast<std::size_t>(kSamples));
    const std::vector<Driver> drivers = Drivers(s);
    for (int j = 0; j < kWays; ++j) {
        std::fill(column.begin(), column.end(), 0.0);
        AddDriver(column, drivers[static_cast<std::size_t>(j)]);
        std::copy(column.begin(), column.end(), x.begin() + j * kSamples);
    }
    return x;
}

} // namespace triamp
