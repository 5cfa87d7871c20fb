// Axis ticks and limits of the chart.
#include "tesk/ChartCtrl.h"

#include <cmath>
#include <cstdio>
#include <exception>

namespace {
// Lower bound for the tick spacings in RecalcLinearLabels, so that no division by a spacing can
// meet zero.
constexpr double epsilon = 2.220446049250313e-16;
// The next double above 1. Multiplying a positive limit by it gives the smallest step up, which
// separates two equal limits without moving them visibly.
constexpr double justAbove = 1.0000000000000002;
constexpr int maxLabelChars = 29;

// Right-aligns the number in a field of at least width characters, padded with blanks on the left:
// 2.5 in width 5 becomes two blanks and 2.5. The clamp keeps a negative width from turning into
// left alignment and a large one from outgrowing the buffer. CalcXLabelsWidth skips this padding
// when it measures.
CString FormatTick(double value, int width)
{
    char text[maxLabelChars + 1];
    std::snprintf(text, sizeof text, "%*g", std::clamp(width, 0, maxLabelChars), value);
    return CString(text);
}

// Cuts toward zero instead of rounding down, so 500 gives 2 and 0.05 gives -1, not -2. The
// argument must be above zero; the empty-range test in RecalcLinearLabels sees to that before its
// calls.
int TruncLog10(double v)
{
    return static_cast<int>(std::trunc(std::log10(v)));
}
} // namespace

// Bit 2 of flags marks a tick that carries text; a tick with flag 1 keeps an empty string. The
// text shows the value divided by the axis scale, so m_dLabelScale has to be set before the first
// label is added: 2000000 at a scale of 100000 reads 20. m_fValue keeps the undivided value.
void CChartCtrl::AddLabel(CHART_DATA_ENUM_LXYZ axis, float value, int width, UINT flags)
{
    auto label = std::make_unique<CChartLabelInfo>();
    label->m_fValue = value;
    label->m_nFlags = flags;
    if ((flags & 2) != 0)
        label->m_strLabel = FormatTick(value / m_dLabelScale[axis], width);
    m_arrLabels[axis].push_back(std::move(label));
}

// Takes the text as it is, whatever the flags say, and leaves the axis scale out of it.
void CChartCtrl::AddLabel(CHART_DATA_ENUM_LXYZ axis, float value, const char* text, UINT flags)
{
    auto label = std::make_unique<CChartLabelInfo>();
    label->m_fValue = value;
    label->m_nFlags = flags;
    label->m_strLabel = text;
    m_arrLabels[axis].push_back(std::move(label));
}

void CChartCtrl::InsertLabelAt(CHART_DATA_ENUM_LXYZ axis, int index, float value, int width,
                               UINT flags)
{
    auto label = std::make_unique<CChartLabelInfo>();
    label->m_fValue = value;
    label->m_nFlags = flags;
    if ((flags & 2) != 0)
        label->m_strLabel = FormatTick(value, width);
    auto& list = m_arrLabels[axis];
    // A negative index inserts at the front and one past the end appends, so the iterator stays
    // within the list.
    list.insert(list.begin() + std::clamp<std::ptrdiff_t>(index, 0, std::ssize(list)),
                std::move(label));
}

void CChartCtrl::InsertLabelAt(CHART_DATA_ENUM_LXYZ axis, int index, float value, const char* text,
                               UINT flags)
{
    auto label = std::make_unique<CChartLabelInfo>();
    label->m_fValue = value;
    label->m_nFlags = flags;
    label->m_strLabel = text;
    auto& list = m_arrLabels[axis];
    list.insert(list.begin() + std::clamp<std::ptrdiff_t>(index, 0, std::ssize(list)),
                std::move(label));
}

void CChartCtrl::RemoveLabelAt(CHART_DATA_ENUM_LXYZ axis, int index)
{
    auto& list = m_arrLabels[axis];
    // An index outside the list is ignored.
    if (index >= 0 && index < std::ssize(list))
        list.erase(list.begin() + index);
}

BOOL CChartCtrl::SetAxes(CZoomData z)
{
    return SetAxes(z.m_fXMin, z.m_fXMax, z.m_fYMin, z.m_fYMax, z.m_fZMin, z.m_fZMax);
}

