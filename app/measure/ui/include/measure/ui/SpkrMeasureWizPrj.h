#pragma once

// The project page of the speaker measurement wizard: which open project receives the
// measurements, and the sheet's temporary configuration document for that project.
#include "measure/ui/SpkrMeasureWiz.h"

#include "pelmo/classes/BoxCfgInterfaces.h"
#include "workspace/ui/WizardPrj.h"

#include <functional>

class CSpkrMeasureWizPrj : public CWizardPrj
{
public:
    explicit CSpkrMeasureWizPrj(CSpkrMeasureWiz& sheet, QWidget* parent = nullptr);
    bool validatePage() override;

private:
    CSpkrMeasureWiz& m_sheet;
};

// The in-memory project of the control panel, which keeps the wizards' temporary
// configurations and is never saved; the program gives it.
void SetSpkrMeasureControlPanelProject(std::function<IProject*()> provider);
IProject* SpkrMeasureControlPanelProject();
// Gives the sheet a configuration document over `config`, when the workspace makes them.
void AttachConfigDocument(CSpkrMeasureWiz& sheet, IBoxCfg* config);
// Adds a "Temp Kwt" configuration to that project and gives the sheet a configuration document
// over it (when the workspace makes configuration documents). False when nothing was added.
bool MakeTempConfigDocument(CSpkrMeasureWiz& sheet);
