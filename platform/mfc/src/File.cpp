/*
 * Implements file objects over a POSIX descriptor and, in the memory variant, over a growing byte
 * buffer. A writable open with modeCreate and without modeNoTruncate sends its writes to a
 * replacement file that takes the target's place in Close, while Abort and the destructor drop it,
 * so a caller has to call Close to keep the result. Other opens work on the target itself. The
 * memory variant tracks file size and position apart from the buffer, which may be longer than the
 * file. Failures are thrown, except that Open returns FALSE and fills in the caller's exception
 * object.
 */
#include "mfc/File.h"

#include "mfc/Exception.h"

#include "common/WriteLimit.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <new>
#include <stdexcept>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

CFile::CFile() = default;

CFile::CFile(const std::string& path, UINT openFlags)
{
    CFileException error;
    if (!Open(path, openFlags, &error))
        throw error;
}

CFile::~CFile()
{
    // Errors from closing are not reported here, since Abort ignores the result of close; a caller
    // who needs them calls Close.
    Abort();
}

BOOL CFile::Open(const std::string& path, UINT openFlags, CFileException* error)
{
    // Whatever was open before is dropped first, so reopening without Close loses an unfinished
    // replacement.
    Abort();
    m_strFilePath = path;
    // The low two bits select the access. The value 3 is refused, so anything that is neither
    // modeRead nor modeWrite below is opened for both.
    const UINT access = openFlags & 3;
    if (access == 3 || path.empty()) {
        if (error != nullptr)
            *error = CFileException(CFileException::badPath, EINVAL, path);
        return FALSE;
    }
    int flags = O_CLOEXEC;
    flags |= access == modeRead ? O_RDONLY : (access == modeWrite ? O_WRONLY : O_RDWR);
    // Read access excludes replacement: modeRead with modeCreate just adds O_CREAT, so a missing
    // file is created empty and an existing one is kept.
    const bool replace =
        (openFlags & modeCreate) != 0 && (openFlags & modeNoTruncate) == 0 && access != modeRead;

    int fd = -1;
    if (replace) {
        // Written beside the target, so the final rename stays on one file system; a link is
        // followed, so the file it names is replaced and the link kept.
        if (const int reason = m_replacement.Begin(path); reason != 0) {
            if (error != nullptr)
                *error = CFileException(reason == EISDIR ? CFileException::accessDenied
                                                         : CFileException::OsErrorToCause(reason),
                                        reason, path);
            return FALSE;
        }
        // m_replacement keeps ownership of this descriptor. Close and Abort compare it with m_fd
        // to tell a replacement from a plain open.
        fd = m_replacement.Descriptor();
    } else {
        if (openFlags & modeCreate)
            flags |= O_CREAT;
        do {
            fd = ::open(path.c_str(), flags, 0666);
        } while (fd < 0 && errno == EINTR);
    }
    if (fd < 0) {
        // errno is saved at once, because building the exception may change it.
        const int reason = errno;
        if (error != nullptr)
            *error = CFileException(CFileException::OsErrorToCause(reason), reason, path);
        return FALSE;
    }
    m_fd = fd;
    return TRUE;
}

void CFile::ThrowOsError(int error) const
{
    throw CFileException(CFileException::OsErrorToCause(error), error, m_strFilePath);
}

void CFile::ThrowIfClosed() const
{
    if (m_fd < 0)
        throw CFileException(CFileException::invalidFile, EBADF, m_strFilePath);
}

UINT CFile::Read(void* buffer, UINT count)
{
    ThrowIfClosed();
    UINT done = 0;
    auto* bytes = static_cast<BYTE*>(buffer);
    // read may deliver less than asked, for example from a pipe, so the loop goes on until count
    // bytes are in. A smaller result therefore means that the end of the file was reached.
    while (done < count) {
        const ssize_t got = ::read(m_fd, bytes + done, count - done);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            ThrowOsError(errno);
        }
        if (got == 0)
            break;
        done += static_cast<UINT>(got);
    }
    return done;
}

