// The layout pass: strips cut off the drawing rectangle in a fixed order, in device pixels of
// the target in use, so the screen and a printed page are laid out by the same code.
#include "tesk/ChartCtrl.h"

// Divides the drawing rectangle into strips for legend, title and axes and leaves the rest as the
// plot area. RecalcLayout clears the old rectangles, measures the labels and passes one shrinking
// rectangle through the Subtract methods; each stores its own strip and hands back what remains.
// The order of the cuts decides which strip lies outermost, and a label width must be measured
// before the strip that uses it is cut. The tick lists therefore have to be current beforehand.
// The grid frame, the info rectangles and the pixel bounds tables are derived from the finished
// plot area.
CRect CChartCtrl::GetDrawRect() const
{
    if (IsPrintingDC() || m_pHost == nullptr)
        return m_rcPrint;
    return m_pHost->GetClientRect();
}

// The two axes have opposite defaults: without their style bits Y1 stands on the left and Y2 on
// the right.
bool CChartCtrl::HasYAxisLeft(int a) const
{
    return a == YAXIS_Y1 ? !TestStyleBits(CHS_Y1AXISRIGHT, TRUE)
                         : TestStyleBits(CHS_Y2AXISLEFT, TRUE);
}

bool CChartCtrl::HasYAxisLabelsInside(int a) const
{
    return TestStyleBits(a == YAXIS_Y1 ? CHS_Y1LABELSINSIDE : CHS_Y2LABELSINSIDE, TRUE);
}

// Finds the widest X label and half the width of the first and last ones. A centred label on an
// end tick sticks out by that half, and the layout reserves room for it beside the plot.
void CChartCtrl::CalcXLabelsWidth()
{
    m_nXLabelsWidth = 0;
    m_nXLabelFirstHalf = m_nXLabelLastHalf = 0;
    const auto& labels = m_arrLabels[LXYZ_X];
    // Leaves all three widths at 0, so no space is reserved.
    if (labels.empty() || m_pDrawDC == nullptr)
        return;
    // The X labels are drawn centred without their field padding and measured the same way.
    const auto width = [this](const CChartLabelInfo& label) {
        const char* text = label.m_strLabel;
        while (*text == ' ')
            ++text;
        return static_cast<int>(m_pDrawDC->GetTextExtent(m_fontLabels, text).cx);
    };
    for (const auto& label : labels)
        m_nXLabelsWidth = std::max(m_nXLabelsWidth, width(*label));
    m_nXLabelFirstHalf = width(*labels.front()) / 2;
    m_nXLabelLastHalf = width(*labels.back()) / 2;
}

// Measures the text together with its padding, unlike the X labels. YAXIS_Y2 takes its labels from
// the Z list.
void CChartCtrl::CalcYLabelsWidth(YAXIS a)
{
    int widest = 0;
    if (m_pDrawDC != nullptr)
        for (const auto& label : m_arrLabels[a == YAXIS_Y1 ? LXYZ_Y : LXYZ_Z])
            widest =
                std::max<int>(widest, m_pDrawDC->GetTextExtent(m_fontLabels, label->m_strLabel).cx);
    m_nYLabelsWidth[a] = widest + 2;
}

void CChartCtrl::CalcLegendLabelsWidth()
{
    // Without data or a drawing target the previous legend width stays in force.
    if (m_pData == nullptr || m_pDrawDC == nullptr)
        return;
    int widest = 0;
    // Every title the legend shows is measured, not only the first two.
    for (int i = 0; i < m_pData->GetPlotCount(); ++i)
        widest = std::max<int>(
            widest, m_pDrawDC->GetTextExtent(m_fontLegend, m_pData->GetPlot(i)->GetTitle()).cx);
    // An entry starts one legend character in from each side and the legend is clipped one
    // pixel inside its edge: the strip holds the widest title with both.
    m_nLegendWidth = std::max(widest + 10, widest + 2 * m_sizeLegend.cx + 2);
}

