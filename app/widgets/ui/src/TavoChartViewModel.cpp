/*
 * Works out what a chart shows for five view types and keeps axes, styles, cursors and the status
 * readout in step. SwitchToViewType is the main path: it applies the appearance, sets limits and
 * titles, attaches the cubes' matching data to the plots, and then mixes the limits with the
 * data's own axes. The dialog and style handlers write the axis state that the views of a
 * sub-document share, then notify the others through m_site. The status panes are reached through
 * one pointer for the whole program, which may be null.
 */
#include "widgets/ui/TavoChartViewModel.h"

#include "widgets/ChartReadout.h"
#include "tesk/ChartParent.h"
#include "tesk/EqPlot.h"
#include "tesk/LimitPlot.h"

#include <QPageLayout>
#include <QPrinter>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace {

struct ViewText
{
    const char* title;
    const char* xTitle;
    const char* yTitle;
    const char* xUnits;
    const char* yUnits;
};

// Indexed by view type, in the same order as the view commands: 0 and 1 are over time, 2 to 4 over
// frequency.
constexpr ViewText kViews[5] = {
    {"Impulse Response", "Time (milliseconds)", "Amplitude", "ms", "V"},
    {"Step Response", "Time (milliseconds)", "Amplitude", "ms", "V"},
    {"Frequency Response", "Frequency (Hz)", "Gain (dB)", "Hz", "dB"},
    {"Phase Response", "Frequency (Hz)", "Angle (degrees)", "Hz", "deg"},
    {"Group Delay", "Frequency (Hz)", "Delay (ms)", "Hz", "ms"},
};

constexpr int kHitPoint = 14;
constexpr DWORD kEditablePoints = 0x80;

// Not owned here. Whoever sets it must clear it before the panes go away, and users test it for
// null.
IChartStatusPanes* g_pStatusPanes = nullptr;

ChartMenuItem Item(unsigned id, const char* text)
{
    return {id, text, {}};
}
ChartMenuItem Separator()
{
    // Id 0 without children is what FillMenu turns into a separator.
    return {};
}
ChartMenuItem Submenu(const char* text, std::vector<ChartMenuItem> items)
{
    // Id 0 with children marks a submenu, which has no command of its own.
    return {0, text, std::move(items)};
}

constexpr unsigned kWhatsThis = 57669;

} // namespace

void SetChartStatusPanes(IChartStatusPanes* panes)
{
    g_pStatusPanes = panes;
}

IChartStatusPanes* GetChartStatusPanes()
{
    return g_pStatusPanes;
}

ChartMenu ChartContextMenu(int hitKind)
{
    // Some hit kinds share a menu, such as 2 and 6 for the X axis. The default returns an empty
    // menu, whose id 0 makes ShowContextMenu return false.
    switch (hitKind) {
    case 1:
        return {1205,
                "Title",
                {Item(53276, "&Hide"), Item(35045, "&Edit"),
                 Submenu("&Position", {Item(53278, "&Top"), Item(53279, "&Bottom")}), Separator(),
                 Item(kWhatsThis, "What's This?")}};
    case 2:
    case 6:
        return {1206,
                "X-Axis",
                {Item(53274, "&Axis"), Item(53260, "&Title"), Item(53290, "&Labels"),
                 Submenu("&Position", {Item(53261, "&Top"), Item(53262, "&Bottom")}), Separator(),
                 Item(kWhatsThis, "What's This?")}};
    case 3:
    case 7:
        return {1207,
                "Y-Axis",
                {Item(53273, "&Axis"), Item(53264, "&Title"), Item(53289, "&Labels"),
                 Item(53265, "Labels &Inside"),
                 Submenu("&Position", {Item(53266, "&Left"), Item(53267, "&Right")}), Separator(),
                 Item(kWhatsThis, "What's This?")}};
    case 13:
    case 14:
        return {1204,
                "Plots",
                {Item(35044, "&Modify Axes Limits"), Separator(), Item(53314, "&Add Point"),
                 Item(35231, "&Delete Point"), Item(35243, "Delete A&ll Points"), Separator(),
                 Submenu("&View", {Item(35161, "&Impulse Response"), Item(35310, "&Step Response"),
                                   Item(35160, "&Frequency Response"),
                                   Item(35168, "&Phase Response"), Item(35159, "&Group Delay")}),
                 Submenu("Mar&kers", {Item(53308, "&Horizontal"), Item(53309, "&Vertical"),
                                      Item(53310, "&Both"), Item(53311, "&Remove"), Separator(),
                                      Item(35106, "&Reset Position")}),
                 Submenu("&Customise",
                         {Item(35045, "&Edit Title"), Separator(), Item(53256, "Display &Title"),
                          Item(53254, "Display &Y Axis"), Item(53253, "Display &X Axis"),
                          Item(53259, "Display Y-&Grid"), Item(53258, "Display X-G&rid")}),
                 Item(35244, "&Keep zoom after each click"), Separator(),
                 Item(35046, "P&roperties"), Item(kWhatsThis, "What's This?")}};
    default:
        return {};
    }
}

