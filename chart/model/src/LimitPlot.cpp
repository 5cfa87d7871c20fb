/*
 * Implements a chart plot made of bands kept sorted by centre x, each holding an upper and a lower
 * offset that is added to a plot-wide level. Mouse input goes from HitTest, which picks a band and
 * a part, through OnBeginDrag, which fixes limits and mode, then OnDrag, which edits, to
 * OnEndDrag, which validates. Edits that move a shared edge adjust the neighbouring band as well,
 * so adjacent bands stay joined. Recalc then rebuilds the sampled curve held in m_curve, while
 * drawing and hit testing read the bands directly. The plot owns its bands through raw pointers,
 * so removal has to go through DeletePoint.
 */
#include "tesk/LimitPlot.h"

#include "tesk/ChartCtrl.h"
#include "tesk/ChartData.h"
#include "tesk/PlotEditors.h"

#include "PlotDrawing.h"

#include <QGuiApplication>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>

namespace {
constexpr double twelfthOctaveUp = 1.0594630943592953;   // 2^(1/12)
constexpr double twelfthOctaveDown = 0.9438743126816935; // 2^(-1/12)
// Alpha is the ratio from centre to edge, so a band spans alpha squared: 2^(1/24) squared is
// 2^(1/12), a twelfth of an octave. This constant and the exact one below round to the same float,
// so a band clamped in SetAlpha still passes the width test in ValidatePoints.
constexpr float narrowestAlpha = 1.0293022f;             // 2^(1/24)
constexpr double narrowestAlphaExact = 1.029302236643492;

// Part kinds as HitTest assigns them: 1 and 2 are the upper and lower lines, 3 and 4 the lower-x
// and upper-x edges, 6 and 7 the centre handles, 10 to 13 the corners. A corner belongs to a line
// group and an edge group at once, for example 10 is both upper line and lower-x edge, which lets
// one drag change both.
bool IsUpperKind(UINT k)
{
    return k == 1 || k == 6 || k == 10 || k == 11 || k == 14;
}
bool IsLowerKind(UINT k)
{
    return k == 2 || k == 7 || k == 12 || k == 13 || k == 15;
}
bool IsLowerEdgeKind(UINT k)
{
    return k == 3 || k == 8 || k == 10 || k == 12;
}
bool IsUpperEdgeKind(UINT k)
{
    return k == 4 || k == 9 || k == 11 || k == 13;
}

// Works in 64 bits and caps the result, because long may have 32 bits: dx = 50000 alone gives
// 2500000000, which is returned as 2147483647.
long SquaredDistance(long long dx, long long dy)
{
    const long long d = dx * dx + dy * dy;
    return static_cast<long>(std::min<long long>(d, 0x7FFFFFFF));
}

} // namespace

// ---- CLimitPoint ----

int CLimitPoint::SetAlpha(float a)
{
    // On a log scale alpha is a ratio and gets a minimum; on a linear scale it is a half-width in
    // x units and is stored as given.
    m_fAlpha = IsLogScale() ? std::max(a, narrowestAlpha) : a;
    return 1;
}

float CLimitPoint::GetLowerX() const
{
    // With centre 1000 and alpha 2 the lower edge is 500 on a log scale and 998 on a linear one.
    return IsLogScale() ? m_fX / m_fAlpha : m_fX - m_fAlpha;
}

float CLimitPoint::GetUpperX() const
{
    return IsLogScale() ? m_fX * m_fAlpha : m_fX + m_fAlpha;
}

// Edges are not stored; they are turned into a centre and an alpha. The ends may come in either
// order, and equal ends leave the band unchanged. Alpha is set directly here, without the minimum
// of SetAlpha, so callers limit the edge first or run ValidatePoints afterwards.
int CLimitPoint::SetXRange(float a, float b)
{
    if (a == b)
        return 0;
    if (IsLogScale()) {
        // The geometric mean puts the centre midway on a log axis: 500 and 2000 give centre 1000
        // and alpha 2. The product is formed in double so that large floats do not overflow.
        m_fX = static_cast<float>(std::sqrt(double(a) * double(b)));
        m_fAlpha = static_cast<float>(std::sqrt(double(std::max(a, b)) / std::min(a, b)));
    } else {
        m_fX = (a + b) * 0.5f;
        m_fAlpha = std::fabs(a - b) * 0.5f;
    }
    return 1;
}

// Moves one edge and keeps the other, which also shifts the centre. Returns 0 and changes nothing
// if the new edge is not above the lower one; the negated comparison also rejects NaN.
int CLimitPoint::SetUpperX(float u)
{
    const float lower = GetLowerX();
    if (!(u > lower))
        return 0;
    SetXRange(lower, u);
    return 1;
}

int CLimitPoint::SetLowerX(float l)
{
    const float upper = GetUpperX();
    if (!(l < upper))
        return 0;
    SetXRange(l, upper);
    return 1;
}

// Returns the nearest upper edge that keeps the band a twelfth of an octave wide, or 0.02 wide on
// a linear scale. It changes nothing itself. With a lower edge of 1000, a request for 1010 comes
// back as about 1059.46.
float CLimitPoint::ValidateNewUpperX(float u) const
{
    const float smallest =
        IsLogScale() ? static_cast<float>(GetLowerX() * twelfthOctaveUp) : GetLowerX() + 0.02f;
    return u >= smallest ? u : smallest;
}

// Mirror of ValidateNewUpperX: with an upper edge of 2000, a request for 1990 comes back as about
// 1887.75.
float CLimitPoint::ValidateNewLowerX(float l) const
{
    const float largest = IsLogScale() ? static_cast<float>(GetUpperX() * twelfthOctaveDown)
                                       : GetUpperX() - 0.01f - 0.01f;
    return l <= largest ? l : largest;
}

