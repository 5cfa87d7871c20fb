/*
 * Draws, hits and drags the marker lines of a chart: one at a Y value, one at an X value, and one
 * that rides on the curve of the selected plot. Positions are held in axis units and turned into
 * pixels through the chart at each use, so they stay right when the view changes. A drag draws the
 * line at its old place to remove it, changes the value, and draws it at the new one. The locked
 * cursor looks up its Y in the active plot both when dragged and when invalidated.
 */
#include "tesk/Cursor.h"

#include "tesk/ChartCtrl.h"
#include "tesk/TextConversion.h"

namespace {
const char* OrDefault(const char* units, const char* fallback)
{
    return units != nullptr && *units != '\0' ? units : fallback;
}

// Lines of a cursor invert what lies under them, so the second drawing removes the first.
void DrawLine(CChartPaintTarget* dc, const CChartPen& pen, CPoint a, CPoint b)
{
    const int old = dc->SetROP2(R2_NOTXORPEN);
    dc->SelectPen(pen);
    const CPoint line[] = {a, b};
    dc->Polyline(line, 2);
    dc->SetROP2(old);
}
} // namespace

void CCursor::SetXY(float x, float y, CChartCtrl* chart)
{
    // Called before and after the change so that both the old and the new place are repainted. On
    // a locked cursor the second call also replaces the given y by the value of the curve.
    Invalidate(chart);
    m_fX = x;
    m_fY = y;
    Invalidate(chart);
}

// ---- horizontal

CHCursor::CHCursor(float amp, const char* units)
{
    m_fY = amp;
    m_strYUnitsText = OrDefault(units, "Y");
}

CString CHCursor::ToolText() const
{
    return Float2String(m_fY) + " " + m_strYUnitsText;
}

int CHCursor::HitTest(CChartHP&, CPoint pt, const CChartCtrl* chart, HitTestDepth depth)
{
    if (depth < HTD_PLOTS)
        return 0;
    const int py = chart->YDPtoLP(m_fY);
    // Hits within four pixels to either side: a line at 100 takes 96 to 104.
    return py - 5 < pt.y && pt.y < py + 5;
}

void CHCursor::OnDraw(CChartPaintTarget* dc, CChartCtrl* chart)
{
    const CRect& plot = chart->GetPlotRect();
    const int py = chart->YDPtoLP(m_fY);
    DrawLine(dc, *chart->GetCursorDotPen(), CPoint(plot.left, py), CPoint(plot.right, py));
}

void CHCursor::Invalidate(CChartCtrl* chart)
{
    const CRect& plot = chart->GetPlotRect();
    const int py = chart->YDPtoLP(m_fY);
    const CRect rc(plot.left + 1, py - 4, plot.right - 1, py + 4);
    chart->InvalidateRect(&rc, TRUE);
}

int CHCursor::OnDrag(CChartHP&, CPoint pt, CChartCtrl* chart, CChartPaintTarget* dc)
{
    // This first drawing has to use the old m_fY, or the line would stay behind on screen.
    OnDraw(dc, chart);
    m_fY = chart->LPtoYDP(pt.y);
    OnDraw(dc, chart);
    return 1;
}

// ---- vertical

CVCursor::CVCursor(float x, const char* units)
{
    m_fX = x;
    m_strXUnitsText = OrDefault(units, "X");
}

CString CVCursor::ToolText() const
{
    return Float2String(m_fX) + " " + m_strXUnitsText;
}

int CVCursor::HitTest(CChartHP&, CPoint pt, const CChartCtrl* chart, HitTestDepth depth)
{
    if (depth < HTD_PLOTS)
        return 0;
    // Measured against X alone, so the line can be taken hold of at any height.
    const int px = chart->XDPtoLP(m_fX);
    return px - 5 < pt.x && pt.x < px + 5;
}

void CVCursor::OnDraw(CChartPaintTarget* dc, CChartCtrl* chart)
{
    const CRect& plot = chart->GetPlotRect();
    const int px = chart->XDPtoLP(m_fX);
    DrawLine(dc, *chart->GetCursorDotPen(), CPoint(px, plot.top), CPoint(px, plot.bottom));
}

