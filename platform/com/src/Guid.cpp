/*
 * Creates, compares, formats and parses GUIDs, and supplies the task allocator that
 * StringFromCLSID uses for its result. FormatGuid and ParseGuid do the text work for both narrow
 * and 16-bit characters, and the public functions around them add null checks, buffers and error
 * codes. The text form is 38 characters long, with braces and dashes. CLSIDFromString also accepts
 * a ProgID.
 */
#include "com/Guid.h"

#include "com/ClassTable.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <random>

// Compares the bytes as they lie in memory, which gives a consistent order for sorted containers
// but not the order of the printed text. On a little-endian machine Data1 = 0x100 sorts before
// Data1 = 1, because its first byte is 0.
bool operator<(REFGUID a, REFGUID b) noexcept
{
    return std::memcmp(&a, &b, sizeof(GUID)) < 0;
}

void* CoTaskMemAlloc(std::size_t size) noexcept
{
    // malloc(0) may return null; asking for at least one byte makes null mean failure and nothing
    // else.
    return std::malloc(size == 0 ? 1 : size);
}

void* CoTaskMemRealloc(void* block, std::size_t size) noexcept
{
    // A plain realloc to size 0 may free the block; one byte keeps it owned by the caller. On
    // failure the old block stays valid.
    return std::realloc(block, size == 0 ? 1 : size);
}

void CoTaskMemFree(void* block) noexcept
{
    std::free(block);
}

HRESULT CoCreateGuid(GUID* guid) noexcept
{
    if (guid == nullptr)
        return E_INVALIDARG;
    // One generator seeded from the system's entropy; the lock keeps it consistent across threads.
    static std::mutex lock;
    static std::mt19937_64 engine{[] {
        std::random_device device;
        std::seed_seq seed{device(), device(), device(), device(), device(), device()};
        return std::mt19937_64(seed);
    }()};
    BYTE bytes[16];
    {
        std::lock_guard<std::mutex> guard(lock);
        for (int i = 0; i < 16; i += 8) {
            const std::uint64_t value = engine();
            std::memcpy(bytes + i, &value, 8);
        }
    }
    std::memcpy(guid, bytes, 16);
    // Marks the GUID as version 4, random: 0xABCD becomes 0x4BCD.
    guid->Data3 = static_cast<WORD>((guid->Data3 & 0x0FFF) | 0x4000);
    // Sets the standard variant in the top two bits: 0xFF becomes 0xBF.
    guid->Data4[0] = static_cast<BYTE>((guid->Data4[0] & 0x3F) | 0x80);
    return S_OK;
}

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

// The buffer needs room for 39 characters: 36 digits and dashes, two braces and the terminating
// zero.
template <class Char> void FormatGuid(REFGUID guid, Char* out)
{
    int pos = 0;
    auto hex = [&](std::uint64_t value, int digits) {
        for (int i = digits - 1; i >= 0; --i)
            out[pos++] = static_cast<Char>(kHexDigits[(value >> (4 * i)) & 0xF]);
    };
    out[pos++] = '{';
    hex(guid.Data1, 8);
    out[pos++] = '-';
    hex(guid.Data2, 4);
    out[pos++] = '-';
    hex(guid.Data3, 4);
    out[pos++] = '-';
    hex(guid.Data4[0], 2);
    hex(guid.Data4[1], 2);
    out[pos++] = '-';
    for (int i = 2; i < 8; ++i)
        hex(guid.Data4[i], 2);
    out[pos++] = '}';
    out[pos] = 0;
}

int HexValue(char16_t c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    // Non-ASCII narrow characters land here too: a negative char widens to 0xFF80 or more, outside
    // the ranges above.
    return -1;
}

