/*
 * Checks the sample cubes in their float, double and safe array forms, and the vector that reads
 * one column or the range of a cube. A cube counts references and data accesses separately: its
 * storage is mapped at the first access and unmapped at the last. A vector holds one of each while
 * attached, so many tests check these counts after building, copying or destroying vectors. The
 * range tests follow the step as it is first set and as AccessData works it out again.
 */
#include "tesk/DataCube.h"
#include "tesk/DataVector.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <vector>

namespace {

// A float cube of the given shape holding the given samples.
TInstancePtr<CFloatDataCube> FloatCube(int rows, int columns, int faces,
                                       const std::vector<float>& samples = {})
{
    // Samples lie row by row, then column by column, then face by face. When samples are given,
    // their number sets the array size whatever the shape says, so callers must pass rows *
    // columns * faces of them.
    TInstancePtr<CFloatDataCube> cube = new CFloatDataCube;
    cube->m_nSize[0] = rows;
    cube->m_nSize[1] = columns;
    cube->m_nSize[2] = faces;
    cube->m_array.SetSize(samples.empty() ? rows * columns * faces
                                          : static_cast<int>(samples.size()));
    for (std::size_t i = 0; i < samples.size(); ++i)
        cube->m_array[static_cast<int>(i)] = samples[i];
    return cube;
}

// Counts the storage mapping calls.
class CountingCube : public CFloatDataCube
{
public:
    // The hooks run at the first access and the last release of it, so nested accesses leave both
    // counters as they are.
    int mapped = 0;
    int unmapped = 0;

protected:
    void OnAccessData() override { ++mapped; }
    void OnUnaccessData() override { ++unmapped; }
};

struct Range
{
    float first, last, step;
};

Range RangeOf(const CDataCube& cube, int face)
{
    // The -1 values mark what GetRange did not write. A missing range is reported as a failure,
    // but the test goes on.
    Range r{-1, -1, -1};
    EXPECT_TRUE(cube.GetRange(face, r.first, r.last, r.step));
    return r;
}

TEST(DataCube, NewCubesAreEmptyWithoutARange)
{
    CFloatDataCube f;
    CDoubleDataCube d;
    COleSafeArrayCube s;
    // On failure GetRange sets first and last to 0 and leaves step as the caller had it, for each
    // of the three storage forms.
    for (CDataCube* cube : std::vector<CDataCube*>{&f, &d, &s}) {
        EXPECT_TRUE(cube->IsEmpty());
        EXPECT_FALSE(cube->IsRangeSet());
        float first = 5, last = 5, step = 5;
        EXPECT_FALSE(cube->GetRange(0, first, last, step));
        EXPECT_EQ(first, 0);
        EXPECT_EQ(last, 0);
        EXPECT_EQ(step, 5);
    }
}

TEST(DataCube, RangeStepsOfAHundredRowsAndThreeFaces)
{
    auto cube = FloatCube(100, 1, 3);
    // Setting one face gives the other two a default range from 1 to the row count in steps of 1.
    // The step of face 1 is (1000 - 0) / 100 = 10.
    cube->SetRange(1, 0.0f, 1000.0f);
    EXPECT_TRUE(cube->IsRangeSet());
    for (int face : {0, 2}) {
        const Range r = RangeOf(*cube, face);
        EXPECT_EQ(r.first, 1.0f);
        EXPECT_EQ(r.last, 100.0f);
        EXPECT_EQ(r.step, 1.0f);
    }
    const Range one = RangeOf(*cube, 1);
    EXPECT_EQ(one.first, 0.0f);
    EXPECT_EQ(one.last, 1000.0f);
    EXPECT_EQ(one.step, 10.0f);

    // Every access recomputes the steps from first, last and rows.
    cube->AccessData();
    // The default range now gets (100 - 1) / 100 = 0.99, as the step divides by the rows and not
    // by the rows minus one. Face 1 keeps 10, since its span is a full 1000.
    EXPECT_FLOAT_EQ(RangeOf(*cube, 0).step, 0.99f);
    EXPECT_FLOAT_EQ(RangeOf(*cube, 2).step, 0.99f);
    EXPECT_EQ(RangeOf(*cube, 1).step, 10.0f);
    // Half the rows double the step: 1000 / 50 = 20. The new row count takes effect at the next
    // access.
    cube->m_nSize[0] = 50;
    cube->AccessData();
    EXPECT_EQ(RangeOf(*cube, 1).step, 20.0f);
    // Two calls, one for each AccessData above.
    cube->UnaccessData();
    cube->UnaccessData();
}

TEST(DataCube, RangeOfFiveHundredRows)
{
    auto cube = FloatCube(500, 1, 1);
    // 1000 / 500 = 2 both when the range is set and when the access works it out again.
    cube->SetRange(0, 0.0f, 1000.0f);
    EXPECT_EQ(RangeOf(*cube, 0).step, 2.0f);
    cube->AccessData();
    EXPECT_EQ(RangeOf(*cube, 0).step, 2.0f);
    cube->UnaccessData();
}

TEST(DataCube, ShapesAndRanges)
{
    // With more than one column and more than one face the cube is neither vector nor matrix, and
    // SetRange has no effect on it.
    auto cube = FloatCube(4, 2, 2);
    EXPECT_FALSE(cube->IsVector());
    EXPECT_FALSE(cube->IsMatrix());
    cube->SetRange(0, 0, 8);
    EXPECT_FALSE(cube->IsRangeSet());
    float first, last, step;
    EXPECT_FALSE(cube->GetRange(0, first, last, step));

    auto matrix = FloatCube(4, 2, 1);
    EXPECT_TRUE(matrix->IsMatrix());
    EXPECT_FALSE(matrix->IsVector());
    matrix->SetRangeDefault();
    const Range r = RangeOf(*matrix, 0);
    EXPECT_EQ(r.first, 1.0f);
    EXPECT_EQ(r.last, 4.0f);
    matrix->ClearRange();
    EXPECT_FALSE(matrix->IsRangeSet());

    // No rows would mean a division by zero; the step is 0 instead.
    auto empty = FloatCube(0, 1, 1);
    empty->SetRange(0, 0, 10);
    EXPECT_EQ(RangeOf(*empty, 0).step, 0.0f);
}

TEST(DataCube, SamplesAreRowsFastestThenColumnsThenFaces)
{
    auto cube = FloatCube(3, 2, 1, {0, 1, 2, 3, 4, 5});
    // The index is row + rows * (column + columns * face): 2 + 3 * 1 = 5 here and 0 + 3 * 1 = 3
    // below. In the double cube (1, 0, 1) gives 1 + 2 * 1 = 3.
    EXPECT_EQ(cube->GetAt(2, 1, 0), 5);
    EXPECT_EQ(cube->GetAt(0, 1, 0), 3);
    TInstancePtr<CDoubleDataCube> d = new CDoubleDataCube;
    d->m_nSize[0] = 2;
    d->m_nSize[1] = 1;
    d->m_nSize[2] = 2;
    d->m_array.SetSize(4);
    d->m_array[3] = 0.1;
    // GetAt returns a float whatever the storage, so the double 0.1 comes back rounded to 0.1f.
    EXPECT_EQ(d->GetAt(1, 0, 1), 0.1f);
    EXPECT_EQ(d->GetDataFormat(), CDataCube::FORMAT_DOUBLE);
    EXPECT_EQ(cube->GetDataFormat(), CDataCube::FORMAT_FLOAT);
}

TEST(DataCube, AccessCountsNest)
{
    TInstancePtr<CountingCube> cube = new CountingCube;
    // Both calls return the new count. The storage is mapped on the way from 0 to 1 and unmapped
    // on the way back to 0, not in between.
    EXPECT_EQ(cube->AccessData(), 1);
    EXPECT_EQ(cube->AccessData(), 2);
    EXPECT_EQ(cube->mapped, 1);
    EXPECT_EQ(cube->UnaccessData(), 1);
    EXPECT_EQ(cube->unmapped, 0);
    EXPECT_EQ(cube->UnaccessData(), 0);
    EXPECT_EQ(cube->mapped, 1);
    EXPECT_EQ(cube->unmapped, 1);
}

TEST(DataCube, ReferenceMisuseThrows)
{
    // A new cube starts with no references, and a cube on the stack gets none from a smart
    // pointer, so this Release has nothing to give back.
    CFloatDataCube cube;
    try {
        cube.Release();
        FAIL() << "Release at 0 must throw";
    } catch (const CSorvanException& e) {
        EXPECT_EQ(e.GetCode(), CSorvanException::kReferenceCount);
    }
}

TEST(SafeArrayCube, OneDimensionIsAVector)
{
    TInstancePtr<COleSafeArrayCube> cube = new COleSafeArrayCube;
    cube->GetData().CreateOneDim(VT_R4, 5);
    EXPECT_FALSE(cube->IsEmpty());
    // Dimensions that the array lacks count as 1, which makes a one-dimensional array a single
    // column.
    EXPECT_EQ(cube->GetDimSize(CDataCube::DIM_ROWS), 5);
    EXPECT_EQ(cube->GetDimSize(CDataCube::DIM_COLUMNS), 1);
    EXPECT_EQ(cube->GetDimSize(CDataCube::DIM_FACES), 1);
    EXPECT_TRUE(cube->IsVector());
    EXPECT_EQ(cube->GetDataFormat(), CDataCube::FORMAT_FLOAT);
    long index[1] = {3};
    float value = 2.5f;
    cube->GetData().PutElement(index, &value);
    EXPECT_EQ(cube->GetAt(3, 0, 0), 2.5f);
    // The valid rows are 0 to 4; the safe array's own bounds check reports row 5.
    EXPECT_THROW(cube->GetAt(5, 0, 0), COleException);
}

TEST(SafeArrayCube, AccessLocksTheArrayUntilTheLastUnaccess)
{
    TInstancePtr<COleSafeArrayCube> cube = new COleSafeArrayCube;
    cube->GetData().CreateOneDim(VT_R8, 4);
    void* data = nullptr;
    // The data pointer is handed out only during an access, because the array must be locked for
    // as long as the pointer is used.
    EXPECT_FALSE(cube->GetData(&data));
    cube->AccessData();
    cube->AccessData();
    cube->UnaccessData();
    // The nested accesses share a single lock on the array, so the count is 1 and not 2.
    EXPECT_EQ(cube->GetData().GetArray()->cLocks, 1u);
    EXPECT_TRUE(cube->GetData(&data));
    EXPECT_NE(data, nullptr);
    cube->UnaccessData();
    EXPECT_EQ(cube->GetData().GetArray()->cLocks, 0u);
    EXPECT_FALSE(cube->GetData(&data));
    EXPECT_EQ(data, nullptr);
    // A cube released while accessed unlocks before its array is freed.
    cube->AccessData();
}

TEST(SafeArrayCube, OtherElementTypesAreFormatTwo)
{
    COleSafeArrayCube cube;
    cube.GetData().CreateOneDim(VT_I2, 3);
    EXPECT_EQ(cube.GetDataFormat(), CDataCube::FORMAT_OTHER);
    // An element type that is neither float nor double reads as 0 instead of being converted.
    EXPECT_EQ(cube.GetAt(0, 0, 0), 0.0f);
    // Each bound is an element count followed by a lower index. Creating the array again replaces
    // the one-dimensional one.
    SAFEARRAYBOUND bounds[3] = {{4, 0}, {2, 0}, {3, 0}};
    cube.GetData().Create(VT_R4, 3, bounds);
    EXPECT_EQ(cube.GetDimSize(CDataCube::DIM_ROWS), 4);
    EXPECT_EQ(cube.GetDimSize(CDataCube::DIM_COLUMNS), 2);
    EXPECT_EQ(cube.GetDimSize(CDataCube::DIM_FACES), 3);
}

TEST(DataVector, DetachedVector)
{
    CDataVector v;
    EXPECT_EQ(v.GetSize(), 0);
    EXPECT_FALSE(v.IsRangeSet());
    // The bounds of no values are the starting points of a search: a first value would replace
    // both. Next gives 0 without a cube, while GetAt throws.
    EXPECT_EQ(v.GetUpperBound(), -FLT_MAX);
    EXPECT_EQ(v.GetLowerBound(), FLT_MAX);
    EXPECT_EQ(v.GetData(), nullptr);
    EXPECT_EQ(v.Next(), 0.0f);
    try {
        v.GetAt(0);
        FAIL() << "a detached vector has nothing to read";
    } catch (const CSorvanException& e) {
        EXPECT_EQ(e.GetCode(), CSorvanException::kMissingObject);
    }
}

TEST(DataVector, ReadsAColumn)
{
    auto cube = FloatCube(4, 2, 1, {1, 2, 3, 4, 10, 20, 30, 40});
    // Column 1 of four rows starts at sample 4, so the vector sees 10 to 40 and not the first
    // column.
    CDataVector v(cube.get(), 1, 0);
    ASSERT_EQ(v.GetSize(), 4);
    for (float expected : {10.0f, 20.0f, 30.0f, 40.0f})
        EXPECT_EQ(v.Next(), expected);
    EXPECT_EQ(v.GetAt(2), 30.0f);
    EXPECT_EQ(v[2], 30.0f);
    EXPECT_EQ(v.GetUpperBound(), 40.0f);
    EXPECT_EQ(v.GetLowerBound(), 10.0f);
    // The four reads above used up the column; the reset goes back to its first row. GetAt and the
    // bounds take no part in the iteration.
    v.ResetIterator();
    EXPECT_EQ(v.Next(), 10.0f);
    EXPECT_EQ(cube->GetAccessCount(), 1);
}

TEST(DataVector, ReadsARange)
{
    auto cube = FloatCube(4, 2, 1, {1, 2, 3, 4, 10, 20, 30, 40});
    cube->SetRange(0, 0, 8);
    // Column -1 asks for the range in place of samples. The values are first + i * step with a
    // step of 8 / 4 = 2.
    CDataVector v(cube.get(), -1, 0);
    EXPECT_TRUE(v.IsRangeSet());
    for (float expected : {0.0f, 2.0f, 4.0f, 6.0f})
        EXPECT_EQ(v.Next(), expected);
    EXPECT_EQ(v.GetAt(3), 6.0f);
    // The upper bound is the end of the range, 8, although the last value read is 6.
    EXPECT_EQ(v.GetUpperBound(), 8.0f);
    EXPECT_EQ(v.GetLowerBound(), 0.0f);

    // For a range that runs downwards the bounds are still given in order of size.
    cube->SetRange(0, 8, 0);
    CDataVector down(cube.get(), -1, 0);
    EXPECT_EQ(down.GetUpperBound(), 8.0f);
    EXPECT_EQ(down.GetLowerBound(), 0.0f);
}

TEST(DataVector, DoubleSamplesAdvanceEightBytes)
{
    TInstancePtr<CDoubleDataCube> cube = new CDoubleDataCube;
    cube->m_nSize[0] = 3;
    cube->m_nSize[1] = 1;
    cube->m_nSize[2] = 1;
    // The three values have exact float forms, so a plain comparison is enough and a wrong stride
    // between elements would show at the second read.
    for (double v : {0.5, 1e10, -0.25})
        cube->m_array.Add(v);
    CDataVector v(cube.get(), 0, 0);
    EXPECT_EQ(v.Next(), 0.5f);
    EXPECT_EQ(v.Next(), 1e10f);
    EXPECT_EQ(v.Next(), -0.25f);
}

// Which requests attach. Where the two descriptions of the reader differ (a range vector of a
// face other than 0 of a cube without a range), the vector attaches and reads zeros.
TEST(DataVector, AttachAcceptsAFaceAndAColumnOrTheRange)
{
    struct Case
    {
        const char* name;
        int columns, faces;
        bool range;
        int column, face;
        bool attaches;
    };
    const Case cases[] = {
        {"column beyond the columns", 2, 1, false, 2, 0, false},
        {"face beyond the faces", 1, 3, false, 0, 3, false},
        {"negative face", 1, 3, false, 0, -1, false},
        {"column below -1", 2, 1, true, -2, 0, false},
        {"last column", 2, 1, false, 1, 0, true},
        {"range of face 0 without a range", 1, 1, false, -1, 0, true},
        {"range of face 1 of a one-face cube", 1, 1, false, -1, 1, false},
        {"range of face 1 of a three-face cube without a range", 1, 3, false, -1, 1, true},
        {"range of face 2 with a range", 1, 3, true, -1, 2, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The rows stay at 4 in each case, so just the columns, faces and range decide whether the
        // vector attaches.
        auto cube = FloatCube(4, c.columns, c.faces);
        if (c.range)
            cube->SetRange(0, 0, 8);
        CDataVector v(cube.get(), c.column, c.face);
        EXPECT_EQ(v.GetData() != nullptr, c.attaches);
        // A refused request must leave the cube without an access, or its storage would stay
        // mapped for good.
        EXPECT_EQ(cube->GetAccessCount(), c.attaches ? 1 : 0);
        // The vector is attached to a range that was not set: it still has the cube's rows, but
        // Next and GetAt give 0.
        if (c.attaches && c.column == -1 && !c.range) {
            EXPECT_FALSE(v.IsRangeSet());
            for (int i = 0; i < v.GetSize(); ++i) {
                EXPECT_EQ(v.Next(), 0.0f);
                EXPECT_EQ(v.GetAt(i), 0.0f);
            }
            EXPECT_EQ(v.GetUpperBound(), 0.0f);
        }
    }
    CDataVector none(nullptr, 0, 0);
    EXPECT_EQ(none.GetData(), nullptr);
}

TEST(DataVector, CopiesHoldTheirOwnAccess)
{
    TInstancePtr<CountingCube> cube = new CountingCube;
    cube->m_nSize[0] = 2;
    cube->m_nSize[1] = 1;
    cube->m_nSize[2] = 1;
    cube->m_array.SetSize(2);
    cube->m_array[1] = 5.0f;
    {
        CDataVector a(cube.get(), 0, 0);
        // Moves a on to row 1, so that the copy's first read shows whether the position was taken
        // over.
        a.Next();
        CDataVector b(a);
        EXPECT_EQ(cube->GetAccessCount(), 2);
        // One reference from the smart pointer and one from each of the two vectors.
        EXPECT_EQ(cube->GetRefCount(), 3);
        EXPECT_EQ(b.Next(), 5.0f); // the iterator position is copied
        CDataVector c;
        c = b;
        CDataVector& same = c;
        // Assigning a vector to itself must not drop the cube before taking it again.
        c = same;
        b = a; // same cube: the access never drops to 0 in between
        EXPECT_EQ(cube->GetAccessCount(), 3);
        EXPECT_EQ(cube->mapped, 1);
        // Detach hands over the reference but ends the vector's access, so the count falls from 3
        // to 2. A second Detach has nothing left to give and returns null.
        TInstancePtr<CDataCube> held = c.Detach();
        EXPECT_EQ(held.get(), cube.get());
        EXPECT_EQ(cube->GetAccessCount(), 2);
        EXPECT_TRUE(c.Detach().IsNull());
    }
    // The block has destroyed the vectors and the held pointer, so the cube is back to one
    // reference, with a single mapping over all that use.
    EXPECT_EQ(cube->GetAccessCount(), 0);
    EXPECT_EQ(cube->GetRefCount(), 1);
    EXPECT_EQ(cube->mapped, 1);
    EXPECT_EQ(cube->unmapped, 1);
}

TEST(DataVector, SafeArrayCubeIsWalkedThroughItsLockedData)
{
    TInstancePtr<COleSafeArrayCube> cube = new COleSafeArrayCube;
    cube->GetData().CreateOneDim(VT_R8, 3);
    for (long i = 0; i < 3; ++i) {
        double value = static_cast<double>(i) * 1.5;
        cube->GetData().PutElement(&i, &value);
    }
    {
        // Building the vector locks the array, and the lock lasts as long as the vector, since it
        // reads through the data pointer.
        CDataVector v(cube.get(), 0, 0);
        EXPECT_EQ(cube->GetData().GetArray()->cLocks, 1u);
        EXPECT_EQ(v.Next(), 0.0f);
        EXPECT_EQ(v.Next(), 1.5f);
        EXPECT_EQ(v.Next(), 3.0f);
        EXPECT_EQ(v.GetUpperBound(), 3.0f);
    }
    EXPECT_EQ(cube->GetData().GetArray()->cLocks, 0u);
}

} // namespace
