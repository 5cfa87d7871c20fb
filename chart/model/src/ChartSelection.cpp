// What lies under a point, the one selected plot, and the tool tip that follows a drag.
#include "tesk/ChartCtrl.h"

#include <utility>

namespace {
// A target to draw the selection marks in: the one being painted, or one borrowed from the
// window (which draws nothing on a window that only repaints).
class BorrowedTarget
{
public:
    BorrowedTarget(CChartPaintTarget* drawing, CChartHost* host)
    {
        // A target passed in by the caller is used as it stands and takes precedence. The host is
        // asked for one only when there is none, and get() may still return null, so drawing code
        // has to check it.
        m_pTarget = drawing;
        if (m_pTarget == nullptr && host != nullptr && host->HasWindow()) {
            m_owned = host->CreateMeasureTarget();
            m_pTarget = m_owned.get();
        }
    }
    CChartPaintTarget* get() const { return m_pTarget; }
    void SetClipRect(const CRect* rc)
    {
        if (m_pTarget != nullptr)
            m_pTarget->SetClipRect(rc);
    }

private:
    // Stays empty when the caller's own target is in use, so that one is not freed here. A
    // borrowed target lives as long as this object.
    std::unique_ptr<CChartPaintTarget> m_owned;
    CChartPaintTarget* m_pTarget = nullptr;
};
} // namespace

// Returns 0 with hp reset when the point is outside the chart, hit testing is locked or there is
// no data. Otherwise it returns 1, and the first rectangle in the chain below that holds the point
// decides the kind, so the order matters where areas overlap.
int CChartCtrl::HitTest(CChartHP& hp, CPoint pt, HitTestDepth depth) const
{
    hp = CChartHP{};
    if (!m_rcChart.PtInRect(pt) || m_nHitTestLock > 0 || m_pData == nullptr)
        return 0;
    // While a zoom mode is armed, a point in the plot area belongs to the zoom, so cursors and
    // plots under it are not looked at.
    if ((m_nZoomDir == ZOOM_IN || m_nZoomDir == ZOOM_OUT) && m_rcPlot.PtInRect(pt)) {
        hp.m_wKind = CHK_PLOTAREA;
        return 1;
    }
    if (m_rcTitle.PtInRect(pt)) {
        hp.m_wKind = CHK_TITLE;
    } else if (m_rcXTitle.PtInRect(pt)) {
        hp.m_wKind = CHK_XTITLE;
    } else if (m_rcYTitle[0].PtInRect(pt)) {
        hp.m_wKind = CHK_Y1TITLE;
    } else if (m_rcYTitle[1].PtInRect(pt)) {
        hp.m_wKind = CHK_Y2TITLE;
    } else if (m_rcLegend.PtInRect(pt)) {
        // A legend point that meets no entry, or a depth too shallow to ask for entries, still
        // counts as the legend as a whole.
        if (depth < HTD_LEGEND || !HitTestLegend(hp, pt, depth))
            hp.m_wKind = CHK_LEGEND;
    } else if (m_rcXAxis.PtInRect(pt)) {
        // With its labels inside, a Y axis does not claim the point, which can then reach the plot
        // area test further down.
        hp.m_wKind = CHK_XAXIS;
    } else if (m_rcYAxis[0].PtInRect(pt) && !HasYAxisLabelsInside(YAXIS_Y1)) {
        hp.m_wKind = CHK_YAXIS;
    } else if (m_rcYAxis[1].PtInRect(pt) && !HasYAxisLabelsInside(YAXIS_Y2)) {
        hp.m_wKind = CHK_YAXIS;
    } else if (m_rcPlot.PtInRect(pt)) {
        if (depth == HTD_AREAS) {
            hp.m_wKind = CHK_PLOTAREA;
            return 1;
        }
        // Cursors lie over the plots and are hit first.
        for (std::size_t i = 0; i < m_cursors.size(); ++i) {
            if (m_cursors[i]->HitTest(hp, pt, this, depth)) {
                // For a cursor m_nPlot holds the index into m_cursors, not a plot index;
                // OnToolHitTest reads it back through GetCursor. Check m_wKind before using the
                // number.
                hp = CChartHP{static_cast<int>(i), -1, CHK_CURSOR, 0};
                return 1;
            }
        }
        if (HitTestPlotting(hp, pt, depth))
            return 1;
        // The cursors were handed hp too, so it is cleared before the bare plot area is reported.
        hp = CChartHP{};
        hp.m_wKind = CHK_PLOTAREA;
        // A point on empty plot area still carries the index of the selected plot, while its kind
        // stays CHK_PLOTAREA.
        if (TestStyleBits(CHS_SELECTION, TRUE))
            hp.m_nPlot = m_sel.m_nPlot;
    }
    return 1;
}

