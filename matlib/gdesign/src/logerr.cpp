// [Wnew, LOGERR] = logerr(DES, REF, Wold): the log-error re-weighting of the least-squares FIR
// design. Each point's weight is its squared log-magnitude error over its squared complex
// error, scaled to a largest weight of 1, so that the next design's weighted linear error
// follows the log error. Equal responses at a point give a NaN weight, returned as it is.

#include "rindle/Rindle.h"

#include <numrt/Numrt.h>

namespace {

using namespace numrt;

void logerr(rindle::Call& call)
{
    call.line(1);
    error(nargchk(3, 3, call.nargin()));
    Array DES = call.input(1, "DES");
    Array REF = call.input(2, "REF");
    const Array& Wold = call.input(3, "Wold");

    call.line(2);
    DES = reshape(DES, Array(DES.numel()), Array(1.0));
    REF = reshape(REF, Array(REF.numel()), Array(1.0));
    const int r = Wold.rows();

    call.line(3);
    const double eps = 2.220446049250313e-16;
    if (any(DES == 0.0))
        DES(DES == 0.0) = eps;
    if (any(REF == 0.0))
        REF(REF == 0.0) = eps;

    call.line(4);
    const Array LOGERR = power(log10(abs(DES)) - log10(abs(REF)), 2.0);

    call.line(5);
    const Array LINERR = power(abs(DES - REF), 2.0);

    call.line(6);
    const Array W = rdivide(LOGERR, LINERR);

    call.line(7);
    Array Wnew = W / max(W);

    call.line(8);
    if (r == 1)
        Wnew = Wnew.transpose();
    call.output(1) = Wnew;
    call.output(2) = LOGERR;
}

} // namespace

RINDLE_BODY(logerr, logerr);
