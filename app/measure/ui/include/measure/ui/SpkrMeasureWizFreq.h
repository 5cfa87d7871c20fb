/*
 * Holds one page's check box, edit and recommendation label for three drivers, beside a model the
 * page owns by value.
 */
#pragma once

// The frequency-limits page of the speaker measurement wizard: a thin view over
// CSpkrMeasureWizFreqModel.
#include "measure/SpkrMeasureWizFreqModel.h"

#include "measure/ui/SpkrMeasureWiz.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>

#include <array>
#include <functional>

class CSpkrMeasureWizFreq : public CSpkrMeasurePage
{
public:
    explicit CSpkrMeasureWizFreq(CSpkrMeasureWiz& sheet, QWidget* parent = nullptr);

    void initializePage() override;
    void OnSetActive() override;
    bool validatePage() override;

    CSpkrMeasureWizFreqModel& Model() { return m_model; }
    // The driver value indexes the array unchecked, so it must lie between 0 and 2.
    QLineEdit* Edit(CSpkrMeasureWizFreqModel::Driver driver) const { return m_edits[driver]; }
    QCheckBox* Check(CSpkrMeasureWizFreqModel::Driver driver) const { return m_checks[driver]; }

private:
    void ShowRows();

    // Declared before m_sheet and so constructed first; its initialiser must use the constructor's
    // sheet argument, not m_sheet.
    CSpkrMeasureWizFreqModel m_model;
    CSpkrMeasureWiz& m_sheet;
    bool m_bInitialised = false;
    std::array<QCheckBox*, 3> m_checks{};
    std::array<QLineEdit*, 3> m_edits{};
    std::array<QLabel*, 3> m_recommendations{};
};
