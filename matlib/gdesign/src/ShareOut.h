#pragma once

// Independent pieces of a calculation run side by side on helper threads, their messages held
// back and given out, and their errors raised, in the order one thread would have met them.

#include "rindle/Rindle.h"

#include <numrt/Helpers.h>

#include <exception>
#include <functional>
#include <vector>

namespace gdesign {

// Processors this process may run on, at least 1.
int usableProcessors();

// What one piece of shared-out work left: its warnings and output held back, and its error.
struct Outcome
{
    numrt::HeldMessages held;
    std::exception_ptr error;
};

// Runs work(0) .. work(count - 1) on this thread and up to threads - 1 helper threads, each
// piece with the caller's warning state and its messages held in outcomes[i]. The caller still
// holds the numerical lock: the helpers work under it and have all ended on return.
void shareOut(int count, int threads, std::vector<Outcome>& outcomes,
              const std::function<void(int)>& work);

// Gives out the messages of one piece of work and raises its error as if it had run here.
void settle(rindle::Call& call, const Outcome& o, int line);

} // namespace gdesign
