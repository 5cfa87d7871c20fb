/*
 * Joins a chart control to its sub-document: commands, update hints, menus, dialogs, printing and
 * drops arrive here, and m_pModel does much of the chart work. OnInitialUpdate attaches the data
 * and starts the first view type; later, commands and hints lead back to the model's
 * SwitchToViewType or ApplySharedStyle. Axis limits, automatic flags and the shared style live in
 * the sub-document's axis state, which the model receives at construction. The context menu finds
 * its commands through a route of view, sub-document and frame.
 */
#include "widgets/ui/TavoChartView.h"

#include "widgets/ChartInfoText.h"
#include "widgets/SubDocObject.h"
#include "widgets/ui/Banner.h"
#include "widgets/ui/Splitters.h"
#include "widgets/ui/TavoFrame.h"
#include "widgets/ui/TavoLegendView.h"
#include "mfc/command/CommandRouter.h"
#include "tesk/AxesDlg.h"
#include "tesk/ChartWidget.h"
#include "tesk/TLabelDlg.h"
#include "tesk/TPreviewView.h"

#include <QDragEnterEvent>
#include <QMenu>
#include <QPrinter>
#include <QScreen>

#include <array>

namespace {

// The position in this array is the view type handed to the model, from 0 for impulse to 4 for
// group delay, so the order must match kViews and the switch in SwitchToViewType.
constexpr std::array<unsigned, 5> kViewCommands = {ID_VIEW_IMPULSE, ID_VIEW_STEP, ID_VIEW_FREQUENCY,
                                                   ID_VIEW_PHASE, ID_VIEW_GROUP_DELAY};

// The chart commands whose style the other views of the sub-document take.
bool IsSharedStyleCommand(unsigned id)
{
    // An id listed here makes RunCommand store the chart's style in the axis state and notify the
    // other views. A style command left out changes this chart alone.
    switch (id) {
    case ID_CHART_XAXIS:
    case ID_CHART_Y1AXIS:
    case ID_CHART_TITLE:
    case ID_CHART_XGRID:
    case ID_CHART_YGRID:
    case ID_CHART_XAXIS_TITLE:
    case ID_CHART_XAXIS_TOP:
    case ID_CHART_XAXIS_BOTTOM:
    case ID_CHART_YAXIS_TITLE:
    case ID_CHART_YLABELS_INSIDE:
    case ID_CHART_YAXIS_LEFT:
    case ID_CHART_YAXIS_RIGHT:
    case ID_CHART_YAXIS_HIDE:
    case ID_CHART_XAXIS_HIDE:
    case ID_CHART_TITLE_HIDE:
    case ID_CHART_TITLE_TOP:
    case ID_CHART_TITLE_BOTTOM:
    case ID_CHART_YTITLE_HORZ:
    case ID_CHART_YTITLE_VERT:
    case ID_CHART_XTITLE_HIDE:
    case ID_CHART_YTITLE_HIDE:
    case ID_CHART_YAXIS_LABELS:
    case ID_CHART_XAXIS_LABELS:
        return true;
    default:
        return false;
    }
}

CTavoFrame* FrameOf(const QWidget* widget)
{
    // The search starts at the parent, so a widget is not its own frame. The result is null when
    // no ancestor is a CTavoFrame, and callers have to test for it.
    for (QWidget* w = widget->parentWidget(); w != nullptr; w = w->parentWidget())
        if (auto* frame = dynamic_cast<CTavoFrame*>(w))
            return frame;
    return nullptr;
}

// The menu's entries, enabled, checked and run as the view's route says.
void FillMenu(QMenu& menu, const std::vector<ChartMenuItem>& items, const CommandRouter& router)
{
    for (const ChartMenuItem& item : items) {
        const QString text = QString::fromStdString(item.text);
        // Children are tested before the id, because submenus carry id 0 just as separators do.
        // Swapping the two tests would turn submenus into separators.
        if (!item.items.empty()) {
            FillMenu(*menu.addMenu(text), item.items, router);
        } else if (item.id == 0) {
            menu.addSeparator();
        } else {
            QAction* action = menu.addAction(text);
            const CommandUpdate update = router.Update(item.id);
            action->setEnabled(update.IsEnabled());
            // An update that sets no checked state leaves the action a plain entry without a check
            // mark.
            if (update.GetChecked().has_value()) {
                action->setCheckable(true);
                action->setChecked(update.IsChecked());
            }
            const unsigned id = item.id;
            // The router is captured by reference and has to outlive the menu, while the id is
            // copied because the loop moves on.
            QObject::connect(action, &QAction::triggered, &menu, [&router, id] { router.Run(id); });
        }
    }
}

} // namespace

