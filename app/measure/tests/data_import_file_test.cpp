/*
 * Feeds byte buffers built in memory to `CDataImportFile::Serialize` and checks its two kinds,
 * binary time files and text frequency files. `TimeFile` or `Text` makes the bytes, `Load` runs
 * them through a loading archive, and the tests compare the outcome and the fields left in the
 * object. Refused files must also leave `m_bLoaded` at 0.
 */
#include "measure/DataImportFile.h"

#include <gtest/gtest.h>

#include "mfc/File.h"

#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace {


// Returns 0 for success or the archive exception's cause; exceptions of other types pass through
// and fail the test. `m_nKind` is set before `Serialize`, which picks the format by it.
int Load(const std::vector<BYTE>& bytes, CDataImportFile& file, int kind)
{
    CMemFile memory(bytes.data(), static_cast<UINT>(bytes.size()));
    CArchive ar(&memory, CArchive::load, 4096);
    file.m_nKind = kind;
    try {
        file.Serialize(ar);
    } catch (const CArchiveException& e) {
        return e.m_cause;
    }
    return 0;
}

std::vector<BYTE> Text(const std::string& text) { return {text.begin(), text.end()}; }

template <class T> void Put(std::vector<BYTE>& out, T value)
{
    const auto* p = reinterpret_cast<const BYTE*>(&value);
    out.insert(out.end(), p, p + sizeof value);
}

// The header takes 14 bytes: signature 4, word 2, interval 4, count 4. By default the samples
// match `count` and the two texts follow; a `samplesPresent` of 0 or more writes that many samples
// and no texts, so the header can promise more than the file holds.
std::vector<BYTE> TimeFile(DWORD count, float interval, int samplesPresent = -1,
                           DWORD signature = CDataImportFile::kTimeSignature)
{
    std::vector<BYTE> out;
    Put(out, signature);
    Put(out, WORD{0});
    Put(out, interval);
    Put(out, count);
    const int n = samplesPresent < 0 ? static_cast<int>(count) : samplesPresent;
    for (int k = 0; k < n; ++k)
        Put(out, static_cast<float>(k) * 0.5f);
    if (samplesPresent < 0) {
        std::string title = "Woofer at 1 m", description = "gated";
        title.resize(80, '\0');
        description.resize(60, '\0');
        out.insert(out.end(), title.begin(), title.end());
        out.insert(out.end(), description.begin(), description.end());
    }
    return out;
}

TEST(DataImportFile, ReadsATimeFile)
{
    CDataImportFile file;
    // The interval is in milliseconds: 1000 / 0.0208333 is about 48000.08, hence the tolerance
    // below. Sample 4 is 4 * 0.5 = 2.
    ASSERT_EQ(Load(TimeFile(5, 0.0208333f), file, CDataImportFile::kTimeFile), 0);
    EXPECT_EQ(file.m_bLoaded, 1);
    EXPECT_NEAR(file.m_fSampleRate, 48000, 0.1);
    EXPECT_EQ(file.m_nCount, 5);
    ASSERT_EQ(file.m_samples.GetSize(), 5);
    EXPECT_EQ(file.m_samples[4], 2.0f);
    EXPECT_EQ(file.m_strTitle, CString("Woofer at 1 m"));
    EXPECT_EQ(file.m_strDescription, CString("gated"));
}

TEST(DataImportFile, TimeFileLimitsAndDamage)
{
    CDataImportFile big;
    // The largest count is read; a file that ends inside its samples keeps the rest at zero.
    EXPECT_EQ(Load(TimeFile(524288, 0.01f, 3), big, CDataImportFile::kTimeFile), 0);
    EXPECT_EQ(big.m_samples.GetSize(), 524288);
    EXPECT_EQ(big.m_samples[2], 1.0f);
    EXPECT_EQ(big.m_samples[524287], 0.0f);

    // A count over the limit has a cause of its own, while bad signatures and intervals share
    // another. The last interval is positive, but 1000 divided by it exceeds the float range.
    const struct
    {
        std::vector<BYTE> bytes;
        int cause;
    } cases[] = {
        {TimeFile(524289, 0.01f, 0), CArchiveException::genericException},
        {TimeFile(4, 0.01f, -1, 0xFFFFABCC), CArchiveException::badIndex},
        {TimeFile(4, 0.0f), CArchiveException::badIndex},
        {TimeFile(4, -0.02f), CArchiveException::badIndex},
        {TimeFile(4, std::numeric_limits<float>::quiet_NaN()), CArchiveException::badIndex},
        {TimeFile(4, 1.0f / 0.0f), CArchiveException::badIndex},
        {TimeFile(4, 1e-45f), CArchiveException::badIndex}, // no finite rate
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cause);
        CDataImportFile file;
        EXPECT_EQ(Load(c.bytes, file, CDataImportFile::kTimeFile), c.cause);
        EXPECT_EQ(file.m_bLoaded, 0);
    }
    std::vector<BYTE> header = TimeFile(4, 0.01f);
    // Eleven bytes end one byte into the count, after 4 + 2 + 4 for the fields before it.
    header.resize(11); // inside the header
    CDataImportFile cut;
    EXPECT_EQ(Load(header, cut, CDataImportFile::kTimeFile), CArchiveException::endOfFile);

    // Texts without a terminator stop at their field's end.
    std::vector<BYTE> full = TimeFile(1, 0.01f);
    // Offset 18 is the 14-byte header plus one 4-byte sample, and 140 is both text fields, 80 +
    // 60, so no zero byte is left to end either.
    std::memset(full.data() + 18, 'x', 140);
    CDataImportFile unterminated;
    ASSERT_EQ(Load(full, unterminated, CDataImportFile::kTimeFile), 0);
    EXPECT_EQ(unterminated.m_strTitle.GetLength(), 80);
    EXPECT_EQ(unterminated.m_strDescription.GetLength(), 60);
}

