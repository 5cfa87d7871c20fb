/*
 * Implements a collection in the object tree as a list of item nodes that become live objects when
 * someone asks for them. LoadFromStore reads the IDs and lock counts; BindItem then turns one node
 * into an object, links it to parent and root, registers it and loads it. GetItem, the searches,
 * enumeration and removal go through BindItem. SaveToStore writes the list back and, for a file,
 * the live items after it. Adding, binding and removing need a root and report the collection as
 * orphaned without one. The functions at the end find or make items and collections from their
 * nodes.
 */
#include "pelmo/CollectionImpl.h"

#include "TreeWalk.h"
#include "pelmo/ChildReference.h"
#include "pelmo/ClassMap.h"
#include "pelmo/DescendantSearch.h"
#include "pelmo/ErrorReport.h"
#include "pelmo/LiveEnum.h"
#include "pelmo/PelmoModule.h"
#include "pelmo/RootBase.h"
#include "pelmo/StreamAdapters.h"
#include "pelmo/TypeLibName.h"
#include "pelmo/VersionWord.h"

#include "com/Bstr.h"

#include <algorithm>

namespace {

// Only a to z are folded, for example b to B. Accented letters keep their case, and the result
// does not depend on the locale.
char16_t FoldAscii(char16_t c)
{
    return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - u'a' + u'A') : c;
}

// The lengths are compared first because std::equal with three iterators reads as many characters
// from b as a has.
bool SameNameIgnoringCase(std::u16string_view a, std::u16string_view b)
{
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(),
                      [](char16_t x, char16_t y) { return FoldAscii(x) == FoldAscii(y); });
}

// Gives null for an object that is not a CItemBase, so callers must test the result.
CItemBase* ItemBaseOf(IUnknown* item)
{
    return dynamic_cast<CItemBase*>(ObjectBaseOf(item));
}

// Walks a snapshot of the list taken at creation, so that items added or removed meanwhile
// cannot move it off its place; nodes no longer in the list are passed over.
class CCollectionEnum final : public CLiveEnum
{
public:
    // The vector comes by value and is moved in, so each enumerator owns its list. Its references
    // keep the nodes alive even after they have left the collection.
    CCollectionEnum(IDispatch* collection, std::vector<TInstancePtr<CObjectNode>> nodes,
                    std::size_t position)
        : m_collection(collection), m_nodes(std::move(nodes)), m_position(position)
    {
    }

    HRESULT Next(ULONG count, VARIANT* items, ULONG* fetched) override
    {
        // COM lets a caller leave out the fetched count only when it asks for one element.
        if (!items || (count != 1 && !fetched))
            return E_POINTER;
        if (fetched)
            *fetched = 0;
        CDataLock lock;
        auto* collection = dynamic_cast<CCollectionBase*>(ObjectBaseOf(m_collection.Get()));
        if (!collection)
            return E_FAIL;
        ULONG delivered = 0;
        while (delivered < count && m_position < m_nodes.size()) {
            // The position moves on before the test, so a node that has left the list is not met
            // again. With nodes A, B and C in the snapshot and B removed since, Next(2) delivers A
            // and C.
            TInstancePtr<CObjectNode> node = m_nodes[m_position++];
            if (!collection->Contains(node.get()))
                continue;
            IDispatch* item = nullptr;
            const HRESULT hr = collection->BindItem(&node, &item);
            if (FAILED(hr)) {
                // An item that cannot be read (a damaged stream) is not passed over as the
                // list's end: a walk of the tree must see it, or a save would go on without it.
                // What was delivered is handed out first; the next call meets the item again.
                if (delivered > 0) {
                    --m_position;
                    break;
                }
                PropagateErrorInfo();
                return hr;
            }
            VariantInit(&items[delivered]);
            V_VT(&items[delivered]) = VT_DISPATCH;
            // The variant takes over the reference that BindItem returned, so no Release follows.
            V_DISPATCH(&items[delivered]) = item;
            ++delivered;
        }
        if (fetched)
            *fetched = delivered;
        return delivered == 0 ? S_FALSE : S_OK;
    }
    HRESULT Skip(ULONG count) override
    {
        CDataLock lock;
        // m_position never passes the snapshot's size, so this cannot wrap. Comparing count with
        // what is left also avoids an overflow in m_position + count.
        const std::size_t left = m_nodes.size() - m_position;
        if (count >= left) {
            m_position = m_nodes.size();
            return S_FALSE;
        }
        m_position += count;
        return S_OK;
    }
    HRESULT Reset() override
    {
        CDataLock lock;
        m_position = 0;
        return S_OK;
    }
    HRESULT Clone(IEnumVARIANT** copy) override
    {
        if (!copy)
            return E_POINTER;
        CDataLock lock;
        // The copy gets the same snapshot and place, and from then on moves independently of this
        // one.
        auto* clone = new (std::nothrow) CCollectionEnum(m_collection.Get(), m_nodes, m_position);
        if (!clone)
            return E_OUTOFMEMORY;
        clone->AddRef();
        *copy = clone;
        return S_OK;
    }

private:
    ~CCollectionEnum() override = default;

