/*
 * Shows and edits crossover points, each a centre frequency with a slope, as a falling and a
 * rising line around -6 dB. The plot owns the points and expects them in ascending frequency;
 * adding, dragging and editing compare a point's corners with those of its neighbours. A hit test
 * names the point and the handle, the start of a drag turns these into frequency limits, and the
 * moves that follow are held to them. Recalc fills the data cube with the same shape for the
 * chart's extents, while drawing works directly from the points.
 */
#include "tesk/XoverPlot.h"

#include "tesk/ChartCtrl.h"
#include "tesk/ChartData.h"
#include "tesk/LimitPlot.h"
#include "tesk/PlotEditors.h"

#include "PlotDrawing.h"

#include <algorithm>
#include <cmath>
#include <exception>

// ---- CXoverPoint ----

float CXoverPoint::GetAlpha() const
{
    // Ratio between the centre and a corner. A change of 6 dB at a given slope takes 6 / slope
    // octaves: slope 6 gives 2, slope 48 gives 2^0.125, about 1.09.
    return static_cast<float>(std::pow(2.0, 6.0 / m_fSlope));
}

// Always stores a usable slope from 3 to 300; FALSE says that the value had to be replaced.
BOOL CXoverPoint::SetSlope(float s)
{
    if (s > 300.0f) {
        m_fSlope = 300.0f;
        return FALSE;
    }
    // s == s fails for NaN alone, which would slip through both range tests.
    if (s < 3.0f || !(s == s)) {
        m_fSlope = 3.0f;
        return FALSE;
    }
    m_fSlope = s;
    return TRUE;
}

BOOL CXoverPoint::SetAlpha(float a)
{
    // Written as a negation so that NaN is caught as well. A ratio of 1 would divide by log2(1) =
    // 0 below.
    if (!(a > 1.0f)) {
        m_fSlope = 3.0f;
        return FALSE;
    }
    // Inverse of GetAlpha: a ratio of 2 gives slope 6.
    return SetSlope(static_cast<float>(6.0 / std::log2(double(a))));
}

void CXoverPoint::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        // The order of slope, frequency and active flag is the stored format and must match the
        // reading side.
        ar << m_fSlope << m_fFrequency << static_cast<LONG>(m_nActive);
        return;
    }
    LONG active = 0;
    ar >> m_fSlope >> m_fFrequency >> active;
    m_nActive = active;
}

// ---- CXoverPlot ----

CXoverPlot::CXoverPlot()
{
    ModifyPlotStyle(PlotStyle::draggable | PlotStyle::selectable, TRUE);
    m_curve = new CFloatDataCube;
    m_curve->m_nSize[CDataCube::DIM_COLUMNS] = 2;
    m_curve->m_nSize[CDataCube::DIM_FACES] = 1;
    // The cube stays reachable through m_curve, so Recalc can refill it while the plot reads from
    // it.
    Attach(m_curve.get(), 0, 0);
    m_bToolTip = 1;
}

CXoverPlot::~CXoverPlot()
{
    for (CXoverPoint* p : m_points)
        delete p;
    m_bRecalcNeeded = TRUE;
}

CXoverPoint* CXoverPlot::GetPoint(int index) const
{
    if (index < 0 || index >= GetPointCount())
        return nullptr;
    return m_points[static_cast<std::size_t>(index)];
}

int CXoverPlot::AddPoint(float frequency, float slope)
{
    m_bRecalcNeeded = TRUE;
    // Finds the first point with a higher frequency, so an equal one is placed after those already
    // there. This needs the list to be sorted.
    const auto at =
        std::find_if(m_points.begin(), m_points.end(),
                     [frequency](const CXoverPoint* p) { return p->GetFrequency() > frequency; });
    const int i = static_cast<int>(at - m_points.begin());
    const CXoverPoint candidate(frequency, slope);
    // GetPoint gives null outside the list, so the first and last places need no case of their
    // own.
    const CXoverPoint* prev = GetPoint(i - 1);
    const CXoverPoint* next = GetPoint(i);
    // The spans of neighbours may touch but not overlap. The candidate is a local, so a refusal
    // leaves nothing to free.
    if (prev != nullptr && candidate.GetLowerCorner() < prev->GetUpperCorner())
        return -1;
    if (next != nullptr && candidate.GetUpperCorner() > next->GetLowerCorner())
        return -1;
    m_points.insert(at, new CXoverPoint(frequency, slope));
    return i;
}