void CFile::Write(const void* buffer, UINT count)
{
    ThrowIfClosed();
    UINT done = 0;
    const auto* bytes = static_cast<const BYTE*>(buffer);
    while (done < count) {
        const ssize_t put = sorvan::files::WriteSome(m_fd, bytes + done, count - done);
        if (put < 0) {
            if (errno == EINTR)
                continue;
            ThrowOsError(errno);
        }
        done += static_cast<UINT>(put);
    }
}

ULONGLONG CFile::Seek(LONGLONG offset, UINT from)
{
    ThrowIfClosed();
    // Any value other than begin and current is taken as end, unlike in the memory variant, which
    // refuses values above end.
    const int whence = from == begin ? SEEK_SET : (from == current ? SEEK_CUR : SEEK_END);
    const off_t position = ::lseek(m_fd, static_cast<off_t>(offset), whence);
    if (position < 0)
        throw CFileException(CFileException::badSeek, errno, m_strFilePath);
    return static_cast<ULONGLONG>(position);
}

ULONGLONG CFile::GetPosition() const
{
    ThrowIfClosed();
    const off_t position = ::lseek(m_fd, 0, SEEK_CUR);
    if (position < 0)
        throw CFileException(CFileException::badSeek, errno, m_strFilePath);
    return static_cast<ULONGLONG>(position);
}

ULONGLONG CFile::GetLength() const
{
    ThrowIfClosed();
    struct stat info
    {
    };
    // fstat leaves the position shared by Read and Write alone, which seeking to the end would
    // not.
    if (::fstat(m_fd, &info) != 0)
        ThrowOsError(errno);
    return static_cast<ULONGLONG>(info.st_size);
}

void CFile::SetLength(ULONGLONG length)
{
    ThrowIfClosed();
    // A length above LLONG_MAX would turn negative as an off_t, so it is stopped before ftruncate.
    // No call has set errno in that case, which is why the test is repeated to pick EFBIG.
    if (length > static_cast<ULONGLONG>(LLONG_MAX) ||
        ::ftruncate(m_fd, static_cast<off_t>(length)) != 0)
        ThrowOsError(length > static_cast<ULONGLONG>(LLONG_MAX) ? EFBIG : errno);
}

void CFile::Flush()
{
    // fsync gives EINVAL or EROFS for descriptors that cannot be synced, such as pipes, and that
    // does not count as a failure. On a closed file this does nothing.
    if (m_fd >= 0 && ::fsync(m_fd) != 0 && errno != EINVAL && errno != EROFS)
        ThrowOsError(errno);
}

void CFile::Close()
{
    if (m_fd < 0)
        return;
    // Cleared before closing, so that a throw below leaves the object closed and the destructor
    // does not close the same number again.
    const int fd = std::exchange(m_fd, -1);
    if (m_replacement.Descriptor() != fd) {
        if (::close(fd) != 0 && errno != EINTR)
            ThrowOsError(errno);
        return;
    }
    // The new contents take the target's place only once they are safely on disk.
    if (const int error = m_replacement.Commit(); error != 0)
        ThrowOsError(error);
}

void CFile::Abort()
{
    // A descriptor owned by m_replacement is left to Discard; closing it here as well would close
    // it twice.
    if (m_fd >= 0 && m_replacement.Descriptor() != m_fd)
        ::close(m_fd);
    m_fd = -1;
    m_replacement.Discard();
}

std::string CFile::GetFileName() const
{
    const auto slash = m_strFilePath.find_last_of("/\\");
    return slash == std::string::npos ? m_strFilePath : m_strFilePath.substr(slash + 1);
}

// --- CMemFile ---

CMemFile::CMemFile(UINT growBytes) : m_nGrowBytes(growBytes) {}

CMemFile::CMemFile(const BYTE* data, UINT size, UINT growBytes) : m_nGrowBytes(growBytes)
{
    Attach(data, size, growBytes);
}

CMemFile::~CMemFile() = default;