    // This reference keeps the collection alive for as long as the enumerator exists.
    com::ComPtr<IDispatch> m_collection;
    std::vector<TInstancePtr<CObjectNode>> m_nodes;
    // Index of the next node to try, from 0 up to m_nodes.size(), where the walk is over.
    std::size_t m_position;
};

} // namespace

// The root is told of a change before the flag is set, so an error from NotifyChange leaves
// m_bModified as it was. A silent change, or clearing the flag, sends no event and needs no root.
HRESULT CCollectionBase::SetModified(PQEventType type, bool modified, bool silent)
{
    if (modified && !silent) {
        CRootBase* root = GetRootObject();
        if (!root)
            return ReportOrphaned();
        const HRESULT hr =
            root->NotifyChange(kCollectionChanged, Identity(), m_node->m_id, type, true);
        if (FAILED(hr))
            return hr;
    }
    m_bModified = modified;
    return S_OK;
}

// Writes the collection's own list and, only when the target is the file, goes on to save the live
// items. With toFile false it stops after the list.
HRESULT CCollectionBase::SaveToStore(bool toFile, bool force)
{
    // m_items is empty after a refused load, so writing it would replace the stored list with an
    // empty one.
    if (m_bUnreadable)
        return S_OK;
    bool written = false;
    HRESULT hr = WriteToStore(
        toFile, force,
        [this](IStream* stream) {
            CStreamWriter writer(stream);
            HRESULT result = writer.WriteValue<DWORD>(ClassVersion());
            if (SUCCEEDED(result))
                result = writer.WriteValue<DWORD>(static_cast<DWORD>(m_items.size()));
            for (const auto& node : m_items) {
                if (FAILED(result))
                    break;
                result = node->WriteIdentity(stream);
            }
            return result;
        },
        &written);
    if (FAILED(hr) || !toFile)
        return hr;
    // Items that are not live are current in their stream or image already. A failing item
    // does not stop the others, but its failure is returned: the save did not succeed.
    HRESULT first = S_OK;
    // A copy is walked, since saving an item runs code that might change m_items. The copy also
    // keeps the nodes alive meanwhile.
    const auto items = m_items;
    for (const auto& node : items) {
        if (!node->m_pLiveObject)
            continue;
        if (CObjectBase* item = ObjectBaseOf(node->m_pLiveObject)) {
            hr = item->SaveToStore(toFile, force);
            if (FAILED(hr) && SUCCEEDED(first))
                first = hr;
        }
    }
    return first;
}

