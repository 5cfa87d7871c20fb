/*
 * Array math on doubles, one element at a time: each function loops over n elements and uses plain
 * division or the standard library function, so a count of zero or less writes nothing, and
 * special values come out as those operations define them.
 */
#include "mathkernel/VectorMath.h"

#include <cmath>

namespace mathkernel {

void vdDiv(int n, const double* a, const double* b, double* r)
{
    for (int i = 0; i < n; ++i)
        r[i] = a[i] / b[i];
}

void vdLog10(int n, const double* a, double* r)
{
    for (int i = 0; i < n; ++i)
        r[i] = std::log10(a[i]);
}

void vdLn(int n, const double* a, double* r)
{
    for (int i = 0; i < n; ++i)
        r[i] = std::log(a[i]);
}

void vdExp(int n, const double* a, double* r)
{
    for (int i = 0; i < n; ++i)
        r[i] = std::exp(a[i]);
}

void vdCos(int n, const double* a, double* r)
{
    for (int i = 0; i < n; ++i)
        r[i] = std::cos(a[i]);
}

void vdSin(int n, const double* a, double* r)
{
    for (int i = 0; i < n; ++i)
        r[i] = std::sin(a[i]);
}

void vdSqrt(int n, const double* a, double* r)
{
    for (int i = 0; i < n; ++i)
        r[i] = std::sqrt(a[i]);
}

void vdAtan2(int n, const double* a, const double* b, double* r)
{
    for (int i = 0; i < n; ++i)
        r[i] = std::atan2(a[i], b[i]);
}

void vdSinCos(int n, const double* a, double* sines, double* cosines)
{
    for (int i = 0; i < n; ++i) {
        // Read before either store, so sines or cosines may be the same array as a.
        const double x = a[i];
        sines[i] = std::sin(x);
        cosines[i] = std::cos(x);
    }
}

void vdHypot(int n, const double* a, const double* b, double* r)
{
    // std::hypot avoids overflow in the squares: 1e200 and 1e200 give about 1.41e200.
    for (int i = 0; i < n; ++i)
        r[i] = std::hypot(a[i], b[i]);
}

} // namespace mathkernel
