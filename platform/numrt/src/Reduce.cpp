// Reductions and searches along a dimension.

#include "ArrayData.h"
#include "Messages.h"
#include "numrt/Error.h"
#include "numrt/Ops.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numeric>

namespace numrt {

namespace {

using cplx = std::complex<double>;

// Entry check of the reductions. It returns a reference into a, so the array must stay alive and
// unchanged while the result is in use.
const ArrayData& numeric(const Array& a)
{
    const ArrayData& d = a.data();
    if (!d.numericLike())
        error("Function not defined for cell or struct arrays.");
    return d;
}

// Picks the default dimension in the order rows, columns, pages: a 1-by-5 array gives 2 and a
// 1-by-1-by-4 array gives 3. A scalar has no such dimension and gives 1. An extent of zero counts
// as non-singleton.
int firstNonSingleton(Dims d)
{
    if (d.rows != 1)
        return 1;
    if (d.cols != 1)
        return 2;
    if (d.pages != 1)
        return 3;
    return 1;
}

// True for 0-by-0 but not for 0-by-3. The reductions give 0-by-0 a special result when no
// dimension is named, while other empty shapes go through the normal path.
bool isPlainEmpty(Dims d)
{
    return d.rows == 0 && d.cols == 0 && d.pages == 1;
}

// The layout of the fibers along one dimension: element (b, k, a) of a fiber sits at
// b + before * (k + len * a).
struct Fibers
{
    // For a 2-by-3-by-4 array along dimension 2 these are 2, 3 and 4: neighbours in a fiber are 2
    // apart, and there are 2 * 4 = 8 fibers.
    std::size_t before = 1, len = 1, after = 1;
    Dims reduced;

