/*
 * Computes, draws and edits an equaliser curve whose height is the sum of the gains of its points
 * plus one gain for the whole plot, in decibels. Each point is turned into a filter section, and
 * its gain at a frequency is read from that section's response. Recalc samples the sum for each
 * pixel column into the data cube attached to the base plot, so changes to points or gain must be
 * followed by it or set m_bRecalcNeeded. HitTest reports a point and a handle, 5 for the centre
 * and 3 or 4 for the lower and upper band edge, and the drag methods use that pair to decide what
 * to change.
 */
#include "tesk/EqPlot.h"

#include "tesk/ChartCtrl.h"
#include "tesk/ChartData.h"
#include "tesk/LimitPlot.h"
#include "tesk/PlotEditors.h"

#include "PlotDrawing.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <complex>
#include <exception>

namespace {
constexpr double pi = 3.14159265358979323846;
constexpr double sampleRate = 48000.0;
constexpr float narrowestAlpha = 1.029302236643492f; // 2^(1/24): a twelfth of an octave
} // namespace

// ---- the section ----

bool DesignEqSection(float frequency, float gain, float alpha, CEqBiquad& s)
{
    // Starts from a default section, so a caller that gets false is not left with half-computed
    // coefficients.
    s = CEqBiquad{};
    // A2 is the amplitude gain reached at the centre frequency and A its square root. For 12 dB, A
    // is about 1.995 and A2 about 3.98.
    const double A = std::pow(10.0, gain / 40.0);
    const double A2 = A * A;
    // A gain of 0 dB or a band without width has no effect on the curve, so no section is
    // designed.
    if (A2 == 1.0 || alpha <= 1.0000009f || frequency > CEqPoint::maxFrequency)
        return false;
    // The frequency axis has 48 kHz at the Nyquist angle.
    const double w = frequency / sampleRate;
    const double a = alpha;
    if (w <= 0.9) {
        double t = 0.0;
        // The limit keeps the angle given to tan below a quarter turn, where the result is finite
        // and positive. For an alpha of 2 it holds up to w = 0.25, which is 12 kHz.
        if (a * a * w <= 1.0) {
            t = std::tan(((a * a - 1.0) / a) * pi * w / 2.0) / A;
        } else {
            // Band edges beyond Nyquist: the width is taken from the lower edge.
            const double T1 = std::tan(pi * w / (2.0 * a));
            const double T0 = std::tan(pi * w / 2.0);
            // B mirrors the lower edge about the centre on the tangent scale, so that T1 * B = T0
            // * T0. The next line is the tangent of a difference of angles, the width between the
            // two edges.
            const double B = T0 * T0 / T1;
            t = (B - T1) / ((B * T1 + 1.0) * A);
        }
        // Scales the section so that the leading coefficient of the denominator is 1, which
        // GetGainAt takes for granted.
        const double N = 1.0 / (1.0 + t);
        s.a1 = s.b1 = -2.0 * std::cos(pi * w) * N;
        s.a2 = (1.0 - t) * N;
        s.b0 = (1.0 + t * A2) * N;
        s.b2 = (1.0 - t * A2) * N;
    } else {
        const double t = 1.0 / (std::tan(pi / (2.0 * w)) * A);
        const double N = 1.0 / (1.0 + t);
        s.a2 = s.b2 = 0.0;
        s.a1 = (1.0 - t) * N;
        s.b1 = (1.0 - t * A2) * N;
        s.b0 = (1.0 + t * A2) * N;
    }
    // The condition for both poles of a second-order section to lie inside the unit circle.
    const bool stable = std::fabs(s.a2) < 1.0 && std::fabs(s.a1) < 1.0 + s.a2;
    // One check on the sum covers all five coefficients, since an infinite or NaN term makes the
    // sum non-finite.
    if (!stable || !std::isfinite(s.b0 + s.b1 + s.b2 + s.a1 + s.a2)) {
        s = CEqBiquad{};
        return false;
    }
    return true;
}

// Values above the limit are pulled down to it and not refused, so the result is TRUE in either
// case.
BOOL CEqPoint::SetFrequency(float f)
{
    m_fFrequency = f > maxFrequency ? maxFrequency : f;
    return TRUE;
}

