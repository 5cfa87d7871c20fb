#pragma once

// GUID creation and the 38-character registry text form "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}".
#include "com/ComTypes.h"

#include <optional>
#include <string>
#include <string_view>

// Task memory: text handed out by StringFromCLSID and ProgIDFromCLSID is freed with CoTaskMemFree.
void* CoTaskMemAlloc(std::size_t size) noexcept;
void* CoTaskMemRealloc(void* block, std::size_t size) noexcept;
void CoTaskMemFree(void* block) noexcept;

// A random (version 4, variant 10xx) GUID.
HRESULT CoCreateGuid(GUID* guid) noexcept;

// Upper-case registry form with braces, allocated with CoTaskMemAlloc.
HRESULT StringFromCLSID(REFCLSID clsid, LPOLESTR* text) noexcept;
HRESULT StringFromIID(REFIID iid, LPOLESTR* text) noexcept;
// Writes the registry form into buffer; returns the characters written with the terminator
// (39), or 0 when the buffer holds fewer than 39 characters.
int StringFromGUID2(REFGUID guid, LPOLESTR buffer, int capacity) noexcept;

// Registry form (hex digits in either case); CLSIDFromString also takes a ProgID of the class
// table. A null text gives CLSID_NULL. Bad text: CO_E_CLASSSTRING (IIDFromString: E_INVALIDARG).
HRESULT CLSIDFromString(LPCOLESTR text, LPCLSID clsid) noexcept;
HRESULT IIDFromString(LPCOLESTR text, LPIID iid) noexcept;

namespace com {

std::u16string GuidToString(REFGUID guid);
std::string GuidToText(REFGUID guid);
// Only the exact registry form (38 characters with braces and dashes) is accepted.
std::optional<GUID> GuidFromString(std::u16string_view text);
std::optional<GUID> GuidFromText(std::string_view text);

} // namespace com