// Whether the band's limits hold at x; the edges are always the logarithmic ones, and a type
// carrying the linear bit matches nothing.
bool CLimitPoint::Covers(float x) const
{
    if (!m_nActive)
        return false;
    const float lower = m_fX / m_fAlpha;
    const float upper = m_fX * m_fAlpha;
    switch (m_nType) {
    case 0:
        // Both comparisons are strict, so an x exactly on the edge between two such bands belongs
        // to neither and gets the plot-wide level.
        return lower < x && x < upper;
    case 1:
        return x > lower;
    case 2:
        return x < upper;
    default:
        return false;
    }
}

float CLimitPoint::GetYMaxAt(float x) const
{
    // Zero stands both for "not covered" and for a zero offset. CLimitPlot::GetYMax and GetYMin
    // treat the two alike, since either way the plot-wide level is the answer.
    return Covers(x) ? m_fYMax : 0.0f;
}

float CLimitPoint::GetYMinAt(float x) const
{
    return Covers(x) ? m_fYMin : 0.0f;
}

// Applies the vertical part of a drag. Kinds that belong to neither line, such as the edges 3 and
// 4, leave the offsets alone; OnDrag handles their x movement.
int CLimitPoint::Move(UINT subKind, CPoint point, CLimitPlot* plot, CChartCtrl* chart)
{
    if (!plot->TestStyleBits(PlotStyle::limitVerticalEdit, FALSE))
        return 1;
    const CZoomData axes = chart->GetAxes();
    float y = chart->LPtoYDP(point.y);
    // The upper limit is held between 0 and the top of the axes, the lower limit between the
    // bottom and 0, so the two cannot cross.
    if (IsUpperKind(subKind) && subKind != 14) {
        if (y >= axes.m_fYMax)
            y = axes.m_fYMax;
        if (y <= 0.0f)
            y = 0.0f;
        // The mouse gives an absolute value but the band stores an offset: dragging to 5 with a
        // plot level of 20 stores -15.
        m_fYMax = y - plot->GetPlotYMax();
    } else if (IsLowerKind(subKind) && subKind != 15) {
        if (y >= 0.0f)
            y = 0.0f;
        if (y <= axes.m_fYMin)
            y = axes.m_fYMin;
        m_fYMin = y - plot->GetPlotYMin();
    }
    return 1;
}

// The field order is the stored format, so the writing and reading sequences must stay identical.
// The flag and the type travel as LONG, which fixes their type in the archive whatever the members
// are declared as.
void CLimitPoint::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        ar << m_fYMax << m_fYMin << m_fAlpha << m_fX << static_cast<LONG>(m_nActive)
           << static_cast<LONG>(m_nType);
        return;
    }
    LONG active = 0;
    LONG type = 0;
    ar >> m_fYMax >> m_fYMin >> m_fAlpha >> m_fX >> active >> type;
    m_nActive = active;
    m_nType = type;
}

// ---- CLimitPlot ----

CLimitPlot::CLimitPlot() : m_fValidHigh(FLT_MAX)
{
    ModifyPlotStyle(PlotStyle::draggable | PlotStyle::neverSelectedPen | PlotStyle::selectable |
                        PlotStyle::limitAnyEdit,
                    TRUE);
    m_bToolTip = 1;
    m_curve = new CFloatDataCube;
    // Two columns on one face: Recalc fills the first with y values and the second with x values.
    m_curve->m_nSize[CDataCube::DIM_COLUMNS] = 2;
    m_curve->m_nSize[CDataCube::DIM_FACES] = 1;
    Attach(m_curve.get(), 0, 0);
}

CLimitPlot::~CLimitPlot()
{
    // Deleting from the front avoids reshaping neighbours, which DeletePoint does for interior
    // bands. The erase covers a null entry, for which DeletePoint returns 0 without removing it;
    // without the erase the loop would never end.
    while (!m_points.empty())
        if (!DeletePoint(0))
            m_points.erase(m_points.begin());
    m_penExtents.DeleteObject();
}

CLimitPoint* CLimitPlot::GetPoint(int index) const
{
    // Out-of-range indices give null. Neighbour depends on this at both ends, where index - 1 or
    // index + 1 falls outside the list.
    if (index < 0 || index >= GetPointCount())
        return nullptr;
    return m_points[static_cast<std::size_t>(index)];
}

CLimitPoint* CLimitPlot::Neighbour(int index, int step) const
{
    return GetPoint(index + step);
}

float CLimitPlot::GetYMaxAt(int index) const
{
    const CLimitPoint* band = GetPoint(index);
    return band != nullptr ? band->GetYMax() : 0.0f;
}

float CLimitPlot::GetYMinAt(int index) const
{
    const CLimitPoint* band = GetPoint(index);
    return band != nullptr ? band->GetYMin() : 0.0f;
}

// The first band with a non-zero offset at x decides; bands with a zero offset are passed over.
// With a level of 20 and an offset of -15 the result is 5.
float CLimitPlot::GetYMax(float x) const
{
    for (const CLimitPoint* band : m_points)
        if (const float offset = band->GetYMaxAt(x); offset != 0.0f)
            return offset + m_fPlotYMax;
    return m_fPlotYMax;
}

float CLimitPlot::GetYMin(float x) const
{
    for (const CLimitPoint* band : m_points)
        if (const float offset = band->GetYMinAt(x); offset != 0.0f)
            return offset + m_fPlotYMin;
    return m_fPlotYMin;
}

void CLimitPlot::SetValidRange(float low, float high)
{
    // Existing bands are not cut to the new range; it takes effect in later adds, drags and edits.
    m_fValidLow = low;
    m_fValidHigh = high;
    m_bRecalcNeeded = TRUE;
}

