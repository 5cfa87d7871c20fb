#pragma once

// The serial-number page of the speaker measurement wizard: a thin view over
// CSpkrMeasureWizSNModel.
#include "measure/SpkrMeasureWizSNModel.h"

#include "halvane/ui/WizardSheet.h"

#include <QComboBox>

#include <functional>

class CSpkrMeasureWizSN : public CWizardPage
{
public:
    // The project that receives the speaker, and the catalogue.
    struct Sources
    {
        std::function<com::ComPtr<IProject>()> project;
        std::function<com::ComPtr<ISpecifications>()> specifications;
    };

    CSpkrMeasureWizSN(MeasuredSpeaker& speaker, Sources sources,
                      CSpkrMeasureWizSNModel::Reporters reporters, QWidget* parent = nullptr);

    void OnSetActive() override;
    bool validatePage() override;

    CSpkrMeasureWizSNModel& Model() { return m_model; }
    QComboBox* SerialCombo() const { return m_pSerial; }

private:
    QComboBox* m_pSerial;
    CSpkrMeasureWizSNModel m_model;
    Sources m_sources;
};
