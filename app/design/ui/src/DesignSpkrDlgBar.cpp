/*
 * Guides the user through a speaker design as a stack of pages, one for each step. The holder
 * creates the fixed pages on the frame's initial update event and rebuilds the results pages, one
 * per correction group, whenever a design is attached; its model decides which steps exist and
 * which is current. Pages read their values from the design in UpdateFromDesign and write user
 * changes straight back. A command goes from the page to the holder, then to the frame, or to the
 * design without one. Control states take the same path, refreshed by a timer and after each
 * click.
 */
#include "design/ui/DesignSpkrDlgBar.h"

#include "design/DesignPlots.h"
#include "design/DesignSpkr.h"
#include "design/ItemDispatch.h"
#include "design/ui/DesignFrame.h"
#include "design/ui/DesignWizards.h"

#include "shell/ErrorReport.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QResizeEvent>
#include <QSignalBlocker>
#include <QSlider>
#include <QStackedWidget>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

using namespace design_steps;

namespace {

// Past this width the results list moves beside the parameter list.
constexpr int kWideResultsRight = 900;

QLabel* Explanation(const char* text, QWidget* parent)
{
    auto* label = new QLabel(QString::fromUtf8(text), parent);
    label->setWordWrap(true);
    label->setMinimumWidth(220);
    label->setMaximumWidth(340);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return label;
}

// An empty std::function throws when called; here a question the program has not supplied counts
// as no.
bool Ask(const std::function<bool()>& question)
{
    return question && question();
}

QTreeWidget* List(unsigned id, QWidget* parent)
{
    auto* list = new QTreeWidget(parent);
    list->setObjectName(QStringLiteral("list%1").arg(id));
    list->setRootIsDecorated(false);
    list->setSelectionMode(QAbstractItemView::NoSelection);
    // Eight parameter rows under the header; the bar stays as low as its tallest step.
    list->setFixedHeight(list->fontMetrics().height() * 9 + 16);
    // The last column must not stretch: ApplyLayout takes the header's length as the width the
    // contents need.
    list->header()->setStretchLastSection(false);
    return list;
}

// Turns one row of N cells into the form the tree widget takes for its headers and items.
template <std::size_t N> QStringList Texts(const std::array<std::string, N>& row)
{
    QStringList texts;
    for (const std::string& text : row)
        texts << QString::fromStdString(text);
    return texts;
}

} // namespace

// Signals are blocked so that clearing and refilling the list is not taken for the user's choice,
// which would set the design's crossover method.
void CDesignCrossoverCombo::Fill(LONG selectedType)
{
    const QSignalBlocker quiet(this);
    clear();
    // The type is stored as an int, the same variant type that SelectType searches for and
    // GetSelectedType reads.
    for (const CrossoverChoice& choice : CrossoverChoices())
        addItem(QString::fromUtf8(choice.text), QVariant::fromValue<int>(choice.type));
    SelectType(selectedType);
}

LONG CDesignCrossoverCombo::GetSelectedType() const
{
    return currentIndex() < 0 ? -1 : currentData().toInt();
}

// A type that is not in the list gives index -1, which clears the selection; GetSelectedType then
// returns -1 too. No signal is sent, so the design is not written.
int CDesignCrossoverCombo::SelectType(LONG type)
{
    const QSignalBlocker quiet(this);
    const int index = findData(QVariant::fromValue<int>(type));
    setCurrentIndex(index);
    return index;
}

