#pragma once

// The family of named collections: each takes its name from the string table whenever its
// object is made, creates its items by name and keeps them in the order of their addition.
// Finding, counting, enumerating and removing are the collection base's. Also the steps that
// every owner of child collections shares in its hooks: the child walk, the save of the live
// children and the emptying before the owner is removed.
#include "pelmo/CollectionImpl.h"
#include "pelmo/TypeLib.h"

#include <functional>
#include <initializer_list>

// Sets the collection's Name to string `nameId` (at most 511 characters; empty when the table
// has no such text) and clears its not-initialised flag.
HRESULT NameCollectionFromString(CCollectionBase& collection, UINT nameId);

// Runs between the new item's registration and its naming; a failure is passed back with the
// item left in the collection.
using AttachNewItem = std::function<HRESULT(IDispatch* item)>;

// Add by name, under the caller's data lock: the root must be reachable (4009); a new item
// node with a fresh id and its live item; the item is marked modified silently and loaded,
// registered and appended; `attach` runs; the item takes the name as given (no duplicate
// test), its InitNew runs with isNew 1 (its result is not checked); then the root queues
// CollectionChanged with PQ_EV_CREATE and the collection is marked modified. A null `out`
// gives E_POINTER before anything is made; with `outTestedFirst` it is tested even before
// the root.
HRESULT AddNamedItem(CCollectionBase& collection, BSTR name, IDispatch** out,
                     bool outTestedFirst = false, const AttachNewItem& attach = {});

// The InitNew of an item class that has no initialisation of its own: clears the
// not-initialised flag; a new item is marked modified with PQ_EV_CREATE, not silent.
HRESULT InitNewPlainItem(CItemBase& item, BOOL isNew);

// The GetChildCollection hook of an owner with `count` child collections: S_FALSE past them,
// before `out` is looked at; otherwise the child at `position` through `get` (the owner's
// getter, which makes it on first use) as VT_DISPATCH.
using GetChildAt = std::function<HRESULT(LONG position, IDispatch** child)>;
HRESULT ChildCollectionAt(LONG position, LONG count, VARIANT* out, const GetChildAt& get);

// The SaveChildren step of an owner (an item or a root): each child collection that has a live
// object is saved to the file, in the order given; the first failure is returned.
HRESULT SaveChildCollections(std::initializer_list<CObjectNode*> children, BOOL force);

// The step of an owner's BeforeRemove for one child collection: removes its items, the last
// first, without events; then withdraws the emptied collection (its store entry marked
// removed, detached from its owner and root, nothing left to save). S_FALSE with error 4018
// set when items remain, or with 4009 when the collection's root cannot be reached.
HRESULT EmptyAndWithdrawCollection(CCollectionBase& collection);

// A collection class of the family. `NameId` is its string id; `LockedNaming` makes its
// InitNew take the data lock itself, for the collections that are named outside a getter's
// lock.
template <class T, class IClass, class TItem, UINT NameId, bool LockedNaming = false>
class CNamedCollection : public CCollectionImpl<T, IClass, TItem>
{
public:
    HRESULT InitNew(BOOL) override
    {
        if constexpr (LockedNaming)
            return this->Locked([&] { return NameCollectionFromString(*this, NameId); });
        else
            return NameCollectionFromString(*this, NameId);
    }
    HRESULT DisplayName(BSTR* text) override { return this->GetName(text); }
    HRESULT InterfaceSupportsErrorInfo(REFIID riid) override
    {
        return IsEqualIID(riid, IClass::iid) || IsEqualIID(riid, IID__Collection) ? S_OK : S_FALSE;
    }

protected:
    template <class IItem>
    HRESULT AddByName(BSTR name, IItem** out, bool outTestedFirst = false,
                      const AttachNewItem& attach = {})
    {
        return this->Locked([&] {
            return AddNamedItem(*this, name, reinterpret_cast<IDispatch**>(out), outTestedFirst,
                                attach);
        });
    }
};