BOOL CChartCtrl::SetAxes(float xMin, float xMax, float y1Min, float y1Max, float, float)
{
    // Automatic scaling refuses fixed limits, because RecalcLabels would replace them with the
    // data bounds. The negated comparisons turn away equal and reversed limits and also NaN, which
    // fails every ordering test. The two Z arguments are not used and Z is stored as 0..0.
    if (TestStyleBits(CHS_AUTOSCALE, TRUE) || !(xMin < xMax) || !(y1Min < y1Max))
        return FALSE;
    m_axes = CZoomData{xMin, xMax, y1Min, y1Max, 0.0f, 0.0f};
    m_view = m_axes;
    m_bAxesValid = TRUE;
    // Has to be set before RecalcLabels, whose tick passes then read m_axes and may rewrite
    // m_view.
    m_bLabelsDirty = TRUE;
    RecalcViewport();
    RecalcLabels();
    return TRUE;
}

void CChartCtrl::RecalcXLabels()
{
    if (m_bLinear[LXYZ_X])
        RecalcLinearLabels(LXYZ_X);
    else
        RecalcLogLabels(LXYZ_X);
}

void CChartCtrl::RecalcYLabels()
{
    if (m_bLinear[LXYZ_Y])
        RecalcLinearLabels(LXYZ_Y);
    else
        RecalcLogLabels(LXYZ_Y);
}

void CChartCtrl::RecalcZLabels()
{
    if (m_bLinear[LXYZ_Z])
        RecalcLinearLabels(LXYZ_Z);
    else
        RecalcLogLabels(LXYZ_Z);
}

// Picks the limits first: data bounds under automatic scaling, otherwise the limits SetAxes
// stored. Without either, the lists are emptied and the call ends. The ticks are then built from
// scratch, so labels added by hand do not survive.
void CChartCtrl::RecalcLabels()
{
    if (TestStyleBits(CHS_AUTOSCALE, TRUE) && m_pData != nullptr && m_pData->HasXValues() &&
        m_pData->HasYValues()) {
        m_axes = CZoomData{m_pData->GetLowerXBound(), m_pData->GetUpperXBound(),
                           m_pData->GetLowerYBound(), m_pData->GetUpperYBound(),
                           m_pData->GetLowerZBound(), m_pData->GetUpperZBound()};
        m_bAxesValid = TRUE;
    } else if (TestStyleBits(CHS_AUTOSCALE, TRUE) || !m_bAxesValid) {
        for (auto& labels : m_arrLabels)
            labels.clear();
        m_bLabelsDirty = FALSE; // nothing to label until data or limits come
        return;
    }
    try {
        for (auto& labels : m_arrLabels)
            labels.clear();
        // Dirty labels mean new data, limits or mapping, so the view returns to the full range.
        // Otherwise a zoomed view stays and gets its own ticks.
        if (m_bLabelsDirty)
            m_view = m_axes;
        RecalcXLabels();
        RecalcYLabels();
        // Runs after the tick passes because they may move the ends of m_view, and the pixel
        // mapping must match the final ends.
        RecalcViewport();
        m_bLabelsDirty = FALSE;
    } catch (const std::exception&) {
        // Back to the full view and its ticks.
        m_view = m_axes;
        // The view now equals the full limits, so the second attempt starts from the same range
        // whether or not the dirty flag is still set.
        RecalcViewport();
        m_bCanZoomOut = FALSE;
        m_bCanZoomIn = TRUE;
        Invalidate(TRUE);
        // The failed attempt may have left some labels behind; without this they would appear
        // twice.
        for (auto& labels : m_arrLabels)
            labels.clear();
        RecalcXLabels();
        RecalcYLabels();
        RecalcViewport();
        m_bLabelsDirty = FALSE;
    }
}

