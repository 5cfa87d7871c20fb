// The paint sequence and its steps. Lines are rectangles filled with a brush, so a pattern
// brush gives dotted grid lines on every target alike.
#include "tesk/ChartCtrl.h"
#include "tesk/TextConversion.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>
#include <optional>
#include <string>
#include <vector>

namespace {
// An X label is centred on its tick, so its text goes without the field padding.
const char* XLabelText(const CChartLabelInfo& label)
{
    const char* text = label.m_strLabel;
    while (*text == ' ')
        ++text;
    return text;
}

bool InView(float v, float lo, float hi)
{
    return v >= std::min(lo, hi) && v <= std::max(lo, hi);
}
} // namespace

void CChartCtrl::OnDraw(CChartPaintTarget* dc)
{
    m_pDrawDC = dc;
    UpdateAsyncChanges();
    // The off-screen surface starts in colour 1; a printer page is drawn on as it is.
    if (!dc->IsPrinting())
        dc->PatBlt(GetDrawRect(), m_brPlots);
    DrawBackground(dc);
    PrepareTextDC(dc);
    if (TestStyleBits(CHS_TITLE, TRUE))
        DrawTextA(dc, m_strTitle, m_rcTitle, &m_fontTitle, m_crColors[3], FALSE);
    DrawLegend(dc);
    DrawXGrid(dc);
    DrawYGrid(dc);
    DrawZero(dc);
    if (TestStyleBits(CHS_XAXIS, TRUE)) {
        DrawXTitle(dc);
        DrawXAxis(dc);
    }
    if (TestStyleBits(CHS_Y1AXIS, TRUE)) {
        DrawYTitle(dc, YAXIS_Y1);
        DrawYAxis(dc, YAXIS_Y1);
    }
    if (TestStyleBits(CHS_Y2AXIS, TRUE)) {
        DrawYTitle(dc, YAXIS_Y2);
        DrawYAxis(dc, YAXIS_Y2);
    }
    DrawInfoText(dc);
    DrawPlots(dc);
    if (m_bZoomRectShown && !dc->IsPrinting()) {
        CRect rc;
        CalcZoomRect(rc);
        dc->DrawFocusRect(rc);
    }
    m_pDrawDC = nullptr;
}

void CChartCtrl::Draw3DBorder(CChartPaintTarget* dc, CRect rc, BOOL raised)
{
    if (raised)
        dc->Draw3dRect(rc, m_crColors[9], m_crColors[10]);
    else
        dc->Draw3dRect(rc, m_crColors[10], m_crColors[9]);
}

void CChartCtrl::DrawTextA(CChartPaintTarget* dc, const char* text, CRect rc,
                           const CChartFont* font, COLORREF color, BOOL vertical)
{
    const char* pieces[] = {text, nullptr};
    DrawTextA(dc, pieces, nullptr, rc, font, color, vertical);
}

void CChartCtrl::DrawTextA(CChartPaintTarget* dc, const char** texts, const int* raised, CRect rc,
                           const CChartFont* font, COLORREF color, BOOL vertical)
{
    if (!dc->RectVisible(rc))
        return;
    PrepareTextDC(dc);
    std::string whole;
    for (const char** piece = texts; *piece != nullptr; ++piece)
        whole += *piece;
    const CSize size = dc->GetTextExtent(*font, whole.c_str());
    int x = 0;
    int y = 0;
    if (!vertical) {
        x = rc.left + (rc.Width() - size.cx) / 2;
        y = rc.top + (rc.Height() - size.cy) / 2;
    } else {
        x = rc.left + (rc.Width() - size.cy) / 2;
        y = rc.bottom - (rc.Height() - size.cx) / 2;
    }
    dc->SetClipRect(&rc);
    const int lift = size.cy / 4;
    for (int i = 0; texts[i] != nullptr; ++i) {
        const bool up = raised != nullptr && raised[i] != 0;
        const int dx = up && vertical ? -lift : 0;
        const int dy = up && !vertical ? -lift : 0;
        dc->TextOut(x + dx, y + dy, texts[i], *font, color, TA_LEFT | TA_TOP);
        const int advance = dc->GetTextExtent(*font, texts[i]).cx;
        if (vertical)
            y -= advance;
        else
            x += advance;
    }
    dc->SetClipRect(nullptr);
}

