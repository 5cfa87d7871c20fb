#pragma once

// Signal operations of the numeric run time. Unless said otherwise they work along the first
// non-singleton dimension: down the columns of a matrix, along a row vector.

#include "numrt/Array.h"

namespace numrt {

// Discrete Fourier transform of n points (each column padded with zeros or truncated; an empty
// n keeps the length) along dim (0: the first non-singleton one). Plans are made once per
// length and kept; results do not change from run to run.
Array fft(const Array& x, const Array& n = Array(), int dim = 0);
// The inverse, scaled by 1/n.
Array ifft(const Array& x, const Array& n = Array(), int dim = 0);

// y = filter(b, a, x): the rational filter b(z)/a(z) normalised by a(1), transposed direct
// form II from zero initial conditions.
Array filter(const Array& b, const Array& a, const Array& x);
// Full convolution of two vectors, oriented as the longer one (the second when of equal length).
Array conv(const Array& a, const Array& b);

// yi = interp1(x, y, xi, method, "extrap"): methods "linear" (default), "*linear" (x equally
// spaced), "cubic" and "*cubic" (shape-preserving piecewise cubic Hermite). Points outside
// x are NaN unless "extrap" is given. y is a vector or has one column per curve.
Array interp1(const Array& x, const Array& y, const Array& xi);
Array interp1(const Array& x, const Array& y, const Array& xi, const Array& method);
Array interp1(const Array& x, const Array& y, const Array& xi, const Array& method,
              const Array& extrap);
// Linear interpolation of a column x (increasing) without checks; NaN outside.
Array interp1q(const Array& x, const Array& y, const Array& xi);

// Phase unwrapped by adding multiples of 2*pi where a step exceeds pi.
Array unwrap(const Array& p);

// Polynomials: coefficients from the highest power down.
Array polyval(const Array& p, const Array& x);
Array roots(const Array& p);
// Coefficients of the characteristic polynomial of a square matrix, or of the polynomial with
// the given roots.
Array poly(const Array& a);

// Removes the least-squares line ("linear", the default) or the mean ("constant") of each
// column.
Array detrend(const Array& x);
Array detrend(const Array& x, const Array& kind);

} // namespace numrt
