/*
 * Reads and writes small pieces of CArchive data: schema versions, GUIDs, single bytes, counts and
 * raw blocks. Functions that work in both directions branch on IsStoring, so the saved and loaded
 * layouts stay side by side. Unreadable versions, negative lengths and short block reads end in a
 * CArchiveException.
 */
#include "shell/ArchiveHelpers.h"

#include <algorithm>

// The high byte of a version word is the oldest reader that can still load the data, the low byte
// the version that wrote it. Stored 0x0305 read with current 0x0304 gives min(5, 4) = 4. With a
// zero high byte the reader must be at least as new as the writer, so stored 0x0005 gives -1 here.
int SchemaReadVersion(WORD stored, WORD current)
{
    const int reader = current & 0xFF;
    const int oldest = stored >> 8;
    const int written = stored & 0xFF;
    if (oldest == 0)
        return reader >= stored ? stored : -1;
    if (written < oldest || reader < oldest)
        return -1;
    return std::min(written, reader);
}

int SerializeSchemaVersion(CArchive& ar, WORD current)
{
    if (ar.IsStoring()) {
        ar << current;
        return current & 0xFF;
    }
    WORD stored = 0;
    ar >> stored;
    const int version = SchemaReadVersion(stored, current);
    if (version < 0)
        throw CArchiveException(CArchiveException::badSchema);
    return version;
}

void ArchiveWriteWord(CArchive& ar, UINT value)
{
    ar << static_cast<WORD>(value & 0xFFFF);
}

void SerializeGuid(CArchive& ar, GUID& guid)
{
    if (ar.IsStoring()) {
        ar << static_cast<DWORD>(guid.Data1);
        ArchiveWriteWord(ar, guid.Data2);
        ArchiveWriteWord(ar, guid.Data3);
        ar.Write(guid.Data4, sizeof guid.Data4);
    } else {
        // Loads into locals first, so a short archive throws before guid is changed.
        DWORD data1 = 0;
        WORD data2 = 0, data3 = 0;
        BYTE data4[8];
        ar >> data1 >> data2 >> data3;
        if (ar.Read(data4, sizeof data4) != sizeof data4)
            throw CArchiveException(CArchiveException::endOfFile);
        guid.Data1 = data1;
        guid.Data2 = data2;
        guid.Data3 = data3;
        std::copy(data4, data4 + 8, guid.Data4);
    }
}

BYTE SerializeByte(CArchive& ar, UINT value)
{
    BYTE b = static_cast<BYTE>(value & 0xFF);
    if (ar.IsStoring())
        ar << b;
    else
        ar >> b;
    return b;
}

namespace {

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
    // Grows the buffer by at most 64 KiB per read, so a length far beyond the real data hits
    // endOfFile before the full size is allocated.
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
    if (value < low || value > high)
        throw CArchiveException(CArchiveException::badIndex);
}
