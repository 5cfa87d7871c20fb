#include "pelmo/classes/BoxCfgBank.h"

#include "BoxCfgHelpers.h"

#include "pelmo/ArrayValues.h"
#include "pelmo/BoxOutputChannel.h"
#include "pelmo/ChildReference.h"
#include "pelmo/ClassMap.h"
#include "pelmo/PropertyAccess.h"
#include "pelmo/RootBase.h"
#include "pelmo/StreamAdapters.h"
#include "pelmo/Timestamp.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

const PelmoStringRegistration kStrings({{IDS_BOXCFGBANKS_NAME, u"Kwt PROFILES"}});

// A profile shares the device's output channels among this many outputs.
constexpr LONG kProfileOutputs = 4;
constexpr ULONG kDeviceChannels = 6;

// The array element type of the root's SafeArrayType (its values are VARIANT types).
VARTYPE ElementTypeOf(LONG arrayType)
{
    switch (arrayType) {
    case PQ_R8:
    case PQ_VT:
    case PQ_UI1:
        return static_cast<VARTYPE>(arrayType);
    default:
        return VT_R4;
    }
}

ULONG SizeOfElement(VARTYPE vt)
{
    switch (vt) {
    case VT_UI1:
        return 1;
    case VT_I2:
        return 2;
    case VT_I4:
    case VT_R4:
        return 4;
    case VT_R8:
        return 8;
    case VT_VARIANT:
        return sizeof(VARIANT);
    default:
        return 0;
    }
}

// The elements of an array of one or two dimensions by linear index, first dimension fastest,
// read and written as numbers whatever the element type; an index past the end is refused.
class ArrayElements
{
public:
    ArrayElements() = default;
    ArrayElements(const ArrayElements&) = delete;
    ArrayElements& operator=(const ArrayElements&) = delete;
    ~ArrayElements()
    {
        if (m_pData)
            SafeArrayUnaccessData(m_pArray);
    }

    HRESULT Open(SAFEARRAY* array)
    {
        m_pArray = array;
        if (!array || SafeArrayGetVartype(array, &m_vt) != S_OK)
            return E_FAIL;
        m_nSize = SizeOfElement(m_vt);
        if (m_nSize == 0 || m_nSize != SafeArrayGetElemsize(array))
            return E_FAIL;
        const UINT dims = SafeArrayGetDim(array);
        if (dims < 1 || dims > 2)
            return E_FAIL;
        m_nTotal = 1;
        for (UINT d = 1; d <= dims; ++d)
            m_nTotal *= Count(array, d);
        if (m_nTotal == 0)
            return S_OK;
        void* data = nullptr;
        if (FAILED(SafeArrayAccessData(array, &data)))
            return E_FAIL;
        m_pData = static_cast<BYTE*>(data);
        return S_OK;
    }

    // Elements of a dimension (1-based), 0 when the bounds cannot be read.
    static ULONGLONG Count(SAFEARRAY* array, UINT dim)
    {
        LONG lower = 0, upper = -1;
        if (FAILED(SafeArrayGetLBound(array, dim, &lower)) ||
            FAILED(SafeArrayGetUBound(array, dim, &upper)) || upper < lower)
            return 0;
        return static_cast<ULONGLONG>(static_cast<LONGLONG>(upper) - lower + 1);
    }

    ULONGLONG Total() const { return m_nTotal; }

    bool Read(ULONGLONG index, double* value) const
    {
        if (index >= m_nTotal)
            return false;
        const BYTE* at = m_pData + index * m_nSize;
        switch (m_vt) {
        case VT_VARIANT:
            return ReadVariant(*reinterpret_cast<const VARIANT*>(at), value);
        case VT_UI1:
            *value = *at;
            return true;
        case VT_I2:
            *value = Raw<SHORT>(at);
            return true;
        case VT_I4:
            *value = Raw<LONG>(at);
            return true;
        case VT_R4:
            *value = Raw<float>(at);
            return true;
        case VT_R8:
            *value = Raw<double>(at);
            return true;
        default:
            return false;
        }
    }

