#pragma once

// The figures by which a room's correction is judged: each position's power response in the
// average's window (1/6-octave smoothed), its RMS deviation in dB over 20-300 Hz from its level
// over 200 Hz - 2 kHz, and the same for the power average of the positions. A position is a
// matrix of impulse responses at 48 kHz, one column per speaker measured.
#include "arraymath/MklArray.h"
#include "devsim/SpeakerRoom.h"
#include "shell/NumericLock.h"

#include <numrt/Numrt.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

namespace room_figures {

inline constexpr int kRate = 48000;

// The position's power spectrum in the window the average takes (as measured to 10 ms, a
// half-cosine fade to 200 ms), at `hz` over a 1/6-octave band.
class SmoothedLevel
{
public:
    explicit SmoothedLevel(const CMklArray& position)
    {
        CNumericLockScope numeric;
        const double pi = std::numbers::pi;
        const int fade = 1 + kRate * 10 / 1000, end = 1 + kRate * 200 / 1000;
        const int samples = position.Size(1);
        m_power.assign(kFft / 2, 0.0);
        for (int c = 1; c <= position.Size(2); ++c) {
            std::vector<double> x(static_cast<std::size_t>(end), 0.0);
            for (int i = 1; i <= end && i <= samples; ++i)
                x[static_cast<std::size_t>(i - 1)] =
                    position.GetAt(i, c).re *
                    (i <= fade ? 1.0 : 0.5 * (1 + std::cos(pi * (i - fade) / (end - fade))));
            const numrt::Array X = numrt::fft(numrt::column(x), numrt::Array(kFft));
            for (int k = 0; k < kFft / 2; ++k)
                m_power[static_cast<std::size_t>(k)] +=
                    std::norm(X.complexValue(k + 1)) / position.Size(2);
        }
    }
    double Power(double hz) const
    {
        const double bin = static_cast<double>(kRate) / kFft;
        const double lo = hz / std::pow(2.0, 1.0 / 12) / bin,
                     hi = hz * std::pow(2.0, 1.0 / 12) / bin;
        double sum = 0;
        int count = 0;
        for (int k = std::max(1, static_cast<int>(std::ceil(lo))); k <= hi && k < kFft / 2; ++k) {
            sum += m_power[static_cast<std::size_t>(k)];
            ++count;
        }
        return count ? sum / count : 0.0;
    }

private:
    static constexpr int kFft = 65536;
    std::vector<double> m_power;
};

inline std::vector<double> LogGrid(double low, double high, int points)
{
    std::vector<double> hz;
    for (int i = 0; i < points; ++i)
        hz.push_back(low * std::pow(high / low, i / (points - 1.0)));
    return hz;
}

// RMS deviation in dB over 20-300 Hz from the level over 200 Hz - 2 kHz of a power curve.
template <class Power> double Deviation(Power power)
{
    double mid = 0;
    const std::vector<double> midGrid = LogGrid(200, 2000, 64);
    for (double f : midGrid)
        mid += 10 * std::log10(power(f));
    mid /= static_cast<double>(midGrid.size());
    double sum = 0;
    const std::vector<double> grid = LogGrid(20, 300, 120);
    for (double f : grid) {
        const double d = 10 * std::log10(power(f)) - mid;
        sum += d * d;
    }
    return std::sqrt(sum / static_cast<double>(grid.size()));
}

struct Figures
{
    double average = 0;
    std::vector<double> positions;
};

inline Figures Measured(const std::vector<CMklArray>& positions)
{
    std::vector<SmoothedLevel> levels;
    for (const CMklArray& p : positions)
        levels.emplace_back(p);
    Figures f;
    f.average = Deviation([&](double hz) {
        double sum = 0;
        for (const auto& l : levels)
            sum += l.Power(hz);
        return sum / static_cast<double>(levels.size());
    });
    for (const auto& l : levels)
        f.positions.push_back(Deviation([&](double hz) { return l.Power(hz); }));
    return f;
}

// The position as the device plays it through its parametric equalisers: each column's
// spectrum over its own length times the bands' bells, as a recording of that length is.
inline CMklArray Equalised(const CMklArray& position, const std::vector<PeakingBand>& bands)
{
    CNumericLockScope numeric;
    const int n = position.Size(1), columns = position.Size(2);
    std::vector<std::complex<double>> gain(static_cast<std::size_t>(n), 1.0);
    for (int k = 0; k <= n / 2; ++k) {
        const double theta = 2.0 * std::numbers::pi * k / n;
        std::complex<double> g = 1.0;
        for (const PeakingBand& band : bands)
            g *= SpeakerRoom::Peaking(band, theta, kRate);
        if (2 * k == n)
            g = g.real();
        gain[static_cast<std::size_t>(k)] = g;
        if (k > 0 && 2 * k != n)
            gain[static_cast<std::size_t>(n - k)] = std::conj(g);
    }
    std::vector<double> out;
    for (int c = 1; c <= columns; ++c) {
        std::vector<double> x(static_cast<std::size_t>(n));
        for (int i = 1; i <= n; ++i)
            x[static_cast<std::size_t>(i - 1)] = position.GetAt(i, c).re;
        numrt::Array X = numrt::fft(numrt::column(x));
        double* im = X.mutableImagData();
        double* re = X.mutableRealData();
        for (std::size_t k = 0; k < gain.size(); ++k) {
            const std::complex<double> y = std::complex<double>(re[k], im[k]) * gain[k];
            re[k] = y.real();
            im[k] = y.imag();
        }
        const numrt::Array y = numrt::ifft(X);
        for (int i = 1; i <= n; ++i)
            out.push_back(y.complexValue(i).real());
    }
    return CMklArray(n, columns, out.data(), nullptr);
}

} // namespace room_figures
