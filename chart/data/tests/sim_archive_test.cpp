/*
 * Checks CSimArchive, which reads and writes a signal file: a parenthesised text header followed
 * by a raw body, over a CFile or a standard stream. A loading archive parses the header in its
 * constructor, so the getters can be checked at once; a refused header leaves it at eof with the
 * cause in GetError. A storing archive writes its header once, through WriteHeader or ahead of the
 * first body bytes. The header tests load literal text, the writer tests compare exact output, and
 * the others mostly write a file and read it back.
 */
#include "tesk/SimArchive.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The sum of one value per header entry: mode binary 0x2, struct real 0x10, dmode stream 0x100 and
// dtype bit24 0x3000.
constexpr UINT kBinaryRealStream24 = 0x3112;

// A memory file that keeps the largest transfer it was asked for.
class CountingFile : public CMemFile
{
public:
    using CMemFile::CMemFile;
    UINT Read(void* buffer, UINT count) override
    {
        // Records the count asked for, not the count delivered, so a short read at the end of the
        // file cannot hide an oversized request.
        largest = std::max(largest, count);
        return CMemFile::Read(buffer, count);
    }
    void Write(const void* buffer, UINT count) override
    {
        largest = std::max(largest, count);
        CMemFile::Write(buffer, count);
    }
    UINT largest = 0;
};

// A loading archive over a file that holds `text`.
struct Loaded
{
    explicit Loaded(const std::string& text)
        : file(reinterpret_cast<const BYTE*>(text.data()), static_cast<UINT>(text.size())),
          archive(&file, CSimArchive::load)
    {
    }
    // Must stay declared before the archive: members are initialised in this order, and the
    // archive's constructor already reads the header from the file.
    CMemFile file;
    CSimArchive archive;
};

// Reads byte by byte until nothing comes back, which leaves the archive at eof. Bytes that the
// header reader had swallowed would be missing from the result.
std::string Body(CSimArchive& archive)
{
    std::string body;
    char c;
    while (archive.Read(&c, 1) == 1)
        body += c;
    return body;
}

// Empties the file, so whatever the archive has to write must be written before this call.
// Building the string from a range keeps zero bytes in the body.
std::string Written(CMemFile& file)
{
    std::vector<BYTE> bytes = file.Detach();
    return std::string(bytes.begin(), bytes.end());
}

const std::string kEightLines = "(\n"
                                "    (mode binary)\n"
                                "    (struct real)\n"
                                "    (dmode stream)\n"
                                "    (dtype bit24)\n"
                                "    (samplerate 48000)\n"
                                "    (vsize 65536)\n"
                                ")\n";

TEST(SimArchiveHeader, TheEightLineExample)
{
    Loaded in(kEightLines + "BODY");
    ASSERT_FALSE(in.archive.eof()) << in.archive.GetError();
    EXPECT_TRUE(in.archive.IsLoading());
    EXPECT_EQ(in.archive.GetFlags(), kBinaryRealStream24);
    EXPECT_TRUE(in.archive.IsFlagSet(CSimArchive::MASK_DTYPE, CSimArchive::DTYPE_BIT24));
    EXPECT_EQ(in.archive.GetSampleRate(), 48000u);
    EXPECT_EQ(in.archive.GetVectorSize(), 65536u);
    // The header reader must stop right after the closing line's line feed, because the body
    // starts at the next byte.
    EXPECT_EQ(in.file.GetPosition(), kEightLines.size());
    // With no microphone entries in the header this is 1; MicrophoneEntries expects 0 when they
    // are present.
    EXPECT_EQ(in.archive.GetCalMethod(), 1);
    EXPECT_EQ(in.archive.GetScale(), 1.0);
    EXPECT_TRUE(in.archive.GetError().empty());
    EXPECT_EQ(Body(in.archive), "BODY");
    EXPECT_TRUE(in.archive.eof());
}

