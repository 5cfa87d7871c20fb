/*
 * Keeps a microphone of the catalogue with its calibration settings and one-channel data array,
 * along with the collection that holds such items. Client access runs inside Locked; the simple
 * settings go through shared property helpers, while the array is converted to and from a VARIANT.
 * The object owns m_pData, and put_Data, Load, FinalRelease and the destructor all work on that
 * one pointer. Load reads four stream layouts and Save writes the newest, so the two have to be
 * changed together.
 */
#include "pelmo/classes/Microphone.h"

#include "CatalogueSupport.h"
#include "pelmo/ArrayValues.h"
#include "pelmo/PropertyAccess.h"
#include "pelmo/RootBase.h"
#include "pelmo/StreamAdapters.h"
#include "pelmo/Timestamp.h"

#include <utility>

HRESULT CMicrophones::get_Parent(ISpecifications** pVal)
{
    return Locked(
        [&] { return GetParentPointer(IID_ISpecifications, reinterpret_cast<void**>(pVal)); });
}

HRESULT CMicrophones::get_Root(ISpecifications** pVal)
{
    return Locked(
        [&] { return GetRootPointer(IID_ISpecifications, reinterpret_cast<void**>(pVal)); });
}

HRESULT CMicrophone::get_Data(VARIANT* pVal)
{
    return Locked([&] {
        if (!pVal)
            return E_POINTER;
        // The root's m_nArrayType sets the form in which the array is returned, so an item without
        // a root cannot answer.
        CRootBase* root = GetRootObject();
        if (!root)
            return ReportOrphaned();
        return ArrayToVariant(pVal, m_pData, root->m_nArrayType);
    });
}

HRESULT CMicrophone::put_Data(VARIANT newVal)
{
    return Locked([&] {
        // The collection and the library above it are looked up before anything changes.
        if (!CatalogueAncestor(*this, 2))
            return ReportOrphaned();
        // The last argument asks for a single channel, where a measurement passes its
        // configuration's output count.
        const HRESULT hr = VariantToArray(&newVal, &m_pData, 1);
        if (FAILED(hr))
            return hr;
        return SetModified(PQ_EV_DATA_CHANGE, true, false);
    });
}

HRESULT CMicrophone::get_Root(ISpecifications** pVal)
{
    return Locked(
        [&] { return GetRootPointer(IID_ISpecifications, reinterpret_cast<void**>(pVal)); });
}

HRESULT CMicrophone::get_CalibrationMethod(LONG* pVal)
{
    return Locked([&] { return pelmo::GetProperty(*this, m_nCalibrationMethod, pVal); });
}

HRESULT CMicrophone::put_CalibrationMethod(LONG newVal)
{
    return Locked([&] { return pelmo::PutProperty(*this, m_nCalibrationMethod, newVal); });
}

HRESULT CMicrophone::get_Delay(LONG* pVal)
{
    return Locked([&] { return pelmo::GetProperty(*this, m_nDelay, pVal); });
}

HRESULT CMicrophone::put_Delay(LONG newVal)
{
    return Locked([&] { return pelmo::PutProperty(*this, m_nDelay, newVal); });
}

HRESULT CMicrophone::get_Scale(FLOAT* pVal)
{
    return Locked([&] { return pelmo::GetProperty(*this, m_fScale, pVal); });
}

HRESULT CMicrophone::put_Scale(FLOAT newVal)
{
    return Locked([&] { return pelmo::PutProperty(*this, m_fScale, newVal); });
}

HRESULT CMicrophone::get_SampleRate(LONG* pVal)
{
    return Locked([&] { return pelmo::GetProperty(*this, m_nSampleRate, pVal); });
}

HRESULT CMicrophone::put_SampleRate(LONG newVal)
{
    return Locked([&] { return pelmo::PutProperty(*this, m_nSampleRate, newVal); });
}

HRESULT CMicrophone::FinalConstruct()
{
    // New items start with the current local date.
    m_dtTimestamp = CurrentLocalDate();
    return S_OK;
}

HRESULT CMicrophone::InitNew(BOOL isNew)
{
    return InitNewPlainItem(*this, isNew);
}

// Layouts: 0 Data; 1 CalibrationMethod, Delay, Data; 2 adds Scale before Data; 3 adds
// SampleRate after it. A stream that ends early changes nothing.
HRESULT CMicrophone::Load(IStream* stream, DWORD version, BOOL)
{
    // The layout number is in the low 16 bits; the rest of the version is ignored.
    const DWORD layout = version & 0xFFFF;
    CStreamReader reader(stream);
    // The locals start from the present values, so fields that the layout lacks stay unchanged.
    // With layout 1, for example, scale and sampleRate go back into the members just as they came.
    LONG calibrationMethod = m_nCalibrationMethod;
    LONG delay = m_nDelay;
    FLOAT scale = m_fScale;
    LONG sampleRate = m_nSampleRate;
    if (layout >= 1) {
        reader.Get(&calibrationMethod);
        reader.Get(&delay);
    }
    if (layout >= 2)
        reader.Get(&scale);
    SAFEARRAY* data = nullptr;
    // The array is read from the stream itself, and Then keeps that read in sequence with the
    // reader's own.
    reader.Then([&] { return ReadSafeArray(stream, &data); });
    if (layout >= 3)
        reader.Get(&sampleRate);
    // A single test serves all the reads above. The array may already exist when a later read
    // fails, as with a missing SampleRate in layout 3, so it is freed here.
    if (!reader.Good()) {
        if (data)
            SafeArrayDestroy(data);
        return reader.Status();
    }
    m_nCalibrationMethod = calibrationMethod;
    m_nDelay = delay;
    m_fScale = scale;
    m_nSampleRate = sampleRate;
    // The old array is given up only now that its replacement is complete; from here the object
    // owns the new one.
    if (m_pData)
        SafeArrayDestroy(m_pData);
    m_pData = data;
    return S_OK;
}

HRESULT CMicrophone::Save(IStream* stream)
{
    CStreamWriter writer(stream);
    // Writes the sequence of layout 3, so the version stored with it must be at least 3 for Load
    // to find Scale and SampleRate.
    writer.Put(m_nCalibrationMethod);
    writer.Put(m_nDelay);
    writer.Put(m_fScale);
    writer.Then([&] { return WriteSafeArray(stream, m_pData); });
    writer.Put(m_nSampleRate);
    return writer.Status();
}

HRESULT CMicrophone::InterfaceSupportsErrorInfo(REFIID riid)
{
    return IsEqualIID(riid, IMicrophone::iid) || IsEqualIID(riid, IID__Collectable) ? S_OK
                                                                                    : S_FALSE;
}

void CMicrophone::FinalRelease()
{
    // The base class goes first, while the array that Save writes still exists. Clearing the
    // pointer afterwards keeps the destructor from freeing it again.
    CCollectableImpl::FinalRelease();
    if (m_pData)
        SafeArrayDestroy(std::exchange(m_pData, nullptr));
}

CMicrophone::~CMicrophone()
{
    if (m_pData)
        SafeArrayDestroy(m_pData);
}

namespace {

// Registers the item class and then the collection class, each under the object ID derived from
// its interface.
const ClassRegistration kMicrophoneRegistration(ToObjectId(IID_IMicrophone),
                                                CatalogueRecord<CMicrophone>("CMicrophone"));
const ClassRegistration kMicrophonesRegistration(ToObjectId(IID_IMicrophones),
                                                 CatalogueRecord<CMicrophones>("CMicrophones"));

} // namespace
