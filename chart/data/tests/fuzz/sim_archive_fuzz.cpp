// Reads arbitrary bytes as a signal file, over a file and over a stream, then walks the body as
// the measurement import does: whatever the bytes, the header is read or refused with a reason,
// and the body is taken in fixed pieces, never in one allocation sized by the header.
#include "tesk/SimArchive.h"

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

namespace {

void ReadBody(CSimArchive& archive)
{
    // A refused header leaves nothing to read (a header that ends the file is not refused).
    if (!archive.GetError().empty() && !archive.eof())
        __builtin_trap();
    if (archive.eof())
        return;
    BYTE piece[4096];
    std::uint64_t remaining = std::uint64_t(archive.GetVectorSize()) * 4;
    double sum = 0.0;
    while (remaining > 0 && !archive.eof()) {
        const UINT asked = static_cast<UINT>(remaining < sizeof piece ? remaining : sizeof piece);
        const UINT got = archive.Read(piece, asked);
        for (UINT i = 0; i + 4 <= got; i += 4) {
            const std::int32_t sample = static_cast<std::int32_t>(
                std::uint32_t(piece[i]) | std::uint32_t(piece[i + 1]) << 8 |
                std::uint32_t(piece[i + 2]) << 16 | std::uint32_t(piece[i + 3]) << 24);
            sum += archive.GetScale() * sample / 8388608.0;
        }
        remaining -= got;
        if (got < asked)
            break;
    }
    (void)sum;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::vector<BYTE> bytes(data, data + size);
    try {
        CMemFile file(bytes.data(), static_cast<UINT>(bytes.size()));
        CSimArchive archive(&file, CSimArchive::load);
        ReadBody(archive);
    } catch (const CException&) {
    }
    std::istringstream stream(std::string(bytes.begin(), bytes.end()));
    CSimArchive archive(stream);
    archive.SetBlockSize(size % 7 + 1);
    ReadBody(archive);
    return 0;
}