void CChartCtrl::DrawTitle(CChartPaintTarget* dc)
{
    if (TestStyleBits(CHS_TITLE, TRUE))
        DrawTextA(dc, m_strTitle, m_rcTitle, &m_fontTitle, m_crColors[3], FALSE);
}

void CChartCtrl::DrawXTitle(CChartPaintTarget* dc)
{
    if (!TestStyleBits(CHS_XAXIS | CHS_XTITLE, TRUE))
        return;
    const int exponent = static_cast<int>(std::trunc(std::log10(m_dLabelScale[LXYZ_X])));
    if (exponent == 0) {
        DrawTextA(dc, m_strXTitle, m_rcXTitle, &m_fontXTitle, m_crColors[4], FALSE);
        return;
    }
    char power[16];
    std::snprintf(power, sizeof power, "%d", exponent);
    const char* pieces[] = {m_strXTitle, " x 10", power, nullptr};
    const int raised[] = {0, 0, 1};
    DrawTextA(dc, pieces, raised, m_rcXTitle, &m_fontXTitle, m_crColors[4], FALSE);
}

void CChartCtrl::DrawYTitle(CChartPaintTarget* dc, YAXIS a)
{
    const DWORD shown = a == YAXIS_Y1 ? CHS_Y1TITLE : CHS_Y2TITLE;
    if (!DoesAxisExist(a == YAXIS_Y1 ? LXYZ_Y : LXYZ_Z) || !TestStyleBits(shown, TRUE))
        return;
    const BOOL vertical = !TestStyleBits(a == YAXIS_Y1 ? CHS_Y1TITLEHORZ : CHS_Y2TITLEHORZ, TRUE);
    const double scale = m_dLabelScale[a == YAXIS_Y1 ? LXYZ_Y : LXYZ_Z];
    const COLORREF color = m_crColors[a == YAXIS_Y1 ? 5 : 6];
    const int exponent =
        scale == 1.0 || scale == 0.0 ? 0 : static_cast<int>(std::trunc(std::log10(scale)));
    if (exponent == 0) {
        DrawTextA(dc, m_strYTitle[a], m_rcYTitle[a], &m_fontYTitle[a], color, vertical);
        return;
    }
    char power[16];
    std::snprintf(power, sizeof power, "%d", exponent);
    const char* pieces[] = {m_strYTitle[a], " x 10", power, nullptr};
    const int raised[] = {0, 0, 1};
    DrawTextA(dc, pieces, raised, m_rcYTitle[a], &m_fontYTitle[a], color, vertical);
}

void CChartCtrl::DrawXAxis(CChartPaintTarget* dc)
{
    const auto& labels = m_arrLabels[LXYZ_X];
    if (labels.empty() || !dc->RectVisible(m_rcXAxis))
        return;
    const bool top = TestStyleBits(CHS_XAXISTOP, TRUE);

    // Which texts fit: each label is centred on its tick by its own width (the field padding of
    // the text is not drawn), and one that would come nearer than a character to the label
    // drawn before is left out. The last label marks the end of the axis: it is kept, and the
    // labels it would crowd give way.
    const int gap = m_sizeLabels.cx;
    struct Placed
    {
        std::size_t index;
        int left;
        int right;
    };
    std::vector<Placed> placed;
    int nextFree = m_rcPlot.left - m_nXLabelsWidth / 2;
    std::optional<Placed> last;
    for (std::size_t i = 0; i < labels.size(); ++i) {
        const CChartLabelInfo& label = *labels[i];
        const char* text = XLabelText(label);
        if ((label.m_nFlags & 2) == 0 || *text == '\0' ||
            !InView(label.m_fValue, m_view.m_fXMin, m_view.m_fXMax))
            continue;
        const int x = XDPtoLP(label.m_fValue);
        const int width = dc->GetTextExtent(m_fontLabels, text).cx;
        const Placed p{i, x - width / 2, x - width / 2 + width};
        last = p;
        if (p.left >= nextFree) {
            placed.push_back(p);
            nextFree = p.right + gap;
        }
    }
    if (last && (placed.empty() || placed.back().index != last->index)) {
        while (!placed.empty() && placed.back().right + gap > last->left)
            placed.pop_back();
        placed.push_back(*last);
    }

    std::size_t next = 0;
    for (std::size_t i = 0; i < labels.size(); ++i) {
        try {
            const CChartLabelInfo& label = *labels[i];
            if (!InView(label.m_fValue, m_view.m_fXMin, m_view.m_fXMax))
                continue;
            const int x = XDPtoLP(label.m_fValue);
            const bool major = (label.m_nFlags & 2) != 0;
            const int length = major ? m_nXMajorTick : m_nXMinorTick;
            const CRect tick = top ? CRect(x, m_rcXAxis.bottom - length, x + 1, m_rcXAxis.bottom)
                                   : CRect(x, m_rcXAxis.top, x + 1, m_rcXAxis.top + length);
            dc->PatBlt(tick, m_brAxis);
            if (next < placed.size() && placed[next].index == i) {
                ++next;
                if (top)
                    dc->TextOut(x, m_rcXAxis.bottom - m_nXMajorTick - 1, XLabelText(label),
                                m_fontLabels, m_crColors[7], TA_CENTER | TA_BOTTOM);
                else
                    dc->TextOut(x, m_rcXAxis.top + m_nXMajorTick + 1, XLabelText(label),
                                m_fontLabels, m_crColors[7], TA_CENTER | TA_TOP);
            }
        } catch (const std::exception&) {
        }
    }
}