    bool Write(ULONGLONG index, double value)
    {
        if (index >= m_nTotal)
            return false;
        BYTE* at = m_pData + index * m_nSize;
        switch (m_vt) {
        case VT_VARIANT: {
            auto* element = reinterpret_cast<VARIANT*>(at);
            VariantClear(element);
            V_VT(element) = VT_R4;
            V_R4(element) = static_cast<float>(value);
            return true;
        }
        case VT_UI1:
            *at = ToByte(value);
            return true;
        case VT_R4:
            SetRaw(at, static_cast<float>(value));
            return true;
        case VT_R8:
            SetRaw(at, value);
            return true;
        default:
            return false;
        }
    }

private:
    template <class V> static V Raw(const BYTE* at)
    {
        V value;
        std::memcpy(&value, at, sizeof value);
        return value;
    }
    template <class V> static void SetRaw(BYTE* at, V value)
    {
        std::memcpy(at, &value, sizeof value);
    }
    static bool ReadVariant(const VARIANT& element, double* value)
    {
        switch (V_VT(&element)) {
        case VT_UI1:
            *value = V_UI1(&element);
            return true;
        case VT_I2:
            *value = V_I2(&element);
            return true;
        case VT_I4:
            *value = V_I4(&element);
            return true;
        case VT_R4:
            *value = V_R4(&element);
            return true;
        case VT_R8:
            *value = V_R8(&element);
            return true;
        default:
            return false;
        }
    }
    static BYTE ToByte(double value)
    {
        if (!(value > 0))
            return 0;
        return value >= 255 ? 255 : static_cast<BYTE>(std::lround(value));
    }

    SAFEARRAY* m_pArray = nullptr;
    VARTYPE m_vt = VT_EMPTY;
    ULONG m_nSize = 0;
    ULONGLONG m_nTotal = 0;
    BYTE* m_pData = nullptr;
};

// A zero-filled rows x columns array of `vt` with lower bounds 0; VARIANT elements hold a
// float 0, so that the array reads back as numbers everywhere.
SafeArrayPtr MakeZeroArray(VARTYPE vt, ULONGLONG rows, ULONGLONG columns)
{
    if (rows > 0x7FFFFFFF || columns > 0x7FFFFFFF)
        return nullptr;
    SAFEARRAYBOUND bounds[2] = {{static_cast<ULONG>(rows), 0}, {static_cast<ULONG>(columns), 0}};
    SafeArrayPtr array(SafeArrayCreate(vt, 2, bounds));
    if (array && vt == VT_VARIANT && rows * columns > 0) {
        ArrayElements elements;
        if (FAILED(elements.Open(array.get())))
            return nullptr;
        for (ULONGLONG i = 0; i < elements.Total(); ++i)
            elements.Write(i, 0.0);
    }
    return array;
}

// Copies `rows` elements from column `from` of `source` (columns of `sourceRows` elements) to
// column `to` of `target` (columns of `targetRows`); false when an element cannot be moved.
bool CopyColumn(const ArrayElements& source, ULONGLONG sourceRows, ULONGLONG from,
                ArrayElements& target, ULONGLONG targetRows, ULONGLONG to, ULONGLONG rows)
{
    for (ULONGLONG q = 0; q < rows; ++q) {
        double value = 0;
        if (!source.Read(from * sourceRows + q, &value) ||
            !target.Write(to * targetRows + q, value))
            return false;
    }
    return true;
}

SAFEARRAY* ArrayOf(const VARIANT& value)
{
    if (!(V_VT(&value) & VT_ARRAY))
        return nullptr;
    if (V_VT(&value) & VT_BYREF)
        return value.pparray ? *value.pparray : nullptr;
    return V_ARRAY(&value);
}

using boxcfg::ParentOf;

} // namespace

LONG BoxModeAmplifierConfig(LONG boxMode) noexcept
{
    switch (boxMode) {
    case PQ_BM_TRIAMP:
        return PQ_TRIAMP;
    case PQ_BM_BIAMPSTEREO:
    case PQ_BM_BIAMPMONO:
        return PQ_BIAMP;
    case PQ_BM_FULLRANGESTEREO:
    case PQ_BM_FULLRANGEMONO:
        return PQ_SINGLEAMP;
    default:
        return 0;
    }
}

HRESULT CBoxCfgBank::FinalConstruct()
{
    m_dtTimestamp = CurrentLocalDate();
    return S_OK;
}

