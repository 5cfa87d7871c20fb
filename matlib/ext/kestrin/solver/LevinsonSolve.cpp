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

using mathkernel::Lanes;

constexpr std::size_t kBytes = sizeof(Lanes);

// Loads and stores by reference: a vector passed or returned by value has another calling
// convention with AVX than without.
[[gnu::always_inline]] inline void load(Lanes& v, const double* p)
{
    std::memcpy(&v, p, kBytes);
}

[[gnu::always_inline]] inline void store(double* p, const Lanes& v)
{
    std::memcpy(p, &v, kBytes);
}

// The next step's dot products sum_{q=0}^{m-1} u[q] * r[m - q] (u = a and x) as four partial
// sums, sum l taking the q = l (mod 4) of the whole blocks in rising q and sum 0 also the last
// m mod 4 terms, then (s0 + s1) + (s2 + s3). The lanes of one vector are the four sums, so a
// block's four products go in with one add. rr is r reversed (rr[p] = r[n - p], rr[0] = 0), so
// that r[m - q] .. r[m - q - 3] is one load at rr + n - m + q.
struct NextDots
{
    Lanes su{}, sx{};
    std::size_t done = 0; // the terms of q < done are in

    [[gnu::always_inline]] inline void addBlock(const Lanes& u, const Lanes& x, const double* rr)
    {
        Lanes rv;
        load(rv, rr + done);
        su += u * rv;
        sx += x * rv;
        done += 4;
    }

    // The rest of the terms up to m, from u and x as they stand, and the two sums.
    [[gnu::always_inline]] inline void finish(const double* u, const double* x, const double* rr,
                                              std::size_t m, double& du, double& dx)
    {
        while (done + 4 <= m) {
            Lanes uv, xv;
            load(uv, u + done);
            load(xv, x + done);
            addBlock(uv, xv, rr);
        }
        double s[4], t[4];
        std::memcpy(s, &su, sizeof s);
        std::memcpy(t, &sx, sizeof t);
        for (std::size_t q = done; q < m; ++q) {
            s[0] += u[q] * rr[q];
            t[0] += x[q] * rr[q];
        }
        du = (s[0] + s[1]) + (s[2] + s[3]);
        dx = (t[0] + t[1]) + (t[2] + t[3]);
    }
};

// One step's updates of the order-i step, pair by pair (k, i - 1 - k), and the next step's dot
// products (m = i) of the new a and x. The lower blocks' terms go in as the sweep makes them, in
// rising q as the sums need; the upper half's follow in a second sweep over the fresh values.
[[gnu::always_inline]] inline void updatePairs(double* __restrict a, double* __restrict b,
                                               double* __restrict x, const double* __restrict rrm,
                                               std::size_t i, double beta, double g, double d,
                                               double& nextBeta, double& nextE)
{
    std::size_t k = 0, j = i - 1;
    NextDots dots;
    // Four pairs at a time while the two ends' blocks k .. k + 3 and j - 3 .. j stay apart, the
    // upper block's lanes reversed to meet their partners.
    for (; k + 7 <= j; k += 4, j -= 4) {
        Lanes Ak, Aj, Bk, Bj, Xk, Xj;
        load(Ak, a + k);
        load(Aj, a + j - 3);
        load(Bk, b + k);
        load(Bj, b + j - 3);
        load(Xk, x + k);
        load(Xj, x + j - 3);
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
        store(a + k, ak);
        store(a + j - 3, ajStored);
        store(b + k, bk);
        store(b + j - 3, bjStored);
        store(x + k, Xk);
        store(x + j - 3, Xj);
        dots.addBlock(ak, Xk, rrm);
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
    dots.finish(a, x, rrm, i, nextBeta, nextE);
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
    // three sweeps would give, in one sweep. The next step's two dot products (of a and of x)
    // are summed as that sweep leaves the values, while they are still in the registers.
    double* const ap = a.get();
    double* const bp = b.get();
    // rr[p] = r[n - p] with rr[0] = 0 (r[n] is past the end: the last step's next dots are
    // not used), four zeros more so that whole blocks may be read.
    AlignedVector rrv = alignedZeros(n + 5);
    double* const rr = rrv.get();
    for (std::size_t p = 1; p <= n; ++p)
        rr[p] = r[n - p];
    double beta = 0.0, e = 0.0;
    if (n > 1)
        NextDots().finish(ap, x, rr + (n - 1), 1, beta, e);
    for (std::size_t i = 2; i <= n; ++i) {
        const double c = beta * bp[0];
        alpha -= beta * c;
        const double g = c / alpha;
        const double d = e - y[i - 1];
        // the next step's sums read r[i - q] = rr[n - i + q]
        updatePairs(ap, bp, x, rr + (n - i), i, beta, g, d, beta, e);
    }
}

} // namespace kestrin
