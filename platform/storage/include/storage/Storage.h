#pragma once

// Structured storage over compound files: a root storage holding named streams, opened and
// created with the Windows mode words, used through IStorage and IStream objects with the
// Windows method names and result codes.
//
// Differences a caller may notice:
// - Sizes and offsets are plain 64-bit integers where Windows passes (U)LARGE_INTEGER.
// - Stat never returns a name (pwcsName is always null); ask with STATFLAG_NONAME.
// - Only streams in the root storage are offered; sub-storages that a file already holds are kept
//   untouched on commit.
// - Every commit is atomic: a crash leaves the file as it was before or after the commit.
//   Transacted mode: changes reach the file only with the storage's Commit; Revert and a release
//   without Commit discard them. Direct mode: changes reach the file with the storage's Commit
//   and, at the latest, with its final Release; Revert keeps them. A stream's Commit does nothing
//   more: as in Windows, a stream writes straight into its storage. (Windows writes a direct
//   storage in place as it goes, so that a crash leaves a half-written file; committing whole
//   states instead costs one sync per commit rather than one per stream.)
#include "win/WinError.h"
#include "win/WinTypes.h"

// Access, sharing and creation bits of a mode word.
inline constexpr DWORD STGM_READ = 0x00000000;
inline constexpr DWORD STGM_WRITE = 0x00000001;
inline constexpr DWORD STGM_READWRITE = 0x00000002;
inline constexpr DWORD STGM_SHARE_DENY_NONE = 0x00000040;
inline constexpr DWORD STGM_SHARE_DENY_READ = 0x00000030;
inline constexpr DWORD STGM_SHARE_DENY_WRITE = 0x00000020;
inline constexpr DWORD STGM_SHARE_EXCLUSIVE = 0x00000010;
inline constexpr DWORD STGM_DIRECT = 0x00000000;
inline constexpr DWORD STGM_TRANSACTED = 0x00010000;
inline constexpr DWORD STGM_FAILIFTHERE = 0x00000000;
inline constexpr DWORD STGM_CREATE = 0x00001000;

inline constexpr DWORD STGC_DEFAULT = 0;
inline constexpr DWORD STGC_OVERWRITE = 1;
inline constexpr DWORD STGC_ONLYIFCURRENT = 2;
inline constexpr DWORD STGC_DANGEROUSLYCOMMITMERELYTODISKCACHE = 4;

inline constexpr DWORD STREAM_SEEK_SET = 0;
inline constexpr DWORD STREAM_SEEK_CUR = 1;
inline constexpr DWORD STREAM_SEEK_END = 2;

inline constexpr DWORD STGTY_STORAGE = 1;
inline constexpr DWORD STGTY_STREAM = 2;

inline constexpr DWORD STATFLAG_DEFAULT = 0;
inline constexpr DWORD STATFLAG_NONAME = 1;

struct STATSTG
{
    WCHAR* pwcsName = nullptr;
    DWORD type = 0;
    ULONGLONG cbSize = 0;
    DWORD grfMode = 0;
};

// A byte stream. Read reports short reads through pcbRead (S_OK with fewer bytes at the end).
class IStream
{
public:
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

    virtual HRESULT Read(void* pv, ULONG cb, ULONG* pcbRead) = 0;
    virtual HRESULT Write(const void* pv, ULONG cb, ULONG* pcbWritten) = 0;
    virtual HRESULT Seek(LONGLONG move, DWORD origin, ULONGLONG* newPosition) = 0;
    virtual HRESULT SetSize(ULONGLONG newSize) = 0;
    // Copies up to cb bytes from the current position into target (through target->Write).
    virtual HRESULT CopyTo(IStream* target, ULONGLONG cb, ULONGLONG* pcbRead,
                           ULONGLONG* pcbWritten) = 0;
    virtual HRESULT Commit(DWORD commitFlags) = 0;
    virtual HRESULT Revert() = 0;
    virtual HRESULT Stat(STATSTG* stat, DWORD statFlag) = 0;

protected:
    virtual ~IStream() = default;
};

// The root storage of a compound file.
class IStorage
{
public:
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

    // mode: access bits | STGM_SHARE_EXCLUSIVE [| STGM_CREATE to replace an existing stream].
    virtual HRESULT CreateStream(const WCHAR* name, DWORD mode, DWORD reserved1, DWORD reserved2,
                                 IStream** stream) = 0;
    // mode: access bits | STGM_SHARE_EXCLUSIVE. A missing stream gives STG_E_FILENOTFOUND.
    virtual HRESULT OpenStream(const WCHAR* name, void* reserved1, DWORD mode, DWORD reserved2,
                               IStream** stream) = 0;
    virtual HRESULT Commit(DWORD commitFlags) = 0;
    virtual HRESULT Revert() = 0;
    virtual HRESULT Stat(STATSTG* stat, DWORD statFlag) = 0;

protected:
    virtual ~IStorage() = default;
};

// Creates a compound file (with STGM_CREATE an existing file is replaced) and opens its root
// storage with the given mode. The path is UTF-16 (WCHAR) or UTF-8 (char).
// An existing file is replaced only by a complete one: the new file is written beside it under
// a temporary name (".<name>.<pid>.<random>.tmp") and renamed over it by the first commit that
// leaves it holding a stream (the commit syncs the file, the rename is synced with its folder);
// until then the old file stays as it was, and a storage released before that point is removed
// without replacing anything. A kill at any moment leaves the old file or the new one. The
// temporaries of processes that are gone are removed by the next open or create of the file.
HRESULT StgCreateDocfile(const WCHAR* path, DWORD mode, DWORD reserved, IStorage** storage);
HRESULT StgCreateDocfile(const char* path, DWORD mode, DWORD reserved, IStorage** storage);
// The same replacement of the file that `open` is over (a storage of this process, opened or
// created for writing), while `open` stays open on the old content: its share locks are the
// caller's own and do not stand in the way. STG_E_INVALIDPARAMETER when `open` is over no file
// it may write.
HRESULT StgCreateDocfileOver(IStorage* open, DWORD mode, IStorage** storage);

// Opens an existing compound file. priority and exclude must be null.
HRESULT StgOpenStorage(const WCHAR* path, IStorage* priority, DWORD mode, WCHAR** exclude,
                       DWORD reserved, IStorage** storage);
HRESULT StgOpenStorage(const char* path, IStorage* priority, DWORD mode, WCHAR** exclude,
                       DWORD reserved, IStorage** storage);
