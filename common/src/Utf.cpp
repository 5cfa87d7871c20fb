/*
 * Converts between UTF-8 and UTF-16 one code point at a time. DecodeAt reports bytes it refuses by
 * length 0 and leaves their meaning to the caller, while Utf8FromUtf16 pairs surrogates itself and
 * encodes through AppendUtf8.
 */
#include "common/Utf.h"

namespace sorvan::utf {

// `i` must lie inside `text`, as the first byte is read unchecked. The lead byte gives the length
// and the top bits, and each continuation byte adds six more: E2 82 AC goes 0x2, 0x82, 0x20AC.
std::pair<char32_t, std::size_t> DecodeAt(std::string_view text, std::size_t i, Rule rule)
{
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char first = byte(i);
    if (first < 0x80)
        return {first, 1};
    std::size_t length;
    char32_t c;
    char32_t minimum;
    if ((first & 0xE0) == 0xC0) {
        length = 2, c = first & 0x1F, minimum = 0x80;
    } else if ((first & 0xF0) == 0xE0) {
        length = 3, c = first & 0x0F, minimum = 0x800;
    } else if ((first & 0xF8) == 0xF0) {
        length = 4, c = first & 0x07, minimum = 0x10000;
    } else {
        return {0, 0};
    }
    if (i + length > text.size())
        return {0, 0};
    for (std::size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80)
            return {0, 0};
        c = (c << 6) | (byte(i + k) & 0x3F);
    }
    // `minimum` is the smallest value that needs this length, so C0 80 (value 0, below 0x80) is
    // overlong: Strict refuses it, Structural gives 0.
    if (c > 0x10FFFF || (rule == Rule::Strict && (c < minimum || (c >= 0xD800 && c <= 0xDFFF))))
        return {0, 0};
    return {c, length};
}

void AppendUtf8(std::string& text, char32_t c)
{
    if (c < 0x80) {
        text += static_cast<char>(c);
    } else if (c < 0x800) {
        text += static_cast<char>(0xC0 | (c >> 6));
        text += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        text += static_cast<char>(0xE0 | (c >> 12));
        text += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        text += static_cast<char>(0xF0 | (c >> 18));
        text += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        text += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (c & 0x3F));
    }
}

void AppendUtf16(std::u16string& text, char32_t c)
{
    if (c >= 0x10000) {
        // The remaining 20 bits split into two halves of ten: U+1F600 leaves 0xF600, which gives
        // D83D DE00.
        c -= 0x10000;
        text += static_cast<char16_t>(0xD800 + (c >> 10));
        text += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
    } else {
        text += static_cast<char16_t>(c);
    }
}

std::string Utf8FromUtf16(std::u16string_view text, Unpaired unpaired)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char32_t unit = text[i];
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            AppendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (text[i + 1] - 0xDC00));
            // The low half has been used up with the high one; without this step it would be met
            // again as an unpaired surrogate.
            ++i;
        } else if (unit >= 0xD800 && unit <= 0xDFFF && unpaired == Unpaired::Replace) {
            AppendUtf8(out, 0xFFFD);
        } else {
            AppendUtf8(out, unit);
        }
    }
    return out;
}

} // namespace sorvan::utf