// Lays out what the steps have in common: explanation on the left, a stretching body that derived
// pages fill through Body(), and the three step buttons on the right. The buttons have no click
// code of their own; AddControl turns a click into a command, whose handlers are registered below.
CDesignSpkrDlgBarBase::CDesignSpkrDlgBarBase(CDesignSpkrDlgBarHld& bar, const char* text,
                                             QWidget* parent)
    : QWidget(parent), m_bar(bar)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 4, 8, 4);
    row->setSpacing(12);
    row->addWidget(Explanation(text, this));
    m_pBody = new QHBoxLayout;
    m_pBody->setSpacing(10);
    row->addLayout(m_pBody, 1);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(2);
    buttons->addWidget(MakeImageButton(ID_STEP_BACK, tr("Back"), QStyle::SP_ArrowBack));
    buttons->addWidget(MakeImageButton(ID_STEP_NEXT, tr("Next"), QStyle::SP_ArrowForward));
    buttons->addWidget(MakeImageButton(ID_STEP_FINISH, tr("Finish"), QStyle::SP_DialogApplyButton));
    row->addLayout(buttons);
    row->setAlignment(buttons, Qt::AlignTop);

    // The argument tells moving from asking: true goes to the step, false only reports whether
    // there is one. Next uses the same pair.
    OnCommand(ID_STEP_BACK, [this] { m_bar.PrevStep(true); });
    CommandTarget::OnUpdate(
        ID_STEP_BACK, [this](CommandUpdate& update) { update.Enable(m_bar.PrevStep(false)); });
    OnCommand(ID_STEP_NEXT, [this] { m_bar.NextStep(true); });
    CommandTarget::OnUpdate(ID_STEP_NEXT, [this](CommandUpdate& update) { OnUpdateNext(update); });
    OnCommand(ID_STEP_FINISH, [this] {
        DesignWizards& wizards = TheDesignWizards();
        // The state of the button may be up to one timer period old, so the handler checks again
        // that a wizard exists and is not open already.
        if (wizards.launchCorrection && !Ask(wizards.isCorrectionOpen))
            RunReportingErrors([&] { wizards.launchCorrection(Design()); });
    });
    CommandTarget::OnUpdate(ID_STEP_FINISH,
                            [this](CommandUpdate& update) { OnUpdateFinish(update); });
}

CDesignSpkr& CDesignSpkrDlgBarBase::Design() const
{
    return m_bar.GetDesign();
}

void CDesignSpkrDlgBarBase::OnUpdateNext(CommandUpdate& update)
{
    update.Enable(m_bar.NextStep(false));
}

// Gathers the facts and leaves the decision to the model. Without a worker its fields keep their
// defaults. A missing canLaunchCorrection is no objection, while a missing launchCorrection counts
// as a wizard that is already open.
void CDesignSpkrDlgBarBase::OnUpdateFinish(CommandUpdate& update)
{
    const DesignWizards& wizards = TheDesignWizards();
    FinishConditions conditions;
    if (CDesignSpkrProcess* worker = Design().GetWorker()) {
        conditions.hasWorker = true;
        conditions.running = worker->IsRunning();
        conditions.designPending = worker->IsFullDesignPending() != FALSE;
        conditions.cancelled = worker->IsCancelPending();
    }
    // A wizard the program has not given cannot be opened; one that may refuse is asked.
    conditions.correctionWizardOpen =
        !wizards.launchCorrection || Ask(wizards.isCorrectionOpen) ||
        (wizards.canLaunchCorrection && !wizards.canLaunchCorrection());
    update.Enable(m_bar.Model().CanFinish(conditions));
}

// The page's own handlers come first; what they do not know goes up to the holder. UpdateControls
// asks in the same order, so a control's state comes from the place that would run its command.
bool CDesignSpkrDlgBarBase::RunCommand(unsigned id)
{
    if (CommandTarget::RunCommand(id))
        return true;
    return m_bar.RunFrameCommand(id);
}

// Asks for the state of each registered control. A handler that answers without setting an enabled
// state leaves the control on; check mark and text change only if the answer carries them.
// setChecked does not emit clicked, so refreshing a check box does not run its command.
void CDesignSpkrDlgBarBase::UpdateControls()
{
    for (const auto& [id, control] : m_controls) {
        CommandUpdate update(id);
        const bool answered =
            CommandTarget::UpdateCommand(update) || m_bar.UpdateFrameCommand(update);
        // A control nobody answers for is off, as a command without a handler is.
        control->setEnabled(answered && update.GetEnabled().value_or(true));
        if (auto* button = qobject_cast<QAbstractButton*>(control);
            button && button->isCheckable() && update.GetChecked())
            button->setChecked(*update.GetChecked());
        if (auto* label = qobject_cast<QLabel*>(control); label && update.GetText())
            label->setText(*update.GetText());
    }
}

// Null for an unknown id, and also for a control of another class, such as the push button of
// ID_BAR_RESCALE.
QToolButton* CDesignSpkrDlgBarBase::Button(unsigned id) const
{
    return qobject_cast<QToolButton*>(Control(id));
}

QWidget* CDesignSpkrDlgBarBase::Control(unsigned id) const
{
    for (const auto& [each, control] : m_controls)
        if (each == id)
            return control;
    return nullptr;
}

