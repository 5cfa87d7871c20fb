/*
 * Checks how CMklArray stores, shares and converts its elements, using small matrices whose
 * results can be worked out by hand. Elements lie column by column in a block that copies and lazy
 * transposes share, and writing, resizing or changing type must leave the other owners untouched.
 * Values enter through Matrix row by row and come back through RowWise as the array shows them,
 * while AccessData and UnaccessData bracket direct use of the block. The later tests drive
 * _DoCallback and RawAssign, which take a flag that permits the destination to change size.
 */
#include "arraymath/MklArray.h"
#include "arraymath/MklKernels.h"

#include "ArbixTestSupport.h"
#include "common/SorvanException.h"

#include <gtest/gtest.h>

#include <vector>

TEST(MklArrayBase, ShapeQueries)
{
    struct Case
    {
        int rows, cols;
        bool row, col, vector, matrix, scalar;
        int length;
    };
    // The categories overlap at the small end: 1 by 1 counts as row, column, vector and scalar but
    // not as matrix, while 0 by 0 counts as matrix and nothing else.
    const Case cases[] = {
        {0, 0, false, false, false, true, false, 0},  {1, 5, true, false, true, false, false, 5},
        {5, 1, false, true, true, false, false, 5},   {1, 1, true, true, true, false, true, 1},
        {3, 4, false, false, false, true, false, 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rows << " by " << c.cols);
        CMklArray a(c.rows, c.cols, nullptr, nullptr);
        // A zero in either dimension must make the reported row count zero as well.
        EXPECT_EQ(a.Size(1), c.rows == 0 || c.cols == 0 ? 0 : c.rows);
        EXPECT_EQ(bool(a.IsRowVector()), c.row);
        EXPECT_EQ(bool(a.IsColVector()), c.col);
        EXPECT_EQ(bool(a.IsVector()), c.vector);
        EXPECT_EQ(bool(a.IsMatrix()), c.matrix);
        EXPECT_EQ(bool(a.IsScalar()), c.scalar);
        EXPECT_EQ(a.Length(), c.length);
        EXPECT_EQ(bool(a.IsEmpty()), c.length == 0);
        EXPECT_TRUE(a.IsReal());
        EXPECT_EQ(a.GetDataType(), MklDouble);
    }
    EXPECT_TRUE(CMklArrayBase::DIN.IsDIN());
    EXPECT_TRUE(CMklArrayBase::DIN.IsEmpty());
    EXPECT_FALSE(CMklArray().IsDIN());
    EXPECT_TRUE(CMklArray(1.0).IsKindOf(&CMklArrayBase::classCMklArrayBase));
    EXPECT_FALSE(CMklArray(1.0).IsKindOf(&CMklSubArray::classCMklSubArray));
    EXPECT_STREQ(CMklArray().GetRuntimeClass()->m_lpszClassName, "CMklArray");
    EXPECT_STREQ(CMklArray::_GetBaseClass()->m_lpszClassName, "CMklArrayBase");
}

TEST(MklArrayBase, GetRawIndexWithAndWithoutTransposition)
{
    // A null pointer for both parts gives a real array of zeros, which is enough here because only
    // positions are tested.
    CMklArray a(4, 5, nullptr, nullptr);
    struct Case
    {
        int row, col, index;
    };
    // Raw indexes are zero-based and run down the columns: in 4 rows, element (2, 3) is (3 - 1) *
    // 4 + (2 - 1) = 9.
    for (const Case& c : {Case{1, 1, 0}, Case{2, 3, 9}, Case{4, 5, 19}, Case{1, 2, 4}}) {
        SCOPED_TRACE(testing::Message() << c.row << "," << c.col);
        EXPECT_EQ(a.GetRawIndex(c.row, c.col), c.index);
    }
    // Transposing in place swaps the sizes but not the storage, so (3, 2) must now find the
    // element that was (2, 3), still at raw index 9.
    a.TransposeInPlace();
    EXPECT_EQ(a.Size(1), 5);
    EXPECT_EQ(a.Size(2), 4);
    for (const Case& c : {Case{1, 1, 0}, Case{3, 2, 9}, Case{5, 4, 19}, Case{2, 1, 4}}) {
        SCOPED_TRACE(testing::Message() << "transposed " << c.row << "," << c.col);
        EXPECT_EQ(a.GetRawIndex(c.row, c.col), c.index);
    }
}

