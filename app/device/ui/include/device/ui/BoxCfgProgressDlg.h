#pragma once

// The modeless "Tavo Configuration" progress dialog of a configuration job: five step lines,
// a progress bar, "Close when done", Cancel and OK. Everything it decides is CBoxCfgProgress's.
#include "device/BoxCfgProgress.h"

#include <QDialog>

#include <array>

class QCheckBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;

class CBoxCfgProgressDlg : public QDialog
{
public:
    explicit CBoxCfgProgressDlg(QWidget* parent = nullptr, IBoxCfgClock* clock = nullptr);
    ~CBoxCfgProgressDlg() override;

    // Set by the owner before the dialog is shown.
    void SetWorker(CBoxCfgProcess* worker) { m_progress.SetWorker(worker); }
    CBoxCfgProgress& Progress() { return m_progress; }
    // Lists the stages, starts the worker and the 200 ms poll.
    void Start();
    // One poll, as the timer does it.
    void Poll();

protected:
    void done(int result) override;

private:
    void UpdateControls();

    CBoxCfgProgress m_progress;
    std::array<QLabel*, CBoxCfgProgress::kStepLines> m_steps{};
    QProgressBar* m_bar = nullptr;
    QCheckBox* m_closeWhenDone = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_ok = nullptr;
    QTimer* m_timer = nullptr;
};
