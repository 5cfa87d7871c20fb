// The mouse and keyboard: one interaction state for every chart of the process, the press,
// move and release protocol, point dragging and adding, and the mouse pointer.
#include "tesk/ChartCtrl.h"

#include <utility>

namespace {
// Draws nothing: the drag target of a chart that has neither a window nor a paint in progress.
class NullPaintTarget : public CChartPaintTarget
{
public:
    int GetLogPixelsX() const override { return 96; }
    int GetLogPixelsY() const override { return 96; }
    bool IsPrinting() const override { return false; }
    // No device font is created: the request is copied into the font and marked valid, and the
    // TEXTMETRIC argument stays as the caller passed it.
    bool CreateFont(CChartFont& font, const LOGFONT& lf, bool pointFont, TEXTMETRIC&) override
    {
        font.m_lf = lf;
        font.m_bPointFont = pointFont;
        font.m_bValid = true;
        return true;
    }
    CSize GetTextExtent(const CChartFont&, const char*) override { return CSize(); }
    void SetClipRect(const CRect*) override {}
    void PatBlt(const CRect&, const CChartBrush&) override {}
    void FrameRect(const CRect&, const CChartBrush&) override {}
    void Draw3dRect(const CRect&, COLORREF, COLORREF) override {}
    void DrawFocusRect(const CRect&) override {}
    void TextOut(int, int, const char*, const CChartFont&, COLORREF, UINT) override {}
    void SelectPen(const CChartPen&) override {}
    void Polyline(const CPoint*, int) override {}
};
} // namespace

// ---- window services

void CChartCtrl::SetCapture()
{
    // The control keeps its own capture flag, which the handlers test instead of asking the host,
    // so the press, move and release protocol also works with no host.
    m_bCapture = TRUE;
    if (m_pHost != nullptr)
        m_pHost->SetCapture(true);
}

// Harmless to call twice: the flag is tested first and cleared before the host is told.
// OnLButtonUp and EndPlotDrag rely on this, as each may release more than once on one path.
void CChartCtrl::ReleaseCapture()
{
    if (!m_bCapture)
        return;
    m_bCapture = FALSE;
    if (m_pHost != nullptr)
        m_pHost->SetCapture(false);
}

void CChartCtrl::SetTimer(UINT id, UINT milliseconds)
{
    if (id < 3)
        m_bTimer[id] = TRUE;
    if (m_pHost != nullptr)
        m_pHost->SetTimer(id, milliseconds);
}

// The result tells whether the timer was still pending, not just that it is now stopped.
// OnLButtonUp reads TRUE as a press that never became a drag, and OnTimer ignores a tick whose
// flag is already cleared.
BOOL CChartCtrl::KillTimer(UINT id)
{
    const BOOL pending = id < 3 && m_bTimer[id];
    if (id < 3)
        m_bTimer[id] = FALSE;
    if (pending && m_pHost != nullptr)
        m_pHost->KillTimer(id);
    return pending;
}

void CChartCtrl::MessageBeep()
{
    if (m_pHost != nullptr)
        m_pHost->MessageBeep();
}

void CChartCtrl::UpdateWindow()
{
    if (m_pHost != nullptr && m_pHost->HasWindow())
        m_pHost->UpdateWindow();
}

// ---- notifications

long CChartCtrl::SendParentNotify(UINT code, NMHDR* rec)
{
    // Callers pass the header inside a record on their own stack, so the pointer is good only for
    // the duration of the call. Without a parent the result is 0, which DoSetCursor takes as "not
    // handled".
    rec->hwndFrom = this;
    rec->idFrom = m_nCtrlId;
    rec->code = code;
    return m_pParent != nullptr ? m_pParent->OnChartNotify(m_nCtrlId, rec) : 0;
}

void CChartCtrl::NotifyPlot(UINT code, CPlot* plot)
{
    NMCHARTPLOT rec;
    rec.pPlot = plot;
    SendParentNotify(code, &rec.hdr);
}

void CChartCtrl::NotifySelectionChange()
{
    if (m_pParent != nullptr)
        m_pParent->OnSelectionChange();
}

