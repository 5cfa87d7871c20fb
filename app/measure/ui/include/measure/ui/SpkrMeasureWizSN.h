#pragma once

// The serial-number page of the speaker measurement wizard: a thin view over
// CSpkrMeasureWizSNModel.
#include "measure/SpkrMeasureWizSNModel.h"

#include "measure/ui/SpkrMeasureWiz.h"

#include <QComboBox>

#include <functional>

class CSpkrMeasureWizSN : public CSpkrMeasurePage
{
public:
    explicit CSpkrMeasureWizSN(CSpkrMeasureWiz& sheet, QWidget* parent = nullptr);

    void OnSetActive() override;
    bool validatePage() override;

    CSpkrMeasureWizSNModel& Model() { return m_model; }
    QComboBox* SerialCombo() const { return m_pSerial; }

private:
    QComboBox* m_pSerial;
    CSpkrMeasureWizSNModel m_model;
    CSpkrMeasureWiz& m_sheet;
};
