/*
 * Implements a string with int positions and counts on top of std::string. Negative or too large
 * counts are clamped, bad indexes are ignored or answered with a zero character, and failed
 * searches return -1. Trimming and case changes edit the string in place and return it for
 * chaining, while Left, Mid and Right build new strings. The work is done byte by byte, so a
 * multi-byte character counts as several positions and can be cut in two.
 */
#include "mfc/String.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

namespace {

// Brings a signed value into 0 to limit: with a limit of 5, -3 gives 0, 2 stays 2 and 9 gives 5.
// The sign is tested first because a negative value would become huge in the cast and end up as
// limit.
std::size_t Clamp(int value, std::size_t limit)
{
    return value < 0 ? 0 : std::min(static_cast<std::size_t>(value), limit);
}

char Lower(char c)
{
    // tolower is undefined for negative values other than EOF, which a plain char above 0x7F could
    // be, hence the cast.
    return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

} // namespace

// Exactly length bytes are taken, zero bytes included, so text need not be terminated but must
// hold that many.
CString::CString(const char* text, int length)
    : m_text(text != nullptr && length > 0 ? std::string(text, static_cast<std::size_t>(length))
                                           : std::string())
{
}

CString::CString(char c, int repeat) : m_text(repeat > 0 ? static_cast<std::size_t>(repeat) : 0, c)
{
}

char CString::GetAt(int index) const
{
    return index >= 0 && static_cast<std::size_t>(index) < m_text.size()
               ? m_text[static_cast<std::size_t>(index)]
               : '\0';
}

void CString::SetAt(int index, char c)
{
    if (index >= 0 && static_cast<std::size_t>(index) < m_text.size())
        m_text[static_cast<std::size_t>(index)] = c;
}

CString& CString::operator+=(const CString& other)
{
    m_text += other.m_text;
    return *this;
}

CString& CString::operator+=(const char* text)
{
    if (text != nullptr)
        m_text += text;
    return *this;
}

CString& CString::operator+=(char c)
{
    m_text += c;
    return *this;
}

int CString::Compare(const char* text) const
{
    // The comparison ends at the first zero byte, so anything after an embedded one is ignored.
    // The result is reduced to -1, 0 or 1.
    const int result = std::strcmp(m_text.c_str(), text != nullptr ? text : "");
    return (result > 0) - (result < 0);
}

int CString::CompareNoCase(const char* text) const
{
    const char* a = m_text.c_str();
    const char* b = text != nullptr ? text : "";
    for (;; ++a, ++b) {
        // Compared as unsigned, so bytes above 0x7F sort after ASCII, as they do with strcmp.
        const auto x = static_cast<unsigned char>(Lower(*a));
        const auto y = static_cast<unsigned char>(Lower(*b));
        if (x != y)
            return x < y ? -1 : 1;
        // Both bytes are equal here, so a zero ends both strings. A shorter string already
        // differed at its terminator and sorted first.
        if (x == 0)
            return 0;
    }
}

CString CString::Left(int count) const
{
    return CString(m_text.substr(0, Clamp(count, m_text.size())));
}

CString CString::Mid(int first) const
{
    return CString(m_text.substr(Clamp(first, m_text.size())));
}

CString CString::Mid(int first, int count) const
{
    const std::size_t start = Clamp(first, m_text.size());
    // The count is limited to what follows start: Mid(4, 10) of "abcdef" clamps 10 to 2 and gives
    // "ef".
    return CString(m_text.substr(start, Clamp(count, m_text.size() - start)));
}

CString CString::Right(int count) const
{
    const std::size_t n = Clamp(count, m_text.size());
    return CString(m_text.substr(m_text.size() - n));
}

int CString::Find(char c, int start) const
{
    if (start < 0 || static_cast<std::size_t>(start) > m_text.size())
        return -1;
    const auto at = m_text.find(c, static_cast<std::size_t>(start));
    return at == std::string::npos ? -1 : static_cast<int>(at);
}

int CString::Find(const char* text, int start) const
{
    // A start equal to the length is allowed, and an empty text is found right there.
    if (text == nullptr || start < 0 || static_cast<std::size_t>(start) > m_text.size())
        return -1;
    const auto at = m_text.find(text, static_cast<std::size_t>(start));
    return at == std::string::npos ? -1 : static_cast<int>(at);
}

int CString::ReverseFind(char c) const
{
    const auto at = m_text.rfind(c);
    return at == std::string::npos ? -1 : static_cast<int>(at);
}

CString& CString::MakeUpper()
{
    for (char& c : m_text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return *this;
}

CString& CString::MakeLower()
{
    for (char& c : m_text)
        c = Lower(c);
    return *this;
}

CString& CString::Trim()
{
    // Taking the right end first leaves fewer bytes to move when the left end is erased.
    return TrimRight().TrimLeft();
}

CString& CString::TrimLeft()
{
    return TrimLeft(" \t\r\n\v\f");
}

CString& CString::TrimRight()
{
    return TrimRight(" \t\r\n\v\f");
}

CString& CString::Trim(const char* characters)
{
    return TrimRight(characters).TrimLeft(characters);
}

CString& CString::TrimLeft(const char* characters)
{
    const auto first = m_text.find_first_not_of(characters != nullptr ? characters : "");
    // npos means that no byte lies outside the set, so the whole string goes. An empty or null set
    // matches nothing and leaves the string alone.
    m_text.erase(0, first == std::string::npos ? m_text.size() : first);
    return *this;
}

CString& CString::TrimRight(const char* characters)
{
    const auto last = m_text.find_last_not_of(characters != nullptr ? characters : "");
    m_text.erase(last == std::string::npos ? 0 : last + 1);
    return *this;
}

int CString::Replace(const char* from, const char* to)
{
    // An empty pattern matches everywhere without moving on, so the loop below would not end.
    if (from == nullptr || *from == '\0')
        return 0;
    const std::string_view pattern(from);
    const std::string_view replacement(to != nullptr ? to : "");
    // Built apart from m_text, which stays intact until the end, so from and to may point into
    // this very string.
    std::string result;
    int count = 0;
    std::size_t at = 0;
    for (;;) {
        const auto next = m_text.find(pattern, at);
        if (next == std::string::npos)
            break;
        result.append(m_text, at, next - at);
        result.append(replacement);
        // The search goes on behind the match, so inserted text is not searched again: replacing
        // "aa" by "a" in "aaaa" gives "aa" and a count of 2.
        at = next + pattern.size();
        ++count;
    }
    result.append(m_text, at);
    m_text = std::move(result);
    return count;
}

int CString::Replace(char from, char to)
{
    int count = 0;
    for (char& c : m_text) {
        if (c == from) {
            c = to;
            ++count;
        }
    }
    return count;
}

int CString::Remove(char c)
{
    const auto before = m_text.size();
    std::erase(m_text, c);
    return static_cast<int>(before - m_text.size());
}

void CString::FormatV(const char* format, va_list arguments)
{
    va_list copy;
    // The first vsnprintf measures and uses up its argument list, so it gets a copy and the
    // original is kept for the second pass.
    va_copy(copy, arguments);
    const int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (length < 0) {
        m_text.clear();
        return;
    }
    // One byte more for the terminator vsnprintf writes, cut off again afterwards. The text is
    // built apart because an argument may point into m_text.
    std::string text(static_cast<std::size_t>(length) + 1, '\0');
    std::vsnprintf(text.data(), text.size(), format, arguments);
    text.resize(static_cast<std::size_t>(length));
    m_text = std::move(text);
}

void CString::Format(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    FormatV(format, arguments);
    va_end(arguments);
}

void CString::AppendFormat(const char* format, ...)
{
    // Formatted into a string of its own, so a failed format adds nothing and the existing text is
    // kept.
    CString tail;
    va_list arguments;
    va_start(arguments, format);
    tail.FormatV(format, arguments);
    va_end(arguments);
    m_text += tail.m_text;
}

CString operator+(const CString& a, const CString& b)
{
    return CString(a.m_text + b.m_text);
}

CString operator+(const CString& a, const char* b)
{
    CString result(a);
    result += b;
    return result;
}

CString operator+(const char* a, const CString& b)
{
    CString result(a);
    result += b;
    return result;
}

CString operator+(const CString& a, char b)
{
    CString result(a);
    result += b;
    return result;
}
