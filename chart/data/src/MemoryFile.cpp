/*
 * Implements a file on a global memory block that stays locked while in use, so that m_lpBuffer
 * can address it. Write and SetLength go through DoAlloc when the buffer is too small; Read stops
 * at m_nFileSize, which may be less than the buffer size. Freeze unlocks the block and returns its
 * handle, and until the file is thawed Read, Write and SetLength throw.
 */
#include "tesk/MemoryFile.h"

#include <cstring>

namespace {

[[noreturn]] void ThrowFile(int cause)
{
    throw CFileException(cause);
}

} // namespace

CMemoryFile::CMemoryFile(UINT allocFlags, UINT growBytes)
    : m_nGrowBytes(growBytes), m_nAllocFlags(allocFlags)
{
}

// The low byte of GlobalFlags is the lock count, so it is masked off before the rest is kept as
// allocation flags.
CMemoryFile::CMemoryFile(HGLOBAL block, UINT growBytes, BOOL autoDelete)
    : m_nGrowBytes(growBytes), m_nAllocFlags(GlobalFlags(block) & ~0xFFu), m_hBlock(block),
      m_bAutoDelete(autoDelete)
{
    const std::size_t size = GlobalSize(block);
    // The whole block counts as file content from the start. GlobalSize may exceed the size once
    // asked for, because allocations are rounded up.
    m_nBufferSize = m_nFileSize = static_cast<UINT>(size > 0xFFFFFFFFu ? 0xFFFFFFFFu : size);
    m_lpBuffer = static_cast<BYTE*>(GlobalLock(block));
}

CMemoryFile::~CMemoryFile()
{
    if (m_hBlock != nullptr) {
        Reset();
        Free();
    }
}

void CMemoryFile::Reset()
{
    // With no growth step and a buffer size of 0, a later write that needs memory ends in
    // diskFull.
    m_nGrowBytes = 0;
    m_nAllocFlags = 0;
    m_nPosition = 0;
    m_nBufferSize = 0;
    m_nFileSize = 0;
}

ULONGLONG CMemoryFile::Seek(LONGLONG offset, UINT from)
{
    // The sum is formed in signed 64 bits, so a negative offset from the current position or the
    // end works as expected.
    LONGLONG target = 0;
    switch (from) {
    case begin:
        target = offset;
        break;
    case current:
        target = static_cast<LONGLONG>(m_nPosition) + offset;
        break;
    case end:
        target = static_cast<LONGLONG>(m_nFileSize) + offset;
        break;
    default:
        return static_cast<ULONGLONG>(-1);
    }
    // Positions are 32-bit: one that cannot be held is as bad as one before the start.
    if (target < 0 || target > 0xFFFFFFFFLL)
        ThrowFile(CFileException::badSeek);
    // A position past the end is accepted: Read returns 0 there, and Write extends the file.
    m_nPosition = static_cast<UINT>(target);
    return m_nPosition;
}

void CMemoryFile::DoAlloc(ULONGLONG bytes)
{
    if (bytes <= m_nBufferSize)
        return;
    // A growth step of 0 means a buffer of fixed size.
    if (m_nGrowBytes == 0)
        ThrowFile(CFileException::diskFull);
    // Rounds up to whole growth steps: 1025 bytes with a step of 1024 give (1025 + 1023) / 1024 *
    // 1024 = 2048.
    const ULONGLONG rounded = (bytes + m_nGrowBytes - 1) / m_nGrowBytes * m_nGrowBytes;
    if (rounded > 0xFFFFFFFFull || rounded < m_nBufferSize)
        ThrowFile(CFileException::diskFull);
    if (m_hBlock == nullptr)
        Alloc(static_cast<UINT>(rounded));
    else
        Realloc(static_cast<UINT>(rounded));
    // Set only after the allocation worked, so an exception leaves the old size standing.
    m_nBufferSize = static_cast<UINT>(rounded);
}

void CMemoryFile::SetLength(ULONGLONG length)
{
    if (m_bFrozen)
        ThrowFile(CFileException::badSeek);
    if (length > m_nBufferSize)
        DoAlloc(length);
    // Shortening moves the position back to the new end but keeps the buffer, so growing again
    // within it needs no allocation.
    if (m_nPosition > length)
        m_nPosition = static_cast<UINT>(length);
    m_nFileSize = static_cast<UINT>(length);
}

