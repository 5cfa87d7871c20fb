/*
 * Mirrors the state of m_progress in a column of step lines, a bar and the OK and Cancel buttons.
 * Start() initialises that state, draws it once and starts a timer; each tick runs Poll(), which
 * advances the state, redraws, and then stops the timer or closes the dialog if the state asks for
 * it. What is shown is always taken from m_progress, while the check box is the one input passed
 * back to it. Accepting and rejecting both end in done(), which stops polling before the state is
 * torn down.
 */
#include "device/ui/BoxCfgProgressDlg.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

CBoxCfgProgressDlg::CBoxCfgProgressDlg(QWidget* parent, IBoxCfgClock* clock)
    : QDialog(parent), m_progress(clock)
{
    setWindowTitle("Tavo Configuration");
    setModal(false);
    auto* layout = new QVBoxLayout(this);
    // Ties the dialog to its layout's size hint, so it shrinks when spare step lines are hidden.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    for (QLabel*& step : m_steps) {
        step = new QLabel(this);
        step->setMinimumWidth(320);
        layout->addWidget(step);
    }
    m_bar = new QProgressBar(this);
    m_bar->setRange(0, 100);
    m_bar->setTextVisible(false);
    layout->addWidget(m_bar);
    auto* buttons = new QHBoxLayout;
    m_closeWhenDone = new QCheckBox("Close when done", this);
    buttons->addWidget(m_closeWhenDone);
    buttons->addStretch();
    m_ok = new QPushButton("OK", this);
    m_cancel = new QPushButton("Cancel", this);
    m_ok->hide();
    m_ok->setEnabled(false);
    buttons->addWidget(m_ok);
    buttons->addWidget(m_cancel);
    layout->addLayout(buttons);
    connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_closeWhenDone, &QCheckBox::toggled, this,
            [this](bool on) { m_progress.SetCloseWhenDone(on); });
    m_timer = new QTimer(this);
    m_timer->setInterval(static_cast<int>(CBoxCfgProgress::kPollMs));
    connect(m_timer, &QTimer::timeout, this, &CBoxCfgProgressDlg::Poll);
}

CBoxCfgProgressDlg::~CBoxCfgProgressDlg()
{
    // Covers destruction without a close. After done() this is a second call, so OnDestroy() has
    // to tolerate being repeated.
    m_progress.OnDestroy();
}

void CBoxCfgProgressDlg::Start()
{
    // toggled reports changes only, so the box's present setting is handed over before each run.
    m_progress.SetCloseWhenDone(m_closeWhenDone->isChecked());
    m_progress.Init();
    UpdateControls();
    m_timer->start();
}

void CBoxCfgProgressDlg::Poll()
{
    m_progress.OnTimer();
    UpdateControls();
    if (!m_progress.NeedsTimer())
        m_timer->stop();
    if (m_progress.WantsClose())
        accept();
}

void CBoxCfgProgressDlg::done(int result)
{
    // The timer stops first, so no later tick can call OnTimer() on a state that OnDestroy() has
    // ended.
    m_timer->stop();
    m_progress.OnDestroy();
    QDialog::done(result);
}

void CBoxCfgProgressDlg::UpdateControls()
{
    for (int i = 0; i < CBoxCfgProgress::kStepLines; ++i) {
        QLabel* step = m_steps[static_cast<std::size_t>(i)];
        // A job with fewer stages leaves its spare lines out.
        step->setVisible(i < m_progress.GetStepCount());
        if (i >= m_progress.GetStepCount()) {
            step->clear();
            continue;
        }
        const QString text = QString::fromStdString(m_progress.GetStepLine(i));
        switch (m_progress.GetStepState(i)) {
        case CBoxCfgProgress::StepState::Done:
            step->setText("\u2714  " + text);
            step->setStyleSheet("color: #2e7d32;");
            break;
        case CBoxCfgProgress::StepState::Current:
            step->setText("\u25B6  " + text);
            step->setStyleSheet("font-weight: bold;");
            break;
        case CBoxCfgProgress::StepState::Failed:
            step->setText("\u2716  " + text);
            step->setStyleSheet("color: #c62828; font-weight: bold;");
            break;
        case CBoxCfgProgress::StepState::Pending:
            step->setText("     " + text);
            step->setStyleSheet("color: gray;");
            break;
        }
    }
    // QProgressBar ignores values outside its range and would keep the old one; clamped, 130 shows
    // as 100 and -5 as 0.
    m_bar->setValue(std::clamp(m_progress.GetProgressPosition(), 0, 100));
    m_ok->setVisible(m_progress.IsOkShown());
    m_ok->setEnabled(m_progress.IsOkShown());
    m_cancel->setVisible(m_progress.IsCancelShown());
    m_cancel->setEnabled(m_progress.IsCancelShown());
}
