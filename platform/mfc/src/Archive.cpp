/*
 * Moves typed values between memory and a file through one buffer that serves a single direction,
 * fixed at construction. Stored values pass through Write into the buffer and reach the file when
 * it fills or on Flush; loaded values come out of it through Read, which refills it as needed. The
 * insertion and extraction operators, strings and counts are all built on these two. Once closed
 * or aborted, the archive refuses both with an exception. A storing archive must be closed or
 * flushed, or its last buffered bytes are lost.
 */
#include "mfc/Archive.h"

#include "mfc/Ansi.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>

// Only the load bit decides the direction, and the other mode bits are not looked at. The buffer
// has at least 128 bytes whatever size is asked for, zero and negative included, so a single
// number always fits in it.
CArchive::CArchive(CFile* file, UINT mode, int bufferSize)
    : m_pFile(file), m_bLoading((mode & load) != 0),
      m_buffer(static_cast<std::size_t>(std::max(bufferSize, 128)))
{
    if (file == nullptr)
        throw CInvalidArgException();
    m_strFileName = file->GetFilePath();
}

// Abort rather than Close: bytes still buffered are dropped, and no file error can be thrown from
// a destructor.
CArchive::~CArchive()
{
    Abort();
}

// The closed state is tested first, so a closed archive reports genericException whichever
// direction it had.
void CArchive::RequireLoading() const
{
    if (m_bClosed)
        throw CArchiveException(CArchiveException::genericException, m_strFileName);
    if (!m_bLoading)
        throw CArchiveException(CArchiveException::writeOnly, m_strFileName);
}

void CArchive::RequireStoring() const
{
    if (m_bClosed)
        throw CArchiveException(CArchiveException::genericException, m_strFileName);
    if (m_bLoading)
        throw CArchiveException(CArchiveException::readOnly, m_strFileName);
}

void CArchive::Flush()
{
    if (m_bClosed)
        return;
    if (m_bLoading) {
        // Give back the bytes read ahead, so the file stands just after what was used.
        const std::size_t ahead = m_nEnd - m_nCursor;
        if (ahead > 0)
            m_pFile->Seek(-static_cast<LONGLONG>(ahead), CFile::current);
        m_nCursor = m_nEnd = 0;
        return;
    }
    // While storing, m_nCursor counts the bytes waiting in the buffer; at zero the file is not
    // touched.
    if (m_nCursor > 0) {
        const std::size_t count = m_nCursor;
        m_nCursor = 0; // a failed write does not write the bytes twice later
        m_pFile->Write(m_buffer.data(), static_cast<UINT>(count));
    }
}

void CArchive::Close()
{
    if (m_bClosed)
        return;
    if (m_bLoading) {
        m_bClosed = true;
        return;
    }
    // If the write throws, m_bClosed stays false and the exception reaches the caller, who can
    // still call Abort.
    Flush();
    m_bClosed = true;
}

void CArchive::Abort()
{
    m_bClosed = true;
    m_nCursor = m_nEnd = 0;
}

// Overwrites the buffer, so it may be called only when every byte in it has been used. Afterwards
// m_nEnd is zero only at the end of the file.
void CArchive::FillBuffer()
{
    m_nCursor = 0;
    m_nEnd = m_pFile->Read(m_buffer.data(), static_cast<UINT>(m_buffer.size()));
}

// Empties the buffer first, then refills it or bypasses it. With a 4096-byte buffer holding 10
// unread bytes, a request for 5000 takes those 10 and reads the other 4990 directly from the file.
UINT CArchive::Read(void* buffer, UINT count)
{
    RequireLoading();
    auto* bytes = static_cast<BYTE*>(buffer);
    UINT done = 0;
    while (done < count) {
        if (m_nCursor == m_nEnd) {
            if (count - done >= m_buffer.size()) {
                // Large reads go straight to the caller.
                const UINT got = m_pFile->Read(bytes + done, count - done);
                done += got;
                // No second attempt is needed: the file returns fewer bytes than asked only at its
                // end. The buffer stays empty, so the file position is exact and Flush has nothing
                // to give back.
                break;
            }
            FillBuffer();
            if (m_nEnd == 0)
                break;
        }
        const std::size_t take = std::min<std::size_t>(count - done, m_nEnd - m_nCursor);
        std::memcpy(bytes + done, m_buffer.data() + m_nCursor, take);
        m_nCursor += take;
        done += static_cast<UINT>(take);
    }
    return done;
}

// Turns the short count that Read reports at the end of the data into an exception. The bytes that
// did arrive have been consumed by then.
void CArchive::ReadExactly(void* buffer, UINT count)
{
    if (Read(buffer, count) != count)
        throw CArchiveException(CArchiveException::endOfFile, m_strFileName);
}

