/*
 * Hands out a list of VARIANTs through IEnumVARIANT. The base class keeps the position and the
 * reference count and does the walking, while a derived class supplies CreateClone and ItemAt,
 * which returns S_FALSE past the end. CreateVariantEnumerator copies the caller's items into a
 * shared constant vector, so later changes to the caller's list don't show. Clones read the same
 * vector, each with its own position.
 */
#include "com/EnumVariant.h"

#include <memory>
#include <new>

namespace com {

HRESULT VariantEnumeratorBase::QueryInterface(REFIID riid, void** object)
{
    return QueryInterfaceOf(static_cast<IEnumVARIANT*>(this), riid, object, IID_IEnumVARIANT);
}

ULONG VariantEnumeratorBase::AddRef()
{
    return m_count.Increment();
}

ULONG VariantEnumeratorBase::Release()
{
    const ULONG left = m_count.Decrement();
    if (left == 0)
        delete this;
    return left;
}

HRESULT VariantEnumeratorBase::Next(ULONG count, VARIANT* items, ULONG* fetched)
{
    if (fetched)
        *fetched = 0;
    if (count == 0)
        return S_OK;
    // The caller can do without the fetched count only when asking for one item, because then S_OK
    // or S_FALSE already tells whether it arrived.
    if (items == nullptr || (fetched == nullptr && count != 1))
        return E_INVALIDARG;
    ULONG done = 0;
    while (done < count) {
        // The slot is treated as raw memory: whatever it held is overwritten, not released.
        VariantInit(&items[done]);
        const HRESULT hr = ItemAt(m_position, &items[done]);
        if (FAILED(hr)) {
            // Nothing half-delivered: what this call fetched is given back.
            for (ULONG i = 0; i <= done; ++i)
                VariantClear(&items[i]);
            // With two items delivered and the third failing, slots 0 to 2 are cleared and the
            // position moves back by 2, so the same call can be repeated.
            m_position -= done;
            return hr;
        }
        if (hr == S_FALSE)
            break;
        ++m_position;
        ++done;
    }
    if (fetched)
        *fetched = done;
    return done == count ? S_OK : S_FALSE;
}

HRESULT VariantEnumeratorBase::Skip(ULONG count)
{
    for (ULONG i = 0; i < count; ++i) {
        VARIANT item;
        VariantInit(&item);
        // Skipping fetches and discards each item, since ItemAt is what tells where the list ends.
        // Unlike Next, a failure keeps the steps already taken.
        const HRESULT hr = ItemAt(m_position, &item);
        VariantClear(&item);
        if (FAILED(hr))
            return hr;
        if (hr == S_FALSE)
            return S_FALSE;
        ++m_position;
    }
    return S_OK;
}

HRESULT VariantEnumeratorBase::Reset()
{
    m_position = 0;
    return S_OK;
}

HRESULT VariantEnumeratorBase::Clone(IEnumVARIANT** copy)
{
    if (copy == nullptr)
        return E_POINTER;
    *copy = nullptr;
    VariantEnumeratorBase* clone = nullptr;
    const HRESULT hr = CreateClone(&clone);
    if (FAILED(hr))
        return hr;
    if (clone == nullptr)
        return E_OUTOFMEMORY;
    clone->m_position = m_position;
    // CreateClone returns an object with no reference taken, so the caller's reference is added
    // here.
    clone->AddRef();
    *copy = clone;
    return S_OK;
}

namespace {

class SnapshotEnumerator final : public VariantEnumeratorBase
{
public:
    explicit SnapshotEnumerator(std::shared_ptr<const std::vector<ComVariant>> items)
        : m_items(std::move(items))
    {
    }

protected:
    HRESULT ItemAt(ULONG index, VARIANT* item) override
    {
        if (index >= m_items->size())
            return S_FALSE;
        return VariantCopy(item, &(*m_items)[index]);
    }
    HRESULT CreateClone(VariantEnumeratorBase** copy) override
    {
        *copy = new (std::nothrow) SnapshotEnumerator(m_items);
        return *copy ? S_OK : E_OUTOFMEMORY;
    }

private:
    std::shared_ptr<const std::vector<ComVariant>> m_items;
};

} // namespace

HRESULT CreateVariantEnumerator(const std::vector<ComVariant>& items, IEnumVARIANT** enumerator)
{
    if (enumerator == nullptr)
        return E_POINTER;
    *enumerator = nullptr;
    try {
        auto copy = std::make_shared<std::vector<ComVariant>>();
        copy->reserve(items.size());
        for (const ComVariant& item : items) {
            // An empty element goes in first and is filled by VariantCopy, so a failed copy comes
            // back as its own HRESULT and the vector releases the earlier copies.
            copy->emplace_back();
            const HRESULT hr = VariantCopy(&copy->back(), &item);
            if (FAILED(hr))
                return hr;
        }
        auto* object = new SnapshotEnumerator(std::move(copy));
        object->AddRef();
        *enumerator = object;
        return S_OK;
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

HRESULT CreateVariantEnumerator(const VARIANT* items, ULONG count, IEnumVARIANT** enumerator)
{
    if (items == nullptr && count != 0)
        return E_INVALIDARG;
    try {
        std::vector<ComVariant> copies;
        copies.reserve(count);
        for (ULONG i = 0; i < count; ++i)
            copies.emplace_back(items[i]);
        // The other overload checks enumerator and takes its own copy, so this temporary vector
        // may die on return.
        return CreateVariantEnumerator(copies, enumerator);
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

} // namespace com
