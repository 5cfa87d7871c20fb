#pragma once

#include <string>
#include <vector>

// The non-empty names of `text` between the characters for which `isSeparator` holds.
template <class IsSeparator>
std::vector<std::string> SplitIntoNames(const std::string& text, IsSeparator isSeparator)
{
    std::vector<std::string> names;
    std::string name;
    for (char c : text) {
        if (isSeparator(c)) {
            if (!name.empty())
                names.push_back(name);
            name.clear();
        } else {
            name += c;
        }
    }
    if (!name.empty())
        names.push_back(name);
    return names;
}
