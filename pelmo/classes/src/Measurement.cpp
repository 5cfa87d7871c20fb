/*
 * Keeps one measurement of a speaker configuration: its sample array, the settings it was taken
 * with and an optional link to the experiment behind it. The link has two parts that must move
 * together, the reference in m_spExperiment and the Locks count on the experiment's node, which
 * rises on linking and falls on unlinking or removal. Setters store their value and then call
 * Changed, which tells the root and marks the item as modified. Load accepts every older stream
 * layout by its version, while Save writes just the newest one. The collection class creates
 * measurements and links them through AttachExperiment.
 */
#include "pelmo/classes/Measurement.h"

#include "SpeakerSupport.h"

#include "pelmo/ArrayValues.h"
#include "pelmo/ClassMap.h"
#include "pelmo/ErrorReport.h"
#include "pelmo/RootBase.h"
#include "pelmo/StreamAdapters.h"
#include "pelmo/Timestamp.h"
#include "pelmo/classes/DesignInterfaces.h"
#include "pelmo/classes/RootInterfaces.h"
#include "pelmo/classes/SpkrEQConfig.h"

#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

using namespace speaker_support;

namespace {

const PelmoStringRegistration kStrings({{114, u"MEASUREMENTS"}});

// Exchanges the first two columns of a two-dimensional array in place (the channel order of
// the oldest streams). Columns are the second dimension, each one block of the first.
void SwapFirstTwoColumns(SAFEARRAY* array)
{
    // Anything but a two-dimensional array is left as it is; a null array is what a measurement
    // without data has.
    if (!array || SafeArrayGetDim(array) != 2)
        return;
    LONG lower[2] = {}, upper[2] = {};
    for (UINT d = 0; d < 2; ++d)
        if (FAILED(SafeArrayGetLBound(array, d + 1, &lower[d])) ||
            FAILED(SafeArrayGetUBound(array, d + 1, &upper[d])))
            return;
    // Both bounds are inclusive, hence the added one: bounds 0 and 511 give 512 rows. The
    // subtraction is done in 64 bits because extreme LONG bounds would overflow 32.
    const LONGLONG rows = static_cast<LONGLONG>(upper[0]) - lower[0] + 1;
    const LONGLONG columns = static_cast<LONGLONG>(upper[1]) - lower[1] + 1;
    if (rows <= 0 || columns < 2)
        return;
    // The size of one column in bytes, so 512 rows of 4-byte elements make a block of 2048. The
    // second column therefore starts at bytes + block.
    const std::size_t block = static_cast<std::size_t>(rows) * SafeArrayGetElemsize(array);
    void* data = nullptr;
    if (FAILED(SafeArrayAccessData(array, &data)))
        return;
    auto* bytes = static_cast<BYTE*>(data);
    // The first column needs a copy of its own, since the next step overwrites it with the second.
    std::vector<BYTE> first(bytes, bytes + block);
    std::memmove(bytes, bytes + block, block);
    std::memcpy(bytes + block, first.data(), block);
    SafeArrayUnaccessData(array);
}

// Only experiments of the data model carry the Locks count that the link keeps.
bool IsDataModelExperiment(IUnknown* object)
{
    // The class behind the object is compared, not the interfaces it offers, so a foreign object
    // that merely implements IExperiment is turned down, and so is one with no CObjectBase behind
    // it.
    CObjectBase* base = ObjectBaseOf(object);
    return base && IsEqualIID(base->ClassIid(), IID_IExperiment);
}

} // namespace

// Frees the array if FinalRelease has not done so already; that method leaves m_pData null, which
// keeps the array from being destroyed twice.
CMeasurement::~CMeasurement()
{
    if (m_pData)
        SafeArrayDestroy(std::exchange(m_pData, nullptr));
}

HRESULT CMeasurement::FinalConstruct()
{
    // A new measurement carries the current local date, which DisplayName later shows.
    m_dtTimestamp = CurrentLocalDate();
    return S_OK;
}

void CMeasurement::FinalRelease()
{
    // Written first, while the fields are still there; the reference goes without touching
    // the experiment's Locks.
    CCollectableImpl::FinalRelease();
    if (m_pData)
        SafeArrayDestroy(std::exchange(m_pData, nullptr));
    m_spExperiment = nullptr;
}

