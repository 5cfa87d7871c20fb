#pragma once

// The fixed-width integer names that the device protocol, the file formats and the data model
// are written in. Sizes are those of 32-bit Windows, whatever the host's long is.
#include <cstdint>

using BYTE = std::uint8_t;
using WORD = std::uint16_t;
using DWORD = std::uint32_t;
using UINT = std::uint32_t;
using ULONG = std::uint32_t;
using LONG = std::int32_t;
using INT = std::int32_t;
using SHORT = std::int16_t;
using USHORT = std::uint16_t;
using LONGLONG = std::int64_t;
using ULONGLONG = std::uint64_t;
using BOOL = std::int32_t;
using WCHAR = char16_t;
using HRESULT = std::int32_t;

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

// What a dialog or message box ends with; every dialog layer answers in these.
inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