BOOL CChartCtrl::RecalcLayout()
{
    // An early return further down leaves the rectangles not yet reached empty instead of stale.
    for (CRect* rc : {&m_rcChart, &m_rcTitle, &m_rcXTitle, &m_rcPlot, &m_rcXAxis, &m_rcLegend,
                      &m_rcGrid, &m_rcYAxis[0], &m_rcYAxis[1], &m_rcYTitle[0], &m_rcYTitle[1],
                      &m_rcInfo, &m_rcInfoBand, &m_rcInfoLeft})
        rc->SetRectEmpty();
    m_nXLabelsWidth = 0;
    m_nYLabelsWidth[0] = m_nYLabelsWidth[1] = 0;
    m_nXLabelFirstHalf = m_nXLabelLastHalf = 0;
    // The tables belong to the old plot area. Until they are rebuilt at the end, the mapping falls
    // back on its formulas.
    m_bXBoundsValid = m_bYBoundsValid = FALSE;

    MeasureScope scope(*this);
    CalcXLabelsWidth();
    CalcLegendLabelsWidth();
    m_nLineWidth = IsPrintingDC() ? 2 : 1;
    CRect rc = GetDrawRect();

    // Which value axis each plot belongs to; a plot that fits neither is hidden.
    m_nDataKinds = 0;
    m_bHasShownPlots = FALSE;
    if (m_pData != nullptr) {
        bool y1 = false;
        bool y2 = false;
        for (int i = 0; i < m_pData->GetPlotCount(); ++i) {
            CPlot* plot = m_pData->GetPlot(i);
            if (!plot->IsVisible())
                continue;
            // A plot with as many Y as X values belongs to Y1, even if its Z count matches as
            // well.
            if (plot->GetYCount() == plot->GetXCount())
                y1 = true;
            else if (plot->GetZCount() == plot->GetXCount())
                y2 = true;
            else {
                // This changes the plot itself, so later passes skip it at the visibility test.
                plot->Show(FALSE);
                continue;
            }
            m_bHasShownPlots = TRUE;
        }
        m_nDataKinds = (y1 ? 1 : 0) + (y2 ? 1 : 0);
    }

    if (TestStyleBits(CHS_Y1AXIS | CHS_Y2AXIS | CHS_XAXIS | CHS_LEGEND | CHS_TITLE, FALSE))
        rc.DeflateRect(m_sizeLabels.cx, m_sizeLabels.cx);
    m_rcChart = rc;
    if (TestStyleBits(CHS_LEGEND, TRUE))
        SubtractLegendRect(rc);
    if (TestStyleBits(CHS_TITLE, TRUE))
        SubtractTitleRect(rc);
    if (TestStyleBits(CHS_XAXIS, TRUE))
        SubtractXAxisRect(rc);
    // The strips have used up the space. m_rcPlot stays empty from the reset above and the bounds
    // tables stay invalid.
    if (rc.IsRectEmpty()) {
        m_bLayoutDirty = FALSE;
        return TRUE;
    }
    if (TestStyleBits(CHS_Y1AXIS, TRUE)) {
        // The strip width is computed from this measurement, so it has to come first.
        if (DoesYaxisExist())
            CalcYLabelsWidth(YAXIS_Y1);
        SubtractYAxisRect(rc, YAXIS_Y1);
    }
    if (TestStyleBits(CHS_Y2AXIS, TRUE)) {
        if (DoesZaxisExist())
            CalcYLabelsWidth(YAXIS_Y2);
        SubtractYAxisRect(rc, YAXIS_Y2);
    }
    if (DoesXaxisExist()) {
        const bool rightAxis = (TestStyleBits(CHS_Y1AXIS, TRUE) && !HasYAxisLeft(YAXIS_Y1)) ||
                               (TestStyleBits(CHS_Y2AXIS, TRUE) && !HasYAxisLeft(YAXIS_Y2));
        const bool leftAxis = (TestStyleBits(CHS_Y1AXIS, TRUE) && HasYAxisLeft(YAXIS_Y1)) ||
                              (TestStyleBits(CHS_Y2AXIS, TRUE) && HasYAxisLeft(YAXIS_Y2));
        // On a side without a value axis nothing else makes room for the overhanging half of the
        // end label. On a side with one, SubtractYAxisRect has already done it.
        if (!rightAxis)
            rc.right -= m_nXLabelLastHalf;
        if (!leftAxis)
            rc.left += m_nXLabelFirstHalf;
    }
    m_rcPlot = rc;
    for (int a = 0; a < 2; ++a) {
        const DWORD shown = a == 0 ? CHS_Y1AXIS : CHS_Y2AXIS;
        // Labels drawn inside need no strip of their own, so the plot grows back over the axis
        // strip.
        if (TestStyleBits(shown, TRUE) && HasYAxisLabelsInside(a) && !m_rcPlot.IsRectEmpty()) {
            if (HasYAxisLeft(a))
                m_rcPlot.left = m_rcYAxis[a].left;
            else
                m_rcPlot.right = m_rcYAxis[a].right;
        }
    }
    m_rcGrid = m_rcPlot;
    m_rcGrid.InflateRect(m_nLineWidth, m_nLineWidth);
    // These strips were cut before the value axes took their share of the width and are now
    // trimmed to the final plot.
    for (CRect* strip : {&m_rcTitle, &m_rcXAxis, &m_rcXTitle}) {
        strip->left = m_rcPlot.left;
        strip->right = m_rcPlot.right;
    }
    CalcInfoRect();
    m_bLayoutDirty = FALSE;
    // Both tables hold one entry per pixel of m_rcPlot, so they are built after its last change.
    CalcXBoundsVector();
    CalcYBoundsVector();
    return TRUE;
}

