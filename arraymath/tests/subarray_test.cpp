/*
 * Checks reading and writing through views, which stand for a selected part of a parent array. An
 * assignment to a view changes the parent, growing or widening it where that is allowed, while
 * building an array from a view copies the selection. The tests also fix that a refused operation
 * leaves its target as it was and that other arrays holding the same data do not change. Elements
 * are listed row by row, but a single index counts down the columns.
 */
#include "arraymath/MklArray.h"
#include "arraymath/MklSubArray.h"

#include "ArbixTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

TEST(MklSubArray, GrowthThroughViews)
{
    CMklArray row = Matrix(1, 3, {1, 2, 3});
    // Writing past the end of a vector lengthens it, and the skipped fourth element becomes 0.
    row(5) = 9.0;
    EXPECT_EQ(RowWise(row), (std::vector<double>{1, 2, 3, 0, 9}));

    CMklArray column = Matrix(2, 1, {1, 2});
    column(4) = 7.0;
    EXPECT_EQ(column.Size(1), 4);
    EXPECT_EQ(RowWise(column), (std::vector<double>{1, 2, 0, 7}));

    CMklArray m = Matrix(2, 2, {1, 2, 3, 4});
    // A single index past the end of a matrix doesn't say which dimension should grow, so it is
    // refused. The row and column pair below does, and gives 3 by 3 with zeros in the new places.
    ExpectMklError([&] { m(5) = 9.0; }, MklStaticGrowth, 15);
    EXPECT_EQ(RowWise(m), (std::vector<double>{1, 2, 3, 4}));

    m(3, 3) = 5.0;
    EXPECT_EQ(RowWise(m), (std::vector<double>{1, 2, 0, 3, 4, 0, 0, 0, 5}));

    CMklArray e;
    // An empty array takes its size from the view's upper bounds, here 2 by 1.
    e(Span(1, 2), 1) = 4.0;
    EXPECT_EQ(RowWise(e), (std::vector<double>{4, 4}));

    // An all-rows view grows with a taller source.
    CMklArray g = Matrix(2, 2, {1, 2, 3, 4});
    // The array becomes 3 by 2, and the old first column gets a 0 in its new third row.
    g(Colon(), 2) = Matrix(3, 1, {5, 6, 7});
    EXPECT_EQ(RowWise(g), (std::vector<double>{1, 5, 3, 6, 0, 7}));
}

TEST(MklSubArray, AssignmentsThroughRangeViews)
{
    CMklArray a = Matrix(2, 2, {1, 2, 3, 4});
    a(Colon(), 2) = 0.0;
    EXPECT_EQ(RowWise(a), (std::vector<double>{1, 0, 3, 0}));

    CMklArray b = Matrix(2, 2, {1, 2, 3, 4});
    b(Span(1, 2), Span(1, 2)) = CMklArray(7.0);
    EXPECT_EQ(RowWise(b), std::vector<double>(4, 7.0));
    CMklArray sevenInt = IntMatrix(1, 1, {7});
    CMklArray c = Matrix(2, 2, {1, 2, 3, 4});
    // The integer value is converted, so the target keeps its double type.
    c(Span(1, 2), Span(1, 2)) = sevenInt;
    EXPECT_EQ(RowWise(c), std::vector<double>(4, 7.0));
    EXPECT_TRUE(c.IsReal());

    const double re[] = {1, 2, 3, 4};
    const double im[] = {5, 6, 7, 8};
    CMklArray z(2, 2, re, im);
    // The real and imaginary lists fill the array down the columns. A real value written to a
    // complex array must also clear the imaginary parts of row 1, while row 2 keeps 6 and 8.
    z(1, Colon()) = 3.0;
    EXPECT_EQ(RowWise(z), (std::vector<double>{3, 3, 2, 4}));
    EXPECT_EQ(ImagRowWise(z), (std::vector<double>{0, 0, 6, 8}));

    CMklArray d = Matrix(2, 3, {1, 2, 3, 4, 5, 6});
    d(2, Span(1, 3)) = Matrix(1, 3, {7, 8, 9});
    EXPECT_EQ(RowWise(d), (std::vector<double>{1, 2, 3, 7, 8, 9}));
    // A view source is read through its own selection.
    d(1, Span(2, 3)) = d(2, Span(1, 2));
    EXPECT_EQ(RowWise(d), (std::vector<double>{1, 7, 8, 7, 8, 9}));
    // Shapes must agree element for element.
    ExpectMklError([&] { d(1, Span(1, 2)) = Matrix(1, 3, {0, 0, 0}); }, MklIndexError, 6);
    // The refused assignment must not have written part of the row.
    EXPECT_EQ(RowWise(d), (std::vector<double>{1, 7, 8, 7, 8, 9}));

    // A complex value into a real array widens it.
    CMklArray w = Matrix(1, 2, {1, 2});
    w(2) = complexd{0, 1};
    EXPECT_EQ(w.GetDataType(), MklComplex);
    EXPECT_EQ(ImagRowWise(w), (std::vector<double>{0, 1}));

    // A descending range selects from its start down.
    CMklArray v = Matrix(1, 3, {1, 2, 3});
    CMklArray reversed = v(1, Span(3, -1, 1, MklIndexRange));
    EXPECT_EQ(RowWise(reversed), (std::vector<double>{3, 2, 1}));
    // A descending range has its highest index at its start, so the bounds check has to look at 4
    // and not just at the end.
    ExpectMklError([&] { CMklArray r = v(1, Span(4, -1, 1, MklIndexRange)); }, MklIndexError, 6);
}

