#include "LevinsonSolve.h"

#include "mathkernel/Clones.h"
#include "mathkernel/Lanes.h"

#include <cstdlib>
#include <cstring>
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

// sum_{k=0}^{m-1} u[k] * r[m - k] and the same of v: u and v against r[1..m] taken reversed,
// in one sweep over r. Four partial sums each keep the adds from waiting on each other.
void reversedDots(const double* u, const double* v, const double* r, std::size_t m, double& du,
                  double& dv)
{
    double s0 = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0;
    double t0 = 0.0, t1 = 0.0, t2 = 0.0, t3 = 0.0;
    std::size_t k = 0;
    for (; k + 4 <= m; k += 4) {
        s0 += u[k] * r[m - k];
        s1 += u[k + 1] * r[m - k - 1];
        s2 += u[k + 2] * r[m - k - 2];
        s3 += u[k + 3] * r[m - k - 3];
        t0 += v[k] * r[m - k];
        t1 += v[k + 1] * r[m - k - 1];
        t2 += v[k + 2] * r[m - k - 2];
        t3 += v[k + 3] * r[m - k - 3];
    }
    for (; k < m; ++k) {
        s0 += u[k] * r[m - k];
        t0 += v[k] * r[m - k];
    }
    du = (s0 + s1) + (s2 + s3);
    dv = (t0 + t1) + (t2 + t3);
}

using mathkernel::Lanes;

// One step's updates of the order-i step, pair by pair (k, i - 1 - k).
inline void updatePairs(double* __restrict a, double* __restrict b, double* __restrict x,
                        std::size_t i, double beta, double g, double d)
{
    std::size_t k = 0, j = i - 1;
    // Four pairs at a time while the two ends' blocks k .. k + 3 and j - 3 .. j stay apart, the
    // upper block's lanes reversed to meet their partners.
    constexpr std::size_t kBytes = sizeof(Lanes);
    for (; k + 7 <= j; k += 4, j -= 4) {
        Lanes Ak, Aj, Bk, Bj, Xk, Xj;
        std::memcpy(&Ak, a + k, kBytes);
        std::memcpy(&Aj, a + j - 3, kBytes);
        std::memcpy(&Bk, b + k, kBytes);
        std::memcpy(&Bj, b + j - 3, kBytes);
        std::memcpy(&Xk, x + k, kBytes);
        std::memcpy(&Xj, x + j - 3, kBytes);
        mathkernel::reverseLanes(Aj);
        mathkernel::reverseLanes(Bj);
        const Lanes ak = Ak - beta * Bj, aj = Aj - beta * Bk;
        const Lanes bk = Bk - g * aj, bj = Bj - g * ak;
        Xk -= d * bj;
        Lanes dbk = d * bk;
        mathkernel::reverseLanes(dbk);
        Xj -= dbk;
        Lanes ajStored = aj, bjStored = bj;
        mathkernel::reverseLanes(ajStored);
        mathkernel::reverseLanes(bjStored);
        std::memcpy(a + k, &ak, kBytes);
        std::memcpy(a + j - 3, &ajStored, kBytes);
        std::memcpy(b + k, &bk, kBytes);
        std::memcpy(b + j - 3, &bjStored, kBytes);
        std::memcpy(x + k, &Xk, kBytes);
        std::memcpy(x + j - 3, &Xj, kBytes);
    }
    for (; k < j; ++k, --j) {
        const double ak = a[k] - beta * b[j], aj = a[j] - beta * b[k];
        const double bk = b[k] - g * aj, bj = b[j] - g * ak;
        a[k] = ak;
        a[j] = aj;
        b[k] = bk;
        b[j] = bj;
        x[k] -= d * bj;
        x[j] -= d * bk;
    }
    if (k == j) {
        a[k] -= beta * b[k];
        b[k] -= g * a[k];
        x[k] -= d * b[k];
    }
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
    // Loop variable i is the 1-based order of the step; arrays are 0-based. A step's three
    // updates take each pair k, i - 1 - k together: from the old a and b at both places come
    // the new a, from those the new b, and from those the new x, each by the same operation as
    // three sweeps would give, in one sweep; x's dot product goes with a's, as the x it needs
    // is the previous step's either way.
    double* const ap = a.get();
    double* const bp = b.get();
    for (std::size_t i = 2; i <= n; ++i) {
        double beta = 0.0, e = 0.0;
        reversedDots(ap, x, r, i - 1, beta, e);
        const double c = beta * bp[0];
        alpha -= beta * c;
        const double g = c / alpha;
        const double d = e - y[i - 1];
        updatePairs(ap, bp, x, i, beta, g, d);
    }
}

} // namespace kestrin
