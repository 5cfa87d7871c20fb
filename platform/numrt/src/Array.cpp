/*
 * Implements a copy-on-write array value with one-based subscripts, column-major storage and up to
 * three dimensions. Double, char and logical elements are kept as doubles in re, with im filled
 * for complex data, while cells and structs keep nested arrays in items. Code that changes
 * elements in place goes through mutableData, which first gives the array its own storage if
 * others share it; deletion builds new storage and swaps it in. Apart from a lone colon read,
 * indexing turns subscripts into checked zero-based positions with subscriptExtents and resolve,
 * then copies elements one by one or in runs.
 */
#include "numrt/Array.h"

#include "ArrayData.h"
#include "Messages.h"
#include "numrt/Error.h"

#include "common/Utf.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace numrt {

// Sets the size and zero-fills the storage that the class uses. The class and field names must
// already be set, because they decide between re and items and how many items an element takes.
// Old contents are lost.
void ArrayData::allocate(Dims d)
{
    dims = d;
    const auto n = static_cast<std::size_t>(d.numel());
    if (numericLike()) {
        // A non-empty im is the caller's request for a complex array: one entry is enough, and it
        // is replaced here by n zeros. An empty im stays empty and the array is real.
        re.assign(n, 0.0);
        if (!im.empty())
            im.assign(n, 0.0);
        items.clear();
    } else {
        re.clear();
        im.clear();
        items.assign(n * static_cast<std::size_t>(itemsPerElement()), Array());
    }
}

// Turns requested extents into valid ones or reports an error. Negative extents become 0, so -2 by
// 3 gives 0 by 3, and arrays with a zero extent may keep other extents above zero.
Dims checkedDims(long long rows, long long cols, long long pages)
{
    rows = std::max(rows, 0LL);
    cols = std::max(cols, 0LL);
    pages = std::max(pages, 0LL);
    // Each extent is limited first, then the product is tested by dividing the limit by pages
    // rather than multiplying by it, which avoids forming the full triple product. The pages != 0
    // test also guards that division.
    if (rows > kMaxElements || cols > kMaxElements || pages > kMaxElements ||
        (rows != 0 && cols != 0 && pages != 0 && rows * cols > kMaxElements / pages))
        error(msg::kTooLarge);
    return {static_cast<int>(rows), static_cast<int>(cols), static_cast<int>(pages)};
}

// Drops an imaginary part that is zero throughout, so the array becomes real. Negative zero
// compares equal to zero and is dropped too; a NaN is not and keeps the array complex.
void demote(ArrayData& d)
{
    if (d.im.empty())
        return;
    if (std::all_of(d.im.begin(), d.im.end(), [](double v) { return v == 0.0; }))
        d.im.clear();
}

namespace {

// One empty storage block serves default-constructed arrays without an allocation each. The static
// pointer holds a reference of its own, so an array using the block sees a use count above 1 and
// mutableData copies it before a write.
const std::shared_ptr<ArrayData>& sharedEmpty()
{
    static const std::shared_ptr<ArrayData> empty = std::make_shared<ArrayData>();
    return empty;
}

std::shared_ptr<ArrayData> scalarData(ClassId cls, double re)
{
    auto d = std::make_shared<ArrayData>();
    d->cls = cls;
    d->dims = {1, 1, 1};
    d->re.assign(1, re);
    return d;
}

// Stores one UTF-16 unit per column, so a character outside the basic plane takes two columns.
// Empty text gives 0 by 0, not 1 by 0.
std::shared_ptr<ArrayData> charRow(const std::u16string& units)
{
    auto d = std::make_shared<ArrayData>();
    d->cls = ClassId::Char;
    d->dims = units.empty() ? Dims{0, 0, 1} : Dims{1, static_cast<int>(units.size()), 1};
    d->re.assign(units.begin(), units.end());
    return d;
}

// Text that is not UTF-8 is taken a byte at a time as Latin-1.
std::u16string utf8ToUtf16(std::string_view s)
{
    return sorvan::utf::Utf16FromUtf8(s, sorvan::utf::Rule::Structural,
                                      [](unsigned char byte) { return char32_t{byte}; });
}

const char* className(ClassId c)
{
    switch (c) {
    case ClassId::Double:
        return "double";
    case ClassId::Char:
        return "char";
    case ClassId::Logical:
        return "logical";
    case ClassId::Cell:
        return "cell";
    case ClassId::Struct:
        return "struct";
    }
    return "double";
}

void requireNumericLike(const ArrayData& d)
{
    if (!d.numericLike())
        error(std::string("Conversion to double from ") + className(d.cls) + " is not possible.");
}

} // namespace

// ---- construction and queries ------------------------------------------------------------

Array::Array() : data_(sharedEmpty()) {}
Array::Array(double value) : data_(scalarData(ClassId::Double, value)) {}
Array::Array(bool value) : data_(scalarData(ClassId::Logical, value ? 1.0 : 0.0)) {}
// Adds im only for a non-zero imaginary part, so 3+0i is stored as a real scalar. Writing to data_
// directly is fine here because scalarData has just created it for this array alone.
Array::Array(std::complex<double> value) : data_(scalarData(ClassId::Double, value.real()))
{
    if (value.imag() != 0.0)
        data_->im.assign(1, value.imag());
}
// A null pointer is taken as empty text, since building a string_view from null is undefined.
Array::Array(const char* text) : Array(std::string_view(text ? text : "")) {}
Array::Array(std::string_view text) : data_(charRow(utf8ToUtf16(text))) {}
Array::Array(const Ref& ref) : Array(ref.get()) {}
Array::Array(std::shared_ptr<ArrayData> data) : data_(std::move(data)) {}

// Gives zeros for double, char and logical, and empty arrays for the items of a cell. The class is
// set before allocate, which reads it to choose the storage.
Array::Array(ClassId cls, Dims dims) : data_(std::make_shared<ArrayData>())
{
    data_->cls = cls;
    data_->allocate(checkedDims(dims.rows, dims.cols, dims.pages));
}