// The gain of this point alone, in decibels. Above the highest frequency, or when no section can
// be designed, the point adds nothing and 0 is returned.
float CEqPoint::GetGainAt(float f) const
{
    if (f > maxFrequency)
        return 0.0f;
    CEqBiquad s;
    if (!DesignEqSection(m_fFrequency, m_fGain, m_fAlpha, s))
        return 0.0f;
    // One step of delay at the angle for f, on the same scale that DesignEqSection uses, with 48
    // kHz at half a turn.
    const std::complex<double> z1 = std::polar(1.0, -pi * f / sampleRate);
    const std::complex<double> z2 = z1 * z1;
    const std::complex<double> h = (s.b0 + s.b1 * z1 + s.b2 * z2) / (1.0 + s.a1 * z1 + s.a2 * z2);
    const double magnitude = std::abs(h);
    // The logarithm of zero is not finite, and one such value would spoil the sum over all points.
    // The negated comparison catches NaN as well.
    if (!(magnitude > 0.0) || !std::isfinite(magnitude))
        return 0.0f;
    return static_cast<float>(20.0 * std::log10(magnitude));
}

BOOL CEqPoint::Move(CPoint point, CEqPlot* plot, CChartCtrl* chart)
{
    // The frequency has to change first, because the total gain in the next line is read at the
    // new place.
    SetFrequency(chart->LPtoXDP(point.x));
    // The pointer gives the height of the whole curve, so only the difference goes into this
    // point: with the pointer at 6 dB, a total of 4 and an own gain of 1, the new gain is 3.
    m_fGain = m_fGain + (chart->LPtoYDP(point.y) - plot->GetGain(m_fFrequency));
    return TRUE;
}

void CEqPoint::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        // The order and the LONG width of the two integers must match the reading branch below.
        ar << m_fGain << m_fAlpha << m_fFrequency << static_cast<LONG>(m_nActive)
           << static_cast<LONG>(m_nType);
        return;
    }
    LONG active = 0;
    LONG type = 0;
    ar >> m_fGain >> m_fAlpha >> m_fFrequency >> active >> type;
    m_nActive = active;
    m_nType = type;
}

// ---- the plot ----

CEqPlot::CEqPlot()
{
    ModifyPlotStyle(PlotStyle::draggable | PlotStyle::selectable, TRUE);
    m_curve = new CFloatDataCube;
    // Column 0 holds the gains and column 1 the frequencies; Recalc fills them.
    m_curve->m_nSize[CDataCube::DIM_COLUMNS] = 2;
    m_curve->m_nSize[CDataCube::DIM_FACES] = 1;
    Attach(m_curve.get(), 0, 0);
    m_bToolTip = 1;
    m_bRecalcNeeded = TRUE;
}

CEqPlot::~CEqPlot()
{
    // The list holds plain pointers that the plot owns.
    for (CEqPoint* p : m_points)
        delete p;
}

// Null for an index out of range. Other methods count on this, as an index of -1 stands for no
// point.
CEqPoint* CEqPlot::GetPoint(int index) const
{
    if (index < 0 || index >= GetPointCount())
        return nullptr;
    return m_points[static_cast<std::size_t>(index)];
}

float CEqPlot::GetGainAt(int index, float frequency) const
{
    const CEqPoint* p = GetPoint(index);
    return p != nullptr ? p->GetGainAt(frequency) : 0.0f;
}

// Adding decibels corresponds to multiplying the responses, as for sections connected in series.
float CEqPlot::GetGain(float frequency) const
{
    float sum = 0.0f;
    for (const CEqPoint* p : m_points)
        sum += p->GetGainAt(frequency);
    return sum + m_fPlotGain;
}

void CEqPlot::SetPlotGain(float gain)
{
    m_fPlotGain = gain;
    m_bRecalcNeeded = TRUE;
}

int CEqPlot::AddPoint(float frequency, float gain, float alpha)
{
    // No chart is at hand here, so the samples are only marked as out of date; the other overload
    // recomputes them at once.
    m_bRecalcNeeded = TRUE;
    m_points.push_back(new CEqPoint(frequency, gain, alpha));
    return GetPointCount() - 1;
}

int CEqPlot::AddPoint(CPoint point, CChartCtrl* chart)
{
    // With a gain of 0 dB the new point leaves the curve as it was until it is moved or edited.
    m_points.push_back(new CEqPoint(chart->LPtoXDP(point.x), 0.0f, 2.0f));
    Recalc(chart);
    return GetPointCount() - 1;
}

