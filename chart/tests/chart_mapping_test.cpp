#include "chart_test_support.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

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

TEST(ChartMapping, LogarithmicBothWaysThroughThePixelTable)
{
    TestChart chart;
    const int left = 20;
    Frame(chart, true, 10, 10000, CRect(left, 0, left + 300, 100));
    EXPECT_NEAR(chart.LPtoXDP(left + 100), 100.0f, 1e-3);
    EXPECT_EQ(chart.XDPtoLP(100.0f), left + 100);
    double lo = 0;
    double hi = 0;
    chart.LPtoXDPBounds(left + 100, lo, hi);
    EXPECT_LE(lo, 100.0);
    EXPECT_GT(hi, 100.0);
    // Every value of the view falls into the column whose interval holds it.
    for (int x = left; x < left + 300; ++x) {
        chart.LPtoXDPBounds(x, lo, hi);
        const float mid = static_cast<float>(std::sqrt(lo * hi));
        ASSERT_EQ(chart.XDPtoLP(mid), x) << x;
    }
    // Outside the table the formula applies and may leave the plot area.
    EXPECT_EQ(chart.XDPtoLP(1.0f), left - 99); // integer part of -99.5
    EXPECT_EQ(chart.XDPtoLP(100000.0f), left + 400);
    EXPECT_EQ(chart.GetMapping(), CHM_LOGX);
}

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
    chart.m_bLayoutDirty = FALSE;
    chart.SetMapping(CHM_LOGX | CHM_LOGY);
    EXPECT_EQ(chart.GetMapping(), 0x011);
    EXPECT_TRUE(chart.IsLayoutDirty());
    EXPECT_TRUE(chart.IsMappingDirty());
    EXPECT_DOUBLE_EQ(chart.OnMapX(1000.0), 3.0);
    EXPECT_DOUBLE_EQ(chart.OnMapZ(1000.0), 1000.0);
}

} // namespace
