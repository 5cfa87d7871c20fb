// Zooming in and out about a point, the rubber band, the zoom modes and the way back.
#include "chart_interaction_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// Checks zooming on a chart with one line from (0, 0) to (100, 100). The fixture keeps the plot
// rectangle of the unzoomed chart; XOf and YOf turn its pixels into data values without the
// chart's own conversion, and ExpectView compares such values with the current view. Some tests
// call ZoomIn and ZoomOut directly, others switch a mode on and then press, move and release. A
// zoom in adds a step that a later zoom out takes back, while the mode itself is a static of
// CChartCtrl.
struct ZoomFixture : InteractionFixture
{
    CRect plot;

    void SetUp() override
    {
        InteractionFixture::SetUp();
        // The plot is added before Attach, and the rectangle is read after it, once the chart has
        // its data.
        data.AddPlot(new EditablePlot("line", {0, 100}, {0, 100}));
        Attach();
        plot = chart.GetPlotRect();
    }
    // The data value of a pixel of the unzoomed chart, by hand.
    double XOf(LONG x) const { return 100.0 * (x - plot.left) / plot.Width(); }
    // Pixels grow downwards, so the value is measured up from the bottom: with bottom 220 and
    // height 200, pixel 70 gives 100 * 150 / 200 = 75.
    double YOf(LONG y) const { return 100.0 * (plot.bottom - y) / plot.Height(); }
    // The tolerance covers the view's float values against expectations worked out in double.
    void ExpectView(double x1, double x2, double y1, double y2) const
    {
        const CZoomData& v = chart.GetView();
        EXPECT_NEAR(v.m_fXMin, x1, 1e-3);
        EXPECT_NEAR(v.m_fXMax, x2, 1e-3);
        EXPECT_NEAR(v.m_fYMin, y1, 1e-3);
        EXPECT_NEAR(v.m_fYMax, y2, 1e-3);
    }
};

TEST_F(ZoomFixture, ZoomingInOnTheCentreShowsTheMiddleHalf)
{
    ASSERT_TRUE(chart.IsZoomedOutMax());
    const CPoint centre((plot.left + plot.right) / 2, (plot.top + plot.bottom) / 2);
    const LONG nw = static_cast<LONG>(plot.Width() / 2.0 + 0.5);
    const LONG nh = static_cast<LONG>(plot.Height() / 2.0 + 0.5);
    // The size is halved again in whole pixels, and the far edge is left + nw, so an odd size
    // loses no pixel.
    const LONG left = centre.x - nw / 2;
    const LONG top = centre.y - nh / 2;
    chart.ZoomIn(centre);
    // The lower pixel edge, top + nh, is the smaller y value and comes first.
    ExpectView(XOf(left), XOf(left + nw), YOf(top + nh), YOf(top));
    // Whole pixels make the half inexact: 151 of 301 pixels show 50.17 units.
    EXPECT_NEAR(chart.GetView().m_fXMax - chart.GetView().m_fXMin, 50.0, 0.5);
    EXPECT_TRUE(chart.CanZoomIn());
    EXPECT_TRUE(chart.CanZoomOut());
    EXPECT_FALSE(chart.IsZoomedOutMax());
}

TEST_F(ZoomFixture, ZoomingInNearACornerShiftsTheRectangleIntoTheFullRange)
{
    const LONG nw = static_cast<LONG>(plot.Width() / 2.0 + 0.5);
    const LONG nh = static_cast<LONG>(plot.Height() / 2.0 + 0.5);
    // Centred three pixels from the left, the rectangle would begin outside the plot. It is moved
    // in and keeps its size, so the view starts at 0 and is still half as wide.
    chart.ZoomIn(CPoint(plot.left + 3, plot.top + 2));
    ExpectView(0.0, XOf(plot.left + nw), YOf(plot.top + nh), 100.0);
    chart.ResetZoom();
    chart.ZoomIn(CPoint(plot.right - 1, plot.bottom - 1));
    ExpectView(XOf(plot.right - nw), 100.0, 0.0, YOf(plot.bottom - nh));
}

TEST_F(ZoomFixture, ZoomingOutGoesBackToTheFullRangeAndNoFurther)
{
    // Two steps in need two steps out, so CanZoomOut still holds after the first ZoomOut below.
    chart.ZoomIn(CPoint(plot.left + 10, plot.top + 10));
    chart.ZoomIn(CPoint(plot.left + 10, plot.top + 10));
    EXPECT_TRUE(chart.CanZoomOut());
    // A point outside the plot area still zooms out.
    chart.ZoomOut(CPoint(-50, -50));
    EXPECT_TRUE(chart.CanZoomOut());
    chart.ZoomOut(CPoint(plot.right, plot.bottom));
    EXPECT_FALSE(chart.CanZoomOut());
    EXPECT_TRUE(chart.IsZoomedOutMax());
    // At the full range a further zoom out must leave the whole view as it was.
    const CZoomData before = chart.GetView();
    chart.ZoomOut(CPoint(plot.left + 10, plot.top + 10));
    EXPECT_EQ(chart.GetView(), before);
}

