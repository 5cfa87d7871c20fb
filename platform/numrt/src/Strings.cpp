/*
 * Implements text operations on Array values: case mapping, comparison, search and replace,
 * printf-style formatting, number-to-text conversion and display. Formatting runs in stages:
 * escapes are resolved, the format is cut into segments, and the segments are replayed against a
 * stream of argument elements until that stream runs dry. sprintfv and fprintfv share this path
 * and differ only in where the text goes. num2str builds on the same number formatter, and disp
 * passes numeric input through num2str before writing it. Text is handled as UTF-16 units when
 * searching and as UTF-8 while formatting.
 */
#include "numrt/Strings.h"

#include "ArrayData.h"
#include "numrt/Error.h"
#include "numrt/Ops.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

namespace numrt {

namespace {

// An empty array of any class counts as empty text, so callers can pass [] where a string is
// expected; other non-character input raises an error.
std::u16string units(const Array& a)
{
    if (!a.isChar() && !a.isEmpty())
        error("Input must be a string.");
    return a.isEmpty() ? std::u16string() : a.toU16String();
}

Array charRowOf(const std::u16string& s)
{
    return Array::fromUtf16(s);
}

// Recurses through nested cells and applies map to each character code. Anything that is neither
// cell nor character comes back unchanged, so mixed cells are accepted.
template <class Map> Array mapText(const Array& s, Map map)
{
    if (s.isCell()) {
        Array out = s;
        for (Array& item : out.mutableData().items)
            item = mapText(item, map);
        return out;
    }
    if (!s.isChar())
        return s;
    Array out = s;
    for (double& v : out.mutableData().re)
        v = map(v);
    return out;
}

// Shape counts as well as content: a 1x2 and a 2x1 text with the same characters differ.
// Non-character input gives false, not an error.
bool sameText(const Array& a, const Array& b)
{
    if (!a.isChar() || !b.isChar())
        return false;
    if (a.dims() != b.dims())
        return false;
    return a.data().re == b.data().re;
}

// ---- sprintf -----------------------------------------------------------------------------

struct Conversion
{
    std::string flags;
    bool widthStar = false, precisionStar = false;
    // -1 means not given, which differs from 0: a precision of 0 is passed on to the formatter, -1
    // is left out.
    int width = -1, precision = -1;
    char type = 0;
};

// One step of the format: the literal is written first, then the conversion, if there is one,
// takes its arguments.
struct FormatSegment
{
    std::string literal; // text before the conversion
    bool hasConversion = false;
    Conversion conv;
};

// Turns two-character escapes into control characters. An unknown escape keeps both its
// characters, and a lone backslash at the end is kept too.
std::string unescape(std::string_view s)
{
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '\\' || i + 1 == s.size()) {
            out.push_back(s[i]);
            continue;
        }
        const char c = s[++i];
        switch (c) {
        case 'n':
            out.push_back('\n');
            break;
        case 't':
            out.push_back('\t');
            break;
        case 'r':
            out.push_back('\r');
            break;
        case 'a':
            out.push_back('\a');
            break;
        case 'b':
            out.push_back('\b');
            break;
        case 'f':
            out.push_back('\f');
            break;
        case 'v':
            out.push_back('\v');
            break;
        case '\\':
            out.push_back('\\');
            break;
        default:
            out.push_back('\\');
            out.push_back(c);
        }
    }
    return out;
}

