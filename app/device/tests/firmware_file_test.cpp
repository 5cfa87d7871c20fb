/*
 * Builds firmware files in memory and loads them through CEqFirmwareFile::Serialize, then checks
 * the fields or the cause of the refusal. A file is a length-prefixed magic string, three 32-bit
 * words for version, byte sum and image length, and then the image. FileBytes writes that layout
 * without using the class under test, so it also serves as the reference for what storing must
 * produce.
 */
#include "device/EqFirmwareFile.h"

#include <gtest/gtest.h>

#include "mfc/Archive.h"
#include "mfc/File.h"

#include <vector>

namespace {

// Takes the sum and length as given instead of deriving them from the image, so that a caller can
// write a header that contradicts its data.
std::vector<BYTE> FileBytes(const char* magic, DWORD version, DWORD sum, DWORD length,
                            const std::vector<BYTE>& image)
{
    CMemFile file(256);
    {
        CArchive ar(&file, CArchive::store);
        ar << CString(magic) << version << sum << length;
        if (!image.empty())
            ar.Write(image.data(), static_cast<UINT>(image.size()));
        // Closing flushes the archive's buffer into the file; the bytes must be there before
        // Detach hands them over.
        ar.Close();
    }
    return file.Detach();
}

std::vector<BYTE> Prefix(const std::vector<BYTE>& bytes, std::size_t n)
{
    return {bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n)};
}

// Returns the cause of the archive exception, or 0 when loading ends without one. Other exception
// types pass through and fail the test.
int LoadCause(const std::vector<BYTE>& bytes, CEqFirmwareFile& firmware)
{
    CMemFile file(bytes.data(), static_cast<UINT>(bytes.size()));
    CArchive ar(&file, CArchive::load);
    try {
        firmware.Serialize(ar);
    } catch (const CArchiveException& e) {
        return e.m_cause;
    }
    return 0;
}

TEST(FirmwareFile, LoadsAValidFile)
{
    const std::vector<BYTE> image{1, 2, 3, 250, 0, 0, 0, 9};
    const auto bytes = FileBytes("TAVOKWT000", 0x00006203, 265, 8, image);
    EXPECT_EQ(bytes[0], 10);
    // The header is one length byte, ten letters and three words of four bytes, 23 in all. The
    // image bytes add up to 265.
    EXPECT_EQ(bytes.size(), 23u + 8);
    CEqFirmwareFile firmware;
    ASSERT_EQ(LoadCause(bytes, firmware), 0);
    EXPECT_TRUE(firmware.m_bValid);
    EXPECT_EQ(firmware.m_data, image);
    EXPECT_EQ(firmware.m_dwLength, 8u);
    EXPECT_EQ(firmware.GetMajorVersion(), 62);
    EXPECT_EQ(firmware.GetMinorVersion(), 3);
    EXPECT_EQ(firmware.GetChecksum(), 265u);
}

TEST(FirmwareFile, VersionWords)
{
    // The word is read as decimal digits, one per hex digit: the lowest two are the minor version
    // and the three above them the major. 0x00010809 is 108 and 9, and the top three digits of
    // 0xFFF99999 are ignored.
    const struct
    {
        DWORD word;
        int major, minor;
    } cases[] = {{0x00006203, 62, 3}, {0x00010809, 108, 9}, {0, 0, 0}, {0xFFF99999, 999, 99}};
    for (const auto& c : cases) {
        CEqFirmwareFile f;
        f.m_dwVersion = c.word;
        EXPECT_EQ(f.GetMajorVersion(), c.major) << std::hex << c.word;
        EXPECT_EQ(f.GetMinorVersion(), c.minor) << std::hex << c.word;
    }
}

TEST(FirmwareFile, TheByteSumWraps)
{
    // 2^24 + 1 bytes of 0xFF add up to more than 2^32.
    std::vector<BYTE> image((1u << 24) + 1, 0xFF);
    const DWORD sum = static_cast<DWORD>(0xFFull * image.size());
    CEqFirmwareFile firmware;
    ASSERT_EQ(LoadCause(FileBytes("TAVOKWT000", 1, sum, static_cast<DWORD>(image.size()), image),
                        firmware),
              0);
    EXPECT_TRUE(firmware.m_bValid);
    EXPECT_EQ(firmware.GetChecksum(), sum);
}

TEST(FirmwareFile, RefusesDamagedFilesAndKeepsNoData)
{
    // These bytes add up to 100, so 101 and 99 miss the sum by one on either side. The cut at 17
    // bytes falls two bytes into the sum word, which starts at offset 15.
    const std::vector<BYTE> image{10, 20, 30, 40};
    const struct
    {
        std::vector<BYTE> bytes;
        int cause;
    } cases[] = {
        {FileBytes("tavokwt000", 1, 100, 4, image), CArchiveException::badSchema},
        {FileBytes("TAVOKWT001", 1, 100, 4, image), CArchiveException::badSchema},
        {FileBytes("TAVOKWT000", 1, 101, 4, image), CArchiveException::badIndex},
        {FileBytes("TAVOKWT000", 1, 99, 4, image), CArchiveException::badIndex},
        // The length says more than the file holds, up to 4 GB.
        {FileBytes("TAVOKWT000", 1, 100, 5, image), CArchiveException::endOfFile},
        {FileBytes("TAVOKWT000", 1, 100, 0xFFFFFFFF, image), CArchiveException::endOfFile},
        // Cut inside the header.
        {Prefix(FileBytes("TAVOKWT000", 1, 100, 4, image), 17), CArchiveException::endOfFile},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cause);
        CEqFirmwareFile firmware;
        // Old contents are put in first, to show that a refused file clears them and does not
        // merely leave an empty object empty.
        firmware.m_data = {1, 2, 3};
        firmware.m_dwLength = 3;
        EXPECT_EQ(LoadCause(c.bytes, firmware), c.cause);
        EXPECT_FALSE(firmware.m_bValid);
        EXPECT_TRUE(firmware.m_data.empty());
        EXPECT_EQ(firmware.m_dwLength, 0u);
    }
}

TEST(FirmwareFile, EmptyFilesAndStoring)
{
    CEqFirmwareFile empty;
    // An empty image with a matching sum loads without an exception, yet the object does not count
    // as valid.
    EXPECT_EQ(LoadCause(FileBytes("TAVOKWT000", 0x0101, 0, 0, {}), empty), 0);
    EXPECT_FALSE(empty.m_bValid);

    CEqFirmwareFile nothing;
    nothing.m_dwVersion = 0x6203;
    nothing.m_dwLength = 77; // no data: stored as 0
    // The stale sum is dropped like the length: both words are derived from the data when storing.
    nothing.m_dwCheckSum = 5;
    CMemFile file(64);
    {
        CArchive ar(&file, CArchive::store);
        nothing.Serialize(ar);
        ar.Close();
    }
    EXPECT_EQ(file.Detach(), FileBytes("TAVOKWT000", 0x6203, 0, 0, {}));

    CEqFirmwareFile full;
    full.m_data = {9, 8, 7};
    CMemFile out(64);
    {
        CArchive ar(&out, CArchive::store);
        full.Serialize(ar);
        ar.Close();
    }
    const auto bytes = out.Detach();
    CEqFirmwareFile back;
    ASSERT_EQ(LoadCause(bytes, back), 0);
    EXPECT_TRUE(back.m_bValid);
    EXPECT_EQ(back.m_dwCheckSum, 24u);
    EXPECT_EQ(back.m_data, full.m_data);
}

} // namespace