// Asks each plot that can be picked for its distance and keeps the nearest. hp is written only on
// success, so a caller's value survives a miss.
int CChartCtrl::HitTestPlotting(CChartHP& hp, CPoint pt, HitTestDepth depth) const
{
    if (!TestStyleBits(CHS_SELECTION, TRUE) || !m_rcPlot.PtInRect(pt) || m_pData == nullptr)
        return 0;
    // Plots answer with a distance, or a negative number for a miss, and it must be below 25.
    // CEqPlot measures in squared pixels, so there a point 3 across and 3 down gives 18 and
    // counts, while 3 and 4 gives 25 and does not.
    long best = 25;
    CChartHP winner;
    for (int i = 0; i < m_pData->GetPlotCount(); ++i) {
        CPlot* plot = m_pData->GetPlot(i);
        const int n = plot->GetXCount();
        // A hidden plot is not there to be clicked.
        if (n == 0 || plot->GetYCount() != n || !plot->IsSelectable() || !plot->IsVisible())
            continue;
        // A fresh hit for each plot keeps the point index of a losing plot out of the result.
        CChartHP own;
        const long d = plot->HitTest(own, pt, this, depth);
        // The strict comparison leaves a tie with the plot of the lower index.
        if (d >= 0 && d < best) {
            best = d;
            winner = CChartHP{i, own.m_nPoint, CHK_PLOT, own.m_wSubKind};
        }
    }
    if (winner.m_nPlot < 0)
        return 0;
    hp = winner;
    return 1;
}

int CChartCtrl::HitTestLegend(CChartHP& hp, CPoint pt, HitTestDepth) const
{
    const LONG h = m_sizeLegend.cy;
    if (!TestStyleBits(CHS_SELECTION, TRUE) || h <= 0)
        return 0;
    // Truncated toward zero: the half line above the first entry is row 0.
    const LONG row = (pt.y - m_rcLegend.top - h / 2) / h;
    // With a line height of 16 and the legend top at 100, y = 108 to 123 gives row 0 and y = 124
    // gives row 1. Space below the last entry yields a row past the plot count and is refused, as
    // is the entry of a hidden plot.
    if (row < 0 || row >= GetPlotCount() || !m_pData->GetPlot(row)->IsVisible())
        return 0;
    hp.m_wKind = CHK_LEGENDENTRY;
    hp.m_nPlot = row;
    return 1;
}

// The stored index is checked against the present plot count at each call, so a selection left
// over from a longer list gives null instead of a bad access.
CPlot* CChartCtrl::GetActivePlot() const
{
    const int n = m_sel.m_nPlot;
    if (n < 0 || n >= GetPlotCount())
        return nullptr;
    return m_pData->GetPlot(n);
}