// Registers a control under its command id, which UpdateControls uses to refresh it. Buttons run
// that command when clicked; labels only display. The control still has to be put into a layout by
// the caller.
void CDesignSpkrDlgBarBase::AddControl(unsigned id, QWidget* control)
{
    control->setObjectName(QStringLiteral("control%1").arg(id));
    m_controls.emplace_back(id, control);
    if (auto* button = qobject_cast<QAbstractButton*>(control))
        QObject::connect(button, &QAbstractButton::clicked, this, [this, id] {
            // The command may bring down the bar and this page with it. Only the guarded pointer,
            // a local of the handler, is used after the call.
            QPointer<CDesignSpkrDlgBarHld> bar(&m_bar);
            RunCommand(id);
            if (bar)
                bar->UpdateControls();
        });
}

// The icon is a QStyle::StandardPixmap passed as an int. The tip doubles as the accessible name,
// because the button shows no text by default.
QToolButton* CDesignSpkrDlgBarBase::MakeImageButton(unsigned id, const QString& tip, int icon)
{
    auto* button = new QToolButton(this);
    button->setIcon(style()->standardIcon(static_cast<QStyle::StandardPixmap>(icon)));
    button->setIconSize(QSize(20, 20));
    button->setToolTip(tip);
    button->setAccessibleName(tip);
    button->setAutoRaise(true);
    AddControl(id, button);
    return button;
}

CDesignSpkrDlgBarAn::CDesignSpkrDlgBarAn(CDesignSpkrDlgBarHld& bar, QWidget* parent)
    : CDesignSpkrDlgBarBase(bar,
                            "Move the right boundary of the measurement window before the first "
                            "reflection and after the main energy peak.",
                            parent)
{
    Body()->addWidget(new QLabel(tr("Example:"), this), 0, Qt::AlignTop);
    // The example picture: an impulse with the window's right edge after its peak.
    auto* example = new QLabel(this);
    QPixmap picture(150, 56);
    picture.fill(palette().color(QPalette::Base));
    {
        // The inner block ends the painter before the label takes the picture; a pixmap should not
        // be copied while it is being painted on.
        QPainter painter(&picture);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(QColor(0, 0, 160), 1.5));
        QPolygonF impulse;
        for (int x = 0; x < 150; ++x) {
            // A decaying sine that starts at x = 30 and is flat before it. At x = 34, t is 0.67
            // and y about 15.7, drawn at 34 - 15.7 = 18.3, since y grows downwards in the picture.
            // At the dashed line, x = 96, t is 11 and the swing is below a tenth of a pixel.
            const double t = (x - 30) / 6.0;
            const double y = x < 30 ? 0 : std::exp(-t / 2) * std::sin(t * 2.2) * 22;
            impulse << QPointF(x, 34 - y);
        }
        painter.drawPolyline(impulse);
        painter.setPen(QPen(QColor(200, 0, 0), 1.5, Qt::DashLine));
        painter.drawLine(96, 4, 96, 52);
    }
    example->setPixmap(picture);
    example->setFrameShape(QFrame::StyledPanel);
    Body()->addWidget(example, 0, Qt::AlignTop);
    Body()->addStretch(1);
}

CDesignSpkrDlgBarSmth::CDesignSpkrDlgBarSmth(CDesignSpkrDlgBarHld& bar, QWidget* parent)
    : CDesignSpkrDlgBarBase(bar,
                            "Choose the measurement smoothing  to remove measurement artefacts.  "
                            "The default 100% level of smoothing is usually the best setting.",
                            parent)
{
    auto* column = new QVBoxLayout;
    column->addWidget(new QLabel(tr("Measurement smoothing:"), this));
    auto* row = new QHBoxLayout;
    m_pSlider = new QSlider(Qt::Horizontal, this);
    m_pSlider->setObjectName(QStringLiteral("control1756"));
    m_pSlider->setRange(0, kSmoothingMaximum);
    m_pSlider->setTickInterval(10);
    m_pSlider->setTickPosition(QSlider::TicksBelow);
    m_pSlider->setPageStep(5);
    // Set before the signals are connected, so that creating the page does not write a smoothing
    // value to the design.
    m_pSlider->setValue(kSmoothingMaximum);
    m_pSlider->setMinimumWidth(200);
    m_pPercent = new QLabel(QString::fromStdString(SmoothingLabel(kSmoothingMaximum)), this);
    m_pPercent->setObjectName(QStringLiteral("control1867"));
    // Room for a longer text than the slider gives, so the row does not shift as the digits
    // change.
    m_pPercent->setMinimumWidth(m_pPercent->fontMetrics().horizontalAdvance("1000%"));
    row->addWidget(m_pSlider);
    row->addWidget(m_pPercent);
    column->addLayout(row);
    column->addStretch(1);
    Body()->addLayout(column);
    Body()->addStretch(1);

    // While the handle is dragged only the text follows; the design gets its value once, when the
    // handle is released.
    QObject::connect(m_pSlider, &QSlider::sliderMoved, this, [this](int position) {
        m_pPercent->setText(QString::fromStdString(SmoothingLabel(position)));
    });
    QObject::connect(m_pSlider, &QSlider::sliderReleased, this, [this] { OnSliderReleased(); });
    // A key or page step ends at once, as a drag's end does.
    QObject::connect(m_pSlider, &QSlider::valueChanged, this, [this](int position) {
        m_pPercent->setText(QString::fromStdString(SmoothingLabel(position)));
        if (!m_pSlider->isSliderDown())
            OnSliderReleased();
    });
}

