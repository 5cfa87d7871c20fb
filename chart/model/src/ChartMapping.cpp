// Data values to pixels of the plot area and back, on linear or base-10 logarithmic axes.
#include "tesk/ChartCtrl.h"

#include <cmath>
#include <cstring>
#include <new>

// Converts between data values and pixels of the plot area. The OnMap functions turn a value into
// axis units, the value itself or its base-10 logarithm, and RecalcViewport keeps origin and
// extent of the view in those units, so the same linear formula serves both kinds of axis. For
// logarithmic axes the layout pass also fills tables with the value range of each pixel column and
// row, which the lookups prefer while they are valid. Viewport and tables depend on m_view and the
// mapping flags, and the tables also on m_rcPlot, so a change to any of these calls for a
// recalculation.
void CChartCtrl::SetMapping(int flags)
{
    m_bLinear[LXYZ_X] = (flags & CHM_LOGX) == 0;
    m_bLinear[LXYZ_Y] = (flags & CHM_LOGY) == 0;
    m_bLinear[LXYZ_Z] = (flags & CHM_LOGZ) == 0;
    // The ticks of a linear and a logarithmic axis differ: they are built again.
    m_bLabelsDirty = TRUE;
    m_bLayoutDirty = TRUE;
    m_bMappingDirty = TRUE;
    Invalidate(TRUE);
}

// Builds the flags back from the linear switches; three linear axes give 0.
int CChartCtrl::GetMapping() const
{
    return (m_bLinear[LXYZ_X] ? 0 : CHM_LOGX) | (m_bLinear[LXYZ_Y] ? 0 : CHM_LOGY) |
           (m_bLinear[LXYZ_Z] ? 0 : CHM_LOGZ);
}

// On a logarithmic axis 0 maps to minus infinity and a negative value to NaN. Neither is stopped
// here; the conversions to pixels deal with them.
double CChartCtrl::OnMapX(double v) const
{
    return m_bLinear[LXYZ_X] ? v : std::log10(v);
}

double CChartCtrl::OnMapXInverse(double v) const
{
    return m_bLinear[LXYZ_X] ? v : std::pow(10.0, v);
}

double CChartCtrl::OnMapY(double v) const
{
    return m_bLinear[LXYZ_Y] ? v : std::log10(v);
}

double CChartCtrl::OnMapYInverse(double v) const
{
    return m_bLinear[LXYZ_Y] ? v : std::pow(10.0, v);
}

double CChartCtrl::OnMapZ(double v) const
{
    return m_bLinear[LXYZ_Z] ? v : std::log10(v);
}

double CChartCtrl::OnMapZInverse(double v) const
{
    return m_bLinear[LXYZ_Z] ? v : std::pow(10.0, v);
}

// Must follow each change of m_view or of the mapping, since the pixel conversions use these
// members and not the view. A logarithmic view of 1..1000 gives origin 0 and extent 3.
void CChartCtrl::RecalcViewport()
{
    m_dXOrigin = OnMapX(m_view.m_fXMin);
    m_dXExtent = OnMapX(m_view.m_fXMax) - m_dXOrigin;
    m_dXEnd = m_dXOrigin + m_dXExtent;
    m_dYOrigin = OnMapY(m_view.m_fYMin);
    m_dYExtent = OnMapY(m_view.m_fYMax) - m_dYOrigin;
    m_dYEnd = m_dYOrigin + m_dYExtent;
}

// In a plot 300 pixels wide that shows 1..1000 logarithmically, the pixel 100 from the left is a
// third of the way: exponent 1, value 10. A plot without width returns 0 and avoids the division.
float CChartCtrl::LPtoXDP(int x) const
{
    const int width = m_rcPlot.Width();
    if (width == 0)
        return 0.0f;
    return static_cast<float>(
        OnMapXInverse(double(x - m_rcPlot.left) / width * m_dXExtent + m_dXOrigin));
}

float CChartCtrl::LPtoYDP(int y) const
{
    // Pixel rows grow downward and values upward, so the distance is taken from the bottom edge.
    const int height = m_rcPlot.Height();
    if (height == 0)
        return 0.0f;
    return static_cast<float>(
        OnMapYInverse(double(m_rcPlot.bottom - y) / height * m_dYExtent + m_dYOrigin));
}

