// samples = firstreflect(h, x, y, SPEED_OF_SOUND, SRATE): the travel time in samples of the
// sound reflected once by a plane between a source and a receiver x apart along it and both y
// from it: the mirror-image path 2 sqrt((x/2)^2 + y^2). h is accepted and not used.

#include "rindle/Rindle.h"

#include <numrt/Numrt.h>

namespace {

using namespace numrt;

struct Constants
{
    rindle::Constant badSpeed{"invalid argument for SPEED_OF_SOUND"};
    rindle::Constant badRate{"invalid argument for SRATE"};
};
rindle::ModuleConstants<Constants> constants;

bool positiveNumber(const Array& v)
{
    return v.isNumeric() && !v.isComplex() && v.numel() == 1 && v.scalar() > 0;
}

void firstreflect(rindle::Call& call)
{
    call.line(1);
    error(nargchk(5, 5, call.nargin()));
    const Array& x = call.input(2, "x");
    const Array& y = call.input(3, "y");
    const Array& SPEED_OF_SOUND = call.input(4, "SPEED_OF_SOUND");
    if (!positiveNumber(SPEED_OF_SOUND))
        error(*constants->badSpeed);
    const Array& SRATE = call.input(5, "SRATE");
    if (!positiveNumber(SRATE))
        error(*constants->badRate);

    call.line(2);
    const Array d = 2.0 * sqrt(power(x / 2.0, 2.0) + power(y, 2.0));

    call.line(3);
    call.output(1) = round(d * SRATE / SPEED_OF_SOUND);
}

} // namespace

RINDLE_BODY(firstreflect, firstreflect, &constants);
