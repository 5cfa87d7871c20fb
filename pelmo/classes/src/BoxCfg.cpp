#include "pelmo/classes/BoxCfg.h"

#include "BoxCfgHelpers.h"

#include "pelmo/ChildReference.h"
#include "pelmo/ClassMap.h"
#include "pelmo/PropertyAccess.h"
#include "pelmo/RootBase.h"
#include "pelmo/StreamAdapters.h"
#include "pelmo/Timestamp.h"

#include <cmath>
#include <limits>

namespace {

using boxcfg::ReadTable;
using boxcfg::ReadText;
using boxcfg::WriteTable;

bool ValidSlot(SHORT bank)
{
    return bank >= 1 && bank <= CBoxCfg::kSlots;
}

bool ValidOutput(SHORT output)
{
    return output >= 1 && output <= CBoxCfg::kOutputs;
}

std::size_t TweakIndex(SHORT bank, SHORT output)
{
    return static_cast<std::size_t>((bank - 1) * CBoxCfg::kOutputs + (output - 1));
}

// Truncation toward zero; a stored value outside the integers (from a damaged file) gives the
// nearest one, and one that is not a number 0.
LONG TruncatedDelay(FLOAT stored)
{
    const double value = std::trunc(static_cast<double>(stored));
    if (std::isnan(value))
        return 0;
    if (value >= static_cast<double>(std::numeric_limits<LONG>::max()))
        return std::numeric_limits<LONG>::max();
    if (value <= static_cast<double>(std::numeric_limits<LONG>::min()))
        return std::numeric_limits<LONG>::min();
    return static_cast<LONG>(value);
}

// The four profiles of a new configuration, in their order.
constexpr const char16_t* kDefaultProfiles[] = {u"Bypass", u"Profile 1", u"Profile 2",
                                                u"Profile 3"};

} // namespace

HRESULT CBoxCfg::FinalConstruct()
{
    m_dtTimestamp = CurrentLocalDate();
    return S_OK;
}

HRESULT CBoxCfg::InitNew(BOOL isNew)
{
    return Locked([&] {
        m_dwClassFlags &= ~kClassFlagNeedsInitNew;
        if (!isNew)
            return S_OK;
        com::ComPtr<IBoxCfgBanks> banks;
        const HRESULT hr = get_Banks(banks.Put());
        if (FAILED(hr))
            return hr;
        for (const char16_t* name : kDefaultProfiles) {
            com::ComBstr text(name);
            com::ComPtr<IBoxCfgBank> added;
            banks->Add(text, added.Put());
        }
        return S_OK;
    });
}

HRESULT CBoxCfg::get_Banks(IBoxCfgBanks** pVal)
{
    return Locked([&] {
        bool created = false;
        const HRESULT hr = GetOwnedCollectionOf<CBoxCfgBanks>(m_nodeBanks, Identity(),
                                                              GetRootObject(), &created, pVal);
        if (SUCCEEDED(hr) && created)
            SetModified(PQ_EV_CREATE, true, false);
        return hr;
    });
}

HRESULT CBoxCfg::get_Bank(LONG nBank, IBoxCfgBank** pVal)
{
    return Locked([&] {
        if (!pVal)
            return E_POINTER;
        *pVal = nullptr;
        com::ComPtr<IBoxCfgBanks> banks;
        const HRESULT hr = get_Banks(banks.Put());
        if (FAILED(hr))
            return hr;
        // Counted from 0 here, from 1 in the collection; the last number has no item after it.
        if (nBank == std::numeric_limits<LONG>::max())
            return E_INVALIDARG;
        return banks->get_Item(nBank + 1, pVal);
    });
}

template <class V, std::size_t N>
HRESULT CBoxCfg::GetTweak(const std::array<V, N>& table, SHORT bank, SHORT output, V* out)
{
    if (!GetRootObject())
        return ReportOrphaned();
    if (!out)
        return E_POINTER;
    if (!ValidSlot(bank) || !ValidOutput(output))
        return E_INVALIDARG;
    *out = table[TweakIndex(bank, output)];
    return S_OK;
}

template <class V, std::size_t N>
HRESULT CBoxCfg::PutTweak(std::array<V, N>& table, SHORT bank, SHORT output, V value)
{
    if (!ValidSlot(bank) || !ValidOutput(output))
        return E_INVALIDARG;
    return pelmo::PutProperty(*this, table[TweakIndex(bank, output)], value,
                              pelmo::kPutUnlessEqual);
}

HRESULT CBoxCfg::get_ZvA_DelayTweak(SHORT Bank, SHORT OutChan, LONG* pVal)
{
    return Locked([&] {
        FLOAT stored = 0;
        const HRESULT hr = GetTweak(m_settings.delayTweak, Bank, OutChan, pVal ? &stored : nullptr);
        if (SUCCEEDED(hr))
            *pVal = TruncatedDelay(stored);
        return hr;
    });
}

