// g = czt(x, m, w, a): the chirp z-transform of each column (of a row, along the row): the m
// values X(a * w^-k), k = 0 .. m - 1, of the z-transform of the column, by Bluestein's chirp
// convolution on FFTs of 2^nextpow2(length + m - 1) points, as the toolbox computes it (the chirp
// w^(k^2 / 2) with the principal power). Defaults: m = the column length, w = exp(-2*pi*i/m),
// a = 1 (then g is the m-point DFT).

#include "TransformArgs.h"

#include "rindle/Rindle.h"

#include <algorithm>

namespace {

using namespace numrt;
using rindle::xform::Complex;
using rindle::xform::ComplexVector;

void czt(rindle::Call& call)
{
    call.line(1);
    const Array& xIn = call.input(1, "x");
    rindle::xform::requireNumeric(xIn, "X");
    if (xIn.isEmpty() || xIn.ndims() > 2)
        error("X must be a non-empty vector or matrix.");
    const bool wasRow = xIn.rows() == 1;
    const Array x = wasRow ? xIn.transpose() : xIn;
    const int rows = x.rows(), columns = x.cols();

    call.line(2);
    for (int k = 2; k <= 4; ++k)
        if (call.given(k) && call.input(k, "m").numel() != 1)
            error("Inputs M, W and A must be scalars.");
    const int m = call.given(2) ? rindle::xform::integerScalar(call.input(2, "m"), "M", 1) : rows;
    const Complex w = call.given(3) ? rindle::xform::complexScalar(call.input(3, "w"), "W")
                                    : std::polar(1.0, -2.0 * M_PI / m);
    const Complex a =
        call.given(4) ? rindle::xform::complexScalar(call.input(4, "a"), "A") : Complex(1.0);
    if (w == 0.0 || a == 0.0 || !std::isfinite(std::abs(w)) || !std::isfinite(std::abs(a)))
        error("W and A must be finite and non-zero.");

    if (rows + static_cast<double>(m) - 1 > (1 << 26))
        error("The transform is too long.");

    call.line(3);
    const int nfft = 1 << static_cast<int>(std::ceil(std::log2(rows + m - 1.0) - 1e-12));
    // ww(i) = w^(kk^2 / 2) for kk = -rows + 1 .. max(m - 1, rows - 1).
    const int first = -rows + 1, last = std::max(m - 1, rows - 1);
    ComplexVector ww;
    for (int kk = first; kk <= last; ++kk)
        ww.push_back(std::pow(w, 0.5 * static_cast<double>(kk) * kk));
    auto chirp = [&](int kk) { return ww[static_cast<std::size_t>(kk - first)]; };

    ComplexVector y(static_cast<std::size_t>(nfft) * columns, 0.0);
    for (int j = 0; j < columns; ++j)
        for (int k = 0; k < rows; ++k)
            y[static_cast<std::size_t>(j) * nfft + k] =
                x.complexValue(j * rows + k + 1) * std::pow(a, -static_cast<double>(k)) * chirp(k);
    ComplexVector v(static_cast<std::size_t>(nfft), 0.0);
    for (int i = 0; i < m - 1 + rows; ++i)
        v[static_cast<std::size_t>(i)] = 1.0 / chirp(first + i);

    call.line(4);
    const Array fy = fft(rindle::xform::fromComplex(y, nfft, columns), Array(), 1);
    const Array fv = fft(rindle::xform::fromComplex(v, nfft, 1));
    ComplexVector product(y.size());
    for (int j = 0; j < columns; ++j)
        for (int k = 0; k < nfft; ++k)
            product[static_cast<std::size_t>(j) * nfft + k] =
                fy.complexValue(j * nfft + k + 1) * fv.complexValue(k + 1);
    const Array g = ifft(rindle::xform::fromComplex(product, nfft, columns), Array(), 1);

    call.line(5);
    ComplexVector out(static_cast<std::size_t>(m) * columns);
    for (int j = 0; j < columns; ++j)
        for (int k = 0; k < m; ++k)
            out[static_cast<std::size_t>(j) * m + k] =
                g.complexValue(j * nfft + rows + k) * chirp(k);
    const Array result = rindle::xform::fromComplex(out, m, columns);
    call.output(1) = wasRow ? result.transpose() : result;
}

} // namespace

RINDLE_BODY(czt, czt);
