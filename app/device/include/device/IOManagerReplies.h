#pragma once

// Decoders for what the I/O manager bar reads back from the device. Each takes the words the
// link decoded from one reply and fills its result only when the reply holds exactly what
// was asked for; a short, long or implausible reply is refused and leaves the result as it was.
#include "link/LinkMsg.h"

#include "mfc/String.h"

#include <array>
#include <cstdint>
#include <span>

namespace iomanager {

inline constexpr int kEqCacheWords = 88;
inline constexpr std::uint32_t kMaxDelayUnits = 255; // 340 ms in units of 4/3 ms

using LevelBlock = std::array<float, kLevelCount>;
using DelayRow = std::array<std::int32_t, kDelayCount>;
using EqCache = std::array<std::int32_t, kEqCacheWords>;

// One status, mode or rate word.
bool DecodeWord(std::span<const std::uint32_t> words, std::uint32_t& value);
// 17 finite floats: (gain, level) of two inputs and six outputs, then the master volume.
bool DecodeLevels(std::span<const std::uint32_t> words, LevelBlock& levels);
// Six delays of one profile, each within the device's range.
bool DecodeDelays(std::span<const std::uint32_t> words, DelayRow& row);
// `count` EEPROM words for cache words `first` .. first + count - 1; the chunk must lie inside
// the cache and the reply must carry exactly `count` words.
bool DecodeEqChunk(std::span<const std::uint32_t> words, int first, int count, EqCache& cache);
// The 14-word fault record.
bool DecodeFaultRecord(std::span<const std::uint32_t> words, _E2ASSERT& record);
// A 256-byte profile-name block (64 words, least significant byte first) holding a bank-name
// record; `name` is the record's name.
bool DecodeProfileName(std::span<const std::uint32_t> words, CString& name);

} // namespace iomanager