void CChartCtrl::DrawYAxis(CChartPaintTarget* dc, YAXIS a)
{
    const auto& own = m_arrLabels[a == YAXIS_Y1 ? LXYZ_Y : LXYZ_Z];
    if (own.empty() || !dc->RectVisible(m_rcYAxis[a]))
        return;
    // The Y2 axis has no pixel conversion of its own: it shows the Y ticks at Y positions.
    const auto& labels = m_arrLabels[LXYZ_Y];
    const bool inside = HasYAxisLabelsInside(a);
    const bool pointLeft = HasYAxisLeft(a) != inside;
    const CRect& strip = m_rcYAxis[a];
    const int cy = m_sizeLabels.cy;
    int lastMajor = -cy;
    int lastAny = -cy;
    for (std::size_t i = 0; i < labels.size(); ++i) {
        try {
            const CChartLabelInfo& label = *labels[i];
            if (!InView(label.m_fValue, m_view.m_fYMin, m_view.m_fYMax))
                continue;
            const int y = YDPtoLP(label.m_fValue);
            if ((label.m_nFlags & 2) != 0) {
                lastAny = y;
                if (std::abs(y - lastMajor) < cy)
                    continue;
                const CRect tick = pointLeft
                                       ? CRect(strip.right - m_nYMajorTick, y, strip.right, y + 1)
                                       : CRect(strip.left, y, strip.left + m_nYMajorTick, y + 1);
                dc->PatBlt(tick, m_brAxis);
                lastMajor = y;
                int textTop = y - cy / 2;
                if (inside)
                    textTop = i == 0 ? y - cy - 1 : i + 1 == labels.size() ? y + 1 : y;
                if (pointLeft)
                    dc->TextOut(strip.right - m_nYMajorTick - 1, textTop, label.m_strLabel,
                                m_fontLabels, m_crColors[7], TA_RIGHT | TA_TOP);
                else
                    dc->TextOut(strip.left + m_nYMajorTick + 1, textTop, label.m_strLabel,
                                m_fontLabels, m_crColors[7], TA_LEFT | TA_TOP);
            } else {
                if (std::abs(y - lastAny) < 4)
                    continue;
                const CRect tick = pointLeft
                                       ? CRect(strip.right - m_nYMinorTick, y, strip.right, y + 1)
                                       : CRect(strip.left, y, strip.left + m_nYMinorTick, y + 1);
                dc->PatBlt(tick, m_brAxis);
                lastAny = y;
            }
        } catch (const std::exception&) {
        }
    }
}

void CChartCtrl::DrawXGrid(CChartPaintTarget* dc)
{
    if (!TestStyleBits(CHS_XGRID, TRUE) || !dc->RectVisible(m_rcGrid))
        return;
    const UINT mask = TestStyleBits(CHS_XMINORGRID, TRUE) ? 3 : 2;
    for (const auto& label : m_arrLabels[LXYZ_X]) {
        if ((label->m_nFlags & mask) == 0 ||
            !InView(label->m_fValue, m_view.m_fXMin, m_view.m_fXMax))
            continue;
        const int x = XDPtoLP(label->m_fValue);
        dc->PatBlt(CRect(x, m_rcGrid.top, x + m_nLineWidth, m_rcGrid.bottom), m_brGrid);
    }
}

