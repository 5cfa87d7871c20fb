/*
 * Reads and writes an EQ firmware image as an archive record: magic text, version, checksum,
 * length, then the raw bytes. Load fills a local buffer and moves it into the object only after
 * the byte sum matches, setting m_bValid last. Store derives length and checksum from the data it
 * holds, and its field order must stay the same as the one Load reads.
 */
#include "device/EqFirmwareFile.h"

#include <algorithm>
#include <numeric>

namespace {

int Digit(DWORD word, int shift) { return static_cast<int>(word >> shift & 0xF); }

DWORD ByteSum(const std::vector<BYTE>& bytes)
{
    // A 32-bit sum that wraps.
    return std::accumulate(bytes.begin(), bytes.end(), DWORD{0},
                           [](DWORD sum, BYTE b) { return sum + b; });
}

} // namespace

int CEqFirmwareFile::GetMajorVersion() const
{
    // The version holds one decimal digit per four bits: 0x12345 reads as major 123 and minor 45.
    return Digit(m_dwVersion, 8) + 10 * Digit(m_dwVersion, 12) + 100 * Digit(m_dwVersion, 16);
}

int CEqFirmwareFile::GetMinorVersion() const
{
    return Digit(m_dwVersion, 0) + 10 * Digit(m_dwVersion, 4);
}

DWORD CEqFirmwareFile::GetChecksum() const { return ByteSum(m_data); }

void CEqFirmwareFile::Serialize(CArchive& ar)
{
    if (ar.IsLoading())
        Load(ar);
    else
        Store(ar);
}

void CEqFirmwareFile::Discard()
{
    m_data.clear();
    m_data.shrink_to_fit();
    m_dwLength = 0;
}

void CEqFirmwareFile::Load(CArchive& ar)
{
    m_bValid = FALSE;
    Discard();
    CString magic;
    ar >> magic;
    if (magic != kMagic)
        throw CArchiveException(CArchiveException::badSchema);
    ar >> m_dwVersion >> m_dwCheckSum >> m_dwLength;
    // A record of length 0 is no error: loading ends without an exception, but m_bValid stays
    // FALSE.
    if (m_dwLength == 0) {
        Discard();
        return;
    }
    // The length comes from the file: the image grows only as its bytes really arrive, so a
    // damaged length ends in end-of-file, never in an allocation the file does not back.
    const DWORD length = m_dwLength;
    // Discard zeroes m_dwLength, hence the local copy above. If anything below throws, the object
    // is left empty.
    Discard();
    std::vector<BYTE> data;
    constexpr DWORD kChunk = 1 << 16;
    try {
        while (data.size() < length) {
            const DWORD n = std::min<DWORD>(kChunk, length - static_cast<DWORD>(data.size()));
            const std::size_t at = data.size();
            data.resize(at + n);
            if (ar.Read(data.data() + at, n) != n)
                throw CArchiveException(CArchiveException::endOfFile);
        }
    } catch (const std::bad_alloc&) {
        throw CArchiveException(CArchiveException::badIndex);
    }
    if (ByteSum(data) != m_dwCheckSum)
        throw CArchiveException(CArchiveException::badIndex);
    m_data = std::move(data);
    m_dwLength = length;
    m_bValid = TRUE;
}

void CEqFirmwareFile::Store(CArchive& ar)
{
    m_dwLength = static_cast<DWORD>(m_data.size());
    m_dwCheckSum = ByteSum(m_data);
    ar << CString(kMagic) << m_dwVersion << m_dwCheckSum << m_dwLength;
    if (!m_data.empty())
        ar.Write(m_data.data(), m_dwLength);
}
