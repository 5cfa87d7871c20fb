/*
 * Checks the functions that reduce, scan, order or pick out array elements: sums, means, extremes,
 * sorting, searching, differences and sets. Reductions called without a dimension work down the
 * columns of a matrix and along a row. Much of it is about edges: empty arrays, NaN, ties, and
 * whether a result comes out as a row or a column. The two tables pair a name with an input or
 * result and the expected values, and a loop checks each under its name.
 */
#include "TestSupport.h"

using namespace numrt;
using numrt::test::logicalRow;
using numrt::test::messageOf;
using numrt::test::sameArray;

TEST(Reduce, SumsProductsAndMeans)
{
    const Array m = matrix({{1, 2, 3}, {4, 5, 6}});
    struct Case
    {
        const char* name;
        Array actual;
        // Empty inputs follow the first dimension that is not 1: 0-by-3 gives three sums of
        // nothing, 3-by-0 gives no sums, and 1-by-0 gives the single sum 0. A 0-by-0 array is the
        // exception and gives one value: 0 for sum, 1 for prod, NaN for mean.
        Array expected;
    } cases[] = {
        {"sum down columns", sum(m), row({5, 7, 9})},
        {"sum along rows", sum(m, 2), column({6, 15})},
        {"sum of a row", sum(row({1, 2, 3})), 6},
        {"sum along a singleton dimension", sum(m, 3), m},
        {"sum of 0x0", sum(Array()), 0},
        {"sum of 0x3", sum(zeros(0, 3)), zeros(1, 3)},
        {"sum of 3x0", sum(zeros(3, 0)), zeros(1, 0)},
        {"sum of 1x0", sum(zeros(1, 0)), 0},
        {"prod", prod(m), row({4, 10, 18})},
        {"prod of 0x0", prod(Array()), 1},
        {"cumsum down columns", cumsum(m), matrix({{1, 2, 3}, {5, 7, 9}})},
        {"cumsum of a row", cumsum(row({1, 2, 3})), row({1, 3, 6})},
        {"cumsum along rows", cumsum(m, 2), matrix({{1, 3, 6}, {4, 9, 15}})},
        {"mean down columns", mean(m), row({2.5, 3.5, 4.5})},
        {"mean of a row", mean(row({1, 2, 6})), 3},
        {"mean along rows", mean(m, 2), column({2, 5})},
        {"mean of 0x0", mean(Array()), NaN},
        {"sum of logicals is double", sum(logicalRow({1, 1, 0})), 2},
        {"sum of pages", sum(reshape(colon(1, 4), 1, 2, 2), 3), row({4, 6})},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        EXPECT_TRUE(sameArray(k.actual, k.expected));
    }
}

TEST(Reduce, AnyAndAll)
{
    EXPECT_TRUE(sameArray(any(matrix({{0, 1}, {0, 0}})), logicalRow({0, 1})));
    EXPECT_TRUE(sameArray(all(matrix({{1, 1}, {0, 1}})), logicalRow({0, 1})));
    // The != 0 turns the expected column into logicals, the type all returns.
    EXPECT_TRUE(sameArray(all(matrix({{1, 1}, {0, 1}}), 2), column({1, 0}) != 0));
    EXPECT_TRUE(sameArray(any(Array()), Array(false)));
    EXPECT_TRUE(sameArray(all(Array()), Array(true)));
    EXPECT_TRUE(sameArray(any(row({0, NaN})), Array(false))); // NaN is ignored by any
    // NaN counts as non-zero here, though any skips it.
    EXPECT_TRUE(sameArray(all(row({1, NaN})), Array(true)));
}

