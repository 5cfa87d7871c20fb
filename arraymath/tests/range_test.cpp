/*
 * Pins how ranges turn start, step and end into an element count and a stored end. Integer and
 * floating-point ranges round differently, and the stored end is the last element reached, not the
 * end that was asked for.
 */
#include "ArbixTestSupport.h"

#include <gtest/gtest.h>

TEST(MklRange, IntegerRangesCountAndEnd)
{
    struct Case
    {
        int start, inc, end;
        int count, storedEnd;
    };
    // The count is (|end - start| + 1) / |inc|, rounded down, and the stored end is start + (count
    // - 1) * inc. For 1:3:10 that is 10 / 3 = 3 elements, ending at 7.
    const Case cases[] = {
        {1, 1, 10, 10, 10}, {1, 3, 10, 3, 7},
        {1, 2, 5, 2, 3},                     // (|5 - 1| + 1) / 2 = 2
        {1, 2, 6, 3, 5},    {5, 1, 1, 5, 9}, // the direction comes from inc alone
        {5, -1, 1, 5, 1},   {3, 1, 3, 1, 3},
        {2, 0, 9, 0, 2}, // a zero step selects nothing instead of dividing by zero
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.start << ":" << c.inc << ":" << c.end);
        Span r(c.start, c.inc, c.end, MklIndexRange);
        EXPECT_EQ(r.GetType(), MklIndexRange);
        EXPECT_EQ(r.GetCount(), c.count);
        EXPECT_EQ(r.GetEnd().i, c.storedEnd);
        EXPECT_EQ(r.GetStart().i, c.start);
    }
}

TEST(MklRange, ValueRangesCountAndEnd)
{
    struct Case
    {
        double start, inc, end;
        int count;
        double storedEnd;
    };
    // Here the one is added after the division: 1.0 / 0.3 rounds down to 3, giving 4 elements that
    // end at 0.9.
    const Case cases[] = {
        {0.0, 0.25, 1.0, 5, 1.0},
        {0.0, 0.3, 1.0, 4, 0.9},
        {1.0, -0.5, 0.0, 3, 0.0},
        {0.0, 0.0, 1.0, 0, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.start << ":" << c.inc << ":" << c.end);
        Values r(c.start, c.inc, c.end);
        EXPECT_EQ(r.GetType(), MklValueRange);
        EXPECT_EQ(r.GetCount(), c.count);
        EXPECT_DOUBLE_EQ(r.GetEnd().d, c.storedEnd);
    }
}

TEST(MklRange, SingleIndexAndAllRange)
{
    Index one(3);
    EXPECT_EQ(one.GetCount(), 1);
    EXPECT_EQ(one.GetStart().i, 3);
    EXPECT_EQ(one.GetEnd().i, 3);
    EXPECT_EQ(one.GetType(), MklIndexRange);

    Colon all;
    EXPECT_EQ(all.GetType(), MklAllRange);
    // A Colon has no array to measure yet, so its count and end are -1.
    EXPECT_EQ(all.GetCount(), -1);
    EXPECT_EQ(all.GetStart().i, 1);
    EXPECT_EQ(all.GetEnd().i, -1);

    Span copy = Span(1, 4);
    copy.Copy(one);
    EXPECT_EQ(copy.GetCount(), 1);
    EXPECT_EQ(copy.GetStart().i, 3);
}

TEST(MklRange, CountsBeyondAnIntAreRefused)
{
    // This range would need 4000000001 elements, and the next one about 1e300.
    ExpectMklError([] { Span(-2000000000, 1, 2000000000, MklIndexRange); }, MklIndexError, 3);
    ExpectMklError([] { Values(0.0, 1e-300, 1.0); }, MklIndexError, 3);
}
