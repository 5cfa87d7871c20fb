#include "measure/SolveToeplitz.h"

#include "mathkernel/Blas.h"
#include "mathkernel/RealFft.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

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

// The smallest even length of at least `least` whose only prime factors are 2, 3, 5 and 7:
// the lengths the FFT does fastest.
int FastEvenLength(int least)
{
    for (int m = std::max(2, least + (least & 1));; m += 2) {
        int v = m;
        for (const int p : {2, 3, 5, 7})
            while (v % p == 0)
                v /= p;
        if (v == 1)
            return m;
    }
}

// Products with circulants of one even length m, each given by its real spectrum (bins 0 ..
// m/2 of a symmetric first column): y = the first n values of the circular convolution with
// v padded by zeros.
class Circulants
{
public:
    explicit Circulants(int m) : m_(m), work_(static_cast<std::size_t>(m) + 2) {}

    int Length() const { return m_; }

    // The real spectrum of the m values c.
    std::vector<double> Spectrum(const double* c)
    {
        std::copy_n(c, m_, work_.begin());
        mathkernel::RealForwardPacked(work_.data(), m_);
        return std::vector<double>(work_.begin(), work_.begin() + m_ / 2 + 1);
    }

    void Apply(const std::vector<double>& spectrum, const double* v, int n, double* y)
    {
        double* w = work_.data();
        std::copy_n(v, n, w);
        std::fill(w + n, w + m_ + 2, 0.0);
        mathkernel::RealForwardPacked(w, m_);
        const int h = m_ / 2;
        const double* s = spectrum.data();
        for (int k = 0; k <= h; ++k)
            w[k] *= s[k];
        for (int k = 1; k < h; ++k)
            w[h + 1 + k] *= s[k];
        mathkernel::RealInversePacked(w, m_);
        std::copy_n(w, n, y);
    }

private:
    int m_;
    std::vector<double> work_;
};

double Dot(const double* a, const double* b, int n)
{
    // Four sums: independent chains, and less rounding than one.
    double s0 = 0, s1 = 0, s2 = 0, s3 = 0;
    int i = 0;
    for (; i + 4 <= n; i += 4) {
        s0 += a[i] * b[i];
        s1 += a[i + 1] * b[i + 1];
        s2 += a[i + 2] * b[i + 2];
        s3 += a[i + 3] * b[i + 3];
    }
    for (; i < n; ++i)
        s0 += a[i] * b[i];
    return (s0 + s1) + (s2 + s3);
}

bool PositiveAndFinite(const std::vector<double>& spectrum)
{
    return std::all_of(spectrum.begin(), spectrum.end(),
                       [](double v) { return v > 0.0 && std::isfinite(v); });
}

// The spectrum averaged over `width` neighbouring bins (odd), around the circle of m bins of
// which bins 0 .. m/2 are given.
std::vector<double> Smoothed(const std::vector<double>& spectrum, int m, int width)
{
    const int h = width / 2;
    const int half = m / 2;
    auto at = [&](int k) {
        k = ((k % m) + m) % m;
        return spectrum[static_cast<std::size_t>(k <= half ? k : m - k)];
    };
    std::vector<double> out(spectrum.size());
    for (int k = 0; k <= half; ++k) {
        double sum = 0;
        for (int j = -h; j <= h; ++j)
            sum += at(k + j);
        out[static_cast<std::size_t>(k)] = sum / width;
    }
    return out;
}

// 1 / spectrum, the bins of least energy held at a small part of the largest: the
// preconditioner need only be positive definite, the system is solved all the same.
bool Inverted(std::vector<double>& spectrum)
{
    const double top = *std::max_element(spectrum.begin(), spectrum.end());
    if (!(top > 0.0) || !std::isfinite(top))
        return false;
    const double floor = top * 1e-12;
    for (double& v : spectrum) {
        if (!std::isfinite(v))
            return false;
        v = 1.0 / std::max(v, floor);
    }
    return true;
}

class Reporter
{
public:
    explicit Reporter(MathProgress* progress) : m_progress(progress) {}

    // Reports `fraction` of the span when it has moved by more than 2; false when cancelled.
    bool Report(double fraction, bool last = false)
    {
        if (m_progress == nullptr)
            return true;
        fraction = std::clamp(fraction, 0.0, 1.0);
        const int t = m_progress->base + static_cast<int>(fraction * m_progress->span);
        if (t <= m_last + 2 && !last)
            return true;
        if (m_progress->progress != nullptr)
            m_progress->progress->store(t, std::memory_order_release);
        if (m_progress->cancel != nullptr && m_progress->cancel->IsCancelled())
            return false;
        m_last = t;
        return true;
    }

private:
    MathProgress* m_progress;
    int m_last = 0;
};

// Of the residual, relative to b: the taps then lie within about 1e-11 of Levinson's.
constexpr double kTolerance = 1e-12;
constexpr int kMaxIterations = 1000;

bool Fail(double* x, int n)
{
    std::fill_n(x, n, 0.0);
    return false;
}

