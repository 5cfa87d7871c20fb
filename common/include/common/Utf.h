#pragma once

// The one conversion between UTF-8 and UTF-16 that every layer shares. Layers differ only in
// what they make of a byte that starts no sequence they accept, so decoding hands that choice
// back to the caller.
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

namespace sorvan::utf {

enum class Rule
{
    // Any well-formed lead and continuation bytes up to U+10FFFF: overlong forms and
    // surrogates pass.
    Structural,
    // Only the shortest form of a scalar value (no surrogates, nothing above U+10FFFF).
    Strict,
};

// The code point at `i` and its length in bytes; length 0 where no accepted sequence starts.
std::pair<char32_t, std::size_t> DecodeAt(std::string_view text, std::size_t i, Rule rule);

void AppendUtf8(std::string& text, char32_t c);
// Above U+FFFF as a surrogate pair.
void AppendUtf16(std::u16string& text, char32_t c);

// Walks the code points of `text`; a byte that starts no accepted sequence is one code point,
// the one `stray` makes of it.
template <class Stray, class Visit>
void ForEachCodePoint(std::string_view text, Rule rule, Stray stray, Visit visit)
{
    for (std::size_t i = 0; i < text.size();) {
        const auto [c, length] = DecodeAt(text, i, rule);
        if (length == 0) {
            visit(static_cast<char32_t>(stray(static_cast<unsigned char>(text[i]))));
            ++i;
        } else {
            visit(c);
            i += length;
        }
    }
}

template <class Stray> std::u16string Utf16FromUtf8(std::string_view text, Rule rule, Stray stray)
{
    std::u16string out;
    out.reserve(text.size());
    ForEachCodePoint(text, rule, stray, [&](char32_t c) { AppendUtf16(out, c); });
    return out;
}

enum class Unpaired
{
    Replace, // by U+FFFD
    Keep,    // in its three-byte form, so that a name made of any 16-bit units comes back
};

std::string Utf8FromUtf16(std::u16string_view text, Unpaired unpaired = Unpaired::Replace);

} // namespace sorvan::utf
