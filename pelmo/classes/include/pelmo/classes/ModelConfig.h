/*
 * Ties a speaker model to entries of the configuration list. Add takes such an entry instead of a
 * name, and the item keeps a reference to it, from which its name and number derive. The item has
 * no child collections and forms the lowest level of the tree that runs from manufacturer through
 * model to configuration.
 */
#pragma once

// One amplification arrangement in which a speaker model can be driven, and a model's
// collection of them. A model configuration takes its name and number from its entry of the
// library's configuration list.
#include "pelmo/CollectableImpl.h"
#include "pelmo/classes/CatalogueInterfaces.h"
#include "pelmo/classes/NamedCollection.h"
#include "pelmo/classes/RootInterfaces.h"

class CModelConfig;

class CModelConfigs final : public CNamedCollection<CModelConfigs, IModelConfigs, CModelConfig, 118>
{
public:
    HRESULT get_Item(LONG Index, IModelConfig** pVal) override { return GetTypedItem(Index, pVal); }
    HRESULT Add(IConfig* pCfg, IModelConfig** pVal) override;
    HRESULT get_Parent(IModel** pVal) override { return GetTypedParent(pVal); }
    HRESULT get_Root(ISpecifications** pVal) override { return GetTypedRoot(pVal); }
};

class CModelConfig final : public CCollectableImpl<CModelConfig, IModelConfig>
{
public:
    static DWORD GetVersion() { return 0x80020002; }

    HRESULT get_ManufacturerName(BSTR* pVal) override;
    HRESULT get_ModelName(BSTR* pVal) override;
    HRESULT get_ConfigID(LONG* pVal) override;
    // By way of get_Parent this is four steps up: configurations, model, models, manufacturer.
    HRESULT get_Manufacturer(IManufacturer** pVal) override;
    HRESULT get_Model(IModel** pVal) override;
    HRESULT get_Config(IConfig** pVal) override;
    HRESULT get_Parent(IModelConfigs** pVal) override { return GetTypedParent(pVal); }
    HRESULT get_Root(ISpecifications** pVal) override { return GetTypedRoot(pVal); }

    HRESULT FinalConstruct() override;
    HRESULT InitNew(BOOL isNew) override;
    HRESULT Load(IStream* stream, DWORD version, BOOL fromStore) override;
    HRESULT Save(IStream* stream) override;
    // Hook through which the item supplies a name taken from its configuration, so there is no
    // separately chosen name to keep in step.
    bool DerivedName(std::shared_ptr<const std::u16string>* name) override;
    HRESULT FQName(BSTR* text) override;
    HRESULT InterfaceSupportsErrorInfo(REFIID riid) override;

    // The smart pointer holds a reference, so the entry stays alive for as long as this item
    // points to it. It starts null and must be tested before use.
    com::ComPtr<IConfig> m_pConfig;

protected:
    void FinalRelease() override;
};