Array Array::fromUtf16(std::u16string_view text)
{
    return Array(charRow(std::u16string(text)));
}

Array Array::emptyStruct(Dims dims, const std::vector<std::string>& fieldNames)
{
    auto d = std::make_shared<ArrayData>();
    d->cls = ClassId::Struct;
    d->fields = fieldNames;
    d->allocate(checkedDims(dims.rows, dims.cols, dims.pages));
    return Array(std::move(d));
}

// The gate for in-place changes: storage held by more than one owner is copied first, so the
// others keep their values. The copy replaces data_, so pointers and references taken from the old
// storage do not see later writes. Take them after this call.
ArrayData& Array::mutableData()
{
    if (data_.use_count() != 1)
        data_ = std::make_shared<ArrayData>(*data_);
    return *data_;
}

ClassId Array::classId() const
{
    return data_->cls;
}
Dims Array::dims() const
{
    return data_->dims;
}
int Array::rows() const
{
    return data_->dims.rows;
}
int Array::cols() const
{
    return data_->dims.cols;
}
int Array::pages() const
{
    return data_->dims.pages;
}
// Dimensions past the third have extent 1, so size(7) is 1 for any array; a dimension below 1 is
// an error.
int Array::size(int dim) const
{
    switch (dim) {
    case 1:
        return rows();
    case 2:
        return cols();
    case 3:
        return pages();
    default:
        if (dim < 1)
            error("Dimension argument must be a positive integer.");
        return 1;
    }
}
int Array::numel() const
{
    return data_->numel();
}
int Array::ndims() const
{
    return pages() == 1 ? 2 : 3;
}
bool Array::isEmpty() const
{
    return numel() == 0;
}
bool Array::isScalar() const
{
    return numel() == 1;
}
// True for 1 by 1 as well, and for empty shapes such as 1 by 0. Callers that need elements must
// test for those separately.
bool Array::isVector() const
{
    return pages() == 1 && (rows() == 1 || cols() == 1);
}
bool Array::isRow() const
{
    return pages() == 1 && rows() == 1;
}
bool Array::isColumn() const
{
    return pages() == 1 && cols() == 1;
}
bool Array::isComplex() const
{
    return data_->complex();
}
bool Array::isDouble() const
{
    return data_->cls == ClassId::Double;
}
bool Array::isChar() const
{
    return data_->cls == ClassId::Char;
}
bool Array::isLogical() const
{
    return data_->cls == ClassId::Logical;
}
bool Array::isCell() const
{
    return data_->cls == ClassId::Cell;
}
bool Array::isStruct() const
{
    return data_->cls == ClassId::Struct;
}
// Only the double class counts, although char and logical are also stored as doubles. The wider
// test used by the accessors below is numericLike.
bool Array::isNumeric() const
{
    return data_->cls == ClassId::Double;
}

// True when the array is non-empty and every element is non-zero; a complex element is non-zero if
// either part is. An empty array is false.
Array::operator bool() const
{
    const ArrayData& d = *data_;
    if (!d.numericLike())
        error(std::string("Conversion to logical from ") + className(d.cls) + " is not possible.");
    if (d.numel() == 0)
        return false;
    const int n = d.numel();
    bool all = true;
    // The loop does not stop at the first zero, because a NaN further on must still be reported:
    // [0 NaN] is an error, not false.
    for (int k = 0; k < n; ++k) {
        const double r = d.re[k];
        const double i = d.im.empty() ? 0.0 : d.im[k];
        if (std::isnan(r) || std::isnan(i))
            error(msg::kNanToLogical);
        if (r == 0.0 && i == 0.0)
            all = false;
    }
    return all;
}

// Reads the real part at a one-based position in storage order, leaving any imaginary part to
// complexValue.
double Array::value(int k) const
{
    requireNumericLike(*data_);
    if (k < 1 || k > numel())
        error(k < 1 ? msg::kBadSubscript : msg::kIndexExceeds);
    return data_->re[k - 1];
}

double Array::value(int i, int j) const
{
    requireNumericLike(*data_);
    if (i < 1 || j < 1)
        error(msg::kBadSubscript);
    // The column may run on into later pages. In a 2 by 3 by 2 array, value(1, 4) passes the check
    // and reads offset 0 + 2 * 3 = 6, the first element of page 2.
    if (i > rows() || j > cols() * pages())
        error(msg::kIndexExceeds);
    return data_->re[(i - 1) + static_cast<std::size_t>(rows()) * (j - 1)];
}

double Array::value(int i, int j, int p) const
{
    requireNumericLike(*data_);
    if (i < 1 || j < 1 || p < 1)
        error(msg::kBadSubscript);
    if (i > rows() || j > cols() || p > pages())
        error(msg::kIndexExceeds);
    // Column-major offset: rows vary fastest, then columns, then pages. In a 2 by 3 by 2 array,
    // value(2, 1, 2) reads 1 + 2 * (0 + 3 * 1) = 7.
    return data_->re[(i - 1) + static_cast<std::size_t>(rows()) * ((j - 1) + cols() * (p - 1))];
}

std::complex<double> Array::complexValue(int k) const
{
    // value() does the class and range checks, so it must run before im is indexed.
    const double r = value(k);
    return {r, data_->im.empty() ? 0.0 : data_->im[k - 1]};
}

// Takes the first element without requiring that it is the only one; just the empty array is
// refused.
double Array::scalar() const
{
    requireNumericLike(*data_);
    if (isEmpty())
        error(msg::kIndexExceeds);
    return data_->re[0];
}

int Array::toInt() const
{
    const double v = scalar();
    // NaN fails the comparison with its own floor and infinity fails the magnitude test, so
    // neither reaches the cast. The limit is symmetric, so -2147483648 is refused as well.
    if (v != std::floor(v) || std::fabs(v) > 2147483647.0)
        error("Value must be an integer.");
    return static_cast<int>(v);
}