void CChartCtrl::NotifyPositionChange(CPoint pt)
{
    // Exceptions from the conversions and from the parent's handler both end here, so the drag and
    // zoom steps after a call still run.
    try {
        m_fXPosition = LPtoXDP(pt.x);
        m_fYPosition = LPtoYDP(pt.y);
        if (m_pParent != nullptr)
            m_pParent->OnPositionChange();
    } catch (...) {
        // A read-out that fails must not break the mouse handling.
    }
}

// ---- mouse

void CChartCtrl::OnLButtonDown(UINT, CPoint point)
{
    if (m_pHost != nullptr && !m_pHost->HasFocus())
        m_pHost->SetFocus();
    // A mode armed before the press takes the press for itself and sends no click. These branches
    // do no hit test of their own: m_hit is what OnNcHitTest last stored.
    switch (m_nZoomDir) {
    case ZOOM_IN:
        DrawZoomRect(point, ZOOMRECT_BEGIN);
        SetCapture();
        NotifyPositionChange(point);
        return;
    case ZOOM_OUT:
        if (m_hit.m_wKind == CHK_PLOTAREA)
            ZoomOut(point);
        // The mode ends by itself once there is nothing left to zoom out of, even if the
        // persistent zoom setting would keep it.
        if (!CanZoomOut())
            m_nZoomDir = ZOOM_NONE;
        return;
    case ZOOM_ADDPOINT:
        InsertPlotPoint(point);
        return;
    default:
        break;
    }
    // The result goes into the member, not a local, because the drag steps and the release read it
    // later. OnNcHitTest leaves it alone while the capture is held.
    HitTest(m_hit, point, HTD_LEGEND);
    switch (m_hit.m_wKind) {
    case CHK_PLOTAREA:
        SelectPlot(m_hit, FALSE);
        break;
    case CHK_PLOT:
    case CHK_LEGENDENTRY:
        if (SelectPlot(m_hit, TRUE)) {
            // Only a candidate so far. The drag starts when the pointer leaves m_rcDragStart or
            // when timerDrag fires, whichever comes first.
            m_pDragObject = GetActivePlot();
            m_ptDragStart = point;
            if (m_pDragObject != nullptr &&
                m_pDragObject->TestStyleBits(PlotStyle::visible | PlotStyle::draggable, TRUE)) {
                SetCapture();
                const CSize drag = m_pHost != nullptr ? m_pHost->GetDragSize() : CSize(4, 4);
                // Half the drag size goes on each side of the press. With the default of 4 by 4, a
                // press at (100, 50) gives the rectangle (98, 48) to (102, 52).
                const LONG a = drag.cx / 2;
                const LONG b = drag.cy / 2;
                m_rcDragStart = CRect(point.x - a, point.y - b, point.x + a, point.y + b);
                SetTimer(timerDrag, m_pHost != nullptr ? m_pHost->GetDoubleClickTime() : UINT(500));
                // Returning here skips the NM_CLICK below, and the release sends none either, so a
                // press on a draggable plot is not reported as a click.
                return;
            }
        }
        break;
    case CHK_CURSOR:
        if (CCursor* cursor = GetCursor(m_hit.m_nPlot)) {
            SetCapture();
            // Unlike a plot, a cursor is dragged from the press on, with no waiting time or start
            // rectangle.
            m_nZoomDir = ZOOM_DRAGCURSOR;
            BeginTrackToolTip(cursor, m_hit, point);
            return;
        }
        break;
    default:
        break;
    }
    NMCHARTCLICK rec;
    rec.pt = m_pHost != nullptr ? m_pHost->ClientToScreen(point) : point;
    rec.nKind = m_hit.m_wKind;
    SendParentNotify(NM_CLICK, &rec.hdr);
}

