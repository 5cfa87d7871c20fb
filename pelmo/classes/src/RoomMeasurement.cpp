/*
 * Implements a single measurement, which owns two SAFEARRAYs and three integer settings, and the
 * collection of measurements. Reads convert an array to the type the root object prescribes;
 * writes go through PutArray and SetValue, which change the state under the lock and then send a
 * change notice. Load gathers every field in locals and takes them over together, and Save writes
 * the newest layout that Load understands.
 */
#include "pelmo/classes/RoomMeasurement.h"

#include "pelmo/ArrayValues.h"
#include "pelmo/ClassMap.h"
#include "pelmo/PelmoErrors.h"
#include "pelmo/RootBase.h"
#include "pelmo/StreamAdapters.h"

#include <utility>

namespace {

const PelmoStringRegistration kStrings({{114, u"MEASUREMENTS"}});

// The pointer is taken by reference and cleared as the array is destroyed. Null is accepted, so
// FinalRelease, the destructor and Load can all call this without checking who freed the array
// first.
void DestroyArray(SAFEARRAY*& array)
{
    if (array)
        SafeArrayDestroy(std::exchange(array, nullptr));
}

} // namespace

// ---- CRoomMeasurement ---------------------------------------------------------------------------

CRoomMeasurement::~CRoomMeasurement()
{
    DestroyArray(m_pData);
    DestroyArray(m_pConfigData);
}

HRESULT CRoomMeasurement::FinalConstruct()
{
    m_dtTimestamp = CurrentLocalDate();
    return S_OK;
}

void CRoomMeasurement::FinalRelease()
{
    // The arrays have to outlive the base release, because a save made during it writes both of
    // them.
    CCollectableImpl::FinalRelease();
    DestroyArray(m_pData);
    DestroyArray(m_pConfigData);
}

HRESULT CRoomMeasurement::get_Root(IProject** pVal)
{
    return Locked([&] { return GetRootPointer(IID_IProject, reinterpret_cast<void**>(pVal)); });
}

HRESULT CRoomMeasurement::GetArray(SAFEARRAY* array, VARIANT* pVal)
{
    return Locked([&] {
        // The root supplies the element type for the outgoing array, so a measurement without a
        // root reports itself orphaned and converts nothing.
        CRootBase* root = GetRootObject();
        if (!root)
            return ReportOrphaned();
        return ArrayToVariant(pVal, array, root->m_nArrayType);
    });
}

HRESULT CRoomMeasurement::PutArray(SAFEARRAY** array, const VARIANT& value)
{
    return Locked([&] {
        // Two levels are checked, the owner of the measurement and the owner of that object, so a
        // measurement whose collection has itself been detached is refused before its array is
        // touched.
        auto* parent = static_cast<CObjectBase*>(GetParentObject());
        if (!parent || !parent->GetParentObject())
            return ReportOrphaned();
        const HRESULT hr = VariantToArray(&value, array, -1);
        if (FAILED(hr))
            return hr;
        return SetModified(PQ_EV_DATA_CHANGE, true, false);
    });
}

HRESULT CRoomMeasurement::SetValue(LONG* field, LONG value)
{
    // Every call sends the notice, even when the new value equals the old one.
    return Locked([&] {
        *field = value;
        return SetModified(PQ_EV_DEFAULT, true, false);
    });
}

HRESULT CRoomMeasurement::get_Channel(SHORT* pVal)
{
    return Locked([&] {
        if (!pVal)
            return E_POINTER;
        *pVal = static_cast<SHORT>(m_nChannel);
        return S_OK;
    });
}

HRESULT CRoomMeasurement::put_Channel(SHORT newVal)
{
    // Channel is a SHORT at the interface only; the field and the stream hold it as a LONG like
    // the other two settings.
    return SetValue(&m_nChannel, newVal);
}