const double* Array::realData() const
{
    requireNumericLike(*data_);
    return data_->re.data();
}

// Null means the array is real, so callers must test the pointer before reading. Otherwise it
// covers as many elements as realData.
const double* Array::imagData() const
{
    requireNumericLike(*data_);
    return data_->im.empty() ? nullptr : data_->im.data();
}

// The class is checked before mutableData, so a cell or struct is refused without being copied.
// The pointer lasts only as long as this storage does: growing or deleting elements replaces it.
double* Array::mutableRealData()
{
    requireNumericLike(*data_);
    return mutableData().re.data();
}

// Creates a zero imaginary part when there is none, which makes the array complex even if only
// zeros are written. Calling demote on the storage undoes that.
double* Array::mutableImagData()
{
    requireNumericLike(*data_);
    ArrayData& d = mutableData();
    if (d.im.empty())
        d.im.assign(d.re.size(), 0.0);
    return d.im.data();
}

// Reads the elements in storage order, so a char matrix comes out column by column. Values are
// pinned to 0..65535 and fractions are cut off, so 65.9 gives unit 65.
std::u16string Array::toU16String() const
{
    const ArrayData& d = *data_;
    if (!d.numericLike())
        error("Argument must be a string.");
    std::u16string out;
    out.reserve(d.re.size());
    for (double v : d.re)
        out.push_back(static_cast<char16_t>(std::clamp(v, 0.0, 65535.0)));
    return out;
}

std::string Array::toString() const
{
    return sorvan::utf::Utf8FromUtf16(toU16String(), sorvan::utf::Unpaired::Keep);
}

// Works for all classes by moving whole elements, which for a struct means its full group of field
// items. Pages have no defined transpose, so an array with a page count other than 1 is refused.
Array Array::transpose() const
{
    const ArrayData& s = *data_;
    if (s.dims.pages != 1)
        error("Transpose on ND array is not defined.");
    auto d = std::make_shared<ArrayData>();
    d->cls = s.cls;
    d->fields = s.fields;
    const int r = s.dims.rows, c = s.dims.cols;
    if (s.complex())
        d->im.assign(1, 0.0); // marks the result complex for allocate()
    d->allocate({c, r, 1});
    const int ipe = s.itemsPerElement();
    for (int j = 0; j < c; ++j) {
        for (int i = 0; i < r; ++i) {
            // For a 2 by 3 source, row 1 of column 0 (zero-based) is at offset 1 and goes to 0 + 3
            // * 1 = 3, which is row 0 of column 1 in the 3 by 2 result.
            const std::size_t from = i + static_cast<std::size_t>(r) * j;
            const std::size_t to = j + static_cast<std::size_t>(c) * i;
            if (s.numericLike()) {
                d->re[to] = s.re[from];
                if (s.complex())
                    d->im[to] = s.im[from];
            } else {
                for (int f = 0; f < ipe; ++f)
                    d->items[to * ipe + f] = s.items[from * ipe + f];
            }
        }
    }
    return Array(std::move(d));
}

// Transposes, then flips the sign of the imaginary parts. The transposed array has storage of its
// own, so the source is untouched; for real input the result equals transpose().
Array Array::ctranspose() const
{
    Array t = transpose();
    if (t.isComplex()) {
        for (double& v : t.mutableData().im)
            v = -v;
    }
    return t;
}

// ---- cells and structs -------------------------------------------------------------------

namespace {

// Declared ahead because the content accessors need it, while its body depends on the subscript
// helpers further down.
int singleElement(const Array& a, const Index* subs, int count, bool grow, Dims* newDims);

} // namespace

// Returns a reference into this array's storage, so it must not be kept past a change to the
// array. With grow off, a position beyond the end is an error.
const Array& Array::content(const Index& k) const&
{
    if (!isCell())
        error("Cell contents reference from a non-cell array object.");
    const int e = singleElement(*this, &k, 1, false, nullptr);
    return data_->items[e];
}

const Array& Array::content(const Index& i, const Index& j) const&
{
    if (!isCell())
        error("Cell contents reference from a non-cell array object.");
    const Index subs[2] = {i, j};
    const int e = singleElement(*this, subs, 2, false, nullptr);
    return data_->items[e];
}

namespace {

// Lets content assignment start from an empty array of another class, which turns into a cell of
// the same size. A non-empty array is refused, as its elements would be lost.
void makeCellForContent(Array& a)
{
    if (a.isCell())
        return;
    if (!a.isEmpty())
        error("Cell contents assignment to a non-cell array object.");
    a = Array(ClassId::Cell, a.dims());
}

} // namespace

// Returns a writable item, growing the cell first if needed. In a 0 by 0 cell, content(3) gets the
// new size 1 by 3 and e = 2; subsasgn then grows the array by storing an empty item there, and
// items[2] is returned.
Array& Array::content(const Index& k) &
{
    makeCellForContent(*this);
    Dims grown;
    const int e = singleElement(*this, &k, 1, true, &grown);
    if (grown != dims()) {
        const Index subs[1] = {k};
        subsasgn(subs, 1, Array(ClassId::Cell, {1, 1, 1}));
    }
    return mutableData().items[e];
}

Array& Array::content(const Index& i, const Index& j) &
{
    makeCellForContent(*this);
    const Index subs[2] = {i, j};
    Dims grown;
    // The offset is already counted with the new row count, so it is valid only after the growth
    // below. For a 2 by 2 cell and subscripts (3, 2) the new size is 3 by 2 and e = 2 + 3 * 1 = 5.
    const int e = singleElement(*this, subs, 2, true, &grown);
    if (grown != dims())
        subsasgn(subs, 2, Array(ClassId::Cell, {1, 1, 1}));
    return mutableData().items[e];
}

