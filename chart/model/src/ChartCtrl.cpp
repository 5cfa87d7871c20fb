/*
 * Keeps a chart's data, styles, fonts, pens, brushes and colours, and decides what has to be
 * repainted when one of them changes. Many changes just set a dirty flag and invalidate;
 * UpdateAsyncChanges later does the flagged work in the order fonts, mapping, labels, layout,
 * pens, brushes. Whatever needs a device goes through a MeasureScope, which borrows m_pDrawDC or
 * has the host make a target for the time being. Work that touches the plots while they are
 * attached is mostly bracketed by DisableNotify and EnableNotify, so that it does not come back as
 * a notification. Printing uses the same resource members, rebuilt for the printer and thrown away
 * afterwards.
 */
#include "tesk/ChartCtrl.h"

#include <cstdio>
#include <cstring>

// Static, so one zoom direction is shared by all charts in the process; the destructor therefore
// resets it only when this chart holds the capture.
CChartCtrl::ZoomDirection CChartCtrl::m_nZoomDir = CChartCtrl::ZOOM_NONE;
int CChartCtrl::ms_bPersistZoom = 1;

// Fills in the font descriptions and colours only. The fonts, pens and brushes themselves come
// from CreateResources, once there is a device to make them for.
CChartCtrl::CChartCtrl()
{
    GetDefaultTitleFont(m_lfTitle);
    GetDefaultXTitleFont(m_lfXTitle);
    GetDefaultYTitleFont(m_lfYTitle[0], YAXIS_Y1);
    GetDefaultYTitleFont(m_lfYTitle[1], YAXIS_Y2);
    GetDefaultLabelsFont(m_lfLabels);
    GetDefaultLegendFont(m_lfLegend);
    ResetColors();
}

CChartCtrl::~CChartCtrl()
{
    // The member is nulled before the release, so code that the release runs finds no tracked
    // object.
    if (m_pTrackObject != nullptr)
        std::exchange(m_pTrackObject, nullptr)->Release();
    for (CCursor* cursor : m_cursors)
        cursor->Release();
    m_cursors.clear();
    if (m_bCapture && m_nZoomDir != ZOOM_NONE)
        m_nZoomDir = ZOOM_NONE; // the state of a drag this chart held would outlive it
    for (auto& labels : m_arrLabels)
        labels.clear();
    // The data can outlive the chart and must not go on notifying a destroyed one.
    if (m_pData != nullptr)
        m_pData->Detach(this);
}

// A target already in m_pDrawDC wins, so measuring during a paint or a print uses that device.
// Otherwise the host makes one, which is published in m_pDrawDC for functions that read it
// directly. Without a host the scope stays empty, and get() has to be tested for null.
CChartCtrl::MeasureScope::MeasureScope(CChartCtrl& chart) : m_chart(chart)
{
    m_pTarget = chart.m_pDrawDC;
    if (m_pTarget == nullptr && chart.m_pHost != nullptr) {
        m_owned = chart.m_pHost->CreateMeasureTarget();
        m_pTarget = m_owned.get();
        chart.m_pDrawDC = m_pTarget;
    }
}

CChartCtrl::MeasureScope::~MeasureScope()
{
    // Only the scope that made the target clears the pointer. CreateFonts opens one and each
    // SetFont inside it opens another: the inner ones borrow, and their end leaves the target in
    // place for the next font.
    if (m_owned)
        m_chart.m_pDrawDC = nullptr;
}

void CChartCtrl::PreSubclassWindow()
{
    EnableHitTest(FALSE);
    CreateResources();
    m_bLabelsDirty = TRUE;
    m_bLayoutDirty = TRUE;
    // Without autoscale the labels are not recalculated here, and m_bLabelsDirty stays set for
    // UpdateAsyncChanges.
    if (TestStyleBits(CHS_AUTOSCALE, TRUE))
        RecalcLabels();
    RecalcLayout();
    EnableHitTest(TRUE);
}

void CChartCtrl::OnSize()
{
    m_bLayoutDirty = TRUE;
    RecalcLayout();
}

// ---- data

