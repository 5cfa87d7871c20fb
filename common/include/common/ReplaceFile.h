#pragma once

// Replacing a file safely: the new contents are written to a temporary file beside the target
// and put in its place by one rename, so a reader (or a crash) sees the old file or the new one,
// never half of one. A symbolic link is followed: the file it names is replaced and the link
// kept. The new file keeps the old one's permissions and is on disk before the rename.
//
// Temporaries are named ".<name>.<pid>.<random>.tmp"; one whose process is gone was left by a
// crash and is removed by the next writer of the same file. Every writer that writes beside its
// target uses these functions, so they all clean up after each other.
#include <cstddef>
#include <string>

#include <sys/types.h>

namespace sorvan::files {

// The file a write to `path` replaces: the end of its chain of symbolic links, `path` itself
// when it is no link (or does not exist yet).
std::string ReplacedFile(const std::string& path);

// The folder part of a path ("." for a bare name).
std::string FolderOf(const std::string& path);

// Removes the temporaries left beside `target` by processes that no longer run.
void RemoveStaleTemporaries(const std::string& target);

// Creates a fresh temporary beside `target` with `permissions` and gives its descriptor, or
// -errno. `temporary` receives its path.
int CreateTemporaryBeside(const std::string& target, mode_t permissions, std::string& temporary);

// Syncs the folder that holds `path`, so that a rename in it lasts.
void SyncFolderOf(const std::string& path);

// One replacement of a file, from Begin to Commit; dropped (the target untouched) when it is
// destroyed before a successful Commit.
class Replacement
{
public:
    Replacement() = default;
    Replacement(const Replacement&) = delete;
    Replacement& operator=(const Replacement&) = delete;
    ~Replacement() { Discard(); }

    // 0 or the errno of the failure (EISDIR for a folder). Removes stale temporaries first.
    int Begin(const std::string& path);
    // The temporary's descriptor while the replacement is open, else -1.
    int Descriptor() const { return m_fd; }
    // All of `size` bytes, through interrupted and partial writes; 0 or errno.
    int Write(const void* data, std::size_t size);
    // Gives the new file the target's permissions, syncs it, renames it over the target and
    // syncs the folder. 0 or errno; on failure the target is as it was and the temporary gone.
    int Commit();
    // Closes and removes the temporary; the target is as it was.
    void Discard();

    const std::string& Target() const { return m_target; }
    const std::string& Temporary() const { return m_temporary; }

private:
    int m_fd = -1;
    mode_t m_mode = 0;
    std::string m_target;
    std::string m_temporary;
};

// The whole new contents of `path` in one safe replacement; 0 or errno.
int ReplaceFileContents(const std::string& path, const void* data, std::size_t size);

} // namespace sorvan::files
