// Construction, shape and concatenation.

#include "ArrayData.h"
#include "Messages.h"
#include "numrt/Error.h"
#include "numrt/Ops.h"

#include <cmath>

namespace numrt {

namespace {

// zeros() returns this array as it is and eye() writes just the diagonal, so both rely on
// allocate() leaving the elements at zero.
std::shared_ptr<ArrayData> doubles(Dims dims)
{
    auto d = std::make_shared<ArrayData>();
    d->allocate(dims);
    return d;
}

// Turns a requested size into a count: a fraction is cut off (2.7 gives 2), and zero, negative
// values and minus infinity give 0.
long long sizeValue(double v)
{
    if (std::isnan(v))
        error("NaN and Inf not allowed as size arguments.");
    if (v <= 0.0)
        return 0;
    // This has to come before the cast, since converting a double beyond the range of long long is
    // undefined behaviour.
    if (std::isinf(v) || v > static_cast<double>(kMaxElements))
        error(msg::kTooLarge);
    return static_cast<long long>(v);
}

// An empty size argument counts as 0 here, which spares scalar() from being called on an array
// without elements.
long long sizeOf(const Array& a)
{
    if (a.isEmpty())
        return 0;
    return sizeValue(a.scalar());
}

// zeros(n) / zeros([m n p]) forms.
Dims dimsFromOne(const Array& n)
{
    // One value means a square, so 3 gives 3-by-3; an empty argument passes through sizeOf() as 0
    // and gives 0-by-0.
    if (n.numel() <= 1) {
        const long long k = sizeOf(n);
        return checkedDims(k, k);
    }
    const double* v = n.realData();
    if (n.numel() == 2)
        return checkedDims(sizeValue(v[0]), sizeValue(v[1]));
    if (n.numel() == 3)
        return checkedDims(sizeValue(v[0]), sizeValue(v[1]), sizeValue(v[2]));
    error("Arrays of more than three dimensions are not supported.");
}

Array filled(Dims dims, double value)
{
    auto d = doubles(dims);
    std::fill(d->re.begin(), d->re.end(), value);
    return Array(std::move(d));
}

// Picks the result class for cat() and reports through complex whether some part is complex. The
// list must hold at least one part, as front() is read. Cells and structs join their own kind
// alone; otherwise char wins over numbers and logicals, and logical survives just when all parts
// are logical, so logical with double gives double.
ClassId concatClass(const std::vector<const ArrayData*>& parts, bool* complex)
{
    bool anyCell = false, anyStruct = false, anyChar = false, allLogical = true;
    *complex = false;
    for (const ArrayData* p : parts) {
        anyCell |= p->cls == ClassId::Cell;
        anyStruct |= p->cls == ClassId::Struct;
        anyChar |= p->cls == ClassId::Char;
        allLogical &= p->cls == ClassId::Logical;
        *complex |= p->complex();
    }
    if (anyCell || anyStruct) {
        // Comparing with the first part is enough to catch a mixture: if one part is a cell or
        // struct and another is not, at least one of them differs from the first.
        for (const ArrayData* p : parts) {
            if (p->cls != parts.front()->cls)
                error("Concatenation of a cell or struct with another kind of array is not "
                      "supported.");
            if (p->cls == ClassId::Struct && p->fields != parts.front()->fields)
                error("Concatenation of structs needs the same field names.");
        }
        return parts.front()->cls;
    }
    if (anyChar)
        return ClassId::Char;
    return allLogical ? ClassId::Logical : ClassId::Double;
}

} // namespace

Array row(std::initializer_list<double> values)
{
    auto d = doubles(checkedDims(1, static_cast<long long>(values.size())));
    std::copy(values.begin(), values.end(), d->re.begin());
    return Array(std::move(d));
}

Array column(std::initializer_list<double> values)
{
    auto d = doubles(checkedDims(static_cast<long long>(values.size()), 1));
    std::copy(values.begin(), values.end(), d->re.begin());
    return Array(std::move(d));
}

Array column(const std::vector<double>& values)
{
    auto d = doubles(checkedDims(static_cast<long long>(values.size()), 1));
    std::copy(values.begin(), values.end(), d->re.begin());
    return Array(std::move(d));
}

Array matrix(std::initializer_list<std::initializer_list<double>> rows)
{
    const long long m = static_cast<long long>(rows.size());
    // The first row fixes the width that the others must match; with no rows the result is 0-by-0
    // and begin() is not dereferenced.
    const long long n = m == 0 ? 0 : static_cast<long long>(rows.begin()->size());
    auto d = doubles(checkedDims(m, n));
    int i = 0;
    for (const auto& r : rows) {
        // Checked before the row is written, because a longer row would run past the last column
        // of the buffer.
        if (static_cast<long long>(r.size()) != n)
            error(msg::kConcatCols);
        // Storage is column by column, so neighbours in a row lie m apart: {{1, 2}, {3, 4}} is
        // stored as 1, 3, 2, 4.
        int j = 0;
        for (double v : r)
            d->re[i + static_cast<std::size_t>(m) * j++] = v;
        ++i;
    }
    return Array(std::move(d));
}

// Expects rows * cols values in column order. The result gets an imaginary part if the caller asks
// for one or if some value has a non-zero imaginary part; a result without elements gets none.
Array fromComplexValues(const std::complex<double>* values, int rows, int cols, bool complexResult)
{
    Array out(ClassId::Double, {rows, cols});
    const std::size_t n = static_cast<std::size_t>(rows) * static_cast<std::size_t>(cols);
    bool complexValued = complexResult;
    for (std::size_t k = 0; k < n; ++k)
        complexValued = complexValued || values[k].imag() != 0.0;
    if (n > 0) {
        double* re = out.mutableRealData();
        for (std::size_t k = 0; k < n; ++k)
            re[k] = values[k].real();
        if (complexValued) {
            double* im = out.mutableImagData();
            for (std::size_t k = 0; k < n; ++k)
                im[k] = values[k].imag();
        }
    }
    return out;
}

// Uses just the real part of each argument. A scalar is expanded to the rows and columns of the
// other, even when that one is empty, so the dimension check runs after both expansions.
Array complex(const Array& re, const Array& im)
{
    Array r = real(re);
    Array i = real(im);
    if (r.numel() == 1 && i.numel() != 1)
        r = repmat(r, i.rows(), i.cols());
    if (i.numel() == 1 && r.numel() != 1)
        i = repmat(i, r.rows(), r.cols());
    if (r.dims() != i.dims())
        error(msg::kDimensionsAgree);
    ArrayData& d = r.mutableData();
    d.im = i.data().re; // kept complex even when every imaginary part is zero
    if (d.im.empty() && !d.re.empty())
        d.im.assign(d.re.size(), 0.0);
    return r;
}

Array zeros(const Array& n)
{
    return Array(doubles(dimsFromOne(n)));
}
Array zeros(const Array& m, const Array& n)
{
    return Array(doubles(checkedDims(sizeOf(m), sizeOf(n))));
}
Array zeros(const Array& m, const Array& n, const Array& p)
{
    return Array(doubles(checkedDims(sizeOf(m), sizeOf(n), sizeOf(p))));
}
Array ones(const Array& n)
{
    return filled(dimsFromOne(n), 1.0);
}
Array ones(const Array& m, const Array& n)
{
    return filled(checkedDims(sizeOf(m), sizeOf(n)), 1.0);
}
Array ones(const Array& m, const Array& n, const Array& p)
{
    return filled(checkedDims(sizeOf(m), sizeOf(n), sizeOf(p)), 1.0);
}

Array eye(const Array& n)
{
    // The numbers go back through the two-argument form, which turns them into arrays again and
    // applies the same size rules.
    const Dims d = dimsFromOne(n);
    return eye(d.rows, d.cols);
}

Array eye(const Array& m, const Array& n)
{
    auto d = doubles(checkedDims(sizeOf(m), sizeOf(n)));
    // The diagonal ends at the shorter side. For 2-by-3, k is 2 and the ones land at offsets 0 and
    // 1 + 2 * 1 = 3.
    const int k = std::min(d->dims.rows, d->dims.cols);
    for (int i = 0; i < k; ++i)
        d->re[i + static_cast<std::size_t>(d->dims.rows) * i] = 1.0;
    return Array(std::move(d));
}

Array cell(const Array& n)
{
    return Array(ClassId::Cell, dimsFromOne(n));
}
Array cell(const Array& m, const Array& n)
{
    return Array(ClassId::Cell, checkedDims(sizeOf(m), sizeOf(n)));
}

// Builds a struct array whose shape comes from a cell value that does not have exactly one
// element; without such a cell it is 1-by-1. Fields a = 1-by-3 cell and b = 5 give three structs,
// each with its own a and the same b.
Array makeStruct(std::initializer_list<std::pair<const char*, Array>> fields)
{
    Dims dims{1, 1, 1};
    for (const auto& [name, value] : fields) {
        if (value.isCell() && value.numel() != 1)
            dims = value.dims();
    }
    std::vector<std::string> names;
    for (const auto& f : fields)
        names.emplace_back(f.first);
    Array s = Array::emptyStruct(dims, names);
    ArrayData& d = s.mutableData();
    const std::size_t nf = names.size();
    std::size_t f = 0;
    for (const auto& [name, value] : fields) {
        // An empty cell among the values makes the struct array empty, and then this loop stores
        // nothing.
        for (int e = 0; e < d.numel(); ++e) {
            Array v = value;
            // Cells are unwrapped by one level: a one-element cell gives its content to each
            // struct, a larger one deals its contents out in order. content() counts from 1 while
            // e counts from 0.
            if (value.isCell())
                v = value.numel() == 1 ? value.content(1) : value.content(e + 1);
            // The fields of one struct lie side by side: with two fields, the first field of the
            // second struct is item 1 * 2 + 0 = 2.
            d.items[e * nf + f] = v;
        }
        ++f;
    }
    return s;
}

Array repmat(const Array& a, const Array& mIn, const Array& nIn)
{
    const long long m = sizeOf(mIn), n = sizeOf(nIn);
    const Dims ad = a.dims();
    if (ad.pages != 1)
        error("repmat of arrays with pages is not supported.");
    // m and n are long long, so the products are formed in 64 bits and checkedDims() sees them
    // before they become int dimensions.
    const Dims rd = checkedDims(ad.rows * m, ad.cols * n);
    auto out = like(a.data(), rd);
    // The remainders wrap the source position: with two source rows, result row 3 reads source row
    // 1. If the source has no rows or no columns, the result has none either, so the body does not
    // run and nothing is divided by zero.
    for (int j = 0; j < rd.cols; ++j)
        for (int i = 0; i < rd.rows; ++i)
            copyElement(a.data(), (i % ad.rows) + static_cast<std::size_t>(ad.rows) * (j % ad.cols),
                        *out, i + static_cast<std::size_t>(rd.rows) * j);
    return Array(std::move(out));
}

Array reshape(const Array& a, const Array& dims)
{
    // A single number gets a 1 appended, so that 6 means 6-by-1; dimsFromOne() alone would read it
    // as 6-by-6.
    const Dims d = dimsFromOne(dims.numel() == 1 ? horzcat(dims, 1) : dims);
    if (d.numel() != a.numel())
        error("To RESHAPE the number of elements must not change.");
    // Elements keep their column order and just the dimensions change, which is why the counts had
    // to agree first.
    auto out = std::make_shared<ArrayData>(a.data());
    out->dims = d;
    return Array(std::move(out));
}

Array reshape(const Array& a, const Array& m, const Array& n)
{
    return reshape(a, horzcat(m, n));
}

Array reshape(const Array& a, const Array& m, const Array& n, const Array& p)
{
    return reshape(a, horzcat(m, n, p));
}

Array cat(int dim, const std::vector<Array>& partsIn)
{
    if (dim < 1 || dim > 3)
        error("Concatenation is supported along dimensions 1 to 3.");
    // These pointers borrow the data of partsIn and stay valid because the caller's vector
    // outlives the call. 0-by-0 parts are dropped whatever their class, so an empty char array
    // does not turn numbers into char; a 1-by-0 part stays and has to agree in size.
    std::vector<const ArrayData*> parts;
    for (const Array& p : partsIn) {
        const Dims d = p.dims();
        if (!(d.rows == 0 && d.cols == 0 && d.pages == 1))
            parts.push_back(&p.data());
    }
    if (parts.empty()) {
        // Only empties: the result is empty, of the first operand's class.
        if (partsIn.empty())
            return Array();
        return Array(like(partsIn.front().data(), {0, 0, 1}));
    }
    bool complex = false;
    const ClassId cls = concatClass(parts, &complex);
    // Starts as the shape of the first part, against which the loop compares the others. The
    // dimension being joined is exempt from that comparison, and its sizes are added up in total.
    Dims rd = parts.front()->dims;
    int* grow = dim == 1 ? &rd.rows : (dim == 2 ? &rd.cols : &rd.pages);
    // A long long sum cannot overflow from adding int sizes before checkedDims() tests it.
    long long total = 0;
    for (const ArrayData* p : parts) {
        const Dims d = p->dims;
        const bool agree = (dim == 1 || d.rows == rd.rows) && (dim == 2 || d.cols == rd.cols) &&
                           (dim == 3 || d.pages == rd.pages);
        if (!agree)
            error(dim == 2 ? msg::kConcatRows : msg::kConcatCols);
        total += dim == 1 ? d.rows : (dim == 2 ? d.cols : d.pages);
    }
    *grow = 0;
    rd = checkedDims(dim == 1 ? total : rd.rows, dim == 2 ? total : rd.cols,
                     dim == 3 ? total : rd.pages);
    auto out = std::make_shared<ArrayData>();
    out->cls = cls;
    // Taking the first part's field names is enough, since concatClass() has already refused
    // structs whose fields differ.
    out->fields = parts.front()->fields;
    // A non-empty imaginary part marks the result as complex, so it has to be in place before
    // allocate() sets up the storage.
    if (complex)
        out->im.assign(1, 0.0);
    out->allocate(rd);
    // Where the next part begins along the joined dimension; it moves on by that part's size after
    // each copy.
    int offset = 0;
    for (const ArrayData* p : parts) {
        const Dims d = p->dims;
        // each column of a part is one block of the result's column
        for (int c = 0; c < d.pages; ++c)
            for (int b = 0; b < d.cols; ++b) {
                // The offset enters one of the three indices, the one for dim. Joining 2-by-3 and
                // 2-by-2 side by side, the second part starts at offset 3, so its column 1 becomes
                // column 4 and is written from element 2 * 4 = 8.
                const int i = dim == 1 ? offset : 0;
                const int j = dim == 2 ? b + offset : b;
                const int k = dim == 3 ? c + offset : c;
                copyElements(*p, static_cast<std::size_t>(d.rows) * (b + d.cols * c), *out,
                             i + static_cast<std::size_t>(rd.rows) * (j + rd.cols * k),
                             static_cast<std::size_t>(d.rows));
            }
        offset += dim == 1 ? d.rows : (dim == 2 ? d.cols : d.pages);
    }
    return Array(std::move(out));
}

Array horzcat(const std::vector<Array>& parts)
{
    return cat(2, parts);
}
Array vertcat(const std::vector<Array>& parts)
{
    return cat(1, parts);
}

Array fliplr(const Array& a)
{
    return a(all, span(end, -1, 1));
}
Array flipud(const Array& a)
{
    return a(span(end, -1, 1), all);
}

// Yields n points from a to b, with n rounded down. One point gives b, not a, and n of zero or
// less gives a 1-by-0 array.
Array linspace(const Array& aIn, const Array& bIn, const Array& nIn)
{
    const double a = aIn.scalar(), b = bIn.scalar();
    const long long n = sizeValue(std::floor(nIn.scalar()));
    // At least one element is allocated so that the single-point case below can write re[0].
    auto d = doubles(checkedDims(1, std::max(n, 1LL)));
    if (n <= 1) {
        if (n == 0)
            return zeros(1, 0);
        d->re[0] = b;
        return Array(std::move(d));
    }
    // n is at least 2 here, so the divisor is not zero. From 0 to 1 with n = 5 the step is 0.25.
    const double step = (b - a) / static_cast<double>(n - 1);
    for (long long k = 0; k + 1 < n; ++k)
        d->re[k] = a + static_cast<double>(k) * step;
    // The loop stops one short and the end is stored directly, so rounding in the step cannot
    // shift it away from b.
    d->re[n - 1] = b;
    return Array(std::move(d));
}

Array logspace(const Array& a, const Array& b, const Array& n)
{
    return power(10.0, linspace(a, b, n));
}

Array colon(const Array& a, const Array& b)
{
    return colon(a, 1.0, b);
}

Array colon(const Array& aIn, const Array& stepIn, const Array& bIn)
{
    if (aIn.isEmpty() || stepIn.isEmpty() || bIn.isEmpty())
        return zeros(1, 0);
    const double a = aIn.scalar(), step = stepIn.scalar(), b = bIn.scalar();
    // A NaN, a zero step or a step pointing away from b gives an empty row instead of an error;
    // 5:1:3 is one such case.
    if (std::isnan(a) || std::isnan(step) || std::isnan(b) || step == 0.0 || (step > 0 && b < a) ||
        (step < 0 && b > a))
        return zeros(1, 0);
    // The number of steps, not negative at this point. For 1:2:6 it is 2.5, which gives three
    // elements: 1, 3 and 5.
    const double span = (b - a) / step;
    // Infinite bounds end here, before the conversion to an integer. The limit itself is refused
    // too, as the count is one more than the steps.
    if (!std::isfinite(span) || span >= static_cast<double>(kMaxElements))
        error(msg::kTooLarge);
    // a tolerance of a few ulps of the count keeps 0:0.1:1 at eleven points
    const long long n = static_cast<long long>(std::floor(span + span * 4 * eps + 4 * eps)) + 1;
    auto d = doubles(checkedDims(1, n));
    // Each value is computed from a, so rounding errors do not add up along the row. Unlike
    // linspace(), the last value is not forced to b.
    for (long long k = 0; k < n; ++k)
        d->re[k] = a + static_cast<double>(k) * step;
    return Array(std::move(d));
}

Array nextpow2(const Array& nIn)
{
    // An array with several elements stands for its longest dimension; a scalar loses its sign, so
    // -8 is treated as 8.
    const double n = nIn.numel() > 1 ? static_cast<double>(length(nIn)) : std::fabs(nIn.scalar());
    if (n == 0.0)
        return 0.0;
    // frexp() leaves the exponent unspecified for infinity and NaN, so these are handed back
    // unchanged.
    if (!std::isfinite(n))
        return n;
    int e = 0;
    // frexp() splits n into f * 2^e with f from 0.5 up to but not including 1. An exact power has
    // f = 0.5 and needs one less: 8 is 0.5 * 2^4 and gives 3, while 9 is 0.5625 * 2^4 and gives 4.
    const double f = std::frexp(n, &e);
    return static_cast<double>(f == 0.5 ? e - 1 : e);
}

Array size(const Array& a)
{
    const Dims d = a.dims();
    // The page count appears just when it differs from 1, so callers get two or three elements.
    if (d.pages == 1)
        return row({static_cast<double>(d.rows), static_cast<double>(d.cols)});
    return row(
        {static_cast<double>(d.rows), static_cast<double>(d.cols), static_cast<double>(d.pages)});
}

int size(const Array& a, int dim)
{
    return a.size(dim);
}

int length(const Array& a)
{
    const Dims d = a.dims();
    // Without this test a 0-by-5 array would report 5, although it holds no elements.
    if (d.numel() == 0)
        return 0;
    return std::max({d.rows, d.cols, d.pages});
}

int numel(const Array& a)
{
    return a.numel();
}
int ndims(const Array& a)
{
    return a.ndims();
}

} // namespace numrt
