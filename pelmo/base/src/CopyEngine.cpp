/*
 * Copies an item, with or without the objects below it, into a matching collection under another
 * root. CopyWithParentsImpl rebuilds the chain of ancestors in the destination and starts a copy
 * at each level; CopyObjectTree makes one copy, fills it through LoadFromSource and descends into
 * child collections. Both feed two queues on the destination root, objects to keep alive and ids
 * to renew. During an operation a copy carries its source's id, so that a second path to the same
 * source finds it; AssignCopyIds gives out fresh ids when the outermost copy ends.
 */
#include "pelmo/DescendantSearch.h"
#include "pelmo/ErrorReport.h"
#include "pelmo/ObjectBase.h"
#include "pelmo/RootBase.h"

#include "com/Bstr.h"
#include "com/EnumVariant.h"
#include "com/Guid.h"

#include <algorithm>

namespace {

// The pointer returned is borrowed: it is valid only while the VARIANT keeps its object, so code
// that needs it longer must take its own reference. A value without an object gives null.
IDispatch* ObjectIn(const VARIANT& value)
{
    if (V_VT(&value) == VT_DISPATCH)
        return V_DISPATCH(&value);
    if (V_VT(&value) == VT_UNKNOWN && V_UNKNOWN(&value)) {
        IDispatch* dispatch = nullptr;
        if (SUCCEEDED(V_UNKNOWN(&value)->QueryInterface(IID_IDispatch,
                                                        reinterpret_cast<void**>(&dispatch)))) {
            dispatch->Release(); // the VARIANT still holds the object
            return dispatch;
        }
    }
    return nullptr;
}

// Borrows the object without AddRef. The result must not be cleared, and serves only for a call
// during which the caller holds the object.
VARIANT DispatchArgument(IDispatch* object)
{
    VARIANT argument;
    VariantInit(&argument);
    V_VT(&argument) = VT_DISPATCH;
    V_DISPATCH(&argument) = object;
    return argument;
}

std::u16string TextOf(const VARIANT& value)
{
    return V_VT(&value) == VT_BSTR ? std::u16string(com::BstrView(V_BSTR(&value))) : u"";
}

// Every element of the enumeration that a property of `object` hands out.
HRESULT Elements(IDispatch* object, DISPID property, std::vector<com::ComVariant>* elements)
{
    com::ComVariant value;
    HRESULT hr = com::GetPropertyByDispid(object, property, &value);
    if (FAILED(hr))
        return hr;
    IUnknown* unknown = V_VT(&value) == VT_UNKNOWN    ? V_UNKNOWN(&value)
                        : V_VT(&value) == VT_DISPATCH ? V_DISPATCH(&value)
                                                      : nullptr;
    auto enumeration = com::QueryAs<IEnumVARIANT>(unknown);
    if (!enumeration)
        return S_OK;
    for (;;) {
        com::ComVariant element;
        ULONG fetched = 0;
        hr = enumeration->Next(1, &element, &fetched);
        if (FAILED(hr))
            return hr;
        if (hr != S_OK || fetched == 0)
            return S_OK;
        elements->push_back(element);
    }
}

// Raises the destination root's copy depth for the life of one copy. The outermost copy
// completes the operation on every way out, a failure or an existing copy included: the kept
// objects hold the destination root, which could otherwise never be released.
class CopyDepth
{
public:
    explicit CopyDepth(CRootBase* root, bool raise = true) : m_root(root), m_raise(raise)
    {
        if (m_raise)
            ++m_root->m_nCopyDepth;
    }
    // With raise, completion is due at depth 1, this guard's own step; without it at depth 0, when
    // no copy is running. A copy nested at depth 2 thus leaves the queues to the outer one. Ids
    // are assigned before the step down, while the operation still counts as running.
    ~CopyDepth()
    {
        if (m_root->m_nCopyDepth == (m_raise ? 1 : 0))
            m_root->AssignCopyIds();
        if (m_raise)
            --m_root->m_nCopyDepth;
    }
    CopyDepth(const CopyDepth&) = delete;
    CopyDepth& operator=(const CopyDepth&) = delete;

private:
    CRootBase* m_root;
    bool m_raise;
};

} // namespace

