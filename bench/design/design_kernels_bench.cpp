// The speaker design's inner kernels, the form they had before beside the one in use, in the
// same run: the stability test (complex step-down with a new vector a step, against the real one
// in place), the Levinson-Durbin recursion (complex with a copy of the polynomial a step, against
// the levinson module on real data), Kestrin's Toeplitz solve and the math kernel's dot product
// (one running sum against four). Compare the times of each Old/New pair.

#include "../../matlib/core/src/StabilityTest.h"

#include "LevinsonSolve.h"

#include <mathkernel/Blas.h>
#include <numrt/Numrt.h>
#include <rindle/Rindle.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <random>
#include <vector>

namespace {

using Complex = std::complex<double>;

// A stable real polynomial of n coefficients, stepped up from reflection coefficients small
// enough that the coefficients stay finite: the test runs every step.
std::vector<double> stablePolynomial(std::size_t n)
{
    std::mt19937 random(11);
    std::uniform_real_distribution<double> k(-0.02, 0.02);
    std::vector<double> a{1.0};
    // Each pass adds one coefficient: next is a plus km times a reversed and shifted by one. From
    // {1}, km = 0.01 gives {1, 0.01}, then km = 0.02 gives {1, 0.0102, 0.02}. Since |km| is below
    // 1 the roots stay inside the unit circle, and the leading 1 does not change.
    while (a.size() < n) {
        const double km = k(random);
        std::vector<double> next(a.size() + 1, 0.0);
        for (std::size_t i = 0; i < a.size(); ++i) {
            next[i] += a[i];
            next[a.size() - i] += km * a[i];
        }
        a = std::move(next);
    }
    return a;
}

void BM_StableOldComplex(benchmark::State& state)
{
    const std::vector<double> a = stablePolynomial(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        // The old test consumes its argument, so a complex copy is made in every pass and is part
        // of its time.
        std::vector<Complex> c(a.begin(), a.end());
        benchmark::DoNotOptimize(rindle::detail::isStablePolynomial(std::move(c), [] {}));
    }
}
void BM_StableNewReal(benchmark::State& state)
{
    const std::vector<double> a = stablePolynomial(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(rindle::detail::isStableRealPolynomial(a, [] {}));
    // Outside the timed loop both tests run once more on the same polynomial; the counter "same"
    // is 1 when their answers agree.
    std::vector<Complex> c(a.begin(), a.end());
    state.counters["stable"] = rindle::detail::isStableRealPolynomial(a, [] {});
    state.counters["same"] = rindle::detail::isStableRealPolynomial(a, [] {}) ==
                             rindle::detail::isStablePolynomial(std::move(c), [] {});
}
BENCHMARK(BM_StableOldComplex)->Arg(1024)->Arg(4096)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StableNewReal)->Arg(1024)->Arg(4096)->Unit(benchmark::kMillisecond);

// An autocorrelation of the all-pass fit's kind: a decaying, positive-definite sequence.
std::vector<double> autocorrelation(std::size_t n)
{
    std::vector<double> r(n);
    for (std::size_t k = 0; k < n; ++k)
        r[k] = std::pow(0.97, static_cast<double>(k)) * std::cos(0.01 * static_cast<double>(k));
    return r;
}

// The recursion as it was: complex arithmetic on the real data, the polynomial copied a step.
std::vector<Complex> oldDurbin(const std::vector<double>& R)
{
    // R needs at least one element and a nonzero R[0], which becomes the first divisor e.
    const std::size_t order = R.size() - 1;
    std::vector<Complex> r(R.begin(), R.end()), a(order + 1), previous(order + 1);
    a[0] = 1.0;
    Complex e = r[0];
    for (std::size_t m = 1; m <= order; ++m) {
        Complex acc = 0.0;
        // With R = {1, 0.5, 0.25}: at m = 1 acc is 0.5, km is -0.5 and e becomes 0.75; at m = 2
        // acc is 0.25 - 0.5 * 0.5 = 0, so a ends as {1, -0.5, 0}.
        for (std::size_t j = 0; j < m; ++j)
            acc += a[j] * r[m - j];
        const Complex km = -acc / e;
        // a[j] and a[m - j] each need the other's old value; without the copy the second half of
        // the loop would read entries already changed.
        previous = a;
        for (std::size_t j = 1; j < m; ++j)
            a[j] = previous[j] + km * std::conj(previous[m - j]);
        a[m] = km;
        e *= 1.0 - std::norm(km);
    }
    return a;
}

void BM_LevinsonOldComplex(benchmark::State& state)
{
    const std::vector<double> r = autocorrelation(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(oldDurbin(r));
}
void BM_LevinsonNewModule(benchmark::State& state)
{
    RindleInitialize();
    const numrt::Array r = numrt::column(autocorrelation(static_cast<std::size_t>(state.range(0))));
    {
        // The two results are compared before the timing starts. value(k) counts from 1 and the
        // vector from 0; only the real parts of the old result enter, its input being real.
        const numrt::Array a = mlfNLevinson(1, {}, &r, nullptr);
        const std::vector<Complex> old =
            oldDurbin(autocorrelation(static_cast<std::size_t>(state.range(0))));
        double difference = 0;
        for (int k = 1; k <= a.numel(); ++k)
            difference = std::max(
                difference, std::abs(a.value(k) - old[static_cast<std::size_t>(k - 1)].real()));
        state.counters["maxdiff"] = difference;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(mlfNLevinson(1, {}, &r, nullptr));
    RindleTerminate();
}
BENCHMARK(BM_LevinsonOldComplex)->Arg(1024)->Arg(4096)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LevinsonNewModule)->Arg(1024)->Arg(4096)->Unit(benchmark::kMillisecond);

// Kestrin's solve with the one running sum it had.
void oldLevinsonSolve(const double* r, const double* y, std::size_t n, double* x)
{
    std::vector<double> a(n, 0.0), b(n, 0.0);
    const auto dot = [&](const double* u, std::size_t m) {
        double s = 0.0;
        for (std::size_t k = 0; k < m; ++k)
            s += u[k] * r[m - k];
        return s;
    };
    // The steps below build x by subtraction, and the timed loop passes the same x again, so its
    // old contents have to go first.
    for (std::size_t k = 0; k < n; ++k)
        x[k] = 0.0;
    double alpha = r[0];
    x[0] = y[0] / r[0];
    b[0] = 1.0 / r[0];
    a[0] = 1.0;
    // Grows the solution from size i - 1 to i. b becomes the first column of the inverse of the
    // leading i x i matrix; read backwards it is the last column, because the matrix is symmetric
    // Toeplitz. For r = {1, 0.5} and y = {1, 1}: beta is 0.5, alpha 0.75, b {4/3, -2/3}, d -0.5,
    // and x becomes {2/3, 2/3}.
    for (std::size_t i = 2; i <= n; ++i) {
        const double beta = dot(a.data(), i - 1);
        const double c = beta * b[0];
        alpha -= beta * c;
        // a has to take the old b, and b below the new a, so the two loops cannot be swapped or
        // merged. b[i - 1] is still 0 here, which keeps a[0] at 1.
        for (std::size_t k = 0; k < i; ++k)
            a[k] -= beta * b[i - 1 - k];
        const double g = c / alpha;
        for (std::size_t k = 0; k < i; ++k)
            b[k] -= g * a[i - 1 - k];
        // d is the error in the new last row; subtracting d times b reversed corrects that row and
        // leaves the earlier ones as solved.
        const double d = dot(x, i - 1) - y[i - 1];
        for (std::size_t k = 0; k < i; ++k)
            x[k] -= d * b[i - 1 - k];
    }
}

void Solve(benchmark::State& state, bool old)
{
    const auto n = static_cast<std::size_t>(state.range(0));
    std::mt19937 generator(4096);
    std::normal_distribution<double> normal;
    const std::vector<double> r = autocorrelation(n);
    std::vector<double> y(n), x(n), x0(n);
    for (std::size_t k = 0; k < n; ++k)
        y[k] = normal(generator);
    // Both solvers run once before the timing; reldiff below is the largest deviation over the
    // largest entry of the old solution.
    oldLevinsonSolve(r.data(), y.data(), n, x0.data());
    kestrin::levinsonSolve(r.data(), y.data(), n, x.data());
    double difference = 0, largest = 0;
    for (std::size_t k = 0; k < n; ++k) {
        difference = std::max(difference, std::abs(x[k] - x0[k]));
        largest = std::max(largest, std::abs(x0[k]));
    }
    for (auto _ : state) {
        if (old)
            oldLevinsonSolve(r.data(), y.data(), n, x.data());
        else
            kestrin::levinsonSolve(r.data(), y.data(), n, x.data());
        benchmark::DoNotOptimize(x.data());
    }
    state.counters["reldiff"] = difference / largest;
}
void BM_KestrinSolveOld(benchmark::State& state)
{
    Solve(state, true);
}
void BM_KestrinSolveNew(benchmark::State& state)
{
    Solve(state, false);
}
BENCHMARK(BM_KestrinSolveOld)->Arg(4096)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KestrinSolveNew)->Arg(4096)->Unit(benchmark::kMillisecond);

void Dot(benchmark::State& state, bool old)
{
    const int n = static_cast<int>(state.range(0)), inc = static_cast<int>(state.range(1));
    std::vector<double> x(static_cast<std::size_t>(n)), y(static_cast<std::size_t>(n));
    for (int k = 0; k < n; ++k) {
        x[static_cast<std::size_t>(k)] = std::sin(k * 0.1);
        y[static_cast<std::size_t>(k)] = std::cos(k * 0.3);
    }
    for (auto _ : state) {
        double s = 0.0;
        if (old) {
            // The BLAS convention for a negative step starts at the far end: for n = 4096 and inc
            // = -1, x[0] meets y[4095]. y holds just n elements, so inc has to stay within -1 to
            // 1.
            const std::ptrdiff_t iy0 = inc < 0 ? static_cast<std::ptrdiff_t>(n - 1) * -inc : 0;
            std::ptrdiff_t iy = iy0;
            for (int i = 0; i < n; ++i, iy += inc)
                s += x[static_cast<std::size_t>(i)] * y[static_cast<std::size_t>(iy)];
        } else {
            s = mathkernel::ddot(n, x.data(), 1, y.data(), inc);
        }
        benchmark::DoNotOptimize(s);
    }
}
void BM_DotOld(benchmark::State& state)
{
    Dot(state, true);
}
void BM_DotNew(benchmark::State& state)
{
    Dot(state, false);
}
BENCHMARK(BM_DotOld)->Args({4096, 1})->Args({4096, -1});
BENCHMARK(BM_DotNew)->Args({4096, 1})->Args({4096, -1});

} // namespace