// True when some bins of the spectrum hold nothing but rounding: the circulant, and so the
// Toeplitz systems inside it, are singular.
bool HasEmptyBins(const std::vector<double>& spectrum)
{
    const double top = *std::max_element(spectrum.begin(), spectrum.end());
    return std::any_of(spectrum.begin(), spectrum.end(),
                       [top](double v) { return !(v > 1e-14 * top); });
}

// Conjugate gradients on T (spectrum `system`) with the preconditioner of spectrum `inverse`
// (already inverted), both circulants of `circulants`. A zero b is solved by zeros unless
// `singular`; any other b of a singular system fails to converge.
bool ConjugateGradients(double* x, const double* b, int n, Circulants& circulants,
                        const std::vector<double>& system, const std::vector<double>& inverse,
                        bool singular, Reporter& reporter)
{
    std::fill_n(x, n, 0.0);
    const double bNorm = std::sqrt(Dot(b, b, n));
    if (!std::isfinite(bNorm))
        return Fail(x, n);
    if (bNorm == 0.0)
        return !singular && (reporter.Report(1.0, true) || Fail(x, n));
    std::vector<double> res(b, b + n), z(static_cast<std::size_t>(n)),
        p(static_cast<std::size_t>(n)), q(static_cast<std::size_t>(n));
    circulants.Apply(inverse, res.data(), n, z.data());
    p = z;
    double rz = Dot(res.data(), z.data(), n);
    const double decades = -std::log(kTolerance);
    for (int iteration = 0; iteration < kMaxIterations; ++iteration) {
        circulants.Apply(system, p.data(), n, q.data());
        const double pq = Dot(p.data(), q.data(), n);
        if (!(pq > 0.0) || !std::isfinite(pq) || !(rz > 0.0))
            return Fail(x, n); // not positive definite, or nothing left to gain
        const double alpha = rz / pq;
        for (int i = 0; i < n; ++i) {
            x[i] += alpha * p[static_cast<std::size_t>(i)];
            res[static_cast<std::size_t>(i)] -= alpha * q[static_cast<std::size_t>(i)];
        }
        const double rNorm = std::sqrt(Dot(res.data(), res.data(), n));
        if (!std::isfinite(rNorm))
            return Fail(x, n);
        if (rNorm <= kTolerance * bNorm)
            return reporter.Report(1.0, true) || Fail(x, n);
        if (!reporter.Report(std::log(bNorm / rNorm) / decades))
            return Fail(x, n);
        circulants.Apply(inverse, res.data(), n, z.data());
        const double rzNext = Dot(res.data(), z.data(), n);
        const double beta = rzNext / rz;
        rz = rzNext;
        for (int i = 0; i < n; ++i)
            p[static_cast<std::size_t>(i)] =
                z[static_cast<std::size_t>(i)] + beta * p[static_cast<std::size_t>(i)];
    }
    return Fail(x, n);
}

} // namespace

bool SolveToeplitzLevinson(double* x, const double* r, const double* b, int n,
                           MathProgress* progress)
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

bool SolveToeplitz(double* x, const double* r, const double* b, int n, MathProgress* progress,
                   int period)
{
    if (n < 1)
        return false;
    std::fill_n(x, n, 0.0);
    if (!(r[0] > 0.0) || !std::isfinite(r[0]))
        return false;
    Reporter reporter(progress);
    if (period >= n && period % 2 == 0) {
        // T is the leading block of the period's circulant: its products are the circulant's.
        Circulants circulants(period);
        const std::vector<double> system = circulants.Spectrum(r);
        if (period == n) {
            if (!PositiveAndFinite(system))
                return false;
            std::vector<double> inverse = system;
            for (double& v : inverse)
                v = 1.0 / v;
            circulants.Apply(inverse, b, n, x);
            return reporter.Report(1.0, true) || Fail(x, n);
        }
        // About period / n bins: the width that converged fastest on sweeps and noise.
        const int width = 2 * static_cast<int>(std::lround(0.5 * period / n)) + 1;
        std::vector<double> inverse = Smoothed(system, period, width);
        if (!Inverted(inverse))
            return false;
        return ConjugateGradients(x, b, n, circulants, system, inverse, HasEmptyBins(system),
                                  reporter);
    }
    // Any symmetric Toeplitz matrix: embedded in a circulant of twice its size.
    Circulants circulants(FastEvenLength(2 * n));
    const int m = circulants.Length();
    std::vector<double> c(static_cast<std::size_t>(m), 0.0), windowed(c);
    for (int j = 0; j < n; ++j) {
        const double w = 1.0 - static_cast<double>(j) / n;
        c[static_cast<std::size_t>(j)] = r[j];
        windowed[static_cast<std::size_t>(j)] = r[j] * w;
        if (j > 0) {
            c[static_cast<std::size_t>(m - j)] = r[j];
            windowed[static_cast<std::size_t>(m - j)] = r[j] * w;
        }
    }
    const std::vector<double> system = circulants.Spectrum(c.data());
    std::vector<double> inverse = circulants.Spectrum(windowed.data());
    if (!Inverted(inverse))
        return false;
    return ConjugateGradients(x, b, n, circulants, system, inverse, false, reporter);
}
