/*
 * Reads counted number records from an archive: first a count, which must not be negative, then
 * the raw bytes of the values, copied without conversion.
 */
#include "tesk/NumberArray.h"

#include <bit>

static_assert(std::endian::native == std::endian::little,
              "archive records are copied as little-endian values");

namespace tesk_detail {

int ReadRecordCount(CArchive& ar)
{
    LONG count = 0;
    ar >> count;
    if (count < 0)
        throw CArchiveException(CArchiveException::badIndex, ar.m_strFileName);
    return count;
}

void ReadRecordValues(CArchive& ar, std::size_t count, std::size_t bytesEach,
                      std::vector<unsigned char>& out)
{
    // The buffer grows by at most 64 KB before each read, so a count far larger than the archive
    // fails with endOfFile instead of first claiming memory for the full amount.
    constexpr std::size_t kPiece = 64 * 1024;
    const std::size_t total = count * bytesEach;
    out.clear();
    while (out.size() < total) {
        const std::size_t piece = std::min(kPiece, total - out.size());
        const std::size_t at = out.size();
        out.resize(at + piece);
        if (ar.Read(out.data() + at, static_cast<UINT>(piece)) != piece)
            throw CArchiveException(CArchiveException::endOfFile, ar.m_strFileName);
    }
}

} // namespace tesk_detail

template class TNumberArray<float>;
template class TNumberArray<double>;