TEST_F(ZoomFixture, ZoomingInOutsideThePlotAreaDoesNothing)
{
    // Two pixels right of the plot area. No step is stored either, so there is nothing to zoom out
    // of.
    chart.ZoomIn(CPoint(plot.right + 2, plot.top + 10));
    EXPECT_TRUE(chart.IsZoomedOutMax());
    EXPECT_FALSE(chart.CanZoomOut());
}

TEST_F(ZoomFixture, OnlyRatiosAboveOneAreTaken)
{
    // A ratio of 1 would not change the view. NaN compares false with everything, so it is refused
    // by a test for r > 1 but would slip past one for r <= 1.
    for (const float r : {1.0f, 0.5f, -2.0f, std::numeric_limits<float>::quiet_NaN()}) {
        chart.SetZoomRatio(r);
        EXPECT_EQ(chart.GetZoomRatio(), 2.0f);
    }
    chart.SetZoomRatio(4.0f);
    EXPECT_EQ(chart.GetZoomRatio(), 4.0f);
}

TEST_F(ZoomFixture, TheModeSwitchesToggleAndBeepWhenZoomingIsImpossible)
{
    chart.PrepareZoomIn();
    EXPECT_EQ(CChartCtrl::m_nZoomDir, CChartCtrl::ZOOM_IN);
    // The same call again switches the mode off.
    chart.PrepareZoomIn();
    EXPECT_EQ(CChartCtrl::m_nZoomDir, CChartCtrl::ZOOM_NONE);
    chart.PrepareZoomOut(); // nothing to zoom out of
    EXPECT_EQ(CChartCtrl::m_nZoomDir, CChartCtrl::ZOOM_NONE);
    EXPECT_EQ(host.m_nBeeps, 1);
    chart.ZoomIn(CPoint(plot.left + 10, plot.top + 10));
    chart.PrepareZoomOut();
    EXPECT_EQ(CChartCtrl::m_nZoomDir, CChartCtrl::ZOOM_OUT);
    // From the other mode the switch goes straight to zooming in, without passing through "none".
    chart.PrepareZoomIn();
    EXPECT_EQ(CChartCtrl::m_nZoomDir, CChartCtrl::ZOOM_IN);
}

TEST_F(ZoomFixture, AChartWithoutLabelsCannotZoom)
{
    // Removing the x labels alone is enough to block the mode switch, with a beep, and the direct
    // ZoomIn as well.
    chart.RemoveAllLabels(LXYZ_X);
    EXPECT_FALSE(chart.CanZoomIn());
    chart.PrepareZoomIn();
    EXPECT_EQ(host.m_nBeeps, 1);
    chart.ZoomIn(CPoint(plot.left + 10, plot.top + 10));
    EXPECT_TRUE(chart.IsZoomedOutMax());
}

TEST_F(ZoomFixture, AClickInZoomInModeZoomsAboutThePointAndTheModeStays)
{
    chart.PrepareZoomIn();
    const CPoint centre((plot.left + plot.right) / 2, (plot.top + plot.bottom) / 2);
    Press(centre);
    EXPECT_TRUE(host.m_bCapture);
    Move(CPoint(centre.x + 3, centre.y + 2)); // a small wobble is still a click
    Release(CPoint(centre.x + 3, centre.y + 2));
    EXPECT_FALSE(host.m_bCapture);
    // Half the range is shown, so the press and release 3 by 2 pixels apart did not count as a
    // band.
    EXPECT_NEAR(chart.GetView().m_fXMax - chart.GetView().m_fXMin, 50.0, 0.5);
    EXPECT_EQ(CChartCtrl::m_nZoomDir, CChartCtrl::ZOOM_IN);
    EXPECT_FALSE(chart.m_bZoomRectShown);
    EXPECT_TRUE(parent.m_notes.empty());

    // Without persistent zoom the mode ends after one click.
    CChartCtrl::ms_bPersistZoom = 0;
    Press(centre);
    Release(centre);
    EXPECT_EQ(CChartCtrl::m_nZoomDir, CChartCtrl::ZOOM_NONE);
}

