/*
 * Builds the control strip of a plot viewer and turns its slider and buttons into changes to the
 * viewer's plots. A button runs a registered command by id, and the handler does its work inside
 * RunCommandBody, which shows the wait cursor, reports errors and then reloads the controls from
 * the viewer. For the scale, sum and remove commands CTavoViewerDlgBarModel picks the plots as
 * indexes, which the handlers look up in the viewer's chart data. Without a viewer the commands
 * and the slider's release change nothing.
 */
#include "workspace/ui/TavoViewerDlgBar.h"

#include "workspace/TavoViewerDlgBarModel.h"
#include "workspace/TavoViewerSubDoc.h"

#include "com/Bstr.h"
#include "common/SorvanException.h"
#include "pelmo/classes/RootInterfaces.h"
#include "pelmo/classes/SpeakerInterfaces.h"
#include "shell/ComError.h"
#include "shell/ErrorReport.h"
#include "shell/MatrixConvert.h"

#include <QApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>

#include <algorithm>

namespace {

QGroupBox* Group(const char* title, QWidget* parent)
{
    auto* group = new QGroupBox(QString::fromLatin1(title), parent);
    // The layout is installed on the group itself, which is why callers can add their widgets
    // through layout().
    auto* row = new QHBoxLayout(group);
    row->setContentsMargins(6, 4, 6, 4);
    return group;
}

// The unprocessed impulse of the plot's channel divided by its scale; a scale of 0 leaves it
// as it is, as the display does.
std::vector<double> ScaledImpulse(const CTavoPlot& plot)
{
    std::vector<double> values;
    const CPelmCube* cube = plot.GetLiveCube();
    // An empty result stands for "nothing to add": OnSumImpulse lets such a plot contribute no
    // samples.
    if (cube == nullptr)
        return values;
    const CMklArray samples = cube->GetArray();
    // Channels count from 0 and the array's columns from 1, so channel 0 reads column 1. A channel
    // beyond the last column gives an empty result.
    const int column = plot.GetChannel() + 1;
    if (samples.IsEmpty() || column > samples.Size(2))
        return values;
    const double scale = plot.GetScale() != 0 ? plot.GetScale() : 1.0;
    // Rows count from 1 as well, and only the real part is taken. With a scale of 2, a sample of
    // 0.5 becomes 0.25.
    for (int row = 1; row <= samples.Size(1); ++row)
        values.push_back(samples.GetAt(row, column).re / scale);
    return values;
}

} // namespace

