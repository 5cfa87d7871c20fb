/*
 * Sorts a data-model object into a numeric code by the COM interfaces it answers.
 */
#include "measure/SpkrMeasureWizOldNewModel.h"

#include "DataModelLookups.h"

#include "pelmo/TypeLib.h"
#include "pelmo/classes/ClassIids.h"

BYTE CSpkrMeasureWizOldNewModel::FilterItem(IUnknown* object)
{
    if (!object)
        return 0;
    const com::ComPtr<IUnknown> held(object);
    // The first group that matches decides, so the order of the tests matters. Null shares code 0
    // with this group; an object matching none gets 15.
    if (AnswersAny(object, {IID_IExperiments, IID_IRoomEQs, IID_IData, IID_IBoxCfgs,
                            IID_ICrossoverConfigs, IID_ICorrections}))
        return 0;
    if (AnswersAny(object, {IID_ISpeakerEQs, IID_ISpeakerEQ}))
        return 4;
    if (AnswersAny(object, {IID_ISpkrEQConfigs, IID_IMeasurements}))
        return 12;
    if (AnswersAny(object, {IID_ISpkrEQConfig}))
        return 5;
    if (AnswersAny(object, {IID__Root}))
        return 4;
    return 15;
}
