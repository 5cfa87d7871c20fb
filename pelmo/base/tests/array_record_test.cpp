/*
 * Tests the stored form of an array by spelling out records byte by byte and passing them through
 * ReadArrayRecord and WriteArrayRecord. Bytes appends fields in the order the reader takes them,
 * so valid and damaged records are built the same way. The cases cover both layouts, the marker
 * for no array, null strings, and damaged input that must give an error with no array reported.
 */
#include "pelmo/ArrayRecord.h"
#include "pelmo/PelmoErrors.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

class Bytes
{
public:
    // The argument's type sets the width of the field: Put(1) adds four bytes and Put(1.0) adds
    // eight. No padding is added, and the bytes are in the machine's own order.
    template <class T> Bytes& Put(T value)
    {
        BYTE raw[sizeof(T)];
        std::memcpy(raw, &value, sizeof(T));
        m_bytes.insert(m_bytes.end(), raw, raw + sizeof(T));
        return *this;
    }
    // The head of the current layout takes 8 bytes: a marker, a dimension count and an element
    // type.
    Bytes& Head(WORD marker, DWORD dims, WORD type)
    {
        return Put<WORD>(marker).Put<DWORD>(dims).Put<WORD>(type);
    }
    Bytes& Bound(LONG lower, LONG upper) { return Put(lower).Put(upper); }
    const std::vector<BYTE>& Get() const { return m_bytes; }

private:
    std::vector<BYTE> m_bytes;
};

HRESULT Read(const std::vector<BYTE>& bytes, ArrayRecord* record, bool* present)
{
    CByteSpanReader reader(bytes);
    return ReadArrayRecord(reader, record, present);
}

TEST(ArrayRecord, FloatMatrixRoundTripsByteForByte)
{
    Bytes b;
    // Bounds include both ends, so 1 to 2 by 1 to 3 makes six floats.
    b.Head(2, 2, 4).Bound(1, 2).Bound(1, 3);
    for (float f : {1.f, 2.f, 3.f, 4.f, 5.f, 6.f})
        b.Put(f);
    ArrayRecord record;
    bool present = false;
    ASSERT_EQ(Read(b.Get(), &record, &present), S_OK);
    ASSERT_TRUE(present);
    EXPECT_EQ(record.elementType, kArrayElementFloat);
    ASSERT_EQ(record.bounds.size(), 2u);
    EXPECT_EQ(record.bounds[1].lower, 1);
    EXPECT_EQ(record.bounds[1].upper, 3);
    EXPECT_EQ(record.ElementCount(), 6u);
    float third = 0;
    // Elements are kept as raw bytes, so the third float begins at byte 8.
    std::memcpy(&third, record.elements.data() + 8, 4);
    EXPECT_EQ(third, 3.f);

    CByteVectorWriter writer;
    ASSERT_EQ(WriteArrayRecord(writer, &record), S_OK);
    EXPECT_EQ(writer.Bytes(), b.Get());
}

TEST(ArrayRecord, NoArrayIsTheMarkerAlone)
{
    CByteVectorWriter writer;
    ASSERT_EQ(WriteArrayRecord(writer, nullptr), S_OK);
    EXPECT_EQ(writer.Bytes(), (std::vector<BYTE>{0, 0}));
    ArrayRecord record;
    // Starts true, so the check below proves that the reader clears it.
    bool present = true;
    EXPECT_EQ(Read(writer.Bytes(), &record, &present), S_OK);
    EXPECT_FALSE(present);
}

TEST(ArrayRecord, StringsKeepNullDistinctFromEmpty)
{
    ArrayRecord record;
    record.elementType = kArrayElementString;
    record.bounds = {{0, 2}};
    // A null string is stored as length 0, while an empty one has length 2 for its terminator.
    // Left takes 10 bytes, four characters and a terminator.
    record.strings = {std::u16string(u"Left"), std::nullopt, std::u16string()};
    CByteVectorWriter writer;
    ASSERT_EQ(WriteArrayRecord(writer, &record), S_OK);
    // 16 bytes of head and bounds, then 4+10, 4, 4+2.
    EXPECT_EQ(writer.Bytes().size(), 16u + 14 + 4 + 6);

    ArrayRecord back;
    bool present = false;
    ASSERT_EQ(Read(writer.Bytes(), &back, &present), S_OK);
    ASSERT_EQ(back.strings.size(), 3u);
    EXPECT_EQ(back.strings[0], std::u16string(u"Left"));
    EXPECT_FALSE(back.strings[1].has_value());
    ASSERT_TRUE(back.strings[2].has_value());
    EXPECT_TRUE(back.strings[2]->empty());
}

TEST(ArrayRecord, OlderLayoutGivesTheElementSize)
{
    Bytes b;
    // In layout 1 the field after the dimension count is a DWORD holding the element size, so 8
    // stands for double.
    b.Put<WORD>(1).Put<DWORD>(1).Put<DWORD>(8).Bound(0, 0).Put(2.5);
    ArrayRecord record;
    bool present = false;
    ASSERT_EQ(Read(b.Get(), &record, &present), S_OK);
    EXPECT_EQ(record.elementType, kArrayElementDouble);
    // Type 0 of the current layout means float.
    Bytes f;
    f.Head(2, 1, 0).Bound(0, 0).Put(1.f);
    ASSERT_EQ(Read(f.Get(), &record, &present), S_OK);
    EXPECT_EQ(record.elementType, kArrayElementFloat);
}