// The one place where this page writes the smoothing: a finished drag, key step or page step ends
// here.
void CDesignSpkrDlgBarSmth::OnSliderReleased()
{
    Design().Params().SetMeasSmooth(SmoothingOfPosition(m_pSlider->value()));
}

// Without the blocker setValue would emit valueChanged, and the page would write back the value it
// has just read, rounded to a slider position. The text has to be set by hand for the same reason.
void CDesignSpkrDlgBarSmth::UpdateFromDesign()
{
    const QSignalBlocker quiet(m_pSlider);
    m_pSlider->setValue(SmoothingPosition(Design().Params().GetMeasSmooth()));
    m_pPercent->setText(QString::fromStdString(SmoothingLabel(m_pSlider->value())));
}

CDesignSpkrDlgBarXo::CDesignSpkrDlgBarXo(CDesignSpkrDlgBarHld& bar, QWidget* parent)
    : CDesignSpkrDlgBarBase(bar,
                            "Using the controls on the below graph, choose the crossover "
                            "frequency, type and slope.  Reduce the slope or increase the "
                            "frequency for lower latencies.",
                            parent)
{
    auto* choices = new QVBoxLayout;
    choices->addWidget(new QLabel(tr("Crossover type:"), this));
    m_pCombo = new CDesignCrossoverCombo(this);
    // The box gets a name but is not registered with AddControl, so the command refresh neither
    // enables nor disables it.
    m_pCombo->setObjectName(QStringLiteral("control%1").arg(IDC_CROSSOVER_TYPE));
    // A starting choice until UpdateFromDesign selects the design's own method. The signal is
    // connected only at the end of the constructor.
    m_pCombo->Fill(PQ_LINEAR_PHASE);
    choices->addWidget(m_pCombo);
    auto* align = new QCheckBox(tr("&Time align individual drivers"), this);
    AddControl(ID_BAR_TIME_ALIGN, align);
    choices->addWidget(align);
    choices->addStretch(1);
    Body()->addLayout(choices);

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(14);
    grid->setVerticalSpacing(2);
    const char* captions[] = {"Frequency (Hz)", "Slope (dB/octave)", "Delay (ms)", "Max (ms)"};
    for (int c = 0; c < 4; ++c)
        grid->addWidget(new QLabel(tr(captions[c]), this), 0, c);
    // The ids ending in 2 fill the upper row and those ending in 1 the lower; position c in both
    // arrays matches caption c.
    const unsigned upper[] = {IDC_XOVER_FREQ_2, IDC_XOVER_SLOPE_2, IDC_XOVER_DELAY_2,
                              IDC_XOVER_MAXDELAY_2};
    const unsigned lower[] = {IDC_XOVER_FREQ_1, IDC_XOVER_SLOPE_1, IDC_XOVER_DELAY_1,
                              IDC_XOVER_MAXDELAY_1};
    for (int c = 0; c < 4; ++c) {
        // These texts stand until a command update brings a value for the id.
        auto* value = new QLabel(c < 2 ? tr("calculating...") : tr("..."), this);
        value->setFrameShape(QFrame::StyledPanel);
        value->setMinimumWidth(80);
        AddControl(upper[c], value);
        grid->addWidget(value, 1, c);
        auto* second = new QLabel(c < 2 ? tr("calculating...") : tr("..."), this);
        second->setFrameShape(QFrame::StyledPanel);
        AddControl(lower[c], second);
        grid->addWidget(second, 2, c);
        m_lowerRow.push_back(second);
    }
    grid->setRowStretch(3, 1);
    Body()->addLayout(grid);
    Body()->addStretch(1);

    // Index -1 means no selection and must not reach the design, where GetSelectedType would pass
    // -1 as a method.
    QObject::connect(m_pCombo, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index >= 0)
            Design().Params().SetCrossoverMethod(m_pCombo->GetSelectedType());
    });
}