CTavoChartView::CTavoChartView(CTavoChartData& data, CSubDocObject& subDoc, QWidget* parent)
    : CChartView(parent), m_data(data), m_subDoc(subDoc), m_subDocAlive(subDoc.Lifetime())
{
    m_subDoc.AddView(this);
    // The model works on the sub-document's own axis state, so a change made through one view is
    // seen by the others.
    m_pModel = std::make_unique<CTavoChartViewModel>(*GetChartCtrl(), m_data, m_subDoc.AxisState(),
                                                     m_subDoc);
    setAcceptDrops(true);
    AddCommands();
}

CTavoChartView::~CTavoChartView()
{
    // The sub-document can be destroyed before its views. m_subDoc is a plain reference, so the
    // lifetime token decides whether it may still be used.
    if (!m_subDocAlive.expired())
        m_subDoc.RemoveView(this);
    m_pModel->ClearReadout(kClearedReadout);
}

void CTavoChartView::AddCommands()
{
    for (std::size_t type = 0; type < kViewCommands.size(); ++type) {
        // A copy for the lambdas, which run long after the loop has ended.
        const int t = static_cast<int>(type);
        OnCommand(kViewCommands[type], [this, t] { m_pModel->SwitchToViewType(t); });
        OnUpdate(kViewCommands[type], [this, t](CommandUpdate& update) {
            update.Enable(m_data.IsViewTypeSupported(t) != 0);
            // The five commands act as a radio group: the one equal to the model's current type is
            // marked.
            update.SetRadio(m_pModel->GetViewType() == t);
        });
    }
    OnCommand(ID_CHART_DELETE_POINT, [this] { m_pModel->DeletePoint(); });
    OnUpdate(ID_CHART_DELETE_POINT,
             [this](CommandUpdate& update) { update.Enable(m_pModel->CanDeletePoint()); });
    OnCommand(ID_CHART_MODIFY_AXES, [this] { OnModifyAxes(); });
    OnCommand(ID_CHART_EDIT_TITLE, [this] { OnEditTitle(); });
    OnCommand(ID_CHART_RESET_MARKERS, [this] {
        // Shown again, the cursors start in the middle.
        GetChartCtrl()->HideCursors();
        GetChartCtrl()->ShowCursors();
    });
    OnUpdate(ID_CHART_RESET_MARKERS, [this](CommandUpdate& update) {
        update.Enable(GetChartCtrl()->GetCursorType() != CChartCtrl::CURSOR_NONE);
    });
    OnCommand(ID_CHART_VIEW_SPLIT, [this] {
        // Without a frame above the view there is nothing to split, and the command does nothing.
        if (CTavoFrame* frame = FrameOf(this))
            frame->SplitChart(this);
    });
    OnUpdate(ID_CHART_VIEW_SPLIT, [this](CommandUpdate& update) {
        CTavoFrame* frame = FrameOf(this);
        // Splitting needs both the impulse (0) and the frequency (2) view types to be supported by
        // the data.
        update.Enable(frame != nullptr && m_data.IsViewTypeSupported(0) &&
                      m_data.IsViewTypeSupported(2));
        update.SetCheck(frame != nullptr && frame->IsChartSplit(this));
    });
    OnCommand(ID_CHART_VIEW_PRINT, [this] { OnFilePrint(); });
    OnCommand(ID_CHART_VIEW_PRINT_DIRECT, [this] { OnFilePrint(); });
    OnCommand(ID_CHART_VIEW_PRINT_PREVIEW, [this] { OnFilePrintPreview(); });
    // The setting is reached through static calls, so it is not tied to this view or its model.
    OnCommand(ID_CHART_KEEP_ZOOM, [] { CTavoChartViewModel::ToggleKeepZoom(); });
    OnUpdate(ID_CHART_KEEP_ZOOM, [](CommandUpdate& update) {
        update.Enable();
        update.SetCheck(CTavoChartViewModel::IsKeepZoom());
    });
}

void CTavoChartView::OnInitialUpdate()
{
    CChartCtrl& chart = *GetChartCtrl();
    chart.ModifyChartStyle(0x80000, FALSE); // no autoscale: the axes come from the limits
    // The styles chosen in another view of the sub-document, once one was chosen.
    if (m_subDoc.AxisState().m_dwChartStyle != 0)
        m_pModel->ApplySharedStyle();
    if (chart.GetData() != &m_data)
        chart.SetData(&m_data);
    chart.ModifyChartStyle(0x20200000, TRUE);
    // Comes last, because switching the type reads the plots and applies styles, which needs the
    // data attached.
    m_pModel->StartWithViewType(m_data.GetDefaultViewType());
}

