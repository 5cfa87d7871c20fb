/*
 * Defines a small tree of COM-style objects with which the object base can be tested for creation,
 * change events, links, saving, loading and removal. Parents hold their collections as nodes and
 * create the live object the first time a getter asks for it, then report the creation. Saving
 * writes an object's value and the references to its children, while the children are saved by
 * separate calls; loading reads the fields back in the same order. The registrations at the end
 * let the class map find these classes by interface id.
 */
#pragma once

// A small data-model tree built on the object base, standing in for the persistent classes in
// the object base's own tests:
//   CSampleRoot (ISampleRoot)
//     0 Folders: CSampleFolders of CSampleFolder, each owning Notes: CSampleNotes of CSampleNote
//     1 Loose:   CSampleNotes of CSampleNote
// A note has a Value and a dependent link to another note.
#include "pelmo/ChildReference.h"
#include "pelmo/ClassMap.h"
#include "pelmo/CollectableImpl.h"
#include "pelmo/CollectionImpl.h"
#include "pelmo/ErrorReport.h"
#include "pelmo/RootImpl.h"
#include "pelmo/StreamAdapters.h"

#include "com/Bstr.h"

namespace sample {

struct ISampleRoot;
struct ISampleFolders;
struct ISampleNotes;

// The destructor is protected and not virtual, so nobody can delete a note through this interface;
// its lifetime runs through reference counting. The other interfaces here do the same.
struct ISampleNote : _Collectable
{
    static constexpr IID iid = ToGuid(MakeObjectId("{5A3E0001-1111-4222-8333-000000000001}"));
    static const com::InterfaceDescription& Description();
    virtual HRESULT get_Parent(ISampleNotes** pVal) = 0;
    virtual HRESULT get_Root(ISampleRoot** pVal) = 0;
    virtual HRESULT get_Value(LONG* pVal) = 0;
    virtual HRESULT put_Value(LONG newVal) = 0;
    // Description() does not list this member, so it is called through the interface itself.
    virtual HRESULT putref_Link(IDispatch* newVal) = 0;

protected:
    ~ISampleNote() = default;
};

struct ISampleNotes : _Collection
{
    static constexpr IID iid = ToGuid(MakeObjectId("{5A3E0002-1111-4222-8333-000000000002}"));
    static const com::InterfaceDescription& Description();
    virtual HRESULT get_Item(LONG Index, ISampleNote** pVal) = 0;
    virtual HRESULT Add(BSTR sName, ISampleNote** pVal) = 0;
    // Returns plain IDispatch because a notes collection can sit under a folder or directly under
    // the root. A folders collection has only the root as parent and can return it typed.
    virtual HRESULT get_Parent(IDispatch** pVal) = 0;
    virtual HRESULT get_Root(ISampleRoot** pVal) = 0;

protected:
    ~ISampleNotes() = default;
};

struct ISampleFolder : _Collectable
{
    static constexpr IID iid = ToGuid(MakeObjectId("{5A3E0003-1111-4222-8333-000000000003}"));
    static const com::InterfaceDescription& Description();
    virtual HRESULT get_Parent(ISampleFolders** pVal) = 0;
    virtual HRESULT get_Root(ISampleRoot** pVal) = 0;
    virtual HRESULT get_Notes(ISampleNotes** pVal) = 0;
    virtual HRESULT get_Value(LONG* pVal) = 0;
    virtual HRESULT put_Value(LONG newVal) = 0;

protected:
    ~ISampleFolder() = default;
};

struct ISampleFolders : _Collection
{
    static constexpr IID iid = ToGuid(MakeObjectId("{5A3E0004-1111-4222-8333-000000000004}"));
    static const com::InterfaceDescription& Description();
    virtual HRESULT get_Item(LONG Index, ISampleFolder** pVal) = 0;
    virtual HRESULT Add(BSTR sName, ISampleFolder** pVal) = 0;
    virtual HRESULT get_Parent(ISampleRoot** pVal) = 0;
    virtual HRESULT get_Root(ISampleRoot** pVal) = 0;

protected:
    ~ISampleFolders() = default;
};

struct ISampleRoot : _Root
{
    // Event delivery serves only the two root interfaces: the sample root stands in for a project.
    static constexpr IID iid = IID_IProject;
    static const com::InterfaceDescription& Description();
    virtual HRESULT get_Folders(ISampleFolders** pVal) = 0;
    virtual HRESULT get_Loose(ISampleNotes** pVal) = 0;

protected:
    ~ISampleRoot() = default;
};

// Declared ahead because the collections name their item class as a template argument before it is
// defined.
class CSampleNote;
class CSampleFolder;

// The typed interface methods only forward to the templates in CCollectionImpl, which do the work
// for both collection classes.
class CSampleNotes final : public CCollectionImpl<CSampleNotes, ISampleNotes, CSampleNote>
{
public:
    HRESULT get_Item(LONG Index, ISampleNote** pVal) override { return GetTypedItem(Index, pVal); }
    HRESULT Add(BSTR sName, ISampleNote** pVal) override { return AddTypedItem(sName, pVal); }
    HRESULT get_Parent(IDispatch** pVal) override { return GetTypedParent(pVal); }
    HRESULT get_Root(ISampleRoot** pVal) override { return GetTypedRoot(pVal); }

