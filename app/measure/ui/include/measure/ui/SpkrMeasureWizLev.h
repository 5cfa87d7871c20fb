#pragma once

// The level page: the driver that plays the test signal while the user sets volume and
// microphone on the I/O manager, the two steps of the level pass, and "&Run >" once it plays.
#include "measure/SpkrMeasureWizLevModel.h"
#include "measure/ui/SpkrMeasureWiz.h"
#include "measure/ui/StepLamps.h"

#include <QGroupBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include <array>
#include <functional>
#include <memory>

class CSpkrMeasureWizLev : public CSpkrMeasurePage
{
public:
    explicit CSpkrMeasureWizLev(CSpkrMeasureWiz& sheet, QWidget* parent = nullptr);
    // The page over another wizard's sheet and level model; `endWizard` ends that wizard after
    // a failure, `driversTitle` names the radios' group.
    CSpkrMeasureWizLev(CSpkrMeasureWizModel& sheet, std::unique_ptr<CSpkrMeasureWizLevModel> model,
                       std::function<void()> endWizard, const QString& driversTitle,
                       QWidget* parent = nullptr);

    void OnSetActive() override;
    void OnKillActive() override;
    bool OnWizardBack() override;
    bool validatePage() override;
    void OnLinkChange() override {}

    CSpkrMeasureWizLevModel& Model() { return *m_model; }
    QRadioButton* Radio(int output) const { return m_radios[static_cast<std::size_t>(output)]; }
    QGroupBox* Drivers() const { return m_pDrivers; }
    void Tick();

private:
    void Show();
    // Moves the sheet off the panel's meters and fader, once per visit of the page.
    void KeepClearOfMeters();

    void Build(const QString& driversTitle);

    CSpkrMeasureWizModel& m_sheet;
    std::unique_ptr<CSpkrMeasureWizLevModel> m_model;
    std::function<void()> m_endWizard;
    QGroupBox* m_pDrivers = nullptr;
    CStepLamps* m_pLamps;
    QProgressBar* m_pProgress;
    QLabel* m_pInstruction;
    std::array<QLabel*, 3> m_ioTexts{};
    std::array<QRadioButton*, 6> m_radios{};
    QPushButton* m_pMeters;
    QString m_strNextText;
    bool m_bClearOfMeters = false;
    QTimer m_timer;
};
