// The IStorage and IStream objects over a compound file, and the functions that open and create
// compound files.
#include "storage/Storage.h"

#include "CompoundFile.h"
#include "FileAccess.h"

#include "common/ReplaceFile.h"
#include "common/Utf.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <limits>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace storage {

namespace {

constexpr DWORD kAccessMask = 0x3;
// Share modes are values of one field, not separate flags: in Windows STGM_SHARE_DENY_READ (0x30)
// contains the bits of STGM_SHARE_EXCLUSIVE (0x10) and STGM_SHARE_DENY_WRITE (0x20). The masked
// value must be compared whole.
constexpr DWORD kShareMask = 0x70;

// State shared by a storage and the streams opened from it. The streams do not keep the storage
// alive: once it is released, they answer STG_E_REVERTED.
struct SharedFile
{
    // Guards the fields below and the positions of the streams. It is not recursive, and
    // SharedFile's own methods do not take it: CommitFile and DropReplacement expect the caller to
    // hold it.
    std::mutex mutex;
    CompoundFile file;
    DWORD mode = 0;
    bool open = true;
    std::uint64_t generation = 0; // a revert starts a new one; older streams are reverted
    std::set<std::uint32_t> openStreams;
    // A file created over an existing one is written under a temporary name beside it and takes
    // its place only once a commit has given it content (see Storage.h).
    std::string temporary;
    std::string target;
    // The file the storage is over (a link followed), for a replacement of it.
    std::string path;

    bool Direct() const { return (mode & STGM_TRANSACTED) == 0; }
    bool CanWrite() const { return (mode & kAccessMask) != STGM_READ; }
    HRESULT CommitFile();
    void DropReplacement();
};

HRESULT SharedFile::CommitFile()
{
    // The content goes into the temporary file first, and only a successful commit reaches the
    // rename. If the rename fails, both names stay set, so a later commit tries it again.
    if (HRESULT hr = file.Commit(); FAILED(hr))
        return hr;
    // An empty file is no replacement for a project: it waits for a commit that brings streams.
    if (temporary.empty() || file.StreamNames().empty())
        return S_OK;
    // The commit synced the file; the rename is the switch, and the folder's sync makes it last.
    if (::rename(temporary.c_str(), target.c_str()) != 0)
        return ResultFromErrno(errno, STG_E_WRITEFAULT);
    sorvan::files::SyncFolderOf(target);
    temporary.clear();
    target.clear();
    return S_OK;
}

void SharedFile::DropReplacement()
{
    if (!temporary.empty())
        ::unlink(temporary.c_str());
    temporary.clear();
    target.clear();
}

HRESULT CheckName(const WCHAR* name, std::u16string& out)
{
    if (name == nullptr)
        return STG_E_INVALIDPOINTER;
    out = name;
    if (out.empty() || out.size() > kMaxNameLength)
        return STG_E_INVALIDNAME;
    for (char16_t c : out)
        if (c == u'/' || c == u'\\' || c == u':' || c == u'!')
            return STG_E_INVALIDNAME;
    return S_OK;
}

HRESULT CheckStreamMode(DWORD mode, bool create)
{
    const DWORD allowed = kAccessMask | kShareMask | (create ? STGM_CREATE : 0);
    if ((mode & ~allowed) != 0 || (mode & kAccessMask) == kAccessMask)
        return STG_E_INVALIDFLAG;
    // Unlike a storage, a stream must name exclusive sharing: STGM_READWRITE |
    // STGM_SHARE_EXCLUSIVE passes, STGM_READWRITE alone is refused.
    if ((mode & kShareMask) != STGM_SHARE_EXCLUSIVE)
        return STG_E_INVALIDFLAG;
    return S_OK;
}

bool StreamWrites(DWORD mode)
{
    return (mode & kAccessMask) != STGM_READ;
}
bool StreamReads(DWORD mode)
{
    return (mode & kAccessMask) != STGM_WRITE;
}

// A cursor on one stream: it holds an id, a mode and a position, while the bytes belong to the
// shared CompoundFile. Read, Write and SetSize take the shared mutex, check Current() and then the
// mode, before they use the id, because after a revert the id may no longer name the same stream.
// The reference count starts at 1 for the creator, so a new object is handed out without AddRef.
class StreamObject final : public IStream
{
public:
    StreamObject(std::shared_ptr<SharedFile> shared, std::uint32_t id, DWORD mode)
        : m_shared(std::move(shared)), m_id(id), m_mode(mode), m_generation(m_shared->generation)
    {
    }

