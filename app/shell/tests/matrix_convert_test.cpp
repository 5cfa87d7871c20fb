/*
 * Checks the conversions between OLE safe arrays, numrt arrays, CMklArray and plain vectors:
 * shape, place of each element, data type, and what happens to the destination on empty or
 * unsupported input. The converters work under the numeric lock, which records an owning thread
 * and a depth. Several tests therefore end by checking that the owner is 0 again, also after an
 * exception.
 */
#include "shell/MatrixConvert.h"
#include "shell/NumericLock.h"

#include "mfc/Exception.h"
#include "numrt/Ops.h"
#include "win/Thread.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using numrt::Array;

// A safe array d1 x d2 (d2 0: one dimension) of the type, element k = k + 1.
void MakeSafe(COleSafeArray& sa, VARTYPE vt, int d1, int d2)
{
    // For one dimension, Create is told to use only the first bound, so the zero-sized second one
    // has no effect.
    SAFEARRAYBOUND bounds[2] = {{static_cast<ULONG>(d1), 0}, {static_cast<ULONG>(d2), 0}};
    sa.Create(vt, d2 == 0 ? 1 : 2, bounds);
    void* data = nullptr;
    sa.AccessData(&data);
    const int n = d2 == 0 ? d1 : d1 * d2;
    for (int k = 0; k < n; ++k) {
        if (vt == VT_R8)
            static_cast<double*>(data)[k] = k + 1;
        else
            static_cast<float*>(data)[k] = static_cast<float>(k + 1);
    }
    // Pairs with AccessData, which keeps the array locked; a locked safe array cannot be resized
    // or destroyed.
    sa.UnaccessData();
}

// Value of source element (i, j) (0-based) of a d1 x d2 safe array made by MakeSafe.
double SourceAt(int d1, int i, int j)
{
    // Safe arrays store the first dimension contiguously. With d1 = 3, element (2, 1) is number 2
    // + 1 * 3 = 5 from 0 and so holds 6.
    return i + j * d1 + 1;
}

// A source shape and the result expected from it. When transposed is set, rows and cols are d2 and
// d1 swapped.
struct ShapeCase
{
    int d1, d2; // d2 0: one dimension
    int rows, cols;
    bool transposed;
};

class SafeArrayShapes : public testing::TestWithParam<std::tuple<ShapeCase, VARTYPE>>
{
};

TEST_P(SafeArrayShapes, EveryShapeArrivesWithItsElementsInPlace)
{
    const auto [c, vt] = GetParam();
    COleSafeArray sa;
    MakeSafe(sa, vt, c.d1, c.d2);
    Array m;
    SafeArrayToMatlab(sa, m);
    CMklArray k;
    SafeArrayToMkl(sa, k);
    ASSERT_EQ(m.rows(), c.rows);
    ASSERT_EQ(m.cols(), c.cols);
    ASSERT_EQ(k.Size(1), c.rows);
    ASSERT_EQ(k.Size(2), c.cols);
    const int d1 = c.d1;
    for (int r = 0; r < c.rows; ++r)
        for (int col = 0; col < c.cols; ++col) {
            // Row r, column col of the result is source (col, r) when transposed.
            const double expected = c.transposed ? SourceAt(d1, col, r) : SourceAt(d1, r, col);
            // Both array classes count rows and columns from 1, the loops from 0.
            ASSERT_EQ(m.value(r + 1, col + 1), expected) << r << "," << col;
            ASSERT_EQ(k.GetAt(r + 1, col + 1).re, expected) << r << "," << col;
        }
    EXPECT_EQ(GetNumericLockOwner(), 0u);
}

