/*
 * Checks the functions that reduce, accumulate or order an array along one dimension. Most tests
 * run a table of inputs and compare results row by row, with the positions that the extremes and
 * sort hand back as a second output. The sort is also compared with a plain recursion built on the
 * same partition step, because the order of equal elements is part of the result. A dimension of 0
 * lets the function choose: along a row vector, otherwise down the columns.
 */
#include "arraymath/MklFunctions.h"

#include "ArbixTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <numeric>
#include <random>
#include <vector>

TEST(MklReductions, SumMeanCumsumDiff)
{
    const CMklArray m = Matrix(2, 2, {1, 2, 3, 4});
    const CMklArray row = Matrix(1, 3, {1, 2, 3});
    struct Case
    {
        const char* name;
        CMklArray result;
        int rows;
        std::vector<double> expected;
    };
    // Inputs and expected values are listed row by row. For m, dimension 1 adds down the columns
    // to 4 and 6, and dimension 2 adds across the rows to 3 and 7. Summing a row along dimension 1
    // adds single elements and returns them unchanged.
    const std::vector<Case> cases = {
        {"sum default", mkl::sum(m, 0), 1, {4, 6}},
        {"sum row", mkl::sum(row, 0), 1, {6}},
        {"sum dim 2", mkl::sum(m, 2), 2, {3, 7}},
        {"sum row along 1", mkl::sum(row, 1), 1, {1, 2, 3}},
        {"sum tall along 1", mkl::sum(Matrix(3, 2, {1, 2, 3, 4, 5, 6}), 1), 1, {9, 12}},
        {"sum wide along 1", mkl::sum(Matrix(2, 3, {1, 2, 3, 4, 5, 6}), 1), 1, {5, 7, 9}},
        {"sum wide along 2", mkl::sum(Matrix(2, 3, {1, 2, 3, 4, 5, 6}), 2), 2, {6, 15}},
        {"sum tall along 2", mkl::sum(Matrix(3, 2, {1, 2, 3, 4, 5, 6}), 2), 3, {3, 7, 11}},
        {"mean", mkl::mean(m, 0), 1, {2, 3}},
        {"mean row", mkl::mean(Matrix(1, 3, {2, 4, 6}), 0), 1, {4}},
        {"mean row along 1", mkl::mean(Matrix(1, 3, {2, 4, 6}), 1), 1, {2, 4, 6}},
        {"cumsum row", mkl::cumsum(row, 0), 1, {1, 3, 6}},
        {"cumsum dim 1", mkl::cumsum(m, 1), 2, {1, 2, 4, 6}},
        {"cumsum dim 2", mkl::cumsum(m, 2), 2, {1, 3, 3, 7}},
        {"cumsum row along 1", mkl::cumsum(row, 1), 1, {1, 2, 3}},
        {"diff", mkl::diff(Matrix(1, 4, {1, 4, 9, 16}), 1, 0), 1, {3, 5, 7}},
        {"diff twice", mkl::diff(Matrix(1, 4, {1, 4, 9, 16}), 2, 0), 1, {2, 2}},
        {"diff -1", mkl::diff(Matrix(1, 4, {1, 4, 9, 16}), -1, 0), 1, {3, 5, 7}},
        {"diff dim 1", mkl::diff(Matrix(2, 2, {1, 2, 4, 8}), 1, 1), 1, {3, 6}},
        {"diff zero times", mkl::diff(IntMatrix(1, 2, {1, 5}), 0, 0), 1, {1, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The flat list alone can't tell shapes apart, so the row count is checked with it.
        EXPECT_EQ(c.result.Size(1), c.rows);
        EXPECT_EQ(RowWise(c.result), c.expected);
    }
    // Each difference removes one element, so four passes over four elements leave nothing.
    EXPECT_TRUE(mkl::diff(Matrix(1, 4, {1, 4, 9, 16}), 4, 0).IsEmpty());
    EXPECT_TRUE(mkl::cumsum(CMklArray(), 0).IsEmpty());
    EXPECT_TRUE(mkl::sum(CMklArray(), 0).IsEmpty());
    EXPECT_EQ(mkl::sum(IntMatrix(1, 1, {3}), 1).GetDataType(), MklInteger);
    EXPECT_EQ(mkl::sum(IntMatrix(1, 2, {3, 4}), 0).GetAt(1).re, 7);
    ExpectMklError([&] { mkl::sum(m, 3); }, MklIndexError, 6);
    ExpectMklError([&] { mkl::sort(m, 3); }, MklIndexError, 6);
    ExpectMklError([] { mkl::sum(complexd{1, 1}, 0); }, MklTypeError, 2);
}

TEST(MklReductions, Extremes)
{
    struct Case
    {
        const char* name;
        // The functions are overloaded, and this pointer type selects the form that also fills an
        // index array.
        CMklArray (*f)(CMklArray&, const CMklVarargin&);
        CMklArray x;
        std::vector<double> values, positions;
    };
    // Positions count from 1 within each column or row, and the first of equal candidates wins.
    // maxabs and minabs compare magnitudes but return the signed element: for 4, -1, 1 the result
    // is -1 at position 2.
    const std::vector<Case> cases = {
        {"max columns", mkl::max, Matrix(2, 2, {1, 5, 7, 2}), {7, 5}, {2, 1}},
        {"max first of equals", mkl::max, Matrix(1, 3, {3, 1, 3}), {3}, {1}},
        {"min", mkl::min, Matrix(1, 3, {2, 1, 1}), {1}, {2}},
        {"maxabs keeps sign", mkl::maxabs, Matrix(1, 2, {-5, 3}), {-5}, {1}},
        {"minabs", mkl::minabs, Matrix(1, 3, {4, -1, 1}), {-1}, {2}},
        {"integers", mkl::max, IntMatrix(2, 1, {4, 9}), {9}, {2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CMklArray index;
        const CMklArray r = c.f(index, c.x);
        EXPECT_EQ(RowWise(r), c.values);
        EXPECT_EQ(index.GetDataType(), MklInteger);
        EXPECT_EQ(RowWise(index), c.positions);
    }
    EXPECT_EQ(RowWise(mkl::max(Matrix(1, 3, {3, 8, 1}))), std::vector<double>{8});
    // With empty input the index output must keep what the caller had in it.
    CMklArray untouched = Matrix(1, 1, {42});
    EXPECT_TRUE(mkl::max(untouched, CMklArray()).IsEmpty());
    EXPECT_EQ(RowWise(untouched), std::vector<double>{42});
}

TEST(MklSort, ValuesAndTieOrder)
{
    struct Case
    {
        const char* name;
        CMklArray x;
        int dim;
        std::vector<double> sorted, index;
    };
    // Equal elements need not keep their input order: 2, 2, 1 yields the positions 3, 2, 1, while
    // the already sorted 1, 1, 2, 2 keeps 1 to 4. These positions are fixed on purpose, so a
    // stable sort would fail here.
    const std::vector<Case> cases = {
        {"row", Matrix(1, 3, {3, 1, 2}), 0, {1, 2, 3}, {2, 3, 1}},
        {"ties", Matrix(1, 3, {2, 2, 1}), 0, {1, 2, 2}, {3, 2, 1}},
        {"rows", Matrix(2, 2, {3, 1, 2, 4}), 2, {1, 3, 2, 4}, {2, 1, 1, 2}},
        {"columns", Matrix(3, 2, {3, 1, 1, 2, 2, 3}), 1, {1, 1, 2, 2, 3, 3}, {2, 1, 3, 2, 1, 3}},
        {"sorted with ties", Matrix(1, 4, {1, 1, 2, 2}), 0, {1, 1, 2, 2}, {1, 2, 3, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CMklArray index;
        const CMklArray s = mkl::sort(index, c.x, c.dim);
        EXPECT_EQ(RowWise(s), c.sorted);
        EXPECT_EQ(RowWise(index), c.index);
    }
    // Along dimension 2 each row of a column holds one element, so the values come back as they
    // were and the index array is not written.
    CMklArray index = Matrix(1, 1, {-1});
    EXPECT_EQ(RowWise(mkl::sort(index, Matrix(3, 1, {3, 1, 2}), 2)),
              (std::vector<double>{3, 1, 2}));
    EXPECT_EQ(RowWise(index), std::vector<double>{-1});
}

namespace {

// The partition as the plain recursion runs it, without any shortcut: the reference order.
void ReferenceSort(double* x, int lo, int hi, int* index)
{
    while (lo < hi) {
        const int p = mkl::dqsort_partition(x, 1, lo, hi, index);
        ReferenceSort(x, lo, p - 1, index);
        lo = p + 1;
    }
}

} // namespace

TEST(MklSort, SameOrderAsThePlainPartitionSort)
{
    // The fixed seed makes every run use the same 200 inputs.
    std::mt19937 random(5);
    for (int round = 0; round < 200; ++round) {
        SCOPED_TRACE(round);
        const int n = 1 + static_cast<int>(random() % 120);
        std::vector<double> x(static_cast<std::size_t>(n));
        // Mostly few distinct values (many ties for the tie order), sometimes all distinct;
        // some with sorted or reversed stretches.
        const bool distinct = round % 4 == 1;
        for (double& v : x)
            v = distinct ? static_cast<double>(random()) : static_cast<double>(random() % 5);
        // The descending stretch begins at a third and the ascending one below ends at half. When
        // a round gets both, as round 12 does, the second sort reorders the overlap.
        if (round % 5 == 2)
            std::sort(x.begin() + n / 3, x.end(), std::greater<double>());
        if (round % 3 == 0)
            std::sort(x.begin(), x.begin() + n / 2);
        std::vector<double> a = x, b = x;
        std::vector<int> ia(static_cast<std::size_t>(n)), ib(static_cast<std::size_t>(n));
        // Both index arrays start as 1 to n, so afterwards they record where each element came
        // from.
        std::iota(ia.begin(), ia.end(), 1);
        ib = ia;
        ReferenceSort(a.data(), 0, n - 1, ia.data());
        mkl::dqsort_internal(b.data(), 1, 0, n - 1, ib.data());
        EXPECT_EQ(a, b);
        // With many equal values, a different tie order shows here and not in the values.
        EXPECT_EQ(ia, ib);
    }
}

TEST(MklSort, AMillionSortedOrReversedElements)
{
    // If each partition split off a single element, a million elements would cost about 5 * 10^11
    // comparisons, so this input shows whether ordered data is handled well.
    const int n = 1000000;
    std::vector<double> values(static_cast<std::size_t>(n));
    std::iota(values.begin(), values.end(), 0.0);
    const CMklArray x(n, 1, values.data(), nullptr);
    CMklArray index;
    const CMklArray s = mkl::sort(index, x, 0);
    EXPECT_EQ(s.GetAt(n).re, n - 1.0);
    EXPECT_EQ(index.GetAt(n).re, n);

    std::reverse(values.begin(), values.end());
    const CMklArray r(n, 1, values.data(), nullptr);
    // The index array is reused and must be overwritten. The smallest value was last in the
    // reversed input, so its position is n, and the largest came from position 1.
    const CMklArray sr = mkl::sort(index, r, 0);
    EXPECT_EQ(sr.GetAt(1).re, 0.0);
    EXPECT_EQ(index.GetAt(1).re, n);
    EXPECT_EQ(index.GetAt(n).re, 1);
}
