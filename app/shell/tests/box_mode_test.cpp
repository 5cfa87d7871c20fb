/*
 * Checks the tables that tie six outputs, six slots and four speakers together in modes 0 to 4,
 * and the rule that switches a filter off. LayoutTables compares the lookups with one expected row
 * per mode and also derives the speaker masks a second way, from the channel bits, so a table
 * changed alone is noticed. The next test covers fallbacks outside the tables and the cached box
 * description. FilterEnable works on an output of a configuration it adds and ends with a failing
 * call, whose message CaptureSink catches.
 */
#include "BoxCfgTestSupport.h"

#include "CaptureSink.h"
#include "link/BoxInfo.h"
#include "shell/BoxMode.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The two descriptions differ in the first argument alone, and that is enough to swap the channel
// bits of outputs 2 and 5.
const CBoxInfo kStandard(0x00421302, 0x00364100, 2);
const CBoxInfo kPartner(0x00421350, 0x00364100, 2);

// One row per mode, every column of the layout tables.
struct ModeRow
{
    int mode;
    // slotToOutput, role, band and order are indexed by slot; outputToSlot and speaker, like
    // drivers and types below, by output. The speaker names and the masks have one entry per
    // speaker.
    std::vector<int> slotToOutput, outputToSlot, speaker, role, band, order;
    std::vector<std::string> drivers, types, speakers;
    std::vector<int> presentOutputs; // IsSlotDriverPresent per output
    std::vector<DWORD> masks, partnerMasks;
    DWORD layout, partnerLayout;
};

