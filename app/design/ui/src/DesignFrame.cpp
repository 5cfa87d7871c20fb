#include "design/ui/DesignFrame.h"

#include "design/DesignPlotPoints.h"
#include "design/DesignRules.h"
#include "design/ui/Design.h"
#include "design/ui/MeasWndPlot.h"

#include "tesk/ChartCtrl.h"
#include "tesk/LimitPlot.h"
#include "tesk/XoverPlot.h"

#include <QResizeEvent>
#include <QTabWidget>

using namespace design_rules;

CDesignFrame::CDesignFrame(CDesign& design, QWidget* parent)
    : CTavoFrame(true, parent), m_design(design)
{
    SetSubDoc(&design);
    SetDocument(&design);
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QString::fromStdString(design.Title()));
    connect(GetTabWindow(), &QTabWidget::currentChanged, this, [this](int tab) {
        if (CDesignChartData* chart = TabChart(tab))
            m_design.SetProcessLevel(chart->GetKind());
    });
}

CDesignFrame::~CDesignFrame()
{
    // The design keeps the splitter layout as its window closes: read it while this frame is
    // still whole, not from the base class's destructor.
    GoneAway();
}

bool CDesignFrame::OnCreateClient()
{
    if (const DesignBarFactory& makeBar = m_design.GetBarFactory()) {
        QWidget* bar = makeBar(m_design, this);
        if (bar == nullptr || !CreateDialogBar(bar))
            return false;
    }
    for (int slot = 0; slot < m_design.GetChartCount(); ++slot)
        if (CDesignChartData* chart = m_design.GetChart(slot))
            AddChartTab(*chart);
    if (TabCount() > 0) {
        GetTabWindow()->setCurrentIndex(0);
        OnActivateTab(0);
    }
    return true;
}

void CDesignFrame::AddChartTab(CDesignChartData& chart)
{
    CDesign& design = m_design;
    LegendFactory legend;
    if (chart.GetKind() == kLimits)
        legend = [&design, &chart](QWidget* parent, CTavoChartData&) -> QWidget* {
            return new CDesignLegendView(chart, design, parent);
        };
    const bool added = CTavoFrame::AddChartTab(
        &chart,
        [&design, &chart](QWidget* parent) -> CChartView* {
            return new CDesignChartView(chart, design, parent);
        },
        true, legend);
    if (!added)
        return;
    m_tabCharts.push_back(&chart);
    // Only the limits tab has a legend; the others give its row to the chart.
    if (CLegendSplitter* splitter = GetLegendSplitter(GetTabWindow()->count() - 1))
        if (splitter->count() > 1) {
            if (chart.GetKind() != kLimits)
                splitter->widget(1)->hide();
            else
                splitter->setStretchFactor(0, 2);
        }
    CString title;
    chart.GetTitle(title);
    GetTabWindow()->setTabText(GetTabWindow()->count() - 1, QString::fromUtf8(title.GetString()));
}

void CDesignFrame::RemoveChartTab(const CDesignChartData& chart)
{
    for (std::size_t tab = 0; tab < m_tabCharts.size(); ++tab)
        if (m_tabCharts[tab] == &chart) {
            QWidget* page = GetTabWindow()->widget(static_cast<int>(tab));
            m_tabCharts.erase(m_tabCharts.begin() + static_cast<std::ptrdiff_t>(tab));
            GetTabWindow()->removeTab(static_cast<int>(tab));
            delete page;
            return;
        }
}

void CDesignFrame::RelabelTabs()
{
    for (std::size_t tab = 0; tab < m_tabCharts.size(); ++tab) {
        CString title;
        m_tabCharts[tab]->GetTitle(title);
        const QString text = QString::fromUtf8(title.GetString());
        if (GetTabWindow()->tabText(static_cast<int>(tab)) != text)
            GetTabWindow()->setTabText(static_cast<int>(tab), text);
    }
}

void CDesignFrame::ActivateTabOfKind(int kind)
{
    for (std::size_t tab = 0; tab < m_tabCharts.size(); ++tab)
        if (m_tabCharts[tab]->GetKind() == kind) {
            GetTabWindow()->setCurrentIndex(static_cast<int>(tab));
            OnActivateTab(static_cast<int>(tab));
        }
}

int CDesignFrame::TabCount() const
{
    return static_cast<int>(m_tabCharts.size());
}

CDesignChartData* CDesignFrame::TabChart(int tab) const
{
    return tab >= 0 && tab < TabCount() ? m_tabCharts[static_cast<std::size_t>(tab)] : nullptr;
}

void CDesignFrame::resizeEvent(QResizeEvent* event)
{
    CTavoFrame::resizeEvent(event);
    if (event->oldSize().isValid())
        m_design.SetModified(true);
}

CDesignChartView::CDesignChartView(CDesignChartData& data, CDesign& design, QWidget* parent)
    : CTavoChartView(data, design, parent), m_chart(data), m_design(design)
{
    if (CProjectDoc* project = design.GetProject())
        project->AddView(this);
}