void CChartCtrl::SetData(CChartData* data)
{
    // Read before the pointer is replaced: a first assignment has no old selection to drop and
    // leaves the layout marked dirty.
    const bool hadData = m_pData != nullptr;
    if (m_pData != nullptr)
        m_pData->Detach(this);
    EnableHitTest(FALSE);
    m_pData = data;
    m_bLabelsDirty = TRUE;
    m_bLayoutDirty = TRUE;
    m_bMappingDirty = TRUE;
    // With the count back at 0, SetupPlotColors takes every plot of the new data for a new one and
    // starts again at the first palette entry.
    m_nColoredPlots = 0;
    m_nNextAutoColor = 0;
    SetupPlotColors();
    // CreatePens also sets the pens of the plots, so the resources are rebuilt after the new data
    // and its colours are in place.
    DeleteResources();
    CreateResources();
    if (hadData) {
        // The old selection holds indexes into the previous data, which could name a different
        // plot now.
        m_sel = CChartHP{};
        RecalcLayout();
    }
    RecalcLabels();
    EnableHitTest(TRUE);
    Invalidate(TRUE);
    // Attached last, so the colour and pen changes made above do not reach this chart as
    // notifications.
    if (m_pData != nullptr)
        m_pData->Attach(this);
}

// The arguments are not needed: SetupPlotColors finds new plots by comparing the plot count with
// m_nColoredPlots.
void CChartCtrl::NotifyAddPlot(int, CPlot*)
{
    EnableHitTest(FALSE);
    if (m_pData != nullptr)
        m_pData->DisableNotify();
    SetupPlotColors();
    DeleteResources();
    CreateResources();
    m_bLayoutDirty = TRUE;
    // Without autoscale the axis ranges stay as they are, so the new plot needs no new labels and
    // a repaint of the plot area is enough.
    if (TestStyleBits(CHS_AUTOSCALE, TRUE)) {
        m_bLabelsDirty = TRUE;
        RecalcLabels();
        Invalidate(TRUE);
    }
    RecalcLayout();
    InvalidatePlots();
    EnableHitTest(TRUE);
    if (m_pData != nullptr)
        m_pData->EnableNotify();
}

void CChartCtrl::NotifyPlotAttribChange(int index, CPlot* plot)
{
    // Visibility decides which axis a plot belongs to: the next paint lays out again.
    m_bLayoutDirty = TRUE;
    if (index >= 0)
        InvalidatePlot(index);
    InvalidateLegend();
    // A plot that has just been hidden must not stay selected; other attribute changes keep the
    // selection.
    if (plot != nullptr && !plot->IsVisible() && index >= 0 && index == m_sel.m_nPlot)
        SelectPlot(CChartHP{}, FALSE);
}

// Fonts, pens and brushes are kept. Unlike NotifyAddPlot, this recalculates the labels without
// asking for autoscale, and it does so before the layout.
void CChartCtrl::NotifyDataChanged()
{
    if (m_pData != nullptr)
        m_pData->DisableNotify();
    m_bLabelsDirty = TRUE;
    m_bLayoutDirty = TRUE;
    SetupPlotColors();
    RecalcLabels();
    RecalcLayout();
    Invalidate(TRUE);
    if (m_pData != nullptr)
        m_pData->EnableNotify();
}

// The bits may be combined: each block below tests for its own, so one call can run several of
// them. The style word is updated first because the blocks read it back through TestStyleBits.
void CChartCtrl::ModifyChartStyle(DWORD dwBits, BOOL bSet)
{
    if (bSet)
        m_dwChartStyle |= dwBits;
    else
        m_dwChartStyle &= ~dwBits;
    constexpr DWORD layoutBits = 0x00070FFF;
    constexpr DWORD paintBits = CHS_XGRID | CHS_YGRID | CHS_YZERO | CHS_XMINORGRID | CHS_YMINORGRID;
    if ((dwBits & layoutBits) != 0) {
        m_bLayoutDirty = TRUE;
        RecalcLayout();
        Invalidate(TRUE);
        // Plot 0 goes with the Y1 axis and plot 1 with Y2: keep the selection on a shown axis.
        if (GetPlotCount() == 0) {
            SelectPlot(CChartHP{}, FALSE);
        } else {
            // Only the plot number is changed in the copy; point, kind and sub-kind go along. With
            // plot 1 selected and Y2 switched off, the selection moves to plot 0; with plot 0
            // selected and Y1 switched off, it moves to plot 1 if there is one.
            CChartHP sel = m_sel;
            if (sel.m_nPlot == 1 && !TestStyleBits(CHS_Y2AXIS, TRUE)) {
                sel.m_nPlot = 0;
                SelectPlot(sel, FALSE);
            } else if (sel.m_nPlot == 0 && !TestStyleBits(CHS_Y1AXIS, TRUE) && GetPlotCount() > 1) {
                sel.m_nPlot = 1;
                SelectPlot(sel, FALSE);
            }
        }
    }
    // Switching autoscale on gives up the present axis ranges. Switching it off does nothing here,
    // so the last ranges stay.
    if ((dwBits & CHS_AUTOSCALE) != 0 && bSet) {
        m_bAxesValid = FALSE;
        m_bLabelsDirty = TRUE;
        RecalcLabels();
        Invalidate(TRUE);
    }
    // Setting the stored font again is what turns the title, since SetYTitleFont derives the angle
    // from the style bit just changed.
    if ((dwBits & CHS_Y1TITLEHORZ) != 0) {
        SetYTitleFont(m_lfYTitle[0], YAXIS_Y1);
        Invalidate(TRUE);
    }
    if ((dwBits & CHS_Y2TITLEHORZ) != 0) {
        SetYTitleFont(m_lfYTitle[1], YAXIS_Y2);
        Invalidate(TRUE);
    }
    if ((dwBits & paintBits) != 0)
        Invalidate(TRUE);
    if ((dwBits & CHS_SELECTION) != 0) {
        InvalidatePlots();
        InvalidateLegend();
        SelectPlot(CChartHP{}, FALSE);
    }
}