namespace {

// Returns the position of a name in the field list, which is also the place of its item within
// each element's group, or -1 if absent.
int fieldIndex(const ArrayData& d, std::string_view name)
{
    for (std::size_t f = 0; f < d.fields.size(); ++f) {
        if (d.fields[f] == name)
            return static_cast<int>(f);
    }
    return -1;
}

} // namespace

const Array& Array::field(std::string_view name, int k) const&
{
    const ArrayData& d = *data_;
    if (d.cls != ClassId::Struct)
        error("Attempt to reference field of non-structure array.");
    const int f = fieldIndex(d, name);
    if (f < 0)
        error("Reference to non-existent field '" + std::string(name) + "'.");
    if (k < 1 || k > d.numel())
        error(k < 1 ? msg::kBadSubscript : msg::kIndexExceeds);
    // Items are grouped by element, then by field. With two fields, field index 1 of element 3 is
    // at (3 - 1) * 2 + 1 = 5.
    return d.items[static_cast<std::size_t>(k - 1) * d.fields.size() + f];
}

const Array& Array::field(std::string_view name) const&
{
    // Only struct arrays are tested here; another class goes on to field(name, 1), which reports
    // the more fitting error.
    if (isStruct() && numel() != 1)
        error("Field reference of a struct array needs an element index.");
    return field(name, 1);
}

// Returns a writable field and creates what is missing on the way: an empty non-struct becomes a 1
// by 1 struct, a position past the end grows the array, and an unknown name adds a field to every
// element.
Array& Array::field(std::string_view name, int k) &
{
    if (!isStruct()) {
        if (!isEmpty())
            error("Attempt to reference field of non-structure array.");
        *this = emptyStruct({1, 1, 1}, {});
    }
    if (k < 1)
        error(msg::kBadSubscript);
    if (k > numel()) {
        const Index sub[1] = {k};
        // The filler element is given the same field list, since mergeClasses refuses differing
        // lists on a non-empty target.
        subsasgn(sub, 1, emptyStruct({1, 1, 1}, data_->fields));
    }
    ArrayData& d = mutableData();
    int f = fieldIndex(d, name);
    // A new field widens every element's group, so all items must be laid out again. Two elements
    // with one field, [a0 a1], become [a0 empty a1 empty]. References returned by earlier field
    // calls die with the old vector.
    if (f < 0) {
        const std::size_t nf = d.fields.size();
        std::vector<Array> items;
        items.reserve(d.items.size() + d.numel());
        for (int e = 0; e < d.numel(); ++e) {
            for (std::size_t g = 0; g < nf; ++g)
                items.push_back(std::move(d.items[e * nf + g]));
            items.emplace_back();
        }
        d.items = std::move(items);
        d.fields.emplace_back(name);
        f = static_cast<int>(nf);
    }
    return d.items[static_cast<std::size_t>(k - 1) * d.fields.size() + f];
}

Array& Array::field(std::string_view name) &
{
    if (isStruct() && numel() != 1)
        error("Field assignment of a struct array needs an element index.");
    return field(name, 1);
}

bool Array::hasField(std::string_view name) const
{
    return isStruct() && fieldIndex(*data_, name) >= 0;
}

// A non-struct has no fields and gives an empty list instead of an error.
std::vector<std::string> Array::fieldNames() const
{
    return isStruct() ? data_->fields : std::vector<std::string>{};
}

// ---- indexing ----------------------------------------------------------------------------

