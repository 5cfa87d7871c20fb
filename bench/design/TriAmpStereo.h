#pragma once

// Measurements of a three-way stereo speaker at 48 kHz, made up in place of the measurement
// engine's: per driver a direct part and a decaying resonance inside its band, after the
// acoustic delay, and a floor reflection 6 ms later.
#include <cmath>
#include <vector>

namespace triamp {

constexpr double kRate = 48000;
constexpr int kWays = 3, kSpeakers = 2, kSamples = 4096;

inline void AddDriver(std::vector<double>& x, int delay, double f, double r, double gain)
{
    const double theta = 2 * M_PI * f / kRate;
    for (int n = 0; n + delay < kSamples; ++n) {
        const double v = gain * ((n == 0 ? 0.5 : 0.0) + std::pow(r, n) * std::cos(theta * n));
        x[static_cast<std::size_t>(n + delay)] += v;
        if (n + delay + 288 < kSamples)
            x[static_cast<std::size_t>(n + delay + 288)] += 0.3 * v;
    }
}

// Column-major kSamples x kWays: woofer, mid, tweeter.
inline std::vector<double> Speaker(int s)
{
    std::vector<double> x(static_cast<std::size_t>(kSamples * kWays), 0.0);
    std::vector<double> column(static_cast<std::size_t>(kSamples));
    const int onset = 262 + 5 * s;
    const struct
    {
        int delay;
        double f, r, gain;
    } drivers[kWays] = {{onset + 2, 90.0 + 10 * s, 0.997, 0.05},
                        {onset + 1, 1100.0 - 50 * s, 0.985, 0.3},
                        {onset, 7000.0 + 300 * s, 0.8, 0.8}};
    for (int j = 0; j < kWays; ++j) {
        std::fill(column.begin(), column.end(), 0.0);
        AddDriver(column, drivers[j].delay, drivers[j].f, drivers[j].r, drivers[j].gain);
        std::copy(column.begin(), column.end(), x.begin() + j * kSamples);
    }
    return x;
}

} // namespace triamp
