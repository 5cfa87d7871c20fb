// Linear algebra on LAPACK (through LAPACKE): solves, inverse, determinant, eigenvalues, and the
// polynomial functions built on them.

#include "numrt/Linalg.h"

#include "ArrayData.h"
#include "Messages.h"
#include "numrt/Error.h"
#include "numrt/Ops.h"
#include "numrt/Signal.h"
#include "numrt/Strings.h"

#include <algorithm>
#include <cmath>
#include <complex>

// LAPACKE's complex type is std::complex when defined before its header.
#define lapack_complex_float std::complex<float>
#define lapack_complex_double std::complex<double>
#include <lapacke.h>

#include <vector>

namespace numrt {

namespace {

using cplx = std::complex<double>;

// Guard run by the public functions before they hand data to LAPACK, whose routines see a flat
// column-major buffer and could not tell a second page from more columns. The class is tested
// first, so a cell or struct array gets the message about its class even when it also has several
// pages.
void requireMatrix(const Array& a)
{
    if (!a.data().numericLike())
        error("Linear algebra needs numeric arrays.");
    if (a.pages() != 1)
        error("Linear algebra is defined for 2-D arrays only.");
}

// Returns a fresh buffer because the LAPACK factorizations overwrite their input, which must not
// reach the caller's array. Arrays that are not of class double pass through a + 0.0 first.
// Imaginary parts are not looked at, so callers test isComplex() before coming here.
std::vector<double> realColumnMajor(const Array& a)
{
    const Array d = a.isDouble() ? a : a + 0.0;
    return std::vector<double>(d.realData(), d.realData() + d.numel());
}

// Interleaves the separate real and imaginary buffers into the layout the LAPACKE z routines take.
// A real array has a null im and gets zero imaginary parts, which lets a complex matrix be solved
// against a real right-hand side.
std::vector<lapack_complex_double> complexColumnMajor(const Array& a)
{
    const Array d = a.isDouble() ? a : a + 0.0;
    std::vector<lapack_complex_double> v(d.numel());
    const double* im = d.imagData();
    for (int k = 0; k < d.numel(); ++k)
        v[k] = lapack_complex_double(d.realData()[k], im ? im[k] : 0.0);
    return v;
}

// v must hold at least rows * cols values in column-major order. The product is formed in
// ptrdiff_t so that large sizes do not overflow int.
Array fromReal(const std::vector<double>& v, int rows, int cols)
{
    Array out = zeros(rows, cols);
    std::copy(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(rows) * cols,
              out.mutableRealData());
    return out;
}

// ld is the column height in v and may exceed rows; the rest of each column is skipped. With rows
// = 2 and ld = 3, the first entry of column 1 is read from v[3] and written to position 2.
Array fromComplex(const std::vector<lapack_complex_double>& v, int rows, int cols, int ld)
{
    Array re = zeros(rows, cols), im = zeros(rows, cols);
    double* r = re.mutableRealData();
    double* i = im.mutableRealData();
    for (int c = 0; c < cols; ++c)
        for (int k = 0; k < rows; ++k) {
            r[k + static_cast<std::size_t>(rows) * c] =
                v[k + static_cast<std::size_t>(ld) * c].real();
            i[k + static_cast<std::size_t>(rows) * c] =
                v[k + static_cast<std::size_t>(ld) * c].imag();
        }
    Array z = complex(re, im);
    return z + 0.0; // all-zero imaginary parts come back real
}

void warnSingular()
{
    warning("Matrix is singular to working precision.");
}

void warnIllConditioned(double rcond)
{
    warning(sprintf("Matrix is close to singular or badly scaled.\n         Results may be "
                    "inaccurate. RCOND = %e.",
                    rcond)
                .toString());
}

// Solves a * x = b by LU factorization with row interchanges, and warns rather than fails when a
// is singular or nearly so. The caller guarantees that a is square and not empty and that b has as
// many rows. lu and x are overwritten in place by the factors and the solution.
Array squareSolve(const Array& a, const Array& b)
{
    const int n = a.rows(), nrhs = b.cols();
    std::vector<lapack_int> pivots(n);
    if (!a.isComplex() && !b.isComplex()) {
        std::vector<double> lu = realColumnMajor(a), x = realColumnMajor(b);
        // The norm has to be taken before dgetrf replaces the matrix with its factors. It is the
        // 1-norm because dgecon below is asked for the condition in that same norm.
        const double anorm = LAPACKE_dlange(LAPACK_COL_MAJOR, '1', n, n, lu.data(), n);
        const lapack_int info = LAPACKE_dgetrf(LAPACK_COL_MAJOR, n, n, lu.data(), n, pivots.data());
        // A positive info is the position of a pivot that is exactly zero. The condition estimate
        // is skipped then, since the singular warning already covers it.
        if (info > 0) {
            warnSingular();
        } else {
            double rcond = 0.0;
            LAPACKE_dgecon(LAPACK_COL_MAJOR, '1', n, lu.data(), n, anorm, &rcond);
            if (rcond < eps)
                warnIllConditioned(rcond);
        }
        // a zero pivot divides by zero: Inf and NaN, as the run time gives them
        LAPACKE_dgetrs(LAPACK_COL_MAJOR, 'N', n, nrhs, lu.data(), n, pivots.data(), x.data(), n);
        return fromReal(x, n, nrhs);
    }
    // One complex operand is enough to bring both here, and the steps are those of the real
    // branch. fromComplex returns a real array if the imaginary parts of the solution all vanish.
    std::vector<lapack_complex_double> lu = complexColumnMajor(a), x = complexColumnMajor(b);
    const double anorm = LAPACKE_zlange(LAPACK_COL_MAJOR, '1', n, n, lu.data(), n);
    const lapack_int info = LAPACKE_zgetrf(LAPACK_COL_MAJOR, n, n, lu.data(), n, pivots.data());
    if (info > 0) {
        warnSingular();
    } else {
        double rcond = 0.0;
        LAPACKE_zgecon(LAPACK_COL_MAJOR, '1', n, lu.data(), n, anorm, &rcond);
        if (rcond < eps)
            warnIllConditioned(rcond);
    }
    LAPACKE_zgetrs(LAPACK_COL_MAJOR, 'N', n, nrhs, lu.data(), n, pivots.data(), x.data(), n);
    return fromComplex(x, n, nrhs, n);
}

// Least squares by QR with column pivoting; on rank deficiency the basic solution: the
// unknowns of the dependent columns are zero.
Array leastSquares(const Array& a, const Array& b)
{
    const int m = a.rows(), n = a.cols(), nrhs = b.cols();
    if (a.isComplex() || b.isComplex()) {
        // [Ar -Ai; Ai Ar] [xr; xi] = [br; bi] has the same least-squares solutions
        const Array ar = real(a), ai = imag(a);
        // The stacked real system has twice the rows and twice the unknowns. Its first n solution
        // rows are the real part and the next n the imaginary part, and the recursion ends after
        // one level because both arguments are now real.
        const Array big = vertcat(horzcat(ar, -ai), horzcat(ai, ar));
        const Array x = leastSquares(big, vertcat(real(b), imag(b)));
        return complex(x(span(1, n), all), x(span(n + 1, 2 * n), all)) + 0.0;
    }
    std::vector<double> qr = realColumnMajor(a);
    // x serves as right-hand side on input, needing m rows, and as solution on output, so its
    // columns are max(m, n) high. b is m high, so it is copied column by column: with m = 2 and n
    // = 3, column 1 of b starts at 2 but goes to 3.
    const int ldb = std::max(m, n);
    std::vector<double> x(static_cast<std::size_t>(ldb) * nrhs, 0.0);
    const std::vector<double> bv = realColumnMajor(b);
    for (int c = 0; c < nrhs; ++c)
        std::copy_n(bv.begin() + static_cast<std::ptrdiff_t>(m) * c, m,
                    x.begin() + static_cast<std::ptrdiff_t>(ldb) * c);
    // Zero entries tell dgeqp3 that each column is free to be moved by the pivoting. On return
    // jpvt[i] is the 1-based number of the original column now at position i.
    std::vector<lapack_int> jpvt(n, 0);
    std::vector<double> tau(std::min(m, n));
    LAPACKE_dgeqp3(LAPACK_COL_MAJOR, m, n, qr.data(), m, jpvt.data(), tau.data());
    const int k = std::min(m, n);
    // Column pivoting leaves the diagonal of R non-increasing in magnitude, so qr[0] sets the
    // scale and the count can stop at the first entry not above tol. For a 4-by-3 matrix with
    // first diagonal entry 5, the tolerance is 4 * 5 * eps.
    const double tol = std::max(m, n) * (k > 0 ? std::fabs(qr[0]) : 0.0) * eps;
    int rank = 0;
    while (rank < k && std::fabs(qr[rank + static_cast<std::size_t>(m) * rank]) > tol)
        ++rank;
    if (rank < k)
        warning(sprintf("Rank deficient, rank = %d, tol = %13.4e.", rank, tol).toString());
    Array result = zeros(n, nrhs);
    if (rank == 0)
        return result;
    // x := Q' b, then solve the leading rank-by-rank triangle
    LAPACKE_dormqr(LAPACK_COL_MAJOR, 'L', 'T', m, nrhs, k, qr.data(), m, tau.data(), x.data(), ldb);
    LAPACKE_dtrtrs(LAPACK_COL_MAJOR, 'U', 'N', 'N', rank, nrhs, qr.data(), m, x.data(), ldb);
    double* out = result.mutableRealData();
    // Undoes the column interchanges. With jpvt = {3, 1, 2} and rank 2, x[0] goes to row 3 and
    // x[1] to row 1, while row 2 keeps the zero from zeros().
    for (int c = 0; c < nrhs; ++c)
        for (int i = 0; i < rank; ++i)
            out[(jpvt[i] - 1) + static_cast<std::size_t>(n) * c] =
                x[i + static_cast<std::size_t>(ldb) * c];
    return result;
}

} // namespace

// A one-element a divides elementwise, and this comes before the size checks so that b may have
// any shape. Otherwise a square a goes to the LU solver and any other shape to least squares.
// Empty operands are answered here with zeros of the result's shape, so neither solver meets a
// zero dimension.
Array mldivide(const Array& a, const Array& b)
{
    if (a.numel() == 1)
        return rdivide(b, a);
    requireMatrix(a);
    requireMatrix(b);
    if (a.rows() != b.rows())
        error(msg::kDimensionsAgree);
    if (a.isEmpty() || b.isEmpty())
        return zeros(a.cols(), b.cols());
    if (a.rows() == a.cols())
        return squareSolve(a, b);
    return leastSquares(a, b);
}

Array mrdivide(const Array& b, const Array& a)
{
    if (a.numel() == 1)
        return rdivide(b, a);
    return mldivide(a.transpose(), b.transpose()).transpose();
}

// Solves against the identity matrix. A singular matrix therefore draws the warning of squareSolve
// instead of an error.
Array inv(const Array& a)
{
    requireMatrix(a);
    if (a.rows() != a.cols())
        error("Matrix must be square.");
    if (a.isEmpty())
        return Array();
    return squareSolve(a, eye(a.rows()));
}

// The product of the diagonal of U, with one sign change for each row interchange. pivots[i] is
// 1-based, so a row that stayed in place has i + 1 there. For [0 1; 1 0] the pivots are {2, 2}:
// the first step gives -1 * 1, the second 1 * 1, and the result is -1. An empty matrix gives 1,
// the empty product.
Array det(const Array& a)
{
    requireMatrix(a);
    const int n = a.rows();
    if (n != a.cols())
        error("Matrix must be square.");
    if (n == 0)
        return 1.0;
    std::vector<lapack_int> pivots(n);
    if (!a.isComplex()) {
        std::vector<double> lu = realColumnMajor(a);
        LAPACKE_dgetrf(LAPACK_COL_MAJOR, n, n, lu.data(), n, pivots.data());
        double d = 1.0;
        for (int i = 0; i < n; ++i)
            d *= (pivots[i] != i + 1 ? -1.0 : 1.0) * lu[i + static_cast<std::size_t>(n) * i];
        return d;
    }
    std::vector<lapack_complex_double> lu = complexColumnMajor(a);
    LAPACKE_zgetrf(LAPACK_COL_MAJOR, n, n, lu.data(), n, pivots.data());
    cplx d = 1.0;
    for (int i = 0; i < n; ++i)
        d *= (pivots[i] != i + 1 ? -1.0 : 1.0) * lu[i + static_cast<std::size_t>(n) * i];
    return Array(d);
}

// Returns the eigenvalues as a column, without eigenvectors: the 'N' arguments switch those off,
// which is why null pointers with a leading dimension of 1 are accepted for them.
Array eig(const Array& a)
{
    requireMatrix(a);
    const int n = a.rows();
    if (n != a.cols())
        error("Matrix must be square.");
    if (n == 0)
        return zeros(0, 1);
    for (double v : a.data().re)
        if (!std::isfinite(v))
            error("Input to EIG must not contain NaN or Inf.");
    if (!a.isComplex()) {
        std::vector<double> m = realColumnMajor(a);
        // An exactly symmetric real matrix takes dsyev, whose eigenvalues are real and come in
        // ascending order. The inner all reduces the columns and the outer one the resulting row.
        // A difference in the last bit sends the matrix to dgeev instead.
        if (isTrue(all(all(a == a.transpose())))) {
            std::vector<double> w(n);
            if (LAPACKE_dsyev(LAPACK_COL_MAJOR, 'N', 'U', n, m.data(), n, w.data()) != 0)
                error("The eigenvalue computation did not converge.");
            return fromReal(w, n, 1);
        }
        std::vector<double> wr(n), wi(n);
        if (LAPACKE_dgeev(LAPACK_COL_MAJOR, 'N', 'N', n, m.data(), n, wr.data(), wi.data(), nullptr,
                          1, nullptr, 1) != 0)
            error("The eigenvalue computation did not converge.");
        // dgeev gives real and imaginary parts in separate arrays; adding 0.0 makes the result
        // real when there are no complex pairs.
        return complex(fromReal(wr, n, 1), fromReal(wi, n, 1)) + 0.0;
    }
    std::vector<lapack_complex_double> m = complexColumnMajor(a), w(n);
    if (LAPACKE_zgeev(LAPACK_COL_MAJOR, 'N', 'N', n, m.data(), n, w.data(), nullptr, 1, nullptr,
                      1) != 0)
        error("The eigenvalue computation did not converge.");
    return fromComplex(w, n, 1, n);
}

// The roots are the eigenvalues of the companion matrix. For [0 2 -6 4 0], first = 2 and last = 4
// leave [2 -6 4] and one root at zero. The companion matrix is [3 -2; 1 0] with eigenvalues 1 and
// 2, and the zero is appended after them. An input without nonzero coefficients gives a 0-by-1
// result.
Array roots(const Array& pIn)
{
    if (!pIn.isVector() && !pIn.isEmpty())
        error("Input must be a vector.");
    Array p = pIn(all).transpose();
    const Array nz = find(p != 0);
    if (nz.isEmpty())
        return zeros(0, 1);
    // leading zeros do not count; trailing zeros are roots at zero
    const int first = nz(1).toInt(), last = nz(end).toInt();
    const int zerosAtOrigin = p.numel() - last;
    p = p(span(first, last));
    const int n = p.numel();
    Array r = zeros(0, 1);
    if (n > 1) {
        Array a = zeros(n - 1, n - 1);
        // Dividing by p(1) makes the polynomial monic. p(1) is not zero, because the leading zeros
        // have just been cut off.
        a(1, all) = rdivide(-p(span(2, n)), p(1));
        for (int k = 2; k <= n - 1; ++k)
            a(k, k - 1) = 1;
        r = eig(a);
    }
    return vertcat(r, zeros(zerosAtOrigin, 1));
}

// A square matrix with more than one row gives its characteristic polynomial through its
// eigenvalues; a vector is itself the list of roots.
Array poly(const Array& x)
{
    requireMatrix(x);
    Array e;
    if (x.rows() == x.cols() && x.rows() > 1)
        e = eig(x);
    else if (x.isVector() || x.isEmpty())
        e = x(all);
    else
        error("Argument must be a vector or a square matrix.");
    const int n = e.numel();
    // c starts as the constant 1 and each pass multiplies it by (z - e(j)). For the roots 2 and 3
    // it goes from [1 0 0] to [1 -2 0] to [1 -5 6]. The new tail is computed in full before it is
    // assigned, because it reads the coefficients it replaces.
    Array c = horzcat(1, zeros(1, n));
    for (int j = 1; j <= n; ++j) {
        Array head = c(span(2, j + 1)) - times(e(j), c(span(1, j)));
        c(span(2, j + 1)) = head;
    }
    // roots in complex-conjugate pairs give a real polynomial
    if (c.isComplex()) {
        // Rounding may leave small imaginary parts in c. They are dropped when the roots above the
        // real axis match the conjugates of those below it exactly; sorting both lists makes the
        // match independent of their order.
        const Array im = imag(e);
        const Array upper = sort(e(im > 0)), lower = sort(conj(e(im < 0)));
        if (upper.numel() == lower.numel() && isTrue(all(upper == lower)))
            c = real(c);
    }
    return c;
}

} // namespace numrt
