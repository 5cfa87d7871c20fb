// A plug-in for the tests: returns its inputs in order, then the number of outputs asked for.
// With the input "fail" it raises an error; with "count" it returns how often it has run, which
// shows that it stays loaded between calls.

#include "numrt/Numrt.h"

namespace {
int calls = 0;
}

extern "C" void mexFunction(int nlhs, numrt::Array* plhs[], int nrhs, const numrt::Array* prhs[])
{
    ++calls;
    if (nrhs > 0 && prhs[0]->isChar() && prhs[0]->toString() == "fail")
        numrt::error("testecho was asked to fail");
    if (nrhs > 0 && prhs[0]->isChar() && prhs[0]->toString() == "count") {
        plhs[0] = numrt::newArray(calls);
        return;
    }
    const int outputs = nlhs < 1 ? 1 : nlhs;
    for (int k = 0; k < outputs; ++k)
        plhs[k] = numrt::newArray(k < nrhs ? *prhs[k] : numrt::Array(nlhs));
}
