/*
 * Keeps a plot's link to its data cube, reads x and y vectors from it, and draws or hit-tests them
 * as one curve. The plot holds one counted reference to the cube, taken on attaching and given
 * back on detaching, replacing or destruction. Drawing and hit testing share the same vectors and
 * stop at the end of the shorter one. Changes of pen or visibility are reported to the chart data,
 * if the plot belongs to one.
 */
#include "tesk/Plot.h"

#include "tesk/ChartCtrl.h"
#include "tesk/ChartData.h"

#include <vector>

CPlot::~CPlot()
{
    m_penNormal.DeleteObject();
    m_penSelected.DeleteObject();
    if (CDataCube* cube = std::exchange(m_pCube, nullptr))
        cube->Release();
}

// The old cube goes first, so a refused request leaves the plot without a cube, at column 0 and
// face 0.
void CPlot::Attach(CDataCube* cube, int column, int face)
{
    if (CDataCube* old = std::exchange(m_pCube, nullptr))
        old->Release();
    m_nFace = 0;
    m_nColumn = 0;
    if (cube == nullptr)
        return;
    const bool inside = column < cube->GetDimSize(CDataCube::DIM_COLUMNS) &&
                        face < cube->GetDimSize(CDataCube::DIM_FACES);
    const bool plain = column >= 0 && face >= 0;
    // Negative indices pass the upper bounds above, so they need this test: both must be negative
    // and the cube must have a range set. Column -1 with face 0 is refused.
    const bool ranged = column < 0 && face < 0 && cube->IsRangeSet();
    if (!inside || !(plain || ranged))
        return;
    m_nFace = face;
    m_nColumn = column;
    cube->AddRef();
    m_pCube = cube;
}

TInstancePtr<CDataCube> CPlot::Detach()
{
    // Built before the plot gives up its reference; in the other order the cube could be destroyed
    // on the way out.
    TInstancePtr<CDataCube> cube(m_pCube);
    if (CDataCube* old = std::exchange(m_pCube, nullptr))
        old->Release();
    return cube;
}

CDataVector CPlot::GetVector(CHART_DATA_ENUM_XYX which) const
{
    if (which == XYX_X && m_pCube != nullptr && m_pCube->IsRangeSet())
        return CDataVector(m_pCube, -1, m_nFace);
    return (*this)[which];
}

CDataVector CPlot::operator[](CHART_DATA_ENUM_XYX which) const
{
    return CDataVector(m_pCube, static_cast<int>(which), m_nFace);
}

CChartPen CPlot::MakePen(int style, int width, COLORREF color)
{
    CChartPen pen;
    pen.m_bValid = true;
    // Width 1 gives a plain pen, while a width of 3 makes a geometric one.
    pen.m_bGeometric = width != 1;
    pen.m_nStyle = style;
    pen.m_nWidth = width;
    pen.m_color = color;
    return pen;
}

void CPlot::SetPenStyle(COLORREF color, int style, int width, int selectedWidth)
{
    m_color = color;
    m_nLineStyle = style;
    m_nLineWidth = width;
    m_nSelectedWidth = selectedWidth;
    m_penNormal.DeleteObject();
    m_penSelected.DeleteObject();
    m_penNormal = MakePen(style, width, color);
    m_penSelected = MakePen(style, selectedWidth, color);
    NotifyAttribChange();
}

void CPlot::SaveLineWidths()
{
    // Zero means nothing is saved yet, so a second call keeps the first width: 1 saved, changed to
    // 3 and saved again still restores 1.
    if (m_nSavedLineWidth == 0)
        m_nSavedLineWidth = m_nLineWidth;
    if (m_nSavedSelectedWidth == 0)
        m_nSavedSelectedWidth = m_nSelectedWidth;
}

void CPlot::RestoreLineWidths()
{
    if (m_nSavedSelectedWidth != 0)
        m_nSelectedWidth = m_nSavedSelectedWidth;
    if (m_nSavedLineWidth != 0)
        m_nLineWidth = m_nSavedLineWidth;
}

void CPlot::ModifyPlotStyle(DWORD bits, int set)
{
    if (set)
        m_dwStyle |= bits;
    else
        m_dwStyle &= ~bits;
    // Other style bits change without a notification.
    if ((bits & PlotStyle::visible) != 0)
        NotifyAttribChange();
}