HRESULT CBoxCfgBank::InitNew(BOOL isNew)
{
    return Locked([&] {
        m_dwClassFlags &= ~kClassFlagNeedsInitNew;
        if (!isNew)
            return S_OK;
        HRESULT hr = put_Config(PQ_BM_BIAMPSTEREO);
        if (SUCCEEDED(hr))
            hr = put_SampleRate(96000);
        return hr;
    });
}

HRESULT CBoxCfgBank::get_Config(LONG* pVal)
{
    return Locked([&] {
        if (!pVal)
            return E_INVALIDARG;
        *pVal = m_nConfig;
        return S_OK;
    });
}

HRESULT CBoxCfgBank::put_Config(LONG newVal)
{
    return Locked([&] {
        if (newVal == m_nConfig)
            return S_OK;
        m_nConfig = newVal;
        m_nDataValid = 0;
        // The outputs' own results do not decide the mode change.
        com::ComPtr<IBoxCfgSpkrs> spkrs;
        if (SUCCEEDED(get_Spkrs(spkrs.Put())) && spkrs) {
            auto assign = [&](LONG item, LONG configId) {
                com::ComPtr<IBoxCfgSpkr> output;
                if (SUCCEEDED(spkrs->get_Item(item, output.Put())) && output)
                    output->put_ConfigID(configId);
            };
            if (newVal != PQ_BM_TRIAMP) {
                assign(2, PQ_SUBWOOFER);
                assign(3, PQ_SUBWOOFER);
            }
            // A value that is no box mode has no amplifier configuration for the main outputs.
            if (const LONG amplifier = BoxModeAmplifierConfig(newVal)) {
                assign(1, amplifier);
                assign(kProfileOutputs, amplifier);
            }
        }
        return SetModified(PQ_EV_DEFAULT, true, false);
    });
}

HRESULT CBoxCfgBank::get_Spkrs(IBoxCfgSpkrs** pVal)
{
    return Locked([&] {
        bool created = false;
        const HRESULT hr = GetOwnedCollectionOf<CBoxCfgSpkrs>(m_nodeSpkrs, Identity(),
                                                              GetRootObject(), &created, pVal);
        if (FAILED(hr) || !*pVal)
            return hr;
        if (created)
            SetModified(PQ_EV_CREATE, true, false);
        // A profile always has its four outputs, unless they come with a copy.
        LONG count = 0;
        if (!m_bCopied && SUCCEEDED((*pVal)->get_Count(&count)) && count == 0) {
            for (UINT k = 0; k < static_cast<UINT>(kProfileOutputs); ++k) {
                const char16_t* text = LoadPelmoString(IDS_BOXCFGSPKR_FIRST_NAME + k);
                com::ComBstr name(text ? text : u"");
                com::ComPtr<IBoxCfgSpkr> added;
                (*pVal)->Add(name, added.Put());
            }
        }
        return hr;
    });
}

HRESULT CBoxCfgBank::get_DataValid(LONG* pVal)
{
    return Locked([&] {
        if (!pVal)
            return E_POINTER;
        *pVal = m_nDataValid;
        return S_OK;
    });
}

HRESULT CBoxCfgBank::put_DataValid(LONG newVal)
{
    return Locked([&] {
        if (newVal == m_nDataValid)
            return S_OK;
        m_nDataValid = newVal;
        return SetModified(PQ_EV_DEFAULT, true, false);
    });
}

HRESULT CBoxCfgBank::get_EqualiserData(VARIANT* pVal)
{
    return Locked([&] {
        CRootBase* root = GetRootObject();
        if (!root)
            return ReportOrphaned();
        return ArrayToVariant(pVal, m_pEqualiserData.get(), root->m_nArrayType);
    });
}

HRESULT CBoxCfgBank::put_EqualiserData(VARIANT newVal)
{
    return Locked([&] {
        SAFEARRAY* stored = m_pEqualiserData.release();
        const HRESULT hr = VariantToArray(&newVal, &stored, -1);
        m_pEqualiserData.reset(stored);
        if (FAILED(hr))
            return hr;
        return SetModified(PQ_EV_DATA_CHANGE, true, false);
    });
}

HRESULT CBoxCfgBank::get_FWTarget(FLOAT* pVal)
{
    return Locked(
        [&] { return pelmo::GetProperty(*this, m_fFWTarget, pVal, pelmo::OrphanTest::Root); });
}

