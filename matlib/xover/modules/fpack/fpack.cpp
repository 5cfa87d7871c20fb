// w = fpack(v): the device's 16-bit flash coefficient of each value, as a word 0..65535 in an
// array of v's shape. The value is rounded to single precision first, as the program does when
// it writes the image, so funpack(fpack(v)) is exactly what the device holds.

#include "flash16/Flash16.h"

#include <numrt/Array.h>
#include <numrt/Call.h>
#include <numrt/Error.h>

namespace {

void pack(int nlhs, numrt::Array* plhs[], int nrhs, const numrt::Array* prhs[])
{
    if (nrhs != 1 || nlhs > 1 || !prhs[0])
        numrt::error("fpack: one input and at most one output");
    const numrt::Array& v = *prhs[0];
    if (!v.isNumeric() || v.isComplex())
        numrt::error("fpack: the values must be real numbers");
    numrt::Array w(numrt::ClassId::Double, {v.rows(), v.cols()});
    const int n = v.numel();
    if (n > 0) {
        const double* in = v.realData();
        double* out = w.mutableRealData();
        for (int k = 0; k < n; ++k)
            out[k] = FloatToFlash16(static_cast<float>(in[k]));
    }
    plhs[0] = numrt::newArray(std::move(w));
}

} // namespace

extern "C" __attribute__((visibility("default"))) void
mexFunction(int nlhs, numrt::Array* plhs[], int nrhs, const numrt::Array* prhs[])
{
    try {
        pack(nlhs, plhs, nrhs, prhs);
    } catch (const numrt::Error& e) {
        throw numrt::Error(e.message());
    } catch (...) {
        throw numrt::Error("Exception in mex function fpack");
    }
}