HRESULT CBoxCfg::put_ZvA_DelayTweak(SHORT Bank, SHORT OutChan, LONG newVal)
{
    return Locked([&] {
        if (!ValidSlot(Bank) || !ValidOutput(OutChan))
            return E_INVALIDARG;
        FLOAT& stored = m_settings.delayTweak[TweakIndex(Bank, OutChan)];
        // Compared as numbers: an integer that the float cannot hold exactly is a change.
        if (static_cast<double>(stored) == static_cast<double>(newVal))
            return S_FALSE;
        stored = static_cast<FLOAT>(newVal);
        return SetModified(PQ_EV_DEFAULT, true, false);
    });
}

HRESULT CBoxCfg::get_ZvA_LevelTweak(SHORT Bank, SHORT OutChan, FLOAT* pVal)
{
    return Locked([&] { return GetTweak(m_settings.levelTweak, Bank, OutChan, pVal); });
}

HRESULT CBoxCfg::put_ZvA_LevelTweak(SHORT Bank, SHORT OutChan, FLOAT newVal)
{
    return Locked([&] { return PutTweak(m_settings.levelTweak, Bank, OutChan, newVal); });
}

HRESULT CBoxCfg::get_ZvA_Invert(SHORT Bank, SHORT OutChan, LONG* pVal)
{
    return Locked([&] { return GetTweak(m_settings.invert, Bank, OutChan, pVal); });
}

HRESULT CBoxCfg::put_ZvA_Invert(SHORT Bank, SHORT OutChan, LONG newVal)
{
    return Locked([&] { return PutTweak(m_settings.invert, Bank, OutChan, newVal); });
}

HRESULT CBoxCfg::get_ZvA_Mute(SHORT Bank, SHORT OutChan, LONG* pVal)
{
    return Locked([&] { return GetTweak(m_settings.mute, Bank, OutChan, pVal); });
}

HRESULT CBoxCfg::put_ZvA_Mute(SHORT Bank, SHORT OutChan, LONG newVal)
{
    return Locked([&] { return PutTweak(m_settings.mute, Bank, OutChan, newVal); });
}

HRESULT CBoxCfg::get_ZvA_CustomText(BSTR* pVal)
{
    return Locked([&] {
        if (!GetRootObject())
            return ReportOrphaned();
        if (!pVal)
            return E_POINTER;
        *pVal = com::AllocBstr(m_sCustomText.View());
        return *pVal ? S_OK : E_OUTOFMEMORY;
    });
}

HRESULT CBoxCfg::put_ZvA_CustomText(BSTR newVal)
{
    return Locked([&] {
        m_sCustomText = com::ComBstr(newVal);
        if (newVal && m_sCustomText.IsNull())
            return E_OUTOFMEMORY;
        return SetModified(PQ_EV_DEFAULT, true, false);
    });
}

HRESULT CBoxCfg::get_ZvA_UserParametric(SHORT* pVal)
{
    return Locked([&] {
        return pelmo::GetProperty(*this, m_settings.userParametric, pVal, pelmo::OrphanTest::Root);
    });
}

HRESULT CBoxCfg::put_ZvA_UserParametric(SHORT newVal)
{
    return Locked([&] {
        return pelmo::PutProperty(*this, m_settings.userParametric, newVal, pelmo::kPutUnlessEqual);
    });
}

HRESULT CBoxCfg::GetSelection(const std::array<LONG, kSlots>& table, SHORT bank, SHORT* out)
{
    if (!GetRootObject())
        return ReportOrphaned();
    if (!out)
        return E_POINTER;
    if (!ValidSlot(bank))
        return E_INVALIDARG;
    // The low 16 bits of the stored entry.
    *out = static_cast<SHORT>(
        static_cast<USHORT>(static_cast<DWORD>(table[static_cast<std::size_t>(bank - 1)])));
    return S_OK;
}

HRESULT CBoxCfg::PutSelection(std::array<LONG, kSlots>& table, SHORT bank, SHORT value)
{
    if (!ValidSlot(bank))
        return E_INVALIDARG;
    return pelmo::PutProperty(*this, table[static_cast<std::size_t>(bank - 1)],
                              static_cast<LONG>(value), pelmo::kPutUnlessEqual);
}

HRESULT CBoxCfg::get_ZvA_FIR(SHORT Bank, SHORT* pVal)
{
    return Locked([&] { return GetSelection(m_settings.fir, Bank, pVal); });
}

HRESULT CBoxCfg::put_ZvA_FIR(SHORT Bank, SHORT newVal)
{
    return Locked([&] { return PutSelection(m_settings.fir, Bank, newVal); });
}

HRESULT CBoxCfg::get_ZvA_IIRLeft(SHORT Bank, SHORT* pVal)
{
    return Locked([&] { return GetSelection(m_settings.iirLeft, Bank, pVal); });
}

HRESULT CBoxCfg::put_ZvA_IIRLeft(SHORT Bank, SHORT newVal)
{
    return Locked([&] { return PutSelection(m_settings.iirLeft, Bank, newVal); });
}

