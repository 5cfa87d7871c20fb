/*
 * Pins down the bytes an archive writes and how it reads them back, with memory files in place of
 * disk files. Stored runs a callback on a storing archive and returns what reached the file, and
 * Loader sets up a loading archive over given bytes. Many tests compare with bytes written out by
 * hand, so an error made alike in both directions still shows, and then read the data back.
 * Failures are mostly told apart by the cause in the exception.
 */
#include "mfc/Archive.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

std::vector<BYTE> Stored(const std::function<void(CArchive&)>& store, int bufferSize = 4096)
{
    CMemFile file;
    CArchive archive(&file, CArchive::store, bufferSize);
    store(archive);
    // Close pushes the buffered bytes into the file; without it Detach would return too little.
    archive.Close();
    return file.Detach();
}

// An archive that loads the given bytes.
struct Loader
{
    explicit Loader(const std::vector<BYTE>& bytes, int bufferSize = 4096)
        : file(bytes.data(), static_cast<UINT>(bytes.size())),
          archive(&file, CArchive::load, bufferSize)
    {
    }
    // Declared before the archive, which takes its address: members are built in this order and
    // destroyed in reverse, so the file outlives the archive. The file copies the bytes, which
    // lets a Loader be built from a temporary vector.
    CMemFile file;
    CArchive archive;
};

std::vector<BYTE> Bytes(std::initializer_list<int> values)
{
    std::vector<BYTE> bytes;
    for (int v : values)
        bytes.push_back(static_cast<BYTE>(v));
    return bytes;
}

// count must not exceed the size of bytes, or the end iterator would lie outside the vector.
std::vector<BYTE> Head(const std::vector<BYTE>& bytes, std::size_t count)
{
    return std::vector<BYTE>(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(count));
}

// A text of `length` characters; with `unicode` one of them has no Windows-1252 byte.
std::string Text(std::size_t length, bool unicode)
{
    // The length counts characters, not bytes: Text(3, false) is "a", e acute and the euro sign,
    // which take 1 + 2 + 3 = 6 bytes in UTF-8 but 3 in Windows-1252. The unicode flag has an
    // effect from length 2 on.
    std::string text;
    for (std::size_t i = 0; i < length; ++i) {
        if (i == 1)
            text += unicode ? "\xCE\xA9" : "\xC3\xA9"; // Omega, or e acute (0xE9)
        else if (i == 2)
            text += "\xE2\x82\xAC"; // the euro sign, 0x80 in Windows-1252
        else
            text += static_cast<char>('a' + i % 26);
    }
    return text;
}

