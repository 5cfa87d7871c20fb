/*
 * Builds a fixed-height bar of equalizer controls for a room design and a progress window for its
 * worker. The bar fills its controls on the frame's initial update event, then passes slider,
 * check box and button actions to the design, while a timer asks the design which buttons are
 * enabled. Slider moves go through m_level, which decides when a level is passed on. The progress
 * window leaves its decisions to m_model: a timer polls it and ShowModel copies its state to the
 * widgets. The close setting, the current window and the busy indicator are statics shared by all
 * progress windows.
 */
#include "design/ui/DesignRoomBar.h"

#include "design/DesignRoom.h"
#include "design/DesignRoomProcess.h"

#include "widgets/ui/TavoFrame.h"
#include "shell/MessageSink.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QEvent>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSlider>
#include <QTimer>

#include <algorithm>
#include <exception>

namespace {

// The bar's template measures in dialog units of an 8-point font: 346 x 81.
constexpr int kBarWidth = 346;
constexpr int kBarHeight = 81;

// The bar's chart: its axes from -1 to 1, no data.
class CBarChart : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        // One pixel less each way, because drawRect with a one-pixel pen paints one column and one
        // row beyond the rectangle's size.
        const QRect frame = rect().adjusted(0, 0, -1, -1);
        painter.fillRect(frame, palette().base());
        painter.setPen(palette().color(QPalette::Mid));
        painter.drawRect(frame);
        const QRect plot = frame.adjusted(6, 14, -6, -6);
        painter.drawLine(plot.left(), plot.center().y(), plot.right(), plot.center().y());
        painter.drawLine(plot.center().x(), plot.top(), plot.center().x(), plot.bottom());
        painter.setPen(palette().color(QPalette::Text));
        painter.drawText(frame.adjusted(4, 1, -4, 0), Qt::AlignTop | Qt::AlignLeft,
                         QStringLiteral("Measurements"));
    }
};

int& CloseWhenDoneSetting()
{
    static int close = 0;
    return close;
}

CDesignRoomProgressDlg*& CurrentDialog()
{
    static CDesignRoomProgressDlg* current = nullptr;
    return current;
}

std::function<void(bool)>& BusyIndicator()
{
    static std::function<void(bool)> indicator;
    return indicator;
}

// The keys that move a slider; eventFilter treats the release of one of them as the end of a move.
bool IsMoveKey(int key)
{
    switch (key) {
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Home:
    case Qt::Key_End:
        return true;
    default:
        return false;
    }
}

} // namespace

CDesignRoomDlgBar::CDesignRoomDlgBar(CDesignRoom& design, QWidget* parent)
    : QWidget(parent), m_design(design)
{
    m_pChart = new CBarChart(this);
    m_pChart->setObjectName(QStringLiteral("1830"));
    Place(m_pChart, 3, 5, 127, 55);
    auto* group = new QGroupBox(QStringLiteral("Equalizer Parameters"), this);
    Place(group, 135, 4, 127, 55);
    auto* label = new QLabel(QStringLiteral("&Level:"), this);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    Place(label, 140, 18, 32, 10);
    m_pLevelText = new QLabel(QStringLiteral("999%"), this);
    Place(m_pLevelText, 175, 18, 24, 10);
    m_pSlider = new QSlider(Qt::Horizontal, this);
    m_pSlider->setTickPosition(QSlider::TicksAbove);
    Place(m_pSlider, 199, 16, 60, 13);
    label->setBuddy(m_pSlider);
    m_pParametric = new QCheckBox(QStringLiteral("Parametric "), this);
    m_pParametric->setLayoutDirection(Qt::RightToLeft);
    Place(m_pParametric, 150, 38, 51, 10, true);
    // The bottom row flows from the left, so that no caption is cut in a larger font.
    m_pCalculate = new QPushButton(QStringLiteral("Calculate &new correction"), this);
    Place(m_pCalculate, 4, 64, 83, 14, true);
    m_pPreset = new QPushButton(QStringLiteral("Preset Equalizer"), this);
    Place(m_pPreset, 93, 64, 56, 14, true);
    // The template position is only a minimum. With an average character width of 6 the button
    // starts at 93 * 6 / 4 = 139; if the first button needs 150 pixels from x = 6, its right edge
    // is 155 and this one moves to 163.
    m_pPreset->move(std::max(m_pPreset->x(), m_pCalculate->geometry().right() + 8), m_pPreset->y());
    auto* method = new QLabel(QStringLiteral("Correction\nMethod"), this);
    Place(method, 155, 62, 38, 18, true);
    method->move(std::max(method->x(), m_pPreset->geometry().right() + 12), method->y());
    // What the methods are is not settled: the box stays empty.
    m_pMethod = new QComboBox(this);
    Place(m_pMethod, 195, 65, 71, 13);
    m_pMethod->move(std::max(m_pMethod->x(), method->geometry().right() + 6), m_pMethod->y());

    connect(m_pSlider, &QSlider::valueChanged, this, [this] { OnScroll(false); });
    connect(m_pSlider, &QSlider::sliderReleased, this, [this] { OnScroll(true); });
    m_pSlider->installEventFilter(this);
    connect(m_pCalculate, &QPushButton::clicked, this, [this] { OnCalculate(); });
    connect(m_pPreset, &QPushButton::clicked, this, [this] { OnPresetEqualizer(); });
    // clicked comes from the user only, so the setChecked in OnInitialUpdate does not write back
    // to the design.
    connect(m_pParametric, &QCheckBox::clicked, this, [this] { OnParametric(); });

    // The template size in pixels is a lower bound for the width, which also has to hold the
    // method box after it was pushed right. A line height of 16 gives 81 * 16 / 8 + 2 = 164 pixels
    // of height.
    const QFontMetrics metrics(font());
    setMinimumSize(
        std::max(kBarWidth * metrics.averageCharWidth() / 4, m_pMethod->geometry().right() + 4),
        kBarHeight * metrics.height() / 8 + 2);
    setFixedHeight(minimumHeight());

    m_pIdle = new QTimer(this);
    connect(m_pIdle, &QTimer::timeout, this, [this] { UpdateCommands(); });
    m_pIdle->start(250);
}