int CXoverPlot::AddPoint(CPoint point, CChartCtrl* chart)
{
    // Only the horizontal position counts; the slope starts at 48, the gentlest the dialog allows.
    const int index = AddPoint(chart->LPtoXDP(point.x), 48.0f);
    Recalc(chart);
    return index;
}

BOOL CXoverPlot::AutoInit(int n, const std::vector<DWORD>* frequencies,
                          const std::vector<DWORD>* slopes)
{
    m_bRecalcNeeded = TRUE;
    // Zero points means nothing to set: the present points stay and the call succeeds.
    if (n == 0)
        return TRUE;
    // All checks come before the old points are deleted, so bad arguments leave the plot as it
    // was.
    if (n < 0 || frequencies == nullptr || frequencies->size() != static_cast<std::size_t>(n) ||
        (slopes != nullptr && slopes->size() != static_cast<std::size_t>(n)))
        return FALSE;
    for (CXoverPoint* p : m_points)
        delete p;
    m_points.clear();
    // Points are taken in the order given, without sorting or a test for overlap, so the caller
    // must pass ascending frequencies. Clash can check the result.
    for (int i = 0; i < n; ++i) {
        const std::size_t k = static_cast<std::size_t>(i);
        m_points.push_back(
            new CXoverPoint(static_cast<float>((*frequencies)[k]),
                            slopes != nullptr ? static_cast<float>((*slopes)[k]) : 48.0f));
    }
    return TRUE;
}

int CXoverPlot::DeletePoint(int index)
{
    m_bRecalcNeeded = TRUE;
    CXoverPoint* p = GetPoint(index);
    if (p == nullptr)
        return FALSE;
    delete p;
    m_points.erase(m_points.begin() + index);
    return TRUE;
}

BOOL CXoverPlot::Clash(int index) const
{
    if (index <= 0 || index >= GetPointCount())
        return FALSE;
    // Looks at the point before only, so a whole plot is checked by asking for each index; the
    // first never clashes.
    return GetPoint(index)->GetLowerCorner() < GetPoint(index - 1)->GetUpperCorner();
}

int CXoverPlot::Recalc(CChartCtrl* chart)
{
    // Without a chart the plot edges cannot be turned into frequencies, so the work is left for a
    // later call.
    if (chart == nullptr) {
        m_bRecalcNeeded = TRUE;
        return FALSE;
    }
    m_bRecalcNeeded = FALSE;
    CPlot::Recalc(chart);
    // The polyline of the whole plot, so that the chart data can take extents from it.
    const int n = GetPointCount();
    // Six rows for each point and one at either edge of the plot: two points make 14 rows.
    const int m = 6 * n + 2;
    CFloatDataCube& cube = *m_curve;
    cube.m_nSize[CDataCube::DIM_ROWS] = m;
    cube.m_nSize[CDataCube::DIM_COLUMNS] = 2;
    cube.m_nSize[CDataCube::DIM_FACES] = 1;
    cube.m_array.SetSize(2 * m);
    auto set = [&cube, m](int i, float f, float gain) {
        // Columns follow one another: gains fill the first m entries and frequencies the next m.
        // With one point m is 8, so row 3 has its frequency in entry 11.
        cube.m_array[i] = gain;
        cube.m_array[m + i] = f;
    };
    const CRect& rc = chart->GetPlotRect();
    set(0, chart->LPtoXDP(rc.left), 0.0f);
    // The path goes down to the centre, back to the lower corner at -12, across to the upper
    // corner and up through the centre again. At 1000 Hz and slope 48 the corners are near 917 and
    // 1091.
    for (int i = 0; i < n; ++i) {
        const CXoverPoint* p = m_points[static_cast<std::size_t>(i)];
        const float f = p->GetFrequency();
        const float a = p->GetAlpha();
        set(6 * i + 1, f / a, 0.0f);
        set(6 * i + 2, f, -6.0f);
        set(6 * i + 3, f / a, -12.0f);
        set(6 * i + 4, f * a, -12.0f);
        set(6 * i + 5, f, -6.0f);
        set(6 * i + 6, f * a, 0.0f);
    }
    set(m - 1, chart->LPtoXDP(rc.right), 0.0f);
    return TRUE;
}

