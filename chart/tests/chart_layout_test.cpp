/*
 * Checks how a chart divides its rectangle among titles, axes, legend, read-out box and plot area.
 * Text is measured by a target with fixed character sizes, 8 by 16 pixels unless a test changes
 * them, so expected positions can be worked out by hand. Some tests run the whole layout through
 * Lay, while others call a single subtracting step, which shrinks the rectangle passed in and
 * records the strip it took. Resources must exist before either, since the layout depends on the
 * fonts. The last test pins the defaults of a new chart.
 */
#include "chart_test_support.h"

#include <gtest/gtest.h>

namespace {

// A chart laid out on the fixed-metrics target, without a window.
struct LayoutFixture : testing::Test
{
    FixedMetricsTarget target;
    TestChart chart;

    // The order matters: the rectangle and the target have to be in place before CreateResources
    // makes the fonts for that target, and RecalcLayout then measures with them.
    void Lay(const CRect& rc)
    {
        chart.SetPrintInfo(rc);
        chart.m_pDrawDC = &target;
        chart.CreateResources();
        chart.RecalcLayout();
    }
    // The chart holds a bare pointer to the target, so it is cleared before the fixture's members
    // are destroyed.
    void TearDown() override { chart.m_pDrawDC = nullptr; }
};

// The title "dB" is 2 characters of 8 pixels, and two more characters are added: 16 + 16 = 32.
TEST_F(LayoutFixture, HorizontalYTitleTakesItsLengthPlusTwoCharacters)
{
    chart.ModifyChartStyle(CHS_Y1TITLEHORZ, TRUE);
    chart.SetYTitle("dB", CChartCtrl::YAXIS_Y1);
    Lay(CRect(0, 0, 400, 300));
    EXPECT_EQ(chart.GetChartMetrics(14), 8);
    EXPECT_EQ(chart.GetYTitleRect(0).Width(), 32);
    // Vertical: five quarters of the title line height.
    chart.ModifyChartStyle(CHS_Y1TITLEHORZ, FALSE);
    Lay(CRect(0, 0, 400, 300));
    EXPECT_EQ(chart.GetYTitleRect(0).Width(), 16 * 5 / 4);
}

// The X labels stick out 30 pixels to the left but the Y strip covers only 20, so the strip starts
// 10 further in and ends at 30.
TEST_F(LayoutFixture, YAxisMovesByTheUncoveredXLabelOverhang)
{
    chart.ModifyChartStyle(CHS_Y1TITLE, FALSE);
    chart.m_pDrawDC = &target;
    chart.CreateResources();
    // The strip's width is one pixel, the labels and metric 8 together; solving for the label
    // width makes it exactly 20, whatever metric 8 is.
    chart.m_nYLabelsWidth[0] = 20 - 1 - chart.GetChartMetrics(8); // a 20-pixel strip
    chart.AddLabel(LXYZ_Y, 0.0f, "0", 2);
    chart.m_nXLabelFirstHalf = 30;
    CRect rc(0, 0, 300, 200);
    chart.SubtractYAxisRect(rc, CChartCtrl::YAXIS_Y1);
    EXPECT_EQ(chart.GetYAxisRect(0).left, 10);
    EXPECT_EQ(chart.GetYAxisRect(0).Width(), 20);
    EXPECT_EQ(rc.left, 30);
    // What remains is the part the strip did not cover, 30 - 20.
    EXPECT_EQ(chart.m_nXLabelFirstHalf, 10);
    // Made taller by half a label line each side.
    EXPECT_EQ(chart.GetYAxisRect(0).top, -8);
    EXPECT_EQ(chart.GetYAxisRect(0).bottom, 208);
}

// The region inside the margins is 100 - 2 * 7 = 86 pixels wide. A box of 136 does not fit and is
// left empty rather than cut, while the band above it is still set.
TEST_F(LayoutFixture, ReadOutBoxNeedsItsWholeWidth)
{
    Lay(CRect(0, 0, 400, 300));
    // At 96 dpi the margin is 20 * 96 / 254 = 7 pixels; the sample text is 17 * 8 = 136 wide.
    chart.SetPlotRect(CRect(0, 0, 100, 200));
    chart.CalcInfoRect();
    EXPECT_TRUE(chart.GetInfoRect().IsRectEmpty());
    EXPECT_EQ(chart.GetInfoBandRect(), CRect(7, 7, 93, 7 + 37));
    target.m_nCharWidth = 5; // 85 pixels: fits the 86 of the region
    // The text is measured again on each call, so the narrower characters count without a new
    // layout pass. The box is set against the right margin, and the left rectangle gets the one
    // pixel that remains, 86 - 85.
    chart.CalcInfoRect();
    EXPECT_EQ(chart.GetInfoRect(), CRect(93 - 85, 44, 93, 193));
    EXPECT_EQ(chart.GetInfoLeftRect(), CRect(7, 44, 8, 193));
    EXPECT_EQ(chart.GetChartMetrics(4), 16);
}

TEST_F(LayoutFixture, ALegendWiderThanTheChartTakesItAll)
{
    chart.ModifyChartStyle(CHS_LEGEND, TRUE);
    chart.m_pDrawDC = &target;
    chart.CreateResources();
    // Setting the width by hand after the resources are made replaces a measured one, so this step
    // can be checked with no plots attached.
    chart.m_nLegendWidth = 500;
    CRect rc(10, 10, 210, 110);
    chart.SubtractLegendRect(rc);
    EXPECT_TRUE(rc.IsRectEmpty());
    EXPECT_EQ(chart.GetLegendRect(), CRect(10, 10, 210, 110));
    chart.m_nLegendWidth = 50;
    rc = CRect(10, 10, 210, 110);
    chart.SubtractLegendRect(rc);
    EXPECT_EQ(chart.GetLegendRect(), CRect(160, 10, 210, 110));
    EXPECT_EQ(rc, CRect(10, 10, 160 - 8, 110)); // the gap of one character
}

// The axes are set before the layout runs because the strip sizes depend on the label texts: "-40"
// sets the width of the Y axis and "100" the space kept free on the right.
TEST_F(LayoutFixture, WholePassOnAFixedRectangle)
{
    chart.ModifyChartStyle(CHS_AUTOSCALE, FALSE);
    chart.SetXTitle("Frequency");
    chart.SetYTitle("Level", CChartCtrl::YAXIS_Y1);
    chart.SetAxes(0, 100, -40, 10, 0, 0);
    Lay(CRect(0, 0, 400, 300));
    const CRect& plot = chart.GetPlotRect();
    // Outer margin 8, X title 20 and X axis 1 + 8 + 16 + 2 at the bottom.
    EXPECT_EQ(plot.bottom, 300 - 8 - 20 - 27);
    EXPECT_EQ(chart.GetXAxisRect().bottom, plot.bottom + 27);
    EXPECT_EQ(chart.GetXAxisRect().left, plot.left);
    EXPECT_EQ(chart.GetXAxisRect().right, plot.right);
    // Y1 at the left: title 20, axis 1 + ("-40" = 24 + 2) + 8.
    EXPECT_EQ(plot.left, 8 + 20 + 35);
    // No right axis: the last X label's half ("100" = 24 / 2) is given up on the right.
    EXPECT_EQ(plot.right, 400 - 8 - 12);
    // The grid rectangle is the plot area plus the frame, one line width on each side.
    EXPECT_EQ(chart.GetGridRect(),
              CRect(plot.left - 1, plot.top - 1, plot.right + 1, plot.bottom + 1));
    EXPECT_FALSE(chart.IsLayoutDirty());
    EXPECT_EQ(chart.GetChartMetrics(1), 24);
    EXPECT_EQ(chart.GetChartMetrics(6), 8);
    EXPECT_EQ(chart.GetChartMetrics(7), 4);
    EXPECT_EQ(chart.GetChartMetrics(9), 1);
    // Indexes 0 and 23 give 0 instead of failing.
    EXPECT_EQ(chart.GetChartMetrics(0), 0);
    EXPECT_EQ(chart.GetChartMetrics(23), 0);
}

// Lay is not used because it would attach the fixture's screen target; the same steps run here on
// a 600 dpi printer target. TearDown clears the pointer after this local target has gone, so it
// must not draw through it.
TEST_F(LayoutFixture, PrinterLinesAreTwoPixels)
{
    FixedMetricsTarget printer(600, true);
    chart.SetPrintInfo(CRect(0, 0, 2000, 1500));
    chart.m_pDrawDC = &printer;
    chart.CreateResources();
    chart.RecalcLayout();
    EXPECT_EQ(chart.GetLineWidth(), 2);
    EXPECT_TRUE(chart.GetHatchBrush()->m_kind == CChartBrush::hatch);
    EXPECT_EQ(chart.GetCursorDotPen()->m_nWidth, 5);
    EXPECT_TRUE(chart.GetCursorSolidPen()->m_bGeometric);
}

TEST_F(LayoutFixture, LegendEntriesNeedTwoYTicks)
{
    CChartData data;
    CPlot* plot = new CPlot("Level");
    data.AddPlot(plot);
    chart.ModifyChartStyle(CHS_LEGEND, TRUE);
    chart.SetData(&data);
    Lay(CRect(0, 0, 400, 300));
    EXPECT_TRUE(chart.GetLegendLabelRect(0).IsRectEmpty());
    // The labels are added after the layout, and the entry rectangles change at once, so they are
    // worked out when asked for and not stored by the layout pass.
    chart.AddLabel(LXYZ_Y, 0.0f, "0", 2);
    chart.AddLabel(LXYZ_Y, 1.0f, "1", 2);
    EXPECT_FALSE(chart.GetLegendLabelRect(0).IsRectEmpty());
    EXPECT_EQ(chart.GetLegendLabelRect(1).top - chart.GetLegendLabelRect(0).top, 16);
    // The data is local and is destroyed before the fixture's chart, so the chart has to let go of
    // it first.
    chart.SetData(nullptr);
}

// Each legend entry starts one character in from the strip's sides and is clipped one pixel
// inside its edge; the strip holds every title whole, the third plot's too.
TEST_F(LayoutFixture, TheLegendHoldsEveryTitleWhole)
{
    const char* titles[] = {"Woofer", "Tweeter", "Midrange woofer"};
    for (int charWidth : {4, 8, 14}) {
        SCOPED_TRACE(charWidth);
        target.m_nCharWidth = charWidth;
        CChartData data;
        for (const char* title : titles)
            data.AddPlot(new CPlot(title));
        // A fresh chart for each character width, so that no font or legend width measured with
        // the previous one carries over.
        TestChart own;
        own.ModifyChartStyle(CHS_LEGEND, TRUE);
        own.SetData(&data);
        own.SetPrintInfo(CRect(0, 0, 600, 300));
        own.m_pDrawDC = &target;
        own.CreateResources();
        own.RecalcLayout();
        // Without two Y ticks the entry rectangles would be empty and the checks below would say
        // nothing about the titles.
        own.AddLabel(LXYZ_Y, 0.0f, "0", 2);
        own.AddLabel(LXYZ_Y, 1.0f, "1", 2);
        CRect clip = own.GetLegendRect();
        clip.DeflateRect(1, 1);
        for (int n = 0; n < 3; ++n) {
            SCOPED_TRACE(titles[n]);
            const CRect entry = own.GetLegendLabelRect(n);
            const LONG width = target.GetTextExtent(*own.GetLegendFont(), titles[n]).cx;
            EXPECT_LE(entry.left + width, clip.right);
            EXPECT_GE(entry.left, clip.left);
        }
        own.m_pDrawDC = nullptr;
        own.SetData(nullptr);
    }
}

TEST(ChartDefaults, ANewChart)
{
    CChartCtrl chart;
    EXPECT_EQ(chart.GetChartStyle(), 0x0268C0F3u);
    EXPECT_EQ(chart.GetCurPlot(), -1);
    EXPECT_EQ(chart.GetColor(0), GetSysColor(COLOR_BTNFACE));
    EXPECT_EQ(chart.GetColor(7), GetSysColor(COLOR_WINDOWTEXT));
    EXPECT_EQ(chart.GetColor(12), GetSysColor(COLOR_BTNSHADOW));
    EXPECT_EQ(chart.GetColor(13), 0u);
    EXPECT_EQ(chart.GetColor(-1), 0u);
    // A negative plot colour counts from -13 upwards into the chart's colour table: -13 + 13 = 0
    // and -12 + 13 = 1.
    EXPECT_EQ(chart.GetPlotColor(-13), chart.GetColor(0));
    EXPECT_EQ(chart.GetPlotColor(-12), chart.GetColor(1));
    LOGFONT lf{};
    EXPECT_FALSE(chart.GetTitleFont(lf)); // no font made yet
    CChartCtrl::GetDefaultTitleFont(lf);
    EXPECT_EQ(lf.lfHeight, -12);
    EXPECT_EQ(lf.lfWeight, 700);
    EXPECT_STREQ(lf.lfFaceName, "DejaVu Sans");
    CChartCtrl::GetDefaultLabelsFont(lf);
    EXPECT_EQ(lf.lfWeight, 400);
    LOGFONT untouched{};
    untouched.lfHeight = 99;
    // There is no Y title 2, so the call fails and must leave the caller's structure as it was.
    EXPECT_FALSE(CChartCtrl::GetDefaultYTitleFont(untouched, 2));
    EXPECT_EQ(untouched.lfHeight, 99);
    // Everything starts out dirty, so the first update builds each part.
    for (BOOL dirty : {chart.IsLabelsDirty(), chart.IsLayoutDirty(), chart.IsMappingDirty(),
                       chart.IsFontsDirty(), chart.IsPensDirty(), chart.IsBrushesDirty()})
        EXPECT_TRUE(dirty);
    // The right and bottom edges lie outside a rectangle, so y = 60 is pulled back to 49 and not
    // to 50, while x = 5 moves up to the left edge itself.
    EXPECT_EQ(KeepPtInRect(CRect(10, 10, 100, 50), CPoint(5, 60)), CPoint(10, 49));
}

} // namespace