TEST(ArchiveStringTest, CountedStringsAreByteExactAtEveryLengthBoundary)
{
    struct Case
    {
        std::size_t length;
        std::vector<BYTE> prefix; // the length bytes (after the Unicode mark, if any)
    };
    // The lengths sit on both sides of each change of form. One byte goes up to 254, and 0xFF
    // announces a 16-bit length. That ends at 65533, because 0xFFFE in this place marks Unicode
    // and 0xFFFF announces 32 bits. 70000 is 0x00011170, stored as 70 11 01 00.
    const std::vector<Case> cases = {
        {0, Bytes({0x00})},
        {254, Bytes({0xFE})},
        {255, Bytes({0xFF, 0xFF, 0x00})},
        {65533, Bytes({0xFF, 0xFD, 0xFF})},
        {65534, Bytes({0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0x00, 0x00})},
        {65535, Bytes({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00})},
        {70000, Bytes({0xFF, 0xFF, 0xFF, 0x70, 0x11, 0x01, 0x00})},
    };
    for (bool unicode : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE((unicode ? "unicode " : "ansi ") + std::to_string(c.length));
            // An empty text has no character that needs Unicode, so neither the mark nor the
            // double width is expected for it.
            const std::string text = Text(c.length, unicode && c.length > 0);
            const auto bytes = Stored([&](CArchive& ar) { ar << CString(text); });

            std::vector<BYTE> expected;
            if (unicode && c.length > 0)
                expected = Bytes({0xFF, 0xFE, 0xFF});
            expected.insert(expected.end(), c.prefix.begin(), c.prefix.end());
            // The characters used here each take one UTF-16 unit, so two bytes are enough for the
            // wide form.
            const std::size_t width = unicode && c.length > 0 ? 2 : 1;
            // An ASSERT, so that a wrong size ends the test before Head and body reach beyond the
            // data.
            ASSERT_EQ(bytes.size(), expected.size() + c.length * width);
            EXPECT_EQ(Head(bytes, expected.size()), expected);
            if (c.length >= 3) {
                const BYTE* body = bytes.data() + expected.size();
                if (width == 1) {
                    EXPECT_EQ(body[0], 'a');
                    EXPECT_EQ(body[1], 0xE9);
                    EXPECT_EQ(body[2], 0x80);
                } else {
                    // UTF-16 with the low byte first: 'a' is 0x0061, Omega 0x03A9 and the euro
                    // sign 0x20AC.
                    EXPECT_EQ(std::vector<BYTE>(body, body + 6),
                              Bytes({'a', 0, 0xA9, 0x03, 0xAC, 0x20}));
                }
            }

            Loader loader(bytes);
            CString back;
            loader.archive >> back;
            EXPECT_EQ(back.str(), text);
            // A further read has to fail, which shows that the first one used up all the bytes.
            EXPECT_THROW(loader.archive >> back, CArchiveException) << "nothing is left";
        }
    }
}

