// y = dividenowarn(num, den): num ./ den with every warning off, so that a zero denominator
// gives Inf or NaN silently; the caller's warning state comes back afterwards, also on an error.

#include "rindle/Rindle.h"

#include <numrt/Numrt.h>

namespace {

using namespace numrt;

void dividenowarn(rindle::Call& call)
{
    call.line(1);
    const Array& num = call.input(1, "num");
    const Array& den = call.input(2, "den");
    call.line(2);
    const WarningsOff quiet;
    call.output(1) = rdivide(num, den);
}

} // namespace

RINDLE_BODY(dividenowarn, dividenowarn);