int CEqPlot::DeletePoint(int index)
{
    m_bRecalcNeeded = TRUE;
    CEqPoint* p = GetPoint(index);
    if (p == nullptr)
        return FALSE;
    delete p;
    // Points behind the deleted one move down by one, so indices kept elsewhere no longer fit.
    m_points.erase(m_points.begin() + index);
    return TRUE;
}

// Fills the curve with fresh samples. FALSE means there was no chart, the drawing rectangle had no
// width, or the filling failed; without a chart the request stays pending in m_bRecalcNeeded.
int CEqPlot::Recalc(CChartCtrl* chart)
{
    if (chart == nullptr) {
        m_bRecalcNeeded = TRUE;
        return FALSE;
    }
    m_bRecalcNeeded = FALSE;
    CPlot::Recalc(chart);
    // One sample per pixel column of the chart's drawing rectangle.
    const CRect rc = chart->GetDrawRect();
    const int n = rc.Width();
    if (n <= 0)
        return FALSE;
    CFloatDataCube& cube = *m_curve;
    float first = 0.0f;
    float last = 0.0f;
    float step = 0.0f;
    // Read before the row count changes, so that the same range can be set again afterwards.
    const bool ranged = cube.GetRange(0, first, last, step);
    cube.m_nSize[CDataCube::DIM_ROWS] = n;
    cube.m_nSize[CDataCube::DIM_COLUMNS] = 2;
    cube.m_nSize[CDataCube::DIM_FACES] = 1;
    try {
        cube.m_array.SetSize(2 * n);
        // The range spreads over the new row count.
        if (ranged)
            cube.SetRange(0, first, last);
        for (int i = 0; i < n; ++i) {
            const float f = chart->LPtoXDP(rc.left + i);
            // The columns lie one behind the other: with n = 600, gains take 0 to 599 and
            // frequencies 600 to 1199.
            cube.m_array[n + i] = f;
            cube.m_array[i] = GetGain(f);
        }
    } catch (const std::exception&) {
        return FALSE;
    }
    return TRUE;
}

// Handles sit on the summed curve, so with overlapping bands a handle is not at the height of its
// point's own gain.
CPoint CEqPlot::HandlePixel(const CChartCtrl* chart, float frequency) const
{
    return CPoint(chart->XDPtoLP(frequency), chart->YDPtoLP(GetGain(frequency)));
}

// Gives -1 when the plot is not selected, or when the chart's selection names no point of this
// plot.
int CEqPlot::SelectedPoint(const CChartCtrl* chart) const
{
    if (chart == nullptr || !TestStyleBits(PlotStyle::selected, TRUE))
        return -1;
    const int index = chart->GetSel()->m_nPoint;
    return GetPoint(index) != nullptr ? index : -1;
}

void CEqPlot::InvalidateOn(CChartCtrl* chart) const
{
    const int index = GetIndex();
    if (chart != nullptr && index >= 0)
        chart->InvalidatePlot(index);
}

void CEqPlot::DrawPoint(CChartPaintTarget* dc, const CChartCtrl* chart, int index) const
{
    const CEqPoint* p = GetPoint(index);
    if (p == nullptr)
        return;
    const CPoint c = HandlePixel(chart, p->GetFrequency());
    const bool selected = SelectedPoint(chart) == index;
    dc->SelectPen(selected ? GetSelectedPen() : GetNormalPen());
    // Right and bottom edges are exclusive, hence the added 1: the ring covers 11 pixels, from c -
    // 5 to c + 5.
    DrawEllipseOutline(dc, CRect(c.x - 5, c.y - 5, c.x + 5 + 1, c.y + 5 + 1));
    if (selected) {
        const CZoomData axes = chart->GetAxes();
        const int top = chart->YDPtoLP(axes.m_fYMax);
        const int bottom = chart->YDPtoLP(axes.m_fYMin);
        dc->SelectPen(GetNormalPen());
        for (float edge : {p->GetLowerFreq(), p->GetUpperFreq()}) {
            const int x = chart->XDPtoLP(edge);
            const CPoint line[] = {{x, top}, {x, bottom}};
            dc->Polyline(line, 2);
        }
        dc->SelectPen(GetSelectedPen());
        for (float edge : {p->GetLowerFreq(), p->GetUpperFreq()}) {
            const CPoint e = HandlePixel(chart, edge);
            // Edge handles are smaller: 10 pixels less 2 on each side, plus 1, leaves 7.
            CRect rc(e.x - 5, e.y - 5, e.x + 5, e.y + 5);
            rc.DeflateRect(2, 2);
            rc.right += 1;
            rc.bottom += 1;
            DrawEllipseOutline(dc, rc);
        }
    }
}

