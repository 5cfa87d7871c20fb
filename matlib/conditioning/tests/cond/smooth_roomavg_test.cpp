// Fractional-octave smoothing and the preparation of room averages.

#include "ArrayChecks.h"
#include "CondSignals.h"
#include "LibraryFixture.h"

#include <numrt/Numrt.h>

#include <cmath>
#include <optional>

using namespace numrt;

namespace {

using Smooth = StartedLibrary;

Array smoothed(const Array& x, double bw, const Array* fs = nullptr)
{
    const Array BW(bw);
    return mlfSmooth(&x, &BW, fs);
}

// The window of row n + 1 read back from the smoothing of a ramp and of its square: the mean of
// n - Nl .. n + Nu is n + (Nu - Nl) / 2 and their variance ((Nu + Nl + 1)^2 - 1) / 12.
void windowOf(const Array& y, int n, double& Nl, double& Nu)
{
    const double mean = y.value(n + 1, 1), meanSquare = y.value(n + 1, 2);
    const double count = std::sqrt(12 * (meanSquare - mean * mean) + 1);
    const double difference = 2 * (mean - n);
    Nu = std::round((count - 1 + difference) / 2);
    Nl = std::round((count - 1 - difference) / 2);
}

TEST_F(Smooth, WindowWidths)
{
    const int N = 1000;
    Array x = zeros(N, 2);
    for (int n = 0; n < N; ++n) {
        x(n + 1, 1) = n;
        x(n + 1, 2) = double(n) * n;
    }
    const Array y = smoothed(x, 1);
    struct Case
    {
        int n;
        double Nl, Nu;
    };
    // Na = round(100 * 1000 / 48000 + 0.5) = 3 below row 10.4, round(n / 5 + 0.5) above it.
    for (const Case& c :
         {Case{0, 0, 1}, Case{1, 1, 1}, Case{2, 2, 1}, Case{5, 3, 1}, Case{10, 3, 1},
          Case{11, 3, 1}, Case{12, 3, 1}, Case{13, 3, 1}, Case{15, 4, 2}, Case{22, 5, 2},
          Case{100, 21, 10}, Case{500, 101, 50}, Case{990, 199, 9}, Case{999, 200, 0}}) {
        SCOPED_TRACE(c.n);
        double Nl = 0, Nu = 0;
        windowOf(y, c.n, Nl, Nu);
        EXPECT_EQ(Nl, c.Nl);
        EXPECT_EQ(Nu, c.Nu);
    }
}

TEST_F(Smooth, WindowWidthsOfAShortSpectrum)
{
    // 96 rows at 48 kHz: the constant part ends at row 500 * 96 / 48000 = 1, so only row 0
    // has Na = round(100 * 3 * 96 / 48000 + 0.5) = 1; above it Na = round(3 n / 5 + 0.5).
    const int N = 96;
    Array x = zeros(N, 2);
    for (int n = 0; n < N; ++n) {
        x(n + 1, 1) = n;
        x(n + 1, 2) = double(n) * n;
    }
    const Array y = smoothed(x, 3);
    ASSERT_EQ(y.rows(), N);
    struct Case
    {
        int n;
        double Nl, Nu;
    };
    for (const Case& c : {Case{0, 0, 0}, Case{1, 1, 0}, Case{2, 2, 1}, Case{10, 7, 3},
                          Case{50, 31, 15}, Case{90, 55, 5}, Case{95, 58, 0}}) {
        SCOPED_TRACE(c.n);
        double Nl = 0, Nu = 0;
        windowOf(y, c.n, Nl, Nu);
        EXPECT_EQ(Nl, c.Nl);
        EXPECT_EQ(Nu, c.Nu);
    }
}

TEST_F(Smooth, TheBreakpointRowTakesTheGrowingWidth)
{
    // 7200 rows at 48 kHz: the breakpoint is row 75 exactly. There the two widths meet at
    // 4.6 * 75 / 5 = 69, but the constant one, 100 * 4.6 * 7200 / 48000, falls a hair short of
    // 69 in floating point and rounds to one less: only the growing width gives the row 70.
    const int N = 7200;
    Array x = zeros(N, 2);
    for (int n = 0; n < N; ++n) {
        x(n + 1, 1) = n;
        x(n + 1, 2) = double(n) * n;
    }
    const Array y = smoothed(x, 4.6);
    struct Case
    {
        int n;
        double Nl, Nu;
    };
    for (const Case& c : {Case{74, 69, 34}, Case{75, 70, 35}, Case{76, 70, 35}}) {
        SCOPED_TRACE(c.n);
        double Nl = 0, Nu = 0;
        windowOf(y, c.n, Nl, Nu);
        EXPECT_EQ(Nl, c.Nl);
        EXPECT_EQ(Nu, c.Nu);
    }
}

TEST_F(Smooth, RateMovesTheBreakpoint)
{
    // At 8000 Hz the constant part reaches row 500 * 1000 / 8000 = 62.5 with
    // Na = round(100 * 1000 / 8000 + 0.5) = 13.
    const int N = 1000;
    Array x = zeros(N, 2);
    for (int n = 0; n < N; ++n) {
        x(n + 1, 1) = n;
        x(n + 1, 2) = double(n) * n;
    }
    const Array fs(8000.0);
    const Array y = smoothed(x, 1, &fs);
    double Nl = 0, Nu = 0;
    windowOf(y, 40, Nl, Nu);
    EXPECT_EQ(Nl, 13);
    EXPECT_EQ(Nu, 6);
    windowOf(y, 200, Nl, Nu);
    EXPECT_EQ(Nl, 41);
    EXPECT_EQ(Nu, 20);
}

TEST_F(Smooth, ShapesAndZero)
{
    const Array x = condtest::decayingTones(300);
    EXPECT_TRUE(sameArray(smoothed(x, 0), x));
    const Array junk("not a rate");
    EXPECT_TRUE(sameArray(smoothed(x, 0, &junk), x));
    const Array r = smoothed(x.transpose(), 0.5);
    ASSERT_EQ(r.rows(), 1);
    EXPECT_TRUE(sameArray(r, smoothed(x, 0.5).transpose()));
    const Array m = smoothed(horzcat(x, x * Array(2.0)), 0.5);
    EXPECT_TRUE(sameArray(Array(m(all, 2)), smoothed(x, 0.5) * Array(2.0), 1e-15));
    // A constant stays constant.
    EXPECT_TRUE(sameArray(smoothed(ones(300, 1), 2), ones(300, 1), 1e-15));
}

TEST_F(Smooth, Messages)
{
    const Array x = ones(10, 1), two = row({1, 2});
    EXPECT_EQ(messageOf([&] { mlfSmooth(&x, &two, nullptr); }),
              "Smoothing value should be a number");
    EXPECT_EQ(messageOf([&] { mlfSmooth(&x, nullptr, nullptr); }), "Not enough input arguments.");
}

// sscale belongs to the level scaling; a stand-in gives each measurement the factor stored in
// its first sample, so the room average's own arithmetic is checked here.
void firstSampleScale(rindle::Call& call)
{
    const Array& m = call.input(1, "x");
    call.output(1) = m;
    call.output(2) = Array(m.value(1));
    call.output(3) = Array(0.0);
}

class RoomAverage : public StartedLibrary
{
protected:
    void SetUp() override
    {
        StartedLibrary::SetUp();
        stand_in.emplace(rindle::FunctionId::sscale, firstSampleScale);
    }
    void TearDown() override
    {
        stand_in.reset();
        StartedLibrary::TearDown();
    }
    std::optional<ScopedBody> stand_in;
};

TEST_F(RoomAverage, GridAndScale)
{
    Array a = condtest::decayingTones(1000), b = condtest::decayingTones(3000);
    a(1) = 1.0;
    b(1) = 3.0;
    Array xin = cell(1, 2);
    xin.content(1) = a;
    xin.content(2) = b.transpose();
    const Array weights = row({0.3, 0.7}), srate(48000.0);
    Array Xrange, scale;
    const Array Xprep = mlfInitRoomAvg(&Xrange, &scale, &xin, &weights, &srate);
    EXPECT_TRUE(sameArray(scale, row({0.5, 4.5}), 1e-15));
    EXPECT_TRUE(sameArray(Xrange, row({48000.0 / 4096, 24000.0})));
    ASSERT_TRUE(Xprep.isCell());
    ASSERT_EQ(Xprep.numel(), 2);
    for (int k = 1; k <= 2; ++k) {
        SCOPED_TRACE(k);
        const Array& measurement = k == 1 ? a : b;
        const Array z = abs(fft(measurement / scale(k), Array(8192.0)));
        ASSERT_EQ(Xprep.content(k).rows(), 4096);
        ASSERT_EQ(Xprep.content(k).cols(), 1);
        EXPECT_TRUE(sameArray(Xprep.content(k), Array(z(span(2, 4097))), 1e-12));
    }
}

TEST_F(RoomAverage, SingleMeasurementAndColumns)
{
    Array m = zeros(500, 2);
    m(1, 1) = 2.0;
    m(7, 2) = 1.0;
    const Array one(1.0), srate(44100.0);
    Array Xrange, scale;
    const Array Xprep = mlfInitRoomAvg(&Xrange, &scale, &m, &one, &srate);
    EXPECT_TRUE(sameArray(scale, Array(2.0)));
    ASSERT_EQ(Xprep.numel(), 1);
    EXPECT_EQ(Xprep.content(1).rows(), 512);
    EXPECT_EQ(Xprep.content(1).cols(), 2);
    EXPECT_TRUE(sameArray(Xrange, row({44100.0 / 512, 22050.0})));
}

TEST_F(RoomAverage, Messages)
{
    Array xin = cell(1, 2);
    xin.content(1) = ones(100, 1);
    xin.content(2) = ones(100, 2);
    const Array one(1.0), two = row({1, 1}), srate(48000.0);
    EXPECT_EQ(messageOf([&] { mlfInitRoomAvg(nullptr, nullptr, &xin, &one, &srate); }),
              "Length of weights does not match number of measurements");
    EXPECT_EQ(messageOf([&] { mlfInitRoomAvg(nullptr, nullptr, &xin, &two, &srate); }),
              "Incorrect number of columns");
    EXPECT_EQ(messageOf([&] { mlfInitRoomAvg(nullptr, nullptr, &xin, &two, nullptr); }),
              "Not enough input arguments.");
}

} // namespace
