/*
 * Runs strided loops over double and complex arrays: arithmetic, comparisons that store 1.0 or
 * 0.0, copies through one-based indices, sums and the mirroring of half a spectrum. Most
 * arithmetic entry points only hand a lambda to one of four loop templates, which widen the
 * operands, apply it and store the rounded result. In the in-place forms dst supplies the left
 * operand and receives the result. Steps count elements, not bytes, and a count of zero or less
 * reads and writes no element. No state is kept between calls.
 */
#include "arraymath/MklKernels.h"

#include <cmath>
#include <cstddef>

// Intermediate values are long double (the processor's extended precision); each result is
// rounded to double once, when it is stored.
using Wide = long double;

namespace {

// The index is widened before the multiplication: i = 50000 with step 50000 gives 2500000000,
// which a 32-bit int cannot hold. A negative step walks backwards from the pointer passed in.
inline std::ptrdiff_t At(int i, int step)
{
    return static_cast<std::ptrdiff_t>(i) * step;
}

// The operation sees only the source element; a scalar operand travels inside the lambda. Each
// element is read before its result is stored, so dst may equal src when the steps are equal.
template <class Op>
void ScalarForm(double* dst, int dstStep, const double* src, int srcStep, int count, Op op)
{
    for (int i = 0; i < count; ++i)
        dst[At(i, dstStep)] = static_cast<double>(op(static_cast<Wide>(src[At(i, srcStep)])));
}

// The old value of dst goes in as the first argument, which fixes the order for division: dst 6
// and src 3 store 2.
template <class Op>
void InPlaceForm(double* dst, int dstStep, const double* src, int srcStep, int count, Op op)
{
    for (int i = 0; i < count; ++i) {
        double& d = dst[At(i, dstStep)];
        d = static_cast<double>(op(static_cast<Wide>(d), static_cast<Wide>(src[At(i, srcStep)])));
    }
}

template <class Op>
void ComplexForm(complexd* dst, int dstStep, const complexd* src, int srcStep, int count, Op op)
{
    for (int i = 0; i < count; ++i) {
        // Copied by value, and both parts are computed into locals before either is stored, so dst
        // may be the same element as src.
        const complexd z = src[At(i, srcStep)];
        Wide re, im;
        op(static_cast<Wide>(z.re), static_cast<Wide>(z.im), re, im);
        complexd& d = dst[At(i, dstStep)];
        d.re = static_cast<double>(re);
        d.im = static_cast<double>(im);
    }
}

template <class Op>
void ComplexInPlaceForm(complexd* dst, int dstStep, const complexd* src, int srcStep, int count,
                        Op op)
{
    for (int i = 0; i < count; ++i) {
        const complexd z = src[At(i, srcStep)];
        complexd& d = dst[At(i, dstStep)];
        Wide re, im;
        // The imaginary result of a product still needs the old real part, so d must not be
        // written until op has returned.
        op(static_cast<Wide>(d.re), static_cast<Wide>(d.im), static_cast<Wide>(z.re),
           static_cast<Wide>(z.im), re, im);
        d.re = static_cast<double>(re);
        d.im = static_cast<double>(im);
    }
}

inline double Flag(bool b)
{
    return b ? 1.0 : 0.0;
}

} // namespace