CTavoChartViewModel::CTavoChartViewModel(CChartCtrl& chart, CTavoChartData& data,
                                         CChartAxisState& axes, IChartViewSite& site)
    : m_chart(chart), m_data(data), m_axes(axes), m_site(site)
{
}

GainAxis FitGainAxis(float lowest, float highest)
{
    if (!std::isfinite(lowest) || !std::isfinite(highest) || lowest > highest)
        return {lowest, highest};
    // Depth is counted from the peak: levels more than kGainFloorDb below it do not stretch the
    // axis.
    double low = std::max<double>(lowest, highest - kGainFloorDb);
    double high = highest;
    // A flat curve would give a span of 0. Widened to 1 dB about its middle, a curve at 0 dB ends
    // up with an axis from -1 to 1.
    if (high - low < 1.0) {
        const double middle = (low + high) / 2.0;
        low = middle - 0.5;
        high = middle + 0.5;
    }
    const double span = high - low;
    // The step grows with the span, and both ends are rounded outwards to a multiple of it. Levels
    // from -3 to 6 that the floor does not cut have span 9 and step 2: the top goes from 6.9 to 8
    // and the bottom from -3.45 to -4.
    const double step = span > 40.0 ? 10.0 : span > 16.0 ? 5.0 : span > 6.0 ? 2.0 : 1.0;
    // A tenth of the span above the peak keeps it off the frame; curves that reach the floor
    // leave through the bottom, those above it keep a little room there too.
    const bool cut = lowest < highest - kGainFloorDb;
    const double top = std::ceil((high + 0.1 * span) / step) * step;
    const double bottom = std::floor((cut ? low : low - 0.05 * span) / step) * step;
    return {static_cast<float>(bottom), static_cast<float>(top)};
}

bool CTavoChartViewModel::PlotLevels(float& lowest, float& highest) const
{
    lowest = std::numeric_limits<float>::infinity();
    // Starting from plus and minus infinity, the first counted plot replaces both. If no plot
    // counts, lowest stays above highest and the result is false.
    highest = -lowest;
    for (int i = 0; i < m_data.GetPlotCount(); ++i) {
        const CPlot* plot = m_data.GetPlot(i);
        // Plots that opt out of automatic bounds, and plots without Y values, have no say in the
        // range.
        if (plot->TestStyleBits(PlotStyle::noAutoYBounds, TRUE) || plot->GetYCount() == 0)
            continue;
        lowest = std::min(lowest, plot->GetLowerYBound());
        highest = std::max(highest, plot->GetUpperYBound());
    }
    return lowest <= highest;
}

CZoomData CTavoChartViewModel::ComputedAxes() const
{
    CZoomData z;
    if (m_data.GetPlotCount() == 0)
        return m_chart.GetAxes();
    z.m_fXMin = m_data.GetLowerXBound();
    z.m_fXMax = m_data.GetUpperXBound();
    z.m_fYMin = m_data.GetLowerYBound();
    z.m_fYMax = m_data.GetUpperYBound();
    // The gain axis follows the curves' own levels, not the data's bounds, whose top never lies
    // below 0 dB and whose bottom is the deepest stop band.
    float lowest = 0.0f;
    float highest = 0.0f;
    if (m_nViewType == 2 && PlotLevels(lowest, highest)) {
        const GainAxis gain = FitGainAxis(lowest, highest);
        z.m_fYMin = gain.low;
        z.m_fYMax = gain.high;
    }
    return z;
}

int CTavoChartViewModel::LargestCubeRows() const
{
    // Stays 0 when no plot has a CPelmCube, and the caller then sets no cap.
    int rows = 0;
    for (int i = 0; i < m_data.GetPlotCount(); ++i)
        if (const auto* cube = dynamic_cast<const CPelmCube*>(m_data.GetPlot(i)->GetCube()))
            rows = std::max(rows, cube->GetDimSize(CDataCube::DIM_ROWS));
    return rows;
}

