// Element-wise arithmetic on 10^6-element arrays against the plain loop it stands for; the
// loop allocates its result as the array operation does.

#include "numrt/Numrt.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

// Times addition, scaling and division of numrt arrays, each paired with a hand-written loop over
// the same values. Operands are built before the timed loop, while every iteration creates and
// drops its own result. Both halves of a pair report items processed from the same element count,
// so their rates compare directly.
constexpr int kElements = 1000000;

// Values run from scale to scale * kElements and start at k + 1, so with a nonzero scale no
// element is zero and the array can serve as a divisor.
numrt::Array ramp(double scale)
{
    numrt::Array a = numrt::zeros(kElements, 1);
    double* p = a.mutableRealData();
    for (int k = 0; k < kElements; ++k)
        p[k] = scale * (k + 1);
    return a;
}

void ArrayPlus(benchmark::State& state)
{
    const numrt::Array a = ramp(1.0), b = ramp(0.5);
    for (auto _ : state) {
        numrt::Array c = a + b;
        benchmark::DoNotOptimize(c.realData());
    }
    state.SetItemsProcessed(state.iterations() * kElements);
}
BENCHMARK(ArrayPlus);

void PlainLoopPlus(benchmark::State& state)
{
    std::vector<double> a(kElements), b(kElements);
    for (int k = 0; k < kElements; ++k) {
        // The same values as ramp(1.0) and ramp(0.5), which ArrayPlus adds.
        a[k] = k + 1.0;
        b[k] = 0.5 * (k + 1);
    }
    for (auto _ : state) {
        // Allocated inside the loop to match the array's fresh result; the vector also zero-fills
        // itself before the sums are stored.
        std::vector<double> c(kElements);
        for (int k = 0; k < kElements; ++k)
            c[k] = a[k] + b[k];
        benchmark::DoNotOptimize(c.data());
    }
    state.SetItemsProcessed(state.iterations() * kElements);
}
BENCHMARK(PlainLoopPlus);

void ArrayTimesScalar(benchmark::State& state)
{
    const numrt::Array a = ramp(1.0);
    for (auto _ : state) {
        // The scalar applies to every element, so only one array is read, against two in the
        // addition.
        numrt::Array c = numrt::times(a, 0.25);
        benchmark::DoNotOptimize(c.realData());
    }
    state.SetItemsProcessed(state.iterations() * kElements);
}
BENCHMARK(ArrayTimesScalar);

void PlainLoopTimesScalar(benchmark::State& state)
{
    std::vector<double> a(kElements);
    for (int k = 0; k < kElements; ++k)
        a[k] = k + 1.0;
    for (auto _ : state) {
        std::vector<double> c(kElements);
        for (int k = 0; k < kElements; ++k)
            c[k] = a[k] * 0.25;
        benchmark::DoNotOptimize(c.data());
    }
    state.SetItemsProcessed(state.iterations() * kElements);
}
BENCHMARK(PlainLoopTimesScalar);

void ArrayDivide(benchmark::State& state)
{
    // Element k is (k + 1) / (0.5 * (k + 1)), so every quotient is exactly 2.
    const numrt::Array a = ramp(1.0), b = ramp(0.5);
    for (auto _ : state) {
        numrt::Array c = numrt::rdivide(a, b);
        benchmark::DoNotOptimize(c.realData());
    }
    state.SetItemsProcessed(state.iterations() * kElements);
}
BENCHMARK(ArrayDivide);

void PlainLoopDivide(benchmark::State& state)
{
    std::vector<double> a(kElements), b(kElements);
    for (int k = 0; k < kElements; ++k) {
        a[k] = k + 1.0;
        // Starts at 0.5, so the loop below never divides by zero.
        b[k] = 0.5 * (k + 1);
    }
    for (auto _ : state) {
        std::vector<double> c(kElements);
        for (int k = 0; k < kElements; ++k)
            c[k] = a[k] / b[k];
        benchmark::DoNotOptimize(c.data());
    }
    // Counts one item per quotient, not per operand read: 10 iterations make 10 million items.
    state.SetItemsProcessed(state.iterations() * kElements);
}
BENCHMARK(PlainLoopDivide);

} // namespace
