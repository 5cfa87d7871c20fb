/*
 * Makes, measures and frees BSTRs: text pointers with a byte count stored just in front of them.
 * New strings all come from Allocate; SysFreeString and SysStringByteLen step back from the text
 * through BlockOf, so they accept only null or a pointer that Allocate returned. The com functions
 * convert between UTF-8 and UTF-16 and feed the same allocator.
 */
#include "com/Bstr.h"

#include "common/Utf.h"

#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

// Layout of one allocation: u32 byte length, the text, then a 2-byte terminator (and one
// more zero byte when the byte length is odd, so the text always ends in a whole zero unit).
constexpr std::size_t kPrefix = sizeof(std::uint32_t);

BSTR Allocate(const void* source, std::size_t bytes) noexcept
{
    // The length must fit the 32-bit prefix. The margin of 8 also covers the 4 prefix and 3
    // terminator bytes, so the sum below cannot wrap where size_t has 32 bits.
    if (bytes > std::numeric_limits<std::uint32_t>::max() - 8)
        return nullptr;
    auto* block = static_cast<char*>(std::malloc(kPrefix + bytes + 3));
    if (block == nullptr)
        return nullptr;
    const auto length = static_cast<std::uint32_t>(bytes);
    std::memcpy(block, &length, kPrefix);
    char* text = block + kPrefix;
    if (source != nullptr && bytes != 0)
        std::memcpy(text, source, bytes);
    else
        std::memset(text, 0, bytes);
    // After 3 bytes of text, zeros land at offsets 3, 4 and 5: the first completes the last unit,
    // the other two form the zero unit.
    std::memset(text + bytes, 0, 3);
    return reinterpret_cast<BSTR>(text);
}

char* BlockOf(BSTR text) noexcept
{
    return reinterpret_cast<char*>(text) - kPrefix;
}

std::size_t Length(const OLECHAR* text) noexcept
{
    std::size_t n = 0;
    while (text[n] != 0)
        ++n;
    return n;
}

} // namespace

BSTR SysAllocString(const OLECHAR* text) noexcept
{
    if (text == nullptr)
        return nullptr;
    return Allocate(text, Length(text) * sizeof(OLECHAR));
}

BSTR SysAllocStringLen(const OLECHAR* text, UINT length) noexcept
{
    return Allocate(text, std::size_t(length) * sizeof(OLECHAR));
}

BSTR SysAllocStringByteLen(const char* text, UINT bytes) noexcept
{
    return Allocate(text, bytes);
}

INT SysReAllocString(BSTR* target, const OLECHAR* text) noexcept
{
    if (target == nullptr)
        return FALSE;
    // Copied before the old string is freed, so text may point into *target, and a failed
    // allocation leaves *target intact. A null text is no failure: *target becomes null.
    BSTR copy = SysAllocString(text);
    if (copy == nullptr && text != nullptr)
        return FALSE;
    SysFreeString(*target);
    *target = copy;
    return TRUE;
}

INT SysReAllocStringLen(BSTR* target, const OLECHAR* text, UINT length) noexcept
{
    if (target == nullptr)
        return FALSE;
    BSTR copy = SysAllocStringLen(text, length);
    // Null means failure whatever text is, since a null text yields length zeroed units.
    if (copy == nullptr)
        return FALSE;
    SysFreeString(*target);
    *target = copy;
    return TRUE;
}

void SysFreeString(BSTR text) noexcept
{
    if (text != nullptr)
        std::free(BlockOf(text));
}

UINT SysStringByteLen(BSTR text) noexcept
{
    if (text == nullptr)
        return 0;
    std::uint32_t bytes;
    std::memcpy(&bytes, BlockOf(text), kPrefix);
    return bytes;
}

UINT SysStringLen(BSTR text) noexcept
{
    // An odd byte length rounds down: 5 bytes count as 2 units.
    return SysStringByteLen(text) / sizeof(OLECHAR);
}

namespace com {

BSTR AllocBstr(std::u16string_view text) noexcept
{
    if (text.size() > std::numeric_limits<UINT>::max() / 2)
        return nullptr;
    return SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
}

BSTR AllocBstrFromUtf8(std::string_view text) noexcept
{
    try {
        return AllocBstr(Utf16FromUtf8(text));
    } catch (...) {
        return nullptr;
    }
}

std::string Utf8FromUtf16(std::u16string_view text)
{
    return sorvan::utf::Utf8FromUtf16(text);
}

// COM text takes any well-formed sequence; a byte that starts none is U+FFFD.
std::u16string Utf16FromUtf8(std::string_view text)
{
    return sorvan::utf::Utf16FromUtf8(text, sorvan::utf::Rule::Structural,
                                      [](unsigned char) { return U'\uFFFD'; });
}

} // namespace com