void CArchive::Write(const void* buffer, UINT count)
{
    RequireStoring();
    const auto* bytes = static_cast<const BYTE*>(buffer);
    if (count >= m_buffer.size()) {
        // Bytes stored earlier must reach the file before this large block, or the order in the
        // file would change.
        Flush();
        m_pFile->Write(bytes, count);
        return;
    }
    // The block is smaller than the buffer here, so after a Flush it is sure to fit.
    if (m_nCursor + count > m_buffer.size())
        Flush();
    std::memcpy(m_buffer.data() + m_nCursor, bytes, count);
    m_nCursor += count;
}

// Copies the value's bytes as they lie in memory, which gives the file's byte order only on a
// little-endian machine; the assertion stops a build for any other.
template <typename T> void CArchive::StoreLittle(T value)
{
    static_assert(std::endian::native == std::endian::little, "archives are little-endian");
    Write(&value, sizeof value);
}

// The value is left uninitialised because ReadExactly either fills all of it or throws, so a
// partly read number never reaches a caller.
template <typename T> T CArchive::LoadLittle()
{
    RequireLoading();
    T value;
    ReadExactly(&value, sizeof value);
    return value;
}

// The operand's type alone decides how many bytes are stored. That is why the length and count
// writers cast every value they pass, and why the reading side must use the same types in the same
// order.
CArchive& CArchive::operator<<(BYTE value)
{
    StoreLittle(value);
    return *this;
}
CArchive& CArchive::operator<<(WORD value)
{
    StoreLittle(value);
    return *this;
}
CArchive& CArchive::operator<<(SHORT value)
{
    StoreLittle(value);
    return *this;
}
CArchive& CArchive::operator<<(LONG value)
{
    StoreLittle(value);
    return *this;
}
CArchive& CArchive::operator<<(DWORD value)
{
    StoreLittle(value);
    return *this;
}
CArchive& CArchive::operator<<(LONGLONG value)
{
    StoreLittle(value);
    return *this;
}
CArchive& CArchive::operator<<(ULONGLONG value)
{
    StoreLittle(value);
    return *this;
}
CArchive& CArchive::operator<<(float value)
{
    StoreLittle(value);
    return *this;
}
CArchive& CArchive::operator<<(double value)
{
    StoreLittle(value);
    return *this;
}
CArchive& CArchive::operator<<(char value)
{
    StoreLittle(value);
    return *this;
}
CArchive& CArchive::operator<<(const CString& value)
{
    WriteCountedString(value.str());
    return *this;
}
CArchive& CArchive::operator<<(const CTime& value)
{
    const std::int64_t seconds = value.GetTime();
    // 32 bits of seconds hold 1970 to 2106; a time outside cannot be written truthfully.
    if (seconds < 0 || seconds > std::numeric_limits<DWORD>::max())
        throw CArchiveException(CArchiveException::badIndex, m_strFileName);
    // Written unsigned, so times from 2038 on keep their value when loaded back.
    StoreLittle(static_cast<DWORD>(seconds));
    return *this;
}

CArchive& CArchive::operator>>(BYTE& value)
{
    value = LoadLittle<BYTE>();
    return *this;
}
CArchive& CArchive::operator>>(WORD& value)
{
    value = LoadLittle<WORD>();
    return *this;
}
CArchive& CArchive::operator>>(SHORT& value)
{
    value = LoadLittle<SHORT>();
    return *this;
}
CArchive& CArchive::operator>>(LONG& value)
{
    value = LoadLittle<LONG>();
    return *this;
}
CArchive& CArchive::operator>>(DWORD& value)
{
    value = LoadLittle<DWORD>();
    return *this;
}
CArchive& CArchive::operator>>(LONGLONG& value)
{
    value = LoadLittle<LONGLONG>();
    return *this;
}
CArchive& CArchive::operator>>(ULONGLONG& value)
{
    value = LoadLittle<ULONGLONG>();
    return *this;
}
CArchive& CArchive::operator>>(float& value)
{
    value = LoadLittle<float>();
    return *this;
}
CArchive& CArchive::operator>>(double& value)
{
    value = LoadLittle<double>();
    return *this;
}
CArchive& CArchive::operator>>(char& value)
{
    value = LoadLittle<char>();
    return *this;
}
CArchive& CArchive::operator>>(CString& value)
{
    value = CString(ReadCountedString());
    return *this;
}
CArchive& CArchive::operator>>(CTime& value)
{
    // Widened from an unsigned value: a stored 0x80000000 becomes 2147483648 seconds, not a
    // negative time.
    value = CTime(static_cast<std::int64_t>(LoadLittle<DWORD>()));
    return *this;
}

// --- counted strings and counts ---

