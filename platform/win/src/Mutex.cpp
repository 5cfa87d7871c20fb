#include "win/Sync.h"

#include "win/Thread.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

// Lock files live in the user's run-time folder, or in a folder of the user's own under /tmp:
// never in a folder that other users can write, so nobody else can plant or hold them.
std::optional<std::string> LockFolder()
{
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime != nullptr && *runtime) {
        struct stat info
        {
        };
        if (::stat(runtime, &info) == 0 && S_ISDIR(info.st_mode))
            return std::string(runtime);
    }
    const std::string folder = "/tmp/sorvan-" + std::to_string(::getuid());
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return std::nullopt;
    struct stat info
    {
    };
    if (::lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) ||
        info.st_uid != ::getuid() || (info.st_mode & 0077) != 0)
        return std::nullopt;
    return folder;
}

// Mutex names may hold any character (Windows names often carry a backslash); the file name
// keeps letters, digits and ".-_" and escapes the rest, so distinct names stay distinct.
std::optional<std::string> LockFilePath(const std::string& name)
{
    const auto folder = LockFolder();
    if (!folder)
        return std::nullopt;
    std::string file = "sorvan-mutex-";
    for (unsigned char c : name) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
            c == '.' || c == '-' || c == '_') {
            file += static_cast<char>(c);
        } else {
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "%%%02X", c);
            file += escaped;
        }
    }
    file += ".lock";
    if (file.size() > 255)
        return std::nullopt;
    return *folder + "/" + file;
}

