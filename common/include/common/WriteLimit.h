#pragma once

// The writes of the program's file writers go through these, as through write(2) and
// pwrite(2), so that a test can stand in for a full disk: after SetWriteLimit(bytes), once that
// many more bytes are written, a write puts what still fits and the next one fails with
// `error`. A negative limit (the default) lets every write through.
#include <cerrno>
#include <cstddef>

#include <sys/types.h>

namespace sorvan::files {

void SetWriteLimit(long long bytes, int error = ENOSPC);
// What is left of the limit; negative when there is none.
long long WriteLimitLeft();
ssize_t WriteSome(int fd, const void* data, std::size_t size);
ssize_t WriteSomeAt(int fd, const void* data, std::size_t size, off_t offset);

} // namespace sorvan::files