// Each conversion closes its segment and opens a fresh one, so the last segment never has a
// conversion and holds the trailing text. For example "%d, %s!" gives ("", d), (", ", s) and ("!",
// none).
std::vector<FormatSegment> parseFormat(const std::string& f)
{
    std::vector<FormatSegment> segments(1);
    for (std::size_t i = 0; i < f.size(); ++i) {
        if (f[i] != '%') {
            segments.back().literal.push_back(f[i]);
            continue;
        }
        if (i + 1 < f.size() && f[i + 1] == '%') {
            segments.back().literal.push_back('%');
            ++i;
            continue;
        }
        Conversion c;
        std::size_t j = i + 1;
        while (j < f.size() && std::string_view("-+ #0").find(f[j]) != std::string_view::npos)
            c.flags.push_back(f[j++]);
        if (j < f.size() && f[j] == '*') {
            c.widthStar = true;
            ++j;
        } else {
            int w = 0;
            bool any = false;
            while (j < f.size() && std::isdigit(static_cast<unsigned char>(f[j]))) {
                // The cap applies at every digit, so a long run of digits can't overflow int, and
                // a literal width stays at 1000 or below.
                w = std::min(w * 10 + (f[j++] - '0'), 1000);
                any = true;
            }
            if (any)
                c.width = w;
        }
        if (j < f.size() && f[j] == '.') {
            ++j;
            if (j < f.size() && f[j] == '*') {
                c.precisionStar = true;
                ++j;
            } else {
                // A dot with no digits after it leaves p at 0, so "%.f" means precision 0.
                int p = 0;
                while (j < f.size() && std::isdigit(static_cast<unsigned char>(f[j])))
                    p = std::min(p * 10 + (f[j++] - '0'), 1000);
                c.precision = p;
            }
        }
        // Length modifiers are skipped, not stored, because conversionFormat adds the one that
        // fits the value actually passed.
        while (j < f.size() && std::string_view("lhL").find(f[j]) != std::string_view::npos)
            ++j;
        if (j >= f.size() ||
            std::string_view("diuoxXfeEgGcs").find(f[j]) == std::string_view::npos) {
            // not a conversion: the text stands as written
            segments.back().literal.append(f, i, j - i + (j < f.size() ? 1 : 0));
            i = j < f.size() ? j : f.size();
            continue;
        }
        c.type = f[j];
        segments.back().hasConversion = true;
        segments.back().conv = c;
        segments.emplace_back();
        i = j;
    }
    return segments;
}

// The elements of the arguments as one stream; a character argument can also be taken whole
// by %s.
class ArgStream
{
public:
    explicit ArgStream(const std::vector<Array>& args) : args_(args) { skipEmpty(); }

    bool done() const { return arg_ >= args_.size(); }
    bool atCharArgument() const { return !done() && args_[arg_].isChar(); }

    // Must not be called once done() is true, since it indexes the current argument unchecked.
    double next()
    {
        const Array& a = args_[arg_];
        const double v = a.data().re[elem_++];
        skipEmpty();
        return v;
    }

    // Starts at the current element, not at the beginning of the argument: if %c has already taken
    // the "a" of "abc", a following %s gets "bc".
    std::u16string restOfText()
    {
        const Array& a = args_[arg_];
        std::u16string s;
        for (; elem_ < static_cast<std::size_t>(a.numel()); ++elem_)
            s.push_back(static_cast<char16_t>(a.data().re[elem_]));
        skipEmpty();
        return s;
    }

private:
    void skipEmpty()
    {
        // A loop, because several empty arguments may follow one another. Empty ones are passed
        // over before the class check below, so an empty argument of any class is harmless.
        while (arg_ < args_.size() && elem_ >= static_cast<std::size_t>(args_[arg_].numel())) {
            ++arg_;
            elem_ = 0;
        }
        if (arg_ < args_.size() && !args_[arg_].data().numericLike())
            error("Only numeric and character arguments can be formatted.");
    }

    const std::vector<Array>& args_;
    std::size_t arg_ = 0, elem_ = 0;
};

std::string toUtf8(const std::u16string& s)
{
    return Array::fromUtf16(s).toString();
}

// Rebuilds a printf specification from the parsed parts. Length and type must match the C type
// handed to formatWith: "ll" for long long and its unsigned form, an empty length for double.
std::string conversionFormat(const Conversion& c, int width, int precision, const char* length,
                             char type)
{
    std::string s = "%" + c.flags;
    if (width >= 0)
        s += std::to_string(width);
    if (precision >= 0) {
        s.push_back('.');
        s += std::to_string(precision);
    }
    s += length;
    s.push_back(type);
    return s;
}

