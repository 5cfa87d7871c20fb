/*
 * Answers questions about how six outputs are wired in five modes, mostly by looking up constant
 * tables by mode, slot, output or speaker. Slots and outputs are two numberings of the same six
 * channels, and SlotToOutput and OutputToSlot convert between them. Channel bits, masks and layout
 * words also depend on the box, taken from the caller's CBoxInfo or, if that is null, from the
 * cached one. The last function changes filter settings through COM.
 */
#include "shell/BoxMode.h"

#include "link/BoxInfo.h"
#include "pelmo/classes/BoxCfgInterfaces.h"
#include "shell/ComError.h"
#include "shell/ErrorReport.h"

#include <array>
#include <atomic>

namespace {

using Row6 = std::array<int, 6>;

// Not owned, and stored as a plain pointer: the object must stay alive until SetCachedBoxInfo
// replaces it. While this is null and the caller passes no info either, the first row of the
// box-dependent tables applies.
std::atomic<const CBoxInfo*> g_pBoxInfo{nullptr};

bool ValidMode(int mode)
{
    return mode >= 0 && mode <= 4;
}
bool ValidIndex(int i)
{
    return i >= 0 && i < 6;
}
bool IsMono(int mode)
{
    return mode == 2 || mode == 4;
}
bool IsPartner(const CBoxInfo* info)
{
    if (!info)
        info = g_pBoxInfo.load();
    return info && info->IsZvA();
}

// The two tables are inverses row by row and must be changed together. The second row serves the
// mono modes 2 and 4: slot 0 maps to output 2 there, and output 2 maps back to slot 0.
constexpr Row6 kSlotToOutput[2] = {{0, 2, 4, 1, 3, 5}, {2, 4, 3, 5, 0, 1}};
constexpr Row6 kOutputToSlot[2] = {{0, 3, 1, 4, 2, 5}, {4, 5, 0, 2, 1, 3}};

const char* const kOutputNames[6] = {"L1", "R1", "L2", "R2", "L3", "R3"};

const char* const kDriverNames[5][6] = {
    {"Left Woofer", "Right Woofer", "Left Mid", "Right Mid", "Left Tweeter", "Right Tweeter"},
    {"Left Sub", "Right Sub", "Left Woofer", "Right Woofer", "Left Tweeter", "Right Tweeter"},
    {"Sub", "Sub", "Left Woofer", "Right Woofer", "Left Tweeter", "Right Tweeter"},
    {"Left Sub", "Right Sub", "Left", "Right", "Left", "Right"},
    {"Sub", "Sub", "Left", "Right", "Left", "Right"},
};
const char* const kDriverTypes[5][6] = {
    {"Woofer", "Woofer", "Mid-range", "Mid-range", "Tweeter", "Tweeter"},
    {"Subwoofer", "Subwoofer", "Woofer", "Woofer", "Tweeter", "Tweeter"},
    {"Subwoofer", "Subwoofer", "Woofer", "Woofer", "Tweeter", "Tweeter"},
    {"Subwoofer", "Subwoofer", "FullRange", "FullRange", "FullRange", "FullRange"},
    {"Subwoofer", "Subwoofer", "FullRange", "FullRange", "FullRange", "FullRange"},
};
constexpr Row6 kOutputSpeaker[5] = {
    {0, 3, 0, 3, 0, 3}, {1, 2, 0, 3, 0, 3}, {1, 1, 0, 3, 0, 3},
    {1, 2, 0, 3, 0, 3}, {1, 1, 0, 3, 0, 3},
};
const char* const kSpeakerNames[2][4] = {{"Left", "Left Sub", "Right Sub", "Right"},
                                         {"Left", "Sub", "", "Right"}};

// Roles are 0 low, 1 high and 2 mid, with -1 for a slot that drives nothing in that mode. These
// rows must agree with kDriverSlot, which holds the same assignment looked up the other way.
constexpr Row6 kSlotRole[5] = {
    {0, 2, 1, 0, 2, 1},   {0, 0, 1, 0, 0, 1},    {0, 1, 0, 1, 0, -1},
    {0, 0, -1, 0, 0, -1}, {0, -1, 0, -1, 0, -1},
};
// Bands count upwards in frequency, unlike roles: in mode 0 the mid role 2 is band 1 and the high
// role 1 is band 2. Unused slots read 0, so test the role first.
constexpr Row6 kSlotBand[5] = {
    {0, 1, 2, 0, 1, 2}, {0, 0, 1, 0, 0, 1}, {0, 1, 0, 1, 0, 0},
    {0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0},
};
constexpr Row6 kSlotOrder[5] = {
    {0, 2, 1, 3, 5, 4}, {0, 2, 1, 3, 5, 4}, {1, 0, 3, 2, 4, 5},
    {0, 2, 1, 3, 5, 4}, {1, 0, 3, 2, 4, 5},
};
// Per mode, speaker, role (low, high, mid).
constexpr int kDriverSlot[5][4][3] = {
    {{1, 3, 2}, {-1, -1, -1}, {-1, -1, -1}, {4, 6, 5}},
    {{2, 3, -1}, {1, -1, -1}, {4, -1, -1}, {5, 6, -1}},
    {{1, 2, -1}, {5, -1, -1}, {-1, -1, -1}, {3, 4, -1}},
    {{2, -1, -1}, {1, -1, -1}, {4, -1, -1}, {5, -1, -1}},
    {{1, -1, -1}, {5, -1, -1}, {-1, -1, -1}, {3, -1, -1}},
};
// A speaker mask is the sum of the channel bits of its outputs that have a driver. In mode 0
// speaker 0 has outputs 0, 2 and 4, giving 1 + 4 + 16 = 21, or 1 + 32 + 16 = 49 with the second
// row. A change to the bits needs new masks.
constexpr Row6 kChannelBits[2] = {{1, 2, 4, 8, 16, 32}, {1, 2, 32, 8, 16, 4}};
constexpr std::array<int, 4> kSpeakerMasks[2][5] = {
    {{21, 0, 0, 42}, {20, 1, 2, 40}, {20, 1, 0, 40}, {4, 1, 2, 8}, {4, 1, 0, 8}},
    {{49, 0, 0, 14}, {48, 1, 2, 12}, {48, 1, 0, 12}, {32, 1, 2, 8}, {32, 1, 0, 8}},
};
// Swaps channels 2 and 5, the same exchange as in the second row of kChannelBits. Applying it
// twice gives the original channel back.
constexpr Row6 kZvAMeterOrder = {0, 1, 5, 3, 4, 2};

} // namespace

