/*
 * Builds the fixed list of amplifier set-ups and serves it through COM. CreateConfigsList makes a
 * CConfigs, Fill creates one CConfig for each row of kEntries, and callers then read the entries
 * by position, by name or through an enumerator. A CConfig holds its number and output count,
 * while its name is looked up in the registered strings on request. Filling has to come before
 * use: an unfilled list counts 0 and fails get_Item.
 */
#include "pelmo/classes/Configs.h"

#include "pelmo/PelmoErrors.h"

#include "com/Bstr.h"
#include "com/EnumVariant.h"

#include <string_view>

namespace {

// The string for ID 1. For ID 3, get_Name computes 4269 + 3 - 1 = 4271, so the strings below must
// stay consecutive and in ID order.
constexpr UINT kFirstConfigName = 4269;

const PelmoStringRegistration kConfigNames({
    {4269, u"Single amp"},
    {4270, u"Bi amp"},
    {4271, u"Tri amp"},
    {4272, u"Subwoofer"},
});

struct ConfigEntry
{
    PQConfig id;
    LONG outputCount;
};
// Row order is what get_Item counts by: index 2 gives the PQ_BIAMP row with its 2 outputs.
constexpr ConfigEntry kEntries[] = {
    {PQ_SINGLEAMP, 1},
    {PQ_BIAMP, 2},
    {PQ_TRIAMP, 3},
    {PQ_SUBWOOFER, 1},
};

} // namespace

HRESULT CConfig::QueryInterface(REFIID riid, void** object)
{
    // Answered here because the helper call below is given just the IDs of IDispatch and IConfig.
    if (object && IsEqualIID(riid, IID_ISupportErrorInfo)) {
        *object = static_cast<ISupportErrorInfo*>(this);
        AddRef();
        return S_OK;
    }
    return com::QueryInterfaceOf(static_cast<IConfig*>(this), riid, object, IID_IDispatch,
                                 IConfig::iid);
}

HRESULT CConfig::get_OutputCount(LONG* pVal)
{
    if (!pVal)
        return E_POINTER;
    *pVal = m_nOutputCount;
    return S_OK;
}

HRESULT CConfig::get_ConfigID(LONG* pVal)
{
    if (!pVal)
        return E_POINTER;
    *pVal = m_nConfigID;
    return S_OK;
}

HRESULT CConfig::get_Name(BSTR* pVal)
{
    if (!pVal)
        return E_POINTER;
    *pVal = nullptr;
    const char16_t* text = LoadPelmoString(kFirstConfigName + static_cast<UINT>(m_nConfigID) - 1);
    if (!text)
        return S_OK;
    *pVal = SysAllocString(text);
    return *pVal ? S_OK : E_OUTOFMEMORY;
}

HRESULT CConfig::InterfaceSupportsErrorInfo(REFIID riid)
{
    return IsEqualIID(riid, IConfig::iid) ? S_OK : S_FALSE;
}

HRESULT CConfigs::Fill()
{
    // A second call keeps the entries already made instead of appending duplicates.
    if (!m_entries.empty())
        return S_OK;
    for (const ConfigEntry& entry : kEntries) {
        com::ComPtr<IConfig> config;
        HRESULT hr = CConfig::CreateInstance(IConfig::iid, reinterpret_cast<void**>(config.Put()));
        if (FAILED(hr))
            return hr;
        // The downcast holds because CConfig::CreateInstance made this object.
        auto* made = static_cast<CConfig*>(config.Get());
        made->m_nConfigID = entry.id;
        made->m_nOutputCount = entry.outputCount;
        m_entries.push_back(std::move(config));
    }
    return S_OK;
}

HRESULT CConfigs::QueryInterface(REFIID riid, void** object)
{
    if (object && IsEqualIID(riid, IID_ISupportErrorInfo)) {
        *object = static_cast<ISupportErrorInfo*>(this);
        AddRef();
        return S_OK;
    }
    return com::QueryInterfaceOf(static_cast<IConfigs*>(this), riid, object, IID_IDispatch,
                                 IConfigs::iid);
}

HRESULT CConfigs::get_Item(LONG Index, IConfig** pVal)
{
    if (!pVal)
        return E_POINTER;
    *pVal = nullptr;
    if (m_entries.empty() || Index > static_cast<LONG>(m_entries.size()))
        return E_FAIL;
    // Positions count from 1, and anything lower also gives the first entry. With four entries, -3
    // and 1 both give element 0 and 4 gives element 3, while 5 has already failed above.
    const std::size_t position = Index <= 1 ? 0 : static_cast<std::size_t>(Index - 1);
    *pVal = m_entries[position].Get();
    (*pVal)->AddRef();
    return S_OK;
}

HRESULT CConfigs::get__NewEnum(IUnknown** pVal)
{
    if (!pVal)
        return E_POINTER;
    *pVal = nullptr;
    std::vector<com::ComVariant> items;
    items.reserve(m_entries.size());
    for (const auto& entry : m_entries)
        items.emplace_back(static_cast<IDispatch*>(entry.Get()));
    IEnumVARIANT* enumerator = nullptr;
    const HRESULT hr = com::CreateVariantEnumerator(items, &enumerator);
    *pVal = enumerator;
    return hr;
}

HRESULT CConfigs::get_Count(LONG* pVal)
{
    if (!pVal)
        return E_POINTER;
    *pVal = static_cast<LONG>(m_entries.size());
    return S_OK;
}

// Compares whole names and returns S_FALSE with an empty variant when none matches. On a match the
// variant owns a reference, which the caller releases with VariantClear.
HRESULT CConfigs::FindName(BSTR sName, VARIANT* pVal)
{
    if (!sName || !pVal)
        return E_POINTER;
    VariantInit(pVal);
    for (const auto& entry : m_entries) {
        BSTR name = nullptr;
        const HRESULT hr = entry->get_Name(&name);
        if (FAILED(hr))
            return hr;
        const bool same = com::BstrView(name) == com::BstrView(sName);
        SysFreeString(name);
        if (same) {
            V_VT(pVal) = VT_DISPATCH;
            V_DISPATCH(pVal) = entry.Get();
            entry->AddRef();
            return S_OK;
        }
    }
    return S_FALSE;
}

HRESULT CConfigs::InterfaceSupportsErrorInfo(REFIID riid)
{
    return IsEqualIID(riid, IConfigs::iid) ? S_OK : S_FALSE;
}

HRESULT CreateConfigsList(IConfigs** out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    com::ComPtr<IConfigs> list;
    HRESULT hr = CConfigs::CreateInstance(IConfigs::iid, reinterpret_cast<void**>(list.Put()));
    if (FAILED(hr))
        return hr;
    // If filling fails, the smart pointer releases the partly filled list and the caller's pointer
    // stays null.
    hr = static_cast<CConfigs*>(list.Get())->Fill();
    if (FAILED(hr))
        return hr;
    *out = list.Detach();
    return S_OK;
}
