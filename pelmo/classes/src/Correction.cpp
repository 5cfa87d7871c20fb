/*
 * Implements the correction object and its collection: a sample rate, data arrays, tolerances and
 * delays, plus a link to a measurement. The property puts here change a field and then call
 * SetModified. Save writes the fields in one fixed order, and Load reads them back in that order,
 * stopping where the stored version's layout ends. The measurement is stored by ID alone and found
 * again through the owning speaker configuration, so a linked correction needs its parents in
 * place before it loads. CorrectionAncestors supplies that walk up the tree, and also serves
 * channel counts and full names.
 */
#include "pelmo/classes/Correction.h"

#include "pelmo/ArrayValues.h"
#include "pelmo/ClassMap.h"
#include "pelmo/ErrorReport.h"
#include "pelmo/PelmoErrors.h"
#include "pelmo/RootBase.h"
#include "pelmo/StreamAdapters.h"
#include "pelmo/StreamString.h"
#include "pelmo/Timestamp.h"
#include "pelmo/classes/CatalogueInterfaces.h"
#include "pelmo/classes/RootInterfaces.h"
#include "pelmo/classes/SpeakerInterfaces.h"

#include "com/Bstr.h"

#include <cmath>
#include <cstdio>
#include <limits>

namespace {

// get_DataName takes 4259 for PQ_DN_DATA and 169 for PQ_DN_DATA2 from this table.
const PelmoStringRegistration kCorrectionStrings({
    {117, u"CORRECTIONS"},
    {169, u"Smoothed Measurement"},
    {4259, u"Speaker Correction"},
});

// Runs during static initialization and ties the object ID made from the interface's IID to the
// class record.
const ClassRegistration kCorrectionRegistration(ToObjectId(IID_ICorrection),
                                                ClassRecordOf<CCorrection>("CCorrection"));
const ClassRegistration kCorrectionsRegistration(ToObjectId(IID_ICorrections),
                                                 ClassRecordOf<CCorrections>("CCorrections"));

// Content versions at which fields were added or readings changed (1, the sample rate, is
// the oldest layout read).
constexpr DWORD kVersionData2 = 2;
// Adds the three results m_fActDelay, m_fActGDError and m_fActMagError.
constexpr DWORD kVersionResults = 3;
// Adds no field: below this version Load resets m_nLocks.
constexpr DWORD kVersionKeepsLocks = 4;
// Adds the whole block from m_pLimitData to m_fMeasureStart.
constexpr DWORD kVersionDesign = 5;
constexpr DWORD kVersionVerifyMeas = 6;
constexpr DWORD kVersionMeasureScale = 7;
constexpr DWORD kVersionOptMethod = 8;
constexpr DWORD kVersionMinphaseSmooth = 9;
constexpr DWORD kVersionMeasureTweak = 10;
constexpr DWORD kVersionCorrectionScale = 11;
// Adds no field: it marks a change of unit in m_fMeasureStart, which Load converts for older
// streams.
constexpr DWORD kVersionStartInMs = 12;
constexpr DWORD kVersionChannelDelays = 13;
// The highest version Load tests for. A further field belongs after m_fFWTarget in both Save and
// Load, under a higher number, so that older streams still end where their own layout ends.
constexpr DWORD kVersionFWTarget = 14;

// Streams end inside a field as a plain failure, the way the older readers reported it.
HRESULT ShortReadAsFail(HRESULT hr)
{
    return hr == STG_E_READFAULT ? E_FAIL : hr;
}

// A stored rate read from a file can be anything; the whole number saturates.
LONG TruncateToLong(FLOAT value)
{
    // NaN would fail both range checks below, and casting it to an integer is undefined, so it is
    // caught first.
    if (std::isnan(value))
        return 0;
    // As a float, the largest LONG rounds up to 2147483648, which no longer fits, hence >= and not
    // >. Values in range just lose their fraction: 44100.9 gives 44100.
    if (value >= static_cast<FLOAT>(std::numeric_limits<LONG>::max()))
        return std::numeric_limits<LONG>::max();
    if (value <= static_cast<FLOAT>(std::numeric_limits<LONG>::min()))
        return std::numeric_limits<LONG>::min();
    return static_cast<LONG>(value);
}

HRESULT ReturnBstr(std::u16string_view text, BSTR* out)
{
    *out = com::AllocBstr(text);
    return *out ? S_OK : E_OUTOFMEMORY;
}

} // namespace

