#pragma once

// The configuration page of the speaker measurement wizard: the device configuration's diagram,
// on which the user clicks the speaker being measured. A thin view over CSpkrMeasureWizCfgModel.
#include "measure/SpkrMeasureWizCfgModel.h"

#include "device/ui/BoxCfgCtrl.h"
#include "halvane/ui/WizardSheet.h"

#include <QLabel>

#include <functional>
#include <memory>

class CSpkrMeasureWizCfg : public CWizardPage
{
public:
    // The sheet's arrangement (`ConfigID`) and whether its level page is skipped.
    struct Sources
    {
        std::function<long()> configId;
        std::function<bool()> skipLevel;
    };

    CSpkrMeasureWizCfg(int& row, int& position, Sources sources, QWidget* parent = nullptr);

    // Binds the diagram to the sheet's configuration document.
    void SetDocument(IBoxCfgDiagramDoc* document) { m_pDiagram->SetDocument(document); }
    void OnSetActive() override;
    void OnKillActive() override;

    CBoxCfgCtrl* Diagram() const { return m_pDiagram; }
    QLabel* SelectionLabel() const { return m_pSelection; }

private:
    void ShowSelection();

    CBoxCfgCtrl* m_pDiagram;
    QLabel* m_pSelection;
    std::unique_ptr<CSpkrMeasureWizCfgModel> m_pModel;
    Sources m_sources;
};