    HRESULT InitNew(BOOL) override
    {
        // Each notes collection gets the same fixed name. The name is a shared pointer to a
        // constant string, so it is changed by putting in a new string, not by editing the old
        // one.
        m_node->m_pName = std::make_shared<const std::u16string>(u"NOTES");
        // Clears the mark that says the object still waits for InitNew.
        m_dwClassFlags &= ~kClassFlagNeedsInitNew;
        return S_OK;
    }
    HRESULT DisplayName(BSTR* text) override { return GetName(text); }
    HRESULT InterfaceSupportsErrorInfo(REFIID riid) override
    {
        // S_FALSE is the standard answer for an interface without rich error information; it is
        // not a failure.
        return IsEqualIID(riid, ISampleNotes::iid) ? S_OK : S_FALSE;
    }
};

// Its stored form is a 4-byte value followed by the 16-byte id of the linked note. The static
// switches let tests make loading, saving or removal fail on demand.
class CSampleNote final : public CCollectableImpl<CSampleNote, ISampleNote>
{
public:
    static DWORD GetVersion() { return 0x80000001; }

    HRESULT get_Parent(ISampleNotes** pVal) override { return GetTypedParent(pVal); }
    HRESULT get_Root(ISampleRoot** pVal) override { return GetTypedRoot(pVal); }
    HRESULT get_Value(LONG* pVal) override
    {
        return Locked([&] {
            *pVal = m_nValue;
            return S_OK;
        });
    }
    HRESULT put_Value(LONG newVal) override
    {
        // The value is set before SetModified runs, so whoever reacts to the change reads the new
        // value. If SetModified fails, its result is returned but the value stays changed.
        return Locked([&] {
            m_nValue = newVal;
            return SetModified(PQ_EV_DATA_CHANGE, true, false);
        });
    }
    HRESULT putref_Link(IDispatch* newVal) override
    {
        return Locked([&] {
            CObjectBase* linked = ObjectBaseOf(newVal);
            // When ObjectBaseOf finds no object behind the argument, the link is cleared and the
            // change is still reported.
            m_link = linked ? linked->m_node.Get() : nullptr;
            return SetModified(PQ_EV_DATA_CHANGE, true, false);
        });
    }

