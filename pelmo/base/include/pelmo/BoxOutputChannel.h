#pragma once

// Where a configuration bank places each speaker output in its per-channel arrays.
#include "win/WinTypes.h"

inline constexpr LONG kNoOutputChannel = -2;

// The 0-based output channel of a speaker band in a box mode (PQBoxMode 0-4, PQFilterPos 0-3,
// band 0-2), or kNoOutputChannel: also for any value outside those ranges.
LONG MapBoxOutputChannel(LONG boxMode, LONG position, LONG band) noexcept;

// 1 for 1 and 4, 2 for 2, 3 for 3, 0 for every other value.
LONG BoxModeLayoutIndex(LONG value) noexcept;