bool CTavoChartView::RunCommand(unsigned id)
{
    // The base class runs the command first, so the chart already has its new style when the model
    // copies it to the axis state.
    if (!CChartView::RunCommand(id))
        return false;
    if (IsSharedStyleCommand(id))
        m_pModel->OnChartStyleCommand();
    return true;
}

void CTavoChartView::Redraw()
{
    ++m_nRedraws;
    GetChartCtrl()->Invalidate(TRUE);
    update();
}

void CTavoChartView::OnUpdate(QWidget* sender, std::uintptr_t hint, const void* hintObject)
{
    const void* subDoc = &m_subDoc;
    // Several hints carry an object that says whom they concern: 273 names the chart data and 275
    // to 279 the sub-document. A view of another object ignores them.
    switch (hint) {
    case 257:
        // New plot settings: the styles chosen so far no longer hold.
        m_data.ReloadAppearance();
        m_pModel->ApplyChartSettings(true);
        GetChartCtrl()->NotifyResourceChanged();
        Redraw();
        return;
    case 273:
        if (hintObject == &m_data)
            m_pModel->SwitchToViewType(m_pModel->GetViewType());
        return;
    case 275:
    case 276:
    case 277:
        if (hintObject == subDoc)
            m_pModel->SwitchToViewType(hint == 275 ? 0 : hint == 276 ? 2 : 3);
        return;
    case 278:
        if (hintObject == subDoc)
            m_pModel->SwitchToViewType(m_pModel->GetViewType());
        return;
    case 279:
        if (hintObject == subDoc)
            m_pModel->ApplySharedStyle();
        return;
    case 285:
        Redraw();
        return;
    default:
        CChartView::OnUpdate(sender, hint, hintObject);
    }
}

bool CTavoChartView::RunDialog(QDialog& dialog)
{
    // A handler that has been set replaces the modal loop, and its result counts as the user's
    // answer. False means cancelled.
    if (m_runDialog)
        return m_runDialog(dialog);
    return dialog.exec() == QDialog::Accepted;
}

void CTavoChartView::OnModifyAxes()
{
    CChartAxisState& axes = m_subDoc.AxisState();
    // Rows are 0 frequency, 1 gain, 2 time and 3 amplitude; column 0 is the minimum and 1 the
    // maximum. m_bAuto uses the same row numbers, and the arrays built after the dialog must keep
    // this order.
    const auto& L = axes.m_fLimits;
    CAxesDlg dialog(this);
    dialog.m_nViewKind = m_pModel->GetViewType();
    dialog.m_fFreqMin = L[0][0];
    dialog.m_fFreqMax = L[0][1];
    dialog.m_fGainMin = L[1][0];
    dialog.m_fGainMax = L[1][1];
    dialog.m_fTimeMin = L[2][0];
    dialog.m_fTimeMax = L[2][1];
    dialog.m_fAmplitudeMin = L[3][0];
    dialog.m_fAmplitudeMax = L[3][1];
    dialog.m_bFreqAutoscale = axes.m_bAuto[0];
    dialog.m_bGainAutoscale = axes.m_bAuto[1];
    dialog.m_bTimeAutoscale = axes.m_bAuto[2];
    dialog.m_bAmplitudeAutoscale = axes.m_bAuto[3];
    if (!RunDialog(dialog))
        return;
    const float limits[4][2] = {{dialog.m_fFreqMin, dialog.m_fFreqMax},
                                {dialog.m_fGainMin, dialog.m_fGainMax},
                                {dialog.m_fTimeMin, dialog.m_fTimeMax},
                                {dialog.m_fAmplitudeMin, dialog.m_fAmplitudeMax}};
    const int automatic[4] = {dialog.m_bFreqAutoscale, dialog.m_bGainAutoscale,
                              dialog.m_bTimeAutoscale, dialog.m_bAmplitudeAutoscale};
    // The values go over as typed; the model puts each pair in ascending order.
    m_pModel->StoreAxesDialog(limits, automatic);
}

void CTavoChartView::OnEditTitle()
{
    CChartCtrl& chart = *GetChartCtrl();
    CRect title;
    chart.GetTitleRect(title);
    CTLabelDlg dialog(this);
    // The title rectangle is mapped from the chart widget, or from the view itself when there is
    // no such widget.
    QWidget* surface = GetChartWidget() != nullptr ? static_cast<QWidget*>(GetChartWidget()) : this;
    const QPoint at = surface->mapToGlobal(QPoint(title.left + 2, title.top + 2));
    dialog.m_nX = at.x();
    dialog.m_nY = at.y();
    dialog.m_strText = chart.GetTitle();
    // Unchanged text is treated like a cancelled dialog, so nothing is repainted.
    if (!RunDialog(dialog) || dialog.m_strText == chart.GetTitle())
        return;
    chart.SetTitle(dialog.m_strText.GetString());
    chart.Invalidate(TRUE);
    update();
}

