// Zooming: steps in and out about a point by the zoom ratio, the rubber-band rectangle, the
// zoom modes and the way back to the full range.
#include "tesk/ChartCtrl.h"

#include <cmath>

namespace {
// Both limits are excluded: 16383 passes and 16384 does not.
bool InsidePixelRange(LONG v)
{
    return v > -16384 && v < 16384;
}

// Centred on pt, then shifted (not cut) into the full range, then limited to it.
CRect PlaceInFullRange(CPoint pt, LONG nw, LONG nh, const CRect& full)
{
    CRect r;
    r.left = pt.x - nw / 2;
    r.top = pt.y - nh / 2;
    r.right = r.left + nw;
    r.bottom = r.top + nh;
    // With a full range of 0 to 400, a width of 200 centred on 30 gives -70 to 130 and is shifted
    // to 0 to 200, keeping its size. A width of 600 centred on 200 becomes 0 to 600 and is cut to
    // 0 to 400 by the intersection below.
    if (r.left < full.left)
        r.OffsetRect(full.left - r.left, 0);
    else if (r.right > full.right)
        r.OffsetRect(full.right - r.right, 0);
    if (r.top < full.top)
        r.OffsetRect(0, full.top - r.top);
    else if (r.bottom > full.bottom)
        r.OffsetRect(0, full.bottom - r.bottom);
    CRect inside;
    inside.IntersectRect(r, full);
    return inside;
}
} // namespace

// The full axis range in pixels of the current view, so while zoomed in it reaches beyond the plot
// rectangle. The Y maximum supplies the top edge because pixel rows grow downward.
CRect CChartCtrl::FullRangeRect() const
{
    return CRect(XDPtoLP(m_axes.m_fXMin), YDPtoLP(m_axes.m_fYMax), XDPtoLP(m_axes.m_fXMax),
                 YDPtoLP(m_axes.m_fYMin));
}

int CChartCtrl::CanZoomIn() const
{
    return m_bCanZoomIn && DoesXaxisExist() && DoesYaxisExist();
}

int CChartCtrl::CanZoomOut() const
{
    return m_bCanZoomOut && DoesXaxisExist() && DoesYaxisExist();
}

// A ratio above 1 is what makes ZoomIn, which divides by it, shrink the range and ZoomOut, which
// multiplies, widen it.
void CChartCtrl::SetZoomRatio(float ratio)
{
    if (ratio > 1.0f) // NaN compares false and is ignored too
        m_fZoomRatio = ratio;
}

// Puts the whole axis range back in view. It is also the way out when ZoomIn or ZoomOut fails, so
// it catches errors of its own label and layout work.
void CChartCtrl::ZoomReset()
{
    // Modes that compare above ZOOM_ADDPOINT are left running.
    if (m_nZoomDir <= ZOOM_ADDPOINT)
        m_nZoomDir = ZOOM_NONE;
    m_view = m_axes;
    RecalcViewport();
    m_bCanZoomOut = FALSE;
    m_bCanZoomIn = TRUE;
    // The ticks of the zoomed range would stay on the axes otherwise.
    try {
        RecalcLabels();
        RecalcLayout();
    } catch (...) {
        // What could not be computed is marked dirty, and the repaint below is still requested.
        m_bLabelsDirty = TRUE;
        m_bLayoutDirty = TRUE;
    }
    Invalidate(TRUE);
}

void CChartCtrl::ResetZoom()
{
    ZoomReset();
}

