// x = Kestrin(Rxx, Rxy[, N]): the symmetric Toeplitz system with first column Rxx and right-hand
// side Rxy, solved by the Levinson recursion. Nothing is loaded at run time and nothing exits:
// the vector loops are our own.

#include "LevinsonSolve.h"

#include <numrt/Array.h>
#include <numrt/Call.h>
#include <numrt/Error.h>

#include <cmath>

namespace {

void solveToeplitz(int nlhs, numrt::Array* plhs[], int nrhs, const numrt::Array* prhs[])
{
    if (nlhs != 1 || (nrhs != 2 && nrhs != 3) || !prhs[0] || !prhs[1])
        numrt::error("incorrect input/output arguments");
    const numrt::Array& Rxx = *prhs[0];
    const numrt::Array& Rxy = *prhs[1];
    if (Rxy.rows() != Rxx.rows())
        numrt::error("Rxx and Rxy should have the same number of rows");
    if (Rxy.cols() != Rxx.cols())
        numrt::error("Rxx and Rxy should have the same number of columns");
    if (Rxx.cols() > 1)
        numrt::error("Currently only works for a single column");
    if (!(Rxx.isNumeric() || Rxx.isLogical()) || !(Rxy.isNumeric() || Rxy.isLogical()))
        numrt::error("Rxx and Rxy must be numeric");

    double order = Rxx.rows();
    if (nrhs == 3) {
        if (!prhs[2] || prhs[2]->isEmpty())
            numrt::error("incorrect input/output arguments");
        order = std::trunc(prhs[2]->value(1));
    }
    if (order > Rxx.rows())
        numrt::error("Size is too large");
    // Below the Parts' range: no system to solve (also an empty Rxx, or a NaN order).
    if (!(order >= 1))
        numrt::error("Size must be at least 1");

    const int n = static_cast<int>(order);
    numrt::Array x(numrt::ClassId::Double, {n, 1});
    kestrin::levinsonSolve(Rxx.realData(), Rxy.realData(), static_cast<std::size_t>(n),
                           x.mutableRealData());
    plhs[0] = numrt::newArray(std::move(x));
}

} // namespace

extern "C" __attribute__((visibility("default"))) void
mexFunction(int nlhs, numrt::Array* plhs[], int nrhs, const numrt::Array* prhs[])
{
    try {
        solveToeplitz(nlhs, plhs, nrhs, prhs);
    } catch (const numrt::Error& e) {
        throw numrt::Error(e.message());
    } catch (...) {
        throw numrt::Error("Exception in mex function Kestrin");
    }
}
