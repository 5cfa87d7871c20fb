#include "measure/ui/SpkrMeasureWizOldNew.h"

#include "measure/SpkrMeasureWizOldNewModel.h"

#include <QBoxLayout>

CSpkrMeasureWizOldNew::CSpkrMeasureWizOldNew(QWidget* parent)
    : CWizardOldNew({"Do you wish to create a new speaker measurement, or load one you created "
                     "earlier?",
                     "Create a new speaker measurement", "Load an existing speaker measurement",
                     "Select from the existing speaker measurements"},
                    &CSpkrMeasureWizOldNewModel::FilterItem, false, false, CWizardOldNew::New,
                    parent)
{
    // While the tree is hidden the question and choices stay together at the top.
    if (auto* box = qobject_cast<QBoxLayout*>(layout()))
        box->addStretch();
}
