// Reading, writing, seeking and sizing streams, names and mode checks, through the public API.
#include "storage/Storage.h"

#include "StorageTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Gives each test a new, empty document, open for writing and not yet committed. Tests that check
// what reached the file commit first and then call Reopen.
class StreamSemantics : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_path = m_folder.File("streams.cfb");
        ASSERT_EQ(StgCreateDocfile(m_path.c_str(), kReadWriteDenyWrite | STGM_CREATE, 0, &m_stg),
                  S_OK);
    }
    // Runs before the members are destroyed, so the storage is released while m_folder still
    // exists. The null check covers a failed open and the test that releases the storage itself.
    void TearDown() override
    {
        if (m_stg != nullptr)
            m_stg->Release();
    }
    // The old storage goes first, since its share mode could refuse the new open. Changes not
    // committed by then are lost. Clearing m_stg keeps TearDown from releasing the old pointer
    // again if the open fails.
    void Reopen(DWORD mode)
    {
        m_stg->Release();
        m_stg = nullptr;
        ASSERT_EQ(StgOpenStorage(m_path.c_str(), nullptr, mode, nullptr, 0, &m_stg), S_OK);
    }

    TempFolder m_folder;
    std::string m_path;
    IStorage* m_stg = nullptr;
};

TEST_F(StreamSemantics, SizesAroundTheMiniStreamCutoffSurviveCommitAndReopen)
{
    // The sizes sit on both sides of the format's boundaries: the 64-byte mini sector, the
    // 512-byte sector and the 4096-byte cutoff. A stream of 4095 bytes still lives in the mini
    // stream, one of 4096 is the first in regular sectors, and size 0 needs no sector at all.
    const std::size_t sizes[] = {0, 1, 63, 64, 65, 511, 512, 513, 4095, 4096, 4097, 100000};
    // The index goes into both the name and the pattern, from SA for size 0 to SL for 100000, so
    // the loop after the reopen can rebuild what each stream should hold.
    for (std::size_t i = 0; i < std::size(sizes); ++i)
        ASSERT_EQ(WriteWholeStream(m_stg, u"S" + std::u16string(1, u'A' + i), Pattern(sizes[i], i)),
                  S_OK);
    ASSERT_EQ(m_stg->Commit(STGC_DEFAULT), S_OK);
    Reopen(kReadShared);
    for (std::size_t i = 0; i < std::size(sizes); ++i) {
        SCOPED_TRACE(sizes[i]);
        std::vector<std::uint8_t> bytes;
        ASSERT_EQ(ReadWholeStream(m_stg, u"S" + std::u16string(1, u'A' + i), bytes), S_OK);
        EXPECT_EQ(bytes, Pattern(sizes[i], i));
    }
}

TEST_F(StreamSemantics, ShortReadsAreVisibleAndReadingAtTheEndGivesNothing)
{
    ASSERT_EQ(WriteWholeStream(m_stg, u"ROOT", Pattern(10, 1)), S_OK);
    IStream* stream = nullptr;
    ASSERT_EQ(m_stg->OpenStream(u"ROOT", nullptr, 0x10, 0, &stream), S_OK);
    std::uint8_t buffer[16];
    // Starts at a count no read below can give, so a call that left it unset would be noticed.
    ULONG read = 99;
    ASSERT_EQ(stream->Read(buffer, 4, &read), S_OK);
    EXPECT_EQ(read, 4u);
    // Ten bytes less the four already read leave six of the sixteen asked for. The result is still
    // S_OK, so only the count tells a caller that the read was short.
    ASSERT_EQ(stream->Read(buffer, 16, &read), S_OK);
    EXPECT_EQ(read, 6u);
    // Reading at the end is no error either: S_OK with a count of 0 is what a read loop has to
    // stop on.
    ASSERT_EQ(stream->Read(buffer, 16, &read), S_OK);
    EXPECT_EQ(read, 0u);
    STATSTG stat;
    ASSERT_EQ(stream->Stat(&stat, STATFLAG_NONAME), S_OK);
    EXPECT_EQ(stat.cbSize, 10u);
    EXPECT_EQ(stat.type, STGTY_STREAM);
    stream->Release();
}

