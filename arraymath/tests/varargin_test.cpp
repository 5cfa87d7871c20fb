/*
 * Checks that one argument wrapper can stand for scalars, spans, arrays and views of arrays, and
 * at what moment it reads them. An array passed directly is only referred to, so a later
 * assignment to it shows through. A view by an index array keeps the elements it gathered, while a
 * view by a span reads the parent when CopyTo runs. The tests tell the two apart by changing the
 * parent between making the argument and copying it out.
 */
#include "arraymath/MklVarargin.h"

#include "ArbixTestSupport.h"

#include <gtest/gtest.h>

TEST(MklVarargin, StandsForEachKindOfArgument)
{
    CMklVarargin scalar(2.5);
    EXPECT_EQ(scalar.Size(1), 1);
    EXPECT_EQ(scalar.GetDataType(), MklDouble);
    EXPECT_TRUE(scalar.IsScalar());
    EXPECT_EQ(CMklVarargin(complexd{1, 2}).GetDataType(), MklComplex);
    EXPECT_TRUE(CMklVarargin().IsEmpty());

    CMklVarargin range(Span(1, 4));
    EXPECT_EQ(range.Size(2), 4);
    CMklArray copied;
    range.CopyTo(copied);
    EXPECT_EQ(RowWise(copied), (std::vector<double>{1, 2, 3, 4}));

    CMklArray a = Matrix(1, 3, {1, 2, 3});
    CMklVarargin byArray(a);
    a = Matrix(2, 2, {1, 2, 3, 4});
    EXPECT_EQ(byArray.Size(1), 2); // the argument is the array itself
    EXPECT_EQ(static_cast<const CMklArrayBase*>(byArray), &a);

    EXPECT_TRUE(CMklVarargin::DIN.IsDIN());
    EXPECT_EQ(static_cast<const CMklArrayBase*>(CMklVarargin::DIN), &CMklArrayBase::DIN);
    EXPECT_FALSE(scalar.IsDIN());
    // Wrapping the base array DIN does not make an argument that IsDIN accepts, although
    // CMklVarargin::DIN converts to that very array.
    EXPECT_FALSE(CMklVarargin(CMklArrayBase::DIN).IsDIN());
    EXPECT_STREQ(scalar.GetRuntimeClass()->m_lpszClassName, "CMklVarargin");
}

TEST(MklVarargin, ViewsAreReadAsMadeOrLive)
{
    CMklArray a = Matrix(1, 4, {10, 20, 30, 40});
    CMklArray idx = IntMatrix(1, 2, {4, 1});
    {
        CMklVarargin gathered(a(static_cast<const CMklArrayBase&>(idx)));
        EXPECT_FALSE(gathered.IsEmpty());
        CMklArray out;
        gathered.CopyTo(out);
        EXPECT_EQ(RowWise(out), (std::vector<double>{40, 10}));
        // The gathered elements are its own: a later change of the parent is not seen.
        double* p = nullptr;
        a.AccessData(&p);
        p[3] = -1;
        a.UnaccessData();
        CMklArray again;
        gathered.CopyTo(again);
        EXPECT_EQ(RowWise(again), (std::vector<double>{40, 10}));
    }
    {
        CMklVarargin ranged(a(1, Span(2, 3)));
        double* p = nullptr;
        a.AccessData(&p);
        p[1] = 99;
        a.UnaccessData();
        CMklArray out;
        ranged.CopyTo(out);
        EXPECT_EQ(RowWise(out), (std::vector<double>{99, 30}));
    }
    // The span ends at 5 in a row of four; the error comes while the argument is being made,
    // before any CopyTo.
    ExpectMklError([&] { CMklVarargin v(a(1, Span(3, 5))); }, MklIndexError, 6);
}
