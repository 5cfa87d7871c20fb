/*
 * Reads counts and byte runs from a CArchive and turns bad values or a short read into
 * CArchiveException: badIndex for a negative or out-of-range number, endOfFile when the data stops
 * early.
 */
#include "workspace/ArchiveReading.h"

#include <algorithm>

namespace {

// The buffer grows one piece at a time, so a damaged length in a short file fails with endOfFile
// before the full size is allocated. A length of 150000 is read as 65536, 65536 and 18928.
constexpr LONG kPiece = 64 * 1024;

} // namespace

LONG ReadArchiveCount(CArchive& ar)
{
    LONG count = 0;
    ar >> count;
    if (count < 0)
        throw CArchiveException(CArchiveException::badIndex, ar.m_strFileName);
    return count;
}

std::vector<BYTE> ReadArchiveBytes(CArchive& ar, LONG length)
{
    if (length < 0)
        throw CArchiveException(CArchiveException::badIndex, ar.m_strFileName);
    std::vector<BYTE> bytes;
    for (LONG done = 0; done < length;) {
        const LONG piece = std::min(kPiece, length - done);
        bytes.resize(static_cast<std::size_t>(done + piece));
        if (ar.Read(bytes.data() + done, static_cast<UINT>(piece)) != static_cast<UINT>(piece))
            throw CArchiveException(CArchiveException::endOfFile, ar.m_strFileName);
        done += piece;
    }
    return bytes;
}

void SkipArchiveBytes(CArchive& ar, LONG length)
{
    if (length < 0)
        throw CArchiveException(CArchiveException::badIndex, ar.m_strFileName);
    BYTE scratch[4096];
    for (LONG done = 0; done < length;) {
        const UINT piece = static_cast<UINT>(std::min<LONG>(sizeof scratch, length - done));
        if (ar.Read(scratch, piece) != piece)
            throw CArchiveException(CArchiveException::endOfFile, ar.m_strFileName);
        done += static_cast<LONG>(piece);
    }
}

void RequireArchiveRange(LONG value, LONG low, LONG high)
{
    // Both bounds are allowed values. With no archive passed in, the exception carries no file
    // name.
    if (value < low || value > high)
        throw CArchiveException(CArchiveException::badIndex);
}
