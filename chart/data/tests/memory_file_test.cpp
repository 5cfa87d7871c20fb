/*
 * Checks CMemoryFile, a file kept in a global memory block that can grow, be frozen and handed
 * out, or be borrowed from a caller. The tests follow the block's size, lock count and ownership
 * beside the file's length and position. Refused operations are compared by the cause that
 * FileCause takes from the exception.
 */
#include "tesk/MemoryFile.h"

#include "mfc/Archive.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Returns none when f finishes normally; exceptions other than CFileException pass through and
// fail the test.
template <class F> int FileCause(F f)
{
    try {
        f();
    } catch (const CFileException& e) {
        return e.m_cause;
    }
    return CFileException::none;
}

TEST(MemoryFile, GrowsInStepsOfTheGrowBytes)
{
    CMemoryFile file;
    const BYTE one = 1;
    file.Write(&one, 1);
    EXPECT_EQ(file.GetBufferSize(), 128u);
    std::vector<BYTE> more(199, 2);
    // 1 + 199 = 200 bytes round up to 256, the next multiple of 128.
    file.Write(more.data(), static_cast<UINT>(more.size()));
    EXPECT_EQ(file.GetBufferSize(), 256u);
    EXPECT_EQ(file.GetLength(), 200u);
    // Cutting the length also moves the position, from 200 back to 10.
    file.SetLength(10);
    EXPECT_EQ(file.GetBufferSize(), 256u); // never shrinks
    EXPECT_EQ(file.GetPosition(), 10u);
}

TEST(MemoryFile, SeekReadAndWrite)
{
    CMemoryFile file;
    file.Write("abcd", 4);
    // Seeking past the end does not lengthen the file; the write at 14 does, making it 15.
    EXPECT_EQ(file.Seek(10, CFile::end), 14u);
    file.Write("z", 1);
    EXPECT_EQ(file.GetLength(), 15u);
    file.SeekToBegin();
    char text[8] = {};
    EXPECT_EQ(file.Read(text, 4), 4u);
    EXPECT_STREQ(text, "abcd");
    file.Seek(-1, CFile::end);
    EXPECT_EQ(file.Read(text, 8), 1u);
    EXPECT_EQ(text[0], 'z');
    EXPECT_EQ(file.Read(text, 8), 0u);
    // An unknown origin returns -1 without throwing, while a target before the start (15 - 16)
    // throws. Both leave the position alone.
    EXPECT_EQ(file.Seek(3, 5), static_cast<ULONGLONG>(-1));
    EXPECT_EQ(file.GetPosition(), 15u);
    EXPECT_EQ(FileCause([&] { file.Seek(-16, CFile::current); }), CFileException::badSeek);
    EXPECT_EQ(file.GetPosition(), 15u);
    file.Seek(100, CFile::begin);
    EXPECT_EQ(file.Read(text, 1), 0u);
}

TEST(MemoryFile, GrowthFailures)
{
    // A grow step of 0 forbids growth, so even the first byte is refused.
    CMemoryFile fixed(GMEM_MOVEABLE, 0);
    EXPECT_EQ(FileCause([&] { fixed.Write("a", 1); }), CFileException::diskFull);
    EXPECT_EQ(fixed.GetLength(), 0u);

    CMemoryFile file;
    // Seeking this far is allowed, but 0xFFFFFFF0 + 20 passes 32 bits, so the write fails.
    file.Seek(0xFFFFFFF0LL, CFile::begin);
    // The rounded size would not fit the 32-bit sizes.
    EXPECT_EQ(FileCause([&] { file.Write("0123456789abcdefghij", 20); }), CFileException::diskFull);
    EXPECT_EQ(FileCause([&] { file.Seek(0x100000000LL, CFile::begin); }), CFileException::badSeek);
}

TEST(MemoryFile, FrozenFilesRefuseReadsAndWrites)
{
    CMemoryFile file;
    file.Write("hello", 5);
    HGLOBAL block = file.Freeze(TRUE);
    EXPECT_NE(block, nullptr);
    // The low byte of GlobalFlags is the lock count.
    EXPECT_EQ(GlobalFlags(block) & 0xFF, 0u); // unlocked while frozen
    char text[6] = {};
    // Seeking still works while frozen, and the position set here serves the read after the thaw.
    file.SeekToBegin();
    EXPECT_EQ(FileCause([&] { file.Read(text, 5); }), CFileException::badSeek);
    EXPECT_EQ(FileCause([&] { file.Write("x", 1); }), CFileException::badSeek);
    EXPECT_EQ(file.Freeze(FALSE), block);
    EXPECT_EQ(file.Read(text, 5), 5u);
    EXPECT_STREQ(text, "hello");
}

TEST(MemoryFile, AFrozenBlockOutlivesClose)
{
    HGLOBAL block = nullptr;
    {
        CMemoryFile file;
        file.Write("kept", 4);
        block = file.Freeze(TRUE);
        file.Close();
    }
    // Close left the frozen block alone, so the caller must free it. Its size is the whole
    // 128-byte allocation, not the four bytes written.
    ASSERT_EQ(GlobalSize(block), 128u);
    auto* data = static_cast<const char*>(GlobalLock(block));
    EXPECT_EQ(std::string(data, 4), "kept");
    GlobalUnlock(block);
    GlobalFree(block);
}

TEST(MemoryFile, BorrowedBlockStaysWithItsOwner)
{
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, 6);
    std::memcpy(GlobalLock(block), "abcdef", 6);
    GlobalUnlock(block);
    {
        // FALSE leaves ownership with the caller. The block's six bytes count as content at once,
        // and the step of 16 does not round the buffer up.
        CMemoryFile file(block, 16, FALSE);
        EXPECT_EQ(file.GetLength(), 6u);
        EXPECT_EQ(file.GetBufferSize(), 6u);
        char text[7] = {};
        EXPECT_EQ(file.Read(text, 6), 6u);
        EXPECT_STREQ(text, "abcdef");
        file.Close();
        // Close has to release its lock on the block, though it must not free it.
        EXPECT_EQ(GlobalFlags(block) & 0xFF, 0u);
        EXPECT_EQ(FileCause([&] { file.Write("x", 1); }), CFileException::diskFull);
    }
    EXPECT_EQ(GlobalSize(block), 6u);
    GlobalFree(block);
}

TEST(MemoryFile, RefusesWhatMemoryCannotDo)
{
    CMemoryFile file;
    EXPECT_THROW(file.Open("name", CFile::modeRead), CNotSupportedException);
    EXPECT_THROW(file.Duplicate(), CNotSupportedException);
    EXPECT_THROW(file.LockRange(0, 1), CNotSupportedException);
    EXPECT_THROW(file.UnlockRange(0, 1), CNotSupportedException);
}

TEST(MemoryFile, CarriesAnArchive)
{
    CMemoryFile file;
    {
        CArchive archive(&file, CArchive::store);
        archive << static_cast<LONG>(42) << 2.5 << CString("text");
        archive.Close();
    }
    // A move of zero bytes must leave the stored values intact for the load below.
    file.MemMove(0, 0, 0);
    file.SeekToBegin();
    CArchive archive(&file, CArchive::load);
    LONG number = 0;
    double value = 0;
    CString text;
    // The archive stores no type tags, so values must be read in the order and types they were
    // written.
    archive >> number >> value >> text;
    EXPECT_EQ(number, 42);
    EXPECT_EQ(value, 2.5);
    EXPECT_EQ(text, "text");
}

} // namespace
