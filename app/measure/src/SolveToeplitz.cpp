#include "measure/SolveToeplitz.h"

#include "mathkernel/Blas.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>

namespace {

struct AlignedFree
{
    void operator()(double* p) const { std::free(p); }
};
using Vector = std::unique_ptr<double, AlignedFree>;

// n doubles and 512 bytes of room, on a 64-byte boundary, zeroed.
Vector ZeroVector(int n)
{
    const std::size_t bytes = (static_cast<std::size_t>(n) * 8 + 512 + 63) / 64 * 64;
    Vector v(static_cast<double*>(std::aligned_alloc(64, bytes)));
    if (v)
        std::fill_n(v.get(), bytes / 8, 0.0);
    return v;
}

} // namespace

bool SolveToeplitz(double* x, const double* r, const double* b, int n, MathProgress* progress)
{
    using namespace mathkernel;
    if (n < 1)
        return false;
    std::fill_n(x, n, 0.0);
    if (!(r[0] > 0.0) || !std::isfinite(r[0]))
        return false;
    Vector fv = ZeroVector(n), gv = ZeroVector(n);
    if (!fv || !gv)
        return false;
    double* f = fv.get();
    double* g = gv.get();
    double e0 = r[0];
    x[0] = b[0] / e0;
    g[0] = 1.0 / e0;
    f[0] = 1.0;
    const double base = progress != nullptr ? progress->base : 0;
    const double d = progress != nullptr ? static_cast<double>(progress->span) / n / n : 0.0;
    int last = 0;
    for (int k = 2; k <= n; ++k) {
        // A negative increment walks r backwards: element i is r[k - 1 - i].
        const double c = ddot(k - 1, f, 1, r + 1, -1);
        const double h = c * g[0];
        e0 -= c * h;
        if (!(e0 > 0.0) || !std::isfinite(e0)) {
            std::fill_n(x, n, 0.0);
            return false;
        }
        daxpy(k, -c, g, -1, f, 1);
        daxpy(k, -h / e0, f, -1, g, 1);
        const double s = ddot(k - 1, x, 1, r + 1, -1);
        daxpy(k, b[k - 1] - s, g, -1, x, 1);
        if (progress != nullptr) {
            const int t = static_cast<int>(k * static_cast<double>(k) * d) + static_cast<int>(base);
            if (t > last + 2) {
                if (progress->progress != nullptr)
                    progress->progress->store(t, std::memory_order_release);
                if (progress->cancel != nullptr && progress->cancel->IsCancelled()) {
                    std::fill_n(x, n, 0.0);
                    return false;
                }
                last = t;
            }
        }
    }
    return true;
}