TEST(MklArray, ConstructionFromValues)
{
    const double re[] = {1, 2, 3, 4};
    const double im[] = {-1, -2, -3, -4};
    // The constructor reads raw values column by column, so 1, 2, 3, 4 shows as rows (1 3) and (2
    // 4). Matrix in the support header reorders its row-wise list for this reason.
    CMklArray a(2, 2, re, nullptr);
    EXPECT_EQ(RowWise(a), (std::vector<double>{1, 3, 2, 4}));
    CMklArray z(2, 2, re, im);
    EXPECT_EQ(z.GetDataType(), MklComplex);
    EXPECT_FALSE(z.IsReal());
    EXPECT_EQ(ImagRowWise(z), (std::vector<double>{-1, -3, -2, -4}));
    // Imaginary values alone still give a complex array, with the missing real parts read as zero.
    CMklArray onlyImag(1, 2, nullptr, im);
    EXPECT_EQ(RowWise(onlyImag), (std::vector<double>{0, 0}));
    EXPECT_EQ(ImagRowWise(onlyImag), (std::vector<double>{-1, -2}));
    EXPECT_EQ(RowWise(CMklArray(2, 1, nullptr, nullptr)), (std::vector<double>{0, 0}));
    EXPECT_EQ(CMklArray(2.5).GetAt(1).re, 2.5);
    const MklElement e = CMklArray(complexd{1, 2}).GetAt(1, 1);
    EXPECT_EQ(e.re, 1);
    EXPECT_EQ(e.im, 2);

    EXPECT_EQ(RowWise(CMklArray(Span(1, 4))), (std::vector<double>{1, 2, 3, 4}));
    EXPECT_EQ(RowWise(CMklArray(Values(0.0, 0.5, 1.0))), (std::vector<double>{0, 0.5, 1}));
    // The end need not be hit: from 5 in steps of -2 the next value after 1 would be -1, past the
    // end of 0, so three elements remain.
    EXPECT_EQ(RowWise(CMklArray(Span(5, -2, 0, MklIndexRange))), (std::vector<double>{5, 3, 1}));
    // The last element is the range's stored end, not an accumulated sum.
    CMklArray tenths(Values(0.0, 0.1, 1.0));
    EXPECT_EQ(tenths.Size(2), 11);
    // Adding 0.1 ten times in double gives 0.9999999999999999, so the exact comparison tells the
    // stored end from a running sum.
    EXPECT_EQ(tenths.GetAt(11).re, 1.0);
    // A bare colon has no bounds of its own to build elements from, so it is refused.
    ExpectMklError([] { CMklArray a = CMklArray(Colon()); }, MklTypeError, 0);
}

TEST(MklArray, GetAtLinearAndTwoDimensional)
{
    // Shown as rows (10 30) and (20 40), so a single one-based index runs down the columns: 1 to 4
    // give 10, 20, 30, 40.
    CMklArray a = Matrix(2, 2, {10, 30, 20, 40});
    EXPECT_EQ(a.GetAt(1).re, 10);
    EXPECT_EQ(a.GetAt(2).re, 20);
    EXPECT_EQ(a.GetAt(4).re, 40);
    // The cast selects the const operator(), which reads the element; the call on a non-const
    // array is used for writing in the sharing test below.
    EXPECT_EQ(static_cast<const CMklArray&>(a)(3).re, 30);
    EXPECT_EQ(a.GetAt(2, 1).re, 20);
    // Valid linear indexes here are 1 to 4, so the loop tries both neighbours of that range and a
    // negative one.
    for (int bad : {0, 5, -1})
        ExpectMklError([&] { a.GetAt(bad); }, MklIndexError, 6);
    ExpectMklError([&] { a.GetAt(3, 1); }, MklIndexError, 6);
    ExpectMklError([&] { a.GetAt(1, 0); }, MklIndexError, 6);
    ExpectMklError([] { CMklArray().GetAt(1); }, MklIndexError, 6);

    // Linear indexing follows the shape shown, not the block: the first column is now (10 30), so
    // index 2 moves from 20 to 30.
    a.TransposeInPlace();
    EXPECT_EQ(a.GetAt(2, 1).re, 30);
    EXPECT_EQ(a.GetAt(2).re, 30);

    CMklArray i = IntMatrix(1, 2, {7, -8});
    EXPECT_EQ(i.GetAt(2).re, -8);
    EXPECT_EQ(i.GetAt(2).im, 0);
}

