/*
 * Implements what root objects share: the modified flag and change events, access mode, array type
 * and cache bounds, lookup of objects by id, and a walk that loads the whole tree. Lookups go to
 * the store first, and only FindID falls back to searching the tree. ReadWholeTree takes the data
 * lock and runs WalkTree, which marks the root as walking through a CTreeWalk for as long as the
 * walk lasts. IsWalkingTree lets other code see that mark.
 */
#include "pelmo/RootBase.h"
#include "pelmo/TreeRead.h"

#include "pelmo/DescendantSearch.h"
#include "pelmo/ErrorReport.h"

#include "com/Bstr.h"

#include "TreeWalk.h"

#include <algorithm>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

CRootBase::CRootBase(IConnectionPointContainer* container)
    : m_connectionPoint(container, IID__IPELMEvents)
{
}

CRootBase::~CRootBase() = default;

HRESULT CRootBase::Report(UINT errorId)
{
    return ReportError(ClassId(), errorId, IID_NULL, 0);
}

// The modified flag is set first, so it changes even for a kind that is not announced or when a
// later step fails. Passing false clears it.
HRESULT CRootBase::NotifyChange(LONG kind, IUnknown* item, const ObjectId& id, PQEventType type,
                                bool modified)
{
    m_bModified = modified;
    if (kind != kCollectionChanged && kind != kItemChanged && kind != kRootChanged)
        return S_OK;
    com::ComPtr<IUnknown> identity;
    // COM guarantees that asking one object for IUnknown gives the same pointer each time, so
    // roots can be compared by it.
    const HRESULT hr = Identity()->QueryInterface(IID_IUnknown, identity.PutVoid());
    if (FAILED(hr)) {
        PropagateErrorInfo();
        return hr;
    }
    // Without a current queue the event is dropped and the call still succeeds.
    if (CEventQueue* queue = CEventQueue::GetCurrent())
        queue->QueueEvent(identity.Get(), item, id, type, kind);
    return S_OK;
}

HRESULT CRootBase::CreateRootNode(CObjectNode* node, const char16_t* name)
{
    m_node.Attach(node);
    const HRESULT hr = NewObjectID(node);
    if (FAILED(hr))
        return hr;
    node->m_pName = std::make_shared<const std::u16string>(name);
    // A root has no parent, so true keeps RegisterNode from asking for one. The id must be set
    // before this, because it becomes the directory key.
    m_store.RegisterNode(node, true);
    return S_OK;
}

HRESULT CRootBase::GetAccessMode(LONG* out)
{
    if (!out)
        return E_POINTER;
    switch (m_dwAccessMode) {
    case kAccessModeExclusive:
        *out = PQ_EXCLUSIVE_READWRITE;
        break;
    case kAccessModeShareReadWrite:
        *out = PQ_SHARE_READWRITE;
        break;
    case kAccessModeShareRead:
        *out = PQ_SHARE_READ;
        break;
    default:
        *out = 0;
    }
    return S_OK;
}

// Refused while a storage is open. A value other than the two share modes, even an unknown one,
// selects exclusive access.
HRESULT CRootBase::PutAccessMode(LONG mode)
{
    if (m_pStorage)
        return Report(IDS_E_CLOSETOCHANGEMODE);
    m_dwAccessMode = mode == PQ_SHARE_READ        ? kAccessModeShareRead
                     : mode == PQ_SHARE_READWRITE ? kAccessModeShareReadWrite
                                                  : kAccessModeExclusive;
    return S_OK;
}

HRESULT CRootBase::GetSafeArrayType(LONG* out)
{
    if (!out)
        return E_POINTER;
    *out = m_nArrayType;
    return S_OK;
}

HRESULT CRootBase::PutSafeArrayType(LONG type)
{
    if (type != PQ_VT && type != PQ_R4 && type != PQ_R8)
        return E_INVALIDARG;
    m_nArrayType = type;
    return S_OK;
}

