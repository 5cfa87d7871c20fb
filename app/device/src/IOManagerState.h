#pragma once

#include "device/IOManagerReplies.h"

#include <array>
#include <cstdint>

namespace iomanager {

// The device state the whole program reads; only the bar writes it.
struct DeviceState
{
    std::uint32_t status = 0;
    std::uint32_t mode = 0;
    std::uint32_t status2 = 0;
    std::uint32_t externalClock = 0; // Hz; 0 not yet read
    LevelBlock levels{};
    std::array<DelayRow, 4> delays{};
    std::uint64_t ticks = 0;
    std::uint32_t prevSafe = 0;
    std::uint32_t prevFiltering = 0;
    int sampleRate = 48000;
    int prevSampleRate = 48000;
    bool message307Shown = false;
};

DeviceState& State();

} // namespace iomanager
