#pragma once

// BSTR: UTF-16 text preceded by its byte length and followed by a terminator. A null BSTR is
// a value of its own: it reads as length 0, yet it is not the empty string.
#include "com/ComTypes.h"

#include <string>
#include <string_view>
#include <utility>

// Null text gives a null BSTR.
BSTR SysAllocString(const OLECHAR* text) noexcept;
// `length` characters; a null text gives that many zero characters.
BSTR SysAllocStringLen(const OLECHAR* text, UINT length) noexcept;
// `bytes` bytes (an odd count is kept; the character length rounds down); null text gives zeros.
BSTR SysAllocStringByteLen(const char* text, UINT bytes) noexcept;
// Replace *target with a copy of text; return FALSE (target untouched) when out of memory.
INT SysReAllocString(BSTR* target, const OLECHAR* text) noexcept;
INT SysReAllocStringLen(BSTR* target, const OLECHAR* text, UINT length) noexcept;
void SysFreeString(BSTR text) noexcept;
UINT SysStringLen(BSTR text) noexcept;
UINT SysStringByteLen(BSTR text) noexcept;

namespace com {

inline std::u16string_view BstrView(BSTR text) noexcept
{
    return text ? std::u16string_view(text, SysStringLen(text)) : std::u16string_view();
}

// Nothing allocated when out of memory: both return a null BSTR then.
BSTR AllocBstr(std::u16string_view text) noexcept;
BSTR AllocBstrFromUtf8(std::string_view text) noexcept;

std::string Utf8FromUtf16(std::u16string_view text);
std::u16string Utf16FromUtf8(std::string_view text);
inline std::string Utf8FromBstr(BSTR text)
{
    return Utf8FromUtf16(BstrView(text));
}

// Owns one BSTR (or none). Copies duplicate the text and keep null apart from empty.
class ComBstr
{
public:
    ComBstr() noexcept = default;
    explicit ComBstr(const OLECHAR* text) noexcept : m_text(SysAllocString(text)) {}
    explicit ComBstr(std::u16string_view text) noexcept : m_text(AllocBstr(text)) {}
    ComBstr(const ComBstr& other) noexcept : m_text(Copy(other.m_text)) {}
    ComBstr(ComBstr&& other) noexcept : m_text(std::exchange(other.m_text, nullptr)) {}
    ~ComBstr() { SysFreeString(m_text); }

    ComBstr& operator=(const ComBstr& other) noexcept
    {
        if (this != &other)
            Attach(Copy(other.m_text));
        return *this;
    }
    ComBstr& operator=(ComBstr&& other) noexcept
    {
        if (this != &other)
            Attach(std::exchange(other.m_text, nullptr));
        return *this;
    }

    BSTR Get() const noexcept { return m_text; }
    operator BSTR() const noexcept { return m_text; }
    bool IsNull() const noexcept { return m_text == nullptr; }
    UINT Length() const noexcept { return SysStringLen(m_text); }
    std::u16string_view View() const noexcept { return BstrView(m_text); }

    // For out parameters: frees the current text and gives the slot to fill.
    BSTR* Put() noexcept
    {
        Attach(nullptr);
        return &m_text;
    }
    void Attach(BSTR text) noexcept { SysFreeString(std::exchange(m_text, text)); }
    BSTR Detach() noexcept { return std::exchange(m_text, nullptr); }
    // A new copy for the caller (null stays null).
    BSTR Copy() const noexcept { return Copy(m_text); }

private:
    static BSTR Copy(BSTR text) noexcept
    {
        return text ? SysAllocStringLen(text, SysStringLen(text)) : nullptr;
    }
    BSTR m_text = nullptr;
};

} // namespace com
