#pragma once

// Four doubles in one vector register (AVX2) or two (the baseline), for the loops that update
// an array's elements pairwise with their mirrors.
namespace mathkernel {

typedef double Lanes __attribute__((vector_size(32)));

// Reverses v's lanes in place. Taken by reference: a 32-byte vector passed or returned by value
// has another calling convention with AVX than without, which the compilers warn of.
inline void reverseLanes(Lanes& v)
{
    v = __builtin_shufflevector(v, v, 3, 2, 1, 0);
}

} // namespace mathkernel