// Reads a 4-byte version word and a 4-byte count, then 16 bytes of ID and 4 bytes of locks for
// each item, so a list of three takes 8 + 60 = 68 bytes. Only the nodes are found or made here;
// the items themselves are loaded later, by BindItem.
HRESULT CCollectionBase::LoadFromStore()
{
    if (!m_node)
        return E_POINTER;
    CRootBase* root = GetRootObject();
    if (!root)
        return E_POINTER;
    com::ComPtr<IStream> stream;
    bool fromStorage = false;
    bool found = false;
    HRESULT hr = BeginLoadOnDemand(root, &stream, &fromStorage, &found);
    // A success code other than S_OK means that there is nothing to read now, and the caller gets
    // S_OK for it.
    if (hr != S_OK)
        return SUCCEEDED(hr) ? S_OK : hr;
    m_items.clear();
    CStreamReader reader(stream.Get());
    // A missing stream and an empty one are treated alike, as a loaded collection without items.
    const ULONGLONG size = found ? reader.Remaining() : 0;
    if (size == 0) {
        m_bLoaded = true;
        return S_OK;
    }
    // A list that ends before its count was cut short: refused whole, as one that ends early.
    if (size < 8) {
        m_bUnreadable = true;
        return STG_E_READFAULT;
    }
    DWORD word = 0;
    hr = reader.ReadValue(&word);
    if (FAILED(hr))
        return hr;
    const StoredVersionVerdict verdict = JudgeStoredVersion(word, 1, root->m_nVersionSupport);
    if (!verdict.accepted)
        return ReportError(CLSID_Project, IDS_E_FORMAT, IID_NULL, 0);
    DWORD count = 0;
    hr = reader.ReadValue(&count);
    if (FAILED(hr))
        return hr;
    // Both flags are set as for a good list, and each refusal in the loop below reverses them and
    // empties m_items.
    m_bLoaded = true;
    m_bUnreadable = false;
    for (DWORD i = 0; i < count; ++i) {
        BYTE raw[16];
        LONG locks = 0;
        hr = reader.Read(raw, sizeof raw);
        if (SUCCEEDED(hr))
            hr = reader.ReadValue(&locks);
        if (FAILED(hr)) {
            // A list that ends early (a stream cut short) is refused whole and stays unloaded:
            // kept with the items read so far, a save would drop the rest.
            m_items.clear();
            m_bLoaded = false;
            m_bUnreadable = true;
            PropagateErrorInfo();
            return hr;
        }
        const ObjectId id = ObjectId::FromBytes(raw);
        // An id of another class's object (a damaged file) would be taken for an item: the
        // list is refused whole and stays unloaded, so that a save keeps it as stored.
        if (HRESULT checked = CheckStoredClass(root->m_store, id, ItemInterfaceId());
            FAILED(checked)) {
            m_items.clear();
            m_bLoaded = false;
            m_bUnreadable = true;
            return checked;
        }
        // A node that the store knows already is shared, so that this list and other users of the
        // ID work on one node.
        TInstancePtr<CObjectNode> node(root->m_store.FindNode(id));
        if (!node) {
            CObjectNode* created = CreateItemNode();
            node = created;
            created->Release();
            node->m_id = id;
        }
        node->m_nLocks = locks;
        // The stream is opened only to learn whether it exists, and is let go at the end of this
        // block. An item with an image in the store needs no such test.
        if (fromStorage && !root->m_store.GetImage(id)) {
            const std::u16string name = ObjectIdStreamName(id);
            com::ComPtr<IStream> itemStream;
            if (FAILED(root->m_pStorage->OpenStream(name.c_str(), nullptr, root->StreamMode(), 0,
                                                    itemStream.Put()))) {
                // A listed item whose stream is gone (a damaged file) is not left out quietly:
                // the list is refused whole and stays unloaded, so that no save drops the item.
                m_items.clear();
                m_bLoaded = false;
                m_bUnreadable = true;
                return ReportError(CLSID_Project, IDS_E_NOTLOCATED, IID_NULL, 0);
            }
        }
        m_items.push_back(node);
    }
    return S_OK;
}

