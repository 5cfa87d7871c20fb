// y = datawrap(x, nfft): the vector x wrapped modulo nfft: y(k) is the sum of x(k + j * nfft)
// over j, so y has nfft elements (x padded with zeros to a whole number of segments) and the
// orientation of x (an empty x gives nfft zeros).

#include "TransformArgs.h"

#include "rindle/Rindle.h"

namespace {

using namespace numrt;

void datawrap(rindle::Call& call)
{
    call.line(1);
    error(nargchk(2, 2, call.nargin()));
    const Array& x = call.input(1, "x");
    rindle::xform::requireNumeric(x, "X");
    if ((!x.isEmpty() && !x.isVector()) || x.ndims() > 2)
        error("X must be a vector.");
    call.line(2);
    const int nfft = rindle::xform::integerScalar(call.input(2, "nfft"), "NFFT", 1);

    call.line(3);
    rindle::xform::ComplexVector y(static_cast<std::size_t>(nfft), 0.0);
    for (int k = 0; k < x.numel(); ++k)
        y[static_cast<std::size_t>(k % nfft)] += x.complexValue(k + 1);
    Array result = rindle::xform::fromComplex(y, nfft, 1);
    if (x.isComplex() && !result.isComplex())
        result.mutableImagData();
    call.output(1) = x.isRow() ? result.transpose() : result;
}

} // namespace

RINDLE_BODY(datawrap, datawrap);
