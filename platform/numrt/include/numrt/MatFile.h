#pragma once

// MAT files (version 5) of named arrays, for diagnostic dumps, through libmatio.

#include "numrt/Array.h"

#include <string>
#include <utility>
#include <vector>

namespace numrt {

using NamedArray = std::pair<std::string, Array>;

// Saves the arrays under their names. A path without an extension gets ".mat". The file is
// written beside its final place and renamed over it, so an existing file is replaced whole or
// left as it was. Names must be valid variable names (a letter, then letters, digits and
// underscores, at most 63 characters).
void saveMatFile(const std::string& path, const std::vector<NamedArray>& variables);

// Every variable of a MAT file in file order. Integer and single classes come back as double.
std::vector<NamedArray> loadMatFile(const std::string& path);

} // namespace numrt