// Cuts the legend over the full height and then a gap one label character wide. From 0..400 with a
// legend of 100 and a character width of 6, the legend takes 300..400 and the rest ends at 294.
void CChartCtrl::SubtractLegendRect(CRect& rc)
{
    m_rcLegend = rc;
    if (TestStyleBits(CHS_LEGENDLEFT, TRUE))
        m_rcLegend.right = std::min(rc.left + m_nLegendWidth, rc.right);
    else
        m_rcLegend.left = std::max(rc.right - m_nLegendWidth, rc.left);
    CRect rest;
    rest.SubtractRect(rc, m_rcLegend);
    // A legend as wide as the rectangle leaves nothing for the other strips.
    if (m_rcLegend == rc)
        rest.SetRectEmpty();
    rc = rest;
    if (!rc.IsRectEmpty()) {
        if (TestStyleBits(CHS_LEGENDLEFT, TRUE))
            rc.left += m_sizeLabels.cx;
        else
            rc.right -= m_sizeLabels.cx;
    }
}

void CChartCtrl::SubtractTitleRect(CRect& rc)
{
    // A quarter of the text height is added as spacing: 16 pixels give a strip of 20.
    const int h = m_sizeTitle.cy * 5 / 4;
    m_rcTitle = rc;
    if (TestStyleBits(CHS_TITLEBOTTOM, TRUE))
        m_rcTitle.top = std::max(rc.bottom - h, rc.top);
    else
        m_rcTitle.bottom = std::min(rc.top + h, rc.bottom);
    CRect rest;
    rest.SubtractRect(rc, m_rcTitle);
    if (m_rcTitle == rc)
        rest.SetRectEmpty();
    rc = rest;
}

namespace {
// rc less a strip that spans its full width or height.
void CutStrip(CRect& rc, const CRect& strip)
{
    CRect rest;
    // SubtractRect trims rc just where the strip spans it fully in one direction; a strip that
    // covers a mere corner leaves rc whole.
    rest.SubtractRect(rc, strip);
    if (strip == rc)
        rest.SetRectEmpty();
    rc = rest;
}
} // namespace

