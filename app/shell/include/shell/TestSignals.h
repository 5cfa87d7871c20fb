#pragma once

// The built-in test signals: 32-bit float samples by resource id, from the pack that the build
// writes beside the program. The pack stays mapped for the life of the program.
#include "win/WinTypes.h"

#include <cstddef>
#include <span>

// Null (count 0) when there is no signal of that id or the pack is missing or damaged.
const float* LoadTestSignal(UINT id, int* count);

// The identity word a measurement pass sends to the device with a built-in signal. The pass
// marks a signal it filtered itself with bit 0x20 and always sends such a signal again, so the
// word must not carry that bit for an unfiltered one: the resource id's bits from 5 up move up
// one place (1903, 0x76F, becomes 0xECF). Distinct ids give distinct words.
UINT TestSignalIdentity(UINT id);

// The samples of one signal inside a pack image; empty when the id is not in it or the pack's
// table does not fit its bytes.
std::span<const float> FindSignalInPack(std::span<const BYTE> pack, UINT id);
