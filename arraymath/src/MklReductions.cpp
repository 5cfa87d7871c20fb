// Reductions, extremes and sorting.
#include "MklFunctionSupport.h"
#include "arraymath/MklFunctions.h"
#include "mathkernel/Blas.h"

#include <algorithm>
#include <cmath>
#include <vector>

using namespace mkl::detail;

namespace mkl {
namespace {

// Zero and negative values pass on purpose: they ask for the default dimension, which DefaultDim
// picks later. A positive value other than 1 or 2 throws.
void CheckDim(int dim)
{
    if (dim > 0 && dim != 1 && dim != 2)
        throw CMklException(MklIndexError, 6u);
}

template <class A> int DefaultDim(const A& x, int dim)
{
    if (dim == 1 || dim == 2)
        return dim;
    // Without an explicit dimension the work runs along the first one that is longer than a single
    // line: a 4 by 3 array gives 1, a 1 by 5 row gives 2. A 1 by 1 array also gives 2.
    return x.Size(1) == 1 ? 2 : 1;
}

// The given dimension has a single line: the function has nothing to combine.
template <class A> bool AlongSingleLine(const A& x, int dim)
{
    return (dim == 1 || dim == 2) && x.Size(dim) == 1;
}

} // namespace

CMklArray sum(const CMklVarargin& x, int dim)
{
    CheckDim(dim);
    CMklArrayLock lock(x);
    lock.Lock();
    CMklArray result;
    // Nothing is combined here, so the operand is handed back as a copy in its own shape; an empty
    // operand therefore yields an empty result and not a zero.
    if (AlongSingleLine(x, dim) || x.IsEmpty()) {
        x.CopyTo(result);
        return result;
    }
    dim = DefaultDim(x, dim);
    CMklArray X;
    PrepareOperand(x, X, MklDouble, "sum");
    const int r = Rows(X), c = Cols(X);
    const double one = 1.0;
    Reader<double> in(X);
    // The library call runs along the longer of the two dimensions.
    if (dim == 1) {
        // With few long columns each sum is one dot product against the single value one, whose
        // increment of 0 makes it repeat. With few long rows the first row is copied to the result
        // and the others are added to it, stepping r elements to stay on a row of the column-major
        // data. A 1000 by 2 array thus takes two calls, a 2 by 1000 array a copy and one addition.
        result.ReDim(1, c, MklDouble);
        Writer<double> out(result);
        if (c < r) {
            for (int j = 0; j < c; ++j)
                out[j] = mathkernel::ddot(r, in.get() + static_cast<long long>(j) * r, 1, &one, 0);
        } else {
            mathkernel::dcopy(c, in.get(), r, out.get(), 1);
            for (int i = 1; i < r; ++i)
                mathkernel::daxpy(c, 1.0, in.get() + i, r, out.get(), 1);
        }
    } else {
        result.ReDim(r, 1, MklDouble);
        Writer<double> out(result);
        if (c < r) {
            mathkernel::dcopy(r, in.get(), 1, out.get(), 1);
            for (int j = 1; j < c; ++j)
                mathkernel::daxpy(r, 1.0, in.get() + static_cast<long long>(j) * r, 1, out.get(),
                                  1);
        } else {
            // Row i starts at element i and its neighbours lie r elements apart, hence the
            // increment r against the repeated one.
            for (int i = 0; i < r; ++i)
                out[i] = mathkernel::ddot(c, in.get() + i, r, &one, 0);
        }
    }
    return result;
}

CMklArray mean(const CMklVarargin& x, int dim)
{
    CMklArray S = sum(x, dim);
    // n stays 1 in exactly the cases where sum returned a plain copy, so that the divisor matches
    // what was added up. sum has already rejected a bad dim.
    int n = 1;
    if (!AlongSingleLine(x, dim) && !x.IsEmpty())
        n = x.Size(DefaultDim(x, dim));
    if (S.IsEmpty() || n == 1)
        return S;
    return rdivide(S, static_cast<double>(n));
}

CMklArray cumsum(const CMklVarargin& x, int dim)
{
    CheckDim(dim);
    CMklArrayLock lock(x);
    lock.Lock();
    CMklArray X;
    if (x.IsEmpty())
        return X;
    if (AlongSingleLine(x, dim)) {
        x.CopyTo(X);
        return X;
    }
    dim = DefaultDim(x, dim);
    X.Assign(x, 1);
    X.ChangeType(MklDouble);
    const int r = Rows(X), c = Cols(X);
    Writer<double> p(X);
    // Each line adds the line before it, which already holds its running total, so the loops must
    // go upwards: 1, 2, 3 becomes 1, 3, 3 + 3 = 6. The sums are made in place in X, which is this
    // function's own copy of x.
    if (dim == 1)
        for (int i = 1; i < r; ++i)
            mathkernel::daxpy(c, 1.0, p.get() + i - 1, r, p.get() + i, r);
    else
        for (int j = 1; j < c; ++j)
            mathkernel::daxpy(r, 1.0, p.get() + static_cast<long long>(j - 1) * r, 1,
                              p.get() + static_cast<long long>(j) * r, 1);
    return X;
}

CMklArray diff(const CMklVarargin& x, int n, int dim)
{
    CheckDim(dim);
    CMklArrayLock lock(x);
    lock.Lock();
    // A negative order means a first difference. Order 0 skips the loop below and returns the
    // elements undifferenced.
    if (n < 0)
        n = 1;
    if (AlongSingleLine(x, dim) || x.Length() <= 1)
        return CMklArray();
    dim = DefaultDim(x, dim);
    // Every pass shortens the dimension by one line, so more than n lines are needed for anything
    // to remain. With n = 2, the column 1, 4, 9, 16 becomes 3, 5, 7 and then 2, 2.
    if (x.Size(dim) <= n)
        return CMklArray();
    CMklArray D;
    D.Assign(x, 1);
    D.ChangeType(MklDouble);
    for (int k = 0; k < n; ++k) {
        const int m = D.Size(dim);
        if (dim == 1)
            D = minus(D(Span(2, m), All()), D(Span(1, m - 1), All()));
        else
            D = minus(D(All(), Span(2, m)), D(All(), Span(1, m - 1)));
    }
    return D;
}

namespace {

enum class Extreme { Max, Min, MaxAbs, MinAbs };

// Returns the 0-based position of the extreme among n contiguous values. The library searches
// count from 1, hence the subtraction. n must be at least 1, which MinMaxAbs ensures by returning
// early on an empty operand.
int Select(Extreme e, int n, const double* x)
{
    switch (e) {
    case Extreme::MaxAbs:
        return mathkernel::idamax(n, x, 1) - 1;
    case Extreme::MinAbs:
        return mathkernel::idamin(n, x, 1) - 1;
    default:
        break;
    }
    // For Max, a NaN held as best gives way to the next element whatever that is, so NaN, 3, NaN,
    // 5 ends at 5.
    int best = 0;
    for (int k = 1; k < n; ++k) {
        // The first of equal extremes is kept: only a strictly better element moves it.
        const bool better =
            e == Extreme::Max ? (x[k] > x[best] || std::isnan(x[best])) : (x[k] < x[best]);
        if (better)
            best = k;
    }
    return best;
}

// Common body of the eight public functions below: finds one extreme per column and, when index is
// given, its 1-based row. An empty operand returns an empty array before index is touched.
CMklArray MinMaxAbs(Extreme e, CMklArray* index, const CMklVarargin& x)
{
    CMklArrayLock lock(x);
    lock.Lock();
    if (x.IsEmpty())
        return CMklArray();
    CMklArray X;
    PrepareOperand(x, X, MklDouble, "minmaxabs");
    int n = Rows(X), m = Cols(X);
    // A row is searched as a single column. Its elements are contiguous in column-major storage,
    // so swapping the two counts is enough, and the result is one value.
    if (n == 1) {
        n = m;
        m = 1;
    }
    CMklArray R, positions;
    R.ReDim(1, m, MklDouble);
    positions.ReDim(1, m, MklInteger);
    {
        Reader<double> in(X);
        Writer<double> out(R);
        Writer<int> where(positions);
        for (int k = 0; k < m; ++k) {
            const double* column = in.get() + static_cast<long long>(k) * n;
            const int p = Select(e, n, column);
            where[k] = p + 1;
            // The element itself is stored, not its magnitude: maxabs of -5, 3 gives -5.
            out[k] = column[p];
        }
    }
    if (index)
        *index = positions;
    return R;
}

} // namespace

CMklArray max(const CMklVarargin& x)
{
    return MinMaxAbs(Extreme::Max, nullptr, x);
}

CMklArray min(const CMklVarargin& x)
{
    return MinMaxAbs(Extreme::Min, nullptr, x);
}

CMklArray maxabs(const CMklVarargin& x)
{
    return MinMaxAbs(Extreme::MaxAbs, nullptr, x);
}

CMklArray minabs(const CMklVarargin& x)
{
    return MinMaxAbs(Extreme::MinAbs, nullptr, x);
}

CMklArray max(CMklArray& index, const CMklVarargin& x)
{
    return MinMaxAbs(Extreme::Max, &index, x);
}

CMklArray min(CMklArray& index, const CMklVarargin& x)
{
    return MinMaxAbs(Extreme::Min, &index, x);
}

CMklArray maxabs(CMklArray& index, const CMklVarargin& x)
{
    return MinMaxAbs(Extreme::MaxAbs, &index, x);
}

CMklArray minabs(CMklArray& index, const CMklVarargin& x)
{
    return MinMaxAbs(Extreme::MinAbs, &index, x);
}

// Splits positions lo to hi around the last element and returns where that pivot ends up. The
// positions are counted in units of step, so a matrix row can be sorted in place. With an index,
// every move is repeated there to keep values and positions paired.
int dqsort_partition(double* x, int step, int lo, int hi, int* index)
{
    auto at = [step](int k) { return static_cast<long long>(k) * step; };
    const double pivot = x[at(hi)];
    const int pivotPosition = index ? index[at(hi)] : 0;
    // Saving the pivot leaves a free slot at j. The up-scan moves a larger element into it, which
    // frees slot i; the down-scan fills that with a smaller one and frees j again. Where the scans
    // meet is the free slot for the pivot. Traced on 3, 1, 2: the 3 goes to the end, the 1 to the
    // front, the pivot 2 between them, and 1 is returned.
    int i = lo - 1, j = hi;
    for (;;) {
        // Up: stop at an element above the pivot (a NaN stops the scan as well).
        bool done = false;
        for (;;) {
            ++i;
            if (i == j) {
                done = true;
                break;
            }
            if (x[at(i)] > pivot || std::isnan(x[at(i)]))
                break;
        }
        if (done)
            break;
        x[at(j)] = x[at(i)];
        if (index)
            index[at(j)] = index[at(i)];
        // Down: stop at an element below the pivot.
        for (;;) {
            --j;
            if (j == i) {
                done = true;
                break;
            }
            if (x[at(j)] < pivot)
                break;
        }
        if (done)
            break;
        x[at(i)] = x[at(j)];
        if (index)
            index[at(i)] = index[at(j)];
    }
    x[at(j)] = pivot;
    if (index)
        index[at(j)] = pivotPosition;
    return j;
}

namespace {

// A non-decreasing run without NaN is left exactly as it is by the partition: the up-scan
// never finds an element above the last one, so every partition of it returns its end and
// moves nothing. Skipping it keeps the permutation and makes sorted input linear.
bool NonDecreasing(const double* x, int step, int lo, int hi)
{
    for (int k = lo; k < hi; ++k) {
        const double a = x[static_cast<long long>(k) * step];
        const double b = x[static_cast<long long>(k + 1) * step];
        // Written as a negation so that a NaN on either side counts as out of order and the run is
        // not skipped.
        if (!(a <= b))
            return false;
    }
    return true;
}

} // namespace

namespace {

void PartitionSort(double* x, int step, int lo, int hi, int* index)
{
    // The parts left and right of a pivot are sorted independently, so the smaller one goes
    // by recursion and the larger by iteration: the result is the same and the depth stays
    // logarithmic.
    while (lo < hi) {
        // Tested again for each part, so a part that a partition leaves in order costs one pass
        // and no further splitting.
        if (NonDecreasing(x, step, lo, hi))
            return;
        const int p = dqsort_partition(x, step, lo, hi, index);
        if (p - lo < hi - p) {
            PartitionSort(x, step, lo, p - 1, index);
            lo = p + 1;
        } else {
            PartitionSort(x, step, p + 1, hi, index);
            hi = p - 1;
        }
    }
}

// With all values distinct and no NaN, every correct sort yields the same permutation, so a
// sort of guaranteed n log n cost gives exactly the partition sort's result. Returns false,
// changing nothing, when two values are equal (their order is the partition's own).
bool SortDistinct(double* x, int step, int lo, int hi, int* index)
{
    struct Entry
    {
        double value;
        int slot;
    };
    std::vector<Entry> entries;
    entries.reserve(static_cast<std::size_t>(hi - lo + 1));
    for (int k = lo; k <= hi; ++k) {
        const double v = x[static_cast<long long>(k) * step];
        // A NaN would break the ordering that std::sort requires of its comparison, so the work is
        // left to the partition sort.
        if (std::isnan(v))
            return false;
        entries.push_back({v, k});
    }
    std::sort(entries.begin(), entries.end(),
              [](const Entry& a, const Entry& b) { return a.value < b.value; });
    // Equal values are neighbours after sorting, so one pass finds them. x and index are still
    // unwritten at this point, which is what allows the refusal.
    for (std::size_t k = 1; k < entries.size(); ++k)
        if (entries[k].value == entries[k - 1].value)
            return false;
    // The old index values are gathered before the store loop starts, since that loop overwrites
    // the slots they are read from. Values 3, 1, 2 with index 1, 2, 3 sort to slots 1, 2, 0 and so
    // give positions 2, 3, 1.
    std::vector<int> positions;
    if (index) {
        positions.reserve(entries.size());
        for (const Entry& e : entries)
            positions.push_back(index[static_cast<long long>(e.slot) * step]);
    }
    for (std::size_t k = 0; k < entries.size(); ++k) {
        const long long at = (lo + static_cast<long long>(k)) * step;
        x[at] = entries[k].value;
        if (index)
            index[at] = positions[k];
    }
    return true;
}

} // namespace

// Sorts positions lo to hi in ascending order, picking the method by cost. From 33 elements on
// SortDistinct is tried first; when it declines because of a tie or a NaN, the data is unchanged
// and PartitionSort starts from the same input.
void dqsort_internal(double* x, int step, int lo, int hi, int* index)
{
    if (lo >= hi || NonDecreasing(x, step, lo, hi))
        return;
    if (hi - lo >= 32 && SortDistinct(x, step, lo, hi, index))
        return;
    PartitionSort(x, step, lo, hi, index);
}

CMklArray sort(CMklArray& index, const CMklVarargin& x, int dim)
{
    CheckDim(dim);
    CMklArrayLock lock(x);
    lock.Lock();
    CMklArray S;
    if (AlongSingleLine(x, dim) || x.IsEmpty()) {
        x.CopyTo(S);
        return S;
    }
    dim = DefaultDim(x, dim);
    S.Assign(x, 1);
    S.ChangeType(MklDouble);
    const int r = Rows(S), c = Cols(S);
    CMklArray positions;
    // Every element starts with its own 1-based number along the sorted dimension. The sort moves
    // these numbers with the values, so each ends up naming the place its value came from.
    positions.ReDim(r, c, MklInteger);
    {
        Writer<double> s(S);
        Writer<int> p(positions);
        for (int j = 0; j < c; ++j)
            for (int i = 0; i < r; ++i)
                p[static_cast<long long>(j) * r + i] = dim == 1 ? i + 1 : j + 1;
        // A column is contiguous and sorted with step 1; row i begins at element i and is sorted
        // with step r, without being copied out.
        if (dim == 1)
            for (int j = 0; j < c; ++j)
                dqsort_internal(s.get() + static_cast<long long>(j) * r, 1, 0, r - 1,
                                p.get() + static_cast<long long>(j) * r);
        else
            for (int i = 0; i < r; ++i)
                dqsort_internal(s.get() + i, r, 0, c - 1, p.get() + i);
    }
    index = positions;
    return S;
}

CMklArray sort(const CMklVarargin& x, int dim)
{
    CMklArray index;
    return sort(index, x, dim);
}

} // namespace mkl
