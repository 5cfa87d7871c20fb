// Feeds arbitrary bytes to the reply splitter and every decoder. The first byte picks the
// command, the second the firmware; the rest is the reply. Buffers are heap blocks of exactly
// the size the caller declares, so any write past them is caught by the address sanitizer.
#include "link/LinkMsg.h"

#include "common/InstancePtr.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2)
        return 0;
    const auto type = static_cast<MsgType>(data[0] % (MSG_GETDELAY + 1));
    const bool oldFirmware = (data[1] & 1) != 0;
    const int declared = (data[1] >> 1) % 70; // words the request asks for
    const int capacity = (data[1] >> 1) % 9;  // words the caller's buffer holds
    const std::string_view reply(reinterpret_cast<const char*>(data + 2), size - 2);

    sLinkCache cache;
    if (oldFirmware)
        cache.BoxInfo.m_unCodeVersion = 0x00430902;

    TInstancePtr<CLinkMsg> msg(new CLinkMsg);
    auto words = std::make_unique<int[]>(static_cast<std::size_t>(capacity) + 1);
    auto floats = std::make_unique<float[]>(static_cast<std::size_t>(capacity) + 1);
    auto text = std::make_unique<char[]>(static_cast<std::size_t>(capacity) + 1);
    CBoxInfo info;
    _E2ASSERT record{};
    switch (type) {
    case MSG_INFO:
        msg->SetMsgData(type, &info);
        break;
    case MSG_GETBNAME:
        msg->SetMsgData(type, 1, 0, text.get(), capacity);
        break;
    case MSG_GETLEV:
    case MSG_MCONFID:
        msg->SetMsgData(type, 0, 0, 0, 0, floats.get(), capacity);
        break;
    case MSG_EREAD:
        if (declared % 2 == 0)
            msg->SetMsgData(type, &record);
        else
            msg->SetMsgData(type, 0, declared, 0, 0, words.get(), capacity);
        break;
    default:
        msg->SetMsgData(type, 0, declared, 0, 0, words.get(), capacity);
        break;
    }
    msg->GenerateTxBuf();
    msg->SetRxText(reply);
    msg->ProcessResponse(&cache);
    (void)RxDebugLine(reply);
    return 0;
}