void CEqPlot::OnDraw(CChartPaintTarget* dc, CChartCtrl* chart)
{
    if (!IsVisible())
        return;
    CPlot::OnDraw(dc, chart);
    const CChartPen& curvePen = GetNormalPen();
    auto drawOne = [&](int i) {
        // A point that cannot be converted to pixels is skipped without stopping the others.
        try {
            DrawPoint(dc, chart, i);
        } catch (const std::exception&) {
        }
    };
    // While a point is dragged its handle is the only one drawn. A drag with no valid point falls
    // through and draws them all.
    if (m_bDragging && GetPoint(m_nDragPoint) != nullptr) {
        drawOne(m_nDragPoint);
    } else {
        const int selected = GetIndex() >= 0 && chart->GetCurPlot() == GetIndex() &&
                                     TestStyleBits(PlotStyle::eqFullEdit, TRUE)
                                 ? SelectedPoint(chart)
                                 : -1;
        // The selected point is left for last, so its handles lie on top.
        for (int i = 0; i < GetPointCount(); ++i)
            if (i != selected)
                drawOne(i);
        if (selected >= 0)
            drawOne(selected);
    }
    dc->SelectPen(curvePen);
}

// Returns a squared pixel distance, or -1 for a miss, in the form that HitTestPlotting compares
// across plots.
long CEqPlot::HitTest(CChartHP& hit, CPoint point, const CChartCtrl* chart, HitTestDepth depth)
{
    if (depth < 1)
        return -1;
    try {
        long best = 25;
        const int selected = GetIndex() >= 0 && chart->GetCurPlot() == GetIndex() &&
                                     TestStyleBits(PlotStyle::eqFullEdit, TRUE)
                                 ? SelectedPoint(chart)
                                 : -1;
        auto distance = [&](CPoint p) {
            const long dx = p.x - point.x;
            const long dy = p.y - point.y;
            return dx * dx + dy * dy;
        };
        auto found = [&](int index, WORD subKind, long d) {
            hit.m_nPoint = index;
            hit.m_wSubKind = subKind;
            return d;
        };
        std::vector<int> order;
        // The selected point is tried first, and the first handle in reach wins rather than the
        // nearest, so where handles overlap the selected one keeps the mouse. Its second turn in
        // the loop changes nothing.
        if (selected >= 0)
            order.push_back(selected);
        for (int i = 0; i < GetPointCount(); ++i)
            order.push_back(i);
        for (int i : order) {
            const long d = distance(HandlePixel(chart, GetPoint(i)->GetFrequency()));
            if (d < best)
                return found(i, 5, d);
        }
        // Band edges can be picked for the selected point alone, and only with full editing on,
        // which is when selected is set.
        if (selected >= 0) {
            const CEqPoint* p = GetPoint(selected);
            const float lower = p->GetLowerFreq();
            const float upper = p->GetUpperFreq();
            if (const long d = distance(HandlePixel(chart, lower)); d < best)
                return found(selected, 3, d);
            if (const long d = distance(HandlePixel(chart, upper)); d < best)
                return found(selected, 4, d);
            const CZoomData axes = chart->GetAxes();
            const int top = chart->YDPtoLP(axes.m_fYMax) - 5;
            const int bottom = chart->YDPtoLP(axes.m_fYMin) + 5;
            const bool between = point.y >= top && point.y <= bottom;
            // Anywhere along the edge line within 5 pixels counts. The fixed distance of 4 is
            // below the limit of 25, so the hit is accepted and competes with other plots as if it
            // were 2 pixels away.
            if (between && std::abs(point.x - chart->XDPtoLP(lower)) <= 5)
                return found(selected, 3, 4);
            if (between && std::abs(point.x - chart->XDPtoLP(upper)) <= 5)
                return found(selected, 4, 4);
        }
    } catch (const std::exception&) {
    }
    return -1;
}

