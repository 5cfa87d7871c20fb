#include "measure/SpkrMeasureWizOldNewModel.h"

#include "com/Unknown.h"
#include "pelmo/TypeLib.h"
#include "pelmo/classes/ClassIids.h"

#include <initializer_list>

namespace {

bool AnswersAny(IUnknown* object, std::initializer_list<IID> iids)
{
    for (const IID& iid : iids) {
        IUnknown* answer = nullptr;
        if (SUCCEEDED(object->QueryInterface(iid, reinterpret_cast<void**>(&answer))) && answer) {
            answer->Release();
            return true;
        }
    }
    return false;
}

} // namespace

BYTE CSpkrMeasureWizOldNewModel::FilterItem(IUnknown* object)
{
    if (!object)
        return 0;
    const com::ComPtr<IUnknown> held(object);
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
