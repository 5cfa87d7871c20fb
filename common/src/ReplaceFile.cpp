/*
 * Swaps complete new contents into place by a write, sync and rename sequence. Begin follows links
 * to the real target, works out the final mode, clears leftovers of dead writers and opens a
 * temporary; Write fills it through WriteSome, and Commit sets the mode, syncs and renames. The
 * descriptor and the temporary's path carry the state between these calls: without an open
 * descriptor Write and Commit answer EBADF, and Discard removes whatever temporary is still named.
 * ReplaceFileContents runs the three steps in order.
 */
#include "common/ReplaceFile.h"

#include "common/WriteLimit.h"

#include <cerrno>
#include <climits>
#include <random>
#include <string_view>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sorvan::files {

namespace {

std::string BaseName(const std::string& path)
{
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool AllDigits(std::string_view text)
{
    // Nine digits at most keep the value below 2^31, so neither std::stol nor the later cast to
    // pid_t can overflow.
    return !text.empty() && text.size() <= 9 &&
           text.find_first_not_of("0123456789") == std::string_view::npos;
}

// The process that wrote a temporary of `base`, from its name; 0 when the name is no
// temporary of it. Besides our own form, the form "<name>.tmp<pid>" of earlier exports.
long WriterOf(std::string_view name, const std::string& base)
{
    const std::string older = base + ".tmp";
    if (name.size() > older.size() && name.substr(0, older.size()) == older) {
        const auto pid = name.substr(older.size());
        return AllDigits(pid) ? std::stol(std::string(pid)) : 0;
    }
    // For base "a.cfg", ".a.cfg.123.456.tmp" leaves the middle "123.456" and gives 123;
    // "a.cfg.tmp123" has already given 123 above.
    const std::string prefix = "." + base + ".";
    constexpr std::string_view suffix = ".tmp";
    if (name.size() <= prefix.size() + suffix.size() || name.substr(0, prefix.size()) != prefix ||
        name.substr(name.size() - suffix.size()) != suffix)
        return 0;
    const auto middle = name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
    const auto dot = middle.find('.');
    if (dot == std::string_view::npos || !AllDigits(middle.substr(0, dot)) ||
        middle.substr(dot + 1).find_first_not_of("0123456789") != std::string_view::npos ||
        dot + 1 == middle.size())
        return 0;
    return std::stol(std::string(middle.substr(0, dot)));
}

bool ProcessIsGone(long pid)
{
    // Signal 0 only asks whether the process exists. ESRCH alone counts as gone: EPERM means it
    // runs under another user. The pid > 0 test comes first because kill(0) would address our own
    // process group.
    return pid > 0 && pid != ::getpid() && ::kill(static_cast<pid_t>(pid), 0) != 0 &&
           errno == ESRCH;
}

} // namespace

std::string FolderOf(const std::string& path)
{
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string ReplacedFile(const std::string& path)
{
    std::string current = path;
    // As many links as the kernel itself follows; a loop is left where it stands, and the
    // write then fails on it as an open would.
    for (int hop = 0; hop < 40; ++hop) {
        struct stat info = {};
        // A name that does not exist also ends the walk, so a dangling link yields the missing
        // file it points to, which the write then creates.
        if (::lstat(current.c_str(), &info) != 0 || !S_ISLNK(info.st_mode))
            return current;
        std::string target(PATH_MAX, '\0');
        const ssize_t length = ::readlink(current.c_str(), target.data(), target.size());
        // readlink cuts a long path silently, so a completely filled buffer counts as a failure.
        if (length <= 0 || static_cast<std::size_t>(length) >= target.size())
            return current;
        target.resize(static_cast<std::size_t>(length));
        // A relative link is resolved against the folder of the link, not the working directory:
        // "/a/l" pointing to "b/f" gives "/a/b/f".
        current = target.front() == '/' ? target : FolderOf(current) + "/" + target;
    }
    return current;
}

void RemoveStaleTemporaries(const std::string& target)
{
    const std::string base = BaseName(target);
    DIR* dir = ::opendir(FolderOf(target).c_str());
    if (dir == nullptr)
        return;
    while (const dirent* entry = ::readdir(dir)) {
        if (ProcessIsGone(WriterOf(entry->d_name, base)))
            ::unlinkat(::dirfd(dir), entry->d_name, 0);
    }
    ::closedir(dir);
}

int CreateTemporaryBeside(const std::string& target, mode_t permissions, std::string& temporary)
{
    const std::string stem =
        FolderOf(target) + "/." + BaseName(target) + "." + std::to_string(::getpid()) + ".";
    std::random_device seed;
    for (int attempt = 0; attempt < 100; ++attempt) {
        temporary = stem + std::to_string(seed()) + ".tmp";
        // O_EXCL makes a name that already exists fail with EEXIST instead of opening another
        // writer's file; the loop then draws a new random number.
        const int fd =
            ::open(temporary.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, permissions);
        if (fd >= 0)
            return fd;
        if (errno != EEXIST && errno != EINTR) {
            const int error = errno;
            temporary.clear();
            return -error;
        }
    }
    temporary.clear();
    return -EEXIST;
}

void SyncFolderOf(const std::string& path)
{
    const int folder = ::open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
}

int Replacement::Begin(const std::string& path)
{
    // Lets one object be used again: an unfinished earlier replacement is dropped before its
    // descriptor and path are overwritten.
    Discard();
    if (path.empty())
        return ENOENT;
    const std::string target = ReplacedFile(path);
    struct stat info = {};
    mode_t mode = 0;
    if (::stat(target.c_str(), &info) == 0) {
        if (S_ISDIR(info.st_mode))
            return EISDIR;
        mode = info.st_mode & 07777;
    } else if (errno != ENOENT) {
        return errno;
    } else {
        // The umask can be read only by setting it, so it is put straight back. It is applied by
        // hand because fchmod in Commit ignores it: mask 022 gives a new file 0644.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    RemoveStaleTemporaries(target);
    // Owner-only until the contents are complete; the target's permissions come at Commit.
    const int fd = CreateTemporaryBeside(target, 0600, m_temporary);
    if (fd < 0)
        return -fd;
    m_fd = fd;
    m_mode = mode;
    m_target = target;
    return 0;
}

int Replacement::Write(const void* data, std::size_t size)
{
    if (m_fd < 0)
        return EBADF;
    const auto* bytes = static_cast<const unsigned char*>(data);
    std::size_t done = 0;
    while (done < size) {
        const ssize_t put = WriteSome(m_fd, bytes + done, size - done);
        if (put < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        // A short write only advances the position; the next round sends the rest or gets the
        // error that stopped it.
        done += static_cast<std::size_t>(put);
    }
    return 0;
}

int Replacement::Commit()
{
    if (m_fd < 0)
        return EBADF;
    int error = 0;
    // The mode is set before the sync so that it reaches the disk with the contents, ahead of the
    // rename.
    if (::fchmod(m_fd, m_mode) != 0)
        error = errno;
    // EINVAL and EROFS mean that the descriptor does not support syncing, which does not stop the
    // replacement.
    if (error == 0 && ::fsync(m_fd) != 0 && errno != EINVAL && errno != EROFS)
        error = errno;
    if (::close(m_fd) != 0 && error == 0 && errno != EINTR)
        error = errno;
    // Cleared even when close failed, so that Discard below does not close the same number twice.
    m_fd = -1;
    if (error == 0 && ::rename(m_temporary.c_str(), m_target.c_str()) != 0)
        error = errno;
    if (error != 0) {
        Discard();
        return error;
    }
    // The temporary's name is gone after the rename; forgetting it keeps the destructor from
    // trying to unlink it.
    m_temporary.clear();
    SyncFolderOf(m_target);
    return 0;
}

void Replacement::Discard()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    if (!m_temporary.empty())
        ::unlink(m_temporary.c_str());
    m_temporary.clear();
}

int ReplaceFileContents(const std::string& path, const void* data, std::size_t size)
{
    Replacement replacement;
    // On an early return the destructor discards the temporary.
    if (const int error = replacement.Begin(path); error != 0)
        return error;
    if (const int error = replacement.Write(data, size); error != 0)
        return error;
    return replacement.Commit();
}

} // namespace sorvan::files
