#include "com/Bstr.h"

#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

// Layout of one allocation: u32 byte length, the text, then a 2-byte terminator (and one
// more zero byte when the byte length is odd, so the text always ends in a whole zero unit).
constexpr std::size_t kPrefix = sizeof(std::uint32_t);

BSTR Allocate(const void* source, std::size_t bytes) noexcept
{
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
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        std::uint32_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD; // an unpaired surrogate has no UTF-8 form
        }
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

std::u16string Utf16FromUtf8(std::string_view text)
{
    std::u16string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        int extra = lead < 0x80         ? 0
                    : (lead >> 5) == 6  ? 1
                    : (lead >> 4) == 14 ? 2
                    : (lead >> 3) == 30 ? 3
                                        : -1;
        std::uint32_t c = extra == 0   ? lead
                          : extra == 1 ? lead & 0x1F
                          : extra == 2 ? lead & 0x0F
                                       : lead & 0x07;
        bool valid = extra >= 0 && i + extra < text.size();
        for (int k = 1; valid && k <= extra; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80)
                valid = false;
            else
                c = (c << 6) | (next & 0x3F);
        }
        if (!valid) {
            out += u'\uFFFD';
            ++i;
            continue;
        }
        i += extra + 1;
        if (c >= 0x10000) {
            c -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (c >> 10));
            out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
        } else {
            out += static_cast<char16_t>(c);
        }
    }
    return out;
}

} // namespace com
