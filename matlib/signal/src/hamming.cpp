// w = hamming(n[, sflag]): the n-point Hamming window 0.54 - 0.46 cos(2 pi k / (n - 1)),
// k = 0 .. n - 1, as a column; "periodic" samples n of n + 1 points. The generalised cosine
// helper computes it; a bad sampling flag is raised here.

#include "rindle/Rindle.h"

#include <numrt/Numrt.h>

namespace {

struct Constants
{
    rindle::Constant name{"hamming"};
};
rindle::ModuleConstants<Constants> constants;

void hamming(rindle::Call& call)
{
    using namespace numrt;
    call.line(1);
    error(nargchk(1, 2, call.nargin()));
    call.line(2);
    const Array& n = call.input(1, "n");
    Array msg;
    Array w = call.nargin() >= 2
                  ? mlfGencoswin(&msg, &*constants->name, &n, &call.input(2, "sflag"), nullptr)
                  : mlfGencoswin(&msg, &*constants->name, &n, nullptr);
    call.line(3);
    if (!msg.isEmpty())
        error(msg.toString());
    call.output(1) = w;
}

} // namespace

RINDLE_BODY(hamming, hamming, &constants);