template <class Char> std::optional<GUID> ParseGuid(std::basic_string_view<Char> text)
{
    if (text.size() != 38 || text[0] != '{' || text[37] != '}' || text[9] != '-' ||
        text[14] != '-' || text[19] != '-' || text[24] != '-')
        return std::nullopt;
    // The length and dash checks leave 36 - 4 = 32 characters to read, so the array is filled
    // exactly.
    BYTE nibbles[32];
    int count = 0;
    for (std::size_t i = 1; i < 37; ++i) {
        if (i == 9 || i == 14 || i == 19 || i == 24)
            continue;
        const int value = HexValue(static_cast<char16_t>(text[i]));
        if (value < 0)
            return std::nullopt;
        nibbles[count++] = static_cast<BYTE>(value);
    }
    auto take = [&](int first, int digits) {
        std::uint64_t value = 0;
        for (int i = 0; i < digits; ++i)
            value = (value << 4) | nibbles[first + i];
        return value;
    };
    GUID guid{};
    guid.Data1 = static_cast<DWORD>(take(0, 8));
    guid.Data2 = static_cast<WORD>(take(8, 4));
    guid.Data3 = static_cast<WORD>(take(12, 4));
    // Digits 16 to 31 are byte pairs: Data4[0] takes 16 and 17, Data4[7] takes 30 and 31.
    for (int i = 0; i < 8; ++i)
        guid.Data4[i] = static_cast<BYTE>(take(16 + 2 * i, 2));
    return guid;
}

std::size_t TextLength(LPCOLESTR text)
{
    std::size_t n = 0;
    while (text[n] != 0)
        ++n;
    return n;
}

} // namespace

// The caller owns the string and frees it with CoTaskMemFree.
HRESULT StringFromCLSID(REFCLSID clsid, LPOLESTR* text) noexcept
{
    if (text == nullptr)
        return E_INVALIDARG;
    *text = static_cast<LPOLESTR>(CoTaskMemAlloc(39 * sizeof(OLECHAR)));
    if (*text == nullptr)
        return E_OUTOFMEMORY;
    FormatGuid(clsid, *text);
    return S_OK;
}

HRESULT StringFromIID(REFIID iid, LPOLESTR* text) noexcept
{
    return StringFromCLSID(iid, text);
}

int StringFromGUID2(REFGUID guid, LPOLESTR buffer, int capacity) noexcept
{
    if (buffer == nullptr || capacity < 39)
        return 0;
    FormatGuid(guid, buffer);
    return 39;
}

HRESULT CLSIDFromString(LPCOLESTR text, LPCLSID clsid) noexcept
{
    if (clsid == nullptr)
        return E_INVALIDARG;
    if (text == nullptr) {
        *clsid = CLSID_NULL;
        return S_OK;
    }
    const std::u16string_view view(text, TextLength(text));
    if (auto guid = ParseGuid(view)) {
        *clsid = *guid;
        return S_OK;
    }
    // A text that opens with a brace can only be a GUID, so a malformed one fails without a ProgID
    // lookup.
    if (!view.empty() && view[0] != '{' && SUCCEEDED(CLSIDFromProgID(text, clsid)))
        return S_OK;
    *clsid = CLSID_NULL;
    return CO_E_CLASSSTRING;
}

HRESULT IIDFromString(LPCOLESTR text, LPIID iid) noexcept
{
    if (iid == nullptr)
        return E_INVALIDARG;
    if (text == nullptr) {
        *iid = IID_NULL;
        return S_OK;
    }
    if (auto guid = ParseGuid(std::u16string_view(text, TextLength(text)))) {
        *iid = *guid;
        return S_OK;
    }
    // Unlike CLSIDFromString, a failed parse leaves *iid as it was.
    return E_INVALIDARG;
}

namespace com {

std::u16string GuidToString(REFGUID guid)
{
    char16_t buffer[39];
    FormatGuid(guid, buffer);
    return std::u16string(buffer, 38);
}

std::string GuidToText(REFGUID guid)
{
    char buffer[39];
    FormatGuid(guid, buffer);
    return std::string(buffer, 38);
}

std::optional<GUID> GuidFromString(std::u16string_view text)
{
    return ParseGuid(text);
}

std::optional<GUID> GuidFromText(std::string_view text)
{
    return ParseGuid(text);
}

} // namespace com
