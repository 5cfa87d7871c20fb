/*
 * Implements one speaker output of an amplifier configuration: plain settings, filter tables of
 * six sections, two data arrays, and links to a speaker and, where set, to a correction of a
 * speaker. The property accessors run inside Locked, and the setters announce a change through
 * PutProperty or SetModified. Save writes links as object ids, and Load hands those ids to
 * ResolveLinks, which searches the project for them again. Name strings are kept beside the links,
 * so a name can still be shown when its object is not linked. Load and Save must keep the same
 * field order, with later fields read only from a high enough version.
 */
#include "pelmo/classes/BoxCfgSpkr.h"

#include "BoxCfgHelpers.h"

#include "pelmo/ArrayValues.h"
#include "pelmo/BoxOutputChannel.h"
#include "pelmo/ClassMap.h"
#include "pelmo/ErrorReport.h"
#include "pelmo/PropertyAccess.h"
#include "pelmo/RootBase.h"
#include "pelmo/StreamAdapters.h"
#include "pelmo/StreamString.h"
#include "pelmo/Timestamp.h"
#include "pelmo/classes/RootInterfaces.h"

#include <string>

namespace {

// The output names take consecutive ids, so an offset of 0 to 3 from the first id selects Left,
// Left Sub, Right Sub or Right. Reordering the rows changes which text an offset gives.
const PelmoStringRegistration kStrings({
    {IDS_BOXCFGSPKRS_NAME, u"SPEAKER FILTERS"},
    {IDS_BOXCFGSPKR_FIRST_NAME, u"Left"},
    {IDS_BOXCFGSPKR_FIRST_NAME + 1, u"Left Sub"},
    {IDS_BOXCFGSPKR_FIRST_NAME + 2, u"Right Sub"},
    {IDS_BOXCFGSPKR_FIRST_NAME + 3, u"Right"},
});

using boxcfg::ParentOf;
using boxcfg::ReadTable;
using boxcfg::ReadText;
using boxcfg::WriteTable;

// Callers count sections from 1 while the tables count from 0: section 1 is element 0 and section
// 6 is element 5. SHORT is signed, so the lower bound also turns away negative indexes.
bool ValidSection(SHORT index)
{
    return index >= 1 && index <= 6;
}

// A correction's speaker configuration and speaker, found by walking up its owners.
HRESULT CorrectionOwners(ICorrection* correction, com::ComPtr<IUnknown>* config,
                         com::ComPtr<ISpeakerEQ>* speaker)
{
    // The walk has four steps: correction, its collection, the configuration, the collection of
    // configurations, the speaker. Each step needs the object found by the one before, so the
    // first failure skips the rest. `config` is filled halfway and can be set even when the call
    // fails; use the results only on success.
    com::ComPtr<IUnknown> corrections;
    com::ComPtr<IUnknown> configs;
    com::ComPtr<IUnknown> owner;
    HRESULT hr = ParentOf(correction, IID__Collection, &corrections);
    if (SUCCEEDED(hr))
        hr = ParentOf(corrections.Get(), IID__Collectable, config);
    if (SUCCEEDED(hr))
        hr = ParentOf(config->Get(), IID__Collection, &configs);
    if (SUCCEEDED(hr))
        hr = ParentOf(configs.Get(), IID_ISpeakerEQ, &owner);
    if (FAILED(hr))
        return hr;
    *speaker = com::QueryAs<ISpeakerEQ>(owner.Get());
    // An owner that does not answer as ISpeakerEQ is reported like a missing one, so S_OK
    // guarantees a speaker.
    return *speaker ? S_OK : CObjectBase::ReportOrphaned();
}

// `member` selects which text getter of _Collectable is called, which lets one helper serve
// get_Name, get_FQName and get_ID. The object is first queried for _Collectable, so any COM object
// can be passed in.
HRESULT TextOf(IUnknown* object, HRESULT (_Collectable::*member)(BSTR*), com::ComBstr* text)
{
    auto item = com::QueryAs<_Collectable>(object);
    if (!item)
        return E_NOINTERFACE;
    return (item.Get()->*member)(text->Put());
}

// The direct item of `collection` with the object id `id` as I; empty when there is none.
template <class I> com::ComPtr<I> FindById(_Collection* collection, BSTR id)
{
    com::ComVariant item;
    // FindID has to return exactly S_OK: a success code such as S_FALSE counts as not found. The
    // type test comes before V_DISPATCH is read, since that union member is meaningful only for
    // VT_DISPATCH.
    if (!collection || collection->FindID(id, 0, &item) != S_OK || V_VT(&item) != VT_DISPATCH)
        return {};
    return com::QueryAs<I>(V_DISPATCH(&item));
}

HRESULT ReadArray(IStream* stream, SafeArrayPtr* array)
{
    // The raw pointer is handed to its owner before the result is looked at, so an array left
    // behind by a failed read is still released. Whatever `array` held before is replaced in both
    // cases.
    SAFEARRAY* read = nullptr;
    const HRESULT hr = ReadSafeArray(stream, &read);
    array->reset(read);
    return hr;
}

} // namespace

