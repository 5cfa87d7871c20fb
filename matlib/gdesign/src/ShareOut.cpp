/*
 * Gives out a helper's held messages first, then rethrows its error.
 */
#include "ShareOut.h"

namespace gdesign {

void settle(rindle::Call& call, const numrt::Outcome& o, int line)
{
    o.held.giveOut();
    if (o.error) {
        call.line(line);
        std::rethrow_exception(o.error);
    }
}

} // namespace gdesign