void CXoverPlot::OnDraw(CChartPaintTarget* dc, CChartCtrl* chart)
{
    if (!IsVisible())
        return;
    const CRect& rc = chart->GetPlotRect();
    const int y0 = chart->YDPtoLP(0.0f);
    const int y6 = chart->YDPtoLP(-6.0f);
    const int y12 = chart->YDPtoLP(-12.0f);
    // While dragging, lines are inverted, so drawing one again removes it.
    const int oldMode = dc->SetROP2(m_bDragging ? R2_NOTXORPEN : R2_COPYPEN);
    // Carries the level line at 0 dB from the left edge, and later from each upper corner, to the
    // next point.
    std::vector<CPoint> path{{rc.left, y0}};
    if (m_nType != XT_NONE) {
        for (const CXoverPoint* p : m_points) {
            try {
                // All conversions stand before the path is changed, so a point that cannot be
                // converted is left out and the level line runs on past it.
                const int x = chart->XDPtoLP(p->GetFrequency());
                const int xl = chart->XDPtoLP(p->GetLowerCorner());
                const int xu = chart->XDPtoLP(p->GetUpperCorner());
                path.insert(path.end(), {{xl, y0}, {xu, y12}});
                dc->Polyline(path.data(), static_cast<int>(path.size()));
                const CPoint rising[] = {{xl, y12}, {xu, y0}};
                dc->Polyline(rising, 2);
                DrawSquareOutline(dc, x, y6, 3);
                DrawSquareOutline(dc, xl, y12, 3);
                DrawSquareOutline(dc, xu, y12, 3);
                // The next stretch starts where the rising line came back to 0 dB.
                path.assign({{xu, y0}});
            } catch (const std::exception&) {
            }
        }
    }
    // With no points, or with XT_NONE, this gives one level line across the plot.
    path.emplace_back(rc.right, y0);
    dc->Polyline(path.data(), static_cast<int>(path.size()));
    dc->SetROP2(oldMode);
}

long CXoverPlot::HitTest(CChartHP& hit, CPoint point, const CChartCtrl* chart, HitTestDepth depth)
{
    if (depth < 1)
        return -1;
    hit.m_nPoint = -1;
    hit.m_wSubKind = 0;
    long best = 25;
    try {
        const int y6 = chart->YDPtoLP(-6.0f);
        const int y12 = chart->YDPtoLP(-12.0f);
        for (int i = 0; i < GetPointCount(); ++i) {
            const CXoverPoint* p = m_points[static_cast<std::size_t>(i)];
            const CPoint handles[] = {{chart->XDPtoLP(p->GetFrequency()), y6},
                                      {chart->XDPtoLP(p->GetLowerCorner()), y12},
                                      {chart->XDPtoLP(p->GetUpperCorner()), y12}};
            // In the order of handles: 5 is the centre, 3 the lower corner, 4 the upper. The
            // cursor and the drag methods depend on these numbers. The centre is tested first and
            // wins a tie.
            const WORD kinds[] = {5, 3, 4};
            for (int h = 0; h < 3; ++h) {
                const long dx = handles[h].x - point.x;
                const long dy = handles[h].y - point.y;
                const long d = dx * dx + dy * dy;
                if (d < best) {
                    best = d;
                    hit.m_nPoint = i;
                    hit.m_wSubKind = kinds[h];
                }
            }
        }
    } catch (const std::exception&) {
        return -1;
    }
    return hit.m_nPoint < 0 ? -1 : best;
}

UINT CXoverPlot::SetMouseCursor(const CChartHP& hit)
{
    return hit.m_wSubKind >= 3 && hit.m_wSubKind <= 5 ? IDC_CHART_SIZEWE : 0;
}