namespace {

// A subscript resolved against the extent of the dimension it indexes: 0-based positions and
// the shape the subscript itself has (for the shape of a linear selection).
struct Resolved
{
    std::vector<int> pos;
    // Tells a real colon from a list that happens to name every position; assignment and deletion
    // treat the two differently in places.
    bool colon = false;
    Dims shape;
    // Stays -1 when nothing is selected, so maxPos + 1 is 0 and an empty subscript asks for no
    // growth.
    int maxPos = -1;
};

// A 1-based subscript value as a 0-based position. Beyond the largest array it is an index
// error when reading and a size error when it would grow the array.
int checkedPosition(double v, bool grow)
{
    // Written as a negated >= so that NaN is refused too. The upper limit below must come before
    // the cast, as infinity passes this line and does not fit an int.
    if (!(v >= 1.0) || v != std::floor(v))
        error(msg::kBadSubscript);
    if (v > static_cast<double>(kMaxElements))
        error(grow ? msg::kTooLarge : msg::kIndexExceeds);
    return static_cast<int>(v) - 1;
}

// A bound relative to the end depends on the extent being indexed: scale 1 and offset -1 give 4
// for an extent of 5.
double boundValue(const Bound& b, int extent)
{
    return b.fromEnd ? b.end.scale * extent + b.end.offset : b.value;
}

// Turns one subscript into zero-based positions, checked against the extent when reading. With
// grow set, positions past the extent are allowed and the caller uses maxPos to find the new size.
Resolved resolve(const Index& ix, int extent, bool grow)
{
    Resolved r;
    switch (ix.kind()) {
    case Index::Kind::Scalar:
        r.pos.push_back(checkedPosition(ix.scalar(), grow));
        r.shape = {1, 1, 1};
        break;
    case Index::Kind::End: {
        const EndExpr e = ix.endExpr();
        r.pos.push_back(checkedPosition(e.scale * extent + e.offset, grow));
        r.shape = {1, 1, 1};
        break;
    }
    case Index::Kind::Span: {
        const Span& s = ix.spanValue();
        const double first = boundValue(s.first, extent);
        const double last = boundValue(s.last, extent);
        const double step = s.step;
        long long n = 0;
        // A zero step, a non-finite bound or a step pointing away from last leaves n at 0, an
        // empty selection. Otherwise 1:2:6 gives floor(5 / 2) + 1 = 3 positions: 1, 3 and 5. The
        // small tolerance keeps a quotient that rounds just under a whole number from losing its
        // last position.
        if (step != 0.0 && std::isfinite(first) && std::isfinite(last) &&
            ((step > 0 && last >= first) || (step < 0 && last <= first)))
            n = static_cast<long long>(std::floor((last - first) / step + 1e-10)) + 1;
        if (n > 0 && !grow && std::max(first, last) > extent)
            error(first < 1 || last < 1 ? msg::kBadSubscript : msg::kIndexExceeds);
        // Stops an oversized count before memory is reserved for it and before it is cast to int.
        if (n > kMaxElements)
            error(msg::kTooLarge);
        r.pos.reserve(static_cast<std::size_t>(n));
        for (long long k = 0; k < n; ++k)
            r.pos.push_back(checkedPosition(first + static_cast<double>(k) * step, grow));
        r.shape = {1, static_cast<int>(n), 1};
        break;
    }
    case Index::Kind::All:
        r.colon = true;
        r.pos.resize(extent);
        for (int k = 0; k < extent; ++k)
            r.pos[k] = k;
        r.shape = {extent, 1, 1};
        break;
    case Index::Kind::Array: {
        const ArrayData& a = ix.array().data();
        if (!a.numericLike())
            error(msg::kBadSubscript);
        // A logical array is a mask: the positions are where it is non-zero, so the row [1 0 1 1]
        // selects 0, 2 and 3 with shape 1 by 3. A mask longer than the extent is accepted when
        // reading if its extra entries are all zero, because only selected positions are checked.
        if (a.cls == ClassId::Logical) {
            for (int k = 0; k < a.numel(); ++k) {
                if (a.re[k] != 0.0)
                    r.pos.push_back(k);
            }
            const int n = static_cast<int>(r.pos.size());
            r.shape = (a.dims.rows == 1 && a.dims.pages == 1) ? Dims{1, n, 1} : Dims{n, 1, 1};
        } else {
            r.pos.reserve(a.re.size());
            for (double v : a.re)
                r.pos.push_back(checkedPosition(v, grow));
            r.shape = a.dims;
        }
        break;
    }
    }
    for (int p : r.pos)
        r.maxPos = std::max(r.maxPos, p);
    if (!grow && r.maxPos >= extent)
        error(msg::kIndexExceeds);
    return r;
}

// The extents that `count` subscripts address: a trailing subscript spans the remaining
// dimensions.
void subscriptExtents(Dims d, int count, int ext[3])
{
    // A 2 by 3 by 2 array has extent 12 for one subscript, 2 and 6 for two, and 2, 3 and 2 for
    // three. Entries of ext beyond count are left unset.
    if (count == 1) {
        ext[0] = d.rows * d.cols * d.pages;
    } else if (count == 2) {
        ext[0] = d.rows;
        ext[1] = d.cols * d.pages;
    } else {
        ext[0] = d.rows;
        ext[1] = d.cols;
        ext[2] = d.pages;
    }
}

} // namespace

// Copies one element between allocated arrays. The destination's class picks the storage, so both
// sides must use the same kind, and structs the same number of fields. A real source writes 0 over
// the imaginary part of a complex destination.
void copyElement(const ArrayData& s, std::size_t from, ArrayData& d, std::size_t to)
{
    if (d.numericLike()) {
        d.re[to] = s.re[from];
        if (!d.im.empty())
            d.im[to] = s.im.empty() ? 0.0 : s.im[from];
    } else {
        const std::size_t ipe = d.itemsPerElement();
        for (std::size_t f = 0; f < ipe; ++f)
            d.items[to * ipe + f] = s.items[from * ipe + f];
    }
}

// Copies count neighbouring elements. Source and destination must be different arrays, because
// std::copy_n does not allow for a destination that starts inside the source range.
void copyElements(const ArrayData& s, std::size_t from, ArrayData& d, std::size_t to,
                  std::size_t count)
{
    if (!d.numericLike()) {
        for (std::size_t k = 0; k < count; ++k)
            copyElement(s, from + k, d, to + k);
        return;
    }
    std::copy_n(s.re.data() + from, count, d.re.data() + to);
    if (!d.im.empty()) {
        if (s.im.empty())
            std::fill_n(d.im.data() + to, count, 0.0);
        else
            std::copy_n(s.im.data() + from, count, d.im.data() + to);
    }
}

// Runs of consecutive positions (spans, colons, whole columns) go as block copies.
void copyPositions(const ArrayData& s, const int* pos, int count, ArrayData& d, std::size_t to,
                   std::size_t base)
{
    for (int k = 0; k < count;) {
        int run = 1;
        // Extends the run while positions rise by one: 4, 5, 6, 2 is copied as a block of three
        // and a single element. The base offset moves the same row positions to another column.
        while (k + run < count && pos[k + run] == pos[k] + run)
            ++run;
        copyElements(s, base + pos[k], d, to + k, static_cast<std::size_t>(run));
        k += run;
    }
}

// Makes zeroed storage with the class, fields and complexity of s but another size. These are set
// before allocate, which depends on them. With no elements the result comes out real, as im then
// gets zero entries.
std::shared_ptr<ArrayData> like(const ArrayData& s, Dims dims)
{
    auto d = std::make_shared<ArrayData>();
    d->cls = s.cls;
    d->fields = s.fields;
    if (s.complex())
        d->im.assign(1, 0.0);
    d->allocate(dims);
    return d;
}