// The title is cut first and so lies outside the axis strip, at the top as well as at the bottom.
void CChartCtrl::SubtractXAxisRect(CRect& rc)
{
    const int h = m_sizeXTitle.cy * 5 / 4;
    // With a line of 1, a major tick of 5 and labels 13 high the strip is 21 pixels; without an X
    // axis to label, the line alone remains.
    const int axis = m_nLineWidth + (DoesXaxisExist() ? m_nXMajorTick + m_sizeLabels.cy + 2 : 0);
    if (TestStyleBits(CHS_XAXISTOP, TRUE)) {
        if (TestStyleBits(CHS_XTITLE, TRUE)) {
            m_rcXTitle = rc;
            m_rcXTitle.bottom = std::min(rc.top + h, rc.bottom);
            CutStrip(rc, m_rcXTitle);
        }
        m_rcXAxis = rc;
        m_rcXAxis.bottom = std::min(rc.top + axis, rc.bottom);
        CutStrip(rc, m_rcXAxis);
    } else {
        if (TestStyleBits(CHS_XTITLE, TRUE)) {
            m_rcXTitle = rc;
            m_rcXTitle.top = std::max(rc.bottom - h, rc.top);
            CutStrip(rc, m_rcXTitle);
        }
        m_rcXAxis = rc;
        m_rcXAxis.top = std::max(rc.bottom - axis, rc.top);
        CutStrip(rc, m_rcXAxis);
    }
}

// Cuts the title and then the axis strip from the side the axis stands on, and moves both inward
// if the end label of the X axis would stick out beyond them.
void CChartCtrl::SubtractYAxisRect(CRect& rc, YAXIS a)
{
    const bool left = HasYAxisLeft(a);
    auto place = [&](CRect& strip, int width) {
        strip = rc;
        if (left)
            strip.right = std::min(rc.left + width, rc.right);
        else
            strip.left = std::max(rc.right - width, rc.left);
    };

    int titleWidth = 0;
    const DWORD titleShown = a == YAXIS_Y1 ? CHS_Y1TITLE : CHS_Y2TITLE;
    const DWORD horizontal = a == YAXIS_Y1 ? CHS_Y1TITLEHORZ : CHS_Y2TITLEHORZ;
    if (TestStyleBits(titleShown, TRUE)) {
        // A horizontal title needs its length plus two characters, so 8 characters of 7 pixels
        // take 70. A vertical one needs its text height plus a quarter.
        const int width = TestStyleBits(horizontal, TRUE)
                              ? (m_strYTitle[a].GetLength() + 2) * m_sizeYTitle[a].cx
                              : m_sizeYTitle[a].cy * 5 / 4;
        place(m_rcYTitle[a], width);
        titleWidth = m_rcYTitle[a].Width();
        CutStrip(rc, m_rcYTitle[a]);
    }

    const bool hasLabels = a == YAXIS_Y1 ? DoesYaxisExist() : DoesZaxisExist();
    place(m_rcYAxis[a], m_nLineWidth + (hasLabels ? m_nYLabelsWidth[a] + m_nYMajorTick : 0));

    // What of the X label overhang on this side the two strips do not already cover.
    int& half = left ? m_nXLabelFirstHalf : m_nXLabelLastHalf;
    // With an overhang of 40, an axis strip of 25 and a title of 10, 5 pixels are still missing:
    // both strips and the edge of rc move in by 5.
    const int u = std::max(0, half - static_cast<int>(m_rcYAxis[a].Width()) - titleWidth);
    // Goes back through the reference into the member, so a second axis on the same side reckons
    // with what is left of the overhang.
    half = u;
    const int shift = left ? u : -u;
    m_rcYAxis[a].OffsetRect(shift, 0);
    if (!m_rcYTitle[a].IsRectEmpty())
        m_rcYTitle[a].OffsetRect(shift, 0);
    if (left)
        rc.left += u;
    else
        rc.right -= u;

    // Labels centred on the ticks at the plot's top and bottom reach half a text height past it.
    m_rcYAxis[a].top -= m_sizeLabels.cy / 2;
    m_rcYAxis[a].bottom += m_sizeLabels.cy / 2;
    CRect rest;
    rest.SubtractRect(rc, m_rcYAxis[a]);
    // The strip is now taller than rc and can no longer equal it, so the horizontal edges alone
    // tell whether it covers everything.
    if (m_rcYAxis[a].left <= rc.left && m_rcYAxis[a].right >= rc.right)
        rest.SetRectEmpty();
    rc = rest;
}