extern "C" {

void daddsd(double* dst, int dstStep, const double* src, int srcStep, double s, int count)
{
    const Wide w = s;
    ScalarForm(dst, dstStep, src, srcStep, count, [w](Wide x) { return w + x; });
}

// A real scalar moves only the real part; the imaginary part passes through unchanged.
void zaddsd(complexd* dst, int dstStep, const complexd* src, int srcStep, double s, int count)
{
    const Wide w = s;
    ComplexForm(dst, dstStep, src, srcStep, count, [w](Wide c, Wide d, Wide& re, Wide& im) {
        re = w + c;
        im = d;
    });
}

void zaddsz(complexd* dst, int dstStep, const complexd* src, int srcStep, double sRe, double sIm,
            int count)
{
    const Wide a = sRe, b = sIm;
    ComplexForm(dst, dstStep, src, srcStep, count, [a, b](Wide c, Wide d, Wide& re, Wide& im) {
        re = a + c;
        im = b + d;
    });
}

void dmuldi(double* dst, int dstStep, const double* src, int srcStep, int count)
{
    InPlaceForm(dst, dstStep, src, srcStep, count, [](Wide a, Wide b) { return a * b; });
}

void dmulsd(double* dst, int dstStep, const double* src, int srcStep, double s, int count)
{
    const Wide w = s;
    ScalarForm(dst, dstStep, src, srcStep, count, [w](Wide x) { return w * x; });
}

// With dst 1+2i and src 3+4i, re is 3 - 8 = -5 and im is 4 + 6 = 10.
void zmulzi(complexd* dst, int dstStep, const complexd* src, int srcStep, int count)
{
    ComplexInPlaceForm(dst, dstStep, src, srcStep, count,
                       [](Wide a, Wide b, Wide c, Wide d, Wide& re, Wide& im) {
                           re = a * c - b * d;
                           im = a * d + b * c;
                       });
}

// Multiplies dst by the conjugate of src, not the reverse: dst 1+2i and src 3+4i give 3 + 8 = 11
// and 6 - 4 = 2, so 11+2i.
void zmulczi(complexd* dst, int dstStep, const complexd* src, int srcStep, int count)
{
    ComplexInPlaceForm(dst, dstStep, src, srcStep, count,
                       [](Wide a, Wide b, Wide c, Wide d, Wide& re, Wide& im) {
                           re = a * c + b * d;
                           im = b * c - a * d;
                       });
}

// The operands differ in type, so none of the loop templates fits. srcStep counts doubles while
// dstStep counts complex elements.
void zmuldi(complexd* dst, int dstStep, const double* src, int srcStep, int count)
{
    for (int i = 0; i < count; ++i) {
        const Wide s = src[At(i, srcStep)];
        complexd& d = dst[At(i, dstStep)];
        d.re = static_cast<double>(d.re * s);
        d.im = static_cast<double>(d.im * s);
    }
}

void zmulsd(complexd* dst, int dstStep, const complexd* src, int srcStep, double s, int count)
{
    const Wide w = s;
    ComplexForm(dst, dstStep, src, srcStep, count, [w](Wide c, Wide d, Wide& re, Wide& im) {
        re = w * c;
        im = w * d;
    });
}

void zmulsz(complexd* dst, int dstStep, const complexd* src, int srcStep, double sRe, double sIm,
            int count)
{
    const Wide a = sRe, b = sIm;
    ComplexForm(dst, dstStep, src, srcStep, count, [a, b](Wide c, Wide d, Wide& re, Wide& im) {
        re = a * c - b * d;
        im = a * d + b * c;
    });
}

// A zero divisor is not tested for; IEEE division yields an infinity, or NaN for 0/0.
void ddivdi(double* dst, int dstStep, const double* src, int srcStep, int count)
{
    InPlaceForm(dst, dstStep, src, srcStep, count, [](Wide a, Wide b) { return a / b; });
}

// The scalar is the dividend here: s = 1 and an element of 4 store 0.25.
void ddivrsd(double* dst, int dstStep, const double* src, int srcStep, double s, int count)
{
    const Wide w = s;
    ScalarForm(dst, dstStep, src, srcStep, count, [w](Wide x) { return w / x; });
}

void zdivzi(complexd* dst, int dstStep, const complexd* src, int srcStep, int count)
{
    ComplexInPlaceForm(dst, dstStep, src, srcStep, count,
                       [](Wide a, Wide b, Wide c, Wide d, Wide& re, Wide& im) {
                           // Multiplies by the conjugate and divides by the squared modulus:
                           // (-5+10i)/(3+4i) has q = 25 and gives 25/25 = 1 and 50/25 = 2. The
                           // wider exponent range matters for q, since the square of 1e200
                           // overflows a double. A zero divisor makes q 0 and turns a finite
                           // dividend into NaN in both parts.
                           const Wide q = c * c + d * d;
                           re = (a * c + b * d) / q;
                           im = (b * c - a * d) / q;
                       });
}

// a+bi is the scalar dividend and c+di the element, so the formula is that of zdivzi with the
// scalar in the place of dst.
void zdivrsz(complexd* dst, int dstStep, const complexd* src, int srcStep, double sRe, double sIm,
             int count)
{
    const Wide a = sRe, b = sIm;
    ComplexForm(dst, dstStep, src, srcStep, count, [a, b](Wide c, Wide d, Wide& re, Wide& im) {
        const Wide q = c * c + d * d;
        re = (a * c + b * d) / q;
        im = (b * c - a * d) / q;
    });
}

// Defines two functions per operator. In the sd form the element stands left of the scalar; in the
// di form the old dst stands left of src and is overwritten by the flag.
#define MKL_COMPARE_KERNELS(name, op)                                                              \
    void d##name##sd(double* dst, int dstStep, const double* src, int srcStep, double s,           \
                     int count)                                                                    \
    {                                                                                              \
        for (int i = 0; i < count; ++i)                                                            \
            dst[At(i, dstStep)] = Flag(src[At(i, srcStep)] op s);                                  \
    }                                                                                              \
    void d##name##di(double* dst, int dstStep, const double* src, int srcStep, int count)          \
    {                                                                                              \
        for (int i = 0; i < count; ++i) {                                                          \
            double& d = dst[At(i, dstStep)];                                                       \
            d = Flag(d op src[At(i, srcStep)]);                                                    \
        }                                                                                          \
    }