    ULONG AddRef() override { return ++m_refs; }

    ULONG Release() override
    {
        const ULONG left = --m_refs;
        if (left == 0) {
            {
                // The lock's scope ends before the delete: this object may hold the last reference
                // to SharedFile, and a mutex must not be destroyed while locked. A stream of an
                // older generation leaves openStreams alone, since a newer stream may have the
                // same id open.
                std::lock_guard<std::mutex> lock(m_shared->mutex);
                if (Current())
                    m_shared->openStreams.erase(m_id);
            }
            delete this;
        }
        return left;
    }

    HRESULT Read(void* pv, ULONG cb, ULONG* pcbRead) override
    {
        if (pcbRead != nullptr)
            *pcbRead = 0;
        if (pv == nullptr && cb > 0)
            return STG_E_INVALIDPOINTER;
        std::lock_guard<std::mutex> lock(m_shared->mutex);
        if (!Current())
            return STG_E_REVERTED;
        if (!StreamReads(m_mode))
            return STG_E_ACCESSDENIED;
        std::size_t done = 0;
        if (HRESULT hr = m_shared->file.ReadStream(m_id, m_position, pv, cb, done); FAILED(hr))
            return hr;
        m_position += done;
        if (pcbRead != nullptr)
            *pcbRead = static_cast<ULONG>(done);
        return S_OK;
    }

    HRESULT Write(const void* pv, ULONG cb, ULONG* pcbWritten) override
    {
        if (pcbWritten != nullptr)
            *pcbWritten = 0;
        if (pv == nullptr && cb > 0)
            return STG_E_INVALIDPOINTER;
        std::lock_guard<std::mutex> lock(m_shared->mutex);
        if (!Current())
            return STG_E_REVERTED;
        if (!StreamWrites(m_mode))
            return STG_E_ACCESSDENIED;
        if (HRESULT hr = m_shared->file.WriteStream(m_id, m_position, pv, cb); FAILED(hr))
            return hr;
        // WriteStream gives no partial count, so success stands for all cb bytes. On failure the
        // position stays and the reported count remains 0.
        m_position += cb;
        if (pcbWritten != nullptr)
            *pcbWritten = cb;
        return S_OK;
    }

    HRESULT Seek(LONGLONG move, DWORD origin, ULONGLONG* newPosition) override
    {
        std::lock_guard<std::mutex> lock(m_shared->mutex);
        if (!Current())
            return STG_E_REVERTED;
        LONGLONG base = 0;
        switch (origin) {
        case STREAM_SEEK_SET:
            break;
        case STREAM_SEEK_CUR:
            base = static_cast<LONGLONG>(m_position);
            break;
        case STREAM_SEEK_END:
            base = static_cast<LONGLONG>(m_shared->file.StreamSize(m_id));
            break;
        default:
            return STG_E_INVALIDFUNCTION;
        }
        // Both tests come before the position changes. From position 100, a move of -150 would
        // give -50 and is refused. For a forward move the limit is compared by subtraction,
        // because base + move could overflow. A position past the end is accepted and does not
        // change the size.
        if ((move < 0 && base + move < 0) ||
            (move > 0 && base > std::numeric_limits<LONGLONG>::max() - move))
            return STG_E_INVALIDFUNCTION;
        m_position = static_cast<ULONGLONG>(base + move);
        if (newPosition != nullptr)
            *newPosition = m_position;
        return S_OK;
    }

    HRESULT SetSize(ULONGLONG newSize) override
    {
        std::lock_guard<std::mutex> lock(m_shared->mutex);
        if (!Current())
            return STG_E_REVERTED;
        if (!StreamWrites(m_mode))
            return STG_E_ACCESSDENIED;
        return m_shared->file.ResizeStream(m_id, newSize);
    }