LONG ConfigChannelCount(LONG configId) noexcept
{
    // The base's layout index is the number of ways of an amplifier configuration.
    return BoxModeLayoutIndex(configId);
}

HRESULT CBoxCfgSpkr::FinalConstruct()
{
    m_dtTimestamp = CurrentLocalDate();
    return S_OK;
}

HRESULT CBoxCfgSpkr::InitNew(BOOL)
{
    return Locked([&] {
        // Only the flag is cleared here; the settings keep the values they already have.
        m_dwClassFlags &= ~kClassFlagNeedsInitNew;
        return S_OK;
    });
}

namespace {

// Most values ignore an equal one; the gain, the tweaks, inversions, methods and Qs store it
// again and raise the change.
constexpr pelmo::PutRule kPutCompared{pelmo::OrphanTest::None, pelmo::OnEqual::ReturnOk};
constexpr pelmo::PutRule kPutAlways{pelmo::OrphanTest::None, pelmo::OnEqual::Store};

// Most section getters test the pointer first; two test the index first.
template <class V>
HRESULT GetSection(const std::array<V, 6>& table, SHORT index, V* out, bool indexFirst = false)
{
    // The order of the tests decides the error when both arguments are bad: index 0 with a null
    // pointer gives E_INVALIDARG if `indexFirst` is set and E_POINTER if not.
    if (indexFirst && !ValidSection(index))
        return E_INVALIDARG;
    if (!out)
        return E_POINTER;
    // Needed for the pointer-first getters; after an index-first test it simply passes again.
    if (!ValidSection(index))
        return E_INVALIDARG;
    *out = table[static_cast<std::size_t>(index - 1)];
    return S_OK;
}

} // namespace

// Generates the getter and setter of a single value. `field` is pasted in as a member of
// m_settings, and `putKind` decides whether an equal value is ignored or stored again.
#define BOXCFGSPKR_PLAIN(Name, Type, field, putKind)                                               \
    HRESULT CBoxCfgSpkr::get_##Name(Type* pVal)                                                    \
    {                                                                                              \
        return Locked([&] { return pelmo::GetProperty(*this, m_settings.field, pVal); });          \
    }                                                                                              \
    HRESULT CBoxCfgSpkr::put_##Name(Type newVal)                                                   \
    {                                                                                              \
        return Locked(                                                                             \
            [&] { return pelmo::PutProperty(*this, m_settings.field, newVal, putKind); });         \
    }

// Generates the pair for a six-element table. The setter checks the index before it forms the
// element reference, so a bad index neither touches memory outside the table nor raises a change.
// Section 3, for example, reads and writes element 2.
#define BOXCFGSPKR_SECTION(Name, Type, field, putKind, indexFirst)                                 \
    HRESULT CBoxCfgSpkr::get_##Name(SHORT nIndex, Type* pVal)                                      \
    {                                                                                              \
        return Locked([&] { return GetSection(m_settings.field, nIndex, pVal, indexFirst); });     \
    }                                                                                              \
    HRESULT CBoxCfgSpkr::put_##Name(SHORT nIndex, Type newVal)                                     \
    {                                                                                              \
        return Locked([&] {                                                                        \
            if (!ValidSection(nIndex))                                                             \
                return E_INVALIDARG;                                                               \
            return pelmo::PutProperty(                                                             \
                *this, m_settings.field[static_cast<std::size_t>(nIndex - 1)], newVal, putKind);   \
        });                                                                                        \
    }

