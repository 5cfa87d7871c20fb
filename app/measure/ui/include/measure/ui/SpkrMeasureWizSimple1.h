#pragma once

// The one page of the quick measurement wizard: a picture of the set-up, and Next, which gives
// the sheet its fixed set-up and stays. A thin view over CSpkrMeasureWizSimple1Model.
#include "measure/SpkrMeasureWizSimple1Model.h"

#include "measure/ui/SpkrMeasureWiz.h"

class CSpkrMeasureWizSimple1 : public CSpkrMeasurePage
{
public:
    CSpkrMeasureWizSimple1(CSpkrMeasureWiz& sheet,
                           CSpkrMeasureWizSimple1Model::ConfigDocument document,
                           QWidget* parent = nullptr);

    void OnSetActive() override;
    // The page never changes: Next only sets the values.
    bool validatePage() override;

    CSpkrMeasureWizSimple1Model& Model() { return m_model; }

private:
    CSpkrMeasureWizSimple1Model m_model;
};