// Renews the queued ids first and releases the kept objects second, so that they are still held
// while the store changes their ids. Each id leaves the queue before it is handled: a failed GUID
// or reassignment skips that id and the loop still ends.
void CRootBase::AssignCopyIds()
{
    while (!m_renewIds.empty()) {
        const ObjectId old = m_renewIds.front();
        m_renewIds.pop_front();
        GUID fresh{};
        if (SUCCEEDED(CoCreateGuid(&fresh))) {
            const ObjectId renewed = ToObjectId(fresh);
            // Queued events name their object by id, and delivery asks the store about that id, so
            // waiting records must follow the change.
            if (m_store.ReassignId(renewed, old))
                if (CEventQueue* queue = CEventQueue::GetCurrent())
                    queue->RenameObjectId(old, renewed);
        }
    }
    while (!m_keepAlive.empty())
        m_keepAlive.pop_front();
}

// S_OK with *copyable false means that the destination does not fit; a failure code means that the
// trees could not be examined. *target is set only together with *copyable and carries no
// reference of its own.
HRESULT CItemBase::TestCopyable(_Collection* destination, CCollectionBase** target, bool* copyable)
{
    *copyable = false;
    *target = nullptr;
    auto* parent = static_cast<CObjectBase*>(GetParentObject());
    if (!parent || !GetRootObject())
        return ReportOrphaned();
    com::ComPtr<IUnknown> typed;
    if (!destination || FAILED(destination->QueryInterface(parent->ClassIid(), typed.PutVoid())) ||
        !typed)
        return S_OK;
    auto* collection = dynamic_cast<CCollectionBase*>(ObjectBaseOf(typed.Get()));
    if (!collection)
        return S_OK;
    CRootBase* destinationRoot = collection->GetRootObject();
    if (!destinationRoot)
        return ReportOrphaned();
    // Within one root the source's id is already in use in the store, so the temporary sharing of
    // ids in CopyObjectTree needs two different roots.
    if (destinationRoot == GetRootObject())
        return S_OK;
    if (!parent->GetParentObject())
        return ReportOrphaned();

    // Under an item, corresponding ancestors of source and destination must agree on their
    // configuration wherever they have one.
    if (!RootBaseOf(parent->Node().m_pParent.Get())) {
        com::ComPtr<IDispatch> a = collection->Node().m_pParent;
        com::ComPtr<IDispatch> b = parent->Node().m_pParent;
        // Both sides climb one parent per turn, a in the destination and b in the source, until
        // a's parent is a root. A missing parent on either side is a failure, a differing
        // configuration only a plain no.
        for (;;) {
            if (!a || !b)
                return E_FAIL;
            com::ComPtr<ITypeInfo> info;
            HRESULT hr = a->GetTypeInfo(0, 0x800, info.Put());
            if (FAILED(hr))
                return hr;
            if (!info)
                return E_FAIL;
            BSTR names[1] = {nullptr};
            UINT count = 0;
            // GetNames merely probes whether the object knows the property, and the name is freed
            // unused. Where the probe fails, this level is passed over without a comparison.
            if (SUCCEEDED(info->GetNames(PQ_DISPCONFIGID, names, 1, &count))) {
                SysFreeString(names[0]);
                com::ComVariant configA, configB;
                hr = com::GetPropertyByDispid(a.Get(), PQ_DISPCONFIGID, &configA);
                if (SUCCEEDED(hr))
                    hr = com::GetPropertyByDispid(b.Get(), PQ_DISPCONFIGID, &configB);
                if (FAILED(hr))
                    return hr;
                if (V_I4(&configA) != V_I4(&configB))
                    return S_OK;
            }
            com::ComVariant parentA, parentB;
            com::GetPropertyByDispid(a.Get(), PQ_DISPPARENT, &parentA);
            com::GetPropertyByDispid(b.Get(), PQ_DISPPARENT, &parentB);
            IDispatch* upA = ObjectIn(parentA);
            IDispatch* upB = ObjectIn(parentB);
            if (!upA || !upB)
                return E_FAIL;
            if (com::QueryAs<_Root>(upA))
                break;
            a = upA;
            b = upB;
        }
    }
    *target = collection;
    *copyable = true;
    return S_OK;
}