namespace {

// Moves the elements into storage of the new size; new places are zero (or empty arrays).
void resize(ArrayData& d, Dims nd)
{
    if (nd == d.dims)
        return;
    const Dims od = d.dims;
    if (nd.rows < od.rows || nd.cols < od.cols || nd.pages < od.pages)
        error("Internal error: an array can only grow here."); // never shrink by relocation
    // Elements keep their offsets when the row count is unchanged or a single column just gets
    // longer. Growing 2 by 2 to 2 by 4 leaves row 0 of column 1 at offset 2, but growing it to 3
    // by 2 moves that element to offset 3, so each offset must be recomputed.
    const bool prefix =
        od.pages == 1 && nd.pages == 1 && (od.rows == nd.rows || (od.cols <= 1 && nd.cols == 1));
    auto fresh = like(d, nd);
    if (od.numel() > 0) {
        if (prefix) {
            const std::size_t n = od.numel();
            for (std::size_t k = 0; k < n; ++k)
                copyElement(d, k, *fresh, k);
        } else {
            for (int p = 0; p < od.pages; ++p)
                for (int j = 0; j < od.cols; ++j)
                    for (int i = 0; i < od.rows; ++i)
                        copyElement(d, i + static_cast<std::size_t>(od.rows) * (j + od.cols * p),
                                    *fresh,
                                    i + static_cast<std::size_t>(nd.rows) * (j + nd.cols * p));
        }
    }
    // Replaces the contents inside the same ArrayData object, so a caller's reference to it stays
    // valid across the growth.
    d = std::move(*fresh);
}

// The size a linear assignment to 0-based position maxPos gives: vectors grow along their
// length, an empty array becomes a row; a matrix cannot grow this way.
Dims linearGrowth(Dims od, int maxPos)
{
    // A 1 by 1 array is left out here by the rows test and so grows as a row: assigning to
    // position 3 makes it 1 by 3. A 3 by 1 column given position 5 becomes 5 by 1.
    if (od.pages == 1 && od.cols == 1 && od.rows != 1)
        return checkedDims(maxPos + 1LL, 1);
    if (od.pages == 1 && (od.rows == 1 || (od.rows == 0 && od.cols == 0)))
        return checkedDims(1, maxPos + 1LL);
    error(msg::kCannotResize);
}

// The element a cell-content or field access selects, checked; with grow the size the array
// must take first.
int singleElement(const Array& a, const Index* subs, int count, bool grow, Dims* newDims)
{
    int ext[3];
    const Dims d = a.dims();
    subscriptExtents(d, count, ext);
    int pos[2] = {0, 0};
    for (int k = 0; k < count; ++k) {
        const Resolved r = resolve(subs[k], ext[k], grow);
        if (r.pos.size() != 1)
            error("A cell content reference must select exactly one element.");
        pos[k] = r.pos[0];
    }
    if (count == 1) {
        if (newDims) {
            *newDims = d;
            if (pos[0] >= ext[0])
                *newDims = linearGrowth(d, pos[0]);
        }
        return pos[0];
    }
    if (newDims) {
        *newDims = d;
        if (pos[0] >= ext[0] || pos[1] >= ext[1]) {
            // With several pages the second subscript runs across columns and pages together, so a
            // position past the end does not say which of the two should grow.
            if (d.pages != 1)
                error(msg::kAmbiguousGrow);
            *newDims = checkedDims(std::max(d.rows, pos[0] + 1), std::max(d.cols, pos[1] + 1));
        }
        return pos[0] + newDims->rows * pos[1];
    }
    return pos[0] + d.rows * pos[1];
}

// The order of the names matters as well, since items are matched by place and not by name.
bool sameFields(const ArrayData& a, const ArrayData& b)
{
    return a.fields == b.fields;
}

// Brings target and value to one class before an assignment.
void mergeClasses(ArrayData& t, const ArrayData& v)
{
    // Read before the class changes below. It must also be taken before the array is resized,
    // since an empty target may adopt the value's class or fields while a filled one may not.
    const bool targetEmpty = t.numel() == 0;
    if (t.cls == ClassId::Cell || v.cls == ClassId::Cell || t.cls == ClassId::Struct ||
        v.cls == ClassId::Struct) {
        if (t.cls == v.cls) {
            if (t.cls == ClassId::Struct && !sameFields(t, v)) {
                if (!targetEmpty)
                    error("Subscripted assignment between dissimilar structures.");
                t.fields = v.fields;
                // Another field list changes the number of items per element, so the storage is
                // set up anew; the target has no elements to lose.
                t.allocate(t.dims);
            }
            return;
        }
        if (targetEmpty && t.cls == ClassId::Double && !t.complex()) {
            t.cls = v.cls;
            t.fields = v.fields;
            t.allocate(t.dims);
            return;
        }
        error(std::string("Conversion to ") + className(t.cls) + " from " + className(v.cls) +
              " is not possible.");
    }
    // An empty real double takes the value's class, so a char assigned into it gives a char array.
    // A filled logical array becomes double when given another class, while a filled char or
    // double array keeps its own.
    if (targetEmpty && t.cls == ClassId::Double && !t.complex())
        t.cls = v.cls;
    else if (t.cls == ClassId::Logical && v.cls != ClassId::Logical)
        t.cls = ClassId::Double;
    if (v.complex() && t.im.empty())
        t.im.assign(t.re.size(), 0.0);
}

// Whether the non-singleton extents of the region and of the value agree in order.
bool shapesAgree(const int* region, int count, Dims v)
{
    std::vector<int> a, b;
    for (int k = 0; k < count; ++k) {
        if (region[k] != 1)
            a.push_back(region[k]);
    }
    for (int e : {v.rows, v.cols, v.pages}) {
        if (e != 1)
            b.push_back(e);
    }
    return a == b;
}

bool coversAll(const Resolved& r, int extent)
{
    if (r.colon)
        return true;
    if (r.pos.size() < static_cast<std::size_t>(extent))
        return false;
    // Marks positions instead of counting them, because duplicates may hide a gap: for an extent
    // of 3, {2, 0, 1} covers everything and {0, 0, 1} does not. Positions must lie below the
    // extent, which resolve ensures with grow off.
    std::vector<char> seen(extent, 0);
    for (int p : r.pos)
        seen[p] = 1;
    return std::all_of(seen.begin(), seen.end(), [](char c) { return c != 0; });
}

} // namespace

