/*
 * Ties a model to an entry of the library's configuration list. The collection's Add returns the
 * item that already bears the entry's name or creates a new one around it. An item holds the entry
 * as m_pConfig and takes its ID and name from there, while the names of the model and manufacturer
 * come from its ancestors. The stream holds just the ConfigID, so Load has to find the entry again
 * through the root, and an item without a root or an entry reports itself orphaned.
 */
#include "pelmo/classes/ModelConfig.h"

#include "CatalogueSupport.h"
#include "pelmo/ChildReference.h"
#include "pelmo/PelmoErrors.h"
#include "pelmo/RootBase.h"
#include "pelmo/StreamAdapters.h"
#include "pelmo/Timestamp.h"

#include "com/Bstr.h"

namespace {

const PelmoStringRegistration kModelConfigStrings({{118, u"CONFIGS"}});

// Ancestors of a model configuration: its collection, the model, the model's collection, the
// manufacturer.
constexpr int kModelLevels = 2;
constexpr int kManufacturerLevels = 4;

} // namespace

HRESULT CModelConfigs::Add(IConfig* pCfg, IModelConfig** pVal)
{
    return Locked([&] {
        if (!pCfg)
            return E_POINTER;
        // A name that cannot be read would leave both the search and the new name undefined.
        com::ComBstr name;
        HRESULT hr = pCfg->get_Name(name.Put());
        if (FAILED(hr))
            return hr;
        // A null BSTR becomes an empty string, so that an entry without a name is searched for and
        // added under the empty name.
        if (name.IsNull())
            name = com::ComBstr(std::u16string_view());
        com::ComVariant found;
        hr = FindByName(name, &found);
        if (FAILED(hr))
            return hr;
        // Adding the same name twice gives back the first item, and pCfg is then not attached to
        // it. Any other successful answer, such as S_FALSE or a variant without an object, goes on
        // to create an item.
        if (hr == S_OK && V_VT(&found) == VT_DISPATCH && V_DISPATCH(&found)) {
            // This path writes pVal itself; on the other path AddNamedItem makes the test.
            if (!pVal)
                return E_POINTER;
            *pVal = nullptr;
            return V_DISPATCH(&found)->QueryInterface(IModelConfig::iid,
                                                      reinterpret_cast<void**>(pVal));
        }
        return AddNamedItem(
            *this, name, reinterpret_cast<IDispatch**>(pVal), false, [&](IDispatch* item) {
                // Runs before the new item's InitNew and before the change notice, so whoever
                // reacts to either already finds the entry set. Without it Save would report the
                // item orphaned.
                static_cast<CModelConfig*>(static_cast<IModelConfig*>(item))->m_pConfig = pCfg;
                return S_OK;
            });
    });
}

HRESULT CModelConfig::get_ManufacturerName(BSTR* pVal)
{
    return Locked([&] { return GetCatalogueAncestorName(*this, kManufacturerLevels, pVal); });
}

HRESULT CModelConfig::get_ModelName(BSTR* pVal)
{
    return Locked([&] { return GetCatalogueAncestorName(*this, kModelLevels, pVal); });
}

HRESULT CModelConfig::get_ConfigID(LONG* pVal)
{
    return Locked([&] {
        if (!pVal)
            return E_POINTER;
        if (!m_pConfig)
            return ReportOrphaned();
        return m_pConfig->get_ConfigID(pVal);
    });
}

HRESULT CModelConfig::get_Manufacturer(IManufacturer** pVal)
{
    return Locked([&] {
        return GetCatalogueAncestor(*this, kManufacturerLevels, IID_IManufacturer,
                                    reinterpret_cast<void**>(pVal));
    });
}

HRESULT CModelConfig::get_Model(IModel** pVal)
{
    return Locked([&] {
        return GetCatalogueAncestor(*this, kModelLevels, IID_IModel,
                                    reinterpret_cast<void**>(pVal));
    });
}

HRESULT CModelConfig::get_Config(IConfig** pVal)
{
    return Locked([&] {
        if (!pVal)
            return E_POINTER;
        *pVal = nullptr;
        // The output is already null here, so a caller never sees a stale pointer beside the
        // error.
        if (!m_pConfig)
            return ReportOrphaned();
        return m_pConfig.CopyTo(pVal);
    });
}

HRESULT CModelConfig::FinalConstruct()
{
    m_dtTimestamp = CurrentLocalDate();
    return S_OK;
}

HRESULT CModelConfig::InitNew(BOOL isNew)
{
    return InitNewPlainItem(*this, isNew);
}

