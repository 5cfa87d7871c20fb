#pragma once

// The framework's safe-array wrapper and its exception, as far as the cubes need them: a
// VARIANT that owns one SAFEARRAY. Failures of the array calls throw COleException.
#include "com/SafeArray.h"
#include "com/Variant.h"
#include "mfc/Exception.h"

class COleException : public CException
{
public:
    explicit COleException(HRESULT hr) : m_sc(hr) {}
    std::string GetErrorMessage() const override;

    HRESULT m_sc;
};

class COleSafeArray : public VARIANT
{
public:
    COleSafeArray() noexcept { VariantInit(this); }
    COleSafeArray(const COleSafeArray&) = delete;
    COleSafeArray& operator=(const COleSafeArray&) = delete;
    ~COleSafeArray() { Clear(); }

    // A new array of `elements` values of type vt, lower bound 0.
    void CreateOneDim(VARTYPE vt, DWORD elements);
    // Bounds first dimension first, as SafeArrayCreate takes them.
    void Create(VARTYPE vt, DWORD dims, SAFEARRAYBOUND* bounds);
    // Takes over the array of the variant (which is left empty).
    void Attach(VARIANT& source);
    void Clear() noexcept;

    DWORD GetDim() const;
    void GetLBound(DWORD dim, long* lowerBound) const;
    void GetUBound(DWORD dim, long* upperBound) const;
    void GetElement(long* indices, void* value) const;
    void PutElement(long* indices, void* value);
    void AccessData(void** data);
    void UnaccessData();
    SAFEARRAY* GetArray() const { return vt & VT_ARRAY ? parray : nullptr; }
};
