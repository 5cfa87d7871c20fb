/*
 * Puts a shared, atomic byte budget in front of write and pwrite. Both wrappers ask Allowed for
 * their share first and pass on only that much, so a limit of 10 turns a 16-byte write into 10
 * bytes and fails the next.
 */
#include "common/WriteLimit.h"

#include <algorithm>
#include <atomic>

#include <unistd.h>

namespace sorvan::files {

namespace {

std::atomic<long long> g_writeLimit{-1};
std::atomic<int> g_writeLimitError{ENOSPC};

// How much of `size` the limit lets through; 0 with errno set when nothing may be written.
std::size_t Allowed(std::size_t size)
{
    long long left = g_writeLimit.load();
    for (;;) {
        if (left < 0)
            return size;
        if (left == 0) {
            errno = g_writeLimitError.load();
            return 0;
        }
        const long long take = std::min<long long>(left, static_cast<long long>(size));
        // A failed exchange reloads `left`, and the loop decides again, so concurrent writers
        // cannot spend the same bytes twice.
        if (g_writeLimit.compare_exchange_weak(left, left - take))
            return static_cast<std::size_t>(take);
    }
}

} // namespace

void SetWriteLimit(long long bytes, int error)
{
    // Stored before the limit, so a writer that meets the new limit finds its error already set.
    g_writeLimitError.store(error);
    g_writeLimit.store(bytes < 0 ? -1 : bytes);
}

long long WriteLimitLeft()
{
    return g_writeLimit.load();
}

ssize_t WriteSome(int fd, const void* data, std::size_t size)
{
    const std::size_t allowed = size == 0 ? 0 : Allowed(size);
    if (size != 0 && allowed == 0)
        return -1;
    return ::write(fd, data, allowed);
}

ssize_t WriteSomeAt(int fd, const void* data, std::size_t size, off_t offset)
{
    const std::size_t allowed = size == 0 ? 0 : Allowed(size);
    if (size != 0 && allowed == 0)
        return -1;
    return ::pwrite(fd, data, allowed, offset);
}

} // namespace sorvan::files
