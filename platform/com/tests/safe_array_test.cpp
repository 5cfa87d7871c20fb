/*
 * Checks the SAFEARRAY functions: bounds, element order, element types, copying, locking and
 * creation by hand. Several tests share a matrix of 2 x 3 elements whose lower bounds are not
 * zero, so that a mix-up of index and offset, or of the two dimensions, shows up. Strings and
 * variants are copied on the way in and on the way out, so the caller keeps and frees its own
 * values. An array is destroyed by the test unless a variant has taken it over.
 */
#include "com/Bstr.h"
#include "com/SafeArray.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Two dimensions of 2 x 3 with lower bounds -1 and 5.
SAFEARRAY* MakeMatrix(VARTYPE vt)
{
    // A bound is a count followed by a lower limit, so the first index runs from -1 to 0 and the
    // second from 5 to 7.
    SAFEARRAYBOUND bounds[2] = {{2, -1}, {3, 5}};
    return SafeArrayCreate(vt, 2, bounds);
}

TEST(SafeArray, BoundsByDimensionNumber)
{
    SAFEARRAY* array = MakeMatrix(VT_R8);
    ASSERT_NE(array, nullptr);
    EXPECT_EQ(SafeArrayGetDim(array), 2u);
    EXPECT_EQ(SafeArrayGetElemsize(array), 8u);
    LONG low = 0, high = 0;
    EXPECT_EQ(SafeArrayGetLBound(array, 1, &low), S_OK);
    EXPECT_EQ(SafeArrayGetUBound(array, 1, &high), S_OK);
    EXPECT_EQ(low, -1);
    EXPECT_EQ(high, 0);
    EXPECT_EQ(SafeArrayGetLBound(array, 2, &low), S_OK);
    EXPECT_EQ(SafeArrayGetUBound(array, 2, &high), S_OK);
    EXPECT_EQ(low, 5);
    EXPECT_EQ(high, 7);
    // The descriptor keeps the last dimension first, as Windows does.
    EXPECT_EQ(array->rgsabound[0].cElements, 3u);
    EXPECT_EQ(array->rgsabound[1].cElements, 2u);
    // Dimension numbers start at 1, so for two dimensions 0 and 3 lie just outside the valid
    // range.
    for (UINT dim : {0u, 3u}) {
        EXPECT_EQ(SafeArrayGetLBound(array, dim, &low), DISP_E_BADINDEX);
        EXPECT_EQ(SafeArrayGetUBound(array, dim, &high), DISP_E_BADINDEX);
    }
    // A one-dimensional array has no second dimension to ask about.
    SAFEARRAY* vector = SafeArrayCreateVector(VT_R4, 0, 1);
    EXPECT_EQ(SafeArrayGetUBound(vector, 2, &high), DISP_E_BADINDEX);
    EXPECT_EQ(SafeArrayDestroy(vector), S_OK);
    EXPECT_EQ(SafeArrayDestroy(array), S_OK);
}

TEST(SafeArray, FirstIndexRunsFastest)
{
    SAFEARRAY* array = MakeMatrix(VT_I4);
    ASSERT_NE(array, nullptr);
    for (LONG j = 5; j <= 7; ++j)
        for (LONG i = -1; i <= 0; ++i) {
            LONG index[2] = {i, j};
            // Gives a distinct value per element: i = -1, j = 5 stores -5, and i = 0, j = 5 stores
            // 5.
            LONG value = 10 * i + j;
            ASSERT_EQ(SafeArrayPutElement(array, index, &value), S_OK);
        }
    void* data = nullptr;
    ASSERT_EQ(SafeArrayAccessData(array, &data), S_OK);
    // Neighbours in memory differ in the first index: -5 and 5 belong to j = 5, -4 and 6 to j = 6,
    // -3 and 7 to j = 7.
    const LONG expected[6] = {-5, 5, -4, 6, -3, 7};
    EXPECT_EQ(std::memcmp(data, expected, sizeof expected), 0);
    // SafeArrayAccessData holds a lock, and a locked array is neither destroyed nor damaged by the
    // attempt. One unaccess releases the lock, and a second has nothing left to release.
    EXPECT_EQ(SafeArrayDestroy(array), DISP_E_ARRAYISLOCKED);
    EXPECT_EQ(SafeArrayUnaccessData(array), S_OK);
    EXPECT_EQ(SafeArrayUnaccessData(array), E_UNEXPECTED);

    // One past the upper bound of the first dimension; the index further down is one below the
    // lower bound of the second.
    LONG outside[2] = {1, 5};
    LONG value = 0;
    EXPECT_EQ(SafeArrayGetElement(array, outside, &value), DISP_E_BADINDEX);
    LONG below[2] = {-1, 4};
    EXPECT_EQ(SafeArrayPutElement(array, below, &value), DISP_E_BADINDEX);
    EXPECT_EQ(SafeArrayDestroy(array), S_OK);
}