// The rows give a setting its accessors only. Load and Save name the fields themselves, so a
// setting added here is not stored until both of them handle it, behind a new version number.
BOXCFGSPKR_PLAIN(DelayMs, FLOAT, delayMs, kPutCompared)
BOXCFGSPKR_PLAIN(Mode, LONG, mode, kPutCompared)
BOXCFGSPKR_PLAIN(LastCalcedDelay, FLOAT, lastCalcedDelay, kPutCompared)
BOXCFGSPKR_PLAIN(GaindB, FLOAT, gaindB, kPutAlways)
BOXCFGSPKR_SECTION(FilterMode, LONG, filterMode, kPutCompared, false)
BOXCFGSPKR_SECTION(FilterFrequencyHi, FLOAT, filterFrequencyHi, kPutCompared, false)
BOXCFGSPKR_SECTION(FilterSlopeHi, FLOAT, filterSlopeHi, kPutCompared, true)
BOXCFGSPKR_SECTION(FilterFrequencyLo, FLOAT, filterFrequencyLo, kPutCompared, true)
BOXCFGSPKR_SECTION(FilterSlopeLo, FLOAT, filterSlopeLo, kPutCompared, false)
BOXCFGSPKR_SECTION(FilterEnable, LONG, filterEnable, kPutCompared, false)
BOXCFGSPKR_SECTION(FilterTweak, LONG, filterTweak, kPutAlways, false)
BOXCFGSPKR_SECTION(FilterInvert, LONG, filterInvert, kPutAlways, false)
BOXCFGSPKR_SECTION(FilterMethodHi, LONG, filterMethodHi, kPutAlways, false)
BOXCFGSPKR_SECTION(FilterMethodLo, LONG, filterMethodLo, kPutAlways, false)
BOXCFGSPKR_SECTION(FilterQHi, FLOAT, filterQHi, kPutAlways, false)
BOXCFGSPKR_SECTION(FilterQLo, FLOAT, filterQLo, kPutAlways, false)

#undef BOXCFGSPKR_PLAIN
#undef BOXCFGSPKR_SECTION

HRESULT CBoxCfgSpkr::get_ConfigID(LONG* pVal)
{
    return Locked([&] { return pelmo::GetProperty(*this, m_settings.configId, pVal); });
}

HRESULT CBoxCfgSpkr::put_ConfigID(LONG newVal)
{
    // A new amplifier configuration invalidates what the output was set up to play.
    return Locked([&] {
        // There is no comparison with the old id: putting the same value again also drops both
        // links, zeroes the six filter enables and the delay, and disables the mode. Frequencies,
        // slopes, gain, data arrays and the stored names stay as they are.
        m_pCorrection = nullptr;
        m_pSpeaker = nullptr;
        m_settings.filterEnable.fill(0);
        m_settings.mode = PQ_FM_DISABLE;
        m_settings.delayMs = 0.0f;
        m_settings.configId = newVal;
        return SetModified(PQ_EV_DEFAULT, true, false);
    });
}

HRESULT CBoxCfgSpkr::get_Speaker(ISpeakerEQ** pVal)
{
    return Locked([&] { return m_pSpeaker.CopyTo(pVal); });
}

HRESULT CBoxCfgSpkr::put_Speaker(ISpeakerEQ* newVal)
{
    return Locked([&] {
        // Compares pointers, so putting the speaker that is already linked raises no change and
        // does not read its name again.
        if (newVal == m_pSpeaker.Get())
            return S_OK;
        m_pSpeaker = newVal;
        // A null speaker removes the link but leaves the last known name in place, which
        // get_SpeakerName then goes on returning.
        if (m_pSpeaker) {
            com::ComBstr name;
            const HRESULT hr = TextOf(m_pSpeaker.Get(), &_Collectable::get_FQName, &name);
            if (FAILED(hr))
                return hr;
            m_sSpeakerName = name;
        }
        return SetModified(PQ_EV_DEFAULT, true, false);
    });
}

HRESULT CBoxCfgSpkr::get_Correction(ICorrection** pVal)
{
    return Locked([&] { return m_pCorrection.CopyTo(pVal); });
}