CString CXoverPlot::ToolText() const
{
    const CXoverPoint* p = GetPoint(m_hit.m_nPoint);
    if (p == nullptr)
        return CPlot::ToolText();
    CString text;
    if (p->GetFrequency() < 100.0f)
        text.Format("%3.1fHz, %4.1fdB/Octave", double(p->GetFrequency()), double(p->GetSlope()));
    else
        text.Format("%5.0fHz, %4.1fdB/Octave", double(p->GetFrequency()), double(p->GetSlope()));
    // The format pads short numbers with spaces: 1000 Hz gives " 1000Hz" before trimming.
    text.TrimLeft();
    return text;
}

// Works out once how far the grabbed handle may move and keeps it in m_dDragMin and m_dDragMax for
// OnDrag. Neighbouring points must therefore stay put during a drag.
int CXoverPlot::OnBeginDrag(const CChartHP& hit, CPoint, CChartCtrl* chart, CChartPaintTarget*)
{
    if (GetIndex() >= 0)
        chart->InvalidatePlot(GetIndex());
    Recalc(chart);
    const CXoverPoint* p = GetPoint(hit.m_nPoint);
    if (p == nullptr)
        return FALSE;
    const double a = p->GetAlpha();
    const double f = p->GetFrequency();
    const CXoverPoint* prev = GetPoint(hit.m_nPoint - 1);
    const CXoverPoint* next = GetPoint(hit.m_nPoint + 1);
    double low = 20.0;
    double high = 20000.0;
    if (hit.m_wSubKind == 5) {
        // The whole span stays within 20 Hz to 20 kHz and clear of the neighbours.
        low = 20.0 * a;
        // At slope 48 the centre may move from about 21.8 to 18340 Hz, which keeps both corners
        // within the outer limits.
        high = 20000.0 / a;
        if (prev != nullptr)
            low = std::max(low, prev->GetUpperCorner() * a);
        if (next != nullptr)
            high = std::min(high, next->GetLowerCorner() / a);
    } else if (hit.m_wSubKind == 3 || hit.m_wSubKind == 4) {
        if (prev != nullptr)
            low = std::max(low, double(prev->GetUpperCorner()));
        if (next != nullptr)
            high = std::min(high, double(next->GetLowerCorner()));
        // A corner gives slopes from 48 to 300 dB/octave.
        const double steep = std::pow(2.0, 6.0 / 300.0);
        const double gentle = std::pow(2.0, 6.0 / 48.0);
        // For a centre at 1000 Hz the upper corner may lie from about 1014 to 1091 and the lower
        // from 917 to 986, before neighbours narrow this.
        if (hit.m_wSubKind == 4) {
            low = std::max(low, f * steep);
            high = std::min(high, f * gentle);
        } else {
            low = std::max(low, f / gentle);
            high = std::min(high, f / steep);
        }
    }
    m_dDragMax = high;
    m_dDragMin = low;
    m_bDragging = TRUE;
    if (GetIndex() >= 0)
        chart->InvalidatePlot(GetIndex());
    return TRUE;
}

int CXoverPlot::OnDrag(const CChartHP& hit, CPoint point, CChartCtrl* chart, CChartPaintTarget*)
{
    m_bRecalcNeeded = FALSE;
    CXoverPoint* p = GetPoint(hit.m_nPoint);
    if (p == nullptr)
        return TRUE;
    const double f0 = p->GetFrequency();
    const double fm = chart->LPtoXDP(point.x);
    const double gm = chart->LPtoYDP(point.y);
    const bool corner = hit.m_wSubKind == 3 || hit.m_wSubKind == 4;
    double target = fm;
    // The distance from the centre in octaves shrinks by 12 / -gm: a quarter octave at -24 dB
    // becomes an eighth, which is slope 48. At exactly -12 dB it would equal fm, so the handle
    // does not jump on crossing.
    if (corner && gm < -12.0) {
        // Below the symbol the mouse sets the slope through the line from the centre.
        const double s = -gm / (2.0 * std::log2(fm / f0));
        target = f0 * std::pow(2.0, 6.0 / s);
    }
    // NaN, as from the logarithm of a negative ratio, would pass both limits below, since its
    // comparisons are false.
    if (!std::isfinite(target))
        return TRUE;
    if (target > m_dDragMax)
        target = m_dDragMax;
    if (target < m_dDragMin)
        target = m_dDragMin;
    if (corner) {
        // The larger frequency is divided by the smaller for either corner, since SetAlpha needs a
        // ratio above 1.
        p->SetAlpha(static_cast<float>(hit.m_wSubKind == 3 ? f0 / target : target / f0));
        // Rounds to the nearest multiple of 6: 50 becomes 48 and 52 becomes 54.
        p->SetSlope(6.0f * std::trunc(p->GetSlope() / 6.0f + 0.5f));
    } else if (hit.m_wSubKind == 5) {
        p->SetFrequency(static_cast<float>(target));
    }
    Recalc(chart);
    if (GetIndex() >= 0)
        chart->InvalidatePlot(GetIndex());
    return TRUE;
}