void CTavoChartViewModel::SwitchToViewType(int type)
{
    if (type < 0 || type > 4)
        type = 2;
    if (type != 2 && !m_data.IsViewTypeSupported(type))
        return;
    // Cursors and zoom are read before anything changes, because the steps below hide the cursors
    // and replace the axes. The end of the method puts them back.
    const float cursorX[2] = {m_chart.GetCursorXPos(0), m_chart.GetCursorXPos(1)};
    const float cursorY[2] = {m_chart.GetCursorYPos(0), m_chart.GetCursorYPos(1)};
    CZoomData zoom;
    m_chart.SaveZoomState(zoom);
    const bool couldZoomOut = !m_chart.IsZoomedOutMax();
    const bool changed = type != m_nViewType;
    // Has to be set before ApplyChartSettings, which resolves the style for m_nViewType, and
    // before ComputedAxes, which treats type 2 in its own way.
    m_nViewType = type;
    ApplyChartSettings(false);

    const bool time = type == 0 || type == 1;
    const auto& L = m_axes.m_fLimits;
    m_chart.SetMapping(time ? 0 : CHM_LOGX);
    m_chart.ModifyChartStyle(CHS_AUTOSCALE, FALSE);
    CZoomData axes;
    switch (type) {
    case 0:
    case 1:
        // Time axes start at 0; the stored minimum in L[2][0] is not used here, though the group
        // delay view takes it as its lower Y limit.
        axes = {0, L[2][1], L[3][0], L[3][1], 0, 0};
        break;
    case 3:
        axes = {L[0][0], L[0][1], -180, 180, 0, 0};
        break;
    case 4:
        axes = {L[0][0], L[0][1], L[2][0], L[2][1], 0, 0};
        break;
    default:
        axes = {L[0][0], L[0][1], L[1][0], L[1][1], 0, 0};
        break;
    }
    m_chart.SetAxes(axes);
    const ViewText& text = kViews[type];
    m_chart.SetTitle(text.title);
    m_chart.SetXTitle(text.xTitle);
    m_chart.SetYTitle(text.yTitle, CChartCtrl::YAXIS_Y1);
    m_chart.SetXAxisUnits(text.xUnits);
    m_chart.SetYAxisUnits(CChartCtrl::YAXIS_Y1, text.yUnits);
    if (changed)
        m_chart.HideCursors();

    const int face = m_data.GetCubeViewType(type);
    for (int i = 0; i < m_data.GetPlotCount(); ++i) {
        CPlot* plot = m_data.GetPlot(i);
        auto* cube = dynamic_cast<CPelmCube*>(const_cast<CDataCube*>(plot->GetCube()));
        // A negative face means that the cube has nothing for this view type. The series test also
        // keeps the remainder below from dividing by zero.
        if (cube == nullptr || face < 0 || cube->GetSeriesCount() <= 0)
            continue;
        // The remainder keeps the series in range: face 7 in a cube with 3 series selects series
        // 1.
        cube->AttachToPlot(plot, face, plot->GetCubeFace() % cube->GetSeriesCount());
    }
    // Order matters: the plots have their new data by now, the sums are formed for the new type
    // next, and the bounds are read after that.
    m_data.SetViewType(type);
    for (int i = 0; i < m_data.GetPlotCount(); ++i)
        if (auto* sum = dynamic_cast<CSumPlot*>(m_data.GetPlot(i)); sum && sum->IsVisible())
            sum->SumAmplitude(type);

    // The data's own axes where the automatic flags ask for them, the limits elsewhere.
    const int* a = m_axes.m_bAuto;
    const CZoomData computed = ComputedAxes();
    // Starts from the limits, and the branches replace the pairs that the data should decide.
    CZoomData mixed = axes;
    switch (type) {
    case 2:
        if (a[0]) {
            mixed.m_fXMin = computed.m_fXMin;
            mixed.m_fXMax = computed.m_fXMax;
        }
        if (a[1]) {
            mixed.m_fYMin = computed.m_fYMin;
            mixed.m_fYMax = computed.m_fYMax;
        }
        break;
    case 3:
        if (a[0]) {
            mixed.m_fXMin = computed.m_fXMin;
            mixed.m_fXMax = computed.m_fXMax;
        }
        // Phase has no limit pair or flag for Y, so the data decides. With no plots this is the
        // -180 to 180 set above.
        mixed.m_fYMin = computed.m_fYMin;
        mixed.m_fYMax = computed.m_fYMax;
        break;
    case 4: {
        if (a[0]) {
            mixed.m_fXMin = computed.m_fXMin;
            mixed.m_fXMax = computed.m_fXMax;
        }
        if (a[2]) {
            mixed.m_fYMin = computed.m_fYMin;
            mixed.m_fYMax = computed.m_fYMax;
        }
        const int rows = LargestCubeRows();
        // Delay ends no higher than the largest cube's row count and starts no lower than 0:
        // bounds of -2 to 50 with 32 rows become 0 to 32.
        if (rows > 0)
            mixed.m_fYMax = std::min(mixed.m_fYMax, static_cast<float>(rows));
        mixed.m_fYMin = std::max(mixed.m_fYMin, 0.0f);
        break;
    }
    default:
        // The minimum stays at the 0 set above, whatever the data's lower bound is.
        mixed.m_fXMax = a[2] ? computed.m_fXMax : L[2][1];
        if (a[3]) {
            mixed.m_fYMin = computed.m_fYMin;
            mixed.m_fYMax = computed.m_fYMax;
        }
        break;
    }
    // An empty limit pair (the limits start at 0) leaves that axis to the data, as the chart's
    // own autoscale would.
    if (!(mixed.m_fXMin < mixed.m_fXMax)) {
        mixed.m_fXMin = type == 0 || type == 1 ? 0.0f : computed.m_fXMin;
        mixed.m_fXMax = computed.m_fXMax;
    }
    if (!(mixed.m_fYMin < mixed.m_fYMax)) {
        mixed.m_fYMin = computed.m_fYMin;
        mixed.m_fYMax = computed.m_fYMax;
    }
    m_chart.SetAxes(mixed);

    if (changed) {
        m_chart.ShowCursors();
        // Horizontal cursors are placed by Y value and the other kinds by X. The old values are
        // kept, although a change between time and frequency gives them another unit.
        if (m_chart.GetCursorType() == CChartCtrl::CURSOR_HORZ)
            m_chart.SetCursorsAt(cursorY[0], cursorY[1]);
        else if (m_chart.GetCursorType() != CChartCtrl::CURSOR_NONE)
            m_chart.SetCursorsAt(cursorX[0], cursorX[1]);
    } else if (couldZoomOut) {
        // Same type as before: a zoomed chart gets its zoom back on top of the new axes. A chart
        // at its widest simply takes the new axes.
        m_chart.LoadZoomState(zoom);
    }
    m_chart.Invalidate(TRUE);
}