TEST(ArchiveStringTest, ReadsStringsWrittenByTheFrameworkInEitherForm)
{
    struct Case
    {
        std::vector<BYTE> bytes;
        std::string text;
    };
    // Besides the usual forms, these cover lengths stored wider than needed. The pair D83D DE00
    // joins to U+1F600, four bytes in UTF-8, and a lone D800 becomes the replacement character
    // U+FFFD. Byte 0x81 has no printable Windows-1252 character and comes back as U+0081. The last
    // case keeps a zero byte inside the text.
    const std::vector<Case> cases = {
        {Bytes({0x0A, 'T', 'A', 'V', 'O', 'K', 'W', 'T', '0', '0', '0'}), "TAVOKWT000"},
        {Bytes({0xFF, 0xFE, 0xFF, 0x0A, 'T', 0, 'A', 0, 'V', 0, 'O', 0,
                'K',  0,    'W',  0,    'T', 0, '0', 0, '0', 0, '0', 0}),
         "TAVOKWT000"},
        {Bytes({0xFF, 0x03, 0x00, 'a', 'b', 'c'}), "abc"}, // a longer form than needed
        {Bytes({0xFF, 0xFF, 0xFF, 0x02, 0, 0, 0, 'h', 'i'}), "hi"},
        {Bytes({0xFF, 0xFE, 0xFF, 0xFF, 0x02, 0x00, 0x3D, 0xD8, 0x00, 0xDE}),
         "\xF0\x9F\x98\x80"}, // a surrogate pair, with a 16-bit length
        {Bytes({0x04, 0x80, 0x81, 0x9F, 0xFF}), "\xE2\x82\xAC\xC2\x81\xC5\xB8\xC3\xBF"},
        {Bytes({0xFF, 0xFE, 0xFF, 0x01, 0x00, 0xD8}), "\xEF\xBF\xBD"}, // a lone surrogate
        {Bytes({0x03, 'a', 0x00, 'b'}), std::string("a\0b", 3)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        Loader loader(c.bytes);
        EXPECT_EQ(loader.archive.ReadCountedString(), c.text);
    }
}

TEST(ArchiveStringTest, UnicodeIsWrittenOnlyWhenAnsiCannotHoldTheText)
{
    // Both characters have a Windows-1252 byte, so the length is 2 although the UTF-8 text has
    // five bytes.
    EXPECT_EQ(Stored([](CArchive& ar) { ar << CString("\xC3\xA9\xE2\x82\xAC"); }),
              Bytes({0x02, 0xE9, 0x80}));
    // The summation sign U+2211 has none, so the mark comes first, then a length of one unit and
    // the unit itself, low byte first.
    EXPECT_EQ(Stored([](CArchive& ar) { ar << CString("\xE2\x88\x91"); }),
              Bytes({0xFF, 0xFE, 0xFF, 0x01, 0x11, 0x22}));
}

TEST(ArchiveTest, ValuesAreLittleEndian)
{
    const auto bytes = Stored([](CArchive& ar) {
        // The values take 1 + 2 + 2 + 4 + 4 + 4 + 8 + 8 + 4 = 37 bytes without padding. The
        // negative ones check the sign, and 1.0f is 0x3F800000, stored as 00 00 80 3F.
        ar << static_cast<BYTE>(0xAB) << static_cast<WORD>(0x1234) << static_cast<SHORT>(-2)
           << static_cast<LONG>(-2) << static_cast<DWORD>(0x89ABCDEF) << 1.0f << -2.0
           << static_cast<LONGLONG>(0x0102030405060708) << CTime(0x12345678);
    });
    EXPECT_EQ(bytes,
              Bytes({0xAB, 0x34, 0x12, 0xFE, 0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0xEF, 0xCD, 0xAB, 0x89,
                     0x00, 0x00, 0x80, 0x3F, 0,    0,    0,    0,    0,    0,    0x00, 0xC0, 0x08,
                     0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01, 0x78, 0x56, 0x34, 0x12}));

    Loader loader(bytes);
    BYTE b;
    WORD w;
    SHORT s;
    LONG l;
    DWORD d;
    float f;
    double g;
    LONGLONG q;
    CTime t;
    loader.archive >> b >> w >> s >> l >> d >> f >> g >> q >> t;
    EXPECT_EQ(b, 0xAB);
    EXPECT_EQ(w, 0x1234);
    EXPECT_EQ(s, -2);
    EXPECT_EQ(l, -2);
    EXPECT_EQ(d, 0x89ABCDEFu);
    EXPECT_EQ(f, 1.0f);
    EXPECT_EQ(g, -2.0);
    EXPECT_EQ(q, 0x0102030405060708);
    EXPECT_EQ(t.GetTime(), 0x12345678);
}

TEST(ArchiveTest, TimeIsThirtyTwoBitsOfSeconds)
{
    EXPECT_EQ(Stored([](CArchive& ar) { ar << CTime(0xFFFFFFFFLL); }),
              Bytes({0xFF, 0xFF, 0xFF, 0xFF}));
    Loader loader(Bytes({0xFF, 0xFF, 0xFF, 0xFF}));
    CTime t;
    loader.archive >> t;
    EXPECT_EQ(t.GetTime(), 0xFFFFFFFFLL) << "read as unsigned: times up to 2106";
    // One second below and one above the range of an unsigned 32-bit value; both must be refused
    // and not cut down to 32 bits.
    for (std::int64_t seconds : {std::int64_t{-1}, std::int64_t{0x100000000}}) {
        CMemFile file;
        CArchive archive(&file, CArchive::store);
        try {
            archive << CTime(seconds);
            FAIL() << "a time outside 32 bits was written";
        } catch (const CArchiveException& e) {
            EXPECT_EQ(e.m_cause, CArchiveException::badIndex);
        }
    }
}

TEST(ArchiveTest, CountsUseSixteenBitsBelowTheEscape)
{
    EXPECT_EQ(Stored([](CArchive& ar) { ar.WriteCount(0xFFFE); }), Bytes({0xFE, 0xFF}));
    // 0xFFFF itself announces the long form, so it cannot stand for a count and is written as the
    // escape followed by 32 bits.
    EXPECT_EQ(Stored([](CArchive& ar) { ar.WriteCount(0xFFFF); }),
              Bytes({0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00}));
    for (DWORD count : {0u, 1u, 0xFFFEu, 0xFFFFu, 0x10000u, 0xFFFFFFFFu}) {
        Loader loader(Stored([&](CArchive& ar) { ar.WriteCount(count); }));
        EXPECT_EQ(loader.archive.ReadCount(), count);
    }
}

TEST(ArchiveTest, EveryTruncationRaisesEndOfFile)
{
    // Holds each kind of item, among them a string with a 16-bit length, a count in its long form
    // and a Unicode string, so that the cuts fall inside all of them.
    const auto bytes = Stored([](CArchive& ar) {
        ar << static_cast<LONG>(7) << CString(Text(300, false)) << 3.5 << CTime(1000);
        ar.WriteCount(0x12345);
        ar << CString(Text(20, true)) << static_cast<WORD>(9);
    });
    // Stops one short of the full size, since the complete data would load without an error.
    for (std::size_t length = 0; length < bytes.size(); ++length) {
        SCOPED_TRACE(length);
        // A heap copy of exactly `length` bytes, so a read past it is caught by the sanitizer.
        const std::vector<BYTE> truncated = Head(bytes, length);
        // The stored data comes to 371 bytes, so a buffer of 128 has to be refilled on the way and
        // cuts also fall behind a refill.
        Loader loader(truncated, 128);
        try {
            LONG l;
            CString s;
            double d;
            CTime t;
            WORD w;
            // The reads follow the order of the writes above; in another order the cut data would
            // be taken for something else and might fail with a different cause.
            loader.archive >> l >> s >> d >> t;
            loader.archive.ReadCount();
            loader.archive >> s >> w;
            FAIL() << "read a truncated archive to its end";
        } catch (const CArchiveException& e) {
            EXPECT_EQ(e.m_cause, CArchiveException::endOfFile);
        }
    }
}

TEST(ArchiveTest, AHugeLengthInShortDataIsEndOfFileNotAnAllocation)
{
    // The first two claim 0xFFFFFFFE characters, one byte wide and in Unicode. The third goes
    // through the 8-, 16- and 32-bit escapes to a 64-bit length of 0x7FFFFFFFFFFFFFFF. In each
    // case hardly any data follows.
    for (const auto& bytes : {Bytes({0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 'a', 'b', 'c'}),
                              Bytes({0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 'a', 0}),
                              Bytes({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                     0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 'a'})}) {
        Loader loader(bytes);
        try {
            loader.archive.ReadCountedString();
            FAIL() << "a string longer than its data was read";
        } catch (const CArchiveException& e) {
            EXPECT_EQ(e.m_cause, CArchiveException::endOfFile);
        }
    }
}

TEST(ArchiveTest, ADoubleUnicodeMarkIsABadFormat)
{
    // FF FE FF may stand once before the length. Here it stands where the length should follow,
    // which is an error in the format and not an end of the data.
    Loader loader(Bytes({0xFF, 0xFE, 0xFF, 0xFF, 0xFE, 0xFF, 0x00}));
    try {
        loader.archive.ReadCountedString();
        FAIL();
    } catch (const CArchiveException& e) {
        EXPECT_EQ(e.m_cause, CArchiveException::badIndex);
    }
}

TEST(ArchiveTest, WrongDirectionIsRefused)
{
    CMemFile file;
    {
        // The inner block destroys the archive before the file it points to.
        CArchive storing(&file, CArchive::store);
        LONG value;
        try {
            storing >> value;
            FAIL();
        } catch (const CArchiveException& e) {
            EXPECT_EQ(e.m_cause, CArchiveException::writeOnly);
        }
    }
    Loader loader(Bytes({1, 0, 0, 0}));
    try {
        loader.archive << static_cast<LONG>(1);
        FAIL();
    } catch (const CArchiveException& e) {
        EXPECT_EQ(e.m_cause, CArchiveException::readOnly);
    }
}

TEST(ArchiveTest, SmallBuffersAndLargeBlocksGiveTheSameBytes)
{
    std::vector<BYTE> block(1000);
    // The factor 7 makes the pattern repeat after 256 bytes and not after 128, so a block shifted
    // by one small buffer would not compare equal.
    for (std::size_t i = 0; i < block.size(); ++i)
        block[i] = static_cast<BYTE>(i * 7);
    const auto write = [&](CArchive& ar) {
        for (int i = 0; i < 50; ++i)
            ar << static_cast<LONG>(i);
        ar.Write(block.data(), static_cast<UINT>(block.size()));
        ar << CString(Text(500, false)) << static_cast<BYTE>(1);
    };
    const auto reference = Stored(write, 4096);
    // The 200 bytes of numbers and the block of 1000 both exceed the small buffer, so this covers
    // flushing between values as well as a single write larger than the buffer.
    EXPECT_EQ(Stored(write, 128), reference);

    Loader loader(reference, 128);
    for (int i = 0; i < 50; ++i) {
        LONG value;
        loader.archive >> value;
        // An ASSERT, because after one wrong value the rest would be read from the wrong place.
        ASSERT_EQ(value, i);
    }
    std::vector<BYTE> back(block.size());
    EXPECT_EQ(loader.archive.Read(back.data(), static_cast<UINT>(back.size())), back.size());
    EXPECT_EQ(back, block);
    CString text;
    BYTE last;
    loader.archive >> text >> last;
    EXPECT_EQ(text.str(), Text(500, false));
    EXPECT_EQ(last, 1);
    BYTE spare[4];
    EXPECT_EQ(loader.archive.Read(spare, 4), 0u) << "Read reports the end instead of throwing";
}

TEST(ArchiveTest, LoadingFlushLeavesTheFileAfterWhatWasUsed)
{
    CMemFile file;
    const auto bytes = Bytes({1, 0, 0, 0, 2, 0, 0, 0, 3});
    file.Attach(bytes.data(), static_cast<UINT>(bytes.size()));
    CArchive archive(&file, CArchive::load);
    LONG value;
    archive >> value;
    // The archive may have buffered all 9 bytes although one LONG used just 4. Flush has to set
    // the file back to the first unused byte, so that others can go on reading there.
    archive.Flush();
    EXPECT_EQ(file.GetPosition(), 4u);
}

TEST(ArchiveTest, AnArchiveDestroyedWithoutCloseWritesNothingMore)
{
    CMemFile file;
    {
        CArchive archive(&file, CArchive::store);
        archive << static_cast<LONG>(5);
    }
    // The four bytes were still in the buffer, and the destructor drops them, so an archive
    // abandoned by an exception adds nothing more.
    EXPECT_EQ(file.GetLength(), 0u);
    {
        CArchive archive(&file, CArchive::store);
        archive << static_cast<LONG>(5);
        archive.Close();
        // A closed archive refuses further values; the length of 4 checked below shows that the
        // second number did not reach the file.
        EXPECT_THROW(archive << static_cast<LONG>(6), CArchiveException);
    }
    EXPECT_EQ(file.GetLength(), 4u);
}

TEST(ArchiveTest, ExceptionsNameTheFile)
{
    CArchiveException error(CArchiveException::badSchema, "Workspace.pqw");
    EXPECT_NE(error.GetErrorMessage().find("Workspace.pqw"), std::string::npos);
    EXPECT_STRNE(error.what(), "");
    // The numbers are fixed here because code may rely on the values themselves; reordering the
    // enumeration would make these lines fail.
    EXPECT_EQ(static_cast<int>(CArchiveException::badSchema), 7);
    EXPECT_EQ(static_cast<int>(CArchiveException::badIndex), 5);
    EXPECT_EQ(static_cast<int>(CArchiveException::endOfFile), 3);
    EXPECT_EQ(static_cast<int>(CArchiveException::genericException), 1);
}

} // namespace
