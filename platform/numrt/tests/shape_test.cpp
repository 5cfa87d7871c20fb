/*
 * Checks the extents, element values and error texts that come out of building, joining, reshaping
 * and converting arrays. Table-driven tests construct each array in the table itself, and the loop
 * then only compares, with a trace that identifies the row in a failure. Results are compared
 * exactly, except for the interior points of linspace, which carry rounding. The tests keep no
 * state between them, so they can run in any order.
 */
#include "TestSupport.h"

#include <cmath>

using namespace numrt;
using numrt::test::logicalRow;
using numrt::test::messageOf;
using numrt::test::sameArray;

TEST(Shape, EmptiesKeepTheirOrientation)
{
    // The arrays are built while the table is initialised, so a constructor that throws ends the
    // test before the loop starts and no row name is traced.
    struct Case
    {
        const char* name;
        Array a;
        // Three extents are written even for a matrix, where the third is 1: a 2 x 4 array is {2,
        // 4, 1}.
        Dims dims;
    } cases[] = {
        {"default", Array(), {0, 0, 1}},
        {"empty text", Array(""), {0, 0, 1}},
        {"zeros(1, 0)", zeros(1, 0), {1, 0, 1}},
        {"zeros(0, 1)", zeros(0, 1), {0, 1, 1}},
        {"negative size counts as 0", zeros(-2, 3), {0, 3, 1}},
        {"zeros(3)", zeros(3), {3, 3, 1}},
        {"zeros of a size row", zeros(row({2, 4})), {2, 4, 1}},
        {"ones with pages", ones(2, 1, 3), {2, 1, 3}},
        {"colon upward empty", colon(3, 1), {1, 0, 1}},
        {"linspace of 0 points", linspace(0, 1, 0), {1, 0, 1}},
        {"cell(2, 3)", cell(2, 3), {2, 3, 1}},
        {"transpose of 1x0", zeros(1, 0).transpose(), {0, 1, 1}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        EXPECT_EQ(k.a.dims(), k.dims);
        // One zero extent is enough to be empty: {0, 3, 1} multiplies to 0, while {2, 1, 3} gives
        // 6 and must not be empty.
        EXPECT_EQ(k.a.isEmpty(), k.dims.numel() == 0);
    }
    // A zero extent wins over the largest one, so 3 x 0 has length 0 and not 3.
    EXPECT_EQ(length(zeros(3, 0)), 0);
    EXPECT_EQ(length(zeros(3, 5)), 5);
    EXPECT_EQ(numel(zeros(2, 3, 4)), 24);
    EXPECT_EQ(ndims(zeros(2, 3, 4)), 3);
    EXPECT_TRUE(sameArray(size(zeros(2, 3)), row({2, 3})));
    EXPECT_TRUE(sameArray(size(zeros(2, 3, 4)), row({2, 3, 4})));
    // size leaves out the page extent of a matrix in its row, yet answers 1 when asked for
    // dimension 3 directly.
    EXPECT_EQ(size(zeros(2, 3), 3), 1);
}

TEST(Shape, ConstructionAndTiling)
{
    EXPECT_TRUE(sameArray(eye(2, 3), matrix({{1, 0, 0}, {0, 1, 0}})));
    EXPECT_TRUE(sameArray(ones(2), matrix({{1, 1}, {1, 1}})));
    EXPECT_TRUE(sameArray(repmat(row({1, 2}), 2, 2), matrix({{1, 2, 1, 2}, {1, 2, 1, 2}})));
    // Zero copies across still keep the two rows, so the result is 2 x 0 rather than 0 x 0.
    EXPECT_TRUE(sameArray(repmat(column({1, 2}), 1, 0), zeros(2, 0)));
    // Elements run down the columns, so 1 and 2 fill the first column of the 2 x 3 result.
    EXPECT_TRUE(sameArray(reshape(colon(1, 6), 2, 3), matrix({{1, 3, 5}, {2, 4, 6}})));
    EXPECT_TRUE(sameArray(reshape(colon(1, 6), row({3, 2})), matrix({{1, 4}, {2, 5}, {3, 6}})));
    EXPECT_EQ(messageOf([] { reshape(colon(1, 6), 4, 2); }),
              "To RESHAPE the number of elements must not change.");
    EXPECT_TRUE(sameArray(fliplr(matrix({{1, 2, 3}, {4, 5, 6}})), matrix({{3, 2, 1}, {6, 5, 4}})));
    EXPECT_TRUE(sameArray(flipud(matrix({{1, 2}, {3, 4}})), matrix({{3, 4}, {1, 2}})));
    EXPECT_TRUE(sameArray(fliplr(Array()), Array()));
    // Both the one-operand horzcat and repmat have to carry the cell type through.
    const Array c = repmat(horzcat(cell(1, 1)), 2, 1);
    EXPECT_TRUE(c.isCell());
    EXPECT_EQ(c.dims(), (Dims{2, 1, 1}));
}

TEST(Shape, Concatenation)
{
    struct Case
    {
        const char* name;
        Array actual;
        Array expected;
    } cases[] = {
        {"horizontal", horzcat(row({1, 2}), 3), row({1, 2, 3})},
        {"vertical", vertcat(row({1, 2}), row({3, 4})), matrix({{1, 2}, {3, 4}})},
        {"empty operands are skipped", horzcat(Array(), row({1}), Array()), Array(1.0)},
        {"growing an empty row", horzcat(zeros(1, 0), 5), Array(5.0)},
        {"growing an empty column", vertcat(zeros(0, 1), 5), Array(5.0)},
        {"only empties", horzcat(Array(), Array()), Array()},
        {"text", horzcat(Array("ab"), Array("c")), Array("abc")},
        {"text with a number is text", horzcat(Array("a"), 66), Array("aB")},
        {"logical with double is double", horzcat(true, 2), row({1, 2})},
        {"logical stays logical", horzcat(true, false), logicalRow({1, 0})},
        {"pages", cat(3, Array(1.0), Array(2.0)), reshape(row({1, 2}), 1, 1, 2)},
        {"complex", horzcat(1, std::complex<double>(0, 2)), complex(row({1, 0}), row({0, 2}))},
    };
    // In the text row, 66 is taken as a character code and becomes B.
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        EXPECT_TRUE(sameArray(k.actual, k.expected));
    }
    EXPECT_EQ(messageOf([] {
                  horzcat(row({1, 2}), column({1, 2}));
              }),
              "All matrices on a row in the bracketed expression must have the same number of "
              "rows.");
    EXPECT_EQ(messageOf([] {
                  vertcat(row({1, 2}), row({1, 2, 3}));
              }),
              "All rows in the bracketed expression must have the same number of columns.");
    // Cells join side by side, 2 + 1 = 3, and are not nested in one another.
    const Array cells = horzcat(cell(1, 2), cell(1, 1));
    EXPECT_TRUE(cells.isCell());
    EXPECT_EQ(cells.numel(), 3);
}