HRESULT CMeasurement::InitNew(BOOL isNew)
{
    return InitNewPlainItem(*this, isNew);
}

HRESULT CMeasurement::InterfaceSupportsErrorInfo(REFIID riid)
{
    return IsEqualIID(riid, IMeasurement::iid) || IsEqualIID(riid, IID__Collectable) ? S_OK
                                                                                     : S_FALSE;
}

// Common last step of the setters. The item is marked as modified only once the root has accepted
// the notification. The setters assign their field before they come here, so an error returned
// from this point does not take the new value back.
HRESULT CMeasurement::Changed(PQEventType type)
{
    CRootBase* root = GetRootObject();
    if (!root)
        return ReportOrphaned();
    const HRESULT hr = root->NotifyChange(kItemChanged, Identity(), m_node->m_id, type, true);
    if (FAILED(hr))
        return hr;
    m_bModified = true;
    return S_OK;
}

// ---- Experiment ----------------------------------------------------------------------------

HRESULT CMeasurement::AttachExperiment(IExperiment* experiment)
{
    // The new reference waits in a local until RaiseLocks has succeeded, so a failure leaves the
    // present link alone. A null experiment just clears the link. No earlier experiment has its
    // count lowered here, which suits the freshly made items that CMeasurements::Add passes in; to
    // replace an existing link use put_Experiment.
    com::ComPtr<_Collectable> linked;
    if (experiment) {
        if (!IsDataModelExperiment(experiment))
            return E_INVALIDARG;
        const HRESULT hr = RaiseLocks(experiment);
        if (FAILED(hr))
            return hr;
        linked = experiment;
    }
    m_spExperiment = std::move(linked);
    return S_OK;
}

HRESULT CMeasurement::put_Experiment(IExperiment* newVal)
{
    return Locked([&] {
        // Checked before the old link is given up, so a refused object changes nothing. It also
        // ensures that ObjectBaseOf below returns an object for newVal.
        if (newVal && !IsDataModelExperiment(newVal))
            return E_INVALIDARG;
        // The old count falls before the new one rises. Setting the same experiment again takes
        // its count from, say, 3 to 2 and back to 3.
        if (m_spExperiment)
            LowerLocks(m_spExperiment.Get());
        m_spExperiment = nullptr;
        if (newVal) {
            // The count rises even when the experiment's collection cannot be reached, so that
            // the later unlinking stays balanced.
            if (CObjectBase* collection = ParentOfInterface(newVal))
                collection->SetModified(PQ_EV_DEFAULT, true, true);
            ++ObjectBaseOf(newVal)->m_node->m_nLocks;
            m_spExperiment = static_cast<_Collectable*>(newVal);
        }
        return Changed(PQ_EV_DEFAULT);
    });
}

HRESULT CMeasurement::get_Experiment(IExperiment** pVal)
{
    return Locked([&] {
        if (!pVal)
            return E_POINTER;
        *pVal = nullptr;
        // A measurement without an experiment answers with the orphaned error, not with success
        // and a null pointer, so callers must expect a failure code for an unlinked item.
        if (!m_spExperiment)
            return ReportOrphaned();
        return m_spExperiment->QueryInterface(IID_IExperiment, reinterpret_cast<void**>(pVal));
    });
}

// ---- Plain values ----------------------------------------------------------------------------

HRESULT CMeasurement::put_SampleRate(LONG newVal)
{
    return Locked([&] {
        m_nSampleRate = newVal;
        return Changed(PQ_EV_DEFAULT);
    });
}

HRESULT CMeasurement::get_SampleRate(LONG* pVal)
{
    return Locked([&] {
        // A null pointer gives E_INVALIDARG here, whereas the getters made by the macro below give
        // E_POINTER.
        if (!pVal)
            return E_INVALIDARG;
        *pVal = m_nSampleRate;
        return S_OK;
    });
}

