// Opens arbitrary bytes as a compound file, reads every stream, and on success commits a change:
// a damaged file must give an error, never a crash, a hang or a huge allocation.
#include "storage/Storage.h"

#include "../../src/CompoundFile.h"

#include <cstddef>
#include <cstdint>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const int fd = memfd_create("storage-fuzz", MFD_CLOEXEC);
    if (fd < 0)
        return 0;
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = write(fd, data + done, size - done);
        if (n <= 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    storage::CompoundFile file;
    if (FAILED(storage::CompoundFile::Load(storage::PosixFile(fd), file)))
        return 0;
    std::vector<std::uint8_t> buffer(4096);
    for (const std::u16string& name : file.StreamNames()) {
        const std::uint32_t id = file.Find(name);
        std::uint64_t offset = 0;
        for (;;) {
            std::size_t got = 0;
            if (FAILED(file.ReadStream(id, offset, buffer.data(), buffer.size(), got)) || got == 0)
                break;
            offset += got;
        }
    }
    // The writer must cope with whatever the reader accepted.
    std::uint32_t id = file.Find(u"FuzzAdded");
    if (id == storage::kNoStream && FAILED(file.AddStream(u"FuzzAdded", id)))
        return 0;
    const std::uint8_t bytes[100] = {1, 2, 3};
    if (SUCCEEDED(file.WriteStream(id, 0, bytes, sizeof bytes)) && SUCCEEDED(file.Commit())) {
        storage::CompoundFile again;
        const int copy = dup(file.File().Descriptor());
        if (copy >= 0 && FAILED(storage::CompoundFile::Load(storage::PosixFile(copy), again)))
            __builtin_trap();
    }
    return 0;
}