// Inserts a band so that the list stays sorted by centre, and returns its index. Edges of the
// neighbours are not touched here; the mouse overload does that.
int CLimitPlot::AddPoint(float x, float upperOffset, float lowerOffset, float alpha)
{
    m_bRecalcNeeded = TRUE;
    const int n = GetPointCount();
    for (int i = 0; i < n; ++i) {
        const float centre = m_points[static_cast<std::size_t>(i)]->GetX();
        if (centre < x)
            continue;
        if (centre > x) {
            m_points.insert(m_points.begin() + i,
                            new CLimitPoint(x, upperOffset, lowerOffset, alpha));
            return i;
        }
        // A duplicate of the last centre has no following band to average with, so it is appended
        // with the same x.
        if (i == n - 1)
            break;
        // A duplicate centre elsewhere is placed halfway to the next one: with centres 100 and
        // 200, adding 100 creates 150 at index 1.
        const float mean = (centre + m_points[static_cast<std::size_t>(i + 1)]->GetX()) * 0.5f;
        m_points.insert(m_points.begin() + i + 1,
                        new CLimitPoint(mean, upperOffset, lowerOffset, alpha));
        return i + 1;
    }
    m_points.push_back(new CLimitPoint(x, upperOffset, lowerOffset, alpha));
    return n;
}

int CLimitPlot::AddPoint(CPoint point, CChartCtrl* chart)
{
    m_bRecalcNeeded = TRUE;
    float x = chart->LPtoXDP(point.x);
    if (m_points.empty()) {
        // The first band fills the visible x axis if both ends are positive: axes from 20 to 20000
        // give a centre of about 632.5 and an alpha of about 31.6.
        CZoomData axes;
        if (chart->GetAxes(axes) && axes.m_fXMin > 0.0f && axes.m_fXMax > 0.0f)
            return AddPoint(static_cast<float>(std::sqrt(double(axes.m_fXMin) * axes.m_fXMax)),
                            0.0f, 0.0f,
                            static_cast<float>(std::sqrt(double(axes.m_fXMax) / axes.m_fXMin)));
        return AddPoint(x, 0.0f, 0.0f, 2.0f);
    }

    if (x > m_fValidHigh)
        x = m_fValidHigh;
    else if (x <= m_fValidLow)
        x = m_fValidLow;
    // If the last band already ends at the valid maximum, splitting it there would leave a new
    // band of zero width, so nothing is added.
    if (x == m_fValidHigh &&
        std::fabs(double(m_points.back()->GetUpperX()) - m_fValidHigh) <= 1e-10)
        return 0;

    // The alpha of 2 is provisional; the split below replaces it through SetXRange.
    const int index = AddPoint(x, 0.0f, 0.0f, 2.0f);
    const int n = GetPointCount();
    CLimitPoint* band = m_points[static_cast<std::size_t>(index)];
    CLimitPoint* prev = Neighbour(index, -1);
    CLimitPoint* next = Neighbour(index, 1);
    // The new band takes one side of the band it splits, and that band's limits.
    auto takeFrom = [band](const CLimitPoint* from) {
        band->SetYMax(from->GetYMax());
        band->SetYMin(from->GetYMin());
    };
    if (index == n - 1 && prev != nullptr) {
        // The old edge must be read before SetXRange, which replaces both centre and alpha.
        // Splitting 500..2000 at 1500 leaves prev with 500..1500 and gives the new band
        // 1500..2000.
        const float oldUpper = prev->GetUpperX();
        prev->SetXRange(prev->GetLowerX(), x);
        band->SetXRange(x, oldUpper);
        takeFrom(prev);
    } else if (index == 0 && next != nullptr) {
        const float oldUpper = next->GetUpperX();
        band->SetXRange(next->GetLowerX(), x);
        next->SetXRange(x, oldUpper);
        takeFrom(next);
    } else if (prev != nullptr && next != nullptr) {
        // The click lies between two centres, so it falls either in the right part of prev or
        // beyond its upper edge, in which case next is split instead.
        if (x < prev->GetUpperX()) {
            // Moves the split point so that both pieces keep the minimum width: in a band
            // 500..2000 a click at 1990 splits at about 1887.75.
            const float s = prev->ValidateNewLowerX(prev->ValidateNewUpperX(x));
            const float oldUpper = prev->GetUpperX();
            prev->SetXRange(prev->GetLowerX(), s);
            band->SetXRange(s, oldUpper);
            takeFrom(prev);
        } else {
            const float s = next->ValidateNewLowerX(next->ValidateNewUpperX(x));
            const float oldUpper = next->GetUpperX();
            band->SetXRange(next->GetLowerX(), s);
            next->SetXRange(s, oldUpper);
            takeFrom(next);
        }
    }
    ValidatePoints();
    Recalc(chart);
    return index;
}

BOOL CLimitPlot::AutoInit(int count, float f1, float f2)
{
    m_bRecalcNeeded = TRUE;
    // A span that does not start above 0 has no logarithmic bands.
    if (f2 < f1 || !(f1 > 0.0f))
        return 0;
    while (!m_points.empty())
        if (!DeletePoint(0))
            m_points.erase(m_points.begin());
    m_fPlotYMax = 20.0f;
    m_fPlotYMin = -6.0f;
    // With no bands requested the plot ends up empty but with its levels reset, and that counts as
    // success.
    if (count <= 0)
        return 1;
    // Divides the span into equal log steps and puts each centre half a step in. From 100 to 1600
    // with 4 bands the step is ln 2 and alpha is sqrt 2, so the bands are 100..200, 200..400,
    // 400..800 and 800..1600.
    const double step = std::log(double(f2) / f1) / count;
    const float alpha = static_cast<float>(std::exp(step / 2.0));
    for (int i = 0; i < count; ++i)
        m_points.push_back(new CLimitPoint(static_cast<float>(f1 * std::exp((i + 0.5) * step)),
                                           0.0f, 0.0f, alpha));
    return 1;
}