TEST(MklSubArray, ReadingViews)
{
    CMklArray a = Matrix(3, 2, {1, 4, 2, 5, 3, 6});
    CMklArray col = a(Span(1, 2), 1);
    EXPECT_EQ(col.Size(1), 2);
    EXPECT_EQ(col.Size(2), 1);
    EXPECT_EQ(RowWise(col), (std::vector<double>{1, 2}));
    EXPECT_EQ(RowWise(a), (std::vector<double>{1, 4, 2, 5, 3, 6}));

    // The columns hold 1, 2, 3 and 4, 5, 6, so the single indices 2 to 4 run over the column
    // border and give a 3 by 1 column.
    CMklArray linear = a(Span(2, 4));
    EXPECT_EQ(linear.Size(1), 3);
    EXPECT_EQ(RowWise(linear), (std::vector<double>{2, 3, 4}));
    CMklArray all = a(Colon());
    EXPECT_EQ(all.Size(1), 6);
    EXPECT_EQ(RowWise(all), (std::vector<double>{1, 2, 3, 4, 5, 6}));

    // A view on a transposed array selects as the array shows itself.
    CMklArray t = a.Transpose(); // [1 2 3; 4 5 6]
    CMklArray part = t(2, Span(2, 3));
    EXPECT_EQ(RowWise(part), (std::vector<double>{5, 6}));
    EXPECT_EQ(RowWise(CMklArray(t(Colon(), 1))), (std::vector<double>{1, 4}));

    ExpectMklError([&] { CMklArray r = a(Span(1, 4), 1); }, MklIndexError, 6);
    ExpectMklError([&] { CMklArray r = a(Span(0, 1), 1); }, MklIndexError, 6);
    // A single index is checked against all six elements, not against the three rows.
    ExpectMklError([&] { CMklArray r = a(Span(6, 7)); }, MklIndexError, 6);

    // By the integer count rule, 2:2:6 has (4 + 1) / 2 = 2 elements, so it selects 2 and 4 and
    // stops before 6.
    CMklArray strided = Matrix(1, 6, {1, 2, 3, 4, 5, 6})(1, Span(2, 2, 6, MklIndexRange));
    EXPECT_EQ(RowWise(strided), (std::vector<double>{2, 4}));
}

TEST(MklSubArray, WritingThroughAViewOfATransposedArray)
{
    CMklArray a = Matrix(2, 3, {1, 2, 3, 4, 5, 6});
    CMklArray t = a.Transpose(); // [1 4; 2 5; 3 6], shares a's block
    // The write must first give t data of its own, otherwise the 9 would show up in a as well.
    t(1, 2) = 9.0;
    EXPECT_EQ(RowWise(t), (std::vector<double>{1, 9, 2, 5, 3, 6}));
    EXPECT_EQ(RowWise(a), (std::vector<double>{1, 2, 3, 4, 5, 6}));

    // Alone and transposed: the view's copy carries the transposition out, the array keeps
    // showing the same elements.
    CMklArray u = Matrix(2, 3, {1, 2, 3, 4, 5, 6});
    u.TransposeInPlace();
    u(3, 1) = 0.0;
    EXPECT_EQ(u.Size(1), 3);
    EXPECT_EQ(RowWise(u), (std::vector<double>{1, 4, 2, 5, 0, 6}));

    // A transposed view writes where its parent shows the element.
    CMklArray p(2, 2, nullptr, nullptr);
    {
        CMklSubArray v = p(Colon(), Colon()).Transpose();
        // Assigning to the view writes into p. Place (1, 2) of the transposed view is (2, 1) of p,
        // so the 2 lands in the first column.
        v = Matrix(2, 2, {1, 2, 3, 4});
    }
    EXPECT_EQ(RowWise(p), (std::vector<double>{1, 3, 2, 4}));
}

