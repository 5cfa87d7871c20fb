/*
 * Finds the element with a given id in an object tree by walking COM enumerators. CreateChildEnum
 * wraps a root or an object in an enumerator over its child collections or dependent links.
 * FindDescendantById takes elements from an enumeration, tests their ids and goes down through
 * SearchBelow, which calls it again for the next level. The walk is depth first and stops at the
 * first match, whose reference passes to the caller's VARIANT.
 */
#include "pelmo/DescendantSearch.h"

#include "pelmo/BaseInterfaces.h"
#include "pelmo/DataLock.h"
#include "pelmo/ErrorReport.h"
#include "pelmo/LiveEnum.h"
#include "pelmo/ObjectBase.h"
#include "pelmo/RootBase.h"

#include "com/Bstr.h"

#include <new>

namespace {

// Positions 0 to N - 1 of its source; N is asked for at each call, the elements are made as
// they are fetched.
class CChildEnum final : public CLiveEnum
{
public:
    CChildEnum(IUnknown* source, ChildEnumKind kind, ULONG position)
        : m_source(source), m_kind(kind), m_position(position)
    {
    }

    // Returns S_FALSE when fewer than count items were left. With 5 children, position 3 and count
    // 4, two items are filled and the position becomes 5. fetched may be null only when one item
    // is asked for, since the caller could not otherwise tell how many were filled.
    HRESULT Next(ULONG count, VARIANT* items, ULONG* fetched) override
    {
        if (!items || (count != 1 && !fetched))
            return E_POINTER;
        if (fetched)
            *fetched = 0;
        if (!m_source)
            return E_FAIL;
        // One lock spans counting and fetching, so the positions used in the loop belong to the
        // same total.
        CDataLock lock;
        const ULONG total = Count();
        // The source may have lost children since the last call, which leaves the position beyond
        // the total; a plain subtraction would then wrap to a huge unsigned number.
        const ULONG left = total > m_position ? total - m_position : 0;
        const ULONG wanted = left < count ? left : count;
        for (ULONG i = 0; i < wanted; ++i) {
            VariantInit(&items[i]);
            const HRESULT hr = ItemAt(static_cast<LONG>(m_position + i), &items[i]);
            if (FAILED(hr)) {
                // A failure hands out nothing: the items filled so far and the failed one are
                // cleared, and the position has not moved.
                for (ULONG j = 0; j <= i; ++j)
                    VariantClear(&items[j]);
                return hr;
            }
            // There is no element at this position. It still counts as fetched and goes out as an
            // empty VARIANT, which FindDescendantById passes over.
            if (hr == S_FALSE) {
                VariantClear(&items[i]);
                VariantInit(&items[i]);
            }
        }
        m_position += wanted;
        if (fetched)
            *fetched = wanted;
        return wanted < count ? S_FALSE : S_OK;
    }
    HRESULT Skip(ULONG count) override
    {
        if (!m_source)
            return E_FAIL;
        CDataLock lock;
        const ULONG total = Count();
        // The first test keeps total - count from wrapping, and the subtraction avoids an overflow
        // of m_position + count. With total 5 and position 3, a count of 1 moves to 4 and a count
        // of 3 stops at 5.
        if (count >= total || m_position >= total - count) {
            m_position = total;
            return S_FALSE;
        }
        m_position += count;
        return S_OK;
    }
    HRESULT Reset() override
    {
        m_position = 0;
        return S_OK;
    }
    HRESULT Clone(IEnumVARIANT** copy) override
    {
        if (!copy)
            return E_POINTER;
        // The copy shares the source but has its own position, so the two advance independently.
        auto* clone = new (std::nothrow) CChildEnum(m_source.Get(), m_kind, m_position);
        if (!clone)
            return E_OUTOFMEMORY;
        clone->AddRef();
        *copy = clone;
        return S_OK;
    }

private:
    ~CChildEnum() override = default;

    ULONG Count()
    {
        // A root has no dependent links here, so that kind counts 0 for it.
        if (CRootBase* root = RootBaseOf(m_source.Get()))
            return m_kind == ChildEnumKind::ChildCollections
                       ? static_cast<ULONG>(root->ChildCount())
                       : 0;
        if (CObjectBase* object = ObjectBaseOf(m_source.Get()))
            return static_cast<ULONG>(m_kind == ChildEnumKind::ChildCollections
                                          ? object->ChildCollectionCount()
                                          : object->DependentLinkCount());
        return 0;
    }
    HRESULT ItemAt(LONG position, VARIANT* item)
    {
        // The kind is not tested for a root, because Count gives 0 for its dependent links and
        // Next then does not get here.
        if (CRootBase* root = RootBaseOf(m_source.Get()))
            return root->GetChildCollection(position, item);
        CObjectBase* object = ObjectBaseOf(m_source.Get());
        if (!object)
            return S_FALSE;
        return m_kind == ChildEnumKind::ChildCollections ? object->ChildCollection(position, item)
                                                         : object->DependentLink(position, item);
    }