HRESULT CItemBase::CanCopyImpl(_Collection* destination, LONG* answer)
{
    if (!answer || !destination)
        return E_POINTER;
    *answer = 1;
    CCollectionBase* target = nullptr;
    bool copyable = false;
    const HRESULT hr = TestCopyable(destination, &target, &copyable);
    if (FAILED(hr))
        return hr;
    if (!copyable)
        *answer = 0;
    return S_OK;
}

// Returns S_OK with a new copy, or S_FALSE with the object already present under the source's id.
// A new copy is written to *out without clearing it, so *out must not own anything on entry.
HRESULT CItemBase::CopyObjectTree(_Collection* destination, bool withChildren, VARIANT* out)
{
    if (!out)
        return E_POINTER;
    CCollectionBase* target = nullptr;
    bool copyable = false;
    HRESULT hr = TestCopyable(destination, &target, &copyable);
    if (hr == PelmoErrorResult(IDS_E_ORPHANED))
        return hr;
    if (FAILED(hr) || !copyable)
        return E_FAIL;
    CRootBase* root = target->GetRootObject();
    CopyDepth depth(root);
    const ObjectId sourceId = m_node->m_id;

    // A copy that was removed again (a failed one included) does not count as present.
    if (root->m_store.FindNode(sourceId) && !root->m_store.IsRemoved(sourceId)) {
        com::ComBstr text(ObjectIdToGuidText(sourceId));
        hr = root->LoadObject(text, out);
        if (FAILED(hr))
            return hr;
        root->m_keepAlive.push_back(ObjectIn(*out));
        return S_FALSE;
    }

    // What the item refers to goes first, so that the copy finds it in the destination. A
    // reference that cannot be brought along fails the copy: a copy without its referenced
    // objects would be incomplete.
    std::vector<com::ComVariant> links;
    hr = Elements(Identity(), PQ_DISPLINKSENUM, &links);
    if (FAILED(hr))
        return hr;
    for (const auto& link : links) {
        IDispatch* linked = ObjectIn(link);
        if (!linked)
            continue;
        com::ComVariant ignored;
        // This copy holds the depth at 1 or more, so copies into the same root started here do not
        // empty the shared queues early.
        hr = com::InvokeByDispid(linked, PQ_DISPCOPYWITHPARENTS, DISPATCH_METHOD,
                                 {DispatchArgument(root->Identity())}, &ignored);
        if (FAILED(hr))
            return hr;
    }

    if (!target->GetRootObject())
        return ReportOrphaned();
    TInstancePtr<CObjectNode> node;
    {
        CObjectNode* created = CreateNodeOfClass();
        node = created;
        created->Release();
    }
    hr = NewObjectID(node.get());
    if (FAILED(hr))
        return hr;
    com::ComPtr<IDispatch> copy;
    hr = CreateObjectOfClass(node.get(), copy.Put());
    if (FAILED(hr))
        return hr;
    auto* copied = dynamic_cast<CItemBase*>(ObjectBaseOf(copy.Get()));
    if (!copied)
        return E_NOINTERFACE;
    copied->SetRootUnknown(root->Identity());
    copied->SetParentUnknown(target->Identity());
    copied->SetModified(PQ_EV_DEFAULT, true, true);
    copied->m_bLoaded = true;
    root->m_store.RegisterNode(node.get(), false);
    target->m_items.push_back(node);

    // The new id comes first, the current one second. Say the source has id S and the node was
    // created with N: the copy now goes by S, so a further link to the same source meets it in the
    // FindNode check above. The id is queued below, and AssignCopyIds later moves the copy from S
    // to a fresh one.
    root->m_store.ReassignId(sourceId, node->m_id);
    root->m_keepAlive.push_back(copy.Get());
    root->m_renewIds.push_back(node->m_id);

    // LoadFromSource reads the source's stored content, so the state held in memory is written out
    // first.
    SaveToStore(false, false);
    hr = copied->LoadFromSource(this, TRUE);
    if (FAILED(hr)) {
        // A copy whose content could not be read is not left behind empty.
        const auto at = std::find_if(target->m_items.begin(), target->m_items.end(),
                                     [&](const auto& held) { return held.get() == node.get(); });
        // RemoveItem is given a position counted from 1: a copy at offset 0 is removed as item 1.
        if (at != target->m_items.end())
            target->RemoveItem(static_cast<LONG>(at - target->m_items.begin()) + 1, false);
        return hr;
    }
    copied->SetModified(PQ_EV_CREATE, true, false);
    target->SetModified(PQ_EV_CREATE, true, false);

    if (withChildren) {
        for (LONG k = 0; k < ChildCollectionCount(); ++k) {
            com::ComVariant sourceChild;
            hr = ChildCollection(k, &sourceChild);
            if (FAILED(hr))
                return hr;
            IDispatch* sourceCollection = ObjectIn(sourceChild);
            if (!sourceCollection)
                continue;
            com::ComVariant copyChild;
            hr = copied->ChildCollection(k, &copyChild);
            if (FAILED(hr))
                return hr;
            auto childCollection = com::QueryAs<_Collection>(ObjectIn(copyChild));
            if (!childCollection)
                continue;
            com::ComBstr childId;
            hr = childCollection->get_ID(childId.Put());
            if (FAILED(hr))
                return hr;
            // The copy's child collections get fresh ids as well, and are held until AssignCopyIds
            // has dealt with them.
            root->m_keepAlive.push_back(childCollection.Get());
            root->m_renewIds.push_back(ObjectIdFromText(childId));
            std::vector<com::ComVariant> items;
            hr = Elements(sourceCollection, DISPID_NEWENUM, &items);
            if (FAILED(hr))
                return hr;
            for (const auto& element : items) {
                auto item = com::QueryAs<_Collectable>(ObjectIn(element));
                if (!item)
                    continue;
                com::ComVariant ignored;
                // The first item that fails ends the whole copy with its error; the parent copy
                // and the items copied before it are not taken back here.
                hr = item->Copy(childCollection.Get(), &ignored);
                if (FAILED(hr))
                    return hr;
            }
        }
    }

    VariantInit(out);
    V_VT(out) = VT_DISPATCH;
    V_DISPATCH(out) = copy.Detach();
    return S_OK;
}

