/*
 * Holds an array of values with its sample rate as an item of a project, together with the
 * collection of such items. CDatum owns the array: reads convert it to the array type chosen by
 * the root, and writes replace it, notify the root and then mark the item as modified. Load and
 * Save carry the array first and the rate second. CData adds no logic of its own and forwards to
 * typed helpers.
 */
#include "pelmo/classes/Datum.h"

#include "SpeakerSupport.h"

#include "pelmo/ArrayValues.h"
#include "pelmo/ClassMap.h"
#include "pelmo/RootBase.h"
#include "pelmo/StreamAdapters.h"
#include "pelmo/Timestamp.h"
#include "pelmo/classes/RootInterfaces.h"

#include <utility>

CDatum::~CDatum()
{
    if (m_pData)
        SafeArrayDestroy(std::exchange(m_pData, nullptr));
}

HRESULT CDatum::FinalConstruct()
{
    m_dtTimestamp = CurrentLocalDate();
    return S_OK;
}

void CDatum::FinalRelease()
{
    CCollectableImpl::FinalRelease();
    // The member is cleared before the array is destroyed, so the destructor, which makes the same
    // test later, does not free it twice.
    if (m_pData)
        SafeArrayDestroy(std::exchange(m_pData, nullptr));
}

HRESULT CDatum::InitNew(BOOL isNew)
{
    return InitNewPlainItem(*this, isNew);
}

HRESULT CDatum::InterfaceSupportsErrorInfo(REFIID riid)
{
    return IsEqualIID(riid, IDatum::iid) || IsEqualIID(riid, IID__Collectable) ? S_OK : S_FALSE;
}

HRESULT CDatum::get_Parent(IData** pVal)
{
    return GetTypedParent(pVal);
}

HRESULT CDatum::get_Root(IProject** pVal)
{
    return GetTypedRoot(pVal);
}

HRESULT CDatum::get_Data(VARIANT* pVal)
{
    return Locked([&] {
        CRootBase* root = GetRootObject();
        if (!root)
            return ReportOrphaned();
        // The root is needed even for a plain read, because its m_nArrayType decides the form in
        // which the caller receives the array.
        return ArrayToVariant(pVal, m_pData, root->m_nArrayType);
    });
}

HRESULT CDatum::put_Data(VARIANT newVal)
{
    return Locked([&] {
        if (!speaker_support::ParentOf(this))
            return ReportOrphaned();
        HRESULT hr = VariantToArray(&newVal, &m_pData, -1);
        if (FAILED(hr))
            return hr;
        CRootBase* root = GetRootObject();
        if (!root)
            return ReportOrphaned();
        hr = root->NotifyChange(kItemChanged, Identity(), m_node->m_id, PQ_EV_DATA_CHANGE, true);
        // Set only when the notification succeeded; otherwise its error is returned and the flag
        // keeps its value.
        if (SUCCEEDED(hr))
            m_bModified = true;
        return hr;
    });
}

HRESULT CDatum::get_SampleRate(LONG* pVal)
{
    return Locked([&] {
        if (!pVal)
            return E_POINTER;
        *pVal = m_nSampleRate;
        return S_OK;
    });
}

HRESULT CDatum::put_SampleRate(LONG newVal)
{
    return Locked([&] {
        m_nSampleRate = newVal;
        CRootBase* root = GetRootObject();
        if (!root)
            return ReportOrphaned();
        const HRESULT hr =
            root->NotifyChange(kItemChanged, Identity(), m_node->m_id, PQ_EV_DEFAULT, true);
        if (SUCCEEDED(hr))
            m_bModified = true;
        return hr;
    });
}

HRESULT CDatum::Load(IStream* stream, DWORD schemaVersion, BOOL)
{
    if (!GetRootObject())
        return ReportOrphaned();
    HRESULT hr = ReadSafeArray(stream, &m_pData);
    if (FAILED(hr))
        return hr;
    // Only the low word is the layout number: 0x00030001 gives 1, so no rate is read and
    // m_nSampleRate keeps its value, while 0x00030002 gives 2 and reads it.
    if ((schemaVersion & 0xFFFF) >= 2) {
        CStreamReader reader(stream);
        hr = reader.ReadValue(&m_nSampleRate);
    }
    return hr;
}

HRESULT CDatum::Save(IStream* stream)
{
    if (!GetRootObject())
        return ReportOrphaned();
    CStreamWriter writer(stream);
    // The rate follows the array without any condition, so what is written here has to be loaded
    // with a layout number of 2 or more.
    writer.Then([&] { return WriteSafeArray(stream, m_pData); });
    writer.Put(m_nSampleRate);
    return writer.Status();
}

HRESULT CData::get_Item(LONG Index, IDatum** pVal)
{
    return GetTypedItem(Index, pVal);
}

HRESULT CData::get_Root(IProject** pVal)
{
    return GetTypedRoot(pVal);
}

HRESULT CData::get_Parent(IProject** pVal)
{
    return GetTypedParent(pVal);
}

HRESULT CData::Add(BSTR sName, IDatum** pVal)
{
    return AddByName(sName, pVal);
}

namespace {

const ClassRegistration kDatumClass(ToObjectId(IID_IDatum), ClassRecordOf<CDatum>("CDatum"));
const ClassRegistration kDataClass(ToObjectId(IID_IData), ClassRecordOf<CData>("CData"));

} // namespace
