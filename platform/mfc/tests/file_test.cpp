/*
 * Checks how CFile, CArchive and CMemFile behave when bytes are written, read, sought and
 * abandoned. The disk tests work in a temporary folder and look at the target through standard
 * streams, independently of the class under test. Their central rule is that a replacing save
 * reaches its target path at Close: an abort, a destructor or an exception before that leaves the
 * old contents. The memory tests cover stepwise growth, a fixed size, gaps after a seek, and the
 * state Detach leaves behind.
 */
#include "mfc/Archive.h"
#include "mfc/File.h"

#include <testing/TempFolder.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <stdlib.h>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

class FileTest : public ::testing::Test
{
protected:
    std::string PathOf(const std::string& name) const { return (m_folder / name).string(); }
    static std::string Contents(const std::string& path)
    {
        std::ifstream file(path, std::ios::binary);
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }
    static void Put(const std::string& path, const std::string& text)
    {
        std::ofstream(path, std::ios::binary) << text;
    }
    // Counts what is in the folder, so a temporary file left beside the target shows up as a
    // second entry.
    std::size_t EntryCount() const
    {
        return static_cast<std::size_t>(
            std::distance(fs::directory_iterator(m_folder), fs::directory_iterator()));
    }

    const sorvan::testing::TempFolder m_temp{"sorvan-mfc"};
    // Taken from m_temp, so it must stay declared after it: members are initialised in declaration
    // order.
    const fs::path m_folder = m_temp.Path();
};