CDesignChartView::~CDesignChartView()
{
    if (CProjectDoc* project = m_design.GetProject())
        project->RemoveView(this);
}

void CDesignChartView::OnUpdate(QWidget* sender, std::uintptr_t hint, const void* hintObject)
{
    const bool mine = hintObject == &m_design;
    const bool rerun =
        mine && (hint == HINT_DESIGN_RELOADED ||
                 (hint == HINT_MEASUREMENTS_SMOOTHED && m_chart.GetKind() < kFirstCorrectionSlot) ||
                 (hint == HINT_CORRECTIONS_READY && m_chart.GetKind() >= kFirstCorrectionSlot));
    if (!rerun) {
        CTavoChartView::OnUpdate(sender, hint, hintObject);
        return;
    }
    RerunView();
}

void CDesignChartView::RerunView()
{
    const int view = Model().GetViewType();
    Model().StartWithViewType(m_chart.IsViewTypeSupported(view) ? view
                                                                : m_chart.GetDefaultViewType());
    if (Model().GetViewType() == 0 && !m_bImpulseFitted) {
        m_bImpulseFitted = true;
        CChartCtrl* chart = GetChartCtrl();
        CZoomData axes = chart->GetAxes();
        const AxisRange range =
            FirstImpulseZoom(axes.m_fYMin, axes.m_fYMax, m_design.GetMeasureEnd());
        axes.m_fXMin = static_cast<float>(range.xMin);
        axes.m_fXMax = static_cast<float>(range.xMax);
        axes.m_fYMin = static_cast<float>(range.yMin);
        axes.m_fYMax = static_cast<float>(range.yMax);
        chart->SetAxes(axes);
    }
    update();
}

void CDesignChartView::OnActivate(bool active)
{
    if (active)
        m_design.SetProcessLevel(m_chart.GetKind());
}

void CDesignChartView::OnPlotEdited(CPlot* plot)
{
    m_design.BeginUpdate(true);
    try {
        // The window starts at the impulse whatever was dragged; crossovers and limits are
        // stored as the design's tables.
        COleSafeArray table;
        if (const auto* window = dynamic_cast<CMeasWndPlot*>(plot)) {
            const auto [start, end] = MeasureWindowOfPlot(*window);
            m_design.SetMeasureWindow(start, end);
            m_design.SetModified(true);
        } else if (dynamic_cast<CXoverPlot*>(plot)) {
            if (m_design.GetCrossoverDataFromPlot(table))
                m_design.SetCrossoverData(table);
            m_design.SetModified(true);
        } else if (dynamic_cast<CLimitPlot*>(plot)) {
            if (m_design.GetLimitDataFromPlot(table))
                m_design.SetLimitData(table);
            m_design.SetModified(true);
        }
    } catch (...) {
    }
    m_design.BeginUpdate(false);
}

std::string CDesignChartView::ReadoutHint() const
{
    if (ShowsCrossoverHint(m_chart.GetKind(), m_design.GetCrossoverMethod()))
        return "Manual Crossover adjustment has been disabled\nbecause you are not using "
               "crossovers.";
    if (m_chart.GetKind() == kAnechoic && m_bWindowHint)
        return m_chart.GetPlotCount() <= 1
                   ? "Copy, paste, drag, or use the context menu to copy a link to your speaker "
                     "measurements."
                   : "Move the right boundary of the measurement window before the first "
                     "reflection and after the main energy peak.";
    return {};
}

CDesignLegendView::CDesignLegendView(CDesignChartData& data, CDesign& design, QWidget* parent)
    : CTavoLegendView(data, design, false, parent), m_chart(data), m_design(design)
{
}

std::string CDesignLegendView::SensitivityCell(int row) const
{
    if (row < 0 || row >= m_chart.GetPlotCount())
        return {};
    const CPelmCube* cube = PelmCubeOf(m_chart.GetPlot(row));
    return cube ? SensitivityText(cube->GetSplScale()) : std::string();
}

std::string CDesignLegendView::ScaleCell(int row) const
{
    if (row < 0 || row >= m_chart.GetPlotCount())
        return {};
    const CPelmCube* cube = PelmCubeOf(m_chart.GetPlot(row));
    auto* speaker = dynamic_cast<const IDesignScales*>(&m_design);
    return cube && speaker ? ScaleText(speaker->GetMeasureScaleOf(cube->GetItem())) : std::string();
}

void CDesignLegendView::SaveScaleCell(int row, const std::string& decibels)
{
    if (row < 0 || row >= m_chart.GetPlotCount())
        return;
    const CPelmCube* cube = PelmCubeOf(m_chart.GetPlot(row));
    auto* speaker = dynamic_cast<IDesignScales*>(&m_design);
    if (!cube || !speaker)
        return;
    try {
        const double db = std::stod(decibels);
        speaker->SetMeasureScaleOf(static_cast<float>(ScaleFromDecibels(db)), cube->GetItem());
    } catch (const std::exception&) {
    }
}
