/*
 * Exercises a reference-counted, lockable matrix block through its public calls: sizing, resizing,
 * typed access, conversion, copying and count misuse. Two helpers move doubles in and out in
 * column-major order and pair AccessData with UnaccessData, because an access holds the block
 * until it is given back. Refused operations are checked for side effects as well as for their
 * error, with a second thread probing that the lock is free again.
 */
#include "arraymath/MklData.h"
#include "arraymath/MklException.h"

#include "ArbixTestSupport.h"
#include "common/InstancePtr.h"
#include "common/SorvanException.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <thread>
#include <vector>

namespace {

// Relies on a new block holding doubles by default, so no type is set. The list must not exceed
// rows * cols values, since the loop writes through the raw pointer without a bound.
TInstancePtr<CMklData> DoubleBlock(int rows, int cols, const std::vector<double>& columnMajor)
{
    TInstancePtr<CMklData> b(new CMklData);
    b->SetDim(rows, cols);
    double* p = nullptr;
    b->AccessData(&p);
    for (std::size_t k = 0; k < columnMajor.size(); ++k)
        p[k] = columnMajor[k];
    b->UnaccessData();
    return b;
}

std::vector<double> Doubles(CMklData& b)
{
    const int n = b.GetDimSize(1) * b.GetDimSize(2);
    // AccessData throws on an empty block, so an empty one has to return before the call.
    if (n == 0)
        return {};
    double* p = nullptr;
    b.AccessData(&p);
    std::vector<double> out(p, p + n);
    b.UnaccessData();
    return out;
}

// True when another thread can take the block's lock right now.
bool LockableFromOtherThread(CMklData& b)
{
    // A plain bool is enough: join orders the thread's write before the read in the return.
    bool ok = false;
    std::thread t([&] {
        ok = b.TryLock();
        if (ok)
            b.Unlock();
    });
    t.join();
    return ok;
}

} // namespace

TEST(MklData, EmptyBlockAndZeroDimensions)
{
    TInstancePtr<CMklData> b(new CMklData);
    EXPECT_EQ(b->GetDataType(), MklDouble);
    EXPECT_TRUE(b->IsEmpty());
    // One zero dimension collapses both, so 0 by 7 reads back as 0 by 0 and the 7 is lost.
    b->SetDim(0, 7);
    EXPECT_EQ(b->GetDimSize(1), 0);
    EXPECT_EQ(b->GetDimSize(2), 0);
    EXPECT_EQ(b->GetMemSize(), 0);
    EXPECT_TRUE(b->IsEmpty());
    EXPECT_EQ(b->RawPointer(), nullptr);

    b->SetDim(2, 3);
    // 2 * 3 doubles of 8 bytes make 48. The storage also starts on a 64-byte boundary and is
    // zero-filled.
    EXPECT_EQ(b->GetMemSize(), 48);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(b->RawPointer()) % 64, 0u);
    EXPECT_EQ(Doubles(*b), std::vector<double>(6, 0.0));
    b->FreeMem();
    EXPECT_TRUE(b->IsEmpty());
    EXPECT_EQ(b->RawPointer(), nullptr);
}

