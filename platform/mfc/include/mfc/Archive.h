#pragma once

// A binary archive over a file, in the framework's byte layout: integers and floats
// little-endian, strings counted (a 1-byte length; or 0xFF and a 16-bit length; or 0xFF, 0xFFFF
// and a 32-bit length; a UTF-16 string is marked by 0xFF 0xFFFE before its length), times as
// 32-bit seconds, counts as 16 bits or 0xFFFF and 32 bits.
//
// Reading past the end throws CArchiveException(endOfFile); a length read from the data is only
// trusted as far as the data goes. Data stored is written to the file by Flush or Close; an
// archive destroyed without Close writes nothing more, so a failed save cannot look complete.
#include "mfc/Exception.h"
#include "mfc/File.h"
#include "mfc/String.h"
#include "mfc/Time.h"
#include "win/WinTypes.h"

#include <string>
#include <string_view>
#include <vector>

class CArchive
{
public:
    enum Mode : UINT { store = 0, load = 1, bNoFlushOnDelete = 2 };

    // The file must outlive the archive.
    CArchive(CFile* file, UINT mode, int bufferSize = 4096);
    CArchive(const CArchive&) = delete;
    CArchive& operator=(const CArchive&) = delete;
    ~CArchive();

    bool IsLoading() const { return m_bLoading; }
    bool IsStoring() const { return !m_bLoading; }
    CFile* GetFile() const { return m_pFile; }

    // Writes the stored bytes to the file; a loading archive gives back what it read ahead.
    void Flush();
    // Flush, then detach from the file (the file stays open).
    void Close();
    // Detaches without writing anything more; never throws.
    void Abort();

    // The bytes read: fewer than asked only at the end of the data; never throws endOfFile.
    UINT Read(void* buffer, UINT count);
    void Write(const void* buffer, UINT count);

    CArchive& operator<<(BYTE value);
    CArchive& operator<<(WORD value);
    CArchive& operator<<(SHORT value);
    CArchive& operator<<(LONG value);
    CArchive& operator<<(DWORD value);
    CArchive& operator<<(LONGLONG value);
    CArchive& operator<<(ULONGLONG value);
    CArchive& operator<<(float value);
    CArchive& operator<<(double value);
    CArchive& operator<<(char value);
    CArchive& operator<<(const CString& value);
    CArchive& operator<<(const CTime& value);

    CArchive& operator>>(BYTE& value);
    CArchive& operator>>(WORD& value);
    CArchive& operator>>(SHORT& value);
    CArchive& operator>>(LONG& value);
    CArchive& operator>>(DWORD& value);
    CArchive& operator>>(LONGLONG& value);
    CArchive& operator>>(ULONGLONG& value);
    CArchive& operator>>(float& value);
    CArchive& operator>>(double& value);
    CArchive& operator>>(char& value);
    CArchive& operator>>(CString& value);
    CArchive& operator>>(CTime& value);

    // A counted string: ANSI (Windows-1252) when every character has a byte there, else UTF-16.
    void WriteCountedString(std::string_view utf8);
    // Either form, as UTF-8.
    std::string ReadCountedString();
    void WriteCount(DWORD count);
    DWORD ReadCount();

    // The name given to exceptions (the file's path).
    std::string m_strFileName;

private:
    void RequireLoading() const;
    void RequireStoring() const;
    // Exactly `count` bytes, or endOfFile.
    void ReadExactly(void* buffer, UINT count);
    void FillBuffer();
    void WriteLength(std::size_t length);
    // A length from the data: second is true for a UTF-16 string.
    std::pair<ULONGLONG, bool> ReadLength();

    template <typename T> void StoreLittle(T value);
    template <typename T> T LoadLittle();

    CFile* m_pFile;
    bool m_bLoading;
    std::vector<BYTE> m_buffer;
    std::size_t m_nCursor = 0; // next byte to read, or bytes stored
    std::size_t m_nEnd = 0;    // bytes read into the buffer
    bool m_bClosed = false;
};
