#include "shell/TestSignals.h"

#include "win/Module.h"

#include <bit>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <vector>

namespace {

std::uint32_t U32(const BYTE* p)
{
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// The pack, read once; its samples live as long as the program.
const std::vector<BYTE>& Pack()
{
    static std::vector<BYTE> bytes;
    static std::once_flag once;
    std::call_once(once, [] {
        const std::filesystem::path path =
            std::filesystem::path(GetModuleFolder()) / "FPSIGNALS.res";
        std::ifstream in(path, std::ios::binary);
        if (in)
            bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    });
    return bytes;
}

} // namespace

UINT TestSignalIdentity(UINT id)
{
    return ((id & ~UINT{0x1F}) << 1) | (id & UINT{0x1F});
}

std::span<const float> FindSignalInPack(std::span<const BYTE> pack, UINT id)
{
    static_assert(std::endian::native == std::endian::little, "samples are stored little-endian");
    if (pack.size() < 8 || std::memcmp(pack.data(), "FPSG", 4) != 0)
        return {};
    const std::uint64_t count = U32(pack.data() + 4);
    if (8 + 12 * count > pack.size())
        return {};
    for (std::uint64_t k = 0; k < count; ++k) {
        const BYTE* entry = pack.data() + 8 + 12 * k;
        if (U32(entry) != id)
            continue;
        const std::uint64_t offset = U32(entry + 4), samples = U32(entry + 8);
        if (offset % alignof(float) != 0 || offset + 4 * samples > pack.size())
            return {};
        return {reinterpret_cast<const float*>(pack.data() + offset),
                static_cast<std::size_t>(samples)};
    }
    return {};
}

const float* LoadTestSignal(UINT id, int* count)
{
    if (count)
        *count = 0;
    const std::span<const float> samples = FindSignalInPack(Pack(), id);
    if (samples.empty())
        return nullptr;
    if (count)
        *count = static_cast<int>(samples.size());
    return samples.data();
}