TEST(MklSubArray, IndexViews)
{
    CMklArray a = Matrix(1, 4, {10, 20, 30, 40});
    CMklArray idx = IntMatrix(1, 3, {4, 1, 4});
    // The cast to the base type selects the index view. The result takes the shape of the index
    // array, and an index may occur twice: 4, 1, 4 reads 40, 10, 40.
    CMklArray picked = a(static_cast<const CMklArrayBase&>(idx));
    EXPECT_EQ(picked.Size(1), 1);
    EXPECT_EQ(picked.Size(2), 3);
    EXPECT_EQ(RowWise(picked), (std::vector<double>{40, 10, 40}));

    CMklArray idx2 = IntMatrix(2, 2, {1, 3, 2, 4});
    CMklArray square = a(static_cast<const CMklArrayBase&>(idx2));
    EXPECT_EQ(RowWise(square), (std::vector<double>{10, 30, 20, 40}));

    CMklArray b = a;
    // The repeated index 4 is written twice with the same value. b was copied from a, which must
    // keep its elements.
    b(static_cast<const CMklArrayBase&>(idx)) = 0.0;
    EXPECT_EQ(RowWise(b), (std::vector<double>{0, 20, 30, 0}));
    EXPECT_EQ(RowWise(a), (std::vector<double>{10, 20, 30, 40}));

    CMklArray c = a;
    CMklArray two = IntMatrix(1, 2, {2, 3});
    c(static_cast<const CMklArrayBase&>(two)) = Matrix(1, 2, {-2, -3});
    EXPECT_EQ(RowWise(c), (std::vector<double>{10, -2, -3, 40}));

    CMklArray bad = IntMatrix(1, 2, {1, 0});
    ExpectMklError([&] { CMklArray r = a(static_cast<const CMklArrayBase&>(bad)); }, MklIndexError,
                   6);
    // Index 2 is valid and 5 is not. The check after both attempts expects d unchanged, so all
    // indices have to be tested before the first write.
    CMklArray beyond = IntMatrix(1, 2, {2, 5});
    CMklArray d = a;
    ExpectMklError([&] { d(static_cast<const CMklArrayBase&>(beyond)) = 1.0; }, MklIndexError, 6);
    ExpectMklError(
        [&] {
            d(static_cast<const CMklArrayBase&>(beyond)) = Matrix(1, 2, {1, 1});
        },
        MklIndexError, 6);
    EXPECT_EQ(RowWise(d), (std::vector<double>{10, 20, 30, 40}));
    EXPECT_EQ(RowWise(a), (std::vector<double>{10, 20, 30, 40}));

    CMklArray notInt = Matrix(1, 1, {1});
    ExpectMklError([&] { a(static_cast<const CMklArrayBase&>(notInt)); }, MklTypeError, 16);
    CMklArray ints = IntMatrix(1, 2, {1, 2});
    try {
        ints(static_cast<const CMklArrayBase&>(idx));
        // Reached when no exception was thrown; without it the test would pass silently.
        ADD_FAILURE() << "an index view of an integer array must be refused";
    } catch (const CMklException& e) {
        EXPECT_EQ(e.GetKind(), MklIndirectIndex);
        EXPECT_STREQ(e.Description(), "Indirect index only supported for double return type");
    }
    try {
        // A range view widens a real array for a complex value, as tested above, but an index view
        // refuses it.
        a(static_cast<const CMklArrayBase&>(idx)) = complexd{1, 1};
        ADD_FAILURE() << "a complex value through an index view must be refused";
    } catch (const CMklException& e) {
        EXPECT_EQ(e.GetKind(), MklIndirectIndex);
    }
    EXPECT_EQ(RowWise(a), (std::vector<double>{10, 20, 30, 40}));

    // Index views cannot grow their parent.
    CMklArray g = Matrix(1, 2, {1, 2});
    CMklArray far = IntMatrix(1, 1, {3});
    ExpectMklError([&] { g(static_cast<const CMklArrayBase&>(far)) = 5.0; }, MklIndexError, 6);
    EXPECT_EQ(g.Size(2), 2);
}

TEST(MklSubArray, ViewQueries)
{
    CMklArray a(4, 5, nullptr, nullptr);
    // Offsets are the lower bounds less one, and the column step is the parent's four rows. The
    // view's first element therefore sits at 1 + 1 * 4 = 5, counted from zero.
    CMklSubArray v = a(Span(2, 3), Span(2, 4));
    EXPECT_EQ(v.Size(1), 2);
    EXPECT_EQ(v.Size(2), 3);
    EXPECT_EQ(v.GetOffset(1), 1);
    EXPECT_EQ(v.GetOffset(2), 1);
    EXPECT_EQ(v.GetInc(1), 1);
    EXPECT_EQ(v.GetInc(2), 4);
    EXPECT_EQ(v._LowerBound(2), 2);
    EXPECT_EQ(v._UpperBound(2), 4);
    // The view refers to a itself and not to a copy, so a has to stay alive while v is used.
    EXPECT_EQ(v._GetArray(), &a);
    EXPECT_TRUE(v.IsKindOf(&CMklSubArray::classCMklSubArray));
    EXPECT_STREQ(v.GetRuntimeClass()->m_lpszClassName, "CMklSubArray");
    CMklSubArray t = v.Transpose();
    EXPECT_EQ(t.Size(1), 3);
    EXPECT_EQ(t.Size(2), 2);
}