// Removes bands that overlap the one before, are inverted or are too narrow. Returns TRUE if
// nothing had to go.
BOOL CLimitPlot::ValidatePoints()
{
    BOOL none = TRUE;
    bool removed = true;
    // DeletePoint widens neighbours and shifts later bands down one index, so the pass skips the
    // band that moves into slot i. Repeating until a pass removes nothing checks that band and the
    // changed edges.
    while (removed) {
        removed = false;
        float previousUpper = 0.0f;
        for (int i = 0; i < GetPointCount(); ++i) {
            const CLimitPoint* band = m_points[static_cast<std::size_t>(i)];
            const float lower = band->GetLowerX();
            const float upper = band->GetUpperX();
            // Edges are recomputed from centre and alpha, so two bands sharing an edge can differ
            // by rounding; overlaps of up to 1 x unit are therefore accepted.
            if (previousUpper - lower > 1.0f || !(upper > lower) ||
                band->GetAlpha() < static_cast<float>(narrowestAlphaExact)) {
                DeletePoint(i);
                removed = true;
                none = FALSE;
            } else {
                previousUpper = upper;
            }
        }
    }
    return none;
}

// Frees the band and marks the curve stale. Pointers to the band become invalid and later indices
// drop by one.
int CLimitPlot::DeletePoint(int index)
{
    CLimitPoint* band = GetPoint(index);
    if (band == nullptr)
        return 0;
    const int n = GetPointCount();
    // For an interior band both neighbours exist. Removing 200..400 from 100..200, 200..400,
    // 400..800 makes the others meet at about 282.8. Removing an end band just shortens the
    // covered span.
    if (n > 2 && index > 0 && index < n - 1) {
        // The neighbours close the gap at the deleted band's centre.
        Neighbour(index, -1)->SetUpperX(band->GetX());
        Neighbour(index, 1)->SetLowerX(band->GetX());
    }
    delete band;
    m_points.erase(m_points.begin() + index);
    m_bRecalcNeeded = TRUE;
    return 1;
}

void CLimitPlot::OnMappingChange(CChartCtrl* chart)
{
    const bool logX = (chart->GetMapping() & CHM_LOGX) != 0;
    // Switches the scale bit alone, so the rest of the type, which Covers uses to choose its
    // limits, is preserved.
    for (CLimitPoint* band : m_points)
        band->SetType(logX ? band->GetType() & ~CLimitPoint::linearScale
                           : band->GetType() | CLimitPoint::linearScale);
    m_bRecalcNeeded = TRUE;
}

// Resamples the limits into m_curve, one row per pixel column. Without a chart there is no pixel
// mapping, so the work is put off by setting the flag.
int CLimitPlot::Recalc(CChartCtrl* chart)
{
    if (chart == nullptr) {
        m_bRecalcNeeded = TRUE;
        return 0;
    }
    m_bRecalcNeeded = FALSE;
    // One value per pixel column of the chart's drawing rectangle: a zig-zag between the two
    // limits that gives the chart data the plot's extent.
    const CRect rc = chart->GetDrawRect();
    // An inverted or empty rectangle counts as zero width, which leaves an empty cube.
    const int w = std::max<LONG>(rc.Width(), 0);
    CFloatDataCube& cube = *m_curve;
    float first = 0.0f;
    float last = 0.0f;
    float step = 0.0f;
    // The range has to be read before the row count changes, so that its end values can be applied
    // again to the new rows.
    const bool ranged = cube.GetRange(0, first, last, step);
    cube.m_nSize[CDataCube::DIM_ROWS] = w;
    cube.m_nSize[CDataCube::DIM_COLUMNS] = w > 0 ? 2 : 0;
    cube.m_nSize[CDataCube::DIM_FACES] = w > 0 ? 1 : 0;
    cube.m_array.SetSize(2 * w);
    // The range spreads over the new row count.
    if (ranged)
        cube.SetRange(0, first, last);
    for (int i = 0; i < w; ++i) {
        const float x = chart->LPtoXDP(rc.left + i);
        // The array holds w y values followed by w x values. Even columns take the lower limit and
        // odd ones the upper, so with w = 4 the y part is min, max, min, max.
        cube.m_array[w + i] = x;
        cube.m_array[i] = (i % 2 == 0) ? GetYMin(x) : GetYMax(x);
    }
    return 1;
}

// Samples the limit at each pixel column and returns the smallest squared distance, not its root.
// An empty drawing rectangle yields 0x7FFFFFFF, the same value as the cap in SquaredDistance.
long CLimitPlot::DistanceTo(CPoint point, const CChartCtrl* chart, bool upper) const
{
    const CRect rc = chart->GetDrawRect();
    long best = 0x7FFFFFFF;
    for (int p = rc.left; p < rc.right; ++p) {
        const float x = chart->LPtoXDP(p);
        const int y = chart->YDPtoLP(upper ? GetYMax(x) : GetYMin(x));
        const long d = SquaredDistance(p - point.x, y - point.y);
        if (d < best)
            best = d;
    }
    return best;
}

long CLimitPlot::GetDistanceMax(CPoint point, const CChartCtrl* chart) const
{
    return DistanceTo(point, chart, true);
}

long CLimitPlot::GetDistanceMin(CPoint point, const CChartCtrl* chart) const
{
    return DistanceTo(point, chart, false);
}

long CLimitPlot::GetDistance(CPoint point, int, CChartCtrl* chart) const
{
    return std::min(GetDistanceMax(point, chart), GetDistanceMin(point, chart));
}

// Tests a box around the line with a margin of 5 pixels. This is accurate enough because HitTest
// passes horizontal and vertical lines; a slanted one would match across its whole bounding box.
bool CLimitPlot::HitLine(const CPoint& point, int x1, int y1, int x2, int y2)
{
    const CRect rc(std::min(x1, x2) - 5, std::min(y1, y2) - 5, std::max(x1, x2) + 5,
                   std::max(y1, y2) + 5);
    return rc.PtInRect(point);
}

