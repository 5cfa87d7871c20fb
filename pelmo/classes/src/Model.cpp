/*
 * Gives a catalogue model its links up to the manufacturer and library root, and down to one
 * collection of configurations that it holds through a node. Load and Save carry only the
 * reference to that collection. SaveChildren passes a save on to the collection object itself, and
 * BeforeRemove empties that collection through the same getter that clients use.
 */
#include "pelmo/classes/Model.h"

#include "CatalogueSupport.h"
#include "pelmo/PelmoErrors.h"
#include "pelmo/Timestamp.h"
#include "pelmo/classes/ModelConfig.h"

namespace {

const PelmoStringRegistration kModelStrings({{123, u"MODELS"}});

} // namespace

HRESULT CModels::get_Root(ISpecifications** pVal)
{
    return Locked(
        [&] { return GetRootPointer(IID_ISpecifications, reinterpret_cast<void**>(pVal)); });
}

HRESULT CModel::get_ModelConfigs(IModelConfigs** pVal)
{
    return Locked(
        [&] { return GetCatalogueChild<CModelConfigs>(*this, m_nodeModelConfigs, pVal); });
}

HRESULT CModel::get_Manufacturer(IManufacturer** pVal)
{
    return Locked([&] {
        // Two steps up: the first parent is the models collection, the second the manufacturer.
        return GetCatalogueAncestor(*this, 2, IID_IManufacturer, reinterpret_cast<void**>(pVal));
    });
}

HRESULT CModel::get_Root(ISpecifications** pVal)
{
    return Locked(
        [&] { return GetRootPointer(IID_ISpecifications, reinterpret_cast<void**>(pVal)); });
}

HRESULT CModel::FinalConstruct()
{
    m_dtTimestamp = CurrentLocalDate();
    return S_OK;
}

HRESULT CModel::InitNew(BOOL isNew)
{
    return InitNewPlainItem(*this, isNew);
}

HRESULT CModel::Load(IStream* stream, DWORD, BOOL fromStore)
{
    return LoadChildCollectionReference(*this, stream, fromStore,
                                        &CObjectNodeT<CModelConfigs>::Create,
                                        CModelConfigs::ClassInterfaceId(), &m_nodeModelConfigs);
}

HRESULT CModel::Save(IStream* stream)
{
    return SaveChildCollectionReference(stream, m_nodeModelConfigs);
}

HRESULT CModel::SaveChildren(BOOL force)
{
    return SaveChildCollections({m_nodeModelConfigs.Get()}, force);
}

HRESULT CModel::BeforeRemove()
{
    return Locked([&] {
        return EmptyChildCollection(*this, m_nodeModelConfigs, [&](IDispatch** out) {
            return get_ModelConfigs(reinterpret_cast<IModelConfigs**>(out));
        });
    });
}

HRESULT CModel::GetChildCollection(LONG position, VARIANT* out)
{
    // With a count of 1, position 0 yields the configurations and position 1 returns S_FALSE,
    // which tells the caller that there are no more.
    return ChildCollectionAt(position, 1, out, [&](LONG, IDispatch** child) {
        return get_ModelConfigs(reinterpret_cast<IModelConfigs**>(child));
    });
}

HRESULT CModel::InterfaceSupportsErrorInfo(REFIID riid)
{
    return IsEqualIID(riid, IModel::iid) || IsEqualIID(riid, IID__Collectable) ? S_OK : S_FALSE;
}

void CModel::FinalRelease()
{
    // The base release may still write the object to the store, and Save needs the node to write
    // the reference, so the node is let go only afterwards.
    CCollectableImpl::FinalRelease();
    m_nodeModelConfigs.Release();
}

namespace {

const ClassRegistration kModelRegistration(ToObjectId(IID_IModel),
                                           CatalogueRecord<CModel>("CModel"));
const ClassRegistration kModelsRegistration(ToObjectId(IID_IModels),
                                            CatalogueRecord<CModels>("CModels"));

} // namespace