// Turns a node into a live object and gives the caller a reference to it. A filled `node` is
// loaded from the store. An empty one asks for a new item, which gets a fresh ID, counts as loaded
// and is announced to the root. Classes whose flags ask for it also get CallInitNew, with TRUE for
// a new item and FALSE for a stored one.
HRESULT CCollectionBase::BindItem(TInstancePtr<CObjectNode>* node, IDispatch** out)
{
    CRootBase* root = GetRootObject();
    if (!root)
        return ReportOrphaned();
    const bool isNew = !*node;
    if (isNew) {
        CObjectNode* created = CreateItemNode();
        *node = created;
        // `node` holds its own reference by now, so the one from creation is given back.
        created->Release();
        const HRESULT hr = NewObjectID(created);
        if (FAILED(hr))
            return hr;
    }
    if (!out)
        return E_POINTER;
    *out = nullptr;
    CObjectNode* itemNode = node->get();
    com::ComPtr<IDispatch> item;
    HRESULT hr = QueryItem(itemNode, item.Put());
    if (FAILED(hr))
        return hr;
    CObjectBase* base = ObjectBaseOf(item.Get());
    if (!base)
        return E_NOINTERFACE;
    // Root and parent are set only where they are missing, so binding an attached item again
    // leaves its links alone.
    if (!itemNode->m_pRoot) {
        com::ComPtr<IUnknown> collectionRoot = GetRootUnknown();
        if (!collectionRoot)
            return E_POINTER;
        base->SetRootUnknown(collectionRoot.Get());
    }
    if (!itemNode->m_pParent)
        base->SetParentUnknown(Identity());
    base->GetRootObject();
    // Registered before LoadFromStore and CallInitNew, so that code run from them can find the
    // node in the store.
    root->m_store.RegisterNode(itemNode, false);
    if (!isNew) {
        hr = base->LoadFromStore();
        if (SUCCEEDED(hr) && (base->m_dwClassFlags & kClassFlagNeedsInitNew))
            hr = base->CallInitNew(FALSE);
        if (FAILED(hr))
            return hr;
    } else {
        base->m_bLoaded = true;
        if (base->m_dwClassFlags & kClassFlagNeedsInitNew) {
            hr = base->CallInitNew(TRUE);
            if (FAILED(hr)) {
                // The node was registered above, so a failed set-up has to be undone in the store.
                root->m_store.MarkRemoved(itemNode->m_id);
                return hr;
            }
        }
        hr = root->NotifyChange(kCollectionChanged, Identity(), m_node->m_id, PQ_EV_CREATE, true);
        if (FAILED(hr))
            return hr;
        m_bModified = true;
    }
    *out = item.Detach();
    return S_OK;
}

// Makes an item, appends it and hands it out. Links and flags come first, then the list and the
// store, and CallInitNew last, so that set-up code finds the item in its place.
HRESULT CCollectionBase::AddItem(BSTR name, IDispatch** out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    CRootBase* root = GetRootObject();
    if (!root)
        return ReportOrphaned();
    // A null name is allowed: it skips the duplicate check, and no name is set below.
    if (name) {
        for (const auto& node : m_items)
            if (node->m_pName && SameNameIgnoringCase(*node->m_pName, com::BstrView(name)))
                return Report(IDS_E_DUPLICATENAME);
    }
    TInstancePtr<CObjectNode> node;
    {
        CObjectNode* created = CreateItemNode();
        node = created;
        created->Release();
    }
    HRESULT hr = NewObjectID(node.get());
    if (FAILED(hr))
        return hr;
    com::ComPtr<IDispatch> item;
    hr = QueryItem(node.get(), item.Put());
    if (FAILED(hr))
        return hr;
    CObjectBase* base = ObjectBaseOf(item.Get());
    if (!base)
        return E_NOINTERFACE;
    base->SetParentUnknown(Identity());
    base->SetRootUnknown(GetRootUnknown().Get());
    // A new item has nothing stored yet, so it counts as changed, to be saved, and as loaded, so
    // as not to be read.
    base->m_bModified = true;
    base->m_bLoaded = true;
    if (name)
        node->m_pName = std::make_shared<const std::u16string>(com::BstrView(name));
    m_items.push_back(node);
    root->m_store.RegisterNode(node.get(), false);
    hr = base->CallInitNew(TRUE);
    if (FAILED(hr)) {
        // Undoes the steps above. pop_back relies on the new node still being the last one, so
        // CallInitNew must leave the end of the list alone.
        m_items.pop_back();
        root->m_store.MarkRemoved(node->m_id);
        base->SetParentUnknown(nullptr);
        base->SetRootUnknown(nullptr);
        return hr;
    }
    hr = root->NotifyChange(kCollectionChanged, Identity(), m_node->m_id, PQ_EV_CREATE, true);
    if (FAILED(hr))
        return hr;
    m_bModified = true;
    *out = item.Detach();
    return S_OK;
}

// Compares node addresses, not IDs or names.
bool CCollectionBase::Contains(const CObjectNode* node) const
{
    return std::any_of(m_items.begin(), m_items.end(),
                       [node](const auto& held) { return held.get() == node; });
}

