// y = upfirdn(x, h[, p[, q]]): upsample by p (p - 1 zeros after every sample), filter with the
// FIR h (full convolution), keep every q-th sample from the first; p and q default to 1 (also
// when empty). The result has ceil(((length(x) - 1) p + length(h)) / q) samples per signal. The
// signals are the columns of x (a row of two or more samples is one signal and gives a row); h
// is one filter or one per column (then x is one signal, or has as many columns). Real or
// complex. The polyphase sum touches only the products that are not zero.

#include <numrt/Array.h>
#include <numrt/Call.h>
#include <numrt/Error.h>

#include <cmath>
#include <string>

namespace {

bool isNumericMatrix(const numrt::Array& a)
{
    return (a.isNumeric() || a.isLogical()) && a.pages() == 1;
}

long long factor(const numrt::Array* a, const char* message)
{
    if (!a || a->isEmpty()) // omitted, or [] in its place
        return 1;
    if (!(a->isNumeric() || a->isLogical()) || a->isComplex() || !a->isScalar())
        numrt::error(message);
    const double v = a->scalar();
    if (!(v >= 1 && v == std::round(v) && v <= 1e9))
        numrt::error(message);
    return static_cast<long long>(v);
}

// The terms of output m: x(n) h(m q - n p) for n from last down to last - count + 1.
struct Terms
{
    long long last = 0, count = 0;
};

Terms termsOf(long long m, long long lx, long long lh, long long p, long long q)
{
    const long long t = m * q;
    long long last = t / p;
    if (last > lx - 1)
        last = lx - 1;
    // the first n with t - n p < lh
    const long long first = t - lh + 1 > 0 ? (t - lh + p) / p : 0;
    return {last, last >= first ? last - first + 1 : 0};
}

// One real signal: each output the same sum as one term at a time, from the last n down (an
// imaginary part of zero adds nothing), four outputs side by side so that their adds overlap.
void realSignal(const double* x, long long lx, const double* h, long long lh, long long p,
                long long q, double* y, long long ly)
{
    constexpr int kOutputs = 4;
    long long m = 0;
    Terms terms[kOutputs];
    for (; m + kOutputs <= ly; m += kOutputs) {
        long long common = -1;
        for (int j = 0; j < kOutputs; ++j) {
            terms[j] = termsOf(m + j, lx, lh, p, q);
            if (common < 0 || terms[j].count < common)
                common = terms[j].count;
        }
        double sum[kOutputs] = {};
        for (long long i = 0; i < common; ++i)
            for (int j = 0; j < kOutputs; ++j) {
                const long long n = terms[j].last - i;
                sum[j] += x[n] * h[(m + j) * q - n * p];
            }
        for (int j = 0; j < kOutputs; ++j) {
            for (long long i = common; i < terms[j].count; ++i) {
                const long long n = terms[j].last - i;
                sum[j] += x[n] * h[(m + j) * q - n * p];
            }
            y[m + j] = sum[j];
        }
    }
    for (; m < ly; ++m) {
        const Terms t = termsOf(m, lx, lh, p, q);
        double sum = 0;
        for (long long i = 0; i < t.count; ++i) {
            const long long n = t.last - i;
            sum += x[n] * h[m * q - n * p];
        }
        y[m] = sum;
    }
}

void upfirdn(int nlhs, numrt::Array* plhs[], int nrhs, const numrt::Array* prhs[])
{
    if (nrhs < 2 || nrhs > 4)
        numrt::error("upfirdn takes 2 to 4 inputs: x, h, p and q.");
    if (nlhs > 1)
        numrt::error("upfirdn has one output.");
    if (!prhs[0] || !prhs[1])
        numrt::error("upfirdn needs the signal x and the filter h.");
    const numrt::Array& x = *prhs[0];
    const numrt::Array& h = *prhs[1];
    if (!isNumericMatrix(x) || x.isEmpty())
        numrt::error("X must be a non-empty numeric vector or matrix.");
    if (!isNumericMatrix(h) || h.isEmpty())
        numrt::error("H must be a non-empty numeric vector or matrix.");
    const long long p = factor(nrhs >= 3 ? prhs[2] : nullptr, "P must be a positive integer.");
    const long long q = factor(nrhs >= 4 ? prhs[3] : nullptr, "Q must be a positive integer.");

    const bool xRow = x.rows() == 1 && x.cols() > 1;
    const long long lx = xRow ? x.cols() : x.rows();
    const int nx = xRow ? 1 : x.cols();
    const bool hRow = h.rows() == 1 && h.cols() > 1;
    const long long lh = hRow ? h.cols() : h.rows();
    const int nh = hRow ? 1 : h.cols();
    if (nx > 1 && nh > 1 && nx != nh)
        numrt::error("X and H must have the same number of columns when both are matrices.");
    const int signals = nx > nh ? nx : nh;
    const long long ly = ((lx - 1) * p + lh + q - 1) / q;
    if (ly * signals > 500000000LL)
        numrt::error("The output of upfirdn is too large.");

    const bool complex = x.isComplex() || h.isComplex();
    const bool rowOut = xRow && nh == 1;
    numrt::Array y(numrt::ClassId::Double, rowOut ? numrt::Dims{1, static_cast<int>(ly)}
                                                  : numrt::Dims{static_cast<int>(ly), signals});
    double* yr = y.mutableRealData();
    double* yi = complex ? y.mutableImagData() : nullptr;
    const double* xr = x.realData();
    const double* xi = x.imagData();
    const double* hr = h.realData();
    const double* hi = h.imagData();

    if (!complex) {
        for (int s = 0; s < signals; ++s)
            realSignal(xr + (nx > 1 ? s : 0) * lx, lx, hr + (nh > 1 ? s : 0) * lh, lh, p, q,
                       yr + s * ly, ly);
        plhs[0] = numrt::newArray(std::move(y));
        return;
    }
    for (int s = 0; s < signals; ++s) {
        const long long xo = (nx > 1 ? s : 0) * lx;
        const long long ho = (nh > 1 ? s : 0) * lh;
        for (long long m = 0; m < ly; ++m) {
            const Terms terms = termsOf(m, lx, lh, p, q);
            double re = 0, im = 0;
            for (long long i = 0; i < terms.count; ++i) {
                const long long n = terms.last - i;
                const long long k = m * q - n * p;
                const double ar = xr[xo + n], ai = xi ? xi[xo + n] : 0;
                const double br = hr[ho + k], bi = hi ? hi[ho + k] : 0;
                re += ar * br - ai * bi;
                im += ar * bi + ai * br;
            }
            yr[s * ly + m] = re;
            if (yi)
                yi[s * ly + m] = im;
        }
    }
    plhs[0] = numrt::newArray(std::move(y));
}

} // namespace

extern "C" __attribute__((visibility("default"))) void
mexFunction(int nlhs, numrt::Array* plhs[], int nrhs, const numrt::Array* prhs[])
{
    try {
        upfirdn(nlhs, plhs, nrhs, prhs);
    } catch (const numrt::Error& e) {
        throw numrt::Error(e.message());
    } catch (...) {
        throw numrt::Error("Exception in mex function upfirdn");
    }
}
