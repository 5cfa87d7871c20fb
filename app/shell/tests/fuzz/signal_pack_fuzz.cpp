#include "shell/TestSignals.h"

#include <cstdint>
#include <vector>

// The pack reader on any bytes: it must stay inside them.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // A copy with the alignment the program's own read gives the samples.
    std::vector<BYTE> pack(data, data + size);
    for (const UINT id : {0u, 27u, 1930u}) {
        const auto samples = FindSignalInPack(pack, id);
        float sum = 0;
        for (const float v : samples)
            sum += v;
        (void)sum;
    }
    return 0;
}
