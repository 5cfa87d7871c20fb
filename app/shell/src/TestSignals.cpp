/*
 * Finds float signals by id in a pack file mapped into memory on first use. LoadTestSignal passes
 * the mapping to FindSignalInPack, which walks the directory and returns a view into the pack
 * without copying. The returned pointers stay valid because the mapping is not released.
 */
#include "shell/TestSignals.h"

#include "win/Module.h"

#include <bit>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::uint32_t U32(const BYTE* p)
{
    // Built byte by byte, so p needs no alignment.
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// The pack, mapped once and for the life of the program: its pages are the file's, read in as
// signals are used and given back under memory pressure, instead of some 16 MB of heap.
std::span<const BYTE> Pack()
{
    static std::span<const BYTE> bytes;
    static std::once_flag once;
    std::call_once(once, [] {
        const std::string path =
            (std::filesystem::path(GetModuleFolder()) / "FPSIGNALS.res").string();
        const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        // A failure leaves the span empty and is not retried: call_once counts this return as
        // done.
        if (fd < 0)
            return;
        struct stat info
        {
        };
        if (fstat(fd, &info) == 0 && info.st_size > 0) {
            const auto size = static_cast<std::size_t>(info.st_size);
            void* data = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
            if (data != MAP_FAILED)
                bytes = {static_cast<const BYTE*>(data), size};
        }
        // The mapping outlives the descriptor.
        close(fd);
    });
    return bytes;
}

} // namespace

UINT TestSignalIdentity(UINT id)
{
    // The low five bits stay and the rest move up by one, leaving bit 5 clear: 0x25 becomes 0x45.
    return ((id & ~UINT{0x1F}) << 1) | (id & UINT{0x1F});
}

std::span<const float> FindSignalInPack(std::span<const BYTE> pack, UINT id)
{
    static_assert(std::endian::native == std::endian::little, "samples are stored little-endian");
    if (pack.size() < 8 || std::memcmp(pack.data(), "FPSG", 4) != 0)
        return {};
    // Held in 64 bits so that 12 * count cannot wrap, even for the largest 32-bit count.
    const std::uint64_t count = U32(pack.data() + 4);
    if (8 + 12 * count > pack.size())
        return {};
    for (std::uint64_t k = 0; k < count; ++k) {
        const BYTE* entry = pack.data() + 8 + 12 * k;
        if (U32(entry) != id)
            continue;
        const std::uint64_t offset = U32(entry + 4), samples = U32(entry + 8);
        // Offsets count from the start of the pack. The mapping begins on a page boundary, so a
        // multiple of 4 is aligned for float. An entry that fails here ends the search, even if
        // the id occurs again later.
        if (offset % alignof(float) != 0 || offset + 4 * samples > pack.size())
            return {};
        return {reinterpret_cast<const float*>(pack.data() + offset),
                static_cast<std::size_t>(samples)};
    }
    return {};
}

const float* LoadTestSignal(UINT id, int* count)
{
    // Cleared first, so a null result comes with a count of 0.
    if (count)
        *count = 0;
    const std::span<const float> samples = FindSignalInPack(Pack(), id);
    if (samples.empty())
        return nullptr;
    if (count)
        *count = static_cast<int>(samples.size());
    return samples.data();
}