CTavoViewerDlgBar::CTavoViewerDlgBar(QWidget* parent) : QWidget(parent)
{
    setObjectName("ViewerDlgBar");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(6, 4, 6, 4);
    column->setSpacing(2);
    column->addWidget(new QLabel(QStringLiteral("Use the controls to manipulate the "
                                                "visible/selected plots.  Other plots will "
                                                "remain unchanged."),
                                 this));
    auto* groups = new QHBoxLayout;
    column->addLayout(groups);

    QGroupBox* smoothing = Group("Smoothing", this);
    m_pSlider = new QSlider(Qt::Horizontal, smoothing);
    m_pSlider->setObjectName("SmoothingSlider");
    m_pSlider->setRange(0, CTavoViewerDlgBarModel::kSliderMaximum);
    m_pSlider->setTickInterval(10);
    m_pSlider->setTickPosition(QSlider::TicksBelow);
    m_pSlider->setMinimumWidth(140);
    // The placeholder is there to be measured: its width becomes the label's minimum, so the
    // slider beside it does not change size as the percentage gains or loses digits.
    m_pPercent = new QLabel(QStringLiteral("999%"), smoothing);
    m_pPercent->setMinimumWidth(m_pPercent->sizeHint().width());
    smoothing->layout()->addWidget(m_pSlider);
    smoothing->layout()->addWidget(m_pPercent);
    groups->addWidget(smoothing);

    // Ties one id to a button and a member function. The click goes through RunCommand and not
    // straight to the handler, so the button and any other source of the same command take one
    // path.
    auto addButton = [this](QGroupBox* group, unsigned id, const char* text,
                            void (CTavoViewerDlgBar::*handler)()) {
        auto* button = new QPushButton(QString::fromLatin1(text), group);
        group->layout()->addWidget(button);
        m_buttons.emplace_back(id, button);
        OnCommand(id, [this, handler] { (this->*handler)(); });
        // The buttons stay enabled whatever the viewer holds.
        CommandTarget::OnUpdate(id, [](CommandUpdate&) {});
        QObject::connect(button, &QPushButton::clicked, this, [this, id] { RunCommand(id); });
        return button;
    };
    QGroupBox* gain = Group("Gain adjust (scale)", this);
    m_pNormalize =
        addButton(gain, ID_VIEWER_NORMALIZE, "Normalize to 0dB", &CTavoViewerDlgBar::OnNormalize);
    addButton(gain, ID_VIEWER_RESET, "Reset", &CTavoViewerDlgBar::OnReset);
    groups->addWidget(gain);

    QGroupBox* misc = Group("Misc. commands", this);
    m_pSumImpulse =
        addButton(misc, ID_VIEWER_SUM_IMPULSE, kSumImpulse, &CTavoViewerDlgBar::OnSumImpulse);
    m_pSumAmplitude =
        addButton(misc, ID_VIEWER_SUM_AMPLITUDE, kSumAmplitude, &CTavoViewerDlgBar::OnSumAmplitude);
    addButton(misc, ID_VIEWER_REMOVE, "Remove", &CTavoViewerDlgBar::OnRemove);
    groups->addWidget(misc);

    QGroupBox* selection = Group("Selection", this);
    // These three share a handler that takes an argument, which addButton's parameterless member
    // pointer cannot carry, so they are registered by hand.
    OnCommand(ID_VIEWER_ALL, [this] { OnSelection(0); });
    OnCommand(ID_VIEWER_NONE, [this] { OnSelection(1); });
    OnCommand(ID_VIEWER_INVERT, [this] { OnSelection(2); });
    for (auto [id, text] : {std::pair{ID_VIEWER_ALL, "All"}, std::pair{ID_VIEWER_NONE, "None"},
                            std::pair{ID_VIEWER_INVERT, "Invert"}}) {
        auto* button = new QPushButton(QString::fromLatin1(text), selection);
        selection->layout()->addWidget(button);
        m_buttons.emplace_back(id, button);
        CommandTarget::OnUpdate(id, [](CommandUpdate&) {});
        // The init-capture copies the id out of the structured binding, which C++17 does not let a
        // lambda capture by name.
        QObject::connect(button, &QPushButton::clicked, this, [this, id = id] { RunCommand(id); });
    }
    groups->addWidget(selection);
    groups->addStretch(1);

    QObject::connect(m_pSlider, &QSlider::sliderMoved, this,
                     [this](int position) { OnSliderMoved(position); });
    QObject::connect(m_pSlider, &QSlider::sliderReleased, this, [this] { OnSliderReleased(); });
    // A step by key or page click ends at once, as a drag's end does.
    QObject::connect(m_pSlider, &QSlider::valueChanged, this, [this](int position) {
        // During a drag the value changes with each movement. sliderMoved and sliderReleased cover
        // that case, so smoothing is applied once at the end and not at every step.
        if (m_pSlider->isSliderDown())
            return;
        OnSliderMoved(position);
        OnSliderReleased();
    });
    LoadControls();
}

CTavoViewerDlgBar::~CTavoViewerDlgBar() = default;

QPushButton* CTavoViewerDlgBar::Button(unsigned id) const
{
    for (const auto& [each, button] : m_buttons)
        if (each == id)
            return button;
    return nullptr;
}

// Copies the viewer's state into the controls. It runs at construction, after each command body,
// and when a frame has given the bar its viewer. With no viewer only the percentage is reset, and
// the other controls stay as they are.
void CTavoViewerDlgBar::LoadControls()
{
    ViewerBarControls controls;
    if (m_pViewer != nullptr)
        controls = CTavoViewerDlgBarModel::LoadControls(m_pViewer->PlotRows());
    else
        controls = CTavoViewerDlgBarModel::LoadControls({});
    if (m_pViewer == nullptr) {
        m_pPercent->setText(QString::fromStdString(CTavoViewerDlgBarModel::PercentText(0)));
        return;
    }
    m_pSumImpulse->setText(QString::fromStdString(controls.sumImpulseText));
    m_pSumAmplitude->setEnabled(controls.sumAmplitudeEnabled);
    {
        // Without the blocker setValue would emit valueChanged while the slider is not held down,
        // and the handler would send the loaded value back to the viewer as a new smoothing.
        const QSignalBlocker quiet(m_pSlider);
        m_pSlider->setValue(controls.slider);
    }
    m_pSlider->update();
    m_pPercent->setText(QString::fromStdString(controls.percent));
}

