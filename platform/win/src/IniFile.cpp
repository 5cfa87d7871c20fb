/*
 * Reads INI text into a sorted map from full key path to value, and writes that map back as text.
 * Parse takes one line at a time, strips comment and outer spaces, keeps the current section as a
 * prefix, and decodes names with UnescapedKey and values with UnescapedValue. Text goes the other
 * way with EscapedKey and EscapedValue, so a change to one side of a pair needs its match on the
 * other. The lookups rest on the map's order: keys below a group share a prefix and lie side by
 * side, so lower_bound finds the first and a loop takes the rest.
 */
#include "IniFile.h"

#include <QByteArray>
#include <QString>

#include <algorithm>
#include <set>
#include <string_view>

namespace win_detail {

namespace {

bool IsHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// The caller must have checked the character with IsHexDigit, as anything that is not a digit or a
// to f falls through to the upper-case formula.
int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return c - 'A' + 10;
}

// Key names: letters, digits, "_-." as they are, "/" as "\", the rest as %XX or %UXXXX.
std::string EscapedKey(const std::string& key)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    // Works on UTF-16 units, so a character beyond U+FFFF is written as two %U groups, which
    // UnescapedKey puts together again: U+1F600 gives "%UD83D%UDE00".
    for (const QChar qc : QString::fromStdString(key)) {
        const unsigned c = qc.unicode();
        if (c == '/') {
            out += '\\';
        } else if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                   c == '_' || c == '-' || c == '.') {
            out += static_cast<char>(c);
        } else if (c <= 0xFF) {
            // Two digits are enough up to 0xFF: a space (0x20) becomes "%20" and "=" becomes
            // "%3D", which leaves the first "=" of a line free to separate key from value.
            out += '%';
            out += digits[c >> 4];
            out += digits[c & 15];
        } else {
            out += "%U";
            for (int shift = 12; shift >= 0; shift -= 4)
                out += digits[(c >> shift) & 15];
        }
    }
    return out;
}

std::string UnescapedKey(std::string_view text)
{
    QString out;
    std::size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (c == '\\') {
            out += QChar('/');
            ++i;
            continue;
        }
        // A "%" that ends the name cannot start an escape and stays as text.
        if (c != '%' || i + 1 == text.size()) {
            out += QChar(static_cast<unsigned char>(c));
            ++i;
            continue;
        }
        // Only a capital U announces four digits; otherwise two are expected right after the "%".
        const bool wide = text[i + 1] == 'U';
        const std::size_t first = i + (wide ? 2 : 1);
        const std::size_t count = wide ? 4 : 2;
        bool ok = first + count <= text.size();
        unsigned value = 0;
        for (std::size_t k = 0; ok && k < count; ++k) {
            ok = IsHexDigit(text[first + k]);
            if (ok)
                value = value * 16 + static_cast<unsigned>(HexValue(text[first + k]));
        }
        // With too few or wrong digits just the "%" is taken as text, and reading goes on at the
        // next character, so "%G1" stays "%G1".
        if (!ok) {
            out += QChar('%');
            ++i;
            continue;
        }
        out += QChar(static_cast<char16_t>(value));
        i = first + count;
    }
    return out.toStdString();
}