TEST_F(ZoomFixture, ARubberBandBecomesTheView)
{
    chart.PrepareZoomIn();
    const CPoint a(plot.left + 40, plot.top + 30);
    const CPoint b(plot.left + 120, plot.top + 90);
    Press(a);
    EXPECT_TRUE(chart.m_bZoomRectShown);
    Move(CPoint(plot.left + 60, plot.top + 60));
    Move(b);
    // The band includes the pixel under the mouse, and a CRect excludes its right and bottom
    // edges, hence the + 1: from (40, 30) to (120, 90) it is 81 by 61 pixels.
    CRect band;
    chart.CalcZoomRect(band);
    EXPECT_EQ(band, CRect(a.x, a.y, b.x + 1, b.y + 1));
    // A paint shows the band.
    FixedMetricsTarget paint;
    chart.OnDraw(&paint);
    ASSERT_FALSE(paint.m_focusRects.empty());
    EXPECT_EQ(paint.m_focusRects.back(), band);
    Release(b);
    EXPECT_FALSE(chart.m_bZoomRectShown);
    // The view ends at the released pixel itself, without the extra one of the drawn band.
    ExpectView(XOf(a.x), XOf(b.x), YOf(b.y), YOf(a.y));
    EXPECT_TRUE(chart.CanZoomOut());
}

TEST_F(ZoomFixture, EscapeCancelsTheRubberBand)
{
    chart.PrepareZoomIn();
    Press(CPoint(plot.left + 40, plot.top + 30));
    Move(CPoint(plot.left + 120, plot.top + 90));
    // Escape arrives while the button is still down, so it has to drop the band, the capture and
    // the mode together.
    chart.OnKeyDown(VK_ESCAPE, 1, 0);
    EXPECT_FALSE(chart.m_bZoomRectShown);
    EXPECT_FALSE(host.m_bCapture);
    EXPECT_EQ(CChartCtrl::m_nZoomDir, CChartCtrl::ZOOM_NONE);
    EXPECT_TRUE(chart.IsZoomedOutMax());
}

TEST_F(ZoomFixture, ZoomOutModeAndTheRightButton)
{
    chart.ZoomIn(CPoint(plot.left + 10, plot.top + 10));
    chart.PrepareZoomOut();
    const CPoint inside(plot.left + 50, plot.top + 50);
    // A right press in zoom-out mode zooms in, in zoom-in mode out.
    chart.OnNcHitTest(inside);
    chart.OnRButtonDown(0, inside);
    // The view was 50 wide after the first zoom, and half of that is 25. Two steps are now stored.
    EXPECT_NEAR(chart.GetView().m_fXMax - chart.GetView().m_fXMin, 25.0, 0.5);
    // A left press outside the plot area does not zoom out.
    const CZoomData before = chart.GetView();
    Press(CPoint(plot.left - 5, plot.top + 50));
    EXPECT_EQ(chart.GetView(), before);
    EXPECT_EQ(CChartCtrl::m_nZoomDir, CChartCtrl::ZOOM_OUT);
    Release(CPoint(plot.left - 5, plot.top + 50));
    // The first left press goes back from 25 to 50, the second to the full 100. The second zooms
    // on the press, as the checks come before its release.
    Press(inside);
    Release(inside);
    Press(inside);
    EXPECT_TRUE(chart.IsZoomedOutMax());
    EXPECT_EQ(CChartCtrl::m_nZoomDir, CChartCtrl::ZOOM_NONE); // nothing left to zoom out of
    Release(inside);

    // The same right press in the opposite mode takes this single step back.
    chart.ZoomIn(inside);
    chart.PrepareZoomIn();
    chart.OnNcHitTest(inside);
    chart.OnRButtonDown(0, inside);
    EXPECT_TRUE(chart.IsZoomedOutMax());
}

TEST_F(ZoomFixture, ResetShowsTheFullRangeWithItsTicks)
{
    chart.ZoomIn(CPoint(plot.left + 10, plot.top + 10));
    chart.PrepareZoomIn();
    chart.ResetZoom();
    EXPECT_TRUE(chart.IsZoomedOutMax());
    EXPECT_FALSE(chart.CanZoomOut());
    EXPECT_TRUE(chart.CanZoomIn());
    EXPECT_EQ(CChartCtrl::m_nZoomDir, CChartCtrl::ZOOM_NONE);
    // At least two labels are needed, so that the first and the last are different ticks.
    const int last = chart.GetLabelCount(LXYZ_X) - 1;
    ASSERT_GT(last, 0);
    EXPECT_FLOAT_EQ(chart.GetLabelValue(LXYZ_X, 0), 0.0f);
    EXPECT_FLOAT_EQ(chart.GetLabelValue(LXYZ_X, last), 100.0f);
}

TEST_F(ZoomFixture, SavedStatesComeBack)
{
    chart.ZoomIn(CPoint(plot.left + 10, plot.top + 10));
    // The state is held outside the chart, so ResetZoom does not touch it and loading brings the
    // same view back.
    CZoomData saved;
    chart.SaveZoomState(saved);
    chart.ResetZoom();
    chart.LoadZoomState(saved);
    EXPECT_EQ(chart.GetView(), saved);
}

} // namespace