HRESULT CBoxCfgBank::put_FWTarget(FLOAT newVal)
{
    return Locked(
        [&] { return pelmo::PutProperty(*this, m_fFWTarget, newVal, pelmo::kPutUnlessEqual); });
}

HRESULT CBoxCfgBank::get_SampleRate(LONG* pVal)
{
    return Locked(
        [&] { return pelmo::GetProperty(*this, m_nSampleRate, pVal, pelmo::OrphanTest::Root); });
}

HRESULT CBoxCfgBank::put_SampleRate(LONG newVal)
{
    return Locked(
        [&] { return pelmo::PutProperty(*this, m_nSampleRate, newVal, pelmo::kPutUnlessEqual); });
}

HRESULT CBoxCfgBank::get_Data(VARIANT* pVal)
{
    return Locked([&] { return GetFilterData(pVal, false); });
}

HRESULT CBoxCfgBank::put_Data(VARIANT newVal)
{
    return Locked([&] { return PutFilterData(newVal, false); });
}

HRESULT CBoxCfgBank::get_Data2(VARIANT* pVal)
{
    return Locked([&] { return GetFilterData(pVal, true); });
}

HRESULT CBoxCfgBank::put_Data2(VARIANT newVal)
{
    return Locked([&] { return PutFilterData(newVal, true); });
}

// Splits a rows x channels array into the outputs' rows x ways arrays by the box mode. A
// channel the array does not hold gives zeros; the values pass as numbers whatever the element
// types, so that nothing is read or written past either array.
HRESULT CBoxCfgBank::PutFilterData(const VARIANT& value, bool second)
{
    SAFEARRAY* source = ArrayOf(value);
    if (!source)
        return E_INVALIDARG;
    const UINT dims = SafeArrayGetDim(source);
    if (dims < 1 || dims > 2)
        return E_INVALIDARG;
    const ULONGLONG rows = ArrayElements::Count(source, 1);
    const ULONGLONG channels = dims == 2 ? ArrayElements::Count(source, 2) : 1;

    com::ComPtr<IBoxCfgSpkrs> spkrs;
    HRESULT hr = get_Spkrs(spkrs.Put());
    LONG count = 0;
    if (SUCCEEDED(hr))
        hr = spkrs->get_Count(&count);
    if (FAILED(hr))
        return hr;
    const LONG mode = m_nConfig;
    CRootBase* root = GetRootObject();
    if (!root)
        return ReportOrphaned();
    const VARTYPE vt = ElementTypeOf(root->m_nArrayType);

    ArrayElements from;
    bool failed = FAILED(from.Open(source));
    for (LONG i = 0; i < count && !failed; ++i) {
        com::ComPtr<IBoxCfgSpkr> output;
        LONG configId = 0;
        if (FAILED(spkrs->get_Item(i + 1, output.Put())) || !output ||
            FAILED(output->get_ConfigID(&configId))) {
            failed = true;
            break;
        }
        com::ComVariant part;
        if (MapBoxOutputChannel(mode, i, 0) >= 0) {
            const LONG ways = ConfigChannelCount(configId);
            SafeArrayPtr array = MakeZeroArray(vt, rows, static_cast<ULONGLONG>(ways));
            {
                ArrayElements to;
                failed = !array || FAILED(to.Open(array.get()));
                for (LONG j = 0; j < ways && !failed; ++j) {
                    const LONG channel = MapBoxOutputChannel(mode, i, j);
                    if (channel >= 0 && static_cast<ULONGLONG>(channel) < channels)
                        failed = !CopyColumn(from, rows, static_cast<ULONGLONG>(channel), to, rows,
                                             static_cast<ULONGLONG>(j), rows);
                }
            }
            if (failed)
                break;
            V_VT(&part) = static_cast<VARTYPE>(VT_ARRAY | vt);
            V_ARRAY(&part) = array.release();
        }
        failed = FAILED(second ? output->put_Data2(part) : output->put_Data(part));
    }
    if (failed) {
        // The outputs handled so far keep their new data; the profile says it is not whole.
        m_nDataValid = 0;
        SetModified(PQ_EV_DEFAULT, true, true);
        return E_FAIL;
    }
    m_nDataValid = 1;
    return SetModified(PQ_EV_DATA_CHANGE, true, false);
}

