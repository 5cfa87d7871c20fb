#pragma once

// VARIANT: a tagged value of the Automation types. Sixteen bytes, as in 32-bit Windows, so
// that arrays of VARIANTs have the 16-byte elements the file formats count on.
#include "com/ComTypes.h"

#include <utility>

struct IUnknown;
struct IDispatch;
struct SAFEARRAY;

enum VARENUM : VARTYPE {
    VT_EMPTY = 0,
    VT_NULL = 1,
    VT_I2 = 2,
    VT_I4 = 3,
    VT_R4 = 4,
    VT_R8 = 5,
    VT_CY = 6,
    VT_DATE = 7,
    VT_BSTR = 8,
    VT_DISPATCH = 9,
    VT_ERROR = 10,
    VT_BOOL = 11,
    VT_VARIANT = 12,
    VT_UNKNOWN = 13,
    VT_DECIMAL = 14,
    VT_I1 = 16,
    VT_UI1 = 17,
    VT_UI2 = 18,
    VT_UI4 = 19,
    VT_I8 = 20,
    VT_UI8 = 21,
    VT_INT = 22,
    VT_UINT = 23,
    VT_VOID = 24,
    VT_HRESULT = 25,
    VT_PTR = 26,
    VT_SAFEARRAY = 27,
    VT_CARRAY = 28,
    VT_USERDEFINED = 29,
    VT_LPSTR = 30,
    VT_LPWSTR = 31,
    VT_RECORD = 36,
    VT_ARRAY = 0x2000,
    VT_BYREF = 0x4000,
    VT_RESERVED = 0x8000,
    VT_TYPEMASK = 0x0FFF,
};

struct VARIANT
{
    VARTYPE vt;
    WORD wReserved1;
    WORD wReserved2;
    WORD wReserved3;
    union {
        LONGLONG llVal;
        LONG lVal;
        BYTE bVal;
        SHORT iVal;
        FLOAT fltVal;
        DOUBLE dblVal;
        VARIANT_BOOL boolVal;
        SCODE scode;
        DATE date;
        BSTR bstrVal;
        IUnknown* punkVal;
        IDispatch* pdispVal;
        SAFEARRAY* parray;
        CHAR cVal;
        USHORT uiVal;
        ULONG ulVal;
        ULONGLONG ullVal;
        INT intVal;
        UINT uintVal;
        BYTE* pbVal;
        SHORT* piVal;
        LONG* plVal;
        LONGLONG* pllVal;
        FLOAT* pfltVal;
        DOUBLE* pdblVal;
        VARIANT_BOOL* pboolVal;
        SCODE* pscode;
        DATE* pdate;
        BSTR* pbstrVal;
        IUnknown** ppunkVal;
        IDispatch** ppdispVal;
        SAFEARRAY** pparray;
        VARIANT* pvarVal;
        void* byref;
        CHAR* pcVal;
        USHORT* puiVal;
        ULONG* pulVal;
        ULONGLONG* pullVal;
        INT* pintVal;
        UINT* puintVal;
    };
};
static_assert(sizeof(VARIANT) == 16, "VARIANT elements are 16 bytes");

using VARIANTARG = VARIANT;
using LPVARIANT = VARIANT*;

#define V_VT(v) ((v)->vt)
#define V_ISBYREF(v) ((V_VT(v) & VT_BYREF) != 0)
#define V_ISARRAY(v) ((V_VT(v) & VT_ARRAY) != 0)
#define V_I2(v) ((v)->iVal)
#define V_I4(v) ((v)->lVal)
#define V_R4(v) ((v)->fltVal)
#define V_R8(v) ((v)->dblVal)
#define V_UI1(v) ((v)->bVal)
#define V_BOOL(v) ((v)->boolVal)
#define V_DATE(v) ((v)->date)
#define V_BSTR(v) ((v)->bstrVal)
#define V_UNKNOWN(v) ((v)->punkVal)
#define V_DISPATCH(v) ((v)->pdispVal)
#define V_ARRAY(v) ((v)->parray)
#define V_ERROR(v) ((v)->scode)