HRESULT CBoxCfgSpkr::put_Correction(ICorrection* newVal)
{
    return Locked([&] {
        // The correction already linked is accepted without walking its owners again and without
        // raising a change.
        if (newVal == m_pCorrection.Get())
            return S_OK;
        m_pCorrection = newVal;
        if (m_pCorrection) {
            // The output plays the correction's own speaker.
            com::ComPtr<IUnknown> config;
            com::ComPtr<ISpeakerEQ> speaker;
            // `config` is filled only because the walk passes through it; the speaker is the
            // result used here. A correction that has lost its owners makes the call fail.
            HRESULT hr = CorrectionOwners(m_pCorrection.Get(), &config, &speaker);
            if (FAILED(hr))
                return hr;
            // Replaces any speaker set earlier through put_Speaker, so the two links agree after
            // this call.
            m_pSpeaker = speaker;
            com::ComBstr speakerName;
            com::ComBstr correctionName;
            // Both names are read into locals and stored only once both reads have worked, so a
            // failure cannot leave one new name beside one old name.
            hr = TextOf(speaker.Get(), &_Collectable::get_FQName, &speakerName);
            if (SUCCEEDED(hr))
                hr = TextOf(m_pCorrection.Get(), &_Collectable::get_Name, &correctionName);
            if (FAILED(hr))
                return hr;
            m_sSpeakerName = speakerName;
            m_sCorrectionName = correctionName;
        }
        return SetModified(PQ_EV_DEFAULT, true, false);
    });
}

HRESULT CBoxCfgSpkr::get_CorrectionName(BSTR* pVal)
{
    return Locked([&] {
        if (!pVal)
            return E_POINTER;
        // A linked correction is asked for its name on every read, so a rename shows up at once.
        // The stored text is returned only when there is no link.
        if (m_pCorrection) {
            com::ComBstr name;
            const HRESULT hr = TextOf(m_pCorrection.Get(), &_Collectable::get_Name, &name);
            if (FAILED(hr))
                return hr;
            m_sCorrectionName = name;
        }
        *pVal = com::AllocBstr(m_sCorrectionName.View());
        return *pVal ? S_OK : E_OUTOFMEMORY;
    });
}

HRESULT CBoxCfgSpkr::put_CorrectionName(BSTR newVal)
{
    return Locked([&] {
        // Changes the text and not the link. While a correction is linked, the next
        // get_CorrectionName overwrites this text with the correction's own name.
        m_sCorrectionName = com::ComBstr(newVal);
        return SetModified(PQ_EV_DEFAULT, true, false);
    });
}

HRESULT CBoxCfgSpkr::get_SpeakerName(BSTR* pVal)
{
    return Locked([&] {
        if (!pVal)
            return E_POINTER;
        // Unlike the correction name, the speaker's name is fetched only while the stored text is
        // empty. A name once stored is returned as it is, even if the speaker has been renamed
        // since.
        if (m_sSpeakerName.Length() == 0 && m_pSpeaker) {
            com::ComBstr name;
            const HRESULT hr = TextOf(m_pSpeaker.Get(), &_Collectable::get_FQName, &name);
            if (FAILED(hr))
                return hr;
            m_sSpeakerName = name;
        }
        *pVal = com::AllocBstr(m_sSpeakerName.View());
        return *pVal ? S_OK : E_OUTOFMEMORY;
    });
}

HRESULT CBoxCfgSpkr::put_SpeakerName(BSTR newVal)
{
    return Locked([&] {
        // Putting an empty text makes the next get_SpeakerName fetch the name from the linked
        // speaker again.
        m_sSpeakerName = com::ComBstr(newVal);
        return SetModified(PQ_EV_DEFAULT, true, false);
    });
}

HRESULT CBoxCfgSpkr::GetArray(const SafeArrayPtr& array, VARIANT* out)
{
    if (!out)
        return E_POINTER;
    // The root decides, through m_nArrayType, in which form arrays are handed out, so reading data
    // needs an object that is attached to a root. PutArray has no such need.
    CRootBase* root = GetRootObject();
    if (!root)
        return ReportOrphaned();
    return ArrayToVariant(out, array.get(), root->m_nArrayType);
}

HRESULT CBoxCfgSpkr::PutArray(SafeArrayPtr& array, const VARIANT& value)
{
    // VT_ARRAY is a flag combined with the element type, hence the bit test. A value without it,
    // such as an empty variant, clears the stored array and still raises the data change.
    if (V_VT(&value) & VT_ARRAY) {
        // VariantToArray may replace the pointer it is given, so ownership is released first and
        // whatever comes back is taken over again, on failure too. Keeping the old owner during
        // the call could free the same array twice.
        SAFEARRAY* stored = array.release();
        const HRESULT hr = VariantToArray(&value, &stored, -1);
        array.reset(stored);
        if (FAILED(hr))
            return hr;
    } else {
        array.reset();
    }
    return SetModified(PQ_EV_DATA_CHANGE, true, false);
}

