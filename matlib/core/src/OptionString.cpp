/*
 * Matches option strings against keywords and plans how the resulting flags are spread over a
 * caller's outputs. optionFlags brings both texts to one form, upper case with a semicolon at each
 * end, and a substring search then decides each flag. distributeFlags never sees the text and
 * works from the two counts alone.
 */
#include "OptionString.h"

#include <algorithm>

namespace rindle::detail {

namespace {

char16_t toUpper(char16_t c)
{
    return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - u'a' + u'A') : c;
}

std::u16string normalised(std::u16string_view text, bool commasAreSeparators)
{
    std::u16string out;
    out.reserve(text.size() + 2);
    // The outer semicolons make the search match whole items: ";LIN;" is not found in ";LINEAR;".
    out += u';';
    for (char16_t c : text)
        out += commasAreSeparators && c == u',' ? u';' : toUpper(c);
    out += u';';
    return out;
}

// The run time's findstr: the longer text is searched for the shorter.
bool eitherContains(const std::u16string& a, const std::u16string& b)
{
    const auto& longer = a.size() >= b.size() ? a : b;
    const auto& shorter = a.size() >= b.size() ? b : a;
    return longer.find(shorter) != std::u16string::npos;
}

} // namespace

std::vector<bool> optionFlags(std::u16string_view argstr,
                              const std::vector<std::u16string>& keywords)
{
    const std::u16string options = normalised(argstr, true);
    std::vector<bool> flags;
    flags.reserve(keywords.size());
    for (const auto& keyword : keywords)
        flags.push_back(eitherContains(options, normalised(keyword, false)));
    return flags;
}

std::vector<FlagSlice> distributeFlags(std::size_t keywordCount, int nargout)
{
    if (nargout <= 0)
        return {FlagSlice{1, keywordCount, false}};
    const std::size_t outputs = static_cast<std::size_t>(nargout);
    const std::size_t nmax = std::min(keywordCount, outputs - 1);
    std::vector<FlagSlice> slices;
    slices.reserve(outputs);
    for (std::size_t k = 1; k <= nmax; ++k)
        slices.push_back(FlagSlice{k, 1, true});
    // Takes whatever the single flags left: 5 keywords and 3 outputs give flags 1 and 2, then the
    // row 3 to 5; with 2 keywords its count is 0.
    slices.push_back(FlagSlice{nmax + 1, keywordCount - nmax, false});
    while (slices.size() < outputs)
        slices.push_back(FlagSlice{});
    return slices;
}

} // namespace rindle::detail
