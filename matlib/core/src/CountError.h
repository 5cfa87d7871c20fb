#pragma once

#include <string>
#include <string_view>

namespace rindle::detail {

enum class CountKind { Outputs, Inputs };

// The text of the error an mlx entry raises when it is given more arguments than declared.
// name is "function" or "function/local"; line is 1 for a function and the declaration line of
// a local function.
std::string countErrorText(std::string_view name, int line, CountKind kind, int declared);

} // namespace rindle::detail
