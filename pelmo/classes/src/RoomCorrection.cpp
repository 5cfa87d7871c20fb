/*
 * Keeps one array of correction data per item, with a collection class beside it. The item owns
 * the array as a raw SAFEARRAY: Load and put_Data replace it, Save writes it, and FinalRelease or
 * the destructor frees it. Reading the data out needs the project root, because the root decides
 * the element type that clients receive.
 */
#include "pelmo/classes/RoomCorrection.h"

#include "pelmo/ArrayValues.h"
#include "pelmo/ClassMap.h"
#include "pelmo/PelmoErrors.h"
#include "pelmo/RootBase.h"

namespace {

const PelmoStringRegistration kStrings({{117, u"CORRECTIONS"}});

} // namespace

// ---- CRoomCorrection ----------------------------------------------------------------------------

CRoomCorrection::~CRoomCorrection()
{
    // Frees the array for an object that is destroyed without passing through FinalRelease, which
    // otherwise leaves null here.
    if (m_pData)
        SafeArrayDestroy(m_pData);
}

HRESULT CRoomCorrection::FinalConstruct()
{
    m_dtTimestamp = CurrentLocalDate();
    return S_OK;
}

void CRoomCorrection::FinalRelease()
{
    // Written to the store before the array goes, so that a release keeps the data.
    CCollectableImpl::FinalRelease();
    // The exchange clears the member in the same step, so the destructor does not free the array
    // again.
    if (m_pData)
        SafeArrayDestroy(std::exchange(m_pData, nullptr));
}

HRESULT CRoomCorrection::get_Root(IProject** pVal)
{
    return Locked([&] { return GetRootPointer(IID_IProject, reinterpret_cast<void**>(pVal)); });
}

HRESULT CRoomCorrection::get_Data(VARIANT* pVal)
{
    return Locked([&] {
        CRootBase* root = GetRootObject();
        if (!root)
            return ReportOrphaned();
        // The type is read from the root on each call, so a change of the setting shows at the
        // next read without touching the stored array.
        return ArrayToVariant(pVal, m_pData, root->m_nArrayType);
    });
}

HRESULT CRoomCorrection::put_Data(VARIANT newVal)
{
    return Locked([&] {
        auto* parent = static_cast<CObjectBase*>(GetParentObject());
        // Both the collection and its owner must be there. The test precedes the conversion, so a
        // detached item is refused with its old data intact.
        if (!parent || !parent->GetParentObject())
            return ReportOrphaned();
        const HRESULT hr = VariantToArray(&newVal, &m_pData, -1);
        if (FAILED(hr))
            return hr;
        return SetModified(PQ_EV_DATA_CHANGE, true, false);
    });
}

HRESULT CRoomCorrection::Load(IStream* stream, DWORD, BOOL)
{
    // Read into a local first: a broken stream costs only the partial array, and the present data
    // stays.
    SAFEARRAY* data = nullptr;
    const HRESULT hr = ReadSafeArray(stream, &data);
    if (FAILED(hr)) {
        if (data)
            SafeArrayDestroy(data);
        return hr;
    }
    // The old array is freed only now that its replacement is complete.
    if (m_pData)
        SafeArrayDestroy(m_pData);
    m_pData = data;
    return S_OK;
}

HRESULT CRoomCorrection::Save(IStream* stream)
{
    return WriteSafeArray(stream, m_pData);
}

HRESULT CRoomCorrection::InterfaceSupportsErrorInfo(REFIID riid)
{
    return IsEqualIID(riid, IRoomCorrection::iid) || IsEqualIID(riid, IID__Collectable) ? S_OK
                                                                                        : S_FALSE;
}

// ---- CRoomCorrections ---------------------------------------------------------------------------

HRESULT CRoomCorrections::get_Root(IProject** pVal)
{
    return Locked([&] { return GetRootPointer(IID_IProject, reinterpret_cast<void**>(pVal)); });
}

namespace {

const ClassRegistration kCorrection(ToObjectId(IID_IRoomCorrection),
                                    ClassRecordOf<CRoomCorrection>("CRoomCorrection"));
const ClassRegistration kCorrections(ToObjectId(IID_IRoomCorrections),
                                     ClassRecordOf<CRoomCorrections>("CRoomCorrections"));

} // namespace
