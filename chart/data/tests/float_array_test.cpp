/*
 * Checks the growable arrays CFloatArray and CDoubleArray, and CDoubleRange, which works on a
 * stretch of a CDoubleArray in place. The typed suite runs the same growth, insertion and removal
 * checks on both element types. The record tests send an array through Stored and Load, which call
 * the same Serialize on a storing and a loading archive, and then feed Load damaged bytes.
 */
#include "tesk/FloatArray.h"

#include <gtest/gtest.h>

#include <cmath>

#include <vector>

namespace {

template <class Object> std::vector<BYTE> Stored(Object& object)
{
    CMemFile file;
    CArchive archive(&file, CArchive::store);
    object.Serialize(archive);
    // Close flushes what the archive still buffers, so it must come before Detach takes the bytes.
    archive.Close();
    return file.Detach();
}

template <class Object> void Load(Object& object, const std::vector<BYTE>& bytes)
{
    // Exceptions from Serialize pass through to the caller, which the test of damaged records
    // relies on.
    CMemFile file(bytes.data(), static_cast<UINT>(bytes.size()));
    CArchive archive(&file, CArchive::load);
    object.Serialize(archive);
}

// Holds no state: the suite needs a fixture type, and the tests build their own arrays from
// TypeParam.
template <class Array> class NumberArrayTest : public ::testing::Test
{
};
using ArrayTypes = ::testing::Types<CFloatArray, CDoubleArray>;
TYPED_TEST_SUITE(NumberArrayTest, ArrayTypes);

TYPED_TEST(NumberArrayTest, GrowthZeroFillsAndFollowsTheGrowStep)
{
    TypeParam a;
    a.SetSize(5);
    ASSERT_EQ(a.GetSize(), 5);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(a[i], 0);
    for (int i = 0; i < 5; ++i)
        a[i] = static_cast<float>(i + 1);
    a.SetSize(3);
    a.SetSize(5); // the elements taken back into use are zero again
    EXPECT_EQ(a[2], 3);
    EXPECT_EQ(a[3], 0);
    EXPECT_EQ(a[4], 0);

    TypeParam b;
    // The step of 10 is only remembered here: the first allocation is exact. Growing to 5 then
    // gives 4 + 10 = 14.
    b.SetSize(4, 10);
    EXPECT_EQ(b.GetCapacity(), 4);
    b.SetSize(5);
    EXPECT_EQ(b.GetCapacity(), 14);
    b.FreeExtra();
    EXPECT_EQ(b.GetCapacity(), 5);

    TypeParam c;
    c.SetSize(10, 0);
    c.SetSize(11);
    EXPECT_EQ(c.GetCapacity(), 11);
    // The new step counts in the call that sets it: 11 + 8 = 19.
    c.SetSize(12, 8);
    EXPECT_EQ(c.GetCapacity(), 19);
    // Unlike RemoveAt, which keeps the capacity, a size of 0 gives the buffer up.
    c.SetSize(0);
    EXPECT_EQ(c.GetData(), nullptr);
    EXPECT_EQ(c.GetCapacity(), 0);
}

TYPED_TEST(NumberArrayTest, AddReallocatesExactlyWithoutAGrowStep)
{
    TypeParam a;
    EXPECT_EQ(a.Add(1), 0);
    EXPECT_EQ(a.GetSize(), 1);
    EXPECT_EQ(a.GetCapacity(), 1);
    EXPECT_EQ(a.Add(2), 1);
    EXPECT_EQ(a.GetCapacity(), 2);
    // Writing at index 4 of a two-element array extends it to five, with zeros in the gap.
    a.SetAtGrow(4, 7);
    EXPECT_EQ(a.GetSize(), 5);
    EXPECT_EQ(a[3], 0);
    EXPECT_EQ(a[4], 7);
}

TYPED_TEST(NumberArrayTest, InsertAndRemove)
{
    TypeParam a;
    a.SetSize(3);
    // Inserting past the end pads first: elements 3 and 4 become zero, then two copies follow, so
    // the size is 5 + 2 = 7.
    a.InsertAt(5, 2, 2);
    ASSERT_EQ(a.GetSize(), 7);
    EXPECT_EQ(a[3], 0);
    EXPECT_EQ(a[4], 0);
    EXPECT_EQ(a[5], 2);
    EXPECT_EQ(a[6], 2);

    TypeParam b;
    for (int v : {1, 2, 3, 4})
        b.Add(v);
    b.InsertAt(1, 9, 2);
    ASSERT_EQ(b.GetSize(), 6);
    EXPECT_EQ(b[0], 1);
    EXPECT_EQ(b[1], 9);
    EXPECT_EQ(b[2], 9);
    EXPECT_EQ(b[3], 2);
    EXPECT_EQ(b[5], 4);

    TypeParam c;
    for (int v : {1, 2, 3, 4})
        c.Add(v);
    const int capacity = c.GetCapacity();
    c.RemoveAt(1, 2);
    ASSERT_EQ(c.GetSize(), 2);
    EXPECT_EQ(c[0], 1);
    EXPECT_EQ(c[1], 4);
    EXPECT_EQ(c.GetCapacity(), capacity);
    c.RemoveAt(1, 1); // the last element: nothing moves
    EXPECT_EQ(c.GetSize(), 1);
}

TYPED_TEST(NumberArrayTest, InsertingAnArrayCopiesItIn)
{
    TypeParam a;
    for (int v : {1, 2, 3})
        a.Add(v);
    TypeParam source;
    for (int v : {7, 8})
        source.Add(v);
    a.InsertAt(1, &source);
    ASSERT_EQ(a.GetSize(), 5);
    const std::vector<double> expected{1, 7, 8, 2, 3};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(a[i], expected[static_cast<std::size_t>(i)]);
    TypeParam empty;
    a.InsertAt(0, &empty);
    EXPECT_EQ(a.GetSize(), 5);
}

TEST(FloatArray, FillAccumulatesInSinglePrecision)
{
    CFloatArray f;
    f.SetSize(1000);
    f.Fill(0.0f, 0.1f);
    CDoubleArray d;
    d.SetSize(1000);
    d.Fill(0.0, 0.1);
    float fs = 0.0f;
    double ds = 0.0;
    // Expected values come from repeated addition and are compared exactly, so a Fill that
    // computed start + i * step would round differently and fail.
    for (int i = 0; i < 1000; ++i) {
        EXPECT_EQ(f[i], fs);
        EXPECT_EQ(d[i], ds);
        fs += 0.1f;
        ds += 0.1;
    }
    // The single-precision ramp has drifted visibly from i / 10; the double one has not.
    EXPECT_GT(std::abs(f[999] - 99.9f), 1e-4f);
    EXPECT_LT(std::abs(d[999] - 99.9), 1e-10);
}

TEST(FloatArray, CopiesAreIndependent)
{
    CFloatArray a;
    for (float v : {1.0f, 2.0f, 3.0f})
        a.Add(v);
    CFloatArray b(a);
    b[0] = 9.0f;
    EXPECT_EQ(a[0], 1.0f);
    CFloatArray c;
    c = a;
    ASSERT_EQ(c.GetSize(), 3);
    EXPECT_EQ(c[2], 3.0f);
}

TEST(NumberArrayRecord, SizesAndRoundTrip)
{
    CFloatArray f;
    for (float v : {1.5f, -2.0f, 3.25f})
        f.Add(v);
    const std::vector<BYTE> fb = Stored(f);
    // A 4-byte count, low byte first, and three 4-byte floats make 16 bytes. With 8-byte doubles
    // the same layout takes 4 + 24 = 28.
    EXPECT_EQ(fb.size(), 16u);
    EXPECT_EQ(fb[0], 3);
    EXPECT_EQ(fb[1], 0);
    CFloatArray f2;
    Load(f2, fb);
    ASSERT_EQ(f2.GetSize(), 3);
    EXPECT_EQ(f2[2], 3.25f);

    CDoubleArray d;
    for (double v : {1.5, -2.0, 1e300})
        d.Add(v);
    const std::vector<BYTE> db = Stored(d);
    EXPECT_EQ(db.size(), 28u);
    CDoubleArray d2;
    Load(d2, db);
    ASSERT_EQ(d2.GetSize(), 3);
    EXPECT_EQ(d2[2], 1e300);
}

TEST(NumberArrayRecord, DamagedRecordsAreRefusedAndLeaveTheArray)
{
    struct Case
    {
        const char* name;
        std::vector<BYTE> bytes;
    };
    // The counts are -1, 2147483647 with four bytes behind it, and 2 with data for one float; the
    // last record ends inside the count itself.
    const std::vector<Case> cases{
        {"negative count", {0xFF, 0xFF, 0xFF, 0xFF}},
        {"count beyond the data", {0xFF, 0xFF, 0xFF, 0x7F, 0, 0, 0x80, 0x3F}},
        {"one element short", {2, 0, 0, 0, 0, 0, 0x80, 0x3F}},
        {"count cut short", {2, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CFloatArray a;
        a.Add(4.0f);
        EXPECT_THROW(Load(a, c.bytes), CArchiveException);
        ASSERT_EQ(a.GetSize(), 1);
        EXPECT_EQ(a[0], 4.0f);
    }
}

TEST(DoubleRange, ArithmeticOverAStretch)
{
    CDoubleArray a;
    for (double v : {1, 2, 3, 4, 5})
        a.Add(v);
    // Start 1 and count 3 cover elements 1 to 3. Doubling writes through to the array, giving 1,
    // 4, 6, 8, 5.
    CDoubleRange r(1, 3, a);
    r *= 2.0;
    EXPECT_EQ(a[0], 1);
    EXPECT_EQ(a[1], 4);
    EXPECT_EQ(a[3], 8);
    EXPECT_EQ(a[4], 5);
    r.AddValue(1.0);
    EXPECT_EQ(a[1], 5);
    CDoubleArray b;
    for (double v : {2, 3, 4})
        b.Add(v);
    // The divisor is indexed from the range's start, so a[1] is divided by b[0]: 5 / 2 = 2.5.
    r /= b;
    EXPECT_EQ(a[1], 2.5);
    EXPECT_EQ(a[3], 9.0 / 4.0);
    r.Zero();
    EXPECT_EQ(a[2], 0);
    EXPECT_EQ(a[4], 5);
    CDoubleRange whole(a);
    EXPECT_EQ(whole.GetSize(), 5);
    // Start 3 and count 2 select elements 3 and 4, the zeroed one and the untouched 5.
    CDoubleRange part = whole(3, 2);
    part.exp();
    EXPECT_DOUBLE_EQ(a[4], std::exp(5.0));
}

TEST(DoubleRange, AssignmentResizesTheArray)
{
    CDoubleArray a;
    for (double v : {1, 2, 3, 4, 5})
        a.Add(v);
    CDoubleArray source;
    for (double v : {7, 8})
        source.Add(v);
    CDoubleRange r(1, 2, a);
    r = source;
    ASSERT_EQ(a.GetSize(), 3); // truncated to start + the source's count
    EXPECT_EQ(a[1], 7);
    EXPECT_EQ(a[2], 8);

    // A range from the same array copies the values as they were.
    CDoubleArray c;
    for (double v : {1, 2, 3, 4})
        c.Add(v);
    CDoubleRange from(0, 2, c);
    CDoubleRange to(2, 2, c);
    // The array becomes 1, 2, 1, 2; its size stays 4 because start 2 plus two values ends there.
    to = from;
    ASSERT_EQ(c.GetSize(), 4);
    EXPECT_EQ(c[2], 1);
    EXPECT_EQ(c[3], 2);

    // A shorter source copies only what it has.
    CDoubleArray d;
    for (double v : {1, 2, 3})
        d.Add(v);
    CDoubleRange tail(1, 2, d);
    CDoubleArray one;
    one.Add(9);
    // The size becomes 1 + 1 = 2, so the old last element goes although the range covered it.
    tail = one;
    ASSERT_EQ(d.GetSize(), 2);
    EXPECT_EQ(d[1], 9);
}

} // namespace
