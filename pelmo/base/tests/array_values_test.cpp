/*
 * Tests the SAFEARRAY functions built around a stored array of floats: copying it out to a
 * VARIANT, replacing it from one, and saving and loading it through a stream. A last test covers
 * timestamps returned as BSTR. MakeFloats and Elements create and read the arrays, and
 * LastErrorText fetches the message left on the thread. The steps within a test depend on their
 * order, because VariantToArray and ReadSafeArray replace the array they are given and later
 * checks use what earlier ones left.
 */
#include "pelmo/ArrayValues.h"
#include "pelmo/MemoryStream.h"
#include "pelmo/PelmoErrors.h"

#include "com/Bstr.h"
#include "com/ErrorInfo.h"

#include <gtest/gtest.h>

namespace {

// A stored array of floats with the given shape and lower bounds, elements 1, 2, 3, ...
SAFEARRAY* MakeFloats(std::vector<std::pair<ULONG, LONG>> shape)
{
    std::vector<SAFEARRAYBOUND> bounds;
    // Each pair is a count and a lower bound, so {3, -1} covers the indexes -1 to 1.
    for (auto [count, lower] : shape)
        bounds.push_back({count, lower});
    SAFEARRAY* array = SafeArrayCreate(VT_R4, static_cast<UINT>(bounds.size()), bounds.data());
    float* data = nullptr;
    SafeArrayAccessData(array, reinterpret_cast<void**>(&data));
    ULONG total = 1;
    for (auto [count, lower] : shape)
        total *= count;
    // Fills in memory order, in which the first dimension of a SAFEARRAY varies fastest. Elements
    // reads in the same order, so the two can be compared directly.
    for (ULONG i = 0; i < total; ++i)
        data[i] = static_cast<float>(i + 1);
    SafeArrayUnaccessData(array);
    return array;
}

template <class T> std::vector<T> Elements(SAFEARRAY* array)
{
    T* data = nullptr;
    SafeArrayAccessData(array, reinterpret_cast<void**>(&data));
    ULONG total = 1;
    // SAFEARRAY functions number dimensions from 1.
    for (UINT d = 1; d <= SafeArrayGetDim(array); ++d) {
        LONG lower = 0, upper = 0;
        SafeArrayGetLBound(array, d, &lower);
        SafeArrayGetUBound(array, d, &upper);
        total *= static_cast<ULONG>(upper - lower + 1);
    }
    // The copy is shallow. BSTR and VARIANT elements still belong to the array, so use them before
    // it is destroyed and do not free them.
    std::vector<T> values(data, data + total);
    SafeArrayUnaccessData(array);
    return values;
}

std::u16string LastErrorText()
{
    com::ComPtr<IErrorInfo> info;
    // GetErrorInfo also removes the error object from the thread, so a second call without a new
    // error returns the placeholder.
    if (GetErrorInfo(0, info.Put()) != S_OK)
        return u"<none>";
    com::ComBstr text;
    info->GetDescription(text.Put());
    return std::u16string(text.View());
}

TEST(ArrayToVariant, FourElementTypes)
{
    SAFEARRAY* stored = MakeFloats({{2, 1}, {3, 1}});
    // Passed in uninitialised, so ArrayToVariant must only write to it and never clear an old
    // value.
    VARIANT out;

    ASSERT_EQ(ArrayToVariant(&out, stored, PQ_R8), S_OK);
    ASSERT_EQ(V_VT(&out), VT_ARRAY | VT_R8);
    EXPECT_EQ(SafeArrayGetDim(V_ARRAY(&out)), 2u);
    for (UINT d = 1; d <= 2; ++d) {
        LONG lower = -1;
        SafeArrayGetLBound(V_ARRAY(&out), d, &lower);
        // The stored bounds start at 1, but the converted array starts at 0.
        EXPECT_EQ(lower, 0);
    }
    EXPECT_EQ(Elements<double>(V_ARRAY(&out)), (std::vector<double>{1, 2, 3, 4, 5, 6}));
    VariantClear(&out);

    ASSERT_EQ(ArrayToVariant(&out, stored, PQ_R4), S_OK);
    ASSERT_EQ(V_VT(&out), VT_ARRAY | VT_R4);
    LONG lower = 0;
    SafeArrayGetLBound(V_ARRAY(&out), 2, &lower);
    EXPECT_EQ(lower, 1) << "a plain copy keeps the stored bounds";
    EXPECT_NE(V_ARRAY(&out), stored);
    VariantClear(&out);

    ASSERT_EQ(ArrayToVariant(&out, stored, PQ_VT), S_OK);
    ASSERT_EQ(V_VT(&out), VT_ARRAY | VT_VARIANT);
    // These are shallow copies, so they are checked before out is cleared. Index 4 is the fifth
    // element, with value 5.
    const std::vector<VARIANT> variants = Elements<VARIANT>(V_ARRAY(&out));
    ASSERT_EQ(variants.size(), 6u);
    EXPECT_EQ(V_VT(&variants[4]), VT_R4);
    EXPECT_EQ(V_R4(&variants[4]), 5.f);
    VariantClear(&out);

    ASSERT_EQ(ArrayToVariant(&out, stored, PQ_UI1), S_OK);
    ASSERT_EQ(V_VT(&out), VT_ARRAY | VT_UI1);
    // The type says bytes while each element is still a whole float, so a reader of this array
    // must ask for the element size.
    EXPECT_EQ(SafeArrayGetElemsize(V_ARRAY(&out)), 4u) << "the copy keeps the stored element size";
    VariantClear(&out);

    // An unsupported type is not an error: the call succeeds and gives an empty VARIANT.
    for (LONG other : {6, 3, 0, 18, -1}) {
        SCOPED_TRACE(other);
        ASSERT_EQ(ArrayToVariant(&out, stored, other), S_OK);
        EXPECT_EQ(V_VT(&out), VT_EMPTY);
    }
    EXPECT_EQ(ArrayToVariant(nullptr, stored, PQ_R4), E_POINTER);
    ASSERT_EQ(ArrayToVariant(&out, nullptr, PQ_R4), S_OK);
    EXPECT_EQ(V_VT(&out), VT_EMPTY);
    SafeArrayDestroy(stored);
}

TEST(VariantToArray, ShapesChannelsAndErrors)
{
    SAFEARRAY* stored = MakeFloats({{2, 0}});
    // Kept only to compare addresses; do not use it as an array once stored has been replaced.
    SAFEARRAY* const original = stored;

    VARIANT value;
    VariantInit(&value);
    V_VT(&value) = VT_ARRAY | VT_R4;
    V_ARRAY(&value) = MakeFloats({{3, 0}, {4, 0}});
    // The 3 by 4 array is refused for 6 channels but accepted below with -1.
    EXPECT_EQ(VariantToArray(&value, &stored, 6), PelmoErrorResult(IDS_E_CHANNELCOUNT));
    EXPECT_EQ(LastErrorText(), u"The array size does not match the number of output channels");
    EXPECT_EQ(stored, original) << "the stored array is unchanged";
    ASSERT_EQ(VariantToArray(&value, &stored, -1), S_OK);
    EXPECT_NE(stored, original);
    EXPECT_EQ(Elements<float>(stored).size(), 12u);
    VariantClear(&value);

    // Doubles are rounded to floats; integers converted.
    SAFEARRAYBOUND bound{3, 5};
    V_VT(&value) = VT_ARRAY | VT_R8;
    V_ARRAY(&value) = SafeArrayCreate(VT_R8, 1, &bound);
    double* d = nullptr;
    SafeArrayAccessData(V_ARRAY(&value), reinterpret_cast<void**>(&d));
    d[0] = 0.1;
    d[1] = -2.5;
    d[2] = 1e10;
    SafeArrayUnaccessData(V_ARRAY(&value));
    // A vector of three elements passes for one channel, so its length is not what the channel
    // count is compared with.
    ASSERT_EQ(VariantToArray(&value, &stored, 1), S_OK);
    EXPECT_EQ(Elements<float>(stored), (std::vector<float>{0.1f, -2.5f, 1e10f}));
    LONG lower = -1;
    SafeArrayGetLBound(stored, 1, &lower);
    // The source began at index 5; the stored copy begins at 0.
    EXPECT_EQ(lower, 0);
    VariantClear(&value);

    // A one-dimensional array of one element is accepted like any other.
    bound = {1, 0};
    V_VT(&value) = VT_ARRAY | VT_I4;
    V_ARRAY(&value) = SafeArrayCreate(VT_I4, 1, &bound);
    LONG* l = nullptr;
    SafeArrayAccessData(V_ARRAY(&value), reinterpret_cast<void**>(&l));
    l[0] = 7;
    SafeArrayUnaccessData(V_ARRAY(&value));
    ASSERT_EQ(VariantToArray(&value, &stored, 1), S_OK);
    EXPECT_EQ(Elements<float>(stored), (std::vector<float>{7.f}));
    VariantClear(&value);

    // VARIANT elements must hold numbers.
    bound = {2, 0};
    V_VT(&value) = VT_ARRAY | VT_VARIANT;
    V_ARRAY(&value) = SafeArrayCreate(VT_VARIANT, 1, &bound);
    VARIANT* v = nullptr;
    SafeArrayAccessData(V_ARRAY(&value), reinterpret_cast<void**>(&v));
    V_VT(&v[0]) = VT_R8;
    V_R8(&v[0]) = 3.5;
    V_VT(&v[1]) = VT_BSTR;
    V_BSTR(&v[1]) = SysAllocString(u"text");
    SafeArrayUnaccessData(V_ARRAY(&value));
    // The next failures must all leave this array in place, so its address is remembered.
    SAFEARRAY* before = stored;
    // The first element converts and the second does not, so the stored array may be replaced only
    // after every element has passed.
    EXPECT_EQ(VariantToArray(&value, &stored, -1), PelmoErrorResult(IDS_E_BADDATATYPE));
    EXPECT_EQ(LastErrorText(), u"The Array contains a data type this program does not accept");
    EXPECT_EQ(stored, before);
    VariantClear(&value);

    // Each dimension has one element, so only the number of dimensions can be the reason for
    // refusal.
    SAFEARRAYBOUND three[3] = {{1, 0}, {1, 0}, {1, 0}};
    V_VT(&value) = VT_ARRAY | VT_R4;
    V_ARRAY(&value) = SafeArrayCreate(VT_R4, 3, three);
    EXPECT_EQ(VariantToArray(&value, &stored, -1), PelmoErrorResult(IDS_E_TOOMANYDIMENSIONS));
    VariantClear(&value);

    V_VT(&value) = VT_R4;
    V_R4(&value) = 1.f;
    EXPECT_EQ(VariantToArray(&value, &stored, -1), PelmoErrorResult(IDS_E_NOTANARRAY));
    EXPECT_EQ(LastErrorText(), u"The parameter was not an array of variants");

    // A VARIANT that claims doubles for an array of floats is refused, not overread.
    V_VT(&value) = VT_ARRAY | VT_R8;
    // Four floats take 16 bytes; reading them as four doubles would take 32.
    V_ARRAY(&value) = MakeFloats({{4, 0}});
    EXPECT_EQ(VariantToArray(&value, &stored, -1), PelmoErrorResult(IDS_E_BADDATATYPE));
    EXPECT_EQ(stored, before);
    // Destroyed directly, because the type in the VARIANT does not describe this array.
    SafeArrayDestroy(V_ARRAY(&value));

    bound = {2, 0};
    V_VT(&value) = VT_ARRAY | VT_BSTR;
    V_ARRAY(&value) = SafeArrayCreate(VT_BSTR, 1, &bound);
    EXPECT_EQ(VariantToArray(&value, &stored, -1), PelmoErrorResult(IDS_E_BADDATATYPE));
    VariantClear(&value);

    // The stored array itself is accepted as it is; an empty value removes the array.
    V_VT(&value) = VT_ARRAY | VT_R4;
    // Now value and stored point to the same array, so it must not be cleared through value.
    V_ARRAY(&value) = stored;
    EXPECT_EQ(VariantToArray(&value, &stored, 5), S_OK);
    EXPECT_EQ(stored, before);
    // VariantInit drops the shared pointer without freeing the array, which VariantClear would do.
    VariantInit(&value);
    ASSERT_EQ(VariantToArray(&value, &stored, 5), S_OK);
    // The array is already gone, so the test ends without destroying it.
    EXPECT_EQ(stored, nullptr);
}

TEST(SafeArrayStream, NumbersAndStringsRoundTrip)
{
    // Shared by the writing and the reading stream, so the bytes outlive the release of the first.
    auto block = std::make_shared<std::vector<BYTE>>();
    IStream* stream = nullptr;
    ASSERT_EQ(CreateMemoryStream(block, false, &stream), S_OK);
    SAFEARRAY* floats = MakeFloats({{2, 1}, {3, -1}});
    SAFEARRAYBOUND bound{3, 0};
    SAFEARRAY* strings = SafeArrayCreate(VT_BSTR, 1, &bound);
    BSTR* s = nullptr;
    SafeArrayAccessData(strings, reinterpret_cast<void**>(&s));
    s[0] = SysAllocString(u"Left");
    // A null BSTR and an empty one are both stored, to see that loading keeps them apart.
    s[1] = nullptr;
    s[2] = SysAllocString(u"");
    SafeArrayUnaccessData(strings);
    ASSERT_EQ(WriteSafeArray(stream, floats), S_OK);
    ASSERT_EQ(WriteSafeArray(stream, strings), S_OK);
    ASSERT_EQ(WriteSafeArray(stream, nullptr), S_OK);
    stream->Release();
    // Marker 2, D 2, type 4, bounds (1,2) (-1,1), then 24 bytes of floats.
    ASSERT_GE(block->size(), 8u + 16 + 24);
    EXPECT_EQ(std::vector<BYTE>(block->begin(), block->begin() + 8),
              (std::vector<BYTE>{2, 0, 2, 0, 0, 0, 4, 0}));
    // The null array written last adds only its two-byte marker.
    EXPECT_EQ(std::vector<BYTE>(block->end() - 2, block->end()), (std::vector<BYTE>{0, 0}));

    // A second stream over the same block reads the three records in the order they were written.
    ASSERT_EQ(CreateMemoryStream(block, true, &stream), S_OK);
    // Must begin as null, because ReadSafeArray destroys whatever array it finds here.
    SAFEARRAY* back = nullptr;
    ASSERT_EQ(ReadSafeArray(stream, &back), S_OK);
    EXPECT_EQ(Elements<float>(back), Elements<float>(floats));
    LONG lower = 0;
    SafeArrayGetLBound(back, 2, &lower);
    EXPECT_EQ(lower, -1);
    ASSERT_EQ(ReadSafeArray(stream, &back), S_OK) << "the previous array is destroyed first";
    ASSERT_NE(back, nullptr);
    // The strings still belong to back, so they are checked before the next read destroys it.
    const std::vector<BSTR> texts = Elements<BSTR>(back);
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_EQ(com::BstrView(texts[0]), u"Left");
    EXPECT_EQ(texts[1], nullptr);
    // SysStringLen gives 0 for null as well, so only the pointer tells an empty string from a
    // missing one.
    ASSERT_NE(texts[2], nullptr);
    EXPECT_EQ(SysStringLen(texts[2]), 0u);
    ASSERT_EQ(ReadSafeArray(stream, &back), S_OK);
    EXPECT_EQ(back, nullptr);
    stream->Release();
    SafeArrayDestroy(floats);
    SafeArrayDestroy(strings);
}

TEST(SafeArrayStream, CorruptRecordIsALoadError)
{
    // A string length of 1 inside an otherwise valid record.
    auto block = std::make_shared<std::vector<BYTE>>(
        std::vector<BYTE>{2, 0, 1, 0, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 'A'});
    IStream* stream = nullptr;
    ASSERT_EQ(CreateMemoryStream(block, true, &stream), S_OK);
    // The block holds marker 2, one dimension, type 8 and bounds 0 to 0, then a string length of 1
    // and a single byte.
    SAFEARRAY* back = nullptr;
    EXPECT_EQ(ReadSafeArray(stream, &back), PelmoErrorResult(IDS_E_BADDATATYPE));
    EXPECT_EQ(back, nullptr);
    EXPECT_EQ(LastErrorText(), u"The Array contains a data type this program does not accept");
    stream->Release();
}

TEST(FormatTimestampText, EmptyIsNotNull)
{
    BSTR text = nullptr;
    // With -1 for both flags the date and the time are left out, and the result is still an
    // allocated string that the caller must free.
    ASSERT_EQ(FormatTimestamp(36526.5, -1, -1, &text), S_OK);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(SysStringLen(text), 0u);
    SysFreeString(text);
    ASSERT_EQ(FormatTimestamp(36526.5, 0, TIME_FORCE24HOURFORMAT, &text), S_OK);
    // The .5 in the value is noon, and 36526 is the first day of 2000.
    EXPECT_EQ(com::BstrView(text), u"1/1/2000 12:00:00");
    SysFreeString(text);
}

} // namespace
