#pragma once

// Arithmetic, elementary functions, construction, shape, reductions and searches of the numeric
// run time. Element-wise operations expand scalars; otherwise sizes must agree. Complex results
// whose imaginary parts are all zero come back real.
//
// These names shadow <cmath> inside namespace numrt: write std::sqrt for a double.

#include "numrt/Array.h"

#include <complex>

#include <initializer_list>
#include <utility>
#include <vector>

namespace numrt {

inline constexpr double pi = 3.141592653589793;
inline constexpr double eps = 2.220446049250313e-16;
extern const double Inf;
extern const double NaN;

// ---- literals and construction ----
Array row(std::initializer_list<double> values);
Array column(std::initializer_list<double> values);
Array column(const std::vector<double>& values);
// Rows of a matrix literal, [1 2; 3 4] = matrix({{1, 2}, {3, 4}}).
Array matrix(std::initializer_list<std::initializer_list<double>> rows);
// Real and imaginary parts of the same size.
Array complex(const Array& re, const Array& im);
// A rows-by-cols array of the values in column order: complex when asked or when some imaginary
// part is not 0, real otherwise.
Array fromComplexValues(const std::complex<double>* values, int rows, int cols,
                        bool complexResult = false);

// zeros(n) is n-by-n; zeros([m n]) and zeros(m, n) are m-by-n. Negative sizes count as 0.
Array zeros(const Array& n);
Array zeros(const Array& m, const Array& n);
Array zeros(const Array& m, const Array& n, const Array& p);
Array ones(const Array& n);
Array ones(const Array& m, const Array& n);
Array ones(const Array& m, const Array& n, const Array& p);
Array eye(const Array& n);
Array eye(const Array& m, const Array& n);
Array cell(const Array& n);
Array cell(const Array& m, const Array& n);
// struct("name", value, ...): a cell value gives a struct array of the cell's size.
Array makeStruct(std::initializer_list<std::pair<const char*, Array>> fields);

Array repmat(const Array& a, const Array& m, const Array& n);
Array reshape(const Array& a, const Array& m, const Array& n);
Array reshape(const Array& a, const Array& m, const Array& n, const Array& p);
Array reshape(const Array& a, const Array& dims);

// [a, b, ...] and [a; b; ...]; 0-by-0 operands are skipped.
Array horzcat(const std::vector<Array>& parts);
Array vertcat(const std::vector<Array>& parts);
Array cat(int dim, const std::vector<Array>& parts);
template <class... A> Array horzcat(const Array& a, const A&... rest)
{
    return horzcat(std::vector<Array>{a, Array(rest)...});
}
template <class... A> Array vertcat(const Array& a, const A&... rest)
{
    return vertcat(std::vector<Array>{a, Array(rest)...});
}
template <class... A> Array cat(int dim, const Array& a, const A&... rest)
{
    return cat(dim, std::vector<Array>{a, Array(rest)...});
}

Array fliplr(const Array& a);
Array flipud(const Array& a);
// n points from a to b; the last point is b exactly.
Array linspace(const Array& a, const Array& b, const Array& n = 100);
Array logspace(const Array& a, const Array& b, const Array& n = 50);
// a:b and a:step:b as a row (1-by-0 when empty).
Array colon(const Array& a, const Array& b);
Array colon(const Array& a, const Array& step, const Array& b);
// The exponent p with 2^p >= |n|, exact at powers of two; a vector counts by its length.
Array nextpow2(const Array& n);

Array size(const Array& a);
int size(const Array& a, int dim);
int length(const Array& a);
int numel(const Array& a);
int ndims(const Array& a);

// ---- arithmetic ----
// a .* b as times gives it: evaluated where it becomes an array, or in one pass together with
// the sum in times(a, b) + c and c + times(a, b) (the same values as the product then the sum).
// The operands are checked when it is made; it keeps a share of their storage.
class Product
{
public:
    Product(Array a, Array b) : a_(std::move(a)), b_(std::move(b)) {}
    operator Array() const&;
    operator Array() &&;