// An element type with its expected size in bytes and the feature flag that marks elements needing
// special copying and release, or 0 for plain data.
struct ElementKind
{
    VARTYPE vt;
    ULONG size;
    USHORT feature;
};

TEST(SafeArray, ElementSizesAndTypes)
{
    const ElementKind kinds[] = {
        {VT_UI1, 1, 0},
        {VT_I2, 2, 0},
        {VT_BOOL, 2, 0},
        {VT_I4, 4, 0},
        {VT_R4, 4, 0},
        {VT_R8, 8, 0},
        {VT_DATE, 8, 0},
        {VT_VARIANT, 16, FADF_VARIANT},
        {VT_BSTR, sizeof(BSTR), FADF_BSTR},
        {VT_UNKNOWN, sizeof(void*), FADF_UNKNOWN},
        {VT_DISPATCH, sizeof(void*), FADF_DISPATCH},
    };
    for (const ElementKind& kind : kinds) {
        SCOPED_TRACE(kind.vt);
        SAFEARRAY* array = SafeArrayCreateVector(kind.vt, 1, 3);
        ASSERT_NE(array, nullptr);
        EXPECT_EQ(array->cbElements, kind.size);
        // The mask leaves out other feature bits, such as those telling how the array was
        // allocated.
        EXPECT_EQ(array->fFeatures & (FADF_VARIANT | FADF_BSTR | FADF_UNKNOWN | FADF_DISPATCH),
                  kind.feature);
        VARTYPE vt = 0;
        EXPECT_EQ(SafeArrayGetVartype(array, &vt), S_OK);
        EXPECT_EQ(vt, kind.vt);
        EXPECT_EQ(SafeArrayDestroy(array), S_OK);
    }
    // VT_EMPTY and VT_NULL carry no value, so there is no element to store and creation gives
    // null.
    EXPECT_EQ(SafeArrayCreateVector(VT_EMPTY, 0, 1), nullptr);
    EXPECT_EQ(SafeArrayCreateVector(VT_NULL, 0, 1), nullptr);
}

TEST(SafeArray, CopyKeepsBoundsAndCopiesStringsDeeply)
{
    SAFEARRAY* array = MakeMatrix(VT_BSTR);
    ASSERT_NE(array, nullptr);
    LONG first[2] = {-1, 5};
    LONG second[2] = {0, 5};
    BSTR empty = SysAllocString(u"");
    // For strings the BSTR itself is passed, not its address. The array stores its own copy, so
    // the source can be freed at once.
    EXPECT_EQ(SafeArrayPutElement(array, first, empty), S_OK);
    SysFreeString(empty);
    BSTR text = SysAllocString(u"Bank");
    EXPECT_EQ(SafeArrayPutElement(array, second, text), S_OK);
    SysFreeString(text);

    SAFEARRAY* copy = nullptr;
    ASSERT_EQ(SafeArrayCopy(array, &copy), S_OK);
    // Destroying the source before reading the copy shows that the two share no strings.
    EXPECT_EQ(SafeArrayDestroy(array), S_OK);
    for (UINT dim : {1u, 2u}) {
        LONG low = 0, high = 0;
        EXPECT_EQ(SafeArrayGetLBound(copy, dim, &low), S_OK);
        EXPECT_EQ(SafeArrayGetUBound(copy, dim, &high), S_OK);
        EXPECT_EQ(low, dim == 1 ? -1 : 5);
        EXPECT_EQ(high, dim == 1 ? 0 : 7);
    }
    BSTR got = nullptr;
    // The element comes back as a new string that the caller must free.
    ASSERT_EQ(SafeArrayGetElement(copy, first, &got), S_OK);
    EXPECT_NE(got, nullptr); // empty stays empty
    EXPECT_EQ(SysStringLen(got), 0u);
    SysFreeString(got);
    ASSERT_EQ(SafeArrayGetElement(copy, second, &got), S_OK);
    EXPECT_EQ(com::BstrView(got), u"Bank");
    SysFreeString(got);
    LONG untouched[2] = {-1, 6};
    // Leaves a stale non-null pointer in got, so the null seen below must have been written by
    // SafeArrayGetElement.
    got = SysAllocString(u"x");
    SysFreeString(got);
    ASSERT_EQ(SafeArrayGetElement(copy, untouched, &got), S_OK);
    EXPECT_EQ(got, nullptr); // null stays null
    EXPECT_EQ(SafeArrayDestroy(copy), S_OK);

    // Starts from a non-null marker, which is never followed, to show that copying a null array
    // succeeds and writes null.
    SAFEARRAY* none = reinterpret_cast<SAFEARRAY*>(1);
    EXPECT_EQ(SafeArrayCopy(nullptr, &none), S_OK);
    EXPECT_EQ(none, nullptr);
}