// Returns 4 and fills in band and kind on a hit, otherwise -1. A depth below 1 returns before hit
// is touched, while a real miss sets its point to -1.
long CLimitPlot::HitTest(CChartHP& hit, CPoint point, const CChartCtrl* chart, HitTestDepth depth)
{
    if (depth < 1)
        return -1;
    // The bits are the style flags a handle needs, combined for corners: 0x50000 is 0x10000 for
    // the upper line plus 0x40000 for the lower-x edge. With neither edge flag set the handle sits
    // at the band's centre.
    struct Handle
    {
        WORD kind;
        DWORD bits;
        bool lowerEdge, upperEdge, upperLine;
    };
    // Handles (corners need both their line's and their edge's bit) win over lines; the first
    // line hit stands while later bands are still tried for handles.
    static constexpr Handle handles[] = {
        {6, 0x10000, false, false, true},  {7, 0x20000, false, false, false},
        {10, 0x50000, true, false, true},  {11, 0x90000, false, true, true},
        {12, 0x60000, true, false, false}, {13, 0xA0000, false, true, false},
    };
    int lineBand = -1;
    WORD lineKind = 0;
    for (int i = 0; i < GetPointCount(); ++i) {
        const CLimitPoint* band = m_points[static_cast<std::size_t>(i)];
        const float centre = band->GetX();
        const int yT = chart->YDPtoLP(GetYMax(centre));
        const int yB = chart->YDPtoLP(GetYMin(centre));
        const int xl = chart->XDPtoLP(band->GetLowerX());
        const int xc = chart->XDPtoLP(centre);
        const int xu = chart->XDPtoLP(band->GetUpperX());
        for (const Handle& h : handles) {
            if (!TestStyleBits(h.bits, TRUE))
                continue;
            const int x = h.lowerEdge ? xl : h.upperEdge ? xu : xc;
            const int y = h.upperLine ? yT : yB;
            if (std::abs(point.x - x) <= 5 && std::abs(point.y - y) <= 5) {
                hit.m_nPoint = i;
                hit.m_wSubKind = h.kind;
                return 4;
            }
        }
        // Once a line has matched, later bands are searched for handles alone, so a handle of band
        // 2 still beats a line of band 1.
        if (lineBand >= 0)
            continue;
        // The order decides near a corner without an active handle: upper line, lower line,
        // lower-x edge, then upper-x edge.
        if (TestStyleBits(0x10000, TRUE) && HitLine(point, xl, yT, xu, yT))
            lineKind = 1;
        else if (TestStyleBits(0x20000, TRUE) && HitLine(point, xl, yB, xu, yB))
            lineKind = 2;
        else if (TestStyleBits(0x40000, TRUE) && HitLine(point, xl, yT, xl, yB))
            lineKind = 3;
        else if (TestStyleBits(0x80000, TRUE) && HitLine(point, xu, yT, xu, yB))
            lineKind = 4;
        if (lineKind != 0)
            lineBand = i;
    }
    if (lineBand < 0) {
        hit.m_nPoint = -1;
        return -1;
    }
    hit.m_nPoint = lineBand;
    hit.m_wSubKind = lineKind;
    return 4;
}

UINT CLimitPlot::SetMouseCursor(const CChartHP& hit)
{
    const UINT k = hit.m_wSubKind;
    // Corner kinds are left out here although they count as upper or lower, so that they reach the
    // corner case further down.
    if (IsUpperKind(k) && k != 10 && k != 11)
        return TestStyleBits(PlotStyle::limitVerticalEdit, FALSE) ? IDC_CHART_SIZENS : 0;
    if (IsLowerKind(k) && k != 12 && k != 13)
        return TestStyleBits(PlotStyle::limitVerticalEdit, FALSE) ? IDC_CHART_SIZENS : 0;
    if (k == 3 || k == 4)
        return TestStyleBits(PlotStyle::limitFrequencyEdit, FALSE) ? IDC_CHART_SIZEWE : 0;
    if (k >= 10 && k <= 13)
        return TestStyleBits(PlotStyle::limitAnyEdit, FALSE) ? 0 : IDC_CHART_SIZEALL;
    return 0;
}

CString CLimitPlot::ToolText() const
{
    CString text;
    const CLimitPoint* band = GetPoint(m_hit.m_nPoint);
    // The text stays empty without a hit band or without both unit strings.
    if (band == nullptr || m_strXUnits.IsEmpty() || m_strYUnits.IsEmpty() ||
        !(band->GetAlpha() > FLT_EPSILON))
        return text;
    const double lower = band->GetLowerX();
    const double upper = band->GetUpperX();
    const double lowAbs = m_fPlotYMin + band->GetYMin();
    const double highAbs = m_fPlotYMax + band->GetYMax();
    // Below 100 the x values keep one decimal; from 100 up they are shown as whole numbers.
    const bool small = band->GetX() < 100.0f;
    if (TestStyleBits(PlotStyle::limitVerticalEdit, FALSE) &&
        TestStyleBits(PlotStyle::limitFrequencyEdit, FALSE)) {
        if (small)
            text.Format("%3.1f/%3.1f%s,%3.1f/%3.1f%s", lower, upper, m_strXUnits.GetString(),
                        lowAbs, highAbs, m_strYUnits.GetString());
        else
            text.Format("%5.0f/%5.0f%s,%3.1f/%3.1f%s", lower, upper, m_strXUnits.GetString(),
                        lowAbs, highAbs, m_strYUnits.GetString());
    } else if (TestStyleBits(PlotStyle::limitFrequencyEdit, FALSE)) {
        if (small)
            text.Format("%3.1f/%3.1f%s", lower, upper, m_strXUnits.GetString());
        else
            text.Format("%5.0f/%5.0f%s", lower, upper, m_strXUnits.GetString());
    }
    // The %5.0f format pads short numbers with blanks, so 500 would otherwise start the text with
    // two spaces.
    text.TrimLeft();
    return text;
}