// Values: C escapes for control characters, quotes and backslashes; quoted when they hold
// ";", "," or "=" or begin or end with a space. A value beginning with "@" gets another, as
// "@" starts the forms of other types.
std::string EscapedValue(const std::string& value)
{
    std::string body;
    bool needsQuotes = false;
    bool escapeNextIfDigit = false;
    const QString text = QString::fromStdString(value.starts_with('@') ? "@" + value : value);
    for (const QChar qc : text) {
        const unsigned c = qc.unicode();
        if (c == ';' || c == ',' || c == '=')
            needsQuotes = true;
        // The reader takes as many hex digits after "\x" as it finds, so a digit that follows a
        // numeric escape must be escaped too. The value 0x01 followed by "A" is written "\x1\x41",
        // since "\x1A" would read as one character. The flag stays set here to cover a whole run
        // of such digits.
        if (escapeNextIfDigit && c < 0x80 && IsHexDigit(static_cast<char>(c))) {
            body += "\\x" + QByteArray::number(c, 16).toStdString();
            continue;
        }
        escapeNextIfDigit = false;
        switch (c) {
        case 0:
            body += "\\0";
            escapeNextIfDigit = true;
            break;
        case '\a':
            body += "\\a";
            break;
        case '\b':
            body += "\\b";
            break;
        case '\f':
            body += "\\f";
            break;
        case '\n':
            body += "\\n";
            break;
        case '\r':
            body += "\\r";
            break;
        case '\t':
            body += "\\t";
            break;
        case '\v':
            body += "\\v";
            break;
        case '"':
        case '\\':
            body += '\\';
            body += static_cast<char>(c);
            break;
        default:
            if (c <= 0x1F) {
                body += "\\x" + QByteArray::number(c, 16).toStdString();
                escapeNextIfDigit = true;
            } else {
                body += QString(qc).toStdString();
            }
        }
    }
    // The quotes protect the spaces at the ends, which the reader strips from unquoted text, and
    // keep ";" and "," from being taken for a comment or a list.
    if (needsQuotes || (!body.empty() && (body.front() == ' ' || body.back() == ' ')))
        return '"' + body + '"';
    return body;
}

// The value's text after "=", without the line's end; false when a quote is not closed. A
// list ("a, b") reads as its text joined by ", ", as hand edits of one value give.
bool UnescapedValue(std::string_view text, std::string& value)
{
    QByteArray out;
    std::vector<QByteArray> items;
    bool quoted = false, inQuotes = false;
    // The length of output that came from escapes or lies before them. Trailing spaces are chopped
    // only down to this mark, so a space written as "\x20" survives while plain ones after it go.
    std::size_t chopLimit = 0;
    std::size_t i = 0;
    const auto skipSpaces = [&] {
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
            ++i;
    };
    const auto chopTrailingSpaces = [&] {
        while (out.size() > static_cast<qsizetype>(chopLimit) &&
               (out.back() == ' ' || out.back() == '\t'))
            out.chop(1);
    };
    const auto appendCode = [&](unsigned code) {
        out += QString(QChar(static_cast<char16_t>(code))).toUtf8();
    };
    skipSpaces();
    while (i < text.size()) {
        const char c = text[i];
        if (c == '\\') {
            if (++i >= text.size())
                break;
            const char e = text[i++];
            // The two strings are read in parallel, so they must keep the same order and length:
            // "n" is at position 3 in the first and the line feed at position 3 in the second. An
            // escape that matches no branch is dropped together with its character.
            static const std::string_view from = "abfnrtv\"?'\\", to = "\a\b\f\n\r\t\v\"?'\\";
            if (const auto k = from.find(e); k != std::string_view::npos) {
                out += to[k];
            } else if (e == 'x' && i < text.size() && IsHexDigit(text[i])) {
                unsigned code = 0;
                while (i < text.size() && IsHexDigit(text[i]))
                    code = (code << 4) + static_cast<unsigned>(HexValue(text[i++]));
                appendCode(code & 0xFFFF);
            } else if (e >= '0' && e <= '7') {
                // Octal digits are taken for as long as they last: "\101" gives 1, then 8, then
                // 65, the letter "A".
                unsigned code = static_cast<unsigned>(e - '0');
                while (i < text.size() && text[i] >= '0' && text[i] <= '7')
                    code = (code << 3) + static_cast<unsigned>(text[i++] - '0');
                appendCode(code & 0xFFFF);
            }
            chopLimit = static_cast<std::size_t>(out.size());
        } else if (c == '"') {
            ++i;
            quoted = true;
            inQuotes = !inQuotes;
            // Spaces between a closing quote and what follows do not belong to the value. They are
            // skipped here because a quoted item is not chopped later.
            if (!inQuotes)
                skipSpaces();
        } else if (c == ',' && !inQuotes) {
            if (!quoted)
                chopTrailingSpaces();
            items.push_back(out);
            out.clear();
            chopLimit = 0;
            quoted = false;
            ++i;
            skipSpaces();
        } else {
            // Starting one further on puts the current character into the run unseen, which is how
            // a comma inside quotes becomes plain text and why the loop always moves forward.
            std::size_t j = i + 1;
            while (j < text.size() && text[j] != '\\' && text[j] != '"' && text[j] != ',')
                ++j;
            out.append(text.data() + i, static_cast<qsizetype>(j - i));
            i = j;
        }
    }
    if (inQuotes)
        return false;
    if (!quoted)
        chopTrailingSpaces();
    items.push_back(out);
    QByteArray joined;
    for (std::size_t k = 0; k < items.size(); ++k) {
        if (k > 0)
            joined += ", ";
        joined += items[k];
    }
    std::string result = joined.toStdString();
    // Undoes the doubling from EscapedValue, so "@@x" gives "@x"; the marker for an invalid value
    // reads as an empty string.
    if (result.starts_with("@@"))
        result.erase(0, 1);
    else if (result == "@Invalid()")
        result.clear();
    value = std::move(result);
    return true;
}

