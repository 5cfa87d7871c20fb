#pragma once

// The numerical library Rindle: start it once, call the entry points of its functions, stop it
// at exit. Calls must not overlap (the program serialises them with its numerical-library lock);
// the cancel channel is the exception (Mavric's own MavricDirectSet).

#include "rindle/Entries.h"

#include <string_view>

extern "C" {
void RindleInitialize();
void RindleTerminate();
}

namespace rindle {

bool isStarted();

// The library's global variables, OPT_GLOBAL and verbose: empty from the start until a function
// assigns them, kept between calls until the stop. Other names are an error.
numrt::Array& globalVariable(std::string_view name);

} // namespace rindle