// ---- CCorrections -----------------------------------------------------------------------------

HRESULT CCorrections::Add(BSTR sName, IMeasurement* pMeasurement, ICorrection** pVal)
{
    // A null measurement is accepted and leaves the new correction unlinked. The downcast relies
    // on the collection's items being CCorrection objects.
    return AddByName(sName, pVal, false, [pMeasurement](IDispatch* item) {
        if (pMeasurement)
            static_cast<CCorrection*>(static_cast<ICorrection*>(item))
                ->AttachMeasurement(pMeasurement);
        return S_OK;
    });
}

HRESULT CCorrections::get_Parent(ISpkrEQConfig** pVal)
{
    return Locked(
        [&] { return GetParentPointer(IID_ISpkrEQConfig, reinterpret_cast<void**>(pVal)); });
}

HRESULT CCorrections::get_Root(IProject** pVal)
{
    return GetTypedRoot(pVal);
}

// ---- CCorrection ------------------------------------------------------------------------------

HRESULT CCorrection::FinalConstruct()
{
    m_dtTimestamp = CurrentLocalDate();
    return S_OK;
}

// The flag is cleared in both cases, but only a new correction raises PQ_EV_CREATE and gets
// PQ_OM_MINERROR as its default method. The default is set whatever SetModified returned, and that
// result goes back to the caller.
HRESULT CCorrection::InitNew(BOOL isNew)
{
    m_dwClassFlags &= ~kClassFlagNeedsInitNew;
    if (!isNew)
        return S_OK;
    const HRESULT hr = SetModified(PQ_EV_CREATE, true, false);
    m_nOptMethod = PQ_OM_MINERROR;
    return hr;
}

// The base step has to come first, because Save reads the arrays and asks m_pMeasurement for its
// ID. Releasing either earlier would store an incomplete correction.
void CCorrection::FinalRelease()
{
    // Saved into the store with its arrays, then emptied.
    CCollectableImpl::FinalRelease();
    DestroyArrays();
    m_pMeasurement.Release();
}

void CCorrection::DestroyArrays()
{
    // Each pointer is nulled once its array is gone, so a second call finds nothing to free.
    for (SAFEARRAY** array :
         {&m_pData, &m_pData2, &m_pVerifyMeas, &m_pLimitData, &m_pCrossoverData}) {
        if (*array)
            SafeArrayDestroy(*array);
        *array = nullptr;
    }
}

// Links the measurement without the parent check and the modified mark of put_Measurement; Add
// uses it on the item being made. The cast does not query, so it relies on the IDispatch part of
// IMeasurement lying at the same address.
void CCorrection::AttachMeasurement(IMeasurement* measurement)
{
    m_pMeasurement = reinterpret_cast<IDispatch*>(measurement);
}

HRESULT CCorrection::get_Root(IProject** pVal)
{
    return GetTypedRoot(pVal);
}

HRESULT CCorrection::get_Measurement(IMeasurement** pVal)
{
    return Locked([&] {
        if (!pVal)
            return E_POINTER;
        // A correction without a link is reported as orphaned, not as S_OK with a null pointer.
        if (!m_pMeasurement)
            return ReportOrphaned();
        return m_pMeasurement->QueryInterface(IID_IMeasurement, reinterpret_cast<void**>(pVal));
    });
}

// A null newVal clears the link. The parent check comes before the assignment, so an orphaned
// correction keeps the link it had.
HRESULT CCorrection::put_Measurement(IMeasurement* newVal)
{
    return Locked([&] {
        if (!GetParentObject())
            return ReportOrphaned();
        m_pMeasurement = reinterpret_cast<IDispatch*>(newVal);
        return SetModified(PQ_EV_DEFAULT, true, false);
    });
}

HRESULT CCorrection::get_SampleRate(LONG* pVal)
{
    return Locked([&] {
        if (!pVal)
            return E_POINTER;
        *pVal = TruncateToLong(m_fSampleRate);
        return S_OK;
    });
}

