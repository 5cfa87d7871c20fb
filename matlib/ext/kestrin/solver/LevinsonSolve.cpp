#include "LevinsonSolve.h"

#include "mathkernel/Clones.h"

#include <cstdlib>
#include <memory>
#include <new>

namespace kestrin {

namespace {

// Work vectors are 64-byte aligned so that the inner loops vectorise on whole cache lines.
struct AlignedFree
{
    void operator()(double* p) const { std::free(p); }
};
using AlignedVector = std::unique_ptr<double[], AlignedFree>;

AlignedVector alignedZeros(std::size_t n)
{
    const std::size_t bytes = ((n * sizeof(double) + 63) / 64) * 64;
    auto* p = static_cast<double*>(std::aligned_alloc(64, bytes == 0 ? 64 : bytes));
    if (!p)
        throw std::bad_alloc();
    for (std::size_t k = 0; k < n; ++k)
        p[k] = 0.0;
    return AlignedVector(p);
}

// sum_{k=0}^{m-1} u[k] * r[m - k]: u against r[1..m] taken reversed. Four partial sums keep
// the adds from waiting on each other.
double reversedDot(const double* u, const double* r, std::size_t m)
{
    double s0 = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0;
    std::size_t k = 0;
    for (; k + 4 <= m; k += 4) {
        s0 += u[k] * r[m - k];
        s1 += u[k + 1] * r[m - k - 1];
        s2 += u[k + 2] * r[m - k - 2];
        s3 += u[k + 3] * r[m - k - 3];
    }
    for (; k < m; ++k)
        s0 += u[k] * r[m - k];
    return (s0 + s1) + (s2 + s3);
}

} // namespace

SORVAN_AVX2_CLONES void levinsonSolve(const double* r, const double* y, std::size_t n, double* x)
{
    if (n == 0)
        return;
    AlignedVector a = alignedZeros(n);
    AlignedVector b = alignedZeros(n);
    for (std::size_t k = 0; k < n; ++k)
        x[k] = 0.0;

    double alpha = r[0];
    x[0] = y[0] / r[0];
    b[0] = 1.0 / r[0];
    a[0] = 1.0;
    // Loop variable i is the 1-based order of the step; arrays are 0-based.
    for (std::size_t i = 2; i <= n; ++i) {
        const double beta = reversedDot(a.get(), r, i - 1);
        const double c = beta * b[0];
        alpha -= beta * c;
        for (std::size_t k = 0; k < i; ++k)
            a[k] -= beta * b[i - 1 - k];
        const double g = c / alpha;
        for (std::size_t k = 0; k < i; ++k)
            b[k] -= g * a[i - 1 - k];
        const double e = reversedDot(x, r, i - 1);
        const double d = e - y[i - 1];
        for (std::size_t k = 0; k < i; ++k)
            x[k] -= d * b[i - 1 - k];
    }
}

} // namespace kestrin