TEST_F(StreamSemantics, SeekWriteAndSetSizeShapeTheContent)
{
    IStream* stream = nullptr;
    ASSERT_EQ(m_stg->CreateStream(u"Data", kCreateStream, 0, 0, &stream), S_OK);
    ULONGLONG position = 0;
    // Seeking past the end of an empty stream is allowed. The two bytes written next land at
    // offsets 6 and 7, which makes the size 8 with zeros at 0 to 5.
    ASSERT_EQ(stream->Seek(6, STREAM_SEEK_SET, &position), S_OK);
    ASSERT_EQ(stream->Write("xy", 2, nullptr), S_OK); // leaves a gap of zeros
    // One back from the end of 8 bytes is offset 7.
    ASSERT_EQ(stream->Seek(-1, STREAM_SEEK_END, &position), S_OK);
    EXPECT_EQ(position, 7u);
    // From offset 7, eight back would be -1, before the start of the stream, so the seek is
    // refused.
    EXPECT_EQ(stream->Seek(-8, STREAM_SEEK_CUR, &position), STG_E_INVALIDFUNCTION);
    // An origin of 7 is none of the three STREAM_SEEK values, so it is refused whatever the
    // offset.
    EXPECT_EQ(stream->Seek(0, 7, &position), STG_E_INVALIDFUNCTION);
    // Cuts the last byte, 'y', and leaves the six zeros and 'x'.
    ASSERT_EQ(stream->SetSize(7), S_OK);
    ASSERT_EQ(stream->Seek(0, STREAM_SEEK_SET, nullptr), S_OK);
    char buffer[16] = {};
    ULONG read = 0;
    ASSERT_EQ(stream->Read(buffer, sizeof buffer, &read), S_OK);
    // The explicit length 7 is needed: built from the literal alone, the expected string would end
    // at its first zero and be empty.
    EXPECT_EQ(std::string(buffer, read), std::string("\0\0\0\0\0\0x", 7));
    stream->Release();

    // Growing a committed large stream keeps its bytes.
    ASSERT_EQ(WriteWholeStream(m_stg, u"Big", Pattern(5000, 3)), S_OK);
    ASSERT_EQ(m_stg->Commit(STGC_DEFAULT), S_OK);
    ASSERT_EQ(m_stg->OpenStream(u"Big", nullptr, kDirectExclusive, 0, &stream), S_OK);
    // In 512-byte sectors, 5000 bytes take 10 and 6000 take 12. The added 1000 bytes must read as
    // zeros, including the 120 that lie in the unused tail of the old last sector.
    ASSERT_EQ(stream->SetSize(6000), S_OK);
    stream->Release();
    std::vector<std::uint8_t> bytes;
    ASSERT_EQ(ReadWholeStream(m_stg, u"Big", bytes), S_OK);
    auto expected = Pattern(5000, 3);
    expected.resize(6000, 0);
    EXPECT_EQ(bytes, expected);
}

TEST_F(StreamSemantics, CreateReplacesAnExistingStreamOnlyWithTheCreateFlag)
{
    ASSERT_EQ(WriteWholeStream(m_stg, u"ROOT", Pattern(5000, 1)), S_OK);
    IStream* stream = nullptr;
    // The mode allows writing but lacks the create flag, so an existing name is an error and no
    // stream is handed out.
    EXPECT_EQ(m_stg->CreateStream(u"ROOT", kDirectExclusive, 0, 0, &stream),
              STG_E_FILEALREADYEXISTS);
    EXPECT_EQ(stream, nullptr);
    // Going from 5000 bytes to 3 crosses the cutoff, so the replacement also moves from regular
    // sectors to the mini stream. The read below must give three bytes with nothing left of the
    // old content.
    ASSERT_EQ(WriteWholeStream(m_stg, u"ROOT", Pattern(3, 2)), S_OK);
    std::vector<std::uint8_t> bytes;
    ASSERT_EQ(ReadWholeStream(m_stg, u"ROOT", bytes), S_OK);
    EXPECT_EQ(bytes, Pattern(3, 2));
}