// Tries a stack buffer first. snprintf returns the full length without the terminator, so when the
// text doesn't fit, the second call gets a buffer of exactly n + 1 bytes, and the terminator is
// then cut off.
template <class T> std::string formatWith(const std::string& fmt, T value)
{
    char buf[64];
    const int n = std::snprintf(buf, sizeof buf, fmt.c_str(), value);
    if (n < 0)
        return {};
    if (static_cast<std::size_t>(n) < sizeof buf)
        return std::string(buf, n);
    std::string big(static_cast<std::size_t>(n) + 1, '\0');
    std::snprintf(big.data(), big.size(), fmt.c_str(), value);
    big.resize(n);
    return big;
}

// Precision cuts the text before width pads it: width 5 and precision 2 turn "abc" into three
// blanks and "ab". The '-' flag moves the padding to the right.
std::string formatText(const Conversion& c, int width, int precision, const std::string& text)
{
    std::string t = text;
    if (precision >= 0 && static_cast<std::size_t>(precision) < t.size())
        t.resize(precision);
    if (width >= 0 && static_cast<std::size_t>(width) > t.size()) {
        const std::string pad(width - t.size(), ' ');
        t = c.flags.find('-') != std::string::npos ? t + pad : pad + t;
    }
    return t;
}

std::string formatNumber(const Conversion& c, int width, int precision, double v)
{
    // Handled before the switch because NaN and infinities can't be cast to an integer. Precision
    // is dropped here, as it would cut "Inf" short.
    if (!std::isfinite(v)) {
        const char* t = std::isnan(v) ? "NaN" : (v > 0 ? "Inf" : "-Inf");
        return formatText(c, width, -1, t);
    }
    switch (c.type) {
    case 'd':
    case 'i':
    case 'u':
    case 'x':
    case 'X':
    case 'o':
        // Integer conversions fall back to %e for values they can't show, so %d with 2.5 gives
        // 2.500000e+00. The bound lies just below 2^63, about 9.22e18, which keeps the casts below
        // in range.
        if (v != std::floor(v) || std::fabs(v) >= 9.2e18)
            return formatWith(conversionFormat(c, width, precision, "", 'e'), v);
        if (c.type == 'd' || c.type == 'i')
            return formatWith(conversionFormat(c, width, precision, "ll", 'd'),
                              static_cast<long long>(v));
        // The remaining types are unsigned, and casting a negative double to an unsigned type is
        // undefined, so negative values go to %e as well.
        if (v < 0)
            return formatWith(conversionFormat(c, width, precision, "", 'e'), v);
        return formatWith(conversionFormat(c, width, precision, "ll", c.type),
                          static_cast<unsigned long long>(v));
    default:
        return formatWith(conversionFormat(c, width, precision, "", c.type), v);
    }
}

// Replays the whole format while arguments remain, so "%d, " with [1 2] gives "1, 2, ". Output
// stops at the first conversion that finds no data, after its literal: "%d,%d;" with 1, 2, 3 gives
// "1,2;3,".
std::string format(const Array& formatArray, const std::vector<Array>& args)
{
    if (!formatArray.isChar() && !formatArray.isEmpty())
        error("The format must be a string.");
    // Escapes are resolved before the percent signs are parsed, so the parser sees real control
    // characters.
    const std::vector<FormatSegment> segments =
        parseFormat(unescape(formatArray.isEmpty() ? std::string() : formatArray.toString()));
    const bool anyConversion = std::any_of(segments.begin(), segments.end(),
                                           [](const FormatSegment& p) { return p.hasConversion; });
    ArgStream in(args);
    std::string out;
    for (;;) {
        bool consumed = false;
        for (const FormatSegment& p : segments) {
            out += p.literal;
            if (!p.hasConversion)
                continue;
            const Conversion& c = p.conv;
            if (in.done())
                return out;
            int width = c.width, precision = c.precision;
            // A star takes its value from the same stream as the data, width before precision. At
            // the lower limit of -1 the field is left out of the specification.
            if (c.widthStar)
                width = static_cast<int>(std::clamp(in.next(), -1.0, 1000.0));
            if (c.precisionStar && !in.done())
                precision = static_cast<int>(std::clamp(in.next(), -1.0, 1000.0));
            // The stars may have used up the last element, so the stream is checked again before
            // the value itself is read.
            if (in.done())
                return out;
            consumed = true;
            // %s takes the rest of a character argument in one go, while a numeric argument
            // supplies one element per conversion.
            if (c.type == 's' && in.atCharArgument()) {
                out += formatText(c, width, precision, toUtf8(in.restOfText()));
            } else if (c.type == 's' || c.type == 'c') {
                const double v = in.next();
                // A whole number from 0 to 65535 is taken as a character code, so 65 prints as
                // "A". Other values, such as 3.5, are printed in %e form with default precision;
                // NaN fails the first test and ends up there too.
                if (v == std::floor(v) && v >= 0 && v < 65536)
                    out += formatText(c, width, c.type == 'c' ? -1 : precision,
                                      toUtf8(std::u16string(1, static_cast<char16_t>(v))));
                else
                    out += formatNumber({c.flags, false, false, -1, -1, 'e'}, width, -1, v);
            } else {
                out += formatNumber(c, width, precision, in.next());
            }
        }
        // Without a conversion nothing would ever be consumed, so the format is written once
        // whatever the arguments are; otherwise this loop would not end.
        if (!anyConversion || !consumed || in.done())
            return out;
    }
}