// Chooses a major and a minor spacing from the power of ten of the range, then emits ticks as
// whole multiples of the minor one. Fixed limits 0..4 give e = 0, major 0.5 and minor 0.1, hence
// 41 ticks with text on every fifth.
void CChartCtrl::RecalcLinearLabels(CHART_DATA_ENUM_LXYZ axis)
{
    m_dLabelScale[axis] = 1.0;
    CZoomData& limits = m_bLabelsDirty ? m_axes : m_view;
    const double lo = AxisMin(limits, axis);
    double hi = AxisMax(limits, axis);
    // Equal positive limits are pushed apart by the smallest step. If both are 0 the product is 0
    // too, and the empty-range branch below takes over.
    if (hi < lo * justAbove)
        hi = lo * justAbove;
    const double range = hi - lo;

    const double m = std::max(std::fabs(lo), std::fabs(hi));
    if (!(range > 0.0) || !std::isfinite(range) || m == 0.0) {
        // No exponent exists for an empty range: the two ends, as wide as the value needs.
        AddLabel(axis, static_cast<float>(lo), 1, 2);
        AddLabel(axis, static_cast<float>(hi), 1, 2);
        AxisMin(m_view, axis) = static_cast<float>(lo);
        AxisMax(m_view, axis) = static_cast<float>(hi);
        return;
    }
    const int e = TruncLog10(range);
    // Digits needed for the range: 500 has e = 2 and gets 3, 0.05 has e = -1 and gets 2.
    int digits = e >= 0 ? e + 1 : 1 - e;
    int k = TruncLog10(m) - 1;
    // Moderate magnitudes are shown unscaled. For 0..2000000, k is 5 and stays, so the labels are
    // divided by 100000 and the field shrinks from 7 to 2 characters.
    if (k >= -1 && k <= 4 && e >= -2 && e <= 5)
        k = 0;
    digits -= std::abs(k);
    m_dLabelScale[axis] = std::pow(10.0, k);

    // A range below one percent of the magnitude, such as 1000..1005, gets its two ends as labels
    // and no ticks between.
    if (std::fabs(range) / m < 0.01) {
        AddLabel(axis, static_cast<float>(lo), digits, 2);
        AddLabel(axis, static_cast<float>(hi), digits, 2);
        AxisMin(m_view, axis) = static_cast<float>(lo);
        AxisMax(m_view, axis) = static_cast<float>(hi);
        return;
    }

    const double step = std::max(std::pow(10.0, e - 1), epsilon);
    double major = 10.0 * step;
    double minor = step;
    for (int i = 0; i < 100; ++i) {
        // Each second pass refines the minor spacing as well, so it stays finer than a shrinking
        // major one. A range of 0.07 starts at major 0.1 and minor 0.01 and ends at 0.01 and
        // 0.001.
        if (i % 2 == 1)
            minor *= 0.1;
        const double r = std::fabs(range / major);
        if (r <= 2.0) {
            major *= 0.2;
            if (std::fabs(range / major) > 5.0)
                break;
            major *= 0.5;
        } else if (r > 5.0) {
            break;
        } else {
            major *= 0.5;
            if (std::fabs(range / major) > 2.0)
                break;
            major *= 0.2;
        }
    }
    minor = std::max(minor, epsilon);
    major = std::max(major, 10.0 * epsilon);
    // Only a tick within half a spacing of 0 is taken for 0: finer spacings than a tenth of
    // the range's power of ten would otherwise fold several ticks onto 0.
    const double zeroLimit = std::min(0.5 * std::pow(10.0, e - 1), 0.5 * minor);
    // An automatic axis ends at the ticks at or outside the data, so that no data is cut off;
    // a value axis keeps at least half a tick spacing between its data and its ends, so that
    // no curve lies on the frame. Fixed limits are labelled inside.
    const bool outward = m_bLabelsDirty && TestStyleBits(CHS_AUTOSCALE, TRUE);
    double j0 = std::ceil(lo / minor);
    double j1 = std::floor(hi / minor);
    if (outward) {
        j0 = std::floor(lo / minor);
        j1 = std::ceil(hi / minor);
        // Data 0..4 on a value axis has its ends exactly on ticks 0 and 40, so both move out by
        // one and the view becomes -0.1..4.1.
        if (axis != LXYZ_X && lo - j0 * minor < 0.5 * minor)
            j0 -= 1.0;
        if (axis != LXYZ_X && j1 * minor - hi < 0.5 * minor)
            j1 += 1.0;
    } else {
        // A limit that lies on a tick up to rounding keeps that tick.
        const double slack = 1e-9;
        if ((j0 - 1.0) * minor >= lo - slack * minor)
            j0 -= 1.0;
        if ((j1 + 1.0) * minor <= hi + slack * minor)
            j1 += 1.0;
    }
    const double first = j0 * minor;
    const double last = j1 * minor;
    const long long ratio = std::max(1LL, static_cast<long long>(major / minor + 0.5));

    // Each tick is its own multiple of the spacing: adding the spacing up drifts, and the drift
    // loses the end tick (0..4 in steps of 0.1 would stop at 3.9).
    const long long count = static_cast<long long>(j1 - j0);
    // Starts the counter in phase with the multiples of the major spacing. With j0 = -1 and a
    // ratio of 5 it begins at -1, and the next tick, at 0, is a major one; the zero test holds for
    // negative remainders too.
    long long c = static_cast<long long>(j0) % ratio;
    // The tick count is bounded by the refinement: about 10 majors of at most 100 minors each.
    for (long long j = 0; j <= count; ++j, ++c) {
        const double v = (j0 + static_cast<double>(j)) * minor;
        const float value = std::fabs(v) < zeroLimit ? 0.0f : static_cast<float>(v);
        AddLabel(axis, value, digits, c % ratio == 0 ? 2 : 1);
    }

    // A zoomed view keeps the limits the user chose; they change here just when the full range was
    // being labelled.
    if (m_bLabelsDirty) {
        if (TestStyleBits(CHS_AUTOSCALE, TRUE)) {
            AxisMin(m_view, axis) = static_cast<float>(first);
            AxisMax(m_view, axis) = static_cast<float>(last);
        } else {
            AxisMin(m_view, axis) = static_cast<float>(lo);
            AxisMax(m_view, axis) = static_cast<float>(hi);
        }
    }
}