namespace {
// Pixel positions far outside any device are cut to what an int holds.
int ToPixel(double v)
{
    // True for NaN alone, which has no place on the axis and is put at offset 0. Converting it, or
    // a value beyond the range of int, would be undefined behaviour.
    if (!(v == v))
        return 0;
    return static_cast<int>(std::clamp(v, -1.0e9, 1.0e9));
}
} // namespace

// Bisects the column table if it is valid and covers v, otherwise uses the linear formula. The
// table makes the result agree with the ranges LPtoXDPBounds reports for the same columns.
int CChartCtrl::XDPtoLP(float v) const
{
    const int n = m_arrXLower.GetSize();
    if (m_bXBoundsValid && n > 0 && m_arrXLower[0] <= v && v < m_arrXUpper[n - 1]) {
        int lo = 0;
        int hi = n - 1;
        while (lo != hi) {
            // The division rounds down, so with two columns left mid equals lo. The lo == mid
            // branch then moves on to hi; without it the loop would not end.
            const int mid = (lo + hi) / 2;
            if (v < m_arrXLower[mid])
                hi = mid;
            else if (v < m_arrXUpper[mid])
                return m_rcPlot.left + mid;
            else if (lo == mid)
                lo = hi;
            else
                lo = mid;
        }
        return m_rcPlot.left + (lo + hi) / 2;
    }
    // Adding 0.5 before the cut rounds offsets inside the plot to the nearest pixel.
    return m_rcPlot.left +
           ToPixel(std::trunc((OnMapX(v) - m_dXOrigin) * m_rcPlot.Width() / m_dXExtent + 0.5));
}

double CChartCtrl::XDPtoLPF(float v) const
{
    const double at = (OnMapX(v) - m_dXOrigin) * m_rcPlot.Width() / m_dXExtent;
    // Keeps the fraction of the pixel. NaN lands on the left edge, and infinities are cut to a
    // finite distance.
    return m_rcPlot.left + (at == at ? std::clamp(at, -1.0e9, 1.0e9) : 0.0);
}

double CChartCtrl::YDPtoLPF(float v) const
{
    const double at = (OnMapY(v) - m_dYOrigin) * m_rcPlot.Height() / m_dYExtent;
    return m_rcPlot.bottom - (at == at ? std::clamp(at, -1.0e9, 1.0e9) : 0.0);
}

// Mirrors XDPtoLP with the tests reversed, because the values in the row tables fall as the index
// rises.
int CChartCtrl::YDPtoLP(float v) const
{
    const int n = m_arrYLower.GetSize();
    if (m_bYBoundsValid && n > 0 && v < m_arrYUpper[0] && v >= m_arrYLower[n - 1]) {
        // Row 0 covers the highest values.
        int lo = 0;
        int hi = n - 1;
        while (lo != hi) {
            const int mid = (lo + hi) / 2;
            if (v >= m_arrYUpper[mid])
                hi = mid;
            else if (v >= m_arrYLower[mid])
                return m_rcPlot.top + mid;
            else if (lo == mid)
                lo = hi;
            else
                lo = mid;
        }
        return m_rcPlot.top + (lo + hi) / 2;
    }
    return m_rcPlot.bottom -
           ToPixel(std::trunc((OnMapY(v) - m_dYOrigin) * m_rcPlot.Height() / m_dYExtent + 0.5));
}