void CChartCtrl::OnMouseMove(UINT nFlags, CPoint point)
{
    TrackToolTip(point, FALSE);
    if (m_bCapture) {
        switch (m_nZoomDir) {
        case ZOOM_IN:
            DrawZoomRect(point, ZOOMRECT_TRACK);
            NotifyPositionChange(point);
            break;
        case ZOOM_DRAGCURSOR:
            DragCursor(point);
            break;
        case ZOOM_DRAGPLOT:
            DragPlot(point);
            break;
        default:
            // The capture is held but no drag has begun: this is the wait set up by OnLButtonDown,
            // or a plot that refused. A refusing plot is asked again on the next move outside the
            // rectangle, since m_pDragObject stays set.
            if ((nFlags & MK_LBUTTON) != 0 && !m_rcDragStart.PtInRect(point) &&
                m_pDragObject != nullptr) {
                StartDragOperation();
                // The mode changes only if the plot accepted. The same move is then applied at
                // once, so the plot catches up from the press point to the pointer.
                if (m_nZoomDir == ZOOM_DRAGPLOT)
                    DragPlot(point);
            }
            break;
        }
        // The tip was placed before the drag step: its text follows the value at once.
        if (m_pTrackObject != nullptr &&
            (m_nZoomDir == ZOOM_DRAGPLOT || m_nZoomDir == ZOOM_DRAGCURSOR)) {
            m_strToolText = m_pTrackObject->ToolText();
            if (m_pHost != nullptr)
                m_pHost->SetToolTipText(m_strToolText);
        }
        return;
    }
    if (!m_rcPlot.PtInRect(point))
        return;
    CPlot* selected = GetActivePlot();
    if (selected != nullptr && selected->DoesSupportPoints() &&
        selected->TestStyleBits(PlotStyle::hoverSelection, TRUE)) {
        // The selected point follows the pointer.
        CChartHP own;
        if (selected->HitTest(own, point, this, HTD_PLOTS) >= 0 && own.m_nPoint >= 0)
            SelectPlot(m_hit, FALSE);
    }
    NotifyPositionChange(point);
}

void CChartCtrl::OnLButtonUp(UINT, CPoint pt)
{
    EndTrackToolTip();
    // A timer still pending means no drag began. StartDragOperation stops the timer, so after a
    // real drag this is FALSE and the capture survives for the branches below.
    if (KillTimer(timerDrag))
        ReleaseCapture(); // a click without a drag
    const ZoomDirection state = m_nZoomDir;
    if (state == ZOOM_IN && m_bCapture) {
        CRect rc;
        CalcZoomRect(rc);
        // Shrinking by 3 on each side separates a click from a drawn rectangle. A rectangle from
        // (100, 100) to (105, 140) becomes 103 to 102 across, which is empty, so it counts as a
        // click and zooms in at the point. One 20 by 20 keeps 14 by 14 and zooms to the rectangle.
        rc.DeflateRect(3, 3);
        CRect inside;
        inside.IntersectRect(rc, m_rcPlot);
        if (m_hit.m_wKind == CHK_PLOTAREA && rc.IsRectEmpty()) {
            DrawZoomRect(pt, ZOOMRECT_CANCEL);
            ZoomIn(pt);
        } else {
            // A rectangle that is empty after shrinking, or lies wholly outside the plot area,
            // zooms nothing.
            DrawZoomRect(pt, inside.IsRectEmpty() ? ZOOMRECT_CANCEL : ZOOMRECT_END);
        }
        ReleaseCapture();
        NotifyPositionChange(pt);
    } else if (state == ZOOM_DRAGPLOT && m_bCapture) {
        EndPlotDrag(pt, true);
    } else if (state == ZOOM_DRAGCURSOR && m_bCapture) {
        ReleaseCapture();
        m_nZoomDir = ZOOM_NONE;
        if (m_pParent != nullptr)
            m_pParent->SetModifiedFlag(TRUE);
        NMHDR rec;
        SendParentNotify(CHN_CURSORDRAGGED, &rec);
        InvalidateInfoText();
    } else {
        InvalidateInfoText();
    }
    // A press whose plot refused the drag still holds the capture: the release ends it.
    ReleaseCapture();
    m_pDragObject = nullptr;
    // Only the two zoom modes can outlast a release, and only with ms_bPersistZoom set. Point
    // adding therefore lasts for one press and must be armed again with PrepareAddPoint.
    if (!(ms_bPersistZoom != 0 && (m_nZoomDir == ZOOM_IN || m_nZoomDir == ZOOM_OUT)))
        m_nZoomDir = ZOOM_NONE;
}