    HRESULT CopyTo(IStream* target, ULONGLONG cb, ULONGLONG* pcbRead,
                   ULONGLONG* pcbWritten) override
    {
        if (pcbRead != nullptr)
            *pcbRead = 0;
        if (pcbWritten != nullptr)
            *pcbWritten = 0;
        if (target == nullptr)
            return STG_E_INVALIDPOINTER;
        std::vector<std::uint8_t> buffer(64 * 1024);
        ULONGLONG read = 0;
        ULONGLONG written = 0;
        HRESULT result = S_OK;
        // Chunk by chunk, without holding this file's lock while the target writes (the target
        // may be a stream of the same file).
        while (read < cb) {
            // The minimum is taken in 64 bits before narrowing, so even the largest cb works. A cb
            // of 150000 is asked for as 65536, 65536 and 18928 bytes.
            const ULONG want = static_cast<ULONG>(std::min<ULONGLONG>(buffer.size(), cb - read));
            ULONG got = 0;
            // An empty read counts as the end of the stream and ends the copy with S_OK. As the
            // lock is free between chunks, a revert or release of the storage can also end it here
            // with STG_E_REVERTED.
            if (result = Read(buffer.data(), want, &got); FAILED(result) || got == 0)
                break;
            read += got;
            ULONG put = 0;
            result = target->Write(buffer.data(), got, &put);
            written += put;
            if (FAILED(result))
                break;
        }
        if (pcbRead != nullptr)
            *pcbRead = read;
        if (pcbWritten != nullptr)
            *pcbWritten = written;
        return result;
    }

    HRESULT Commit(DWORD) override
    {
        std::lock_guard<std::mutex> lock(m_shared->mutex);
        if (!Current())
            return STG_E_REVERTED;
        // A stream's changes belong to its storage, which commits them (see Storage.h).
        return S_OK;
    }

    HRESULT Revert() override
    {
        std::lock_guard<std::mutex> lock(m_shared->mutex);
        return Current() ? S_OK : STG_E_REVERTED;
    }

    HRESULT Stat(STATSTG* stat, DWORD) override
    {
        if (stat == nullptr)
            return STG_E_INVALIDPOINTER;
        std::lock_guard<std::mutex> lock(m_shared->mutex);
        if (!Current())
            return STG_E_REVERTED;
        *stat = STATSTG{};
        stat->type = STGTY_STREAM;
        stat->cbSize = m_shared->file.StreamSize(m_id);
        stat->grfMode = m_mode;
        return S_OK;
    }

private:
    ~StreamObject() override = default;
    // Call with the mutex held. The first test catches a released storage, the second a revert
    // since this stream was opened.
    bool Current() const { return m_shared->open && m_shared->generation == m_generation; }

    std::atomic<ULONG> m_refs{1};
    std::shared_ptr<SharedFile> m_shared;
    std::uint32_t m_id;
    DWORD m_mode;
    std::uint64_t m_generation;
    ULONGLONG m_position = 0;
};

// Hands out streams by id and records them in openStreams, so that within a generation one stream
// has at most one live object. Its last Release closes the file even while streams remain.
class StorageObject final : public IStorage
{
public:
    explicit StorageObject(std::shared_ptr<SharedFile> shared) : m_shared(std::move(shared)) {}

    std::string Path() const
    {
        std::lock_guard<std::mutex> lock(m_shared->mutex);
        // An empty string means that no file may be replaced through this storage; CreateOver
        // turns it into STG_E_INVALIDPARAMETER.
        return m_shared->open && m_shared->CanWrite() ? m_shared->path : std::string();
    }

    ULONG AddRef() override { return ++m_refs; }

    ULONG Release() override
    {
        const ULONG left = --m_refs;
        if (left == 0) {
            {
                // The order matters: the commit comes first, as its rename clears the temporary
                // name. Dropping first would unlink the new content before it could take its
                // place. In transacted mode there is no commit here and uncommitted changes are
                // lost.
                std::lock_guard<std::mutex> lock(m_shared->mutex);
                // Direct mode keeps what was written; a failure cannot be reported here, so
                // callers that need to know commit first.
                if (m_shared->Direct() && m_shared->CanWrite())
                    m_shared->CommitFile();
                // Released without content: the file it was to replace stays as it was.
                m_shared->DropReplacement();
                m_shared->open = false;
                m_shared->openStreams.clear();
                // Closed here and not left to the destructor: remaining streams keep SharedFile
                // alive, and an open descriptor would go on holding the share locks against other
                // openers.
                m_shared->file.File().Close();
            }
            delete this;
        }
        return left;
    }