// A physical line without its comment: a ";" outside quotes ends what is read.
std::string_view WithoutComment(std::string_view line)
{
    bool inQuotes = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        // The character after a backslash is passed over, so an escaped quote does not change the
        // state and an escaped ";" does not end the line.
        if (line[i] == '\\') {
            ++i;
        } else if (line[i] == '"') {
            inQuotes = !inQuotes;
        } else if (line[i] == ';' && !inQuotes) {
            return line.substr(0, i);
        }
    }
    return line;
}

std::string_view Trimmed(std::string_view text)
{
    const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\f' || c == '\v'; };
    while (!text.empty() && space(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && space(text.back()))
        text.remove_suffix(1);
    return text;
}

// The first group of a path: "a/b/c" gives "a", while a key without "/" gives the empty name that
// stands for the top.
std::string SectionOf(const std::string& key)
{
    const auto slash = key.find('/');
    return slash == std::string::npos ? std::string() : key.substr(0, slash);
}

// A key path as Qt's settings class keeps it: no "/" at either end, none doubled.
std::string NormalizedKey(const std::string& key)
{
    std::string out;
    for (const char c : key) {
        if (c == '/' && (out.empty() || out.back() == '/'))
            continue;
        out += c;
    }
    // The loop lets no two slashes stand together, so at most one can be left at the end.
    if (!out.empty() && out.back() == '/')
        out.pop_back();
    return out;
}

bool IsGeneral(std::string_view name)
{
    return QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()))
               .compare(QStringLiteral("general"), Qt::CaseInsensitive) == 0;
}

} // namespace

// A section header applies to all lines after it until the next one. When a key occurs twice the
// later value wins, and headers without values leave a trace only in the section order, which Text
// ignores for them.
IniFile IniFile::Parse(const std::string& text, int* damaged)
{
    IniFile file;
    int bad = 0;
    std::string section; // with its trailing "/" unless the top
    std::size_t start = 0;
    while (start < text.size()) {
        // Either character ends a line, so "\r\n" yields an additional empty line, which is
        // skipped below.
        std::size_t end = text.find_first_of("\r\n", start);
        if (end == std::string::npos)
            end = text.size();
        const std::string_view line =
            Trimmed(WithoutComment(std::string_view(text).substr(start, end - start)));
        start = end + 1;
        if (line.empty())
            continue;
        if (line.front() == '[') {
            // An unclosed header still names the section, as Qt reads it.
            const auto close = line.find(']');
            const std::string_view name = Trimmed(
                close == std::string_view::npos ? line.substr(1) : line.substr(1, close - 1));
            if (name.empty() || IsGeneral(name)) {
                section.clear();
            } else {
                // "%General" is a group of that name, apart from the top's "General".
                const bool group = name.front() == '%' && IsGeneral(name.substr(1));
                section = (group ? std::string(name.substr(1)) : UnescapedKey(name)) + '/';
            }
            // Only the first group counts for the order, because Text writes one header for each
            // first group and puts deeper groups into the key names.
            const std::string first = section.empty() ? "" : section.substr(0, section.find('/'));
            if (std::find(file.m_sectionOrder.begin(), file.m_sectionOrder.end(), first) ==
                file.m_sectionOrder.end())
                file.m_sectionOrder.push_back(first);
            continue;
        }
        const auto equals = line.find('=');
        std::string value;
        if (equals == std::string_view::npos || equals == 0 ||
            !UnescapedValue(line.substr(equals + 1), value)) {
            ++bad;
            continue;
        }
        const std::string key =
            NormalizedKey(section + UnescapedKey(Trimmed(line.substr(0, equals))));
        // A name made only of separators at the top has nothing left after normalizing.
        if (key.empty()) {
            ++bad;
            continue;
        }
        // The key itself can carry a group: "a\b=1" under the top belongs to section "a", which
        // may not have had a header yet.
        const std::string first = SectionOf(key);
        if (std::find(file.m_sectionOrder.begin(), file.m_sectionOrder.end(), first) ==
            file.m_sectionOrder.end())
            file.m_sectionOrder.push_back(first);
        file.m_values[key] = std::move(value);
    }
    if (damaged != nullptr)
        *damaged = bad;
    return file;
}

