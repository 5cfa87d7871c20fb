#pragma once

#include <cstddef>

namespace kestrin {

// Solves T x = y for the symmetric Toeplitz matrix T(j, k) = r[|j - k|] of order n by the
// Levinson recursion (O(n^2)). r, y and x hold n doubles each; x may not alias r or y.
// A singular leading minor yields Inf or NaN in x, as a general solver without pivoting would.
void levinsonSolve(const double* r, const double* y, std::size_t n, double* x);

} // namespace kestrin
