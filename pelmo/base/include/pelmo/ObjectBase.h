#pragma once

// The state and behaviour that every item and collection object shares, whatever its class:
// the tie to its node, the lazily resolved parent and root, the persistence flags, and the
// save and load steps that move it between its live form and its stream or memory image.
#include "pelmo/BaseInterfaces.h"
#include "pelmo/ClassHooks.h"
#include "pelmo/ObjectNode.h"
#include "pelmo/TypeLibEnums.h"

#include "common/InstancePtr.h"
#include "storage/Storage.h"

#include <functional>
#include <vector>

class CRootBase;
class CCollectionBase;

// Bit of the class flags word: the class's InitNew is still to be called after binding.
inline constexpr DWORD kClassFlagNeedsInitNew = 2;

// The stream mode word of a file opened for shared reading; nothing is written into it.
inline constexpr DWORD kSharedReadMode = 0x10040;

// The TestSame of items, collections and roots: 1 (S_OK) when `test`, asked for the class
// interface, is the object `identity`; else 0 (S_FALSE).
HRESULT TestSameObject(IUnknown* test, const IID& classIid, IDispatch* identity, LONG* answer);

class CObjectBase
{
public:
    CObjectBase() = default;
    CObjectBase(const CObjectBase&) = delete;
    CObjectBase& operator=(const CObjectBase&) = delete;
    virtual ~CObjectBase() = default;

    // The object's identity (its class interface), not counted.
    virtual IDispatch* Identity() = 0;
    virtual const IID& ClassIid() const = 0;
    virtual DWORD ClassVersion() const = 0;

    virtual HRESULT SetModified(PQEventType type, bool modified, bool silent) = 0;
    virtual HRESULT SaveToStore(bool toFile, bool force) = 0;
    virtual HRESULT LoadFromStore() = 0;
    // The class's InitNew hook.
    virtual HRESULT CallInitNew(BOOL isNew) = 0;
    virtual HRESULT ChildCollection(LONG position, VARIANT* out) = 0;
    virtual HRESULT DependentLink(LONG position, VARIANT* out) = 0;
    // The number of positions the two hooks above answer.
    virtual LONG ChildCollectionCount() const = 0;
    virtual LONG DependentLinkCount() const = 0;

    // Resolved on first use from the node's pointers; null when orphaned (nothing reported).
    CRootBase* GetRootObject();
    void* GetParentObject();
    // The node's pointers with a reference; CSorvanException 1 without a node.
    com::ComPtr<IUnknown> GetRootUnknown() const;
    com::ComPtr<IDispatch> GetParentUnknown() const;
    void SetRootUnknown(IUnknown* root);
    void SetParentUnknown(IDispatch* parent);
    // Reports 4009 and returns it.
    static HRESULT ReportOrphaned();
    static HRESULT Report(UINT errorId);

    CObjectNode& Node() const { return *m_node; }

    // Shared members of the base interfaces.
    HRESULT GetName(BSTR* out) const;
    HRESULT GetID(BSTR* out) const;
    HRESULT GetInterfaceID(BSTR* out) const;
    HRESULT TestSame(IUnknown* test, LONG* answer);
    HRESULT TestSameID(IUnknown* test, LONG* answer);
    HRESULT NewDescendantsEnum(IUnknown** out);
    HRESULT NewDependentLinksEnum(IUnknown** out);
    // The root and the parent as `iid`; 4009 when orphaned.
    HRESULT GetRootPointer(REFIID iid, void** out);
    HRESULT GetParentPointer(REFIID iid, void** out);

    CNodePtr<CObjectBase> m_node;
    DWORD m_dwClassFlags = kClassFlagNeedsInitNew;
    bool m_bModified = false;
    bool m_bLoaded = false;

protected:
    // The save decision and target of both kinds of object: writes `content` into the
    // object's stream or into a new memory image, then clears the modified flag.
    HRESULT WriteToStore(bool toFile, bool force, const std::function<HRESULT(IStream*)>& content,
                         bool* written);
    // Opens the stored content: the cached image, else the object's stream. `found` is false
    // when neither exists (the object is new).
    HRESULT OpenStoredContent(CRootBase* root, com::ComPtr<IStream>* stream, bool* fromStorage,
                              bool* found);
    // The steps every load on demand starts with: the node is entered in the root's store, and
    // the stored content opened unless the object is loaded already or nothing holds it
    // (S_FALSE, nothing to load); 4013 when it was changed before it was loaded.
    HRESULT BeginLoadOnDemand(CRootBase* root, com::ComPtr<IStream>* stream, bool* fromStorage,
                              bool* found);

private:
    CRootBase* m_pCachedRoot = nullptr;
    void* m_pCachedParent = nullptr;
};

