#include "halvane/ui/TavoChartView.h"

#include "halvane/ui/SubDocObject.h"

#include <array>

namespace {

constexpr std::array<unsigned, 5> kViewCommands = {ID_VIEW_IMPULSE, ID_VIEW_STEP, ID_VIEW_FREQUENCY,
                                                   ID_VIEW_PHASE, ID_VIEW_GROUP_DELAY};

// The chart commands whose style the other views of the sub-document take.
bool IsSharedStyleCommand(unsigned id)
{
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

} // namespace

CTavoChartView::CTavoChartView(CTavoChartData& data, CSubDocObject& subDoc, QWidget* parent)
    : CChartView(parent), m_data(data), m_subDoc(subDoc)
{
    m_pModel = std::make_unique<CTavoChartViewModel>(*GetChartCtrl(), m_data, m_subDoc.AxisState(),
                                                     m_subDoc);
    AddCommands();
}

CTavoChartView::~CTavoChartView() = default;

void CTavoChartView::AddCommands()
{
    for (std::size_t type = 0; type < kViewCommands.size(); ++type) {
        const int t = static_cast<int>(type);
        OnCommand(kViewCommands[type], [this, t] { m_pModel->SwitchToViewType(t); });
        OnUpdate(kViewCommands[type], [this, t](CommandUpdate& update) {
            update.Enable(m_data.IsViewTypeSupported(t) != 0);
            update.SetRadio(m_pModel->GetViewType() == t);
        });
    }
    OnCommand(ID_CHART_DELETE_POINT, [this] { m_pModel->DeletePoint(); });
    OnUpdate(ID_CHART_DELETE_POINT,
             [this](CommandUpdate& update) { update.Enable(m_pModel->CanDeletePoint()); });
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
    m_pModel->SwitchToViewType(m_data.GetDefaultViewType());
}

bool CTavoChartView::RunCommand(unsigned id)
{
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
    switch (hint) {
    case 257:
        // New plot settings: the styles chosen so far no longer hold.
        m_subDoc.AxisState().m_dwChartStyle = 0;
        GetChartCtrl()->RefreshLayout();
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