// Makes a getter and setter pair for a field that needs no checks. The setter takes any value and
// sends a change notification even when the value is the same as before. The macro ends after its
// five uses.
#define SPEAKER_PLAIN_PROPERTY(Name, Type, field)                                                  \
    HRESULT CMeasurement::get_##Name(Type* pVal)                                                   \
    {                                                                                              \
        return Locked([&] {                                                                        \
            if (!pVal)                                                                             \
                return E_POINTER;                                                                  \
            *pVal = field;                                                                         \
            return S_OK;                                                                           \
        });                                                                                        \
    }                                                                                              \
    HRESULT CMeasurement::put_##Name(Type newVal)                                                  \
    {                                                                                              \
        return Locked([&] {                                                                        \
            field = newVal;                                                                        \
            return Changed(PQ_EV_DEFAULT);                                                         \
        });                                                                                        \
    }

SPEAKER_PLAIN_PROPERTY(MeasureStart, FLOAT, m_fMeasureStart)
SPEAKER_PLAIN_PROPERTY(MeasureEnd, FLOAT, m_fMeasureEnd)
SPEAKER_PLAIN_PROPERTY(Volume, FLOAT, m_fVolume)
SPEAKER_PLAIN_PROPERTY(SPLScale, FLOAT, m_fSPLScale)
SPEAKER_PLAIN_PROPERTY(IOConfig, LONG, m_nIOConfig)

#undef SPEAKER_PLAIN_PROPERTY

// ---- Data ----------------------------------------------------------------------------------

HRESULT CMeasurement::get_Data(VARIANT* pVal)
{
    return Locked([&] {
        // The root decides through m_nArrayType which kind of array the client receives, so
        // without a root the data cannot be handed out.
        CRootBase* root = GetRootObject();
        if (!root)
            return ReportOrphaned();
        return ArrayToVariant(pVal, m_pData, root->m_nArrayType);
    });
}

HRESULT CMeasurement::put_Data(VARIANT newVal)
{
    return Locked([&] {
        // Two steps up, past the CMeasurements collection, stands the configuration. The cast
        // gives null both for a missing ancestor and for one of another class, so one test covers
        // the two cases.
        auto* config = dynamic_cast<CSpkrEQConfig*>(ParentOf(ParentOf(this)));
        if (!config)
            return ReportOrphaned();
        // The configuration's output count is passed on as the channel count for the conversion,
        // and it is fetched first so that a failure there leaves the stored array untouched.
        LONG channels = 0;
        HRESULT hr = config->OutputCount(&channels);
        if (FAILED(hr))
            return hr;
        hr = VariantToArray(&newVal, &m_pData, channels);
        if (FAILED(hr))
            return hr;
        // Announced as a data change, while the plain settings use the default event.
        return Changed(PQ_EV_DATA_CHANGE);
    });
}

HRESULT CMeasurement::get_Parent(IMeasurements** pVal)
{
    return GetTypedParent(pVal);
}

HRESULT CMeasurement::get_Root(IProject** pVal)
{
    return GetTypedRoot(pVal);
}

// ---- Stream ----------------------------------------------------------------------------------

