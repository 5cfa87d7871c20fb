// [y, M] = remlin(x, R): the straight line fitted over samples R(1) ... R(2) removed from each
// response along its whole length, refitted until its rise is small; M is the mean level left
// in the range.

#include "rindle/Rindle.h"

#include <numrt/Numrt.h>


namespace {

using namespace numrt;

struct Constants
{
    rindle::Constant notConverging{"Failing to converge"};
};
rindle::ModuleConstants<Constants> constants;

constexpr double eps = 0.5; // the largest fitted rise left in place
constexpr int maxRefits = 10;

void remlin(rindle::Call& call)
{
    call.line(1);
    error(nargchk(1, 2, call.nargin()));

    call.line(2);
    Array x = call.input(1, "x");
    const bool inv = x.rows() == 1;
    if (inv)
        x = x.transpose();
    const int N = x.rows(), responses = x.cols();
    const Array R = call.given(2) ? call.input(2, "R") : row({1.0, double(N)});
    const Span range = span(R.value(1), R.value(2));

    call.line(3);
    const Array NN = R(2) - R(1) + 1.0;
    const Array A = horzcat(colon(1.0, NN).transpose() / double(N), ones(NN, 1.0));
    Array V = mldivide(A, x(range, all));

    call.line(4);
    Array y = x;
    for (int m = 1; m <= responses; ++m) {
        y(all, m) = x(all, m) + linspace(0.0, -V(1, m), N).transpose();
        int c = 1;
        while (isTrue(abs(V(1, m)) > eps)) {
            V(all, m) = mldivide(A, y(range, m));
            y(all, m) = y(all, m) + linspace(0.0, -V(1, m), N).transpose();
            ++c;
            if (c > maxRefits) {
                warning(constants->notConverging->toString());
                break;
            }
        }
    }

    call.line(6);
    // The mean is taken before a row is turned back, so a row and a column give the same M.
    call.output(2) = mean(y(range, all));

    call.line(5);
    call.output(1) = inv ? y.transpose() : y;
}

} // namespace

RINDLE_BODY(remlin, remlin, &constants);