TEST(BoxMode, LayoutTables)
{
    const ModeRow rows[] = {
        {0,
         {0, 2, 4, 1, 3, 5},
         {0, 3, 1, 4, 2, 5},
         {0, 3, 0, 3, 0, 3},
         {0, 2, 1, 0, 2, 1},
         {0, 1, 2, 0, 1, 2},
         {0, 2, 1, 3, 5, 4},
         {"Left Woofer", "Right Woofer", "Left Mid", "Right Mid", "Left Tweeter", "Right Tweeter"},
         {"Woofer", "Woofer", "Mid-range", "Mid-range", "Tweeter", "Tweeter"},
         {"Left", "Left Sub", "Right Sub", "Right"},
         {1, 1, 1, 1, 1, 1},
         {21, 0, 0, 42},
         {49, 0, 0, 14},
         0x152A00,
         0x310E00},
        {1,
         {0, 2, 4, 1, 3, 5},
         {0, 3, 1, 4, 2, 5},
         {1, 2, 0, 3, 0, 3},
         {0, 0, 1, 0, 0, 1},
         {0, 0, 1, 0, 0, 1},
         {0, 2, 1, 3, 5, 4},
         {"Left Sub", "Right Sub", "Left Woofer", "Right Woofer", "Left Tweeter", "Right Tweeter"},
         {"Subwoofer", "Subwoofer", "Woofer", "Woofer", "Tweeter", "Tweeter"},
         {"Left", "Left Sub", "Right Sub", "Right"},
         {1, 1, 1, 1, 1, 1},
         {20, 1, 2, 40},
         {48, 1, 2, 12},
         0x152A00,
         0x310E00},
        {2,
         {2, 4, 3, 5, 0, 1},
         {4, 5, 0, 2, 1, 3},
         {1, 1, 0, 3, 0, 3},
         {0, 1, 0, 1, 0, -1},
         {0, 1, 0, 1, 0, 0},
         {1, 0, 3, 2, 4, 5},
         {"Sub", "Sub", "Left Woofer", "Right Woofer", "Left Tweeter", "Right Tweeter"},
         {"Subwoofer", "Subwoofer", "Woofer", "Woofer", "Tweeter", "Tweeter"},
         {"Left", "Sub", "", "Right"},
         {1, 0, 1, 1, 1, 1},
         {20, 1, 0, 40},
         {48, 1, 0, 12},
         0x142801,
         0x300C03},
        {3,
         {0, 2, 4, 1, 3, 5},
         {0, 3, 1, 4, 2, 5},
         {1, 2, 0, 3, 0, 3},
         {0, 0, -1, 0, 0, -1},
         {0, 0, 0, 0, 0, 0},
         {0, 2, 1, 3, 5, 4},
         {"Left Sub", "Right Sub", "Left", "Right", "Left", "Right"},
         {"Subwoofer", "Subwoofer", "FullRange", "FullRange", "FullRange", "FullRange"},
         {"Left", "Left Sub", "Right Sub", "Right"},
         {1, 1, 1, 1, 0, 0},
         {4, 1, 2, 8},
         {32, 1, 2, 8},
         0x152A00,
         0x310E00},
        {4,
         {2, 4, 3, 5, 0, 1},
         {4, 5, 0, 2, 1, 3},
         {1, 1, 0, 3, 0, 3},
         {0, -1, 0, -1, 0, -1},
         {0, 0, 0, 0, 0, 0},
         {1, 0, 3, 2, 4, 5},
         {"Sub", "Sub", "Left", "Right", "Left", "Right"},
         {"Subwoofer", "Subwoofer", "FullRange", "FullRange", "FullRange", "FullRange"},
         {"Left", "Sub", "", "Right"},
         {1, 0, 1, 1, 0, 0},
         {4, 1, 0, 8},
         {32, 1, 0, 8},
         0x142801,
         0x300C03},
    };
    const char* outputs[] = {"L1", "R1", "L2", "R2", "L3", "R3"};
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << "mode " << r.mode);
        for (int i = 0; i < 6; ++i) {
            SCOPED_TRACE(i);
            const auto k = static_cast<std::size_t>(i);
            EXPECT_EQ(SlotToOutput(r.mode, i), r.slotToOutput[k]);
            EXPECT_EQ(OutputToSlot(r.mode, i), r.outputToSlot[k]);
            // The two maps must undo each other: in mode 2 slot 0 goes to output 2, and output 2
            // back to slot 0.
            EXPECT_EQ(OutputToSlot(r.mode, SlotToOutput(r.mode, i)), i) << "inverse";
            EXPECT_EQ(GetOutputSpeaker(r.mode, i), r.speaker[k]);
            EXPECT_EQ(GetSlotSpeaker(r.mode, i),
                      r.speaker[static_cast<std::size_t>(r.slotToOutput[k])]);
            // Role -1 marks a slot whose output has no driver, as slot 5 in mode 2. Its band is
            // still 0, so the band alone cannot tell that a driver is missing.
            EXPECT_EQ(GetSlotDriverRole(r.mode, i), r.role[k]);
            EXPECT_EQ(GetSlotBand(r.mode, i), r.band[k]);
            EXPECT_EQ(GetSlotBankOrder(r.mode, i), r.order[k]);
            EXPECT_EQ(GetOutputDriverName(r.mode, i), r.drivers[k]);
            EXPECT_EQ(GetDriverTypeName(r.mode, i), r.types[k]);
            EXPECT_EQ(GetSlotOutputName(r.mode, i), outputs[r.slotToOutput[k]]);
            // The index is an output here, not a slot: mode 2 lacks the driver on output 1, which
            // is slot 5.
            EXPECT_EQ(IsSlotDriverPresent(r.mode, i) != FALSE, r.presentOutputs[k] != 0);
        }
        for (int s = 0; s < 4; ++s) {
            SCOPED_TRACE(testing::Message() << "speaker " << s);
            const auto k = static_cast<std::size_t>(s);
            EXPECT_EQ(GetSpeakerName(r.mode, s), r.speakers[k]);
            EXPECT_EQ(GetSpeakerChannelMask(r.mode, s, &kStandard), r.masks[k]);
            EXPECT_EQ(GetSpeakerChannelMask(r.mode, s, &kPartner), r.partnerMasks[k]);
            // Each mask is the sum of the bits of the speaker's outputs.
            for (const CBoxInfo* info : {&kStandard, &kPartner}) {
                // In mode 0 speaker 0 has outputs 0, 2 and 4: 1 + 4 + 16 = 21 with the standard
                // bits, 1 + 32 + 16 = 49 with the partner bits. Outputs without a driver add
                // nothing, so in mode 3 the same speaker has only 4.
                DWORD sum = 0;
                for (int o = 0; o < 6; ++o)
                    if (GetOutputSpeaker(r.mode, o) == s && IsSlotDriverPresent(r.mode, o))
                        sum |= GetChannelBit(o, info);
                EXPECT_EQ(sum, GetSpeakerChannelMask(r.mode, s, info));
            }
        }
        int count = 0;
        EXPECT_EQ(GetModeLayoutWord(r.mode, &count, &kStandard), r.layout);
        EXPECT_EQ(count, 6);
        EXPECT_EQ(GetModeLayoutWord(r.mode, &count, &kPartner), r.partnerLayout);
    }
}