TEST(SafeArray, VariantElementsAndVariantsHoldingArrays)
{
    SAFEARRAY* array = SafeArrayCreateVector(VT_VARIANT, 0, 2);
    ASSERT_NE(array, nullptr);
    com::ComVariant text(u"inner");
    LONG index = 1;
    ASSERT_EQ(SafeArrayPutElement(array, &index, &text), S_OK);

    com::ComVariant holder;
    holder.vt = VT_ARRAY | VT_VARIANT;
    // The variant now owns the array, so the test does not destroy it itself.
    holder.parray = array;
    com::ComVariant copy = holder;
    // Copying the variant copies the array too; a shared pointer would be released twice.
    ASSERT_NE(copy.parray, array);
    com::ComVariant element;
    ASSERT_EQ(SafeArrayGetElement(copy.parray, &index, &element), S_OK);
    EXPECT_EQ(element.vt, VT_BSTR);
    EXPECT_EQ(com::BstrView(element.bstrVal), u"inner");
    // Element 0 was not stored to, so it must read as VT_EMPTY.
    index = 0;
    element.Clear(); // the element is written as an out value, like Windows does
    ASSERT_EQ(SafeArrayGetElement(copy.parray, &index, &element), S_OK);
    EXPECT_EQ(element.vt, VT_EMPTY);
}

TEST(SafeArray, DescriptorFilledByHand)
{
    // The way a reader sets up an array from a stored element size.
    SAFEARRAY* array = nullptr;
    // Only the descriptor is allocated here. The element size and the bounds must be set before
    // SafeArrayAllocData, which works out the size of the data from them: 5 elements of 4 bytes
    // are 20 bytes.
    ASSERT_EQ(SafeArrayAllocDescriptor(1, &array), S_OK);
    array->cbElements = 4;
    array->rgsabound[0] = {5, 0};
    ASSERT_EQ(SafeArrayAllocData(array), S_OK);
    VARTYPE vt = 0;
    // The descriptor knows the element size but not the type, so there is none to report. Copying
    // still works, because it needs only the size.
    EXPECT_EQ(SafeArrayGetVartype(array, &vt), E_INVALIDARG);
    SAFEARRAY* copy = nullptr;
    ASSERT_EQ(SafeArrayCopy(array, &copy), S_OK);
    EXPECT_EQ(copy->cbElements, 4u);
    // The target must already have the same shape, which it has as a copy of the source.
    EXPECT_EQ(SafeArrayCopyData(array, copy), S_OK);
    EXPECT_EQ(SafeArrayDestroy(copy), S_OK);
    EXPECT_EQ(SafeArrayDestroy(array), S_OK);

    // The pointer still holds the destroyed array, so the failed call has to reset it to null.
    EXPECT_EQ(SafeArrayAllocDescriptor(0, &array), E_INVALIDARG);
    EXPECT_EQ(array, nullptr);
}

TEST(SafeArray, RefusesSizesThatOverflow)
{
    // The product of the three counts does not fit in 64 bits, so a wrapped size could pass for a
    // small allocation.
    SAFEARRAYBOUND huge[3] = {{0xFFFFFFFF, 0}, {0xFFFFFFFF, 0}, {0xFFFFFFFF, 0}};
    EXPECT_EQ(SafeArrayCreate(VT_R8, 3, huge), nullptr);
    // An array without elements is valid and still has a data pointer that is not null.
    SAFEARRAYBOUND empty{0, 0};
    SAFEARRAY* none = SafeArrayCreate(VT_R8, 1, &empty);
    ASSERT_NE(none, nullptr);
    EXPECT_NE(none->pvData, nullptr);
    EXPECT_EQ(SafeArrayDestroy(none), S_OK);
}

} // namespace