void SetCachedBoxInfo(const CBoxInfo* info)
{
    g_pBoxInfo.store(info);
}

// An invalid mode or slot gives 0, which is also a real output, so callers that need to tell them
// apart must check the range themselves.
int SlotToOutput(int mode, int slot)
{
    if (!ValidMode(mode) || !ValidIndex(slot))
        return 0;
    return kSlotToOutput[IsMono(mode)][static_cast<std::size_t>(slot)];
}

int OutputToSlot(int mode, int output)
{
    if (!ValidMode(mode) || !ValidIndex(output))
        return 0;
    return kOutputToSlot[IsMono(mode)][static_cast<std::size_t>(output)];
}

std::string GetOutputName(int output)
{
    return ValidIndex(output) ? kOutputNames[output] : "";
}

std::string GetSlotOutputName(int mode, int slot)
{
    return GetOutputName(SlotToOutput(mode, slot));
}

std::string GetOutputDriverName(int mode, int output)
{
    return ValidMode(mode) && ValidIndex(output) ? kDriverNames[mode][output] : "";
}

std::string GetDriverTypeName(int mode, int output)
{
    return ValidMode(mode) && ValidIndex(output) ? kDriverTypes[mode][output] : "";
}

std::string GetSpeakerName(int mode, int speaker)
{
    if (!ValidMode(mode) || speaker < 0 || speaker > 3)
        return "";
    return kSpeakerNames[IsMono(mode)][speaker];
}

int GetOutputSpeaker(int mode, int output)
{
    return ValidMode(mode) && ValidIndex(output)
               ? kOutputSpeaker[mode][static_cast<std::size_t>(output)]
               : 0;
}

int GetSlotSpeaker(int mode, int slot)
{
    return GetOutputSpeaker(mode, SlotToOutput(mode, slot));
}

int GetSlotDriverRole(int mode, int slot)
{
    return ValidMode(mode) && ValidIndex(slot) ? kSlotRole[mode][static_cast<std::size_t>(slot)]
                                               : -1;
}

int GetSlotBand(int mode, int slot)
{
    return ValidMode(mode) && ValidIndex(slot) ? kSlotBand[mode][static_cast<std::size_t>(slot)]
                                               : 0;
}