void CArchive::WriteLength(std::size_t length)
{
    // 0xFF escapes the byte, 0xFFFE marks UTF-16 and 0xFFFF escapes the word, so neither can be
    // a 16-bit length.
    if (length < 0xFF) {
        *this << static_cast<BYTE>(length);
    } else if (length < 0xFFFE) {
        *this << static_cast<BYTE>(0xFF) << static_cast<WORD>(length);
    } else if (length < 0xFFFFFFFF) {
        *this << static_cast<BYTE>(0xFF) << static_cast<WORD>(0xFFFF) << static_cast<DWORD>(length);
    } else {
        *this << static_cast<BYTE>(0xFF) << static_cast<WORD>(0xFFFF)
              << static_cast<DWORD>(0xFFFFFFFF) << static_cast<ULONGLONG>(length);
    }
}

// Tries the shortest form first and moves to a wider one at each escape value. The bytes 05 mean 5
// ANSI characters, FF 2C 01 mean 300, and FF FE FF 05 mean 5 UTF-16 units.
std::pair<ULONGLONG, bool> CArchive::ReadLength()
{
    bool unicode = false;
    BYTE byte = LoadLittle<BYTE>();
    if (byte < 0xFF)
        return {byte, false};
    WORD word = LoadLittle<WORD>();
    // The mark is followed by a complete length that starts again at the one-byte form.
    if (word == 0xFFFE) {
        unicode = true;
        byte = LoadLittle<BYTE>();
        if (byte < 0xFF)
            return {byte, true};
        word = LoadLittle<WORD>();
    }
    if (word < 0xFFFE)
        return {word, unicode};
    if (word == 0xFFFE) // a second Unicode mark
        throw CArchiveException(CArchiveException::badIndex, m_strFileName);
    // Only 0xFFFF is left for the word at this point, so a 32-bit length follows.
    const DWORD dword = LoadLittle<DWORD>();
    if (dword < 0xFFFFFFFF)
        return {dword, unicode};
    return {LoadLittle<ULONGLONG>(), unicode};
}

// The choice of form is made for the whole string: one character without a Windows-1252 byte turns
// all of it into UTF-16.
void CArchive::WriteCountedString(std::string_view utf8)
{
    RequireStoring();
    // Neither conversion yields more elements than the UTF-8 text has bytes, so this limit also
    // keeps the casts to UINT below from cutting a length short.
    if (utf8.size() >= std::numeric_limits<UINT>::max())
        throw CArchiveException(CArchiveException::badIndex, m_strFileName);
    if (const auto ansi = Utf8ToAnsi(utf8)) {
        WriteLength(ansi->size());
        Write(ansi->data(), static_cast<UINT>(ansi->size()));
        return;
    }
    const std::u16string units = Utf8ToUtf16(utf8);
    *this << static_cast<BYTE>(0xFF) << static_cast<WORD>(0xFFFE);
    // Counts 16-bit units, not bytes or characters: a surrogate pair counts as two.
    WriteLength(units.size());
    for (char16_t unit : units)
        *this << static_cast<WORD>(unit);
}

std::string CArchive::ReadCountedString()
{
    RequireLoading();
    const auto [length, unicode] = ReadLength();
    const ULONGLONG width = unicode ? 2 : 1;
    // Without this test, doubling a huge UTF-16 length would wrap round to a small one and the
    // wrong number of bytes would be read.
    if (length > std::numeric_limits<ULONGLONG>::max() / width)
        throw CArchiveException(CArchiveException::endOfFile, m_strFileName);
    // The length is not trusted: the text grows only as its bytes actually arrive.
    std::string bytes;
    ULONGLONG left = length * width;
    constexpr ULONGLONG kChunk = 64 * 1024;
    // A false length of 4 GB over a short file costs at most one 64 KB chunk beyond the data
    // present before ReadExactly throws endOfFile.
    while (left > 0) {
        const auto take = static_cast<std::size_t>(std::min(left, kChunk));
        const std::size_t at = bytes.size();
        bytes.resize(at + take);
        ReadExactly(bytes.data() + at, static_cast<UINT>(take));
        left -= take;
    }
    if (!unicode)
        return AnsiToUtf8(bytes);
    std::u16string units(bytes.size() / 2, u'\0');
    // Joins the low byte and then the high byte. The casts to BYTE keep a char of 0x80 or more
    // from being sign-extended into the other half.
    for (std::size_t i = 0; i < units.size(); ++i)
        units[i] = static_cast<char16_t>(static_cast<BYTE>(bytes[2 * i]) |
                                         (static_cast<BYTE>(bytes[2 * i + 1]) << 8));
    return Utf16ToUtf8(units);
}

// A count of 0xFFFF itself needs the long form, since that word is the escape. 70000 is stored as
// FF FF 70 11 01 00.
void CArchive::WriteCount(DWORD count)
{
    if (count < 0xFFFF) {
        *this << static_cast<WORD>(count);
    } else {
        *this << static_cast<WORD>(0xFFFF) << count;
    }
}

DWORD CArchive::ReadCount()
{
    const WORD word = LoadLittle<WORD>();
    if (word != 0xFFFF)
        return word;
    return LoadLittle<DWORD>();
}