// Cuts the item's links first, then drops its place in the list and marks it removed in the store.
// `index` counts from 0 and must be valid, since it is not tested here.
void CCollectionBase::TakeOut(std::size_t index, IDispatch* item)
{
    if (CObjectBase* base = ObjectBaseOf(item)) {
        base->SetParentUnknown(nullptr);
        base->SetRootUnknown(nullptr);
        // Without a parent the item has no list to be saved with, so it counts as unchanged and as
        // loaded.
        base->m_bModified = false;
        base->m_bLoaded = true;
    }
    // Copied before the erase, which might drop the last other reference, because the ID is still
    // needed below.
    const TInstancePtr<CObjectNode> node = m_items[index];
    m_items.erase(m_items.begin() + static_cast<std::ptrdiff_t>(index));
    if (CRootBase* root = GetRootObject())
        root->m_store.MarkRemoved(node->m_id);
}

// Binds the item, checks its locks, asks BeforeRemove and only then takes it out. With `events`
// set, listeners hear of it before and after, and an error from the first announcement stops the
// removal.
HRESULT CCollectionBase::RemoveItem(LONG position, bool events)
{
    CRootBase* root = GetRootObject();
    if (!root)
        return ReportOrphaned();
    // Positions run from 1 to size(), so with three items 0 and 4 are refused. Without the lower
    // test, position 0 would wrap to a huge index after the subtraction.
    if (position < 1 || static_cast<std::size_t>(position) > m_items.size())
        return Report(IDS_E_NOTLOCATED);
    const std::size_t index = static_cast<std::size_t>(position - 1);
    TInstancePtr<CObjectNode> node = m_items[index];
    com::ComPtr<IDispatch> item;
    HRESULT hr = BindItem(&node, item.Put());
    if (FAILED(hr))
        return hr;
    // A lock count other than 0 means that the item is still referred to. The test comes before
    // any event, so a refusal is not announced as a deletion.
    if (node->m_nLocks != 0)
        return Report(IDS_E_REFERENCED);
    CItemBase* itemBase = ItemBaseOf(item.Get());
    if (!itemBase)
        return E_NOINTERFACE;
    if (events) {
        hr = itemBase->SetModified(PQ_EV_BEFORE_DELETE, true, false);
        if (FAILED(hr))
            return hr;
        FlushEvents();
    }
    hr = itemBase->BeforeRemove();
    if (hr != S_OK) {
        if (events) {
            root->NotifyChange(kItemChanged, item.Get(), node->m_id, PQ_EV_FAIL_DELETE, true);
            FlushEvents();
        }
        if (FAILED(hr))
            return hr;
    }
    // The list may have moved while the hooks ran.
    const auto at = std::find_if(m_items.begin(), m_items.end(),
                                 [&](const auto& held) { return held.get() == node.get(); });
    // The earlier index is not used again, as it may name another item by now. A hook may even
    // have removed this one.
    if (at == m_items.end())
        return Report(IDS_E_NOTLOCATED);
    TakeOut(static_cast<std::size_t>(at - m_items.begin()), item.Get());
    if (events)
        return SetModified(PQ_EV_AFTER_REMOVEITEM, true, false);
    return S_OK;
}

// Passes over items that cannot go and judges the outcome at the end. With three items and the
// middle one locked, p = 3 and p = 1 are removed, p = 2 stays and the answer is
// IDS_E_NOTALLREMOVED. The loop announces no single item; the collection announces the start and
// the outcome.
HRESULT CCollectionBase::RemoveAllItems()
{
    CRootBase* root = GetRootObject();
    if (!root)
        return ReportOrphaned();
    HRESULT hr = root->NotifyChange(kCollectionChanged, Identity(), m_node->m_id,
                                    PQ_EV_BEFORE_REMOVEALL, true);
    if (FAILED(hr))
        return hr;
    m_bModified = true;
    FlushEvents();
    // Counting down keeps the positions still to come unchanged when an item is erased. The test p
    // >= 1 ends the loop before p - 1 could wrap.
    for (std::size_t p = m_items.size(); p >= 1; --p) {
        if (!GetRootObject()) {
            ReportOrphaned();
            continue;
        }
        // Code run while binding or removing may have shortened the list to less than p.
        if (p > m_items.size()) {
            Report(IDS_E_NOTLOCATED);
            continue;
        }
        TInstancePtr<CObjectNode> node = m_items[p - 1];
        com::ComPtr<IDispatch> item;
        if (FAILED(BindItem(&node, item.Put())))
            continue;
        if (node->m_nLocks != 0) {
            Report(IDS_E_REFERENCED);
            continue;
        }
        CItemBase* itemBase = ItemBaseOf(item.Get());
        if (!itemBase || FAILED(itemBase->BeforeRemove()))
            continue;
        const auto at = std::find_if(m_items.begin(), m_items.end(),
                                     [&](const auto& held) { return held.get() == node.get(); });
        if (at != m_items.end())
            TakeOut(static_cast<std::size_t>(at - m_items.begin()), item.Get());
    }
    // What is left in the list decides, whatever the reason that kept it there.
    if (!m_items.empty()) {
        SetModified(PQ_EV_FAIL_REMOVEALL, true, false);
        return Report(IDS_E_NOTALLREMOVED);
    }
    return SetModified(PQ_EV_AFTER_REMOVEALL, true, false);
}