void CChartCtrl::OnLButtonDblClk(UINT, CPoint pt)
{
    CChartHP hp;
    HitTest(hp, pt, HTD_LEGEND);
    if (hp.m_wKind != CHK_PLOT || !SelectPlot(hp, TRUE))
        return;
    CPlot* plot = GetActivePlot();
    // The plot gets the chart's current axis units before the edit starts; index 0 holds the first
    // Y axis and index 1 the second.
    plot->m_strXUnits = m_strXAxisUnits;
    plot->m_strYUnits = m_strYAxisUnits[0];
    plot->m_strY2Units = m_strYAxisUnits[1];
    if (plot->EditPoint(hp.m_nPoint, this))
        NotifyPlot(CHN_POINTCHANGED, plot);
}

void CChartCtrl::OnRButtonDown(UINT, CPoint pt)
{
    // In a zoom mode the right button does the opposite of the left one. During a drag or while
    // adding points it is ignored.
    switch (m_nZoomDir) {
    case ZOOM_IN:
        if (m_hit.m_wKind == CHK_PLOTAREA)
            ZoomOut(pt);
        return;
    case ZOOM_OUT:
        if (m_hit.m_wKind == CHK_PLOTAREA)
            ZoomIn(pt);
        return;
    case ZOOM_NONE:
        break;
    default:
        return;
    }
    // A local hit is used because a left press may still be waiting to become a drag in this mode,
    // and that drag needs m_hit as the press left it.
    CChartHP hp;
    HitTest(hp, pt, HTD_LEGEND);
    if (hp.m_wKind == CHK_PLOT)
        SelectPlot(hp, TRUE);
    NMCHARTCLICK rec;
    rec.pt = m_pHost != nullptr ? m_pHost->ClientToScreen(pt) : pt;
    rec.nKind = hp.m_wKind;
    SendParentNotify(NM_RCLICK, &rec.hdr);
}

// Keeps m_hit fresh for DoSetCursor and for the zoom branches that do no hit test. The point is in
// the same coordinates as those of the button handlers. The answer is HTCLIENT whatever was hit;
// the parent learns the details through OnHitTest.
UINT CChartCtrl::OnNcHitTest(CPoint point)
{
    // While the capture is held the hit stays as the press left it.
    if (!m_bCapture && HitTest(m_hit, point, HTD_PLOTS) && m_pParent != nullptr)
        m_pParent->OnHitTest(m_hit.m_wKind, m_hit.m_nPlot, m_hit.m_nPoint);
    return HTCLIENT;
}

BOOL CChartCtrl::OnSetCursor(UINT nHitTest)
{
    if (m_nHitTestLock != 0) {
        if (m_pHost != nullptr)
            m_pHost->SetMouseCursor(0);
        return TRUE;
    }
    // DoSetCursor is not run outside the client area, so no CHN_SETCURSOR goes out there.
    return nHitTest == HTCLIENT && DoSetCursor() != 0;
}

