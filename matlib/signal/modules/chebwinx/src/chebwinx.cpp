// w = chebwinx(n, r): the n-point Dolph-Chebyshev window with side lobes r dB below the main
// lobe, a column with its peak 1. The Chebyshev polynomial of order n - 1 is sampled at
// beta cos(pi k / n), beta = cosh(acosh(10^(r/20)) / (n - 1)), and transformed back (with a
// half-sample shift for even n); the half is mirrored, so the window is exactly symmetric.
// Scaled so that its largest sample is 1: at low attenuation and many points the end samples
// outgrow the centre one.

#include <numrt/Array.h>
#include <numrt/Call.h>
#include <numrt/Error.h>
#include <numrt/Ops.h>
#include <numrt/Signal.h>

#include <algorithm>
#include <cmath>
#include <complex>

namespace {

// The Chebyshev polynomial of the first kind, T_order(x), for any real x.
double chebyshev(int order, double x)
{
    if (std::abs(x) <= 1)
        return std::cos(order * std::acos(x));
    const double magnitude = std::cosh(order * std::acosh(std::abs(x)));
    return x < 0 && order % 2 == 1 ? -magnitude : magnitude;
}

void chebwinx(int nlhs, numrt::Array* plhs[], int nrhs, const numrt::Array* prhs[])
{
    if (nrhs != 2 || nlhs > 1 || !prhs[0] || !prhs[1])
        numrt::error("chebwinx takes the window length n and the attenuation r.");
    const numrt::Array& N = *prhs[0];
    const numrt::Array& R = *prhs[1];
    if (!(N.isNumeric() || N.isLogical()) || N.isComplex() || !N.isScalar() ||
        !(N.scalar() >= 1 && N.scalar() == std::round(N.scalar()) && N.scalar() <= 1e7))
        numrt::error("The window length must be a positive integer.");
    if (!(R.isNumeric() || R.isLogical()) || R.isComplex() || !R.isScalar() ||
        !std::isfinite(R.scalar()) || R.scalar() < 0)
        numrt::error("Attenuation must be specified as a positive number.");
    const int n = static_cast<int>(N.scalar());
    if (n == 1) {
        plhs[0] = numrt::newArray(numrt::Array(1.0));
        return;
    }

    const int order = n - 1;
    const double beta = std::cosh(std::acosh(std::pow(10.0, R.scalar() / 20)) / order);
    const bool odd = n % 2 == 1;
    numrt::Array p(numrt::ClassId::Double, {n, 1});
    double* pr = p.mutableRealData();
    double* pim = odd ? nullptr : p.mutableImagData();
    for (int k = 0; k < n; ++k) {
        const double value = chebyshev(order, beta * std::cos(numrt::pi * k / n));
        if (odd) {
            pr[k] = value;
        } else {
            const std::complex<double> shifted = value * std::polar(1.0, numrt::pi * k / n);
            pr[k] = shifted.real();
            pim[k] = shifted.imag();
        }
    }
    const numrt::Array W = numrt::real(numrt::fft(p));
    const double* wr = W.realData();

    numrt::Array w(numrt::ClassId::Double, {n, 1});
    double* out = w.mutableRealData();
    if (odd) {
        const int M = (n + 1) / 2;
        for (int k = 0; k < M; ++k) {
            out[M - 1 + k] = wr[k] / wr[0];
            out[M - 1 - k] = wr[k] / wr[0];
        }
    } else {
        const int M = n / 2 + 1;
        for (int k = 1; k < M; ++k) {
            out[M - 2 + k] = wr[k] / wr[1];
            out[M - 1 - k] = wr[k] / wr[1];
        }
    }
    double largest = 0;
    for (int k = 0; k < n; ++k)
        largest = std::max(largest, out[k]);
    for (int k = 0; k < n; ++k)
        out[k] /= largest;
    plhs[0] = numrt::newArray(std::move(w));
}

} // namespace

extern "C" __attribute__((visibility("default"))) void
mexFunction(int nlhs, numrt::Array* plhs[], int nrhs, const numrt::Array* prhs[])
{
    try {
        chebwinx(nlhs, plhs, nrhs, prhs);
    } catch (const numrt::Error& e) {
        throw numrt::Error(e.message());
    } catch (...) {
        throw numrt::Error("Exception in mex function chebwinx");
    }
}