void CTavoChartViewModel::StoreAxesDialog(const float limits[4][2], const int automatic[4])
{
    for (int i = 0; i < 4; ++i) {
        // A pair typed the wrong way round is put in order: 20000 and 20 are stored as 20 and
        // 20000.
        m_axes.m_fLimits[i][0] = std::min(limits[i][0], limits[i][1]);
        m_axes.m_fLimits[i][1] = std::max(limits[i][0], limits[i][1]);
        m_axes.m_bAuto[i] = automatic[i];
    }
    // Sent after the state is complete, since a receiving view reads the limits and flags at once.
    m_site.UpdateOtherViews(278);
    m_site.SetWorkspaceModified();
}

void CTavoChartViewModel::OnChartStyleCommand()
{
    // Bits outside the shared mask stay private to this chart.
    m_axes.m_dwChartStyle = m_chart.GetChartStyle() & kSharedChartStyles;
    m_site.UpdateOtherViews(279);
    m_site.SetWorkspaceModified();
}

void CTavoChartViewModel::ApplySharedStyle()
{
    const DWORD shared = m_axes.m_dwChartStyle;
    // Shared bits that are off get cleared, then those that are on get set. Bits outside the mask
    // keep their value in this chart.
    m_chart.ModifyChartStyle(kSharedChartStyles & ~shared, FALSE);
    m_chart.ModifyChartStyle(shared & kSharedChartStyles, TRUE);
}

