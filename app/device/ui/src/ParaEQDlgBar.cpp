/*
 * Runs the bar's two equaliser commands, invert and autoset, on the viewer that GetViewer
 * supplies. A button click goes through RunCommand to the handler registered under the same id,
 * and IsEQCommandEnabled decides both whether the buttons are greyed and whether a handler goes
 * ahead. Autoset collects the sample rates of the visible plots, then gives RunAutoset three
 * callbacks: one asks for options, one shows a warning, one sends the request to the viewer. A
 * timer repeats the enabled check while the bar is visible.
 */
#include "device/ui/ParaEQDlgBar.h"

#include "workspace/TavoViewerSubDoc.h"

#include "arraymath/MklFunctions.h"
#include "widgets/ui/WaitCursor.h"
#include "shell/ErrorReport.h"
#include "shell/PelmCube.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Idle-time refresh of the buttons, as a dialog bar's command update would do.
constexpr int kIdleUpdateMs = 250;

// Entries of another type fail the cast and are left out, as are hidden plots. The rest keep their
// chart order, so the first rate and the first impulse follow the same rule of selection.
std::vector<CTavoPlot*> VisibleMeasurementPlots(CTavoViewerSubDoc& viewer)
{
    std::vector<CTavoPlot*> plots;
    CTavoChartData& data = viewer.GetChartData();
    for (int index = 0; index < data.GetPlotCount(); ++index)
        if (auto* plot = dynamic_cast<CTavoPlot*>(data.GetPlot(index)); plot && plot->IsVisible())
            plots.push_back(plot);
    return plots;
}

// The first face of the plot's channel in its processed copy, divided by its scale; a scale of
// 0 leaves it as it is, as the display does.
CMklArray ScaledImpulse(CTavoPlot& plot)
{
    CPelmCube* cube = plot.GetProcessedCopy();
    if (cube == nullptr)
        return CMklArray();
    const CMklArray& faces = cube->GetMklArray();
    // The channel wraps round the series count, so channel 5 of 4 series reads series 1; the max
    // keeps the modulo from dividing by zero. The column is counted from 0, which is why a column
    // equal to Size(2) is already out of range.
    const int column = cube->ViewColumn(0, plot.GetChannel() % std::max(1, cube->GetSeriesCount()));
    if (faces.IsEmpty() || column >= faces.Size(2))
        return CMklArray();
    const double scale = plot.GetScale() != 0 ? plot.GetScale() : 1.0;
    std::vector<double> values(static_cast<std::size_t>(faces.Size(1)));
    // GetAt counts rows and columns from 1, hence the two increments. Just the real part is kept.
    for (int row = 0; row < faces.Size(1); ++row)
        values[static_cast<std::size_t>(row)] = faces.GetAt(row + 1, column + 1).re / scale;
    return CMklArray(static_cast<int>(values.size()), 1, values.data(), nullptr);
}

// Scope guard for use while a wait cursor is set: it pops one override cursor and pushes one back,
// so the depth of Qt's cursor stack is the same afterwards. With no QApplication both halves do
// nothing.
struct WaitCursorPause
{
    WaitCursorPause()
    {
        if (qobject_cast<QApplication*>(QCoreApplication::instance()))
            QApplication::restoreOverrideCursor();
    }
    ~WaitCursorPause()
    {
        if (qobject_cast<QApplication*>(QCoreApplication::instance()))
            QApplication::setOverrideCursor(Qt::WaitCursor);
    }
    // A copy would push a second cursor on destruction without having popped one.
    WaitCursorPause(const WaitCursorPause&) = delete;
    WaitCursorPause& operator=(const WaitCursorPause&) = delete;
};

} // namespace

