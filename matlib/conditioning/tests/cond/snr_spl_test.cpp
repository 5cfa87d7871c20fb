// The signal-to-noise estimate, the SPL at a distance and the first-reflection delay.

#include "ArrayChecks.h"
#include "LibraryFixture.h"

#include <numrt/Numrt.h>

#include <cmath>
#include <limits>

using namespace numrt;

namespace {

using Snr = StartedLibrary;
using Spl = StartedLibrary;

// A response starting at sample onset + 1, decaying, over a low deterministic noise floor.
Array noisyResponse(int n, int onset, double noise)
{
    Array x = zeros(n, 1);
    for (int k = 1; k <= n; ++k) {
        // Sines of a steadily changing pitch look like noise but give the same samples on each
        // run, so no random generator or seed is involved. A noise of 0 leaves exact zeros before
        // the onset.
        double v = noise * std::sin(1.234 * std::pow(k, 1.1)) * std::cos(0.77 * k);
        if (k > onset) {
            // The first sample of the response has t = 0 and so the value 1: with onset 300 that
            // is sample 301. The envelope falls by a factor of e every 30 samples.
            const int t = k - onset - 1;
            v += std::exp(-t / 30.0) * std::cos(0.3 * t);
        }
        x(k) = v;
    }
    return x;
}

Array pseudoNoise(int n, double gain)
{
    // The constants differ from those of the floor in noisyResponse, so the two sequences are not
    // copies of each other. The output scales directly with gain.
    Array r = zeros(n, 1);
    for (int k = 1; k <= n; ++k)
        r(k) = gain * std::sin(2.345 * std::pow(k, 1.05)) * std::sin(0.91 * k);
    return r;
}

double snr(const Array& x, const Array* level = nullptr, const Array* option = nullptr,
           const Array* frange = nullptr)
{
    // Null pointers leave arguments out, so each test names only what it changes.
    return mlfEstimatesnr(&x, level, option, frange).scalar();
}

TEST_F(Snr, DefaultsAndMethods)
{
    const Array x = noisyResponse(2000, 300, 1e-3);
    // The level may be given with either sign, and leaving it out equals 30. As the third
    // argument, 1 selects the tail of the response as noise, like the default, and 0 the stretch
    // before the onset.
    const Array thirty(30.0), minusThirty(-30.0), one(1.0), zero(0.0);
    const double tail = snr(x);
    EXPECT_TRUE(std::isfinite(tail));
    EXPECT_GT(tail, 20.0);
    EXPECT_EQ(snr(x, &thirty), tail);
    EXPECT_EQ(snr(x, &minusThirty), tail);
    EXPECT_EQ(snr(x, &thirty, &one), tail);
    const double preOnset = snr(x, &thirty, &zero);
    EXPECT_TRUE(std::isfinite(preOnset));
    // Different values show that the selector really moves the window.
    EXPECT_NE(preOnset, tail);
    // A one-sample "recording" is a method selector.
    const Array seven(7.0);
    // A single sample other than 0 selects the tail, so a real recording has to be longer than one
    // sample.
    EXPECT_EQ(snr(x, &thirty, &seven), tail);
}

// Both windows measure the same noise floor under the same response: similar values.
TEST_F(Snr, WindowsAgreeOnAStationaryFloor)
{
    const Array x = noisyResponse(4000, 1000, 1e-3);
    const Array thirty(30.0), zero(0.0);
    // The two windows cover different stretches of the floor, so the match is loose: 3 dB.
    EXPECT_NEAR(snr(x), snr(x, &thirty, &zero), 3.0);
}

TEST_F(Snr, InvariantUnderGain)
{
    const Array x = noisyResponse(2000, 300, 1e-3);
    const Array thirty(30.0), zero(0.0), band = row({0.1, 0.6});
    for (double gain : {1e-3, 0.5, 7.25, 1e4}) {
        SCOPED_TRACE(gain);
        // A gain scales signal and noise power alike, and the ratio stays the same. The check
        // covers both windows and a band limit.
        const Array g = x * Array(gain);
        EXPECT_NEAR(snr(g), snr(x), 1e-9);
        EXPECT_NEAR(snr(g, &thirty, &zero), snr(x, &thirty, &zero), 1e-9);
        EXPECT_NEAR(snr(g, &thirty, nullptr, &band), snr(x, &thirty, nullptr, &band), 1e-9);
        // The separate recording must be scaled with the response; with only one of them scaled
        // the ratio would change.
        const Array r = pseudoNoise(3000, 1e-3), gr = r * Array(gain);
        EXPECT_NEAR(snr(g, &thirty, &gr), snr(x, &thirty, &r), 1e-9);
    }
}

// The recording's power enters as PN: twice the noise is four times PN.
TEST_F(Snr, NoiseRecordingPower)
{
    // The response has no floor of its own, so the recording is the only noise.
    const Array x = noisyResponse(2000, 300, 0);
    const Array thirty(30.0);
    const Array r = pseudoNoise(3000, 1e-3), r2 = r * Array(2.0);
    // The estimate takes the noise power off the total before dividing by it, so undoing the
    // decibels and adding 1 gives total over noise. With a total of 100, noise of 1 gives 99 + 1
    // and noise of 4 gives 24 + 1, a quotient of 4.
    const double a = std::pow(10.0, snr(x, &thirty, &r) / 10) + 1;
    const double b = std::pow(10.0, snr(x, &thirty, &r2) / 10) + 1;
    EXPECT_NEAR(a / b, 4.0, 1e-9);
    // A row recording and a two-column one summed give the same.
    const Array rowRecording = r.transpose();
    EXPECT_EQ(snr(x, &thirty, &rowRecording), snr(x, &thirty, &r));
    // The quarter and three-quarter columns add up to the recording, apart from rounding, hence
    // the tolerance.
    const Array halves = horzcat(r * Array(0.25), r * Array(0.75));
    EXPECT_NEAR(snr(x, &thirty, &halves), snr(x, &thirty, &r), 1e-9);
}

TEST_F(Snr, ColumnsAreSummed)
{
    const Array a = noisyResponse(2000, 300, 1e-3), b = noisyResponse(2000, 310, 2e-3);
    // Columns are added sample by sample before anything is measured, so exact equality holds.
    EXPECT_EQ(snr(horzcat(a, b)), snr(a + b));
    EXPECT_EQ(snr(a.transpose()), snr(a));
}

// Silence as noise is no noise: Inf (pnorm gives silence the level 1, which would have made it
// a loud noise).
TEST_F(Snr, SilentNoiseGivesInf)
{
    // The response fills the first 300 samples and the rest is exact silence, which is where the
    // default method looks for noise.
    const Array x = vertcat(noisyResponse(300, 0, 0), zeros(1700, 1));
    EXPECT_EQ(snr(x), std::numeric_limits<double>::infinity());
    const Array thirty(30.0), silence = zeros(500, 1), zero(0.0);
    EXPECT_EQ(snr(x, &thirty, &silence), std::numeric_limits<double>::infinity());
    // The leading 500 zeros give the method before the onset a silent stretch to measure; without
    // them the response would start at the first sample and be refused.
    EXPECT_EQ(snr(vertcat(zeros(500, 1), x), &thirty, &zero),
              std::numeric_limits<double>::infinity());
}

// Noise as strong as the signal leaves no ratio: -Inf rather than a complex logarithm.
TEST_F(Snr, NoiseAboveSignal)
{
    const Array x = noisyResponse(1000, 100, 0);
    // A gain of 10 against a response that peaks at 1 puts the noise well above the signal.
    const Array thirty(30.0), loud = pseudoNoise(1000, 10.0);
    EXPECT_EQ(snr(x, &thirty, &loud), -std::numeric_limits<double>::infinity());
}

TEST_F(Snr, Messages)
{
    const Array x = noisyResponse(500, 100, 1e-3);
    // The band edges must not exceed 1, so 1.5 is out of range.
    const Array thirty(30.0), one(1.0), zero(0.0), wide = row({0, 1.5});
    EXPECT_EQ(messageOf([&] { snr(x, &thirty, &one, &wide); }),
              "FRANGE value should be normalised");
    EXPECT_EQ(messageOf([&] { mlfEstimatesnr(nullptr, nullptr, nullptr, nullptr); }),
              "Not enough input arguments.");
    // No running sum above the threshold: a clear error instead of indexing past the data.
    const Array silence = zeros(500, 1), none(0.0);
    EXPECT_EQ(messageOf([&] { snr(silence); }),
              "No part of the response rises above the threshold level");
    EXPECT_EQ(messageOf([&] { snr(silence, &thirty, &zero); }),
              "No part of the response rises above the threshold level");
    // A level of 0 leaves nothing above the threshold even in a response that is not silent.
    EXPECT_EQ(messageOf([&] { snr(x, &none); }),
              "No part of the response rises above the threshold level");
    // An onset at the first sample leaves no quiet stretch before it.
    const Array atStart = noisyResponse(500, 0, 0);
    EXPECT_EQ(messageOf([&] { snr(atStart, &thirty, &zero); }),
              "The response has no quiet stretch before its onset");
}

struct SplCase
{
    const char* what;
    double delayMs;
    double atDist; // 0: omitted
    double spl;
    double dist;
};

TEST_F(Spl, WorkedValues)
{
    Array x = zeros(1000, 1);
    // Sample 481 lies 480 samples after the start: 480 / 48000 is 10 ms, and at 331 m/s that is
    // 3.31 m.
    x(481) = 0.5;
    const Array srate(48000.0), way(1.0), zero(100.0), c(331.0);
    const double inf = std::numeric_limits<double>::infinity();
    // Without a target distance the level refers to 1 m, so 0.5 is multiplied by 3.31 to give
    // 1.655. A system delay of 10 ms uses up the whole travel time, leaving distance 0 and no
    // level. At 3.31 m the distance factor is 1 and 0.5 stays.
    const SplCase cases[] = {
        {"1 m", 0, 0, 100 + 20 * std::log10(1.655), 3.31},
        {"system delay", 10, 0, -inf, 0},
        {"at the measured distance", 0, 3.31, 100 + 20 * std::log10(0.5), 3.31},
    };
    for (const SplCase& k : cases) {
        SCOPED_TRACE(k.what);
        const Array delay(k.delayMs), at(k.atDist);
        Array actDist;
        const Array spl =
            mlfCalcspl(&actDist, &x, &srate, &way, &zero, &delay, &c, k.atDist > 0 ? &at : nullptr);
        // Infinity minus itself is not a number and fits no tolerance, so infinite levels are
        // compared for equality.
        if (std::isinf(k.spl))
            EXPECT_EQ(spl.scalar(), k.spl);
        else
            EXPECT_NEAR(spl.scalar(), k.spl, 1e-12);
        EXPECT_NEAR(actDist.scalar(), k.dist, 1e-12);
    }
    // The same expectations in plain decibels, for reading the table above.
    EXPECT_NEAR(100 + 20 * std::log10(1.655), 104.376, 5e-4);
    EXPECT_NEAR(100 + 20 * std::log10(0.5), 93.979, 5e-4);
}

TEST_F(Spl, NoCalibrationOrNoDistance)
{
    Array x = zeros(1000, 1);
    x(481) = 0.5;
    const Array srate(48000.0), way(1.0), none(0.0), c(331.0), delay(0.0), z(100.0);
    Array actDist;
    // A zero calibration value gives no level, and the distance is reported as 0 although the
    // impulse has an arrival time.
    EXPECT_EQ(mlfCalcspl(&actDist, &x, &srate, &way, &none, &delay, &c, nullptr).scalar(),
              -std::numeric_limits<double>::infinity());
    EXPECT_EQ(actDist.scalar(), 0.0);
    const Array empty;
    EXPECT_EQ(mlfCalcspl(&actDist, &empty, &srate, &way, &z, &delay, &c, nullptr).scalar(),
              -std::numeric_limits<double>::infinity());
    EXPECT_EQ(actDist.scalar(), 0.0);
    Array first = zeros(100, 1);
    // An arrival at the first sample means no travel time, so there is no distance to scale the
    // level with.
    first(1) = 1.0;
    EXPECT_EQ(mlfCalcspl(&actDist, &first, &srate, &way, &z, &delay, &c, nullptr).scalar(),
              -std::numeric_limits<double>::infinity());
    EXPECT_EQ(actDist.scalar(), 0.0);
    // A row is one column.
    const Array rowX = x.transpose();
    EXPECT_NEAR(mlfCalcspl(nullptr, &rowX, &srate, &way, &z, &delay, &c, nullptr).scalar(),
                100 + 20 * std::log10(1.655), 1e-12);
}

// Several drivers per speaker: the level of a speaker is the norm of the sum of its drivers,
// the sum its arrival comes from; one SPL and one distance per speaker.
TEST_F(Spl, SeveralDriversAndSpeakers)
{
    // With two drivers per speaker, columns 1 and 2 form the first speaker and columns 3 and 4 the
    // second.
    Array x = zeros(1000, 4);
    x(481, 1) = 0.3;
    x(481, 2) = 0.2;
    x(241, 3) = 0.5;
    x(300, 4) = 0.1;
    const Array srate(48000.0), way(2.0), zero = row({100, 90}), c(331.0), delay(0.0);
    Array actDist;
    const Array spl = mlfCalcspl(&actDist, &x, &srate, &way, &zero, &delay, &c, nullptr);
    ASSERT_EQ(spl.rows(), 1);
    ASSERT_EQ(spl.cols(), 2);
    // The second speaker arrives at its larger sample, 241, not at 300: 240 / 48000 * 331 = 1.655
    // m.
    EXPECT_NEAR(actDist.value(1), 480 / 48000.0 * 331, 1e-12);
    EXPECT_NEAR(actDist.value(2), 240 / 48000.0 * 331, 1e-12);
    // The first speaker's drivers coincide and add to 0.3 + 0.2 = 0.5 before the norm is taken.
    EXPECT_NEAR(spl.value(1), 100 + 20 * std::log10(3.31 * 0.5), 1e-12);
    // The second speaker's samples lie apart, so the norm of the sum is the square root of 0.25 +
    // 0.01, about 0.51, rather than 0.6.
    const double norm2 = std::sqrt(0.5 * 0.5 + 0.1 * 0.1);
    EXPECT_NEAR(spl.value(2), 90 + 20 * std::log10(1.655 * norm2), 1e-12);
    // One value serves every speaker.
    const Array single(100.0);
    // The shared value of 100 replaces the second speaker's own 90, which is why that speaker is
    // the one checked.
    const Array both = mlfCalcspl(nullptr, &x, &srate, &way, &single, &delay, &c, nullptr);
    EXPECT_NEAR(both.value(2), 100 + 20 * std::log10(1.655 * norm2), 1e-12);
}

TEST_F(Spl, Messages)
{
    const Array x = zeros(100, 1), srate(48000.0), way(1.0), two = row({100, 100}), c(331.0),
                delay(0.0);
    // Two calibration values for one speaker are refused: the count must be one or the number of
    // speakers.
    EXPECT_EQ(messageOf([&] { mlfCalcspl(nullptr, &x, &srate, &way, &two, &delay, &c, nullptr); }),
              "Zero DB SPL setting has incorrect size");
    // Three columns cannot be divided into speakers of two drivers.
    const Array three = zeros(100, 3), way2(2.0), z(100.0);
    EXPECT_EQ(
        messageOf([&] { mlfCalcspl(nullptr, &three, &srate, &way2, &z, &delay, &c, nullptr); }),
        "Number of columns of x should be a multiple of WAY");
    EXPECT_EQ(
        messageOf([&] { mlfCalcspl(nullptr, &x, &srate, &way, &z, &delay, nullptr, nullptr); }),
        "Not enough input arguments.");
}

TEST_F(Spl, FirstReflection)
{
    const Array h = zeros(10, 1);
    struct Case
    {
        double x, y, c, fs, samples;
    };
    // The delay covers the whole reflected path, 2 * sqrt((x / 2)^2 + y^2), in whole samples. For
    // 2 and 1 that is 2.8284 m, or 410.16 samples at 331 m/s and 48 kHz, giving 410. With y = 0
    // the path is simply x: 4 m gives 580.
    for (const Case& k : {Case{2, 1, 331, 48000, 410}, Case{3, 1.2, 331, 48000, 557},
                          Case{0, 1, 343, 44100, 257}, Case{4, 0, 331, 48000, 580}}) {
        SCOPED_TRACE(k.samples);
        const Array x(k.x), y(k.y), c(k.c), fs(k.fs);
        EXPECT_EQ(mlfFirstreflect(&h, &x, &y, &c, &fs).scalar(), k.samples);
    }
    EXPECT_NEAR(2 * std::sqrt(1.0 + 1.0), 2.8284, 1e-4);
}

TEST_F(Spl, FirstReflectionMessages)
{
    const Array h, x(2.0), y(1.0), good(331.0), fs(48000.0), zero(0.0), minus(-1.0), text("331");
    // The rate passed here is invalid too, so the message also shows that the speed of sound is
    // checked first. Text is refused even when it spells a number.
    for (const Array* c : {&zero, &minus, &text})
        EXPECT_EQ(messageOf([&] { mlfFirstreflect(&h, &x, &y, c, &zero); }),
                  "invalid argument for SPEED_OF_SOUND");
    for (const Array* rate : {&zero, &minus, &text})
        EXPECT_EQ(messageOf([&] { mlfFirstreflect(&h, &x, &y, &good, rate); }),
                  "invalid argument for SRATE");
    // Leaving out the rate is reported as a missing argument, not as an invalid one.
    EXPECT_EQ(messageOf([&] { mlfFirstreflect(&h, &x, &y, &good, nullptr); }),
              "Not enough input arguments.");
}

} // namespace
