/*
 * Pins down which entries the lists offer, and in which order. TestSignalList gets its length
 * limit and its two switches as arguments, so it is tested without a profile; MoreMeasureSignals
 * is tested apart, through a profile handed over with SetWorkspaceProfile.
 */
#include "workspace/ComboLists.h"

#include "mfc/Profile.h"
#include "win/Registry.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Drops the resource numbers, so that one comparison covers names, count and order.
std::vector<std::string> Names(const std::vector<TestSignalEntry>& list)
{
    std::vector<std::string> names;
    for (const auto& entry : list)
        names.push_back(entry.name);
    return names;
}

TEST(TestSignalList, TheSettingAndTheLengthDecideWhatIsListed)
{
    using Names_ = std::vector<std::string>;
    // The limit is inclusive: 127 still leaves out the 2.7s sweep, 128 lets it in.
    EXPECT_EQ(Names(TestSignalList(127, false, false)), (Names_{"0.7s Sweep", "1.4s Sweep"}));
    EXPECT_EQ(Names(TestSignalList(128, false, false)),
              (Names_{"0.7s Sweep", "1.4s Sweep", "2.7s Sweep"}));
    EXPECT_EQ(Names(TestSignalList(256, false, false)),
              (Names_{"0.7s Sweep", "1.4s Sweep", "2.7s Sweep", "5.5s Sweep"}));
    EXPECT_EQ(Names(TestSignalList(64, true, false)),
              (Names_{"0.3s Sweep (96k)", "0.7s Sweep (96k)"}));
    EXPECT_EQ(
        Names(TestSignalList(256, true, false)),
        (Names_{"0.3s Sweep (96k)", "0.7s Sweep (96k)", "1.4s Sweep (96k)", "2.4s Sweep (96k)"}));

    // Every signal, in the order of the table, with its resource.
    const auto all48 = TestSignalList(256, false, true);
    ASSERT_EQ(all48.size(), 20u);
    EXPECT_EQ(all48.front().name, "0.4s Sweep");
    EXPECT_EQ(all48.front().resource, 1910u);
    EXPECT_EQ(all48[4].name, "5.5s Sweep");
    EXPECT_EQ(all48[4].resource, 29u);
    EXPECT_EQ(all48.back().name, "5.5s Impulse");
    EXPECT_EQ(all48.back().resource, 27u);
    const auto some96 = TestSignalList(128, true, true);
    EXPECT_EQ(some96.size(), 16u) << "the four 262144-sample signals need 256";
    EXPECT_EQ(some96[1].resource, 1928u);
}

TEST(TestSignalList, TheSettingIsReadFromTheProfileTheProgramSets)
{
    SetWorkspaceProfile(nullptr);
    EXPECT_FALSE(MoreMeasureSignals()) << "0 without a profile";
    ApplicationProfile profile("Tavo", "ComboListsTest");
    ASSERT_TRUE(profile.WriteProfileInt("Application", "MoreMeasureSignals", 1));
    SetWorkspaceProfile(&profile);
    EXPECT_TRUE(MoreMeasureSignals());
    // The new value must show without another SetWorkspaceProfile, so the setting may not be
    // remembered from the earlier call.
    ASSERT_TRUE(profile.WriteProfileInt("Application", "MoreMeasureSignals", 0));
    EXPECT_FALSE(MoreMeasureSignals());
    // The profile is a local object, so the program must stop pointing at it before it is
    // destroyed.
    SetWorkspaceProfile(nullptr);
}

TEST(AveragesList, InOrder)
{
    EXPECT_EQ(AveragesList(), (std::vector<std::string>{"1", "3", "9", "18", "36", "60"}));
}

} // namespace