CParaEQDlgBar::CParaEQDlgBar(std::function<bool(AutoSetEQOptions&)> askOptions,
                             std::function<int(UINT id, const std::string& text)> askWarning,
                             QWidget* parent)
    : CTavoViewerDlgBar(parent), m_askOptions(std::move(askOptions)),
      m_askWarning(std::move(askWarning))
{
    setObjectName(QStringLiteral("ParaEQDlgBar"));
    // The two equaliser commands share the hint's row: the viewer's groups fill the width.
    auto* column = qobject_cast<QVBoxLayout*>(layout());
    // takeAt hands the layout item to the caller, but the widget in it still belongs to its
    // parent. The item is therefore deleted here, after its widget has been read and moved to the
    // new row.
    QLayoutItem* hint = column ? column->takeAt(0) : nullptr;
    auto* top = new QHBoxLayout;
    top->setSpacing(6);
    if (hint && hint->widget())
        top->addWidget(hint->widget(), 1);
    delete hint;
    top->addWidget(new QLabel(QStringLiteral("Equalizer:"), this));
    m_pInvert = new QPushButton(QStringLiteral("Invert"), this);
    m_pAutoset = new QPushButton(QStringLiteral("Autoset"), this);
    top->addWidget(m_pInvert);
    top->addWidget(m_pAutoset);
    if (column)
        column->insertLayout(0, top);

    OnCommand(ID_EQ_INVERT, [this] { OnInvert(); });
    OnCommand(ID_EQ_AUTOSET, [this] { OnAutoset(); });
    // The command update uses the same predicate as the buttons, so the two cannot disagree about
    // the rule.
    for (unsigned id : {ID_EQ_INVERT, ID_EQ_AUTOSET})
        CommandTarget::OnUpdate(
            id, [this](CommandUpdate& update) { update.Enable(IsEQCommandEnabled()); });
    connect(m_pInvert, &QPushButton::clicked, this, [this] { RunCommand(ID_EQ_INVERT); });
    connect(m_pAutoset, &QPushButton::clicked, this, [this] { RunCommand(ID_EQ_AUTOSET); });
    m_idle.setInterval(kIdleUpdateMs);
    // A hidden bar skips the work. The direct UpdateButtons call below sets the first state
    // without waiting for a tick.
    connect(&m_idle, &QTimer::timeout, this, [this] {
        if (isVisible())
            UpdateButtons();
    });
    m_idle.start();
    UpdateButtons();
}

// A missing viewer gives a null worker, and a missing worker counts as not busy, so neither
// pointer is followed when null.
bool CParaEQDlgBar::IsEQCommandEnabled() const
{
    CTavoViewerSubDoc* viewer = GetViewer();
    CTavoViewerProcess* worker = viewer ? viewer->GetWorker() : nullptr;
    return IsParaEQBarCommandEnabled(viewer != nullptr, worker != nullptr,
                                     worker && worker->IsBusy());
}

void CParaEQDlgBar::UpdateButtons()
{
    const bool enabled = IsEQCommandEnabled();
    m_pInvert->setEnabled(enabled);
    m_pAutoset->setEnabled(enabled);
}

void CParaEQDlgBar::OnInvert()
{
    // Checked again because the buttons are refreshed only at intervals and may still show an
    // older state. The dereference below relies on the predicate refusing when there is no viewer.
    if (!IsEQCommandEnabled())
        return;
    RunReportingErrors([this] { GetViewer()->InvertEqualizer(); });
    UpdateButtons();
}

std::vector<double> CParaEQDlgBar::VisibleRates(CTavoViewerSubDoc& viewer)
{
    std::vector<double> rates;
    for (CTavoPlot* plot : VisibleMeasurementPlots(viewer))
        rates.push_back(plot->m_fSampleRate);
    return rates;
}

// Starts from an empty array and joins one impulse per visible plot, so no visible plots means an
// empty result.
CMklArray CParaEQDlgBar::VisibleImpulses(CTavoViewerSubDoc& viewer)
{
    CMklArray impulses;
    for (CTavoPlot* plot : VisibleMeasurementPlots(viewer))
        impulses = mkl::smartcat(impulses, ScaledImpulse(*plot));
    return impulses;
}

void CParaEQDlgBar::OnAutoset()
{
    if (!IsEQCommandEnabled())
        return;
    CWaitCursor wait;
    CTavoViewerSubDoc& viewer = *GetViewer();
    RunReportingErrors([&] {
        const std::vector<double> rates = VisibleRates(viewer);
        // The steps capture locals by reference and must not be kept beyond this call.
        AutosetSteps steps;
        // The dialog and the warning are answered with the ordinary cursor.
        steps.askOptions = [this](AutoSetEQOptions& options) {
            // The pause lasts until the callback returns, when the wait cursor comes back for the
            // rest of the run. With no callback set, the options count as declined, and the
            // warning below as cancelled.
            WaitCursorPause pause;
            return m_askOptions && m_askOptions(options);
        };
        steps.askWarning = [this](UINT id, const std::string& text) {
            WaitCursorPause pause;
            return m_askWarning ? m_askWarning(id, text) : IDCANCEL;
        };
        steps.request = [&](const AutoSetEQOptions& options) {
            ViewerEqRequest request;
            request.response = VisibleImpulses(viewer);
            // The first visible plot's rate stands for the whole request, so this step needs at
            // least one rate.
            request.sampleRate = static_cast<float>(rates.front());
            request.minFrequency = options.minFrequency;
            request.maxFrequency = options.maxFrequency;
            request.bandCount = options.bandCount;
            request.maxBoost = options.maxBoost;
            request.maxCut = options.maxCut;
            request.paraEq = options.style;
            request.common = options.common;
            viewer.RequestEqSliders(request);
        };
        RunAutoset(rates, steps);
    });
    LoadControls();
    UpdateButtons();
}
