/*
 * Presents the device's inputs, outputs, microphone, digital output and status as a dock widget
 * over CIOManagerBarModel. A click passes the user's action to the model, and Refresh then sets
 * the controls from the model's state, so the model decides what is shown. A timer does the same
 * through OnTick, which also renews the link. Refresh raises m_bRefreshing so that the spin boxes
 * do not report its own changes as edits. The widgets must be built before the first Refresh.
 */
#include "device/ui/IOManagerBar.h"

#include "device/SpinAcceleration.h"
#include "device/ui/PictureCtrl.h"
#include "device/ui/SideBar.h"

#include "widgets/ui/LiveControls.h"
#include "shell/ErrorReport.h"
#include "workspace/ui/PelmComboBox.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>
#include <QScrollArea>
#include <QStyle>
#include <QStyleOptionSpinBox>
#include <QTimer>
#include <QVBoxLayout>

#include <chrono>
#include <cstring>

using namespace iomanager;

namespace {

// The position is the button number handed to PressInputButton and used for the input arrays in
// Refresh, so the order must match the model's.
constexpr const char* kInputCaptions[kInputButtons] = {
    "Analog 1",  "Analog 2", "Digital 1", "Digital 2", "Digital 3",
    "Digital 4", "USB",      "Internal",  "Auto",      "Microphone"};
constexpr const char* kOutputLabels[kOutputs] = {"L1", "R1", "L2", "R2", "L3", "R3"};

CTavoButtonCtrl* SmallButton(QWidget* parent, const char* caption, int width = 26)
{
    auto* button = new CTavoButtonCtrl(parent, QString::fromUtf8(caption));
    button->setFixedSize(width, 22);
    return button;
}

QLabel* Indicator(QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setFrameShape(QFrame::StyledPanel);
    label->setMinimumWidth(150);
    return label;
}

// Sets a button's state only when it differs, so that a refresh does not repaint for nothing.
void Show(CTavoButtonCtrl* button, bool pressed, bool enabled = true)
{
    if (button->GetValue() != pressed)
        button->SetValue(pressed);
    button->setEnabled(enabled);
}

std::uint64_t SteadyMs()
{
    using namespace std::chrono;
    return static_cast<std::uint64_t>(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// A delay spin: a held arrow accelerates, and letting go is the end of the scroll.
class CDelaySpin final : public QDoubleSpinBox
{
public:
    explicit CDelaySpin(QWidget* parent) : QDoubleSpinBox(parent) {}
    std::function<void()> onEndOfScroll;

    // Arrows, keys and the wheel all come through here, so one place scales them all. If Steps
    // gives 5, a single step from 0 with the step size of 4/3 moves 5 × 4/3 and shows 6.7.
    void stepBy(int steps) override { QDoubleSpinBox::stepBy(steps * m_accel.Steps(SteadyMs())); }

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        // Only the arrows hold; a click into the number edits it.
        QStyleOptionSpinBox option;
        initStyleOption(&option);
        const QStyle::SubControl hit = style()->hitTestComplexControl(
            QStyle::CC_SpinBox, &option, event->position().toPoint(), this);
        // Press comes before the base class handles the event, because the base class steps at
        // once and stepBy already asks the acceleration for its factor.
        if (hit == QStyle::SC_SpinBoxUp || hit == QStyle::SC_SpinBoxDown)
            m_accel.Press(SteadyMs());
        QDoubleSpinBox::mousePressEvent(event);
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // The base class goes first, so that the value is settled when EndHold reports the end of
        // the scroll.
        QDoubleSpinBox::mouseReleaseEvent(event);
        EndHold();
    }
    void keyPressEvent(QKeyEvent* event) override
    {
        if (IsArrow(event))
            m_accel.Press(SteadyMs());
        QDoubleSpinBox::keyPressEvent(event);
    }
    void keyReleaseEvent(QKeyEvent* event) override
    {
        QDoubleSpinBox::keyReleaseEvent(event);
        // A held key can produce automatic releases between its repeats; only the real release
        // ends the hold.
        if (IsArrow(event) && !event->isAutoRepeat())
            EndHold();
    }

private:
    static bool IsArrow(const QKeyEvent* event)
    {
        // The page keys count as arrows because Qt steps a spin box by ten for them, before any
        // acceleration.
        return event->key() == Qt::Key_Up || event->key() == Qt::Key_Down ||
               event->key() == Qt::Key_PageUp || event->key() == Qt::Key_PageDown;
    }
    void EndHold()
    {
        // Releasing the mouse after a click into the number also arrives here. No hold was started
        // then, so no end of scroll is reported.
        if (!m_accel.IsHeld())
            return;
        m_accel.Release();
        if (onEndOfScroll)
            onEndOfScroll();
    }
    CSpinAcceleration m_accel{CSpinAcceleration::DelayStages()};
};

} // namespace

std::uint64_t CSteadyIOManagerClock::NowMs()
{
    return SteadyMs();
}

// A null clock selects the bar's own steady clock; a clock passed in is used by reference and must
// outlive the model.
CIOManagerBar::CIOManagerBar(CLink* link, IIOManagerHost& host, QWidget* parent,
                             IIOManagerClock* clock)
    : QDockWidget(QStringLiteral("IO Manager"), parent),
      m_model(std::make_unique<CIOManagerBarModel>(link, clock ? *clock : m_steady, host))
{
    setObjectName(QStringLiteral("IOManagerBar"));
    // The closable feature is left out, so the dock widget gets no close button.
    setFeatures(QDockWidget::DockWidgetMovable | QDockWidget::DockWidgetFloatable);
    // Build already asks the model for the logo's hardware version, so the model is made in the
    // initialiser list. The refreshes below in turn need the widgets made here.
    Build();
    m_timer = new QTimer(this);
    m_timer->setInterval(static_cast<int>(CIOManagerBarModel::kTickMs));
    connect(m_timer, &QTimer::timeout, this, [this] { OnTick(); });
    m_model->Initialise();
    m_timer->start();
    RefreshMicrophones();
    Refresh();
}

void CIOManagerBar::RefreshMicrophones()
{
    CPelmCombo& combo = m_correction->Combo();
    RunReportingErrors([&] {
        // The list is filled before the remembered microphone is selected, since the selection is
        // made among its entries.
        combo.SetMicrophones(m_model->Host().GetMicrophones().Get(), true);
        combo.SelectItem(m_model->FindRememberedMicrophone().Get());
    });
    // The calls above change only the combo's model; Sync brings the visible box into line with
    // it.
    m_correction->Sync();
    // The remembered microphone's scale, while it is the input.
    m_model->ShowMicrophoneInput();
    Refresh();
}

CIOManagerBar::~CIOManagerBar() = default;

// Lays out the columns and connects each control to the model. The handlers capture their channel
// numbers by value, because the loop variables are gone by the time a click arrives.
void CIOManagerBar::Build()
{
    auto* body = new QWidget(this);
    auto* columns = new QHBoxLayout(body);

    // The logo heads the first column, over the input buttons.
    auto* first = new QVBoxLayout;
    m_logo = new CPictureCtrl(body);
    m_logo->setObjectName(QStringLiteral("Logo"));
    m_logo->setFixedSize(120, 48);
    first->addWidget(m_logo);
    ShowLogo();
    auto* inputBox = new QGroupBox(QStringLiteral("Input Select"), body);
    auto* inputGrid = new QVBoxLayout(inputBox);
    for (int b = 0; b < kInputButtons; ++b) {
        m_inputs[Index(b)] = new CTavoButtonCtrl(inputBox, QString::fromUtf8(kInputCaptions[b]));
        m_inputs[Index(b)]->setFixedSize(92, 22);
        inputGrid->addWidget(m_inputs[Index(b)]);
        m_inputs[Index(b)]->OnClicked([this, b] {
            // Only the number is passed, not the button's state: the model decides which input is
            // selected, and Refresh then presses or raises the buttons to match.
            m_model->PressInputButton(b);
            Refresh();
        });
    }
    inputGrid->addStretch();
    first->addWidget(inputBox, 1);
    columns->addLayout(first);

    auto* inBox = new QGroupBox(QStringLiteral("Inputs"), body);
    auto* inGrid = new QGridLayout(inBox);
    m_inMeter = new CTavoMeterCtrl(inBox);
    m_inMeter->SetLabel(0, QStringLiteral("L"));
    m_inMeter->SetLabel(1, QStringLiteral("R"));
    inGrid->addWidget(m_inMeter, 0, 0, 1, 2);
    for (int j = 0; j < kInputs; ++j) {
        m_inMute[Index(j)] = SmallButton(inBox, "M");
        m_inSolo[Index(j)] = SmallButton(inBox, "S");
        inGrid->addWidget(m_inMute[Index(j)], 1, j);
        inGrid->addWidget(m_inSolo[Index(j)], 2, j);
        m_inMute[Index(j)]->OnClicked([this, j] {
            m_model->ClickInputMute(j, m_inMute[Index(j)]->GetValue());
            Refresh();
        });
        m_inSolo[Index(j)]->OnClicked([this, j] {
            m_model->ClickInputSolo(j, m_inSolo[Index(j)]->GetValue());
            Refresh();
        });
    }
    auto* mono = new QHBoxLayout;
    mono->addWidget(new QLabel(QStringLiteral("Mono"), inBox));
    m_monoLeft = SmallButton(inBox, "L");
    m_monoRight = SmallButton(inBox, "R");
    m_stereo = SmallButton(inBox, "R");
    mono->addWidget(m_monoLeft);
    mono->addWidget(m_monoRight);
    mono->addWidget(m_stereo);
    inGrid->addLayout(mono, 3, 0, 1, 2);
    m_monoLeft->OnClicked([this] {
        m_model->SetMonoLeft(m_monoLeft->GetValue());
        Refresh();
    });
    m_monoRight->OnClicked([this] {
        m_model->SetMonoRight(m_monoRight->GetValue());
        Refresh();
    });
    m_stereo->OnClicked([this] {
        m_model->SetStereo();
        // Stereo is an action rather than a state. Refresh sets only whether this button is
        // enabled, so it has to be raised again here.
        m_stereo->SetValue(false);
        Refresh();
    });
    m_inReset = SmallButton(inBox, "R");
    inGrid->addWidget(m_inReset, 4, 0);
    m_inReset->OnClicked([this] {
        m_model->ResetMuteSolo();
        Refresh();
    });
    columns->addWidget(inBox);

    auto* outBox = new QGroupBox(QStringLiteral("Outputs"), body);
    auto* outGrid = new QGridLayout(outBox);
    m_outMeter = new CTavoMeterCtrl(outBox);
    for (int i = 0; i < kOutputs; ++i)
        m_outMeter->SetLabel(static_cast<short>(i), QString::fromUtf8(kOutputLabels[i]));
    outGrid->addWidget(m_outMeter, 0, 1, 1, kOutputs);
    const char* rowNames[] = {"Mute", "Solo", "Polarity", "Gain dB", "Delay ms", "Group"};
    // Row 0 holds the meter and column 0 these names, so row r sits at r + 1 and output i at
    // column i + 1. The order must match the rows used for the controls below.
    for (int r = 0; r < 6; ++r)
        outGrid->addWidget(new QLabel(QString::fromUtf8(rowNames[r]), outBox), r + 1, 0);
    for (int i = 0; i < kOutputs; ++i) {
        const std::size_t k = Index(i);
        m_outMute[k] = SmallButton(outBox, "M", 40);
        m_outSolo[k] = SmallButton(outBox, "S", 40);
        m_polarity[k] = SmallButton(outBox, "+", 40);
        m_group[k] = SmallButton(outBox, "", 40);
        m_gain[k] = new QDoubleSpinBox(outBox);
        m_gain[k]->setRange(-20.0, 20.0);
        m_gain[k]->setSingleStep(0.5);
        m_gain[k]->setDecimals(1);
        auto* delay = new CDelaySpin(outBox);
        // The last argument of ScrollOutputDelay tells the model whether the scroll has ended.
        // Steps during a hold pass false through valueChanged; letting go passes true here, even
        // though the value itself no longer changes.
        delay->onEndOfScroll = [this, i, k] {
            m_model->ScrollOutputDelay(i, m_delay[k]->value(), true);
            Refresh();
        };
        m_delay[k] = delay;
        // Qt clamps to this range, so a model value outside it would show as the nearest limit.
        m_delay[k]->setRange(0.0, 340.0);
        m_delay[k]->setSingleStep(4.0 / 3.0);
        m_delay[k]->setDecimals(1);
        outGrid->addWidget(m_outMute[k], 1, i + 1);
        outGrid->addWidget(m_outSolo[k], 2, i + 1);
        outGrid->addWidget(m_polarity[k], 3, i + 1);
        outGrid->addWidget(m_gain[k], 4, i + 1);
        outGrid->addWidget(m_delay[k], 5, i + 1);
        outGrid->addWidget(m_group[k], 6, i + 1);
        m_outMute[k]->OnClicked([this, i, k] {
            m_model->ClickOutputMute(i, m_outMute[k]->GetValue());
            Refresh();
        });
        m_outSolo[k]->OnClicked([this, i, k] {
            m_model->ClickOutputSolo(i, m_outSolo[k]->GetValue());
            Refresh();
        });
        m_polarity[k]->OnClicked([this, i, k] {
            m_model->ClickPolarity(i, m_polarity[k]->GetValue());
            Refresh();
        });
        m_group[k]->OnClicked([this, i] {
            m_model->ToggleGroup(i);
            Refresh();
        });
        // Refresh sets the spin boxes with setValue, which emits this signal too. Without the
        // guard, each refresh that changed a value would be sent back to the model as a user's
        // edit.
        connect(m_gain[k], &QDoubleSpinBox::valueChanged, this, [this, i](double dB) {
            if (!m_bRefreshing)
                m_model->SetOutputGainDb(i, dB);
        });
        connect(m_delay[k], &QDoubleSpinBox::valueChanged, this, [this, i](double ms) {
            if (!m_bRefreshing)
                m_model->ScrollOutputDelay(i, ms, false);
        });
        // Typed values end here, on Enter or when the focus leaves. Typing starts no hold, so
        // onEndOfScroll does not report them.
        connect(m_delay[k], &QDoubleSpinBox::editingFinished, this,
                [this, i, k] { m_model->ScrollOutputDelay(i, m_delay[k]->value(), true); });
    }
    auto* resets = new QHBoxLayout;
    const char* resetNames[] = {"R", "R", "R"};
    CTavoButtonCtrl* resetButtons[3];
    for (int r = 0; r < 3; ++r) {
        resetButtons[r] = SmallButton(outBox, resetNames[r]);
        resets->addWidget(resetButtons[r]);
    }
    resets->addStretch();
    outGrid->addLayout(resets, 7, 1, 1, kOutputs);
    // The three buttons look alike and are told apart by position: mute and solo, then gains, then
    // delays.
    m_outReset = resetButtons[0];
    m_resetGains = resetButtons[1];
    m_resetDelays = resetButtons[2];
    resetButtons[0]->OnClicked([this] {
        // The same model call as the reset button on the input side makes; Refresh enables both
        // buttons from one flag.
        m_model->ResetMuteSolo();
        Refresh();
    });
    resetButtons[1]->OnClicked([this] {
        m_model->ResetGains();
        Refresh();
    });
    resetButtons[2]->OnClicked([this] {
        m_model->ResetDelays();
        Refresh();
    });
    // An empty column after the last output takes the spare width, so the channel strips stay
    // together.
    outGrid->setColumnStretch(kOutputs + 1, 1);
    columns->addWidget(outBox, 1);

    auto* side = new QVBoxLayout;
    auto* micBox = new QGroupBox(QStringLiteral("Microphone Setup"), body);
    auto* micGrid = new QGridLayout(micBox);
    m_units = new QComboBox(micBox);
    m_units->addItems({QStringLiteral("dBFS"), QStringLiteral("dB SPL")});
    m_phantom = SmallButton(micBox, "", 26);
    m_micGain = SmallButton(micBox, "", 26);
    m_correction = new CPelmComboBox(CPelmCombo::Style::DropDownList, micBox);
    m_correction->setObjectName(QStringLiteral("MicrophoneCorrection"));
    m_correction->setMinimumWidth(150);
    micGrid->addWidget(m_units, 0, 0, 1, 2);
    micGrid->addWidget(m_correction, 1, 0, 1, 2);
    micGrid->addWidget(m_phantom, 2, 0);
    // The captions carry the buttons' mnemonics.
    m_optionLabels[m_phantom] = new QLabel(QStringLiteral("&Phantom 48v"), micBox);
    m_optionLabels[m_phantom]->setBuddy(m_phantom);
    micGrid->addWidget(m_optionLabels[m_phantom], 2, 1);
    micGrid->addWidget(m_micGain, 3, 0);
    m_optionLabels[m_micGain] = new QLabel(QStringLiteral("&Gain"), micBox);
    m_optionLabels[m_micGain]->setBuddy(m_micGain);
    micGrid->addWidget(m_optionLabels[m_micGain], 3, 1);
    // After the box's own handler has taken the choice into its model.
    connect(m_correction, &QComboBox::activated, this, [this](int) {
        // Holds a reference to the microphone while the model is called with the bare pointer, and
        // releases it when the handler ends.
        com::ComPtr<IMicrophone> chosen;
        m_correction->Combo().GetSelectedMicrophone(&chosen);
        m_model->ChooseMicrophone(chosen.Get());
        Refresh();
    });
    // Unlike currentIndexChanged, activated is emitted only for a user's choice. Refresh can
    // therefore set the index of these boxes without the m_bRefreshing guard.
    connect(m_units, &QComboBox::activated, this, [this](int index) {
        m_model->SelectInputUnits(index);
        Refresh();
    });
    m_phantom->OnClicked([this] {
        m_model->SetPhantomButton(m_phantom->GetValue());
        Refresh();
    });
    m_micGain->OnClicked([this] {
        m_model->SetGainButton(m_micGain->GetValue());
        Refresh();
    });
    side->addWidget(micBox);

    auto* digBox = new QGroupBox(QStringLiteral("Digital Output Setup"), body);
    auto* digGrid = new QGridLayout(digBox);
    m_clock = new QComboBox(digBox);
    // The position of an item is the index passed to the model and the one Refresh sets back, so
    // items cannot be reordered here alone. The same holds for the output and units boxes.
    m_clock->addItems({QStringLiteral("Auto"), QStringLiteral("Internal Clock"),
                       QStringLiteral("External Clock")});
    m_output = new QComboBox(digBox);
    m_output->addItems(
        {QStringLiteral("Analog"), QStringLiteral("Digital"), QStringLiteral("Analog/Digital")});
    digGrid->addWidget(m_clock, 0, 0, 1, 2);
    digGrid->addWidget(m_output, 1, 0, 1, 2);
    connect(m_clock, &QComboBox::activated, this, [this](int index) {
        m_model->SelectClockSource(index);
        Refresh();
    });
    connect(m_output, &QComboBox::activated, this, [this](int index) {
        m_model->SelectOutput(index);
        Refresh();
    });
    struct Option
    {
        CTavoButtonCtrl** button;
        const char* label;
    };
    // Each row points at a member that the loop fills with a new button. The members hold no
    // button before that, so their handlers are connected after the loop.
    const Option options[] = {{&m_upsample, "Digital &Upsample"},
                              {&m_an96, "Analog &96kHz"},
                              {&m_analogVolume, "&Analog Volume"},
                              {&m_outGain, "Out Gain (+6dB)"}};
    int row = 2;
    for (const Option& o : options) {
        *o.button = SmallButton(digBox, "", 26);
        digGrid->addWidget(*o.button, row, 0);
        // The map is keyed by the button, which lets Refresh hide and grey each caption together
        // with it.
        m_optionLabels[*o.button] = new QLabel(QString::fromUtf8(o.label), digBox);
        m_optionLabels[*o.button]->setBuddy(*o.button);
        digGrid->addWidget(m_optionLabels[*o.button], row, 1);
        ++row;
    }
    m_upsample->OnClicked([this] {
        m_model->SetUpsampleButton(m_upsample->GetValue());
        Refresh();
    });
    m_an96->OnClicked([this] {
        m_model->Set96kHzButton(m_an96->GetValue());
        Refresh();
    });
    m_analogVolume->OnClicked([this] {
        m_model->SetAnalogVolumeButton(m_analogVolume->GetValue());
        Refresh();
    });
    m_outGain->OnClicked([this] {
        m_model->SetOutGainButton(m_outGain->GetValue());
        Refresh();
    });
    side->addWidget(digBox);

    auto* statusBox = new QGroupBox(QStringLiteral("Status"), body);
    auto* statusGrid = new QGridLayout(statusBox);
    // Paired by position with the names below; an indicator added to one list needs its name at
    // the same place in the other.
    QLabel** indicators[] = {&m_status,    &m_digital, &m_rate,   &m_clockText,
                             &m_clockRate, &m_mode,    &m_serial, &m_version};
    const char* names[] = {"State",      "Digital", "Rate",   "Clock",
                           "Clock rate", "Mode",    "Serial", "Version"};
    for (int i = 0; i < 8; ++i) {
        *indicators[i] = Indicator(statusBox);
        statusGrid->addWidget(new QLabel(QString::fromUtf8(names[i]), statusBox), i, 0);
        statusGrid->addWidget(*indicators[i], i, 1);
    }
    // The status word's own indicators, greyed while their bits are clear.
    auto* flags = new QGridLayout;
    flags->setHorizontalSpacing(6);
    for (int i = 0; i < kStatusIndicators; ++i) {
        auto* flag = new QLabel(statusBox);
        flag->setFrameShape(QFrame::StyledPanel);
        flag->setAlignment(Qt::AlignCenter);
        flag->setEnabled(false);
        m_indicators[Index(i)] = flag;
        // The word's row, the error row, then the clip indicators in pairs.
        static constexpr int kRow[kStatusIndicators] = {0, 0, 0, 1, 1, 2, 2, 3, 3};
        // Read together with kRow: indicator 2 goes to row 0, column 2, and indicator 8 to row 3,
        // column 1.
        static constexpr int kColumn[kStatusIndicators] = {0, 1, 2, 0, 1, 0, 1, 0, 1};
        flags->addWidget(flag, kRow[i], kColumn[i]);
    }
    statusGrid->addLayout(flags, 8, 0, 1, 2);
    side->addWidget(statusBox);
    side->addStretch();
    columns->addLayout(side);
    // The controls do not shrink below their size; in a smaller window they scroll rather than
    // being cut off.
    auto* scroller = new QScrollArea(this);
    scroller->setFrameShape(QFrame::NoFrame);
    scroller->setWidgetResizable(true);
    scroller->setWidget(body);
    setWidget(scroller);
}

void CIOManagerBar::OnTick()
{
    // The link is fetched again on each tick, before the model's timer work, so a link that was
    // replaced or has gone is taken up before it is used.
    if (m_linkSource)
        m_model->SetLink(m_linkSource().get());
    m_model->OnTimer();
    Refresh();
}

void CIOManagerBar::ShowLogo()
{
    const int hardware = m_model->LogoHardwareVersion();
    // Refresh calls this on each tick, so the picture is redrawn only when the hardware version
    // differs from the one last drawn.
    if (hardware == m_nLogoHardware)
        return;
    m_nLogoHardware = hardware;
    const QColor face = palette().color(QPalette::Button);
    const COLORREF background = RGB(face.red(), face.green(), face.blue());
    // For version 14 the logo is painted onto a picture already filled with the button colour, so
    // an empty mask is passed. The other versions hand over the colours and a mask separately.
    if (hardware == 14) {
        QImage picture(269, 106, QImage::Format_RGB32);
        picture.fill(face);
        QPainter painter(&picture);
        painter.drawImage(0, 0, IOManagerLogo(picture.size()));
        // Painting has to be finished before the picture is handed on, as the painter would
        // otherwise still be active on it.
        painter.end();
        m_logo->SetBitmap(picture, QImage(), background);
        return;
    }
    const QImage drawing = IOManagerLogo(QSize(600, 200));
    m_logo->SetBitmap(PictureColours(drawing), PictureMask(drawing), background);
}

void CIOManagerBar::Refresh()
{
    // Cleared only on the last line. A return added in between would have to clear it as well, or
    // later edits of gain and delay would be ignored.
    m_bRefreshing = true;
    ShowLogo();
    const CIOManagerBarModel::Controls& c = m_model->ControlState();
    const CIOManagerBarModel::Channels ch = m_model->ChannelState();
    const bool enabled = m_model->AreControlsEnabled();
    for (int b = 0; b < kInputButtons; ++b) {
        const std::size_t k = Index(b);
        m_inputs[k]->setVisible(c.inputShown[k]);
        Show(m_inputs[k], c.inputPressed[k], c.inputEnabled[k]);
    }
    m_inMeter->setEnabled(enabled);
    m_outMeter->setEnabled(enabled);
    m_inMeter->SetLabel(0, QString::fromStdString(c.inputLabels[0]));
    m_inMeter->SetLabel(1, QString::fromStdString(c.inputLabels[1]));
    if (m_inMeter->GetDbOffset() != c.meterOffset)
        m_inMeter->SetDbOffset(static_cast<short>(c.meterOffset));
    for (int j = 0; j < kInputs; ++j) {
        const std::size_t k = Index(j);
        m_inMeter->SetLevel(static_cast<short>(j), ch.inLevel[k]);
        m_inMeter->SetClip(static_cast<short>(j), ch.inClip[k] ? 1 : 0);
        Show(m_inMute[k], ch.inMute[k], c.inMuteSoloEnabled);
        Show(m_inSolo[k], ch.inSolo[k], c.inMuteSoloEnabled);
    }
    Show(m_monoLeft, c.monoLeft, c.monoLeftEnabled);
    Show(m_monoRight, c.monoRight, c.monoRightEnabled);
    m_stereo->setEnabled(c.stereoEnabled);
    m_inReset->setEnabled(c.muteSoloResetEnabled);
    m_outReset->setEnabled(c.muteSoloResetEnabled);
    m_resetGains->setEnabled(c.resetGainsEnabled);
    m_resetDelays->setEnabled(c.resetDelaysEnabled);
    for (int i = 0; i < kOutputs; ++i) {
        const std::size_t k = Index(i);
        m_outMeter->SetLevel(static_cast<short>(i), ch.outLevel[k]);
        m_outMeter->SetClip(static_cast<short>(i), ch.outClip[k] ? 1 : 0);
        Show(m_outMute[k], ch.mute[k], c.outMuteSoloEnabled);
        Show(m_outSolo[k], ch.solo[k], c.outMuteSoloEnabled);
        Show(m_polarity[k], ch.polarity[k], ch.polarityEnabled[k]);
        // The caption follows the state: a pressed polarity button shows a minus, a raised one a
        // plus.
        m_polarity[k]->SetCaption(ch.polarity[k] ? QStringLiteral("-") : QStringLiteral("+"));
        Show(m_group[k], ch.group[k], c.groupsEnabled);
        // A spin box with the focus is left alone, since the next tick would otherwise overwrite a
        // number that is still being typed. It catches up at the first refresh after the focus
        // leaves.
        if (!m_gain[k]->hasFocus())
            m_gain[k]->setValue(ch.gainDb[k]);
        if (!m_delay[k]->hasFocus())
            m_delay[k]->setValue(ch.delayMs[k]);
        m_gain[k]->setEnabled(c.gainSpinsEnabled);
        m_delay[k]->setEnabled(c.delaySpinsEnabled);
    }
    m_units->setCurrentIndex(c.inputUnits);
    // The microphone controls need both an enabled bar and the microphone as the selected input.
    m_units->setEnabled(enabled && m_model->GetInputSource() == kMicrophone);
    m_correction->setEnabled(enabled && m_model->GetInputSource() == kMicrophone);
    Show(m_phantom, c.phantom, enabled && m_model->GetInputSource() == kMicrophone);
    Show(m_micGain, c.gain, enabled && m_model->GetInputSource() == kMicrophone);
    // While the list is open its current entry is not touched, so the highlight does not jump as
    // the user chooses. The output box below is treated alike.
    if (!m_clock->view()->isVisible())
        m_clock->setCurrentIndex(c.clockSource);
    m_clock->setEnabled(c.clockSourceEnabled);
    if (!m_output->view()->isVisible())
        m_output->setCurrentIndex(c.outputSelection);
    m_output->setEnabled(c.outputSelectionEnabled);
    Show(m_upsample, c.upsample, c.upsampleEnabled);
    Show(m_an96, c.an96, c.an96Enabled);
    Show(m_analogVolume, c.analogVolume, c.analogVolumeEnabled);
    Show(m_outGain, c.outGain, c.outGainEnabled);
    for (auto [button, shown] : {std::pair{m_upsample, c.upsampleShown},
                                 {m_analogVolume, c.analogVolumeShown},
                                 {m_outGain, c.outGainShown},
                                 {m_micGain, c.micGainShown}}) {
        button->setVisible(shown);
        // at() throws for a button without a caption, so a button added to this list must also be
        // entered in m_optionLabels by Build.
        m_optionLabels.at(button)->setVisible(shown);
    }
    // A caption greys with its button, as a check box's text does.
    for (auto [button, label] : m_optionLabels)
        label->setEnabled(button->isEnabled());

    const std::uint32_t status = CIOManagerBarModel::StatusWord();
    QColor colour(Qt::black);
    // Tested in order, so the first match wins: 0x20004000 gives yellow although a red bit is set
    // too, while 0x4000 or 0x8000 alone gives red. With none of these bits the text is black.
    if (status & 0x20000000u)
        colour = QColor(255, 255, 0);
    else if (status & 0xC000u)
        colour = QColor(Qt::red);
    QPalette palette = m_status->palette();
    palette.setColor(QPalette::WindowText, colour);
    m_status->setPalette(palette);
    m_status->setText(QString::fromStdString(m_model->StatusText()));
    m_digital->setText(QString::fromStdString(m_model->DigitalText()));
    m_rate->setText(QString::fromStdString(m_model->RateText()));
    m_clockText->setText(QString::fromStdString(m_model->ClockText()));
    m_clockRate->setText(QString::fromStdString(m_model->ClockRateText()));
    m_mode->setText(QString::fromStdString(m_model->ModeText()));
    m_serial->setText(QString::fromStdString(m_model->SerialText()));
    m_version->setText(QString::fromStdString(m_model->VersionText()));
    const auto flags = StatusIndicators(status);
    for (int i = 0; i < kStatusIndicators; ++i) {
        QLabel* flag = m_indicators[Index(i)];
        const QString text = QString::fromStdString(flags[Index(i)].text);
        // The text is set only when it differs, which spares a new layout on each tick.
        if (flag->text() != text)
            flag->setText(text);
        flag->setEnabled(flags[Index(i)].lit);
    }
    // State, serial and version are not in this list, so they stay readable while the controls are
    // disabled.
    for (QLabel* indicator : {m_digital, m_rate, m_clockText, m_clockRate, m_mode})
        indicator->setEnabled(enabled);
    m_bRefreshing = false;
}

QString CIOManagerBar::StatusText() const
{
    return m_status->text();
}

void CIOManagerBar::SuspendPolling(bool suspend)
{
    m_model->SuspendPolling(suspend);
    // The timer also drives Refresh, so the display stands still during a suspension. Starting it
    // again waits one full interval before the next tick.
    if (suspend)
        m_timer->stop();
    else
        m_timer->start();
}

BOOL CIOManagerBar::HasAssertInfo()
{
    return m_model->HasAssertInfo();
}

// Copies the equaliser cache as bytes, lowest byte first whatever the machine's own order: a word
// of 0x11223344 becomes 44 33 22 11. The block of 352 bytes has room for 88 words, so the cache
// must not be longer. On failure the block is left untouched.
bool CIOManagerBar::GetParaEQCopy(std::array<BYTE, 352>& block)
{
    EqCache cache{};
    if (!m_model->CopyEQCache(cache))
        return false;
    for (std::size_t w = 0; w < cache.size(); ++w) {
        const auto word = static_cast<std::uint32_t>(cache[w]);
        for (std::size_t b = 0; b < 4; ++b)
            block[w * 4 + b] = static_cast<BYTE>(word >> (8 * b));
    }
    return true;
}

QRect CIOManagerBar::MetersArea() const
{
    // An empty rectangle adds nothing to a union, so the result stays empty while no meter is
    // visible.
    QRect area;
    for (const QRect& part : MeterParts())
        area |= part;
    return area;
}

std::vector<QRect> CIOManagerBar::MeterParts() const
{
    std::vector<QRect> parts;
    const auto add = [&parts](const QWidget* widget) {
        // Hidden widgets are left out. The others are given in screen coordinates, because the
        // parts lie in different widgets and can be combined only in a common system.
        if (widget && widget->isVisible())
            parts.emplace_back(widget->mapToGlobal(QPoint(0, 0)), widget->size());
    };
    add(m_inMeter);
    // The master fader sits on the side bar of the same panel (the side bar has no meta-object
    // of its own, so it is told apart by its type).
    const auto fader = [&] {
        // Climbs from the nearest parent outwards and searches all descendants at each level, so
        // the closest side bar is taken. The search ends with the first one found, even if its
        // fader is hidden and adds nothing.
        for (const QWidget* w = parentWidget(); w; w = w->parentWidget())
            for (QWidget* child : w->findChildren<QWidget*>())
                if (const auto* sideBar = dynamic_cast<const CKwtSideBar*>(child)) {
                    add(sideBar->Fader());
                    return;
                }
    };
    fader();
    add(m_outMeter);
    return parts;
}

void CIOManagerBar::EnableControls(int mode)
{
    m_model->EnableControlsFor(mode);
    Refresh();
}

void CIOManagerBar::SetFaderValue(float value)
{
    m_model->SetFaderValue(value);
}

void CIOManagerBar::ToggleWindow()
{
    // When the bar sits inside another window, the installed function shows and hides that window,
    // and the bar's own visibility is left alone.
    if (m_toggle) {
        m_toggle();
        return;
    }
    setVisible(!isVisible());
    if (isVisible())
        raise();
}

void CIOManagerBar::showEvent(QShowEvent* event)
{
    // Qt also sends show and hide events when a tab page changes, so a bar placed in a tab reports
    // itself hidden while another page is in front.
    m_model->SetVisible(true);
    QDockWidget::showEvent(event);
}

void CIOManagerBar::hideEvent(QHideEvent* event)
{
    m_model->SetVisible(false);
    QDockWidget::hideEvent(event);
}

void CIOManagerBar::keyPressEvent(QKeyEvent* event)
{
    // Escape never closes the bar; it hides the window that shows it.
    if (event->key() == Qt::Key_Escape) {
        // m_toggle would bring a hidden window back, so it is called only while the window is
        // shown. The key is used up in each case, and QDockWidget does not see it.
        if (!m_toggle)
            hide();
        else if (IsWindowShown())
            m_toggle();
        return;
    }
    QDockWidget::keyPressEvent(event);
}
