/*
 * Runs a manufacturer item of the catalogue and the collection that holds such items, handing most
 * of the work to shared catalogue helpers. What is particular to a manufacturer is its child
 * collection Models, reached through m_nodeModels: Load and Save deal with the reference to it,
 * SaveChildren with the collection itself, and BeforeRemove empties it before the item goes. The
 * property getters run inside Locked, and the two registrations at the end tie each class to its
 * object ID.
 */
#include "pelmo/classes/Manufacturer.h"

#include "CatalogueSupport.h"
#include "pelmo/PelmoErrors.h"
#include "pelmo/Timestamp.h"
#include "pelmo/classes/Model.h"

HRESULT CManufacturers::get_Parent(ISpecifications** pVal)
{
    return Locked(
        [&] { return GetParentPointer(IID_ISpecifications, reinterpret_cast<void**>(pVal)); });
}

HRESULT CManufacturers::get_Root(ISpecifications** pVal)
{
    return Locked(
        [&] { return GetRootPointer(IID_ISpecifications, reinterpret_cast<void**>(pVal)); });
}

HRESULT CManufacturer::get_Models(IModels** pVal)
{
    return Locked([&] { return GetCatalogueChild<CModels>(*this, m_nodeModels, pVal); });
}

HRESULT CManufacturer::get_Root(ISpecifications** pVal)
{
    return Locked(
        [&] { return GetRootPointer(IID_ISpecifications, reinterpret_cast<void**>(pVal)); });
}

HRESULT CManufacturer::FinalConstruct()
{
    m_dtTimestamp = CurrentLocalDate();
    return S_OK;
}

HRESULT CManufacturer::InitNew(BOOL isNew)
{
    return InitNewPlainItem(*this, isNew);
}

HRESULT CManufacturer::Load(IStream* stream, DWORD, BOOL fromStore)
{
    return LoadChildCollectionReference(*this, stream, fromStore, &CObjectNodeT<CModels>::Create,
                                        CModels::ClassInterfaceId(), &m_nodeModels);
}

HRESULT CManufacturer::Save(IStream* stream)
{
    return SaveChildCollectionReference(stream, m_nodeModels);
}

HRESULT CManufacturer::SaveChildren(BOOL force)
{
    return SaveChildCollections({m_nodeModels.Get()}, force);
}

HRESULT CManufacturer::BeforeRemove()
{
    // get_Models takes the lock again while this call holds it, so the lock has to admit the same
    // thread twice.
    return Locked([&] {
        return EmptyChildCollection(*this, m_nodeModels, [&](IDispatch** out) {
            return get_Models(reinterpret_cast<IModels**>(out));
        });
    });
}

HRESULT CManufacturer::GetChildCollection(LONG position, VARIANT* out)
{
    // The callback ignores the position it is handed because Models is the only child collection.
    return ChildCollectionAt(position, 1, out, [&](LONG, IDispatch** child) {
        return get_Models(reinterpret_cast<IModels**>(child));
    });
}

HRESULT CManufacturer::InterfaceSupportsErrorInfo(REFIID riid)
{
    return IsEqualIID(riid, IManufacturer::iid) || IsEqualIID(riid, IID__Collectable) ? S_OK
                                                                                      : S_FALSE;
}

void CManufacturer::FinalRelease()
{
    // The base class goes first, while the Models node is still held, because Save needs that
    // node.
    CCollectableImpl::FinalRelease();
    m_nodeModels.Release();
}

namespace {

const ClassRegistration kManufacturerRegistration(ToObjectId(IID_IManufacturer),
                                                  CatalogueRecord<CManufacturer>("CManufacturer"));
const ClassRegistration
    kManufacturersRegistration(ToObjectId(IID_IManufacturers),
                               CatalogueRecord<CManufacturers>("CManufacturers"));

} // namespace