void CTavoViewerDlgBar::OnSliderMoved(int position)
{
    m_pPercent->setText(QString::fromStdString(CTavoViewerDlgBarModel::PercentText(position)));
}

void CTavoViewerDlgBar::OnSliderReleased()
{
    if (m_pViewer == nullptr)
        return;
    // The position is passed with the slider's maximum, so the model can convert it relative to
    // the full range.
    const float smoothing =
        CTavoViewerDlgBarModel::SmoothingOfPosition(m_pSlider->value(), m_pSlider->maximum());
    RunReportingErrors([&] { m_pViewer->SetSmoothing(smoothing, nullptr, true); });
}

// Frame for the button commands. A return inside a body leaves only the lambda, so the cursor is
// still restored and the controls are still reloaded after an early exit.
template <class Body> void CTavoViewerDlgBar::RunCommandBody(Body&& body)
{
    if (m_pViewer == nullptr)
        return;
    // Override cursors need a QApplication. The cast gives null for a plain QCoreApplication or
    // for no application, and the cursor is then left alone. The test below must match this one to
    // keep the cursor stack balanced.
    if (qobject_cast<QApplication*>(QCoreApplication::instance()))
        QApplication::setOverrideCursor(Qt::WaitCursor);
    RunReportingErrors(body);
    if (qobject_cast<QApplication*>(QCoreApplication::instance()))
        QApplication::restoreOverrideCursor();
    LoadControls();
}

void CTavoViewerDlgBar::UpdateViews()
{
    // The chart view compares this address with that of its own chart data and ignores the hint if
    // they differ, so it must be the viewer's data object itself.
    m_pViewer->UpdateAllViews(static_cast<int>(HINT_PLOTS_CHANGED), &m_pViewer->GetChartData());
}

void CTavoViewerDlgBar::OnNormalize()
{
    RunCommandBody([this] {
        CTavoChartData& data = m_pViewer->GetChartData();
        std::vector<CPlot*> plots;
        for (int index : CTavoViewerDlgBarModel::VisiblePlots(m_pViewer->PlotRows()))
            plots.push_back(data.GetPlot(index));
        m_pViewer->RequestNormalise(plots);
    });
}

void CTavoViewerDlgBar::OnReset()
{
    RunCommandBody([this] {
        CTavoChartData& data = m_pViewer->GetChartData();
        // One snapshot of the rows serves both loops, as changing a scale neither adds nor removes
        // plots. The casts rely on VisiblePlots and VisibleSums returning indexes of the matching
        // plot class.
        const std::vector<ViewerPlotRow> rows = m_pViewer->PlotRows();
        for (int index : CTavoViewerDlgBarModel::VisiblePlots(rows))
            static_cast<CTavoPlot*>(data.GetPlot(index))->SetScale(1.0f);
        // Sums are recalculated only after the scales are back at 1, so none is worked out from a
        // mixture of old and new scales.
        for (int index : CTavoViewerDlgBarModel::VisibleSums(rows))
            static_cast<CSumPlot*>(data.GetPlot(index))->SumAmplitude(data.GetViewType());
        UpdateViews();
    });
}