    // The link is held as the target's node, so that it follows the target when its id
    // changes; stored, it is the target's id.
    HRESULT Load(IStream* stream, DWORD, BOOL fromStore) override
    {
        if (s_failLoad)
            return E_UNEXPECTED;
        CStreamReader reader(stream);
        // Both fields are read into locals first, so a stream that ends early leaves the note's
        // value and link as they were.
        LONG value = 0;
        BYTE link[16];
        HRESULT hr = reader.ReadValue(&value);
        if (SUCCEEDED(hr))
            hr = reader.Read(link, sizeof link);
        if (FAILED(hr))
            return hr;
        m_nValue = value;
        m_link = nullptr;
        const ObjectId id = ObjectId::FromBytes(link);
        CRootBase* root = GetRootObject();
        // An id can be resolved only through the root's store. Without a root, or when the data
        // does not come from the store, the note ends up with no link.
        if (!id.IsNull() && fromStore && root) {
            // Uses the store's own node if there is one, so the link follows later changes of that
            // node's id.
            m_link = root->m_store.FindNode(id);
            // The target is not in the directory, so a node carrying just the id stands for it.
            // Saving the note again then writes the same id instead of losing the link.
            if (!m_link) {
                CObjectNode* node = CObjectNodeT<CSampleNote>::Create();
                node->m_id = id;
                m_link = node;
                // Drops the reference from Create; m_link keeps its own.
                node->Release();
            }
        }
        return S_OK;
    }
    HRESULT Save(IStream* stream) override
    {
        // Fails before anything is written to the stream.
        if (s_failSave)
            return STG_E_MEDIUMFULL;
        CStreamWriter writer(stream);
        HRESULT hr = writer.WriteValue(m_nValue);
        // A note without a link writes a default id, so the record is 20 bytes either way. The
        // order, value then id, must match Load.
        const ObjectId id = m_link ? m_link->m_id : ObjectId{};
        if (SUCCEEDED(hr))
            hr = writer.Write(id.data(), 16);
        return hr;
    }
    // Stays 1 even when no link is set; GetDependentLink then answers S_FALSE for position 0.
    LONG DependentLinkCount() const override { return 1; }
    HRESULT GetDependentLink(LONG position, VARIANT* out) override
    {
        if (!out)
            return E_POINTER;
        // Done before the checks below, so a caller that gets S_FALSE still holds an empty VARIANT
        // it can clear.
        VariantInit(out);
        CRootBase* root = GetRootObject();
        if (position != 0 || !m_link || !root)
            return S_FALSE;
        // The target is fetched by its current id, through the store, and not from a pointer kept
        // in the note. The result goes into the VARIANT as it is, with no further AddRef, and
        // belongs to the caller.
        if (IDispatch* linked = root->m_store.GetObject(m_link->m_id, root->Identity())) {
            V_VT(out) = VT_DISPATCH;
            V_DISPATCH(out) = linked;
            return S_OK;
        }
        return S_FALSE;
    }
    HRESULT InterfaceSupportsErrorInfo(REFIID riid) override
    {
        return IsEqualIID(riid, ISampleNote::iid) || IsEqualIID(riid, IID__Collectable) ? S_OK
                                                                                        : S_FALSE;
    }
    // Lets a test choose the answer a note gives before it is removed.
    HRESULT BeforeRemove() override { return s_beforeRemoveResult; }

    // These are shared by every note in the program, so a test that changes one has to set it back
    // or later tests will see it.
    static inline bool s_failLoad = false;
    static inline bool s_failSave = false;
    static inline HRESULT s_beforeRemoveResult = S_OK;

    LONG m_nValue = 0;
    // Holding the node rather than the live note means the link needs no loaded target.
    TInstancePtr<CObjectNode> m_link;
};

class CSampleFolders final : public CCollectionImpl<CSampleFolders, ISampleFolders, CSampleFolder>
{
public:
    HRESULT get_Item(LONG Index, ISampleFolder** pVal) override
    {
        return GetTypedItem(Index, pVal);
    }
    HRESULT Add(BSTR sName, ISampleFolder** pVal) override { return AddTypedItem(sName, pVal); }
    HRESULT get_Parent(ISampleRoot** pVal) override { return GetTypedParent(pVal); }
    HRESULT get_Root(ISampleRoot** pVal) override { return GetTypedRoot(pVal); }

    HRESULT InitNew(BOOL) override
    {
        m_node->m_pName = std::make_shared<const std::u16string>(u"FOLDERS");
        m_dwClassFlags &= ~kClassFlagNeedsInitNew;
        return S_OK;
    }
    HRESULT DisplayName(BSTR* text) override { return GetName(text); }
    HRESULT InterfaceSupportsErrorInfo(REFIID riid) override
    {
        return IsEqualIID(riid, ISampleFolders::iid) ? S_OK : S_FALSE;
    }
};

// Owns one notes collection, kept as a node that is filled on first use or by Load. The stored
// form is the value followed by the reference to that collection; the notes themselves are saved
// through SaveChildren.
class CSampleFolder final : public CCollectableImpl<CSampleFolder, ISampleFolder>
{
public:
    static DWORD GetVersion() { return 0x80000002; }

