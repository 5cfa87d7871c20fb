// x = hilbert(xr, n): the analytic signal of each column (of a row, along the row): the n-point
// FFT of the real part of xr (n defaults to the column length; shorter columns are padded, longer
// ones cut), the negative frequencies removed and the positive ones doubled (DC, and Nyquist for
// even n, kept once), transformed back. The imaginary part of xr is ignored, as in the era.

#include "TransformArgs.h"

#include "rindle/Rindle.h"

namespace {

using namespace numrt;

void hilbert(rindle::Call& call)
{
    call.line(1);
    const Array& xr = call.input(1, "xr");
    rindle::xform::requireNumeric(xr, "X");
    if (xr.ndims() > 2)
        error("X must be a vector or a matrix.");
    const bool wasRow = xr.isRow() && xr.cols() > 1;
    const Array x = wasRow ? real(xr).transpose() : real(xr);

    call.line(2);
    const int n = call.given(2) && !call.input(2, "n").isEmpty()
                      ? rindle::xform::integerScalar(call.input(2, "n"), "N", 1)
                      : x.rows();
    if (x.isEmpty() || n == 0) {
        call.output(1) = zeros(n, x.cols());
        return;
    }

    call.line(3);
    Array X = fft(x, Array(n), 1);
    std::vector<double> h(static_cast<std::size_t>(n), 0.0);
    h[0] = 1.0;
    for (int k = 1; k < (n + 1) / 2; ++k)
        h[static_cast<std::size_t>(k)] = 2.0;
    if (n % 2 == 0)
        h[static_cast<std::size_t>(n / 2)] = 1.0;
    double* re = X.mutableRealData();
    double* im = X.mutableImagData();
    for (int j = 0; j < X.cols(); ++j)
        for (int k = 0; k < n; ++k) {
            re[static_cast<std::size_t>(j) * n + k] *= h[static_cast<std::size_t>(k)];
            im[static_cast<std::size_t>(j) * n + k] *= h[static_cast<std::size_t>(k)];
        }

    call.line(4);
    const Array y = ifft(X, Array(), 1);
    call.output(1) = wasRow ? y.transpose() : y;
}

} // namespace

RINDLE_BODY(hilbert, hilbert);
