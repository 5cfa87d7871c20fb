#pragma once

// The scalar names of COM and OLE Automation. Wide text is UTF-16 in char16_t, as on Windows,
// so that strings keep their code units when they are written to files or compared.
#include "win/WinError.h"
#include "win/WinTypes.h"

#include <cstddef>
#include <cstdint>

using OLECHAR = char16_t;
using LPOLESTR = OLECHAR*;
using LPCOLESTR = const OLECHAR*;
using LPWSTR = WCHAR*;
using LPCWSTR = const WCHAR*;
using BSTR = OLECHAR*;
using LPBSTR = BSTR*;

using CHAR = char;
using FLOAT = float;
using DOUBLE = double;
using LPVOID = void*;
using ULONG_PTR = std::uintptr_t;
using SCODE = LONG;
using LCID = DWORD;
using DISPID = LONG;
using MEMBERID = DISPID;
using HREFTYPE = DWORD;
using VARTYPE = USHORT;
using VARIANT_BOOL = SHORT;
// Days since 30 December 1899, the time of day as the fraction.
using DATE = double;

inline constexpr VARIANT_BOOL VARIANT_TRUE = -1;
inline constexpr VARIANT_BOOL VARIANT_FALSE = 0;

inline constexpr LCID LOCALE_SYSTEM_DEFAULT = 0x0800;
inline constexpr LCID LOCALE_USER_DEFAULT = 0x0400;
inline constexpr LCID LOCALE_NEUTRAL = 0x0000;

// A code Windows defines that the shared result header does not carry.
inline constexpr HRESULT CO_E_CLASSSTRING = MakeHResult(0x800401F3);

struct GUID
{
    DWORD Data1;
    WORD Data2;
    WORD Data3;
    BYTE Data4[8];
};
static_assert(sizeof(GUID) == 16, "a GUID is stored as its 16 memory bytes");

using IID = GUID;
using CLSID = GUID;
using REFGUID = const GUID&;
using REFIID = const IID&;
using REFCLSID = const CLSID&;
using LPGUID = GUID*;
using LPCLSID = CLSID*;
using LPIID = IID*;

constexpr bool IsEqualGUID(REFGUID a, REFGUID b) noexcept
{
    if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3)
        return false;
    for (int i = 0; i < 8; ++i)
        if (a.Data4[i] != b.Data4[i])
            return false;
    return true;
}
constexpr bool IsEqualIID(REFIID a, REFIID b) noexcept
{
    return IsEqualGUID(a, b);
}
constexpr bool IsEqualCLSID(REFCLSID a, REFCLSID b) noexcept
{
    return IsEqualGUID(a, b);
}
constexpr bool operator==(REFGUID a, REFGUID b) noexcept
{
    return IsEqualGUID(a, b);
}

// Orders GUIDs by their memory bytes, unsigned, the order files sort them in.
bool operator<(REFGUID a, REFGUID b) noexcept;

inline constexpr GUID GUID_NULL{0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};
inline constexpr IID IID_NULL = GUID_NULL;
inline constexpr CLSID CLSID_NULL = GUID_NULL;