void CChartCtrl::DrawYGrid(CChartPaintTarget* dc)
{
    if (!TestStyleBits(CHS_YGRID, TRUE) || !dc->RectVisible(m_rcGrid))
        return;
    const auto& labels = m_arrLabels[LXYZ_Y];
    UINT mask = TestStyleBits(CHS_YMINORGRID, TRUE) ? 3 : 2;
    if (labels.size() <= 10)
        mask |= 1; // few ticks: the minor lines too
    for (const auto& label : labels) {
        if ((label->m_nFlags & mask) == 0 ||
            !InView(label->m_fValue, m_view.m_fYMin, m_view.m_fYMax))
            continue;
        const int y = YDPtoLP(label->m_fValue);
        dc->PatBlt(CRect(m_rcGrid.left, y, m_rcGrid.right, y + m_nLineWidth), m_brGrid);
    }
}

void CChartCtrl::DrawZero(CChartPaintTarget* dc)
{
    if (!TestStyleBits(CHS_YZERO, TRUE) || GetCurPlot() < 0 || !dc->RectVisible(m_rcGrid))
        return;
    dc->SetClipRect(&m_rcGrid);
    for (const auto& label : m_arrLabels[LXYZ_Y])
        if ((label->m_nFlags & 6) == 6) {
            const int y = YDPtoLP(label->m_fValue);
            dc->PatBlt(CRect(m_rcGrid.left, y, m_rcGrid.right, y + m_nLineWidth), m_brAxis);
            break;
        }
    for (const auto& label : m_arrLabels[LXYZ_X])
        if ((label->m_nFlags & 6) == 6) {
            const int x = XDPtoLP(label->m_fValue);
            dc->PatBlt(CRect(x, m_rcGrid.top, x + m_nLineWidth, m_rcGrid.bottom), m_brAxis);
            break;
        }
    dc->SetClipRect(nullptr);
}

void CChartCtrl::DrawLegend(CChartPaintTarget* dc)
{
    if (m_rcLegend.IsRectEmpty() || !dc->RectVisible(m_rcLegend))
        return;
    if (m_crColors[2] != m_crColors[0])
        dc->PatBlt(m_rcLegend, m_brLegend);
    CRect clip = m_rcLegend;
    clip.DeflateRect(1, 1);
    dc->SetClipRect(&clip);
    for (int n = 0; m_pData != nullptr && n < m_pData->GetPlotCount(); ++n) {
        const CPlot* plot = m_pData->GetPlot(n);
        if (!plot->IsVisible())
            continue;
        const CRect entry = GetLegendLabelRect(n);
        if (entry.IsRectEmpty())
            continue;
        dc->TextOut(entry.left, entry.top, plot->GetTitle(), m_fontLegend, GetColor(13 + n),
                    TA_LEFT | TA_TOP);
        if (n == GetCurPlot())
            dc->DrawFocusRect(entry);
    }
    dc->SetClipRect(nullptr);
}

void CChartCtrl::DrawLegendSelectionRect(CChartPaintTarget* dc, int n)
{
    // The inverting frame becomes an overlay: the host repaints the legend to remove it.
    if (!m_rcLegend.IsRectEmpty() && dc->RectVisible(m_rcLegend))
        dc->DrawFocusRect(GetLegendLabelRect(n));
}

void CChartCtrl::DrawBackground(CChartPaintTarget* dc)
{
    if (!dc->RectVisible(m_rcPlot))
        return;
    if (m_crColors[1] != m_crColors[0])
        dc->PatBlt(m_rcPlot, m_brPlots);
    dc->SetClipRect(&m_rcPlot);
    if (m_pData != nullptr && m_pData->GetPlotCount() > 0 && GetXViewportExtent() != 0.0 &&
        GetYViewportExtent() != 0.0) {
        try {
            const int current = GetCurPlot();
            for (int i = 0; i < m_pData->GetPlotCount(); ++i) {
                CPlot* plot = m_pData->GetPlot(i);
                if (i != current || plot->TestStyleBits(PlotStyle::neverSelectedPen, TRUE))
                    plot->OnDrawBackground(dc, this, 0);
            }
            if (current >= 0 && current < m_pData->GetPlotCount() &&
                !m_pData->GetPlot(current)->TestStyleBits(PlotStyle::neverSelectedPen, TRUE))
                m_pData->GetPlot(current)->OnDrawBackground(dc, this, 0);
        } catch (const std::exception&) {
        }
    }
    dc->SetClipRect(nullptr);
}