// Chooses a pointer id from m_hit and the current mode, and offers it to the parent before the
// host sets it. Returns 0 when the hit has no pointer of its own, and then nobody is notified.
int CChartCtrl::DoSetCursor()
{
    UINT id = 0;
    const bool zoomIn = m_nZoomDir == ZOOM_IN;
    switch (m_hit.m_wKind) {
    case CHK_TITLE:
        id = zoomIn ? 9035 : 9032;
        break;
    case CHK_XTITLE:
    case CHK_XAXIS:
        id = zoomIn ? 9035 : 9033;
        break;
    case CHK_Y1TITLE:
    case CHK_YAXIS:
        id = zoomIn ? 9035 : 9034;
        break;
    case CHK_LEGEND:
    case CHK_LEGENDENTRY:
        id = 9029;
        break;
    case CHK_PLOTAREA:
    case CHK_PLOT:
        if (zoomIn) {
            id = 9035;
        } else if (m_nZoomDir == ZOOM_OUT) {
            id = 9036;
        } else if (m_nZoomDir == ZOOM_ADDPOINT && m_sel.m_wKind == m_hit.m_wKind &&
                   m_sel.m_nPlot == m_hit.m_nPlot) {
            id = 9031;
        } else {
            // An index outside the data, or a hidden plot, leaves the id at 0. So does a plot that
            // states no preference, and all of them fall back to the common id below.
            const int n = m_hit.m_nPlot;
            if (n >= 0 && n < GetPlotCount() && m_pData->GetPlot(n)->IsVisible())
                id = m_pData->GetPlot(n)->SetMouseCursor(m_hit);
            if (id == 0)
                id = 9030;
        }
        break;
    case CHK_CURSOR: {
        CCursor* cursor = GetCursor(m_hit.m_nPlot);
        id = cursor != nullptr ? cursor->SetMouseCursor(m_hit) : 0;
        if (id == 0)
            return 0;
        break;
    }
    default:
        return 0;
    }
    NMCHARTCURSOR rec;
    rec.nKind = m_hit.m_wKind;
    rec.nCursorId = id;
    // A nonzero answer means the parent has set the pointer itself, so the host is left alone.
    if (SendParentNotify(CHN_SETCURSOR, &rec.hdr) == 0 && m_pHost != nullptr)
        m_pHost->SetMouseCursor(id);
    return 1;
}

void CChartCtrl::ResetState()
{
    m_nZoomDir = ZOOM_NONE;
    DoSetCursor();
}

void CChartCtrl::OnTimer(UINT nIDEvent)
{
    if (nIDEvent == timerDrag) {
        // KillTimer makes the timer fire once and also filters a late tick. The press has then
        // been held for the whole waiting time without a drag, so the drag starts even though the
        // pointer has not left the rectangle.
        if (KillTimer(timerDrag) && m_bCapture && m_pDragObject != nullptr)
            StartDragOperation();
    } else if (nIDEvent == timerToolTip) {
        TrackToolTip(m_ptLastToolTip, TRUE);
    }
}

// ---- keyboard

void CChartCtrl::OnKeyDown(UINT nChar, UINT, UINT)
{
    const int count = GetPlotCount();
    if (count == 0)
        return;
    int start = m_sel.m_nPlot;
    int step = 1;
    switch (nChar) {
    case VK_ESCAPE:
        if (m_nZoomDir == ZOOM_IN && m_bCapture) {
            CPoint pt(m_rcZoom.right, m_rcZoom.bottom);
            DrawZoomRect(pt, ZOOMRECT_CANCEL);
            ReleaseCapture();
        } else if (m_nZoomDir == ZOOM_DRAGPLOT && m_bCapture) {
            // Escape lets the plot cancel the drag and sends no CHN_POINTCHANGED, whereas
            // CancelDrag completes the drag.
            if (CPlot* plot = GetActivePlot())
                plot->OnCancelDrag(this);
            ReleaseCapture();
        }
        m_nZoomDir = ZOOM_NONE;
        DoSetCursor();
        break;
    case VK_HOME:
        start = 0;
        break;
    case VK_END:
        start = count - 1;
        step = -1;
        break;
    case VK_UP:
        start = m_sel.m_nPlot + 1;
        break;
    case VK_DOWN:
        start = m_sel.m_nPlot - 1;
        step = -1;
        break;
    default:
        return;
    }
    // Tested only after the switch, so that Escape can end a zoom or a drag even in a chart
    // without selection.
    if (!TestStyleBits(CHS_SELECTION, TRUE))
        return;
    int index = start;
    // Each plot is tried at most once, so the loop ends with the selection unchanged when none is
    // both visible and selectable.
    for (int tried = 0; tried < count; ++tried, index += step) {
        // The remainder of a negative number is negative in C++, hence the second step. Down from
        // plot 0 of 5 gives index -1: -1 % 5 is -1, plus 5 is 4, so the search wraps to the last
        // plot.
        const int n = ((index % count) + count) % count;
        const CPlot* plot = m_pData->GetPlot(n);
        if (plot->IsVisible() && plot->IsSelectable()) {
            SelectPlot(CChartHP{n, -1, CHK_PLOT, 0}, TRUE);
            return;
        }
    }
}