std::string trim(const std::string& s)
{
    const auto b = s.find_first_not_of(' ');
    if (b == std::string::npos)
        return {};
    const auto e = s.find_last_not_of(' ');
    return s.substr(b, e - b + 1);
}

// Joins the elements without a separator; the gaps come from the field width. For integers, digits
// is that width; otherwise it is the number of significant digits, in a field 7 wider.
std::string numberText(const Array& x, int digits, bool integers)
{
    std::string rowText;
    const ArrayData& d = x.data();
    std::string text;
    for (int k = 0; k < d.numel(); ++k) {
        const double v = d.re[k];
        Conversion c;
        if (integers) {
            c.type = 'd';
            const int w = digits;
            text = formatNumber(c, w, -1, v);
        } else {
            c.type = 'g';
            text = formatNumber(c, digits + 7, digits, v);
        }
        if (d.complex()) {
            const double im = d.im[k];
            Conversion ci;
            ci.type = integers ? 'd' : 'g';
            // The forced sign joins the two parts, giving "3+4i" or "3-4i".
            ci.flags.push_back('+');
            text += formatNumber(ci, -1, integers ? -1 : digits, im);
            text.push_back('i');
        }
        rowText += text;
    }
    return rowText;
}

} // namespace

// Only the ASCII letters a to z change, by the fixed distance of 32 between the cases; accented
// letters stay as they are.
Array upper(const Array& s)
{
    return mapText(s, [](double v) { return (v >= 'a' && v <= 'z') ? v - 32 : v; });
}

Array lower(const Array& s)
{
    return mapText(s, [](double v) { return (v >= 'A' && v <= 'Z') ? v + 32 : v; });
}

// With a cell on either side the result is a logical array with one entry per cell element. A
// one-element cell or a plain string is compared with every element of the other side; two larger
// cells must agree in size.
Array strcmp(const Array& a, const Array& b)
{
    if (a.isCell() || b.isCell()) {
        const Array& c = a.isCell() ? a : b;
        const Array& other = a.isCell() ? b : a;
        if (other.isCell() && other.numel() != 1 && c.numel() != 1 && other.dims() != c.dims())
            error("Cell arrays must be the same size.");
        // The result takes its shape from the side that isn't expanded: a 1x1 cell against a 3x1
        // cell gives 3x1.
        const Array& shape = (c.numel() == 1 && other.isCell()) ? other : c;
        Array out(ClassId::Logical, shape.dims());
        double* r = out.mutableRealData();
        for (int k = 0; k < shape.numel(); ++k) {
            const Array& x = c.numel() == 1 ? c.content(1) : c.content(k + 1);
            const Array& y = other.isCell()
                                 ? (other.numel() == 1 ? other.content(1) : other.content(k + 1))
                                 : other;
            r[k] = sameText(x, y) ? 1.0 : 0.0;
        }
        return out;
    }
    return Array(sameText(a, b));
}

