// The hit test, the one selected plot, the keyboard that moves it, the mouse pointer and the
// tool tips.
#include "chart_interaction_support.h"
#include "tesk/TextConversion.h"

#include <gtest/gtest.h>

namespace {

struct SelectionFixture : InteractionFixture
{
    // Raw pointers kept so that a test can reach a plot by its index after data.AddPlot; nothing
    // in the fixture deletes them.
    EditablePlot* plots[3] = {};

    void SetUp() override
    {
        InteractionFixture::SetUp();
        chart.ModifyChartStyle(CHS_LEGEND, TRUE);
        plots[0] = new EditablePlot("low", {10, 50, 90}, {20, 20, 20});
        plots[1] = new EditablePlot("middle", {10, 50, 90}, {50, 50, 50});
        plots[2] = new EditablePlot("high", {10, 50, 90}, {80, 80, 80});
        // The order of adding gives each plot its index, which is what the selection and hit
        // records hold in m_nPlot.
        for (EditablePlot* p : plots)
            data.AddPlot(p);
        Attach();
    }
    // Gives -1 when no plot is selected, so it can be compared directly with the index a test
    // expects.
    int Selected() const { return chart.GetSel()->m_nPlot; }
};

TEST_F(SelectionFixture, PersistentZoomIsOnFromTheStart)
{
    // Both values belong to the class, not to one chart, so a zoom mode set through one chart
    // holds for the others too.
    EXPECT_EQ(CChartCtrl::ms_bPersistZoom, 1);
    EXPECT_EQ(CChartCtrl::GetZoomDir(), CChartCtrl::ZOOM_NONE);
}

TEST_F(SelectionFixture, TheKeysMoveTheSelectionWithWrapping)
{
    // Up raises the index and Down lowers it: Up from 2 wraps to 0, and Down from 0 wraps to 2.
    // With nothing selected (-1), Up gives 0 and Escape gives the last plot, whereas Escape with a
    // selection leaves it alone. A key without a meaning here, such as 'A', changes nothing.
    const struct
    {
        int from;
        UINT key;
        int to;
    } table[] = {
        {0, VK_DOWN, 2}, {2, VK_UP, 0},     {0, VK_UP, 1},      {1, VK_DOWN, 0}, {1, VK_HOME, 0},
        {0, VK_END, 2},  {1, VK_ESCAPE, 1}, {-1, VK_ESCAPE, 2}, {-1, VK_UP, 0},  {2, 'A', 2},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(testing::Message() << row.from << " key " << row.key);
        // Each row sets its own start, so no row depends on where the one before it ended.
        chart.SelectPlot(CChartHP{row.from, -1, CHK_PLOT, 0}, FALSE);
        chart.OnKeyDown(row.key, 1, 0);
        EXPECT_EQ(Selected(), row.to);
    }
}

TEST_F(SelectionFixture, TheKeysSkipAHiddenPlotAndOnesThatCannotBeSelected)
{
    // With plot 1 hidden, Up from 0 passes over it to 2, and Down from 2 passes over it back to 0.
    plots[1]->Show(FALSE);
    chart.SelectPlot(CChartHP{0, -1, CHK_PLOT, 0}, FALSE);
    chart.OnKeyDown(VK_UP, 1, 0);
    EXPECT_EQ(Selected(), 2);
    chart.OnKeyDown(VK_DOWN, 1, 0);
    EXPECT_EQ(Selected(), 0);
    // Plot 2 can no longer be selected and plot 1 is still hidden, so the last plot that End can
    // reach is 0.
    plots[2]->ModifyPlotStyle(PlotStyle::selectable, FALSE);
    chart.OnKeyDown(VK_END, 1, 0);
    EXPECT_EQ(Selected(), 0);
    // Taking the style away empties the selection, and Home must not bring one back.
    chart.ModifyChartStyle(CHS_SELECTION, FALSE);
    chart.OnKeyDown(VK_HOME, 1, 0);
    EXPECT_EQ(Selected(), -1);
}

TEST_F(SelectionFixture, SelectPlotReportsOnlyRealChanges)
{
    EXPECT_EQ(chart.SelectPlot(CChartHP{1, -1, CHK_PLOT, 0}, TRUE), 1);
    EXPECT_EQ(parent.m_nSelectionChanges, 1);
    EXPECT_TRUE(plots[1]->TestStyleBits(PlotStyle::selected, TRUE));
    // The first call passed TRUE as its second argument and the host has counted one update; the
    // calls after it pass FALSE.
    EXPECT_EQ(host.m_nUpdates, 1);
    // The same record again: nothing changes, and it is still a selection.
    EXPECT_EQ(chart.SelectPlot(CChartHP{1, -1, CHK_PLOT, 0}, FALSE), 1);
    EXPECT_EQ(parent.m_nSelectionChanges, 1);
    // A plot that cannot be selected clears the old one and leaves none.
    plots[2]->ModifyPlotStyle(PlotStyle::selectable, FALSE);
    EXPECT_EQ(chart.SelectPlot(CChartHP{2, -1, CHK_PLOT, 0}, FALSE), 0);
    EXPECT_EQ(Selected(), -1);
    EXPECT_FALSE(plots[1]->TestStyleBits(PlotStyle::selected, TRUE));
    // The count stays at 1: the parent is not told when a refused plot empties the selection.
    EXPECT_EQ(parent.m_nSelectionChanges, 1);
    // Out of range.
    EXPECT_EQ(chart.SelectPlot(CChartHP{3, -1, CHK_PLOT, 0}, FALSE), 0);
    // Index 3 is one past the last plot, and with no selection the active plot is null rather than
    // the last valid one.
    EXPECT_EQ(chart.GetActivePlot(), nullptr);
    chart.SelectPlot(CChartHP{0, -1, CHK_PLOT, 0}, FALSE);
    EXPECT_EQ(chart.GetActivePlot(), plots[0]);
}

TEST_F(SelectionFixture, WithoutTheSelectionStyleNothingIsSelected)
{
    chart.SelectPlot(CChartHP{1, -1, CHK_PLOT, 0}, FALSE);
    // The selection lives in two places, the chart's record and the plot's own selected bit.
    // Removing the style must clear both at once, or the plot would still count itself as
    // selected.
    chart.ModifyChartStyle(CHS_SELECTION, FALSE);
    EXPECT_EQ(Selected(), -1);
    EXPECT_FALSE(plots[1]->TestStyleBits(PlotStyle::selected, TRUE));
    EXPECT_EQ(chart.SelectPlot(CChartHP{1, -1, CHK_PLOT, 0}, FALSE), 0);
    EXPECT_EQ(Selected(), -1);
}

TEST_F(SelectionFixture, HidingTheSelectedPlotClearsTheSelection)
{
    chart.SelectPlot(CChartHP{2, -1, CHK_PLOT, 0}, FALSE);
    // Hiding a plot that is not selected must leave the selection alone; only hiding plot 2 itself
    // drops it.
    plots[1]->Show(FALSE);
    EXPECT_EQ(Selected(), 2);
    plots[2]->Show(FALSE);
    EXPECT_EQ(Selected(), -1);
}

TEST_F(SelectionFixture, TheHitTestFindsAreasCursorsPlotsAndLegendEntries)
{
    CChartHP hp;
    // The second argument of HTD says how finely to look: HTD_PLOTS gives plot 1 and its point 1
    // here, while HTD_AREAS stops at the plot area for the same position.
    EXPECT_TRUE(chart.HitTest(hp, At(50, 50), HTD_PLOTS));
    EXPECT_EQ(hp, (CChartHP{1, 1, CHK_PLOT, 0}));
    EXPECT_TRUE(chart.HitTest(hp, At(50, 50), HTD_AREAS));
    EXPECT_EQ(hp.m_wKind, CHK_PLOTAREA);
    // The empty plot area names the selected plot.
    chart.SelectPlot(CChartHP{2, -1, CHK_PLOT, 0}, FALSE);
    EXPECT_TRUE(chart.HitTest(hp, At(30, 35), HTD_PLOTS));
    EXPECT_EQ(hp, (CChartHP{2, -1, CHK_PLOTAREA, 0}));
    // A cursor over a plot is hit first.
    chart.SetCursor(0, new CVCursor(50, "Hz"));
    // For a cursor hit the first number of the record is the cursor's slot, here 0, and not a plot
    // index. Check m_wKind before using m_nPlot.
    EXPECT_TRUE(chart.HitTest(hp, At(50, 50), HTD_PLOTS));
    EXPECT_EQ(hp, (CChartHP{0, -1, CHK_CURSOR, 0}));
    // Outside the chart, and while hit testing is off.
    EXPECT_FALSE(chart.HitTest(hp, CPoint(-5, -5), HTD_PLOTS));
    chart.EnableHitTest(FALSE);
    EXPECT_FALSE(chart.HitTest(hp, At(50, 50), HTD_PLOTS));
    chart.EnableHitTest(TRUE);
    // Zoom modes make the whole plot area one target.
    CChartCtrl::m_nZoomDir = CChartCtrl::ZOOM_IN;
    // This position is the first point of plot 0 and plot 2 is still selected, yet the record
    // names neither. Outside the zoom modes an empty area would have named the selected plot.
    EXPECT_TRUE(chart.HitTest(hp, At(10, 20), HTD_LEGEND));
    EXPECT_EQ(hp, (CChartHP{-1, -1, CHK_PLOTAREA, 0}));
}

TEST_F(SelectionFixture, TheNearestPlotWinsAndTiesGoToTheFirst)
{
    // The twin has the same points as plot 1, so both are equally near and the lower index wins.
    // Once plot 1 is hidden the same position gives the twin, index 3.
    auto* twin = new EditablePlot("twin", {10, 50, 90}, {50, 50, 50});
    data.AddPlot(twin);
    CChartHP hp;
    chart.HitTest(hp, At(50, 50), HTD_PLOTS);
    EXPECT_EQ(hp.m_nPlot, 1);
    // A hidden plot cannot be clicked.
    plots[1]->Show(FALSE);
    chart.HitTest(hp, At(50, 50), HTD_PLOTS);
    EXPECT_EQ(hp.m_nPlot, 3);
}

TEST_F(SelectionFixture, LegendRowsCountFromHalfALineBelowTheTop)
{
    const LONG top = chart.m_rcLegend.top;
    const LONG h = chart.m_sizeLegend.cy;
    // With a line height of zero the rows in the table would fall together and prove nothing.
    ASSERT_GT(h, 0);
    const LONG x = chart.m_rcLegend.left + 2;
    const struct
    {
        LONG y;
        int plot;
    } table[] = {{top + 1, 0}, {top + h / 2, 0}, {top + h / 2 + h, 1}, {top + h / 2 + 2 * h, 2}};
    for (const auto& row : table) {
        SCOPED_TRACE(row.y - top);
        CChartHP hp;
        // Makes sure the point is inside the legend, so that a wrong answer can only come from the
        // row arithmetic.
        ASSERT_TRUE(chart.m_rcLegend.PtInRect(CPoint(x, row.y)));
        EXPECT_EQ(chart.HitTestLegend(hp, CPoint(x, row.y), HTD_LEGEND), 1);
        EXPECT_EQ(hp.m_nPlot, row.plot);
        EXPECT_EQ(hp.m_wKind, CHK_LEGENDENTRY);
    }
    // A hidden plot keeps its row: its place answers 0, and the row below still belongs to plot 2
    // instead of moving up.
    plots[1]->Show(FALSE);
    CChartHP hp;
    EXPECT_EQ(chart.HitTestLegend(hp, CPoint(x, top + h / 2 + h), HTD_LEGEND), 0);
    // A press on a legend entry selects its plot.
    Press(CPoint(x, top + h / 2 + 2 * h));
    // The selection keeps the kind of the hit that made it, so it differs from a selection made on
    // the curve itself.
    EXPECT_EQ(chart.GetSel()->m_wKind, CHK_LEGENDENTRY);
    EXPECT_EQ(Selected(), 2);
}

TEST_F(SelectionFixture, ThePointerFollowsTheHitAndTheMode)
{
    chart.SetTitle("title");
    // The title was set after Attach, so the chart is drawn before the rectangles are read; the
    // points below must lie on the title and legend as they are laid out with it.
    FixedMetricsTarget paint;
    chart.OnDraw(&paint);
    CRect title;
    chart.GetTitleRect(title);
    const CPoint onTitle(title.left + 2, title.top + 2);
    const CPoint onArea = At(30, 35);
    const CPoint onPlot = At(50, 50);
    const CPoint onLegend(chart.m_rcLegend.left + 2, chart.m_rcLegend.top + 1);
    // A zoom mode overrides the area under the mouse: the title gives 9032 normally but 9035 in
    // ZOOM_IN, the same as the plot area.
    const struct
    {
        CPoint pt;
        CChartCtrl::ZoomDirection state;
        UINT id;
    } table[] = {{onTitle, CChartCtrl::ZOOM_NONE, 9032}, {onTitle, CChartCtrl::ZOOM_IN, 9035},
                 {onArea, CChartCtrl::ZOOM_NONE, 9030},  {onArea, CChartCtrl::ZOOM_IN, 9035},
                 {onArea, CChartCtrl::ZOOM_OUT, 9036},   {onPlot, CChartCtrl::ZOOM_NONE, 9030},
                 {onLegend, CChartCtrl::ZOOM_NONE, 9029}};
    for (const auto& row : table) {
        SCOPED_TRACE(testing::Message() << row.id << " in state " << row.state);
        CChartCtrl::m_nZoomDir = row.state;
        // OnSetCursor gets no position. It works from the hit that OnNcHitTest stored, so this
        // call has to come first.
        chart.OnNcHitTest(row.pt);
        host.m_cursorIds.clear();
        EXPECT_TRUE(chart.OnSetCursor(HTCLIENT));
        EXPECT_EQ(host.m_cursorIds, std::vector<UINT>{row.id});
        ASSERT_FALSE(parent.m_setCursors.empty());
        EXPECT_EQ(parent.m_setCursors.back().cursorId, row.id);
    }
    // The mode is shared by the class and still holds the last row's value, so it is set back
    // explicitly.
    CChartCtrl::m_nZoomDir = CChartCtrl::ZOOM_NONE;
    // The plot's own pointer, and add-point mode over the selected plot.
    plots[1]->m_nCursor = 9062;
    chart.OnNcHitTest(onPlot);
    host.m_cursorIds.clear();
    chart.DoSetCursor();
    // A pointer set on the plot wins over the 9030 that the table gives for a plot without one.
    EXPECT_EQ(host.m_cursorIds, std::vector<UINT>{9062});
    chart.SelectPlot(*chart.GetHitResult(), FALSE);
    // Add-point mode needs the selection made just above, and its pointer 9031 then wins over the
    // plot's own 9062.
    chart.PrepareAddPoint();
    host.m_cursorIds.clear();
    chart.DoSetCursor();
    EXPECT_EQ(host.m_cursorIds, std::vector<UINT>{9031});
}

TEST_F(SelectionFixture, AParentThatSetsThePointerKeepsItAndHitTestingOffShowsWaiting)
{
    parent.m_nSetCursorAnswer = 1;
    chart.OnNcHitTest(At(30, 35));
    // TRUE with an empty host list means that the chart accepted the parent's answer and set no
    // pointer over it.
    EXPECT_TRUE(chart.OnSetCursor(HTCLIENT));
    EXPECT_TRUE(host.m_cursorIds.empty());
    EXPECT_EQ(parent.m_lastHit.m_wKind, CHK_PLOTAREA);
    chart.EnableHitTest(FALSE);
    EXPECT_TRUE(chart.OnSetCursor(HTCLIENT));
    // The parent still answers 1, yet the host receives pointer 0: with hit testing off the chart
    // decides alone.
    EXPECT_EQ(host.m_cursorIds, std::vector<UINT>{0});
    chart.EnableHitTest(TRUE);
    // Outside every area the window keeps its default pointer.
    chart.OnNcHitTest(CPoint(-10, -10));
    EXPECT_FALSE(chart.OnSetCursor(HTCLIENT));
}

TEST_F(SelectionFixture, TheTrackingTipFollowsAndStaysOnTheScreen)
{
    chart.TrackToolTip(At(50, 50), TRUE); // nothing tracked: nothing happens
    EXPECT_FALSE(host.HasTimer(CChartCtrl::timerToolTip));

    auto* cursor = new CVCursor(50, "Hz");
    chart.SetCursor(0, cursor);
    // Only 40 pixels remain to the right of the pointer, so the tip is expected at the screen's
    // right edge less its width of 80, that is 40 pixels left of the pointer.
    host.m_nScreenWidth = 1000 + chart.XDPtoLP(50) + 40; // the tip (80 wide) would stick out
    chart.BeginTrackToolTip(cursor, CChartHP{0, -1, CHK_CURSOR, 0}, At(50, 50));
    // One reference belongs to the chart's slot and one to the tracking, which keeps the cursor
    // alive while its tip is shown. EndTrackToolTip must give its own back, hence the 1 further
    // down.
    EXPECT_EQ(cursor->GetRefCount(), 2);
    EXPECT_EQ(host.m_strTip, "50.0 Hz");
    EXPECT_EQ(host.m_ptTip.x, host.m_nScreenWidth - 80);
    EXPECT_EQ(host.m_ptTip.y, chart.YDPtoLP(50) + 500 + 7);
    chart.TrackToolTip(At(50, 50), FALSE);
    EXPECT_TRUE(host.HasTimer(CChartCtrl::timerToolTip));
    EXPECT_EQ(host.m_timers[CChartCtrl::timerToolTip], 250u);
    chart.EndTrackToolTip();
    EXPECT_FALSE(host.HasTimer(CChartCtrl::timerToolTip));
    EXPECT_EQ(cursor->GetRefCount(), 1);
    EXPECT_EQ(cursor->m_hit, CChartHP{});
    EXPECT_FALSE(host.m_bTipShown);
}

TEST_F(SelectionFixture, OrdinaryTipsShowTheTextOfPlotsAndCursorsCutTo79)
{
    plots[1]->m_strTip = CString(std::string(100, 'x').c_str());
    CString text;
    EXPECT_EQ(chart.OnToolHitTest(At(50, 50), text), 1);
    EXPECT_EQ(text.GetLength(), 79);
    EXPECT_EQ(plots[1]->m_hit.m_nPoint, 1);
    // -1 means there is nothing to show here. The level cursor set next at 35 runs through this
    // same position and turns the answer into 1.
    EXPECT_EQ(chart.OnToolHitTest(At(30, 35), text), -1);
    chart.SetCursor(0, new CHCursor(35, "dB"));
    EXPECT_EQ(chart.OnToolHitTest(At(30, 35), text), 1);
    EXPECT_EQ(std::string(text), "35.0 dB");
}

TEST_F(SelectionFixture, TheToolTextsOfTheCursors)
{
    chart.SelectPlot(CChartHP{1, -1, CHK_PLOT, 0}, FALSE);
    CHCursor h(-3.0f, "dB");
    CVCursor v(1000.0f, "Hz");
    CLockCursor locked(0.5f, "", "");
    CHCursor noUnits(0.0123f, "");
    // The decimals shrink as the value grows: 0.0123 shows three, -3 two and 1000 none. Missing
    // units are replaced by the axis letter, as in "0.012 Y".
    EXPECT_EQ(std::string(h.ToolText()), "-3.00 dB");
    EXPECT_EQ(std::string(v.ToolText()), "1000 Hz");
    EXPECT_EQ(std::string(locked.ToolText()), "0.50 X/0.0 Y");
    EXPECT_EQ(std::string(noUnits.ToolText()), "0.012 Y");
    EXPECT_EQ(std::string(v.GetXUnits()), "Hz");
    EXPECT_EQ(h.SetMouseCursor(CChartHP{}), 9094u);
    EXPECT_EQ(v.SetMouseCursor(CChartHP{}), 9062u);
    EXPECT_EQ(locked.SetMouseCursor(CChartHP{}), 9062u);
}

} // namespace