// Places a band along the top of the plot and a text column at the right below it. The distances
// scale with the resolution: at 96 dots per inch the margin is 20 * 96 / 254 = 7 pixels and the
// band 37 high.
void CChartCtrl::CalcInfoRect()
{
    MeasureScope scope(*this);
    CChartPaintTarget* dc = scope.get();
    const int dpiX = dc != nullptr ? dc->GetLogPixelsX() : 96;
    const int dpiY = dc != nullptr ? dc->GetLogPixelsY() : 96;
    CRect r = m_rcPlot;
    r.DeflateRect(20 * dpiX / 254, 20 * dpiY / 254);
    m_rcInfoBand = r;
    m_rcInfoBand.bottom = r.top + 100 * dpiY / 254;
    CutStrip(r, m_rcInfoBand);

    // The sample string sets the width of the column and its height becomes the line height.
    const CSize text =
        dc != nullptr ? dc->GetTextExtent(m_fontLabels, "0.0e000-0.0e000AA") : CSize(0, 0);
    CRect c = r;
    c.left = r.right - text.cx;
    if (TestStyleBits(CHS_Y1AXIS | CHS_Y1LABELSINSIDE, TRUE))
        CutStrip(c, m_rcYAxis[0]);
    if (TestStyleBits(CHS_Y2AXIS | CHS_Y2LABELSINSIDE, TRUE))
        CutStrip(c, m_rcYAxis[1]);
    m_rcInfo.IntersectRect(r, c);
    m_nInfoLineHeight = text.cy;
    // In a plot narrower than the sample text the column starts left of r and the intersection
    // differs from it. The column is then given up, and m_rcInfoLeft keeps the empty state
    // RecalcLayout gave it.
    if (!(m_rcInfo == c) || m_rcInfo.IsRectEmpty()) {
        m_rcInfo.SetRectEmpty();
    } else {
        m_rcInfoLeft = r;
        m_rcInfoLeft.right = m_rcInfo.left;
    }
}

CRect CChartCtrl::GetLegendLabelRect(int n) const
{
    if (m_pData == nullptr || GetLabelCount(LXYZ_Y) < 2)
        return CRect();
    CRect rc;
    rc.left = m_rcLegend.left + m_sizeLegend.cx;
    rc.right = m_rcLegend.right - m_sizeLegend.cx;
    // Rows start half a line below the legend's top: with lines of 12, row 2 begins 30 pixels
    // down. The result is not limited to the legend's height.
    rc.top = m_rcLegend.top + m_sizeLegend.cy / 2 + n * m_sizeLegend.cy;
    rc.bottom = rc.top + m_sizeLegend.cy;
    return rc;
}

// Callers select a measure by plain number, so each number has to keep its meaning. An unknown one
// yields 0.
int CChartCtrl::GetChartMetrics(int index) const
{
    switch (index) {
    case 1:
        return m_nXLabelsWidth;
    case 2:
        return m_nYLabelsWidth[0];
    case 3:
        return m_nYLabelsWidth[1];
    case 4:
        return m_nInfoLineHeight;
    case 5:
        return m_nLegendWidth;
    case 6:
        return m_nXMajorTick;
    case 7:
        return m_nXMinorTick;
    case 8:
        return m_nYMajorTick;
    case 9:
        return m_nLineWidth;
    case 10:
        return m_sizeTitle.cx;
    case 11:
        return m_sizeTitle.cy;
    case 12:
        return m_sizeXTitle.cx;
    case 13:
        return m_sizeXTitle.cy;
    case 14:
        return m_sizeYTitle[0].cx;
    case 15:
        return m_sizeYTitle[0].cy;
    case 16:
        return m_sizeYTitle[1].cx;
    case 17:
        return m_sizeYTitle[1].cy;
    case 18:
        return m_sizeLabels.cx;
    case 19:
        return m_sizeLabels.cy;
    case 20:
        return m_sizeLegend.cx;
    case 21:
        return m_sizeLegend.cy;
    case 22:
        return m_nYMinorTick;
    default:
        return 0;
    }
}