TEST(MklData, ReDimKeepsColumnMajorPlaces)
{
    struct Case
    {
        int rows, cols;
        std::vector<double> expected; // column-major
    };
    // Start: [1 3; 2 4].
    const std::vector<Case> cases = {
        {3, 3, {1, 2, 0, 3, 4, 0, 0, 0, 0}},
        {1, 2, {1, 3}},
        {2, 1, {1, 2}},
        {1, 3, {1, 3, 0}},
        {3, 1, {1, 2, 0}},
        {2, 2, {1, 2, 3, 4}},
        {4, 2, {1, 2, 0, 0, 3, 4, 0, 0}},
        {2, 4, {1, 2, 3, 4, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rows << " by " << c.cols);
        TInstancePtr<CMklData> b = DoubleBlock(2, 2, {1, 2, 3, 4});
        b->ReDim(c.rows, c.cols);
        EXPECT_EQ(b->GetDimSize(1), c.rows);
        EXPECT_EQ(b->GetDimSize(2), c.cols);
        EXPECT_EQ(Doubles(*b), c.expected);
    }

    // Integer and complex blocks move whole elements too.
    TInstancePtr<CMklData> z(new CMklData);
    z->SetDataType(MklComplex);
    z->SetDim(2, 2);
    complexd* p = nullptr;
    z->AccessData(&p);
    // The imaginary part is the negated real part, so a half-moved or swapped element shows up.
    for (int k = 0; k < 4; ++k)
        p[k] = {double(k + 1), -double(k + 1)};
    z->UnaccessData();
    z->ReDim(3, 2);
    // The pointer is fetched again because resizing may have moved the storage.
    z->AccessData(&p);
    const double re[] = {1, 2, 0, 3, 4, 0};
    for (int k = 0; k < 6; ++k) {
        EXPECT_EQ(p[k].re, re[k]);
        // For the padding places this compares with -0.0, which equals 0.0.
        EXPECT_EQ(p[k].im, -re[k]);
    }
    z->UnaccessData();
}

TEST(MklData, TypedAccessWidensAndRefuses)
{
    TInstancePtr<CMklData> b = DoubleBlock(1, 3, {1, 2, 3});
    b->SetDataType(MklInteger);
    EXPECT_EQ(b->GetDataType(), MklInteger);
    double* d = nullptr;
    // Asking for doubles widens the integer block itself, and it stays a double block after the
    // access ends.
    b->AccessData(&d);
    EXPECT_EQ(d[0], 1.0);
    EXPECT_EQ(d[1], 2.0);
    EXPECT_EQ(d[2], 3.0);
    b->UnaccessData();
    EXPECT_EQ(b->GetDataType(), MklDouble);

    int* i = nullptr;
    // Access never narrows a double block to integers; that takes an explicit SetDataType.
    ExpectMklError([&] { b->AccessData(&i); }, MklInternalError, 12);
    EXPECT_TRUE(LockableFromOtherThread(*b));
    EXPECT_EQ(b->GetRefCount(), 1);

    complexd* z = nullptr;
    b->AccessData(&z);
    EXPECT_EQ(z[2].re, 3.0);
    EXPECT_EQ(z[2].im, 0.0);
    b->UnaccessData();
    EXPECT_EQ(b->GetDataType(), MklComplex);
    // Refused even though each imaginary part is zero: the type decides, not the values.
    ExpectMklError([&] { b->AccessData(&d); }, MklTypeError, 2);
    EXPECT_TRUE(LockableFromOtherThread(*b));

    TInstancePtr<CMklData> empty(new CMklData);
    ExpectMklError([&] { empty->AccessData(&d); }, MklEmptyArray, 1);
    EXPECT_TRUE(LockableFromOtherThread(*empty));
    EXPECT_EQ(empty->GetRefCount(), 1);
}

TEST(MklData, SetDataTypeConvertsOrRefuses)
{
    TInstancePtr<CMklData> b = DoubleBlock(1, 3, {-1.7, 2.9, 3.5});
    b->SetDataType(MklInteger);
    int* i = nullptr;
    b->AccessData(&i);
    // Conversion cuts toward zero: -1.7 gives -1 and 2.9 gives 2.
    EXPECT_EQ(i[0], -1);
    EXPECT_EQ(i[1], 2);
    EXPECT_EQ(i[2], 3);
    b->UnaccessData();
    EXPECT_EQ(b->GetMemSize(), 12);

    // Values an int cannot hold saturate instead of being undefined.
    TInstancePtr<CMklData> big = DoubleBlock(1, 3, {1e300, -1e300, std::nan("")});
    big->SetDataType(MklInteger);
    big->AccessData(&i);
    EXPECT_EQ(i[0], 2147483647);
    // The smallest int is written as a difference because 2147483648 does not fit an int literal.
    EXPECT_EQ(i[1], -2147483647 - 1);
    EXPECT_EQ(i[2], 0);
    big->UnaccessData();

    TInstancePtr<CMklData> z = DoubleBlock(1, 2, {1, 2});
    z->SetDataType(MklComplex);
    // The error id depends on the target, 2 for double and 8 for integer, and the block stays
    // complex.
    ExpectMklError([&] { z->SetDataType(MklDouble); }, MklTypeError, 2);
    ExpectMklError([&] { z->SetDataType(MklInteger); }, MklTypeError, 8);
    EXPECT_EQ(z->GetDataType(), MklComplex);

    TInstancePtr<CMklData> emptyComplex(new CMklData);
    emptyComplex->SetDataType(MklComplex);
    // An empty block has no imaginary parts to lose, so the same change is allowed.
    emptyComplex->SetDataType(MklDouble);
    EXPECT_EQ(emptyComplex->GetDataType(), MklDouble);
}

TEST(MklData, CopyWithAndWithoutTransposeAndConversion)
{
    // src = [1 3 5; 2 4 6]
    TInstancePtr<CMklData> src = DoubleBlock(2, 3, {1, 2, 3, 4, 5, 6});
    TInstancePtr<CMklData> t(new CMklData);
    // The last argument asks for the transpose: 2 by 3 becomes 3 by 2, with columns 1 3 5 and 2 4
    // 6.
    t->Copy(src.get(), 0, 1);
    EXPECT_EQ(t->GetDimSize(1), 3);
    EXPECT_EQ(t->GetDimSize(2), 2);
    EXPECT_EQ(Doubles(*t), (std::vector<double>{1, 3, 5, 2, 4, 6}));

    // Taller than wide: the copy runs per column of the source.
    TInstancePtr<CMklData> tall = DoubleBlock(3, 2, {1, 2, 3, 4, 5, 6});
    t->Copy(tall.get(), 0, 1);
    EXPECT_EQ(Doubles(*t), (std::vector<double>{1, 4, 2, 5, 3, 6}));

    t->Copy(src.get(), 0, 0);
    EXPECT_EQ(Doubles(*t), (std::vector<double>{1, 2, 3, 4, 5, 6}));

    TInstancePtr<CMklData> frac = DoubleBlock(1, 2, {2.7, -2.7});
    t->Copy(frac.get(), MklInteger, 0);
    int* i = nullptr;
    t->AccessData(&i);
    EXPECT_EQ(i[0], 2);
    EXPECT_EQ(i[1], -2);
    t->UnaccessData();
    EXPECT_EQ(frac->GetDataType(), MklDouble); // the source is not changed

    t->Copy(src.get(), MklComplex, 1);
    complexd* z = nullptr;
    t->AccessData(&z);
    // Offset 1 of the transposed copy is row 1, column 2 of the source, which is 3.
    EXPECT_EQ(z[1].re, 3.0);
    EXPECT_EQ(z[1].im, 0.0);
    t->UnaccessData();

    TInstancePtr<CMklData> complexSrc(new CMklData);
    complexSrc->SetDataType(MklComplex);
    complexSrc->SetDim(1, 1);
    ExpectMklError([&] { t->Copy(complexSrc.get(), MklDouble, 0); }, MklTypeError, 2);
    // A failed copy leaves the destination empty instead of keeping its earlier contents.
    EXPECT_TRUE(t->IsEmpty());
    EXPECT_TRUE(LockableFromOtherThread(*t));
    EXPECT_TRUE(LockableFromOtherThread(*complexSrc));
}

TEST(MklData, ReferenceCountMisuse)
{
    // A raw pointer is needed because the count starts at 0 and a holder would raise it. The
    // object must survive the failed Release, since it is used again below.
    CMklData* b = new CMklData;
    try {
        b->Release();
        ADD_FAILURE() << "Release at count 0 must throw";
    } catch (const CSorvanException& e) {
        EXPECT_EQ(e.GetCode(), CSorvanException::kReferenceCount);
    }
    EXPECT_EQ(b->AddRef(), 1);
    // Owners are counted apart from references, so this returns 1 and not 2.
    EXPECT_EQ(b->AddOwner(), 1);
    EXPECT_EQ(b->ReleaseOwner(), 0);
    b->Release();
}
