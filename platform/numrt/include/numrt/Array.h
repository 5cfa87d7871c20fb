#pragma once

// The numeric run time's array: a value type with copy-on-write sharing. Copies are cheap; the
// first change to a shared copy takes a private one. Indexing is 1-based and column-major.
//
// Mutation through copy-on-write is not synchronised: one array (and its copies) is used by one
// thread at a time. The program serialises numerical calls with its numerical-library lock.

#include <complex>
#include <concepts>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace numrt {

class Array;
class Index;
class Ref;
struct ArrayData;

enum class ClassId { Double, Char, Logical, Cell, Struct };

// At most three dimensions; trailing singleton pages make a 2-D array.
struct Dims
{
    int rows = 0;
    int cols = 0;
    int pages = 1;

    friend bool operator==(const Dims&, const Dims&) = default;
    long long numel() const { return static_cast<long long>(rows) * cols * pages; }
};

// `end` inside an index: the extent of the dimension it indexes, in affine expressions
// (end - 1, end / 2 + 1). The result must be an integer when the index is resolved.
struct EndExpr
{
    double scale = 1.0;
    double offset = 0.0;
};
inline constexpr EndExpr end{};
inline constexpr EndExpr operator+(EndExpr e, double k)
{
    return {e.scale, e.offset + k};
}
inline constexpr EndExpr operator+(double k, EndExpr e)
{
    return {e.scale, e.offset + k};
}
inline constexpr EndExpr operator-(EndExpr e, double k)
{
    return {e.scale, e.offset - k};
}
inline constexpr EndExpr operator*(EndExpr e, double k)
{
    return {e.scale * k, e.offset * k};
}
inline constexpr EndExpr operator/(EndExpr e, double k)
{
    return {e.scale / k, e.offset / k};
}

// One bound of a span: a number or an `end` expression.
struct Bound
{
    Bound(double v) : value(v) {}
    template <std::integral T> Bound(T v) : value(static_cast<double>(v)) {}
    Bound(EndExpr e) : fromEnd(true), end(e) {}

    bool fromEnd = false;
    double value = 0.0;
    EndExpr end{};
};

// The colon range first:step:last used as an index; empty when it runs the other way.
struct Span
{
    Bound first;
    double step;
    Bound last;
};
inline Span span(Bound first, Bound last)
{
    return {first, 1.0, last};
}
inline Span span(Bound first, double step, Bound last)
{
    return {first, step, last};
}

// The lone colon: every index of its dimension. Called as a function it is the reduction
// all(x, dim): true where every element along dim is non-zero.
struct All
{
    Array operator()(const Array& a, int dim = 0) const;
};
inline constexpr All all{};

class Array
{
public:
    // The empty 0-by-0 double array.
    Array();
    Array(double value);
    template <std::integral T>
    requires(!std::same_as<T, bool>) Array(T value) : Array(static_cast<double>(value)) {}
    Array(bool value); // a logical scalar
    Array(std::complex<double> value);
    Array(const char* text); // a 1-by-n character row (0-by-0 when empty)
    Array(std::string_view text);
    Array(const std::string& text) : Array(std::string_view(text)) {}
    Array(const Ref& ref);

    // An array of the given class and size, zeros (or empty arrays for a cell).
    Array(ClassId cls, Dims dims);
    static Array fromUtf16(std::u16string_view text);
    static Array emptyStruct(Dims dims, const std::vector<std::string>& fieldNames);

    ClassId classId() const;
    Dims dims() const;
    int rows() const;
    int cols() const;
    int pages() const;
    int size(int dim) const; // dim 1, 2, 3; 1 beyond
    int numel() const;
    int ndims() const;

    bool isEmpty() const;
    bool isScalar() const;
    bool isVector() const; // 1-by-n or n-by-1, scalar included
    bool isRow() const;
    bool isColumn() const;
    bool isComplex() const;
    bool isReal() const { return !isComplex(); }
    bool isDouble() const;
    bool isChar() const;
    bool isLogical() const;
    bool isCell() const;
    bool isStruct() const;
    bool isNumeric() const; // double (real or complex)

    // The `if`/`while` rule: non-empty and every element non-zero.
    explicit operator bool() const;

    // Element values: real part of element k (1-based, linear) or (i, j[, p]), checked.
    double value(int k) const;
    double value(int i, int j) const;
    double value(int i, int j, int p) const;
    std::complex<double> complexValue(int k) const;
    // The first element, the scalar an expression like zeros(n) expects; an error if empty.
    double scalar() const;
    // scalar() that must also be an integer.
    int toInt() const;

    // Contiguous storage of numeric, character and logical arrays (column-major).
    const double* realData() const;
    const double* imagData() const; // nullptr when real
    double* mutableRealData();
    double* mutableImagData(); // makes the array complex (zero imaginary parts) first

