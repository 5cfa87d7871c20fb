/*
 * Decides the fate of the configuration document when the wizard moves on: an owned one is closed
 * and remade if both given documents exist and differ, a missing one is made.
 */
#include "measure/SpkrMeasureWizPrjModel.h"

CSpkrMeasureWizPrjModel::CfgDocAction CSpkrMeasureWizPrjModel::AfterNext(const CDocument* previous,
                                                                         const CDocument* chosen,
                                                                         bool hasCfgDoc,
                                                                         bool ownsCfgDoc)
{
    CfgDocAction action;
    action.closeOwned = hasCfgDoc && ownsCfgDoc && previous && chosen && previous != chosen;
    action.make = !hasCfgDoc || action.closeOwned;
    return action;
}
