#pragma once

// The frequency-limits page of the speaker measurement wizard: a thin view over
// CSpkrMeasureWizFreqModel.
#include "measure/SpkrMeasureWizFreqModel.h"

#include "halvane/ui/WizardSheet.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>

#include <array>
#include <functional>

class CSpkrMeasureWizFreq : public CWizardPage
{
public:
    // The sheet's arrangement (`ConfigID`) and sample rate when the page shows.
    struct Sources
    {
        std::function<long()> configId;
        std::function<float()> sampleRate;
    };

    CSpkrMeasureWizFreq(MeasureLimits& limits, Sources sources, CSpkrMeasureWizFreqModel::Ask ask,
                        QWidget* parent = nullptr);

    void initializePage() override;
    void OnSetActive() override;
    bool validatePage() override;

    CSpkrMeasureWizFreqModel& Model() { return m_model; }
    QLineEdit* Edit(CSpkrMeasureWizFreqModel::Driver driver) const { return m_edits[driver]; }
    QCheckBox* Check(CSpkrMeasureWizFreqModel::Driver driver) const { return m_checks[driver]; }

private:
    void ShowRows();

    CSpkrMeasureWizFreqModel m_model;
    Sources m_sources;
    CSpkrMeasureWizFreqModel::Ask m_ask;
    bool m_bInitialised = false;
    std::array<QCheckBox*, 3> m_checks{};
    std::array<QLineEdit*, 3> m_edits{};
    std::array<QLabel*, 3> m_recommendations{};
};