// The rate is kept as a float, which holds whole numbers exactly up to 16777216, so 96000 reads
// back as 96000.
HRESULT CCorrection::put_SampleRate(LONG newVal)
{
    return Locked([&] {
        m_fSampleRate = static_cast<FLOAT>(newVal);
        return SetModified(PQ_EV_DEFAULT, true, false);
    });
}

HRESULT CCorrection::get_FiltChanDelayMs(SHORT nSDI, FLOAT* pVal)
{
    return Locked([&] {
        // Channels count from 1: nSDI 1 is element 0. A channel out of range is reported before a
        // null pVal.
        if (nSDI < 1 || nSDI > kChannelDelays)
            return E_INVALIDARG;
        if (!pVal)
            return E_POINTER;
        *pVal = m_fFiltChanDelayMs[static_cast<std::size_t>(nSDI - 1)];
        return S_OK;
    });
}

HRESULT CCorrection::put_FiltChanDelayMs(SHORT nSDI, FLOAT newVal)
{
    return Locked([&] {
        if (nSDI < 1 || nSDI > kChannelDelays)
            return E_INVALIDARG;
        m_fFiltChanDelayMs[static_cast<std::size_t>(nSDI - 1)] = newVal;
        return SetModified(PQ_EV_DEFAULT, true, false);
    });
}

// An index without a name gives S_FALSE and leaves *pVal untouched, whereas a known index whose
// string is not registered gives S_OK with a null string. Names are cut to 511 characters.
HRESULT CCorrection::get_DataName(LONG nIndex, BSTR* pVal)
{
    return Locked([&] {
        if (!pVal)
            return E_POINTER;
        UINT id = 0;
        if (nIndex == PQ_DN_DATA)
            id = 4259;
        else if (nIndex == PQ_DN_DATA2)
            id = 169;
        else
            return S_FALSE;
        *pVal = nullptr;
        if (const char16_t* text = LoadPelmoString(id))
            *pVal = com::AllocBstr(std::u16string_view(text).substr(0, 511));
        return S_OK;
    });
}

// The root is needed in every case, because its m_nArrayType is handed to ArrayToVariant. The
// parent is checked only when needsParent asks for it.
HRESULT CCorrection::GetArray(SAFEARRAY* stored, bool needsParent, VARIANT* pVal)
{
    return Locked([&] {
        if (!pVal)
            return E_POINTER;
        if (needsParent && !GetParentObject())
            return ReportOrphaned();
        CRootBase* root = GetRootObject();
        if (!root)
            return ReportOrphaned();
        return ArrayToVariant(pVal, stored, root->m_nArrayType);
    });
}

// Without perChannel the count passed on is -1. With it, the count is fetched first, and a failure
// there leaves the stored array as it was. The change event is raised only after VariantToArray
// has accepted the value.
HRESULT CCorrection::PutArray(SAFEARRAY** stored, bool perChannel, const VARIANT& newVal)
{
    return Locked([&] {
        LONG channels = -1;
        if (perChannel) {
            const HRESULT hr = OutputChannelCount(&channels);
            if (FAILED(hr))
                return hr;
        }
        const HRESULT hr = VariantToArray(&newVal, stored, channels);
        if (FAILED(hr))
            return hr;
        return SetModified(PQ_EV_DATA_CHANGE, true, false);
    });
}

// Goes from the correction to its speaker configuration, then to the model configuration and its
// IConfig, whose output count is the answer. A tri amp entry from CConfigs, for example, gives 3.
HRESULT CCorrection::OutputChannelCount(LONG* count)
{
    com::ComPtr<ISpkrEQConfig> config;
    HRESULT hr = CorrectionAncestors(Identity(), &config, nullptr);
    if (FAILED(hr))
        return hr;
    // Without a model configuration and its loudspeaker configuration there is no count to
    // check against, and an array of unknown shape is not taken.
    com::ComPtr<IModelConfig> modelConfig;
    hr = config->get_ModelConfig(modelConfig.Put());
    if (FAILED(hr)) {
        PropagateErrorInfo();
        return hr;
    }
    if (!modelConfig)
        return ReportOrphaned();
    com::ComPtr<IConfig> loudspeakerConfig;
    hr = modelConfig->get_Config(loudspeakerConfig.Put());
    if (FAILED(hr)) {
        PropagateErrorInfo();
        return hr;
    }
    if (!loudspeakerConfig)
        return ReportOrphaned();
    hr = loudspeakerConfig->get_OutputCount(count);
    if (FAILED(hr))
        PropagateErrorInfo();
    return hr;
}