TEST_F(StreamSemantics, NamesAreFoundWithoutRegardToCaseAndLimitedTo31Characters)
{
    // A directory entry has room for 32 UTF-16 units, one of them the closing null, which makes 31
    // the longest name.
    const std::u16string longest(31, u'N');
    ASSERT_EQ(WriteWholeStream(m_stg, longest, Pattern(40, 1)), S_OK);
    ASSERT_EQ(WriteWholeStream(m_stg, u"VersionInfo-V000", Pattern(8, 2)), S_OK);
    ASSERT_EQ(m_stg->Commit(STGC_DEFAULT), S_OK);
    Reopen(kReadShared);
    std::vector<std::uint8_t> bytes;
    EXPECT_EQ(ReadWholeStream(m_stg, u"VERSIONINFO-V000", bytes), S_OK);
    EXPECT_EQ(bytes, Pattern(8, 2));
    // Repeats the lookup in lower case at full length, so the limit and the case rule are tested
    // together.
    EXPECT_EQ(ReadWholeStream(m_stg, std::u16string(31, u'n'), bytes), S_OK);

    IStream* stream = nullptr;
    struct Case
    {
        std::u16string name;
        HRESULT expected;
    };
    // The first name is well formed and merely absent. The others are refused as names: too long
    // by one, empty, or holding '/' or '!'. A caller can thus tell a bad name from a missing
    // stream.
    const Case cases[] = {{u"ROOTDIR-V100", STG_E_FILENOTFOUND},
                          {std::u16string(32, u'N'), STG_E_INVALIDNAME},
                          {u"", STG_E_INVALIDNAME},
                          {u"a/b", STG_E_INVALIDNAME},
                          {u"a!b", STG_E_INVALIDNAME}};
    for (const Case& c : cases) {
        // Narrowing unit by unit is enough for the trace, since these names are plain ASCII.
        SCOPED_TRACE(std::string(c.name.begin(), c.name.end()));
        EXPECT_EQ(m_stg->OpenStream(c.name.c_str(), nullptr, 0x10, 0, &stream), c.expected);
        EXPECT_EQ(stream, nullptr);
    }
}

TEST_F(StreamSemantics, ModeWordsAreChecked)
{
    IStream* stream = nullptr;
    ASSERT_EQ(WriteWholeStream(m_stg, u"ROOT", Pattern(3, 1)), S_OK);
    struct Case
    {
        DWORD mode;
        HRESULT expected;
    };
    // Streams must be opened exclusive, never transacted, and with a valid access.
    const Case openCases[] = {{kDirectExclusive, S_OK},
                              {0x10, S_OK},
                              {0x02, STG_E_INVALIDFLAG},
                              {0x42, STG_E_INVALIDFLAG},
                              {STGM_TRANSACTED | kDirectExclusive, STG_E_INVALIDFLAG},
                              {0x13, STG_E_INVALIDFLAG},
                              {kCreateStream, STG_E_INVALIDFLAG}};
    for (const Case& c : openCases) {
        SCOPED_TRACE(c.mode);
        EXPECT_EQ(m_stg->OpenStream(u"ROOT", nullptr, c.mode, 0, &stream), c.expected);
        if (stream != nullptr)
            stream->Release();
        // Without this, a refused case that left the pointer alone would release the previous
        // case's stream a second time.
        stream = nullptr;
    }
    // A stream is open once at a time.
    ASSERT_EQ(m_stg->OpenStream(u"ROOT", nullptr, kDirectExclusive, 0, &stream), S_OK);
    IStream* second = nullptr;
    EXPECT_EQ(m_stg->OpenStream(u"ROOT", nullptr, kDirectExclusive, 0, &second),
              STG_E_ACCESSDENIED);
    // The create flag does not get round the rule: a stream that is open cannot be replaced under
    // its holder.
    EXPECT_EQ(m_stg->CreateStream(u"ROOT", kCreateStream, 0, 0, &second), STG_E_ACCESSDENIED);
    // Reading from a write-only stream and writing to a read-only one are refused.
    stream->Release();
    ASSERT_EQ(m_stg->OpenStream(u"ROOT", nullptr, 0x11, 0, &stream), S_OK);
    std::uint8_t byte = 0;
    // Starts away from 0 so that the check below proves a refused read sets the count itself.
    ULONG done = 7;
    EXPECT_EQ(stream->Read(&byte, 1, &done), STG_E_ACCESSDENIED);
    EXPECT_EQ(done, 0u);
    stream->Release();
    ASSERT_EQ(m_stg->OpenStream(u"ROOT", nullptr, 0x10, 0, &stream), S_OK);
    EXPECT_EQ(stream->Write(&byte, 1, &done), STG_E_ACCESSDENIED);
    EXPECT_EQ(stream->SetSize(0), STG_E_ACCESSDENIED);
    stream->Release();
}