void CVCursor::Invalidate(CChartCtrl* chart)
{
    const CRect& plot = chart->GetPlotRect();
    const int px = chart->XDPtoLP(m_fX);
    const CRect rc(px - 4, plot.top + 1, px + 4, plot.bottom - 1);
    chart->InvalidateRect(&rc, TRUE);
}

int CVCursor::OnDrag(CChartHP&, CPoint pt, CChartCtrl* chart, CChartPaintTarget* dc)
{
    try {
        OnDraw(dc, chart);
        m_fX = chart->LPtoXDP(pt.x);
        OnDraw(dc, chart);
    } catch (...) {
        // A failed read-out leaves the cursor where it was drawn last.
    }
    return 1;
}

// ---- locked to the selected plot

CLockCursor::CLockCursor(float x, const char* xUnits, const char* yUnits) : CVCursor(x, xUnits)
{
    m_strYUnitsText = OrDefault(yUnits, "Y");
}

CString CLockCursor::ToolText() const
{
    return Float2String(m_fX) + " " + m_strXUnitsText + "/" + Float2String(m_fY) + " " +
           m_strYUnitsText;
}

// Stores x and sets Y to the value of the active plot there, interpolating between samples. Y is 0
// when there is no active plot, it has no data, or x lies outside its samples.
void CLockCursor::LockToX(float x, CChartCtrl* chart)
{
    m_fX = x;
    m_fY = 0.0f;
    const CPlot* plot = chart->GetActivePlot();
    if (plot == nullptr || plot->IsEmpty())
        return;
    const CDataVector xs = plot->GetVector(XYX_X);
    const CDataVector ys = plot->GetVector(XYX_Y);
    // The two columns may differ in length; only complete pairs are used.
    const int n = std::min(xs.GetSize(), ys.GetSize());
    if (n == 0)
        return;
    // The first sample at or right of x; the X values rise.
    int i = 0;
    while (i < n && xs.GetAt(i) < x)
        ++i;
    if (i == n)
        return;
    const float xi = xs.GetAt(i);
    const float yi = ys.GetAt(i);
    if (xi == x) {
        m_fY = yi;
    } else if (i > 0) {
        const float x0 = xs.GetAt(i - 1);
        const float y0 = ys.GetAt(i - 1);
        // Equal neighbours need no interpolation, and equal X values would divide by zero.
        // Otherwise, samples (10, 2) and (20, 6) with x = 15 give 2 + 5 * 4 / 10 = 4.
        if (y0 == yi || x0 == xi)
            m_fY = yi;
        else
            m_fY =
                static_cast<float>(y0 + (double(x) - x0) * (double(yi) - y0) / (double(xi) - x0));
    }
}

void CLockCursor::OnDraw(CChartPaintTarget* dc, CChartCtrl* chart)
{
    const int px = chart->XDPtoLP(m_fX);
    const int py = chart->YDPtoLP(m_fY);
    const int old = dc->SetROP2(R2_NOTXORPEN);
    dc->SelectPen(*chart->GetCursorSolidPen());
    // The first corner is repeated at the end to close the square.
    const CPoint square[] = {CPoint(px - 3, py - 3), CPoint(px + 3, py - 3), CPoint(px + 3, py + 3),
                             CPoint(px - 3, py + 3), CPoint(px - 3, py - 3)};
    dc->Polyline(square, 5);
    dc->SetROP2(old);
    // The vertical line comes from the base class, which sets its own pen and drawing mode.
    CVCursor::OnDraw(dc, chart);
}

void CLockCursor::Invalidate(CChartCtrl* chart)
{
    const CRect& plot = chart->GetPlotRect();
    const int px = chart->XDPtoLP(m_fX);
    // Depends on X alone, which LockToX leaves as it is, so it can be built before the Y is
    // refreshed.
    const CRect rc(px - 4, plot.top + 1, px + 4, plot.bottom - 1);
    // The data may have changed under the cursor.
    LockToX(m_fX, chart);
    chart->InvalidateRect(&rc, TRUE);
}

int CLockCursor::OnDrag(CChartHP&, CPoint pt, CChartCtrl* chart, CChartPaintTarget* dc)
{
    try {
        OnDraw(dc, chart);
        // X and Y change together between the two drawings, so the first one removes both the
        // square and the line.
        LockToX(chart->LPtoXDP(pt.x), chart);
        OnDraw(dc, chart);
    } catch (...) {
        // As for the plain vertical cursor.
    }
    return 1;
}