QLabel* CDesignSpkrDlgBarXo::Readout(unsigned id) const
{
    return qobject_cast<QLabel*>(Control(id));
}

// The lower row is hidden in modes that have no lower crossover. Its labels stay registered and go
// on being refreshed, so they are up to date when shown again.
void CDesignSpkrDlgBarXo::UpdateFromDesign()
{
    m_pCombo->SelectType(Design().Params().GetCrossoverMethod());
    const bool lower = ShowsLowerCrossover(Design().GetMode());
    for (QWidget* field : m_lowerRow)
        field->setVisible(lower);
}

void CDesignSpkrDlgBarXo::UpdateControls()
{
    CDesignSpkrDlgBarBase::UpdateControls();
    // A crossover whose delay is beyond what the device allows shows in red.
    for (unsigned id :
         {IDC_XOVER_FREQ_2, IDC_XOVER_SLOPE_2, IDC_XOVER_DELAY_2, IDC_XOVER_MAXDELAY_2,
          IDC_XOVER_FREQ_1, IDC_XOVER_SLOPE_1, IDC_XOVER_DELAY_1, IDC_XOVER_MAXDELAY_1}) {
        // No value means that this readout has no crossover in the current mode, so there is no
        // delay to compare.
        const std::optional<int> k = CrossoverOfReadout(id, Design().GetMode());
        if (!k)
            continue;
        // Only a delay above the maximum turns red: with a maximum of 10, a delay of 10 keeps the
        // normal colour and 12 does not. All four readouts of a crossover follow this one test.
        const bool over = Design().GetMaxCrossoverDelay(*k) < Design().GetCrossoverPointDelay(*k);
        Readout(id)->setStyleSheet(over ? QStringLiteral("color: rgb(255, 0, 0);") : QString());
    }
}

CDesignSpkrDlgBarLmt::CDesignSpkrDlgBarLmt(CDesignSpkrDlgBarHld& bar, QWidget* parent)
    : CDesignSpkrDlgBarBase(bar,
                            "Choose the max boost and cut limits by selecting the region to "
                            "correct.  Adjust any level scaling as desired.",
                            parent)
{
    auto* column = new QVBoxLayout;
    auto* automatic = new QCheckBox(tr("Automatic rescale"), this);
    AddControl(ID_BAR_AUTO_SCALE, automatic);
    column->addWidget(automatic);
    auto* rescale = new QPushButton(tr("&Rescale"), this);
    AddControl(ID_BAR_RESCALE, rescale);
    column->addWidget(rescale, 0, Qt::AlignLeft);
    column->addStretch(1);
    Body()->addLayout(column);
    Body()->addStretch(1);
    // Holds only until the first UpdateControls, which sets the button from the ID_STEP_NEXT
    // command.
    Button(ID_STEP_NEXT)->setEnabled(false);
}