// Matches are taken left to right without overlap, and inserted text is not searched again:
// replacing "aa" in "aaa" by "b" gives "ba". Cells are handled element by element.
Array strrep(const Array& s, const Array& from, const Array& to)
{
    if (s.isCell()) {
        Array out = s;
        for (Array& item : out.mutableData().items)
            item = strrep(item, from, to);
        return out;
    }
    const std::u16string text = units(s), f = units(from), t = units(to);
    // An empty pattern is found at every position without moving pos forward, so the loop below
    // would never end.
    if (f.empty())
        return s;
    std::u16string out;
    std::size_t pos = 0;
    for (;;) {
        const std::size_t hit = text.find(f, pos);
        if (hit == std::u16string::npos)
            break;
        out.append(text, pos, hit - pos);
        out += t;
        pos = hit + f.size();
    }
    out.append(text, pos, std::u16string::npos);
    return charRowOf(out);
}

// Argument order doesn't matter: the shorter text is looked for in the longer one. The result is a
// row of 1-based positions, or an empty array.
Array findstr(const Array& a, const Array& b)
{
    std::u16string longer = units(a), shorter = units(b);
    if (longer.size() < shorter.size())
        std::swap(longer, shorter);
    std::vector<double> hits;
    if (!shorter.empty()) {
        // Moving on by one unit, not by the match length, also finds overlapping matches: "aa" in
        // "aaa" gives 1 and 2.
        for (std::size_t p = longer.find(shorter); p != std::u16string::npos;
             p = longer.find(shorter, p + 1))
            hits.push_back(static_cast<double>(p + 1));
    }
    if (hits.empty())
        return Array();
    Array out = zeros(1, static_cast<int>(hits.size()));
    std::copy(hits.begin(), hits.end(), out.mutableRealData());
    return out;
}

Array strmatch(const Array& str, const Array& strs)
{
    return strmatch(str, strs, Array());
}

// Returns a column of 1-based indices of the candidates that begin with str, or equal it under
// 'exact'. Candidates are the cell elements or the rows of a character matrix.
Array strmatch(const Array& str, const Array& strs, const Array& exact)
{
    const bool isExact = !exact.isEmpty();
    if (isExact && !(exact.isChar() && exact.toString() == "exact"))
        error("The third argument must be 'exact'.");
    const std::u16string s = units(str);
    std::vector<std::u16string> candidates;
    if (strs.isCell()) {
        for (int k = 1; k <= strs.numel(); ++k)
            candidates.push_back(units(strs.content(k)));
    } else {
        const std::u16string all = units(strs);
        const int r = strs.rows(), c = strs.isEmpty() ? 0 : strs.cols();
        for (int i = 0; i < r; ++i) {
            std::u16string line;
            for (int j = 0; j < c; ++j)
                line.push_back(all[i + static_cast<std::size_t>(r) * j]);
            candidates.push_back(line);
        }
    }
    std::vector<double> hits;
    for (std::size_t k = 0; k < candidates.size(); ++k) {
        std::u16string line = candidates[k];
        bool match;
        if (isExact) {
            // Rows of a character matrix are padded to a common length, so trailing blanks and
            // NULs are dropped before comparing for equality.
            while (!line.empty() && (line.back() == u' ' || line.back() == u'\0'))
                line.pop_back();
            match = line == s;
        } else {
            match = line.compare(0, s.size(), s) == 0 && line.size() >= s.size();
        }
        if (match)
            hits.push_back(static_cast<double>(k + 1));
    }
    if (hits.empty())
        return Array();
    Array out = zeros(static_cast<int>(hits.size()), 1);
    std::copy(hits.begin(), hits.end(), out.mutableRealData());
    return out;
}

