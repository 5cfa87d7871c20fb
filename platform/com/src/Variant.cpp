/*
 * Implements the Automation VARIANT calls that initialise, clear, copy and convert, plus the
 * ComVariant constructors taking text or an object. The copying and converting calls check the
 * source type, build the result in a local VARIANT, clear the destination and then assign, so a
 * failed copy or conversion leaves the destination as it was. VariantCopyInd and
 * VariantChangeTypeEx first resolve a by-reference source through Dereference, while VariantCopy
 * keeps the reference. Convert takes numbers through long double, text through a UTF-16 string and
 * objects through their default property.
 */
#include "com/Variant.h"

#include "ValueSize.h"
#include "com/Bstr.h"
#include "com/Dispatch.h"
#include "com/OleDate.h"
#include "com/SafeArray.h"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

namespace {

// Types that can stand alone as a value. VT_VARIANT is absent because it needs VT_BYREF or
// VT_ARRAY beside it, which IsValidType handles.
bool IsKnownScalar(VARTYPE vt)
{
    switch (vt) {
    case VT_EMPTY:
    case VT_NULL:
    case VT_I2:
    case VT_I4:
    case VT_R4:
    case VT_R8:
    case VT_CY:
    case VT_DATE:
    case VT_BSTR:
    case VT_DISPATCH:
    case VT_ERROR:
    case VT_BOOL:
    case VT_UNKNOWN:
    case VT_I1:
    case VT_UI1:
    case VT_UI2:
    case VT_UI4:
    case VT_I8:
    case VT_UI8:
    case VT_INT:
    case VT_UINT:
        return true;
    default:
        return false;
    }
}

bool IsValidType(VARTYPE vt)
{
    if (vt & VT_RESERVED)
        return false;
    const VARTYPE base = vt & VT_TYPEMASK;
    // An array or a reference needs an element type that has a value, so VT_EMPTY and VT_NULL are
    // refused here though they are valid alone.
    if (vt & (VT_ARRAY | VT_BYREF))
        return base == VT_VARIANT || (IsKnownScalar(base) && base != VT_EMPTY && base != VT_NULL);
    return IsKnownScalar(base);
}

// The value a by-reference VARIANT refers to, as a shallow VARIANT that owns nothing.
HRESULT Dereference(const VARIANT& src, VARIANT* out)
{
    // The copy is shallow: a string, array or interface in out still belongs to src, so out must
    // not be cleared.
    if (!(src.vt & VT_BYREF)) {
        *out = src;
        return S_OK;
    }
    VariantInit(out);
    if (src.byref == nullptr)
        return E_INVALIDARG;
    // Only the reference flag comes off, so VT_BYREF | VT_ARRAY | VT_I4 becomes VT_ARRAY | VT_I4.
    const VARTYPE base = src.vt & ~VT_BYREF;
    if (base & VT_ARRAY) {
        out->vt = base;
        out->parray = *src.pparray;
        return S_OK;
    }
    if (base == VT_VARIANT) {
        // One level is followed. Refusing an inner reference upholds what CopyValue and Convert
        // rely on, that their source is not by reference.
        if (src.pvarVal->vt & VT_BYREF)
            return E_INVALIDARG;
        *out = *src.pvarVal;
        return S_OK;
    }
    // Every member of the value union starts at its first byte.
    const ULONG size = com::ValueSize(base);
    // Keeps the memcpy within the eight bytes of llVal. A VT_I4 fills four of them and the others
    // keep the zeros from VariantInit.
    if (size == 0 || size > sizeof out->llVal)
        return DISP_E_BADVARTYPE;
    std::memcpy(&out->llVal, src.byref, size);
    out->vt = base;
    return S_OK;
}

// Deep copy of a VARIANT that is not by reference, into uninitialised dest.
HRESULT CopyValue(VARIANT* dest, const VARIANT& src)
{
    *dest = src;
    if (src.vt & VT_ARRAY) {
        // The assignment above made dest share the source's array, so that pointer is dropped
        // before the copy, and a failure resets dest altogether.
        dest->parray = nullptr;
        const HRESULT hr = SafeArrayCopy(src.parray, &dest->parray);
        if (FAILED(hr))
            VariantInit(dest);
        return hr;
    }
    switch (src.vt) {
    case VT_BSTR:
        if (src.bstrVal != nullptr) {
            // Copying by length keeps embedded null characters, which a copy up to the first
            // terminator would cut off. A null BSTR stays null.
            dest->bstrVal = SysAllocStringLen(src.bstrVal, SysStringLen(src.bstrVal));
            if (dest->bstrVal == nullptr) {
                VariantInit(dest);
                return E_OUTOFMEMORY;
            }
        }
        break;
    case VT_UNKNOWN:
    // IDispatch derives from IUnknown and shares the union's storage, so punkVal serves both. The
    // copy refers to the same object and needs a reference of its own.
    case VT_DISPATCH:
        if (src.punkVal)
            src.punkVal->AddRef();
        break;
    default:
        break;
    }
    return S_OK;
}

// Numbers travel between the types as long double, which holds every 64-bit integer exactly.
bool NumberOf(const VARIANT& v, long double* value)
{
    // False means the type has no numeric reading here, as with VT_BSTR, VT_NULL, VT_ERROR,
    // objects and arrays. VT_EMPTY reads as 0 and a nonzero VT_BOOL as -1.
    switch (v.vt) {
    case VT_EMPTY:
        *value = 0;
        return true;
    case VT_I1:
        *value = v.cVal;
        return true;
    case VT_UI1:
        *value = v.bVal;
        return true;
    case VT_I2:
        *value = v.iVal;
        return true;
    case VT_UI2:
        *value = v.uiVal;
        return true;
    case VT_BOOL:
        *value = v.boolVal ? -1 : 0;
        return true;
    case VT_I4:
    case VT_INT:
        *value = v.lVal;
        return true;
    case VT_UI4:
    case VT_UINT:
        *value = v.ulVal;
        return true;
    case VT_I8:
        *value = v.llVal;
        return true;
    case VT_UI8:
        *value = v.ullVal;
        return true;
    case VT_R4:
        *value = v.fltVal;
        return true;
    case VT_R8:
    case VT_DATE:
        *value = v.dblVal;
        return true;
    // Currency is an integer count of ten-thousandths, so a stored 125000 reads as 12.5.
    case VT_CY:
        *value = static_cast<long double>(v.llVal) / 10000;
        return true;
    default:
        return false;
    }
}

// Round half to even, as Automation does when a fraction becomes an integer.
long double RoundToInteger(long double x)
{
    // Using floor makes diff lie from 0 up to 1 for negative numbers too. 2.5 gives 2 and 3.5
    // gives 4; -2.5 has floor -3, which is odd, so it gives -2.
    const long double floor = std::floor(x);
    const long double diff = x - floor;
    if (diff > 0.5L)
        return floor + 1;
    if (diff < 0.5L)
        return floor;
    return std::fmod(floor, 2.0L) == 0 ? floor : floor + 1;
}

HRESULT ToInteger(long double x, long double low, long double high, long double* out)
{
    // NaN compares false with both limits and would slip through the range test below.
    if (std::isnan(x))
        return DISP_E_OVERFLOW;
    // The range is tested after rounding: for a VT_UI1, 255.4 becomes 255 and fits, while 255.5
    // becomes 256 and overflows.
    const long double r = RoundToInteger(x);
    if (r < low || r > high)
        return DISP_E_OVERFLOW;
    *out = r;
    return S_OK;
}

// x rounded to an integer of the type of `value`, or DISP_E_OVERFLOW outside its range.
template <class T> HRESULT ToIntegerOf(long double x, T* value)
{
    // VT_I1 is a signed byte.
    static_assert(std::numeric_limits<CHAR>::is_signed);
    long double r = 0;
    // The limits of T are widened to long double for the comparison, and value is written only on
    // success, so the cast cannot go out of range.
    const HRESULT hr =
        ToInteger(x, std::numeric_limits<T>::min(), std::numeric_limits<T>::max(), &r);
    if (SUCCEEDED(hr))
        *value = static_cast<T>(r);
    return hr;
}

HRESULT NumberToType(long double x, VARTYPE vt, VARIANT* out)
{
    HRESULT hr = S_OK;
    // The type is set before the value is known to fit; the reset at the end takes it back on
    // failure.
    out->vt = vt;
    switch (vt) {
    case VT_I1:
        hr = ToIntegerOf(x, &out->cVal);
        break;
    case VT_UI1:
        hr = ToIntegerOf(x, &out->bVal);
        break;
    case VT_I2:
        hr = ToIntegerOf(x, &out->iVal);
        break;
    case VT_UI2:
        hr = ToIntegerOf(x, &out->uiVal);
        break;
    case VT_I4:
    case VT_INT:
        hr = ToIntegerOf(x, &out->lVal);
        break;
    case VT_UI4:
    case VT_UINT:
        hr = ToIntegerOf(x, &out->ulVal);
        break;
    case VT_I8:
        hr = ToIntegerOf(x, &out->llVal);
        break;
    case VT_UI8:
        hr = ToIntegerOf(x, &out->ullVal);
        break;
    case VT_R4:
        // Only a finite number can overflow here. An infinity or NaN has a floating-point form and
        // is stored as such.
        if (std::isfinite(x) && std::fabs(x) > FLT_MAX)
            hr = DISP_E_OVERFLOW;
        else
            out->fltVal = static_cast<FLOAT>(x);
        break;
    case VT_R8:
        if (std::isfinite(x) && std::fabs(x) > DBL_MAX)
            hr = DISP_E_OVERFLOW;
        else
            out->dblVal = static_cast<DOUBLE>(x);
        break;
    case VT_DATE:
        // The negated test also refuses NaN, which fails both comparisons. The lower bound is
        // allowed, the upper one is not.
        if (!(x >= -657434.0L && x < 2958466.0L))
            hr = DISP_E_OVERFLOW;
        else
            out->date = static_cast<DATE>(x);
        break;
    case VT_BOOL:
        // Truth is tested without rounding, so 0.4 is true although it would become 0 as an
        // integer.
        out->boolVal = x != 0 ? VARIANT_TRUE : VARIANT_FALSE;
        break;
    case VT_CY:
        // Scaling comes before rounding, which keeps four decimals: 1.23456 becomes 12345.6, is
        // stored as 12346 and reads back as 1.2346.
        hr = ToIntegerOf(x * 10000, &out->llVal);
        break;
    default:
        hr = DISP_E_TYPEMISMATCH;
        break;
    }
    if (FAILED(hr))
        VariantInit(out);
    return hr;
}

// Only a is folded to lower case, so b must be given in lower case.
bool EqualsIgnoringAsciiCase(std::u16string_view a, const char* b)
{
    const std::size_t n = std::strlen(b);
    if (a.size() != n)
        return false;
    for (std::size_t i = 0; i < n; ++i) {
        char16_t c = a[i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char16_t>(c - 'A' + 'a');
        if (c != static_cast<unsigned char>(b[i]))
            return false;
    }
    return true;
}

// Numeric text in the C locale's form, blanks around it allowed.
bool ParseNumber(std::u16string_view text, long double* value)
{
    std::string ascii;
    for (char16_t c : text) {
        if (c > 0x7F)
            return false;
        ascii += static_cast<char>(c);
    }
    const std::size_t first = ascii.find_first_not_of(" \t");
    if (first == std::string::npos)
        return false;
    const std::size_t last = ascii.find_last_not_of(" \t");
    const std::string trimmed = ascii.substr(first, last - first + 1);
    // strtold by itself would also take hexadecimal, inf and nan; this character set keeps them
    // out.
    if (trimmed.find_first_not_of("0123456789+-.eE") != std::string::npos)
        return false;
    char* end = nullptr;
    *value = std::strtold(trimmed.c_str(), &end);
    // Text such as 1-2 passes the character test, but strtold stops at the minus sign, so the
    // number must reach the end of the text.
    return end == trimmed.c_str() + trimmed.size();
}

// Returns empty text when the date cannot be broken into fields. A zero day part drops the date
// and a midnight time is dropped after a date, so 0.75 gives "6:00:00 PM".
std::u16string FormatDate(DATE date)
{
    SYSTEMTIME t;
    if (!VariantTimeToSystemTime(date, &t))
        return {};
    char buffer[64];
    std::string text;
    if (std::trunc(date) != 0) {
        std::snprintf(buffer, sizeof buffer, "%u/%u/%u", t.wMonth, t.wDay, t.wYear);
        text = buffer;
    }
    // The empty test covers date 0, which has neither part to show and becomes "12:00:00 AM".
    if (t.wHour != 0 || t.wMinute != 0 || t.wSecond != 0 || text.empty()) {
        const unsigned hour12 = t.wHour % 12 == 0 ? 12 : t.wHour % 12;
        std::snprintf(buffer, sizeof buffer, "%s%u:%02u:%02u %s", text.empty() ? "" : " ", hour12,
                      t.wMinute, t.wSecond, t.wHour < 12 ? "AM" : "PM");
        text += buffer;
    }
    return com::Utf16FromUtf8(text);
}

// Expects a type that NumberOf can read. The floating types are cut to 7 and 15 significant
// digits, which hides binary noise: 0.1 + 0.2 as a VT_R8 prints as 0.3.
std::u16string FormatNumber(const VARIANT& v)
{
    char buffer[64];
    switch (v.vt) {
    case VT_R4:
        std::snprintf(buffer, sizeof buffer, "%.7G", double(v.fltVal));
        break;
    case VT_R8:
        std::snprintf(buffer, sizeof buffer, "%.15G", v.dblVal);
        break;
    case VT_CY:
        std::snprintf(buffer, sizeof buffer, "%.4Lf", static_cast<long double>(v.llVal) / 10000);
        {
            std::string s = buffer;
            // Trailing zeros go first, then a bare point: "12.5000" becomes "12.5" and "100.0000"
            // becomes "100". The point stops the loop before the zeros of the whole part.
            while (!s.empty() && s.back() == '0')
                s.pop_back();
            if (!s.empty() && s.back() == '.')
                s.pop_back();
            return com::Utf16FromUtf8(s);
        }
    // Unsigned types have their own path because a large VT_UI8 does not fit the long long used
    // for the signed ones.
    case VT_UI1:
    case VT_UI2:
    case VT_UI4:
    case VT_UINT:
    case VT_UI8: {
        long double x = 0;
        NumberOf(v, &x);
        std::snprintf(buffer, sizeof buffer, "%llu", static_cast<unsigned long long>(x));
        break;
    }
    default: {
        long double x = 0;
        NumberOf(v, &x);
        std::snprintf(buffer, sizeof buffer, "%lld", static_cast<long long>(x));
        break;
    }
    }
    return com::Utf16FromUtf8(buffer);
}

// Declared early because ConvertObject and Convert call each other. depth counts the default
// properties already followed.
HRESULT Convert(const VARIANT& src, USHORT flags, VARTYPE vt, VARIANT* out, int depth);

HRESULT ConvertObject(const VARIANT& src, USHORT flags, VARTYPE vt, VARIANT* out, int depth)
{
    // Between object types the conversion is a QueryInterface, whose reference passes to out. A
    // null pointer converts to a null pointer of the other type.
    if (vt == VT_UNKNOWN || vt == VT_DISPATCH) {
        out->vt = vt;
        out->punkVal = nullptr;
        if (src.punkVal == nullptr)
            return S_OK;
        const HRESULT hr =
            src.punkVal->QueryInterface(vt == VT_UNKNOWN ? IID_IUnknown : IID_IDispatch,
                                        reinterpret_cast<void**>(&out->punkVal));
        if (FAILED(hr)) {
            VariantInit(out);
            return hr == E_NOINTERFACE ? DISP_E_TYPEMISMATCH : hr;
        }
        return S_OK;
    }
    // The default property is read only at depth 0, so an object whose value is yet another object
    // fails here instead of starting a chain that might not end.
    if (src.punkVal == nullptr || (flags & VARIANT_NOVALUEPROP) || depth > 0)
        return DISP_E_TYPEMISMATCH;
    com::ComPtr<IDispatch> object = com::QueryAs<IDispatch>(src.punkVal);
    if (!object)
        return DISP_E_TYPEMISMATCH;
    com::ComVariant value;
    const HRESULT hr = com::GetPropertyByDispid(object, DISPID_VALUE, &value);
    if (FAILED(hr))
        return hr == DISP_E_MEMBERNOTFOUND ? DISP_E_TYPEMISMATCH : hr;
    return Convert(value, flags, vt, out, depth + 1);
}

// Converts a VARIANT that is not by reference into uninitialised out.
HRESULT Convert(const VARIANT& src, USHORT flags, VARTYPE vt, VARIANT* out, int depth)
{
    VariantInit(out);
    // This comes first so that VT_NULL and arrays can be copied to their own type; the tests below
    // refuse them any other conversion.
    if (src.vt == vt)
        return CopyValue(out, src);
    if ((vt & VT_BYREF) || !IsValidType(vt))
        return (vt & VT_BYREF) ? DISP_E_TYPEMISMATCH : DISP_E_BADVARTYPE;
    if ((src.vt & VT_ARRAY) || (vt & VT_ARRAY))
        return DISP_E_TYPEMISMATCH;
    // out is already VT_EMPTY from VariantInit, so nothing is left to store.
    if (vt == VT_EMPTY)
        return src.vt == VT_NULL ? DISP_E_TYPEMISMATCH : S_OK;
    if (src.vt == VT_NULL || vt == VT_NULL)
        return DISP_E_TYPEMISMATCH;
    if (src.vt == VT_DISPATCH || src.vt == VT_UNKNOWN)
        return ConvertObject(src, flags, vt, out, depth);
    // Object sources have been dealt with above, so a plain value cannot become an object, and
    // VT_ERROR converts to no value type and from none.
    if (vt == VT_DISPATCH || vt == VT_UNKNOWN || vt == VT_ERROR || src.vt == VT_ERROR)
        return DISP_E_TYPEMISMATCH;

    if (vt == VT_BSTR) {
        std::u16string text;
        if (src.vt == VT_BOOL) {
            if (flags & VARIANT_ALPHABOOL)
                text = src.boolVal ? u"True" : u"False";
            else
                text = src.boolVal ? u"-1" : u"0";
        } else if (src.vt == VT_DATE) {
            text = FormatDate(src.date);
            // FormatDate gives some text for each date it can break down, so empty text means the
            // date was out of range.
            if (text.empty())
                return DISP_E_OVERFLOW;
        } else if (src.vt != VT_EMPTY) {
            text = FormatNumber(src);
        }
        // An empty source leaves text empty and yields a zero-length string. The type is set only
        // after the allocation succeeds, so out stays VT_EMPTY on failure.
        out->bstrVal = com::AllocBstr(text);
        if (out->bstrVal == nullptr)
            return E_OUTOFMEMORY;
        out->vt = VT_BSTR;
        return S_OK;
    }

    long double number = 0;
    if (src.vt == VT_BSTR) {
        const std::u16string_view text = com::BstrView(src.bstrVal);
        // The words are tried before the number, and only for a VT_BOOL target. Other text must be
        // numeric, so "5" becomes true and "yes" is a type mismatch.
        if (vt == VT_BOOL && EqualsIgnoringAsciiCase(text, "true"))
            number = -1;
        else if (vt == VT_BOOL && EqualsIgnoringAsciiCase(text, "false"))
            number = 0;
        else if (!ParseNumber(text, &number))
            return DISP_E_TYPEMISMATCH;
    } else if (!NumberOf(src, &number)) {
        return DISP_E_TYPEMISMATCH;
    }
    return NumberToType(number, vt, out);
}

} // namespace

void VariantInit(VARIANT* v) noexcept
{
    if (v == nullptr)
        return;
    std::memset(v, 0, sizeof(VARIANT));
    v->vt = VT_EMPTY;
}

// Needs an initialised VARIANT, since the type decides what is freed. If destroying an array
// fails, v is left unchanged and keeps the array.
HRESULT VariantClear(VARIANT* v) noexcept
{
    if (v == nullptr)
        return E_INVALIDARG;
    if (!IsValidType(v->vt))
        return DISP_E_BADVARTYPE;
    // A reference owns nothing, so it is reset without touching what it points to.
    if (!(v->vt & VT_BYREF)) {
        if (v->vt & VT_ARRAY) {
            const HRESULT hr = SafeArrayDestroy(v->parray);
            if (FAILED(hr))
                return hr;
        } else if (v->vt == VT_BSTR) {
            SysFreeString(v->bstrVal);
        } else if ((v->vt == VT_UNKNOWN || v->vt == VT_DISPATCH) && v->punkVal != nullptr) {
            v->punkVal->Release();
        }
    }
    VariantInit(v);
    return S_OK;
}

HRESULT VariantCopy(VARIANT* dest, const VARIANT* src) noexcept
{
    if (dest == nullptr || src == nullptr)
        return E_INVALIDARG;
    // Nothing needs copying onto itself, and returning here saves an allocation that could fail.
    if (dest == src)
        return S_OK;
    if (!IsValidType(src->vt))
        return DISP_E_BADVARTYPE;
    VARIANT copy;
    // A by-reference source is copied as a pointer, so dest then refers to the same storage as src
    // and depends on its lifetime.
    HRESULT hr = (src->vt & VT_BYREF) ? (copy = *src, S_OK) : CopyValue(&copy, *src);
    if (FAILED(hr))
        return hr;
    hr = VariantClear(dest);
    if (FAILED(hr)) {
        // dest could not be emptied, so the new copy has no owner and must be freed here.
        VariantClear(&copy);
        return hr;
    }
    *dest = copy;
    return S_OK;
}

// Unlike VariantCopy, this gives dest a value of its own. dest may be src, because the deep copy
// is finished before dest is cleared.
HRESULT VariantCopyInd(VARIANT* dest, const VARIANT* src) noexcept
{
    if (dest == nullptr || src == nullptr)
        return E_INVALIDARG;
    if (!IsValidType(src->vt))
        return DISP_E_BADVARTYPE;
    VARIANT value;
    HRESULT hr = Dereference(*src, &value);
    if (FAILED(hr))
        return hr;
    VARIANT copy;
    hr = CopyValue(&copy, value);
    if (FAILED(hr))
        return hr;
    hr = VariantClear(dest);
    if (FAILED(hr)) {
        VariantClear(&copy);
        return hr;
    }
    *dest = copy;
    return S_OK;
}

HRESULT VariantChangeType(VARIANT* dest, const VARIANT* src, USHORT flags, VARTYPE vt) noexcept
{
    return VariantChangeTypeEx(dest, src, LOCALE_USER_DEFAULT, flags, vt);
}

// The locale argument is unnamed and has no effect, so VariantChangeType gives the same result as
// this call with any locale.
HRESULT VariantChangeTypeEx(VARIANT* dest, const VARIANT* src, LCID, USHORT flags,
                            VARTYPE vt) noexcept
{
    if (dest == nullptr || src == nullptr)
        return E_INVALIDARG;
    if (!IsValidType(src->vt))
        return DISP_E_BADVARTYPE;
    VARIANT value;
    HRESULT hr = Dereference(*src, &value);
    if (FAILED(hr))
        return hr;
    VARIANT converted;
    // The string building in Convert can throw, and an exception leaving a noexcept function would
    // end the program.
    try {
        hr = Convert(value, flags, vt, &converted, 0);
    } catch (...) {
        hr = E_OUTOFMEMORY;
    }
    if (FAILED(hr))
        return hr;
    // dest may be src: clear only now that the value has been copied out of it.
    hr = VariantClear(dest);
    if (FAILED(hr)) {
        VariantClear(&converted);
        return hr;
    }
    *dest = converted;
    return S_OK;
}

namespace com {

// The type is VT_BSTR even when the string is null, which happens for null text or a failed
// allocation.
ComVariant::ComVariant(const OLECHAR* text) noexcept
{
    VariantInit(this);
    vt = VT_BSTR;
    bstrVal = SysAllocString(text);
}

// Takes a reference of its own, so the caller keeps the one it had. A null object gives a null
// VT_DISPATCH, not VT_EMPTY.
ComVariant::ComVariant(IDispatch* object) noexcept
{
    VariantInit(this);
    vt = VT_DISPATCH;
    pdispVal = object;
    if (object)
        object->AddRef();
}

ComVariant::ComVariant(IUnknown* object) noexcept
{
    VariantInit(this);
    vt = VT_UNKNOWN;
    punkVal = object;
    if (object)
        object->AddRef();
}

} // namespace com