// One page for one correction group. The group number is fixed for the page's life, which is why a
// changed set of groups means new pages and not just new contents.
CDesignSpkrDlgBarCor::CDesignSpkrDlgBarCor(CDesignSpkrDlgBarHld& bar, int group, QWidget* parent)
    : CDesignSpkrDlgBarBase(bar,
                            "The correction filter and the calibrated results are shown below.  "
                            "You will need to load this into a Tavo Configuration to enjoy them.",
                            parent),
      m_nGroup(group)
{
    auto* actions = new QVBoxLayout;
    auto* verify = new QPushButton(tr("Verify Results"), this);
    AddControl(ID_VERIFY_RESULTS, verify);
    actions->addWidget(verify);
    auto* configure =
        MakeImageButton(ID_CONFIGURE_TAVO, tr("&Configure Tavo"), QStyle::SP_ComputerIcon);
    configure->setText(tr("&Configure Tavo"));
    configure->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    actions->addWidget(configure);
    actions->addStretch(1);
    Body()->addLayout(actions);

    m_pLists = new QHBoxLayout;
    auto* parameters = new QVBoxLayout;
    parameters->addWidget(new QLabel(tr("Template Parameters:"), this));
    m_pParameters = List(7451, this);
    parameters->addWidget(m_pParameters);
    auto* results = new QVBoxLayout;
    auto* caption = new QLabel(tr("Results:"), this);
    caption->setObjectName(QStringLiteral("control7456"));
    results->addWidget(caption);
    m_pResults = List(7452, this);
    results->addWidget(m_pResults);
    m_pLists->addLayout(parameters, 1);
    m_pLists->addLayout(results, 1);
    Body()->addLayout(m_pLists, 1);

    OnCommand(ID_VERIFY_RESULTS, [this] { OnVerifyResults(); });
    CommandTarget::OnUpdate(ID_VERIFY_RESULTS, [this](CommandUpdate& update) {
        const DesignWizards& wizards = TheDesignWizards();
        VerifyConditions conditions;
        conditions.designPending = Design().IsResultPending();
        // The update runs from a timer, so a list that cannot be read is taken as zero groups
        // instead of raising an error at every tick.
        try {
            conditions.groups = Design().GetCorrectionList().GetCount();
        } catch (const _com_error&) {
            conditions.groups = 0;
        }
        conditions.measureWizardOpen = Ask(wizards.isMeasureWizOpen);
        // Both are needed: a function to launch the wizard and a yes from canLaunchVerify, where a
        // missing question counts as no.
        conditions.canLaunchVerify = wizards.launchVerify && Ask(wizards.canLaunchVerify);
        update.Enable(DesignStepBarModel::CanVerify(conditions));
    });
    OnCommand(ID_CONFIGURE_TAVO, [this] { OnConfigureTavo(); });
    CommandTarget::OnUpdate(ID_CONFIGURE_TAVO, [](CommandUpdate& update) {
        const DesignWizards& wizards = TheDesignWizards();
        update.Enable(wizards.runBoxCfg && DesignStepBarModel::CanConfigure(
                                               Ask(wizards.canMeasure), Ask(wizards.canRunBoxCfg)));
    });
}

// Fills the results with one row per correction, and the parameters from the group's first
// correction only. An empty group leaves the parameter list without rows.
void CDesignSpkrDlgBarCor::UpdateFromDesign()
{
    m_pParameters->clear();
    m_pResults->clear();
    m_pResults->setHeaderLabels(Texts(ResultColumns()));
    try {
        const auto corrections = CorrectionsOfGroup(Design().GetCorrectionList(), m_nGroup);
        for (const auto& correction : corrections)
            m_pResults->addTopLevelItem(
                new QTreeWidgetItem(Texts(ResultRowOf(ReadCorrectionFigures(correction.Get())))));
        if (!corrections.empty()) {
            m_pParameters->setHeaderLabels(Texts(ParameterColumns()));
            for (const ParameterRow& row :
                 ParameterRowsOf(ReadTemplateFigures(corrections[0].Get())))
                m_pParameters->addTopLevelItem(new QTreeWidgetItem(Texts(row)));
        }
    } catch (const _com_error&) {
        // A group that cannot be read shows the rows read so far.
    }
    for (QTreeWidget* list : {m_pParameters, m_pResults})
        for (int c = 0; c < list->columnCount(); ++c)
            list->resizeColumnToContents(c);
    // Comes after the columns are resized, because the wide layout takes the parameter list's
    // width from them.
    ApplyLayout();
}

// Offers the wizard the correction that FirstUnverified picks from this group. The local variable
// holds the correction while the wizard is launched with the raw pointer.
void CDesignSpkrDlgBarCor::OnVerifyResults()
{
    RunReportingErrors([this] {
        const DesignWizards& wizards = TheDesignWizards();
        if (!wizards.launchVerify)
            return;
        const auto chosen =
            FirstUnverified(CorrectionsOfGroup(Design().GetCorrectionList(), m_nGroup));
        wizards.launchVerify(Design(), chosen.Get());
    });
}

