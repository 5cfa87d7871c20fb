/*
 * Checks reading, growing, overwriting and deleting array elements by subscript, then cell
 * contents and struct fields. The larger tests keep a table of named cases and loop over it, with
 * SCOPED_TRACE putting the case name into a failure. Plain reads are stored as finished arrays;
 * cases that change an array or should fail are stored as lambdas and run in the loop. Errors are
 * compared by their whole text through messageOf, so a reworded message in the run time needs the
 * same change here.
 */
#include "TestSupport.h"

using namespace numrt;
using numrt::test::logicalRow;
using numrt::test::messageOf;
using numrt::test::sameArray;

namespace {

// 3-by-4 matrix whose element (i, j) is 10*i + j.
Array tens()
{
    // Linear subscripts run down the columns, so element 5 is 22: elements 1 to 3 fill column 1,
    // and element 5 is row 2 of column 2.
    return matrix({{11, 12, 13, 14}, {21, 22, 23, 24}, {31, 32, 33, 34}});
}

} // namespace

// The table's reads run while the table is being built, before the loop, so one that throws ends
// the test without naming its case. Two entries to work through: end / 2 is 12 / 2 = 6, row 3 of
// column 2, hence 32; two subscripts on a 2-by-2-by-2 array count columns across the pages, so
// column 4 exists.
TEST(Indexing, ReadsFollowTheShapeRules)
{
    const Array m = tens();
    // A vector indexed by a vector keeps its own orientation, which is why both a row and a column
    // are read. Subscripting with all gives a column even from a row.
    const Array r = row({1, 2, 3, 4, 5});
    const Array c = column({1, 2, 3});
    struct Case
    {
        const char* name;
        Array actual;
        Array expected;
    } cases[] = {
        {"linear element", m(5), 22},
        {"linear end", m(end), 34},
        {"end - 1", m(end - 1), 24},
        {"end / 2 of 12", m(end / 2), 32},
        {"2-D element", m(2, 3), 23},
        {"row with all", m(2, all), row({21, 22, 23, 24})},
        {"column with all", m(all, end), column({14, 24, 34})},
        {"colon gives a column", m(span(1, 3)), row({11, 21, 31})},
        {"all linear", r(all), column({1, 2, 3, 4, 5})},
        {"descending span", r(span(end, -1, 1)), row({5, 4, 3, 2, 1})},
        {"stepped span", r(span(1, 2, end)), row({1, 3, 5})},
        {"empty span of a row", r(span(1, 0)), zeros(1, 0)},
        {"empty span of a column", c(span(3, 2)), zeros(0, 1)},
        {"empty span of a matrix", m(span(2, 1)), zeros(1, 0)},
        {"index vector keeps a row's orientation", r(column({2, 3})), row({2, 3})},
        {"index vector keeps a column's orientation", c(row({3, 1})), column({3, 1})},
        {"matrix index gives its shape", r(matrix({{1, 2}, {3, 4}})), matrix({{1, 2}, {3, 4}})},
        {"scalar repeated by an index", Array(7.0)(row({1, 1, 1})), row({7, 7, 7})},
        {"sub-matrix", m(span(2, 3), row({4, 1})), matrix({{24, 21}, {34, 31}})},
        {"logical mask of a row", r(logicalRow({1, 0, 1, 0, 1})), row({1, 3, 5})},
        {"logical mask of a matrix", m(m > 30), column({31, 32, 33, 34})},
        {"short mask", r(logicalRow({0, 1})), Array(2.0)},
        {"empty index", r(Array()), Array()},
        {"two subscripts on pages", zeros(2, 2, 2)(2, 4), 0.0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        EXPECT_TRUE(sameArray(k.actual, k.expected));
    }
}

TEST(Indexing, ThreeDimensionalSubscripts)
{
    Array a = zeros(2, 2, 3);
    a(all, all, 2) = eye(2);
    a(1, 2, 3) = 5;
    EXPECT_TRUE(sameArray(a(all, all, 2), eye(2)));
    EXPECT_EQ(a.value(1, 2, 3), 5.0);
    // Linear position of (1, 2, 3) in a 2-by-2-by-3 array: 1 + 1 * 2 + 2 * 4 = 11.
    EXPECT_EQ(a.value(11), 5.0);
    EXPECT_TRUE(sameArray(a(1, 1, all), reshape(row({0, 1, 0}), 1, 1, 3)));
    // two subscripts on pages: rows grow on every page, columns cannot grow
    a(3, 6) = 9;
    // Column 6 counts over pages of two columns each, so it is column 2 of page 3; only the row
    // count changes, from 2 to 3.
    EXPECT_EQ(a.dims(), (Dims{3, 2, 3}));
    EXPECT_EQ(a.value(3, 2, 3), 9.0);
    // The extra row shifts the elements: (1, 2, 3) moves from linear position 11 to 1 + 1 * 3 + 2
    // * 6 = 16, so growing has to relocate old values, not just append zeros.
    EXPECT_EQ(a.value(1, 2, 3), 5.0);
    EXPECT_EQ(a.value(2, 2, 2), 1.0);
}

TEST(Indexing, EveryOutOfRangeFormRaisesTheIndexError)
{
    Array m = tens();
    // Indexing through the const reference has to raise at once, since these lambdas discard the
    // result. Indexing the non-const m gives a reference, so that case forces the read by
    // converting it to an Array.
    const Array& cm = m;
    const std::string exceeds = "Index exceeds matrix dimensions.";
    // Zero, negatives, fractions, NaN and a cell used as an index raise this one. A positive whole
    // number that is too large raises the message above, and so does Inf.
    const std::string bad = "Subscript indices must either be real positive integers or logicals.";
    struct Case
    {
        const char* name;
        std::function<void()> call;
        std::string message;
    } cases[] = {
        {"linear beyond", [&] { cm(13); }, exceeds},
        {"linear zero", [&] { cm(0); }, bad},
        {"linear negative", [&] { cm(-1); }, bad},
        {"fractional", [&] { cm(1.5); }, bad},
        {"NaN", [&] { cm(NaN); }, bad},
        {"huge", [&] { cm(1e10); }, exceeds},
        {"Inf", [&] { cm(Inf); }, exceeds},
        {"huge span", [&] { cm(span(1, 1e12)); }, exceeds},
        {"end + 1", [&] { cm(end + 1); }, exceeds},
        {"row beyond", [&] { cm(4, 1); }, exceeds},
        {"column beyond", [&] { cm(1, 5); }, exceeds},
        {"page beyond", [&] { cm(1, 1, 2); }, exceeds},
        {"span past end", [&] { cm(span(2, end + 1)); }, exceeds},
        {"span from zero", [&] { cm(span(0, 2)); }, bad},
        {"index array beyond",
         [&] {
             cm(row({1, 13}));
         },
         exceeds},
        {"long mask with a true beyond",
         [&] {
             cm(logicalRow({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}));
         },
         exceeds},
        {"reference through Ref", [&] { Array v = m(20); }, exceeds},
        {"value()", [&] { cm.value(3, 5); }, exceeds},
        {"empty array", [&] { Array().value(1); }, exceeds},
        {"scalar of empty", [&] { Array().scalar(); }, exceeds},
        {"deletion beyond",
         [&] {
             Array x = row({1, 2});
             // Assigning to x(3) would grow the row, but deleting needs the element to be there
             // already.
             x(3).erase();
         },
         exceeds},
        {"assignment at zero",
         [&] {
             Array x = row({1, 2});
             x(0) = 1;
         },
         bad},
        {"cell content beyond", [&] { cell(1, 2).content(3); }, exceeds},
        {"cell index", [&] { cm(cell(1, 1)); }, bad},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        EXPECT_EQ(messageOf(k.call), k.message);
    }
}

TEST(Indexing, AssignmentGrowsWithZeros)
{
    struct Case
    {
        const char* name;
        std::function<Array()> build;
        Array expected;
    } cases[] = {
        {"empty grows into a row",
         [] {
             Array x;
             // A 0-by-0 array has no orientation, and a linear assignment turns it into a row; the
             // 0-by-1 array further down grows as a column instead.
             x(3) = 1;
             return x;
         },
         row({0, 0, 1})},
        {"row grows along its length",
         [] {
             Array x = row({1, 2});
             x(4) = 4;
             return x;
         },
         row({1, 2, 0, 4})},
        {"column grows along its length",
         [] {
             Array x = column({1, 2});
             x(end + 1) = 3;
             return x;
         },
         column({1, 2, 3})},
        {"0-by-1 grows as a column",
         [] {
             Array x = zeros(0, 1);
             x(2) = 5;
             return x;
         },
         column({0, 5})},
        {"matrix grows in two dimensions",
         [] {
             Array x = eye(2);
             // Each dimension grows to its own subscript, giving 3-by-4. Old values keep their row
             // and column, so (2, 2) moves from linear position 4 to 5.
             x(3, 4) = 9;
             return x;
         },
         matrix({{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 0, 9}})},
        {"scalar expands over a region",
         [] {
             Array x = zeros(2, 3);
             x(all, span(2, 3)) = 7;
             return x;
         },
         matrix({{0, 7, 7}, {0, 7, 7}})},
        {"colon over an empty dimension takes the value's extent",
         [] {
             Array x;
             // The row dimension is 0 here, so all would select nothing; it takes its length 3
             // from the column on the right.
             x(all, 1) = column({1, 2, 3});
             return x;
         },
         column({1, 2, 3})},
        {"vector into a column region",
         [] {
             Array x = zeros(3, 2);
             x(all, 2) = row({1, 2, 3});
             return x;
         },
         matrix({{0, 1}, {0, 2}, {0, 3}})},
        {"masked assignment",
         [] {
             Array x = row({1, -2, 3, -4});
             x(x < 0) = 0;
             return x;
         },
         row({1, 0, 3, 0})},
        {"add-assign of a range",
         [] {
             Array y = zeros(1, 4);
             y(span(2, 3)) += row({5, 6});
             return y;
         },
         row({0, 5, 6, 0})},
        {"complex value makes the array complex",
         [] {
             Array x = row({1, 2});
             // One complex value gives the whole array an imaginary part, zero for the elements
             // not assigned.
             x(2) = std::complex<double>(0, 1);
             return x;
         },
         complex(row({1, 0}), row({0, 1}))},
        {"characters stay characters",
         [] {
             Array s = "abc";
             s(2) = 'X';
             return s;
         },
         Array("aXc")},
        {"logical becomes double",
         [] {
             Array t = logicalRow({1, 0});
             // A number stored into a logical array turns the whole array into doubles, including
             // the element that is not assigned.
             t(2) = 5;
             return t;
         },
         row({1, 5})},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        EXPECT_TRUE(sameArray(k.build(), k.expected));
    }
}

TEST(Indexing, AssignmentErrors)
{
    EXPECT_EQ(messageOf([] {
                  Array x = row({1, 2, 3});
                  x(span(1, 2)) = row({1, 2, 3});
              }),
              "In an assignment A(I) = B, the number of elements in B and I must be the same.");
    EXPECT_EQ(messageOf([] {
                  Array x = zeros(2, 2);
                  x(all, 1) = row({1, 2, 3});
              }),
              "Subscripted assignment dimension mismatch.");
    EXPECT_EQ(messageOf([] {
                  Array x = zeros(2, 2);
                  // Element 7 is past the four of a 2-by-2 matrix, and a linear position does not
                  // say whether rows or columns should be added.
                  x(7) = 1;
              }),
              "In an assignment A(I) = B, a matrix A cannot be resized.");
    EXPECT_EQ(messageOf([] {
                  Array x = zeros(2, 2, 2);
                  // The 2-by-2-by-2 array has 4 columns counted over its pages; reaching column 9
                  // could mean more columns or more pages.
                  x(1, 9) = 1;
              }),
              "Attempt to grow array along ambiguous dimension.");
    EXPECT_EQ(messageOf([] {
                  Array x = row({1, 2});
                  x(1) = cell(1, 1);
              }),
              "Conversion to double from cell is not possible.");
    EXPECT_EQ(messageOf([] { Array x = zeros(1e6, 1e6); }),
              "Maximum variable size allowed by the program is exceeded.");
}

TEST(Indexing, DeletionOfElementsRowsAndColumns)
{
    struct Case
    {
        const char* name;
        std::function<Array()> build;
        Array expected;
    } cases[] = {
        {"elements of a row",
         [] {
             Array x = row({1, 2, 3, 4});
             x(row({1, 3})).erase();
             return x;
         },
         row({2, 4})},
        {"elements of a column",
         [] {
             Array x = column({1, 2, 3});
             x(2).erase();
             return x;
         },
         column({1, 3})},
        {"elements of a matrix leave a row",
         [] {
             Array x = matrix({{1, 3}, {2, 4}});
             // In column order the elements are 1, 2, 3, 4; with two gone no rectangle is implied,
             // so the rest becomes a row.
             x(span(1, 2)).erase();
             return x;
         },
         row({3, 4})},
        {"a row",
         [] {
             Array x = tens();
             x(2, all).erase();
             return x;
         },
         matrix({{11, 12, 13, 14}, {31, 32, 33, 34}})},
        {"columns by mask",
         [] {
             Array x = tens();
             x(all, logicalRow({1, 0, 0, 1})).erase();
             return x;
         },
         matrix({{12, 13}, {22, 23}, {32, 33}})},
        {"all of it",
         [] {
             Array x = row({1, 2});
             x(all).erase();
             return x;
         },
         Array()},
        {"nothing",
         [] {
             Array x = eye(2);
             // An empty index deletes nothing and must not flatten the matrix into a row, unlike
             // the linear deletion above.
             x(Array()).erase();
             return x;
         },
         eye(2)},
        {"a page",
         [] {
             Array x = zeros(1, 1, 3);
             x(1, 1, 2) = 5;
             x(all, all, 1).erase();
             return x;
         },
         reshape(row({5, 0}), 1, 1, 2)},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        EXPECT_TRUE(sameArray(k.build(), k.expected));
    }
    EXPECT_EQ(messageOf([] {
                  Array x = tens();
                  // Taking one element out of a 3-by-4 matrix would leave a hole, so this pair of
                  // subscripts has to be refused.
                  x(1, 1).erase();
              }),
              "A null assignment can have only one non-colon index.");
}

TEST(Indexing, CopiesAreIndependent)
{
    Array a = row({1, 2, 3});
    Array b = a;
    b(2) = 20;
    EXPECT_TRUE(sameArray(a, row({1, 2, 3})));
    EXPECT_TRUE(sameArray(b, row({1, 20, 3})));
    // assigning an array into itself reads the old values
    Array c = row({1, 2, 3});
    // Copying in place, element by element, would give 1, 2, 1: c(3) becomes 1 first, and c(1) is
    // then read from it.
    c(row({3, 2, 1})) = c;
    EXPECT_TRUE(sameArray(c, row({3, 2, 1})));
    Array d = c;
    // This write goes past subscripted assignment, so d must have storage apart from c by the time
    // mutableRealData returns.
    d.mutableRealData()[0] = 9;
    EXPECT_EQ(c.value(1), 3.0);
}

TEST(Indexing, CellContentsAndCellIndexing)
{
    Array c = cell(1, 2);
    c.content(1) = row({1, 2});
    c.content(2) = "text";
    c.content(end + 1) = 3; // grows the cell
    ASSERT_EQ(c.dims(), (Dims{1, 3, 1}));
    EXPECT_TRUE(sameArray(c.content(1), row({1, 2})));
    EXPECT_EQ(c.content(2).toString(), "text");
    EXPECT_TRUE(sameArray(c.content(3), Array(3.0)));

    const Array part = c(span(2, 3));
    ASSERT_TRUE(part.isCell());
    EXPECT_EQ(part.numel(), 2);
    EXPECT_EQ(part.content(1).toString(), "text");

    Array nested = cell(1, 1);
    nested.content(1) = cell(1, 2);
    // The chained call has to write into the cell stored inside nested; a write into a copy would
    // be lost, and the next line would show it.
    nested.content(1).content(2) = 5;
    EXPECT_EQ(nested.content(1).content(2).scalar(), 5.0);

    Array grown;
    grown.content(2, 2) = 1; // an empty array becomes a cell
    EXPECT_TRUE(grown.isCell());
    EXPECT_EQ(grown.dims(), (Dims{2, 2, 1}));
    EXPECT_TRUE(grown.content(1, 1).isEmpty());

    EXPECT_EQ(messageOf([] {
                  Array x = 1.0;
                  x.content(1) = 2;
              }),
              "Cell contents assignment to a non-cell array object.");
    EXPECT_EQ(messageOf([] {
                  row({1, 2}).content(1);
              }),
              "Cell contents reference from a non-cell array object.");
}

TEST(Indexing, StructFieldsKeepTheirOrder)
{
    Array s = makeStruct({{"nfft", 512}, {"name", "freqz"}});
    s.field("fs") = 48000;
    EXPECT_EQ(s.fieldNames(), (std::vector<std::string>{"nfft", "name", "fs"}));
    EXPECT_EQ(s.field("name").toString(), "freqz");
    EXPECT_TRUE(s.hasField("fs"));
    EXPECT_FALSE(s.hasField("x"));
    // On the non-const s, field adds a missing name, as with fs above; the const reference makes
    // this a plain read that must fail.
    const Array& cs = s;
    EXPECT_EQ(messageOf([&] { cs.field("x"); }), "Reference to non-existent field 'x'.");

    Array made;
    made.field("a") = 1; // an empty array becomes a 1-by-1 struct
    EXPECT_TRUE(made.isStruct());
    made.field("a", 2) = 2;
    EXPECT_EQ(made.dims(), (Dims{1, 2, 1}));
    EXPECT_EQ(made.field("a", 2).scalar(), 2.0);

    // A cell given as a field's value is spread over the struct's elements, so a 1-by-2 cell makes
    // two elements.
    const Array arr = makeStruct({{"v", horzcat(cell(1, 1), cell(1, 1))}});
    EXPECT_EQ(arr.numel(), 2);
}
