/*
 * Helps catalogue objects reach their owners and look after a child collection. The ancestor
 * functions build on one another: the name lookup uses the interface lookup, which uses the plain
 * walk up the parents. The other three empty, load and save the collection that an item refers to
 * through a node pointer.
 */
#include "CatalogueSupport.h"

#include "pelmo/ChildReference.h"
#include "pelmo/PelmoErrors.h"
#include "pelmo/RootBase.h"
#include "pelmo/StreamAdapters.h"
#include "pelmo/classes/NamedCollection.h"

#include "com/Bstr.h"

IDispatch* CatalogueAncestor(CObjectBase& object, int levels)
{
    CObjectBase* step = &object;
    IDispatch* ancestor = nullptr;
    for (int k = 0; k < levels; ++k) {
        // Level 1 is the parent and level 2 the parent's parent; 0 levels gives null. The result
        // is a borrowed pointer without a reference of its own, so a caller that keeps it must add
        // one.
        if (!step || !step->m_node || !step->GetParentObject())
            return nullptr;
        ancestor = step->Node().m_pParent.Get();
        step = ObjectBaseOf(ancestor);
    }
    return ancestor;
}

HRESULT GetCatalogueAncestor(CObjectBase& object, int levels, REFIID iid, void** out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    IDispatch* ancestor = CatalogueAncestor(object, levels);
    if (!ancestor)
        return CObjectBase::ReportOrphaned();
    return ancestor->QueryInterface(iid, out);
}

HRESULT GetCatalogueAncestorName(CObjectBase& object, int levels, BSTR* out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    com::ComPtr<_Collectable> ancestor;
    const HRESULT hr = GetCatalogueAncestor(object, levels, IID__Collectable, ancestor.PutVoid());
    if (FAILED(hr))
        return hr;
    return ancestor->get_Name(out);
}

HRESULT EmptyChildCollection(CItemBase& owner, const CNodePtr<CObjectBase>& child,
                             const std::function<HRESULT(IDispatch**)>& getCollection)
{
    // No child means nothing to empty, which is S_OK; a child that cannot be reached gives
    // S_FALSE.
    if (!child)
        return S_OK;
    CRootBase* root = owner.GetRootObject();
    if (!root) {
        // The error is recorded but its code is dropped, so callers testing with FAILED carry on.
        CObjectBase::ReportOrphaned();
        return S_FALSE;
    }
    com::ComPtr<IDispatch> collection;
    if (FAILED(getCollection(collection.Put())) || !collection)
        return S_FALSE;
    auto* base = dynamic_cast<CCollectionBase*>(ObjectBaseOf(collection.Get()));
    return base ? EmptyAndWithdrawCollection(*base) : S_FALSE;
}

HRESULT LoadChildCollectionReference(CItemBase& owner, IStream* stream, BOOL fromStore,
                                     CObjectNode* (*createNode)(), const IID& classIid,
                                     CNodePtr<CObjectBase>* child)
{
    // Loading over an existing child is refused, so a reference already held is never replaced.
    if (*child)
        return CObjectBase::Report(IDS_E_MODIFIEDBEFORELOAD);
    CStreamReader reader(stream);
    CRootBase* root = owner.GetRootObject();
    TInstancePtr<CObjectNode> node;
    // The store is used only if the caller asks for it and a root exists. The child is assigned
    // after success alone, so a failed read leaves it empty.
    const HRESULT hr = ReadChildReferenceOf(reader, root ? &root->m_store : nullptr,
                                            fromStore && root, createNode, classIid, &node);
    if (FAILED(hr))
        return hr;
    child->Assign(node.get());
    return S_OK;
}

HRESULT SaveChildCollectionReference(IStream* stream, const CNodePtr<CObjectBase>& child)
{
    CStreamWriter writer(stream);
    return WriteChildReference(writer, child.Get());
}
