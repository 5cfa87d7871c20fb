// minphase and makeimpulse through their entry points: hand-worked minimum-phase factors, the
// defining properties, and Octave data of tests/oracle/makeimpulse.m.

#include "ArrayChecks.h"
#include "LibraryFixture.h"

#include <cmath>
#include <complex>

namespace {

using numrt::Array;
using numrt::column;
using numrt::row;

class MinimumPhase : public StartedLibrary
{
protected:
    static Array ref(const std::string& name)
    {
        static const auto data = readReference(SORVAN_TEST_DATA_DIR "/makeimpulse.txt");
        const auto it = data.find(name);
        EXPECT_NE(it, data.end()) << name;
        return it == data.end() ? Array() : it->second;
    }
};

Array magnitudeSpectrum(const Array& h, int n)
{
    return numrt::abs(numrt::fft(h, Array(n)));
}

Array firstRows(const Array& x, int n)
{
    return x(numrt::span(1, n), numrt::all);
}

// (1 + 0.5 z^-1)(1 + 2 z^-1) has the magnitude of (1 + 0.5 z^-1)(2 + z^-1): its minimum-phase
// factor is 2 + 2 z^-1 + 0.5 z^-2 and its all-pass remainder (1 + 2 z^-1)/(2 + z^-1).
TEST_F(MinimumPhase, HandWorkedFactorsOfAMixedPhaseFir)
{
    const Array h = column({1.0, 2.5, 1.0});
    const Array N(4096.0), time("time");
    Array Yap;
    const Array Ymp = mlfMinphase(&Yap, &h, &N, &time);
    EXPECT_TRUE(sameArray(Ymp, column({2.0, 2.0, 0.5}), 1e-9));
    // (1 + 2 z^-1)/(2 + z^-1) = 0.5 + 0.75 z^-1 - 0.375 z^-2 + ...
    EXPECT_TRUE(sameArray(Yap, column({0.5, 0.75, -0.375}), 1e-9));
}

// A minimum-phase FIR comes back unchanged from both forms; its all-pass part is a unit impulse.
TEST_F(MinimumPhase, MinimumPhaseFirIsItsOwnResult)
{
    const Array h = column({1.0, 0.5, 0.2, -0.1});
    const Array three(3.0), four(4.0), N(2048.0), time("time");
    const Array Y = magnitudeSpectrum(h, 2048);
    EXPECT_TRUE(sameArray(mlfMinphase(nullptr, &Y, &four, nullptr), h, 1e-9));
    EXPECT_TRUE(sameArray(mlfMinphase(nullptr, &Y, &three, nullptr), firstRows(h, 3), 1e-9));
    Array Yap;
    EXPECT_TRUE(sameArray(mlfMinphase(&Yap, &h, &N, &time), h, 1e-9));
    EXPECT_TRUE(sameArray(Yap, column({1.0, 0.0, 0.0, 0.0}), 1e-9));
}

// The time form splits any response into a minimum-phase part of the same magnitude and an
// all-pass part whose convolution gives the response back.
TEST_F(MinimumPhase, TimeFormFactorsTheResponse)
{
    Array Y = numrt::zeros(48.0, 1.0);
    for (int n = 0; n < 48; ++n)
        Y(n + 1) = std::exp(-n / 5.0) * std::cos(1.3 * n) - (n == 6 ? 0.8 : 0.0);
    const Array N(8192.0), time("time");
    Array Yap;
    const Array Ymp = mlfMinphase(&Yap, &Y, &N, &time);
    ASSERT_EQ(Ymp.rows(), 48);
    ASSERT_EQ(Yap.rows(), 48);
    EXPECT_TRUE(sameArray(firstRows(numrt::conv(Ymp, Yap), 48), Y, 1e-6));
    // Same magnitude as far as the cut leaves it (the minimum-phase part decays within 48).
    EXPECT_TRUE(sameArray(magnitudeSpectrum(Ymp, 256), magnitudeSpectrum(Y, 256), 1e-4));
    // Minimum phase: the energy comes as early as possible (partial energies never lower).
    double ympEnergy = 0, yEnergy = 0;
    for (int k = 1; k <= 48; ++k) {
        ympEnergy += Ymp.value(k) * Ymp.value(k);
        yEnergy += Y.value(k) * Y.value(k);
        EXPECT_GE(ympEnergy, yEnergy - 1e-9) << k;
    }
}

TEST_F(MinimumPhase, AgainstOctave)
{
    Array Y = numrt::zeros(64.0, 2.0);
    for (int k = 0; k < 64; ++k) {
        Y(k + 1, 1) = 1 + 0.5 * std::cos(2 * M_PI * k / 64);
        Y(k + 1, 2) = 2 + std::pow(std::sin(2 * M_PI * 3 * k / 64), 2);
    }
    const Array forty(40.0);
    EXPECT_TRUE(
        sameArray(mlfMinphase(nullptr, &Y, &forty, nullptr), ref("mag_two_columns"), 1e-12));

    Array h = numrt::zeros(32.0, 2.0);
    for (int n = 0; n < 32; ++n) {
        h(n + 1, 1) = std::exp(-n / 4.0) * std::cos(0.9 * n);
        h(n + 1, 2) = (n == 3) + 0.5 * (n == 0) - 0.25 * (n == 10);
    }
    const Array N(512.0), time("time");
    Array Yap;
    EXPECT_TRUE(sameArray(mlfMinphase(&Yap, &h, &N, &time), ref("time_mp"), 1e-12));
    EXPECT_TRUE(sameArray(Yap, ref("time_ap"), 1e-12));
}

TEST_F(MinimumPhase, ArgumentForms)
{
    const Array h = row({1.0, -0.3, 0.8, 0.1});
    const Array N(64.0), time("time"), empty(""), mag("mag");
    // A row gives rows; N and the option string in either order.
    Array apA, apB;
    const Array a = mlfMinphase(&apA, &h, &N, &time);
    const Array b = mlfMinphase(&apB, &h, &time, &N);
    EXPECT_EQ(a.rows(), 1);
    EXPECT_EQ(a.cols(), 4);
    EXPECT_EQ(apA.rows(), 1);
    EXPECT_TRUE(sameArray(a, b));
    EXPECT_TRUE(sameArray(apA, apB));
    const Array hColumn = h.transpose();
    EXPECT_TRUE(sameArray(a, mlfMinphase(nullptr, &hColumn, &N, &time).transpose()));
    // An option string with neither keyword is the time form; a lone option string keeps
    // N = length(Y), which is too short an FFT here only in accuracy, not in shape.
    EXPECT_TRUE(sameArray(mlfMinphase(nullptr, &h, &N, &empty), a));
    EXPECT_EQ(mlfMinphase(nullptr, &h, &time, nullptr).numel(), 4);
    // One input is the magnitude form of the whole length.
    const Array Y = magnitudeSpectrum(column({1.0, 0.4}), 16);
    EXPECT_TRUE(sameArray(mlfMinphase(nullptr, &Y, nullptr, nullptr),
                          mlfMinphase(nullptr, &Y, &mag, nullptr)));
    EXPECT_EQ(mlfMinphase(nullptr, &Y, nullptr, nullptr).rows(), 16);
    // A matrix is taken column by column.
    const Array two = numrt::horzcat(Y, times(Y, Y));
    const Array both = mlfMinphase(nullptr, &two, nullptr, nullptr);
    const Array squared = times(Y, Y);
    EXPECT_TRUE(
        sameArray(both(numrt::all, 2), mlfMinphase(nullptr, &squared, nullptr, nullptr), 1e-15));
}

// Exact zeros become eps before the logarithm: the result stays finite.
TEST_F(MinimumPhase, ZerosOfTheSpectrumStayFinite)
{
    Array Y = numrt::ones(32.0, 1.0);
    Y(9) = 0.0;
    Y(25) = 0.0;
    const Array y = mlfMinphase(nullptr, &Y, nullptr, nullptr);
    EXPECT_TRUE(numrt::isTrue(numrt::isfinite(y)));
    const Array h = column({1.0, -1.0}); // a zero of the transform at DC
    const Array N(8.0), time("time");
    Array Yap;
    const Array Ymp = mlfMinphase(&Yap, &h, &N, &time);
    EXPECT_TRUE(numrt::isTrue(numrt::isfinite(Ymp)));
    EXPECT_TRUE(numrt::isTrue(numrt::isfinite(Yap)));
}

TEST_F(MinimumPhase, MagnitudeFormHasNoAllPassOutput)
{
    const Array Y = magnitudeSpectrum(column({1.0, 0.4}), 16);
    Array Yap(7.0), Ymp;
    const auto warnings = warningsOf([&] { Ymp = mlfMinphase(&Yap, &Y, nullptr, nullptr); });
    ASSERT_FALSE(warnings.empty());
    EXPECT_EQ(warnings[0], "Output invalid for this option");
    EXPECT_TRUE(sameArray(Ymp, mlfMinphase(nullptr, &Y, nullptr, nullptr)));
    EXPECT_TRUE(Yap.isEmpty());
}

TEST_F(MinimumPhase, Errors)
{
    const Array h = column({1.0, 0.5}), both("mag;time"), N(8.0), number(3.0);
    EXPECT_EQ(messageOf([&] { mlfMinphase(nullptr, &h, &N, &both); }),
              "MAG and TIME options are mutually exclusive");
    EXPECT_EQ(messageOf([&] { mlfMinphase(nullptr, &h, &N, &number); }),
              "ARGUMENTS and TESTARG must be strings");
    EXPECT_EQ(messageOf([&] { mlfMinphase(nullptr, nullptr, nullptr, nullptr); }),
              "Not enough input arguments.");
    checkCounts({
        {"minphase", mlxMinphase, 3, 1, countMessage("minphase", "outputs", 2)},
        {"minphase", mlxMinphase, 1, 4, countMessage("minphase", "inputs", 3)},
    });
}

// More samples than the magnitude has, or an FFT shorter than the response.
TEST_F(MinimumPhase, LengthsBeyondTheResultAreIndexErrors)
{
    const Array h = column({1.0, 0.5}), big(9.0), one(1.0), time("time");
    EXPECT_EQ(messageOf([&] { mlfMinphase(nullptr, &h, &big, nullptr); }),
              "Index exceeds matrix dimensions.");
    EXPECT_EQ(messageOf([&] { mlfMinphase(nullptr, &h, &one, &time); }),
              "Index exceeds matrix dimensions.");
}

using Makeimpulse = MinimumPhase;

// A flat 0 dB table: a unit impulse at sample 501 (the 500-sample delay) with zero phase, cut
// off with N < 501; at sample 1 without phase (the minimum phase of a flat magnitude).
void expectUnitImpulse(const Array& y, int N, int at)
{
    ASSERT_EQ(y.rows(), N);
    ASSERT_EQ(y.cols(), 1);
    for (int k = 1; k <= N; ++k)
        EXPECT_NEAR(y.value(k), k == at ? 1.0 : 0.0, 1e-12) << k;
}

Array flatTableFrequencies()
{
    return row({0.0, 1000.0, 10000.0, 24000.0});
}

TEST_F(Makeimpulse, FlatTableWithZeroPhaseIsADelayedUnitImpulse)
{
    const Array Sf = flatTableFrequencies(), Smag = numrt::zeros(1.0, 4.0);
    const Array Sph = numrt::zeros(1.0, 4.0), rate(48000.0);
    for (const auto& [n, at] : {std::pair{1024, 501}, std::pair{501, 501}, std::pair{400, 0}}) {
        SCOPED_TRACE(n);
        const Array N(n);
        expectUnitImpulse(mlfMakeimpulse(&Sf, &Smag, &Sph, &rate, &N), n, at);
    }
}

TEST_F(Makeimpulse, FlatTableWithoutPhaseIsAUnitImpulse)
{
    const Array Sf = flatTableFrequencies(), Smag = numrt::zeros(1.0, 4.0), none;
    const Array rate(48000.0), N(1024.0);
    expectUnitImpulse(mlfMakeimpulse(&Sf, &Smag, &none, &rate, &N), 1024, 1);
}

// The table of tests/oracle/makeimpulse.m: 200 points from 10 Hz to 22 kHz.
struct Table
{
    Array Sf, Smag, Sph;
};
Table oracleTable()
{
    Table t;
    t.Sf = numrt::zeros(200.0, 1.0);
    t.Smag = t.Sf;
    t.Sph = t.Sf;
    for (int k = 1; k <= 200; ++k) {
        const double f = std::pow(10.0, 1.0 + (k - 1) * (std::log10(22000.0) - 1.0) / 199.0);
        t.Sf(k) = f;
        const double spread = (std::log10(f) - std::log10(3000.0)) / 0.1;
        t.Smag(k) = -12 * std::exp(-f / 60) + 4 * std::exp(-spread * spread);
        t.Sph(k) = -360 * f * 12 / 48000 + 30 * std::sin(f / 5000);
    }
    return t;
}

// A table of 200 points and N = 1024: a grid of 2048 points and a circle of 4094; a table longer
// than 2 N sets the grid to its own length. The data come from the same grid sizes.
TEST_F(Makeimpulse, WithoutPhaseAgainstOctave)
{
    const Table t = oracleTable();
    const Array &Sf = t.Sf, &Smag = t.Smag, none, rate(48000.0), N(1024.0), shortN(64.0);
    EXPECT_TRUE(
        sameArray(mlfMakeimpulse(&Sf, &Smag, &none, &rate, &N), ref("table_nophase"), 1e-9));
    EXPECT_TRUE(
        sameArray(mlfMakeimpulse(&Sf, &Smag, &none, &rate, &shortN), ref("long_table"), 1e-9));
}

// With phase: the unwrapped phase interpolated, the 500-sample delay added.
TEST_F(Makeimpulse, WithPhaseAgainstOctave)
{
    const auto [Sf, Smag, Sph] = oracleTable();
    const Array rate(48000.0), N(1024.0);
    EXPECT_TRUE(sameArray(mlfMakeimpulse(&Sf, &Smag, &Sph, &rate, &N), ref("table_phase"), 1e-9));
}

// Outside the table the cubic pieces extrapolate: a table whose linear magnitude is the line
// 1 + f/12000 between 1 and 12 kHz continues that line to 1 at 0 Hz and 3 at 24 kHz, where a
// held table would stay at 2.
TEST_F(Makeimpulse, ExtrapolatesBeyondTheTable)
{
    Array Sf = row({1000.0, 4000.0, 8000.0, 12000.0}), Smag = numrt::zeros(1.0, 4.0);
    for (int k = 1; k <= 4; ++k)
        Smag(k) = 20 * std::log10(1 + Sf.value(k) / 12000);
    const Array none, rate(48000.0), N(256.0);
    const Array y = mlfMakeimpulse(&Sf, &Smag, &none, &rate, &N);
    const Array Y = numrt::abs(numrt::fft(y, Array(4096.0)));
    // The cut to 256 samples costs about 0.1 %; a held table would be off by 8 % and 50 %.
    EXPECT_NEAR(Y.value(1), 1.0, 1e-2);
    EXPECT_NEAR(Y.value(2049), 3.0, 1e-2);
    EXPECT_NEAR(Y.value(1025), 2.0, 1e-2);
}

TEST_F(Makeimpulse, Errors)
{
    const Array Sf = row({0.0, 24000.0}), Smag = row({0.0, 0.0}), none, rate(48000.0);
    EXPECT_EQ(messageOf([&] { mlfMakeimpulse(&Sf, &Smag, &none, &rate, nullptr); }),
              "Not enough input arguments.");
    checkCounts({
        {"makeimpulse", mlxMakeimpulse, 2, 5, countMessage("makeimpulse", "outputs", 1)},
        {"makeimpulse", mlxMakeimpulse, 1, 6, countMessage("makeimpulse", "inputs", 5)},
    });
}

} // namespace