HRESULT CRoomMeasurement::get_SampleRate(LONG* pVal)
{
    return Locked([&] {
        if (!pVal)
            return E_POINTER;
        *pVal = m_nSampleRate;
        return S_OK;
    });
}

HRESULT CRoomMeasurement::put_SampleRate(LONG newVal)
{
    return SetValue(&m_nSampleRate, newVal);
}

HRESULT CRoomMeasurement::get_IOConfig(LONG* pVal)
{
    return Locked([&] {
        if (!pVal)
            return E_POINTER;
        *pVal = m_nIOConfig;
        return S_OK;
    });
}

HRESULT CRoomMeasurement::put_IOConfig(LONG newVal)
{
    return SetValue(&m_nIOConfig, newVal);
}

// Content versions 0 to 2 held nothing this class reads: such a measurement keeps its creation
// values. Fields are taken over only when the whole layout has been read.
HRESULT CRoomMeasurement::Load(IStream* stream, DWORD schemaVersion, BOOL)
{
    if (!GetRootObject())
        return ReportOrphaned();
    // The version sits in the low 16 bits: 0x00010004 is read as 4.
    const DWORD version = schemaVersion & 0xFFFF;
    if (version < 3)
        return S_FALSE;

    CStreamReader reader(stream);
    SAFEARRAY* data = nullptr;
    SAFEARRAY* configData = nullptr;
    LONG channel = 0;
    // These two start from the present values because older streams lack them. Version 3 keeps
    // both, version 4 replaces only the IO configuration, and version 5 replaces both.
    LONG ioConfig = m_nIOConfig;
    LONG sampleRate = m_nSampleRate;
    reader.Then([&] { return ReadSafeArray(stream, &data); });
    reader.Get(&channel);
    reader.Then([&] { return ReadSafeArray(stream, &configData); });
    if (version >= 4)
        reader.Get(&ioConfig);
    if (version >= 5)
        reader.Get(&sampleRate);
    // Either array may have been allocated before the failure, and neither has an owner yet, so
    // both are released while the members stay as they were.
    if (!reader.Good()) {
        DestroyArray(data);
        DestroyArray(configData);
        return reader.Status();
    }
    // From here nothing can fail. The old arrays go first, and the members then take ownership of
    // the new ones.
    DestroyArray(m_pData);
    DestroyArray(m_pConfigData);
    m_pData = data;
    m_pConfigData = configData;
    m_nChannel = channel;
    m_nIOConfig = ioConfig;
    m_nSampleRate = sampleRate;
    return S_OK;
}

HRESULT CRoomMeasurement::Save(IStream* stream)
{
    CStreamWriter writer(stream);
    // The order is data, channel, configuration data, IO configuration, sample rate: the version 5
    // layout of Load. A new field belongs at the end, behind a new version test in Load.
    writer.Then([&] { return WriteSafeArray(stream, m_pData); });
    writer.Put(m_nChannel);
    writer.Then([&] { return WriteSafeArray(stream, m_pConfigData); });
    writer.Put(m_nIOConfig);
    writer.Put(m_nSampleRate);
    return writer.Status();
}

HRESULT CRoomMeasurement::InterfaceSupportsErrorInfo(REFIID riid)
{
    return IsEqualIID(riid, IRoomMeasurement::iid) || IsEqualIID(riid, IID__Collectable) ? S_OK
                                                                                         : S_FALSE;
}

// ---- CRoomMeasurements --------------------------------------------------------------------------

HRESULT CRoomMeasurements::get_Root(IProject** pVal)
{
    return Locked([&] { return GetRootPointer(IID_IProject, reinterpret_cast<void**>(pVal)); });
}

namespace {

const ClassRegistration kMeasurement(ToObjectId(IID_IRoomMeasurement),
                                     ClassRecordOf<CRoomMeasurement>("CRoomMeasurement"));
const ClassRegistration kMeasurements(ToObjectId(IID_IRoomMeasurements),
                                      ClassRecordOf<CRoomMeasurements>("CRoomMeasurements"));

} // namespace
