/*
 * Checks strings stored as a 4-byte count followed by UTF-16 text. The count is in bytes and
 * includes the terminator, so 0 means no string and 2 an empty one. Bad input is tried first, then
 * strings are written and read back.
 */
#include "pelmo/StreamString.h"

#include "com/Bstr.h"

#include <gtest/gtest.h>

namespace {

// The count is passed apart from the text so that the two can disagree.
std::vector<BYTE> Counted(DWORD count, std::initializer_list<char16_t> units)
{
    std::vector<BYTE> bytes;
    for (int i = 0; i < 4; ++i)
        bytes.push_back(static_cast<BYTE>(count >> (8 * i)));
    for (char16_t u : units) {
        bytes.push_back(static_cast<BYTE>(u));
        bytes.push_back(static_cast<BYTE>(u >> 8));
    }
    return bytes;
}

// "Ab" with its terminator is three units, hence count 6. Counts that are odd, or larger than the
// bytes left, fail and leave the output null. The last unit is taken as the terminator whatever it
// holds, so 'c' is dropped.
TEST(StreamString, CountsFromTheFileAreBoundedBeforeAllocating)
{
    const struct
    {
        const char* what;
        std::vector<BYTE> bytes;
        HRESULT hr;
        bool isNull;
        std::u16string text;
    } cases[] = {
        {"count 0 leaves no string", Counted(0, {}), S_OK, true, u""},
        {"count 2 is empty, not null", Counted(2, {0}), S_OK, false, u""},
        {"text", Counted(6, {'A', 'b', 0}), S_OK, false, u"Ab"},
        {"terminator not trusted", Counted(6, {'A', 'b', 'c'}), S_OK, false, u"Ab"},
        {"count 1", Counted(1, {}), E_FAIL, true, u""},
        {"odd count", Counted(5, {'A', 'b', 0}), E_FAIL, true, u""},
        {"beyond the stream", Counted(0x7FFFFFF0, {'A', 0}), E_FAIL, true, u""},
        {"ends inside the text", Counted(8, {'A', 'b', 0}), E_FAIL, true, u""},
        {"no count", std::vector<BYTE>{1, 0}, E_FAIL, true, u""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CByteSpanReader reader(c.bytes);
        BSTR out = nullptr;
        EXPECT_EQ(ReadStreamString(reader, &out), c.hr);
        EXPECT_EQ(out == nullptr, c.isNull);
        if (out) {
            EXPECT_EQ(com::BstrView(out), c.text);
            EXPECT_EQ(out[SysStringLen(out)], 0);
        }
        // SysFreeString accepts null, so failed cases need no branch.
        SysFreeString(out);
    }
}

TEST(StreamString, WritesWhatItReads)
{
    for (const char16_t* text : {static_cast<const char16_t*>(nullptr), u"", u"Profile 1"}) {
        CByteVectorWriter writer;
        BSTR value = text ? SysAllocString(text) : nullptr;
        ASSERT_EQ(WriteStreamString(writer, value), S_OK);
        // "Profile 1" has nine characters: 4 + 18 + 2 = 24 bytes. An empty string takes 6 and a
        // null one just the count.
        EXPECT_EQ(writer.Bytes().size(), text ? 4 + 2 * SysStringLen(value) + 2 : 4u);
        CByteSpanReader reader(writer.Bytes());
        BSTR back = nullptr;
        ASSERT_EQ(ReadStreamString(reader, &back), S_OK);
        EXPECT_EQ(back == nullptr, value == nullptr);
        EXPECT_EQ(com::BstrView(back), com::BstrView(value));
        SysFreeString(back);
        SysFreeString(value);
    }
}

} // namespace