// Items: the common object header, the item's stream and the _Collectable members.
class CItemBase : public CObjectBase, public CCollectableHooks
{
public:
    HRESULT SetModified(PQEventType type, bool modified, bool silent) override;
    HRESULT SaveToStore(bool toFile, bool force) override;
    HRESULT LoadFromStore() override;
    HRESULT CallInitNew(BOOL isNew) override { return InitNew(isNew); }
    HRESULT ChildCollection(LONG position, VARIANT* out) override
    {
        return GetChildCollection(position, out);
    }
    HRESULT DependentLink(LONG position, VARIANT* out) override
    {
        return GetDependentLink(position, out);
    }
    LONG ChildCollectionCount() const override { return 0; }
    LONG DependentLinkCount() const override { return 0; }

    // The base's part of the final release: save into the store's cache when still attached,
    // then leave the node.
    void ReleaseFromNode();

    // The node's name, or the one the class derives.
    std::shared_ptr<const std::u16string> ItemName();
    HRESULT GetItemName(BSTR* out);
    HRESULT PutName(BSTR name);
    HRESULT PutTimestamp(DATE value);
    HRESULT GetTimestamp(DATE* out) const;
    HRESULT GetLocks(LONG* out) const;
    HRESULT PutLocks(LONG value);
    HRESULT GetIsLink(LONG* out);
    HRESULT GetLinkDispatch(VARIANT* out);
    HRESULT GetDataSupport(LONG* out);
    HRESULT FindDescendant(BSTR id, VARIANT* out);

    // The default display text: the Name.
    HRESULT DisplayName(BSTR* text) override { return GetItemName(text); }
    // Link classes override both.
    virtual HRESULT IsLink(LONG* out)
    {
        if (out)
            *out = 0;
        return S_FALSE;
    }
    virtual HRESULT LinkDispatch(VARIANT* out)
    {
        if (!out)
            return E_POINTER;
        VariantInit(out);
        return S_FALSE;
    }

    // The copy engine.
    HRESULT CanCopyImpl(_Collection* destination, LONG* answer);
    HRESULT CopyObjectTree(_Collection* destination, bool withChildren, VARIANT* out);
    HRESULT CopyWithParentsImpl(_Root* destination, VARIANT* out);
    HRESULT CopyContentsImpl(_Collectable* destination);
    // Reads the stored form of `source` (an item of this class) into this item.
    HRESULT LoadFromSource(CItemBase* source, BOOL copyFlag);
    // A new node of the item's class, and its live object.
    virtual CObjectNode* CreateNodeOfClass() = 0;
    virtual HRESULT CreateObjectOfClass(CObjectNode* node, IDispatch** out) = 0;

    DATE m_dtTimestamp = 0;

private:
    HRESULT ReportChange(PQEventType type);
    // S_OK with *copyable set or cleared, or the failure of a call made to find out.
    HRESULT TestCopyable(_Collection* destination, CCollectionBase** target, bool* copyable);
    // Reads the common object header and judges its version.
    HRESULT ReadHeader(IStream* stream, LONG versionSupport, DWORD* schema, DATE* timestamp,
                       std::shared_ptr<const std::u16string>* name, bool* empty);
    // Reads the header from `stream`, takes its timestamp and name, then hands the rest to
    // `load` with the stored schema version; the item counts as loaded after an empty stream
    // or a successful load.
    HRESULT LoadContent(IStream* stream, LONG versionSupport,
                        const std::function<HRESULT(IStream*, DWORD)>& load);
};