// Flags of VariantChangeType.
inline constexpr USHORT VARIANT_NOVALUEPROP = 0x01;
inline constexpr USHORT VARIANT_ALPHABOOL = 0x02;
inline constexpr USHORT VARIANT_NOUSEROVERRIDE = 0x04;
inline constexpr USHORT VARIANT_LOCALBOOL = 0x10;

void VariantInit(VARIANT* v) noexcept;
// Frees what the VARIANT owns (string, array, interface reference) and leaves it VT_EMPTY.
// A by-reference VARIANT owns nothing. DISP_E_BADVARTYPE for a type it does not know,
// DISP_E_ARRAYISLOCKED for a locked array (the VARIANT is then left as it was).
HRESULT VariantClear(VARIANT* v) noexcept;
// Clears dest, then copies src deeply (strings and arrays duplicated, interfaces AddRef'd).
// A by-reference src is copied as the reference.
HRESULT VariantCopy(VARIANT* dest, const VARIANT* src) noexcept;
// As VariantCopy, with a by-reference src copied as the value it refers to.
HRESULT VariantCopyInd(VARIANT* dest, const VARIANT* src) noexcept;
// Converts src to type vt into dest (dest may be src). Numbers, VT_BOOL, VT_DATE, VT_BSTR,
// VT_EMPTY, VT_NULL, interfaces (an object to a scalar through its value property, DISPID 0),
// arrays only to their own type. DISP_E_TYPEMISMATCH when the value has no such form,
// DISP_E_OVERFLOW when it does not fit; dest is then left as it was.
HRESULT VariantChangeType(VARIANT* dest, const VARIANT* src, USHORT flags, VARTYPE vt) noexcept;
HRESULT VariantChangeTypeEx(VARIANT* dest, const VARIANT* src, LCID lcid, USHORT flags,
                            VARTYPE vt) noexcept;

namespace com {

// Owns one VARIANT and clears it on destruction.
class ComVariant : public VARIANT
{
public:
    ComVariant() noexcept { VariantInit(this); }
    ComVariant(const VARIANT& other) noexcept
    {
        VariantInit(this);
        VariantCopy(this, &other);
    }
    ComVariant(const ComVariant& other) noexcept : ComVariant(static_cast<const VARIANT&>(other)) {}
    ComVariant(ComVariant&& other) noexcept : VARIANT(other) { VariantInit(&other); }
    explicit ComVariant(LONG value) noexcept
    {
        Set(VT_I4, [&](VARIANT& v) { v.lVal = value; });
    }
    explicit ComVariant(double value) noexcept
    {
        Set(VT_R8, [&](VARIANT& v) { v.dblVal = value; });
    }
    explicit ComVariant(float value) noexcept
    {
        Set(VT_R4, [&](VARIANT& v) { v.fltVal = value; });
    }
    explicit ComVariant(bool value) noexcept
    {
        Set(VT_BOOL, [&](VARIANT& v) { v.boolVal = value ? VARIANT_TRUE : VARIANT_FALSE; });
    }
    // Copies the text; a null text makes a VT_BSTR holding a null BSTR.
    explicit ComVariant(const OLECHAR* text) noexcept;
    // Adds a reference.
    explicit ComVariant(IDispatch* object) noexcept;
    explicit ComVariant(IUnknown* object) noexcept;
    ~ComVariant() { VariantClear(this); }

    ComVariant& operator=(const ComVariant& other) noexcept
    {
        if (this != &other)
            VariantCopy(this, &other);
        return *this;
    }
    ComVariant& operator=(ComVariant&& other) noexcept
    {
        if (this != &other) {
            VariantClear(this);
            static_cast<VARIANT&>(*this) = other;
            VariantInit(&other);
        }
        return *this;
    }

    void Clear() noexcept { VariantClear(this); }
    HRESULT ChangeType(VARTYPE type) noexcept { return VariantChangeType(this, this, 0, type); }
    // Hands the value to the caller; this becomes VT_EMPTY.
    VARIANT Detach() noexcept
    {
        VARIANT out = *this;
        VariantInit(this);
        return out;
    }
    HRESULT CopyTo(VARIANT* dest) const noexcept { return VariantCopy(dest, this); }

private:
    template <class F> void Set(VARTYPE type, F fill) noexcept
    {
        VariantInit(this);
        vt = type;
        fill(*this);
    }
};

} // namespace com
