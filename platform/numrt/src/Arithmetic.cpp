// Element-wise arithmetic, comparisons, logic, matrix product and the elementary functions.

#include "ArrayData.h"
#include "Messages.h"
#include "numrt/Error.h"
#include "numrt/Linalg.h"
#include "numrt/Ops.h"

#include <cmath>
#include <complex>
#include <limits>

namespace numrt {

// The extern declarations in the header give these constants external linkage; without them a
// const at namespace scope would stay private to this source file.
const double Inf = std::numeric_limits<double>::infinity();
const double NaN = std::numeric_limits<double>::quiet_NaN();

namespace {

using cplx = std::complex<double>;

// Gatekeeper of the operations here: a cell or struct operand raises an error before its numbers
// are touched. The reference returned points into the array's own data, so the array must stay
// alive while it is used.
const ArrayData& numeric(const Array& a)
{
    const ArrayData& d = a.data();
    if (!d.numericLike())
        error(std::string("Undefined function for input arguments of type '") +
              (d.cls == ClassId::Cell ? "cell" : "struct") + "'.");
    return d;
}

// Size of an element-wise result. A single element takes the other operand's size, even an empty
// one, so 1-by-1 with 0-by-0 gives 0-by-0. Otherwise the sizes must be identical: 1-by-3 with
// 3-by-1 is an error and is not stretched to 3-by-3.
Dims expandedDims(const ArrayData& a, const ArrayData& b)
{
    if (a.numel() == 1)
        return b.dims;
    if (b.numel() == 1)
        return a.dims;
    if (a.dims != b.dims)
        error(msg::kDimensionsAgree);
    return a.dims;
}

// Allocates a result whose im stays empty when it is real; the loops here take an empty im to mean
// zero imaginary parts. Callers must write every element themselves, and mtimes, which
// accumulates, clears the storage first.
std::shared_ptr<ArrayData> result(ClassId cls, Dims dims, bool complex)
{
    auto d = std::make_shared<ArrayData>();
    d->cls = cls;
    d->dims = dims;
    const auto n = static_cast<std::size_t>(dims.numel());
    d->re.resize(n);
    if (complex)
        d->im.resize(n);
    return d;
}

// Applies a real kernel with scalar expansion; the loops stay simple enough for the compiler
// to vectorise. A result written over an operand gets loops of their own, so that the
// compiler sees the one array and need not give up on a possible overlap.
template <class Op>
void realLoop(const ArrayData& a, const ArrayData& b, double* out, std::size_t n, Op op)
{
    const double* x = a.re.data();
    const double* y = b.re.data();
    // Two single elements skip both scalar branches and use the equal-size loops below. In a
    // scalar branch the output can only be the larger operand, because a reused array must already
    // have the result's size, so the scalar is never overwritten.
    if (a.numel() == 1 && b.numel() != 1) {
        const double s = x[0];
        if (out == y)
            for (std::size_t k = 0; k < n; ++k)
                out[k] = op(s, out[k]);
        else
            for (std::size_t k = 0; k < n; ++k)
                out[k] = op(s, y[k]);
    } else if (b.numel() == 1 && a.numel() != 1) {
        const double s = y[0];
        if (out == x)
            for (std::size_t k = 0; k < n; ++k)
                out[k] = op(out[k], s);
        else
            for (std::size_t k = 0; k < n; ++k)
                out[k] = op(x[k], s);
    } else if (out == x && out == y) {
        for (std::size_t k = 0; k < n; ++k)
            out[k] = op(out[k], out[k]);
    } else if (out == x) {
        for (std::size_t k = 0; k < n; ++k)
            out[k] = op(out[k], y[k]);
    } else if (out == y) {
        for (std::size_t k = 0; k < n; ++k)
            out[k] = op(x[k], out[k]);
    } else {
        for (std::size_t k = 0; k < n; ++k)
            out[k] = op(x[k], y[k]);
    }
}

// Element k as a complex number, with scalar expansion: a one-element array returns its only value
// for every k, and a real array supplies 0 as the imaginary part.
cplx at(const ArrayData& d, std::size_t k)
{
    const std::size_t i = d.numel() == 1 ? 0 : k;
    return {d.re[i], d.im.empty() ? 0.0 : d.im[i]};
}

// An operand that is a temporary held by nobody else can take a result of its own size,
// class and complexity in its storage, which spares a fresh (and freshly paged) array.
bool canTakeResult(Array* spare, Dims dims, bool complex)
{
    // A null spare means the operand was not a temporary and must be left untouched.
    if (!spare || !spare->holdsStorageAlone())
        return false;
    const ArrayData& d = spare->data();
    // Results of binary are of class Double, so a logical or character operand never lends its
    // storage. The complexity must match too, since a real operand has no imaginary storage to
    // write to.
    return d.cls == ClassId::Double && d.dims == dims && d.complex() == complex;
}

// A binary element-wise operation: real kernel when both are real (and the real kernel is
// valid for the values), complex kernel otherwise. Each element is read before it is
// written, so the result may be written over one of the operands.
template <class RealOp, class ComplexOp, class NeedsComplex>
Array binary(const Array& A, const Array& B, RealOp rop, ComplexOp cop, NeedsComplex needs,
             Array* spareA = nullptr, Array* spareB = nullptr)
{
    const ArrayData& a = numeric(A);
    const ArrayData& b = numeric(B);
    const Dims dims = expandedDims(a, b);
    const auto n = static_cast<std::size_t>(dims.numel());
    bool complex = a.complex() || b.complex();
    // The values are scanned only when both operands are real; a complex operand has already
    // settled the choice.
    if (!complex)
        complex = needs(a, b, n);
    // The first operand is preferred when both qualify. A scalar operand qualifies only if the
    // result is itself a scalar of the same dimensions.
    Array* spare = canTakeResult(spareA, dims, complex)   ? spareA
                   : canTakeResult(spareB, dims, complex) ? spareB
                                                          : nullptr;
    std::shared_ptr<ArrayData> fresh;
    if (!spare)
        fresh = result(ClassId::Double, dims, complex);
    // Writing in place relies on canTakeResult having found that nobody else shares this storage;
    // otherwise other holders would see their values change.
    ArrayData& out = spare ? spare->mutableData() : *fresh;
    if (!complex) {
        realLoop(a, b, out.re.data(), n, rop);
    } else {
        for (std::size_t k = 0; k < n; ++k) {
            const cplx z = cop(at(a, k), at(b, k));
            out.re[k] = z.real();
            out.im[k] = z.imag();
        }
        // Imaginary parts may cancel, as in (1+2i) + (1-2i) = 2, and such a result has to come
        // back real.
        demote(out);
    }
    // Moving out of the spare leaves the operand without its value, which is why only overloads
    // taking a temporary pass one.
    return spare ? std::move(*spare) : Array(std::move(fresh));
}

// The predicate for operations whose real operands cannot give a complex result, such as sums and
// products.
constexpr auto never = [](const ArrayData&, const ArrayData&, std::size_t) { return false; };

// Complex division as MATLAB does it: a real divisor divides both parts (so 1/0 stays Inf
// and not NaN), otherwise Smith's scaled algorithm.
cplx divide(cplx x, cplx y)
{
    if (y.imag() == 0.0)
        return {x.real() / y.real(), x.imag() / y.real()};
    // For a purely imaginary divisor, x / (i*t) equals -i*x / t, so the parts swap and the new
    // imaginary part changes sign.
    if (y.real() == 0.0)
        return {x.imag() / y.imag(), -x.real() / y.imag()};
    if (std::fabs(y.real()) >= std::fabs(y.imag())) {
        const double r = y.imag() / y.real();
        const double den = y.real() + y.imag() * r;
        return {(x.real() + x.imag() * r) / den, (x.imag() - x.real() * r) / den};
    }
    // Dividing by the larger part keeps the ratio r at most 1 in magnitude, so no squares that
    // could overflow are formed. For (1+2i)/(3+4i), r = 0.75 and den = 4 + 3*0.75 = 6.25, giving
    // 2.75/6.25 = 0.44 and 0.5/6.25 = 0.08.
    const double r = y.real() / y.imag();
    const double den = y.imag() + y.real() * r;
    return {(x.real() * r + x.imag()) / den, (x.imag() * r - x.real()) / den};
}

// Warns at most once per call, stopping at the first zero. A complex divisor counts as zero only
// when both of its parts are 0.
void warnOnZeroDivisor(const ArrayData& d)
{
    for (std::size_t k = 0; k < d.re.size(); ++k) {
        if (d.re[k] == 0.0 && (d.im.empty() || d.im[k] == 0.0)) {
            warning(msg::kDivideByZero);
            return;
        }
    }
}

bool isInteger(double v)
{
    // The finiteness test is needed because floor(Inf) equals Inf, which would otherwise pass as
    // an integer.
    return std::isfinite(v) && v == std::floor(v);
}

// Power by repeated squaring over the bits of |e|. For e = 5, binary 101, the result picks up z,
// skips z^2, then picks up z^4. A negative exponent takes the reciprocal at the end. The exponent
// must be a whole number that fits a long long, which complexPower ensures by its limit of 1024.
cplx integerPower(cplx z, double e)
{
    long long n = static_cast<long long>(std::fabs(e));
    cplx result(1.0, 0.0), base = z;
    while (n > 0) {
        if (n & 1)
            result *= base;
        base *= base;
        n >>= 1;
    }
    return e < 0 ? divide(cplx(1.0, 0.0), result) : result;
}

cplx complexPower(cplx a, cplx b)
{
    // Multiplying out whole exponents keeps simple cases exact: i^2 is exactly -1 with a zero
    // imaginary part, so the result can become real again. The general pow can leave a tiny
    // imaginary residue there.
    if (b.imag() == 0.0 && isInteger(b.real()) && std::fabs(b.real()) <= 1024.0)
        return integerPower(a, b.real());
    // A zero base is handled apart because the general form exp(b*log(a)) has no finite logarithm
    // to work with at 0.
    if (a == cplx(0.0, 0.0)) {
        if (b.real() > 0.0)
            return {0.0, 0.0};
        if (b == cplx(0.0, 0.0))
            return {1.0, 0.0};
    }
    return std::pow(a, b);
}

// Compares through complex values with scalar expansion, so a test receives both parts and decides
// which of them count. The result is always a fresh logical array of 1s and 0s; operand storage is
// not reused.
template <class Test> Array compare(const Array& A, const Array& B, Test test)
{
    const ArrayData& a = numeric(A);
    const ArrayData& b = numeric(B);
    const Dims dims = expandedDims(a, b);
    const auto n = static_cast<std::size_t>(dims.numel());
    auto out = result(ClassId::Logical, dims, false);
    for (std::size_t k = 0; k < n; ++k)
        out->re[k] = test(at(a, k), at(b, k)) ? 1.0 : 0.0;
    return Array(std::move(out));
}

// Truth of one element: non-zero in either part, so 0+1i is true. NaN has no truth value and
// raises an error.
bool logicalValue(cplx z)
{
    if (std::isnan(z.real()) || std::isnan(z.imag()))
        error(msg::kNanToLogical);
    return z.real() != 0.0 || z.imag() != 0.0;
}

// A unary element-wise function; `promote` says for a real value whether the result leaves
// the real line (sqrt and log of negatives), which sends the whole array to the complex kernel.
template <class RealOp, class ComplexOp, class Promote>
Array unary(const Array& A, RealOp rop, ComplexOp cop, Promote promote)
{
    const ArrayData& a = numeric(A);
    const auto n = static_cast<std::size_t>(a.numel());
    bool complex = a.complex();
    if (!complex) {
        // The scan stops at the first value that needs the complex kernel. sqrt of [4 -9]
        // therefore computes both elements as complex and gives [2 3i].
        for (std::size_t k = 0; k < n && !complex; ++k)
            complex = promote(a.re[k]);
    }
    auto out = result(ClassId::Double, a.dims, complex);
    if (!complex) {
        for (std::size_t k = 0; k < n; ++k)
            out->re[k] = rop(a.re[k]);
    } else {
        for (std::size_t k = 0; k < n; ++k) {
            const cplx z = cop(cplx(a.re[k], a.im.empty() ? 0.0 : a.im[k]));
            out->re[k] = z.real();
            out->im[k] = z.imag();
        }
        demote(*out);
    }
    return Array(std::move(out));
}

constexpr auto stayReal = [](double) { return false; };
// False for -0.0 and for NaN, so neither one alone moves an array to the complex kernel.
constexpr auto negative = [](double v) { return v < 0.0; };

// A real-valued function of each element (abs, angle, tests) on real or complex input.
template <class Op> Array realOf(const Array& A, ClassId cls, Op op)
{
    const ArrayData& a = numeric(A);
    const auto n = static_cast<std::size_t>(a.numel());
    auto out = result(cls, a.dims, false);
    for (std::size_t k = 0; k < n; ++k)
        out->re[k] = op(cplx(a.re[k], a.im.empty() ? 0.0 : a.im[k]));
    return Array(std::move(out));
}

// Rounding functions act on both parts.
template <class Op> Array partsOf(const Array& A, Op op)
{
    // The same op rounds real values directly and, for complex ones, each part separately: floor
    // of 1.5-0.5i is 1-1i. Capturing op by reference is enough because unary finishes before this
    // returns.
    return unary(
        A, op, [&](cplx z) { return cplx(op(z.real()), op(z.imag())); }, stayReal);
}

} // namespace

// ---- arithmetic --------------------------------------------------------------------------

constexpr auto plusReal = [](double x, double y) { return x + y; };
constexpr auto plusComplex = [](cplx x, cplx y) { return x + y; };
constexpr auto minusReal = [](double x, double y) { return x - y; };
constexpr auto minusComplex = [](cplx x, cplx y) { return x - y; };

Array operator+(const Array& a, const Array& b)
{
    return binary(a, b, plusReal, plusComplex, never);
}
Array operator+(Array&& a, const Array& b)
{
    return binary(a, b, plusReal, plusComplex, never, &a);
}
Array operator+(const Array& a, Array&& b)
{
    return binary(a, b, plusReal, plusComplex, never, nullptr, &b);
}
Array operator+(Array&& a, Array&& b)
{
    // Both temporaries are offered; binary takes the first that fits, so for a scalar plus a
    // matrix the matrix's storage is the one reused.
    return binary(a, b, plusReal, plusComplex, never, &a, &b);
}

Array operator-(const Array& a, const Array& b)
{
    return binary(a, b, minusReal, minusComplex, never);
}
Array operator-(Array&& a, const Array& b)
{
    return binary(a, b, minusReal, minusComplex, never, &a);
}
Array operator-(const Array& a, Array&& b)
{
    // Writing over the right operand does not swap the subtraction: realLoop still passes the left
    // value first and reads the old right value before replacing it.
    return binary(a, b, minusReal, minusComplex, never, nullptr, &b);
}
Array operator-(Array&& a, Array&& b)
{
    return binary(a, b, minusReal, minusComplex, never, &a, &b);
}

Array operator-(const Array& a)
{
    return unary(
        a, [](double x) { return -x; }, [](cplx z) { return -z; }, stayReal);
}

// Not a plain copy: the result has class Double, so a logical operand comes back as numbers.
Array operator+(const Array& a)
{
    return unary(
        a, [](double x) { return x; }, [](cplx z) { return z; }, stayReal);
}

constexpr auto timesReal = [](double x, double y) { return x * y; };
constexpr auto timesComplex = [](cplx x, cplx y) {
    // Written out so that a zero imaginary part does not turn Inf into NaN.
    if (x.imag() == 0.0)
        return cplx(x.real() * y.real(), x.real() * y.imag());
    // For Inf+1i times 2 this gives Inf+2i; the full formula would add Inf*0 to the imaginary part
    // and make it NaN.
    if (y.imag() == 0.0)
        return cplx(x.real() * y.real(), x.imag() * y.real());
    return cplx(x.real() * y.real() - x.imag() * y.imag(),
                x.real() * y.imag() + x.imag() * y.real());
};

namespace {

// Raises times's errors where the product is made rather than where it is evaluated.
Product checkedProduct(Array a, Array b)
{
    // Called only for its errors; the size is computed again when the product is evaluated.
    expandedDims(numeric(a), numeric(b));
    return Product(std::move(a), std::move(b));
}

bool realDouble(const ArrayData& d)
{
    return d.cls == ClassId::Double && !d.complex();
}

// a .* b + c in one pass for real double operands of one size (c may be a scalar); false
// otherwise. Each element is the product rounded, then the sum rounded, as in two passes.
bool fusedTimesPlus(Array& a, Array& b, const Array& c, Array& sum)
{
    const ArrayData& x = a.data();
    const ArrayData& y = b.data();
    const ArrayData& z = c.data();
    // A scalar expanded within the product itself is left to the two-step route. So are cell and
    // struct addends, for which the ordinary sum then raises the usual error.
    if (!realDouble(x) || !realDouble(y) || !realDouble(z) || x.dims != y.dims ||
        (z.dims != x.dims && z.numel() != 1) || (z.numel() == 1 && x.numel() == 1))
        return false;
    const Dims dims = x.dims;
    const auto n = static_cast<std::size_t>(dims.numel());
    // Only the product's own operands are candidates; c belongs to the caller and is just read.
    Array* spare = canTakeResult(&a, dims, false)   ? &a
                   : canTakeResult(&b, dims, false) ? &b
                                                    : nullptr;
    std::shared_ptr<ArrayData> fresh;
    if (!spare)
        fresh = result(ClassId::Double, dims, false);
    double* out = spare ? spare->mutableData().re.data() : fresh->re.data();
    // These may point to the same storage as out. That works because each step reads index k
    // before writing index k and touches no other index.
    const double* p = x.re.data();
    const double* q = y.re.data();
    const double* r = z.re.data();
    if (z.numel() == 1) {
        const double s = r[0];
        for (std::size_t k = 0; k < n; ++k)
            out[k] = p[k] * q[k] + s;
    } else {
        for (std::size_t k = 0; k < n; ++k)
            out[k] = p[k] * q[k] + r[k];
    }
    sum = spare ? std::move(*spare) : Array(std::move(fresh));
    return true;
}

} // namespace

Product times(const Array& a, const Array& b)
{
    return checkedProduct(a, b);
}
Product times(Array&& a, const Array& b)
{
    return checkedProduct(std::move(a), b);
}
Product times(const Array& a, Array&& b)
{
    return checkedProduct(a, std::move(b));
}
Product times(Array&& a, Array&& b)
{
    return checkedProduct(std::move(a), std::move(b));
}

Product::operator Array() const&
{
    // A named product may be converted again, so its operands are not offered as storage for the
    // result.
    return binary(a_, b_, timesReal, timesComplex, never);
}
Product::operator Array() &&
{
    // operands held by nobody else may take the result, as a temporary would
    return binary(a_, b_, timesReal, timesComplex, never, &a_, &b_);
}

Array operator+(Product&& p, const Array& c)
{
    Array sum;
    if (fusedTimesPlus(p.a_, p.b_, c, sum))
        return sum;
    // The fused attempt failed without consuming p, so its operands can be moved here. The
    // resulting product is itself a temporary whose storage the sum may reuse.
    return Array(std::move(p)) + c;
}
Array operator+(const Array& c, Product&& p)
{
    Array sum;
    if (fusedTimesPlus(p.a_, p.b_, c, sum))
        return sum;
    return c + Array(std::move(p));
}

Array rdivide(const Array& a, const Array& b)
{
    const ArrayData& divisor = numeric(b);
    if (divisor.complex() || a.isComplex()) {
        // The complex path uses the shared divide kernel, which cannot report zeros, so the
        // divisor is scanned beforehand.
        warnOnZeroDivisor(divisor);
        return binary(
            a, b, [](double x, double y) { return x / y; }, divide, never);
    }
    // The zero test rides along the division so that the divisor is read once.
    bool zero = false;
    // The kernel captures zero by reference because binary and realLoop receive it by value; each
    // copy still sets this one flag.
    Array q = binary(
        a, b,
        [&zero](double x, double y) {
            zero |= y == 0.0;
            return x / y;
        },
        divide, never);
    // The second test covers an empty dividend with a scalar zero divisor: the loop runs zero
    // times and never sets the flag, yet the warning is still given.
    if (zero || (divisor.numel() == 1 && divisor.re[0] == 0.0))
        warning(msg::kDivideByZero);
    return q;
}

// Swaps the operands, so ldivide(2, 6) is 6/2 = 3, and it is a zero in a that brings the
// divide-by-zero warning.
Array ldivide(const Array& a, const Array& b)
{
    return rdivide(b, a);
}

Array power(const Array& a, const Array& b)
{
    return binary(
        a, b, [](double x, double y) { return std::pow(x, y); }, complexPower,
        [](const ArrayData& x, const ArrayData& y, std::size_t n) {
            for (std::size_t k = 0; k < n; ++k) {
                const double base = x.re[x.numel() == 1 ? 0 : k];
                const double e = y.re[y.numel() == 1 ? 0 : k];
                // A negative base with a finite fractional exponent leaves the real line:
                // (-8)^(1/3) is complex, while (-2)^3 stays real. One such element sends the whole
                // array to complexPower. Infinite and NaN exponents stay with the real pow.
                if (base < 0.0 && !isInteger(e) && std::isfinite(e))
                    return true;
            }
            return false;
        });
}

Array mtimes(const Array& A, const Array& B)
{
    const ArrayData& a = numeric(A);
    const ArrayData& b = numeric(B);
    // A scalar factor scales the other operand, whatever its shape, so this test must come before
    // the page and inner-size checks.
    if (a.numel() == 1 || b.numel() == 1)
        return times(A, B);
    if (a.dims.pages != 1 || b.dims.pages != 1)
        error("Matrix multiplication of ND arrays is not defined.");
    if (a.dims.cols != b.dims.rows)
        error(msg::kInnerDimensions);
    const int m = a.dims.rows, k = a.dims.cols, n = b.dims.cols;
    const bool complex = a.complex() || b.complex();
    auto out = result(ClassId::Double, checkedDims(m, n), complex);
    // With an inner size of 0 the loops add nothing, so a 2-by-0 times a 0-by-3 matrix is a 2-by-3
    // matrix of zeros.
    std::fill(out->re.begin(), out->re.end(), 0.0); // accumulated below
    std::fill(out->im.begin(), out->im.end(), 0.0);
    // Stands in for the missing imaginary part when just one operand is complex. It is as long as
    // the larger operand, so either side can borrow it.
    const std::vector<double> zeros =
        complex ? std::vector<double>(std::max(a.re.size(), b.re.size())) : std::vector<double>();
    const double* ar = a.re.data();
    const double* ai = a.im.empty() ? zeros.data() : a.im.data();
    const double* br = b.re.data();
    const double* bi = b.im.empty() ? zeros.data() : b.im.data();
    // Builds each result column as a weighted sum of the columns of A, which walks the
    // column-ordered storage contiguously. For [1 2; 3 4]*[5; 6] the column starts at 0, becomes
    // [5; 15] after p = 0 and [17; 39] after p = 1.
    for (int j = 0; j < n; ++j) {
        double* cr = out->re.data() + static_cast<std::size_t>(m) * j;
        double* ci = complex ? out->im.data() + static_cast<std::size_t>(m) * j : nullptr;
        for (int p = 0; p < k; ++p) {
            const double sr = br[p + static_cast<std::size_t>(k) * j];
            const double* acr = ar + static_cast<std::size_t>(m) * p;
            if (!complex) {
                // A zero factor is not skipped, because 0 times Inf or NaN must still put NaN in
                // the result.
                for (int i = 0; i < m; ++i)
                    cr[i] += acr[i] * sr;
            } else {
                const double si = bi[p + static_cast<std::size_t>(k) * j];
                const double* aci = ai + static_cast<std::size_t>(m) * p;
                for (int i = 0; i < m; ++i) {
                    cr[i] += acr[i] * sr - aci[i] * si;
                    ci[i] += acr[i] * si + aci[i] * sr;
                }
            }
        }
    }
    if (complex)
        demote(*out);
    return Array(std::move(out));
}

Array operator*(const Array& a, const Array& b)
{
    return mtimes(a, b);
}

Array operator/(const Array& a, const Array& b)
{
    // A one-element divisor gets element-wise division along with its zero warning; anything else
    // is a linear algebra problem.
    if (b.numel() == 1)
        return rdivide(a, b);
    return mrdivide(a, b);
}

Array transpose(const Array& a)
{
    return a.transpose();
}
Array ctranspose(const Array& a)
{
    return a.ctranspose();
}

// ---- comparisons and logic ---------------------------------------------------------------

Array operator==(const Array& a, const Array& b)
{
    return compare(a, b, [](cplx x, cplx y) { return x == y; });
}
Array operator!=(const Array& a, const Array& b)
{
    return compare(a, b, [](cplx x, cplx y) { return x != y; });
}
Array operator<(const Array& a, const Array& b)
{
    // The four ordering comparisons look at real parts only, so 1+5i < 2 is true, whereas == and
    // != compare both parts. With NaN, the orderings and == are false and != is true.
    return compare(a, b, [](cplx x, cplx y) { return x.real() < y.real(); });
}
Array operator<=(const Array& a, const Array& b)
{
    return compare(a, b, [](cplx x, cplx y) { return x.real() <= y.real(); });
}
Array operator>(const Array& a, const Array& b)
{
    return compare(a, b, [](cplx x, cplx y) { return x.real() > y.real(); });
}
Array operator>=(const Array& a, const Array& b)
{
    return compare(a, b, [](cplx x, cplx y) { return x.real() >= y.real(); });
}
Array operator&(const Array& a, const Array& b)
{
    return compare(a, b, [](cplx x, cplx y) { return logicalValue(x) && logicalValue(y); });
}
Array operator|(const Array& a, const Array& b)
{
    return compare(a, b, [](cplx x, cplx y) {
        // Both sides are converted before they are combined, so NaN in either operand raises the
        // error even where the other one is true.
        const bool p = logicalValue(x);
        return logicalValue(y) || p;
    });
}
Array operator!(const Array& a)
{
    return realOf(a, ClassId::Logical, [](cplx z) { return logicalValue(z) ? 0.0 : 1.0; });
}
Array operator~(const Array& a)
{
    return !a;
}
bool isTrue(const Array& a)
{
    return static_cast<bool>(a);
}

// ---- elementary functions ----------------------------------------------------------------

Array abs(const Array& a)
{
    // hypot avoids overflow in the squares of large parts; a value with no imaginary part needs
    // only its absolute value.
    return realOf(a, ClassId::Double, [](cplx z) {
        return z.imag() == 0.0 ? std::fabs(z.real()) : std::hypot(z.real(), z.imag());
    });
}

Array sqrt(const Array& a)
{
    return unary(
        a, [](double x) { return std::sqrt(x); }, [](cplx z) { return std::sqrt(z); }, negative);
}

Array exp(const Array& a)
{
    return unary(
        a, [](double x) { return std::exp(x); }, [](cplx z) { return std::exp(z); }, stayReal);
}

Array log(const Array& a)
{
    return unary(
        a, [](double x) { return std::log(x); }, [](cplx z) { return std::log(z); }, negative);
}

Array log10(const Array& a)
{
    return unary(
        a, [](double x) { return std::log10(x); }, [](cplx z) { return std::log10(z); }, negative);
}

Array log2(const Array& a)
{
    // The standard library has no complex log2, so the complex kernel changes base by dividing by
    // log(2).
    return unary(
        a, [](double x) { return std::log2(x); },
        [](cplx z) { return std::log(z) / std::log(2.0); }, negative);
}

Array sin(const Array& a)
{
    return unary(
        a, [](double x) { return std::sin(x); }, [](cplx z) { return std::sin(z); }, stayReal);
}

Array cos(const Array& a)
{
    return unary(
        a, [](double x) { return std::cos(x); }, [](cplx z) { return std::cos(z); }, stayReal);
}

Array tan(const Array& a)
{
    return unary(
        a, [](double x) { return std::tan(x); }, [](cplx z) { return std::tan(z); }, stayReal);
}

Array atan2(const Array& y, const Array& x)
{
    if (y.isComplex() || x.isComplex())
        error("Inputs of atan2 must be real.");
    // binary requires a complex kernel, but this one is not reached: complex inputs were refused
    // above and never keeps real ones real. The same holds in mod and rem.
    return binary(
        y, x, [](double p, double q) { return std::atan2(p, q); },
        [](cplx p, cplx q) { return cplx(std::atan2(p.real(), q.real()), 0.0); }, never);
}

Array floor(const Array& a)
{
    return partsOf(a, [](double x) { return std::floor(x); });
}
Array ceil(const Array& a)
{
    return partsOf(a, [](double x) { return std::ceil(x); });
}
Array fix(const Array& a)
{
    return partsOf(a, [](double x) { return std::trunc(x); });
}
Array round(const Array& a)
{
    return partsOf(a, [](double x) { return std::round(x); });
}

Array sign(const Array& a)
{
    return unary(
        a, [](double x) { return x > 0.0 ? 1.0 : (x < 0.0 ? -1.0 : x); },
        [](cplx z) {
            const double m = std::abs(z);
            // A complex value is scaled to unit magnitude, 3+4i becoming 0.6+0.8i; zero is kept
            // apart to avoid 0/0.
            return m == 0.0 ? cplx(0.0, 0.0) : z / m;
        },
        stayReal);
}

Array real(const Array& a)
{
    return realOf(a, ClassId::Double, [](cplx z) { return z.real(); });
}
Array imag(const Array& a)
{
    return realOf(a, ClassId::Double, [](cplx z) { return z.imag(); });
}
Array conj(const Array& a)
{
    return unary(
        a, [](double x) { return x; }, [](cplx z) { return std::conj(z); }, stayReal);
}
Array angle(const Array& a)
{
    // Real input has an imaginary part of 0, so positive values give 0 and negative values give
    // pi.
    return realOf(a, ClassId::Double, [](cplx z) { return std::atan2(z.imag(), z.real()); });
}

Array mod(const Array& x, const Array& y)
{
    if (x.isComplex() || y.isComplex())
        error("Arguments must be real.");
    return binary(
        x, y,
        [](double p, double q) {
            if (q == 0.0)
                return p;
            // Dividing by an infinite q would end in 0*Inf = NaN, so the answer is chosen
            // directly: p when it is zero or has q's sign, otherwise q. mod(5, Inf) is 5 and
            // mod(-5, Inf) is Inf.
            if (std::isinf(q))
                return (p == 0.0 || (p > 0) == (q > 0)) ? p : q;
            // Flooring is what gives the result the sign of y: for mod(-7, 3) the quotient -2.33
            // floors to -3 and -7 + 9 = 2.
            double n = std::floor(p / q);
            const double r = std::round(p / q);
            // For mod(0.3, 0.1) the computed quotient falls just below 3. Flooring to 2 would
            // leave about 0.1, while taking 3 leaves about 0.
            if (std::fabs(p / q - r) <= eps * std::fabs(r))
                n = r; // a quotient within round-off of an integer is that integer
            return p - n * q;
        },
        [](cplx p, cplx) { return p; }, never);
}

Array rem(const Array& x, const Array& y)
{
    if (x.isComplex() || y.isComplex())
        error("Arguments must be real.");
    return binary(
        x, y,
        [](double p, double q) {
            if (q == 0.0)
                return NaN;
            // A finite value is its own remainder by infinity. An infinite p goes on to the
            // general formula, where Inf/Inf makes the result NaN.
            if (std::isinf(q) && std::isfinite(p))
                return p;
            // Truncation, unlike the floor in mod, gives the sign of x: for rem(-7, 3) the
            // quotient -2.33 becomes -2 and -7 + 6 = -1.
            double n = std::trunc(p / q);
            const double r = std::round(p / q);
            if (std::fabs(p / q - r) <= eps * std::fabs(r))
                n = r;
            return p - n * q;
        },
        [](cplx p, cplx) { return p; }, never);
}

Array isnan(const Array& a)
{
    return realOf(a, ClassId::Logical, [](cplx z) {
        return (std::isnan(z.real()) || std::isnan(z.imag())) ? 1.0 : 0.0;
    });
}
Array isinf(const Array& a)
{
    return realOf(a, ClassId::Logical, [](cplx z) {
        return (std::isinf(z.real()) || std::isinf(z.imag())) ? 1.0 : 0.0;
    });
}
Array isfinite(const Array& a)
{
    return realOf(a, ClassId::Logical, [](cplx z) {
        return (std::isfinite(z.real()) && std::isfinite(z.imag())) ? 1.0 : 0.0;
    });
}

bool isreal(const Array& a)
{
    // Cells and structs answer false here rather than raising the error that the element-wise
    // functions give.
    return a.data().numericLike() && !a.isComplex();
}
bool isempty(const Array& a)
{
    return a.isEmpty();
}
bool ischar(const Array& a)
{
    return a.isChar();
}
bool iscell(const Array& a)
{
    return a.isCell();
}
bool isstruct(const Array& a)
{
    return a.isStruct();
}
bool isnumeric(const Array& a)
{
    return a.isNumeric();
}
bool islogical(const Array& a)
{
    return a.isLogical();
}
bool iscellstr(const Array& a)
{
    if (!a.isCell())
        return false;
    // A cell with no elements passes the loop untouched and counts as a cell of strings.
    for (const Array& item : a.data().items) {
        if (!item.isChar())
            return false;
    }
    return true;
}

} // namespace numrt