// Collections: the list of item nodes, its stream and the _Collection members.
class CCollectionBase : public CObjectBase, public CCollectionHooks
{
public:
    HRESULT SetModified(PQEventType type, bool modified, bool silent) override;
    HRESULT SaveToStore(bool toFile, bool force) override;
    HRESULT LoadFromStore() override;
    HRESULT CallInitNew(BOOL isNew) override { return InitNew(isNew); }
    HRESULT ChildCollection(LONG, VARIANT* out) override
    {
        if (out)
            VariantInit(out);
        return S_FALSE;
    }
    HRESULT DependentLink(LONG, VARIANT* out) override
    {
        if (!out)
            return E_POINTER;
        VariantInit(out);
        return S_FALSE;
    }
    LONG ChildCollectionCount() const override { return 0; }
    LONG DependentLinkCount() const override { return 0; }
    DWORD ClassVersion() const override { return 0x80010001; }

    // The item class.
    virtual CObjectNode* CreateItemNode() = 0;
    virtual const IID& ItemInterfaceId() const = 0;
    // The node's live item as its class interface (created when the node has none).
    virtual HRESULT QueryItem(CObjectNode* node, IDispatch** out) = 0;

    // Turns a node into a live, bound, loaded item. With a null *node a new node is made and
    // handed back. `out` receives the item's class interface.
    HRESULT BindItem(TInstancePtr<CObjectNode>* node, IDispatch** out);
    HRESULT RemoveItem(LONG position, bool events);
    // Appends a new item: the Add of the collection classes.
    HRESULT AddItem(BSTR name, IDispatch** out);

    HRESULT GetCount(LONG* out);
    HRESULT RemoveAllItems();
    HRESULT FindByName(BSTR name, VARIANT* out);
    HRESULT FindByNameExact(BSTR name, VARIANT* out);
    HRESULT TestNameExists(BSTR name, LONG* answer);
    HRESULT FindById(BSTR id, LONG searchDescendants, VARIANT* out);
    HRESULT GetItem(LONG index, IDispatch** out);
    HRESULT NewEnum(IUnknown** out);
    // The collection's part of the final release.
    void ReleaseFromNode();

    // Whether a node is still in the list (enumerators hold snapshots).
    bool Contains(const CObjectNode* node) const;

    std::vector<TInstancePtr<CObjectNode>> m_items;
    // The stored list could not be read (a damaged file): it is never written, so that its
    // stream keeps what the file holds.
    bool m_bUnreadable = false;

private:
    // Detaches the item, takes its node out of the list and marks its id removed.
    void TakeOut(std::size_t index, IDispatch* item);
};

// The child-collection getter of an owner (an item or a root): creates the child's node with a
// fresh id on first use (`*created` then set), gets the live collection, gives it its parent
// and root when it has none, registers it, loads it or marks it loaded, and runs its InitNew.
// The owner reports the creation itself.
HRESULT GetOwnedCollection(CNodePtr<CObjectBase>& child, CObjectNode* (*createNode)(),
                           HRESULT (*query)(CObjectNode* node, IDispatch** out), IDispatch* owner,
                           CRootBase* root, bool* created, IDispatch** out);

// The same for a child collection known only by its class interface's IID: its node comes from
// the class map's record, so an owner needs no more of the child's class than its interface.
// An IID without a record gives E_NOINTERFACE.
HRESULT GetOwnedCollectionByIid(CNodePtr<CObjectBase>& child, const IID& iid, IDispatch* owner,
                                CRootBase* root, bool* created, IDispatch** out);

// 4014 (reported) unless the node is of the class whose interface is `classIid`: a node that a
// damaged file's id led to may be of any class, and is never cast to another.
HRESULT CheckNodeClass(const CObjectNode* node, const IID& classIid);

template <class TCollection>
HRESULT GetOwnedCollectionOf(CNodePtr<CObjectBase>& child, IDispatch* owner, CRootBase* root,
                             bool* created, typename TCollection::ClassInterface** out)
{
    if (!out)
        return E_POINTER;
    IDispatch* collection = nullptr;
    const HRESULT hr = GetOwnedCollection(
        child, &CObjectNodeT<TCollection>::Create,
        [](CObjectNode* node, IDispatch** made) {
            typename TCollection::ClassInterface* typed = nullptr;
            if (HRESULT checked = CheckNodeClass(node, TCollection::ClassInterfaceId());
                FAILED(checked))
                return checked;
            const HRESULT result =
                static_cast<CObjectNodeT<TCollection>*>(node)->QueryObject(&typed, nullptr, false);
            *made = typed;
            return result;
        },
        owner, root, created, &collection);
    *out = static_cast<typename TCollection::ClassInterface*>(collection);
    return hr;
}