// A NaN on either side gives 0 for these operators except ne, which gives 1.
MKL_COMPARE_KERNELS(gt, >)
MKL_COMPARE_KERNELS(ge, >=)
MKL_COMPARE_KERNELS(lt, <)
MKL_COMPARE_KERNELS(le, <=)
MKL_COMPARE_KERNELS(eq, ==)
MKL_COMPARE_KERNELS(ne, !=)

#undef MKL_COMPARE_KERNELS

int dindxd(double* dst, int dstStep, const double* src, int srcCount, const int* index,
           int indexStep, int count)
{
    // Every index is checked before the first store, so a return of 0 means dst is untouched.
    for (int k = 0; k < count; ++k) {
        const int i = index[At(k, indexStep)];
        if (i < 1 || i > srcCount)
            return 0;
    }
    // src is contiguous and indexed from one; repeated indices simply repeat the element.
    for (int k = 0; k < count; ++k)
        dst[At(k, dstStep)] = src[index[At(k, indexStep)] - 1];
    return 1;
}

int dindrd(double* dst, int dstCount, const double* src, int srcStep, const int* index,
           int indexStep, int count)
{
    for (int k = 0; k < count; ++k) {
        const int i = index[At(k, indexStep)];
        if (i < 1 || i > dstCount)
            return 0;
    }
    // Stores run in index order, so the last of several equal indices wins: indices 2, 2 with
    // values 5, 7 leave 7 in dst[1].
    for (int k = 0; k < count; ++k)
        dst[index[At(k, indexStep)] - 1] = src[At(k, srcStep)];
    return 1;
}

// Writes one-based positions counted in steps, not memory offsets, so out needs room for up to
// count entries. Elements 0, 3, NaN, -1 give 2, 4 and a return of 2.
int findnz(int* out, const double* src, int srcStep, int count)
{
    int found = 0;
    for (int k = 0; k < count; ++k) {
        const double x = src[At(k, srcStep)];
        // NaN compares unequal to zero, so it has to be excluded separately.
        if (x != 0.0 && !std::isnan(x))
            out[found++] = k + 1;
    }
    return found;
}

double dsum(const double* x, int step, int count)
{
    // Rounding once at the end keeps small terms: 1e16, 1, -1e16 sum to 1 here, while a double
    // accumulator would give 0.
    Wide sum = 0;
    for (int k = 0; k < count; ++k)
        sum += x[At(k, step)];
    return static_cast<double>(sum);
}

double dinprodd(const double* x, int xStep, const double* y, int yStep, int count)
{
    Wide sum = 0;
    // Widening one factor makes the product itself long double, so it is not rounded before being
    // added.
    for (int k = 0; k < count; ++k)
        sum += static_cast<Wide>(x[At(k, xStep)]) * y[At(k, yStep)];
    return static_cast<double>(sum);
}

// Copies real parts around the middle: for length 8, h is 4 and elements 5, 6, 7 take those of 3,
// 2, 1. Elements 0 and 4 have no partner and stay as they are.
int mirror_real(complexd* x, int length)
{
    const int h = length / 2;
    for (int k = 1; k < h; ++k)
        x[h + k].re = x[h - k].re;
    return h;
}

// Uses the same pairing as mirror_real with the sign changed. For an even length, running both
// makes x[length - k] the conjugate of x[k], the symmetry of a real signal's transform.
int mirror_imag_and_neg(complexd* x, int length)
{
    const int h = length / 2;
    for (int k = 1; k < h; ++k)
        x[h + k].im = -x[h - k].im;
    return h;
}

} // extern "C"