    com::ComPtr<IUnknown> m_source;
    ChildEnumKind m_kind;
    ULONG m_position;
};

// Compares parsed ids, not texts. An element whose id cannot be read, is not a string or does not
// parse counts as a mismatch, so the search goes on past it.
bool ElementHasId(IDispatch* element, const ObjectId& id)
{
    com::ComVariant text;
    if (FAILED(com::GetPropertyByDispid(element, PQ_DISPID, &text)) || V_VT(&text) != VT_BSTR ||
        !V_BSTR(&text))
        return false;
    ObjectId found;
    return ObjectIdFromGuidText(com::BstrView(V_BSTR(&text)), &found) && found == id;
}

// Searches the enumeration that `get` hands out: S_OK found, S_FALSE not, or the failure of
// getting it.
template <class Getter> HRESULT SearchBelow(Getter get, const ObjectId& id, VARIANT* result)
{
    com::ComPtr<IUnknown> below;
    HRESULT hr = get(below.Put());
    if (FAILED(hr)) {
        PropagateErrorInfo();
        return hr;
    }
    auto enumeration = com::QueryAs<IEnumVARIANT>(below.Get());
    if (!enumeration)
        return E_NOINTERFACE;
    // A failure further down becomes S_FALSE here, so a failure that the caller sees concerns this
    // level alone.
    hr = FindDescendantById(enumeration.Get(), id, result);
    return hr == S_OK ? S_OK : S_FALSE;
}

} // namespace

HRESULT CreateChildEnum(IUnknown* source, ChildEnumKind kind, IUnknown** out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    auto* enumerator = new (std::nothrow) CChildEnum(source, kind, 0);
    if (!enumerator)
        return E_OUTOFMEMORY;
    // Keeps the enumerator alive during QueryInterface. After the Release, the reference in out is
    // the one left; if QueryInterface failed, the object is destroyed.
    enumerator->AddRef();
    const HRESULT hr = enumerator->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(out));
    enumerator->Release();
    return hr;
}

// Tests an element before what lies below it. result must come in empty, because a match is
// written over it without a clear. A failing Next ends the search with S_FALSE, just like the end
// of the enumeration.
HRESULT FindDescendantById(IEnumVARIANT* enumeration, const ObjectId& id, VARIANT* result)
{
    for (;;) {
        com::ComVariant element;
        ULONG fetched = 0;
        if (enumeration->Next(1, &element, &fetched) != S_OK || fetched == 0)
            return S_FALSE;
        IUnknown* unknown = V_VT(&element) == VT_DISPATCH  ? V_DISPATCH(&element)
                            : V_VT(&element) == VT_UNKNOWN ? V_UNKNOWN(&element)
                                                           : nullptr;
        if (!unknown)
            continue;
        // An element that offers both interfaces is searched as a collection: first its members,
        // then its descendants enumeration.
        if (auto collection = com::QueryAs<_Collection>(unknown)) {
            if (ElementHasId(collection.Get(), id)) {
                V_VT(result) = VT_DISPATCH;
                // Detach moves the counted reference into result, so the caller has to clear the
                // VARIANT to release it.
                V_DISPATCH(result) = collection.Detach();
                return S_OK;
            }
            HRESULT hr = SearchBelow([&](IUnknown** out) { return collection->get__NewEnum(out); },
                                     id, result);
            if (hr == S_OK || hr == E_NOINTERFACE)
                return hr == S_OK ? S_OK : S_FALSE;
            if (FAILED(hr))
                return hr;
            hr =
                SearchBelow([&](IUnknown** out) { return collection->get_NewDescendantsEnum(out); },
                            id, result);
            if (hr == S_OK)
                return S_OK;
            if (hr == E_NOINTERFACE)
                return S_FALSE;
        } else if (auto item = com::QueryAs<_Collectable>(unknown)) {
            if (ElementHasId(item.Get(), id)) {
                V_VT(result) = VT_DISPATCH;
                V_DISPATCH(result) = item.Detach();
                return S_OK;
            }
            const HRESULT hr = SearchBelow(
                [&](IUnknown** out) { return item->get_NewDescendantsEnum(out); }, id, result);
            if (hr == S_OK)
                return S_OK;
            if (hr == E_NOINTERFACE)
                return S_FALSE;
            if (FAILED(hr))
                return hr;
        }
    }
}
