#pragma once

// IEnumVARIANT and the rules every enumerator keeps: Next gives S_OK only when it fetched all
// it was asked for and S_FALSE when it ran out; Skip likewise.
#include "com/Unknown.h"
#include "com/Variant.h"

#include <vector>

struct IEnumVARIANT : IUnknown
{
    static constexpr IID iid{0x00020404, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

    // `items` are written as out values (whatever they held is not freed). `fetched` may be
    // null only when count is 1.
    virtual HRESULT Next(ULONG count, VARIANT* items, ULONG* fetched) = 0;
    virtual HRESULT Skip(ULONG count) = 0;
    virtual HRESULT Reset() = 0;
    virtual HRESULT Clone(IEnumVARIANT** copy) = 0;

protected:
    ~IEnumVARIANT() = default;
};
inline constexpr IID IID_IEnumVARIANT = IEnumVARIANT::iid;

namespace com {

// An enumerator that walks positions 0, 1, 2...; a subclass gives the element at a position
// and a clone at the same position.
class VariantEnumeratorBase : public IEnumVARIANT
{
public:
    HRESULT QueryInterface(REFIID riid, void** object) override;
    ULONG AddRef() override;
    ULONG Release() override;

    HRESULT Next(ULONG count, VARIANT* items, ULONG* fetched) override;
    HRESULT Skip(ULONG count) override;
    HRESULT Reset() override;
    HRESULT Clone(IEnumVARIANT** copy) override;

protected:
    virtual ~VariantEnumeratorBase() = default;
    // Writes the element at `index` into uninitialised `item`: S_OK, S_FALSE past the last
    // element, or a failure.
    virtual HRESULT ItemAt(ULONG index, VARIANT* item) = 0;
    // A new enumerator over the same elements (its position is set by the base).
    virtual HRESULT CreateClone(VariantEnumeratorBase** copy) = 0;

    ULONG Position() const noexcept { return m_position; }

private:
    ReferenceCount m_count;
    ULONG m_position = 0;
};

// An enumerator over copies of `items`, taken now; clones share the copies.
HRESULT CreateVariantEnumerator(const VARIANT* items, ULONG count, IEnumVARIANT** enumerator);
HRESULT CreateVariantEnumerator(const std::vector<ComVariant>& items, IEnumVARIANT** enumerator);

} // namespace com