// Narrows the view around pt by the zoom ratio. The new rectangle is worked out in pixels of the
// current view and then turned into axis values.
void CChartCtrl::ZoomIn(CPoint pt)
{
    if (m_pData == nullptr || !m_rcPlot.PtInRect(pt) || !m_bCanZoomIn || !DoesXaxisExist() ||
        !DoesYaxisExist())
        return;
    try {
        // Adding 0.5 rounds to the nearest pixel: a width of 400 at a ratio of 1.5 gives 266.67
        // and so 267.
        const LONG nw = static_cast<LONG>(m_rcPlot.Width() / double(m_fZoomRatio) + 0.5);
        const LONG nh = static_cast<LONG>(m_rcPlot.Height() / double(m_fZoomRatio) + 0.5);
        const CRect full = FullRangeRect();
        const CRect r = PlaceInFullRange(pt, nw, nh, full);
        // If the new rectangle equals the plot rectangle, the step gained nothing, and further
        // steps in are switched off.
        m_bCanZoomIn = !(r == m_rcPlot);
        m_bCanZoomOut = !(r == full);
        // All four edges are converted before m_view changes, as the conversion depends on the
        // view in force. The bottom pixel gives the lower Y value.
        const float x1 = LPtoXDP(r.left);
        const float x2 = LPtoXDP(r.right);
        const float y1 = LPtoYDP(r.bottom);
        const float y2 = LPtoYDP(r.top);
        const CRect check(XDPtoLP(x1), YDPtoLP(y2), XDPtoLP(x2), YDPtoLP(y1));
        // The values are turned back into pixels as a check. If the rectangle collapses or an edge
        // leaves the pixel range, the full range is restored instead of keeping a view that cannot
        // be drawn.
        if (check.IsRectEmpty() || !InsidePixelRange(check.left) || !InsidePixelRange(check.top) ||
            !InsidePixelRange(check.right) || !InsidePixelRange(check.bottom)) {
            ZoomReset();
            return;
        }
        m_view.m_fXMin = x1;
        m_view.m_fXMax = x2;
        m_view.m_fYMin = y1;
        m_view.m_fYMax = y2;
        RecalcViewport();
        RecalcLabels();
        RecalcLayout();
        Invalidate(TRUE);
    } catch (...) {
        ZoomReset();
    }
}

// Widens the view around pt. Unlike ZoomIn it does not ask for pt to lie in the plot, because the
// result is shifted into the full range anyway.
void CChartCtrl::ZoomOut(CPoint pt)
{
    if (m_pData == nullptr || !m_bCanZoomOut || !DoesXaxisExist() || !DoesYaxisExist() ||
        m_view == m_axes)
        return;
    try {
        // The enlarged rectangle reaches beyond the plot: a width of 400 at a ratio of 2 becomes
        // 800, and its edges are converted with the current view.
        const LONG nw = static_cast<LONG>(m_rcPlot.Width() * double(m_fZoomRatio) + 0.5);
        const LONG nh = static_cast<LONG>(m_rcPlot.Height() * double(m_fZoomRatio) + 0.5);
        const CRect full = FullRangeRect();
        const CRect r = PlaceInFullRange(pt, nw, nh, full);
        m_bCanZoomIn = TRUE;
        // Once the result covers the full range there is nothing further out.
        m_bCanZoomOut = !(r == full);
        // Edges on the full range take its values as they are, free of pixel rounding.
        float xMin = r.left == full.left ? m_axes.m_fXMin : LPtoXDP(r.left);
        float xMax = r.right == full.right ? m_axes.m_fXMax : LPtoXDP(r.right);
        float yMin = r.bottom == full.bottom ? m_axes.m_fYMin : LPtoYDP(r.bottom);
        float yMax = r.top == full.top ? m_axes.m_fYMax : LPtoYDP(r.top);
        // Edges inside the full range went through pixels, and rounding must not carry them past
        // the axis limits.
        xMin = std::max(xMin, m_axes.m_fXMin);
        yMin = std::max(yMin, m_axes.m_fYMin);
        xMax = std::min(xMax, m_axes.m_fXMax);
        yMax = std::min(yMax, m_axes.m_fYMax);
        m_view.m_fXMin = xMin;
        m_view.m_fXMax = xMax;
        m_view.m_fYMin = yMin;
        m_view.m_fYMax = yMax;
        RecalcViewport();
        RecalcLabels();
        RecalcLayout();
        Invalidate(TRUE);
    } catch (...) {
        ZoomReset();
    }
}

void CChartCtrl::PrepareZoomIn()
{
    if (CanZoomIn()) {
        // A second call while the mode is armed turns it off again. HitTest reads the mode and
        // reports bare plot area while it is on.
        m_nZoomDir = m_nZoomDir == ZOOM_IN ? ZOOM_NONE : ZOOM_IN;
    } else if (m_nZoomDir <= ZOOM_ADDPOINT) {
        m_nZoomDir = ZOOM_NONE;
        MessageBeep();
    }
    DoSetCursor();
}