// Assembles the outputs' arrays into one rows x 6 array, a column per device channel; an
// output with fewer rows than the longest leaves zeros below its values.
HRESULT CBoxCfgBank::GetFilterData(VARIANT* out, bool second)
{
    if (!out)
        return E_POINTER;
    if (m_nDataValid == 0)
        return S_FALSE;
    com::ComPtr<IBoxCfgSpkrs> spkrs;
    HRESULT hr = get_Spkrs(spkrs.Put());
    LONG count = 0;
    if (SUCCEEDED(hr))
        hr = spkrs->get_Count(&count);
    if (FAILED(hr))
        return hr;
    const LONG mode = m_nConfig;
    CRootBase* root = GetRootObject();
    if (!root)
        return ReportOrphaned();
    const VARTYPE vt = ElementTypeOf(root->m_nArrayType);

    struct Part
    {
        com::ComVariant value;
        ULONGLONG rows = 0;
        ULONGLONG ways = 0;
    };
    std::vector<Part> parts(static_cast<std::size_t>(count));
    bool failed = false;
    ULONGLONG longest = 0;
    for (LONG i = 0; i < count && !failed; ++i) {
        Part& part = parts[static_cast<std::size_t>(i)];
        com::ComPtr<IBoxCfgSpkr> output;
        if (FAILED(spkrs->get_Item(i + 1, output.Put())) || !output ||
            FAILED(second ? output->get_Data2(&part.value) : output->get_Data(&part.value))) {
            failed = true;
            break;
        }
        SAFEARRAY* array = ArrayOf(part.value);
        if (!array || MapBoxOutputChannel(mode, i, 0) < 0)
            continue;
        const UINT dims = SafeArrayGetDim(array);
        if (dims == 2) {
            part.rows = ArrayElements::Count(array, 1);
            part.ways = ArrayElements::Count(array, 2);
        } else if (dims == 1) {
            const ULONGLONG n = ArrayElements::Count(array, 1);
            part.rows = second ? n : 1;
            part.ways = second ? 1 : n;
        }
        // In the second data a single row counts as one column.
        if (second && part.rows == 1)
            std::swap(part.rows, part.ways);
        longest = std::max(longest, part.rows);
    }
    if (failed)
        return E_FAIL;
    VariantInit(out);
    if (longest == 0)
        return S_OK;

    SafeArrayPtr result = MakeZeroArray(vt, longest, kDeviceChannels);
    if (!result)
        return E_FAIL;
    {
        ArrayElements to;
        if (FAILED(to.Open(result.get())))
            return E_FAIL;
        for (LONG i = 0; i < count; ++i) {
            const Part& part = parts[static_cast<std::size_t>(i)];
            if (part.rows == 0)
                continue;
            ArrayElements from;
            if (FAILED(from.Open(ArrayOf(part.value))))
                return E_FAIL;
            for (ULONGLONG j = 0; j < part.ways && j < 3; ++j) {
                const LONG channel = MapBoxOutputChannel(mode, i, static_cast<LONG>(j));
                if (channel >= 0 && !CopyColumn(from, part.rows, j, to, longest,
                                                static_cast<ULONGLONG>(channel), part.rows))
                    return E_FAIL;
            }
        }
    }
    V_VT(out) = static_cast<VARTYPE>(VT_ARRAY | vt);
    V_ARRAY(out) = result.release();
    return S_OK;
}

HRESULT CBoxCfgBank::FQName(BSTR* text)
{
    if (!text)
        return E_POINTER;
    *text = nullptr;
    com::ComPtr<IUnknown> banks;
    com::ComPtr<IUnknown> configuration;
    HRESULT hr = ParentOf(Identity(), IID__Collection, &banks);
    if (SUCCEEDED(hr))
        hr = ParentOf(banks.Get(), IID__Collectable, &configuration);
    if (FAILED(hr))
        return hr;
    com::ComBstr display;
    hr = com::QueryAs<_Collectable>(configuration.Get())->get_DisplayName(display.Put());
    if (FAILED(hr))
        return hr;
    std::u16string name(display.View());
    name += u'/';
    if (const auto own = ItemName())
        name += *own;
    *text = com::AllocBstr(name);
    return *text ? S_OK : E_OUTOFMEMORY;
}

