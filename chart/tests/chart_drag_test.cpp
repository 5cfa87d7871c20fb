// Pressing, dragging and releasing plot points, adding and editing points, with a window whose
// timers fire when the test says so.
#include "chart_interaction_support.h"
#include "tesk/EqPlot.h"

#include <gtest/gtest.h>

namespace {

// Shares one five-point plot between the tests. Rows count from 0 in order of x, so At(50, 60) is
// row 2, At(70, 40) is row 3 and At(90, 20) is row 4.
struct DragFixture : InteractionFixture
{
    EditablePlot* plot = nullptr;

    void SetUp() override
    {
        InteractionFixture::SetUp();
        // The plot goes to data, and the tests expect a reference count of 1 while no tool tip
        // holds it. The raw pointer is kept only to read what the plot recorded.
        plot = new EditablePlot("points", {10, 30, 50, 70, 90}, {20, 40, 60, 40, 20});
        data.AddPlot(plot);
        // Attach comes after AddPlot because it paints the chart with its data, and At() converts
        // through the scaling set up there.
        Attach();
    }
};

// The press only captures the mouse, selects the plot and sets the timer. OnBeginDrag is reached
// when the test fires the timer by hand, so both stages can be checked apart.
TEST_F(DragFixture, APressArmsTheDragAndTheTimerStartsIt)
{
    const CPoint p = At(50, 60);
    Press(p);
    EXPECT_EQ(CChartCtrl::m_nZoomDir, CChartCtrl::ZOOM_NONE);
    EXPECT_TRUE(host.m_bCapture);
    ASSERT_TRUE(host.HasTimer(CChartCtrl::timerDrag));
    EXPECT_EQ(host.m_timers[CChartCtrl::timerDrag], 480u); // the double-click time
    // The rectangle reaches 2 pixels to each side of the press. Right and bottom are exclusive in
    // a CRect, so a move to p.x + 1 stays inside and one to p.x + 3 leaves it.
    EXPECT_EQ(chart.m_rcDragStart, CRect(p.x - 2, p.y - 2, p.x + 2, p.y + 2));
    EXPECT_EQ(chart.GetSel()->m_nPlot, 0);
    EXPECT_TRUE(plot->m_begins.empty());
    EXPECT_TRUE(parent.m_notes.empty()); // an armed press is no click

    chart.OnTimer(CChartCtrl::timerDrag);
    EXPECT_FALSE(host.HasTimer(CChartCtrl::timerDrag));
    EXPECT_EQ(CChartCtrl::m_nZoomDir, CChartCtrl::ZOOM_DRAGPLOT);
    ASSERT_EQ(plot->m_begins.size(), 1u);
    EXPECT_EQ(plot->m_begins[0], p);
    EXPECT_EQ(plot->m_beginHit.m_nPoint, 2);
    EXPECT_TRUE(host.m_bTipShown);
    EXPECT_EQ(host.m_strTip, "tip");
    // The tip is placed in screen coordinates: the press point plus the host's origin of (1000,
    // 500), and 7 pixels further down.
    EXPECT_EQ(host.m_ptTip, CPoint(p.x + 1000, p.y + 500 + 7));
}

TEST_F(DragFixture, NotificationsComeInOrderOnePerMoveAndOneAtTheRelease)
{
    const CPoint p = At(50, 60);
    Press(p);
    // Firing the timer starts the drag without a move, so the three moves below give exactly three
    // dragging notifications.
    chart.OnTimer(CChartCtrl::timerDrag);
    Move(CPoint(p.x + 3, p.y));
    Move(CPoint(p.x + 6, p.y - 2));
    Move(CPoint(p.x + 9, p.y - 4));
    Release(CPoint(p.x + 9, p.y - 4));
    EXPECT_EQ(parent.Codes(), (std::vector<UINT>{CHN_POINTDRAGGING, CHN_POINTDRAGGING,
                                                 CHN_POINTDRAGGING, CHN_POINTCHANGED}));
    for (const auto& n : parent.m_notes)
        EXPECT_EQ(n.plot, plot);
    EXPECT_EQ(plot->m_drags.size(), 3u);
    ASSERT_EQ(plot->m_ends.size(), 1u);
    EXPECT_EQ(plot->m_ends[0], CPoint(p.x + 9, p.y - 4));
    EXPECT_EQ(CChartCtrl::m_nZoomDir, CChartCtrl::ZOOM_NONE);
    EXPECT_FALSE(host.m_bCapture);
    EXPECT_FALSE(host.m_bTipShown);
    EXPECT_EQ(plot->GetRefCount(), 1); // the tool tip gave its reference back
    // The position follows the pointer's x, so it is compared with the value converted back from
    // the pixel and not with a data value of the plot.
    EXPECT_FLOAT_EQ(chart.GetXPosition(), chart.LPtoXDP(p.x + 9));
}

TEST_F(DragFixture, LeavingTheDragRectangleStartsTheDragWithThePressPoint)
{
    const CPoint p = At(50, 60);
    Press(p);
    Move(CPoint(p.x + 1, p.y)); // still inside the rectangle
    EXPECT_TRUE(plot->m_begins.empty());
    EXPECT_EQ(CChartCtrl::m_nZoomDir, CChartCtrl::ZOOM_NONE);
    Move(CPoint(p.x + 1, p.y), 0); // without the button nothing starts
    EXPECT_TRUE(plot->m_begins.empty());

    // 3 pixels to the right is past the 2 pixel margin, so this move starts the drag without the
    // timer. OnBeginDrag still gets the press point p, while OnDrag gets the moved point.
    Move(CPoint(p.x + 3, p.y + 1));
    ASSERT_EQ(plot->m_begins.size(), 1u);
    EXPECT_EQ(plot->m_begins[0], p);
    EXPECT_EQ(CChartCtrl::m_nZoomDir, CChartCtrl::ZOOM_DRAGPLOT);
    EXPECT_FALSE(host.HasTimer(CChartCtrl::timerDrag));
    // The move that started the drag drags at once.
    ASSERT_EQ(plot->m_drags.size(), 1u);
    EXPECT_EQ(plot->m_drags[0], CPoint(p.x + 3, p.y + 1));
    EXPECT_EQ(parent.Codes(), std::vector<UINT>{CHN_POINTDRAGGING});
}

// Releasing must also remove the pending timer, otherwise it would fire later and start a drag
// with no button held. The selection made by the press stays.
TEST_F(DragFixture, AReleaseBeforeTheTimerIsAPlainClick)
{
    const CPoint p = At(50, 60);
    Press(p);
    Release(p);
    EXPECT_FALSE(host.HasTimer(CChartCtrl::timerDrag));
    EXPECT_FALSE(host.m_bCapture);
    EXPECT_TRUE(plot->m_begins.empty());
    EXPECT_TRUE(parent.m_notes.empty());
    EXPECT_EQ(chart.GetSel()->m_nPlot, 0);
}

TEST_F(DragFixture, ARefusedDragIsRetriedAndTheReleaseFreesTheMouse)
{
    // OnBeginDrag now records the call and returns 0, so attempts can be counted although no drag
    // starts.
    plot->m_bAcceptDrag = false;
    const CPoint p = At(50, 60);
    Press(p);
    Move(CPoint(p.x + 5, p.y));
    Move(CPoint(p.x + 8, p.y));
    // Both moves are outside the drag rectangle, at 5 and 8 pixels, and each one asks the plot
    // again.
    EXPECT_EQ(plot->m_begins.size(), 2u);
    EXPECT_EQ(CChartCtrl::m_nZoomDir, CChartCtrl::ZOOM_NONE);
    EXPECT_TRUE(host.m_bCapture);
    // One reference belongs to the data and one to the tool tip. A reference taken at each attempt
    // would give 3 here and would not return to 1 at the release.
    EXPECT_EQ(plot->GetRefCount(), 2); // one tool-tip reference, however many tries
    Release(CPoint(p.x + 8, p.y));
    EXPECT_FALSE(host.m_bCapture);
    EXPECT_EQ(plot->GetRefCount(), 1);
    EXPECT_TRUE(plot->m_drags.empty());
    EXPECT_TRUE(parent.m_notes.empty());
}

TEST_F(DragFixture, DraggingPastThePlotEdgeKeepsPointAndPointerOnTheEdge)
{
    const CRect& rc = chart.GetPlotRect();
    Press(At(90, 20));
    chart.OnTimer(CChartCtrl::timerDrag);
    // The target is 40 pixels outside on both axes. As right and bottom are exclusive, the last
    // pixel inside is (right - 1, bottom - 1), which is what the plot must receive.
    Move(CPoint(rc.right + 40, rc.bottom + 40));
    ASSERT_EQ(plot->m_drags.size(), 1u);
    EXPECT_EQ(plot->m_drags[0], CPoint(rc.right - 1, rc.bottom - 1));
    ASSERT_EQ(host.m_warps.size(), 1u);
    // The pointer is set in screen coordinates, so the same edge pixel appears here shifted by the
    // host's origin.
    EXPECT_EQ(host.m_warps[0], CPoint(rc.right - 1 + 1000, rc.bottom - 1 + 500));
}

TEST_F(DragFixture, TheDragTargetIsClippedToThePlotAreaInsideA3DFrame)
{
    struct ClipRecorder : FixedMetricsTarget
    {
        // A null rectangle, which lifts the clipping, is stored as an empty one so that both calls
        // show up in the list.
        void SetClipRect(const CRect* rc) override { clips.push_back(rc ? *rc : CRect()); }
        std::vector<CRect> clips;
    };
    const CPoint p = At(50, 60);
    Press(p);
    chart.OnTimer(CChartCtrl::timerDrag);
    for (const BOOL frame : {FALSE, TRUE}) {
        SCOPED_TRACE(frame);
        // The style changes while the drag is running, so the clip must be worked out anew for
        // each move.
        chart.ModifyChartStyle(CHS_3DFRAME, frame);
        ClipRecorder target;
        chart.m_pDrawDC = &target;
        Move(CPoint(p.x + 5, p.y));
        // The target is local to the loop body, so the chart's pointer to it has to be cleared
        // before the pass ends.
        chart.m_pDrawDC = nullptr;
        CRect expected = chart.GetPlotRect();
        if (frame)
            expected.DeflateRect(1, 1);
        // One move sets the clip once and lifts it once. With the frame, the first rectangle is
        // one pixel smaller on each side.
        ASSERT_EQ(target.clips.size(), 2u);
        EXPECT_EQ(target.clips[0], expected);
        EXPECT_TRUE(target.clips[1].IsRectEmpty()); // given back unclipped
    }
    Release(CPoint(p.x + 5, p.y));
}

TEST_F(DragFixture, ExceptionsOfThePlotAreDroppedAndTheDragGoesOn)
{
    // OnDrag throws before it records the point, so the move leaves neither an entry in m_drags
    // nor a dragging notification.
    plot->m_bThrowOnDrag = true;
    const CPoint p = At(50, 60);
    Press(p);
    chart.OnTimer(CChartCtrl::timerDrag);
    Move(CPoint(p.x + 5, p.y));
    EXPECT_TRUE(parent.m_notes.empty());
    EXPECT_EQ(CChartCtrl::m_nZoomDir, CChartCtrl::ZOOM_DRAGPLOT);
    Release(CPoint(p.x + 5, p.y));
    // The failed move does not end the drag, so the release still completes it and reports the
    // change.
    EXPECT_EQ(parent.Codes(), std::vector<UINT>{CHN_POINTCHANGED});
}

TEST_F(DragFixture, EscapeUndoesThePointDragWithoutNotification)
{
    const CPoint p = At(50, 60);
    Press(p);
    chart.OnTimer(CChartCtrl::timerDrag);
    Move(CPoint(p.x + 5, p.y));
    chart.OnKeyDown(VK_ESCAPE, 1, 0);
    EXPECT_EQ(plot->m_nCancels, 1);
    EXPECT_FALSE(host.m_bCapture);
    EXPECT_EQ(CChartCtrl::m_nZoomDir, CChartCtrl::ZOOM_NONE);
    // The button is still down when Escape ends the drag. The release that follows must find
    // nothing to finish: the only notification is the one from the earlier move, and OnEndDrag is
    // not called.
    Release(CPoint(p.x + 5, p.y));
    EXPECT_EQ(parent.Codes(), std::vector<UINT>{CHN_POINTDRAGGING});
    EXPECT_TRUE(plot->m_ends.empty());
}

TEST_F(DragFixture, CancelDragCompletesTheDragWhereThePointerIs)
{
    for (const int notify : {0, 1}) {
        SCOPED_TRACE(notify);
        // Both passes share one plot and one parent, so the records are emptied to count each pass
        // from zero.
        parent.m_notes.clear();
        plot->m_ends.clear();
        const CPoint p = At(50, 60);
        Press(p);
        chart.OnTimer(CChartCtrl::timerDrag);
        // CancelDrag gets no point and has to ask the host for the pointer. The host answers in
        // screen coordinates, so x = p.x + 1007 must reach the plot as p.x + 7.
        host.m_pointer = CPoint(p.x + 1000 + 7, p.y + 500);
        chart.CancelDrag(notify);
        ASSERT_EQ(plot->m_ends.size(), 1u);
        EXPECT_EQ(plot->m_ends[0], CPoint(p.x + 7, p.y));
        EXPECT_FALSE(host.m_bCapture);
        EXPECT_EQ(CChartCtrl::m_nZoomDir, CChartCtrl::ZOOM_NONE);
        EXPECT_EQ(parent.m_notes.size(), notify ? 1u : 0u);
        Release(p);
    }
}

TEST_F(DragFixture, ThePlotCanRefuseThePressAsADragCandidate)
{
    // Without the draggable style the press arms nothing: the click is reported at once, before
    // any release, and its point is in screen coordinates.
    plot->ModifyPlotStyle(PlotStyle::draggable, FALSE);
    const CPoint p = At(30, 40);
    Press(p);
    EXPECT_FALSE(host.m_bCapture);
    ASSERT_EQ(parent.m_notes.size(), 1u);
    EXPECT_EQ(parent.m_notes[0].code, NM_CLICK);
    EXPECT_EQ(parent.m_notes[0].kind, CHK_PLOT);
    EXPECT_EQ(parent.m_notes[0].pt, CPoint(p.x + 1000, p.y + 500));
}

TEST_F(DragFixture, AddPointModeNeedsASelectedPlotAndReportsWhatWasAdded)
{
    // With no plot selected the mode is refused with a beep and the shared zoom state stays
    // unchanged.
    chart.PrepareAddPoint();
    EXPECT_EQ(host.m_nBeeps, 1);
    EXPECT_EQ(CChartCtrl::m_nZoomDir, CChartCtrl::ZOOM_NONE);

    chart.SelectPlot(CChartHP{0, -1, CHK_PLOT, 0}, FALSE);
    chart.PrepareAddPoint();
    EXPECT_EQ(CChartCtrl::m_nZoomDir, CChartCtrl::ZOOM_ADDPOINT);
    const CPoint p = At(60, 80);
    Press(p);
    ASSERT_EQ(plot->m_added.size(), 1u);
    EXPECT_EQ(plot->m_added[0], p);
    // The chart selects the index returned by AddPoint, which is 4 by default in EditablePlot.
    EXPECT_EQ(chart.GetSel()->m_nPoint, 4);
    EXPECT_EQ(parent.Codes(), std::vector<UINT>{CHN_POINTCHANGED});
    Release(p);
    EXPECT_EQ(CChartCtrl::m_nZoomDir, CChartCtrl::ZOOM_NONE);

    // A point the plot refuses is not reported as added.
    plot->m_nAddResult = -1;
    chart.PrepareAddPoint();
    Press(p);
    // The notes are not cleared in between, so the 1 is still the first addition. The selection
    // also keeps point 4 and does not take over the -1.
    EXPECT_EQ(parent.m_notes.size(), 1u);
    EXPECT_EQ(chart.GetSel()->m_nPoint, 4);
    Release(p);

    chart.PrepareAddPoint();
    chart.PrepareAddPoint(); // the second switch turns it off
    EXPECT_EQ(CChartCtrl::m_nZoomDir, CChartCtrl::ZOOM_NONE);
}

TEST_F(DragFixture, ADoubleClickEditsThePointAndReportsOnlyAChange)
{
    chart.SetXAxisUnits("Hz");
    chart.SetYAxisUnits(CChartCtrl::YAXIS_Y1, "dB");
    // The double-click lands on row 3. The axis units must reach the plot before it edits, as the
    // checks on its unit strings show.
    chart.OnLButtonDblClk(0, At(70, 40));
    ASSERT_EQ(plot->m_edited, std::vector<int>{3});
    EXPECT_EQ(std::string(plot->m_strXUnits), "Hz");
    EXPECT_EQ(std::string(plot->m_strYUnits), "dB");
    EXPECT_EQ(parent.Codes(), std::vector<UINT>{CHN_POINTCHANGED});
    // A result of 0 from EditPoint means nothing changed, so the count of notifications stays at
    // 1.
    plot->m_nEditResult = 0;
    chart.OnLButtonDblClk(0, At(70, 40));
    EXPECT_EQ(parent.m_notes.size(), 1u);
}

TEST_F(DragFixture, TheSelectedPointFollowsAHoveringPointer)
{
    plot->ModifyPlotStyle(PlotStyle::hoverSelection, TRUE);
    chart.SelectPlot(CChartHP{0, 0, CHK_PLOT, 0}, FALSE);
    // The flags are 0, so this is a move without a button. It shifts the selection from point 0 to
    // point 3 within the selected plot.
    Move(At(70, 40), 0);
    EXPECT_EQ(chart.GetSel()->m_nPoint, 3);
    EXPECT_GT(parent.m_nPositionChanges, 0);
}

TEST_F(DragFixture, ARightClickSelectsThePlotAndIsReported)
{
    const CPoint p = At(30, 40);
    // Press() covers only the left button, so the hit test that comes before a button message is
    // made by hand here.
    chart.OnNcHitTest(p);
    chart.OnRButtonDown(0, p);
    EXPECT_EQ(chart.GetSel()->m_nPlot, 0);
    ASSERT_EQ(parent.m_notes.size(), 1u);
    EXPECT_EQ(parent.m_notes[0].code, NM_RCLICK);
    EXPECT_EQ(parent.m_notes[0].kind, CHK_PLOT);
}

TEST_F(DragFixture, APressOnTheTitleIsAClickAndNothingElse)
{
    chart.SetTitle("title");
    FixedMetricsTarget paint;
    // The title rectangle is read after a paint, and the assert below makes sure that a press 2
    // pixels inside its corner can hit it.
    chart.OnDraw(&paint);
    CRect title;
    chart.GetTitleRect(title);
    ASSERT_FALSE(title.IsRectEmpty());
    Press(CPoint(title.left + 2, title.top + 2));
    ASSERT_EQ(parent.m_notes.size(), 1u);
    EXPECT_EQ(parent.m_notes[0].kind, CHK_TITLE);
    EXPECT_FALSE(host.m_bCapture);
    EXPECT_EQ(chart.GetSel()->m_nPlot, -1);
}

// The EQ plot's hit test answers only on handles; its curve is grabbed by the legend entry, the
// one press that hands the plot a hit without a point.
TEST_F(InteractionFixture, TheEqCurveIsDraggedFromItsLegendEntry)
{
    // The legend is switched on before Attach, so the paint made there already lays it out and
    // m_rcLegend can be used.
    chart.ModifyChartStyle(CHS_LEGEND, TRUE);
    auto* eq = new CEqPlot;
    eq->ModifyPlotStyle(PlotStyle::eqFullEdit, TRUE);
    data.AddPlot(eq);
    Attach();
    const CPoint entry(chart.m_rcLegend.left + 2,
                       chart.m_rcLegend.top + chart.m_sizeLegend.cy / 2 + 1);
    ASSERT_TRUE(chart.m_rcLegend.PtInRect(entry));
    Press(entry);
    ASSERT_TRUE(host.HasTimer(CChartCtrl::timerDrag));
    chart.OnTimer(CChartCtrl::timerDrag);
    ASSERT_EQ(CChartCtrl::m_nZoomDir, CChartCtrl::ZOOM_DRAGPLOT);
    const CPoint to = At(50, 70);
    Move(to);
    // At() rounds to a whole pixel, so the gain is compared with that pixel converted back and not
    // with exactly 70.
    EXPECT_NEAR(eq->GetPlotGain(), chart.LPtoYDP(to.y), 1e-3);
    Release(to);
    EXPECT_EQ(CChartCtrl::m_nZoomDir, CChartCtrl::ZOOM_NONE);
    EXPECT_FALSE(host.m_bCapture);
}

} // namespace