    HRESULT get_Parent(ISampleFolders** pVal) override { return GetTypedParent(pVal); }
    HRESULT get_Root(ISampleRoot** pVal) override { return GetTypedRoot(pVal); }
    HRESULT get_Notes(ISampleNotes** pVal) override
    {
        return Locked([&] {
            bool created = false;
            // Returns the collection already in m_nodeNotes or makes one there, and sets created
            // only in the second case.
            const HRESULT hr = GetOwnedCollectionOf<CSampleNotes>(m_nodeNotes, Identity(),
                                                                  GetRootObject(), &created, pVal);
            // The reference to the collection is part of the folder's stored data, so a newly made
            // one changes the folder. The result of SetModified is not passed on: the caller gets
            // the collection's own result.
            if (SUCCEEDED(hr) && created)
                SetModified(PQ_EV_CREATE, true, false);
            return hr;
        });
    }
    HRESULT get_Value(LONG* pVal) override
    {
        return Locked([&] {
            *pVal = m_nValue;
            return S_OK;
        });
    }
    HRESULT put_Value(LONG newVal) override
    {
        return Locked([&] {
            m_nValue = newVal;
            return SetModified(PQ_EV_DATA_CHANGE, true, false);
        });
    }

    HRESULT Load(IStream* stream, DWORD version, BOOL fromStore) override
    {
        // Set before anything is read, so it holds the version of the last attempt even if that
        // load fails.
        m_nSchemaVersion = version;
        CStreamReader reader(stream);
        LONG value = 0;
        HRESULT hr = reader.ReadValue(&value);
        // Kept in a local until all reads have succeeded; a failed load leaves the current notes
        // node in place.
        TInstancePtr<CObjectNode> notes;
        CRootBase* root = GetRootObject();
        // Without a root there is no store to look the child up in, so a null store is passed and
        // the lookup is switched off as well.
        if (SUCCEEDED(hr))
            hr = ReadChildReference(reader, root ? &root->m_store : nullptr, fromStore && root,
                                    &CObjectNodeT<CSampleNotes>::Create, &notes);
        if (FAILED(hr))
            return hr;
        m_nValue = value;
        m_nodeNotes.Assign(notes.get());
        return S_OK;
    }
    HRESULT Save(IStream* stream) override
    {
        CStreamWriter writer(stream);
        // Same order as in Load: value first, then the child reference.
        HRESULT hr = writer.WriteValue(m_nValue);
        if (SUCCEEDED(hr))
            hr = WriteChildReference(writer, m_nodeNotes.Get());
        return hr;
    }
    HRESULT SaveChildren(BOOL force) override
    {
        // A collection without a live object has nothing in memory to write, and it is not loaded
        // just to be saved.
        if (m_nodeNotes && m_nodeNotes->m_pLiveObject)
            if (CObjectBase* notes = ObjectBaseOf(m_nodeNotes->m_pLiveObject))
                return notes->SaveToStore(true, force != FALSE);
        return S_OK;
    }
    HRESULT BeforeRemove() override
    {
        // No node means that no notes collection was ever made; asking get_Notes here would create
        // one only to remove it.
        if (!m_nodeNotes)
            return S_OK;
        com::ComPtr<ISampleNotes> notes;
        // Brings the collection to life if it is only a node so far, as its items can be removed
        // only through the object.
        HRESULT hr = get_Notes(notes.Put());
        if (FAILED(hr))
            return hr;
        // The cast holds because get_Notes asks for CSampleNotes by class.
        auto* base = static_cast<CSampleNotes*>(notes.Get());
        // Positions start at 1 and the loop runs backwards, so removing an item does not shift
        // those still to come: three notes go as 3, 2, 1.
        for (LONG p = static_cast<LONG>(base->m_items.size()); p >= 1; --p)
            base->RemoveItem(p, false);
        // Single results are not looked at; what counts is whether anything is left. If a note
        // stays, S_FALSE is returned and the collection keeps its directory entry unflagged, but
        // the notes already removed are not put back.
        if (!base->m_items.empty())
            return S_FALSE;
        // Reached only once the collection is empty, so no remaining note is left under a removed
        // parent.
        if (CRootBase* root = GetRootObject())
            root->m_store.MarkRemoved(m_nodeNotes->m_id);
        return S_OK;
    }
    LONG ChildCollectionCount() const override { return 1; }
    HRESULT GetChildCollection(LONG position, VARIANT* out) override
    {
        VariantInit(out);
        if (position != 0)
            return S_FALSE;
        // A raw pointer on purpose: the reference from get_Notes moves into the VARIANT, and
        // whoever clears that releases it.
        ISampleNotes* notes = nullptr;
        const HRESULT hr = get_Notes(&notes);
        if (FAILED(hr))
            return hr;
        V_VT(out) = VT_DISPATCH;
        V_DISPATCH(out) = notes;
        return S_OK;
    }
    HRESULT InterfaceSupportsErrorInfo(REFIID riid) override
    {
        return IsEqualIID(riid, ISampleFolder::iid) || IsEqualIID(riid, IID__Collectable) ? S_OK
                                                                                          : S_FALSE;
    }