void CDesignSpkrDlgBarCor::OnConfigureTavo()
{
    RunReportingErrors([this] {
        const DesignWizards& wizards = TheDesignWizards();
        if (!wizards.runBoxCfg)
            return;
        // Group numbers start at 1, as the holder counts them when it creates the pages.
        const auto group = Design().GetCorrectionList().GetAt(m_nGroup);
        // The temporary from QueryAs lives until the call returns, which keeps the raw pointer
        // valid for that time.
        wizards.runBoxCfg(com::QueryAs<IDispatch>(group.Get()).Get());
    });
}

void CDesignSpkrDlgBarCor::resizeEvent(QResizeEvent* event)
{
    CDesignSpkrDlgBarBase::resizeEvent(event);
    ApplyLayout();
}

// Depends on the order in which the constructor added the lists: item 0 is the parameters, item 1
// the results.
void CDesignSpkrDlgBarCor::ApplyLayout()
{
    const bool wide = UsesWideResults(width(), kWideResultsRight);
    m_bWide = wide;
    // Narrow: the two lists share the width; wide: the parameters keep their width and the
    // results take the rest.
    m_pLists->setStretch(0, wide ? 0 : 1);
    m_pLists->setStretch(1, wide ? 1 : 1);
    // Header length, both frame edges and 4 spare pixels: 240 with a frame of 1 gives 246. In the
    // wide layout this caps the list, though not below 160; the narrow one lifts the cap again, or
    // the lists could not share the width.
    const int content = m_pParameters->header()->length() + 2 * m_pParameters->frameWidth() + 4;
    m_pParameters->setMaximumWidth(wide ? std::max(content, 160) : QWIDGETSIZE_MAX);
}

