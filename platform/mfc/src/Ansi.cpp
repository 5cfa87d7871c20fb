/*
 * Converts text between UTF-8, Windows-1252 and UTF-16, one code point at a time. One table of 32
 * entries serves both directions of the Windows-1252 mapping, so what one direction decodes the
 * other encodes back. The shared UTF helpers do the walking and encoding.
 */
#include "mfc/Ansi.h"

#include "common/Utf.h"

#include <cstdint>

namespace {

// Windows-1252 bytes 0x80 to 0x9F; the others equal their code points.
constexpr char32_t kHigh[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// Also the fallback for bytes that are not valid UTF-8, so a stray 0x80 reads as kHigh[0], U+20AC.
char32_t AnsiCodePoint(unsigned char byte)
{
    return byte >= 0x80 && byte < 0xA0 ? kHigh[byte - 0x80] : byte;
}

// The inverse of AnsiCodePoint: U+201C sits at index 19, giving 0x93. U+0080 has no byte, since
// 0x80 already means U+20AC.
std::optional<unsigned char> AnsiByte(char32_t codePoint)
{
    if (codePoint < 0x80 || (codePoint >= 0xA0 && codePoint <= 0xFF))
        return static_cast<unsigned char>(codePoint);
    for (int i = 0; i < 32; ++i) {
        if (kHigh[i] == codePoint)
            return static_cast<unsigned char>(0x80 + i);
    }
    return std::nullopt;
}

using sorvan::utf::AppendUtf8;

// Walks the code points of `text`, an invalid byte taken as a Windows-1252 character.
template <typename Visit> void ForEachCodePoint(std::string_view text, Visit visit)
{
    sorvan::utf::ForEachCodePoint(text, sorvan::utf::Rule::Strict, AnsiCodePoint, visit);
}

} // namespace

std::string AnsiToUtf8(std::string_view ansi)
{
    std::string text;
    text.reserve(ansi.size());
    for (char c : ansi)
        AppendUtf8(text, AnsiCodePoint(static_cast<unsigned char>(c)));
    return text;
}

std::optional<std::string> Utf8ToAnsi(std::string_view utf8)
{
    std::string ansi;
    ansi.reserve(utf8.size());
    // The visitor cannot stop the walk, so a misfit is only noted here and the partial text
    // dropped afterwards.
    bool fits = true;
    ForEachCodePoint(utf8, [&](char32_t c) {
        if (const auto byte = AnsiByte(c))
            ansi += static_cast<char>(*byte);
        else
            fits = false;
    });
    if (!fits)
        return std::nullopt;
    return ansi;
}

std::string Utf16ToUtf8(std::u16string_view utf16)
{
    return sorvan::utf::Utf8FromUtf16(utf16);
}

std::u16string Utf8ToUtf16(std::string_view utf8)
{
    std::u16string units;
    units.reserve(utf8.size());
    ForEachCodePoint(utf8, [&](char32_t c) { sorvan::utf::AppendUtf16(units, c); });
    return units;
}
