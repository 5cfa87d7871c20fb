// C = mxcorr(A, B, L): every column of A correlated with every column of B through xcorr, lags
// 0 .. L-1; lags at or beyond the longer signal are exactly zero.

#include "rindle/Rindle.h"

#include <numrt/Numrt.h>

namespace {

using namespace numrt;

void mxcorr(rindle::Call& call)
{
    call.line(1);
    error(nargchk(1, 3, call.nargin()));
    Array A = call.input(1, "A");

    call.line(2);
    Array B, L;
    if (call.nargin() == 1) {
        B = A;
        L = Array(2 * length(A) - 1);
    } else if (call.nargin() == 2) {
        B = call.input(2, "B");
        if (B.rows() == 1 && B.cols() == 1 && B.pages() == 1) {
            L = B;
            B = A;
        } else {
            L = Array(length(A) + length(B) - 1);
        }
    } else {
        B = call.input(2, "B");
        L = call.input(3, "L");
    }

    call.line(3);
    if (A.rows() == 1)
        A = A.transpose();
    if (B.rows() == 1)
        B = B.transpose();

    call.line(4);
    const Array maxlag = L - 1;
    std::vector<Array> columns; // column (n - 1) * (columns of B) + m
    for (int n = 1; n <= A.cols(); ++n)
        for (int m = 1; m <= B.cols(); ++m) {
            const Array a = A(all, n), b = B(all, m);
            columns.push_back(mlfXcorr(nullptr, &a, &b, &maxlag, nullptr));
        }
    Array C = horzcat(columns);

    call.line(5);
    C = C(span(L.scalar(), 2 * L.scalar() - 1), all);

    call.line(6);
    const int maxROW = std::max(A.rows(), B.rows());
    if (L > maxROW)
        C(span(maxROW + 1, L.scalar()), all) = Array(0.0);
    call.output(1) = C;
}

} // namespace

RINDLE_BODY(mxcorr, mxcorr);