// ---- point dragging and adding

void CChartCtrl::PrepareDrag(PlotDragParam* p)
{
    p->m_bPenSelected = false;
    // Inside a paint the current target is borrowed; otherwise one is created and owned by the
    // parameter block. The null target is the last resort, so m_pDC is never null after this and
    // plots need not test it. Each call must be paired with RestoreDrag.
    if (m_pDrawDC != nullptr) {
        p->m_pDC = m_pDrawDC;
    } else {
        if (m_pHost != nullptr && m_pHost->HasWindow())
            p->m_owned = m_pHost->CreateMeasureTarget();
        if (!p->m_owned)
            p->m_owned = std::make_unique<NullPaintTarget>();
        p->m_pDC = p->m_owned.get();
    }
    CRect clip = m_rcPlot;
    // The 3D frame takes a pixel on each side, and the clip keeps the drag drawing off it.
    if (TestStyleBits(CHS_3DFRAME, TRUE))
        clip.DeflateRect(1, 1);
    p->m_pDC->SetClipRect(&clip);
    if (m_sel.m_nPlot >= 0 && m_sel.m_nPlot < GetPlotCount()) {
        p->m_pDC->SelectPen(m_pData->GetPlot(m_sel.m_nPlot)->GetSelectedPen());
        p->m_bPenSelected = true;
    }
}

void CChartCtrl::RestoreDrag(PlotDragParam* p)
{
    if (p->m_pDC == nullptr)
        return;
    // The clip and the pen are put back before the owned target is destroyed, since m_pDC may
    // point to that very object. Clearing m_pDC afterwards makes a second call do nothing.
    p->m_pDC->SetClipRect(nullptr);
    if (p->m_bPenSelected)
        p->m_pDC->SelectPen(CChartPen{});
    p->m_owned.reset();
    p->m_pDC = nullptr;
}

void CChartCtrl::StartDragOperation()
{
    // When the pointer left the rectangle the timer is still running. Left pending, it would make
    // OnLButtonUp take the drag for a click and release the capture too early.
    KillTimer(timerDrag);
    // The candidate may have left the data since the press.
    if (m_pDragObject == nullptr || m_pData == nullptr || m_pData->IndexOf(m_pDragObject) < 0) {
        m_pDragObject = nullptr;
        return;
    }
    BeginTrackToolTip(m_pDragObject, m_hit, m_ptDragStart);
    PlotDragParam p;
    PrepareDrag(&p);
    try {
        // The plot is given the press point, not the point that ended the wait.
        if (m_pDragObject->OnBeginDrag(m_hit, m_ptDragStart, this, p.m_pDC)) {
            // Set only on acceptance. After a refusal or an exception the mode stays as it was and
            // the release ends the capture.
            m_nZoomDir = ZOOM_DRAGPLOT;
            InvalidateInfoText();
        }
    } catch (...) {
        // A plot that fails to begin is a plot that refused.
    }
    RestoreDrag(&p);
}

void CChartCtrl::DragPlot(CPoint point)
{
    PlotDragParam p;
    PrepareDrag(&p);
    if (!m_rcPlot.PtInRect(point)) {
        // The pointer itself is moved back to the edge along with the point, so the two do not
        // drift apart. DragCursor limits only the point.
        point = KeepPtInRect(m_rcPlot, point);
        if (m_pHost != nullptr)
            m_pHost->SetCursorPos(m_pHost->ClientToScreen(point));
    }
    try {
        const int n = m_hit.m_nPlot;
        if (n >= 0 && n < GetPlotCount()) {
            CPlot* plot = m_pData->GetPlot(n);
            plot->OnDrag(m_hit, point, this, p.m_pDC);
            NotifyPositionChange(point);
            NotifyPlot(CHN_POINTDRAGGING, plot);
        }
    } catch (...) {
        // Dropped: the drag target, its clipping and its pen must always be given back.
    }
    RestoreDrag(&p);
}

