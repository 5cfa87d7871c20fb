#pragma once

// Element functions over n contiguous doubles; r may equal an input.
namespace mathkernel {

void vdDiv(int n, const double* a, const double* b, double* r);
void vdLog10(int n, const double* a, double* r);
void vdLn(int n, const double* a, double* r);
void vdExp(int n, const double* a, double* r);
void vdCos(int n, const double* a, double* r);
void vdSin(int n, const double* a, double* r);
void vdSqrt(int n, const double* a, double* r);
// r = atan2(a, b)
void vdAtan2(int n, const double* a, const double* b, double* r);
void vdSinCos(int n, const double* a, double* sines, double* cosines);
// r = |a + ib| without overflow or underflow in the intermediate squares.
void vdHypot(int n, const double* a, const double* b, double* r);

} // namespace mathkernel
