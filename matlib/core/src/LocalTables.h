#pragma once

#include "rindle/FunctionTable.h"

#include <numrt/Feval.h>

namespace rindle::detail {

// The run-time tables by which feval finds the library's functions and, inside a function, its
// local functions. Every function has a table of its own (often empty), so a function never
// sees the local functions of its caller.
const numrt::FunctionTable& functionRegistry();
const numrt::FunctionTable& localFunctionsOf(FunctionId owner);

} // namespace rindle::detail