TEST(MklArray, CopiesShareUntilWritten)
{
    CMklArray a = Matrix(1, 3, {1, 2, 3});
    CMklArray b = a;
    EXPECT_EQ(a.GetRawData(), b.GetRawData());
    EXPECT_EQ(a.GetRawData()->GetOwners(), 2);
    // Writing through an indexed element must split the block first. Afterwards each array is the
    // sole owner of its own block, which the two owner counts confirm.
    b(1) = 7.0;
    EXPECT_EQ(RowWise(a), (std::vector<double>{1, 2, 3}));
    EXPECT_EQ(RowWise(b), (std::vector<double>{7, 2, 3}));
    EXPECT_NE(a.GetRawData(), b.GetRawData());
    EXPECT_EQ(a.GetRawData()->GetOwners(), 1);
    EXPECT_EQ(b.GetRawData()->GetOwners(), 1);

    // Write access makes the block private too.
    CMklArray c = a;
    double* p = nullptr;
    // AccessData hands out a raw pointer whose writes can't be seen by the array, so the split has
    // to happen here, before the pointer is used.
    c.AccessData(&p);
    p[0] = -1;
    c.UnaccessData();
    EXPECT_EQ(a.GetAt(1).re, 1);
    EXPECT_EQ(c.GetAt(1).re, -1);

    // Assignment shares as well.
    CMklArray d;
    d = a;
    EXPECT_EQ(d.GetRawData(), a.GetRawData());
    // Assigning a number fills the existing 1 by 3 shape; it neither shrinks d to a scalar nor
    // writes into the block shared with a.
    d = 5.0;
    EXPECT_EQ(RowWise(d), (std::vector<double>{5, 5, 5}));
    EXPECT_EQ(RowWise(a), (std::vector<double>{1, 2, 3}));
}

TEST(MklArray, LazyTransposeSharesTheBlockUntilWritten)
{
    CMklArray a = Matrix(2, 3, {1, 2, 3, 4, 5, 6});
    CMklArray t = a.Transpose();
    EXPECT_EQ(t.Size(1), 3);
    EXPECT_EQ(t.Size(2), 2);
    EXPECT_TRUE(t.IsTransposed());
    EXPECT_FALSE(a.IsTransposed());
    EXPECT_EQ(t.GetRawData(), a.GetRawData());
    EXPECT_EQ(RowWise(t), (std::vector<double>{1, 4, 2, 5, 3, 6}));
    // The increments are distances in the shared block. Going down one row of t means going along
    // a row of a, which skips a's 2 stored rows; going across t is a step of 1.
    EXPECT_EQ(t.GetInc(1), 2);
    EXPECT_EQ(t.GetInc(2), 1);

    double* p = nullptr;
    // Raw access can't express a lazy transposition, so it must be carried out now, in a new block
    // because a still uses the old one.
    t.AccessData(&p);
    EXPECT_FALSE(t.IsTransposed());
    EXPECT_NE(t.GetRawData(), a.GetRawData());
    // The private copy is laid out as t shows it: column-major 3 by 2.
    EXPECT_EQ(std::vector<double>(p, p + 6), (std::vector<double>{1, 2, 3, 4, 5, 6}));
    // Offset 1 is row 2, column 1 of the 3 by 2 layout. In the old layout it would have been the
    // element 4.
    p[1] = 20;
    t.UnaccessData();
    EXPECT_EQ(RowWise(t), (std::vector<double>{1, 4, 20, 5, 3, 6}));
    EXPECT_EQ(RowWise(a), (std::vector<double>{1, 2, 3, 4, 5, 6}));

    // A transposed array with its block alone still carries the transposition out.
    CMklArray alone = Matrix(1, 2, {1, 2});
    alone.TransposeInPlace();
    alone.AccessData(&p);
    alone.UnaccessData();
    EXPECT_FALSE(alone.IsTransposed());
    EXPECT_EQ(alone.Size(1), 2);
    EXPECT_EQ(RowWise(alone), (std::vector<double>{1, 2}));
}

