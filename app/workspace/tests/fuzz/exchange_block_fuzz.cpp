// Decodes arbitrary bytes as a drag block and as a clipboard block; what decodes must encode to
// the same bytes.
#include "shell/ClipboardBlock.h"
#include "workspace/DragBlock.h"

#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::span<const BYTE> block(data, size);
    CDragIds drag;
    if (DecodeDragBlock(block, &drag)) {
        const std::vector<BYTE> again = EncodeDragBlock(drag);
        if (again.size() != size || std::memcmp(again.data(), data, size) != 0)
            __builtin_trap();
    }
    CClipboardIds clip;
    if (DecodeClipboardBlock(block, &clip)) {
        const std::vector<BYTE> again = EncodeClipboardBlock(clip);
        if (again.size() != size || std::memcmp(again.data(), data, size) != 0)
            __builtin_trap();
    }
    return 0;
}