// Makes an empty stack; the pages follow in OnInitialUpdate. With a parent that is not a
// CDesignFrame m_pFrame is null, and commands then go to the design. The timer is set up here but
// not started.
CDesignSpkrDlgBarHld::CDesignSpkrDlgBarHld(CDesignSpkr& design, QWidget* parent)
    : QWidget(parent), m_design(design), m_pFrame(dynamic_cast<CDesignFrame*>(parent))
{
    setObjectName(QStringLiteral("DesignSpkrDlgBar"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    m_pStack = new QStackedWidget(this);
    column->addWidget(m_pStack);
    m_pIdle = new QTimer(this);
    m_pIdle->setInterval(250);
    QObject::connect(m_pIdle, &QTimer::timeout, this, [this] {
        if (isVisible())
            UpdateControls();
    });
}

CDesignSpkrDlgBarHld::~CDesignSpkrDlgBarHld() = default;

// Returns null for a design that is not a speaker design, so the caller has to expect no bar.
QWidget* CDesignSpkrDlgBarHld::Make(CDesign& design, QWidget* parent)
{
    auto* speaker = dynamic_cast<CDesignSpkr*>(&design);
    return speaker ? new CDesignSpkrDlgBarHld(*speaker, parent) : nullptr;
}

bool CDesignSpkrDlgBarHld::event(QEvent* event)
{
    if (event->type() == CTavoFrame::InitialUpdateEvent()) {
        OnInitialUpdate();
        return true;
    }
    return QWidget::event(event);
}

// Runs its body once, however often the event arrives. The flag must be set before
// OnDesignAttached, which returns at once without it, and the timer starts when there are pages to
// refresh.
void CDesignSpkrDlgBarHld::OnInitialUpdate()
{
    if (m_bCreated)
        return;
    m_bCreated = true;
    const std::pair<int, CDesignSpkrDlgBarBase*> fixed[] = {
        {kStepWindow, new CDesignSpkrDlgBarAn(*this, m_pStack)},
        {kStepSmoothing, new CDesignSpkrDlgBarSmth(*this, m_pStack)},
        {kStepCrossover, new CDesignSpkrDlgBarXo(*this, m_pStack)},
        {kStepLimits, new CDesignSpkrDlgBarLmt(*this, m_pStack)},
    };
    for (const auto& [step, dialog] : fixed) {
        m_pStack->addWidget(dialog);
        m_steps.emplace_back(step, dialog);
    }
    // The first step has nowhere to go back to.
    m_steps.front().second->Button(ID_STEP_BACK)->setEnabled(false);
    OnDesignAttached();
    m_pIdle->start();
}

// Keeps the fixed pages and replaces all results pages, then rebuilds the model so that its steps
// match the pages. Only after that are the pages filled and the current one shown. Before the
// first initial update it does nothing, since OnInitialUpdate calls it anyway.
void CDesignSpkrDlgBarHld::OnDesignAttached()
{
    if (!m_bCreated)
        return;
    for (auto it = m_steps.begin(); it != m_steps.end();) {
        if (it->first > kStepResultsBase) {
            // Later: the rebuild may come from inside one of the step's own handlers.
            m_pStack->removeWidget(it->second);
            it->second->hide();
            it->second->deleteLater();
            it = m_steps.erase(it);
        } else {
            ++it;
        }
    }
    int groups = 0;
    // A list that cannot be read leaves the bar with its fixed steps only.
    try {
        groups = m_design.GetCorrectionList().GetCount();
    } catch (const _com_error&) {
        groups = 0;
    }
    // Counting from 1 puts each results step above kStepResultsBase, which is the test that finds
    // these pages again at the next rebuild: two groups give base + 1 and base + 2.
    for (int n = 1; n <= groups; ++n) {
        auto* dialog = new CDesignSpkrDlgBarCor(*this, n, m_pStack);
        m_pStack->addWidget(dialog);
        m_steps.emplace_back(kStepResultsBase + n, dialog);
    }
    m_model.Rebuild(m_design.GetMode(), groups);
    for (const auto& [step, dialog] : m_steps)
        dialog->UpdateFromDesign();
    ShowCurrent();
}

// Reports whether there was a next step, whether or not it goes there. Update handlers pass false
// and so change nothing.
bool CDesignSpkrDlgBarHld::NextStep(bool go)
{
    const std::optional<int> step = m_model.NextStep();
    if (step && go)
        Go(*step, true);
    return step.has_value();
}

bool CDesignSpkrDlgBarHld::PrevStep(bool go)
{
    const std::optional<int> step = m_model.PrevStep();
    if (step && go)
        Go(*step, true);
    return step.has_value();
}

// Shows a step without activating a tab of the frame, unlike Go. An unknown fixed step is ignored;
// an unknown results step gets one rebuild and a second try. A results page that already exists is
// read again, as its corrections may have changed.
void CDesignSpkrDlgBarHld::ShowStep(int step)
{
    // A new correction group's step comes before the design is attached again.
    if (!m_model.ShowStep(step)) {
        if (step <= kStepResultsBase || !m_bCreated)
            return;
        OnDesignAttached();
        if (!m_model.ShowStep(step))
            return;
    } else if (step > kStepResultsBase) {
        CurrentDialog()->UpdateFromDesign();
    }
    ShowCurrent();
}

// For steps the model itself has named, so its answer is not checked. repaint draws the new page
// at once, before the frame is asked to change its tab.
void CDesignSpkrDlgBarHld::Go(int step, bool activateTab)
{
    m_model.ShowStep(step);
    ShowCurrent();
    repaint();
    if (activateTab && m_pFrame)
        m_pFrame->ActivateTabOfKind(step);
}

// Refreshes the controls straight away, so the new page does not show old states until the next
// tick.
void CDesignSpkrDlgBarHld::ShowCurrent()
{
    if (CDesignSpkrDlgBarBase* dialog = CurrentDialog()) {
        m_pStack->setCurrentWidget(dialog);
        UpdateControls();
    }
}

// Null if no page was made for the step; callers test for it.
CDesignSpkrDlgBarBase* CDesignSpkrDlgBarHld::StepDialog(int step) const
{
    for (const auto& [each, dialog] : m_steps)
        if (each == step)
            return dialog;
    return nullptr;
}

void CDesignSpkrDlgBarHld::UpdateControls()
{
    if (CDesignSpkrDlgBarBase* dialog = CurrentDialog())
        dialog->UpdateControls();
}

// The holder's own handlers come first, then the frame. The design is asked directly only when
// there is no frame.
bool CDesignSpkrDlgBarHld::RunFrameCommand(unsigned id)
{
    if (CommandTarget::RunCommand(id))
        return true;
    if (m_pFrame)
        return m_pFrame->RunCommand(id);
    return m_design.RunCommand(id);
}

// Must keep the order of RunFrameCommand, or a control could be enabled by one target and its
// command run by another.
bool CDesignSpkrDlgBarHld::UpdateFrameCommand(CommandUpdate& update)
{
    if (CommandTarget::UpdateCommand(update))
        return true;
    if (m_pFrame)
        return m_pFrame->UpdateCommand(update);
    return m_design.UpdateCommand(update);
}
