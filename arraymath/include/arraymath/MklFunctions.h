/*
 * Declares the array-language functions in namespace mkl, grouped as construction, shape and FFT,
 * element-wise operations, reductions and sorting, and signal functions. Parameters typed
 * CMklVarargin let one declaration serve real and complex scalars, arrays, views and ranges,
 * because that class converts from each of them and answers size, type and lock queries the same
 * way. Parameters typed CMklArray take an owning array instead. Results come back by value, and a
 * second result such as an index array is delivered through a non-const reference or a pointer.
 */
#pragma once

#include "arraymath/MklArray.h"
#include "arraymath/MklException.h"
#include "arraymath/MklVarargin.h"

// The array-language functions of the library. Arguments are not changed; results are new
// arrays (they may share blocks with their arguments until written).
namespace mkl {

// Construction, shape and FFT
[[noreturn]] void error(const char* text);
// A scalar, view or range passed here becomes a temporary CMklVarargin that lives until the end of
// the calling expression, so a result must not keep a pointer to it.
CMklArray find(const CMklVarargin& x);
int any(const CMklVarargin& x);
int all(const CMklVarargin& x);
double pi();
CMklArray empty();
CMklArray transpose(const CMklArray& a);
int nextpow2(int n);
double nextpow2(double x);
int nextpow2(const CMklVarargin& x);
CMklArray ones(int rows, int cols);
CMklArray zeros(int rows, int cols);
CMklArray repmat(const CMklVarargin& x, int m, int n);
// Takes one to sixteen operands. An omitted operand binds to the one shared object
// CMklVarargin::DIN, which IsDIN recognises by its address, so an empty array that was really
// passed stays distinct from a missing one.
CMklArray
horzcat(const CMklVarargin& a1, const CMklVarargin& a2 = CMklVarargin::DIN,
        const CMklVarargin& a3 = CMklVarargin::DIN, const CMklVarargin& a4 = CMklVarargin::DIN,
        const CMklVarargin& a5 = CMklVarargin::DIN, const CMklVarargin& a6 = CMklVarargin::DIN,
        const CMklVarargin& a7 = CMklVarargin::DIN, const CMklVarargin& a8 = CMklVarargin::DIN,
        const CMklVarargin& a9 = CMklVarargin::DIN, const CMklVarargin& a10 = CMklVarargin::DIN,
        const CMklVarargin& a11 = CMklVarargin::DIN, const CMklVarargin& a12 = CMklVarargin::DIN,
        const CMklVarargin& a13 = CMklVarargin::DIN, const CMklVarargin& a14 = CMklVarargin::DIN,
        const CMklVarargin& a15 = CMklVarargin::DIN, const CMklVarargin& a16 = CMklVarargin::DIN);
CMklArray
vertcat(const CMklVarargin& a1, const CMklVarargin& a2 = CMklVarargin::DIN,
        const CMklVarargin& a3 = CMklVarargin::DIN, const CMklVarargin& a4 = CMklVarargin::DIN,
        const CMklVarargin& a5 = CMklVarargin::DIN, const CMklVarargin& a6 = CMklVarargin::DIN,
        const CMklVarargin& a7 = CMklVarargin::DIN, const CMklVarargin& a8 = CMklVarargin::DIN,
        const CMklVarargin& a9 = CMklVarargin::DIN, const CMklVarargin& a10 = CMklVarargin::DIN,
        const CMklVarargin& a11 = CMklVarargin::DIN, const CMklVarargin& a12 = CMklVarargin::DIN,
        const CMklVarargin& a13 = CMklVarargin::DIN, const CMklVarargin& a14 = CMklVarargin::DIN,
        const CMklVarargin& a15 = CMklVarargin::DIN, const CMklVarargin& a16 = CMklVarargin::DIN);
// The dimension comes first because the operands after it are a variable-length tail of defaults.
CMklArray
cat(int dim, const CMklVarargin& a1, const CMklVarargin& a2 = CMklVarargin::DIN,
    const CMklVarargin& a3 = CMklVarargin::DIN, const CMklVarargin& a4 = CMklVarargin::DIN,
    const CMklVarargin& a5 = CMklVarargin::DIN, const CMklVarargin& a6 = CMklVarargin::DIN,
    const CMklVarargin& a7 = CMklVarargin::DIN, const CMklVarargin& a8 = CMklVarargin::DIN,
    const CMklVarargin& a9 = CMklVarargin::DIN, const CMklVarargin& a10 = CMklVarargin::DIN,
    const CMklVarargin& a11 = CMklVarargin::DIN, const CMklVarargin& a12 = CMklVarargin::DIN,
    const CMklVarargin& a13 = CMklVarargin::DIN, const CMklVarargin& a14 = CMklVarargin::DIN,
    const CMklVarargin& a15 = CMklVarargin::DIN, const CMklVarargin& a16 = CMklVarargin::DIN);
CMklArray smartcat(const CMklArray& a, const CMklArray& b);
CMklArray real(const CMklVarargin& x);
CMklArray imag(const CMklVarargin& x);
CMklArray conj(const CMklVarargin& x);
CMklArray fft(const CMklArray& x, int n);
CMklArray ifft(const CMklArray& X);

// Element-wise
CMklArray plus(const CMklVarargin& a, const CMklVarargin& b);
CMklArray minus(const CMklVarargin& a, const CMklVarargin& b);
CMklArray times(const CMklVarargin& a, const CMklVarargin& b);
CMklArray rdivide(const CMklVarargin& a, const CMklVarargin& b);
CMklArray ldivide(const CMklVarargin& a, const CMklVarargin& b);
CMklArray mod(const CMklVarargin& a, const CMklVarargin& b);
// The trailing underscore is needed because "and" and "or" are reserved operator spellings in C++.
CMklArray and_(const CMklVarargin& a, const CMklVarargin& b);
CMklArray or_(const CMklVarargin& a, const CMklVarargin& b);
CMklArray gt(const CMklVarargin& a, const CMklVarargin& b);
CMklArray ge(const CMklVarargin& a, const CMklVarargin& b);
CMklArray lt(const CMklVarargin& a, const CMklVarargin& b);
CMklArray le(const CMklVarargin& a, const CMklVarargin& b);
CMklArray eq(const CMklVarargin& a, const CMklVarargin& b);
CMklArray ne(const CMklVarargin& a, const CMklVarargin& b);
// These names also exist in the C math library. When both are visible, a plain double argument
// matches the library function exactly and wins over the conversion to CMklVarargin, so qualify
// the call with mkl:: to get an array back.
CMklArray log10(const CMklVarargin& x);
CMklArray log(const CMklVarargin& x);
CMklArray exp(const CMklVarargin& x);
CMklArray cos(const CMklVarargin& x);
CMklArray sin(const CMklVarargin& x);
CMklArray abs(const CMklArray& x);
CMklArray angle(const CMklVarargin& x);
CMklArray mult(const CMklVarargin& x, double s);

// Reductions, extremes and sorting
CMklArray sum(const CMklVarargin& x, int dim);
CMklArray mean(const CMklVarargin& x, int dim);
CMklArray cumsum(const CMklVarargin& x, int dim);
CMklArray diff(const CMklVarargin& x, int n, int dim);
CMklArray max(const CMklVarargin& x);
CMklArray min(const CMklVarargin& x);
CMklArray maxabs(const CMklVarargin& x);
CMklArray minabs(const CMklVarargin& x);
// The index output comes first and is a non-const reference, so it must be a named array and not a
// temporary. A two-argument call therefore never means a comparison of two arrays.
CMklArray max(CMklArray& index, const CMklVarargin& x);
CMklArray min(CMklArray& index, const CMklVarargin& x);
CMklArray maxabs(CMklArray& index, const CMklVarargin& x);
CMklArray minabs(CMklArray& index, const CMklVarargin& x);
CMklArray sort(const CMklVarargin& x, int dim);
CMklArray sort(CMklArray& index, const CMklVarargin& x, int dim);
int dqsort_partition(double* x, int step, int lo, int hi, int* index);
void dqsort_internal(double* x, int step, int lo, int hi, int* index);

// Signal functions
CMklArray polyval(const CMklVarargin& p, const CMklVarargin& x);
CMklArray logspace(double a, double b, int n);
CMklArray freqz(const CMklArray& b, const CMklArray& a, const CMklArray& w);
CMklArray freqz(const CMklArray& b, const CMklArray& a, const CMklArray& f, double fs);
CMklArray fftfilt(const CMklArray& b, const CMklArray& x);
// The array is taken by value: the parameter is a copy that shares the caller's block until it is
// written, so it can be worked on without changing the caller's array.
CMklArray unwrap(CMklArray p);
CMklArray grpdelay(CMklArray* w, const CMklArray& b, const CMklArray& a,
                   const CMklArray& n = CMklArrayBase::DIN);
// Differs from the overload above by its leading argument: this one starts with a coefficient
// array, the other with a pointer to an output array.
CMklArray grpdelay(const CMklArray& b, const CMklArray& a, const CMklArray& f, double fs);
CMklArray mdft(CMklArray x, int n = -1);
CMklArray imdft(const CMklArray& x, int, int);
CMklArray sorvanfir(const CMklArray& a, const CMklArray& b, int);

} // namespace mkl