// Position 0 is the measurement and any other position gives S_FALSE, so a caller can count up
// from 0 until S_FALSE. With no measurement linked, position 0 itself gives S_FALSE and an empty
// variant.
HRESULT CCorrection::GetDependentLink(LONG position, VARIANT* out)
{
    return Locked([&] {
        if (position != 0)
            return S_FALSE;
        if (!out)
            return E_POINTER;
        VariantInit(out);
        if (!m_pMeasurement)
            return S_FALSE;
        IDispatch* dispatch = nullptr;
        const HRESULT hr =
            m_pMeasurement->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch));
        if (SUCCEEDED(hr)) {
            // The reference taken by QueryInterface passes to the variant, so the caller releases
            // it with VariantClear.
            V_VT(out) = VT_DISPATCH;
            V_DISPATCH(out) = dispatch;
        }
        return hr;
    });
}

// Combines the item name, the timestamp and a sample rate part, which is left out at exactly
// 48000.
HRESULT CCorrection::DisplayName(BSTR* text)
{
    if (!text)
        return E_POINTER;
    DATE timestamp = 0;
    HRESULT hr = get_Timestamp(&timestamp);
    if (FAILED(hr))
        return hr;
    std::u16string sampleRate;
    if (m_fSampleRate != 48000.0f) {
        char kilohertz[32];
        // The rate is cut to whole kilohertz: 44100 gives "44kHz " and 192000 gives "192kHz ",
        // which just meets the limit of 7 characters. A rate of 1000000 would need 8, so its part
        // is dropped.
        const int length = std::snprintf(kilohertz, sizeof kilohertz, "%ldkHz ",
                                         static_cast<long>(TruncateToLong(m_fSampleRate) / 1000));
        if (length > 0 && length <= 7)
            sampleRate.assign(kilohertz, kilohertz + length);
    }
    return NameWithDate(ItemName().get(), timestamp, sampleRate, text);
}

// Joins the speaker's display name and the item name with a slash, as in "Left/Flat". Without an
// item name the text ends at the slash, and an orphaned correction returns the error instead.
HRESULT CCorrection::FQName(BSTR* text)
{
    if (!text)
        return E_POINTER;
    com::ComPtr<ISpeakerEQ> speaker;
    HRESULT hr = CorrectionAncestors(Identity(), nullptr, &speaker);
    if (FAILED(hr))
        return hr;
    com::ComBstr speakerName;
    hr = speaker->get_DisplayName(speakerName.Put());
    if (FAILED(hr)) {
        PropagateErrorInfo();
        return hr;
    }
    std::u16string display(speakerName.View());
    display += u"/";
    if (const auto name = ItemName())
        display += *name;
    return ReturnBstr(display, text);
}

HRESULT CCorrection::InterfaceSupportsErrorInfo(REFIID riid)
{
    return Locked([&] {
        return IsEqualIID(riid, IID_ICorrection) || IsEqualIID(riid, IID__Collectable) ? S_OK
                                                                                       : S_FALSE;
    });
}

