/*
 * Checks single drawing steps of the chart by calling them directly and reading back what a
 * recording paint target received. The fixture gives the chart a 600 x 400 area and axes from 0 to
 * 100, then creates its resources and layout. Several tests replace the tick labels and set a plot
 * rectangle with round numbers, so that expected pixels follow from simple arithmetic. The
 * recorded texts and filled rectangles must be emptied before the step under test, since the
 * target keeps collecting.
 */
#include "chart_test_support.h"

#include <gtest/gtest.h>

namespace {

// A laid-out chart drawn step by step on the fixed-metrics target.
struct DrawingFixture : testing::Test
{
    // The target and the data are declared before the chart, so they are destroyed after it.
    FixedMetricsTarget target;
    CChartData data;
    TestChart chart;

    void SetUp() override
    {
        chart.ModifyChartStyle(CHS_AUTOSCALE, FALSE);
        chart.SetPrintInfo(CRect(0, 0, 600, 400));
        chart.SetAxes(0, 100, 0, 100, 0, 0);
        // CreateResources and RecalcLayout take no target argument, so the chart's draw target is
        // set before them.
        chart.m_pDrawDC = &target;
        chart.CreateResources();
        chart.RecalcLayout();
    }
    void TearDown() override { chart.m_pDrawDC = nullptr; }

    // Puts labels at i * step, all of kind 2, the ticks that carry a text.
    void Replace(CHART_DATA_ENUM_LXYZ axis, int count, float step, const char* text)
    {
        chart.RemoveAllLabels(axis);
        for (int i = 0; i < count; ++i)
            chart.AddLabel(axis, i * step, text, 2);
    }
    // Sets the plot rectangle by hand. The viewport and both bounds vectors depend on it and are
    // recalculated in that order. A layout needed by a test is run before this call.
    void Frame(const CRect& plot)
    {
        chart.SetPlotRect(plot);
        chart.RecalcViewport();
        chart.CalcXBoundsVector();
        chart.CalcYBoundsVector();
        target.m_texts.clear();
        target.m_patBlts.clear();
    }
};

TEST_F(DrawingFixture, XLabelsThatWouldOverlapAreLeftOutButTheirTicksStay)
{
    target.m_nCharWidth = 10;
    Replace(LXYZ_X, 11, 10.0f, "xxxxxx"); // 60 pixels wide
    chart.RecalcLayout();
    // Six characters of 10 pixels make the label width of 60 that the layout must have measured.
    ASSERT_EQ(chart.GetChartMetrics(1), 60);
    Frame(CRect(100, 50, 500, 250)); // labelled ticks 40 pixels apart
    chart.DrawXAxis(&target);
    EXPECT_EQ(target.m_patBlts.size(), 11u);
    // Ticks are 400 / 10 = 40 pixels apart and a label needs 60, so every second one is drawn: at
    // 0, 80, up to 400 from the left edge, six in all.
    ASSERT_EQ(target.m_texts.size(), 6u);
    for (std::size_t i = 0; i < target.m_texts.size(); ++i)
        EXPECT_EQ(target.m_texts[i].x, 100 + 80 * static_cast<int>(i));
}

TEST_F(DrawingFixture, YLabelsCloserThanALineAreSkippedWithTheirTicks)
{
    Replace(LXYZ_Y, 11, 10.0f, "y");
    Frame(CRect(100, 50, 500, 150)); // labelled ticks 10 pixels apart, lines 16 high
    chart.DrawYAxis(&target, CChartCtrl::YAXIS_Y1);
    // Ticks 10 pixels apart are too close for lines of 16, but every second one, 20 pixels on,
    // fits. That leaves 6 of 11 labels, and here the skipped ticks are not drawn either.
    EXPECT_EQ(target.m_texts.size(), 6u);
    EXPECT_EQ(target.m_patBlts.size(), 6u);
    // Labels outside the plot are centred on their tick.
    EXPECT_EQ(target.m_texts.front().y, 150 - 8);
}

TEST_F(DrawingFixture, FewYTicksBringTheirMinorGridLines)
{
    for (int count : {8, 11}) {
        SCOPED_TRACE(count);
        chart.RemoveAllLabels(LXYZ_Y);
        for (int i = 0; i < count; ++i)
            chart.AddLabel(LXYZ_Y, i * 10.0f, 3, i % 2 == 0 ? 2 : 1);
        Frame(CRect(100, 50, 500, 250));
        chart.DrawYGrid(&target);
        // With 8 ticks each gets a line. With 11 only the even ones, of kind 2, do: (11 + 1) / 2 =
        // 6.
        EXPECT_EQ(target.m_patBlts.size(),
                  count <= 10 ? std::size_t(count) : std::size_t((count + 1) / 2));
    }
}

TEST_F(DrawingFixture, XTitleShowsTheScaleAsARaisedPower)
{
    chart.SetAxes(0, 5e6f, 0, 100, 0, 0);
    chart.SetXTitle("Samples");
    chart.RecalcLayout();
    target.m_texts.clear();
    chart.DrawXTitle(&target);
    ASSERT_EQ(target.m_texts.size(), 3u);
    EXPECT_EQ(target.m_texts[0].text, "Samples");
    EXPECT_EQ(target.m_texts[1].text, " x 10");
    EXPECT_EQ(target.m_texts[2].text, "5");
    // The exponent is a text of its own, raised by a quarter of the 16 pixel line, which is 4
    // pixels. The part before it starts after the 7 characters of the title at 8 pixels each.
    EXPECT_EQ(target.m_texts[2].y, target.m_texts[0].y - 16 / 4);
    EXPECT_EQ(target.m_texts[1].x, target.m_texts[0].x + 7 * 8);
}

TEST_F(DrawingFixture, ZeroLineNeedsACurrentPlotAndAMarkedTick)
{
    chart.ModifyChartStyle(CHS_YZERO, TRUE);
    chart.RemoveAllLabels(LXYZ_Y);
    chart.AddLabel(LXYZ_Y, 0.0f, "0", 2);
    // The extra bit 4 marks the tick that gets the line. It sits at 50 and not at 0, so the line
    // must appear at 250 - 50 * 200 / 100 = 150, one pixel high.
    chart.AddLabel(LXYZ_Y, 50.0f, "50", 2 | 4);
    Frame(CRect(100, 50, 500, 250));
    chart.DrawZero(&target);
    EXPECT_TRUE(target.m_patBlts.empty());
    chart.SetCurPlot(0);
    chart.DrawZero(&target);
    ASSERT_EQ(target.m_patBlts.size(), 1u);
    EXPECT_EQ(target.m_patBlts[0],
              CRect(chart.GetGridRect().left, 150, chart.GetGridRect().right, 151));
}

TEST_F(DrawingFixture, LegendSelectionIsAnOverlayFrame)
{
    chart.ModifyChartStyle(CHS_LEGEND, TRUE);
    data.AddPlot(new CPlot("first"));
    chart.SetData(&data);
    // Axes, draw target and layout are set again once the data is attached, so that the legend is
    // laid out with its entry.
    chart.SetAxes(0, 100, 0, 100, 0, 0);
    chart.m_pDrawDC = &target;
    chart.RecalcLayout();
    chart.DrawLegendSelectionRect(&target, 0);
    ASSERT_EQ(target.m_focusRects.size(), 1u);
    EXPECT_EQ(target.m_focusRects[0], chart.GetLegendLabelRect(0));
    chart.SetData(nullptr);
}

} // namespace