    CNodePtr<CObjectBase> m_nodeNotes;
    LONG m_nValue = 0;
    // The version last passed to Load, or 0 for a folder that was never loaded.
    DWORD m_nSchemaVersion = 0;

protected:
    ~CSampleFolder() override = default;
};

inline constexpr CLSID CLSID_SampleRoot =
    ToGuid(MakeObjectId("{5A3E0006-1111-4222-8333-000000000006}"));

// Top of the tree and owner of m_store, through which notes and folders resolve ids. It has two
// child slots, and a further one would have to be added to FinalRelease, ChildCount, LoadRoot,
// SaveRoot, FlushChildren and GetChildCollection together.
class CSampleRoot final : public CRootImpl<CSampleRoot, ISampleRoot>
{
public:
    static DWORD GetVersion() { return 0x8FFF1002; }

    HRESULT FinalConstruct() override
    {
        // The root makes its own node here, as it has no parent collection to do so.
        return CreateRootNode(CObjectNodeT<CSampleRoot>::Create(), u"SAMPLE");
    }
    void FinalRelease() override
    {
        // The child slots let go first, while the base class's part of the root is still in place.
        m_nodeFolders.Release();
        m_nodeLoose.Release();
        CRootImpl::FinalRelease();
    }

    const CLSID& ClassId() const override { return CLSID_SampleRoot; }
    DWORD RootVersionWord() const override { return GetVersion(); }
    // Must agree with the positions GetChildCollection answers, here 0 and 1.
    LONG ChildCount() const override { return 2; }

    HRESULT get_Folders(ISampleFolders** pVal) override
    {
        return Locked([&] { return Child<CSampleFolders>(m_nodeFolders, pVal); });
    }
    HRESULT get_Loose(ISampleNotes** pVal) override
    {
        // By IID, as owners reach the classes of other modules.
        return Locked([&] {
            // The collection is made through the class map, so this depends on the registration of
            // CSampleNotes at the end of the header. The interface pointer comes back as IDispatch
            // and is cast to the type whose id was asked for; if nothing came back, the caller
            // gets null.
            bool created = false;
            IDispatch* loose = nullptr;
            const HRESULT hr = GetOwnedCollectionByIid(m_nodeLoose, ISampleNotes::iid, Identity(),
                                                       this, &created, &loose);
            *pVal = static_cast<ISampleNotes*>(loose);
            // Only the call that creates the collection raises the event; later calls return the
            // same child silently.
            if (SUCCEEDED(hr) && created)
                NotifyChange(kRootChanged, Identity(), m_node->m_id, PQ_EV_CREATE, true);
            return hr;
        });
    }

