// What a change of the chart's style bits sets off, the Y-axis options, and the two resets.
#include "chart_interaction_support.h"

#include <gtest/gtest.h>

namespace {

// The two plots share the X values 10 to 90 and differ in Y, 10 to 90 against 20 to 80. Both are
// in the data before Attach runs. The tests then call the chart and read the outcome from its
// getters and from the records of the fake host.
struct StyleFixture : InteractionFixture
{
    void SetUp() override
    {
        InteractionFixture::SetUp();
        data.AddPlot(new EditablePlot("one", {10, 90}, {10, 90}));
        data.AddPlot(new EditablePlot("two", {10, 90}, {20, 80}));
        Attach();
    }
    // Looks for a recorded rectangle equal to the client area with the erase flag set. The fake
    // host stores the client area when it is passed null, so that counts too; a smaller rectangle,
    // or a whole one without erase, does not.
    bool WholeChartInvalidated() const
    {
        for (const auto& inv : host.m_invalidated)
            if (inv.rc == host.m_client && inv.erase)
                return true;
        return false;
    }
};

TEST_F(StyleFixture, EachGroupOfBitsHasItsConsequence)
{
    const struct
    {
        const char* what;
        DWORD bits;
        bool layoutChanges;
        bool repaint;
    } table[] = {
        {"legend", CHS_LEGEND, true, true},
        {"Y1 axis right", CHS_Y1AXISRIGHT, true, true},
        {"X axis on top", CHS_XAXISTOP, true, true},
        {"title at the bottom", CHS_TITLEBOTTOM, true, true},
        {"X grid", CHS_XGRID, false, true},
        {"Y zero", CHS_YZERO, false, true},
        {"3D frame", CHS_3DFRAME, false, false},
        {"auto colour", CHS_AUTOCOLOR, false, false},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.what);
        // Setting comes before clearing, so a row must find its bit clear, and it leaves it clear
        // for the next row. If a layout bit were already set, the first pass would change nothing
        // and the rectangle check would fail.
        for (const BOOL set : {TRUE, FALSE}) {
            const CRect before = chart.GetPlotRect();
            host.m_invalidated.clear();
            chart.ModifyChartStyle(row.bits, set);
            EXPECT_EQ(chart.TestStyleBits(row.bits, TRUE), set != FALSE);
            EXPECT_FALSE(chart.IsLayoutDirty()); // laid out again at once, or not touched
            EXPECT_EQ(!(chart.GetPlotRect() == before), row.layoutChanges);
            // False in the table only rules out an erase of the whole client area; a smaller
            // invalidation would still pass.
            EXPECT_EQ(WholeChartInvalidated(), row.repaint);
        }
    }
}

TEST_F(StyleFixture, HidingAnAxisMovesTheSelectionToThePlotOfTheShownAxis)
{
    chart.SelectPlot(CChartHP{1, 0, CHK_PLOT, 0}, FALSE);
    // Plot 1 belongs to Y2 and plot 0 to Y1, so this hide sends the selection from 1 to 0. Hiding
    // Y1 next sends it back to 1 even though Y2 is hidden by then.
    chart.SetYAxis(FALSE, CChartCtrl::YAXIS_Y2);
    EXPECT_EQ(*chart.GetSel(), (CChartHP{0, 0, CHK_PLOT, 0}));
    chart.SetYAxis(FALSE, CChartCtrl::YAXIS_Y1);
    EXPECT_EQ(*chart.GetSel(), (CChartHP{1, 0, CHK_PLOT, 0}));
    EXPECT_FALSE(chart.HasYAxis(CChartCtrl::YAXIS_Y1));
    // With one plot the selection stays where it is.
    CPlot* two = data.GetPlot(1);
    data.RemovePlot(two);
    two->Release(); // the collection gives its reference to the caller
    // Y1 was hidden above; it is shown again so that the hide below is a real change.
    chart.SetYAxis(TRUE, CChartCtrl::YAXIS_Y1);
    chart.SelectPlot(CChartHP{0, -1, CHK_PLOT, 0}, FALSE);
    chart.SetYAxis(FALSE, CChartCtrl::YAXIS_Y1);
    EXPECT_EQ(chart.GetSel()->m_nPlot, 0);
}

TEST_F(StyleFixture, TurningSelectionOnOrOffClearsTheSelection)
{
    for (const BOOL set : {FALSE, TRUE}) {
        SCOPED_TRACE(set);
        // Both passes start with selection on and plot 1 selected. The TRUE pass thus sets a bit
        // that is already set, and the selection must still be cleared.
        chart.ModifyChartStyle(CHS_SELECTION, TRUE);
        chart.SelectPlot(CChartHP{1, -1, CHK_PLOT, 0}, FALSE);
        ASSERT_EQ(chart.GetSel()->m_nPlot, 1);
        chart.ModifyChartStyle(CHS_SELECTION, set);
        EXPECT_EQ(chart.GetSel()->m_nPlot, -1);
    }
}