HRESULT CRootBase::GetModified(VARIANT* out)
{
    if (!out)
        return E_POINTER;
    VariantInit(out);
    V_VT(out) = VT_BOOL;
    V_BOOL(out) = m_bModified ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

HRESULT CRootBase::GetID(BSTR* out)
{
    if (!out)
        return E_POINTER;
    if (BSTR text = com::AllocBstr(ObjectIdToGuidText(m_node->m_id)))
        *out = text;
    return S_OK;
}

HRESULT CRootBase::GetInterfaceID(BSTR* out)
{
    if (!out)
        return E_POINTER;
    if (BSTR text = com::AllocBstr(ObjectIdToGuidText(ToObjectId(ClassIid()))))
        *out = text;
    return S_OK;
}

HRESULT CRootBase::GetVersionSupport(LONG* out)
{
    if (!out)
        return E_POINTER;
    *out = m_nVersionSupport;
    return S_OK;
}

HRESULT CRootBase::TestSame(IUnknown* test, LONG* answer)
{
    return TestSameObject(test, ClassIid(), Identity(), answer);
}

// Compares ids, not object identity: another object with this root's class interface and the same
// id counts as the same. An object without that interface gives S_FALSE, not an error, and answer
// may be null.
HRESULT CRootBase::TestSameID(IUnknown* test, LONG* answer)
{
    LONG same = 0;
    com::ComPtr<IDispatch> typed;
    if (test && SUCCEEDED(test->QueryInterface(ClassIid(), typed.PutVoid())) && typed) {
        com::ComVariant id;
        const HRESULT hr = com::GetPropertyByDispid(typed.Get(), PQ_DISPID, &id);
        if (FAILED(hr)) {
            PropagateErrorInfo();
            return hr;
        }
        same =
            V_VT(&id) == VT_BSTR && com::BstrView(V_BSTR(&id)) == ObjectIdToGuidText(m_node->m_id)
                ? 1
                : 0;
    }
    if (answer)
        *answer = same;
    return same ? S_OK : S_FALSE;
}

HRESULT CRootBase::NewDescendantsEnum(IUnknown** out)
{
    return CreateChildEnum(Identity(), ChildEnumKind::ChildCollections, out);
}

HRESULT CRootBase::SetCacheBounds(LONG lower, LONG upper)
{
    // 1 and 2 is the smallest accepted pair; 5 and 5 is refused. Positive bounds also keep their
    // value when converted to DWORD.
    if (lower < 1 || lower >= upper)
        return Report(IDS_E_CACHEBOUNDS);
    m_store.SetBounds(static_cast<DWORD>(lower), static_cast<DWORD>(upper));
    return S_OK;
}

HRESULT CRootBase::GetCacheLowerBound(LONG* out)
{
    if (!out)
        return E_POINTER;
    *out = static_cast<LONG>(m_store.LowerBound());
    return S_OK;
}

HRESULT CRootBase::GetCacheUpperBound(LONG* out)
{
    if (!out)
        return E_POINTER;
    *out = static_cast<LONG>(m_store.UpperBound());
    return S_OK;
}

// Tries the root itself, then the store's directory, and last a search through the tree for
// objects the directory does not hold or cannot create. Text that is not an id becomes the empty
// id and is looked up like any other.
HRESULT CRootBase::FindID(BSTR id, VARIANT* out)
{
    if (!id || !out)
        return E_POINTER;
    VariantInit(out);
    const ObjectId wanted = ObjectIdFromText(id);
    if (wanted == m_node->m_id) {
        V_VT(out) = VT_DISPATCH;
        V_DISPATCH(out) = Identity();
        // The variant must own a reference, which the caller's VariantClear releases.
        Identity()->AddRef();
        return S_OK;
    }
    // A removed object is no longer part of the tree; creating it again from its entry would
    // enter it in the directory again.
    if (m_store.FindEntry(wanted) && !m_store.IsRemoved(wanted)) {
        if (IDispatch* object = m_store.GetObject(wanted, Identity())) {
            V_VT(out) = VT_DISPATCH;
            V_DISPATCH(out) = object;
            return S_OK;
        }
    }
    com::ComPtr<IUnknown> children;
    const HRESULT hr = NewDescendantsEnum(children.Put());
    if (FAILED(hr))
        return hr;
    auto enumeration = com::QueryAs<IEnumVARIANT>(children.Get());
    return enumeration ? FindDescendantById(enumeration.Get(), wanted, out) : S_FALSE;
}

// Asks only the store, without searching the tree as FindID does; an id the store does not know
// counts as removed and gives S_FALSE.
HRESULT CRootBase::LoadObject(BSTR id, VARIANT* out)
{
    if (!id || !out)
        return E_POINTER;
    VariantInit(out);
    const ObjectId wanted = ObjectIdFromText(id);
    IDispatch* object = m_store.IsRemoved(wanted) ? nullptr : m_store.GetObject(wanted, Identity());
    if (object) {
        V_VT(out) = VT_DISPATCH;
        V_DISPATCH(out) = object;
        return S_OK;
    }
    return S_FALSE;
}

namespace {

// Binds and loads every object below the enumeration. Unlike a search, which takes what it
// cannot reach for not found, the first object that cannot be read ends the visit with its
// failure: a save must not go on without it. `owner` then names the item the failure belongs
// to (nullopt: the root's own part; empty: an item without a name).
HRESULT VisitEverything(IEnumVARIANT* enumeration, const std::optional<std::u16string>& within,
                        std::optional<std::u16string>* owner)
{
    const auto failed = [&](HRESULT hr, const std::optional<std::u16string>& where) {
        if (owner)
            *owner = where;
        return hr;
    };
    for (;;) {
        com::ComVariant element;
        ULONG fetched = 0;
        HRESULT hr = enumeration->Next(1, &element, &fetched);
        if (FAILED(hr))
            return failed(hr, within);
        if (hr != S_OK || fetched == 0)
            return S_OK;
        IUnknown* unknown = V_VT(&element) == VT_DISPATCH  ? V_DISPATCH(&element)
                            : V_VT(&element) == VT_UNKNOWN ? V_UNKNOWN(&element)
                                                           : nullptr;
        if (!unknown)
            continue;
        // Slot 0 takes a collection's own elements and slot 1 its descendants enumeration; an item
        // fills slot 1 only, and an object that is neither leaves both empty.
        std::vector<com::ComPtr<IUnknown>> below(2);
        // A collection keeps the name of the item around it, while an item replaces it with its
        // own. If item A holds a collection whose element B fails to open its descendants, owner
        // becomes B; if the collection itself fails, owner becomes A.
        std::optional<std::u16string> inner = within;
        if (auto collection = com::QueryAs<_Collection>(unknown)) {
            hr = collection->get__NewEnum(below[0].Put());
            if (SUCCEEDED(hr))
                hr = collection->get_NewDescendantsEnum(below[1].Put());
        } else if (auto item = com::QueryAs<_Collectable>(unknown)) {
            com::ComBstr name;
            inner = SUCCEEDED(item->get_Name(name.Put())) && name.Get()
                        ? std::u16string(com::BstrView(name.Get()))
                        : std::u16string();
            hr = item->get_NewDescendantsEnum(below[1].Put());
        }
        if (FAILED(hr))
            return failed(hr, inner);
        for (const auto& next : below) {
            auto walked =
                next ? com::QueryAs<IEnumVARIANT>(next.Get()) : com::ComPtr<IEnumVARIANT>();
            // The recursive call has already set owner at the place of failure, so the result is
            // passed up without naming an outer item.
            if (walked)
                if (hr = VisitEverything(walked.Get(), inner, owner); FAILED(hr))
                    return hr;
        }
    }
}

} // namespace

HRESULT CRootBase::WalkTree(std::optional<std::u16string>* owner)
{
    // An owner's child collection that was never made stays unmade, so a save after the walk
    // writes the same objects as one without it.
    const CTreeWalk walking(this);
    com::ComPtr<IUnknown> children;
    HRESULT hr = NewDescendantsEnum(children.Put());
    if (FAILED(hr))
        return hr;
    auto enumeration = com::QueryAs<IEnumVARIANT>(children.Get());
    if (!enumeration)
        return E_FAIL;
    return VisitEverything(enumeration.Get(), std::nullopt, owner);
}

HRESULT ReadWholeTree(IUnknown* root, std::optional<std::u16string>* owner)
{
    // Reset first, so a failure before the visit starts leaves nullopt, the value for the root's
    // own part.
    if (owner)
        owner->reset();
    CRootBase* base = RootBaseOf(root);
    if (!base)
        return E_INVALIDARG;
    // Under the data lock, as every member of a root runs.
    CDataLock lock;
    return base->WalkTree(owner);
}

namespace {

// The roots walking their trees now, on any thread (walks may nest).
std::mutex g_walkLock;
// A root appears once for each walk running on it. With two nested walks the list holds it twice,
// and ending the inner one leaves one entry, so IsWalkingTree still answers true.
std::vector<const CRootBase*> g_walking;

} // namespace

bool IsWalkingTree(const CRootBase* root)
{
    std::lock_guard<std::mutex> lock(g_walkLock);
    return std::find(g_walking.begin(), g_walking.end(), root) != g_walking.end();
}

// The lock guards only the list; it is not held during the walk itself.
CTreeWalk::CTreeWalk(const CRootBase* root) : m_root(root)
{
    std::lock_guard<std::mutex> lock(g_walkLock);
    g_walking.push_back(root);
}

CTreeWalk::~CTreeWalk()
{
    std::lock_guard<std::mutex> lock(g_walkLock);
    // Erases one entry, not all equal ones. The constructor added it, so the find succeeds.
    g_walking.erase(std::find(g_walking.begin(), g_walking.end(), m_root));
}