void CChartCtrl::SetTitle(const char* text)
{
    m_strTitle = text;
    InvalidateTitle();
}

void CChartCtrl::SetXTitle(const char* text)
{
    m_strXTitle = text;
    InvalidateXTitle();
}

void CChartCtrl::SetYTitle(const char* text, YAXIS axis)
{
    // The axis is used directly as an array index, so it has to be YAXIS_Y1 or YAXIS_Y2.
    m_strYTitle[axis] = text;
    InvalidateYTitle(axis);
}

void CChartCtrl::DoPrint(CChartPaintTarget* dc, const CRect& rc)
{
    // The rectangle and target have to be set before the resources are made: fonts, pen widths and
    // hatch all depend on the device in m_pDrawDC.
    m_rcPrint = rc;
    m_pDrawDC = dc;
    DeleteResources();
    CreateResources();
    m_bLayoutDirty = TRUE;
    RecalcLayout();
    OnDraw(dc);
    m_pDrawDC = dc;
    // Also marks fonts, pens and brushes dirty, so the next screen update makes them again and
    // CreatePens gives the plots their own line widths back. m_rcPrint stays set until
    // ResetPrintInfo empties it.
    DeleteResources();
    m_pDrawDC = nullptr;
    m_bLayoutDirty = TRUE;
}

void CChartCtrl::ResetPrintInfo()
{
    m_pDrawDC = nullptr;
    m_rcPrint.SetRectEmpty();
    DeleteResources();
    m_bLayoutDirty = TRUE;
    Invalidate(TRUE);
}

// ---- invalidation and deferred changes

void CChartCtrl::InvalidateRect(const CRect* rc, BOOL erase)
{
    // Without a window the request is dropped; the dirty flags are separate and keep their state.
    if (m_pHost != nullptr && m_pHost->HasWindow())
        m_pHost->InvalidateRect(rc, erase != FALSE);
}

void CChartCtrl::Invalidate(BOOL erase)
{
    if (m_pHost == nullptr || !m_pHost->HasWindow())
        return;
    const CRect rc = GetDrawRect();
    InvalidateRect(&rc, erase);
}

// Calculates nothing itself; it marks labels and layout for UpdateAsyncChanges. RefreshLayout does
// the same but keeps the labels.
void CChartCtrl::Refresh()
{
    m_bLabelsDirty = TRUE;
    RefreshLayout();
}

void CChartCtrl::RefreshLayout()
{
    m_bLayoutDirty = TRUE;
    Invalidate(TRUE);
}

namespace {
void InvalidateIfNotEmpty(CChartCtrl& chart, const CRect& rc, BOOL erase)
{
    // An empty rectangle belongs to an element that has no place in the layout, so there is
    // nothing to repaint.
    if (!rc.IsRectEmpty())
        chart.InvalidateRect(&rc, erase);
}
} // namespace

void CChartCtrl::InvalidateTitle()
{
    InvalidateIfNotEmpty(*this, m_rcTitle, TRUE);
}

