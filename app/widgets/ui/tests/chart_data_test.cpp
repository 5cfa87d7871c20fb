// The chart data, the plots of data-model channels and the summing plot, without a window.
#include "widgets/TavoChartData.h"

#include "shell/SmallHelpers.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <future>
#include <vector>

namespace {

// A plain plot over its own cube: y values in cube column 0, x values in column 1.
TInstancePtr<CPlot> PlotOf(const char* name, const std::vector<float>& x,
                           const std::vector<float>& y)
{
    TInstancePtr<CFloatDataCube> cube(new CFloatDataCube);
    const int n = static_cast<int>(y.size());
    cube->m_nSize[0] = n;
    cube->m_nSize[1] = 2;
    cube->m_nSize[2] = 1;
    // The columns lie one after the other in the flat array: with three points, y fills places 0
    // to 2 and x places 3 to 5. The count comes from y, so x must hold at least as many values.
    cube->m_array.SetSize(2 * n);
    for (int i = 0; i < n; ++i) {
        cube->m_array.SetAt(i, y[static_cast<std::size_t>(i)]);
        cube->m_array.SetAt(n + i, x[static_cast<std::size_t>(i)]);
    }
    TInstancePtr<CPlot> plot(new CPlot(name));
    // The local handle to the cube ends with this function, so from the return on the plot is what
    // keeps the cube in use.
    plot->Attach(cube.get(), 0, 0);
    return plot;
}

// Each value is worked out from its index and not from the one before it, so rounding does not
// pile up. Ramp(8, 100, 10) runs from 100 to 170.
std::vector<float> Ramp(int n, float first, float step)
{
    std::vector<float> x(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        x[static_cast<std::size_t>(i)] = first + step * static_cast<float>(i);
    return x;
}

float SumY(const CSumPlot& sum, int i)
{
    return sum.GetVector(XYX_Y).GetAt(i);
}

TEST(SumPlotTest, AddsPowersAveragesAnglesAndAddsTimeLinearly)
{
    struct Case
    {
        int mode;
        // Worked through: 0 dB twice is a power of 1 + 1, and 10 log10 2 is 3.0103. 6 dB twice
        // gains the same 3.0103 and gives 9.0103. 10 and 30 average to 20, while -1 and 3 add up
        // to 2.
        float a, b, expected;
    };
    // Two 0 dB magnitudes add as powers; phases and delays average; impulses add.
    for (const Case& c : {Case{2, 0, 0, 3.0103f}, Case{-1, 0, 0, 3.0103f}, Case{7, 6, 6, 9.0103f},
                          Case{3, 10, 30, 20}, Case{4, 1, 2, 1.5f}, Case{0, 0.25f, 0.5f, 0.75f},
                          Case{1, -1, 3, 2}}) {
        // The same checks run for every case, so a failure has to say which mode it came from.
        SCOPED_TRACE(c.mode);
        const std::vector<float> x = Ramp(8, 100, 10);
        TInstancePtr<CPlot> a = PlotOf("A", x, std::vector<float>(8, c.a));
        TInstancePtr<CPlot> b = PlotOf("B", x, std::vector<float>(8, c.b));
        CSumPlot sum;
        sum.AddMember(a.get());
        sum.AddMember(b.get());
        ASSERT_TRUE(sum.SumAmplitude(c.mode));
        ASSERT_EQ(sum.GetYCount(), 8);
        for (int i = 0; i < 8; ++i)
            EXPECT_NEAR(SumY(sum, i), c.expected, 1e-4) << i;
        // The sum keeps the frequencies of its members: point 3 of the ramp is 100 + 3 * 10.
        EXPECT_FLOAT_EQ(sum.GetVector(XYX_X).GetAt(3), 130);
        EXPECT_STREQ(sum.GetTitle(), "Sum - Amplitude(A, B)");
    }
}

// A member with fewer points than the longest one adds nothing. Both ends come to 1 + 2 = 3, where
// the short plot would have made point 0 come to 4.
TEST(SumPlotTest, OnlyTheLongestMembersTakePartAndNameTheSum)
{
    TInstancePtr<CPlot> short100 = PlotOf("Short", Ramp(100, 10, 10), std::vector<float>(100, 1));
    TInstancePtr<CPlot> long1 = PlotOf("Left", Ramp(200, 10, 10), std::vector<float>(200, 1));
    TInstancePtr<CPlot> long2 = PlotOf("Right", Ramp(200, 10, 10), std::vector<float>(200, 2));
    CSumPlot sum;
    for (CPlot* p : {short100.get(), long1.get(), long2.get()})
        sum.AddMember(p);
    ASSERT_TRUE(sum.SumAmplitude(0));
    EXPECT_EQ(sum.GetYCount(), 200);
    EXPECT_FLOAT_EQ(SumY(sum, 0), 3);
    EXPECT_FLOAT_EQ(SumY(sum, 199), 3);
    EXPECT_STREQ(sum.GetTitle(), "Sum - Amplitude(Left, Right)");
    // Being left out of the sum does not remove a plot from the member list.
    EXPECT_TRUE(sum.HasMember(short100.get()));

    CSumPlot copy;
    // With a single member the title changes its form from a list of names to a copy of that
    // member.
    copy.AddMember(long2.get());
    ASSERT_TRUE(copy.SumAmplitude(2));
    EXPECT_STREQ(copy.GetTitle(), "Copy of Right");
    EXPECT_NEAR(SumY(copy, 5), 2, 1e-5) << "one magnitude member sums to itself";

    CSumPlot empty;
    // With no members SumAmplitude fails and the plot counts as invalid, and a recalculation gives
    // 0.
    EXPECT_FALSE(empty.SumAmplitude(2));
    EXPECT_TRUE(empty.IsInvalid());
    EXPECT_EQ(empty.Recalc(nullptr), 0);
}

TEST(SumPlotTest, SkipsAPointFartherThanTheTruncatedTenthOfItsFrequency)
{
    // At x = 100 the tolerance is trunc(10) = 10; at x = 15 it is trunc(1.5) = 1.
    const std::vector<float> x{100, 100, 15, 15};
    // The distances are 10.9, 11.5, 1.9 and 2.2. They are truncated too before they meet the
    // tolerance, so 10.9 passes as 10 against 10 and 11.5 fails as 11. A skipped point leaves the
    // 1 of the first member alone.
    const std::vector<float> shifted{110.9f, 111.5f, 16.9f, 17.2f};
    TInstancePtr<CPlot> a = PlotOf("A", x, {1, 1, 1, 1});
    TInstancePtr<CPlot> b = PlotOf("B", shifted, {2, 2, 2, 2});
    CSumPlot sum;
    sum.AddMember(a.get());
    sum.AddMember(b.get());
    ASSERT_TRUE(sum.SumAmplitude(1));
    EXPECT_FLOAT_EQ(SumY(sum, 0), 3) << "10.9 away truncates to 10";
    EXPECT_FLOAT_EQ(SumY(sum, 1), 1) << "11.5 away truncates to 11";
    EXPECT_FLOAT_EQ(SumY(sum, 2), 3) << "1.9 away truncates to 1";
    EXPECT_FLOAT_EQ(SumY(sum, 3), 1) << "2.2 away truncates to 2";
}

// Two channels of 1000 samples: a decaying impulse and a delayed one.
TInstancePtr<CPelmCube> TwoChannelCube()
{
    std::vector<double> x(2000, 0.0);
    for (int n = 0; n < 1000; ++n)
        x[static_cast<std::size_t>(n)] = std::pow(0.8, n);
    // The second channel starts at index 1000, so this is its sample 20.
    x[1000 + 20] = 0.5;
    TInstancePtr<CPelmCube> cube(new CPelmCube);
    cube->SetSource(CMklArray(1000, 2, x.data(), nullptr), 48000);
    // The views are calculated from the source, which therefore has to be set first.
    cube->CalculateViews(1.0);
    return cube;
}

// Reads one cell between AccessData and UnaccessData and keeps it in a local, so the cube is
// released again before a test compares the value or changes the scale.
double View(CPelmCube& cube, int view, int series, int row)
{
    cube.AccessData();
    const double value = cube.GetAt(row, 0, cube.ViewColumn(view, series));
    cube.UnaccessData();
    return value;
}

TEST(TavoPlotTest, ScaleDividesTheProcessedDataOfItsChannelOnly)
{
    TInstancePtr<CPelmCube> live = TwoChannelCube();
    TInstancePtr<CTavoPlot> plot(new CTavoPlot);
    live->AttachToPlot(plot.get(), 0, 0);
    // The copies are of the data the plot is attached to, so the attach comes first.
    plot->TakeCopies();
    ASSERT_EQ(plot->GetChannel(), 0);
    const double impulse = View(*live, 0, 0, 1);
    const double step = View(*live, 1, 0, 3);
    const double magnitude = View(*live, 2, 0, 10);
    // Row 20 holds the delayed impulse of the second channel, so a scale that leaked into that
    // channel would change this value.
    const double other = View(*live, 0, 1, 20);

    plot->SetScale(2);
    EXPECT_NEAR(View(*live, 0, 0, 1), impulse / 2, 1e-12);
    EXPECT_NEAR(View(*live, 1, 0, 3), step / 2, 1e-12);
    // Halving an amplitude lowers its level by 20 log10 2 = 6.0206 dB, so the magnitude drops by a
    // difference where the impulse and step are divided.
    EXPECT_NEAR(View(*live, 2, 0, 10), magnitude - 6.0206, 1e-4);
    EXPECT_EQ(View(*live, 0, 1, 20), other) << "the other channel";
    EXPECT_NEAR(View(*plot->GetLoadedCopy(), 0, 0, 1), impulse, 1e-12) << "loaded copy kept";

    // Scales do not pile up: each starts again from the processed data.
    plot->SetScale(4);
    EXPECT_NEAR(View(*live, 0, 0, 1), impulse / 4, 1e-12);
    plot->SetScale(0);
    // The comparison is exact: the processed values have to come back themselves, not as the
    // result of dividing and multiplying again.
    EXPECT_EQ(View(*live, 0, 0, 1), impulse) << "0 shows the data unscaled";
    EXPECT_EQ(View(*live, 2, 0, 10), magnitude);
    EXPECT_EQ(plot->GetScale(), 0);
}

TEST(TavoPlotTest, SumOfPlotsTakesTheLargestSmoothingAndReappliesEachScale)
{
    TInstancePtr<CPelmCube> live = TwoChannelCube();
    TInstancePtr<CTavoPlot> a(new CTavoPlot), b(new CTavoPlot);
    live->AttachToPlot(a.get(), 0, 0);
    live->AttachToPlot(b.get(), 0, 1);
    a->TakeCopies();
    b->TakeCopies();
    a->m_fSmoothing = 0.3f;
    b->SetScale(2);
    CSumPlot sum;
    sum.AddMember(a.get());
    sum.AddMember(b.get());
    ASSERT_TRUE(sum.SumAmplitude(0));
    // Summing changes the members: the larger smoothing, set on the first plot only, is now in the
    // second as well.
    EXPECT_EQ(b->m_fSmoothing, 0.3f);
    EXPECT_EQ(b->GetScale(), 2);
    // Sample 20 is 0.8^20, about 0.0115, plus the second channel's 0.5 / 2 = 0.25. If the scale
    // were lost when the smoothing changed, the sum would be about 0.51.
    EXPECT_NEAR(SumY(sum, 20), std::pow(0.8, 20) + 0.25, 1e-6);
    // 48 samples at 48000 Hz last one millisecond.
    EXPECT_NEAR(sum.GetVector(XYX_X).GetAt(48), 1.0, 1e-4) << "ms over the time view";
}

TEST(TavoChartDataTest, CubeViewTypesAndDefaults)
{
    CTavoChartData data;
    EXPECT_EQ(data.GetDefaultViewType(), 2);
    EXPECT_EQ(data.GetViewType(), 2);
    for (int type : {0, 1, 2, 3, 4})
        EXPECT_EQ(data.GetCubeViewType(type), type);
    // 133 is a type that a cube can attach to a plot, as a later test does, yet it is no view type
    // of the chart and gives -1 like the neighbours of the range 0 to 4.
    for (int type : {-1, 5, 133})
        EXPECT_EQ(data.GetCubeViewType(type), -1) << type;
    // The string starts filled, so the check shows that GetTitle empties it when no title is set.
    CString title = "x";
    data.GetTitle(title);
    EXPECT_TRUE(title.IsEmpty());
}

TEST(TavoChartDataTest, NextPlotColorFollowsTheLastPlotAndStopsAfterOneTurn)
{
    CTavoChartData data;
    int index = 0;
    COLORREF cycle[3]{};
    // The expected colours come from walking the palette from index 0, with the index moved on by
    // each call, so the test holds no fixed colours.
    for (COLORREF& c : cycle)
        GetNextPlotColor(&index, data.GetPalette(), &c);
    EXPECT_EQ(NextPlotColor(data), cycle[0]) << "no plots";

    TInstancePtr<CPlot> plot = PlotOf("A", {1}, {1});
    plot->SetPenStyle(cycle[1], 0, 1, 2);
    data.AddPlot(plot.get());
    // The last plot has the second colour of the cycle, so the third follows.
    EXPECT_EQ(NextPlotColor(data), cycle[2]);

    // A colour the user picked that the cycle does not hold once looped for ever.
    plot->SetPenStyle(RGB(1, 2, 3), 0, 1, 2);
    EXPECT_EQ(NextPlotColor(data), cycle[0]);
}

TEST(PelmCubeAttachTest, PlotsShowOneColumnOverMillisecondsOrHertz)
{
    TInstancePtr<CPelmCube> cube = TwoChannelCube();
    const int rows = cube->GetDimSize(CDataCube::DIM_ROWS);
    ASSERT_EQ(rows, 4096);
    struct Case
    {
        int type, series, face;
        // The last value belongs to the row after the final one. Over time, 4096 / 48 = 85.33 ms
        // would be row 4096, so row 4095 lies at 85.31 ms; the check below allows for that.
        float first, last;
    };
    for (const Case& c :
         {Case{0, 1, 1, 0, 4096 / 48.0f}, Case{1, 0, 2, 0, 4096 / 48.0f},
          Case{5, 1, 11, 0, 4096 / 48.0f}, Case{2, 1, 5, 48000 / 8192.0f, 24000},
          Case{4, 0, 8, 48000 / 8192.0f, 24000}, Case{133, 0, 10, 48000 / 8192.0f, 24000}}) {
        SCOPED_TRACE(c.type);
        TInstancePtr<CPlot> plot(new CPlot);
        cube->AttachToPlot(plot.get(), c.type, c.series);
        EXPECT_EQ(plot->GetCube(), cube.get());
        // With two channels the column is 2 * type + series, so type 2 with series 1 gives 5. Type
        // 133 is the exception: it shows column 10, as type 5 would for series 0, but over hertz.
        EXPECT_EQ(plot->GetCubeFace(), c.face);
        EXPECT_EQ(plot->GetYCount(), rows);
        const CDataVector x = plot->GetVector(XYX_X);
        EXPECT_NEAR(x.GetAt(0), c.first, 1e-3);
        EXPECT_NEAR(x.GetAt(rows - 1), c.first + (c.last - c.first) * (rows - 1) / rows, 1e-2);
        cube->AccessData();
        EXPECT_EQ(plot->GetVector(XYX_Y).GetAt(7), cube->GetAt(7, 0, c.face));
        cube->UnaccessData();
    }

    // An unknown type leaves the plot on the cube it had, at column 0, and the cube unlocked.
    TInstancePtr<CPelmCube> other = TwoChannelCube();
    TInstancePtr<CPlot> plot(new CPlot);
    // Type 3 with series 1 puts the plot on column 7, so the column 0 found below can only come
    // from the refused attach.
    cube->AttachToPlot(plot.get(), 3, 1);
    // Counted once the plot is attached, so a refused attach that took or dropped a reference to
    // the old cube would show.
    const int references = cube->GetRefCount();
    other->AttachToPlot(plot.get(), 7, 0);
    EXPECT_EQ(plot->GetCube(), cube.get());
    EXPECT_EQ(plot->GetCubeFace(), 0);
    EXPECT_EQ(cube->GetRefCount(), references);
    // The lock is tried on a thread of its own, so one left behind shows as a timeout here and
    // does not hang the test.
    auto locker = std::async(std::launch::async, [&] {
        other->GetMklArray().LockData();
        other->GetMklArray().UnlockData();
    });
    const bool unlocked = locker.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
    // The future from std::async waits for its thread when it is destroyed. Releasing a leftover
    // lock lets that thread finish, so the test can fail and still end.
    if (!unlocked)
        other->GetMklArray().UnlockData();
    EXPECT_TRUE(unlocked);
}

} // namespace