// Walks through the decades in steps of one leading digit. For 5..2000 it starts at 1, the power
// of ten at or below the lower limit, emits 5, 6 and so on to 10, then 20, 30 up to 2000.
void CChartCtrl::RecalcLogLabels(CHART_DATA_ENUM_LXYZ axis)
{
    m_dLabelScale[axis] = 1.0;
    CZoomData& limits = m_bLabelsDirty ? m_axes : m_view;
    const double lo = AxisMin(limits, axis);
    double hi = AxisMax(limits, axis);
    if (!(lo > 0.0) || !(hi > 0.0) || std::log10(hi) - std::log10(lo) <= 1.0) {
        // Within a decade, or limits a logarithm cannot take: linear ticks.
        RecalcLinearLabels(axis);
        return;
    }
    hi = std::max(hi, lo * justAbove);
    const int width = 1 + static_cast<int>(std::trunc(std::fabs(std::log10(hi - lo))));
    if (std::fabs(hi - lo) / std::max(std::fabs(hi), std::fabs(lo)) < 0.01) {
        AddLabel(axis, static_cast<float>(lo), width, 2);
        AddLabel(axis, static_cast<float>(hi), width, 2);
        AxisMin(m_view, axis) = static_cast<float>(lo);
        AxisMax(m_view, axis) = static_cast<float>(hi);
        return;
    }
    const int e = static_cast<int>(std::floor(std::log10(lo)));
    double step = std::pow(10.0, e);
    // Up to a difference of 100, text goes to the powers of ten; above that also to the fives,
    // such as 50 and 500. The first and last ticks in range get text in either case.
    const int n = std::log10(hi - lo) <= 2.0 ? 10 : 5;

    double v = step;
    double previous = v;
    double lowerEdge = v;
    bool first = true;
    int i = 0;
    while (v <= hi) {
        ++i;
        const double nextStep = i == 10 ? step * 10.0 : step;
        if (v >= lo) {
            const bool major = i % n == 0 || first || v + nextStep > hi;
            if (first) {
                // The last tick below the data becomes the lower end of an automatic axis: 4 for
                // data from 5. If the data starts on the first tick, that tick itself is the end.
                lowerEdge = previous;
                first = false;
            }
            AddLabel(axis, static_cast<float>(v), width, major ? 2 : 1);
        }
        previous = v;
        if (i == 10) {
            step = nextStep;
            // A power of ten is both the tenth tick of its decade and the first of the next, so
            // counting resumes at 1 and 20 becomes tick 2.
            i = 1;
        }
        v += step;
    }
    if (m_bLabelsDirty) {
        if (TestStyleBits(CHS_AUTOSCALE, TRUE)) {
            AxisMin(m_view, axis) = static_cast<float>(lowerEdge);
            // The loop leaves v on the first tick past the data, 3000 for data up to 2000.
            AxisMax(m_view, axis) = static_cast<float>(v);
        } else {
            AxisMin(m_view, axis) = static_cast<float>(lo);
            AxisMax(m_view, axis) = static_cast<float>(hi);
        }
    }
}
