/*
 * Helpers for the collections that hang directly under a root object. Construct sets up the root's
 * node and its configs list, Get creates a child collection on first request, Read restores one
 * from a stream, and Flush saves them. Error information is passed on wherever a lower-level call
 * filled it in.
 */
#include "pelmo/classes/Roots.h"

#include "pelmo/ChildReference.h"
#include "pelmo/ClassMap.h"
#include "pelmo/CollectionImpl.h"
#include "pelmo/ErrorReport.h"
#include "pelmo/classes/Configs.h"
#include "pelmo/classes/NamedCollection.h"

namespace root_children {

HRESULT Construct(CRootBase& root, CObjectNode* node, const char16_t* name,
                  com::ComPtr<IConfigs>* configs)
{
    HRESULT hr = root.CreateRootNode(node, name);
    if (FAILED(hr))
        return hr;
    hr = CreateConfigsList(configs->Put());
    if (FAILED(hr))
        PropagateErrorInfo();
    return hr;
}

HRESULT GetConfigs(IConfigs* configs, IConfigs** out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    return configs->QueryInterface(IConfigs::iid, reinterpret_cast<void**>(out));
}

HRESULT Get(CRootBase& root, CNodePtr<CObjectBase>& node, const IID& iid, IDispatch** out)
{
    bool created = false;
    const HRESULT hr = GetOwnedCollectionByIid(node, iid, root.Identity(), &root, &created, out);
    if (FAILED(hr)) {
        PropagateErrorInfo();
        return hr;
    }
    // The call that creates the collection announces it on the root; later calls find it made and
    // raise no event.
    if (created)
        return root.NotifyChange(kRootChanged, root.Identity(), root.m_node->m_id, PQ_EV_CREATE,
                                 true);
    return hr;
}

HRESULT Read(CByteReader& reader, CObjectStore& store, const IID& iid,
             TInstancePtr<CObjectNode>* child)
{
    // An interface with no class record passes a null factory on, leaving the outcome to
    // ReadChildReferenceOf.
    const ClassRecord* record = ClassMap::Get().Find(ToObjectId(iid));
    return ReadChildReferenceOf(reader, &store, true, record ? record->createNode : nullptr, iid,
                                child);
}

HRESULT Flush(std::initializer_list<CObjectNode*> children, BOOL force)
{
    const HRESULT hr = SaveChildCollections(children, force);
    if (FAILED(hr))
        PropagateErrorInfo();
    return hr;
}

HRESULT ToVariant(HRESULT got, IDispatch* child, VARIANT* out)
{
    if (FAILED(got)) {
        PropagateErrorInfo();
        return got;
    }
    if (!child)
        return got; // a child the root never made, passed over by a walk of the tree
    com::ComPtr<IDispatch> held;
    // Attach takes over the reference that came with child, so it is released even when the query
    // fails. The query writes the pointer but leaves V_VT as the caller set it.
    held.Attach(child);
    return held->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&V_DISPATCH(out)));
}

} // namespace root_children

// A root is never made from the store: its record hands back the root it is given.
HRESULT CreateRootFromStore(IDispatch** out, CObjectNode*, IUnknown* root)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    if (!root)
        return E_POINTER;
    return root->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(out));
}
