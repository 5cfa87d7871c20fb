// The stored record of a located link: its exact bytes and its checks on damaged input.
#include "pelmo/classes/LocatedLink.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Spells the stored text out byte by byte, apart from the writer under test, so a mistake in the
// writer cannot also slip into the expected bytes.
void AppendText(std::vector<BYTE>* bytes, std::u16string_view text)
{
    // The count is in bytes and takes in the two-byte terminator: the 38 characters of a braced
    // identity give 38 * 2 + 2 = 78.
    const DWORD count = static_cast<DWORD>(text.size() * 2 + 2);
    // Least significant byte first, so 78 is stored as 4E 00 00 00.
    for (int i = 0; i < 4; ++i)
        bytes->push_back(static_cast<BYTE>(count >> (8 * i)));
    for (char16_t c : text) {
        bytes->push_back(static_cast<BYTE>(c));
        bytes->push_back(static_cast<BYTE>(c >> 8));
    }
    bytes->push_back(0);
    bytes->push_back(0);
}

constexpr char16_t kSpeaker[] = u"{11111111-2222-3333-4444-555555555555}";
constexpr char16_t kConfig[] = u"{AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE}";
constexpr char16_t kTarget[] = u"{01234567-89AB-CDEF-0123-456789ABCDEF}";

std::vector<BYTE> PresentRecordBytes()
{
    // The flag takes two bytes, low byte first.
    std::vector<BYTE> bytes = {1, 0};
    AppendText(&bytes, kSpeaker);
    AppendText(&bytes, kConfig);
    AppendText(&bytes, kTarget);
    return bytes;
}

} // namespace

TEST(MeasureLinksRecord, WritesFlagAloneWithoutTarget)
{
    CByteVectorWriter writer;
    ASSERT_EQ(WriteLocatedLinkRecord(writer, LocatedLinkRecord{}), S_OK);
    EXPECT_EQ(writer.Bytes(), (std::vector<BYTE>{0, 0}));
}

TEST(MeasureLinksRecord, WritesThreeCountedTextsAfterTheFlag)
{
    LocatedLinkRecord record;
    record.present = true;
    record.speakerId = com::ComBstr(kSpeaker);
    record.configId = com::ComBstr(kConfig);
    record.targetId = com::ComBstr(kTarget);
    CByteVectorWriter writer;
    ASSERT_EQ(WriteLocatedLinkRecord(writer, record), S_OK);
    const std::vector<BYTE> expected = PresentRecordBytes();
    EXPECT_EQ(writer.Bytes(), expected);
    // 2 + 3 * (4 + 39 * 2)
    EXPECT_EQ(expected.size(), 248u);

    CByteSpanReader reader(writer.Bytes());
    LocatedLinkRecord read;
    ASSERT_EQ(ReadLocatedLinkRecord(reader, &read), S_OK);
    EXPECT_TRUE(read.present);
    EXPECT_EQ(read.speakerId.View(), kSpeaker);
    EXPECT_EQ(read.configId.View(), kConfig);
    EXPECT_EQ(read.targetId.View(), kTarget);
    EXPECT_EQ(reader.Remaining(), 0u);
}

TEST(MeasureLinksRecord, AnyNonZeroFlagIsPresentAndZeroCountsAreNoText)
{
    // Two flag bytes and three four-byte counts of zero, 14 in all. With a zero count not even a
    // terminator follows.
    const std::vector<BYTE> bytes = {7, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    CByteSpanReader reader(bytes);
    LocatedLinkRecord read;
    ASSERT_EQ(ReadLocatedLinkRecord(reader, &read), S_OK);
    EXPECT_TRUE(read.present);
    EXPECT_TRUE(read.speakerId.IsNull());
    EXPECT_TRUE(read.targetId.IsNull());
}

TEST(MeasureLinksRecord, DamagedRecordsFailWithoutReadingPastTheEnd)
{
    const std::vector<BYTE> good = PresentRecordBytes();
    struct Case
    {
        const char* what;
        std::vector<BYTE> bytes;
    };
    std::vector<Case> cases;
    cases.push_back({"empty stream", {}});
    cases.push_back({"half a flag", {1}});
    cases.push_back({"flag without texts", {1, 0}});
    // Three bytes less takes the terminator and half of the closing brace, while the count still
    // promises 78.
    cases.push_back({"cut inside the last text", {good.begin(), good.end() - 3}});
    // Two bytes follow the count, so the data does not run short: a count of one is itself
    // refused, having no room for a terminator.
    cases.push_back({"count of one", {1, 0, 1, 0, 0, 0, 0, 0}});
    // All three promised bytes are there, so only the odd count can cause the failure.
    cases.push_back({"odd count", {1, 0, 3, 0, 0, 0, 0x41, 0, 0}});
    cases.push_back({"count past the end", {1, 0, 0xFF, 0xFF, 0xFF, 0x7F, 0x41, 0}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CByteSpanReader reader(c.bytes);
        LocatedLinkRecord read;
        // Filled beforehand, so that a read which clears or half fills the record before failing
        // is noticed.
        read.present = true;
        read.speakerId = com::ComBstr(u"kept");
        EXPECT_EQ(ReadLocatedLinkRecord(reader, &read), E_FAIL);
        // A failed read leaves the caller's record as it was.
        EXPECT_EQ(read.speakerId.View(), u"kept");
    }
}