TEST_F(StreamSemantics, ReadOnlyStorageRefusesWritingStreams)
{
    ASSERT_EQ(WriteWholeStream(m_stg, u"ROOT", Pattern(3, 1)), S_OK);
    ASSERT_EQ(m_stg->Commit(STGC_DEFAULT), S_OK);
    Reopen(kReadShared);
    IStream* stream = nullptr;
    // The stream exists and the mode word is valid; the refusal comes from the storage, which was
    // opened for reading only.
    EXPECT_EQ(m_stg->OpenStream(u"ROOT", nullptr, kDirectExclusive, 0, &stream),
              STG_E_ACCESSDENIED);
    EXPECT_EQ(m_stg->CreateStream(u"New", kCreateStream, 0, 0, &stream), STG_E_ACCESSDENIED);
    // With nothing to write, a commit on a read-only storage succeeds.
    EXPECT_EQ(m_stg->Commit(STGC_DEFAULT), S_OK);
    STATSTG stat;
    ASSERT_EQ(m_stg->Stat(&stat, STATFLAG_NONAME), S_OK);
    EXPECT_EQ(stat.type, STGTY_STORAGE);
    // Stat gives back the mode word of the open as it was passed in.
    EXPECT_EQ(stat.grfMode, kReadShared);
}

TEST_F(StreamSemantics, CopyToMovesBytesBetweenStreams)
{
    ASSERT_EQ(WriteWholeStream(m_stg, u"From", Pattern(200000, 5)), S_OK);
    IStream* from = nullptr;
    IStream* to = nullptr;
    ASSERT_EQ(m_stg->OpenStream(u"From", nullptr, 0x10, 0, &from), S_OK);
    ASSERT_EQ(m_stg->CreateStream(u"To", kCreateStream, 0, 0, &to), S_OK);
    ULONGLONG read = 0;
    ULONGLONG written = 0;
    // The count asks for far more than the source holds, so the copy ends at the end of the source
    // and both counters give the 200000 bytes really moved.
    ASSERT_EQ(from->CopyTo(to, ~0ull, &read, &written), S_OK);
    EXPECT_EQ(read, 200000u);
    EXPECT_EQ(written, 200000u);
    from->Release();
    to->Release();
    std::vector<std::uint8_t> bytes;
    ASSERT_EQ(ReadWholeStream(m_stg, u"To", bytes), S_OK);
    EXPECT_EQ(bytes, Pattern(200000, 5));
}

