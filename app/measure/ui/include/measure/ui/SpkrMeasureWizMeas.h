#pragma once

// The measure page: the run's status lines and the current pass's progress, ticking every
// 500 ms while the drivers are measured one after another.
#include "measure/SpkrMeasureWizMeasModel.h"
#include "measure/ui/SpkrMeasureWiz.h"
#include "measure/ui/StepLamps.h"

#include <QProgressBar>
#include <QTimer>

// Shift and Ctrl held together make the run quiet.
bool QuietKeysHeld(Qt::KeyboardModifiers modifiers);

class CSpkrMeasureWizMeas : public CSpkrMeasurePage
{
public:
    explicit CSpkrMeasureWizMeas(CSpkrMeasureWiz& sheet, QWidget* parent = nullptr);

    void OnSetActive() override;
    void OnKillActive() override;
    bool validatePage() override;
    bool isComplete() const override;

    CSpkrMeasureWizMeasModel& Model() { return m_model; }
    QProgressBar* ProgressBar() const { return m_pProgress; }
    // One tick of the timer, also for tests.
    void Tick();

private:
    void Show();

    CSpkrMeasureWiz& m_sheet;
    CSpkrMeasureWizMeasModel m_model;
    CStepLamps* m_pLamps;
    QProgressBar* m_pProgress;
    QTimer m_timer;
};