TEST(SimArchiveHeader, AcceptedLayouts)
{
    struct Case
    {
        const char* name;
        std::string text;
        UINT flags;
        ULONG vsize;
    };
    // Entries missing from a header leave their value at 0. The two modes combine as 0x1 | 0x2 =
    // 0x3, and the unknown gain entry is skipped because it has the usual shape of a key and one
    // value. The 300 blanks check that an entry is still found when its line does not fit the
    // reader's buffer.
    const std::vector<Case> cases{
        {"entries sharing a line", "(\r\n(mode text)(vsize 10))\r\nB", 0x1, 10},
        {"comments and blank lines",
         ";made by hand\n(\n; a comment inside\n   \n(vsize 3) ; tail\n)\nB", 0, 3},
        {"an entry split over lines", "(\n(vsize\n7\n)\n)\nB", 0, 7},
        {"two modes are ORed", "(\n(mode text)\n(mode binary)\n)\nB", 0x3, 0},
        {"an unknown key with one value", "(\n(gain 3)\n(vsize 2)\n)\nB", 0, 2},
        {"tokens after the end are ignored", "(\n(vsize 1)\n) junk (\nB", 0, 1},
        {"the closing line without a line feed", "(\n(vsize 4)\n)", 0, 4},
        {"a line longer than the reader's", "(" + std::string(300, ' ') + "(vsize 5)\n)\nB", 0, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Loaded in(c.text);
        ASSERT_TRUE(in.archive.GetError().empty()) << in.archive.GetError();
        // A file that ends with the header has nothing more to read.
        EXPECT_EQ(in.archive.eof() != 0, c.text.back() != 'B');
        EXPECT_EQ(in.archive.GetFlags(), c.flags);
        EXPECT_EQ(in.archive.GetVectorSize(), c.vsize);
        if (c.text.back() == 'B') {
            // For the case with junk after the closing parenthesis, this also shows that the rest
            // of that line is dropped and does not leak into the body.
            EXPECT_EQ(Body(in.archive), "B");
        }
    }
}

TEST(SimArchiveHeader, MicrophoneEntries)
{
    Loaded in("(\n(micinvdel 12)\n(micscale 0.25)\n(scale -2.5e-3)\n(serialnum AB-12)\n)\n");
    ASSERT_FALSE(in.archive.eof()) << in.archive.GetError();
    EXPECT_EQ(in.archive.GetMicInvDelay(), 12);
    EXPECT_EQ(in.archive.GetCalMethod(), 0);
    EXPECT_EQ(in.archive.GetMicSplScale(), 0.25);
    EXPECT_EQ(in.archive.GetScale(), -2.5e-3);
    EXPECT_STREQ(in.archive.GetSerialNum(), "AB-12");
    CString serial;
    EXPECT_EQ(in.archive.GetSerialNum(serial), 0);
    EXPECT_EQ(serial, "AB-12");

    // This entry is signed, unlike samplerate, where a minus sign is refused.
    Loaded negative("(\n(micinvdel -7)\n)\n");
    EXPECT_EQ(negative.archive.GetMicInvDelay(), -7);
}

// Every damaged header is refused with its cause and leaves nothing to read.
TEST(SimArchiveHeader, DamagedHeadersAreRefusedWithTheirCause)
{
    struct Case
    {
        const char* name;
        std::string text;
        // A fragment that must occur somewhere in the error text; the rest of the message is free
        // to change.
        const char* cause;
    };
    // Several values sit just past a limit: 4294967296 is 2^32, -2147483649 is one below the
    // smallest 32-bit integer, 129 characters is one too many, and 1e999 overflows a double. Empty
    // lines are reported by number counted from 1, and a lone CR LF counts as empty, whereas the
    // accepted layouts include a line of blanks.
    const std::vector<Case> cases{
        {"an unknown mode word", "(\n(mode hex)\n(vsize 9)\n)\nBODY", "\"hex\" cannot be taken"},
        {"an unknown key with two values", "(\n(gain 3 4)\n)\nBODY", "where an entry should end"},
        {"an empty line inside", "(\n(vsize 9)\n\n)\nBODY", "empty line 3"},
        {"a CR LF line inside", "(\r\n\r\n)\r\nBODY", "empty line 2"},
        {"no opening parenthesis", "vsize 9\nBODY", "before the header's opening"},
        {"a word between entries", "(\n(vsize 9) mode\n)\n", "where an entry should begin"},
        {"an entry without a value", "(\n(vsize)\n)\n", "without a value"},
        {"an entry without a key", "(\n()\n)\n", "without a key"},
        {"vsize not a number", "(\n(vsize many)\n)\n", "\"many\" cannot be taken"},
        {"vsize beyond 32 bits", "(\n(vsize 4294967296)\n)\n", "cannot be taken"},
        {"samplerate beyond 32 bits", "(\n(samplerate 99999999999999999999)\n)\n",
         "cannot be taken"},
        {"a negative samplerate", "(\n(samplerate -48000)\n)\n", "cannot be taken"},
        {"micinvdel beyond 32 bits", "(\n(micinvdel -2147483649)\n)\n", "cannot be taken"},
        {"a scale that is not finite", "(\n(scale 1e999)\n)\n", "cannot be taken"},
        {"a token longer than 128", "(\n(serialnum " + std::string(129, 'S') + ")\n)\n",
         "longer than 128"},
        {"the end of the file after a complete line", "(\n(vsize 9)\n", "file ends before"},
        {"the end of the file inside a line", "(\n(vsize 9)", "file ends before"},
        {"an empty file", "", "file ends before"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Loaded in(c.text);
        // Holds even where BODY follows the header: after a refusal the remaining bytes must not
        // be offered as samples.
        EXPECT_TRUE(in.archive.eof());
        EXPECT_TRUE(static_cast<int>(in.archive));
        EXPECT_NE(in.archive.GetError().find(c.cause), std::string::npos) << in.archive.GetError();
        char byte;
        EXPECT_EQ(in.archive.Read(&byte, 1), 0u);
    }
}

TEST(SimArchiveHeader, ValuesReadBeforeAnErrorAreKept)
{
    // The bad vsize stays 0, but the entries on both sides of it count: the sample rate before it
    // and the mode after it, which sets 0x1. One bad value therefore does not stop the parsing.
    Loaded in("(\n(samplerate 44100)\n(vsize x)\n(mode text)\n)\n");
    EXPECT_TRUE(in.archive.eof());
    EXPECT_EQ(in.archive.GetSampleRate(), 44100u);
    EXPECT_EQ(in.archive.GetVectorSize(), 0u);
    EXPECT_EQ(in.archive.GetFlags(), 0x1u);

    // A token of exactly 128 characters is still taken.
    Loaded longest("(\n(serialnum " + std::string(128, 'S') + ")\n)\n");
    EXPECT_FALSE(longest.archive.eof()) << longest.archive.GetError();
    EXPECT_EQ(std::strlen(longest.archive.GetSerialNum()), 128u);
}

TEST(SimArchiveWriter, BinaryHeaderLinesEndInALineFeed)
{
    CMemFile file;
    CSimArchive out(&file, CSimArchive::store, 48000, 1024, kBinaryRealStream24, "", 1.0);
    EXPECT_TRUE(out.IsStoring());
    out.WriteHeader();
    out.WriteHeader(); // once only
    EXPECT_EQ(Written(file), "(\n"
                             "    (mode binary)\n"
                             "    (struct real)\n"
                             "    (dmode stream)\n"
                             "    (dtype bit24)\n"
                             "    (scale 1)\n"
                             "    (samplerate 48000)\n"
                             "    (vsize 1024)\n"
                             ")\n");
}

TEST(SimArchiveWriter, TextHeaderWithComments)
{
    std::ostringstream stream;
    // 0x0211 is mode text 0x1, struct real 0x10 and dmode periodic 0x200. Its dtype digit is 0, so
    // no dtype line is written, and the text mode makes the header lines end in CR LF.
    CSimArchive out(stream, 96000, 3, 0x0211, "X1", 0.5);
    // Comments go out ahead of the header. A semicolon is put in front only where the text lacks
    // one, and an empty comment writes no line.
    out.AddComment("first");
    out.AddComment("; second");
    out.AddComment("");
    // No WriteHeader call is needed: the first body write puts the comments and the header out
    // first.
    out.Write("abc", 3);
    out.Flush();
    EXPECT_EQ(stream.str(), ";first\r\n"
                            "; second\r\n"
                            "(\r\n"
                            "    (mode text)\r\n"
                            "    (struct real)\r\n"
                            "    (dmode periodic)\r\n"
                            "    (serialnum X1)\r\n"
                            "    (scale 0.5)\r\n"
                            "    (samplerate 96000)\r\n"
                            "    (vsize 3)\r\n"
                            ")\r\n"
                            "abc");
}

// Writes a header and body in the given mode and reads both back, over files and streams.
TEST(SimArchive, RoundTripsInBinaryAndTextModes)
{
    for (UINT flags : {kBinaryRealStream24, 0x5231u, 0x0000u}) {
        SCOPED_TRACE(flags);
        // The explicit length carries the string past its zero byte. Line ends, 0xFF and a
        // parenthesis would expose any translation of the body or any header parsing that ran on
        // into it.
        const std::string body("\n\r\0\xFF(body)", 9);
        CMemFile file;
        {
            // The inner scope destroys the archive before Written takes the file's bytes.
            CSimArchive out(&file, CSimArchive::store, 44100, 9, flags, "SN 42 (b)", 0.1);
            out.Write(body.data(), static_cast<UINT>(body.size()));
        }
        const std::string text = Written(file);
        Loaded in(text);
        ASSERT_FALSE(in.archive.eof()) << in.archive.GetError() << "\n" << text;
        EXPECT_EQ(in.archive.GetFlags(), flags);
        EXPECT_EQ(in.archive.GetSampleRate(), 44100u);
        EXPECT_EQ(in.archive.GetVectorSize(), 9u);
        // An exact comparison: the header must hold enough digits of 0.1 for the same double to
        // come back.
        EXPECT_EQ(in.archive.GetScale(), 0.1);
        // Characters that would end the token are written as underscores, so the header reads.
        EXPECT_STREQ(in.archive.GetSerialNum(), "SN_42__b_");
        EXPECT_EQ(Body(in.archive), body);

        std::istringstream stream(text);
        CSimArchive fromStream(stream);
        ASSERT_FALSE(fromStream.eof()) << fromStream.GetError();
        EXPECT_EQ(fromStream.GetFlags(), flags);
        EXPECT_EQ(Body(fromStream), body);
    }
}

TEST(SimArchive, LongSerialNumbersAreCutToOneToken)
{
    CMemFile file;
    {
        // The writer cuts the 200 characters to 128, the longest token the reader takes; written
        // in full, the header would be refused on loading.
        CSimArchive out(&file, CSimArchive::store, 1, 0, 0x2, std::string(200, 'Q').c_str(), 1);
        out.WriteHeader();
    }
    Loaded in(Written(file));
    ASSERT_FALSE(in.archive.eof()) << in.archive.GetError();
    EXPECT_EQ(std::string(in.archive.GetSerialNum()), std::string(128, 'Q'));
}

TEST(SimArchive, TwentyFourBitBody)
{
    // Full scale is 1 << 23 = 8388608, so with a scale of 2 these read back as 2, -2, 1, 0 and -2
    // / 8388608.
    const std::vector<std::int32_t> samples{1 << 23, -(1 << 23), 1 << 22, 0, -1};
    CMemFile file;
    {
        CSimArchive out(&file, CSimArchive::store, 48000, static_cast<ULONG>(samples.size()),
                        kBinaryRealStream24, "", 2.0);
        for (std::int32_t s : samples) {
            // Going through an unsigned value lets negative samples be split by plain shifts, low
            // byte first: -1 becomes four bytes of 0xFF.
            const auto u = static_cast<std::uint32_t>(s);
            const BYTE bytes[4] = {BYTE(u), BYTE(u >> 8), BYTE(u >> 16), BYTE(u >> 24)};
            out.Write(bytes, 4);
        }
    }
    Loaded in(Written(file));
    ASSERT_FALSE(in.archive.eof());
    std::vector<double> values;
    // The vector size counts samples, not bytes: 5 samples take 20 bytes of body.
    for (ULONG i = 0; i < in.archive.GetVectorSize(); ++i) {
        BYTE b[4];
        ASSERT_EQ(in.archive.Read(b, 4), 4u);
        const auto sample =
            static_cast<std::int32_t>(std::uint32_t(b[0]) | std::uint32_t(b[1]) << 8 |
                                      std::uint32_t(b[2]) << 16 | std::uint32_t(b[3]) << 24);
        values.push_back(in.archive.GetScale() * sample / 8388608.0);
    }
    EXPECT_EQ(values, (std::vector<double>{2.0, -2.0, 1.0, 0.0, -2.0 / 8388608.0}));
    BYTE extra;
    // The body was read to its exact end, so this further read finds nothing and the archive is
    // then at eof.
    EXPECT_EQ(in.archive.Read(&extra, 1), 0u);
    EXPECT_TRUE(in.archive.eof());
}

TEST(SimArchive, BlockSizeLimitsEveryTransfer)
{
    CMemFile unused;
    CSimArchive archive(&unused, CSimArchive::store, 0, 0, 0x2, "", 1);
    // Sizes above 32768 are capped there, and a following 0 still leaves the limit at 32768
    // instead of making transfers empty.
    archive.SetBlockSize(40000);
    EXPECT_EQ(archive.GetBlockSize(), 32768u);
    archive.SetBlockSize(0);
    EXPECT_EQ(archive.GetBlockSize(), 32768u);

    CountingFile file;
    std::vector<BYTE> body(5000, 7);
    {
        CSimArchive out(&file, CSimArchive::store, 0, 5000, 0x2, "", 1);
        out.SetBlockSize(512);
        out.Write(body.data(), static_cast<UINT>(body.size()));
    }
    // 5000 bytes have to go out in at least ten pieces. Equality also shows that the limit is used
    // in full, not merely kept.
    EXPECT_EQ(file.largest, 512u);
    const std::vector<BYTE> bytes = file.Detach();
    CountingFile in(bytes.data(), static_cast<UINT>(bytes.size()));
    CSimArchive archive2(&in, CSimArchive::load);
    ASSERT_FALSE(archive2.eof());
    archive2.SetBlockSize(512);
    // The constructor read the header before a block size could be set, so those transfers are
    // cleared from the record.
    in.largest = 0;
    std::vector<BYTE> back(5000);
    // Splitting stays hidden from the caller: one call still delivers the full count.
    EXPECT_EQ(archive2.Read(back.data(), 5000), 5000u);
    EXPECT_EQ(in.largest, 512u);
    EXPECT_EQ(back, body);
}

TEST(SimArchive, LineEndsFollowTheBodyMode)
{
    // The text bit 0x1 decides: with both bits set, as in 0x3, lines still end in CR LF.
    for (auto [flags, end] :
         {std::pair<UINT, const char*>{0x2, "\n"}, {0x1, "\r\n"}, {0x3, "\r\n"}}) {
        CMemFile file;
        {
            CSimArchive out(&file, CSimArchive::store, 0, 0, flags, "", 1);
            out.WriteHeader();
        }
        const std::string text = Written(file);
        EXPECT_EQ(text.substr(0, 1 + std::strlen(end)), std::string("(") + end);
    }
}

TEST(SimArchive, ReadAtTheEndOfAStream)
{
    std::istringstream stream("(\n(vsize 2)\n)\nab");
    CSimArchive archive(stream);
    ASSERT_FALSE(archive.eof());
    char text[8] = {};
    // Asking for more than is left gives the two remaining bytes and sets eof. Later reads return
    // 0, and Get reports failure through its result.
    EXPECT_EQ(archive.Read(text, 8), 2u);
    EXPECT_TRUE(archive.eof());
    EXPECT_EQ(archive.Read(text, 8), 0u);
    BYTE b;
    EXPECT_FALSE(archive.Get(b));
}

} // namespace