// In this table, arrays with more columns than rows are turned once they exceed 100 columns: 3 x
// 100 stays as it is, 3 x 101 becomes 101 x 3. A one-dimensional array arrives as a column. Each
// of the seven shapes runs with doubles and with floats.
INSTANTIATE_TEST_SUITE_P(Table, SafeArrayShapes,
                         testing::Combine(testing::Values(ShapeCase{5, 0, 5, 1, false},
                                                          ShapeCase{1, 5, 1, 5, false},
                                                          ShapeCase{1, 200, 200, 1, true},
                                                          ShapeCase{3, 100, 3, 100, false},
                                                          ShapeCase{3, 101, 101, 3, true},
                                                          ShapeCase{100, 3, 100, 3, false},
                                                          ShapeCase{2, 150, 150, 2, true}),
                                          testing::Values(VARTYPE(VT_R8), VARTYPE(VT_R4))));

TEST(MatrixConvert, NumericArraysToSafeArraysAndBack)
{
    const Array column = numrt::column({1, 2, 3, 4, 5});
    COleSafeArray sa;
    MatlabToSafeArray(column, sa);
    EXPECT_EQ(sa.GetDim(), 1u);
    EXPECT_EQ(GetSafeArrayDimSize(sa, 1), 5);
    // A row needs two dimensions, 1 x 5, because a one-dimensional array is read back as a column
    // and the shape would be lost.
    const Array row = numrt::row({1, 2, 3, 4, 5});
    MatlabToSafeArray(row, sa);
    EXPECT_EQ(sa.GetDim(), 2u);
    EXPECT_EQ(GetSafeArrayDimSize(sa, 1), 1);
    EXPECT_EQ(GetSafeArrayDimSize(sa, 2), 5);
    Array back;
    SafeArrayToMatlab(sa, back);
    EXPECT_TRUE(numrt::isTrue(back == row));
    EXPECT_EQ(back.rows(), 1);

    // The values fill the matrix column by column, so 1 to 6 in 2 x 3 give the rows 1 3 5 and 2 4
    // 6.
    CMklArray mkl(2, 3, std::vector<double>{1, 2, 3, 4, 5, 6}.data(), nullptr);
    MklToSafeArray(mkl, sa);
    SafeArrayToMatlab(sa, back);
    EXPECT_TRUE(numrt::isTrue(back == numrt::matrix({{1, 3, 5}, {2, 4, 6}})));
    EXPECT_EQ(GetSafeArrayDimSize(COleSafeArray(), 1), 0);
}

TEST(MatrixConvert, UnsupportedSafeArraysThrowAndFreeTheLock)
{
    COleSafeArray ints;
    MakeSafe(ints, VT_R8, 2, 0);
    ints.Clear();
    SAFEARRAYBOUND bound{3, 0};
    ints.Create(VT_I4, 1, &bound);
    COleSafeArray cube;
    SAFEARRAYBOUND bounds[3] = {{2, 0}, {2, 0}, {2, 0}};
    cube.Create(VT_R8, 3, bounds);
    // A VARIANT that claims doubles over an array of floats.
    COleSafeArray lying;
    MakeSafe(lying, VT_R4, 4, 0);
    // Changes only the tag of the VARIANT. The array holds four floats in 16 bytes, while four
    // doubles take 32, so reading by the tag alone would run past the end.
    lying.vt = VT_ARRAY | VT_R8;
    for (const VARIANT* v : {static_cast<const VARIANT*>(&ints), static_cast<const VARIANT*>(&cube),
                             static_cast<const VARIANT*>(&lying)}) {
        // Starts with a known value, so that a destination touched before the exception would be
        // noticed.
        Array m = numrt::row({7});
        EXPECT_THROW(SafeArrayToMatlab(*v, m), CNotSupportedException);
        CMklArray k;
        EXPECT_THROW(SafeArrayToMkl(*v, k), CNotSupportedException);
        EXPECT_EQ(GetNumericLockOwner(), 0u);
        EXPECT_EQ(GetNumericLockDepth(), 0);
        EXPECT_EQ(m.value(1), 7) << "destination unchanged";
    }
}