void CTavoChartView::OnActivateView(bool activate)
{
    if (activate) {
        m_pModel->ClearReadout("");
        // A hidden view does not take the focus when it is activated.
        if (GetChartWidget() != nullptr && isVisible())
            GetChartWidget()->setFocus(Qt::OtherFocusReason);
    } else {
        // The selection belongs to the active view, so it is dropped here and the chart repainted
        // without it.
        GetChartCtrl()->ClearSelection();
        GetChartCtrl()->Invalidate(TRUE);
    }
}

CTavoLegendView* CTavoChartView::GetLegend() const
{
    for (QWidget* w = parentWidget(); w != nullptr; w = w->parentWidget())
        if (auto* splitter = dynamic_cast<CLegendSplitter*>(w))
            return splitter->count() >= 2 ? dynamic_cast<CTavoLegendView*>(splitter->widget(1))
                                          : nullptr;
    return nullptr;
}

bool CTavoChartView::ShowContextMenu(const QPoint& at)
{
    // The menu depends on the chart part that was hit. Id 0 means that this part has no menu.
    const ChartMenu chosen = ChartContextMenu(GetChartCtrl()->GetHitResult()->m_wKind);
    if (chosen.id == 0)
        return false;
    // The view first, then its sub-document and its frame.
    CommandRouter router([this] {
        CommandRoute route;
        route.view = this;
        route.document = &m_subDoc;
        route.frame = FrameOf(this);
        return route;
    });
    QMenu menu(this);
    menu.setTitle(QString::fromStdString(chosen.title));
    FillMenu(menu, chosen.items, router);
    // A handler that has been set takes the place of exec. Menu and router are locals, so it must
    // be done with them when it returns.
    if (m_runMenu)
        m_runMenu(menu, at);
    else
        menu.exec(at);
    return true;
}

void CTavoChartView::OnPositionChange()
{
    m_pModel->OnPositionChange();
}

void CTavoChartView::OnHitTest(UINT kind, int, int)
{
    m_pModel->OnHitTest(kind);
}

long CTavoChartView::OnChartNotify(UINT id, NMHDR* record)
{
    // Other notifications, and right clicks without a record or from another control, go to the
    // base class.
    if (id == chartControlId && record != nullptr && record->code == NM_RCLICK) {
        // No menu while the chart zooms.
        if (CChartCtrl::GetZoomDir() != CChartCtrl::ZOOM_NONE)
            return 0;
        m_pModel->ClearReadout(kClearedReadout);
        const auto* click = reinterpret_cast<const NMCHARTCLICK*>(record);
        // The point ends up in QMenu::exec, which expects global coordinates.
        ShowContextMenu(QPoint(click->pt.x, click->pt.y));
        return 0;
    }
    return CChartView::OnChartNotify(id, record);
}