int OpenLockFile(const std::string& path, bool create)
{
    const int flags = O_RDWR | O_CLOEXEC | O_NOFOLLOW | (create ? O_CREAT : 0);
    int fd;
    do {
        fd = ::open(path.c_str(), flags, 0600);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

bool TryFileLock(int fd)
{
    int result;
    do {
        result = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    return result == 0;
}

} // namespace

// One per name in the process (and one per unnamed mutex): every CMutex of a name shares it,
// as every handle of a Windows mutex shares the one kernel object.
struct CMutex::Shared
{
    std::string name;
    int fd = -1;       // the lock file of a named mutex; -1 for an unnamed one
    bool valid = true; // false when a named mutex could not get its lock file

    std::mutex lock; // guards the fields below
    std::condition_variable released;
    DWORD owner = 0;
    unsigned depth = 0;
    bool abandoned = false; // the last owner thread ended holding it

    ~Shared()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

namespace {

std::mutex& NamedMutexesLock()
{
    static std::mutex lock;
    return lock;
}

std::map<std::string, std::weak_ptr<CMutex::Shared>>& NamedMutexes()
{
    static std::map<std::string, std::weak_ptr<CMutex::Shared>> mutexes;
    return mutexes;
}

std::shared_ptr<CMutex::Shared> SharedFor(const char* name)
{
    auto shared = std::make_shared<CMutex::Shared>();
    if (name == nullptr)
        return shared;

    std::lock_guard guard(NamedMutexesLock());
    auto& mutexes = NamedMutexes();
    if (auto it = mutexes.find(name); it != mutexes.end()) {
        if (auto existing = it->second.lock())
            return existing;
    }
    shared->name = name;
    const auto path = LockFilePath(shared->name);
    shared->fd = path ? OpenLockFile(*path, true) : -1;
    shared->valid = shared->fd >= 0;
    mutexes[shared->name] = shared;
    // Drop the entries of names nobody holds any more.
    std::erase_if(mutexes, [](const auto& entry) { return entry.second.expired(); });
    return shared;
}

// The mutexes a thread owns. A thread that ends still owning some leaves them abandoned, as
// Windows does: the next waiter gets them with WAIT_ABANDONED instead of waiting for ever.
class OwnedMutexes
{
public:
    void Add(const std::shared_ptr<CMutex::Shared>& shared) { m_owned.push_back(shared); }
    void Remove(const CMutex::Shared* shared)
    {
        std::erase_if(m_owned, [&](const auto& weak) {
            const auto owned = weak.lock();
            return !owned || owned.get() == shared;
        });
    }
    ~OwnedMutexes()
    {
        for (const auto& weak : m_owned) {
            const auto shared = weak.lock();
            if (!shared)
                continue;
            std::lock_guard guard(shared->lock);
            if (shared->owner != m_thread)
                continue;
            // The holder's mark stays in the lock file, so other processes see it too.
            if (shared->fd >= 0)
                ::flock(shared->fd, LOCK_UN);
            shared->owner = 0;
            shared->depth = 0;
            shared->abandoned = true;
            shared->released.notify_one();
        }
    }

private:
    const DWORD m_thread = GetCurrentThreadId();
    std::vector<std::weak_ptr<CMutex::Shared>> m_owned;
};

OwnedMutexes& ThreadOwnedMutexes()
{
    thread_local OwnedMutexes owned;
    return owned;
}

} // namespace

CMutex::CMutex(BOOL initiallyOwn, const char* name) : m_pShared(SharedFor(name))
{
    // Like Windows, a mutex of a name that is held elsewhere is opened without ownership.
    if (initiallyOwn)
        Wait(0);
}

CMutex::~CMutex() = default;

DWORD CMutex::Wait(DWORD timeoutMs)
{
    Shared& shared = *m_pShared;
    const DWORD self = GetCurrentThreadId();
    const bool infinite = timeoutMs == INFINITE;
    const Clock::time_point deadline =
        infinite ? Clock::time_point::max() : Clock::now() + std::chrono::milliseconds(timeoutMs);
    {
        std::unique_lock guard(shared.lock);
        if (shared.owner == self) {
            ++shared.depth;
            return WAIT_OBJECT_0;
        }
        if (!shared.valid)
            return WAIT_FAILED;
        const auto free = [&] { return shared.owner == 0; };
        if (infinite)
            shared.released.wait(guard, free);
        else if (!shared.released.wait_until(guard, deadline, free))
            return WAIT_TIMEOUT;
        // Claimed inside the process; the other processes are asked next, outside the lock.
        shared.owner = self;
        shared.depth = 1;
        if (shared.fd < 0) {
            ThreadOwnedMutexes().Add(m_pShared);
            return std::exchange(shared.abandoned, false) ? WAIT_ABANDONED : WAIT_OBJECT_0;
        }
    }

    // flock has no time-out: poll, sleeping a little longer each time up to 10 ms.
    bool locked = false;
    int lockError = 0;
    for (int pauseMs = 1;; pauseMs = std::min(pauseMs * 2, 10)) {
        if (TryFileLock(shared.fd)) {
            locked = true;
            break;
        }
        lockError = errno;
        if (lockError != EWOULDBLOCK)
            break;
        if (!infinite) {
            const auto now = Clock::now();
            if (now >= deadline)
                break;
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now);
            Sleep(static_cast<DWORD>(std::min<long long>(left.count() + 1, pauseMs)));
        } else {
            Sleep(static_cast<DWORD>(pauseMs));
        }
    }
    if (!locked) {
        const bool failed = lockError != EWOULDBLOCK;
        std::lock_guard guard(shared.lock);
        shared.owner = 0;
        shared.depth = 0;
        shared.released.notify_one();
        return failed ? WAIT_FAILED : WAIT_TIMEOUT;
    }

    // A holder writes its process id into the file and empties it when it lets go: a file that
    // still names a process was left by a holder that died holding the mutex.
    struct stat info
    {
    };
    const bool abandoned = ::fstat(shared.fd, &info) == 0 && info.st_size > 0;
    const std::string pid = std::to_string(::getpid()) + "\n";
    if (::ftruncate(shared.fd, 0) != 0 ||
        ::pwrite(shared.fd, pid.data(), pid.size(), 0) != static_cast<ssize_t>(pid.size())) {
        // The lock is held all the same; only the abandonment mark is lost.
    }
    ThreadOwnedMutexes().Add(m_pShared);
    std::lock_guard guard(shared.lock);
    const bool abandonedHere = std::exchange(shared.abandoned, false);
    return abandoned || abandonedHere ? WAIT_ABANDONED : WAIT_OBJECT_0;
}

BOOL CMutex::Lock(DWORD timeoutMs)
{
    const DWORD result = Wait(timeoutMs);
    return result == WAIT_OBJECT_0 || result == WAIT_ABANDONED ? TRUE : FALSE;
}

BOOL CMutex::Unlock()
{
    Shared& shared = *m_pShared;
    std::lock_guard guard(shared.lock);
    if (shared.owner != GetCurrentThreadId())
        return FALSE;
    if (--shared.depth > 0)
        return TRUE;
    if (shared.fd >= 0) {
        if (::ftruncate(shared.fd, 0) != 0) {
            // The next holder will take the mutex for abandoned; it still gets it.
        }
        ::flock(shared.fd, LOCK_UN);
    }
    shared.owner = 0;
    ThreadOwnedMutexes().Remove(&shared);
    shared.released.notify_one();
    return TRUE;
}

bool CMutex::IsValid() const
{
    return m_pShared->valid;
}

bool CMutex::IsOwnedByCurrentThread() const
{
    std::lock_guard guard(m_pShared->lock);
    return m_pShared->owner == GetCurrentThreadId();
}

const std::string& CMutex::GetName() const
{
    return m_pShared->name;
}

bool CMutex::IsHeldByAnotherProcess(const char* name)
{
    if (name == nullptr)
        return false;
    {
        std::lock_guard guard(NamedMutexesLock());
        auto& mutexes = NamedMutexes();
        if (auto it = mutexes.find(name); it != mutexes.end()) {
            if (auto shared = it->second.lock()) {
                std::lock_guard ownerGuard(shared->lock);
                // Held here (or being taken here): then no other process holds it.
                if (shared->owner != 0)
                    return false;
            }
        }
    }
    const auto path = LockFilePath(name);
    if (!path)
        return false;
    const int fd = OpenLockFile(*path, false);
    if (fd < 0)
        return false;
    const bool held = !TryFileLock(fd) && errno == EWOULDBLOCK;
    ::close(fd); // also drops the probe's own lock
    return held;
}