HRESULT CBoxCfgBank::Load(IStream* stream, DWORD version, BOOL fromStore)
{
    const DWORD v = version & 0xFFFF;
    CStreamReader reader(stream);
    CRootBase* root = GetRootObject();
    // Read into locals: a damaged stream leaves the profile as it was.
    LONG config = m_nConfig;
    LONG dataValid = m_nDataValid;
    SAFEARRAY* equaliser = nullptr;
    LONG sampleRate = m_nSampleRate;
    FLOAT target = m_fFWTarget;
    TInstancePtr<CObjectNode> spkrs;
    reader.Get(&config);
    if (v >= 4)
        reader.Own([&] { return boxcfg::ReadOwnedChild<CBoxCfgSpkrs>(reader, *this, fromStore, &spkrs); });
    if (v >= 5 && v <= 7) {
        SAFEARRAY* earlier = nullptr;
        reader.Then([&] { return ReadSafeArray(stream, &earlier); });
        SafeArrayPtr discarded(earlier);
    }
    if (v >= 6)
        reader.Get(&dataValid);
    if (v >= 7)
        reader.Then([&] { return ReadSafeArray(stream, &equaliser); });
    SafeArrayPtr equaliserHeld(equaliser);
    if (v >= 9)
        reader.Get(&sampleRate);
    if (v >= 10)
        reader.Get(&target);
    if (!reader.Good())
        return reader.Status();
    m_nConfig = config;
    // Without the store a profile keeps its own outputs (copied contents).
    if (v >= 4 && fromStore && root)
        m_nodeSpkrs.Assign(spkrs.get());
    m_nDataValid = dataValid;
    if (v >= 7)
        m_pEqualiserData = std::move(equaliserHeld);
    m_nSampleRate = sampleRate;
    m_fFWTarget = target;
    return S_OK;
}

// A copy made by Copy takes the source's outputs through the copy engine, so it must not get
// default ones; copied contents take the values only and leave the profile its own outputs.
HRESULT CBoxCfgBank::LoadCopied(IStream* stream, DWORD version, IDispatch*, BOOL copyFlag)
{
    m_bCopied = true;
    return Load(stream, version, copyFlag);
}

HRESULT CBoxCfgBank::Save(IStream* stream)
{
    CStreamWriter writer(stream);
    writer.Put(m_nConfig);
    writer.Own([&] { return WriteChildReference(writer, m_nodeSpkrs.Get()); });
    writer.Put(m_nDataValid);
    writer.Then([&] { return WriteSafeArray(stream, m_pEqualiserData.get()); });
    writer.Put(m_nSampleRate);
    writer.Put(m_fFWTarget);
    return writer.Status();
}

HRESULT CBoxCfgBank::SaveChildren(BOOL force)
{
    return SaveChildCollections({m_nodeSpkrs.Get()}, force);
}

HRESULT CBoxCfgBank::GetChildCollection(LONG position, VARIANT* out)
{
    return ChildCollectionAt(position, 1, out, [&](LONG, IDispatch** child) {
        return get_Spkrs(reinterpret_cast<IBoxCfgSpkrs**>(child));
    });
}

// The outputs go with the profile; what cannot be removed is reported, and the profile goes
// all the same.
HRESULT CBoxCfgBank::BeforeRemove()
{
    return Locked([&] { return boxcfg::EmptyOwnedCollection<CBoxCfgSpkrs>(*this, m_nodeSpkrs); });
}

HRESULT CBoxCfgBank::InterfaceSupportsErrorInfo(REFIID riid)
{
    return IsEqualIID(riid, IBoxCfgBank::iid) || IsEqualIID(riid, IID__Collectable) ? S_OK
                                                                                    : S_FALSE;
}

namespace {

const ClassRegistration kBankRegistration(ToObjectId(IID_IBoxCfgBank),
                                          ClassRecordOf<CBoxCfgBank>("CBoxCfgBank"));
const ClassRegistration kBanksRegistration(ToObjectId(IID_IBoxCfgBanks),
                                           ClassRecordOf<CBoxCfgBanks>("CBoxCfgBanks"));

} // namespace
