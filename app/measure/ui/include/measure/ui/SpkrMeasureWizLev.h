#pragma once

// The level page: the driver that plays the test signal while the user sets volume and
// microphone on the I/O manager, the two steps of the level pass, and "&Run >" once it plays.
#include "measure/SpkrMeasureWizLevModel.h"
#include "measure/ui/SpkrMeasureWiz.h"
#include "measure/ui/StepLamps.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include <array>

class CSpkrMeasureWizLev : public CSpkrMeasurePage
{
public:
    explicit CSpkrMeasureWizLev(CSpkrMeasureWiz& sheet, QWidget* parent = nullptr);

    void OnSetActive() override;
    void OnKillActive() override;
    bool OnWizardBack() override;
    bool validatePage() override;
    void OnLinkChange() override {}

    CSpkrMeasureWizLevModel& Model() { return m_model; }
    QRadioButton* Radio(int output) const { return m_radios[static_cast<std::size_t>(output)]; }
    void Tick();

private:
    void Show();

    CSpkrMeasureWiz& m_sheet;
    CSpkrMeasureWizLevModel m_model;
    CStepLamps* m_pLamps;
    QProgressBar* m_pProgress;
    QLabel* m_pInstruction;
    std::array<QLabel*, 3> m_ioTexts{};
    std::array<QRadioButton*, 6> m_radios{};
    QPushButton* m_pMeters;
    QString m_strNextText;
    QTimer m_timer;
};