// Multiplies before it divides, to keep the fraction as long as possible: 3 units at a character
// width of 7 are 21 / 4 = 5 pixels, not 3. With fit the size hint can enlarge the control but not
// shrink it, so the caller has to check the neighbour to the right.
void CDesignRoomDlgBar::Place(QWidget* control, int x, int y, int width, int height, bool fit)
{
    // Dialog units: a quarter of the average character width, an eighth of the line height.
    const QFontMetrics metrics(font());
    const int cx = metrics.averageCharWidth(), cy = metrics.height();
    int w = width * cx / 4;
    int h = height * cy / 8;
    if (fit) {
        w = std::max(w, control->sizeHint().width());
        h = std::max(h, control->sizeHint().height());
    }
    control->setGeometry(x * cx / 4, y * cy / 8, w, h);
}

bool CDesignRoomDlgBar::event(QEvent* event)
{
    if (event->type() == CTavoFrame::InitialUpdateEvent()) {
        OnInitialUpdate();
        return true;
    }
    return QWidget::event(event);
}

// The filter runs before the slider handles the event. The zero timer puts OnScroll behind that
// handling, so that it reads the slider's new value. The event itself still goes on to the slider.
bool CDesignRoomDlgBar::eventFilter(QObject* watched, QEvent* event)
{
    // The end of a keyboard move or a click on the slider's channel, as the end of a drag.
    if (watched == m_pSlider) {
        if (event->type() == QEvent::KeyRelease) {
            const auto* key = static_cast<QKeyEvent*>(event);
            // A held key sends releases between its repeats; only the real one ends the move.
            if (!key->isAutoRepeat() && IsMoveKey(key->key()))
                QTimer::singleShot(0, this, [this] { OnScroll(true); });
        } else if (event->type() == QEvent::MouseButtonRelease && !m_pSlider->isSliderDown()) {
            QTimer::singleShot(0, this, [this] { OnScroll(true); });
        }
    }
    return QWidget::eventFilter(watched, event);
}

// setRange and setValue can emit valueChanged, and m_bFilling makes OnScroll ignore it, so filling
// the bar does not set the design's level. The range comes first, because m_level needs the
// maximum and setValue clips to the range.
void CDesignRoomDlgBar::OnInitialUpdate()
{
    m_bFilling = true;
    m_pParametric->setChecked(m_design.IsParametric());
    m_pSlider->setRange(0, 100);
    m_pSlider->setTickInterval(10);
    m_pSlider->setPageStep(10);
    m_level.Init(m_design.GetLevel(), m_pSlider->maximum());
    m_pSlider->setValue(m_level.Position());
    m_pLevelText->setText(QString::fromStdString(m_level.Text()));
    m_bFilling = false;
    UpdateCommands();
}

void CDesignRoomDlgBar::OnScroll(bool endOfMove)
{
    if (m_bFilling)
        return;
    // A negative answer means there is no level to pass on for this event; the text is refreshed
    // either way.
    const float level = m_level.OnScroll(endOfMove, m_pSlider->value());
    m_pLevelText->setText(QString::fromStdString(m_level.Text()));
    if (level >= 0)
        m_design.SetLevel(level);
}

void CDesignRoomDlgBar::UpdateCommands()
{
    for (auto [id, button] :
         {std::pair{ID_ROOM_CALCULATE, m_pCalculate}, std::pair{ID_ROOM_PRESET_EQ, m_pPreset}}) {
        CommandUpdate update(id);
        m_design.UpdateCommand(update);
        button->setEnabled(update.IsEnabled());
    }
}

// Sets the level from the slider before the start, so that the design has the value on show even
// if no end of move was reported. Position 75 becomes 0.75.
void CDesignRoomDlgBar::OnCalculate()
{
    m_design.SetLevel(static_cast<float>(m_pSlider->value()) * 0.01f);
    m_design.StartCalculation();
    UpdateCommands();
}