    Fibers(Dims d, int dim)
    {
        const int ext[3] = {d.rows, d.cols, d.pages};
        // Beyond the third dimension each element is a fiber of length 1, and the reduced shape is
        // the shape itself.
        if (dim > 3) {
            before = d.numel();
        } else {
            for (int k = 0; k < dim - 1; ++k)
                before *= ext[k];
            len = ext[dim - 1];
            for (int k = dim; k < 3; ++k)
                after *= ext[k];
        }
        reduced = d;
        if (dim == 1)
            reduced.rows = 1;
        else if (dim == 2)
            reduced.cols = 1;
        else if (dim == 3)
            reduced.pages = 1;
    }
    std::size_t count() const { return before * after; }
    // Index of the first element of fiber f. In the 2-by-3-by-4 example, fiber 3 starts at 3 % 2 +
    // 2 * 3 * (3 / 2) = 7, the second row of the second page. If before is 0 there are no fibers,
    // so loops bounded by count() do not reach the division.
    std::size_t base(std::size_t f) const { return (f % before) + before * len * (f / before); }
    std::size_t stride() const { return before; }
};

// A dimension of 0 means that the caller named none.
int pickDim(const Array& a, int dim)
{
    if (dim < 0)
        error("Dimension argument must be a positive integer.");
    return dim == 0 ? firstNonSingleton(a.dims()) : dim;
}

// Allocates a result of the given class and shape. im is made non-empty ahead of allocate() to
// mark the data as complex, and callers then write im for each element.
std::shared_ptr<ArrayData> numbers(ClassId cls, Dims dims, bool complex)
{
    auto d = std::make_shared<ArrayData>();
    d->cls = cls;
    if (complex)
        d->im.assign(1, 0.0);
    d->allocate(dims);
    return d;
}

cplx element(const ArrayData& d, std::size_t k)
{
    return {d.re[k], d.im.empty() ? 0.0 : d.im[k]};
}

// Folds each fiber with op, from the initial value.
template <class Op> Array fold(const Array& A, int dimIn, cplx initial, double emptyValue, Op op)
{
    const ArrayData& a = numeric(A);
    // With no dimension named, 0-by-0 reduces to a single value, such as 0 for sum and 1 for prod.
    // With the dimension named, the loop below runs and gives one value per fiber.
    if (dimIn == 0 && isPlainEmpty(a.dims))
        return Array(emptyValue);
    const int dim = pickDim(A, dimIn);
    const Fibers f(a.dims, dim);
    auto out = numbers(ClassId::Double, f.reduced, a.complex());
    for (std::size_t q = 0; q < f.count(); ++q) {
        // A fiber of length zero leaves the initial value, so the sum of a 0-by-3 array along
        // dimension 1 is a row of three zeros. The fibers are numbered in the column-major order
        // of the reduced shape, so q is also the position in the result.
        cplx acc = initial;
        const std::size_t b = f.base(q);
        for (std::size_t k = 0; k < f.len; ++k)
            acc = op(acc, element(a, b + k * f.stride()));
        out->re[q] = acc.real();
        if (a.complex())
            out->im[q] = acc.imag();
    }
    demote(*out);
    return Array(std::move(out));
}

// NaN counts as nonzero here, because it compares unequal to 0.0. any() excludes it by a test of
// its own.
bool nonZero(cplx z)
{
    return z.real() != 0.0 || z.imag() != 0.0;
}
bool isNan(cplx z)
{
    return std::isnan(z.real()) || std::isnan(z.imag());
}

// Ordering for max/min and sort: real values by value, complex by magnitude then angle.
double key(cplx z, bool complex)
{
    return complex ? std::abs(z) : z.real();
}

// Finds the largest or smallest element of each fiber with its 1-based position. NaN is passed
// over and the comparison is strict, so the first of equal elements wins: the maximum of [3 NaN 7
// 7] is 7 at index 3. A fiber of NaN alone keeps best = 0 and gives NaN at index 1.
ValueAndIndex extreme(const Array& A, int dimIn, bool wantMax)
{
    const ArrayData& a = numeric(A);
    if (dimIn == 0 && isPlainEmpty(a.dims))
        return {Array(), Array()};
    const int dim = pickDim(A, dimIn);
    const Fibers f(a.dims, dim);
    Dims rd = f.reduced;
    if (f.len == 0) {
        // nothing to choose from: the reduced dimension stays empty
        if (dim == 1)
            rd.rows = 0;
        else if (dim == 2)
            rd.cols = 0;
        else if (dim == 3)
            rd.pages = 0;
    }
    // Logical input gives double values; the other classes keep their own.
    auto value = numbers(a.cls == ClassId::Logical ? ClassId::Double : a.cls, rd, a.complex());
    auto index = numbers(ClassId::Double, rd, false);
    if (f.len == 0)
        return {Array(std::move(value)), Array(std::move(index))};
    const bool complex = a.complex();
    for (std::size_t q = 0; q < f.count(); ++q) {
        const std::size_t b = f.base(q);
        std::size_t best = 0;
        bool found = false;
        for (std::size_t k = 0; k < f.len; ++k) {
            const cplx z = element(a, b + k * f.stride());
            if (isNan(z))
                continue;
            // The first element that is not NaN is taken without a comparison. Otherwise a NaN at
            // position 0 would stay the best, as comparisons with it are false.
            if (!found) {
                best = k;
                found = true;
                continue;
            }
            const double kz = key(z, complex);
            const double kb = key(element(a, b + best * f.stride()), complex);
            if (wantMax ? kz > kb : kz < kb)
                best = k;
        }
        const cplx v = element(a, b + best * f.stride());
        value->re[q] = v.real();
        if (complex)
            value->im[q] = v.imag();
        index->re[q] = static_cast<double>(best + 1);
    }
    if (value->cls == ClassId::Double)
        demote(*value);
    return {Array(std::move(value)), Array(std::move(index))};
}

// Elementwise max or min of two arrays. A one-element operand is paired with each element of the
// other and takes on its shape, even an empty one.
Array extremeOfTwo(const Array& A, const Array& B, bool wantMax)
{
    const ArrayData& a = numeric(A);
    const ArrayData& b = numeric(B);
    Dims dims;
    if (a.numel() == 1)
        dims = b.dims;
    else if (b.numel() == 1)
        dims = a.dims;
    else if (a.dims == b.dims)
        dims = a.dims;
    else
        error(msg::kDimensionsAgree);
    const bool complex = a.complex() || b.complex();
    auto out = numbers(ClassId::Double, dims, complex);
    const std::size_t n = dims.numel();
    for (std::size_t k = 0; k < n; ++k) {
        const cplx x = element(a, a.numel() == 1 ? 0 : k);
        const cplx y = element(b, b.numel() == 1 ? 0 : k);
        cplx r;
        // A NaN gives way to the other operand, so the result is NaN just when both are. On a tie
        // x, the element of the first array, is kept.
        if (isNan(x))
            r = y;
        else if (isNan(y))
            r = x;
        else
            r = (wantMax ? key(y, complex) > key(x, complex) : key(y, complex) < key(x, complex))
                    ? y
                    : x;
        out->re[k] = r.real();
        if (complex)
            out->im[k] = r.imag();
    }
    demote(*out);
    return Array(std::move(out));
}

// True when x sorts before y: NaN last, complex by magnitude then angle.
bool sortsBefore(cplx x, cplx y, bool complex)
{
    // Two NaNs are neither before nor after each other. Treating them as equal keeps this the
    // strict ordering that std::stable_sort requires.
    const bool xn = isNan(x), yn = isNan(y);
    if (xn || yn)
        return !xn && yn;
    if (!complex)
        return x.real() < y.real();
    const double ax = std::abs(x), ay = std::abs(y);
    if (ax != ay)
        return ax < ay;
    return std::arg(x) < std::arg(y);
}

} // namespace

Array sum(const Array& a, int dim)
{
    return fold(a, dim, 0.0, 0.0, [](cplx acc, cplx z) { return acc + z; });
}

Array prod(const Array& a, int dim)
{
    return fold(a, dim, 1.0, 1.0, [](cplx acc, cplx z) {
        // Real factors are multiplied as reals. The full complex product of Inf and 2 would form
        // Inf * 0 for the imaginary part and bring in a NaN.
        if (acc.imag() == 0.0 && z.imag() == 0.0)
            return cplx(acc.real() * z.real(), 0.0);
        return acc * z;
    });
}

Array mean(const Array& a, int dimIn)
{
    if (dimIn == 0 && isPlainEmpty(a.dims()))
        return Array(NaN);
    // The dimension is settled once here, so the sum and the divisor refer to the same one. Past
    // the third dimension each element is its own mean and the divisor is 1.
    const int dim = pickDim(a, dimIn);
    const Array s = sum(a, dim);
    const double n = dim > 3 ? 1.0 : static_cast<double>(a.size(dim));
    WarningsOff quiet; // an empty dimension gives NaN without the divide-by-zero warning
    return rdivide(s, n);
}

// Running sums along the dimension, in the shape of the input: [1 2 3] gives [1 3 6]. There is no
// special case for 0-by-0, which has no fibers and stays empty.
Array cumsum(const Array& A, int dimIn)
{
    const ArrayData& a = numeric(A);
    const int dim = pickDim(A, dimIn);
    const Fibers f(a.dims, dim);
    auto out = numbers(ClassId::Double, a.dims, a.complex());
    for (std::size_t q = 0; q < f.count(); ++q) {
        const std::size_t b = f.base(q);
        cplx acc = 0.0;
        for (std::size_t k = 0; k < f.len; ++k) {
            const std::size_t at = b + k * f.stride();
            acc += element(a, at);
            out->re[at] = acc.real();
            if (a.complex())
                out->im[at] = acc.imag();
        }
    }
    demote(*out);
    return Array(std::move(out));
}

// True for a fiber holding at least one nonzero element that is not NaN. The scan stops at the
// first one, and an empty fiber gives false.
Array any(const Array& A, int dimIn)
{
    const ArrayData& a = numeric(A);
    if (dimIn == 0 && isPlainEmpty(a.dims))
        return Array(false);
    const int dim = pickDim(A, dimIn);
    const Fibers f(a.dims, dim);
    auto out = numbers(ClassId::Logical, f.reduced, false);
    for (std::size_t q = 0; q < f.count(); ++q) {
        const std::size_t b = f.base(q);
        bool r = false;
        for (std::size_t k = 0; k < f.len && !r; ++k) {
            const cplx z = element(a, b + k * f.stride());
            r = nonZero(z) && !isNan(z);
        }
        out->re[q] = r ? 1.0 : 0.0;
    }
    return Array(std::move(out));
}

// The reduction is the call operator of a type because the name all also serves as an index, as in
// x(all). The scan stops at the first zero; an empty fiber gives true, and NaN counts as nonzero,
// unlike in any().
Array All::operator()(const Array& A, int dimIn) const
{
    const ArrayData& a = numeric(A);
    if (dimIn == 0 && isPlainEmpty(a.dims))
        return Array(true);
    const int dim = pickDim(A, dimIn);
    const Fibers f(a.dims, dim);
    auto out = numbers(ClassId::Logical, f.reduced, false);
    for (std::size_t q = 0; q < f.count(); ++q) {
        const std::size_t b = f.base(q);
        bool r = true;
        for (std::size_t k = 0; k < f.len && r; ++k)
            r = nonZero(element(a, b + k * f.stride()));
        out->re[q] = r ? 1.0 : 0.0;
    }
    return Array(std::move(out));
}

Array max(const Array& a)
{
    return extreme(a, 0, true).value;
}
Array min(const Array& a)
{
    return extreme(a, 0, false).value;
}
ValueAndIndex maxWithIndex(const Array& a, int dim)
{
    return extreme(a, dim, true);
}
ValueAndIndex minWithIndex(const Array& a, int dim)
{
    return extreme(a, dim, false);
}
Array max(const Array& a, const Array& b)
{
    return extremeOfTwo(a, b, true);
}
Array min(const Array& a, const Array& b)
{
    return extremeOfTwo(a, b, false);
}

// Sorts a row along its columns and other arrays down each column. Positions are sorted instead of
// values, which yields the index output too: for [3 1 2] the order is {1, 2, 0}, the values are 1
// 2 3 and the indices 2 3 1.
ValueAndIndex sortWithIndex(const Array& A)
{
    const ArrayData& a = numeric(A);
    const int dim = A.isVector() ? (A.rows() == 1 ? 2 : 1) : 1;
    const Fibers f(a.dims, dim);
    auto value = numbers(a.cls, a.dims, a.complex());
    auto index = numbers(ClassId::Double, a.dims, false);
    const bool complex = a.complex();
    std::vector<std::size_t> order(f.len);
    for (std::size_t q = 0; q < f.count(); ++q) {
        const std::size_t b = f.base(q);
        // The positions are reset for each fiber, so that equal elements keep their original order
        // and do not inherit that of the previous fiber.
        std::iota(order.begin(), order.end(), 0);
        std::stable_sort(order.begin(), order.end(), [&](std::size_t x, std::size_t y) {
            return sortsBefore(element(a, b + x * f.stride()), element(a, b + y * f.stride()),
                               complex);
        });
        for (std::size_t k = 0; k < f.len; ++k) {
            const std::size_t to = b + k * f.stride();
            const std::size_t from = b + order[k] * f.stride();
            // Reads from the input and writes to a separate result, so no element is overwritten
            // before it has been moved.
            value->re[to] = a.re[from];
            if (complex)
                value->im[to] = a.im[from];
            index->re[to] = static_cast<double>(order[k] + 1);
        }
    }
    return {Array(std::move(value)), Array(std::move(index))};
}

Array sort(const Array& a)
{
    return sortWithIndex(a).value;
}

// Returns the 1-based positions of nonzero elements in column-major order, at most count of them;
// a negative count sets no limit. [0 5 0 7] gives [2 4].
Array find(const Array& a, int count)
{
    const ArrayData& d = numeric(a);
    std::vector<double> pos;
    for (int k = 0; k < d.numel() && (count < 0 || static_cast<int>(pos.size()) < count); ++k) {
        if (nonZero(element(d, k)))
            pos.push_back(k + 1.0);
    }
    const int n = static_cast<int>(pos.size());
    Dims rd;
    // 0-by-0 is tested first, as it would otherwise come out as 0-by-1. A row gives a row, and
    // other shapes give a column.
    if (isPlainEmpty(d.dims))
        rd = {0, 0, 1};
    else if (d.dims.rows == 1 && d.dims.pages == 1)
        rd = {1, n, 1};
    else
        rd = {n, 1, 1};
    auto out = numbers(ClassId::Double, rd, false);
    std::copy(pos.begin(), pos.end(), out->re.begin());
    return Array(std::move(out));
}

Array find(const Array& a)
{
    return find(a, -1);
}

// Takes differences of neighbours order times, each pass working on the result of the one before
// and shortening the dimension by one: [1 4 9 16] with order 2 becomes [3 5 7] and then [2 2].
// Order 0 returns the input.
Array diff(const Array& aIn, int order, int dimIn)
{
    if (order < 0)
        error("Difference order N must be a positive integer scalar.");
    Array a = aIn;
    int dim = dimIn == 0 ? firstNonSingleton(a.dims()) : dimIn;
    for (int pass = 0; pass < order; ++pass) {
        const ArrayData& d = numeric(a);
        // a default dimension worn down to one element moves on to the next non-singleton one
        if (dimIn == 0 && dim <= 3 && a.size(dim) == 1 && firstNonSingleton(d.dims) > dim)
            dim = firstNonSingleton(d.dims);
        const Fibers f(d.dims, dim);
        Dims rd = d.dims;
        // An empty dimension stays at 0 instead of going to -1. Past the third dimension the
        // fibers have length 1, so nothing is left and the result is 0-by-0.
        const int newLen = f.len == 0 ? 0 : static_cast<int>(f.len) - 1;
        if (dim == 1)
            rd.rows = newLen;
        else if (dim == 2)
            rd.cols = newLen;
        else if (dim == 3)
            rd.pages = newLen;
        else
            rd = {0, 0, 1};
        auto out = numbers(ClassId::Double, rd, d.complex());
        // The result has shorter fibers and so needs a layout of its own: for a 3-by-2 array along
        // dimension 1, the second fiber starts at 3 in the input but at 2 in the output.
        const Fibers g(rd, dim);
        for (std::size_t q = 0; q < f.count() && newLen > 0; ++q) {
            const std::size_t b = f.base(q), ob = g.base(q);
            for (int k = 0; k < newLen; ++k) {
                const cplx z =
                    element(d, b + (k + 1) * f.stride()) - element(d, b + k * f.stride());
                out->re[ob + k * g.stride()] = z.real();
                if (d.complex())
                    out->im[ob + k * g.stride()] = z.imag();
            }
        }
        demote(*out);
        // d refers to the data of a, so a is replaced after the last read of this pass, and d is
        // taken anew in the next one.
        a = Array(std::move(out));
        if (a.isEmpty())
            break;
    }
    return a;
}

// Sorting brings equal elements together, so comparing with the previous one finds the duplicates.
// NaN does not equal itself and each one is kept: [2 1 2 NaN NaN] gives [1 2 NaN NaN].
Array unique(const Array& a)
{
    const Array s = sort(a(all));
    const ArrayData& d = s.data();
    std::vector<std::size_t> keep;
    for (std::size_t k = 0; k < static_cast<std::size_t>(d.numel()); ++k) {
        if (k == 0 || isNan(element(d, k)) || element(d, k) != element(d, k - 1))
            keep.push_back(k);
    }
    const int n = static_cast<int>(keep.size());
    // A row stays a row and other shapes become a column, apart from 0-by-0, which keeps its
    // shape.
    Dims rd = a.isRow() ? Dims{1, n, 1} : Dims{n, 1, 1};
    if (isPlainEmpty(a.dims()))
        rd = {0, 0, 1};
    auto out = numbers(d.cls, rd, d.complex());
    for (int k = 0; k < n; ++k)
        copyElement(d, keep[k], *out, k);
    demote(*out);
    return Array(std::move(out));
}

// Because it starts from unique(a), the result is sorted and free of duplicates: [3 1 3 2] without
// [2] gives [1 3]. Each remaining element is compared with b in turn, so the time grows with the
// product of the two sizes. A NaN in a matches nothing in b and is kept.
Array setdiff(const Array& a, const Array& b)
{
    const Array u = unique(a);
    const ArrayData& ud = u.data();
    const ArrayData& bd = numeric(b);
    std::vector<std::size_t> keep;
    for (std::size_t k = 0; k < static_cast<std::size_t>(ud.numel()); ++k) {
        const cplx z = element(ud, k);
        bool inB = false;
        for (std::size_t q = 0; q < static_cast<std::size_t>(bd.numel()) && !inB; ++q)
            inB = element(bd, q) == z;
        if (!inB)
            keep.push_back(k);
    }
    const int n = static_cast<int>(keep.size());
    const Dims rd = a.isRow() ? Dims{1, n, 1} : Dims{n, 1, 1};
    auto out = numbers(ud.cls, rd, ud.complex());
    for (int k = 0; k < n; ++k)
        copyElement(ud, keep[k], *out, k);
    demote(*out);
    return Array(std::move(out));
}

} // namespace numrt