TEST(Shape, LinspaceHitsItsEndPoint)
{
    struct Case
    {
        double a, b;
        int n;
    } cases[] = {{0, 1, 10}, {0.1, 0.7, 7}, {-3.3, 17.9, 1000}, {1e-3, 0.7, 8192}, {5, 5, 3}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.n);
        const Array x = linspace(k.a, k.b, k.n);
        // Stops here on a wrong size, because the reads below go up to element n.
        ASSERT_EQ(x.dims(), (Dims{1, k.n, 1}));
        EXPECT_EQ(x.value(1), k.a);
        // Exact on purpose: adding up a rounded step, such as 0.6 / 6 from 0.1 to 0.7, may miss
        // the end by a last digit.
        EXPECT_EQ(x.value(k.n), k.b);
        for (int i = 2; i < k.n; ++i)
            EXPECT_NEAR(x.value(i), k.a + (k.b - k.a) * (i - 1) / (k.n - 1), 1e-13);
    }
    // A single point is the end of the range, not its start.
    EXPECT_TRUE(sameArray(linspace(2, 3, 1), Array(3.0)));
    EXPECT_EQ(linspace(0, 1).numel(), 100);
    const Array l = logspace(1, 3, 3);
    EXPECT_TRUE(sameArray(l, row({10, 100, 1000})));
    EXPECT_EQ(logspace(0, 2).numel(), 50);
}

TEST(Shape, ColonRanges)
{
    EXPECT_TRUE(sameArray(colon(1, 4), row({1, 2, 3, 4})));
    EXPECT_TRUE(sameArray(colon(4, -2, -1), row({4, 2, 0})));
    EXPECT_TRUE(sameArray(colon(1, 0.5, 2), row({1, 1.5, 2})));
    // 0.1 has no exact binary form, and adding it ten times gives slightly less than 1; the count
    // must still be 11 and the last element exactly 1.
    EXPECT_EQ(colon(0, 0.1, 1).numel(), 11);
    EXPECT_EQ(colon(0, 0.1, 1).value(11), 1.0);
    // A zero step, or one that leads away from the end, gives an empty row and no error.
    EXPECT_TRUE(sameArray(colon(1, 0, 5), zeros(1, 0)));
    EXPECT_TRUE(sameArray(colon(1, -1, 5), zeros(1, 0)));
    EXPECT_TRUE(sameArray(colon(1.5, 3), row({1.5, 2.5})));
}

TEST(Shape, Nextpow2IsExactAtPowersOfTwo)
{
    for (int k = 0; k <= 40; ++k) {
        SCOPED_TRACE(k);
        // ldexp makes the power exactly, and up to 2^40 both neighbours are exact doubles too, so
        // a logarithm rounded to a whole number would be caught.
        const double p = std::ldexp(1.0, k);
        EXPECT_EQ(nextpow2(p).scalar(), k);
        EXPECT_EQ(nextpow2(p + 1).scalar(), k == 0 ? 1 : k + 1);
        // For k = 1, p - 1 is 1, whose answer is 0 and not k; from k = 2 on it holds, as 3 gives
        // 2.
        if (k > 1) {
            EXPECT_EQ(nextpow2(p - 1).scalar(), k);
        }
    }
    EXPECT_EQ(nextpow2(0).scalar(), 0);
    // The sign is ignored: 1000 lies below 1024 = 2^10.
    EXPECT_EQ(nextpow2(-1000).scalar(), 10);
    EXPECT_EQ(nextpow2(0.3).scalar(), -1);
    EXPECT_EQ(nextpow2(row({5, 5, 5})).scalar(), 2); // a vector counts by its length
}

TEST(Shape, TextRoundTrip)
{
    const Array s = "Grüße";
    EXPECT_TRUE(s.isChar());
    // Elements are UTF-16 units, not bytes: the seven UTF-8 bytes make five.
    EXPECT_EQ(s.numel(), 5);
    EXPECT_EQ(s.toString(), "Grüße");
    // The character beyond 16 bits is stored as two units, which toString has to join again.
    EXPECT_EQ(Array::fromUtf16(u"a\U0001F600").toString(), "a\U0001F600");
    EXPECT_EQ(s.toU16String(), u"Grüße");
    // bytes that are not UTF-8 stand for themselves
    EXPECT_EQ(Array(std::string_view("a\xE9\xF0")).toU16String(), u"a\u00E9\u00F0");
}
