/*
 * Turns the 32-bit words of a device reply into typed values, from single words to level blocks,
 * EQ data and names. Each decoder checks the word count before it writes, and a refused reply
 * leaves the caller's output unchanged. The decoders share no state, so they can be called in any
 * order.
 */
#include "device/IOManagerReplies.h"

#include "device/BoxCfgBankName.h"

#include "mfc/File.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <stdexcept>

namespace iomanager {

bool DecodeWord(std::span<const std::uint32_t> words, std::uint32_t& value)
{
    if (words.size() != 1)
        return false;
    value = words[0];
    return true;
}

bool DecodeLevels(std::span<const std::uint32_t> words, LevelBlock& levels)
{
    if (words.size() != levels.size())
        return false;
    LevelBlock decoded{};
    for (std::size_t i = 0; i < decoded.size(); ++i) {
        decoded[i] = std::bit_cast<float>(words[i]);
        // One NaN or infinity refuses the whole block.
        if (!std::isfinite(decoded[i]))
            return false;
    }
    levels = decoded;
    return true;
}

bool DecodeDelays(std::span<const std::uint32_t> words, DelayRow& row)
{
    if (words.size() != row.size())
        return false;
    // Checks all delays before storing the first, so a row is never half updated.
    for (std::uint32_t w : words)
        if (w > kMaxDelayUnits)
            return false;
    for (std::size_t i = 0; i < row.size(); ++i)
        row[i] = static_cast<std::int32_t>(words[i]);
    return true;
}

bool DecodeEqChunk(std::span<const std::uint32_t> words, int first, int count, EqCache& cache)
{
    // Subtracting count avoids the overflow that first + count could cause.
    if (first < 0 || count <= 0 || first > kEqCacheWords - count)
        return false;
    if (words.size() != static_cast<std::size_t>(count))
        return false;
    for (int i = 0; i < count; ++i)
        cache[static_cast<std::size_t>(first + i)] =
            static_cast<std::int32_t>(words[static_cast<std::size_t>(i)]);
    return true;
}

bool DecodeFaultRecord(std::span<const std::uint32_t> words, _E2ASSERT& record)
{
    if (words.size() != kAssertItemCount)
        return false;
    DWORD raw[kAssertItemCount];
    for (std::size_t i = 0; i < words.size(); ++i)
        raw[i] = words[i];
    // The record's size must not exceed kAssertItemCount words.
    std::memcpy(&record, raw, sizeof record);
    return true;
}

bool DecodeProfileName(std::span<const std::uint32_t> words, CString& name)
{
    if (words.size() != kBankNameBytes / 4)
        return false;
    BYTE bytes[kBankNameBytes];
    // Unpacks the lowest byte first: 0x64636261 becomes "abcd".
    for (int i = 0; i < kBankNameBytes; ++i)
        bytes[i] = static_cast<BYTE>(words[static_cast<std::size_t>(i / 4)] >> (8 * (i % 4)));
    CMemFile memory(bytes, kBankNameBytes);
    CArchive ar(&memory, CArchive::load);
    // A malformed record makes the archive throw, which becomes a plain false.
    try {
        CBoxCfgBankName record;
        record.Serialize(ar);
        name = record.GetName();
    } catch (const CArchiveException&) {
        return false;
    } catch (const std::runtime_error&) {
        return false;
    }
    return true;
}

} // namespace iomanager