void CChartCtrl::PrepareZoomOut()
{
    if (CanZoomOut()) {
        // Toggles in the same way as PrepareZoomIn; arming one direction replaces the other.
        m_nZoomDir = m_nZoomDir == ZOOM_OUT ? ZOOM_NONE : ZOOM_OUT;
    } else if (m_nZoomDir <= ZOOM_ADDPOINT) {
        m_nZoomDir = ZOOM_NONE;
        MessageBeep();
    }
    DoSetCursor();
}

// The drag can go in any direction, so the corners are sorted. The added 1 brings the last pixel
// inside the rectangle: a drag from 50 back to 20 gives 20 to 51, and a click without movement has
// a width of 1.
void CChartCtrl::CalcZoomRect(CRect& rc) const
{
    rc.left = std::min(m_rcZoom.left, m_rcZoom.right);
    rc.right = std::max(m_rcZoom.left, m_rcZoom.right) + 1;
    rc.top = std::min(m_rcZoom.top, m_rcZoom.bottom);
    rc.bottom = std::max(m_rcZoom.top, m_rcZoom.bottom) + 1;
}

void CChartCtrl::DrawZoomRect(CPoint& pt, ZoomState state)
{
    // Drawn into the target at hand and kept as an overlay that every paint draws, so that a
    // window that can only repaint shows it too.
    auto draw = [this](bool show) {
        CRect rc;
        CalcZoomRect(rc);
        PlotDragParam p;
        PrepareDrag(&p);
        p.m_pDC->SetClipRect(nullptr);
        // A focus rectangle is drawn by XOR, so a second call at the same place removes it. The
        // argument show only records which of the two this call was.
        p.m_pDC->DrawFocusRect(rc);
        RestoreDrag(&p);
        m_bZoomRectShown = show;
        rc.InflateRect(1, 1);
        InvalidateRect(&rc, TRUE);
    };
    if (state == ZOOMRECT_BEGIN) {
        m_rcZoom = CRect(pt.x, pt.y, pt.x, pt.y);
        draw(true);
        return;
    }
    if (state == ZOOMRECT_TRACK) {
        CRect limit = GetDrawRect();
        limit.DeflateRect(2, 2);
        if (!limit.PtInRect(pt) && !limit.IsRectEmpty()) {
            // pt is a reference, so the caller also gets the point that was moved back inside.
            pt = KeepPtInRect(limit, pt);
            if (m_pHost != nullptr)
                m_pHost->SetCursorPos(m_pHost->ClientToScreen(pt));
        }
        if (pt.x != m_rcZoom.right || pt.y != m_rcZoom.bottom) {
            // The old frame has to be removed before m_rcZoom changes, or the second drawing would
            // miss it and leave it on screen.
            if (m_bZoomRectShown)
                draw(false);
            m_rcZoom.right = pt.x;
            m_rcZoom.bottom = pt.y;
            draw(true);
        }
        return;
    }
    CRect rc;
    CalcZoomRect(rc);
    // Any other state arrives here. The frame goes in each case, but only ZOOMRECT_END with an
    // area wider and higher than one pixel zooms.
    if (m_bZoomRectShown)
        draw(false);
    if (state != ZOOMRECT_END || rc.Width() <= 1 || rc.Height() <= 1)
        return;
    m_bCanZoomOut = TRUE;
    // The new limits are collected in a copy, because LPtoXDP and LPtoYDP still need the old view
    // for the remaining edges.
    CZoomData z = m_view;
    // A side at or beyond the border of the plot keeps the present limit, so dragging past an edge
    // does not widen the view.
    if (rc.left > m_rcPlot.left)
        z.m_fXMin = LPtoXDP(rc.left);
    if (rc.right < m_rcPlot.right)
        z.m_fXMax = LPtoXDP(rc.right - 1);
    if (rc.top > m_rcPlot.top)
        z.m_fYMax = LPtoYDP(rc.top);
    if (rc.bottom < m_rcPlot.bottom)
        z.m_fYMin = LPtoYDP(rc.bottom - 1);
    m_view = z;
    RecalcViewport();
    RecalcLabels();
    RecalcLayout();
    Invalidate(TRUE);
}