// Writes the newest layout whatever version was loaded. The order must match Load exactly, since
// the fields carry no tags and a change on one side alone would shift everything after it.
HRESULT CCorrection::Save(IStream* stream)
{
    CStreamWriter writer(stream);
    if (m_pMeasurement) {
        auto measurement = com::QueryAs<_Collectable>(m_pMeasurement.Get());
        if (!measurement)
            return E_NOINTERFACE;
        // The ID is fetched before anything is put into the stream, so a failure here writes no
        // part of the correction.
        com::ComBstr id;
        if (const HRESULT hr = measurement->get_ID(id.Put()); FAILED(hr)) {
            PropagateErrorInfo();
            return hr;
        }
        writer.Put<WORD>(1);
        writer.Own([&] {
            return id.Length() == 0 ? writer.WriteValue<DWORD>(0) : WriteStreamString(writer, id);
        });
    } else {
        // After a 0 no ID follows, and Load skips reading one.
        writer.Put<WORD>(0);
    }
    const auto array = [&](SAFEARRAY* field) {
        writer.Then([&] { return WriteSafeArray(stream, field); });
    };
    writer.Put(m_fSampleRate);
    array(m_pData);
    array(m_pData2);
    writer.Put(m_fActDelay);
    writer.Put(m_fActGDError);
    writer.Put(m_fActMagError);
    array(m_pLimitData);
    array(m_pCrossoverData);
    writer.Put(m_fMaxDelay);
    writer.Put(m_fGDTol);
    writer.Put(m_fMagTol);
    writer.Put(m_nCrossoverMethod);
    writer.Put(m_nMeasSmoothMethod);
    writer.Put(m_fMeasSmooth);
    writer.Put(m_fLmtSmooth);
    writer.Put(m_fMaxOffset);
    writer.Put(m_fMeasureEnd);
    writer.Put(m_fMeasureStart);
    array(m_pVerifyMeas);
    writer.Put(m_fMeasureScale);
    writer.Put(m_nOptMethod);
    writer.Put(m_nMinphaseSmooth);
    writer.Put(m_fMeasureTweak);
    writer.Put(m_fCorrectionScale);
    // Load reads these values back as one array, so they must stay adjacent.
    for (const FLOAT delay : m_fFiltChanDelayMs)
        writer.Put(delay);
    writer.Put(m_fFWTarget);
    if (!writer.Good())
        PropagateErrorInfo();
    return writer.Status();
}

// Fields past the end of an older layout keep the values they had. A version 3 stream, for
// instance, sets the rate, two arrays and three results, then returns before the design block.
HRESULT CCorrection::Load(IStream* stream, DWORD schemaVersion, BOOL)
{
    // The low word alone is the content version: 0x0002000C reads as 12.
    const DWORD v = schemaVersion & 0xFFFF;
    if (v < kVersionKeepsLocks) {
        // Older files kept no trustworthy count; the correction is written again in the
        // current layout at the next save.
        m_node->m_nLocks = 0;
        if (GetRootObject())
            m_bModified = true;
        else
            ReportOrphaned();
    }
    // Each layout ends where its fields end; a short read anywhere is E_FAIL.
    CStreamReader reader(stream);
    const auto done = [&] { return ShortReadAsFail(reader.Status()); };
    const auto array = [&](SAFEARRAY** field) {
        reader.Then([&] { return ReadSafeArray(stream, field); });
    };

    WORD hasMeasurement = 0;
    reader.Get(&hasMeasurement);
    if (!reader.Good())
        return done();
    com::ComBstr id;
    // The ID is read before the version 0 test because its bytes precede the array, even though
    // that version then ignores it.
    if (hasMeasurement != 0 && FAILED(reader.Own([&] { return ReadStreamString(reader, id.Put()); })))
        return reader.Status();
    if (v == 0) {
        // A correction of the first layout has no measurement.
        array(&m_pData);
        return done();
    }
    if (hasMeasurement != 0) {
        if (const HRESULT hr = ResolveMeasurement(id); FAILED(hr))
            return hr;
    }
    reader.Get(&m_fSampleRate);
    array(&m_pData);
    if (v < kVersionData2)
        return done();
    array(&m_pData2);
    if (v < kVersionResults)
        return done();
    reader.Get(&m_fActDelay);
    reader.Get(&m_fActGDError);
    reader.Get(&m_fActMagError);
    if (v < kVersionDesign)
        return done();
    array(&m_pLimitData);
    array(&m_pCrossoverData);
    reader.Get(&m_fMaxDelay);
    reader.Get(&m_fGDTol);
    reader.Get(&m_fMagTol);
    reader.Get(&m_nCrossoverMethod);
    reader.Get(&m_nMeasSmoothMethod);
    reader.Get(&m_fMeasSmooth);
    reader.Get(&m_fLmtSmooth);
    reader.Get(&m_fMaxOffset);
    reader.Get(&m_fMeasureEnd);
    reader.Get(&m_fMeasureStart);
    // Stops before the conversion below can touch a value that was not read. In a version 7 stream
    // a start of 0.003 becomes 3, while 2.5 is taken to be milliseconds already and stays.
    if (!reader.Good())
        return done();
    // The window start was kept in seconds before it was kept in milliseconds.
    if (m_fMeasureStart < 1.0f && v < kVersionStartInMs)
        m_fMeasureStart *= 1000.0f;
    if (v >= kVersionVerifyMeas)
        array(&m_pVerifyMeas);
    if (v >= kVersionMeasureScale)
        reader.Get(&m_fMeasureScale);
    if (v >= kVersionOptMethod)
        reader.Get(&m_nOptMethod);
    if (v >= kVersionMinphaseSmooth)
        reader.Get(&m_nMinphaseSmooth);
    if (v >= kVersionMeasureTweak)
        reader.Get(&m_fMeasureTweak);
    if (v >= kVersionCorrectionScale)
        reader.Get(&m_fCorrectionScale);
    if (v >= kVersionChannelDelays) {
        // Read into a temporary, so a stream that ends midway leaves the present delays whole.
        std::array<FLOAT, kChannelDelays> delays{};
        reader.Get(&delays);
        if (reader.Good())
            m_fFiltChanDelayMs = delays;
    }
    if (v >= kVersionFWTarget)
        reader.Get(&m_fFWTarget);
    return done();
}

