#pragma once

// Steps shared by the catalogue's item classes: reaching ancestors, and the removal of an
// owner's child collection together with the owner.
#include "pelmo/ClassMap.h"
#include "pelmo/ObjectBase.h"

#include <functional>

// The ancestor `levels` steps up from the object (1: its parent), or null when one of the
// steps cannot be reached.
IDispatch* CatalogueAncestor(CObjectBase& object, int levels);

// The same ancestor queried for `iid` into `out`; 4009 when it cannot be reached.
HRESULT GetCatalogueAncestor(CObjectBase& object, int levels, REFIID iid, void** out);

// The Name of that ancestor as a new BSTR; 4009 when it cannot be reached.
HRESULT GetCatalogueAncestorName(CObjectBase& object, int levels, BSTR* out);

// The BeforeRemove of an owner of one child collection: removes the collection's items from the
// last to the first; an emptied collection leaves the store and its owner. S_FALSE with 4018 when
// items remain, S_FALSE with 4009 when the owner is orphaned, S_FALSE with the getter's error when
// the collection cannot be had. An owner that never made the collection holds nothing to empty.
HRESULT EmptyChildCollection(CItemBase& owner, const CNodePtr<CObjectBase>& child,
                             const std::function<HRESULT(IDispatch**)>& getCollection);

// The owner's part of a child-collection getter: a collection made now marks the owner
// modified with PQ_EV_CREATE.
template <class TCollection>
HRESULT GetCatalogueChild(CItemBase& owner, CNodePtr<CObjectBase>& child,
                          typename TCollection::ClassInterface** out)
{
    bool created = false;
    const HRESULT hr = GetOwnedCollectionOf<TCollection>(child, owner.Identity(),
                                                         owner.GetRootObject(), &created, out);
    if (SUCCEEDED(hr) && created)
        owner.SetModified(PQ_EV_CREATE, true, false);
    return hr;
}

// The Load and Save of an owner whose stream holds one child-collection reference. Load fails
// with 4013 when the child's node exists already (the owner was used before its load), and with
// 4014 when the stored id belongs to an object of another class than `classIid`.
HRESULT LoadChildCollectionReference(CItemBase& owner, IStream* stream, BOOL fromStore,
                                     CObjectNode* (*createNode)(), const IID& classIid,
                                     CNodePtr<CObjectBase>* child);
HRESULT SaveChildCollectionReference(IStream* stream, const CNodePtr<CObjectBase>& child);

// The class record of a catalogue class.
template <class T> ClassRecord CatalogueRecord(const char* className)
{
    return ClassRecord{className, &T::CreateFromStore, &T::GetVersion, &CObjectNodeT<T>::Create};
}
