/*
 * Strided vector loops for copying, scaling, adding, dot products and finding the extreme
 * magnitude. The functions return before touching memory when n is 0 or less, then take their
 * start from FirstOffset and step by the signed increment; dcopy has a separate path for
 * contiguous data. Complex versions double the offset to reach a pair. No state is kept between
 * calls.
 */
#include "mathkernel/Blas.h"

#include <cmath>
#include <cstddef>

namespace mathkernel {
namespace {

// Offset of element 0 under the reference rule for negative increments.
std::ptrdiff_t FirstOffset(int n, int inc)
{
    // With n = 4 and inc = -2 the start is 6, and stepping by -2 visits 6, 4, 2, 0. Widening
    // before the multiplication keeps a large product from overflowing int. Callers have already
    // ruled out n below 1.
    return inc < 0 ? static_cast<std::ptrdiff_t>(n - 1) * -inc : 0;
}

} // namespace

void dcopy(int n, const double* x, int incx, double* y, int incy)
{
    if (n <= 0)
        return;
    if (incx == 1 && incy == 1) {
        for (int i = 0; i < n; ++i)
            y[i] = x[i];
        return;
    }
    std::ptrdiff_t ix = FirstOffset(n, incx), iy = FirstOffset(n, incy);
    for (int i = 0; i < n; ++i, ix += incx, iy += incy)
        y[iy] = x[ix];
}

void zcopy(int n, const double* x, int incx, double* y, int incy)
{
    if (n <= 0)
        return;
    std::ptrdiff_t ix = FirstOffset(n, incx), iy = FirstOffset(n, incy);
    for (int i = 0; i < n; ++i, ix += incx, iy += incy) {
        // Offsets count pairs, so an increment of 3 reads doubles 0 and 1, then 6 and 7.
        y[2 * iy] = x[2 * ix];
        y[2 * iy + 1] = x[2 * ix + 1];
    }
}

void icopy(int n, const int* x, int incx, int* y, int incy)
{
    if (n <= 0)
        return;
    std::ptrdiff_t ix = FirstOffset(n, incx), iy = FirstOffset(n, incy);
    for (int i = 0; i < n; ++i, ix += incx, iy += incy)
        y[iy] = x[ix];
}

void dscal(int n, double alpha, double* x, int incx)
{
    if (n <= 0)
        return;
    // An increment of 0 scales the one element n times, as the reference loop does.
    std::ptrdiff_t ix = FirstOffset(n, incx);
    for (int i = 0; i < n; ++i, ix += incx)
        x[ix] *= alpha;
}

void zscal(int n, double alphaRe, double alphaIm, double* x, int incx)
{
    if (n <= 0)
        return;
    std::ptrdiff_t ix = FirstOffset(n, incx);
    for (int i = 0; i < n; ++i, ix += incx) {
        // Both parts are read before either is written, as each result needs both. Scaling 3+4i by
        // 1+2i gives -5+10i; using the new real part for the second line would give -6 there.
        const double re = x[2 * ix], im = x[2 * ix + 1];
        x[2 * ix] = alphaRe * re - alphaIm * im;
        x[2 * ix + 1] = alphaRe * im + alphaIm * re;
    }
}

void daxpy(int n, double alpha, const double* x, int incx, double* y, int incy)
{
    if (n <= 0)
        return;
    std::ptrdiff_t ix = FirstOffset(n, incx), iy = FirstOffset(n, incy);
    // With incy = 0 all n products accumulate in the same element of y.
    for (int i = 0; i < n; ++i, ix += incx, iy += incy)
        y[iy] += alpha * x[ix];
}

void zaxpy(int n, double alphaRe, double alphaIm, const double* x, int incx, double* y, int incy)
{
    if (n <= 0)
        return;
    std::ptrdiff_t ix = FirstOffset(n, incx), iy = FirstOffset(n, incy);
    for (int i = 0; i < n; ++i, ix += incx, iy += incy) {
        // The local copies also keep the second update right when y is x, since the first has by
        // then changed the real part.
        const double re = x[2 * ix], im = x[2 * ix + 1];
        y[2 * iy] += alphaRe * re - alphaIm * im;
        y[2 * iy + 1] += alphaRe * im + alphaIm * re;
    }
}

double ddot(int n, const double* x, int incx, const double* y, int incy)
{
    if (n <= 0)
        return 0.0;
    // Four partial sums keep the adds from waiting on each other.
    const std::ptrdiff_t sx = incx, sy = incy;
    std::ptrdiff_t ix = FirstOffset(n, incx), iy = FirstOffset(n, incy);
    double s0 = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0;
    int i = 0;
    // For n = 10 this handles elements 0 to 7 in two rounds, and the loop after it adds 8 and 9 to
    // s0. Grouping the additions this way can round differently from a plain running sum.
    for (; i + 4 <= n; i += 4, ix += 4 * sx, iy += 4 * sy) {
        s0 += x[ix] * y[iy];
        s1 += x[ix + sx] * y[iy + sy];
        s2 += x[ix + 2 * sx] * y[iy + 2 * sy];
        s3 += x[ix + 3 * sx] * y[iy + 3 * sy];
    }
    for (; i < n; ++i, ix += sx, iy += sy)
        s0 += x[ix] * y[iy];
    return (s0 + s1) + (s2 + s3);
}

namespace {

// Element 0 seeds the search, so the loop starts at 1 and stores i + 1 as the 1-based position. A
// NaN never compares as better, so a later one is passed over, while one in first place stays the
// answer.
template <class Better> int ExtremeMagnitude(int n, const double* x, int incx, Better better)
{
    if (n <= 0)
        return 0;
    std::ptrdiff_t ix = FirstOffset(n, incx);
    int best = 1;
    double bestValue = std::fabs(x[ix]);
    ix += incx;
    for (int i = 1; i < n; ++i, ix += incx) {
        const double v = std::fabs(x[ix]);
        if (better(v, bestValue)) {
            best = i + 1;
            bestValue = v;
        }
    }
    return best;
}

} // namespace

int idamax(int n, const double* x, int incx)
{
    // The strict comparison keeps the first of equal magnitudes: -3, 3, 2 gives 1.
    return ExtremeMagnitude(n, x, incx, [](double v, double best) { return v > best; });
}

int idamin(int n, const double* x, int incx)
{
    // Strict here too, so 2, -1, 1 gives 2.
    return ExtremeMagnitude(n, x, incx, [](double v, double best) { return v < best; });
}

} // namespace mathkernel