int GetSlotBankOrder(int mode, int slot)
{
    return ValidMode(mode) && ValidIndex(slot) ? kSlotOrder[mode][static_cast<std::size_t>(slot)]
                                               : 0;
}

// Returns slots counted from 1, whereas the other functions take them from 0. Mode 0, speaker 0,
// role 2 gives 2, which is slot index 1 elsewhere; -1 means no such driver.
int GetDriverSlot(int mode, int speaker, int role)
{
    if (!ValidMode(mode) || speaker < 0 || speaker > 3 || role < 0 || role > 2)
        return -1;
    return kDriverSlot[mode][speaker][role];
}

// Takes an output, not a slot, and converts it to find the role. In mode 2 output 1 is slot 5,
// whose role is -1, so the answer is FALSE; output 0 is slot 4 with role 0 on speaker 1, which has
// a driver.
BOOL IsSlotDriverPresent(int mode, int output)
{
    if (!ValidMode(mode) || !ValidIndex(output))
        return FALSE;
    const int role = GetSlotDriverRole(mode, OutputToSlot(mode, output));
    if (role < 0)
        return FALSE;
    return GetDriverSlot(mode, GetOutputSpeaker(mode, output), role) != -1;
}

DWORD GetChannelBit(int output, const CBoxInfo* info)
{
    if (!ValidIndex(output))
        return 0;
    return static_cast<DWORD>(kChannelBits[IsPartner(info)][static_cast<std::size_t>(output)]);
}

DWORD GetSpeakerChannelMask(int mode, int speaker, const CBoxInfo* info)
{
    if (!ValidMode(mode) || speaker < 0 || speaker > 3)
        return 0;
    return static_cast<DWORD>(
        kSpeakerMasks[IsPartner(info)][mode][static_cast<std::size_t>(speaker)]);
}

DWORD GetModeLayoutWord(int mode, int* channelCount, const CBoxInfo* info)
{
    // Set before the mode is checked, so the count is 6 even when the returned word is 0.
    if (channelCount)
        *channelCount = 6;
    if (!ValidMode(mode))
        return 0;
    const bool mono = IsMono(mode);
    if (IsPartner(info))
        return mono ? 0x300C03 : 0x310E00;
    return mono ? 0x142801 : 0x152A00;
}

int MapZvAChannel(int channel)
{
    return ValidIndex(channel) ? kZvAMeterOrder[static_cast<std::size_t>(channel)] : 0;
}

int GetDesignDriverRole(int kind, int driver)
{
    constexpr int roles[4][3] = {{0, 0, 0}, {0, 1, 0}, {0, 2, 1}, {0, 0, 1}};
    if (kind < 0 || kind > 3 || driver < 0 || driver > 2)
        return 0;
    return roles[kind][driver];
}

std::string BoxModeSuffix(int filterMode)
{
    switch (filterMode) {
    case 0:
        return " (Disabled)";
    case 1:
        return " (Bypass mode)";
    case 2:
        return " (Calibrated mode)";
    case 3:
        return " (Crossover only mode)";
    default:
        return " (Unknown mode)";
    }
}

std::string XoverMethodKeyword(int method)
{
    switch (method) {
    case 1:
        return "lriley";
    case 2:
        return "butter";
    case 3:
        return "none";
    default:
        return "lin";
    }
}

// Takes one filter mode away from an enabled output. From mode 2, value 0 leaves mode 1 and value
// 1 leaves mode 0; a further call with the remaining mode disables the filter. A disabled output,
// or one in some other mode, stays as it is. COM failures are reported here and do not reach the
// caller.
void UpdateFilterEnable(IBoxCfgSpkr* speaker, int value, int output)
{
    if (!speaker)
        return;
    try {
        const SHORT index = static_cast<SHORT>(output);
        LONG enabled = 0, mode = 0;
        ThrowIfFailed(speaker->get_FilterEnable(index, &enabled));
        if (!enabled)
            return;
        ThrowIfFailed(speaker->get_FilterMode(index, &mode));
        if (mode == value)
            ThrowIfFailed(speaker->put_FilterEnable(index, 0));
        else if (mode == 2) // PQ_FM_CORRECTION
            ThrowIfFailed(speaker->put_FilterMode(index, value == 0 ? 1 : 0));
    } catch (const _com_error& e) {
        ReportComError(e, 0);
    }
}
