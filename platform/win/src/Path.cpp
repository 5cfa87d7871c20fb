/*
 * Works on path text written with Windows or Unix separators, without asking the file system.
 * Split takes a path apart into a root and names, Fold resolves "." and "..", and Join puts the
 * pieces together again. Canonical and relative paths go through these steps, while the functions
 * for file names, extensions and appending search the string directly. An empty root means a
 * relative path throughout.
 */
#include "win/Path.h"

#include "SplitIntoNames.h"

#include <algorithm>
#include <cctype>
#include <vector>

namespace {

bool IsSeparator(char c)
{
    return c == '/' || c == '\\';
}

bool HasDrive(const std::string& path)
{
    return path.size() >= 2 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':';
}

// A path taken apart: its root ("/", "C:\", "\\server\share\" or empty when relative) and names.
struct Parts
{
    std::string root;
    bool windows = false; // compared without case
    std::vector<std::string> names;
};

// For example "c:\a/b" gives the root "C:\" and the names a and b, and "\\srv\share\x" gives the
// root "\\srv\share\" and the name x. A root carries its closing separator, because Join puts none
// after it.
Parts Split(const std::string& path)
{
    Parts parts;
    std::string rest = path;
    if (HasDrive(path)) {
        parts.windows = true;
        parts.root.assign(1, static_cast<char>(std::toupper(static_cast<unsigned char>(path[0]))));
        parts.root.append(":\\");
        // The separator after the drive stays in the rest, because it is what tells "C:\x" from
        // "C:x".
        rest = path.substr(2);
        if (rest.empty() || !IsSeparator(rest[0]))
            parts.root.clear(); // "C:x" is relative to the drive's current folder
    } else if (path.size() >= 2 && path[0] == '\\' && path[1] == '\\') {
        parts.windows = true;
        const auto names = SplitIntoNames(path.substr(2), IsSeparator);
        if (names.size() >= 2) {
            parts.root.assign("\\\\").append(names[0]).append("\\").append(names[1]).append("\\");
            parts.names.assign(names.begin() + 2, names.end());
        }
        return parts;
    } else if (!path.empty() && IsSeparator(path[0])) {
        parts.root = "/";
    }
    parts.names = SplitIntoNames(rest, IsSeparator);
    return parts;
}

bool SameName(const std::string& a, const std::string& b, bool ignoreCase)
{
    if (!ignoreCase)
        return a == b;
    // The sizes are compared first because std::equal reads as many characters from b as a has.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// Works like a stack of names: ".." takes the last one off. A relative path keeps the ".." it
// cannot resolve, so a/../../b becomes ../b; under a root the same names would climb above it and
// give no result.
std::optional<std::vector<std::string>> Fold(const std::vector<std::string>& names, bool relative)
{
    std::vector<std::string> folded;
    for (const auto& name : names) {
        if (name == ".")
            continue;
        if (name == "..") {
            if (!folded.empty() && folded.back() != "..")
                folded.pop_back();
            else if (relative)
                folded.push_back(name);
            else
                return std::nullopt;
        } else {
            folded.push_back(name);
        }
    }
    return folded;
}

std::string Join(const std::string& root, const std::vector<std::string>& names, char separator)
{
    std::string path = root;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i > 0)
            path += separator;
        path += names[i];
    }
    return path;
}

std::string WithSlashes(std::string path)
{
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

} // namespace

// With the file C:\a\b\f.txt as from and C:\a\c\g.txt as to, the file name goes first and leaves
// a, b. One name is common and one climb remains, so the result is "..\c\g.txt". Missing or
// different roots give no result.
std::optional<std::string> PathRelativePathTo(const std::string& from, bool fromIsFolder,
                                              const std::string& to, bool toIsFolder)
{
    (void)toIsFolder; // a folder or a file `to` is named the same way
    Parts source = Split(from);
    const Parts target = Split(to);
    if (source.root.empty() || target.root.empty())
        return std::nullopt;
    const bool ignoreCase = source.windows || target.windows;
    if (!SameName(source.root, target.root, ignoreCase))
        return std::nullopt;
    auto sourceNames = Fold(source.names, false);
    auto targetNames = Fold(target.names, false);
    if (!sourceNames || !targetNames)
        return std::nullopt;
    if (!fromIsFolder && !sourceNames->empty())
        sourceNames->pop_back();

    std::size_t common = 0;
    while (common < sourceNames->size() && common < targetNames->size() &&
           SameName((*sourceNames)[common], (*targetNames)[common], ignoreCase))
        ++common;

    std::vector<std::string> names;
    // With nothing to climb the result starts with ".", as in ".\g.txt".
    const std::size_t climbs = sourceNames->size() - common;
    if (climbs == 0)
        names.push_back(".");
    for (std::size_t i = 0; i < climbs; ++i)
        names.push_back("..");
    names.insert(names.end(), targetNames->begin() + static_cast<std::ptrdiff_t>(common),
                 targetNames->end());
    return Join("", names, '\\');
}

std::optional<std::string> PathCanonicalize(const std::string& path)
{
    const Parts parts = Split(path);
    const bool relative = parts.root.empty();
    const auto names = Fold(parts.names, relative);
    if (!names)
        return std::nullopt;
    // Split gave "C:x\..\y" no root, so its drive is put back here and the result is "C:y".
    std::string root = parts.root;
    if (relative && HasDrive(path))
        root = path.substr(0, 2);
    std::string result = WithSlashes(Join(root, *names, '/'));
    if (result.empty())
        result = relative ? "." : WithSlashes(parts.root);
    return result;
}

// A rooted path ignores the folder and keeps its "." and ".." names. A relative one is folded
// together with the folder and gives no result when it climbs above the folder's root.
std::optional<std::string> PathResolve(const std::string& folder, const std::string& stored)
{
    if (!PathIsRelative(stored))
        return WithSlashes(stored);
    return PathCanonicalize(folder + "/" + stored);
}

bool PathIsRelative(const std::string& path)
{
    return Split(path).root.empty();
}

// The root keeps its separator: "/a" gives "/" and "C:\a" gives "C:\", while "/a/b" gives "/a".
// Without a separator the result is empty.
std::string PathRemoveFileName(const std::string& path)
{
    const auto last = path.find_last_of("/\\");
    if (last == std::string::npos)
        return {};
    if (last == 0)
        return path.substr(0, 1);
    if (last == 2 && HasDrive(path))
        return path.substr(0, 3);
    return path.substr(0, last);
}

std::string PathFindFileName(const std::string& path)
{
    const auto last = path.find_last_of("/\\");
    return last == std::string::npos ? path : path.substr(last + 1);
}

// The dot is part of the result. A dot in a folder name does not count, so "a.b/c" has no
// extension.
std::string PathFindExtension(const std::string& path)
{
    const std::string name = PathFindFileName(path);
    const auto dot = name.find_last_of('.');
    return dot == std::string::npos ? std::string() : name.substr(dot);
}

std::string PathAppend(const std::string& folder, const std::string& name)
{
    if (folder.empty())
        return name;
    if (IsSeparator(folder.back()))
        return folder + name;
    return folder + "/" + name;
}