    HRESULT LoadRoot(IStream* stream, DWORD loadVersion, BOOL) override
    {
        m_nLoadVersion = loadVersion;
        CStreamReader reader(stream);
        TInstancePtr<CObjectNode> folders;
        TInstancePtr<CObjectNode> loose;
        // Folders first, then Loose, as SaveRoot writes them. The second read starts where the
        // first ended, so the two methods can only change together.
        HRESULT hr = ReadChildReference(reader, &m_store, true,
                                        &CObjectNodeT<CSampleFolders>::Create, &folders);
        if (SUCCEEDED(hr))
            hr = ReadChildReference(reader, &m_store, true, &CObjectNodeT<CSampleNotes>::Create,
                                    &loose);
        if (FAILED(hr))
            return hr; // nothing taken over
        m_nodeFolders.Assign(folders.get());
        m_nodeLoose.Assign(loose.get());
        return S_OK;
    }
    HRESULT SaveRoot(IStream* stream) override
    {
        CStreamWriter writer(stream);
        // Only the references are written here. A child that was never asked for has an empty slot
        // and is passed as null.
        HRESULT hr = WriteChildReference(writer, m_nodeFolders.Get());
        if (SUCCEEDED(hr))
            hr = WriteChildReference(writer, m_nodeLoose.Get());
        return hr;
    }
    HRESULT FlushChildren(BOOL force) override
    {
        // Children without a live object are skipped. The first failure ends the loop, so if
        // Folders cannot be saved, Loose is not tried.
        for (CObjectNode* node : {m_nodeFolders.Get(), m_nodeLoose.Get()})
            if (node && node->m_pLiveObject)
                if (CObjectBase* child = ObjectBaseOf(node->m_pLiveObject)) {
                    const HRESULT hr = child->SaveToStore(true, force != FALSE);
                    if (FAILED(hr))
                        return hr;
                }
        return S_OK;
    }
    HRESULT GetChildCollection(LONG position, VARIANT* out) override
    {
        if (!out)
            return E_POINTER;
        // Stays S_FALSE for a position other than 0 or 1, and the caller's VARIANT is then left
        // untouched.
        HRESULT hr = S_FALSE;
        IDispatch* child = nullptr;
        if (position == 0) {
            ISampleFolders* folders = nullptr;
            hr = get_Folders(&folders);
            child = folders;
        } else if (position == 1) {
            ISampleNotes* loose = nullptr;
            hr = get_Loose(&loose);
            child = loose;
        }
        // Tests against S_OK rather than FAILED so that the S_FALSE of an unknown position also
        // leaves here.
        if (hr != S_OK)
            return hr;
        VariantInit(out);
        V_VT(out) = VT_DISPATCH;
        // Hands over the reference the getter returned.
        V_DISPATCH(out) = child;
        return S_OK;
    }
    HRESULT InterfaceSupportsErrorInfo(REFIID riid) override
    {
        return IsEqualIID(riid, ISampleRoot::iid) || IsEqualIID(riid, IID__Root) ? S_OK : S_FALSE;
    }

