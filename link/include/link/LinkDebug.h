#pragma once

// The link's traffic as text lines for a debug window: every command line sent, every reply,
// time-outs, recoveries and discarded messages, each with a colour and the command's type.
// The link thread hands each line to the sink and goes on: the sink must never wait.
#include <cstdint>

#include <functional>
#include <string>
#include <string_view>

// Windows colour values (0x00BBGGRR).
using LinkDebugColour = std::uint32_t;
inline constexpr LinkDebugColour kLinkDebugTxColour = 0x8000;
inline constexpr LinkDebugColour kLinkDebugRxColour = 0x800000;
inline constexpr LinkDebugColour kLinkDebugFailColour = 128;
// The window's own text colour.
inline constexpr LinkDebugColour kLinkDebugDefaultColour = static_cast<LinkDebugColour>(-1);

// msgType is the command's MsgType, 0 for the link's own status lines.
using LinkDebugSink =
    std::function<void(int msgType, const std::string& text, LinkDebugColour colour)>;

// An empty sink stops the lines; once this returns, the old sink is no longer called.
void SetLinkDebugSink(LinkDebugSink sink);
bool HasLinkDebugSink();
void PostLinkDebugLine(int msgType, std::string_view text, LinkDebugColour colour);