TEST(MklArray, ScalarAssignmentKeepsTheShape)
{
    CMklArray a(3, 4, nullptr, nullptr);
    a = 5.0;
    EXPECT_EQ(a.Size(1), 3);
    EXPECT_EQ(a.Size(2), 4);
    EXPECT_EQ(RowWise(a), std::vector<double>(12, 5.0));
    CMklArray e;
    // An empty array has no shape to keep, so it becomes a single element.
    e = 5.0;
    EXPECT_EQ(RowWise(e), std::vector<double>{5.0});

    CMklArray i = IntMatrix(1, 2, {1, 2});
    // An integer block can't hold 1.5, so the array turns into double and the value isn't
    // truncated. A complex value widens a double array below in the same way.
    i = 1.5;
    EXPECT_EQ(i.GetDataType(), MklDouble);
    EXPECT_EQ(RowWise(i), (std::vector<double>{1.5, 1.5}));

    CMklArray z = Matrix(2, 1, {1, 2});
    z = complexd{1, -1};
    EXPECT_EQ(z.GetDataType(), MklComplex);
    EXPECT_EQ(ImagRowWise(z), (std::vector<double>{-1, -1}));

    CMklArray t = Matrix(2, 3, {1, 2, 3, 4, 5, 6}).Transpose();
    // Filling a transposed array must keep the 3 by 2 shape it shows, not the 2 by 3 shape of the
    // block it came from.
    t = 0.0;
    EXPECT_EQ(t.Size(1), 3);
    EXPECT_EQ(t.Size(2), 2);
}

TEST(MklArray, ArithmeticAssignments)
{
    CMklArray i = IntMatrix(1, 2, {1, 2});
    CMklArray shared = i;
    // Arithmetic with a double changes both type and values, so the integer block shared with the
    // other array must be left behind first.
    i += 2.0;
    EXPECT_EQ(i.GetDataType(), MklDouble);
    EXPECT_EQ(RowWise(i), (std::vector<double>{3, 4}));
    EXPECT_EQ(shared.GetDataType(), MklInteger);
    EXPECT_EQ(RowWise(shared), (std::vector<double>{1, 2}));
    i -= 1.0;
    EXPECT_EQ(RowWise(i), (std::vector<double>{2, 3}));
    i *= 2.0;
    EXPECT_EQ(RowWise(i), (std::vector<double>{4, 6}));
    i /= 4.0;
    EXPECT_EQ(RowWise(i), (std::vector<double>{1, 1.5}));

    CMklArray e;
    // Adding to an empty array gives one element, as though it had held zero.
    e += 3.0;
    EXPECT_EQ(RowWise(e), std::vector<double>{3.0});

    const double re[] = {1, 2};
    const double im[] = {5, 6};
    CMklArray z(1, 2, re, im);
    // A real addend touches only the real parts, whereas the real factor below scales both parts.
    z += 1.0;
    EXPECT_EQ(RowWise(z), (std::vector<double>{2, 3}));
    EXPECT_EQ(ImagRowWise(z), (std::vector<double>{5, 6}));
    z *= 2.0;
    EXPECT_EQ(ImagRowWise(z), (std::vector<double>{10, 12}));
}

TEST(MklArray, ReDimAndChangeType)
{
    CMklArray a = Matrix(2, 2, {1, 3, 2, 4});
    // Elements keep their row and column, not their raw offset. The column step grows from 2 to 3,
    // so a flat copy would put 3 in row 3 of the first column instead of row 1 of the second.
    a.ReDim(3, 3, MklNoType);
    EXPECT_EQ(RowWise(a), (std::vector<double>{1, 3, 0, 2, 4, 0, 0, 0, 0}));
    a.ReDim(1, 2, MklNoType);
    EXPECT_EQ(RowWise(a), (std::vector<double>{1, 3}));
    // Growing and converting happen in one call: the row (1 3) stays on top, the new row is zero,
    // and the type becomes integer. MklNoType in the other calls keeps the current type.
    a.ReDim(2, 2, MklInteger);
    EXPECT_EQ(a.GetDataType(), MklInteger);
    EXPECT_EQ(RowWise(a), (std::vector<double>{1, 3, 0, 0}));

    // A shared block is copied first, keeping the other array intact.
    CMklArray b = Matrix(2, 2, {1, 3, 2, 4});
    CMklArray c = b;
    // One dimension shrinks while the other grows: the second column is dropped and a zero is
    // added below 1 and 2.
    c.ReDim(3, 1, MklNoType);
    EXPECT_EQ(RowWise(c), (std::vector<double>{1, 2, 0}));
    EXPECT_EQ(RowWise(b), (std::vector<double>{1, 3, 2, 4}));

    // A transposed array resizes in its own orientation.
    CMklArray t = Matrix(1, 3, {1, 2, 3}).Transpose();
    t.ReDim(4, 1, MklNoType);
    EXPECT_EQ(RowWise(t), (std::vector<double>{1, 2, 3, 0}));

    CMklArray d = Matrix(2, 2, {1, 2, 3, 4});
    d.TransposeInPlace();
    // Resizing to nothing also clears the transposed flag, so a later resize starts from plain
    // column order.
    d.ReDim(0, 0, MklNoType);
    EXPECT_TRUE(d.IsEmpty());
    EXPECT_FALSE(d.IsTransposed());
    // A negative size is refused, unlike zero, which empties the array.
    ExpectMklError([&] { d.ReDim(-1, 2, MklNoType); }, MklIndexError, 3);
}