HRESULT CBoxCfgSpkr::get_Data(VARIANT* pVal)
{
    return Locked([&] { return GetArray(m_pData, pVal); });
}

HRESULT CBoxCfgSpkr::put_Data(VARIANT newVal)
{
    return Locked([&] { return PutArray(m_pData, newVal); });
}

HRESULT CBoxCfgSpkr::get_Data2(VARIANT* pVal)
{
    return Locked([&] { return GetArray(m_pData2, pVal); });
}

HRESULT CBoxCfgSpkr::put_Data2(VARIANT newVal)
{
    return Locked([&] { return PutArray(m_pData2, newVal); });
}

HRESULT CBoxCfgSpkr::FQName(BSTR* text)
{
    if (!text)
        return E_POINTER;
    *text = nullptr;
    // The parent is the collection and the parent of that is the bank, whose full name becomes the
    // prefix. A bank named "A/B" with an output named "Left" gives "A/B/Left".
    com::ComPtr<IUnknown> spkrs;
    com::ComPtr<IUnknown> bank;
    HRESULT hr = ParentOf(Identity(), IID__Collection, &spkrs);
    if (SUCCEEDED(hr))
        hr = ParentOf(spkrs.Get(), IID__Collectable, &bank);
    if (FAILED(hr))
        return hr;
    com::ComBstr bankName;
    hr = TextOf(bank.Get(), &_Collectable::get_FQName, &bankName);
    if (FAILED(hr))
        return hr;
    std::u16string name(bankName.View());
    name += u'/';
    // An output without a name of its own gives a text that ends in the slash.
    if (const auto own = ItemName())
        name += *own;
    *text = com::AllocBstr(name);
    return *text ? S_OK : E_OUTOFMEMORY;
}

HRESULT CBoxCfgSpkr::GetDependentLink(LONG position, VARIANT* out)
{
    if (!out)
        return E_POINTER;
    VariantInit(out);
    // Position 0 is the correction and position 1 the speaker. Another position or an unset link
    // gives S_FALSE with an empty variant, so S_FALSE at 0 does not mean that 1 is empty as well.
    IUnknown* linked = position == 0   ? static_cast<IUnknown*>(m_pCorrection.Get())
                       : position == 1 ? static_cast<IUnknown*>(m_pSpeaker.Get())
                                       : nullptr;
    if (!linked)
        return S_FALSE;
    IDispatch* dispatch = nullptr;
    const HRESULT hr = linked->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch));
    if (FAILED(hr))
        return hr;
    // The reference obtained from QueryInterface passes to the variant, and the caller releases it
    // by clearing the variant. The type is set only after success, so a failure leaves the variant
    // empty.
    V_VT(out) = VT_DISPATCH;
    V_DISPATCH(out) = dispatch;
    return hr;
}

HRESULT CBoxCfgSpkr::InterfaceSupportsErrorInfo(REFIID riid)
{
    return IsEqualIID(riid, IBoxCfgSpkr::iid) || IsEqualIID(riid, IID__Collectable) ? S_OK
                                                                                    : S_FALSE;
}

void CBoxCfgSpkr::ResolveLinks(StoredLink kind, BSTR speakerId, BSTR configId, BSTR correctionId)
{
    // Old links go first, so an id that is no longer found ends as no link and not as a link to
    // the previous object.
    m_pCorrection = nullptr;
    m_pSpeaker = nullptr;
    if (kind == StoredLink::None || !GetRootObject())
        return;
    const auto project = com::QueryAs<IProject>(GetRootUnknown().Get());
    com::ComPtr<ISpeakerEQs> speakers;
    if (!project || FAILED(project->get_SpeakerEQs(speakers.Put())))
        return;
    // Ids are looked up from the top down: the speaker in the project, the configuration in that
    // speaker, the correction in that configuration. Each id is searched for only inside the
    // object found before it.
    m_pSpeaker = FindById<ISpeakerEQ>(speakers.Get(), speakerId);
    if (kind == StoredLink::Speaker || !m_pSpeaker)
        return;
    // From here on a failed lookup leaves the speaker linked and just the correction empty.
    // Nothing is reported, since this method has no result.
    com::ComPtr<ISpkrEQConfigs> configs;
    if (FAILED(m_pSpeaker->get_SpkrEQConfigs(configs.Put())))
        return;
    const auto config = FindById<ISpkrEQConfig>(configs.Get(), configId);
    com::ComPtr<ICorrections> corrections;
    if (config && SUCCEEDED(config->get_Corrections(corrections.Put())))
        m_pCorrection = FindById<ICorrection>(corrections.Get(), correctionId);
}

