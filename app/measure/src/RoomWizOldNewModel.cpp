/*
 * Sorts an object into a small numeric code by the interfaces it answers to, trying the groups in
 * order so that the first match wins; null gives 0, and an object matching no group gives 15.
 */
#include "measure/RoomWizOldNewModel.h"

#include "DataModelLookups.h"

#include "pelmo/TypeLib.h"
#include "pelmo/classes/ClassIids.h"

BYTE CRoomWizOldNewModel::FilterItem(IUnknown* object)
{
    if (!object)
        return 0;
    const com::ComPtr<IUnknown> held(object);
    if (AnswersAny(object, {IID_IExperiments, IID_ISpeakerEQs, IID_IData, IID_IBoxCfgs,
                            IID_ICrossoverConfigs}))
        return 0;
    if (AnswersAny(object, {IID_IRoomEQs}))
        return 4;
    if (AnswersAny(object, {IID_IRoomEQ, IID_IRoomPosition}))
        return 13;
    if (AnswersAny(object, {IID_IRoomPositions, IID_IRoomMeasurements}))
        return 12;
    if (AnswersAny(object, {IID_IRoomCorrectionGroups}))
        return 0;
    if (AnswersAny(object, {IID__Root}))
        return 4;
    return 15;
}
