#include "measure/ui/SpkrMeasureWizOldNew.h"

#include "measure/SpkrMeasureWizOldNewModel.h"

CSpkrMeasureWizOldNew::CSpkrMeasureWizOldNew(QWidget* parent)
    : CWizardOldNew({"Do you wish to create a new speaker measurement, or load one you created "
                     "earlier?",
                     "Create a new speaker measurement", "Load an existing speaker measurement",
                     "Select from the existing speaker measurements"},
                    &CSpkrMeasureWizOldNewModel::FilterItem, false, false, CWizardOldNew::New,
                    parent)
{
}
