#pragma once

// The new-or-existing page of the speaker measurement wizard: measure anew, or load earlier
// measurements from the project's tree.
#include "workspace/ui/WizardOldNew.h"

class CSpkrMeasureWizOldNew : public CWizardOldNew
{
public:
    explicit CSpkrMeasureWizOldNew(QWidget* parent = nullptr);
};
