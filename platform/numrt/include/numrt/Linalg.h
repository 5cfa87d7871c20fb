#pragma once

// Linear algebra of the numeric run time.

#include "numrt/Array.h"

namespace numrt {

// a \ b: square a by LU with partial pivoting; rectangular a by least squares through QR with
// column pivoting, which gives the basic solution (at most rank(a) non-zero entries) when a is
// rank deficient.
Array mldivide(const Array& a, const Array& b);
// b / a = (a.' \ b.').'
Array mrdivide(const Array& b, const Array& a);
// inv and a singular square solve warn "Matrix is singular to working precision." and give Inf.
Array inv(const Array& a);
Array det(const Array& a);
// Eigenvalues as a column (ascending for a real symmetric matrix).
Array eig(const Array& a);

} // namespace numrt
