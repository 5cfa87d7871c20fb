#pragma once

// Path helpers for paths that may come from Windows files ("C:\Data\x.pqd", "..\x.pqd") as well
// as Linux ones: both "\" and "/" separate names.
#include <optional>
#include <string>

// The path of `to` relative to `from`, by the shell's rule: ".\" then the rest when `to` lies at
// or below from's folder, else one "..\" per folder to climb; names joined with "\", as stored
// in files. A file `from` counts from its folder. Nothing when the two have no common root
// (another drive, another server, or a relative input). Drive-letter paths compare without
// case, as Windows does; Linux paths compare exactly.
std::optional<std::string> PathRelativePathTo(const std::string& from, bool fromIsFolder,
                                              const std::string& to, bool toIsFolder);

// A stored path made usable here: a relative one (".\x", "..\x", "x\y") is resolved against
// `folder`; "." and ".." are folded; separators become "/". An absolute path is only given
// "/" separators. Nothing when ".." climbs above the root.
std::optional<std::string> PathResolve(const std::string& folder, const std::string& stored);

// Folds "." and ".." and repeated separators, with "/" between names.
std::optional<std::string> PathCanonicalize(const std::string& path);

bool PathIsRelative(const std::string& path);
// The folder part (without the last name), the last name, and its extension with the dot.
std::string PathRemoveFileName(const std::string& path);
std::string PathFindFileName(const std::string& path);
std::string PathFindExtension(const std::string& path);
// `folder` and `name` with one "/" between them.
std::string PathAppend(const std::string& folder, const std::string& name);