TEST(ArrayRecord, MalformedRecordsAreErrorsNotAllocations)
{
    // Most damage gives this one error; too many dimensions and a stream that ends within the head
    // have their own codes.
    const HRESULT bad = PelmoErrorResult(IDS_E_BADDATATYPE);
    // Several cases aim at arithmetic on untrusted counts. Two bounds of 0 to 0x7FFFFFFF give 2^62
    // elements, and at four bytes each the size is 2^64, which wraps to zero in 64 bits. String
    // lengths are in bytes and include the terminator, so 1, an odd number or a missing terminator
    // is refused. Variants holding a string, an interface or a reference are refused because a
    // stored address means nothing in the reading process.
    const struct
    {
        const char* what;
        Bytes bytes;
        HRESULT expected;
    } cases[] = {
        {"marker 3", Bytes().Head(3, 1, 4).Bound(0, 0).Put(1.f), bad},
        {"element type 3", Bytes().Head(2, 1, 3).Bound(0, 0).Put(1), bad},
        {"older layout size 2", Bytes().Put<WORD>(1).Put<DWORD>(1).Put<DWORD>(2).Bound(0, 0), bad},
        {"three dimensions", Bytes().Head(2, 3, 4).Bound(0, 0).Bound(0, 0).Bound(0, 0).Put(1.f),
         PelmoErrorResult(IDS_E_TOOMANYDIMENSIONS)},
        {"huge dimension count", Bytes().Head(2, 0xFFFFFFFF, 4),
         PelmoErrorResult(IDS_E_TOOMANYDIMENSIONS)},
        {"no dimensions", Bytes().Head(2, 0, 4), bad},
        {"bounds reversed", Bytes().Head(2, 1, 4).Bound(5, 2), bad},
        {"count beyond the stream", Bytes().Head(2, 2, 4).Bound(0, 0x7FFFFFFF).Bound(0, 0x7FFFFFFF),
         bad},
        {"one element short", Bytes().Head(2, 1, 5).Bound(0, 1).Put(1.0), bad},
        {"string length 1", Bytes().Head(2, 1, 8).Bound(0, 0).Put<DWORD>(1).Put<BYTE>('A'), bad},
        {"odd string length",
         Bytes().Head(2, 1, 8).Bound(0, 0).Put<DWORD>(5).Put<DWORD>(65).Put<BYTE>(0), bad},
        {"string beyond the stream", Bytes().Head(2, 1, 8).Bound(0, 0).Put<DWORD>(0x7FFFFFFE), bad},
        {"string without terminator",
         Bytes().Head(2, 1, 8).Bound(0, 0).Put<DWORD>(4).Put<char16_t>('A').Put<char16_t>('B'),
         bad},
        {"many strings, few bytes", Bytes().Head(2, 1, 8).Bound(0, 1000000).Put<DWORD>(0), bad},
        {"variant holding a string pointer",
         Bytes().Head(2, 1, 12).Bound(0, 0).Put<WORD>(8).Put<WORD>(0).Put<DWORD>(0).Put<ULONGLONG>(
             0x41414141),
         bad},
        {"variant holding an interface",
         Bytes().Head(2, 1, 12).Bound(0, 0).Put<WORD>(9).Put<WORD>(0).Put<DWORD>(0).Put<ULONGLONG>(
             1),
         bad},
        {"variant by reference",
         Bytes()
             .Head(2, 1, 12)
             .Bound(0, 0)
             .Put<WORD>(0x4004)
             .Put<WORD>(0)
             .Put<DWORD>(0)
             .Put<ULONGLONG>(1),
         bad},
        {"truncated head", Bytes().Put<WORD>(2).Put<WORD>(1), STG_E_READFAULT},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ArrayRecord record;
        // Set to true before each read, so a reader that fails without clearing it is caught.
        bool present = true;
        EXPECT_EQ(Read(c.bytes.Get(), &record, &present), c.expected);
        EXPECT_FALSE(present);
    }
}

TEST(ArrayRecord, NumericVariantsAreAccepted)
{
    Bytes b;
    b.Head(2, 1, 12).Bound(0, 1);
    // A stored variant takes 16 bytes whatever its type. The float needs four bytes of padding
    // after its value and the double none, so two variants make 32.
    b.Put<WORD>(4).Put<WORD>(0).Put<DWORD>(0).Put(1.5f).Put<DWORD>(0);
    b.Put<WORD>(5).Put<WORD>(0).Put<DWORD>(0).Put(2.5);
    ArrayRecord record;
    bool present = false;
    ASSERT_EQ(Read(b.Get(), &record, &present), S_OK);
    EXPECT_EQ(record.elements.size(), 32u);
}

TEST(ArrayRecord, UnstorableElementSizeWritesNoArray)
{
    ArrayRecord record;
    record.elementType = 3;
    record.bounds = {{0, 0}};
    record.elements = {1, 0, 0, 0};
    CByteVectorWriter writer;
    // The call fails, yet the marker for no array is still written, so a reader finds a complete
    // record at this place.
    EXPECT_EQ(WriteArrayRecord(writer, &record), PelmoErrorResult(IDS_E_BADDATATYPE));
    EXPECT_EQ(writer.Bytes(), (std::vector<BYTE>{0, 0}));
}

} // namespace
