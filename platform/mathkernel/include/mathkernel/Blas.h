#pragma once

// BLAS level 1 with the reference increment rules: element i of a vector of n elements with
// increment inc lies at x[i * inc] when inc >= 0 and at x[(n - 1 - i) * -inc] when inc < 0
// (so x is always the lowest address touched). An increment of 0 repeats one element.
// Complex vectors are interleaved pairs of doubles (real, imaginary); their increments count
// complex elements. A count of 0 or below does nothing.
namespace mathkernel {

void dcopy(int n, const double* x, int incx, double* y, int incy);
void zcopy(int n, const double* x, int incx, double* y, int incy);
// 4-byte elements (32-bit integers).
void icopy(int n, const int* x, int incx, int* y, int incy);

void dscal(int n, double alpha, double* x, int incx);
void zscal(int n, double alphaRe, double alphaIm, double* x, int incx);

// y := alpha * x + y
void daxpy(int n, double alpha, const double* x, int incx, double* y, int incy);
void zaxpy(int n, double alphaRe, double alphaIm, const double* x, int incx, double* y, int incy);

double ddot(int n, const double* x, int incx, const double* y, int incy);

// 1-based position of the first element of largest (smallest) magnitude; 0 when n < 1.
int idamax(int n, const double* x, int incx);
int idamin(int n, const double* x, int incx);

} // namespace mathkernel