UINT CEqPlot::SetMouseCursor(const CChartHP& hit)
{
    if (GetPoint(hit.m_nPoint) == nullptr)
        return 0;
    // Without full editing a point moves up and down only, and the mouse cursor says so.
    if (!TestStyleBits(PlotStyle::eqFullEdit, TRUE))
        return IDC_CHART_SIZENS;
    return hit.m_wSubKind == 3 || hit.m_wSubKind == 4 ? IDC_CHART_SIZEWE : IDC_CHART_SIZEALL;
}

CString CEqPlot::ToolText() const
{
    const CEqPoint* p = GetPoint(m_hit.m_nPoint);
    // Written as a negation so that a NaN width also falls back to the text of the base class.
    if (p == nullptr || !(p->GetAlpha() > FLT_EPSILON))
        return CPlot::ToolText();
    CString text;
    // The centre frequency decides the format for both edges: one decimal below 100 Hz, whole
    // numbers from there on.
    if (p->GetFrequency() < 100.0f)
        text.Format("%3.1f/%3.1fHz,%3.1fdB", double(p->GetLowerFreq()), double(p->GetUpperFreq()),
                    double(p->GetGain()));
    else
        text.Format("%5.0f/%5.0fHz,%3.1fdB", double(p->GetLowerFreq()), double(p->GetUpperFreq()),
                    double(p->GetGain()));
    text.TrimLeft();
    return text;
}

// Prepares a drag and returns FALSE to refuse it, which happens without full editing when the hit
// names no point or no known handle.
int CEqPlot::OnBeginDrag(const CChartHP& hit, CPoint point, CChartCtrl* chart, CChartPaintTarget*)
{
    m_nDragPoint = hit.m_nPoint;
    InvalidateOn(chart);
    Recalc(chart);
    CPoint position = point;
    if (!TestStyleBits(PlotStyle::eqFullEdit, TRUE)) {
        // Only vertical movement: the drag starts on the grabbed handle's column.
        const CEqPoint* p = GetPoint(hit.m_nPoint);
        if (p == nullptr)
            return FALSE;
        switch (hit.m_wSubKind) {
        case 5:
            position.x = chart->XDPtoLP(p->GetFrequency());
            break;
        case 3:
            position.x = chart->XDPtoLP(p->GetLowerFreq());
            break;
        case 4:
            position.x = chart->XDPtoLP(p->GetUpperFreq());
            break;
        default:
            return FALSE;
        }
        // The pointer follows where the window system allows it; the drag does not rely on it.
        if (CChartHost* host = chart->GetHost(); host != nullptr && position.x != point.x)
            host->SetCursorPos(host->ClientToScreen(position));
    }
    // Holds the adjusted position, with which OnDrag compares to tell whether anything moved.
    m_ptLastDrag = position;
    m_bDragging = TRUE;
    InvalidateOn(chart);
    return TRUE;
}

int CEqPlot::OnDrag(const CChartHP& hit, CPoint point, CChartCtrl* chart, CChartPaintTarget*)
{
    m_nDragPoint = hit.m_nPoint;
    m_bRecalcNeeded = FALSE;
    CEqPoint* p = GetPoint(hit.m_nPoint);
    if (p == nullptr) {
        // The curve itself: the plot gain makes it pass through the mouse.
        if (point == m_ptLastDrag)
            return TRUE;
        const float f = chart->LPtoXDP(point.x);
        const float y = chart->LPtoYDP(point.y);
        // GetGain already contains the plot gain, so it is taken out first. With points adding up
        // to 2, a plot gain of 1 and the pointer at 5, the new gain is 5 - (3 - 1) = 3, and the
        // curve then passes through 5.
        m_fPlotGain = y - (GetGain(f) - m_fPlotGain);
        Recalc(chart);
        InvalidateOn(chart);
        m_ptLastDrag = point;
        return TRUE;
    }
    // Without full editing the column is pinned to the point's frequency, so sideways movement has
    // no effect.
    const int x =
        TestStyleBits(PlotStyle::eqFullEdit, TRUE) ? point.x : chart->XDPtoLP(p->GetFrequency());
    const CPoint position(x, point.y);
    if (position == m_ptLastDrag)
        return TRUE;
    // Invalidated before the change for the old shape and again after Recalc for the new one.
    InvalidateOn(chart);
    if (hit.m_wSubKind == 5) {
        p->Move(position, this, chart);
    } else if (hit.m_wSubKind == 3 || hit.m_wSubKind == 4) {
        // Either handle may cross the centre: the width is the ratio either way.
        const float edge = chart->LPtoXDP(x);
        const float f = p->GetFrequency();
        // An edge at or below zero has no usable ratio and leaves the width alone. With the centre
        // at 1000, edges at 500 and at 2000 both give 2, and the lower bound keeps the band from
        // closing.
        if (edge > 0.0f)
            p->SetAlpha(std::max(std::max(edge / f, f / edge), narrowestAlpha));
    }
    Recalc(chart);
    InvalidateOn(chart);
    m_ptLastDrag = position;
    return TRUE;
}

