// Element-wise functions.
#include "MklFunctionSupport.h"
#include "arraymath/MklFunctions.h"
#include "arraymath/MklKernels.h"
#include "mathkernel/Blas.h"
#include "mathkernel/VectorMath.h"

#include <algorithm>
#include <cmath>

using namespace mkl::detail;

namespace mkl {
namespace detail {

// Makes X an owning, untransposed array of the given type, so that kernels can read its elements
// as one run. An operand that already qualifies is assigned directly, and X can then share its
// block.
void PrepareOperand(const CMklArrayBase* x, CMklArray& X, MklDataType type, const char*)
{
    // The cast below is valid only for an owning array, so a sub-array takes the other route even
    // when its type and orientation match.
    if (x->GetDataType() == type && !x->IsTransposed() &&
        !x->IsKindOf(&CMklSubArray::classCMklSubArray)) {
        X.Assign(static_cast<const CMklArray*>(x));
        return;
    }
    X.Assign(x, 1);
    X.ChangeType(type);
}

// Brings both operands to the wider of their types, so an integer with a double is computed in
// double. A scalar skips the size test because it is applied to each element of the other operand.
void PrepareOperands(const CMklArrayBase* a, const CMklArrayBase* b, CMklArray& A, CMklArray& B,
                     const char* name, int checkSizes)
{
    if (!a->IsScalar() && !b->IsScalar() && checkSizes &&
        (a->Size(1) != b->Size(1) || a->Size(2) != b->Size(2)))
        throw CMklException(MklIndexError, 6u);
    const MklDataType t = static_cast<MklDataType>(std::max(a->GetDataType(), b->GetDataType()));
    PrepareOperand(a, A, t, name);
    PrepareOperand(b, B, t, name);
    // The wider type is integer only when both operands are integers, and the error text then
    // names the calling function, such as times.
    if (t == MklInteger)
        throw CMklException(MklTypeError, 11u, name);
}

// Adds alpha times x to y in place, with a scalar on either side spread over the other's shape.
// Unless x is empty, y ends as double or complex even if both were integers.
void Axpy(CMklArrayBase* y, const CMklVarargin& x, complexd alpha)
{
    CMklOperandLocks locks{y, x};
    // An empty x leaves y as it is (plus(a, []) is a copy of a), whatever y's shape.
    if (x.IsEmpty())
        return;
    if ((y->Size(1) != x.Size(1) || y->Size(2) != x.Size(2)) && !y->IsScalar() && !x.IsScalar())
        throw CMklException(MklIndexError, 13u, "axpy");
    CMklArray& Y = *y->_GetArray();
    if (Y.IsEmpty())
        throw CMklException(MklEmptyArray, 1u);
    MklDataType t = static_cast<MklDataType>(std::max(y->GetDataType(), x.GetDataType()));
    if (alpha.im != 0.0)
        t = MklComplex;
    // Integers are added as doubles: no kernel adds integers, and dropping x would be wrong.
    if (t == MklInteger)
        t = MklDouble;
    CMklArray X;
    PrepareOperand(x, X, t, "axpy");
    // A scalar y first takes x's shape with its value in each element: 5 minus a row of 1 and 2
    // starts as 5 and 5 and ends as 4 and 3.
    if (Y.IsScalar() && !X.IsScalar()) {
        const MklElement v = Y.GetAt(1);
        CMklArray spread;
        spread.ReDim(Rows(X), Cols(X), t);
        if (t == MklComplex)
            spread.Assign(complexd{v.re, v.im});
        else
            spread.Assign(v.re);
        Y = spread;
    }
    Y.ChangeType(t);
    const long long n = Y.Length();
    // An increment of 0 makes the BLAS call read the same scalar for each element of Y.
    const int xStep = X.IsScalar() ? 0 : 1;
    Reader<double> in(X);
    if (t == MklComplex) {
        Writer<complexd> out(Y);
        mathkernel::zaxpy(static_cast<int>(n), alpha.re, alpha.im, in.get(), xStep,
                          reinterpret_cast<double*>(out.get()), 1);
    } else {
        Writer<double> out(Y);
        mathkernel::daxpy(static_cast<int>(n), alpha.re, in.get(), xStep, out.get(), 1);
    }
}

} // namespace detail

namespace {

// Binary treats each value but the first three as a comparison, and NameOf and KernelsOf send
// unlisted values to a default. A new arithmetic operation needs handling in all three.
enum class Op { Times, Rdivide, Mod, Gt, Ge, Lt, Le, Eq, Ne };

const char* NameOf(Op op)
{
    switch (op) {
    case Op::Times:
        return "times";
    case Op::Rdivide:
        return "rdivide";
    case Op::Mod:
        return "mod";
    case Op::Gt:
        return "gt";
    case Op::Ge:
        return "ge";
    case Op::Lt:
        return "lt";
    case Op::Le:
        return "le";
    case Op::Eq:
        return "eq";
    default:
        return "ne";
    }
}

using ScalarKernel = void (*)(double*, int, const double*, int, double, int);
using InPlaceKernel = void (*)(double*, int, const double*, int, int);

// One kernel per operand shape. The scalar forms write to a separate result, while arrayArray
// combines the right operand into a result that already holds the left one.
struct CompareKernels
{
    ScalarKernel arrayScalar;
    ScalarKernel scalarArray;
    InPlaceKernel arrayArray;
};

// The scalarArray kernels also get the array first, so an ordering is mirrored: 3 > [1 5] runs as
// [1 5] < 3 and gives 1 and 0. Equality and products need no mirror, and mod has its own reversed
// kernel.
CompareKernels KernelsOf(Op op)
{
    switch (op) {
    case Op::Gt:
        return {dgtsd, dltsd, dgtdi};
    case Op::Ge:
        return {dgesd, dlesd, dgedi};
    case Op::Lt:
        return {dltsd, dgtsd, dltdi};
    case Op::Le:
        return {dlesd, dgesd, dledi};
    case Op::Eq:
        return {deqsd, deqsd, deqdi};
    case Op::Ne:
        return {dnesd, dnesd, dnedi};
    case Op::Mod:
        return {dmodsd, dmodrsd, dmoddi};
    default:
        return {dmulsd, dmulsd, dmuldi};
    }
}

// Brings both operands to a common type, then picks a kernel by shape. Two scalars take the
// equal-size path with n = 1. Comparisons and mod refuse complex operands, so their result is
// double.
CMklArray Binary(Op op, const CMklVarargin& a, const CMklVarargin& b)
{
    CMklArrayLock lockA(a), lockB(b);
    lockA.Lock();
    lockB.Lock();
    const bool comparison = op != Op::Times && op != Op::Rdivide && op != Op::Mod;
    // An empty operand makes a comparison return an empty array, while the arithmetic operations
    // throw further down.
    if (comparison && (a.IsEmpty() || b.IsEmpty()))
        return CMklArray();
    CMklArray A, B;
    PrepareOperands(a, b, A, B, NameOf(op), 1);
    const MklDataType t = static_cast<MklDataType>(A.GetDataType());
    if ((comparison || op == Op::Mod) && t == MklComplex)
        throw CMklException(MklTypeError, 14u, NameOf(op));
    if (A.IsEmpty() || B.IsEmpty())
        throw CMklException(MklEmptyArray, 1u);
    // After the size check, shapes can differ only where one operand is a scalar, so the larger
    // extent is the result's.
    const int rows = std::max(Rows(A), Rows(B)), cols = std::max(Cols(A), Cols(B));
    const int n = rows * cols;
    CMklArray R;
    R.ReDim(rows, cols, t);
    const bool arrayScalar = !A.IsScalar() && B.IsScalar();
    const bool scalarArray = A.IsScalar() && !B.IsScalar();

    if (t == MklComplex) {
        Reader<complexd> x(A), y(B);
        Writer<complexd> r(R);
        if (op == Op::Times) {
            if (arrayScalar)
                zmulsz(r.get(), 1, x.get(), 1, y[0].re, y[0].im, n);
            else if (scalarArray)
                zmulsz(r.get(), 1, y.get(), 1, x[0].re, x[0].im, n);
            else {
                // The in-place kernel overwrites its left operand, so that operand is copied into
                // the result first and A keeps its values.
                std::copy(x.get(), x.get() + n, r.get());
                zmulzi(r.get(), 1, y.get(), 1, n);
            }
        } else {
            if (arrayScalar) {
                // Dividing by a complex scalar becomes a multiplication by its conjugate over its
                // squared magnitude: for 3 + 4i, q is 25 and the factor is 0.12 - 0.16i.
                const double q = y[0].re * y[0].re + y[0].im * y[0].im;
                zmulsz(r.get(), 1, x.get(), 1, y[0].re / q, -y[0].im / q, n);
            } else if (scalarArray) {
                zdivrsz(r.get(), 1, y.get(), 1, x[0].re, x[0].im, n);
            } else {
                std::copy(x.get(), x.get() + n, r.get());
                zdivzi(r.get(), 1, y.get(), 1, n);
            }
        }
        return R;
    }

    Reader<double> x(A), y(B);
    Writer<double> r(R);
    // Rdivide must return before KernelsOf, whose default multiplies. A scalar divisor is inverted
    // once, so dividing by 4 scales by 0.25.
    if (op == Op::Rdivide) {
        if (arrayScalar)
            dmulsd(r.get(), 1, x.get(), 1, 1.0 / y[0], n);
        else if (scalarArray)
            ddivrsd(r.get(), 1, y.get(), 1, x[0], n);
        else
            mathkernel::vdDiv(n, x.get(), y.get(), r.get());
        return R;
    }
    const CompareKernels k = KernelsOf(op);
    if (arrayScalar) {
        k.arrayScalar(r.get(), 1, x.get(), 1, y[0], n);
    } else if (scalarArray) {
        k.scalarArray(r.get(), 1, y.get(), 1, x[0], n);
    } else {
        std::copy(x.get(), x.get() + n, r.get());
        k.arrayArray(r.get(), 1, y.get(), 1, n);
    }
    return R;
}

} // namespace

// R starts as a copy of a and collects the sum, so a itself is unchanged.
CMklArray plus(const CMklVarargin& a, const CMklVarargin& b)
{
    CMklArray R;
    a.CopyTo(R);
    Axpy(&R, b, complexd{1.0, 0.0});
    return R;
}

CMklArray minus(const CMklVarargin& a, const CMklVarargin& b)
{
    CMklArray R;
    a.CopyTo(R);
    Axpy(&R, b, complexd{-1.0, 0.0});
    return R;
}

CMklArray times(const CMklVarargin& a, const CMklVarargin& b)
{
    return Binary(Op::Times, a, b);
}

CMklArray rdivide(const CMklVarargin& a, const CMklVarargin& b)
{
    return Binary(Op::Rdivide, a, b);
}

// Swaps the operands, so ldivide(2, 6) is 6 / 2 = 3 and errors carry the name rdivide.
CMklArray ldivide(const CMklVarargin& a, const CMklVarargin& b)
{
    return rdivide(b, a);
}

CMklArray mod(const CMklVarargin& a, const CMklVarargin& b)
{
    return Binary(Op::Mod, a, b);
}

CMklArray gt(const CMklVarargin& a, const CMklVarargin& b)
{
    return Binary(Op::Gt, a, b);
}

CMklArray ge(const CMklVarargin& a, const CMklVarargin& b)
{
    return Binary(Op::Ge, a, b);
}

CMklArray lt(const CMklVarargin& a, const CMklVarargin& b)
{
    return Binary(Op::Lt, a, b);
}

CMklArray le(const CMklVarargin& a, const CMklVarargin& b)
{
    return Binary(Op::Le, a, b);
}

CMklArray eq(const CMklVarargin& a, const CMklVarargin& b)
{
    return Binary(Op::Eq, a, b);
}

CMklArray ne(const CMklVarargin& a, const CMklVarargin& b)
{
    return Binary(Op::Ne, a, b);
}

// Each operand is reduced to 0 or 1 first: a plain sum or product of the operands would give
// or(1, -1) = 0 and and(1e-200, 1e-200) = 0.
CMklArray and_(const CMklVarargin& a, const CMklVarargin& b)
{
    const CMklArray A = ne(a, 0.0), B = ne(b, 0.0);
    return ne(times(A, B), 0.0);
}

CMklArray or_(const CMklVarargin& a, const CMklVarargin& b)
{
    const CMklArray A = ne(a, 0.0), B = ne(b, 0.0);
    // The sum reaches 2 where both operands are nonzero, as for 3 and 5, and the last comparison
    // brings it back to 1.
    return ne(plus(A, B), 0.0);
}

namespace {

// Applies a real vector function to each element, widening integers first. x stays locked for the
// whole run because X can share its block.
CMklArray UnaryDouble(const CMklVarargin& x, void (*f)(int, const double*, double*))
{
    CMklArrayLock lock(x);
    lock.Lock();
    if (x.IsEmpty())
        return CMklArray();
    CMklArray R(Rows(x), Cols(x), nullptr, nullptr);
    CMklArray X;
    PrepareOperand(x, X, MklDouble, nullptr);
    Reader<double> in(X);
    Writer<double> out(R);
    f(R.Length(), in.get(), out.get());
    return R;
}

} // namespace

CMklArray log10(const CMklVarargin& x)
{
    return UnaryDouble(x, mathkernel::vdLog10);
}

CMklArray log(const CMklVarargin& x)
{
    return UnaryDouble(x, mathkernel::vdLn);
}

CMklArray cos(const CMklVarargin& x)
{
    return UnaryDouble(x, mathkernel::vdCos);
}

CMklArray sin(const CMklVarargin& x)
{
    return UnaryDouble(x, mathkernel::vdSin);
}

// Complex input calls exp again on its real part, which takes the real path, so the recursion is
// one level deep.
CMklArray exp(const CMklVarargin& x)
{
    CMklArrayLock lock(x);
    lock.Lock();
    if (x.IsEmpty())
        return CMklArray();
    const MklDataType t = x.GetDataType() == MklComplex ? MklComplex : MklDouble;
    CMklArray R;
    R.ReDim(Rows(x), Cols(x), t);
    const int n = R.Length();
    if (t == MklDouble) {
        CMklArray X;
        PrepareOperand(x, X, t, "exp");
        Reader<double> in(X);
        Writer<double> out(R);
        mathkernel::vdExp(n, in.get(), out.get());
        return R;
    }
    // exp(a + ib) = e^a (cos b + i sin b)
    const CMklArray E = exp(real(x));
    const CMklArray b = imag(x);
    CMklArray S(Rows(x), Cols(x), nullptr, nullptr), C(Rows(x), Cols(x), nullptr, nullptr);
    {
        // The writers end with this scope, before the same arrays are opened for reading below.
        Reader<double> im(b);
        Writer<double> s(S), c(C);
        mathkernel::vdSinCos(n, im.get(), s.get(), c.get());
    }
    Reader<double> e(E), s(S), c(C);
    Writer<complexd> out(R);
    double* parts = reinterpret_cast<double*>(out.get());
    // Real parts sit at even indexes of parts and imaginary parts at odd ones, hence the stride of
    // 2. Each half receives e^a and is then multiplied in place by the cosine or sine; for an
    // input of i times pi, the real half goes from 1 to -1.
    mathkernel::dcopy(n, e.get(), 1, parts, 2);
    dmuldi(parts, 2, c.get(), 1, n);
    mathkernel::dcopy(n, e.get(), 1, parts + 1, 2);
    dmuldi(parts + 1, 2, s.get(), 1, n);
    return R;
}

CMklArray abs(const CMklArray& x)
{
    CMklArrayLock lock(&x);
    lock.Lock();
    if (x.IsEmpty())
        return CMklArray(x);
    CMklArray R(Rows(x), Cols(x), nullptr, nullptr);
    const int n = R.Length();
    Writer<double> out(R);
    // |a + ib| as hypot(a, b): the square of a magnitude above about 1.3e154 would overflow.
    if (x.GetDataType() == MklComplex) {
        CMklArray W;
        PrepareOperand(&x, W, MklComplex, "abs");
        Reader<complexd> in(W);
        for (int k = 0; k < n; ++k)
            out[k] = std::hypot(in[k].re, in[k].im);
    } else {
        CMklArray W;
        // Integers are handled as doubles, so the most negative one gives 2147483648, which an int
        // could not hold.
        PrepareOperand(&x, W, MklDouble, "abs");
        Reader<double> in(W);
        for (int k = 0; k < n; ++k)
            out[k] = std::fabs(in[k]);
    }
    return R;
}

CMklArray angle(const CMklVarargin& x)
{
    CMklArrayLock lock(x);
    lock.Lock();
    if (x.IsEmpty())
        return CMklArray();
    CMklArray R(Rows(x), Cols(x), nullptr, nullptr);
    const int n = R.Length();
    // The phase of a negative real number is pi, not 0.
    CMklArray X;
    PrepareOperand(x, X, MklComplex, "angle");
    Reader<complexd> in(X);
    Writer<double> out(R);
    // Passing both parts instead of their quotient keeps the quadrant: -1 + i gives 3 pi / 4,
    // where the arctangent of the quotient would give -pi / 4.
    for (int k = 0; k < n; ++k)
        out[k] = std::atan2(in[k].im, in[k].re);
    return R;
}

// Returns s times the first column of x, so a 2 by 3 input gives a 2 by 1 result. An empty x gives
// an empty array.
CMklArray mult(const CMklVarargin& x, double s)
{
    CMklArray X;
    {
        CMklArrayLock lock(x);
        lock.Lock();
        PrepareOperand(x, X, MklDouble, "mult");
    }
    CMklArray R;
    if (X.IsEmpty())
        return R;
    R.ReDim(Rows(X), 1, MklDouble);
    Reader<double> in(X);
    Writer<double> out(R);
    // Elements are stored by column, so the first Rows(X) values are the first column. The scaling
    // acts on the copy, which leaves X unchanged.
    mathkernel::dcopy(Rows(X), in.get(), 1, out.get(), 1);
    mathkernel::dscal(Rows(X), s, out.get(), 1);
    return R;
}

} // namespace mkl