TEST_F(StreamSemantics, ManyStreamsKeepAValidTreeAcrossCommits)
{
    // Insertions in several orders and over several commits: every name is found afterwards,
    // which needs the tree and the free-entry reuse to stay consistent.
    for (int round = 0; round < 3; ++round) {
        for (int i = 0; i < 300; ++i) {
            // 7919 shares no factor with 1000, so the 300 values of a round are distinct and come
            // out of order: 0, 919, 838 and so on in round 0. Numbers can recur in another round,
            // where the round suffix keeps the names apart. The three rounds make 900 streams of
            // at most 299 bytes, small enough for the mini stream.
            const int n = (i * 7919 + round * 31) % 1000;
            const std::string name = "obj" + std::to_string(n) + "_" + std::to_string(round);
            ASSERT_EQ(WriteWholeStream(m_stg, std::u16string(name.begin(), name.end()),
                                       Pattern(n % 300, n)),
                      S_OK);
        }
        // Committing inside the loop makes the later rounds insert into a tree that has already
        // been written out.
        ASSERT_EQ(m_stg->Commit(STGC_DEFAULT), S_OK);
    }
    Reopen(kDirectExclusive);
    for (int round = 0; round < 3; ++round)
        for (int i = 0; i < 300; ++i) {
            // Must stay the same formula as in the writing loop, since names, sizes and contents
            // are all derived from n.
            const int n = (i * 7919 + round * 31) % 1000;
            const std::string name = "obj" + std::to_string(n) + "_" + std::to_string(round);
            std::vector<std::uint8_t> bytes;
            ASSERT_EQ(ReadWholeStream(m_stg, std::u16string(name.begin(), name.end()), bytes), S_OK)
                << name;
            EXPECT_EQ(bytes, Pattern(n % 300, n));
        }
}

TEST_F(StreamSemantics, AnOpenStreamGoesOnAcrossStorageCommits)
{
    IStream* stream = nullptr;
    ASSERT_EQ(m_stg->CreateStream(u"Growing", kCreateStream, 0, 0, &stream), S_OK);
    const auto first = Pattern(3000, 1);
    const auto second = Pattern(3000, 2);
    // 3000 bytes stay under the 4096-byte cutoff, so the first commit writes them as mini stream
    // content.
    ASSERT_EQ(stream->Write(first.data(), 3000, nullptr), S_OK);
    ASSERT_EQ(m_stg->Commit(STGC_DEFAULT), S_OK);
    // Past the mini stream cutoff after the commit: the content moves to regular sectors.
    ASSERT_EQ(stream->Write(second.data(), 3000, nullptr), S_OK);
    ASSERT_EQ(m_stg->Commit(STGC_DEFAULT), S_OK);
    // The twenty bytes from 2990 span the join at 3000: ten from the end of the first write and
    // ten from the start of the second. The second write had no seek before it, so this also shows
    // that the commit left the stream's position alone.
    ASSERT_EQ(stream->Seek(2990, STREAM_SEEK_SET, nullptr), S_OK);
    std::uint8_t buffer[20];
    ULONG read = 0;
    ASSERT_EQ(stream->Read(buffer, 20, &read), S_OK);
    ASSERT_EQ(read, 20u);
    EXPECT_TRUE(std::equal(buffer, buffer + 10, first.begin() + 2990));
    EXPECT_TRUE(std::equal(buffer + 10, buffer + 20, second.begin()));
    stream->Release();
    // Reads the same content again from the file, now that both the writing stream and its storage
    // are gone.
    Reopen(kReadShared);
    std::vector<std::uint8_t> bytes;
    ASSERT_EQ(ReadWholeStream(m_stg, u"Growing", bytes), S_OK);
    auto expected = first;
    expected.insert(expected.end(), second.begin(), second.end());
    EXPECT_EQ(bytes, expected);
}

TEST_F(StreamSemantics, StreamsOfAReleasedStorageAnswerReverted)
{
    IStream* stream = nullptr;
    ASSERT_EQ(m_stg->CreateStream(u"ROOT", kCreateStream, 0, 0, &stream), S_OK);
    // The stream outlives its storage here. It has to stay a valid object that answers with an
    // error, and its holder still has to release it.
    m_stg->Release();
    m_stg = nullptr;
    EXPECT_EQ(stream->Write("a", 1, nullptr), STG_E_REVERTED);
    STATSTG stat;
    EXPECT_EQ(stream->Stat(&stat, STATFLAG_NONAME), STG_E_REVERTED);
    stream->Release();
}

} // namespace
