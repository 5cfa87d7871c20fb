/*
 * Checks that BSTR functions and the ComBstr wrapper keep the stored length, the terminating zero
 * and the difference between null and empty text. The tests allocate a string, read its length and
 * units back, then free it or let a wrapper own it. Lengths come from the stored byte count, not
 * from a search for a zero.
 */
#include "com/Bstr.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(Bstr, NullStaysApartFromEmpty)
{
    EXPECT_EQ(SysAllocString(nullptr), nullptr);
    BSTR empty = SysAllocString(u"");
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(SysStringLen(empty), 0u);
    EXPECT_EQ(empty[0], u'\0');
    EXPECT_EQ(SysStringLen(nullptr), 0u);
    EXPECT_EQ(SysStringByteLen(nullptr), 0u);

    com::ComBstr nullText;
    com::ComBstr emptyText(empty);
    SysFreeString(empty);
    // Copying and assigning must carry null over as null, since a copy through the text alone
    // would turn it into an empty string.
    com::ComBstr nullCopy = nullText;
    com::ComBstr emptyCopy = emptyText;
    EXPECT_TRUE(nullCopy.IsNull());
    EXPECT_FALSE(emptyCopy.IsNull());
    EXPECT_EQ(emptyCopy.Length(), 0u);
    emptyCopy = nullText;
    EXPECT_TRUE(emptyCopy.IsNull());
    SysFreeString(nullptr);
}

TEST(Bstr, LengthPrefixCountsEmbeddedZerosAndTerminates)
{
    BSTR text = SysAllocStringLen(u"abc\0def", 7);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(SysStringLen(text), 7u);
    EXPECT_EQ(SysStringByteLen(text), 14u);
    EXPECT_EQ(text[3], u'\0');
    EXPECT_EQ(text[6], u'f');
    EXPECT_EQ(text[7], u'\0');
    EXPECT_EQ(com::BstrView(text), std::u16string_view(u"abc\0def", 7));
    SysFreeString(text);

    BSTR zeros = SysAllocStringLen(nullptr, 4);
    ASSERT_NE(zeros, nullptr);
    EXPECT_EQ(SysStringLen(zeros), 4u);
    for (int i = 0; i <= 4; ++i)
        EXPECT_EQ(zeros[i], 0);
    SysFreeString(zeros);
}

TEST(Bstr, ByteAllocationKeepsOddCounts)
{
    BSTR bytes = SysAllocStringByteLen("abc", 3);
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(SysStringByteLen(bytes), 3u);
    // Three bytes hold one whole 16-bit unit, so the character length is 3 / 2 = 1 while the byte
    // length stays 3.
    EXPECT_EQ(SysStringLen(bytes), 1u);
    EXPECT_EQ(std::memcmp(bytes, "abc", 4), 0); // the text, then a zero
    EXPECT_EQ(bytes[2], 0);                     // a whole zero unit after the odd byte
    SysFreeString(bytes);

    // What a stream string of 2n+2 bytes gives: n characters and the stored terminator.
    const char16_t stored[] = u"Name";
    // Ten bytes are four characters and the zero, so the length is 5, not 4.
    BSTR fromStream = SysAllocStringByteLen(reinterpret_cast<const char*>(stored), 10);
    EXPECT_EQ(SysStringLen(fromStream), 5u);
    SysFreeString(fromStream);
}

TEST(Bstr, Reallocation)
{
    BSTR text = SysAllocString(u"old");
    EXPECT_EQ(SysReAllocString(&text, u"newer"), TRUE);
    EXPECT_EQ(com::BstrView(text), u"newer");
    EXPECT_EQ(SysReAllocStringLen(&text, u"abcdef", 2), TRUE);
    EXPECT_EQ(com::BstrView(text), u"ab");
    // A null source frees the old text and leaves null, so nothing remains to free here.
    EXPECT_EQ(SysReAllocString(&text, nullptr), TRUE);
    EXPECT_EQ(text, nullptr);
}

TEST(Bstr, Utf8RoundTrip)
{
    const std::string utf8 = "Lautsprecher \xC3\xA4 \xE2\x82\xAC \xF0\x9F\x8E\xB5";
    BSTR text = com::AllocBstrFromUtf8(utf8);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(SysStringLen(text), 19u); // the last code point takes two units
    EXPECT_EQ(com::Utf8FromBstr(text), utf8);
    SysFreeString(text);
    // The literal is split because "\xFFb" would be read as one hex escape.
    EXPECT_EQ(com::Utf16FromUtf8("a\xFF"
                                 "b"),
              u"a\uFFFDb");
}

} // namespace