TEST(Reduce, MaxAndMinIgnoreNanAndTakeTheFirstExtreme)
{
    struct Case
    {
        const char* name;
        Array x;
        // Positions count from 1. When everything is NaN, the value is NaN and the position 1.
        double max, maxAt, min, minAt;
    } cases[] = {
        {"plain", row({3, 1, 4, 1, 5}), 5, 5, 1, 2},
        {"ties take the first", row({2, 7, 7, 0, 0}), 7, 2, 0, 4},
        {"NaN ignored", row({NaN, 2, NaN, -1}), 2, 2, -1, 4},
        {"all NaN", row({NaN, NaN}), NaN, 1, NaN, 1},
        {"column", column({1, 9, 3}), 9, 2, 1, 1},
        {"Inf counts", row({-Inf, 0, Inf}), Inf, 3, -Inf, 1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const auto [mx, ix] = maxWithIndex(k.x);
        const auto [mn, in] = minWithIndex(k.x);
        EXPECT_TRUE(sameArray(mx, k.max));
        EXPECT_TRUE(sameArray(ix, k.maxAt));
        EXPECT_TRUE(sameArray(mn, k.min));
        EXPECT_TRUE(sameArray(in, k.minAt));
    }
    const Array m = matrix({{1, 8}, {NaN, 3}, {5, 8}});
    const auto [v, i] = maxWithIndex(m);
    EXPECT_TRUE(sameArray(v, row({5, 8})));
    // Column 1 skips the NaN and finds 5 in row 3; column 2 has 8 in rows 1 and 3, and the first
    // wins.
    EXPECT_TRUE(sameArray(i, row({3, 1})));
    const auto [vr, ir] = maxWithIndex(m, 2);
    EXPECT_TRUE(sameArray(vr, column({8, 3, 8})));
    EXPECT_TRUE(sameArray(ir, column({2, 2, 2})));
    EXPECT_TRUE(sameArray(max(Array()), Array()));
    EXPECT_TRUE(sameArray(max(row({1, NaN, 5}), 2), row({2, 2, 5})));
    // In each pair a number beats NaN, whichever side it is on: 5 comes from (5, NaN) and 1 from
    // (NaN, 1).
    EXPECT_TRUE(sameArray(min(row({1, NaN, 5}), row({0, 1, NaN})), row({0, 1, 5})));
    // complex values are compared by magnitude
    EXPECT_TRUE(sameArray(max(complex(row({3, 0}), row({0, -4}))), std::complex<double>(0, -4)));
}

TEST(Reduce, SortIsStableAscendingWithNanLast)
{
    const auto [s, i] = sortWithIndex(row({3, 1, NaN, 2, 1, 3}));
    EXPECT_TRUE(sameArray(s, row({1, 1, 2, 3, 3, NaN})));
    // Equal values keep their input order: the ones from places 2 and 5, the threes from 1 and 6;
    // the NaN from place 3 ends up last.
    EXPECT_TRUE(sameArray(i, row({2, 5, 4, 1, 6, 3})));

    const auto [sc, ic] = sortWithIndex(matrix({{2, 1}, {1, 1}, {2, 0}}));
    EXPECT_TRUE(sameArray(sc, matrix({{1, 0}, {2, 1}, {2, 1}})));
    EXPECT_TRUE(sameArray(ic, matrix({{2, 3}, {1, 1}, {3, 2}})));

    EXPECT_TRUE(sameArray(sort(column({3, 2})), column({2, 3})));
    EXPECT_TRUE(sameArray(sort(Array()), Array()));
    EXPECT_TRUE(sameArray(sort(Array("cab")), Array("abc")));
}

TEST(Reduce, FindFollowsTheOrientationOfItsInput)
{
    EXPECT_TRUE(sameArray(find(row({0, 3, 0, 4})), row({2, 4})));
    EXPECT_TRUE(sameArray(find(column({0, 3, 4})), column({2, 3})));
    // Positions run down the columns: (2, 1) is 2 and (1, 2) is 3.
    EXPECT_TRUE(sameArray(find(matrix({{0, 1}, {1, 0}})), column({2, 3})));
    EXPECT_TRUE(sameArray(find(row({0, 0})), zeros(1, 0)));
    EXPECT_TRUE(sameArray(find(column({0, 0})), zeros(0, 1)));
    EXPECT_TRUE(sameArray(find(Array()), Array()));
    EXPECT_TRUE(sameArray(find(row({1, 1, 1}), 2), row({1, 2})));
    EXPECT_TRUE(sameArray(find(row({NaN, 0})), Array(1.0)));
}

TEST(Reduce, DiffWithOrderAndDimension)
{
    const Array x = row({1, 4, 9, 16});
    EXPECT_TRUE(sameArray(diff(x), row({3, 5, 7})));
    EXPECT_TRUE(sameArray(diff(x, 2), row({2, 2})));
    // Each order shortens the row by one, so order 4 uses up all four elements.
    EXPECT_TRUE(sameArray(diff(x, 4), zeros(1, 0)));
    EXPECT_TRUE(sameArray(diff(column({1, 3})), Array(2.0)));
    const Array m = matrix({{1, 2, 4}, {2, 5, 9}});
    EXPECT_TRUE(sameArray(diff(m), row({1, 3, 5})));
    EXPECT_TRUE(sameArray(diff(m, 1, 2), matrix({{1, 2}, {3, 4}})));
    // Second order along the rows: 1, 2, 4 becomes 1, 2 and then 1; 2, 5, 9 becomes 3, 4 and then
    // 1.
    EXPECT_TRUE(sameArray(diff(m, 2, 2), column({1, 1})));
    EXPECT_TRUE(sameArray(diff(m, 1, 1), row({1, 3, 5})));
    EXPECT_TRUE(sameArray(diff(Array()), Array()));
}

TEST(Reduce, UniqueAndSetdiff)
{
    EXPECT_TRUE(sameArray(unique(row({3, 1, 3, 2, 1})), row({1, 2, 3})));
    EXPECT_TRUE(sameArray(unique(column({2, 2, 1})), column({1, 2})));
    EXPECT_TRUE(sameArray(unique(matrix({{3, 1}, {1, 2}})), column({1, 2, 3})));
    EXPECT_TRUE(sameArray(unique(Array()), Array()));
    // The second 1 disappears too: the result is sorted and free of duplicates, as with unique.
    EXPECT_TRUE(sameArray(setdiff(row({5, 1, 3, 1, 7}), row({3, 9})), row({1, 5, 7})));
    EXPECT_TRUE(sameArray(setdiff(column({5, 1}), row({1})), Array(5.0)));
    EXPECT_TRUE(sameArray(setdiff(column({5, 1, 2}), row({1})), column({2, 5})));
    EXPECT_TRUE(sameArray(setdiff(row({1, 2}), row({1, 2})), zeros(1, 0)));
}

TEST(Reduce, CellsAreRefused)
{
    EXPECT_EQ(messageOf([] { sum(cell(1, 2)); }),
              "Function not defined for cell or struct arrays.");
}