int CEqPlot::OnEndDrag(const CChartHP&, CPoint, CChartCtrl* chart, CChartPaintTarget*)
{
    // Ends the state in which OnDraw shows a single handle.
    m_nDragPoint = -1;
    m_bDragging = FALSE;
    InvalidateOn(chart);
    return TRUE;
}

int CEqPlot::RunEditDialog(CEqEditData& data)
{
    const auto& edit = GetPlotEditors().m_editEq;
    // With no editor installed the dialog counts as cancelled, so EditPoint changes nothing.
    return edit ? edit(data) : IDCANCEL;
}

int CEqPlot::EditPoint(int index, CChartCtrl* chart)
{
    CEqEditData data;
    CEqPoint* p = GetPoint(index);
    if (p != nullptr) {
        // The dialog works on a copy, and the point is touched only after IDOK.
        data.m_fFrequency = p->GetFrequency();
        data.m_fGain = p->GetGain();
        data.m_fAlpha = p->GetAlpha();
    }
    if (RunEditDialog(data) != IDOK)
        return FALSE;
    InvalidateOn(chart);
    if (p != nullptr) {
        p->SetFrequency(data.m_fFrequency);
        p->SetAlpha(data.m_fAlpha);
        p->SetGain(data.m_fGain);
    }
    Recalc(chart);
    InvalidateOn(chart);
    return TRUE;
}

void CEqPlot::DrawCross(CChartPaintTarget* dc, CRect rc) const
{
    // Draws a ring of the size used for band edges: a rectangle 10 wide ends up 7 wide.
    rc.DeflateRect(2, 2);
    rc.right += 1;
    rc.bottom += 1;
    DrawEllipseOutline(dc, rc);
}

void CEqPlot::DrawBox(CChartPaintTarget* dc, CRect rc) const
{
    rc.right += 1;
    rc.bottom += 1;
    DrawEllipseOutline(dc, rc);
}

BOOL CEqPlot::HitLine(CPoint point, int x1, int y1, int x2, int y2)
{
    return CLimitPlot::HitLine(point, x1, y1, x2, y2);
}

CRect CEqPlot::ScreenRect(int index, const CChartCtrl* chart) const
{
    const CEqPoint* p = GetPoint(index);
    if (p == nullptr)
        return CRect();
    // Both start at 0, so the rectangle includes the 0 dB line even when all the gains lie on one
    // side of it.
    float highest = 0.0f;
    float lowest = 0.0f;
    // The neighbours by index count too, and GetPoint returns null past either end of the list,
    // which skips them there.
    for (int i = index - 1; i <= index + 1; ++i)
        if (const CEqPoint* q = GetPoint(i)) {
            highest = std::max(highest, q->GetGain());
            lowest = std::min(lowest, q->GetGain());
        }
    int normal = 0;
    int selected = 0;
    GetLineWidths(normal, selected);
    // Leaves room for the handles, which reach 5 pixels from their centre, and for the thicker of
    // the two pens.
    const int grow = std::max(normal, selected) + 5;
    CRect rc(chart->XDPtoLP(p->GetLowerFreq()), chart->YDPtoLP(highest),
             chart->XDPtoLP(p->GetUpperFreq()), chart->YDPtoLP(lowest));
    rc.InflateRect(grow, grow);
    return rc;
}

void CEqPlot::Serialize(CArchive& ar)
{
    CPlot::Serialize(ar);
    if (ar.IsStoring()) {
        ar << m_fPlotGain;
    } else {
        ar >> m_fPlotGain;
        // The samples still belong to the values before loading.
        m_bRecalcNeeded = TRUE;
    }
    // The number of points is not stored. Reading fills the points already in the list, so the
    // plot must hold the same number in the same order as when it was written.
    for (CEqPoint* p : m_points)
        p->Serialize(ar);
}
