/*
 * Forms the middle level of the catalogue tree, between a manufacturer and the configurations of a
 * model. The collection creates models by name, and each model reaches its configurations through
 * a node that the child hooks also expose to generic code.
 */
#pragma once

// A speaker model of the catalogue, owning its configurations, and a manufacturer's
// collection of models.
#include "pelmo/CollectableImpl.h"
#include "pelmo/classes/CatalogueInterfaces.h"
#include "pelmo/classes/NamedCollection.h"

class CModel;

class CModels final : public CNamedCollection<CModels, IModels, CModel, 123>
{
public:
    HRESULT get_Item(LONG Index, IModel** pVal) override { return GetTypedItem(Index, pVal); }
    HRESULT Add(BSTR sName, IModel** pVal) override { return AddByName(sName, pVal); }
    HRESULT get_Parent(IManufacturer** pVal) override { return GetTypedParent(pVal); }
    HRESULT get_Root(ISpecifications** pVal) override;
};

class CModel final : public CCollectableImpl<CModel, IModel>
{
public:
    static DWORD GetVersion() { return 0x80010001; }

    HRESULT get_ModelConfigs(IModelConfigs** pVal) override;
    // The manufacturer lies two steps up: get_Parent gives the IModels collection, and that
    // collection's get_Parent gives the manufacturer.
    HRESULT get_Manufacturer(IManufacturer** pVal) override;
    HRESULT get_Root(ISpecifications** pVal) override;
    HRESULT get_Parent(IModels** pVal) override { return GetTypedParent(pVal); }

    HRESULT FinalConstruct() override;
    HRESULT InitNew(BOOL isNew) override;
    HRESULT Load(IStream* stream, DWORD version, BOOL fromStore) override;
    HRESULT Save(IStream* stream) override;
    HRESULT SaveChildren(BOOL force) override;
    HRESULT BeforeRemove() override;
    LONG ChildCollectionCount() const override { return 1; }
    // Position 0 is the configurations; it must stay in step with ChildCollectionCount, which
    // bounds the walk.
    HRESULT GetChildCollection(LONG position, VARIANT* out) override;
    HRESULT InterfaceSupportsErrorInfo(REFIID riid) override;

    CNodePtr<CObjectBase> m_nodeModelConfigs;

protected:
    void FinalRelease() override;
};
