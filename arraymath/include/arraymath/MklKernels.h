#pragma once

#include "arraymath/MklTypes.h"

// The element kernels: one operation over strided vectors of doubles or complex doubles.
// Steps count elements of the vector's own type; element i is at pointer + i * step. dst may
// equal src. Arithmetic runs in extended precision and each result is rounded once.
extern "C" {

void daddsd(double* dst, int dstStep, const double* src, int srcStep, double s, int count);
void zaddsd(complexd* dst, int dstStep, const complexd* src, int srcStep, double s, int count);
void zaddsz(complexd* dst, int dstStep, const complexd* src, int srcStep, double sRe, double sIm,
            int count);
void dmuldi(double* dst, int dstStep, const double* src, int srcStep, int count);
void dmulsd(double* dst, int dstStep, const double* src, int srcStep, double s, int count);
void zmulzi(complexd* dst, int dstStep, const complexd* src, int srcStep, int count);
void zmulczi(complexd* dst, int dstStep, const complexd* src, int srcStep, int count);
void zmuldi(complexd* dst, int dstStep, const double* src, int srcStep, int count);
void zmulsd(complexd* dst, int dstStep, const complexd* src, int srcStep, double s, int count);
void zmulsz(complexd* dst, int dstStep, const complexd* src, int srcStep, double sRe, double sIm,
            int count);
void ddivdi(double* dst, int dstStep, const double* src, int srcStep, int count);
void ddivrsd(double* dst, int dstStep, const double* src, int srcStep, double s, int count);
void zdivzi(complexd* dst, int dstStep, const complexd* src, int srcStep, int count);
void zdivrsz(complexd* dst, int dstStep, const complexd* src, int srcStep, double sRe, double sIm,
             int count);

// mod(a, b) = a - b * floor(a / b): a non-zero result has the sign of b; mod(a, 0) = a.
void dmoddi(double* dst, int dstStep, const double* src, int srcStep, int count);
void dmodsd(double* dst, int dstStep, const double* src, int srcStep, double s, int count);
void dmodrsd(double* dst, int dstStep, const double* src, int srcStep, double s, int count);

// Comparisons store exactly 1.0 or 0.0.
void dgtsd(double* dst, int dstStep, const double* src, int srcStep, double s, int count);
void dgesd(double* dst, int dstStep, const double* src, int srcStep, double s, int count);
void dltsd(double* dst, int dstStep, const double* src, int srcStep, double s, int count);
void dlesd(double* dst, int dstStep, const double* src, int srcStep, double s, int count);
void deqsd(double* dst, int dstStep, const double* src, int srcStep, double s, int count);
void dnesd(double* dst, int dstStep, const double* src, int srcStep, double s, int count);
void dgtdi(double* dst, int dstStep, const double* src, int srcStep, int count);
void dgedi(double* dst, int dstStep, const double* src, int srcStep, int count);
void dltdi(double* dst, int dstStep, const double* src, int srcStep, int count);
void dledi(double* dst, int dstStep, const double* src, int srcStep, int count);
void deqdi(double* dst, int dstStep, const double* src, int srcStep, int count);
void dnedi(double* dst, int dstStep, const double* src, int srcStep, int count);

// Gather and scatter through 1-based indices: every index is checked first, so a refused
// call (result 0) writes nothing.
int dindxd(double* dst, int dstStep, const double* src, int srcCount, const int* index,
           int indexStep, int count);
int dindrd(double* dst, int dstCount, const double* src, int srcStep, const int* index,
           int indexStep, int count);

// 1-based positions of the non-zero elements (a NaN counts as zero); returns how many.
int findnz(int* out, const double* src, int srcStep, int count);
double dsum(const double* x, int step, int count);
double dinprodd(const double* x, int xStep, const double* y, int yStep, int count);

// Complete the upper half of a real signal's spectrum from its lower half; each touches only
// its own component. Both return length / 2.
int mirror_real(complexd* x, int length);
int mirror_imag_and_neg(complexd* x, int length);

} // extern "C"
