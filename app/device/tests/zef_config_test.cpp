// The partner tweaks dialog's logic: which output each row shows, and the copies between the
// record and the profile on screen.
#include "device/ZefConfigModel.h"

#include "link/BoxInfo.h"
#include "shell/BoxMode.h"

#include <devsim/SpeakerRoom.h>

#include <gtest/gtest.h>

#include <bit>
#include <cstring>

namespace {

// Every value distinct, so that a swap of rows, profiles or fields shows.
ZvATweaks Filled()
{
    // The values follow from the entry number, so a failed check points to the entry it came from.
    // Delays step by 7 modulo 256, which repeats only after 256 entries because 7 is odd: entry 2
    // holds 14, entry 4 holds 28. Levels climb from -20 in steps of 0.5 and start again at entry
    // 81.
    ZvATweaks t;
    for (int e = 0; e < ZvATweaks::kEntries; ++e) {
        t.ZvA_DelayTweak[e] = (e * 7) % 256;
        t.ZvA_LevelTweak[e] = -20.0f + static_cast<float>(e % 81) * 0.5f;
        t.ZvA_Invert[e] = e % 2;
        t.ZvA_Mute[e] = (e / 3) % 2;
    }
    for (int p = 0; p < ZvATweaks::kProfiles; ++p) {
        t.ZvA_FIR[p] = p % 4;
        t.ZvA_IIRLeft[p] = (p + 1) % 4;
        t.ZvA_IIRRight[p] = (p + 2) % 4;
    }
    // The loop leaves entry 0 at zero, which would hide a lost or rounded delay. With 3, the view
    // must show 3.9, and a write-back that truncated a value just below 3 would store 2.
    t.ZvA_DelayTweak[0] = 3;
    t.ZvA_UserParametric = 7;
    t.ZvA_CustomText = "Hall A";
    t.ZvA_LockEQ = 1;
    return t;
}

bool Same(const ZvATweaks& a, const ZvATweaks& b)
{
    // Whole arrays are compared byte by byte, so levels must come back bit for bit, with no
    // tolerance for rounding. A field added to the record has to be added here too, or its loss
    // goes unnoticed.
    return std::memcmp(a.ZvA_DelayTweak, b.ZvA_DelayTweak, sizeof a.ZvA_DelayTweak) == 0 &&
           std::memcmp(a.ZvA_LevelTweak, b.ZvA_LevelTweak, sizeof a.ZvA_LevelTweak) == 0 &&
           std::memcmp(a.ZvA_Invert, b.ZvA_Invert, sizeof a.ZvA_Invert) == 0 &&
           std::memcmp(a.ZvA_Mute, b.ZvA_Mute, sizeof a.ZvA_Mute) == 0 &&
           std::memcmp(a.ZvA_FIR, b.ZvA_FIR, sizeof a.ZvA_FIR) == 0 &&
           std::memcmp(a.ZvA_IIRLeft, b.ZvA_IIRLeft, sizeof a.ZvA_IIRLeft) == 0 &&
           std::memcmp(a.ZvA_IIRRight, b.ZvA_IIRRight, sizeof a.ZvA_IIRRight) == 0 &&
           a.ZvA_UserParametric == b.ZvA_UserParametric && a.ZvA_CustomText == b.ZvA_CustomText &&
           a.ZvA_LockEQ == b.ZvA_LockEQ;
}

TEST(ZefConfig, EachRowShowsTheOutputOfItsNameOnThePartnersChannel)
{
    const CBoxInfo partner(0x00421350, 0x00364100, 2);
    ASSERT_TRUE(partner.IsZvA());
    // With the range check below and no output seen twice, kZefRows rows must cover all kZefRows
    // outputs, so the mapping is one to one.
    std::array<bool, kZefRows> seen{};
    for (int row = 0; row < kZefRows; ++row) {
        SCOPED_TRACE(kZefRowNames[static_cast<std::size_t>(row)]);
        const int output = ZefRowOutput(row);
        // This has to stop the test rather than just record a failure, because output indexes the
        // array on the next lines.
        ASSERT_TRUE(output >= 0 && output < kZefRows);
        EXPECT_FALSE(seen[static_cast<std::size_t>(output)]) << "two rows on one output";
        seen[static_cast<std::size_t>(output)] = true;
        EXPECT_EQ(GetOutputName(output), kZefRowNames[static_cast<std::size_t>(row)]);
        // The partner device and its meters find the row's output on the same channel.
        const DWORD bit = GetChannelBit(output, &partner);
        EXPECT_EQ(SpeakerRoom::OutputOfChannelBit(bit, true), output);
        // The channel bit is a mask and the mapped channel is a number; counting trailing zeros
        // turns one into the other, so a mask of 4 stands for channel 2.
        EXPECT_EQ(MapZvAChannel(output), std::countr_zero(bit));
    }
}

// Guards against OK changing a record the user only looked at: the values pass through
// milliseconds and rows and must come back unchanged, even after other profiles were shown.
TEST(ZefConfig, OkWithoutEditsWritesBackWhatWasRead)
{
    CZefConfigModel dialog;
    dialog.m_tweaks = Filled();
    dialog.OnInitDialog();
    // One stored delay step is 1.3 ms, so the 3 in entry 0 appears as 3.9.
    EXPECT_DOUBLE_EQ(dialog.m_view.delayMs[0], 3.9);
    // Row L2 is output 2: entry 2 of profile 1.
    EXPECT_DOUBLE_EQ(dialog.m_view.delayMs[1], 14 * 1.3);
    // Rows do not follow output order: row 3 shows output 1, just as row 1 shows output 2.
    EXPECT_EQ(dialog.m_view.invert[3], dialog.m_tweaks.ZvA_Invert[1]);
    // Visits a middle profile, the last one and then the first again, so that three profiles go
    // through a load and a store before OK.
    for (int p : {4, 15, 0})
        dialog.OnChannelSelChange(p);
    dialog.OnOK();
    EXPECT_TRUE(Same(dialog.m_tweaks, Filled()));
    EXPECT_EQ(dialog.m_tweaks.ZvA_DelayTweak[0], 3);
}

// Edits live in the view until the profile is left. Changing the selection must store the view
// into the old profile before loading the new one, or the edits below would be lost or land in
// profile 4.
TEST(ZefConfig, SwitchingProfilesKeepsEachProfilesValues)
{
    CZefConfigModel dialog;
    dialog.m_tweaks = Filled();
    dialog.OnInitDialog();
    const ZefProfileView first = dialog.m_view;
    dialog.m_view.fir = 3;
    dialog.m_view.customText = "Edited";
    // At 1.3 ms a step this is 2 steps. Row 2 is output 4, so it replaces the 28 in entry 4 of
    // profile 0.
    dialog.m_view.delayMs[2] = 2.6; // the rows are shown, never edited: stored as shown
    dialog.OnChannelSelChange(4);
    EXPECT_EQ(CZefConfigModel::ms_nShownProfile, 4);
    // Profile 4 holds 4 % 4 = 0, so a 3 left over from the edit would show.
    EXPECT_EQ(dialog.m_view.fir, Filled().ZvA_FIR[4]);
    // Each profile takes six consecutive entries, so profile 4 starts at entry 24, whose level is
    // -20 + 24 * 0.5 = -8.
    EXPECT_EQ(dialog.m_view.level[0], Filled().ZvA_LevelTweak[4 * 6]);
    EXPECT_EQ(dialog.m_view.customText, "Edited") << "the text is the configuration's";
    dialog.OnChannelSelChange(0);
    EXPECT_EQ(dialog.m_view.fir, 3);
    EXPECT_EQ(dialog.m_view.delayMs[2], 2.6);
    EXPECT_EQ(dialog.m_view.level, first.level);
    EXPECT_EQ(dialog.m_view.mute, first.mute);
    EXPECT_EQ(dialog.m_tweaks.ZvA_DelayTweak[4], 2);
    EXPECT_EQ(dialog.m_tweaks.ZvA_FIR[0], 3);
}

TEST(ZefConfig, AChoiceTheListsDoNotOfferIsKept)
{
    CZefConfigModel dialog;
    dialog.m_tweaks = Filled();
    // The filled record uses only 0 to 3 here, so 9 cannot be mistaken for another profile's
    // value.
    dialog.m_tweaks.ZvA_IIRLeft[0] = 9;
    dialog.OnInitDialog();
    // The -1 means that nothing is selected, not that a value was chosen; storing it would destroy
    // the 9 in the record.
    dialog.m_view.iirLeft = -1; // the list shows no selection
    dialog.OnOK();
    EXPECT_EQ(dialog.m_tweaks.ZvA_IIRLeft[0], 9);
}

} // namespace