HRESULT CBoxCfgSpkr::Load(IStream* stream, DWORD version, BOOL)
{
    // Only the low 16 bits count as the version: 0x00030005 is read as version 5.
    const DWORD v = version & 0xFFFF;
    CStreamReader reader(stream);
    // Read into a copy: a damaged stream leaves the output as it was.
    Settings s = m_settings;
    reader.Get(&s.mode);
    reader.Get(&s.delayMs);
    reader.Get(&s.configId);
    ReadTable(reader, &s.filterEnable);
    ReadTable(reader, &s.filterFrequencyHi);
    ReadTable(reader, &s.filterFrequencyLo);
    ReadTable(reader, &s.filterSlopeHi);
    ReadTable(reader, &s.filterSlopeLo);
    ReadTable(reader, &s.filterMode);

    // Version 1: the correction (speaker, configuration, correction ids) or else the speaker.
    StoredLink kind = StoredLink::None;
    com::ComBstr speakerId, configId, correctionId;
    if (v >= 1) {
        WORD marker = 0;
        reader.Get(&marker);
        // The link takes one of three forms: a nonzero marker with three ids, a zero marker then a
        // nonzero one with the speaker id, or two zero markers for no link.
        if (reader.Good() && marker != 0) {
            kind = StoredLink::Correction;
            reader.Own([&] { return ReadText(reader, &speakerId); });
            reader.Own([&] { return ReadText(reader, &configId); });
            reader.Own([&] { return ReadText(reader, &correctionId); });
        } else {
            reader.Get(&marker);
            if (reader.Good() && marker != 0) {
                kind = StoredLink::Speaker;
                reader.Own([&] { return ReadText(reader, &speakerId); });
            }
        }
    }

    // Arrays and names are also read into locals and stored only at the end. The names start from
    // the current ones, so a stream older than version 5 leaves them unchanged.
    SafeArrayPtr data, data2;
    com::ComBstr correctionName = m_sCorrectionName;
    com::ComBstr speakerName = m_sSpeakerName;
    if (v >= 2) {
        reader.Then([&] { return ReadArray(stream, &data); });
        reader.Then([&] { return ReadArray(stream, &data2); });
    }
    // Each block adds the fields of one version in the order Save writes them. A version 4 stream
    // supplies inversions, tweaks and methods, while names, last calculated delay, Qs and gain
    // keep their present values. New fields belong at the end, under a higher number.
    if (v >= 3) {
        ReadTable(reader, &s.filterInvert);
        ReadTable(reader, &s.filterTweak);
    }
    if (v >= 4) {
        ReadTable(reader, &s.filterMethodHi);
        ReadTable(reader, &s.filterMethodLo);
    }
    if (v >= 5) {
        reader.Own([&] { return ReadText(reader, &correctionName); });
        reader.Own([&] { return ReadText(reader, &speakerName); });
    }
    if (v >= 6)
        reader.Get(&s.lastCalcedDelay);
    if (v >= 7) {
        ReadTable(reader, &s.filterQHi);
        ReadTable(reader, &s.filterQLo);
    }
    if (v >= 8)
        reader.Get(&s.gaindB);
    // One test covers all the reads above, and it has to come before the first member is changed.
    if (!reader.Good())
        return reader.Status();

    m_settings = s;
    // Without this test a stream of version 0 or 1 would replace the present arrays with the empty
    // locals.
    if (v >= 2) {
        m_pData = std::move(data);
        m_pData2 = std::move(data2);
    }
    m_sCorrectionName = correctionName;
    m_sSpeakerName = speakerName;
    // An object that cannot be found again does not fail the load. A version 0 stream carries no
    // link information, so the existing links stay.
    if (v >= 1)
        ResolveLinks(kind, speakerId, configId, correctionId);
    return S_OK;
}

