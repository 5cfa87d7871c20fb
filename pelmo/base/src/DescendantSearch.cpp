#include "pelmo/DescendantSearch.h"

#include "pelmo/BaseInterfaces.h"
#include "pelmo/DataLock.h"
#include "pelmo/ErrorReport.h"
#include "pelmo/ObjectBase.h"
#include "pelmo/PelmoModule.h"
#include "pelmo/RootBase.h"

#include "com/Bstr.h"

#include <new>

namespace {

class CChildEnum final : public com::VariantEnumeratorBase
{
public:
    CChildEnum(IUnknown* source, ChildEnumKind kind) : m_source(source), m_kind(kind)
    {
        PelmoModuleLock();
    }

protected:
    ~CChildEnum() override { PelmoModuleUnlock(); }

    HRESULT ItemAt(ULONG index, VARIANT* item) override
    {
        VariantInit(item);
        if (!m_source)
            return E_FAIL;
        CDataLock lock;
        const LONG position = static_cast<LONG>(index);
        HRESULT hr = S_FALSE;
        if (CRootBase* root = RootBaseOf(m_source.Get())) {
            if (m_kind == ChildEnumKind::DependentLinks || position >= root->ChildCount())
                return S_FALSE;
            hr = root->GetChildCollection(position, item);
        } else if (CObjectBase* object = ObjectBaseOf(m_source.Get())) {
            if (m_kind == ChildEnumKind::ChildCollections) {
                if (position >= object->ChildCollectionCount())
                    return S_FALSE;
                hr = object->ChildCollection(position, item);
            } else {
                if (position >= object->DependentLinkCount())
                    return S_FALSE;
                hr = object->DependentLink(position, item);
            }
        } else {
            return S_FALSE;
        }
        if (FAILED(hr)) {
            VariantClear(item);
            return hr;
        }
        // A position without an object still counts as an element.
        if (hr == S_FALSE) {
            VariantClear(item);
            VariantInit(item);
        }
        return S_OK;
    }
    HRESULT CreateClone(VariantEnumeratorBase** copy) override
    {
        *copy = new (std::nothrow) CChildEnum(m_source.Get(), m_kind);
        return *copy ? S_OK : E_OUTOFMEMORY;
    }

private:
    com::ComPtr<IUnknown> m_source;
    ChildEnumKind m_kind;
};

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
    hr = FindDescendantById(enumeration.Get(), id, result);
    return hr == S_OK ? S_OK : S_FALSE;
}

} // namespace

HRESULT CreateChildEnum(IUnknown* source, ChildEnumKind kind, IUnknown** out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    auto* enumerator = new (std::nothrow) CChildEnum(source, kind);
    if (!enumerator)
        return E_OUTOFMEMORY;
    enumerator->AddRef();
    const HRESULT hr = enumerator->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(out));
    enumerator->Release();
    return hr;
}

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
        if (auto collection = com::QueryAs<_Collection>(unknown)) {
            if (ElementHasId(collection.Get(), id)) {
                V_VT(result) = VT_DISPATCH;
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
