#pragma once

// The file beneath a compound file: positioned reads and writes that report Windows result
// codes, and the cross-process locks that stand for share modes.
#include "win/WinError.h"
#include "win/WinTypes.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace storage {

// Result code for a failed system call, by errno.
HRESULT ResultFromErrno(int error, HRESULT fallback);

class PosixFile
{
public:
    PosixFile() = default;
    explicit PosixFile(int fd) : m_fd(fd) {}
    PosixFile(const PosixFile&) = delete;
    PosixFile& operator=(const PosixFile&) = delete;
    PosixFile(PosixFile&& other) noexcept : m_fd(other.m_fd) { other.m_fd = -1; }
    PosixFile& operator=(PosixFile&& other) noexcept;
    ~PosixFile();

    bool IsOpen() const { return m_fd >= 0; }
    int Descriptor() const { return m_fd; }
    void Close();

    // Bytes past the end of the file read as zeros.
    HRESULT ReadAt(std::uint64_t offset, void* buffer, std::size_t size) const;
    HRESULT WriteAt(std::uint64_t offset, const void* buffer, std::size_t size) const;
    HRESULT Size(std::uint64_t& size) const;
    HRESULT ExtendTo(std::uint64_t size) const;
    HRESULT Sync() const;

private:
    int m_fd = -1;
};

// Share modes across processes: every opener holds shared locks on one byte per access it has
// and per access it denies, far past any data.
struct ShareRequest
{
    bool read = false;
    bool write = false;
    bool denyRead = false;
    bool denyWrite = false;
};

// Takes the locks, or returns STG_E_SHAREVIOLATION when another opener excludes this one.
HRESULT AcquireShareLocks(int fd, const ShareRequest& request);
// Checks without taking anything (used before a file is replaced).
HRESULT CheckShareLocks(int fd, const ShareRequest& request);
// True when another opener (any process, or another open of this process) has the file open.
bool OthersHaveFileOpen(int fd);

// Serialises commits against each other and against openers reading the file's tables.
class CommitLock
{
public:
    CommitLock(int fd, bool exclusive);
    ~CommitLock();
    CommitLock(const CommitLock&) = delete;
    CommitLock& operator=(const CommitLock&) = delete;
    HRESULT Result() const { return m_result; }

private:
    int m_fd;
    HRESULT m_result;
};

std::string ParentFolder(const std::string& path);

} // namespace storage