TEST_F(FileTest, ACreatedFileReplacesTheTargetOnlyWhenClosed)
{
    const std::string path = PathOf("Workspace.pqw");
    Put(path, "good old contents");
    ::chmod(path.c_str(), 0640);

    {
        CFile file(path, CFile::modeCreate | CFile::modeWrite);
        file.Write("new", 3);
        EXPECT_EQ(Contents(path), "good old contents") << "not in place before Close";
        file.Abort();
    }
    EXPECT_EQ(Contents(path), "good old contents");
    EXPECT_EQ(EntryCount(), 1u) << "the temporary file is gone";

    {
        CFile file(path, CFile::modeCreate | CFile::modeWrite);
        file.Write("half", 4);
        // Destroyed without Close, as when an exception leaves a save.
    }
    EXPECT_EQ(Contents(path), "good old contents");
    EXPECT_EQ(EntryCount(), 1u);

    {
        CFile file(path, CFile::modeCreate | CFile::modeWrite);
        file.Write("new contents", 12);
        file.Close();
    }
    EXPECT_EQ(Contents(path), "new contents");
    // The replacement has to carry over the 0640 set on the old file; a newly created file would
    // take its mode from its creator and the umask.
    EXPECT_EQ(fs::status(path).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(EntryCount(), 1u);
}

TEST_F(FileTest, AnArchiveSaveThatFailsLeavesTheOldFile)
{
    const std::string path = PathOf("Room.pqd");
    Put(path, "previous save");
    try {
        CFile file(path, CFile::modeCreate | CFile::modeWrite);
        // Declared after the file, so unwinding destroys the archive first, while the file it
        // points to still exists.
        CArchive archive(&file, CArchive::store);
        archive << static_cast<LONG>(1) << CString("partial");
        throw CArchiveException(CArchiveException::genericException);
    } catch (const CArchiveException&) {
    }
    EXPECT_EQ(Contents(path), "previous save");

    {
        CFile file(path, CFile::modeCreate | CFile::modeWrite);
        CArchive archive(&file, CArchive::store);
        archive << CString("saved");
        // The archive buffers its output, so it is closed first to hand over its last bytes;
        // file.Close then puts them in place.
        archive.Close();
        file.Close();
    }
    CFile file(path, CFile::modeRead | CFile::shareDenyWrite);
    CArchive archive(&file, CArchive::load);
    CString text;
    archive >> text;
    EXPECT_EQ(text, "saved");
}

// Renaming a new file onto the link's own path would turn the link into a plain file, so both
// sides are checked: link.ini is still a link and real.ini holds the new text.
TEST_F(FileTest, WritingThroughALinkReplacesTheFileItNames)
{
    const std::string target = PathOf("real.ini");
    const std::string link = PathOf("link.ini");
    Put(target, "old");
    fs::create_symlink(target, link);
    CFile file(link, CFile::modeCreate | CFile::modeWrite);
    file.Write("new", 3);
    file.Close();
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(Contents(target), "new");
}

TEST_F(FileTest, OpenFailuresAreReportedWithTheirCause)
{
    CFile file;
    CFileException error;
    EXPECT_FALSE(file.Open(PathOf("missing.kwt"), CFile::modeRead, &error));
    EXPECT_EQ(error.m_cause, CFileException::fileNotFound);
    EXPECT_EQ(error.m_strFileName, PathOf("missing.kwt"));
    // A missing parent folder is reported with the same cause as a missing file, even when
    // creating.
    EXPECT_FALSE(
        file.Open(PathOf("no/such/folder.kwt"), CFile::modeCreate | CFile::modeWrite, &error));
    EXPECT_EQ(error.m_cause, CFileException::fileNotFound);
    EXPECT_FALSE(file.Open(m_folder.string(), CFile::modeCreate | CFile::modeWrite, &error));
    EXPECT_EQ(error.m_cause, CFileException::accessDenied);
    // The constructor has no error argument to fill, so the same failure arrives as an exception.
    EXPECT_THROW(CFile(PathOf("missing.kwt"), CFile::modeRead), CFileException);
}

TEST_F(FileTest, ReadsSeeksAndAppendsWithoutReplacing)
{
    const std::string path = PathOf("data.bin");
    Put(path, "0123456789");
    // modeNoTruncate keeps the ten existing bytes, and writes then go into the file itself.
    CFile file(path, CFile::modeReadWrite | CFile::modeCreate | CFile::modeNoTruncate);
    EXPECT_EQ(file.GetLength(), 10u);
    char buffer[8] = {};
    EXPECT_EQ(file.Read(buffer, 4), 4u);
    EXPECT_EQ(std::string(buffer, 4), "0123");
    // Two before the end of ten bytes is position 8, so the next read asks for 8 bytes and gets
    // the last 2.
    EXPECT_EQ(file.Seek(-2, CFile::end), 8u);
    EXPECT_EQ(file.Read(buffer, 8), 2u) << "short only at the end";
    file.SeekToEnd();
    file.Write("AB", 2);
    file.Close();
    EXPECT_EQ(Contents(path), "0123456789AB");
}

TEST(MemFileTest, GrowsInStepsAndDetachesItsContents)
{
    // The argument is the growth step, and nothing is allocated until the first write. One byte
    // needs one step (100); 1 + 150 = 151 bytes need two (200), while the length stays 151.
    CMemFile file(100);
    EXPECT_EQ(file.GetBufferSize(), 0u);
    file.Write("x", 1);
    EXPECT_EQ(file.GetBufferSize(), 100u);
    std::vector<BYTE> block(150, 7);
    file.Write(block.data(), 150);
    EXPECT_EQ(file.GetBufferSize(), 200u);
    EXPECT_EQ(file.GetLength(), 151u);

    const std::vector<BYTE> contents = file.Detach();
    ASSERT_EQ(contents.size(), 151u);
    EXPECT_EQ(contents[0], 'x');
    EXPECT_EQ(contents[150], 7);
    EXPECT_EQ(file.GetLength(), 0u);
    EXPECT_EQ(file.GetPosition(), 0u);
    file.Write("y", 1);
    EXPECT_EQ(file.Detach(), std::vector<BYTE>{'y'}) << "usable again after Detach";
}

TEST(MemFileTest, AFixedFileRefusesToGrow)
{
    const BYTE bytes[4] = {1, 2, 3, 4};
    CMemFile file(bytes, 4);
    file.Seek(2, CFile::begin);
    // Fills positions 2 and 3, up to the fixed size of 4; the next byte has no room, and its
    // failure must leave the contents as they were.
    file.Write("ab", 2);
    EXPECT_THROW(file.Write("c", 1), CMemoryException);
    EXPECT_EQ(file.Detach(), (std::vector<BYTE>{1, 2, 'a', 'b'}));
}

TEST(MemFileTest, SeeksPastTheEndAndFillsTheGapWithZeros)
{
    CMemFile file(16);
    file.Write("ab", 2);
    // Seeking alone moves the position to 2 + 3 = 5 and adds no data, so the read finds nothing.
    // The write at 5 is what fills 2 to 4 with zeros.
    EXPECT_EQ(file.Seek(3, CFile::current), 5u);
    BYTE buffer[4];
    EXPECT_EQ(file.Read(buffer, 4), 0u);
    file.Write("c", 1);
    EXPECT_EQ(file.Detach(), (std::vector<BYTE>{'a', 'b', 0, 0, 0, 'c'}));
    EXPECT_THROW(file.Seek(-1, CFile::begin), CFileException);
    // After Detach the file is empty, so growing it to 3 must give zeros and not the earlier "ab".
    file.SetLength(3);
    EXPECT_EQ(file.GetLength(), 3u);
    EXPECT_EQ(file.Detach(), (std::vector<BYTE>{0, 0, 0}));
}

} // namespace