TEST(BoxMode, DriverSlotsChannelsAndTexts)
{
    // The last argument follows the bands, not the roles: in mode 0 speaker 3 has slots 3, 4 and 5
    // with bands 0, 1 and 2, so 2 finds slot 5, while role 2 sits on slot 4.
    EXPECT_EQ(GetDriverSlot(0, 3, 2), 5);
    EXPECT_EQ(GetDriverSlot(2, 1, 0), 5);
    EXPECT_EQ(GetDriverSlot(4, 2, 0), -1);
    EXPECT_EQ(OutputToSlot(2, 1), 5);
    EXPECT_EQ(GetSlotDriverRole(2, 5), -1);
    EXPECT_EQ(OutputToSlot(2, 0), 4);
    EXPECT_EQ(GetSlotDriverRole(2, 4), 0);
    // Modes end at 4; a mode past the tables answers output 0 and an empty name instead of
    // failing.
    EXPECT_EQ(SlotToOutput(5, 1), 0);
    EXPECT_EQ(GetSpeakerName(5, 0), "");
    const DWORD standardBits[] = {1, 2, 4, 8, 16, 32}, partnerBits[] = {1, 2, 32, 8, 16, 4};
    for (int o = 0; o < 6; ++o) {
        EXPECT_EQ(GetChannelBit(o, &kStandard), standardBits[o]);
        EXPECT_EQ(GetChannelBit(o, &kPartner), partnerBits[o]);
    }
    // Without a description argument the mask uses the cached one, and the standard bits when none
    // is cached. Resetting it to null also keeps kPartner from reaching later tests.
    SetCachedBoxInfo(&kPartner);
    EXPECT_EQ(GetSpeakerChannelMask(0, 0), 49u) << "the cached description";
    SetCachedBoxInfo(nullptr);
    EXPECT_EQ(GetSpeakerChannelMask(0, 0), 21u);
    const int meter[] = {0, 1, 5, 3, 4, 2};
    for (int c = 0; c < 6; ++c)
        EXPECT_EQ(MapZvAChannel(c), meter[c]);
    const int roles[4][3] = {{0, 0, 0}, {0, 1, 0}, {0, 2, 1}, {0, 0, 1}};
    for (int k = 0; k < 4; ++k)
        for (int d = 0; d < 3; ++d)
            EXPECT_EQ(GetDesignDriverRole(k, d), roles[k][d]);
    EXPECT_EQ(GetDesignDriverRole(4, 1), 0);
    const char* suffixes[] = {" (Disabled)", " (Bypass mode)", " (Calibrated mode)",
                              " (Crossover only mode)", " (Unknown mode)"};
    for (int m = 0; m < 5; ++m)
        EXPECT_EQ(BoxModeSuffix(m), suffixes[m]);
    EXPECT_EQ(BoxModeSuffix(7), " (Unknown mode)");
    EXPECT_EQ(XoverMethodKeyword(0), "lin");
    EXPECT_EQ(XoverMethodKeyword(1), "lriley");
    EXPECT_EQ(XoverMethodKeyword(2), "butter");
    EXPECT_EQ(XoverMethodKeyword(3), "none");
    EXPECT_EQ(XoverMethodKeyword(9), "lin");
}

class FilterEnable : public boxcfg_test::BoxCfgFixture
{
};

TEST_F(FilterEnable, SwitchesOffOrLeavesCorrection)
{
    const auto output = OutputOf(BankOf(AddConfig(u"Cfg").Get(), 1).Get(), 1);
    ASSERT_TRUE(output);
    // The value names a mode to leave: an enabled filter in that mode is disabled, one in mode 2
    // stays enabled and takes the other of modes 0 and 1, and one already in the other mode is not
    // touched, as the last row shows.
    const struct
    {
        LONG enabled, mode;
        int value;
        LONG enabledAfter, modeAfter;
    } cases[] = {
        {1, 1, 1, 0, 1}, // on in that mode: off
        {1, 2, 1, 1, 0}, // correction: mode 0
        {1, 2, 0, 1, 1}, // correction, value 0: mode 1
        {0, 1, 1, 0, 1}, // off: unchanged
        {1, 0, 1, 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.enabled << " " << c.mode << " " << c.value);
        ASSERT_EQ(output->put_FilterMode(1, c.mode), S_OK);
        ASSERT_EQ(output->put_FilterEnable(1, c.enabled), S_OK);
        UpdateFilterEnable(output.Get(), c.value, 1);
        // The expected mode is 0 or 1, so a read that fails and leaves -1 fails the test.
        LONG enabled = -1, mode = -1;
        output->get_FilterEnable(1, &enabled);
        output->get_FilterMode(1, &mode);
        EXPECT_EQ(enabled != 0, c.enabledAfter != 0);
        EXPECT_EQ(mode, c.modeAfter);
    }
    CaptureSink sink;
    UpdateFilterEnable(output.Get(), 1, 99); // no such filter
    ASSERT_EQ(sink.boxes.size(), 1u);
    // A backward search from position 0 can match only at the start, so this checks the prefix and
    // leaves the error number open.
    EXPECT_EQ(sink.boxes[0].text.rfind("Run-time error 0x", 0), 0u);
}

} // namespace