HRESULT CCollectionBase::GetCount(LONG* out)
{
    if (!out)
        return E_POINTER;
    *out = static_cast<LONG>(m_items.size());
    return S_OK;
}

HRESULT CCollectionBase::GetItem(LONG index, IDispatch** out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    if (index < 1 || static_cast<std::size_t>(index) > m_items.size())
        return E_INVALIDARG;
    // BindItem may write through the pointer it gets, so it is given a copy and not the entry in
    // m_items.
    TInstancePtr<CObjectNode> node = m_items[static_cast<std::size_t>(index - 1)];
    return BindItem(&node, out);
}

// Binds the items in turn, which loads them, until a name matches without regard to ASCII case.
// S_FALSE with an empty variant means no match. An item that cannot be bound ends the search with
// its error, even if a later one would match.
HRESULT CCollectionBase::FindByName(BSTR name, VARIANT* out)
{
    if (!name || !out)
        return E_POINTER;
    VariantInit(out);
    if (m_items.empty())
        return S_FALSE;
    // A copy is walked because binding runs load and set-up code that might change m_items.
    const auto items = m_items;
    for (auto node : items) {
        com::ComPtr<IDispatch> item;
        const HRESULT hr = BindItem(&node, item.Put());
        if (FAILED(hr))
            return hr;
        // An item is asked for its name; for any other object the name kept in the node is used.
        auto* itemBase = dynamic_cast<CItemBase*>(ObjectBaseOf(item.Get()));
        const auto itemName = itemBase ? itemBase->ItemName() : node->m_pName;
        if (itemName && SameNameIgnoringCase(*itemName, com::BstrView(name))) {
            V_VT(out) = VT_DISPATCH;
            // QueryInterface adds the reference that the variant will own, while `item` drops its
            // own on return.
            return item->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&V_DISPATCH(out)));
        }
    }
    return S_FALSE;
}

// Exact concerns the answer, not the comparison: case is still ignored, but no match is an error
// here, where FindByName gives S_FALSE.
HRESULT CCollectionBase::FindByNameExact(BSTR name, VARIANT* out)
{
    const HRESULT hr = FindByName(name, out);
    return hr == S_FALSE ? Report(IDS_E_NOTLOCATED) : hr;
}

HRESULT CCollectionBase::TestNameExists(BSTR name, LONG* answer)
{
    if (!name || !answer)
        return E_POINTER;
    // Releases the object that was found when the function returns, as only the answer is wanted.
    com::ComVariant found;
    *answer = FindByName(name, &found) == S_OK ? 1 : 0;
    return S_OK;
}

// Compares the IDs in its own nodes first, so that no item but the match is bound. The tree below
// is searched only if searchDescendants is not 0.
HRESULT CCollectionBase::FindById(BSTR id, LONG searchDescendants, VARIANT* out)
{
    if (!id || !out)
        return E_POINTER;
    const ObjectId wanted = ObjectIdFromText(id);
    VariantInit(out);
    for (const auto& held : m_items) {
        if (held->m_id != wanted)
            continue;
        // The loop ends right after BindItem, so a change to m_items made there cannot upset the
        // iteration, and this copy keeps the node alive.
        TInstancePtr<CObjectNode> node = held;
        IDispatch* item = nullptr;
        const HRESULT hr = BindItem(&node, &item);
        if (SUCCEEDED(hr)) {
            V_VT(out) = VT_DISPATCH;
            V_DISPATCH(out) = item;
        }
        return hr;
    }
    if (!searchDescendants)
        return S_FALSE;
    com::ComPtr<IUnknown> children;
    HRESULT hr = NewDescendantsEnum(children.Put());
    if (FAILED(hr))
        return hr;
    auto enumeration = com::QueryAs<IEnumVARIANT>(children.Get());
    return enumeration ? FindDescendantById(enumeration.Get(), wanted, out) : S_FALSE;
}