// Uses the band's own offsets instead of GetYMax(x), so the result does not depend on whether
// Covers accepts the band. The added 1 takes in the last pixel column and row.
CRect CLimitPlot::ScreenRect(const CLimitPoint* band, const CChartCtrl* chart) const
{
    return CRect(chart->XDPtoLP(band->GetLowerX()), chart->YDPtoLP(m_fPlotYMax + band->GetYMax()),
                 chart->XDPtoLP(band->GetUpperX()) + 1,
                 chart->YDPtoLP(m_fPlotYMin + band->GetYMin()) + 1);
}

void CLimitPlot::OnDraw(CChartPaintTarget* dc, CChartCtrl* chart)
{
    if (IsVisible())
        DrawExtents(dc, chart);
}

// Draws both limits as stepped lines that start and end on the zero line, with dashed dividers
// between bands and square handles if vertical editing is on.
void CLimitPlot::DrawExtents(CChartPaintTarget* dc, CChartCtrl* chart)
{
    // The dashed pen is cached and rebuilt when it has no handle yet or the plot colour has
    // changed.
    if (!m_penExtents.GetSafeHandle() || m_crExtents != GetColor()) {
        m_penExtents.DeleteObject();
        m_penExtents.m_bValid = true;
        m_penExtents.m_nStyle = PS_DASH;
        m_penExtents.m_color = GetColor();
        m_crExtents = GetColor();
    }
    const int zero = chart->YDPtoLP(0.0f);
    std::vector<CPoint> upperLine;
    std::vector<CPoint> lowerLine;
    std::vector<CPoint> handles;
    std::vector<std::pair<CPoint, CPoint>> dividers;
    int prevX = chart->GetPlotRect().left;
    int prevUpper = zero;
    int prevLower = zero;
    const bool squares = TestStyleBits(PlotStyle::limitVerticalEdit, TRUE);
    for (int i = 0; i < GetPointCount(); ++i) {
        const CLimitPoint* band = m_points[static_cast<std::size_t>(i)];
        const float centre = band->GetX();
        const int yT = chart->YDPtoLP(GetYMax(centre));
        const int yB = chart->YDPtoLP(GetYMin(centre));
        const int xl = chart->XDPtoLP(band->GetLowerX());
        const int xc = chart->XDPtoLP(centre);
        const int xu = chart->XDPtoLP(band->GetUpperX());
        // Starting at the first band's own lower edge makes the line rise straight from zero
        // there, not run in from the left side of the plot.
        if (i == 0)
            prevX = xl;
        // Four points per band: continue at the previous level to this band's lower edge, step to
        // the new level, then run to its upper edge. A gap between bands is thus bridged at the
        // previous level.
        upperLine.insert(upperLine.end(),
                         {{prevX, prevUpper}, {xl, prevUpper}, {xl, yT}, {xu, yT}});
        lowerLine.insert(lowerLine.end(),
                         {{prevX, prevLower}, {xl, prevLower}, {xl, yB}, {xu, yB}});
        if (squares) {
            handles.emplace_back(xc, yT);
            handles.emplace_back(xc, yB);
        }
        // The last band gets no divider, because the closing points below draw its right side.
        if (i + 1 < GetPointCount())
            dividers.emplace_back(CPoint(xu, yT), CPoint(xu, yB));
        prevX = xu;
        prevUpper = yT;
        prevLower = yB;
    }
    if (upperLine.empty())
        return;
    upperLine.emplace_back(prevX, zero);
    lowerLine.emplace_back(prevX, zero);

    // While a drag runs the extents invert, so that drawing them twice removes them.
    const int oldMode = dc->SetROP2(m_nDragDrawing ? R2_NOTXORPEN : R2_COPYPEN);
    dc->SelectPen(m_penExtents);
    for (const auto& [top, bottom] : dividers) {
        const CPoint line[] = {top, bottom};
        dc->Polyline(line, 2);
    }
    dc->SelectPen(GetNormalPen());
    dc->Polyline(upperLine.data(), static_cast<int>(upperLine.size()));
    dc->Polyline(lowerLine.data(), static_cast<int>(lowerLine.size()));
    for (const CPoint& p : handles)
        DrawSquareOutline(dc, p.x, p.y, 3);
    // The mode belongs to the paint target, so it is put back; otherwise later drawing on the same
    // target would also invert during a drag.
    dc->SetROP2(oldMode);
}

void CLimitPlot::OnDrawBackground(CChartPaintTarget* dc, CChartCtrl* chart, int force)
{
    CPlot::OnDrawBackground(dc, chart, force);
    DrawHatch(dc, chart);
}

void CLimitPlot::DrawHatch(CChartPaintTarget* dc, CChartCtrl* chart)
{
    const int count = GetPointCount();
    for (int i = 0; i < count; ++i) {
        const CLimitPoint* band = m_points[static_cast<std::size_t>(i)];
        CRect rc(chart->XDPtoLP(band->GetLowerX()), chart->YDPtoLP(GetYMax(band->GetX())),
                 chart->XDPtoLP(band->GetUpperX()), chart->YDPtoLP(GetYMin(band->GetX())) + 1);
        // Shrinking by a pixel on each side keeps the hatch off the limit lines; bands too thin to
        // have an interior are skipped.
        rc.DeflateRect(1, 1);
        if (!rc.IsRectEmpty())
            dc->PatBlt(rc, *chart->GetHatchBrush());
    }
}

bool CLimitPlot::IsShiftKeyDown() const
{
    // The keyboard can be queried only with a Qt application object present; without one Shift
    // counts as released.
    return QGuiApplication::instance() != nullptr &&
           (QGuiApplication::queryKeyboardModifiers() & Qt::ShiftModifier) != 0;
}