    // Text of a character array, read down the columns (UTF-8 / UTF-16).
    std::string toString() const;
    std::u16string toU16String() const;

    // Indexing. Reading a const array gives a new array; a non-const array gives a reference
    // that can be read, assigned (growing with zeros) or erased.
    Array operator()(const Index& k) const&;
    Array operator()(const Index& i, const Index& j) const&;
    Array operator()(const Index& i, const Index& j, const Index& p) const&;
    Ref operator()(const Index& k) &;
    Ref operator()(const Index& i, const Index& j) &;
    Ref operator()(const Index& i, const Index& j, const Index& p) &;

    // Cell contents, c{k} and c{i, j}: the mutable form grows the cell like an assignment.
    const Array& content(const Index& k) const&;
    const Array& content(const Index& i, const Index& j) const&;
    Array& content(const Index& k) &;
    Array& content(const Index& i, const Index& j) &;

    // Fields of a 1-by-1 struct in their order; the mutable form adds a missing field (and makes
    // an empty array a 1-by-1 struct).
    const Array& field(std::string_view name) const&;
    Array& field(std::string_view name) &;
    const Array& field(std::string_view name, int k) const&;
    Array& field(std::string_view name, int k) &;
    bool hasField(std::string_view name) const;
    std::vector<std::string> fieldNames() const;

    Array transpose() const;  // plain, .'
    Array ctranspose() const; // conjugating, '

    // Elements of a 1-based linear selection, used by Ref and by the functions.
    Array subsref(const Index* subs, int count) const;
    void subsasgn(const Index* subs, int count, const Array& value);
    void subsdelete(const Index* subs, int count);

    // The shared storage, for the run time's own routines.
    const ArrayData& data() const { return *data_; }
    ArrayData& mutableData();
    explicit Array(std::shared_ptr<ArrayData> data);
    // No copy shares the storage (a temporary may then be written over).
    bool holdsStorageAlone() const { return data_.use_count() == 1; }

private:
    std::shared_ptr<ArrayData> data_;
};

// One subscript: an integer, `end` expression, span, `all`, or an array of indices or a
// logical mask.
class Index
{
public:
    enum class Kind { Scalar, End, Span, All, Array };

    template <std::integral T>
    requires(!std::same_as<T, bool>) Index(T k)
        : kind_(Kind::Scalar), scalar_(static_cast<double>(k))
    {
    }
    Index(double k) : kind_(Kind::Scalar), scalar_(k) {}
    Index(EndExpr e) : kind_(Kind::End), end_(e) {}
    Index(Span s) : kind_(Kind::Span), span_(s) {}
    Index(All) : kind_(Kind::All) {}
    Index(const Array& a) : kind_(Kind::Array), array_(a) {}
    Index(Array&& a) : kind_(Kind::Array), array_(std::move(a)) {}
    Index(const Ref& r);

    Kind kind() const { return kind_; }
    double scalar() const { return scalar_; }
    EndExpr endExpr() const { return end_; }
    const Span& spanValue() const { return span_; }
    const Array& array() const { return array_; }

private:
    Kind kind_;
    double scalar_ = 0.0;
    EndExpr end_{};
    Span span_{0.0, 1.0, 0.0};
    Array array_;
};

// x(...) on a non-const array: reads as an array, assigns with growth, erases with erase().
// Keep it in an expression: `Array v = x(k)`, never `auto v = x(k)`, which would keep a
// reference to x.
class Ref
{
    friend class Array;

public:
    Ref(Array& target, std::initializer_list<Index> subs);
    Ref(const Ref&) = default;

    Array get() const { return target_.subsref(subs_.data(), count()); }
    explicit operator bool() const { return static_cast<bool>(get()); }

    Ref& operator=(const Array& value);
    Ref& operator=(const Ref& value) { return *this = value.get(); }
    Ref& operator+=(const Array& value);
    Ref& operator-=(const Array& value);

    // x(...) = []: deletes the selected elements, rows, columns or pages.
    void erase();

    // The selection's queries, as on the array it reads as.
    Array transpose() const { return get().transpose(); }
    Array ctranspose() const { return get().ctranspose(); }
    Dims dims() const { return get().dims(); }
    int rows() const { return get().rows(); }
    int cols() const { return get().cols(); }
    int numel() const { return get().numel(); }
    bool isEmpty() const { return get().isEmpty(); }
    double scalar() const { return get().scalar(); }
    int toInt() const { return get().toInt(); }
    std::string toString() const { return get().toString(); }

private:
    int count() const { return static_cast<int>(subs_.size()); }
    const Index* subs() const { return subs_.data(); }
    Array& target_;
    std::vector<Index> subs_;
};

inline Index::Index(const Ref& r) : kind_(Kind::Array), array_(r) {}

} // namespace numrt