TEST(MatrixConvert, EmptiesAndComplexArrays)
{
    COleSafeArray empty;
    // An empty VARIANT is treated differently by the two converters: the numrt array keeps its old
    // contents, while the CMklArray is emptied and has the type double.
    Array m = numrt::row({9});
    SafeArrayToMatlab(empty, m);
    EXPECT_EQ(m.numel(), 1) << "left as it was";
    CMklArray k(3.0);
    SafeArrayToMkl(empty, k);
    EXPECT_TRUE(k.IsEmpty());
    EXPECT_EQ(k.GetDataType(), MklDouble);

    CMklArray none;
    MklToMatlab(none, m);
    EXPECT_EQ(m.rows(), 0);
    EXPECT_EQ(m.cols(), 0);

    const double re[] = {1, 2, 3, 4}, im[] = {-1, -2, -3, -4};
    CMklArray z(2, 2, re, im);
    MklToMatlab(z, m);
    ASSERT_TRUE(m.isComplex());
    // One flat index serves both sides because the two classes store their elements column by
    // column.
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(m.realData()[i], re[i]);
        EXPECT_EQ(m.imagData()[i], im[i]);
    }
    CMklArray back;
    MatlabToMkl(m, back);
    EXPECT_EQ(back.GetDataType(), MklComplex);
    EXPECT_EQ(back.GetAt(2, 2).im, -4);
    // The destination was complex a moment ago, so this also shows that an empty source resets the
    // type to double.
    MatlabToMkl(Array(), back);
    EXPECT_TRUE(back.IsEmpty());
    EXPECT_EQ(back.GetDataType(), MklDouble);
}

TEST(MatrixConvert, RowsAndVectors)
{
    const double d[] = {1.5, 2.5, 3.5};
    const float f[] = {0.25f, 0.5f};
    EXPECT_TRUE(numrt::isTrue(DoublesToMatlab(d, 3) == numrt::row({1.5, 2.5, 3.5})));
    EXPECT_TRUE(numrt::isTrue(FloatsToMatlab(f, 2) == numrt::row({0.25, 0.5})));
    CDoubleArray da;
    // Rows and columns both count as vectors on the way in, but the way back yields a row, so the
    // column's orientation is not kept.
    MatlabToDoubleArray(numrt::column({4, 5}), da);
    ASSERT_EQ(da.GetSize(), 2);
    EXPECT_EQ(da.GetData()[1], 5);
    EXPECT_TRUE(numrt::isTrue(DoubleArrayToMatlab(da) == numrt::row({4, 5})));
    CFloatArray fa;
    MatlabToFloatArray(numrt::row({1, 2, 3}), fa);
    EXPECT_EQ(fa.GetSize(), 3);
    EXPECT_TRUE(numrt::isTrue(FloatArrayToMatlab(fa) == numrt::row({1, 2, 3})));
    // The array still holds three elements from the call above; a matrix that is no vector empties
    // it instead of leaving them.
    MatlabToFloatArray(numrt::matrix({{1, 2, 3}, {4, 5, 6}}), fa);
    EXPECT_EQ(fa.GetSize(), 0) << "a 2 x 3 matrix is no vector";
    double buffer[2];
    // A vector longer than the buffer throws. One that fits returns the number of elements
    // written.
    EXPECT_THROW(MatlabToDoubles(numrt::row({1, 2, 3}), buffer, 2), CInvalidArgException);
    EXPECT_EQ(MatlabToDoubles(numrt::row({1, 2}), buffer, 2), 2u);
    EXPECT_EQ(GetNumericLockOwner(), 0u);
}

// The lock can be entered again by the thread that holds it. A depth of 1 after two conversions
// shows that each one undid only its own entry, and the holder's Leave then frees the lock.
TEST(MatrixConvert, ConvertersReenterAHeldLock)
{
    CMatlabContext holder;
    holder.Enter();
    Array m;
    COleSafeArray sa;
    MatlabToSafeArray(numrt::row({1, 2}), sa);
    SafeArrayToMatlab(sa, m);
    EXPECT_EQ(GetNumericLockDepth(), 1);
    EXPECT_EQ(GetNumericLockOwner(), GetCurrentThreadId());
    holder.Leave();
    EXPECT_EQ(GetNumericLockOwner(), 0u);
}

} // namespace
