/*
 * Checks the conversion between data values and pixels, linear and logarithmic, and the lookups
 * built on it. Frame sets a view and a plot area and then derives the viewport and the per-pixel
 * bounds from them, so every later conversion depends on that order. The second group attaches two
 * small plots to a chart at one pixel per unit, which lets sample positions be read off directly,
 * and checks the search for a sample under a point as well as the zoom state.
 */
#include "chart_test_support.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// The view and plot area come first because RecalcViewport works from both, and the two bounds
// tables are filled last from the result.
TestChart& Frame(TestChart& chart, bool logX, float lo, float hi, CRect plot)
{
    chart.m_bLinear[LXYZ_X] = logX ? FALSE : TRUE;
    chart.m_view = CZoomData{lo, hi, 0, 100, 0, 0};
    chart.SetPlotRect(plot);
    chart.RecalcViewport();
    chart.CalcXBoundsVector();
    chart.CalcYBoundsVector();
    return chart;
}

TEST(ChartMapping, LinearBothWays)
{
    TestChart chart;
    Frame(chart, false, 0, 100, CRect(10, 0, 110, 100));
    const struct
    {
        float value;
        int pixel;
    } cases[] = {{50, 60}, {0, 10}, {100, 110}, {-0.4f, 10}, {-2, 9}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(chart.XDPtoLP(c.value), c.pixel);
    }
    EXPECT_FLOAT_EQ(chart.LPtoXDP(60), 50.0f);
    EXPECT_FLOAT_EQ(chart.LPtoXDP(10), 0.0f);
    // Y grows upwards: the bottom row is the view minimum.
    EXPECT_EQ(chart.YDPtoLP(0), 100);
    EXPECT_EQ(chart.YDPtoLP(25), 75);
    EXPECT_FLOAT_EQ(chart.LPtoYDP(75), 25.0f);
}

// Three decades over 300 pixels make 100 pixels a decade, so 100 lies one decade, or 100 pixels,
// from the left.
TEST(ChartMapping, LogarithmicBothWaysThroughThePixelTable)
{
    TestChart chart;
    const int left = 20;
    Frame(chart, true, 10, 10000, CRect(left, 0, left + 300, 100));
    EXPECT_NEAR(chart.LPtoXDP(left + 100), 100.0f, 1e-3);
    EXPECT_EQ(chart.XDPtoLP(100.0f), left + 100);
    double lo = 0;
    double hi = 0;
    // A column owns its lower bound but not its upper one, so neighbouring columns never claim the
    // same value.
    chart.LPtoXDPBounds(left + 100, lo, hi);
    EXPECT_LE(lo, 100.0);
    EXPECT_GT(hi, 100.0);
    // Every value of the view falls into the column whose interval holds it.
    for (int x = left; x < left + 300; ++x) {
        chart.LPtoXDPBounds(x, lo, hi);
        // The geometric mean is the middle of the interval on a logarithmic scale, well away from
        // both bounds.
        const float mid = static_cast<float>(std::sqrt(lo * hi));
        ASSERT_EQ(chart.XDPtoLP(mid), x) << x;
    }
    // Outside the table the formula applies and may leave the plot area.
    EXPECT_EQ(chart.XDPtoLP(1.0f), left - 99); // integer part of -99.5
    EXPECT_EQ(chart.XDPtoLP(100000.0f), left + 400);
    EXPECT_EQ(chart.GetMapping(), CHM_LOGX);
}

// Here 150 pixels hold three decades, 50 each, so 10 lies at 160 - 50 = 110. The loop climbs by
// about one and a half pixels a step to cover the whole height, with both edges allowed.
TEST(ChartMapping, LogarithmicYStaysInsideThePlotArea)
{
    TestChart chart;
    chart.m_bLinear[LXYZ_Y] = FALSE;
    chart.m_view = CZoomData{0, 1, 1, 1000, 0, 0};
    chart.SetPlotRect(CRect(0, 10, 50, 160));
    chart.RecalcViewport();
    chart.CalcYBoundsVector();
    EXPECT_EQ(chart.YDPtoLP(10.0f), 110);
    EXPECT_NEAR(chart.LPtoYDP(110), 10.0f, 1e-3);
    for (float v = 1.0f; v < 1000.0f; v *= 1.07f) {
        const int y = chart.YDPtoLP(v);
        ASSERT_GE(y, 10);
        ASSERT_LE(y, 160);
    }
}

// With no width or height to divide by, both conversions return 0.
TEST(ChartMapping, AnEmptyPlotAreaMapsToZero)
{
    TestChart chart;
    Frame(chart, false, 0, 100, CRect(10, 10, 10, 10));
    EXPECT_EQ(chart.LPtoXDP(10), 0.0f);
    EXPECT_EQ(chart.LPtoYDP(10), 0.0f);
}