void CChartCtrl::EndPlotDrag(CPoint point, bool notify)
{
    PlotDragParam p;
    PrepareDrag(&p);
    // The mode is cleared before the plot and the parent are called, so whatever they trigger no
    // longer sees a drag in progress.
    m_nZoomDir = ZOOM_NONE;
    DoSetCursor();
    try {
        const int n = m_hit.m_nPlot;
        CPlot* plot = n >= 0 && n < GetPlotCount() ? m_pData->GetPlot(n) : nullptr;
        if (plot != nullptr)
            plot->OnEndDrag(m_hit, point, this, p.m_pDC);
        // Released before the notifications, so the parent's handlers run without the capture
        // held.
        ReleaseCapture();
        if (notify) {
            NotifyPositionChange(point);
            if (plot != nullptr)
                NotifyPlot(CHN_POINTCHANGED, plot);
        }
    } catch (...) {
        // Dropped as during the drag.
    }
    // Covers an exception thrown before the release above; otherwise it does nothing.
    ReleaseCapture();
    RestoreDrag(&p);
    InvalidateInfoText();
}

void CChartCtrl::DragCursor(CPoint point)
{
    CCursor* cursor = GetCursor(m_hit.m_nPlot);
    if (cursor == nullptr)
        return;
    PlotDragParam p;
    PrepareDrag(&p);
    point = KeepPtInRect(m_rcPlot, point);
    try {
        // The strips are invalidated too: a window's paint shows the cursor where it went.
        cursor->Invalidate(this);
        cursor->OnDrag(m_hit, point, this, p.m_pDC);
        cursor->Invalidate(this);
    } catch (...) {
        // Dropped: the drag target must be given back.
    }
    RestoreDrag(&p);
}

void CChartCtrl::CancelDrag(int bNotify)
{
    CPoint pos;
    if (m_pHost != nullptr)
        pos = m_pHost->ScreenToClient(m_pHost->GetCursorPos());
    if (m_nZoomDir == ZOOM_DRAGPLOT && m_bCapture) {
        // Completed where the pointer is, not undone.
        EndPlotDrag(pos, bNotify != 0);
    } else if (m_nZoomDir == ZOOM_DRAGCURSOR && m_bCapture) {
        ReleaseCapture();
        m_nZoomDir = ZOOM_NONE;
        // The document counts as modified even when the caller wants no notification, because the
        // cursor has already moved.
        if (m_pParent != nullptr)
            m_pParent->SetModifiedFlag(TRUE);
        if (bNotify) {
            NMHDR rec;
            SendParentNotify(CHN_CURSORDRAGGED, &rec);
            InvalidateInfoText();
        }
    }
}

int CChartCtrl::CanAddPoint() const
{
    // The selection must be a plot, not another part of the chart, and its index must still lie
    // within the data.
    return TestStyleBits(CHS_SELECTION, TRUE) && m_sel.m_wKind == CHK_PLOT && m_sel.m_nPlot >= 0 &&
           m_sel.m_nPlot < GetPlotCount();
}

// A toggle: a second call leaves the mode again. If no plot can take a point it beeps and keeps
// the present mode.
void CChartCtrl::PrepareAddPoint()
{
    if (m_nZoomDir == ZOOM_ADDPOINT)
        m_nZoomDir = ZOOM_NONE;
    else if (CanAddPoint())
        m_nZoomDir = ZOOM_ADDPOINT;
    else
        MessageBeep();
    DoSetCursor();
}

void CChartCtrl::InsertPlotPoint(CPoint pt)
{
    // Checked again at the press, because the selection or the number of plots may have changed
    // since PrepareAddPoint armed the mode.
    if (m_nZoomDir != ZOOM_ADDPOINT || !CanAddPoint())
        return;
    CPlot* plot = m_pData->GetPlot(m_sel.m_nPlot);
    const int index = plot->AddPoint(pt, this);
    // A plot that refused the point changed nothing: nothing to report.
    if (index < 0)
        return;
    // The new point becomes the selected one, and the plot is recalculated before the parent hears
    // of it, so a handler that reads the chart finds the finished state.
    m_sel.m_nPoint = index;
    plot->Recalc(this);
    InvalidatePlots();
    NotifyPlot(CHN_POINTCHANGED, plot);
}
