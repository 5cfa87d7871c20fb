// Runs an arbitrary reply through the link's decoding and then the I/O manager bar's decoders:
// the first byte chooses the request (and an EEPROM chunk's first word), the rest is the reply
// text as the device would send it.

#include "device/IOManagerReplies.h"

#include "common/InstancePtr.h"
#include "link/LinkWrap.h"

#include <array>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const int kind = data[0] % 8;
    const std::string_view reply(reinterpret_cast<const char*>(data + 1), size - 1);

    // A wrap without a link fills the message and posts nothing.
    CLinkWrap wrap;
    TInstancePtr<CLinkMsg> msg = new CLinkMsg;
    iomanager::LevelBlock levelBuf{};
    std::array<int, kDelayCount> delayBuf{};
    std::array<int, 10> chunkBuf{};
    std::array<char, kBankNameBytes> nameBuf{};
    _E2ASSERT recordBuf{};
    int word = 0;
    // The chunks the cache read asks for, and some outside the cache.
    constexpr int kFirsts[] = {78, 68, 58, 48, 38, 28, 18, 8, 0, -1, 79, 88};
    const int first = kFirsts[(data[0] / 8) % 12];
    const int count = first == 0 ? 8 : 10;
    switch (kind) {
    case 0:
        wrap.GetAllLevels(levelBuf.data(), kLevelCount, msg.get());
        break;
    case 1:
        wrap.GetDelay(data[0] % 4, delayBuf.data(), kDelayCount, msg.get());
        break;
    case 2:
        wrap.ReadE2(first < 0 ? 0 : first, chunkBuf.data(), count, msg.get());
        break;
    case 3:
        wrap.ReadAssert(&recordBuf, msg.get());
        break;
    case 4:
        wrap.FilterGetName(data[0] % 4, nameBuf.data(), msg.get());
        break;
    case 5:
        wrap.GetMode(&word, msg.get());
        break;
    default:
        wrap.GetStatus(data[0] % 14, &word, msg.get());
        break;
    }
    // What the link thread does before sending: this settles the replies the command accepts.
    msg->GenerateTxBuf();
    msg->SetRxText(reply);
    msg->ProcessResponse(nullptr);
    const auto& words = msg->GetReplyWords();

    bool accepted = false;
    std::size_t wanted = 0;
    switch (kind) {
    case 0: {
        iomanager::LevelBlock levels{};
        accepted = iomanager::DecodeLevels(words, levels);
        wanted = kLevelCount;
        break;
    }
    case 1: {
        iomanager::DelayRow row{};
        accepted = iomanager::DecodeDelays(words, row);
        wanted = kDelayCount;
        break;
    }
    case 2: {
        iomanager::EqCache cache{};
        accepted = iomanager::DecodeEqChunk(words, first, count, cache);
        wanted = static_cast<std::size_t>(count);
        break;
    }
    case 3: {
        _E2ASSERT record{};
        accepted = iomanager::DecodeFaultRecord(words, record);
        wanted = kAssertItemCount;
        break;
    }
    case 4: {
        CString name;
        accepted = iomanager::DecodeProfileName(words, name);
        wanted = kBankNameBytes / 4;
        break;
    }
    default: {
        std::uint32_t value = 0;
        accepted = iomanager::DecodeWord(words, value);
        wanted = 1;
        break;
    }
    }
    if (accepted && words.size() != wanted)
        __builtin_trap();
    return 0;
}
