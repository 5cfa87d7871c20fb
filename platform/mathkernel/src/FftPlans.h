#pragma once

#include <fftw3.h>

#include <initializer_list>

namespace mathkernel {
namespace detail {

enum class PlanKind { ComplexForward, ComplexBackward, RealForward, RealInverse };

// The cached plan of one kind and length for transforms in place or out of place; an aligned
// plan when every one of the buffers has FFTW's alignment, an unaligned one otherwise.
fftw_plan PlanFor(PlanKind kind, int n, bool inPlace, std::initializer_list<const void*> buffers);

} // namespace detail
} // namespace mathkernel