HRESULT CCollectionBase::NewEnum(IUnknown** out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    auto* enumerator = new (std::nothrow) CCollectionEnum(Identity(), m_items, 0);
    if (!enumerator)
        return E_OUTOFMEMORY;
    // This reference belongs to the caller.
    enumerator->AddRef();
    *out = enumerator;
    return S_OK;
}

// Parts the collection from its node, and does nothing on a second call. While there is still a
// parent, the list is saved to the store, not to the file, and this must come first: once m_items
// is cleared there would be no list to write.
void CCollectionBase::ReleaseFromNode()
{
    if (!m_node)
        return;
    if (GetParentObject())
        SaveToStore(false, false);
    // Live items can outlast the collection through references held elsewhere, so they must not
    // keep links to it.
    for (const auto& node : m_items)
        if (CObjectBase* item = ObjectBaseOf(node->m_pLiveObject)) {
            item->SetParentUnknown(nullptr);
            item->SetRootUnknown(nullptr);
        }
    m_items.clear();
    // The node may live on and must not point to this object. m_node itself is released last,
    // since it is still needed here.
    m_node->m_pLiveObject = nullptr;
    SetParentUnknown(nullptr);
    SetRootUnknown(nullptr);
    m_node.Release();
}

// ---- Creation from the directory --------------------------------------------------------------

HRESULT CreateItemFromStore(IDispatch** out, CObjectNode* node, IUnknown* root)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    CRootBase* rootBase = RootBaseOf(root);
    if (!rootBase || !node)
        return E_POINTER;
    ObjectId iid;
    node->GetInterfaceID(&iid);
    // The root is in no collection that could bind it, so a node of the root's class is answered
    // with the root itself.
    if (iid == ToObjectId(rootBase->ClassIid())) {
        *out = rootBase->Identity();
        (*out)->AddRef();
        return S_OK;
    }
    // Items are bound by their collection: the store gives the parent's ID, the ID gives the
    // collection, and BindItem does the rest.
    const ObjectId parentId = rootBase->m_store.GetParentId(node->m_id);
    com::ComPtr<IDispatch> parent;
    parent.Attach(rootBase->m_store.GetObject(parentId, root));
    auto* collection = dynamic_cast<CCollectionBase*>(ObjectBaseOf(parent.Get()));
    if (!collection)
        return E_FAIL;
    // BindItem takes an empty pointer as an order for a new item. `node` was tested above, so this
    // binds the stored one.
    TInstancePtr<CObjectNode> held(node);
    return collection->BindItem(&held, out);
}

// Finds a collection through its owner, which may be the root or an item. The owner's child
// collections are fetched one by one until one has this node's ID; if none has it, the answer is
// E_FAIL.
HRESULT CreateCollectionFromStore(IDispatch** out, CObjectNode* node, IUnknown* root)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    CRootBase* rootBase = RootBaseOf(root);
    if (!rootBase || !node)
        return E_POINTER;
    const ObjectId parentId = rootBase->m_store.GetParentId(node->m_id);
    com::ComPtr<IDispatch> owner;
    if (rootBase->m_node && parentId == rootBase->m_node->m_id)
        owner = rootBase->Identity();
    else
        owner.Attach(rootBase->m_store.GetObject(parentId, root));
    if (!owner)
        return E_FAIL;
    CRootBase* ownerRoot = RootBaseOf(owner.Get());
    CObjectBase* ownerItem = ObjectBaseOf(owner.Get());
    // An owner that is neither root nor object counts 0 children, so the loop does not run and
    // never uses a null ownerItem.
    const LONG count = ownerRoot   ? ownerRoot->ChildCount()
                       : ownerItem ? ownerItem->ChildCollectionCount()
                                   : 0;
    for (LONG k = 0; k < count; ++k) {
        com::ComVariant child;
        const HRESULT hr = ownerRoot ? ownerRoot->GetChildCollection(k, &child)
                                     : ownerItem->ChildCollection(k, &child);
        if (FAILED(hr))
            return hr;
        // A child without a collection leaves no object in the variant and is passed over.
        if (V_VT(&child) != VT_DISPATCH)
            continue;
        CObjectBase* base = ObjectBaseOf(V_DISPATCH(&child));
        if (base && base->m_node.Get() && base->Node().m_id == node->m_id) {
            *out = V_DISPATCH(&child);
            (*out)->AddRef();
            return S_OK;
        }
    }
    return E_FAIL;
}