    CNodePtr<CObjectBase> m_nodeFolders;
    CNodePtr<CObjectBase> m_nodeLoose;
    // The version last passed to LoadRoot; 0 for a new root.
    DWORD m_nLoadVersion = 0;

private:
    // Gets or creates a child whose class is known at compile time. get_Loose does the same by
    // interface id, and both announce a new child with the same event.
    template <class TCollection, class I> HRESULT Child(CNodePtr<CObjectBase>& node, I** out)
    {
        bool created = false;
        const HRESULT hr = GetOwnedCollectionOf<TCollection>(node, Identity(), this, &created, out);
        if (SUCCEEDED(hr) && created)
            NotifyChange(kRootChanged, Identity(), m_node->m_id, PQ_EV_CREATE, true);
        return hr;
    }
};

inline const com::InterfaceDescription& ISampleNote::Description()
{
    // Built on the first call and kept for the rest of the program, so callers may hold the
    // returned reference. Value has one id, 1, for both get and put, which makes it a single
    // property that can be read and written.
    static const com::InterfaceDescription description =
        com::InterfaceDescription::Build<ISampleNote>(u"ISampleNote")
            .Inherits(&_Collectable::Description)
            .PropertyGet<&ISampleNote::get_Parent>(u"Parent", PQ_DISPPARENT)
            .PropertyGet<&ISampleNote::get_Root>(u"Root", PQ_DISPROOT)
            .PropertyGet<&ISampleNote::get_Value>(u"Value", 1)
            .PropertyPut<&ISampleNote::put_Value>(u"Value", 1);
    return description;
}

inline const com::InterfaceDescription& ISampleNotes::Description()
{
    static const com::InterfaceDescription description =
        com::InterfaceDescription::Build<ISampleNotes>(u"ISampleNotes")
            .Inherits(&_Collection::Description)
            .PropertyGet<&ISampleNotes::get_Item>(u"Item", PQ_DISPITEM)
            .Method<&ISampleNotes::Add>(u"Add", PQ_DISPADD)
            .PropertyGet<&ISampleNotes::get_Parent>(u"Parent", PQ_DISPPARENT)
            .PropertyGet<&ISampleNotes::get_Root>(u"Root", PQ_DISPROOT);
    return description;
}

inline const com::InterfaceDescription& ISampleFolder::Description()
{
    // Value has the same id as on a note, so code that goes by dispatch id can read either object.
    static const com::InterfaceDescription description =
        com::InterfaceDescription::Build<ISampleFolder>(u"ISampleFolder")
            .Inherits(&_Collectable::Description)
            .PropertyGet<&ISampleFolder::get_Parent>(u"Parent", PQ_DISPPARENT)
            .PropertyGet<&ISampleFolder::get_Root>(u"Root", PQ_DISPROOT)
            .PropertyGet<&ISampleFolder::get_Notes>(u"Notes", 2)
            .PropertyGet<&ISampleFolder::get_Value>(u"Value", 1)
            .PropertyPut<&ISampleFolder::put_Value>(u"Value", 1);
    return description;
}

inline const com::InterfaceDescription& ISampleFolders::Description()
{
    static const com::InterfaceDescription description =
        com::InterfaceDescription::Build<ISampleFolders>(u"ISampleFolders")
            .Inherits(&_Collection::Description)
            .PropertyGet<&ISampleFolders::get_Item>(u"Item", PQ_DISPITEM)
            .Method<&ISampleFolders::Add>(u"Add", PQ_DISPADD)
            .PropertyGet<&ISampleFolders::get_Parent>(u"Parent", PQ_DISPPARENT)
            .PropertyGet<&ISampleFolders::get_Root>(u"Root", PQ_DISPROOT);
    return description;
}

inline const com::InterfaceDescription& ISampleRoot::Description()
{
    // These are dispatch ids 1 and 2, not the positions 0 and 1 used by GetChildCollection.
    static const com::InterfaceDescription description =
        com::InterfaceDescription::Build<ISampleRoot>(u"ISampleRoot")
            .Inherits(&_Root::Description)
            .PropertyGet<&ISampleRoot::get_Folders>(u"Folders", 1)
            .PropertyGet<&ISampleRoot::get_Loose>(u"Loose", 2);
    return description;
}

// Inline variables exist once per program, so each class is registered once even when several
// source files include this header. get_Loose finds its collection class through these entries.
inline const ClassRegistration noteRegistration(ToObjectId(ISampleNote::iid),
                                                ClassRecordOf<CSampleNote>("CSampleNote"));
inline const ClassRegistration notesRegistration(ToObjectId(ISampleNotes::iid),
                                                 ClassRecordOf<CSampleNotes>("CSampleNotes"));
inline const ClassRegistration folderRegistration(ToObjectId(ISampleFolder::iid),
                                                  ClassRecordOf<CSampleFolder>("CSampleFolder"));
inline const ClassRegistration foldersRegistration(ToObjectId(ISampleFolders::iid),
                                                   ClassRecordOf<CSampleFolders>("CSampleFolders"));
// The root's record is spelled out field by field, while the other classes get theirs from
// ClassRecordOf.
inline const ClassRegistration rootRegistration(ToObjectId(ISampleRoot::iid),
                                                ClassRecord{"CSampleRoot", &CreateItemFromStore,
                                                            &CSampleRoot::GetVersion,
                                                            &CObjectNodeT<CSampleRoot>::Create});

// A new root with one reference for the caller.
inline com::ComPtr<ISampleRoot> NewRoot()
{
    com::ComPtr<ISampleRoot> root;
    // If creation fails the pointer stays empty, and that is what the caller has to test.
    CSampleRoot::CreateInstance(ISampleRoot::iid, root.PutVoid());
    return root;
}

} // namespace sample