// Column i holds the values from half a pixel left of it to half a pixel right.
void CChartCtrl::CalcXBoundsVector()
{
    // Turned on again after the last entry is written. A linear axis, an empty plot or a failed
    // allocation leaves it off, and the formulas take over.
    m_bXBoundsValid = FALSE;
    try {
        const int width = std::max(0L, static_cast<long>(m_rcPlot.Width()));
        m_arrXLower.SetSize(width);
        m_arrXUpper.SetSize(width);
        if (m_rcPlot.IsRectEmpty() || m_bLinear[LXYZ_X])
            return;
        const double base = OnMapX(m_view.m_fXMin);
        const double span = OnMapX(m_view.m_fXMax) - base;
        for (int i = 0; i < width; ++i) {
            const int x = m_rcPlot.left + i;
            // With 300 columns over 1..1000, column 100 reaches from exponent 0.995 to 1.005,
            // about 9.89 to 10.12.
            const double a = OnMapXInverse(((x - 0.5) - m_rcPlot.left) / width * span + base);
            const double b = OnMapXInverse(((x + 0.5) - m_rcPlot.left) / width * span + base);
            m_arrXLower[i] = std::min(a, b);
            m_arrXUpper[i] = std::max(a, b);
        }
        m_bXBoundsValid = TRUE;
    } catch (const std::bad_alloc&) {
    }
}

void CChartCtrl::CalcYBoundsVector()
{
    m_bYBoundsValid = FALSE;
    try {
        const int height = std::max(0L, static_cast<long>(m_rcPlot.Height()));
        m_arrYLower.SetSize(height);
        m_arrYUpper.SetSize(height);
        if (m_rcPlot.IsRectEmpty() || m_bLinear[LXYZ_Y])
            return;
        const double base = OnMapY(m_view.m_fYMin);
        const double span = OnMapY(m_view.m_fYMax) - base;
        for (int i = 0; i < height; ++i) {
            const int y = m_rcPlot.top + i;
            // Row 0 is the top of the plot, so its distance from the bottom is the full height and
            // it receives the highest values.
            const double a = OnMapYInverse(((m_rcPlot.bottom - y) - 0.5) / height * span + base);
            const double b = OnMapYInverse(((m_rcPlot.bottom - y) + 0.5) / height * span + base);
            m_arrYLower[i] = std::min(a, b);
            m_arrYUpper[i] = std::max(a, b);
        }
        m_bYBoundsValid = TRUE;
    } catch (const std::bad_alloc&) {
    }
}

// Reads the table when the column has an entry; positions outside the plot and linear axes are
// calculated. lo is the smaller value even if the view runs backwards.
void CChartCtrl::LPtoXDPBounds(int x, double& lo, double& hi) const
{
    const int i = x - m_rcPlot.left;
    if (m_bXBoundsValid && i >= 0 && i < m_arrXLower.GetSize()) {
        lo = m_arrXLower[i];
        hi = m_arrXUpper[i];
        return;
    }
    const double width = m_rcPlot.Width();
    const double a = OnMapXInverse(((x - 0.5) - m_rcPlot.left) / width * m_dXExtent + m_dXOrigin);
    const double b = OnMapXInverse(((x + 0.5) - m_rcPlot.left) / width * m_dXExtent + m_dXOrigin);
    lo = std::min(a, b);
    hi = std::max(a, b);
}

void CChartCtrl::LPtoYDPBounds(int y, double& lo, double& hi) const
{
    const int i = y - m_rcPlot.top;
    if (m_bYBoundsValid && i >= 0 && i < m_arrYLower.GetSize()) {
        lo = m_arrYLower[i];
        hi = m_arrYUpper[i];
        return;
    }
    const double height = m_rcPlot.Height();
    const double a =
        OnMapYInverse(((m_rcPlot.bottom - y) - 0.5) / height * m_dYExtent + m_dYOrigin);
    const double b =
        OnMapYInverse(((m_rcPlot.bottom - y) + 0.5) / height * m_dYExtent + m_dYOrigin);
    lo = std::min(a, b);
    hi = std::max(a, b);
}

namespace {
// Fills both vectors whatever the result. Plots without Y values, or with a different number of
// them than of X values, are turned down.
bool SameLengthSeries(const CPlot& plot, CDataVector& x, CDataVector& y)
{
    x = plot.GetVector(XYX_X);
    y = plot.GetVector(XYX_Y);
    return y.GetSize() > 0 && x.GetSize() == y.GetSize();
}
} // namespace