void CPlot::Show(int show)
{
    if (show)
        m_dwStyle |= PlotStyle::visible;
    else
        m_dwStyle &= ~PlotStyle::visible;
    NotifyAttribChange();
}

void CPlot::NotifyAttribChange()
{
    if (m_pChartData != nullptr)
        m_pChartData->NotifyPlotAttribChange(GetIndex(), this);
}

int CPlot::GetIndex() const
{
    // -1 marks a plot outside chart data; callers test for it before using the index.
    return m_pChartData != nullptr ? m_pChartData->IndexOf(this) : -1;
}

int CPlot::SetSelectState(int select)
{
    if (m_pChartData != nullptr)
        m_pChartData->DisableNotify();
    if (select)
        m_dwStyle |= PlotStyle::selected;
    else
        m_dwStyle &= ~PlotStyle::selected;
    if (m_pChartData != nullptr)
        m_pChartData->EnableNotify();
    return 0;
}

void CPlot::OnDraw(CChartPaintTarget* dc, CChartCtrl* chart)
{
    if (!IsVisible())
        return;
    const CDataVector y = GetVector(XYX_Y);
    const CDataVector x = GetVector(XYX_X);
    const int count = std::min(y.GetSize(), x.GetSize());
    if (count <= 0)
        return;
    // Between pixels: a device with more pixels than the chart's own draws the curve smooth
    // rather than in steps of a whole pixel.
    std::vector<CChartPointF> points;
    points.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
        points.push_back({chart->XDPtoLPF(x.GetAt(i)), chart->YDPtoLPF(y.GetAt(i))});
    dc->PolylineF(points.data(), count);
}

void CPlot::OnDrawBackground(CChartPaintTarget*, CChartCtrl* chart, int force)
{
    if (force || m_bRecalcNeeded)
        Recalc(chart);
}

long CPlot::HitTest(CChartHP& hit, CPoint point, const CChartCtrl* chart, HitTestDepth depth)
{
    if (depth < 2)
        return -1;
    const CDataVector y = GetVector(XYX_Y);
    const CDataVector x = GetVector(XYX_X);
    const int n = std::min(y.GetSize(), x.GetSize());
    // The square of 5 pixels, compared strictly: offsets 3 and 3 give 18 and hit, 3 and 4 give 25
    // and miss. On a tie the earlier row stays.
    long best = 25;
    int bestRow = -1;
    for (int i = 0; i < n; ++i) {
        const long dx = chart->XDPtoLP(x.GetAt(i)) - point.x;
        const long dy = chart->YDPtoLP(y.GetAt(i)) - point.y;
        const long d = dx * dx + dy * dy;
        if (d < best) {
            best = d;
            bestRow = i;
        }
    }
    hit.m_nPoint = bestRow;
    return bestRow < 0 ? -1 : best;
}

void CPlot::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        ar << m_strTitle << m_dwStyle << static_cast<LONG>(m_nLineStyle) << m_color
           << static_cast<LONG>(m_nLineWidth) << static_cast<LONG>(m_nSelectedWidth);
        return;
    }
    m_strTitle.Empty();
    CString title;
    DWORD style = 0;
    LONG penStyle = 0;
    COLORREF color = 0;
    LONG width = 0;
    LONG selectedWidth = 0;
    // The order must match the writing branch. SetPenStyle then takes the colour first and
    // rebuilds both pens.
    ar >> title >> style >> penStyle >> color >> width >> selectedWidth;
    m_strTitle = title;
    m_dwStyle = style;
    SetPenStyle(color, penStyle, width, selectedWidth);
}

CPoint KeepPtInRect(const CRect& rect, CPoint point)
{
    CPoint p;
    p.x = std::max(point.x, rect.left);
    // Right and bottom lie outside: in a rect from 0 to 100, 100 becomes 99 and -5 becomes 0.
    if (p.x >= rect.right)
        p.x = rect.right - 1;
    p.y = std::max(point.y, rect.top);
    if (p.y >= rect.bottom)
        p.y = rect.bottom - 1;
    return p;
}
