// y = fftfilt(b, x, nfft): the columns of x filtered with the FIR filter b (or filter k of a
// matrix b) by overlap-add, as many samples out as in. Without nfft the FFT length minimises
// blocks x cost of one transform over the cost table of powers of two. Does not poll the cancel
// flag: one call is bounded by a few transforms of the signal's length.

#include "FftfiltLength.h"
#include "SignalBlocks.h"

#include "rindle/Rindle.h"

#include <numrt/Numrt.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

using namespace numrt;

struct Constants
{
    rindle::Constant filterColumns{"Filter matrix B must have same number of columns as X."};
    rindle::Constant filterTooLong{
        "The filter is too long for an automatic FFT length; give the FFT length."};
    rindle::Constant badLength{"The FFT length must be a positive number."};
    rindle::Constant fftLengths{power(Array(2.0), colon(1, 20))};
    rindle::Constant fftflops{row({18,      59,      138,     303,      660,      1441,    3150,
                                   6875,    14952,   32373,   69762,    149647,   319644,  680105,
                                   1441974, 3047619, 6422736, 13500637, 28311786, 59244791})};
};
rindle::ModuleConstants<Constants> constants;

bool hasImaginaryParts(const Array& v)
{
    if (!v.isComplex())
        return false;
    const double* im = v.imagData();
    return std::any_of(im, im + v.numel(), [](double part) { return part != 0; });
}

// Rows first..last of the real x as the real part and rows next..nextEnd (none when next is
// beyond x) as the imaginary part, the shorter padded with zeros.
Array pairedBlock(const Array& x, int first, int last, int next, int nextEnd)
{
    const int rows = last - first + 1, cols = x.cols(), xrows = x.rows();
    const int nextRows = next <= xrows ? nextEnd - next + 1 : 0;
    Array block = zeros(rows, cols);
    double* re = block.mutableRealData();
    double* im = nextRows > 0 ? block.mutableImagData() : nullptr;
    for (int j = 0; j < cols; ++j) {
        const double* column = x.realData() + static_cast<long>(j) * xrows;
        std::copy(column + first - 1, column + last, re + static_cast<long>(j) * rows);
        if (im)
            std::copy(column + next - 1, column + nextEnd, im + static_cast<long>(j) * rows);
    }
    return block;
}

void fftfilt(rindle::Call& call)
{
    call.line(1);
    disp(nargchk(2, 3, call.nargin()));
    Array b = call.input(1, "b");
    Array x = call.input(2, "x");

    call.line(2);
    const int m = x.rows();
    if (m == 1)
        x = x.transpose();

    call.line(3);
    const int nx = x.rows();

    call.line(4);
    if (std::min(b.rows(), b.cols()) > 1) {
        if (b.cols() != x.cols() && x.cols() > 1)
            error(*constants->filterColumns);
    } else if (!b.isColumn()) {
        b = reshape(b, Array(b.numel()), Array(1.0));
    }

    call.line(5);
    const int nb = b.rows();

    call.line(6);
    const bool nfftGiven = call.nargin() >= 3;
    const double requested = nfftGiven ? call.input(3, "nfft").scalar() : 0.0;
    if (nfftGiven && (!(requested > 0) || std::isinf(requested)))
        error(*constants->badLength);
    const auto [nfft, L] = rindle::detail::fftfiltBlocks(nb, nx, nfftGiven, requested);

    call.line(7);
    Array B = fft(b, nfft);
    if (b.numel() == 1)
        B = reshape(B, Array(B.numel()), Array(1.0));
    if (b.cols() == 1 && x.cols() > 1)
        B = repmat(B, 1, x.cols());
    if (x.cols() == 1 && b.cols() > 1)
        x = repmat(x, 1, b.cols());

    call.line(8);
    const bool realResult = !hasImaginaryParts(b) && !hasImaginaryParts(x);
    Array y = zeros(size(x));

    call.line(9);
    using rindle::detail::addRowBlock;
    using rindle::detail::rowBlock;
    if (realResult) {
        // Real blocks go two to a transform, one as the real and one as the imaginary part:
        // with b real, B is conjugate-symmetric and the two filtered blocks come back apart in
        // the real and imaginary parts. Transforming down the columns (dim 1) gives a
        // one-sample block that sample in every bin.
        for (double istart = 1; istart <= nx; istart += 2 * L) {
            const double iend = std::min(istart + L - 1, static_cast<double>(nx));
            const double next = istart + L;
            const double nextEnd = std::min(next + L - 1, static_cast<double>(nx));
            const Array X = fft(pairedBlock(x, istart, iend, next, nextEnd), nfft, 1);
            const Array Y = ifft(times(X, B), Array(), 1);
            const double yend = std::min(static_cast<double>(nx), istart + nfft - 1);
            addRowBlock(y, istart, real(Y), yend - istart + 1);
            if (next <= nx) {
                const double nextYend = std::min(static_cast<double>(nx), next + nfft - 1);
                addRowBlock(y, next, imag(Y), nextYend - next + 1);
            }
        }
    } else {
        for (double istart = 1; istart <= nx; istart += L) {
            const double iend = std::min(istart + L - 1, static_cast<double>(nx));
            Array X;
            if (iend == istart)
                X = repmat(rowBlock(x, istart, istart), nfft, 1);
            else
                X = fft(rowBlock(x, istart, iend), nfft);
            const Array Y = ifft(times(X, B));
            const double yend = std::min(static_cast<double>(nx), istart + nfft - 1);
            addRowBlock(y, istart, Y, yend - istart + 1);
        }
    }

    call.line(10);
    if (realResult)
        y = real(y);

    call.line(11);
    if (m == 1 && y.cols() == 1)
        y = y.transpose();
    call.output(1) = y;
}

} // namespace

namespace rindle::detail {

FftfiltBlocks fftfiltBlocks(int nb, int nx, bool nfftGiven, double requestedNfft)
{
    using namespace numrt;
    FftfiltBlocks blocks;
    if (!nfftGiven) {
        if (nb >= nx) {
            blocks.nfft = std::pow(2.0, nextpow2(Array(nb + nx - 1)).scalar());
            blocks.L = nx;
            return blocks;
        }
        // the cheapest candidate longer than the filter; the first (shorter) on equal cost
        double best = std::numeric_limits<double>::infinity();
        for (int k = 1; k <= constants->fftLengths->numel(); ++k) {
            const double n = constants->fftLengths->value(k);
            if (n <= nb - 1)
                continue;
            const double cost = std::ceil(nx / (n - nb + 1)) * constants->fftflops->value(k);
            if (cost < best) {
                best = cost;
                blocks.nfft = n;
                blocks.L = n - (nb - 1);
            }
        }
        if (blocks.nfft == 0)
            error(*constants->filterTooLong);
        return blocks;
    }
    double nfft = requestedNfft;
    if (nfft < nb)
        nfft = nb;
    blocks.nfft = std::pow(2.0, std::ceil(std::log(nfft) / std::log(2.0)));
    blocks.L = blocks.nfft - nb + 1;
    return blocks;
}

} // namespace rindle::detail

RINDLE_BODY(fftfilt, fftfilt, &constants);