HRESULT CMeasurement::Load(IStream* stream, DWORD schemaVersion, BOOL)
{
    CRootBase* root = GetRootObject();
    if (!root)
        return ReportOrphaned();
    // Only the low 16 bits hold the layout number used here: 0x00010008 is read as version 8.
    const DWORD version = schemaVersion & 0xFFFF;
    // Streams up to version 2 have their own Locks count reset to zero, and the item is marked as
    // modified as soon as it is read.
    if (version <= 2) {
        m_node->m_nLocks = 0;
        SetModified(PQ_EV_DEFAULT, true, true);
    }
    CStreamReader reader(stream);
    // This word tells whether an experiment ID follows. Misreading it would shift every later
    // field.
    WORD linked = 0;
    HRESULT hr = reader.ReadValue(&linked);
    if (FAILED(hr))
        return hr;
    // The link is stored as an ID and looked up again among the project's experiments. An ID that
    // is not found is no error: the measurement loads without a link. The Locks count of a found
    // experiment is not raised here, unlike in AttachExperiment.
    m_spExperiment = nullptr;
    if (linked) {
        com::ComBstr id;
        hr = ReadText(reader, &id);
        if (FAILED(hr))
            return hr;
        auto project = com::QueryAs<IProject>(root->Identity());
        com::ComPtr<IExperiments> experiments;
        if (project && SUCCEEDED(project->get_Experiments(experiments.Put())) && experiments) {
            com::ComVariant found;
            if (experiments->FindID(id.Get(), 0, &found) == S_OK && V_VT(&found) == VT_DISPATCH &&
                V_DISPATCH(&found))
                m_spExperiment = com::QueryAs<_Collectable>(V_DISPATCH(&found));
        }
    }
    hr = ReadSafeArray(stream, &m_pData);
    if (FAILED(hr))
        return hr;
    // Version 0 ends after the array and has its first two channels the other way round; version 1
    // has the present channel order but ends at the same place.
    if (version == 0) {
        SwapFirstTwoColumns(m_pData);
        return S_OK;
    }
    if (version == 1)
        return S_OK;
    // The end comes before the start in the stream. Both go into locals first, so a failed read
    // leaves the two members as they were.
    FLOAT end = 0, start = 0;
    if (FAILED(hr = reader.ReadValue(&end)) || FAILED(hr = reader.ReadValue(&start)))
        return hr;
    // Up to version 6 the window start was kept in seconds.
    if (version <= 6 && start < 1.0f)
        start *= 1000.0f;
    // With the conversion above, a start of 0.25 from version 6 becomes 250, while a stored 3 is
    // kept as 3 because values from 1 up are not scaled.
    m_fMeasureEnd = end;
    m_fMeasureStart = start;
    // Each later version appended a field, and version 7 added none. Fields that an older stream
    // lacks keep the value they already have.
    if (version >= 4 && FAILED(hr = reader.ReadValue(&m_fVolume)))
        return hr;
    if (version >= 5 && FAILED(hr = reader.ReadValue(&m_fSPLScale)))
        return hr;
    if (version >= 6 && FAILED(hr = reader.ReadValue(&m_nIOConfig)))
        return hr;
    if (version >= 8 && FAILED(hr = reader.ReadValue(&m_nSampleRate)))
        return hr;
    return S_OK;
}

HRESULT CMeasurement::Save(IStream* stream)
{
    CStreamWriter writer(stream);
    com::ComBstr id;
    // The ID is fetched before anything is written, so a failure here leaves the stream untouched.
    if (m_spExperiment) {
        const HRESULT hr = m_spExperiment->get_ID(id.Put());
        if (FAILED(hr))
            return hr;
    }
    // From here on the order has to match Load exactly: flag, ID if linked, array, end, start, and
    // then the settings in the order in which versions introduced them. A new field belongs at the
    // end, with a new version test in Load.
    writer.Put<WORD>(m_spExperiment ? 1 : 0);
    if (m_spExperiment)
        writer.Own([&] { return WriteText(writer, id); });
    writer.Then([&] { return WriteSafeArray(stream, m_pData); });
    writer.Put(m_fMeasureEnd);
    writer.Put(m_fMeasureStart);
    writer.Put(m_fVolume);
    writer.Put(m_fSPLScale);
    writer.Put(m_nIOConfig);
    writer.Put(m_nSampleRate);
    return writer.Status();
}

// ---- Hooks -----------------------------------------------------------------------------------

HRESULT CMeasurement::BeforeRemove()
{
    // The reference goes with the count, so that a client still holding the removed
    // measurement cannot lower the experiment's count a second time.
    if (m_spExperiment) {
        LowerLocks(m_spExperiment.Get());
        m_spExperiment = nullptr;
    }
    return S_OK;
}

// There is at most one dependent link, at position 0. S_FALSE means nothing at this position, both
// for other positions and for an unlinked measurement; in the latter case the variant is also set
// to empty.
HRESULT CMeasurement::GetDependentLink(LONG position, VARIANT* out)
{
    if (position != 0)
        return S_FALSE;
    if (!out)
        return E_POINTER;
    VariantInit(out);
    if (!m_spExperiment)
        return S_FALSE;
    IDispatch* dispatch = nullptr;
    const HRESULT hr =
        m_spExperiment->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch));
    if (SUCCEEDED(hr)) {
        // The reference obtained by QueryInterface passes to the variant, so the caller releases
        // it with VariantClear.
        V_VT(out) = VT_DISPATCH;
        V_DISPATCH(out) = dispatch;
    }
    return hr;
}