void CTavoViewerDlgBar::OnSumImpulse()
{
    // Adds the members sample by sample in the time domain, stores the result as a new datum in
    // the scratch project and puts that datum into the viewer as an item of its own.
    RunCommandBody([this] {
        CTavoChartData& data = m_pViewer->GetChartData();
        const ViewerSumPlan plan =
            CTavoViewerDlgBarModel::PlanSum(m_pViewer->PlotRows(), kSumImpulse);
        // Samples can only be added index by index if they are equally spaced in time, so
        // differing rates stop the command before anything is hidden or created.
        if (plan.mixedRates) {
            AfxMessageBox(kMixedSampleRates, MB_OK | MB_ICONERROR);
            return;
        }
        std::vector<double> sum;
        for (int index : plan.members) {
            const std::vector<double> column =
                ScaledImpulse(*static_cast<CTavoPlot*>(data.GetPlot(index)));
            // The sum grows to the longest member and shorter ones count as zero past their end:
            // {1, 2} and {1, 1, 1} give {2, 3, 1}.
            if (column.size() > sum.size())
                sum.resize(column.size(), 0.0);
            for (std::size_t i = 0; i < column.size(); ++i)
                sum[i] += column[i];
        }
        if (sum.empty())
            return;
        // Fetched before the members are hidden, so a missing project leaves the chart as it was.
        IProject* project = CTavoViewerSubDoc::GetScratchProject();
        if (project == nullptr)
            throw CSorvanException(CSorvanException::kMissingObject);
        for (int index : plan.members)
            data.GetPlot(index)->Show(FALSE);
        com::ComPtr<IData> items;
        ThrowIfFailed(project->get_Data(items.Put()));
        com::ComPtr<IDatum> datum;
        ThrowIfFailed(items->Add(com::ComBstr(com::Utf16FromUtf8(plan.name)), datum.Put()));
        // One column with a row per sample, the shape ScaledImpulse reads back as channel 0.
        CMklArray values(static_cast<int>(sum.size()), 1, sum.data(), nullptr);
        COleSafeArray array;
        MklToSafeArray(values, array);
        ThrowIfFailed(datum->put_Data(array));
        ThrowIfFailed(datum->put_SampleRate(static_cast<LONG>(plan.sampleRate)));
        m_pViewer->AddItem(com::QueryAs<_Collectable>(datum.Get()).Get(), 0, false);
    });
}

void CTavoViewerDlgBar::OnSumAmplitude()
{
    // Unlike OnSumImpulse this creates no project data: the result is a CSumPlot that refers to
    // its member plots and lives in the chart data.
    RunCommandBody([this] {
        CTavoChartData& data = m_pViewer->GetChartData();
        const ViewerSumPlan plan =
            CTavoViewerDlgBarModel::PlanSum(m_pViewer->PlotRows(), kSumAmplitude);
        int points = 0;
        for (int index : plan.members)
            points = std::max(points, data.GetPlot(index)->GetYCount());
        // With no members, or none that holds a point, there is nothing to sum, so no empty plot
        // is added.
        if (plan.members.empty() || points == 0)
            return;
        TInstancePtr<CSumPlot> sum(new CSumPlot);
        for (int index : plan.members)
            sum->AddMember(data.GetPlot(index));
        sum->SetTitle(plan.name.c_str());
        sum->ModifyPlotStyle(
            kViewerPlotStyle | (m_pViewer->m_bPlotStyle ? kViewerPlotStyleExtra : 0), TRUE);
        sum->SetPenStyle(m_pViewer->NextPlotColor(), 0, 1, 2);
        std::vector<CPlot*> normalise;
        // The members give way to their sum on the chart but still go into the normalise request
        // together with it.
        for (int index : plan.members) {
            data.GetPlot(index)->Show(FALSE);
            normalise.push_back(data.GetPlot(index));
        }
        // The indexes in the plan were taken before this plot joined the chart data. From here on
        // the code uses only the pointers already gathered.
        data.AddPlot(sum.get());
        sum->SumAmplitude(data.GetViewType());
        sum->SetSelectState(1);
        sum->Show(TRUE);
        normalise.push_back(sum.get());
        m_pViewer->RequestNormalise(normalise);
        UpdateViews();
    });
}

void CTavoViewerDlgBar::OnRemove()
{
    RunCommandBody([this] {
        CTavoChartData& data = m_pViewer->GetChartData();
        // All pointers are gathered before the first removal, because an index from the rows need
        // not name the same plot once another has gone.
        std::vector<CPlot*> going;
        for (int index : CTavoViewerDlgBarModel::RemovalOrder(m_pViewer->PlotRows()))
            going.push_back(data.GetPlot(index));
        for (CPlot* plot : going)
            m_pViewer->RemovePlot(plot);
        UpdateViews();
    });
}

// Here 0 shows the plots, 1 hides them and any other value inverts them, so for 2 a visible plot
// becomes hidden and a hidden one visible.
void CTavoViewerDlgBar::OnSelection(int how)
{
    RunCommandBody([this, how] {
        CTavoChartData& data = m_pViewer->GetChartData();
        for (int index = 0; index < data.GetPlotCount(); ++index) {
            CPlot* plot = data.GetPlot(index);
            // Plots of other classes keep their visibility, whatever the command.
            if (dynamic_cast<CTavoPlot*>(plot) == nullptr &&
                dynamic_cast<CSumPlot*>(plot) == nullptr)
                continue;
            plot->Show(how == 0 ? TRUE : how == 1 ? FALSE : !plot->IsVisible());
        }
        UpdateViews();
    });
}