TEST(MklArray, ChangeTypeStaysWithTheArrayThatAsked)
{
    CMklArray a = Matrix(1, 3, {-1.7, 2.9, 3.5});
    CMklArray b = a;
    // Conversion to integer truncates toward zero: -1.7 becomes -1, not -2, and 2.9 becomes 2.
    b.ChangeType(MklInteger);
    EXPECT_EQ(b.GetDataType(), MklInteger);
    EXPECT_EQ(RowWise(b), (std::vector<double>{-1, 2, 3}));
    EXPECT_EQ(a.GetDataType(), MklDouble);
    EXPECT_EQ(RowWise(a), (std::vector<double>{-1.7, 2.9, 3.5}));

    CMklArray c = a;
    c.ChangeType(MklComplex);
    EXPECT_EQ(c.GetDataType(), MklComplex);
    EXPECT_EQ(a.GetDataType(), MklDouble);
    // Widening to complex is one-way here. Each narrower target has its own message, so both are
    // checked.
    ExpectMklError([&] { c.ChangeType(MklDouble); }, MklTypeError, 2);
    ExpectMklError([&] { c.ChangeType(MklInteger); }, MklTypeError, 8);

    // An empty shared block keeps its type for the other array too.
    CMklArray e;
    CMklArray f = e;
    f.ChangeType(MklInteger);
    EXPECT_EQ(f.GetDataType(), MklInteger);
    EXPECT_EQ(e.GetDataType(), MklDouble);

    // Alone, the block itself changes.
    CMklArray g = Matrix(1, 1, {2.5});
    g.ChangeType(MklComplex);
    EXPECT_EQ(g.GetAt(1).re, 2.5);
}

TEST(MklArray, WriteAccessRules)
{
    CMklArray e;
    double* p = nullptr;
    // There is no element to point at, so access throws. The release below still returns 0 without
    // a matching access.
    ExpectMklError([&] { e.AccessData(&p); }, MklEmptyArray, 1);
    EXPECT_EQ(e.UnaccessData(), 0);

    CMklArray a = Matrix(1, 2, {1, 2});
    int* ip = nullptr;
    // The pointer type must suit the element type: an int pointer to a double array is refused,
    // not converted.
    ExpectMklError([&] { a.AccessData(&ip); }, MklInternalError, 12);
    // The return value is 1 at both levels, so it isn't a nesting count. Each access is still
    // paired with one release.
    EXPECT_EQ(a.AccessData(&p), 1);
    EXPECT_EQ(a.AccessData(&p), 1); // nested
    p[1] = 9;
    EXPECT_EQ(a.UnaccessData(), 0);
    EXPECT_EQ(a.UnaccessData(), 0);
    EXPECT_EQ(RowWise(a), (std::vector<double>{1, 9}));

    CMklArray i = IntMatrix(1, 1, {4});
    // Asking an integer array for a double pointer converts the array itself, and it stays double
    // after the release.
    i.AccessData(&p);
    EXPECT_EQ(p[0], 4.0);
    i.UnaccessData();
    EXPECT_EQ(i.GetDataType(), MklDouble);
}

namespace {

// Doubles every element of the first input into the destination.
void DoubleKernel(CMklArrayBase* dst, const CMklArrayBase** inputs, int, void* user)
{
    *static_cast<int*>(user) += 1;
    // The kernel opens the destination itself, which works only because _DoCallback has already
    // given it a size and type; access to an empty array would throw.
    CMklArray* out = dst->_GetArray();
    double* d = nullptr;
    out->AccessData(&d);
    const CMklArray& in = *static_cast<const CMklArray*>(inputs[0]);
    // GetAt counts from one and d from zero, hence k + 1.
    for (int k = 0; k < in.Length(); ++k)
        d[k] = 2 * in.GetAt(k + 1).re;
    out->UnaccessData();
}

} // namespace