// A null node is refused in the same way as a node of another class.
HRESULT CheckNodeClass(const CObjectNode* node, const IID& classIid)
{
    ObjectId nodeIid;
    if (!node || *node->GetInterfaceID(&nodeIid) != ToObjectId(classIid))
        return CObjectBase::Report(IDS_E_FORMAT);
    return S_OK;
}

// While the root walks its tree, a child never made is not made: S_FALSE with no collection.
HRESULT GetOwnedCollection(CNodePtr<CObjectBase>& child, CObjectNode* (*createNode)(),
                           HRESULT (*query)(CObjectNode* node, IDispatch** out), IDispatch* owner,
                           CRootBase* root, bool* created, IDispatch** out)
{
    // Gets the collection held in `child`, or makes it on first use, and tells through `created`
    // which of the two happened. `created` itself is not tested and must not be null.
    if (!out)
        return E_POINTER;
    *out = nullptr;
    *created = false;
    if (!root)
        return CObjectBase::ReportOrphaned();
    // A walk of the tree binds what exists; a collection made now would be saved as if the
    // user had made it.
    if (!child && IsWalkingTree(root))
        return S_FALSE;
    if (!child) {
        CObjectNode* node = createNode();
        const HRESULT hr = NewObjectID(node);
        // `child` does not own the node yet, so it has to be released by hand on failure.
        if (FAILED(hr)) {
            node->Release();
            return hr;
        }
        // Attach takes over the reference from creation, so no Release follows.
        child.Attach(node);
        *created = true;
    }
    CObjectNode* node = child.Get();
    com::ComPtr<IDispatch> collection;
    HRESULT hr = query(node, collection.Put());
    if (FAILED(hr))
        return hr;
    CObjectBase* base = ObjectBaseOf(collection.Get());
    if (!base)
        return E_NOINTERFACE;
    if (!node->m_pRoot)
        base->SetRootUnknown(root->Identity());
    if (!node->m_pParent)
        base->SetParentUnknown(owner);
    root->m_store.RegisterNode(node, false);
    // A new collection has nothing in the store and is simply marked as loaded; an existing one is
    // read from there.
    if (*created) {
        base->m_bLoaded = true;
        // What goes into it from now on is the session's own, not the file's.
        node->m_bFileContentChecked = true;
    } else {
        hr = base->LoadFromStore();
    }
    if (SUCCEEDED(hr) && (base->m_dwClassFlags & kClassFlagNeedsInitNew))
        hr = base->CallInitNew(*created ? TRUE : FALSE);
    // Only a collection made in this call is taken out of the store again; one that failed to load
    // stays registered.
    if (FAILED(hr)) {
        if (*created)
            root->m_store.MarkRemoved(node->m_id);
        return hr;
    }
    // Named after the owner's property, on every get: a name the file held is not kept, and
    // renaming does not count as a change.
    if (GetUseTypeLibNames())
        node->m_pName =
            std::make_shared<const std::u16string>(GetTypeLibName(owner, base->ClassIid()));
    *out = collection.Detach();
    return S_OK;
}

// Takes the function that makes the node from the class map, so the caller needs only the
// interface ID. A class that is not registered, or has no such function, gives E_NOINTERFACE.
HRESULT GetOwnedCollectionByIid(CNodePtr<CObjectBase>& child, const IID& iid, IDispatch* owner,
                                CRootBase* root, bool* created, IDispatch** out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    *created = false;
    const ClassRecord* record = ClassMap::Get().Find(ToObjectId(iid));
    if (!record || !record->createNode)
        return E_NOINTERFACE;
    // The caller takes the result for a collection of this class.
    if (child)
        if (HRESULT checked = CheckNodeClass(child.Get(), iid); FAILED(checked))
            return checked;
    // The lambda captures nothing, so it converts to the plain function pointer that `query` has
    // to be.
    return GetOwnedCollection(
        child, record->createNode,
        [](CObjectNode* node, IDispatch** made) {
            return node->QueryLiveObject(made, nullptr, false);
        },
        owner, root, created, out);
}