    HRESULT CreateStream(const WCHAR* name, DWORD mode, DWORD, DWORD, IStream** stream) override
    {
        if (stream == nullptr)
            return STG_E_INVALIDPOINTER;
        *stream = nullptr;
        std::u16string checked;
        if (HRESULT hr = CheckName(name, checked); FAILED(hr))
            return hr;
        if (HRESULT hr = CheckStreamMode(mode, true); FAILED(hr))
            return hr;
        if (!StreamWrites(mode))
            return STG_E_INVALIDFLAG;
        std::lock_guard<std::mutex> lock(m_shared->mutex);
        if (!m_shared->open)
            return STG_E_REVERTED;
        if (!AccessAllowed(mode))
            return STG_E_ACCESSDENIED;
        CompoundFile& file = m_shared->file;
        std::uint32_t id = file.Find(checked);
        // An existing stream is reused only with STGM_CREATE, and is emptied first. Without the
        // flag, or when the entry is no stream, the answer is STG_E_FILEALREADYEXISTS.
        if (id != kNoStream) {
            if (file.Entry(id).type != kTypeStream || (mode & STGM_CREATE) == 0)
                return STG_E_FILEALREADYEXISTS;
            // Tested before truncating, so a stream that is still open does not lose its data.
            if (m_shared->openStreams.count(id) != 0)
                return STG_E_ACCESSDENIED;
            if (HRESULT hr = file.TruncateStream(id); FAILED(hr))
                return hr;
        } else if (HRESULT hr = file.AddStream(checked, id); FAILED(hr)) {
            return hr;
        }
        m_shared->openStreams.insert(id);
        *stream = new StreamObject(m_shared, id, mode);
        return S_OK;
    }

    HRESULT OpenStream(const WCHAR* name, void* reserved1, DWORD mode, DWORD,
                       IStream** stream) override
    {
        if (stream == nullptr)
            return STG_E_INVALIDPOINTER;
        *stream = nullptr;
        if (reserved1 != nullptr)
            return STG_E_INVALIDPARAMETER;
        std::u16string checked;
        if (HRESULT hr = CheckName(name, checked); FAILED(hr))
            return hr;
        if (HRESULT hr = CheckStreamMode(mode, false); FAILED(hr))
            return hr;
        std::lock_guard<std::mutex> lock(m_shared->mutex);
        if (!m_shared->open)
            return STG_E_REVERTED;
        if (!AccessAllowed(mode))
            return STG_E_ACCESSDENIED;
        const std::uint32_t id = m_shared->file.Find(checked);
        if (id == kNoStream || m_shared->file.Entry(id).type != kTypeStream)
            return STG_E_FILENOTFOUND;
        // Even two readers exclude each other, in line with CheckStreamMode, which accepts
        // exclusive sharing only. The id is free again once the open stream's last reference goes,
        // or after a revert.
        if (m_shared->openStreams.count(id) != 0)
            return STG_E_ACCESSDENIED;
        m_shared->openStreams.insert(id);
        *stream = new StreamObject(m_shared, id, mode);
        return S_OK;
    }

    HRESULT Commit(DWORD) override
    {
        std::lock_guard<std::mutex> lock(m_shared->mutex);
        if (!m_shared->open)
            return STG_E_REVERTED;
        if (!m_shared->CanWrite())
            return m_shared->file.HasChanges() ? STG_E_ACCESSDENIED : S_OK;
        return m_shared->CommitFile();
    }

    HRESULT Revert() override
    {
        std::lock_guard<std::mutex> lock(m_shared->mutex);
        if (!m_shared->open)
            return STG_E_REVERTED;
        // In direct mode nothing is reverted: changes and open streams stay as they are.
        if (m_shared->Direct())
            return S_OK;
        m_shared->file.Revert();
        // A stream opened in generation 0 answers STG_E_REVERTED once this is 1. Its id can be
        // opened again at once because the set is cleared, and its late Release will not touch the
        // new entry.
        ++m_shared->generation;
        m_shared->openStreams.clear();
        return S_OK;
    }