void CTavoChartViewModel::ApplyChartSettings(bool reset)
{
    if (reset)
        m_axes.m_dwChartStyle = 0;
    const std::optional<ChartAppearance>& appearance = m_data.GetAppearance();
    if (!appearance)
        return;
    // The flags are turned into a style for the current view type, then combined with the styles
    // chosen in the sub-document unless this is a reset.
    const DWORD style = ResolveAppearanceStyle(ChartStyleFromFlags(appearance->flags, m_nViewType),
                                               m_axes.m_dwChartStyle, reset);
    m_chart.ModifyChartStyle(kAppearanceStyleMask & ~style, FALSE);
    m_chart.ModifyChartStyle(style, TRUE);
    for (int i = 0; i < kChartAppearanceColours; ++i) {
        const ChartAppearance::Colour& colour = appearance->colours[static_cast<std::size_t>(i)];
        // A colour the appearance does not name keeps the chart's present value.
        if (colour.named)
            m_chart.SetColor(i, colour.color);
    }
    m_chart.SetTitleFont(appearance->title);
    m_chart.SetXTitleFont(appearance->xTitle);
    m_chart.SetYTitleFont(appearance->yTitle, CChartCtrl::YAXIS_Y1);
    m_chart.SetLabelsFont(appearance->labels);
}

void CTavoChartViewModel::OnPositionChange()
{
    IChartStatusPanes* panes = GetChartStatusPanes();
    // Without panes the unit is not feet and no text is shown, but the readout still counts as
    // present.
    const bool feet = panes != nullptr && panes->IsUnitsFeet();
    const CursorReadout readout =
        CursorReadoutText(m_nViewType, m_chart.GetXPosition(), m_chart.GetYPosition(), feet);
    if (panes != nullptr)
        panes->SetCursorPanes(readout.x, readout.y);
    m_bReadout = true;
}

void CTavoChartViewModel::OnHitTest(UINT kind)
{
    // Over these three hit kinds the readout stays; moving on to another part of the chart clears
    // it.
    if (kind != 13 && kind != 14 && kind != 16)
        ClearReadout(kClearedReadout);
}

void CTavoChartViewModel::ClearReadout(const char* fill)
{
    // Both panes get the same text: the view passes an empty string when it is activated and
    // kClearedReadout before its context menu.
    if (IChartStatusPanes* panes = GetChartStatusPanes())
        panes->SetCursorPanes(fill, fill);
    m_bReadout = false;
}

bool CTavoChartViewModel::CanDeletePoint() const
{
    const CChartHP& hit = *m_chart.GetHitResult();
    // The plot index is checked before GetPlot uses it, and the point index below once the plot is
    // known. The hit result may be older than the data.
    if (hit.m_wKind != kHitPoint || hit.m_nPoint < 0 || hit.m_nPlot < 0 ||
        hit.m_nPlot >= m_data.GetPlotCount())
        return false;
    const CPlot& plot = *m_data.GetPlot(hit.m_nPlot);
    if (!plot.TestStyleBits(kEditablePoints, TRUE) || !plot.DoesSupportPoints() ||
        plot.GetPointCount() <= 0 || hit.m_nPoint >= plot.GetPointCount())
        return false;
    // A limit plot keeps its last band.
    return dynamic_cast<const CLimitPlot*>(&plot) == nullptr || plot.GetPointCount() > 1;
}

bool CTavoChartViewModel::DeletePoint()
{
    if (!CanDeletePoint())
        return false;
    // Copied, so the indexes hold even if the chart updates its hit result during the calls below.
    const CChartHP hit = *m_chart.GetHitResult();
    CPlot* plot = m_data.GetPlot(hit.m_nPlot);
    // Called while the point still exists, so the area of the old curve is marked; InvalidatePlots
    // follows after the recalculation.
    m_chart.InvalidatePlot(hit.m_nPlot);
    if (!plot->DeletePoint(hit.m_nPoint))
        return false;
    plot->Recalc(&m_chart);
    m_chart.InvalidatePlots();
    // Derived views handle a deleted point like one edited in the chart.
    if (CChartParent* parent = m_chart.GetParentView()) {
        // The record lives on the stack, so the parent may use it during the call but must not
        // keep its address.
        NMCHARTPLOT record;
        record.hdr.hwndFrom = &m_chart;
        record.hdr.idFrom = CChartCtrl::controlId;
        record.hdr.code = CHN_POINTCHANGED;
        record.pPlot = plot;
        parent->OnChartNotify(CChartCtrl::controlId, &record.hdr);
    }
    return true;
}

void PrepareChartPrinter(QPrinter& printer)
{
    printer.setPageOrientation(QPageLayout::Landscape);
}