void CChartCtrl::InvalidateXTitle()
{
    InvalidateIfNotEmpty(*this, m_rcXTitle, TRUE);
}

void CChartCtrl::InvalidateYTitle(YAXIS a)
{
    if (a == YAXIS_Y1 || a == YAXIS_Y2)
        InvalidateIfNotEmpty(*this, m_rcYTitle[a], TRUE);
}

void CChartCtrl::InvalidateLegend()
{
    // Colours 0, 1 and 2 fill the background, plot area and legend brushes. Erasing is requested
    // only where the element has the same colour as the background; InvalidatePlots follows the
    // same rule.
    InvalidateIfNotEmpty(*this, m_rcLegend, m_crColors[2] == m_crColors[0]);
}

void CChartCtrl::InvalidatePlots()
{
    InvalidateIfNotEmpty(*this, m_rcPlot, m_crColors[1] == m_crColors[0]);
}

void CChartCtrl::InvalidateInfoText()
{
    if (m_pHost == nullptr || !m_pHost->HasWindow())
        return;
    InvalidateRect(&m_rcInfoBand, TRUE);
    InvalidateRect(&m_rcInfo, TRUE);
    InvalidateRect(&m_rcInfoLeft, TRUE);
}

void CChartCtrl::InvalidatePlot(int n)
{
    if (m_pHost == nullptr || !m_pHost->HasWindow() || m_pData == nullptr || n < 0 ||
        n >= m_pData->GetPlotCount())
        return;
    const CPlot* plot = m_pData->GetPlot(n);
    int normal = 0;
    int selected = 0;
    plot->GetLineWidths(normal, selected);
    // The wider of the two pens, so the area is large enough whether the curve was or is about to
    // be drawn as selected.
    const int w = std::max(normal, selected);
    // With a zero extent there is no plot area to map the points into.
    if (GetXViewportExtent() == 0.0 || GetYViewportExtent() == 0.0)
        return;
    const CDataVector y = plot->GetVector(XYX_Y);
    const CDataVector x = plot->GetVector(XYX_X);
    const int count = std::min(y.GetSize(), x.GetSize());
    if (count < 1)
        return;
    // One pixel wide and high, because UnionRect ignores an empty rectangle and the point would be
    // lost.
    auto square = [&](int i) {
        const CPoint p(XDPtoLP(x.GetAt(i)), YDPtoLP(y.GetAt(i)));
        return CRect(p.x, p.y, p.x + 1, p.y + 1);
    };
    // A chain of small rectangles along the line, not its bounding box.
    CRect r = square(0);
    for (int i = 0; i < count; ++i) {
        r.UnionRect(r, square(i));
        // A piece is sent off once it covers more than 512 pixels: 32 by 16 still grows, 40 by 13
        // (520) goes out. The last point sends whatever is left.
        if (static_cast<long>(r.Width()) * r.Height() > 512 || i == count - 1) {
            CRect grown = r;
            // Room for the pen on each side: with a width of 2 the piece grows by 5 pixels in
            // every direction.
            grown.InflateRect(w + 3, w + 3);
            InvalidateRect(&grown, TRUE);
            // The next piece starts at the point that ended this one, so the line between two
            // pieces is covered as well.
            r = square(i);
        }
    }
}

// Needs something to measure with when fonts are dirty: their flag is cleared first, and SetFont
// without a target leaves the font deleted. The order matters, since new fonts change the sizes
// that the layout works with and therefore mark it dirty before it is tested.
void CChartCtrl::UpdateAsyncChanges()
{
    if (m_pData != nullptr)
        m_pData->DisableNotify();
    if (m_bFontsDirty) {
        m_bFontsDirty = FALSE;
        SetFont(m_lfTitle, m_fontTitle, m_sizeTitle);
        SetFont(m_lfXTitle, m_fontXTitle, m_sizeXTitle);
        SetYTitleFont(m_lfYTitle[0], YAXIS_Y1);
        SetYTitleFont(m_lfYTitle[1], YAXIS_Y2);
        SetFont(m_lfLabels, m_fontLabels, m_sizeLabels);
        SetLegendFont(m_lfLegend);
        m_bLayoutDirty = TRUE;
    }
    // The plots hear of the new mapping before labels and layout are recalculated, so what they
    // change there is taken into account.
    if (m_bMappingDirty) {
        m_bMappingDirty = FALSE;
        if (m_pData != nullptr)
            for (int i = 0; i < m_pData->GetPlotCount(); ++i)
                m_pData->GetPlot(i)->OnMappingChange(this);
    }
    if (m_bLabelsDirty)
        RecalcLabels();
    if (m_bLayoutDirty)
        RecalcLayout();
    // This flag is not cleared here but at the end of CreatePens, so it stays set if there was no
    // target; the brushes below work the same way.
    if (m_bPensDirty) {
        m_penCursorDot.DeleteObject();
        m_penCursorSolid.DeleteObject();
        CreatePens();
    }
    if (m_bBrushesDirty) {
        for (CChartBrush* brush :
             {&m_brBkgnd, &m_brPlots, &m_brLegend, &m_brAxis, &m_brHatch, &m_brGrid})
            brush->DeleteObject();
        CreateBrushes();
    }
    if (m_pData != nullptr)
        m_pData->EnableNotify();
}