// Turns the stored ID back into a link. An ID that FindID does not resolve is no error: the link
// stays as it was and loading goes on. A missing parent or a measurement collection that cannot be
// had does fail the load.
HRESULT CCorrection::ResolveMeasurement(BSTR id)
{
    com::ComPtr<ISpkrEQConfig> config;
    HRESULT hr = CorrectionAncestors(Identity(), &config, nullptr);
    if (FAILED(hr))
        return hr;
    com::ComPtr<IMeasurements> measurements;
    hr = config->get_Measurements(measurements.Put());
    if (FAILED(hr)) {
        PropagateErrorInfo();
        return hr;
    }
    com::ComVariant found;
    // An empty ID names nothing.
    com::ComBstr text(id ? com::BstrView(id) : std::u16string_view());
    if (measurements->FindID(text, 0, &found) != S_OK || V_VT(&found) != VT_DISPATCH ||
        !V_DISPATCH(&found))
        return S_OK;
    com::ComPtr<IDispatch> measurement;
    hr = V_DISPATCH(&found)->QueryInterface(IID_IMeasurement, measurement.PutVoid());
    if (FAILED(hr)) {
        PropagateErrorInfo();
        return hr;
    }
    m_pMeasurement = measurement;
    return S_OK;
}

// Either output may be null. Without a speaker the walk stops after 2 steps, so a configuration
// detached from its speaker still serves; with one it takes all 4. The configuration is then
// reached[1] and the speaker reached[3].
HRESULT CorrectionAncestors(IDispatch* correction, com::ComPtr<ISpkrEQConfig>* config,
                            com::ComPtr<ISpeakerEQ>* speaker)
{
    // correction -> Corrections -> speaker configuration -> SpkrEQConfigs -> speaker
    com::ComPtr<IDispatch> level(correction);
    com::ComPtr<IDispatch> reached[4];
    const int levels = speaker ? 4 : 2;
    for (int i = 0; i < levels; ++i) {
        // Each step needs a node and a parent, and the first gap ends the walk with the orphaned
        // error before either output is set.
        CObjectBase* base = ObjectBaseOf(level.Get());
        if (!base || !base->m_node || !base->GetParentObject())
            return CObjectBase::ReportOrphaned();
        reached[i] = base->GetParentUnknown();
        level = reached[i];
    }
    if (config) {
        *config = com::QueryAs<ISpkrEQConfig>(reached[1].Get());
        if (!*config)
            return CObjectBase::ReportOrphaned();
    }
    if (speaker) {
        *speaker = com::QueryAs<ISpeakerEQ>(reached[3].Get());
        if (!*speaker)
            return CObjectBase::ReportOrphaned();
    }
    return S_OK;
}
