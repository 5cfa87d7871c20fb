#pragma once

// The design's side of work shared out on helper threads (numrt::shareOut): each piece's
// messages given out, and its error raised at its line of the call, in the order one thread
// would have met them.

#include "rindle/Rindle.h"

#include <numrt/Helpers.h>

namespace gdesign {

// Gives out the messages of one piece of work and raises its error as if it had run here.
void settle(rindle::Call& call, const numrt::Outcome& o, int line);

} // namespace gdesign