void CChartCtrl::DrawPlots(CChartPaintTarget* dc)
{
    if (!dc->RectVisible(m_rcPlot))
        return;
    if (m_nDataKinds > 0 || TestStyleBits(CHS_XAXIS | CHS_LEGEND | CHS_TITLE, FALSE)) {
        if (TestStyleBits(CHS_3DFRAME, TRUE) && !dc->IsPrinting()) {
            CRect frame = m_rcPlot;
            frame.InflateRect(1, 1);
            dc->Draw3dRect(frame, m_crColors[10], m_crColors[9]);
        } else {
            // The frame lies just outside the plot area, one line width thick.
            const CRect& f = m_rcGrid;
            const int w = m_nLineWidth;
            dc->PatBlt(CRect(f.left, f.top, f.right, f.top + w), m_brAxis);
            dc->PatBlt(CRect(f.left, f.bottom - w, f.right, f.bottom), m_brAxis);
            dc->PatBlt(CRect(f.left, f.top, f.left + w, f.bottom), m_brAxis);
            dc->PatBlt(CRect(f.right - w, f.top, f.right, f.bottom), m_brAxis);
        }
    }
    dc->SetClipRect(&m_rcPlot);
    if (m_pData != nullptr && m_pData->GetPlotCount() > 0 && m_dXExtent != 0.0 &&
        m_dYExtent != 0.0) {
        const int current = GetCurPlot();
        for (int i = 0; i < m_pData->GetPlotCount(); ++i) {
            CPlot* plot = m_pData->GetPlot(i);
            if (i == current && !plot->TestStyleBits(PlotStyle::neverSelectedPen, TRUE))
                continue;
            dc->SelectPen(plot->GetNormalPen());
            plot->OnDraw(dc, this);
        }
        if (current >= 0 && current < m_pData->GetPlotCount()) {
            CPlot* plot = m_pData->GetPlot(current);
            if (!plot->TestStyleBits(PlotStyle::neverSelectedPen, TRUE)) {
                dc->SelectPen(plot->GetSelectedPen());
                plot->OnDraw(dc, this);
            }
        }
    }
    // The cursors lie over the plots.
    if (m_dXExtent != 0.0 && m_dYExtent != 0.0)
        DrawCursors(dc);
    dc->SetClipRect(nullptr);
}

void CChartCtrl::DrawInfoText(CChartPaintTarget* dc)
{
    if (m_rcInfo.IsRectEmpty() || (m_nZoomDir == ZOOM_DRAGPLOT && HasCapture()))
        return;
    if (TestStyleBits(CHS_OWNERDRAWINFO, TRUE) && m_pParent != nullptr) {
        CHARTINFOTEXT record{m_rcInfoBand, m_rcInfo, m_rcInfoLeft, dc};
        if (m_pParent->OnDrawInfoText(&record) != 0)
            return;
    }
    if (m_nCursorType == CURSOR_NONE || GetCursorCount() < 2)
        return;
    const float x0 = std::min(GetCursorXPos(0), GetCursorXPos(1));
    const float x1 = std::max(GetCursorXPos(0), GetCursorXPos(1));
    const float y0 = std::min(GetCursorYPos(0), GetCursorYPos(1));
    const float y1 = std::max(GetCursorYPos(0), GetCursorYPos(1));
    const CString& xUnits = m_strXAxisUnits;
    const CString& yUnits = m_strYAxisUnits[YAXIS_Y1];
    std::vector<CString> lines;
    if (m_nCursorType != CURSOR_HORZ)
        lines.push_back(Float2String(x0) + "-" + Float2String(x1) + xUnits);
    if (m_nCursorType != CURSOR_VERT)
        lines.push_back(Float2String(y0) + "-" + Float2String(y1) + yUnits);
    if (m_nCursorType != CURSOR_HORZ)
        lines.push_back("dX=" + Float2String(x1 - x0) + xUnits);
    if (m_nCursorType != CURSOR_VERT)
        lines.push_back("dY=" + Float2String(y1 - y0) + yUnits);
    dc->SetClipRect(&m_rcInfo);
    const int x = m_rcInfo.left + m_sizeLabels.cx / 2;
    int y = m_rcInfo.top + m_sizeLabels.cy;
    for (const CString& line : lines) {
        dc->TextOut(x, y, line, m_fontLabels, m_crColors[7], TA_BOTTOM | TA_LEFT);
        y += m_nInfoLineHeight;
    }
    dc->SetClipRect(nullptr);
}
