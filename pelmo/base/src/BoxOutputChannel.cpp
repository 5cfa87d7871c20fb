#include "pelmo/BoxOutputChannel.h"

namespace {

constexpr LONG X = kNoOutputChannel;

// [box mode][speaker position][band]
constexpr LONG kChannels[5][4][3] = {
    {{0, 1, 2}, {X, X, X}, {X, X, X}, {3, 4, 5}}, // PQ_BM_TRIAMP
    {{1, 2, X}, {0, X, X}, {3, X, X}, {4, 5, X}}, // PQ_BM_BIAMPSTEREO
    {{0, 1, X}, {4, X, X}, {5, X, X}, {2, 3, X}}, // PQ_BM_BIAMPMONO
    {{1, X, X}, {0, X, X}, {3, X, X}, {4, X, X}}, // PQ_BM_FULLRANGESTEREO
    {{0, X, X}, {4, X, X}, {5, X, X}, {2, X, X}}, // PQ_BM_FULLRANGEMONO
};

} // namespace

LONG MapBoxOutputChannel(LONG boxMode, LONG position, LONG band) noexcept
{
    // Mode, position and band come from stored bank data: never index outside the table.
    if (boxMode < 0 || boxMode > 4 || position < 0 || position > 3 || band < 0 || band > 2)
        return kNoOutputChannel;
    return kChannels[boxMode][position][band];
}

LONG BoxModeLayoutIndex(LONG value) noexcept
{
    switch (value) {
    case 1:
    case 4:
        return 1;
    case 2:
        return 2;
    case 3:
        return 3;
    default:
        return 0;
    }
}
