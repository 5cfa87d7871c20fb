#pragma once

// The built-in test signals: 32-bit float samples by resource id, from the pack that the build
// writes beside the program. The pack stays mapped for the life of the program.
#include "win/WinTypes.h"

#include <cstddef>
#include <span>

// Null (count 0) when there is no signal of that id or the pack is missing or damaged.
const float* LoadTestSignal(UINT id, int* count);

// The samples of one signal inside a pack image; empty when the id is not in it or the pack's
// table does not fit its bytes.
std::span<const float> FindSignalInPack(std::span<const BYTE> pack, UINT id);