// Sets up the state OnDrag works from: part 1 or 2 for the upper or lower limit, edge 3 or 4 for
// the lower-x or upper-x edge, 0 for none. Returns 0 if the hit cannot be dragged.
int CLimitPlot::OnBeginDrag(const CChartHP& hit, CPoint, CChartCtrl* chart, CChartPaintTarget*)
{
    Recalc(chart);
    m_bLevelDrag = FALSE;
    m_nDragPart = 0;
    m_nDragEdge = 0;
    m_rcLast.SetRectEmpty();
    const UINT k = hit.m_wSubKind;
    if (!TestStyleBits(PlotStyle::limitAnyEdit, FALSE) || k == 0)
        return 0;

    // The whole level moves when the hit names no band, or when Shift is held on a centre handle.
    const bool level = (hit.m_nPoint == -1 || (IsShiftKeyDown() && (k == 6 || k == 7))) &&
                       TestStyleBits(PlotStyle::limitVerticalEdit, FALSE);
    if (level) {
        // A plot-wide level moves; every band's absolute limit stays between 0 dB and the top
        // (or the bottom) of the axes.
        m_bLevelDrag = TRUE;
        m_rcLast = chart->GetPlotRect();
        const int zero = chart->YDPtoLP(0.0f);
        const CZoomData axes = chart->GetAxes();
        if (IsUpperKind(k)) {
            m_nDragPart = 1;
            m_rcLast.bottom = zero + 3;
            // With a top of 20 and offsets of -5 and 3 the level may run from 5 to 17: at 5 the
            // first band reaches 0, at 17 the second reaches 20.
            const double top = std::min<double>(axes.m_fYMax, 20.0);
            double high = top;
            double low = 0.0;
            for (const CLimitPoint* band : m_points) {
                high = std::min(high, top - band->GetYMax());
                low = std::max(low, double(-band->GetYMax()));
            }
            m_dPlotYMaxHigh = high;
            m_dPlotYMaxLow = low;
        } else if (IsLowerKind(k)) {
            m_nDragPart = 2;
            m_rcLast.top = zero - 3;
            // Same idea below zero: with a bottom of -60 and offsets of 4 and -10 the level may
            // run from -50 to -4.
            const double bottom = std::max<double>(axes.m_fYMin, -100.0);
            double low = bottom;
            double high = 0.0;
            for (const CLimitPoint* band : m_points) {
                low = std::max(low, bottom - band->GetYMin());
                high = std::min(high, double(-band->GetYMin()));
            }
            m_dPlotYMinLow = low;
            m_dPlotYMinHigh = high;
        }
    } else {
        const CLimitPoint* band = GetPoint(hit.m_nPoint);
        if (band == nullptr)
            return 0;
        m_rcLast = ScreenRect(band, chart);
        if (IsUpperKind(k)) {
            m_nDragPart = 1;
            // Moving just a limit line changes little, so the remembered area shrinks to a
            // one-pixel strip at that line; OnDrag adds a margin.
            m_rcLast.bottom = m_rcLast.top + 1;
        } else if (IsLowerKind(k)) {
            m_nDragPart = 2;
            m_rcLast.top = m_rcLast.bottom - 1;
        }
        if (TestStyleBits(PlotStyle::limitFrequencyEdit, FALSE)) {
            if (IsLowerEdgeKind(k)) {
                m_nDragEdge = 3;
                // The neighbour shares the dragged edge and changes with it, so its area must be
                // repainted too.
                if (const CLimitPoint* prev = Neighbour(hit.m_nPoint, -1))
                    m_rcLast.UnionRect(m_rcLast, ScreenRect(prev, chart));
            } else if (IsUpperEdgeKind(k)) {
                m_nDragEdge = 4;
                if (const CLimitPoint* next = Neighbour(hit.m_nPoint, 1))
                    m_rcLast.UnionRect(m_rcLast, ScreenRect(next, chart));
            }
        }
    }
    // From here DrawExtents draws in inverting mode, until OnEndDrag clears the flag.
    m_nDragDrawing = 1;
    if (GetIndex() >= 0)
        chart->InvalidatePlot(GetIndex());
    return 1;
}

int CLimitPlot::OnDrag(const CChartHP& hit, CPoint point, CChartCtrl* chart, CChartPaintTarget*)
{
    m_bRecalcNeeded = FALSE;
    if (m_bLevelDrag) {
        float y = chart->LPtoYDP(point.y);
        // The limits were fixed in OnBeginDrag from the band offsets, which a level drag does not
        // alter, so they stay valid for its whole duration.
        if (m_nDragPart == 1) {
            if (y <= m_dPlotYMaxLow)
                y = static_cast<float>(m_dPlotYMaxLow);
            if (y >= m_dPlotYMaxHigh)
                y = static_cast<float>(m_dPlotYMaxHigh);
            m_fPlotYMax = y;
        } else if (m_nDragPart == 2) {
            if (y >= m_dPlotYMinHigh)
                y = static_cast<float>(m_dPlotYMinHigh);
            if (y <= m_dPlotYMinLow)
                y = static_cast<float>(m_dPlotYMinLow);
            m_fPlotYMin = y;
        }
        Recalc(chart);
        chart->InvalidateRect(&m_rcLast, TRUE);
        return 1;
    }

    CLimitPoint* band = GetPoint(hit.m_nPoint);
    if (band == nullptr)
        return 1;
    // The vertical change comes first so that the rectangle taken next already shows the new
    // limit. A corner kind goes on to the edge code as well.
    if (m_nDragPart == 1 || m_nDragPart == 2)
        band->Move(hit.m_wSubKind, point, this, chart);
    CRect n = ScreenRect(band, chart);
    if (m_nDragEdge == 0) {
        if (m_nDragPart == 1)
            n.bottom = n.top + 1;
        else
            n.top = n.bottom - 1;
    } else {
        // The shared edge of two adjacent bands moves together, never closer than a twelfth of
        // an octave to either band's other edge, never outside the valid range.
        float x = chart->LPtoXDP(point.x);
        if (x <= m_fValidLow)
            x = m_fValidLow;
        if (x >= m_fValidHigh)
            x = m_fValidHigh;
        // With bands 100..200 and 200..400, dragging the shared edge to 390 stops at about 377.5,
        // leaving the right band its minimum width.
        x = m_nDragEdge == 3 ? band->ValidateNewLowerX(x) : band->ValidateNewUpperX(x);
        CLimitPoint* prev = Neighbour(hit.m_nPoint, -1);
        CLimitPoint* next = Neighbour(hit.m_nPoint, 1);
        if (prev != nullptr)
            x = prev->ValidateNewUpperX(x);
        if (next != nullptr)
            x = next->ValidateNewLowerX(x);
        if (m_nDragEdge == 3) {
            // The neighbour and the band receive the same x, so no gap opens between them. At the
            // outer ends of the plot there is no neighbour and the band changes alone.
            if (prev != nullptr) {
                prev->SetUpperX(x);
                n.UnionRect(n, ScreenRect(prev, chart));
            }
            band->SetLowerX(x);
        } else {
            if (next != nullptr) {
                next->SetLowerX(x);
                n.UnionRect(n, ScreenRect(next, chart));
            }
            band->SetUpperX(x);
        }
    }
    Recalc(chart);
    int normal = 0;
    int selected = 0;
    GetLineWidths(normal, selected);
    const int m = std::max(normal, selected);
    CRect dirty;
    // Old and new positions are both repainted, widened by the thicker pen plus 2 pixels, so no
    // remains of the previous outline stay behind.
    dirty.UnionRect(m_rcLast, n);
    dirty.InflateRect(m + 2, m + 2);
    chart->InvalidateRect(&dirty, TRUE);
    m_rcLast = n;
    return 1;
}