HRESULT CBoxCfg::get_ZvA_IIRRight(SHORT Bank, SHORT* pVal)
{
    return Locked([&] { return GetSelection(m_settings.iirRight, Bank, pVal); });
}

HRESULT CBoxCfg::put_ZvA_IIRRight(SHORT Bank, SHORT newVal)
{
    return Locked([&] { return PutSelection(m_settings.iirRight, Bank, newVal); });
}

HRESULT CBoxCfg::get_ZvA_LockEQ(LONG* pVal)
{
    return Locked([&] {
        return pelmo::GetProperty(*this, m_settings.lockEQ, pVal, pelmo::OrphanTest::Root);
    });
}

HRESULT CBoxCfg::put_ZvA_LockEQ(LONG newVal)
{
    return Locked([&] {
        return pelmo::PutProperty(*this, m_settings.lockEQ, newVal, pelmo::kPutUnlessEqual);
    });
}

HRESULT CBoxCfg::Load(IStream* stream, DWORD version, BOOL fromStore)
{
    const DWORD v = version & 0xFFFF;
    CStreamReader reader(stream);
    CRootBase* root = GetRootObject();
    TInstancePtr<CObjectNode> banks;
    HRESULT hr = boxcfg::ReadOwnedChild<CBoxCfgBanks>(reader, *this, fromStore, &banks);
    if (FAILED(hr))
        return hr;
    // Read into a copy: a damaged stream leaves the configuration as it was.
    Settings s = m_settings;
    com::ComBstr text = m_sCustomText;
    if (v >= 1) {
        reader.Get(&s.userParametric);
        reader.Own([&] { return ReadText(reader, &text); });
        reader.Own([&] { return ReadTable(reader, &s.mute); });
        reader.Own([&] { return ReadTable(reader, &s.invert); });
        reader.Own([&] { return ReadTable(reader, &s.levelTweak); });
        reader.Own([&] { return ReadTable(reader, &s.delayTweak); });
        reader.Own([&] { return ReadTable(reader, &s.fir); });
        reader.Own([&] { return ReadTable(reader, &s.iirLeft); });
        reader.Own([&] { return ReadTable(reader, &s.iirRight); });
    }
    if (v >= 2)
        reader.Get(&s.lockEQ);
    if (!reader.Good())
        return reader.Status();
    // Without the store a configuration keeps its own profiles (copied contents).
    if (fromStore && root)
        m_nodeBanks.Assign(banks.get());
    m_settings = s;
    m_sCustomText = text;
    return S_OK;
}

// Copied contents take the values only and leave the configuration its own profiles.
HRESULT CBoxCfg::LoadCopied(IStream* stream, DWORD version, IDispatch*, BOOL copyFlag)
{
    return Load(stream, version, copyFlag);
}

HRESULT CBoxCfg::Save(IStream* stream)
{
    CStreamWriter writer(stream);
    const Settings& s = m_settings;
    writer.Own([&] { return WriteChildReference(writer, m_nodeBanks.Get()); });
    writer.Put(s.userParametric);
    writer.Own([&] { return WriteStreamString(writer, m_sCustomText); });
    writer.Own([&] { return WriteTable(writer, s.mute); });
    writer.Own([&] { return WriteTable(writer, s.invert); });
    writer.Own([&] { return WriteTable(writer, s.levelTweak); });
    writer.Own([&] { return WriteTable(writer, s.delayTweak); });
    writer.Own([&] { return WriteTable(writer, s.fir); });
    writer.Own([&] { return WriteTable(writer, s.iirLeft); });
    writer.Own([&] { return WriteTable(writer, s.iirRight); });
    writer.Put(s.lockEQ);
    return writer.Status();
}

HRESULT CBoxCfg::SaveChildren(BOOL force)
{
    return SaveChildCollections({m_nodeBanks.Get()}, force);
}

// The profiles go with the configuration; what cannot be removed is reported, and the
// configuration goes all the same.
HRESULT CBoxCfg::BeforeRemove()
{
    return Locked([&] { return boxcfg::EmptyOwnedCollection<CBoxCfgBanks>(*this, m_nodeBanks); });
}

HRESULT CBoxCfg::GetChildCollection(LONG position, VARIANT* out)
{
    return ChildCollectionAt(position, 1, out, [&](LONG, IDispatch** child) {
        return get_Banks(reinterpret_cast<IBoxCfgBanks**>(child));
    });
}

HRESULT CBoxCfg::InterfaceSupportsErrorInfo(REFIID riid)
{
    return IsEqualIID(riid, IBoxCfg::iid) || IsEqualIID(riid, IID__Collectable) ? S_OK : S_FALSE;
}

namespace {

const ClassRegistration kBoxCfgRegistration(ToObjectId(IID_IBoxCfg),
                                            ClassRecordOf<CBoxCfg>("CBoxCfg"));
const ClassRegistration kBoxCfgsRegistration(ToObjectId(IID_IBoxCfgs),
                                             ClassRecordOf<CBoxCfgs>("CBoxCfgs"));

} // namespace
