// [xf, ODelay] = makefull_int(x, XoverFilt, MaxODelay, SRATE): the full-range response of every
// speaker: its drivers (in crossover order) convolved with their crossover filters, after the
// filters were aligned in time (within MaxODelay samples) and polarity, and summed.

#include "rindle/Rindle.h"

#include <numrt/Numrt.h>

namespace {

using namespace numrt;

struct Constants
{
    rindle::Constant empty{"Input matrix is empty"};
    rindle::Constant badRate{"SRATE input is invalid"};
};
rindle::ModuleConstants<Constants> constants;

void makefull_int(rindle::Call& call)
{
    call.line(1);
    error(nargchk(4, 4, call.nargin()));
    const Array& x = call.input(1, "x");
    const Array& XoverFilt = call.input(2, "XoverFilt");
    const Array& MaxODelay = call.input(3, "MaxODelay");
    const Array& SRATE = call.input(4, "SRATE");

    call.line(2);
    if (x.isEmpty())
        error(*constants->empty);

    call.line(3);
    if (SRATE.isEmpty() || !isnumeric(SRATE) || SRATE.numel() != 1)
        error(*constants->badRate);

    call.line(4);
    const int WAY = XoverFilt.cols();

    call.line(5);
    const Array none;
    Array discarded, ODelay;
    const Array XovNew = mlfNPostprocess(3, &discarded, &ODelay, nullptr, nullptr, &x, &none, &none,
                                         &XoverFilt, &MaxODelay);
    const int SPEAKERS = x.cols() / WAY;

    call.line(6);
    const Array N(static_cast<double>(length(x) + length(XovNew) - 1));

    call.line(7);
    Array xf = zeros(N, Array(static_cast<double>(SPEAKERS)));
    for (int i = 1; i <= SPEAKERS; ++i) {
        const Array c = colon((i - 1) * WAY + 1, i * WAY);
        const Array responses = x(all, c), filters = XovNew(all, c);
        const Array padded = mlfZpad(&responses, &N);
        xf(all, i) = sum(mlfFftfilt(&filters, &padded, nullptr), 2);
    }

    call.line(8);
    call.output(1) = xf;
    call.output(2) = ODelay;
}

} // namespace

RINDLE_BODY(makefull_int, makefull_int, &constants);