// Moves the selection to hp, or clears it when hp names no selectable plot or the selection style
// is off. The result tells whether a valid plot is selected afterwards, not whether anything
// changed. With bUpdate the window is repainted before returning.
int CChartCtrl::SelectPlot(const CChartHP& hp, int bUpdate)
{
    // Kept as a copy because m_sel is cleared before the old plot is unselected.
    const CChartHP old = m_sel;
    if (m_pData == nullptr)
        return 0;
    const int count = m_pData->GetPlotCount();
    auto valid = [count](int n) { return n >= 0 && n < count; };
    BorrowedTarget dc(m_pDrawDC, m_pHost);
    // The legend mark is drawn before the clip is narrowed to the plot rectangle, which would cut
    // off a legend lying outside it.
    auto unselect = [&](int n) {
        if (dc.get() != nullptr)
            DrawLegendSelectionRect(dc.get(), n);
        const CRect entry = GetLegendLabelRect(n);
        InvalidateIfVisible(entry);
        dc.SetClipRect(&m_rcPlot);
        m_pData->GetPlot(n)->SetSelectState(FALSE);
        InvalidatePlot(n);
    };
    if (!TestStyleBits(CHS_SELECTION, TRUE)) {
        m_sel = CChartHP{};
        // The plot must not keep showing a selection that no longer exists.
        if (valid(old.m_nPlot))
            unselect(old.m_nPlot);
    } else if (!(hp == old)) {
        // Cleared first, so code that asks for the active plot meanwhile finds none, and the
        // selection stays empty if the new hit turns out not to be selectable.
        m_sel = CChartHP{};
        if (valid(old.m_nPlot))
            unselect(old.m_nPlot);
        if (hp.m_nPlot >= 0 && hp.m_nPlot < count && m_pData->GetPlot(hp.m_nPlot)->IsSelectable()) {
            CPlot* plot = m_pData->GetPlot(hp.m_nPlot);
            if (plot->IsVisible()) {
                // Unselecting the old plot left the clip on the plot rectangle; it has to be
                // lifted before the legend is drawn again.
                dc.SetClipRect(nullptr);
                if (dc.get() != nullptr)
                    DrawLegendSelectionRect(dc.get(), hp.m_nPlot);
                InvalidateIfVisible(GetLegendLabelRect(hp.m_nPlot));
                dc.SetClipRect(&m_rcPlot);
            }
            InvalidatePlot(hp.m_nPlot);
            // Set before the plot's state changes and before the notification, so that whoever is
            // notified already reads the new selection.
            m_sel = hp;
            plot->SetSelectState(TRUE);
            NotifySelectionChange();
        }
        // Locked cursors take their Y from the active plot. Invalidating one runs its LockToX,
        // which moves it to the curve of the new selection.
        if (m_nCursorType == CURSOR_VERTLOCK) {
            for (int i = 0; i < 2; ++i)
                if (CCursor* cursor = GetCursor(i))
                    cursor->Invalidate(this);
            InvalidateInfoText();
        }
    }
    // The target may be the one being painted, so no clip of this method may stay on it.
    dc.SetClipRect(nullptr);
    if (bUpdate)
        UpdateWindow();
    // The mode for adding points depends on what is selected, so it ends when the new selection no
    // longer allows it.
    if (m_nZoomDir == ZOOM_ADDPOINT && !CanAddPoint()) {
        m_nZoomDir = ZOOM_NONE;
        DoSetCursor();
    }
    return valid(m_sel.m_nPlot);
}

void CChartCtrl::InvalidateIfVisible(const CRect& rc)
{
    if (!rc.IsRectEmpty())
        InvalidateRect(&rc, TRUE);
}

// ---- tool tips