void CMemFile::Attach(const BYTE* data, UINT size, UINT growBytes)
{
    if (data == nullptr && size != 0)
        throw CInvalidArgException();
    // The bytes are copied, so the caller's array may go away afterwards.
    m_buffer.assign(data, data + size);
    m_nFileSize = size;
    m_nPosition = 0;
    m_nGrowBytes = growBytes;
}

std::vector<BYTE> CMemFile::Detach()
{
    std::vector<BYTE> contents = std::move(m_buffer);
    // Growth in steps can leave the buffer longer than the file, so the surplus is cut off before
    // the bytes are handed out.
    contents.resize(m_nFileSize);
    m_buffer.clear();
    m_nFileSize = 0;
    m_nPosition = 0;
    return contents;
}

BOOL CMemFile::Open(const std::string&, UINT, CFileException* error)
{
    // A memory file has no name to open.
    if (error != nullptr)
        *error = CFileException(CFileException::genericException);
    return FALSE;
}

void CMemFile::GrowTo(std::size_t size)
{
    if (size <= m_buffer.size())
        return;
    // With a growth step of zero the buffer keeps its size: writes may fill it, but going past it
    // throws.
    if (m_nGrowBytes == 0)
        throw CMemoryException();
    // Rounds up to whole steps: 1500 bytes with a step of 1024 give (1500 + 1023) / 1024 = 2
    // steps, so 2048 bytes.
    const std::size_t steps = (size + m_nGrowBytes - 1) / m_nGrowBytes;
    try {
        m_buffer.resize(steps * m_nGrowBytes);
    } catch (const std::bad_alloc&) {
        throw CMemoryException();
    } catch (const std::length_error&) {
        throw CMemoryException();
    }
}

UINT CMemFile::Read(void* buffer, UINT count)
{
    // Seek may have left the position past the end. Returning here also keeps the unsigned
    // subtraction below from wrapping.
    if (m_nPosition >= m_nFileSize || count == 0)
        return 0;
    const std::size_t available = std::min<std::size_t>(count, m_nFileSize - m_nPosition);
    std::memcpy(buffer, m_buffer.data() + m_nPosition, available);
    m_nPosition += available;
    return static_cast<UINT>(available);
}

void CMemFile::Write(const void* buffer, UINT count)
{
    if (count == 0)
        return;
    const std::size_t end = m_nPosition + count;
    GrowTo(end);
    // The gap may hold old bytes from before a shorter SetLength. With size 4 and position 10,
    // bytes 4 to 9 are zeroed before the new data goes in at 10.
    if (m_nPosition > m_nFileSize)
        std::memset(m_buffer.data() + m_nFileSize, 0, m_nPosition - m_nFileSize);
    std::memcpy(m_buffer.data() + m_nPosition, buffer, count);
    m_nPosition = end;
    m_nFileSize = std::max(m_nFileSize, end);
}

ULONGLONG CMemFile::Seek(LONGLONG offset, UINT from)
{
    const LONGLONG base = from == begin     ? 0
                          : from == current ? static_cast<LONGLONG>(m_nPosition)
                                            : static_cast<LONGLONG>(m_nFileSize);
    // A position past the end is accepted and the buffer stays as it is until a write happens
    // there.
    if ((offset < 0 && base + offset < 0) || from > end)
        throw CFileException(CFileException::badSeek, -1, m_strFilePath);
    m_nPosition = static_cast<std::size_t>(base + offset);
    return m_nPosition;
}

void CMemFile::SetLength(ULONGLONG length)
{
    GrowTo(static_cast<std::size_t>(length));
    // Shrinking keeps the buffer, so without this the old bytes would reappear when the file is
    // lengthened again.
    if (length > m_nFileSize)
        std::memset(m_buffer.data() + m_nFileSize, 0,
                    static_cast<std::size_t>(length) - m_nFileSize);
    m_nFileSize = static_cast<std::size_t>(length);
    m_nPosition = std::min(m_nPosition, m_nFileSize);
}

void CMemFile::Close()
{
    // The contents are lost here, so Detach has to come before Close.
    m_buffer.clear();
    m_nFileSize = 0;
    m_nPosition = 0;
}

void CMemFile::Abort()
{
    Close();
}
