#pragma once

// A file whose contents live in a movable memory block, so that a block can be filled through
// the file and archive interfaces and handed on by handle, or a block received by handle read
// as a file. The block grows in steps of the grow bytes, can be frozen (unlocked while another
// party uses it) and is either owned (freed when done) or borrowed.
#include "mfc/File.h"
#include "win/GlobalMemory.h"

class CMemoryFile : public CFile
{
public:
    explicit CMemoryFile(UINT allocFlags = GMEM_MOVEABLE, UINT growBytes = 128);
    CMemoryFile(HGLOBAL block, UINT growBytes, BOOL autoDelete);
    ~CMemoryFile() override;

    ULONGLONG GetPosition() const override { return m_nPosition; }
    ULONGLONG Seek(LONGLONG offset, UINT from) override;
    void SetLength(ULONGLONG length) override;
    ULONGLONG GetLength() const override { return m_nFileSize; }
    UINT Read(void* buffer, UINT count) override;
    void Write(const void* buffer, UINT count) override;
    void Flush() override {}
    void Close() override;
    void Abort() override;
    bool IsOpen() const override { return true; }
    BOOL Open(const std::string& path, UINT openFlags, CFileException* error = nullptr) override;

    virtual CFile* Duplicate() const;
    virtual void LockRange(ULONGLONG position, ULONGLONG count);
    virtual void UnlockRange(ULONGLONG position, ULONGLONG count);
    virtual void MemMove(UINT destination, UINT source, UINT count);

    HGLOBAL Freeze(BOOL freeze);
    HGLOBAL GetHandle() const { return m_hBlock; }
    UINT GetBufferSize() const { return m_nBufferSize; }
    BOOL IsFrozen() const { return m_bFrozen; }

protected:
    virtual void Alloc(UINT bytes);
    virtual void Realloc(UINT bytes);
    virtual void Free();
    virtual BYTE* Memcpy(BYTE* destination, UINT destinationOffset, const BYTE* source,
                         UINT sourceOffset, UINT count);
    void DoAlloc(ULONGLONG bytes);

private:
    void Reset();

    UINT m_nGrowBytes;
    UINT m_nAllocFlags;
    UINT m_nPosition = 0;
    UINT m_nBufferSize = 0;
    UINT m_nFileSize = 0;
    BYTE* m_lpBuffer = nullptr;
    HGLOBAL m_hBlock = nullptr;
    BOOL m_bFrozen = FALSE;
    BOOL m_bAutoDelete = TRUE;
};