// Finds the sample of the current plot whose column is nearest to the point; the height of the
// point matters just for the test against the plot area. When it returns FALSE, index is left
// untouched.
BOOL CChartCtrl::LPtoDataIndex(CPoint pt, int& index) const
{
    const int current = GetCurPlot();
    if (!m_rcPlot.PtInRect(pt) || m_pData == nullptr || current < 0 ||
        current >= m_pData->GetPlotCount())
        return FALSE;
    CDataVector x;
    CDataVector y;
    if (!SameLengthSeries(*m_pData->GetPlot(current), x, y))
        return FALSE;
    index = -1;
    // The samples run in ascending X: bisect on their columns.
    int lo = 0;
    int hi = y.GetSize() - 1;
    int mid = 0;
    while (lo != hi) {
        mid = (lo + hi) / 2;
        const int px = XDPtoLP(x.GetAt(mid));
        if (px < pt.x) {
            // Two neighbours are left and the point lies right of the lower one, so the nearer
            // wins. For columns 10 and 20 a point at 17 takes the upper; a tie stays with the
            // lower.
            if (lo == mid) {
                const int phi = XDPtoLP(x.GetAt(hi));
                if (std::abs(phi - pt.x) < std::abs(px - pt.x))
                    mid = hi;
                break;
            }
            lo = mid;
        } else {
            hi = mid;
            if (px == pt.x)
                break;
        }
    }
    index = mid;
    return TRUE;
}

// Searches all plots for the sample nearest in both directions, by comparing each one. No order of
// the X values is needed, but the cost grows with the total number of samples.
BOOL CChartCtrl::LPtoDataIndex(CPoint pt, int& plot, int& index) const
{
    if (!m_rcPlot.PtInRect(pt) || m_pData == nullptr)
        return FALSE;
    bool found = false;
    long long best = 0;
    for (int p = 0; p < m_pData->GetPlotCount(); ++p) {
        CDataVector x;
        CDataVector y;
        if (!SameLengthSeries(*m_pData->GetPlot(p), x, y))
            continue;
        for (int i = 0; i < y.GetSize(); ++i) {
            // Pixel positions can reach about a billion, whose square fits in a long long but not
            // in an int.
            const long long dx = XDPtoLP(x.GetAt(i)) - pt.x;
            const long long dy = YDPtoLP(y.GetAt(i)) - pt.y;
            const long long d = dx * dx + dy * dy;
            // The strict comparison lets the first plot and the lowest index win a tie.
            if (!found || d < best) {
                found = true;
                best = d;
                plot = p;
                index = i;
            }
        }
    }
    return found ? TRUE : FALSE;
}

// Copies the X and Y limits even if they are not valid, so the return value has to be checked. The
// Z fields of the caller stay as they were.
BOOL CChartCtrl::GetAxes(CZoomData& z) const
{
    z.m_fXMin = m_axes.m_fXMin;
    z.m_fXMax = m_axes.m_fXMax;
    z.m_fYMin = m_axes.m_fYMin;
    z.m_fYMax = m_axes.m_fYMax;
    return m_bAxesValid;
}

BOOL CChartCtrl::IsZoomedOutMax() const
{
    // Compares bytes, so a view that differs by a single rounding step counts as zoomed.
    return std::memcmp(&m_view, &m_axes, sizeof m_view) == 0 ? TRUE : FALSE;
}

void CChartCtrl::LoadZoomState(const CZoomData& z)
{
    // Comes first so that m_axes is up to date before the saved view is cut to it.
    UpdateAsyncChanges();
    CZoomData view = z;
    CZoomData full = m_axes;
    for (int axis = 0; axis < 3; ++axis) {
        const float lo = std::max(AxisMin(view, axis), AxisMin(full, axis));
        // The outer max keeps the upper end from falling below the lower one.
        const float hi = std::max(std::min(AxisMax(view, axis), AxisMax(full, axis)), lo);
        AxisMin(view, axis) = lo;
        AxisMax(view, axis) = hi;
    }
    m_view = view;
    m_bCanZoomOut = IsZoomedOutMax() ? FALSE : TRUE;
    // Must precede RecalcLabels, which would otherwise reset the view to the full range. The
    // layout comes last because it measures the new labels and builds its tables from the new
    // view.
    m_bLabelsDirty = FALSE; // the ticks now follow the view
    RecalcViewport();
    RecalcLabels();
    RecalcLayout();
    Invalidate(TRUE);
}
