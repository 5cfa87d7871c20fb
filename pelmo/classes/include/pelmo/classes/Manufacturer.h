/*
 * Builds one level of the catalogue tree: a named collection makes manufacturers by name, and each
 * manufacturer holds a node for its own collection of models. Calls on the collection go through
 * the typed helpers of its base, while the owner hooks of the manufacturer let generic code load,
 * save and walk the models below it.
 */
#pragma once

// A manufacturer of the catalogue, owning its models, and the library's
// collection of manufacturers.
#include "pelmo/CollectableImpl.h"
#include "pelmo/classes/CatalogueInterfaces.h"
#include "pelmo/classes/NamedCollection.h"

class CManufacturer;

class CManufacturers final
    : public CNamedCollection<CManufacturers, IManufacturers, CManufacturer, 113>
{
public:
    HRESULT get_Item(LONG Index, IManufacturer** pVal) override
    {
        return GetTypedItem(Index, pVal);
    }
    // AddByName takes the data lock itself. Names are not tested for duplicates, so adding the
    // same name twice gives two items.
    HRESULT Add(BSTR sName, IManufacturer** pVal) override { return AddByName(sName, pVal); }
    HRESULT get_Parent(ISpecifications** pVal) override;
    HRESULT get_Root(ISpecifications** pVal) override;
};

class CManufacturer final : public CCollectableImpl<CManufacturer, IManufacturer>
{
public:
    static DWORD GetVersion() { return 0x80010001; }

    HRESULT get_Models(IModels** pVal) override;
    HRESULT get_Parent(IManufacturers** pVal) override { return GetTypedParent(pVal); }
    HRESULT get_Root(ISpecifications** pVal) override;

    HRESULT FinalConstruct() override;
    HRESULT InitNew(BOOL isNew) override;
    HRESULT Load(IStream* stream, DWORD version, BOOL fromStore) override;
    HRESULT Save(IStream* stream) override;
    HRESULT SaveChildren(BOOL force) override;
    HRESULT BeforeRemove() override;
    // Has to agree with GetChildCollection: with a count of 1, position 0 is the models collection
    // and position 1 ends the walk with S_FALSE.
    LONG ChildCollectionCount() const override { return 1; }
    HRESULT GetChildCollection(LONG position, VARIANT* out) override;
    HRESULT InterfaceSupportsErrorInfo(REFIID riid) override;

    CNodePtr<CObjectBase> m_nodeModels;

protected:
    void FinalRelease() override;
};
