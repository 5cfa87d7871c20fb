#pragma once

#include "rindle/Frame.h"

namespace rindle {

// The frame's access to a call's private state.
struct CallAccess
{
    static Call make(numrt::Frame& frame, std::string_view name,
                     std::vector<const numrt::Array*> inputs, int nargout, int declaredOutputs);
    // The outputs in order, reporting those asked for that the body never assigned.
    static std::vector<numrt::Array> finish(Call& call, bool reportUnassigned);
};

namespace detail {
// The start and stop routines of every module, in table order (stop in reverse).
void startModules();
void stopModules();
} // namespace detail

} // namespace rindle