// Picks one layout for all elements of a row: equal-width integers if every finite part is whole,
// otherwise %g with digits chosen from the largest magnitude.
Array num2str(const Array& x)
{
    if (x.isChar())
        return x;
    if (x.isEmpty())
        return Array("");
    const ArrayData& d = x.data();
    if (!d.numericLike())
        error("num2str needs a numeric input.");
    bool integers = true;
    double largest = 0.0;
    for (int k = 0; k < d.numel(); ++k) {
        for (double v : {d.re[k], d.complex() ? d.im[k] : 0.0}) {
            // NaN and infinities are left out, as they would otherwise decide the number of
            // digits.
            if (std::isfinite(v)) {
                integers &= v == std::floor(v);
                largest = std::max(largest, std::fabs(v));
            }
        }
    }
    if (x.rows() > 1 || x.pages() > 1) {
        // one text row per matrix row, right-aligned to a common width
        std::vector<std::string> lines;
        std::size_t widest = 0;
        // Pages are laid side by side, so a 2x3x2 array becomes 2x6 and still gives two text rows.
        const Array rowsOf = x.pages() > 1 ? reshape(x, x.rows(), x.cols() * x.pages()) : x;
        for (int i = 1; i <= rowsOf.rows(); ++i) {
            // Each row is a single-row, single-page array, so the recursion goes one level deep
            // and takes the branch below.
            lines.push_back(num2str(rowsOf(i, all)).toString());
            widest = std::max(widest, lines.back().size());
        }
        std::vector<Array> rows;
        for (const std::string& l : lines)
            rows.emplace_back(std::string(widest - l.size(), ' ') + l);
        return vertcat(rows);
    }
    std::string text;
    if (integers) {
        // log10 of 0 is minus infinity, hence the special case. For [10 200] the largest value has
        // 3 digits, the width is 5, and trimming the front leaves "10  200".
        const int digits =
            largest == 0.0 ? 1 : static_cast<int>(std::floor(std::log10(largest))) + 1;
        bool negative = false;
        for (double v : d.re)
            negative |= v < 0;
        text = numberText(x, digits + 2 + (negative ? 1 : 0), true);
    } else {
        const int magnitude = largest == 0.0 ? 0 : static_cast<int>(std::ceil(std::log10(largest)));
        // Gives 5 to 15 significant digits: 3.14159 has magnitude 1 and is shown with 5, as
        // "3.1416".
        const int digits = std::min(11, std::max(1, magnitude)) + 4;
        text = numberText(x, digits, false);
    }
    return Array(trim(text));
}

// A character second argument is a format applied to x. Otherwise it is the number of significant
// digits, held to 1 to 100, and the elements are joined by two blanks in a single row.
Array num2str(const Array& x, const Array& precisionOrFormat)
{
    if (precisionOrFormat.isChar())
        return sprintfv(precisionOrFormat, {x});
    const int n = std::clamp(precisionOrFormat.toInt(), 1, 100);
    std::string text;
    for (int k = 1; k <= x.numel(); ++k) {
        Conversion c;
        c.type = 'g';
        if (k > 1)
            text += "  ";
        text += formatNumber(c, -1, n, x.value(k));
    }
    return Array(text);
}

Array sprintfv(const Array& formatArray, const std::vector<Array>& args)
{
    return Array(format(formatArray, args));
}

void fprintfv(const Array& formatArray, const std::vector<Array>& args)
{
    writeOutput(format(formatArray, args));
}

// Empty input prints nothing, not even a newline. Cells and structs print only a placeholder, and
// numbers come back here once as text, through num2str.
void disp(const Array& x)
{
    if (x.isEmpty())
        return;
    if (x.isChar()) {
        const std::u16string all = x.toU16String();
        // Pages of a character array continue each line to the right, with the same
        // column-by-column indexing as in strmatch.
        const int r = x.rows(), c = x.cols() * x.pages();
        std::string text;
        for (int i = 0; i < r; ++i) {
            std::u16string line;
            for (int j = 0; j < c; ++j)
                line.push_back(all[i + static_cast<std::size_t>(r) * j]);
            text += toUtf8(line) + "\n";
        }
        writeOutput(text);
        return;
    }
    if (x.isCell() || x.isStruct()) {
        writeOutput(x.isCell() ? "{cell}\n" : "[struct]\n");
        return;
    }
    const Array text = num2str(x);
    disp(text);
}

} // namespace numrt