TEST(MklArrayBase, DoCallbackPreparesTheDestination)
{
    CMklArray x = Matrix(1, 3, {1, 2, 3});
    CMklArray y;
    int calls = 0;
    const CMklArrayBase* inputs[] = {&x};
    // The destination starts empty and is made 1 by 3 double before the kernel runs. The 1 after
    // the input count permits that resizing, and the last argument reaches the kernel as its user
    // pointer.
    y._DoCallback(DoubleKernel, 1, 3, MklDouble, inputs, 1, 1, &calls);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(RowWise(y), (std::vector<double>{2, 4, 6}));

    // The destination shares its block with the input: it writes a new block and the input
    // keeps its old values.
    CMklArray shared = x;
    const CMklArrayBase* self[] = {&x};
    shared._DoCallback(DoubleKernel, 1, 3, MklDouble, self, 1, 1, &calls);
    EXPECT_EQ(RowWise(shared), (std::vector<double>{2, 4, 6}));
    EXPECT_EQ(RowWise(x), (std::vector<double>{1, 2, 3}));

    CMklArray fixed(1, 2, nullptr, nullptr);
    // With the flag at 0 a 1 by 2 destination can't become 1 by 3. The refusal must come before
    // the kernel is called, so the counter stays at 2.
    ExpectMklError([&] { fixed._DoCallback(DoubleKernel, 1, 3, MklDouble, inputs, 1, 0, &calls); },
                   MklInternalError, 12);
    EXPECT_EQ(calls, 2);
}

TEST(MklArrayBase, RawAssignRules)
{
    CMklArray src = Matrix(2, 3, {1, 2, 3, 4, 5, 6});
    CMklArray empty;
    // The second argument is the growth flag: at 0 an empty destination can't take the 2 by 3
    // source, at 1 it adopts the source's shape.
    ExpectMklError([&] { empty.RawAssign(&src, 0); }, MklIndexError, 6);
    empty.RawAssign(&src, 1);
    EXPECT_EQ(RowWise(empty), (std::vector<double>{1, 2, 3, 4, 5, 6}));

    CMklArray same(2, 3, nullptr, nullptr);
    same.RawAssign(&src, 0);
    EXPECT_EQ(RowWise(same), RowWise(src));
    // Assigning an array to itself must leave the values as they were.
    same.RawAssign(&same, 0);
    EXPECT_EQ(RowWise(same), RowWise(src));

    CMklArray other(3, 3, nullptr, nullptr);
    // A destination that has elements but the wrong shape fails with a different kind and text
    // from the empty one above.
    ExpectMklError([&] { other.RawAssign(&src, 0); }, MklStaticGrowth, 15);

    // Transposed source: element (i, j) as shown.
    CMklArray t = src.Transpose();
    CMklArray fromT;
    fromT.RawAssign(&t, 1);
    EXPECT_EQ(RowWise(fromT), (std::vector<double>{1, 4, 2, 5, 3, 6}));

    const double re[] = {1, 2};
    const double im[] = {3, 4};
    CMklArray z(1, 2, re, im);
    CMklArray d = Matrix(1, 2, {0, 0});
    // A complex source widens a double destination even without permission to grow, since the
    // shape is unchanged.
    d.RawAssign(&z, 0);
    EXPECT_EQ(d.GetDataType(), MklComplex);
    EXPECT_EQ(ImagRowWise(d), (std::vector<double>{3, 4}));

    CMklArray real = Matrix(1, 2, {7, 8});
    CMklArray zd(1, 2, re, im);
    // The reverse case doesn't clear the imaginary parts: only the real parts are overwritten, so
    // 3 and 4 survive.
    zd.RawAssign(&real, 0);
    EXPECT_EQ(RowWise(zd), (std::vector<double>{7, 8}));
    EXPECT_EQ(ImagRowWise(zd), (std::vector<double>{3, 4}));

    CMklArray ints = IntMatrix(1, 2, {1, 2});
    CMklArray dbl = Matrix(1, 2, {0, 0});
    // Integer elements are not converted on the way into a double destination; the copy works only
    // when the destination is integer too.
    ExpectMklError([&] { dbl.RawAssign(&ints, 0); }, MklInternalError, 12);

    CMklArray intDest = IntMatrix(1, 2, {0, 0});
    intDest.RawAssign(&ints, 0);
    EXPECT_EQ(intDest.GetDataType(), MklInteger);
    EXPECT_EQ(RowWise(intDest), (std::vector<double>{1, 2}));

    // An empty source empties the destination only when growth is allowed.
    CMklArray keep = Matrix(1, 1, {1});
    CMklArray none;
    ExpectMklError([&] { keep.RawAssign(&none, 0); }, MklIndexError, 6);
    keep.RawAssign(&none, 1);
    EXPECT_TRUE(keep.IsEmpty());
}
