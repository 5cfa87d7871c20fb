/*
 * Shortens text in steps, each taken only while the text is still over the limit: trim the ends,
 * drop spaces, cut the middle, cut the end. Lengths count UTF-16 units, not bytes.
 */
#include "shell/ShortenText.h"

#include "mfc/Ansi.h"

#include <algorithm>

namespace {

bool IsBlank(char16_t c)
{
    return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n';
}

} // namespace

std::string ShortenText(const std::string& utf8, int maximum)
{
    std::u16string text = Utf8ToUtf16(utf8);
    // The signed comparison makes a negative maximum too short for any text, even an empty one.
    const auto tooLong = [&] { return static_cast<long long>(text.size()) > maximum; };
    if (tooLong()) {
        const auto first = std::find_if_not(text.begin(), text.end(), IsBlank);
        const auto last = std::find_if_not(text.rbegin(), text.rend(), IsBlank).base();
        text = first < last ? std::u16string(first, last) : std::u16string();
    }
    if (tooLong())
        std::erase(text, u' ');
    if (tooLong() && maximum >= 6) {
        // A limit of 10 keeps 3 units on either side of the dots, 9 in all.
        const std::size_t keep = static_cast<std::size_t>((maximum - 3) / 2);
        text = text.substr(0, keep) + u"..." + text.substr(text.size() - keep);
    }
    if (tooLong())
        text = maximum >= 0 ? text.substr(0, static_cast<std::size_t>(maximum)) : std::u16string();
    return Utf16ToUtf8(text);
}