Array Array::subsref(const Index* subs, int count) const
{
    const ArrayData& s = *data_;
    int ext[3];
    subscriptExtents(s.dims, count, ext);
    if (count == 1 && subs[0].kind() == Index::Kind::All) {
        // x(:) is every element in storage order: the storage as one block
        auto d = std::make_shared<ArrayData>(s);
        d->dims = {ext[0], 1, 1};
        if (d->complex())
            demote(*d);
        return Array(std::move(d));
    }
    if (count == 1) {
        const Resolved r = resolve(subs[0], ext[0], false);
        const int n = static_cast<int>(r.pos.size());
        Dims shape;
        // Picks the result shape. A vector indexed by a vector keeps the source's direction, so a
        // 1 by 5 row with a 3 by 1 index gives 1 by 3. A matrix or a scalar source takes the shape
        // of the index.
        const bool sourceVector =
            s.dims.pages == 1 && (s.dims.rows == 1 || s.dims.cols == 1) && s.dims.numel() != 1;
        const bool indexVector = r.shape.pages == 1 && (r.shape.rows == 1 || r.shape.cols == 1);
        if (r.colon)
            shape = {n, 1, 1};
        else if (sourceVector && indexVector)
            shape = s.dims.rows == 1 ? Dims{1, n, 1} : Dims{n, 1, 1};
        else
            shape = r.shape;
        auto d = like(s, shape);
        copyPositions(s, r.pos.data(), n, *d, 0);
        // The chosen elements of a complex array may all be real: taking the second of [1+2i 3]
        // gives a real 3.
        if (d->complex())
            demote(*d);
        return Array(std::move(d));
    }
    Resolved r[3];
    for (int k = 0; k < count; ++k)
        r[k] = resolve(subs[k], ext[k], false);
    const int n0 = static_cast<int>(r[0].pos.size());
    const int n1 = static_cast<int>(r[1].pos.size());
    const int n2 = count == 3 ? static_cast<int>(r[2].pos.size()) : 1;
    auto d = like(s, {n0, n1, n2});
    std::size_t to = 0;
    const std::size_t R = s.dims.rows, C = s.dims.cols;
    for (int c = 0; c < n2; ++c) {
        // With two subscripts the page base stays 0 and the column position itself may exceed C,
        // which lands in later pages since they follow each other in storage.
        const std::size_t pageBase = count == 3 ? R * C * r[2].pos[c] : 0;
        for (int b = 0; b < n1; ++b) {
            const std::size_t colBase = pageBase + R * r[1].pos[b];
            copyPositions(s, r[0].pos.data(), n0, *d, to, colBase);
            to += n0;
        }
    }
    if (d->complex())
        demote(*d);
    return Array(std::move(d));
}

void Array::subsasgn(const Index* subs, int count, const Array& valueIn)
{
    const Array value = valueIn; // keeps the value's storage apart from ours while we write
    const ArrayData& v = value.data();
    const Dims od = data_->dims;
    int ext[3];
    subscriptExtents(od, count, ext);
    // A one-element value is repeated over the whole selection, so its shape needs no match.
    const bool expand = v.numel() == 1;

    if (count == 1) {
        const Resolved r = resolve(subs[0], ext[0], true);
        const int n = static_cast<int>(r.pos.size());
        // With one subscript only the count matters: a 1 by 3 value may fill three places of a
        // column.
        if (!expand && v.numel() != n)
            error(msg::kLinearCountMismatch);
        Dims nd = od;
        if (r.maxPos >= ext[0])
            nd = linearGrowth(od, r.maxPos);
        if (n == 0 && nd == od)
            return;
        // Subscripts, counts and sizes have been checked by now, and mergeClasses tests for a
        // class conflict before it changes anything, so a refused assignment leaves the elements
        // as they were.
        ArrayData& t = mutableData();
        // Must come before resize, which would give an empty target elements and so stop it from
        // adopting the value's class.
        mergeClasses(t, v);
        resize(t, nd);
        // Places are written in subscript order, so a repeated position keeps its last value:
        // positions 2, 2 with values 7, 8 leave 8.
        for (int k = 0; k < n; ++k)
            copyElement(v, expand ? 0 : k, t, r.pos[k]);
        return;
    }

    Resolved r[3];
    const Dims vd = v.dims;
    const int vext[3] = {vd.rows, vd.cols, vd.pages};
    for (int k = 0; k < count; ++k) {
        if (subs[k].kind() == Index::Kind::All && ext[k] == 0 && !expand) {
            // a colon over an empty dimension takes its extent from the value
            r[k] = resolve(subs[k], vext[k], true);
        } else {
            r[k] = resolve(subs[k], ext[k], true);
        }
    }
    int region[3] = {static_cast<int>(r[0].pos.size()), static_cast<int>(r[1].pos.size()),
                     count == 3 ? static_cast<int>(r[2].pos.size()) : 1};
    if (!expand && !shapesAgree(region, count, vd))
        error(msg::kDimensionMismatch);
    Dims nd = od;
    if (count == 2) {
        const int needRows = std::max(od.rows, r[0].maxPos + 1);
        const int needCols = std::max(ext[1], r[1].maxPos + 1);
        // Extra columns are refused on a multi-page array because the second subscript counts
        // across pages. Extra rows are clear and are added to each page.
        if (needCols != ext[1] && od.pages != 1)
            error(msg::kAmbiguousGrow);
        if (od.pages != 1)
            nd = checkedDims(needRows, od.cols, od.pages); // more rows on every page
        else if (needRows != od.rows || needCols != ext[1])
            nd = checkedDims(needRows, needCols);
    } else {
        nd = checkedDims(std::max(od.rows, r[0].maxPos + 1), std::max(od.cols, r[1].maxPos + 1),
                         std::max(od.pages, r[2].maxPos + 1));
    }
    // Computed in long long, as the product of three int counts can pass the int range.
    const long long total = static_cast<long long>(region[0]) * region[1] * region[2];
    if (total == 0 && nd == od)
        return;
    ArrayData& t = mutableData();
    mergeClasses(t, v);
    resize(t, nd);
    // The extents of the grown array, not the old one: the offsets below address storage that
    // resize has already rearranged.
    const std::size_t R = nd.rows, C = nd.cols;
    std::size_t from = 0;
    for (int c = 0; c < region[2]; ++c) {
        const std::size_t pageBase = count == 3 ? R * C * r[2].pos[c] : 0;
        for (int b = 0; b < region[1]; ++b) {
            const std::size_t colBase = pageBase + R * r[1].pos[b];
            for (int a = 0; a < region[0]; ++a) {
                // The value is read straight through in storage order. That matches the order of
                // these loops, since shapesAgree has made sure its extents above 1 are the
                // region's, in the same order.
                copyElement(v, expand ? 0 : from, t, colBase + r[0].pos[a]);
                ++from;
            }
        }
    }
}