UINT CMemoryFile::Read(void* buffer, UINT count)
{
    if (m_bFrozen)
        ThrowFile(CFileException::badSeek);
    if (count == 0 || m_nPosition >= m_nFileSize)
        return 0;
    // The subtraction cannot wrap, because the position was just found to be below the file size.
    if (count > m_nFileSize - m_nPosition)
        count = m_nFileSize - m_nPosition;
    Memcpy(static_cast<BYTE*>(buffer), 0, m_lpBuffer, m_nPosition, count);
    m_nPosition += count;
    return count;
}

void CMemoryFile::Write(const void* buffer, UINT count)
{
    if (m_bFrozen)
        ThrowFile(CFileException::badSeek);
    if (count == 0)
        return;
    // Added in 64 bits, since two 32-bit values can sum past 4 GB; DoAlloc then refuses the size.
    const ULONGLONG end = static_cast<ULONGLONG>(m_nPosition) + count;
    if (end > m_nBufferSize)
        DoAlloc(end);
    Memcpy(m_lpBuffer, m_nPosition, static_cast<const BYTE*>(buffer), 0, count);
    m_nPosition = static_cast<UINT>(end);
    if (m_nPosition > m_nFileSize)
        m_nFileSize = m_nPosition;
}

void CMemoryFile::Close()
{
    Reset();
    Free();
}

void CMemoryFile::Abort()
{
    Close();
}

BOOL CMemoryFile::Open(const std::string&, UINT, CFileException*)
{
    throw CNotSupportedException();
}

CFile* CMemoryFile::Duplicate() const
{
    throw CNotSupportedException();
}

void CMemoryFile::LockRange(ULONGLONG, ULONGLONG)
{
    throw CNotSupportedException();
}

void CMemoryFile::UnlockRange(ULONGLONG, ULONGLONG)
{
    throw CNotSupportedException();
}

void CMemoryFile::MemMove(UINT destination, UINT source, UINT count)
{
    std::memmove(m_lpBuffer + destination, m_lpBuffer + source, count);
}

HGLOBAL CMemoryFile::Freeze(BOOL freeze)
{
    // Acting only on a change of state keeps lock and unlock calls paired when Freeze is repeated
    // with the same argument.
    if (freeze && !m_bFrozen) {
        GlobalUnlock(m_hBlock);
        m_lpBuffer = nullptr;
    } else if (!freeze && m_bFrozen) {
        // The address is fetched anew because an unlocked block may have moved.
        m_lpBuffer = static_cast<BYTE*>(GlobalLock(m_hBlock));
    }
    m_bFrozen = freeze;
    return m_hBlock;
}

void CMemoryFile::Alloc(UINT bytes)
{
    HGLOBAL block = GlobalAlloc(m_nAllocFlags, bytes);
    if (block == nullptr)
        throw CMemoryException();
    m_hBlock = block;
    m_lpBuffer = static_cast<BYTE*>(GlobalLock(block));
}

void CMemoryFile::Realloc(UINT bytes)
{
    // The block is unlocked first so that it may move while growing.
    GlobalUnlock(m_hBlock);
    HGLOBAL block = GlobalReAlloc(m_hBlock, bytes, m_nAllocFlags);
    if (block == nullptr) {
        // A failed GlobalReAlloc leaves the old block valid, so it is locked again and the
        // contents remain usable after the exception.
        m_lpBuffer = static_cast<BYTE*>(GlobalLock(m_hBlock));
        throw CMemoryException();
    }
    m_hBlock = block;
    m_lpBuffer = static_cast<BYTE*>(GlobalLock(block));
}

void CMemoryFile::Free()
{
    // A frozen block is neither unlocked a second time nor freed, so the handle returned by Freeze
    // outlives the file.
    if (m_hBlock == nullptr || m_bFrozen)
        return;
    GlobalUnlock(m_hBlock);
    m_lpBuffer = nullptr;
    if (m_bAutoDelete) {
        GlobalFree(m_hBlock);
        m_hBlock = nullptr;
    }
}

BYTE* CMemoryFile::Memcpy(BYTE* destination, UINT destinationOffset, const BYTE* source,
                          UINT sourceOffset, UINT count)
{
    std::memcpy(destination + destinationOffset, source + sourceOffset, count);
    return destination + destinationOffset;
}
