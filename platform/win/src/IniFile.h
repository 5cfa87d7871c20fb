#pragma once

// The settings file's text: the INI form Qt's settings class reads and writes (sections, escaped
// keys with "\" between groups, quoted and escaped values), read by us so that a damaged line
// costs that line alone. Keys are full paths, groups joined by "/"; keys at the top are in the
// section "General".
#include <cstddef>
#include <map>
#include <string>
#include <vector>

namespace win_detail {

class IniFile
{
public:
    // Every line that holds no setting is left out; `damaged` counts those that looked like one
    // and could not be read (an unclosed quote, no "=").
    static IniFile Parse(const std::string& text, int* damaged = nullptr);
    std::string Text() const;

    const std::string* Find(const std::string& key) const;
    void Set(const std::string& key, const std::string& value);
    // The key and everything below it as a group.
    void RemoveTree(const std::string& key);

    // The names of the values of a group ("" for the top), and of its subgroups, in order.
    std::vector<std::string> ChildKeys(const std::string& group) const;
    std::vector<std::string> ChildGroups(const std::string& group) const;

    bool Empty() const { return m_values.empty(); }

private:
    std::map<std::string, std::string> m_values;
    // Sections in the order the file had them; new sections follow by name.
    std::vector<std::string> m_sectionOrder;
};

} // namespace win_detail