TEST_F(StyleFixture, SettingAutoscaleDropsTheLimitsAndClearingItKeepsThem)
{
    chart.ModifyChartStyle(CHS_AUTOSCALE, FALSE);
    EXPECT_EQ(chart.GetAxes().m_fXMin, 0.0f);
    EXPECT_EQ(chart.GetAxes().m_fXMax, 100.0f);
    // The limits 0 to 100 give way to the X range of the data, 10 to 90, within this call, and the
    // labels are up to date when it returns.
    chart.ModifyChartStyle(CHS_AUTOSCALE, TRUE);
    // Rebuilt from the data.
    EXPECT_EQ(chart.GetAxes().m_fXMin, 10.0f);
    EXPECT_EQ(chart.GetAxes().m_fXMax, 90.0f);
    EXPECT_FALSE(chart.IsLabelsDirty());
    chart.ModifyChartStyle(CHS_AUTOSCALE, FALSE);
    EXPECT_EQ(chart.GetAxes().m_fXMax, 90.0f);
    // These limits differ from the data's range on purpose: a rescale in the next call would show
    // as 90 instead of 100.
    chart.SetAxes(0, 100, 0, 100, 0, 100);
    chart.ModifyChartStyle(CHS_AUTOSCALE, FALSE);
    EXPECT_EQ(chart.GetAxes().m_fXMax, 100.0f);
    EXPECT_TRUE(chart.IsAxesValid());
}

TEST_F(StyleFixture, TheHorizontalTitleBitRemakesTheTitleFont)
{
    LOGFONT lf;
    chart.SetYAxisTitleHorz(TRUE, CChartCtrl::YAXIS_Y1);
    ASSERT_TRUE(chart.GetYTitleFont(lf, CChartCtrl::YAXIS_Y1));
    // lfEscapement counts tenths of a degree: 0 is level text, 900 is text turned by 90 degrees.
    EXPECT_EQ(chart.GetYTitleFont(CChartCtrl::YAXIS_Y1)->m_lf.lfEscapement, 0);
    EXPECT_TRUE(chart.HasYAxisTitleHorz(CChartCtrl::YAXIS_Y1));
    chart.SetYAxisTitleHorz(FALSE, CChartCtrl::YAXIS_Y1);
    EXPECT_EQ(chart.GetYTitleFont(CChartCtrl::YAXIS_Y1)->m_lf.lfEscapement, 900);
    chart.SetYAxisTitleHorz(TRUE, CChartCtrl::YAXIS_Y2);
    EXPECT_EQ(chart.GetYTitleFont(CChartCtrl::YAXIS_Y2)->m_lf.lfEscapement, 0);
    EXPECT_EQ(chart.GetYTitleFont(CChartCtrl::YAXIS_Y1)->m_lf.lfEscapement, 900);
}

TEST_F(StyleFixture, TheYAxisOptionsSetTheirBits)
{
    EXPECT_TRUE(chart.HasYAxisLeft(CChartCtrl::YAXIS_Y1));
    EXPECT_FALSE(chart.HasYAxisLeft(CChartCtrl::YAXIS_Y2));
    chart.SetYAxisLeft(FALSE, CChartCtrl::YAXIS_Y1);
    // The two side bits have opposite senses. With both clear Y1 is on the left and Y2 on the
    // right, so moving either axis away from its default side sets its bit.
    EXPECT_TRUE(chart.TestStyleBits(CHS_Y1AXISRIGHT, TRUE));
    chart.SetYAxisLeft(TRUE, CChartCtrl::YAXIS_Y2);
    EXPECT_TRUE(chart.TestStyleBits(CHS_Y2AXISLEFT, TRUE));
    EXPECT_TRUE(chart.HasYAxisLeft(CChartCtrl::YAXIS_Y2));
    chart.SetYAxisTitle(FALSE, CChartCtrl::YAXIS_Y1);
    EXPECT_FALSE(chart.HasYAxisTitle(CChartCtrl::YAXIS_Y1));
    chart.SetYAxisLabelsInside(TRUE, CChartCtrl::YAXIS_Y2);
    EXPECT_TRUE(chart.HasYAxisLabelsInside(CChartCtrl::YAXIS_Y2));
    EXPECT_FALSE(chart.HasYAxisLabelsInside(CChartCtrl::YAXIS_Y1));
}

TEST_F(StyleFixture, ChangedResourcesAreMadeAgainAtOnce)
{
    const int targets = host.m_nMeasureTargets;
    chart.NotifyResourceChanged();
    // The host counts the measure targets it hands out, so a higher count shows that measuring was
    // done inside the call.
    EXPECT_GT(host.m_nMeasureTargets, targets);
    for (BOOL dirty :
         {chart.IsFontsDirty(), chart.IsPensDirty(), chart.IsBrushesDirty(), chart.IsLayoutDirty()})
        EXPECT_FALSE(dirty);
    EXPECT_TRUE(data.IsNotifyEnabled());
    // Without a window they wait for the next paint.
    chart.SetHost(nullptr);
    chart.NotifyResourceChanged();
    EXPECT_TRUE(chart.IsFontsDirty());
    EXPECT_TRUE(data.IsNotifyEnabled());
}

TEST_F(StyleFixture, ResetPrintInfoGoesBackToTheScreen)
{
    FixedMetricsTarget printer(300, true);
    chart.DoPrint(&printer, CRect(0, 0, 2000, 1500));
    chart.m_pDrawDC = &printer; // as a print loop leaves it
    host.m_invalidated.clear();
    // Everything made for the 300 dpi printer is unusable on the screen, so it is all marked
    // dirty. Unlike NotifyResourceChanged with a window, this leaves the flags set and only asks
    // for a repaint.
    chart.ResetPrintInfo();
    EXPECT_EQ(chart.m_pDrawDC, nullptr);
    EXPECT_TRUE(chart.m_rcPrint.IsRectEmpty());
    EXPECT_TRUE(chart.IsFontsDirty());
    EXPECT_TRUE(chart.IsPensDirty());
    EXPECT_TRUE(chart.IsBrushesDirty());
    EXPECT_TRUE(chart.IsLayoutDirty());
    EXPECT_TRUE(WholeChartInvalidated());
}

} // namespace