TEST(DataImportFile, ReadsTextFiles)
{
    // Lines between the title and the first data line are skipped, and two numbers a line give
    // `noPhase` 1. The rate is twice the last frequency read, so 24000 gives 48000. Where `; note`
    // ends the data, its own line is dropped too, and the rate is 2 * 10 = 20.
    const struct
    {
        const char* text;
        int count;
        int noPhase;
        float lastFrequency, lastMagnitude, lastPhase, rate;
    } cases[] = {
        {"Driver\n20 80.5 -10\n100 85 20\n24000 70 -170\n", 3, 0, 24000, 70, -170, 48000},
        {"Driver\n20 80.5\n100 85\n", 2, 1, 100, 85, 0, 200},
        {"Driver\r\n20, 80.5, -10\r\n1e3, 85, 2.5e1\r\n", 2, 0, 1000, 85, 25, 2000},
        {"Title\nheader line one\n* Freq(Hz) dB Phase\n10 1 2\n20 3 4\n", 2, 0, 20, 3, 4, 40},
        // Only the first data line may carry more; a comment after it ends the data.
        {"Title\n10 1 2 first comment\n20 3 4\n", 2, 0, 20, 3, 4, 40},
        {"Title\n10 1 2\n20 3 4 ; note\n30 5 6\n", 1, 0, 10, 1, 2, 20},
        {"Title\n10 1\n20 3\nend of data\n40 9\n", 2, 1, 20, 3, 0, 40},
        {"Title\n+10 -1.5\n", 1, 1, 10, -1.5f, 0, 20},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        CDataImportFile file;
        ASSERT_EQ(Load(Text(c.text), file, CDataImportFile::kTextFile), 0);
        EXPECT_EQ(file.m_bLoaded, 1);
        EXPECT_EQ(file.m_nCount, c.count);
        EXPECT_EQ(file.m_bNoPhase, c.noPhase);
        ASSERT_EQ(file.m_frequencies.GetSize(), c.count);
        EXPECT_EQ(file.m_frequencies[c.count - 1], c.lastFrequency);
        EXPECT_EQ(file.m_magnitudes[c.count - 1], c.lastMagnitude);
        // Without phases the array stays empty rather than filled with zeros, so the table's 0 for
        // `lastPhase` is not compared.
        EXPECT_EQ(file.m_phases.GetSize(), c.noPhase ? 0 : c.count);
        if (!c.noPhase) {
            EXPECT_EQ(file.m_phases[c.count - 1], c.lastPhase);
        }
        EXPECT_EQ(file.m_fSampleRate, c.rate);
    }
    CDataImportFile described;
    ASSERT_EQ(Load(Text("My woofer\n10 1 2\n"), described, CDataImportFile::kTextFile), 0);
    EXPECT_EQ(described.m_strDescription, CString("My woofer"));
}

TEST(DataImportFile, RefusesTextFilesWithoutUsableData)
{
    // A frequency of 0 refuses the whole file even after a good line, unlike trailing text, which
    // ends the data and keeps what came before.
    const struct
    {
        const char* text;
        int cause;
    } cases[] = {
        {"", CArchiveException::badIndex},
        {"Only a title\n", CArchiveException::badIndex},
        {"Title\nno numbers here\nnor here\n", CArchiveException::badIndex},
        {"Title\n0 1 2\n", CArchiveException::badIndex},
        {"Title\n10 1 2\n0 3 4\n", CArchiveException::badIndex},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        CDataImportFile file;
        EXPECT_EQ(Load(Text(c.text), file, CDataImportFile::kTextFile), c.cause);
        EXPECT_EQ(file.m_bLoaded, 0);
    }
    CDataImportFile other;
    EXPECT_EQ(Load(Text("x"), other, 3), CArchiveException::badIndex);
    CMemFile memory(64);
    CArchive ar(&memory, CArchive::store);
    EXPECT_THROW(other.Serialize(ar), CArchiveException);
}

TEST(DataImportFile, ClearEmptiesTheArraysOnly)
{
    CDataImportFile file;
    ASSERT_EQ(Load(Text("T\n10 1 2\n"), file, CDataImportFile::kTextFile), 0);
    file.Clear();
    EXPECT_EQ(file.m_bLoaded, 0);
    EXPECT_EQ(file.m_frequencies.GetSize(), 0);
    // The count and description outlast the arrays, so `m_nCount` must not serve as an index bound
    // after `Clear`; the array sizes tell what is there.
    EXPECT_EQ(file.m_nCount, 1);
    EXPECT_EQ(file.m_strDescription, CString("T"));
}

} // namespace