long CTavoChartView::OnDrawInfoText(CHARTINFOTEXT* record)
{
    // Zero tells the caller that nothing was drawn; a completed drawing returns 1.
    if (record == nullptr || record->pDC == nullptr)
        return 0;
    CChartCtrl& chart = *GetChartCtrl();
    CChartPaintTarget* dc = record->pDC;
    ChartInfoInput in;
    in.band = record->rcBand;
    in.readout = record->rcReadout;
    in.text = record->rcText;
    // A span needs two cursors and at least one plot. Otherwise in.span keeps its initial value
    // and the flag tells the layout so.
    in.cursors = chart.GetCursorType() != CChartCtrl::CURSOR_NONE && chart.GetCursorCount() >= 2 &&
                 m_data.GetPlotCount() > 0;
    if (in.cursors)
        in.span = {{chart.GetCursorXPos(0), chart.GetCursorXPos(1)},
                   {chart.GetCursorYPos(0), chart.GetCursorYPos(1)}};
    in.xUnits = chart.GetXAxisUnits().GetString();
    in.yUnits = chart.GetYAxisUnits(CChartCtrl::YAXIS_Y1).GetString();
    const IChartStatusPanes* panes = GetChartStatusPanes();
    // Without status panes the readout is not in feet.
    in.feet = panes != nullptr && panes->IsUnitsFeet();
    in.charWidth = chart.GetChartMetrics(18);
    in.labelHeight = chart.GetChartMetrics(19);
    in.lineHeight = chart.GetChartMetrics(4);
    in.showHints = ms_bShowChartHints != 0;
    in.canZoomOut = chart.CanZoomOut() != 0;
    in.hint = HintText().toStdString();
    const CChartFont& font = *chart.GetLabelsFont();
    // The layout measures text through this callback, with the same font that write draws with.
    // Different fonts would make the computed positions wrong.
    const ChartInfoLayout layout = LayoutChartInfo(in, [dc, &font](std::string_view text) {
        return static_cast<int>(dc->GetTextExtent(font, std::string(text).c_str()).cx);
    });

    DrawBanner(dc, layout.banner, m_subDoc.GetSampleRate() == 96000.0f);
    const COLORREF color = chart.GetColor(7);
    auto write = [&](const CRect& clip, const std::vector<ChartInfoLine>& lines, UINT align) {
        if (lines.empty())
            return;
        // Set for this block of lines and removed afterwards, so later drawing is not cut to it.
        dc->SetClipRect(&clip);
        for (const ChartInfoLine& line : lines)
            dc->TextOut(line.x, line.y, line.text.c_str(), font, color, align);
        dc->SetClipRect(nullptr);
    };
    // Readout lines are placed by their bottom edge and hint lines by their top edge, so the y
    // values of the two lists mean different things.
    write(layout.readoutClip, layout.readout, TA_BOTTOM | TA_LEFT);
    write(layout.hintClip, layout.hint, TA_TOP | TA_LEFT);
    return 1;
}

BOOL CTavoChartView::OnPreparePrinting(CPrintInfo* info)
{
    info->SetMaxPage(1);
    // Landscape is set before the base class runs, so the print set-up starts from it.
    PrepareChartPrinter(*GetPrinter());
    if (!CChartView::OnPreparePrinting(info))
        return FALSE;
    // The print dialog may have turned the page; the chart is landscape all the same.
    PrepareChartPrinter(*GetPrinter());
    return TRUE;
}

void CTavoChartView::OnBeginPrinting(CPrintDC* dc, CPrintInfo* info)
{
    PrepareChartPrinter(*GetPrinter());
    CChartView::OnBeginPrinting(dc, info);
}

void CTavoChartView::OnPrint(CPrintDC* dc, CPrintInfo* info)
{
    // The legend is drawn first, on the same device context as the chart. Without a legend the
    // chart prints alone.
    if (CTavoLegendView* legend = GetLegend())
        legend->OnPrint(dc, info);
    CChartView::OnPrint(dc, info);
}

BOOL CTavoChartView::DoPrintPreviewEx()
{
    // Noted before the base class runs, because a preview that is already open keeps the size it
    // has.
    const bool opened = GetPreview() == nullptr;
    PrepareChartPrinter(*GetPrinter());
    if (!CChartView::DoPrintPreviewEx())
        return FALSE;
    CTPreviewView* preview = GetPreview();
    if (!opened || preview == nullptr)
        return TRUE;
    const QSizeF page = GetPrinter()->pageLayout().fullRect().size();
    const QScreen* screen = preview->screen();
    const QSize room =
        screen != nullptr ? screen->availableGeometry().size() - QSize(40, 40) : QSize(1120, 820);
    // The tool bar and the gaps round the page take 48 pixels of the height.
    int width = std::min(1120, room.width());
    // For a page of 842 by 595 and a width of 1120, the page takes 791 pixels and the window 839.
    int height = static_cast<int>(width * page.height() / page.width()) + 48;
    if (height > room.height()) {
        height = room.height();
        // If the room is just 700 high, the page gets 652 and the width becomes 922, which keeps
        // the page's proportions.
        width = static_cast<int>((height - 48) * page.width() / page.height());
    }
    // The lower bounds win over the screen's room, so the window can exceed a very small screen.
    preview->resize(std::max(width, 320), std::max(height, 240));
    preview->Repaginate();
    return TRUE;
}

void CTavoChartView::dragEnterEvent(QDragEnterEvent* event)
{
    // m_drop carries the drag's state from entering to the drop or the leave. The sub-document is
    // passed on entering and on dropping.
    OnItemDragEnter(m_drop, event, &m_subDoc);
}

void CTavoChartView::dragMoveEvent(QDragMoveEvent* event)
{
    OnItemDragMove(m_drop, event);
}

void CTavoChartView::dragLeaveEvent(QDragLeaveEvent* event)
{
    m_drop.DragLeave();
    event->accept();
}

void CTavoChartView::dropEvent(QDropEvent* event)
{
    OnItemDrop(m_drop, event, &m_subDoc);
}