// ---- resources

void CChartCtrl::CreateResources()
{
    CreateBrushes();
    CreateFonts();
    CreatePens();
}

void CChartCtrl::DeleteResources()
{
    DeleteBrushes();
    DeleteFonts();
    DeletePens();
}

void CChartCtrl::CreateFonts()
{
    // Held for the whole function, so the nested scopes in SetFont share one target instead of
    // having the host make one for each font.
    MeasureScope scope(*this);
    if (scope.get() == nullptr)
        return; // nothing to make them for yet: the first paint does
    // Escapement is in tenths of a degree: 900 turns the title to read upwards.
    m_lfYTitle[0].lfEscapement = TestStyleBits(CHS_Y1TITLEHORZ, TRUE) ? 0 : 900;
    m_lfYTitle[1].lfEscapement = TestStyleBits(CHS_Y2TITLEHORZ, TRUE) ? 0 : 900;
    SetFont(m_lfTitle, m_fontTitle, m_sizeTitle);
    SetFont(m_lfXTitle, m_fontXTitle, m_sizeXTitle);
    SetFont(m_lfYTitle[0], m_fontYTitle[0], m_sizeYTitle[0]);
    SetFont(m_lfYTitle[1], m_fontYTitle[1], m_sizeYTitle[1]);
    SetFont(m_lfLabels, m_fontLabels, m_sizeLabels);
    SetFont(m_lfLegend, m_fontLegend, m_sizeLegend);
    m_bFontsDirty = FALSE;
    // Has to follow the legend font, whose height it uses.
    SetTickLengths();
}

void CChartCtrl::SetTickLengths()
{
    // Ticks scale with the legend text: a line height of 16 gives major ticks of 8 and minor ticks
    // of 4 pixels.
    m_nXMajorTick = m_nYMajorTick = m_sizeLegend.cy / 2;
    m_nXMinorTick = m_nYMinorTick = m_sizeLegend.cy / 4;
}

void CChartCtrl::DeleteFonts()
{
    m_bFontsDirty = TRUE;
    for (CChartFont* font : {&m_fontTitle, &m_fontXTitle, &m_fontYTitle[0], &m_fontYTitle[1],
                             &m_fontLabels, &m_fontLegend})
        font->DeleteObject();
}

// The old font goes first and the layout is marked dirty in any case. If there is no target or the
// font cannot be made, font stays empty and size keeps its last value.
void CChartCtrl::SetFont(const LOGFONT& lf, CChartFont& font, CSize& size)
{
    MeasureScope scope(*this);
    font.DeleteObject();
    m_bLayoutDirty = TRUE;
    CChartPaintTarget* dc = scope.get();
    if (dc == nullptr)
        return;
    // On a printer the height is read as points, so that the text keeps its physical size.
    TEXTMETRIC tm;
    if (!dc->CreateFont(font, lf, dc->IsPrinting(), tm))
        return;
    size.cx = tm.tmAveCharWidth;
    // Height plus external leading is the distance from one line of text to the next.
    size.cy = tm.tmHeight + tm.tmExternalLeading;
}

BOOL CChartCtrl::CopyFont(const CChartFont& font, const LOGFONT& stored, LOGFONT& lf)
{
    // The stored description is handed out only while the font itself exists; otherwise lf is left
    // untouched.
    if (!font.GetSafeHandle())
        return FALSE;
    lf = stored;
    return TRUE;
}

BOOL CChartCtrl::GetYTitleFont(LOGFONT& lf, int a) const
{
    if (a != YAXIS_Y1 && a != YAXIS_Y2)
        return FALSE;
    return CopyFont(m_fontYTitle[a], m_lfYTitle[a], lf);
}

