/*
 * Wraps one file descriptor for positioned reads and writes, and expresses share modes and commit
 * exclusion as one-byte locks. AcquireShareLocks takes its bytes and then has CheckShareLocks look
 * for conflicting bytes of others; CommitLock uses a byte of its own for the length of a scope.
 * The locks belong to the open file description, so two opens within one process also exclude each
 * other, and closing the last descriptor of an open drops them. Failed reads, writes and syncs
 * pass errno through ResultFromErrno.
 */
#include "FileAccess.h"

#include "common/WriteLimit.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace storage {

namespace {

// Lock bytes, far past any data (the locks are advisory, they never block reads or writes).
constexpr off_t kLockBase = off_t{1} << 62;
constexpr off_t kCommitByte = kLockBase + 1;
constexpr off_t kAccessReadByte = kLockBase + 2;
constexpr off_t kAccessWriteByte = kLockBase + 3;
constexpr off_t kDenyReadByte = kLockBase + 4;
constexpr off_t kDenyWriteByte = kLockBase + 5;

struct flock MakeLock(short type, off_t start)
{
    struct flock lock = {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = start;
    lock.l_len = 1;
    // The F_OFD_ commands require l_pid to be zero and fail with EINVAL otherwise.
    lock.l_pid = 0;
    return lock;
}

int SetLock(int fd, short type, off_t start, bool wait)
{
    struct flock lock = MakeLock(type, start);
    int rc;
    do {
        rc = fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &lock);
    } while (rc != 0 && errno == EINTR);
    return rc;
}

// True when another open file description holds a lock on the byte.
bool HeldByOthers(int fd, off_t start)
{
    // Openers hold read locks, which only a write lock conflicts with, so the probe asks for one.
    // Locks of this same open file description do not conflict and stay invisible. A failed query
    // counts as held.
    struct flock lock = MakeLock(F_WRLCK, start);
    if (fcntl(fd, F_OFD_GETLK, &lock) != 0)
        return true;
    return lock.l_type != F_UNLCK;
}

} // namespace

HRESULT ResultFromErrno(int error, HRESULT fallback)
{
    switch (error) {
    case ENOENT:
        return STG_E_FILENOTFOUND;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
        return STG_E_PATHNOTFOUND;
    case EACCES:
    case EPERM:
    case EISDIR:
        return STG_E_ACCESSDENIED;
    case EROFS:
        return STG_E_DISKISWRITEPROTECTED;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return STG_E_MEDIUMFULL;
    case EMFILE:
    case ENFILE:
        return STG_E_TOOMANYOPENFILES;
    case ENOMEM:
        return STG_E_INSUFFICIENTMEMORY;
    case EAGAIN:
        return STG_E_LOCKVIOLATION;
    default:
        return fallback;
    }
}

PosixFile& PosixFile::operator=(PosixFile&& other) noexcept
{
    if (this != &other) {
        Close();
        m_fd = other.m_fd;
        other.m_fd = -1;
    }
    return *this;
}

PosixFile::~PosixFile()
{
    Close();
}

void PosixFile::Close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

HRESULT PosixFile::ReadAt(std::uint64_t offset, void* buffer, std::size_t size) const
{
    auto* bytes = static_cast<unsigned char*>(buffer);
    while (size > 0) {
        // pread may return less than asked, hence the loop. Reading 4096 bytes at offset 1000 of a
        // 3000-byte file gets 2000 bytes, then 0, and the other 2096 are zeroed.
        const ssize_t n = ::pread(m_fd, bytes, size, static_cast<off_t>(offset));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return ResultFromErrno(errno, STG_E_READFAULT);
        }
        if (n == 0) {
            for (std::size_t i = 0; i < size; ++i)
                bytes[i] = 0;
            return S_OK;
        }
        bytes += n;
        size -= static_cast<std::size_t>(n);
        offset += static_cast<std::uint64_t>(n);
    }
    return S_OK;
}