    friend Array operator+(Product&& p, const Array& c);
    friend Array operator+(const Array& c, Product&& p);

private:
    Array a_, b_;
};
Array operator+(Product&& p, const Array& c);
Array operator+(const Array& c, Product&& p);
// Overloads that keep a temporary on the other side from making the sum ambiguous.
inline Array operator+(Product&& p, Array&& c)
{
    return std::move(p) + static_cast<const Array&>(c);
}
inline Array operator+(Array&& c, Product&& p)
{
    return static_cast<const Array&>(c) + std::move(p);
}
inline Array operator+(Product&& p, Product&& q)
{
    return std::move(p) + Array(std::move(q));
}

Array operator+(const Array& a, const Array& b);
Array operator-(const Array& a, const Array& b);
// A temporary operand held by nobody else lends its storage to the result (same values).
Array operator+(Array&& a, const Array& b);
Array operator+(const Array& a, Array&& b);
Array operator+(Array&& a, Array&& b);
Array operator-(Array&& a, const Array& b);
Array operator-(const Array& a, Array&& b);
Array operator-(Array&& a, Array&& b);
Array operator-(const Array& a);
Array operator+(const Array& a);
Array operator*(const Array& a, const Array& b); // matrix product
inline Array& operator+=(Array& a, const Array& b)
{
    return a = std::move(a) + b;
}
inline Array& operator-=(Array& a, const Array& b)
{
    return a = std::move(a) - b;
}
Array operator/(const Array& a, const Array& b); // by a scalar; matrices: mrdivide
Product times(const Array& a, const Array& b);   // .*
Product times(Array&& a, const Array& b);
Product times(const Array& a, Array&& b);
Product times(Array&& a, Array&& b);
Array rdivide(const Array& a, const Array& b); // ./
Array ldivide(const Array& a, const Array& b); // .\ (b ./ a)
Array power(const Array& a, const Array& b);   // .^
Array mtimes(const Array& a, const Array& b);
Array transpose(const Array& a);
Array ctranspose(const Array& a);

Array operator==(const Array& a, const Array& b);
Array operator!=(const Array& a, const Array& b);
Array operator<(const Array& a, const Array& b);
Array operator<=(const Array& a, const Array& b);
Array operator>(const Array& a, const Array& b);
Array operator>=(const Array& a, const Array& b);
Array operator&(const Array& a, const Array& b);
Array operator|(const Array& a, const Array& b);
Array operator!(const Array& a);
Array operator~(const Array& a);
// The `if`/`while` rule as a function.
bool isTrue(const Array& a);

// ---- elementary functions ----
Array abs(const Array& a);
Array sqrt(const Array& a);
Array exp(const Array& a);
Array log(const Array& a);
Array log10(const Array& a);
Array log2(const Array& a);
Array sin(const Array& a);
Array cos(const Array& a);
Array tan(const Array& a);
Array atan2(const Array& y, const Array& x);
Array floor(const Array& a);
Array ceil(const Array& a);
Array fix(const Array& a);
Array round(const Array& a); // halves away from zero
Array sign(const Array& a);
Array real(const Array& a);
Array imag(const Array& a);
Array conj(const Array& a);
Array angle(const Array& a);
Array mod(const Array& x, const Array& y); // sign of y; mod(x, 0) = x
Array rem(const Array& x, const Array& y); // sign of x; rem(x, 0) = NaN

Array isnan(const Array& a);
Array isinf(const Array& a);
Array isfinite(const Array& a);
bool isreal(const Array& a);
bool isempty(const Array& a);
bool ischar(const Array& a);
bool iscell(const Array& a);
bool isstruct(const Array& a);
bool isnumeric(const Array& a);
bool islogical(const Array& a);
bool iscellstr(const Array& a);

// ---- reductions and searches ----
// dim 0 means the first non-singleton dimension.
Array sum(const Array& a, int dim = 0);
Array prod(const Array& a, int dim = 0);
Array cumsum(const Array& a, int dim = 0);
Array mean(const Array& a, int dim = 0);
Array any(const Array& a, int dim = 0);
// all(a, dim) is numrt::all, the object that also stands for the colon in an index.

// max/min ignore NaN (NaN only where every element is NaN) and give the first extreme; a
// complex array is compared by magnitude.
struct ValueAndIndex
{
    Array value;
    Array index;
};
Array max(const Array& a);
Array min(const Array& a);
ValueAndIndex maxWithIndex(const Array& a, int dim = 0);
ValueAndIndex minWithIndex(const Array& a, int dim = 0);
Array max(const Array& a, const Array& b); // element-wise
Array min(const Array& a, const Array& b);

// Ascending and stable, NaN last; vectors whole, matrices by column.
Array sort(const Array& a);
ValueAndIndex sortWithIndex(const Array& a);

// Positions (1-based, linear) of the non-zero elements: a row for a row, else a column.
Array find(const Array& a);
Array find(const Array& a, int count);

// diff(a, order, dim): repeated differences along dim (first non-singleton when 0).
Array diff(const Array& a, int order = 1, int dim = 0);

// Sorted distinct values (a row for a row input, else a column) and the values of a not in b.
Array unique(const Array& a);
Array setdiff(const Array& a, const Array& b);

} // namespace numrt
