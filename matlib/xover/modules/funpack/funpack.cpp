// v = funpack(w): the values of flash coefficient words made by fpack, same shape.

#include "flash16/Flash16.h"

#include <numrt/Array.h>
#include <numrt/Call.h>
#include <numrt/Error.h>

namespace {

// The result reaches plhs[0] only after every word has passed the check, so a bad element raises
// the error without leaving a partly filled output.
void unpack(int nlhs, numrt::Array* plhs[], int nrhs, const numrt::Array* prhs[])
{
    if (nrhs != 1 || nlhs > 1 || !prhs[0])
        numrt::error("funpack: one input and at most one output");
    const numrt::Array& w = *prhs[0];
    if (!w.isNumeric() || w.isComplex())
        numrt::error("funpack: the words must be real numbers");
    numrt::Array v(numrt::ClassId::Double, {w.rows(), w.cols()});
    const int n = w.numel();
    if (n > 0) {
        const double* in = w.realData();
        double* out = v.mutableRealData();
        // The range test is written as a negated conjunction so that NaN fails it too, and it runs
        // before the cast to int, which is undefined for values out of int's range. 12.5 passes
        // the range but differs from its truncation 12, so it is refused.
        for (int k = 0; k < n; ++k) {
            // Only whole 16-bit words are coefficients.
            if (!(in[k] >= 0 && in[k] <= 65535) || in[k] != static_cast<double>(static_cast<int>(in[k])))
                numrt::error("funpack: words must be integers from 0 to 65535");
            out[k] = Flash16ToFloat(static_cast<std::uint32_t>(in[k]));
        }
    }
    plhs[0] = numrt::newArray(std::move(v));
}

} // namespace

extern "C" __attribute__((visibility("default"))) void
mexFunction(int nlhs, numrt::Array* plhs[], int nrhs, const numrt::Array* prhs[])
{
    // Whatever is thrown leaves as numrt::Error: a known one is rebuilt from its message, anything
    // else gets a fixed text.
    try {
        unpack(nlhs, plhs, nrhs, prhs);
    } catch (const numrt::Error& e) {
        throw numrt::Error(e.message());
    } catch (...) {
        throw numrt::Error("Exception in mex function funpack");
    }
}