// Like the other font setters, this remakes the font at once and marks the layout dirty but
// requests no repaint; that is left to the caller.
void CChartCtrl::SetTitleFont(const LOGFONT& lf)
{
    m_lfTitle = lf;
    SetFont(m_lfTitle, m_fontTitle, m_sizeTitle);
}

void CChartCtrl::SetXTitleFont(const LOGFONT& lf)
{
    m_lfXTitle = lf;
    SetFont(m_lfXTitle, m_fontXTitle, m_sizeXTitle);
}

void CChartCtrl::SetLabelsFont(const LOGFONT& lf)
{
    m_lfLabels = lf;
    SetFont(m_lfLabels, m_fontLabels, m_sizeLabels);
}

void CChartCtrl::SetYTitleFont(const LOGFONT& lf, YAXIS a)
{
    m_lfYTitle[a] = lf;
    const DWORD horizontal = a == YAXIS_Y1 ? CHS_Y1TITLEHORZ : CHS_Y2TITLEHORZ;
    // Overrides any angle in the caller's description: the chart style alone decides whether the
    // title lies flat or stands upright.
    m_lfYTitle[a].lfEscapement = TestStyleBits(horizontal, TRUE) ? 0 : 900;
    SetFont(m_lfYTitle[a], m_fontYTitle[a], m_sizeYTitle[a]);
}

void CChartCtrl::SetLegendFont(const LOGFONT& lf)
{
    m_lfLegend = lf;
    SetFont(m_lfLegend, m_fontLegend, m_sizeLegend);
    // Tick lengths come from the legend font's height, so they change along with it.
    SetTickLengths();
}

void CChartCtrl::GetDefaultTitleFont(LOGFONT& lf)
{
    GetDefaultChartTitleFont(lf);
}

void CChartCtrl::GetDefaultXTitleFont(LOGFONT& lf)
{
    GetDefaultChartAxisTitleFont(lf);
}

BOOL CChartCtrl::GetDefaultYTitleFont(LOGFONT& lf, int a)
{
    if (a != YAXIS_Y1 && a != YAXIS_Y2)
        return FALSE;
    GetDefaultChartAxisTitleFont(lf);
    return TRUE;
}

void CChartCtrl::GetDefaultLabelsFont(LOGFONT& lf)
{
    GetDefaultChartLabelsFont(lf);
}

void CChartCtrl::GetDefaultLegendFont(LOGFONT& lf)
{
    GetDefaultChartLegendFont(lf);
}

namespace {
// A printer pen is a quarter millimetre wide.
int PrinterPenWidth(const CChartPaintTarget* dc)
{
    // The coarser direction decides. At 600 dpi, 6000 / 254 gives 23 pixels per millimetre and a
    // quarter of that is 5; at 72 dpi the result is 0, which the lower bound raises to 1.
    const int pixels = std::min(dc->GetLogPixelsX(), dc->GetLogPixelsY());
    return std::max(1, pixels * 10 / 254 / 4);
}
} // namespace

void CChartCtrl::CreatePens()
{
    MeasureScope scope(*this);
    if (scope.get() == nullptr)
        return;
    // Asked inside the scope, because the answer and the width below both depend on the target in
    // m_pDrawDC.
    const bool printing = IsPrintingDC();
    const int w = printing ? PrinterPenWidth(m_pDrawDC) : 1;
    if (m_pData != nullptr) {
        for (int i = 0; i < m_pData->GetPlotCount(); ++i) {
            CPlot* plot = m_pData->GetPlot(i);
            if (printing) {
                // The plot's own widths are put aside before the printer width replaces both of
                // them; the screen branch brings them back.
                plot->SaveLineWidths();
                plot->SetPenStyle(plot->GetColor(), plot->GetLineStyle(), w, w);
            } else {
                plot->RestoreLineWidths();
                int normal = 0;
                int selected = 0;
                plot->GetLineWidths(normal, selected);
                // Sets the values the plot already has, so that its pens are made again with the
                // restored widths.
                plot->SetPenStyle(plot->GetColor(), plot->GetLineStyle(), normal, selected);
            }
        }
    }
    const COLORREF c = m_crColors[11];
    m_penCursorDot = CChartPen{true, false, PS_DOT, 1, c};
    m_penCursorSolid = CChartPen{true, false, PS_SOLID, 1, c};
    if (printing && w > 1) {
        m_penCursorDot = CChartPen{true, true, PS_DOT, w, c};
        m_penCursorSolid = CChartPen{true, true, PS_DOT, w, c};
    }
    m_bPensDirty = FALSE;
}