// Climbs from the item to the root, then descends through the destination, finding each collection
// by its interface id. S_FALSE means that the item is already there, and *out is then left
// untouched.
HRESULT CItemBase::CopyWithParentsImpl(_Root* destination, VARIANT* out)
{
    if (!out)
        return E_POINTER;
    CRootBase* root = RootBaseOf(destination);
    CRootBase* own = GetRootObject();
    if (!own)
        return ReportOrphaned();
    if (!root || !IsEqualIID(root->ClassIid(), own->ClassIid()))
        return E_INVALIDARG;
    if (root->m_store.FindNode(m_node->m_id) && !root->m_store.IsRemoved(m_node->m_id))
        return S_FALSE;

    std::vector<com::ComPtr<IDispatch>> chain{Identity()};
    for (;;) {
        com::ComVariant parent;
        if (FAILED(com::GetPropertyByDispid(chain.back().Get(), PQ_DISPPARENT, &parent)))
            break;
        IDispatch* up = ObjectIn(parent);
        if (!up || com::QueryAs<_Root>(up))
            break;
        chain.push_back(up);
    }
    // Items and collections alternate on the way up, and the root is left out: chain[0] is the
    // item, chain[1] its collection. An odd length means that the climb stopped at an item.
    if (chain.size() % 2 != 0)
        return E_FAIL;
    // Called by a client, this is no copy of its own but holds objects for the copies it starts.
    CopyDepth completion(root, false);

    com::ComPtr<IDispatch> current = root->Identity();
    bool newCopy = false;
    // Takes pairs from the top down. With a chain of 4, i = 4 uses collection chain[3] and item
    // chain[2]; i = 2 uses chain[1] and chain[0], the item asked for.
    for (std::size_t i = chain.size(); i >= 2; i -= 2) {
        IDispatch* collection = chain[i - 1].Get();
        IDispatch* item = chain[i - 2].Get();
        root->m_keepAlive.push_back(collection);
        root->m_keepAlive.push_back(item);
        com::ComVariant wantedIid;
        HRESULT hr = com::GetPropertyByDispid(collection, PQ_DISPIID, &wantedIid);
        if (FAILED(hr))
            return hr;
        std::vector<com::ComVariant> children;
        hr = Elements(current.Get(), PQ_DISPENUM, &children);
        if (FAILED(hr))
            return hr;
        IDispatch* match = nullptr;
        // The loop runs on after a match, because the remaining candidates must also be kept alive
        // and, below a copy made in the previous turn, queued for a fresh id.
        for (const auto& child : children) {
            IDispatch* candidate = ObjectIn(child);
            if (!candidate)
                continue;
            root->m_keepAlive.push_back(candidate);
            if (newCopy) {
                com::ComVariant id;
                if (SUCCEEDED(com::GetPropertyByDispid(candidate, PQ_DISPID, &id)))
                    root->m_renewIds.push_back(
                        ObjectIdFromText(V_VT(&id) == VT_BSTR ? V_BSTR(&id) : nullptr));
            }
            com::ComVariant iid;
            if (SUCCEEDED(com::GetPropertyByDispid(candidate, PQ_DISPIID, &iid)) &&
                TextOf(iid) == TextOf(wantedIid))
                match = candidate;
        }
        if (!match)
            return E_FAIL;
        com::ComVariant result;
        if (i > 2) {
            hr = com::InvokeByDispid(item, PQ_DISPCOPYNOCHILDREN, DISPATCH_METHOD,
                                     {DispatchArgument(match)}, &result);
            if (FAILED(hr))
                return hr;
            newCopy = hr == S_OK;
            IDispatch* made = ObjectIn(result);
            if (!made)
                return E_FAIL;
            // result gives up the object at the end of this turn, and a copy that ends at depth 1
            // empties the kept objects, so current has to hold it for the next level.
            current = made;
        } else {
            hr = com::InvokeByDispid(item, PQ_DISPCOPY, DISPATCH_METHOD, {DispatchArgument(match)},
                                     &result);
            if (FAILED(hr))
                return hr;
            if (IDispatch* made = ObjectIn(result)) {
                VariantInit(out);
                V_VT(out) = VT_DISPATCH;
                V_DISPATCH(out) = made;
                made->AddRef();
            }
        }
    }
    return S_OK;
}