HRESULT CBoxCfgSpkr::Save(IStream* stream)
{
    // Writes the full layout that Load expects from version 8 on; there is no way to ask for an
    // older one.
    CStreamWriter writer(stream);
    const Settings& s = m_settings;
    writer.Put(s.mode);
    writer.Put(s.delayMs);
    writer.Put(s.configId);
    WriteTable(writer, s.filterEnable);
    WriteTable(writer, s.filterFrequencyHi);
    WriteTable(writer, s.filterFrequencyLo);
    WriteTable(writer, s.filterSlopeHi);
    WriteTable(writer, s.filterSlopeLo);
    WriteTable(writer, s.filterMode);
    if (!writer.Good())
        return writer.Status();

    // A correction whose owners are gone was removed from the project: it cannot be found
    // again, so the output is written as not linked to it rather than failing every save.
    com::ComPtr<IUnknown> config;
    com::ComPtr<ISpeakerEQ> owner;
    const bool correctionReachable =
        m_pCorrection && SUCCEEDED(CorrectionOwners(m_pCorrection.Get(), &config, &owner));
    if (correctionReachable) {
        com::ComBstr speakerId, configId, correctionId;
        writer.Then([&] { return TextOf(owner.Get(), &_Collectable::get_ID, &speakerId); });
        writer.Then([&] { return TextOf(config.Get(), &_Collectable::get_ID, &configId); });
        writer.Then(
            [&] { return TextOf(m_pCorrection.Get(), &_Collectable::get_ID, &correctionId); });
        // This marker sends Load to its three-id branch. The ids must follow as speaker,
        // configuration, correction, because Load assigns them by position.
        writer.Put<WORD>(1);
        writer.Own([&] { return WriteStreamString(writer, speakerId); });
        writer.Own([&] { return WriteStreamString(writer, configId); });
        writer.Own([&] { return WriteStreamString(writer, correctionId); });
    } else {
        // The first zero says that no correction follows, and a second marker then tells whether a
        // speaker does. An unreachable correction also ends up here, so a speaker link can still
        // be saved without it.
        writer.Put<WORD>(0);
        if (m_pSpeaker) {
            com::ComBstr speakerId;
            writer.Then(
                [&] { return TextOf(m_pSpeaker.Get(), &_Collectable::get_ID, &speakerId); });
            writer.Put<WORD>(1);
            writer.Own([&] { return WriteStreamString(writer, speakerId); });
        } else {
            writer.Put<WORD>(0);
        }
    }
    writer.Then([&] { return WriteSafeArray(stream, m_pData.get()); });
    writer.Then([&] { return WriteSafeArray(stream, m_pData2.get()); });
    WriteTable(writer, s.filterInvert);
    WriteTable(writer, s.filterTweak);
    WriteTable(writer, s.filterMethodHi);
    WriteTable(writer, s.filterMethodLo);
    if (!writer.Good())
        return writer.Status();

    // The names are filled in from the linked objects the first time they are saved.
    if (m_sCorrectionName.Length() == 0 && m_pCorrection) {
        // The fetched name is kept in the member as well as written, but this raises no change. A
        // name that is already present is written as it stands.
        com::ComBstr name;
        if (HRESULT hr = TextOf(m_pCorrection.Get(), &_Collectable::get_Name, &name); FAILED(hr))
            return hr;
        m_sCorrectionName = name;
    }
    if (HRESULT hr = WriteStreamString(writer, m_sCorrectionName); FAILED(hr))
        return hr;
    if (m_sSpeakerName.Length() == 0 && m_pSpeaker) {
        com::ComBstr name;
        if (HRESULT hr = TextOf(m_pSpeaker.Get(), &_Collectable::get_FQName, &name); FAILED(hr))
            return hr;
        m_sSpeakerName = name;
    }
    writer.Own([&] { return WriteStreamString(writer, m_sSpeakerName); });
    // The tail follows the version steps of Load: last calculated delay for 6, the two Q tables
    // for 7, gain for 8.
    writer.Put(s.lastCalcedDelay);
    WriteTable(writer, s.filterQHi);
    WriteTable(writer, s.filterQLo);
    writer.Put(s.gaindB);
    return writer.Status();
}

namespace {

// These static objects register the output and its collection while the module initialises. The
// keys are derived from the interface ids.
const ClassRegistration kSpkrRegistration(ToObjectId(IID_IBoxCfgSpkr),
                                          ClassRecordOf<CBoxCfgSpkr>("CBoxCfgSpkr"));
const ClassRegistration kSpkrsRegistration(ToObjectId(IID_IBoxCfgSpkrs),
                                           ClassRecordOf<CBoxCfgSpkrs>("CBoxCfgSpkrs"));

} // namespace