void CDesignRoomDlgBar::OnPresetEqualizer()
{
    m_design.SetLevel(static_cast<float>(m_pSlider->value()) * 0.01f);
    m_design.PresetEqualizer();
    UpdateCommands();
}

void CDesignRoomDlgBar::OnParametric()
{
    m_design.SetParametric(m_pParametric->isChecked());
}

// The model reaches the worker only through three callables. Each tests m_worker when it is
// called, so without a worker the state reads 0, nothing counts as cancelled and Cancel does
// nothing.
CDesignRoomProgressDlg::CDesignRoomProgressDlg(CDesignRoomProcess* worker,
                                               CRoomProgressModel::Clock clock)
    : CProgressDlg(CloseWhenDoneSetting(), QString(kRoomProgressTitle), nullptr, nullptr),
      m_worker(worker),
      m_model(RoomProgressWorker{[this] { return m_worker ? m_worker->GetState() : 0; },
                                 [this] { return m_worker && m_worker->IsCancelled() != 0; },
                                 [this] {
                                     if (m_worker)
                                         m_worker->Cancel();
                                 }},
              std::move(clock))
{
    CurrentDialog() = this;
    // Closing deletes the window, so it has to be created with new and not be used after Destroy.
    setAttribute(Qt::WA_DeleteOnClose);
    if (auto* buttons = findChild<QDialogButtonBox*>()) {
        m_pCancel = buttons->button(QDialogButtonBox::Cancel);
        m_pOk = buttons->addButton(QDialogButtonBox::Ok);
        m_pOk->hide();
        m_pOk->setEnabled(false);
        connect(m_pOk, &QPushButton::clicked, this, [this] { Destroy(); });
    }
    for (int step = 0; step < CRoomProgressModel::kSteps; ++step)
        SetStepText(step, m_model.StepText(step));
    SetCurrentStep(0);
    m_model.SetCloseWhenDone(CloseWhenDoneSetting() != 0);
    m_pTimer = new QTimer(this);
    connect(m_pTimer, &QTimer::timeout, this, [this] { OnTimer(); });
    m_model.Start();
    m_pTimer->start(static_cast<int>(CRoomProgressModel::kPeriod.count()));
    if (BusyIndicator())
        BusyIndicator()(true);
    ShowModel();
}

// Switches off the indicator the constructor switched on. The current pointer is cleared only if
// it still names this window, since a later one may have taken its place.
CDesignRoomProgressDlg::~CDesignRoomProgressDlg()
{
    m_pTimer->stop();
    if (BusyIndicator())
        BusyIndicator()(false);
    if (CurrentDialog() == this)
        CurrentDialog() = nullptr;
}

CDesignRoomProgressDlg* CDesignRoomProgressDlg::Current()
{
    return CurrentDialog();
}

void CDesignRoomProgressDlg::SetBusyIndicator(std::function<void(bool)> indicator)
{
    BusyIndicator() = std::move(indicator);
}

// The check box is read at each tick, so a change during the calculation still counts; without a
// check box the window does not close by itself on that account. Exceptions from Poll end here, as
// they must not run through Qt's event loop, and the model's state is shown all the same.
void CDesignRoomProgressDlg::OnTimer()
{
    m_model.SetCloseWhenDone(CloseWhenDone() && CloseWhenDone()->isChecked());
    try {
        m_model.Poll();
    } catch (...) {
        AfxMessageBox(kRoomProgressError, MB_OK);
    }
    ShowModel();
}

void CDesignRoomProgressDlg::ShowModel()
{
    ProgressBar()->setValue(m_model.Progress());
    // Both ends are included, and a negative first value means no step changed: 1 and 2 rewrite
    // the texts of steps 1 and 2.
    const auto [from, to] = m_model.TakeChangedSteps();
    if (from >= 0) {
        for (int step = from; step <= to; ++step)
            SetStepText(step, m_model.StepText(step));
        SetCurrentStep(m_model.Step());
        UpdateSteps();
    }
    if (!m_model.TimerRunning())
        m_pTimer->stop();
    if (m_model.ShowsOk() && m_pCancel && m_pOk) {
        m_pCancel->setEnabled(false);
        m_pCancel->hide();
        m_pOk->setEnabled(true);
        m_pOk->show();
    }
    // Kept last, because Destroy closes the window.
    if (m_model.ShouldClose())
        Destroy();
}

void CDesignRoomProgressDlg::Destroy()
{
    m_bClosing = true;
    close();
}

// Until Destroy sets m_bClosing, a request to close only asks the model to cancel. The window
// stays until ShowModel finds that it should close, or OK is pressed. Cancel is switched off
// first, so that it cannot be pressed twice.
void CDesignRoomProgressDlg::reject()
{
    // Closing the window goes through here too; only the Cancel button cancels.
    if (m_bClosing) {
        CProgressDlg::reject();
        return;
    }
    if (m_pCancel)
        m_pCancel->setEnabled(false);
    m_model.Cancel();
    ShowModel();
}