void CChartCtrl::DeletePens()
{
    m_penCursorDot.DeleteObject();
    m_penCursorSolid.DeleteObject();
    m_bPensDirty = TRUE;
}

void CChartCtrl::CreateBrushes()
{
    MeasureScope scope(*this);
    if (scope.get() == nullptr)
        return;
    auto solid = [](COLORREF c) {
        CChartBrush b;
        b.m_kind = CChartBrush::solid;
        b.m_color = c;
        return b;
    };
    m_brBkgnd = solid(m_crColors[0]);
    m_brPlots = solid(m_crColors[1]);
    m_brLegend = solid(m_crColors[2]);
    m_brAxis = solid(m_crColors[7]);
    // A printer gets a real hatch brush, while the screen gets a pixel pattern sized from its
    // resolution.
    if (IsPrintingDC()) {
        m_brHatch = CChartBrush{};
        m_brHatch.m_kind = CChartBrush::hatch;
        m_brHatch.m_color = m_crColors[12];
        m_brHatch.m_backColor = m_crColors[1];
    } else {
        // A 3 mm square with its diagonal set.
        const int dpi = std::max(m_pDrawDC->GetLogPixelsX(), m_pDrawDC->GetLogPixelsY());
        // Millimetres to pixels through inches: at 96 dpi this is 11.3, cut to a square of 11 by
        // 11.
        const int n = static_cast<int>(dpi * 3.0 * 0.03937007874015748);
        m_brHatch = CChartBrush{};
        m_brHatch.m_kind = CChartBrush::pattern;
        m_brHatch.m_nPatternSize = n;
        m_brHatch.m_pattern.assign(static_cast<std::size_t>(n) * n, m_crColors[1]);
        for (int i = 0; i < n; ++i)
            m_brHatch.m_pattern[static_cast<std::size_t>(i) * n + i] = m_crColors[12];
    }
    // Dots: a one-pixel line drawn with it shows every fourth pixel.
    m_brGrid = CChartBrush{};
    m_brGrid.m_kind = CChartBrush::pattern;
    m_brGrid.m_nPatternSize = 8;
    m_brGrid.m_pattern.assign(64, m_crColors[1]);
    for (int y = 0; y < 8; ++y) {
        // Each row is shifted by one pixel: row 0 sets columns 0 and 4, row 1 sets 1 and 5, row 3
        // sets 3 and 7. Every column thus has a dot in each fourth row too, so vertical grid lines
        // are dotted like horizontal ones.
        m_brGrid.m_pattern[static_cast<std::size_t>(y * 8 + y % 4)] = m_crColors[8];
        m_brGrid.m_pattern[static_cast<std::size_t>(y * 8 + y % 4 + 4)] = m_crColors[8];
    }
    m_bBrushesDirty = FALSE;
}

void CChartCtrl::DeleteBrushes()
{
    for (CChartBrush* brush :
         {&m_brBkgnd, &m_brPlots, &m_brLegend, &m_brAxis, &m_brHatch, &m_brGrid})
        brush->DeleteObject();
    m_bBrushesDirty = TRUE;
}

void CChartCtrl::NotifyResourceChanged()
{
    // UpdateAsyncChanges brackets its own work with the same pair, so the two nest when it runs
    // from here.
    if (m_pData != nullptr)
        m_pData->DisableNotify();
    m_bFontsDirty = TRUE;
    m_bPensDirty = TRUE;
    m_bBrushesDirty = TRUE;
    m_bLayoutDirty = TRUE;
    {
        // Without anything to measure with, the changes wait for the next paint.
        MeasureScope scope(*this);
        if (scope.get() != nullptr)
            UpdateAsyncChanges();
        else
            Invalidate(TRUE);
    }
    if (m_pData != nullptr)
        m_pData->EnableNotify();
}

// ---- colours

COLORREF CChartCtrl::GetColor(int i) const
{
    if (i < 0)
        return 0;
    if (i < colorCount)
        return m_crColors[i];
    // Indexes from colorCount on stand for the plots: colorCount + 2 is the colour of plot 2. Only
    // plots that SetupPlotColors has counted are reachable; any other index gives 0.
    const int n = i - colorCount;
    if (m_pData != nullptr && n < m_nColoredPlots && n < m_pData->GetPlotCount())
        return m_pData->GetPlot(n)->GetColor();
    return 0;
}