// Layouts: 0 a collection reference only (the entry is the first one); 1 the reference and the
// ConfigID; 2 the ConfigID only. The reference of the older layouts is read and dropped.
HRESULT CModelConfig::Load(IStream* stream, DWORD version, BOOL)
{
    // The entry lives in the library and not in the stream, so nothing can be resolved without a
    // root.
    CRootBase* root = GetRootObject();
    if (!root)
        return ReportOrphaned();
    // Only the low 16 bits choose the layout: a version of 0x00010002 gives layout 2.
    const DWORD layout = version & 0xFFFF;
    CStreamReader reader(stream);
    HRESULT hr = S_OK;
    if (layout <= 1) {
        // The reference still has to be read, because in layout 1 the ConfigID follows it in the
        // stream.
        TInstancePtr<CObjectNode> dropped;
        hr = ReadChildReference(reader, nullptr, false, nullptr, &dropped);
        if (FAILED(hr))
            return hr;
    }
    com::ComPtr<IConfigs> configs;
    // The getter's result is not needed: the test below catches a root that is no library as well
    // as a getter that left no collection.
    if (auto library = com::QueryAs<ISpecifications>(root->Identity()))
        library->get_Configs(configs.Put());
    if (!configs)
        return ReportOrphaned();
    // Layout 0 stores no ID, so this default stays in force for it.
    LONG configId = PQ_SINGLEAMP;
    if (layout >= 1) {
        hr = reader.ReadValue(&configId);
        if (FAILED(hr))
            return hr;
    }
    com::ComPtr<IConfig> entry;
    hr = configs->get_Item(configId, entry.Put());
    if (FAILED(hr))
        return hr;
    // Assigned only once the entry has been found, so a failed load leaves the earlier entry in
    // place.
    m_pConfig = entry;
    return S_OK;
}

HRESULT CModelConfig::Save(IStream* stream)
{
    if (!m_pConfig)
        return ReportOrphaned();
    LONG configId = 0;
    const HRESULT hr = m_pConfig->get_ConfigID(&configId);
    if (FAILED(hr))
        return hr;
    // This is the content of layout 2, with no collection reference before the ID.
    CStreamWriter writer(stream);
    return writer.WriteValue(configId);
}

bool CModelConfig::DerivedName(std::shared_ptr<const std::u16string>* name)
{
    // False means that there is no entry to take a name from, and *name is left untouched. With an
    // entry the answer is true even if its name cannot be read, and *name is then null.
    if (!m_pConfig)
        return false;
    com::ComBstr text;
    name->reset();
    if (SUCCEEDED(m_pConfig->get_Name(text.Put())) && !text.IsNull())
        *name = std::make_shared<const std::u16string>(text.View());
    return true;
}

HRESULT CModelConfig::FQName(BSTR* text)
{
    if (!text)
        return E_POINTER;
    *text = nullptr;
    com::ComBstr manufacturer;
    com::ComBstr model;
    com::ComBstr name;
    HRESULT hr = GetCatalogueAncestorName(*this, kManufacturerLevels, manufacturer.Put());
    if (SUCCEEDED(hr))
        hr = GetCatalogueAncestorName(*this, kModelLevels, model.Put());
    if (SUCCEEDED(hr))
        hr = GetItemName(name.Put());
    if (FAILED(hr))
        return hr;
    // Joins the parts from the top down: manufacturer "A", model "B" and item "C" give "A/B/C". A
    // slash inside a name is not escaped, so the result cannot always be split back into its
    // parts.
    std::u16string full(manufacturer.View());
    full += u'/';
    full += model.View();
    full += u'/';
    full += name.View();
    *text = com::AllocBstr(full);
    return *text ? S_OK : E_OUTOFMEMORY;
}

HRESULT CModelConfig::InterfaceSupportsErrorInfo(REFIID riid)
{
    return IsEqualIID(riid, IModelConfig::iid) || IsEqualIID(riid, IID__Collectable) ? S_OK
                                                                                     : S_FALSE;
}

void CModelConfig::FinalRelease()
{
    // The base release comes first because it may save the item, and Save asks m_pConfig for the
    // ID.
    CCollectableImpl::FinalRelease();
    m_pConfig.Release();
}

namespace {

const ClassRegistration kModelConfigRegistration(ToObjectId(IID_IModelConfig),
                                                 CatalogueRecord<CModelConfig>("CModelConfig"));
const ClassRegistration kModelConfigsRegistration(ToObjectId(IID_IModelConfigs),
                                                  CatalogueRecord<CModelConfigs>("CModelConfigs"));

} // namespace