// Refills an existing object from this one. A destination without this class's interface gives
// E_POINTER, as null does; copying an object onto itself changes nothing and returns S_FALSE.
HRESULT CItemBase::CopyContentsImpl(_Collectable* destination)
{
    com::ComPtr<IUnknown> typed;
    if (!destination || FAILED(destination->QueryInterface(ClassIid(), typed.PutVoid())) || !typed)
        return E_POINTER;
    auto* target = dynamic_cast<CItemBase*>(ObjectBaseOf(typed.Get()));
    if (!target)
        return E_POINTER;
    if (target == this)
        return S_FALSE;
    SaveToStore(false, false);
    // A source that cannot be read leaves the destination as it was and says so.
    const HRESULT hr = target->LoadFromSource(this, FALSE);
    if (FAILED(hr))
        return hr;
    return target->SetModified(PQ_EV_DATA_CHANGE, true, false);
}

// Reads the source's stored content into this object. copyFlag is TRUE for a copy just made and
// FALSE when CopyContentsImpl refills an existing object.
HRESULT CItemBase::LoadFromSource(CItemBase* source, BOOL copyFlag)
{
    CRootBase* sourceRoot = source->GetRootObject();
    if (!sourceRoot)
        return ReportOrphaned();
    com::ComPtr<IStream> stream;
    bool fromStorage = false;
    bool found = false;
    HRESULT hr = source->OpenStoredContent(sourceRoot, &stream, &fromStorage, &found);
    if (FAILED(hr))
        return hr;
    // Missing stored content is no error: nothing is read into this object, and it counts as
    // loaded if the source root has a storage.
    if (!found) {
        if (sourceRoot->m_pStorage)
            m_bLoaded = true;
        return S_OK;
    }
    return LoadContent(stream.Get(), sourceRoot->m_nVersionSupport,
                       [&](IStream* content, DWORD schema) {
                           return LoadCopied(content, schema, source->Identity(), copyFlag);
                       });
}
