/*
 * Shared steps for collections and their items: naming a collection from a string resource, adding
 * a named item, enumerating and saving child collections, and emptying a collection before it is
 * withdrawn. AddNamedItem is the central path: it creates the node, gets the live object for it,
 * links that object to its parent and root, registers it, and only then initialises it and
 * announces the change.
 */
#include "pelmo/classes/NamedCollection.h"

#include "pelmo/ErrorReport.h"
#include "pelmo/PelmoErrors.h"
#include "pelmo/RootBase.h"

#include "com/Bstr.h"

#include <memory>
#include <string>

HRESULT NameCollectionFromString(CCollectionBase& collection, UINT nameId)
{
    // The text goes through a buffer of 512 characters, terminator included.
    constexpr std::size_t kLongestName = 511;
    std::u16string name;
    // A string that is not found leaves the name empty; it is not an error.
    if (const char16_t* text = LoadPelmoString(nameId))
        name = std::u16string_view(text).substr(0, kLongestName);
    collection.Node().m_pName = std::make_shared<const std::u16string>(std::move(name));
    collection.m_dwClassFlags &= ~kClassFlagNeedsInitNew;
    return S_OK;
}

HRESULT AddNamedItem(CCollectionBase& collection, BSTR name, IDispatch** out, bool outTestedFirst,
                     const AttachNewItem& attach)
{
    // Decides only which error wins when both the root and the output pointer are missing:
    // E_POINTER if the flag is set, otherwise the orphan report.
    if (outTestedFirst && !out)
        return E_POINTER;
    CRootBase* root = collection.GetRootObject();
    if (!root)
        return CObjectBase::ReportOrphaned();
    if (!out)
        return E_POINTER;
    *out = nullptr;

    TInstancePtr<CObjectNode> node;
    {
        CObjectNode* created = collection.CreateItemNode();
        node = created;
        // The smart pointer holds its own reference by now, so the one that came with creation is
        // dropped and node alone keeps the new node alive.
        created->Release();
    }
    HRESULT hr = NewObjectID(node.get());
    if (FAILED(hr))
        return hr;
    com::ComPtr<IDispatch> item;
    hr = collection.QueryItem(node.get(), item.Put());
    if (FAILED(hr))
        return hr;
    // The steps below need the implementation object behind the interface, not just its IDispatch.
    auto* base = dynamic_cast<CItemBase*>(ObjectBaseOf(item.Get()));
    if (!base)
        return E_NOINTERFACE;

    // Parent and root are set before attach and InitNew run, since code called from there may look
    // up its ancestors.
    base->SetParentUnknown(collection.Identity());
    base->SetRootUnknown(collection.GetRootUnknown().Get());
    base->SetModified(PQ_EV_DEFAULT, true, true);
    base->m_bLoaded = true;
    root->m_store.RegisterNode(node.get(), false);
    collection.m_items.push_back(node);

    if (attach) {
        hr = attach(item.Get());
        if (FAILED(hr))
            return hr;
    }
    node->m_pName = std::make_shared<const std::u16string>(com::BstrView(name));
    base->CallInitNew(TRUE);

    hr = root->NotifyChange(kCollectionChanged, collection.Identity(), collection.Node().m_id,
                            PQ_EV_CREATE, true);
    if (FAILED(hr))
        return hr;
    collection.m_bModified = true;
    *out = item.Detach();
    return S_OK;
}

HRESULT InitNewPlainItem(CItemBase& item, BOOL isNew)
{
    // The flag is cleared for loaded items too, but only a new one is marked as changed.
    item.m_dwClassFlags &= ~kClassFlagNeedsInitNew;
    return isNew ? item.SetModified(PQ_EV_CREATE, true, false) : S_OK;
}

HRESULT ChildCollectionAt(LONG position, LONG count, VARIANT* out, const GetChildAt& get)
{
    // The range is tested before the pointer, so asking past the end gives S_FALSE even with a
    // null out.
    if (position < 0 || position >= count)
        return S_FALSE;
    if (!out)
        return E_POINTER;
    VariantInit(out);
    IDispatch* child = nullptr;
    const HRESULT hr = get(position, &child);
    if (FAILED(hr)) {
        if (child)
            child->Release();
        return hr;
    }
    V_VT(out) = VT_DISPATCH;
    V_DISPATCH(out) = child;
    return S_OK;
}

HRESULT SaveChildCollections(std::initializer_list<CObjectNode*> children, BOOL force)
{
    for (CObjectNode* node : children)
        if (node && node->m_pLiveObject)
            if (CObjectBase* child = ObjectBaseOf(node->m_pLiveObject)) {
                const HRESULT hr = child->SaveToStore(true, force != FALSE);
                if (FAILED(hr))
                    return hr;
            }
    return S_OK;
}

HRESULT EmptyAndWithdrawCollection(CCollectionBase& collection)
{
    CRootBase* root = collection.GetRootObject();
    if (!root) {
        CObjectBase::ReportOrphaned();
        return S_FALSE;
    }
    // Positions count from 1 and go from the back, so a removal never shifts the items still to
    // come: three items go as 3, 2, 1.
    for (auto position = static_cast<LONG>(collection.m_items.size()); position >= 1; --position)
        collection.RemoveItem(position, false);
    // An item that stayed keeps the collection linked and its record in the store; the caller
    // learns of it through S_FALSE, not a failure code.
    if (!collection.m_items.empty()) {
        CObjectBase::Report(IDS_E_NOTALLREMOVED);
        return S_FALSE;
    }
    root->m_store.MarkRemoved(collection.Node().m_id);
    collection.SetParentUnknown(nullptr);
    collection.SetRootUnknown(nullptr);
    // Nothing is left to save: the record was just marked as removed, so the object must not count
    // as changed.
    collection.m_bModified = false;
    collection.m_bLoaded = true;
    return S_OK;
}
