#pragma once

// Files as archives see them: a disk file, or a growable block of memory. Failures throw
// CFileException (CMemoryException when a fixed memory file is full).
//
// A disk file opened with modeCreate is written to a temporary file beside its target and takes
// the target's place only when Close() succeeds; Abort(), a failed Close() and the destructor
// leave the target as it was. A save that fails half-way never replaces a good file.
#include "common/ReplaceFile.h"
#include "mfc/Exception.h"
#include "win/WinTypes.h"

#include <string>
#include <vector>

class CFile
{
public:
    enum OpenFlags : UINT {
        modeRead = 0x0000,
        modeWrite = 0x0001,
        modeReadWrite = 0x0002,
        shareCompat = 0x0000,
        shareExclusive = 0x0010,
        shareDenyWrite = 0x0020,
        shareDenyRead = 0x0030,
        shareDenyNone = 0x0040,
        modeNoInherit = 0x0080,
        modeCreate = 0x1000,
        modeNoTruncate = 0x2000,
        typeText = 0x4000,
        typeBinary = 0x8000,
    };
    enum SeekPosition : UINT { begin = 0, current = 1, end = 2 };

    CFile();
    // Opens or throws CFileException.
    CFile(const std::string& path, UINT openFlags);
    CFile(const CFile&) = delete;
    CFile& operator=(const CFile&) = delete;
    virtual ~CFile();

    // FALSE on failure, with the reason in `error` when given. Share modes are accepted and
    // not enforced: replacing a file is atomic, so a reader never sees a half-written one.
    virtual BOOL Open(const std::string& path, UINT openFlags, CFileException* error = nullptr);

    // The bytes read; fewer than asked only at the end of the file.
    virtual UINT Read(void* buffer, UINT count);
    virtual void Write(const void* buffer, UINT count);
    virtual ULONGLONG Seek(LONGLONG offset, UINT from);
    void SeekToBegin() { Seek(0, begin); }
    ULONGLONG SeekToEnd() { return Seek(0, end); }
    virtual ULONGLONG GetPosition() const;
    virtual ULONGLONG GetLength() const;
    virtual void SetLength(ULONGLONG length);
    virtual void Flush();
    // Makes what was written permanent (for a created file: puts it in place of the target).
    virtual void Close();
    // Closes without throwing; a created file is discarded.
    virtual void Abort();

    virtual bool IsOpen() const { return m_fd >= 0; }
    const std::string& GetFilePath() const { return m_strFilePath; }
    std::string GetFileName() const;

protected:
    std::string m_strFilePath;

private:
    [[noreturn]] void ThrowOsError(int error) const;
    void ThrowIfClosed() const;

    int m_fd = -1;
    // For a created file: the temporary written in place of the target (a link's target).
    sorvan::files::Replacement m_replacement;
};

class CMemFile : public CFile
{
public:
    // An empty file that grows in steps of `growBytes`.
    explicit CMemFile(UINT growBytes = 1024);
    // A file holding a copy of the bytes; with growBytes 0 it cannot grow past their size.
    CMemFile(const BYTE* data, UINT size, UINT growBytes = 0);
    ~CMemFile() override;

    // Replaces the contents with a copy of the bytes (see the constructor).
    void Attach(const BYTE* data, UINT size, UINT growBytes = 0);
    // Hands over the contents (GetLength bytes) and leaves the file empty.
    std::vector<BYTE> Detach();
    // The contents without handing them over.
    const BYTE* GetData() const { return m_buffer.data(); }

    BOOL Open(const std::string& path, UINT openFlags, CFileException* error = nullptr) override;
    UINT Read(void* buffer, UINT count) override;
    void Write(const void* buffer, UINT count) override;
    ULONGLONG Seek(LONGLONG offset, UINT from) override;
    ULONGLONG GetPosition() const override { return m_nPosition; }
    ULONGLONG GetLength() const override { return m_nFileSize; }
    void SetLength(ULONGLONG length) override;
    void Flush() override {}
    void Close() override;
    void Abort() override;
    bool IsOpen() const override { return true; }

    // The room reserved, a multiple of the growth step.
    std::size_t GetBufferSize() const { return m_buffer.size(); }
    UINT GetGrowBytes() const { return m_nGrowBytes; }

private:
    void GrowTo(std::size_t size);

    std::vector<BYTE> m_buffer; // m_buffer.size() is the reserved room
    std::size_t m_nFileSize = 0;
    std::size_t m_nPosition = 0;
    UINT m_nGrowBytes;
};
