#pragma once

#include <numrt/Array.h>

#include <string_view>

namespace rindle::detail {

// Executes the extension module of that name, loaded once from the library's own folder (never
// the working directory), through its mexFunction entry.
void executeModule(std::string_view name, int nlhs, numrt::Array plhs[], int nrhs,
                   const numrt::Array* const prhs[]);

} // namespace rindle::detail
