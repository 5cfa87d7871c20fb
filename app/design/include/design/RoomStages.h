#pragma once

// The numerical steps of a room correction, each on the worker's arrays and the library:
// the average of the listening positions, the parametric equaliser fitted to it and the FIR
// filter that realises the equaliser. Callers hold the numerical lock.
#include "shell/RindleCalls.h"

#include <numrt/Array.h>

#include <functional>
#include <vector>

namespace room_stages {

// The part of each impulse response that is averaged: as measured up to 10 ms (the direct
// sound and the first reflections), then a half-cosine fade to nothing at 200 ms. 200 ms
// resolves the room's modes (about 5 Hz) without the noise of the late tail.
inline constexpr double kWindowFadeMs = 10.0;
inline constexpr double kWindowEndMs = 200.0;

// The level the equaliser aims at: the average's mean in dB over 200 Hz to 2 kHz, the band
// above the room's modes where the speaker itself is heard.
inline constexpr double kMidBandLowHz = 200.0;
inline constexpr double kMidBandHighHz = 2000.0;

// The equaliser works on the modal region only: above 300 Hz the response differs from seat to
// seat too much for one correction to help them all.
inline constexpr double kEqLowHz = 20.0;
inline constexpr double kEqHighHz = 300.0;
// Limits given to the fit, which derates them (0.9 x - 1): at most 4.4 dB of boost, so that a
// dip no equaliser can fill is not chased, and 12.5 dB of cut for the peaks of the modes.
inline constexpr double kMaxBoostDb = 6.0;
inline constexpr double kMaxCutDb = 15.0;
// Bands when the equaliser plot has none: the most the device takes while its remote's tone
// control stays on; never more than the device's ten.
inline constexpr int kDefaultEqPoints = 7;
inline constexpr int kMaxEqPoints = 10;
// Fits of the remaining deviation after the first: a band's shape changes with its gain, so
// the gains are corrected with what the bands really do.
inline constexpr int kFitPasses = 3;
// Taps of the correction filter: the FIR form tapers the bands' ringing with a half-Hann window,
// and 16384 taps (341 ms at 48 kHz) keep a 27 Hz band of Q 3 within 0.25 dB of its sections.
inline constexpr int kCorrectionTaps = 16384;

double AlphaOfQ(double q);     // band-edge ratio (1 + sqrt(1 + 4 Q^2)) / (2 Q)
double QOfAlpha(double alpha); // alpha / (alpha^2 - 1)

// The responses (one column per measurement) as the average takes them: the window above,
// rows beyond its end dropped.
numrt::Array WindowResponse(const numrt::Array& x, double rate);

// The power average in dB of the positions (each a matrix of impulse responses at `rate`):
// windowed, brought to a common level and grid with InitRoomAvg, each position's measurements
// averaged in power, smoothed at `level` and weighted. N rows, row k at k rate / (2 N).
numrt::Array RoomAverage(IRindleCalls& calls, const std::vector<numrt::Array>& positions,
                         const std::vector<double>& weights, double rate, double level);

// The average (rows at k rate / (2 N)) at `hz`, linear between rows.
double AverageAt(const numrt::Array& averageDb, double rate, double hz);
double MidBandLevel(const numrt::Array& averageDb, double rate);

struct EqBands
{
    std::vector<double> frequency; // Hz
    std::vector<double> q;         // quality factor
    std::vector<double> gain;      // dB
    int Count() const { return static_cast<int>(frequency.size()); }
};

// The dB response of the bands' peaking sections, designed at `rate`, at the frequencies.
std::vector<double> BandsResponse(IRindleCalls& calls, const EqBands& bands,
                                  const std::vector<double>& hz, double rate);

// `points` bands that bring the average to its mid-band level between kEqLowHz and kEqHighHz.
// `stop` is asked between the fits; when it says so the bands are left half-fitted.
EqBands FitEqualiser(IRindleCalls& calls, const numrt::Array& averageDb, double rate, int points,
                     const std::function<bool()>& stop = {});

// The bands as one FIR filter of `taps` taps at `rate` (a column).
numrt::Array CorrectionFilter(IRindleCalls& calls, const EqBands& bands, double rate, int taps);

} // namespace room_stages