void CChartCtrl::SetColor(int i, COLORREF c)
{
    if (i >= 0 && i < colorCount) {
        m_crColors[i] = c;
        // These colours are built into brushes, which have to be made again before the change
        // shows.
        if (i == 0 || i == 1 || i == 2 || i == 7 || i == 8)
            m_bBrushesDirty = TRUE;
    } else if (i >= colorCount && m_pData != nullptr && i - colorCount < m_nColoredPlots &&
               i - colorCount < m_pData->GetPlotCount()) {
        CPlot* plot = m_pData->GetPlot(i - colorCount);
        int normal = 0;
        int selected = 0;
        plot->GetLineWidths(normal, selected);
        plot->SetPenStyle(c, plot->GetLineStyle(), normal, selected);
    }
    Invalidate(TRUE);
}

void CChartCtrl::ResetColors()
{
    // The grid is dotted: in the button face colour it would all but vanish on the white plot
    // area, so it takes the shadow colour.
    const SysColor table[colorCount] = {
        COLOR_BTNFACE,   COLOR_WINDOW,     COLOR_WINDOW,     COLOR_BTNTEXT,   COLOR_BTNTEXT,
        COLOR_BTNTEXT,   COLOR_BTNTEXT,    COLOR_WINDOWTEXT, COLOR_BTNSHADOW, COLOR_BTNHIGHLIGHT,
        COLOR_BTNSHADOW, COLOR_WINDOWTEXT, COLOR_BTNSHADOW};
    for (int i = 0; i < colorCount; ++i)
        SetColor(i, GetSysColor(table[i]));
}

COLORREF CChartCtrl::GetPlotColor(int n) const
{
    // Negative numbers reach back into the chart's own colours: -1 is the last of them and
    // -colorCount the first. Anything lower gives 0.
    if (n < 0)
        return n >= -colorCount ? m_crColors[n + colorCount] : 0;
    return GetColor(colorCount + n);
}

void CChartCtrl::SetPlotColor(int n, COLORREF c)
{
    // Accepts the same negative numbers as GetPlotColor; InvalidatePlot ignores them, and SetColor
    // repaints the chart anyway.
    SetColor(colorCount + n, c);
    InvalidatePlot(n);
}

void CChartCtrl::SetupPlotColors()
{
    static const CColors palette(CColors::PS_20);
    if (m_pData == nullptr || m_pData->GetPlotCount() == 0)
        return;
    const int count = m_pData->GetPlotCount();
    // After a removal the count drops with the plots: from 5 coloured plots to 3, so that the next
    // one added, at index 3, counts as new.
    if (count <= m_nColoredPlots) {
        m_nColoredPlots = count;
        return;
    }
    const int first = m_nColoredPlots;
    // Raised even without automatic colours, so GetColor and SetColor can reach the plots.
    // Switching the style on later does not recolour plots already counted.
    m_nColoredPlots = count;
    if (!TestStyleBits(CHS_AUTOCOLOR, TRUE))
        return;
    const int size = palette.GetCount();
    for (int n = first; n < count; ++n) {
        // Skip the entries that would vanish on the plot area, the grid or the hatch, and the
        // frame's own colour, in which a curve is taken for the frame and the axes.
        COLORREF c = palette[m_nNextAutoColor];
        // Tries each palette entry at most once; if they all clash, the loop still ends and the
        // plot takes a clashing colour.
        for (int tries = 0; tries < size && (c == m_crColors[1] || c == m_crColors[7] ||
                                             c == m_crColors[8] || c == m_crColors[12]);
             ++tries) {
            m_nNextAutoColor = (m_nNextAutoColor + 1) % size;
            c = palette[m_nNextAutoColor];
        }
        CPlot* plot = m_pData->GetPlot(n);
        int normal = 0;
        int selected = 0;
        plot->GetLineWidths(normal, selected);
        plot->SetPenStyle(c, plot->GetLineStyle(), normal, selected);
        // Moves on past the colour just used. The position is kept between calls, so a plot added
        // later continues the palette instead of starting over.
        m_nNextAutoColor = (m_nNextAutoColor + 1) % size;
    }
}