TEST(ChartMapping, SetMappingMarksLayoutAndMappingDirty)
{
    TestChart chart;
    // A new chart is already dirty, so the flag is cleared first to show that SetMapping sets it.
    chart.m_bLayoutDirty = FALSE;
    chart.SetMapping(CHM_LOGX | CHM_LOGY);
    EXPECT_EQ(chart.GetMapping(), 0x011);
    EXPECT_TRUE(chart.IsLayoutDirty());
    EXPECT_TRUE(chart.IsMappingDirty());
    EXPECT_DOUBLE_EQ(chart.OnMapX(1000.0), 3.0);
    EXPECT_DOUBLE_EQ(chart.OnMapZ(1000.0), 1000.0);
}

} // namespace

namespace {

// The data is declared before the chart and so outlives it, which is why these tests need not
// detach it.
struct DataIndexFixture : testing::Test
{
    CChartData data;
    TestChart chart;

    void SetUp() override
    {
        chart.ModifyChartStyle(CHS_AUTOSCALE, FALSE);
        auto* a = new CPlot("a");
        a->Attach(MakeXYCube({10, 20, 30, 40}, {10, 10, 10, 10}), 0, 0);
        auto* b = new CPlot("b");
        b->Attach(MakeXYCube({25}, {50}), 0, 0);
        data.AddPlot(a);
        data.AddPlot(b);
        chart.SetData(&data);
        chart.SetAxes(0, 100, 0, 100, 0, 0);
        // The plot area is set by hand after SetAxes, and the viewport is then derived anew. One
        // unit becomes one pixel, and a value y lies at row 100 - y.
        chart.SetPlotRect(CRect(0, 0, 100, 100));
        chart.RecalcViewport();
    }
};

// The sample nearest in X wins and the height of the point plays no part: 24 is 4 from 20 and 6
// from 30, so sample 1. Points beyond the first or last sample take that end sample.
TEST_F(DataIndexFixture, SampleUnderAColumnOfTheCurrentPlot)
{
    int index = 99;
    EXPECT_FALSE(chart.LPtoDataIndex(CPoint(50, 50), index)); // no current plot
    chart.SetCurPlot(0);
    const struct
    {
        int x, sample;
    } cases[] = {{95, 3}, {1, 0}, {20, 1}, {24, 1}, {26, 2}, {33, 2}, {40, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.x);
        ASSERT_TRUE(chart.LPtoDataIndex(CPoint(c.x, 50), index));
        EXPECT_EQ(index, c.sample);
    }
    EXPECT_FALSE(chart.LPtoDataIndex(CPoint(150, 50), index)); // outside the plot area
}

// This form searches all plots and reports which one it found, so it needs no current plot.
TEST_F(DataIndexFixture, NearestSampleOfAnyPlot)
{
    // Plot a's samples lie at pixels (10, 90) to (40, 90), plot b's one at (25, 50).
    const struct
    {
        const char* name;
        int x, y;
        int plot, sample;
    } cases[] = {
        {"beside b", 26, 48, 1, 0},
        {"a tie: the first met", 15, 90, 0, 0},
        // b is 15 pixels across and down (450 squared), a's last 25 straight down (625):
        // nearer by distance, though farther counted along the axes (30 against 25).
        {"diagonal against straight", 40, 65, 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int plot = -1;
        int index = -1;
        ASSERT_TRUE(chart.LPtoDataIndex(CPoint(c.x, c.y), plot, index));
        EXPECT_EQ(plot, c.plot);
        EXPECT_EQ(index, c.sample);
    }
}

TEST_F(DataIndexFixture, LoadZoomStateClampsToTheFullAxes)
{
    CZoomData z;
    chart.SaveZoomState(z);
    EXPECT_EQ(z, chart.GetAxes());
    EXPECT_TRUE(chart.IsZoomedOutMax());
    // X is cut back to the full axes on both sides, while Y, which lies inside them, is taken as
    // given.
    chart.LoadZoomState(CZoomData{-50, 500, 10, 20, 0, 0});
    EXPECT_FLOAT_EQ(chart.GetView().m_fXMin, 0.0f);
    EXPECT_FLOAT_EQ(chart.GetView().m_fXMax, 100.0f);
    EXPECT_FLOAT_EQ(chart.GetView().m_fYMin, 10.0f);
    EXPECT_TRUE(chart.CanZoomOut());
    EXPECT_EQ(chart.GetLabelValue(LXYZ_Y, 0), 10.0f); // ticks of the zoomed view
    // A range wholly beyond the axes keeps its lower limit, and the upper one ends up equal to it,
    // so the view is 200 to 200.
    chart.LoadZoomState(CZoomData{200, 300, 0, 100, 0, 0});
    EXPECT_FLOAT_EQ(chart.GetView().m_fXMin, 200.0f);
    EXPECT_FLOAT_EQ(chart.GetView().m_fXMax, 200.0f);
    CZoomData axes{1, 2, 3, 4, 5, 6};
    EXPECT_TRUE(chart.GetAxes(axes));
    // Only the X and Y limits are written; the last two fields keep the caller's 5 and 6.
    EXPECT_EQ(axes, (CZoomData{0, 100, 0, 100, 5, 6}));
}

} // namespace
