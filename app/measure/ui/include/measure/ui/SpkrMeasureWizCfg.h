#pragma once

// The configuration page of the speaker measurement wizard: the device configuration's diagram,
// on which the user clicks the speaker being measured. A thin view over CSpkrMeasureWizCfgModel.
#include "measure/SpkrMeasureWizCfgModel.h"

#include "device/ui/BoxCfgCtrl.h"
#include "measure/ui/SpkrMeasureWiz.h"

#include <QLabel>

#include <functional>
#include <memory>

class CSpkrMeasureWizCfg : public CSpkrMeasurePage
{
public:
    explicit CSpkrMeasureWizCfg(CSpkrMeasureWiz& sheet, QWidget* parent = nullptr);

    void OnSetActive() override;
    void OnKillActive() override;

    CBoxCfgCtrl* Diagram() const { return m_pDiagram; }
    QLabel* SelectionLabel() const { return m_pSelection; }

private:
    void ShowSelection();

    CBoxCfgCtrl* m_pDiagram;
    QLabel* m_pSelection;
    std::unique_ptr<CSpkrMeasureWizCfgModel> m_pModel;
    CSpkrMeasureWiz& m_sheet;
};