void CChartCtrl::BeginTrackToolTip(CToolTipObject* obj, const CChartHP& hit, CPoint pt)
{
    // An object without a tool tip is turned away before anything changes, so a tip already being
    // tracked goes on.
    if (obj == nullptr || obj->m_bToolTip == 0)
        return;
    // A drag retried after a refusal begins again: the reference of the last try goes first.
    EndTrackToolTip();
    // This reference is held for the length of the drag and given back in EndTrackToolTip.
    obj->AddRef();
    m_pTrackObject = obj;
    // The hit and the units go in before ToolText is called, since an object may build its text
    // from them; CEqPlot looks up its point through m_hit.
    obj->m_hit = hit;
    obj->m_strXUnits = m_strXAxisUnits;
    obj->m_strYUnits = m_strYAxisUnits[0];
    obj->m_strY2Units = m_strYAxisUnits[1];
    m_strToolText = obj->ToolText();
    if (m_pHost == nullptr)
        return;
    // The text is set before the width is asked for, because the limit below depends on that
    // width.
    m_pHost->SetToolTipText(m_strToolText);
    CPoint screen = m_pHost->ClientToScreen(pt);
    const int limit = m_pHost->GetScreenWidth() - m_pHost->GetToolTipWidth();
    // Keeps the tip from running off the right edge: on a screen 1920 wide with a tip of 200, a
    // pointer at 1800 puts the tip at 1720.
    if (screen.x > limit)
        screen.x = limit;
    m_ptLastToolTip = m_pHost->ScreenToClient(screen);
    m_pHost->ShowToolTip(m_strToolText, CPoint(screen.x, screen.y + 7));
}

void CChartCtrl::TrackToolTip(CPoint pt, int bMove)
{
    if (m_pTrackObject == nullptr)
        return;
    // Restarting the timer on each call means that it measures from the latest movement.
    KillTimer(timerToolTip);
    SetTimer(timerToolTip, 250);
    // A drag may leave the plot area, but the tip is held at its border.
    if (!m_rcPlot.PtInRect(pt))
        pt = KeepPtInRect(m_rcPlot, pt);
    CPoint screen = m_pHost != nullptr ? m_pHost->ClientToScreen(pt) : pt;
    if (m_pHost != nullptr) {
        const int limit = m_pHost->GetScreenWidth() - m_pHost->GetToolTipWidth();
        if (screen.x > limit)
            screen.x = limit;
    }
    // Without bMove the text and the remembered position are refreshed while the tip stays where
    // it is.
    if (bMove && m_pHost != nullptr) {
        m_pHost->MoveToolTip(CPoint(screen.x, screen.y + 7));
        UpdateWindow();
    }
    m_ptLastToolTip = m_pHost != nullptr ? m_pHost->ScreenToClient(screen) : screen;
    // Read again on each call, since the drag changes the values that the text shows.
    m_strToolText = m_pTrackObject->ToolText();
    if (m_pHost != nullptr)
        m_pHost->SetToolTipText(m_strToolText);
}

void CChartCtrl::EndTrackToolTip()
{
    if (m_pTrackObject == nullptr)
        return;
    KillTimer(timerToolTip);
    // The member is cleared before the release, so it cannot be left pointing at an object whose
    // last reference has just gone.
    CToolTipObject* obj = std::exchange(m_pTrackObject, nullptr);
    // Has to come before Release, after which the object may no longer exist.
    obj->m_hit = CChartHP{};
    obj->Release();
    if (m_pHost != nullptr)
        m_pHost->HideToolTip();
}

int CChartCtrl::OnToolHitTest(CPoint pt, CString& text) const
{
    CChartHP hp;
    // A successful hit also proves that m_pData is set, which the plot lookup below relies on.
    if (!HitTest(hp, pt, HTD_PLOTS))
        return -1;
    CToolTipObject* obj = nullptr;
    if (hp.m_wKind == CHK_PLOT && hp.m_nPlot >= 0 && hp.m_nPlot < GetPlotCount())
        obj = m_pData->GetPlot(hp.m_nPlot);
    else if (hp.m_wKind == CHK_CURSOR)
        obj = GetCursor(hp.m_nPlot);
    if (obj == nullptr || obj->m_bToolTip == 0)
        return -1;
    // Although this method is const, it writes the hit and units into the object found, the same
    // fields that BeginTrackToolTip fills.
    obj->m_hit = hp;
    obj->m_strXUnits = m_strXAxisUnits;
    obj->m_strYUnits = m_strYAxisUnits[0];
    obj->m_strY2Units = m_strYAxisUnits[1];
    text = obj->ToolText().Left(79);
    return 1;
}