// Removes the selected elements by building new storage from the kept ones and then switching
// data_ to it, so other owners of the old storage are unaffected.
void Array::subsdelete(const Index* subs, int count)
{
    const ArrayData& s = *data_;
    const Dims od = s.dims;
    int ext[3];
    subscriptExtents(od, count, ext);
    if (count == 1) {
        const Resolved r = resolve(subs[0], ext[0], false);
        if (r.colon) {
            auto d = like(s, {0, 0, 1});
            data_ = std::move(d);
            return;
        }
        // Flags make duplicate positions harmless: an element named twice is removed once.
        std::vector<char> gone(ext[0], 0);
        for (int p : r.pos)
            gone[p] = 1;
        const int kept = static_cast<int>(std::count(gone.begin(), gone.end(), 0));
        if (kept == ext[0])
            return;
        // A column stays a column and everything else becomes a row: deleting one element of a 2
        // by 2 matrix by a single subscript gives 1 by 3. An empty selection has already returned
        // above, so it does not reshape the matrix.
        const Dims nd =
            (od.pages == 1 && od.cols == 1 && od.rows != 1) ? Dims{kept, 1, 1} : Dims{1, kept, 1};
        auto d = like(s, nd);
        std::size_t to = 0;
        for (int k = 0; k < ext[0]; ++k) {
            if (!gone[k])
                copyElement(s, k, *d, to++);
        }
        // The old storage may be released here, so s must not be read after this line.
        data_ = std::move(d);
        return;
    }
    Resolved r[3];
    int nonColon = -1;
    int nonColonCount = 0;
    for (int k = 0; k < count; ++k) {
        r[k] = resolve(subs[k], ext[k], false);
        // A list naming every position counts as a colon, so subscripts (1:2, 3) on a 2 by 4 array
        // remove column 3. At most one subscript may be partial, since the rest must still form a
        // full block.
        if (!coversAll(r[k], ext[k])) {
            nonColon = k;
            ++nonColonCount;
        }
    }
    if (nonColonCount > 1)
        error("A null assignment can have only one non-colon index.");
    // With two subscripts the pages are folded into columns: a 2 by 3 by 2 array is treated as 2
    // by 6, and the result has one page.
    Dims shape = count == 2 ? Dims{ext[0], ext[1], 1} : Dims{ext[0], ext[1], ext[2]};
    int* extents[3] = {&shape.rows, &shape.cols, &shape.pages};
    // Every subscript covers its dimension, so nothing is left. Only the row count goes to 0;
    // deleting (:, :) from a 2 by 3 array gives 0 by 3.
    if (nonColon < 0) {
        shape.rows = 0;
        data_ = like(s, shape);
        return;
    }
    std::vector<char> gone(ext[nonColon], 0);
    for (int p : r[nonColon].pos)
        gone[p] = 1;
    std::vector<int> keep;
    for (int k = 0; k < ext[nonColon]; ++k) {
        if (!gone[k])
            keep.push_back(k);
    }
    *extents[nonColon] = static_cast<int>(keep.size());
    auto d = like(s, shape);
    std::vector<int> sel[3];
    for (int k = 0; k < count; ++k) {
        if (k == nonColon) {
            sel[k] = keep;
        } else {
            sel[k].resize(ext[k]);
            for (int q = 0; q < ext[k]; ++q)
                sel[k][q] = q;
        }
    }
    if (count == 2)
        sel[2] = {0};
    const std::size_t R = ext[0];
    // With two subscripts the only page index is 0 and the columns already run across pages, so
    // the page term is 0 and C is not needed.
    const std::size_t C = count == 3 ? ext[1] : 0;
    std::size_t to = 0;
    for (int c : sel[2])
        for (int b : sel[1])
            for (int a : sel[0])
                copyElement(s, a + R * b + R * C * c, *d, to++);
    data_ = std::move(d);
}

// Used for const arrays and temporaries; it copies the selection out at once. The overloads for
// modifiable arrays return a Ref instead, which the Array(const Ref&) constructor turns into a
// value through get().
Array Array::operator()(const Index& k) const&
{
    return subsref(&k, 1);
}
Array Array::operator()(const Index& i, const Index& j) const&
{
    const Index subs[2] = {i, j};
    return subsref(subs, 2);
}
Array Array::operator()(const Index& i, const Index& j, const Index& p) const&
{
    const Index subs[3] = {i, j, p};
    return subsref(subs, 3);
}
Ref Array::operator()(const Index& k) &
{
    return Ref(*this, {k});
}
Ref Array::operator()(const Index& i, const Index& j) &
{
    return Ref(*this, {i, j});
}
Ref Array::operator()(const Index& i, const Index& j, const Index& p) &
{
    return Ref(*this, {i, j, p});
}

} // namespace numrt