int CXoverPlot::OnEndDrag(const CChartHP&, CPoint, CChartCtrl* chart, CChartPaintTarget*)
{
    // Cleared before the redraw is requested, so that the next paint no longer inverts.
    m_bDragging = FALSE;
    Recalc(chart);
    if (GetIndex() >= 0)
        chart->InvalidatePlot(GetIndex());
    return TRUE;
}

int CXoverPlot::RunEditDialog(float& frequency, float& slope, bool)
{
    CXoverDialogData data;
    data.m_fFrequency = frequency;
    data.m_fSlope = slope;
    data.m_fMinFrequency = 20.0f;
    data.m_fMaxFrequency = 20000.0f;
    data.m_fMinSlope = 48.0f;
    data.m_fMaxSlope = 300.0f;
    const auto& edit = GetPlotEditors().m_editXover;
    // Without an installed editor the result is the same as a cancelled dialog, and the caller's
    // values stay untouched.
    if (!edit || edit(data) != IDOK)
        return IDCANCEL;
    frequency = data.m_fFrequency;
    slope = data.m_fSlope;
    return IDOK;
}

int CXoverPlot::EditPoint(int index, CChartCtrl* chart)
{
    m_bRecalcNeeded = TRUE;
    CXoverPoint* p = GetPoint(index);
    const CXoverDialogData defaults;
    float frequency = p != nullptr ? p->GetFrequency() : defaults.m_fFrequency;
    float slope = p != nullptr ? p->GetSlope() : defaults.m_fSlope;
    if (RunEditDialog(frequency, slope, p != nullptr) != IDOK)
        return FALSE;
    if (p != nullptr) {
        // Corners follow from the point's own values, so the new ones are stored first and put
        // back if they overlap a neighbour. Checking both neighbours is enough in a sorted list.
        const float oldFrequency = p->GetFrequency();
        const float oldSlope = p->GetSlope();
        p->SetFrequency(frequency);
        p->SetSlope(slope);
        const CXoverPoint* prev = GetPoint(index - 1);
        const CXoverPoint* next = GetPoint(index + 1);
        if ((prev != nullptr && p->GetLowerCorner() < prev->GetUpperCorner()) ||
            (next != nullptr && next->GetLowerCorner() < p->GetUpperCorner())) {
            p->SetFrequency(oldFrequency);
            p->SetSlope(oldSlope);
            return FALSE;
        }
    }
    Recalc(chart);
    if (CChartData* data = GetParentData())
        data->UpdateAllViews();
    return TRUE;
}

void CXoverPlot::Serialize(CArchive& ar)
{
    CPlot::Serialize(ar);
    // The number of points is not stored: on reading, the plot must already hold as many as were
    // written.
    for (CXoverPoint* p : m_points)
        p->Serialize(ar);
}

// ---- the dialog ----

void ExchangeXoverDialog(CDialogExchange& dx, CXoverDialogData& data)
{
    // Works on a copy, so a failed or half-finished exchange leaves the caller's data alone.
    CXoverDialogData d = data;
    if (dx.Float(IDC_XOVER_FREQUENCY, d.m_fFrequency))
        dx.MinMaxFloat(IDC_XOVER_FREQUENCY, d.m_fFrequency, d.m_fMinFrequency, d.m_fMaxFrequency);
    if (dx.Float(IDC_XOVER_SLOPE, d.m_fSlope))
        dx.MinMaxFloat(IDC_XOVER_SLOPE, d.m_fSlope, d.m_fMinSlope, d.m_fMaxSlope);
    // Values go back only when saving, and only if no field failed.
    if (dx.IsSaving() && !dx.Failed())
        data = d;
}