HRESULT CMeasurement::DisplayName(BSTR* text)
{
    if (!text)
        return E_POINTER;
    *text = nullptr;
    std::u16string result;
    if (const auto name = ItemName())
        result = *name;
    result += u" (";
    // The usual 48000 is left out of the name. The division drops the fraction, so 44100 shows as
    // 44kHz.
    if (m_nSampleRate != 48000) {
        char rate[32];
        const int length =
            std::snprintf(rate, sizeof rate, "%ldkHz ", static_cast<long>(m_nSampleRate / 1000));
        // Seven characters hold three digits, the unit and the blank, as in 192kHz. A longer text,
        // such as one for 1000 kHz, is left out entirely.
        if (length > 0 && length <= 7)
            result.append(rate, rate + length);
    }
    if (m_spExperiment) {
        com::ComBstr experiment;
        m_spExperiment->get_DisplayName(experiment.Put()); // its failure leaves the name out
        result += experiment.View();
        result += u" - ";
    }
    com::ComBstr stamp;
    const HRESULT hr = FormatTimestamp(m_dtTimestamp, DATE_SHORTDATE, 0, stamp.Put());
    if (FAILED(hr))
        return hr;
    // The result reads like Left (44kHz Near - and then the short date, closed by a bracket.
    result += stamp.View();
    result += u")";
    return ToBstr(result, text);
}

HRESULT CMeasurement::FQName(BSTR* text)
{
    if (!text)
        return E_POINTER;
    *text = nullptr;
    // Climbs four levels; the second is the configuration that put_Data also looks for. Only the
    // last result is tested, so this relies on ParentOf passing a null through.
    CObjectBase* configs = ParentOf(this);
    CObjectBase* config = ParentOf(configs);
    CObjectBase* speakers = ParentOf(config);
    CObjectBase* speaker = ParentOf(speakers);
    if (!speaker)
        return ReportOrphaned();
    auto speakerItem = com::QueryAs<_Collectable>(speaker->Identity());
    com::ComBstr speakerName;
    const HRESULT hr =
        speakerItem ? speakerItem->get_DisplayName(speakerName.Put()) : E_NOINTERFACE;
    if (FAILED(hr))
        return hr;
    // Joins the two names as in Tower/Left; an unnamed measurement gives Tower/ with nothing after
    // the slash.
    std::u16string result(speakerName.View());
    result += u"/";
    if (const auto name = ItemName())
        result += *name;
    return ToBstr(result, text);
}

// ---- Collection ------------------------------------------------------------------------------

HRESULT CMeasurements::get_Item(LONG Index, IMeasurement** pVal)
{
    return GetTypedItem(Index, pVal);
}

HRESULT CMeasurements::Add(BSTR sName, IExperiment* pExp, IMeasurement** pVal)
{
    // An object that is not an experiment of the data model is refused before anything is made.
    if (pExp && !IsDataModelExperiment(pExp))
        return E_INVALIDARG;
    // The callback links the new item to the experiment. A null pExp goes the same way and leaves
    // the item unlinked.
    return AddByName(sName, pVal, false, [pExp](IDispatch* item) {
        auto* measurement = UnknownToObject<CMeasurement>(item);
        return measurement ? measurement->AttachExperiment(pExp) : E_NOINTERFACE;
    });
}

HRESULT CMeasurements::get_Parent(ISpkrEQConfig** pVal)
{
    return GetTypedParent(pVal);
}

HRESULT CMeasurements::get_Root(IProject** pVal)
{
    return GetTypedRoot(pVal);
}

namespace {

// These statics register both classes during static initialisation, so no other code has to call
// into this file for it.
const ClassRegistration kMeasurementClass(ToObjectId(IID_IMeasurement),
                                          ClassRecordOf<CMeasurement>("CMeasurement"));
const ClassRegistration kMeasurementsClass(ToObjectId(IID_IMeasurements),
                                           ClassRecordOf<CMeasurements>("CMeasurements"));

} // namespace
