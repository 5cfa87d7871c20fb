/*
 * Wraps a VARIANT that holds a SAFEARRAY and turns failing HRESULTs of the array calls into
 * COleException. The object owns its array: Create and Attach clear the previous one before taking
 * a new one. Data obtained through AccessData stays locked until UnaccessData.
 */
#include "tesk/OleSafeArray.h"

#include <cstdio>
#include <vector>

namespace {

void Check(HRESULT hr)
{
    if (FAILED(hr))
        throw COleException(hr);
}

} // namespace

std::string COleException::GetErrorMessage() const
{
    char text[48];
    std::snprintf(text, sizeof text, "OLE error 0x%08X", static_cast<unsigned>(m_sc));
    return text;
}

void COleSafeArray::CreateOneDim(VARTYPE type, DWORD elements)
{
    // The bound is an element count followed by a lower bound of 0.
    SAFEARRAYBOUND bound{elements, 0};
    Create(type, 1, &bound);
}

void COleSafeArray::Create(VARTYPE type, DWORD dims, SAFEARRAYBOUND* bounds)
{
    Clear();
    SAFEARRAY* array = SafeArrayCreate(type, dims, bounds);
    if (array == nullptr)
        throw COleException(E_OUTOFMEMORY);
    // The type is set only once the array exists, so a failed creation leaves the variant empty.
    vt = static_cast<VARTYPE>(VT_ARRAY | type);
    parray = array;
}

void COleSafeArray::Attach(VARIANT& source)
{
    // Tested before Clear, so a refused source leaves the present array untouched.
    if (!(source.vt & VT_ARRAY))
        throw COleException(E_INVALIDARG);
    Clear();
    static_cast<VARIANT&>(*this) = source;
    // The assignment copied just the array pointer. Emptying the source makes this object the sole
    // owner and prevents a second free.
    VariantInit(&source);
}

void COleSafeArray::Clear() noexcept
{
    VariantClear(this);
}

DWORD COleSafeArray::GetDim() const
{
    return SafeArrayGetDim(GetArray());
}

void COleSafeArray::GetLBound(DWORD dim, long* lowerBound) const
{
    LONG value = 0;
    Check(SafeArrayGetLBound(GetArray(), dim, &value));
    *lowerBound = value;
}

void COleSafeArray::GetUBound(DWORD dim, long* upperBound) const
{
    LONG value = 0;
    Check(SafeArrayGetUBound(GetArray(), dim, &value));
    *upperBound = value;
}

void COleSafeArray::GetElement(long* indices, void* value) const
{
    const UINT dims = GetDim();
    // The caller supplies one index per dimension. They are copied because long and LONG can
    // differ in width.
    std::vector<LONG> index(indices, indices + dims);
    Check(SafeArrayGetElement(GetArray(), index.data(), value));
}

void COleSafeArray::PutElement(long* indices, void* value)
{
    const UINT dims = GetDim();
    std::vector<LONG> index(indices, indices + dims);
    Check(SafeArrayPutElement(GetArray(), index.data(), value));
}

void COleSafeArray::AccessData(void** data)
{
    Check(SafeArrayAccessData(GetArray(), data));
}

void COleSafeArray::UnaccessData()
{
    Check(SafeArrayUnaccessData(GetArray()));
}