    HRESULT Stat(STATSTG* stat, DWORD) override
    {
        if (stat == nullptr)
            return STG_E_INVALIDPOINTER;
        std::lock_guard<std::mutex> lock(m_shared->mutex);
        if (!m_shared->open)
            return STG_E_REVERTED;
        *stat = STATSTG{};
        stat->type = STGTY_STORAGE;
        stat->grfMode = m_shared->mode;
        return S_OK;
    }

private:
    ~StorageObject() override = default;

    // A stream may not do more than its storage: no writing in a read-only storage, no reading
    // in a write-only one.
    bool AccessAllowed(DWORD streamMode) const
    {
        // The two needs are tested apart: a STGM_READWRITE stream is refused in a STGM_READ
        // storage for its writing, and in a STGM_WRITE storage for its reading.
        const DWORD storageAccess = m_shared->mode & kAccessMask;
        if (StreamWrites(streamMode) && storageAccess == STGM_READ)
            return false;
        if (StreamReads(streamMode) && storageAccess == STGM_WRITE)
            return false;
        return true;
    }

    std::atomic<ULONG> m_refs{1};
    std::shared_ptr<SharedFile> m_shared;
};

HRESULT CheckStorageMode(DWORD mode, bool create)
{
    const DWORD allowed = kAccessMask | kShareMask | STGM_TRANSACTED | (create ? STGM_CREATE : 0);
    if ((mode & ~allowed) != 0 || (mode & kAccessMask) == kAccessMask)
        return STG_E_INVALIDFLAG;
    const DWORD share = mode & kShareMask;
    // No share value at all is accepted too and makes RequestFor deny nothing, the same as
    // STGM_SHARE_DENY_NONE. Values of the field not listed here are refused.
    if (share != 0 && share != STGM_SHARE_EXCLUSIVE && share != STGM_SHARE_DENY_WRITE &&
        share != STGM_SHARE_DENY_READ && share != STGM_SHARE_DENY_NONE)
        return STG_E_INVALIDFLAG;
    return S_OK;
}

ShareRequest RequestFor(DWORD mode)
{
    ShareRequest request;
    const DWORD access = mode & kAccessMask;
    request.read = access != STGM_WRITE;
    request.write = access != STGM_READ;
    const DWORD share = mode & kShareMask;
    // STGM_READWRITE | STGM_SHARE_DENY_WRITE sets read, write and denyWrite. A second opener with
    // the same mode is then refused, as its write meets the first one's denial.
    request.denyRead = share == STGM_SHARE_EXCLUSIVE || share == STGM_SHARE_DENY_READ;
    request.denyWrite = share == STGM_SHARE_EXCLUSIVE || share == STGM_SHARE_DENY_WRITE;
    return request;
}

bool IsFolder(const std::string& path)
{
    struct stat info = {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// A path that cannot be opened: a missing folder is told apart from a missing file.
HRESULT OpenFailure(const std::string& path, int error)
{
    // ENOENT is the same in both cases, so the parent is looked at. The error comes in as a value
    // because the stat in IsFolder may overwrite errno.
    if (error == ENOENT && !IsFolder(ParentFolder(path)))
        return STG_E_PATHNOTFOUND;
    return ResultFromErrno(error, STG_E_FILENOTFOUND);
}

HRESULT Wrap(std::shared_ptr<SharedFile> shared, IStorage** storage)
{
    try {
        *storage = new StorageObject(std::move(shared));
    } catch (const std::bad_alloc&) {
        return STG_E_INSUFFICIENTMEMORY;
    }
    return S_OK;
}

std::string Utf8FromUtf16(const WCHAR* text)
{
    return sorvan::utf::Utf8FromUtf16(text, sorvan::utf::Unpaired::Keep);
}

HRESULT OpenCompoundFile(const std::string& path, DWORD mode, IStorage** storage)
{
    const DWORD access = mode & kAccessMask;
    // Opened for reading even under STGM_WRITE: a read lock needs a readable descriptor, and the
    // file has to be loaded. O_CLOEXEC keeps the descriptor, and with it the locks, from passing
    // to a program started by exec.
    const int fd = ::open(path.c_str(), (access == STGM_READ ? O_RDONLY : O_RDWR) | O_CLOEXEC);
    if (fd < 0)
        return OpenFailure(path, errno);
    PosixFile file(fd);
    struct stat info = {};
    if (::fstat(fd, &info) != 0)
        return ResultFromErrno(errno, STG_E_READFAULT);
    // A folder can be opened with O_RDONLY, so it has to be refused here; with O_RDWR the open
    // already fails with EISDIR.
    if (S_ISDIR(info.st_mode))
        return STG_E_ACCESSDENIED;
    if (HRESULT hr = AcquireShareLocks(fd, RequestFor(mode)); FAILED(hr))
        return hr;
    auto shared = std::make_shared<SharedFile>();
    shared->mode = mode;
    shared->path = sorvan::files::ReplacedFile(path);
    {
        CommitLock lock(fd, false);
        if (FAILED(lock.Result()))
            return lock.Result();
        if (HRESULT hr = CompoundFile::Load(std::move(file), shared->file); FAILED(hr))
            return hr;
    }
    sorvan::files::RemoveStaleTemporaries(sorvan::files::ReplacedFile(path));
    return Wrap(std::move(shared), storage);
}

// The new file is written under a temporary name beside the target, so that a failure never
// leaves a half-written file in place of a good one. A new path gets the empty file at once;
// an existing file is replaced only by a commit that gives the new one content. `ownFile`: the
// caller holds the existing file open itself, so its share locks are no other opener's.
HRESULT CreateCompoundFile(const std::string& path, DWORD mode, IStorage** storage,
                           bool ownFile = false)
{
    if ((mode & kAccessMask) == STGM_READ)
        return STG_E_INVALIDFLAG;
    // A link is followed: the file it names is replaced and the link kept.
    const std::string target = sorvan::files::ReplacedFile(path);
    const std::string folder = ParentFolder(target);
    struct stat info = {};
    mode_t permissions = 0666;
    bool replacing = false;
    if (::stat(path.c_str(), &info) == 0) {
        if (S_ISDIR(info.st_mode))
            return STG_E_ACCESSDENIED;
        if ((mode & STGM_CREATE) == 0)
            return STG_E_FILEALREADYEXISTS;
        // Renaming over a file needs rights on the folder only. Opening it for writing first means
        // that a file the caller may not write is not replaced either.
        const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
        if (fd < 0)
            return OpenFailure(path, errno);
        PosixFile existing(fd);
        // Share locks belong to an open file description, so through this new descriptor the
        // caller's own storage would look like another opener. That is why ownFile skips the test.
        if (HRESULT hr = ownFile ? S_OK : CheckShareLocks(fd, RequestFor(mode)); FAILED(hr))
            return hr;
        permissions = info.st_mode & 07777;
        replacing = true;
    } else if (errno != ENOENT) {
        return OpenFailure(path, errno);
    } else if (!IsFolder(folder)) {
        return STG_E_PATHNOTFOUND;
    }

    sorvan::files::RemoveStaleTemporaries(target);
    std::string temporary;
    const int fd = sorvan::files::CreateTemporaryBeside(target, permissions, temporary);
    if (fd == -EEXIST)
        return STG_E_ACCESSDENIED;
    if (fd < 0)
        return OpenFailure(target, -fd);
    // The umask may have cleared bits from the mode given at creation; this sets the old file's
    // permissions exactly.
    if (replacing)
        ::fchmod(fd, permissions);
    auto shared = std::make_shared<SharedFile>();
    shared->mode = mode & ~STGM_CREATE;
    shared->path = target;
    // The locks are on the file and not on its name. Taken before any rename, they already guard
    // the file when it appears as the target.
    HRESULT hr = AcquireShareLocks(fd, RequestFor(mode));
    // The descriptor changes hands here: PosixFile(fd) owns it even if CreateEmpty fails, while
    // the other branch still has to close it.
    if (SUCCEEDED(hr))
        hr = CompoundFile::CreateEmpty(PosixFile(fd), shared->file);
    else
        ::close(fd);
    if (SUCCEEDED(hr) && !replacing && ::rename(temporary.c_str(), target.c_str()) != 0)
        hr = ResultFromErrno(errno, STG_E_WRITEFAULT);
    if (SUCCEEDED(hr) && replacing) {
        shared->temporary = temporary;
        shared->target = target;
    }
    if (SUCCEEDED(hr))
        hr = Wrap(shared, storage);
    // For a new path that was already renamed, the temporary name is gone and the unlink has
    // nothing to remove.
    if (FAILED(hr)) {
        ::unlink(temporary.c_str());
        return hr;
    }
    sorvan::files::SyncFolderOf(target);
    return S_OK;
}

HRESULT CreateOver(IStorage* open, DWORD mode, IStorage** storage)
{
    // Path() belongs to StorageObject, so another implementation of IStorage is refused, as is a
    // read-only storage. After the replacement is renamed into place, the descriptor of the
    // storage passed in still refers to the old file.
    const auto* object = dynamic_cast<const StorageObject*>(open);
    const std::string path = object != nullptr ? object->Path() : std::string();
    if (path.empty())
        return STG_E_INVALIDPARAMETER;
    return CreateCompoundFile(path, mode, storage, true);
}

} // namespace
} // namespace storage

HRESULT StgCreateDocfileOver(IStorage* open, DWORD mode, IStorage** storage)
{
    if (storage == nullptr)
        return STG_E_INVALIDPOINTER;
    *storage = nullptr;
    if (open == nullptr)
        return STG_E_INVALIDPARAMETER;
    if (HRESULT hr = storage::CheckStorageMode(mode, true); FAILED(hr))
        return hr;
    // The file is expected to exist already, and without STGM_CREATE CreateCompoundFile would
    // answer STG_E_FILEALREADYEXISTS.
    return storage::CreateOver(open, mode | STGM_CREATE, storage);
}

HRESULT StgOpenStorage(const char* path, IStorage* priority, DWORD mode, WCHAR** exclude, DWORD,
                       IStorage** storage)
{
    if (storage == nullptr)
        return STG_E_INVALIDPOINTER;
    *storage = nullptr;
    if (path == nullptr || *path == 0)
        return STG_E_INVALIDNAME;
    if (priority != nullptr || exclude != nullptr)
        return STG_E_INVALIDPARAMETER;
    if ((mode & STGM_CREATE) != 0)
        return STG_E_INVALIDFLAG;
    if (HRESULT hr = storage::CheckStorageMode(mode, false); FAILED(hr))
        return hr;
    return storage::OpenCompoundFile(path, mode, storage);
}

HRESULT StgOpenStorage(const WCHAR* path, IStorage* priority, DWORD mode, WCHAR** exclude,
                       DWORD reserved, IStorage** storage)
{
    // Tested before the conversion reads the text. When both pointers are null, the null storage
    // decides the answer, as in the char overload.
    if (path == nullptr) {
        if (storage != nullptr)
            *storage = nullptr;
        return storage == nullptr ? STG_E_INVALIDPOINTER : STG_E_INVALIDNAME;
    }
    // The converted string is a temporary that lives until the call returns, so the char overload
    // may use its pointer only during the call.
    return StgOpenStorage(storage::Utf8FromUtf16(path).c_str(), priority, mode, exclude, reserved,
                          storage);
}

HRESULT StgCreateDocfile(const char* path, DWORD mode, DWORD, IStorage** storage)
{
    if (storage == nullptr)
        return STG_E_INVALIDPOINTER;
    *storage = nullptr;
    if (path == nullptr || *path == 0)
        return STG_E_INVALIDNAME;
    if (HRESULT hr = storage::CheckStorageMode(mode, true); FAILED(hr))
        return hr;
    // Without STGM_CREATE an existing path gives STG_E_FILEALREADYEXISTS. With it, a storage
    // released before any stream was added leaves the old file untouched, while a new path already
    // holds an empty compound file.
    return storage::CreateCompoundFile(path, mode, storage);
}

HRESULT StgCreateDocfile(const WCHAR* path, DWORD mode, DWORD reserved, IStorage** storage)
{
    if (path == nullptr) {
        if (storage != nullptr)
            *storage = nullptr;
        return storage == nullptr ? STG_E_INVALIDPOINTER : STG_E_INVALIDNAME;
    }
    return StgCreateDocfile(storage::Utf8FromUtf16(path).c_str(), mode, reserved, storage);
}
