/*
 * Text helpers for matching names: trimming blanks at both ends, and equality and prefix tests
 * that ignore case.
 */
#include "DataModelLookups.h"

#include <cctype>

namespace {

char Lower(char c)
{
    // Without the unsigned char cast, a byte above 127 could reach std::tolower as a negative
    // value, which is undefined.
    return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

} // namespace

std::string TrimBlanks(const std::string& text)
{
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return {};
    const auto last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

bool SameIgnoringCase(const std::string& a, const std::string& b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [](char x, char y) { return Lower(x) == Lower(y); });
}

bool StartsWithIgnoringCase(const std::string& text, const std::string& prefix)
{
    return text.size() >= prefix.size() && SameIgnoringCase(text.substr(0, prefix.size()), prefix);
}
