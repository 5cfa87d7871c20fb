// Decodes an arbitrary image as the configuration worker does after reading a device back: the
// builder chosen by word 0, every query the reader makes, and all 24 filters unpacked.

#include "device/KwtFlashBlock.h"
#include "device/ZefFlashBlock.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

void Decode(CFilterFlashBlock& block, const std::vector<DWORD>& words)
{
    block.Load(static_cast<int>(words.size()), words.data());
    // The reader's buffer of the longest length, capped so that each input stays cheap; longer
    // filters are then cut, a path of its own.
    std::vector<float> buffer(static_cast<std::size_t>(std::min(block.GetLongestFilter(), 8191)) + 1);
    for (int filter = 0; filter < 24; ++filter)
        block.UnpackFilter(filter, buffer.data(), static_cast<int>(buffer.size()));
    for (int slot = 0; slot < 48; ++slot)
        (void)block.GetFilterScale(slot);
    _FILTERSEGMENTS s{};
    block.GetFilterSegments48k(&s);
    block.GetFilterSegments96k(&s);
    for (int bank = 0; bank < 4; ++bank)
        (void)block.GetHeaderWord(bank);
    (void)block.GetBankCount();
    (void)block.UsedWords();
    (void)block.GetDataBytes();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::vector<DWORD> words(size / 4);
    if (!words.empty())
        std::memcpy(words.data(), data, words.size() * 4);
    if (IsPartnerImage(words.data(), static_cast<int>(words.size()))) {
        CZefFlashBlock block;
        Decode(block, words);
    } else {
        CKwtFlashBlock block;
        Decode(block, words);
    }
    return 0;
}