int CLimitPlot::OnEndDrag(const CChartHP&, CPoint, CChartCtrl* chart, CChartPaintTarget* dc)
{
    // Cleared before DrawExtents, so the final outline is drawn in copy mode instead of inverted.
    m_nDragDrawing = 0;
    ValidatePoints();
    Recalc(chart);
    if (dc != nullptr)
        DrawExtents(dc, chart);
    if (GetIndex() >= 0)
        chart->InvalidatePlot(GetIndex());
    return 1;
}

BOOL CLimitPlot::LoadEditData(int index, CLimitEditData& data) const
{
    const CLimitPoint* band = GetPoint(index);
    if (band == nullptr)
        return FALSE;
    data.m_fLower = band->GetLowerX();
    data.m_fUpper = band->GetUpperX();
    // The editor works with the absolute limits, sign reversed: a lower level of -6 with offset 2
    // is shown as 4, an upper level of 20 with offset -15 as -5.
    data.m_fBoost = -(m_fPlotYMin + band->GetYMin());
    data.m_fCut = -(m_fPlotYMax + band->GetYMax());
    data.m_strXUnits = m_strXUnits;
    data.m_strYUnits = m_strYUnits;
    if (band->IsLogScale()) {
        data.m_fBoostLow = 0.0f;
        data.m_fBoostHigh = 20.0f;
        data.m_fCutLow = -100.0f;
        data.m_fCutHigh = 0.0f;
        data.m_fFreqLow = m_fValidLow;
        data.m_fFreqHigh = m_fValidHigh;
    } else {
        data.m_fBoostLow = data.m_fBoostHigh = 0.0f;
        data.m_fCutLow = data.m_fCutHigh = 0.0f;
        data.m_fFreqLow = 0.0f;
        data.m_fFreqHigh = FLT_MAX;
    }
    return TRUE;
}

void CLimitPlot::ApplyEditData(int index, const CLimitEditData& data)
{
    CLimitPoint* band = GetPoint(index);
    if (band == nullptr)
        return;
    // Reverses LoadEditData: an entry of 4 with a level of -6 gives back the offset 2.
    band->SetYMin(-data.m_fBoost - m_fPlotYMin);
    band->SetYMax(-data.m_fCut - m_fPlotYMax);

    // Negative and NaN input both become 0.
    float newLower = data.m_fLower > 0.0f ? data.m_fLower : 0.0f;
    if (CLimitPoint* prev = Neighbour(index, -1)) {
        // The neighbour may push the value up to keep its own minimum width, and the band then
        // takes that adjusted value, so both agree on the edge.
        newLower = prev->ValidateNewUpperX(newLower);
        prev->SetUpperX(newLower);
    }
    band->SetLowerX(newLower);

    float newUpper = std::min(data.m_fUpper, m_fValidHigh);
    if (CLimitPoint* next = Neighbour(index, 1)) {
        newUpper = next->ValidateNewLowerX(newUpper);
        next->SetLowerX(newUpper);
    }
    band->SetUpperX(newUpper);

    m_bRecalcNeeded = TRUE;
    ValidatePoints();
    if (CChartData* data_ = GetParentData())
        data_->UpdateAllViews();
}

int CLimitPlot::RunEditDialog(CLimitEditData& data)
{
    const auto& edit = GetPlotEditors().m_editLimit;
    // If no editor is installed the answer is IDCANCEL, and EditPoint leaves the band as it is.
    return edit ? edit(data) : IDCANCEL;
}

int CLimitPlot::EditPoint(int index, CChartCtrl*)
{
    // The dialog works on a copy, so cancelling needs no undo; the band changes only after IDOK.
    CLimitEditData data;
    if (!LoadEditData(index, data))
        return 0;
    if (RunEditDialog(data) != IDOK)
        return 0;
    ApplyEditData(index, data);
    return 1;
}

void CLimitPlot::Serialize(CArchive& ar)
{
    CPlot::Serialize(ar);
    if (ar.IsStoring()) {
        ar << m_fPlotYMax << m_fPlotYMin;
    } else {
        ar >> m_fPlotYMax >> m_fPlotYMin;
        m_bRecalcNeeded = TRUE;
    }
    // The number of bands is not stored. Loading fills the bands already in the plot, in order, so
    // it must hold as many as when it was saved.
    for (CLimitPoint* band : m_points)
        band->Serialize(ar);
}
