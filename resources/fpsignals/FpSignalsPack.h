#pragma once

// The program's forty built-in test signals and the pack file they are written into.
//
// Families, each at 48 kHz and at 96 kHz, five lengths each: 16384, 32768, 65536, 131072 and
// 262144 samples (32-bit floats):
//   sweep         exponential sine sweep from f1 = 10 Hz to f2 = fs / 2, amplitude 0.5:
//                 x(n) = 0.5 w(n) sin(2 pi f1 T / L (exp(L t / T) - 1)), t = n / fs,
//                 T = N / fs, L = ln(f2 / f1);
//   linear sweep  x(n) = 0.5 w(n) sin(2 pi f2 t^2 / (2 T)), from 0 to f2 = fs / 2;
//   white noise   uniform in [-0.5, 0.5): the 32-bit outputs of std::mt19937 seeded with the
//                 resource id, u / 2^32 - 0.5;
//   impulse       x(0) = 1, every other sample 0.
// w(n) is a raised-cosine fade over F = N / 1024 samples at each end (16 to 256), else 1:
//   w(n) = 0.5 - 0.5 cos(pi n / F) for n < F, w(N - 1 - n) the same, so sweeps start and end
//   at 0.
// The sweeps reach fs / 2 because the measurement solves for the response over the whole
// band: a signal without energy near fs / 2 leaves that part of the least-squares system
// without information, and the recording's noise there is amplified without bound. The fade
// is short for the same reason: a longer one empties the top of the band (with a 5 ms fade a
// 16384-sample sweep at 96 kHz lies 59 dB below its mean level at fs / 2, with this one 20 dB).
//
// Pack layout (little-endian): "FPSG", count (uint32), then per signal id, offset of its first
// sample from the file start and sample count (three uint32), then the samples.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <numbers>
#include <random>
#include <string>
#include <vector>

namespace fpsignals {

enum Family { Sweep, LinearSweep, Noise, Impulse };

struct Signal
{
    std::uint32_t id;
    Family family;
    double fs;
    std::uint32_t length;
};

inline constexpr std::uint32_t kLengths[5] = {16384, 32768, 65536, 131072, 262144};
// Resource ids per rate and family, shortest first.
inline constexpr std::uint32_t kIds48[4][5] = {{1910, 1903, 1904, 1905, 29},
                                               {1909, 1900, 1901, 1902, 28},
                                               {1911, 1897, 1898, 1899, 30},
                                               {1913, 1914, 1915, 1916, 27}};
inline constexpr std::uint32_t kIds96[4][5] = {{1933, 1928, 1929, 1930, 1931},
                                               {1932, 1924, 1925, 1926, 1927},
                                               {1934, 1920, 1921, 1922, 1923},
                                               {1935, 1936, 1937, 1938, 1939}};

inline std::vector<float> Generate(const Signal& s)
{
    const double pi = std::numbers::pi;
    std::vector<float> x(s.length, 0.0f);
    const double T = s.length / s.fs;
    const double f2 = 0.5 * s.fs;
    switch (s.family) {
    case Sweep: {
        const double f1 = 10, L = std::log(f2 / f1);
        for (std::uint32_t n = 0; n < s.length; ++n) {
            const double t = n / s.fs;
            x[n] =
                static_cast<float>(0.5 * std::sin(2 * pi * f1 * T / L * (std::exp(L * t / T) - 1)));
        }
        break;
    }
    case LinearSweep:
        for (std::uint32_t n = 0; n < s.length; ++n) {
            const double t = n / s.fs;
            x[n] = static_cast<float>(0.5 * std::sin(2 * pi * (f2 * t * t / (2 * T))));
        }
        break;
    case Noise: {
        std::mt19937 random(s.id);
        for (auto& v : x)
            v = static_cast<float>(random() / 4294967296.0 - 0.5);
        break;
    }
    case Impulse:
        x[0] = 1.0f;
        break;
    }
    if (s.family == Sweep || s.family == LinearSweep) {
        const std::uint32_t fade = s.length / 1024;
        for (std::uint32_t n = 0; n < fade; ++n) {
            const float w = static_cast<float>(0.5 - 0.5 * std::cos(pi * n / fade));
            x[n] *= w;
            x[s.length - 1 - n] *= w;
        }
    }
    return x;
}

// The forty signals in pack order. A divisor above 1 shortens each by that factor (the same
// ids and formulas in a small pack, for tests).
inline std::vector<Signal> BuiltInSignals(std::uint32_t divisor = 1)
{
    std::vector<Signal> signals;
    for (int f = 0; f < 4; ++f)
        for (int k = 0; k < 5; ++k) {
            signals.push_back({kIds48[f][k], static_cast<Family>(f), 48000, kLengths[k] / divisor});
            signals.push_back({kIds96[f][k], static_cast<Family>(f), 96000, kLengths[k] / divisor});
        }
    return signals;
}

inline void PutU32(std::ofstream& out, std::uint32_t v)
{
    const unsigned char b[4] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8),
                                static_cast<unsigned char>(v >> 16),
                                static_cast<unsigned char>(v >> 24)};
    out.write(reinterpret_cast<const char*>(b), 4);
}

// Writes the pack; false when the file cannot be written.
inline bool WritePack(const std::string& path, const std::vector<Signal>& signals)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write("FPSG", 4);
    PutU32(out, static_cast<std::uint32_t>(signals.size()));
    std::uint32_t offset = 8 + 12 * static_cast<std::uint32_t>(signals.size());
    for (const auto& s : signals) {
        PutU32(out, s.id);
        PutU32(out, offset);
        PutU32(out, s.length);
        offset += 4 * s.length;
    }
    for (const auto& s : signals)
        for (const float v : Generate(s)) {
            std::uint32_t bits;
            static_assert(sizeof bits == sizeof v);
            std::memcpy(&bits, &v, 4);
            PutU32(out, bits);
        }
    out.close();
    return static_cast<bool>(out);
}

} // namespace fpsignals
