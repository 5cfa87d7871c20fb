// The viewer's decisions about items: which it takes, how many plots and their names, the room
// rule, the sample rate, the normalisation groups, the title and the late-result rule.
#include "ViewerFixture.h"

#include "workspace/TavoViewerModel.h"

#include "pelmo/classes/BoxCfgInterfaces.h"

#include <gtest/gtest.h>

namespace {

using namespace viewer_test;

// A measurement of a tri-amp speaker holds one column per driver.
const std::vector<std::vector<double>> kThreeDrivers = {Decay(64, 2, 1), Decay(64, 3, 1),
                                                        Decay(64, 4, 1)};

class ViewerModelTest : public ViewerFixture
{
};

TEST_F(ViewerModelTest, OnlyItemsWithResponseDataAreTaken)
{
    // The speaker and its configuration come first because a measurement is placed under them; the
    // measurement's full name later in these tests carries the speaker's name.
    AddSpeakerAndConfig(u"Left", PQ_TRIAMP);
    const auto measurement = AddMeasurement(u"Sweep", 48000, kThreeDrivers);
    const auto datum = AddDatum(u"Sum", 48000, {Decay(64, 2, 1)});
    const auto position = AddRoomPosition({Decay(64, 2, 1)});
    // The project and the speaker are real objects that are refused, so being non-null is not
    // enough to be taken. The null row checks that the answer for nothing is a plain false.
    const struct
    {
        const char* what;
        IUnknown* item;
        bool taken;
    } cases[] = {
        {"project", project.Get(), false},        {"speaker", speaker.Get(), false},
        {"measurement", measurement.Get(), true}, {"data item", datum.Get(), true},
        {"room position", position.Get(), true},  {"nothing", nullptr, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(CTavoViewerModel::CanAcceptItem(c.item), c.taken);
    }
}

TEST_F(ViewerModelTest, ChannelsAndPlotNamesFollowTheConfigurationKind)
{
    const struct
    {
        LONG config;
        const char16_t* speakerName;
        int channels;
        std::vector<std::string> names;
    } cases[] = {
        {PQ_SINGLEAMP, u"Centre", 1, {"FullRange", "Calibrated"}},
        {PQ_BIAMP, u"Right", 2, {"Woofer", "Tweeter", "FullRange"}},
        {PQ_TRIAMP, u"Left", 3, {"Woofer", "Tweeter", "Mid-range", "FullRange"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.config);
        AddSpeakerAndConfig(c.speakerName, c.config);
        // Takes the first `channels` columns of the tri-amp data, so the measurement has as many
        // columns as its configuration has drivers. For PQ_BIAMP that is columns 0 and 1 of the
        // three.
        const std::vector<std::vector<double>> drivers(kThreeDrivers.begin(),
                                                       kThreeDrivers.begin() + c.channels);
        const auto measurement = AddMeasurement(u"Sweep", 48000, drivers);
        EXPECT_EQ(CTavoViewerModel::GetChannelCount(measurement.Get()), c.channels);
        // The names run past the channel count. With PQ_BIAMP, channels 0 and 1 are the drivers
        // and index 2, equal to the count, is "FullRange"; with PQ_SINGLEAMP the extra index 1 is
        // "Calibrated".
        for (std::size_t w = 0; w < c.names.size(); ++w)
            EXPECT_EQ(CTavoViewerModel::GetChannelName(measurement.Get(), static_cast<int>(w)),
                      c.names[w]);
        const std::string full = CTavoViewerModel::FullName(measurement.Get());
        EXPECT_EQ(full, "Tavo/Arc 5/" + com::Utf8FromUtf16(c.speakerName) + "/Sweep");
        EXPECT_EQ(CTavoViewerModel::PlotName(full, c.channels, "Woofer"), full + "/Woofer");
    }
    // An item of no known kind names its plots with its full name alone.
    const auto datum = AddDatum(u"Sum", 48000, {Decay(64, 2, 1)});
    // A data item passes CanAcceptItem and still reports no channels, so a count of 0 does not
    // mean that the item is refused.
    EXPECT_EQ(CTavoViewerModel::GetChannelCount(datum.Get()), 0);
    EXPECT_EQ(CTavoViewerModel::PlotName("Data/Sum", 0, ""), "Data/Sum");
}

TEST_F(ViewerModelTest, ARoomPositionHasOneChannelPerRoomMeasurementAndIsAlwaysSmoothed)
{
    const auto position = AddRoomPosition({Decay(64, 2, 1), Decay(64, 3, 1)});
    EXPECT_EQ(CTavoViewerModel::GetChannelCount(position.Get()), 2);
    EXPECT_EQ(CTavoViewerModel::GetChannelName(position.Get(), 1), "Right");
    // Index 2 is one past the last channel of a position with two room measurements, and gives an
    // empty name instead of a failure.
    EXPECT_EQ(CTavoViewerModel::GetChannelName(position.Get(), 2), "");

    // Both start at the opposite of what the rule sets, so a rule that left them alone would fail
    // here.
    float smoothing = 0;
    bool normalise = false;
    CTavoViewerModel::ApplyRoomRule(position.Get(), smoothing, normalise);
    EXPECT_EQ(smoothing, 1.0f);
    EXPECT_TRUE(normalise);

    AddSpeakerAndConfig(u"Left", PQ_TRIAMP);
    const auto measurement = AddMeasurement(u"Sweep", 48000, kThreeDrivers);
    // The smoothing of 0.25 differs from the 1.0 forced on a room position, so an unchanged value
    // proves that the rule passed the measurement by.
    smoothing = 0.25f;
    normalise = false;
    CTavoViewerModel::ApplyRoomRule(measurement.Get(), smoothing, normalise);
    EXPECT_EQ(smoothing, 0.25f);
    EXPECT_FALSE(normalise);
}

TEST_F(ViewerModelTest, TheViewersRateIsTheLargestOfItsItems)
{
    AddSpeakerAndConfig(u"Left", PQ_TRIAMP);
    const auto slow = AddMeasurement(u"Slow", 44100, kThreeDrivers);
    EXPECT_EQ(CTavoViewerModel::ItemSampleRate(slow.Get()), 44100.0f);
    // A project has no rate of its own and is given 48000, the same value a model holds before it
    // has taken a rate.
    EXPECT_EQ(CTavoViewerModel::ItemSampleRate(project.Get()), 48000.0f);
    const struct
    {
        std::vector<float> rates;
        // The model starts at 48000 and a taken rate can raise it but not lower it. So 44100 alone
        // leaves 48000, and 96000 followed by 44100 stays at 96000, whatever the order of the
        // items.
        float viewer;
    } cases[] = {{{}, 48000}, {{44100}, 48000}, {{48000, 96000}, 96000}, {{96000, 44100}, 96000}};
    for (const auto& c : cases) {
        // The rate builds up inside a model, so each case needs a new one; a shared model would
        // carry 96000 into the case after it.
        CTavoViewerModel model;
        for (float rate : c.rates)
            model.TakeItemRate(rate);
        EXPECT_EQ(model.GetSampleRate(), c.viewer);
    }
}

TEST_F(ViewerModelTest, TheTitleNamesOneItemFullyAndSeveralByDisplayName)
{
    AddSpeakerAndConfig(u"Left", PQ_TRIAMP);
    const auto first = AddMeasurement(u"Sweep", 48000, kThreeDrivers);
    const auto second = AddDatum(u"Sum", 48000, {Decay(64, 2, 1)});
    CTavoViewerModel model(3);
    // Without items the title has no brackets but keeps the space after the number.
    EXPECT_EQ(model.Title(), "Viewer (3) ");
    model.AppendItem(first.Get());
    EXPECT_EQ(model.Title(), "Viewer (3) [Tavo/Arc 5/Left/Sweep]");
    model.AppendItem(second.Get());
    // Adding a second item also changes how the first is shown: its full path gives way to its
    // display name, so the title is built again from the items and not extended.
    EXPECT_EQ(model.Title(), "Viewer (3) [" + CTavoViewerModel::DisplayName(first.Get()) + "][" +
                                 CTavoViewerModel::DisplayName(second.Get()) + "]");
    EXPECT_TRUE(model.HoldsItem(second.Get()));
    EXPECT_FALSE(model.HoldsItem(project.Get()));
}

TEST(ViewerRules, NormalisationGroupsSplitAt96kHz)
{
    // Members are indices into the list of rates, in rising order. Indices 1 and 2 (48000 and
    // 44100) fall below 96 kHz and share a group whose rate is the larger one, 48000; indices 0
    // and 3 form the 96000 group. The lower group comes first although the list starts with 96000.
    const auto groups = CTavoViewerModel::NormaliseGroups({96000, 48000, 44100, 96000});
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0].sampleRate, 48000.0f);
    EXPECT_EQ(groups[0].members, (std::vector<int>{1, 2}));
    EXPECT_EQ(groups[1].sampleRate, 96000.0f);
    EXPECT_EQ(groups[1].members, (std::vector<int>{0, 3}));
    EXPECT_TRUE(CTavoViewerModel::NormaliseGroups({}).empty());
    // A group without members is left out, so a single 96000 gives one group and not an empty
    // lower one beside it.
    EXPECT_EQ(CTavoViewerModel::NormaliseGroups({96000}).size(), 1u);
}

TEST(ViewerRules, ResultsCountOnlyWhileTheWorkerRuns)
{
    EXPECT_TRUE(CTavoViewerModel::AcceptsResults(true, true));
    EXPECT_FALSE(CTavoViewerModel::AcceptsResults(true, false));
    EXPECT_FALSE(CTavoViewerModel::AcceptsResults(false, false));
}

TEST(ViewerRules, DriverLabelsOfEachKind)
{
    const struct
    {
        // The correction flag renames the entry after the drivers: kind 1 has it at index 2,
        // "FullRange" without the flag and "Calibrated" with it, and kind 2 at index 3. Kind 0
        // reaches "Calibrated" at index 1 without the flag. An index past the names, or a kind of
        // -1, gives an empty label.
        int kind, driver;
        bool correction;
        const char* label;
    } cases[] = {
        {0, 0, false, "FullRange"}, {0, 1, false, "Calibrated"}, {0, 2, false, ""},
        {1, 2, false, "FullRange"}, {1, 2, true, "Calibrated"},  {2, 2, false, "Mid-range"},
        {2, 3, true, "Calibrated"}, {3, 0, false, "FullRange"},  {-1, 0, false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.kind << "/" << c.driver);
        EXPECT_EQ(GetDriverName(c.kind, c.driver, c.correction), c.label);
    }
}

} // namespace