HRESULT PosixFile::WriteAt(std::uint64_t offset, const void* buffer, std::size_t size) const
{
    const auto* bytes = static_cast<const unsigned char*>(buffer);
    while (size > 0) {
        const ssize_t n = sorvan::files::WriteSomeAt(m_fd, bytes, size, static_cast<off_t>(offset));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return ResultFromErrno(errno, STG_E_WRITEFAULT);
        }
        // Without this, a write that makes no progress would loop forever.
        if (n == 0)
            return STG_E_MEDIUMFULL;
        bytes += n;
        size -= static_cast<std::size_t>(n);
        offset += static_cast<std::uint64_t>(n);
    }
    return S_OK;
}

HRESULT PosixFile::Size(std::uint64_t& size) const
{
    struct stat info = {};
    if (::fstat(m_fd, &info) != 0)
        return ResultFromErrno(errno, STG_E_READFAULT);
    size = static_cast<std::uint64_t>(info.st_size);
    return S_OK;
}

HRESULT PosixFile::ExtendTo(std::uint64_t size) const
{
    std::uint64_t current = 0;
    if (HRESULT hr = Size(current); FAILED(hr))
        return hr;
    if (current >= size)
        return S_OK;
    // A real write rather than ftruncate: a full disk shows here and not later as a hole.
    const unsigned char zero = 0;
    // Size 0 has already returned above, so size - 1 cannot wrap. Growing from 512 bytes to 4096
    // writes the byte at 4095.
    return WriteAt(size - 1, &zero, 1);
}

HRESULT PosixFile::Sync() const
{
    if (::fsync(m_fd) != 0)
        return ResultFromErrno(errno, STG_E_WRITEFAULT);
    return S_OK;
}

HRESULT AcquireShareLocks(int fd, const ShareRequest& request)
{
    // Take first, check second: two openers racing may both fail, but never both pass.
    const std::pair<bool, off_t> bytes[] = {{request.read, kAccessReadByte},
                                            {request.write, kAccessWriteByte},
                                            {request.denyRead, kDenyReadByte},
                                            {request.denyWrite, kDenyWriteByte}};
    HRESULT hr = S_OK;
    // Read locks do not conflict with each other, so several openers can hold the same byte. A
    // failure here means the lock call itself failed, which gives STG_E_LOCKVIOLATION and not a
    // share violation.
    for (const auto& [wanted, byte] : bytes)
        if (wanted && SetLock(fd, F_RDLCK, byte, false) != 0)
            hr = STG_E_LOCKVIOLATION;
    if (SUCCEEDED(hr))
        hr = CheckShareLocks(fd, request);
    if (FAILED(hr))
        for (const auto& [wanted, byte] : bytes)
            if (wanted)
                SetLock(fd, F_UNLCK, byte, false);
    return hr;
}

HRESULT CheckShareLocks(int fd, const ShareRequest& request)
{
    // The pairs are tested crosswise. If A reads and denies writing, B asking to write finds A's
    // lock on kDenyWriteByte; had B come first, A would find B's lock on kAccessWriteByte.
    if (request.read && HeldByOthers(fd, kDenyReadByte))
        return STG_E_SHAREVIOLATION;
    if (request.write && HeldByOthers(fd, kDenyWriteByte))
        return STG_E_SHAREVIOLATION;
    if (request.denyRead && HeldByOthers(fd, kAccessReadByte))
        return STG_E_SHAREVIOLATION;
    if (request.denyWrite && HeldByOthers(fd, kAccessWriteByte))
        return STG_E_SHAREVIOLATION;
    return S_OK;
}

bool OthersHaveFileOpen(int fd)
{
    return HeldByOthers(fd, kAccessReadByte) || HeldByOthers(fd, kAccessWriteByte);
}

CommitLock::CommitLock(int fd, bool exclusive) : m_fd(fd)
{
    // Waits until the byte is free. An exclusive lock needs a descriptor open for writing, a
    // shared one a descriptor open for reading.
    m_result = SetLock(fd, exclusive ? F_WRLCK : F_RDLCK, kCommitByte, true) == 0
                   ? S_OK
                   : STG_E_LOCKVIOLATION;
}

CommitLock::~CommitLock()
{
    if (SUCCEEDED(m_result))
        SetLock(m_fd, F_UNLCK, kCommitByte, false);
}

std::string ParentFolder(const std::string& path)
{
    // "a.doc" gives ".", "/a.doc" gives "/" and "/x/a.doc" gives "/x".
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

} // namespace storage