std::string IniFile::Text() const
{
    std::vector<std::string> order;
    std::set<std::string> present;
    for (const auto& [key, value] : m_values)
        present.insert(SectionOf(key));
    for (const std::string& name : m_sectionOrder) {
        // Erasing serves as the test: it succeeds once for each section that still has values, so
        // emptied sections vanish and what remains in the set is new.
        if (present.erase(name) != 0)
            order.push_back(name);
    }
    order.insert(order.end(), present.begin(), present.end()); // new ones, by name
    std::string text;
    for (const std::string& name : order) {
        if (!text.empty())
            text += '\n';
        // A group really called "General" would read back as the top, so it gets the "%" form that
        // Parse recognizes.
        if (name.empty())
            text += "[General]\n";
        else if (IsGeneral(name))
            text += "[%" + name + "]\n";
        else
            text += '[' + EscapedKey(name) + "]\n";
        const std::string prefix = name.empty() ? std::string() : name + '/';
        for (const auto& [key, value] : m_values) {
            if (SectionOf(key) != name)
                continue;
            // Deeper groups stay in the key: "a/b/c" goes under "[a]" as "b\c".
            text += EscapedKey(key.substr(prefix.size())) + '=' + EscapedValue(value) + '\n';
        }
    }
    return text;
}

// The key is compared as given, without normalizing. Null means absent, as opposed to a pointer to
// an empty value; the pointer stays valid until that key is removed or the object goes away.
const std::string* IniFile::Find(const std::string& key) const
{
    const auto it = m_values.find(key);
    return it == m_values.end() ? nullptr : &it->second;
}

void IniFile::Set(const std::string& key, const std::string& value)
{
    m_values[key] = value;
}

void IniFile::RemoveTree(const std::string& key)
{
    // The key is erased on its own because it need not be next to its group: "a-b" sorts between
    // "a" and "a/b". The "/" in the prefix also keeps "ab" from going with "a".
    m_values.erase(key);
    const std::string prefix = key + '/';
    auto it = m_values.lower_bound(prefix);
    while (it != m_values.end() && it->first.starts_with(prefix))
        it = m_values.erase(it);
}

std::vector<std::string> IniFile::ChildKeys(const std::string& group) const
{
    const std::string prefix = group.empty() ? std::string() : group + '/';
    std::vector<std::string> names;
    for (auto it = m_values.lower_bound(prefix);
         it != m_values.end() && it->first.starts_with(prefix); ++it) {
        const std::string rest = it->first.substr(prefix.size());
        // A further "/" means the value belongs to a subgroup, which ChildGroups reports.
        if (rest.find('/') == std::string::npos)
            names.push_back(rest);
    }
    return names;
}

std::vector<std::string> IniFile::ChildGroups(const std::string& group) const
{
    const std::string prefix = group.empty() ? std::string() : group + '/';
    std::vector<std::string> names;
    for (auto it = m_values.lower_bound(prefix);
         it != m_values.end() && it->first.starts_with(prefix); ++it) {
        const std::string rest = it->first.substr(prefix.size());
        const auto slash = rest.find('/');
        if (slash != std::string::npos && (names.empty() || names.back() != rest.substr(0, slash)))
            names.push_back(rest.substr(0, slash));
    }
    names.erase(std::unique(names.begin(), names.end()), names.end());
    // Key order is not name order: "a-b/x" comes before "a/x" because "-" sorts below "/", yet the
    // name "a" belongs before "a-b".
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return names;
}

} // namespace win_detail
