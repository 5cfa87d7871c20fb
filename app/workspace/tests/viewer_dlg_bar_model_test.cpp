// The viewer bar's rules: what the controls show, the slider's smoothing, sums and their names,
// mixed sample rates, and what Remove takes.
#include "workspace/TavoViewerDlgBarModel.h"

#include <gtest/gtest.h>

namespace {

ViewerPlotRow Plot(float smoothing, bool visible = true, float rate = 48000, const char* name = "")
{
    ViewerPlotRow row;
    row.smoothing = smoothing;
    row.visible = visible;
    row.sampleRate = rate;
    row.name = name;
    return row;
}

// A sum is a row like a plot, but its members are the indexes of the rows it adds.
ViewerPlotRow Sum(std::vector<int> members, bool visible)
{
    ViewerPlotRow row;
    row.sum = true;
    row.visible = visible;
    row.members = std::move(members);
    return row;
}

TEST(ViewerBarModel, TheSliderShowsTheCommonSmoothingOfTheVisiblePlots)
{
    // The slider shows the shared value times 100, and 0 as soon as two visible plots differ. In
    // the fifth case the last plot equals the first again; a difference found earlier must not be
    // forgotten, or the slider would show 30.
    const struct
    {
        const char* what;
        std::vector<ViewerPlotRow> rows;
        int slider;
    } cases[] = {
        {"0.2 and 0.4", {Plot(0.2f), Plot(0.4f)}, 0},
        {"0.3 twice", {Plot(0.3f), Plot(0.3f)}, 30},
        {"a hidden plot does not count", {Plot(0.3f), Plot(0.9f, false), Plot(0.3f)}, 30},
        {"a sum does not count", {Plot(0.5f), Sum({0}, true)}, 50},
        {"differing, then equal to the first", {Plot(0.3f), Plot(0.4f), Plot(0.3f)}, 0},
        {"nothing visible", {Plot(0.3f, false)}, 0},
        {"full", {Plot(1.0f)}, 100},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const ViewerBarControls controls = CTavoViewerDlgBarModel::LoadControls(c.rows);
        EXPECT_EQ(controls.slider, c.slider);
        EXPECT_EQ(controls.percent, std::to_string(c.slider) + "%");
    }
}

TEST(ViewerBarModel, FewerThanTwoVisiblePlotsMakeTheImpulseSumACopy)
{
    // The hidden plot does not count, so the first case has one visible plot: the impulse button
    // offers a copy, and the amplitude sum is disabled.
    const struct
    {
        std::vector<ViewerPlotRow> rows;
        const char* text;
        bool amplitude;
    } cases[] = {
        {{Plot(0), Plot(0, false)}, "Copy", false},
        {{}, "Copy", false},
        {{Plot(0), Plot(0)}, "Sum - Impulse", true},
    };
    for (const auto& c : cases) {
        const ViewerBarControls controls = CTavoViewerDlgBarModel::LoadControls(c.rows);
        EXPECT_EQ(controls.sumImpulseText, c.text);
        EXPECT_EQ(controls.sumAmplitudeEnabled, c.amplitude);
    }
}

TEST(ViewerBarModel, TheEndOfADragSmoothsAtThePositionsFraction)
{
    EXPECT_FLOAT_EQ(CTavoViewerDlgBarModel::SmoothingOfPosition(35), 0.35f);
    EXPECT_FLOAT_EQ(CTavoViewerDlgBarModel::SmoothingOfPosition(100), 1.0f);
    // The second argument is the end of the slider's range, 100 when left out. A range of 0 gives
    // 0 and not a division by zero.
    EXPECT_FLOAT_EQ(CTavoViewerDlgBarModel::SmoothingOfPosition(5, 0), 0.0f);
}

TEST(ViewerBarModel, SumsTakeTheVisiblePlotsInOrderAndRefuseMixedRates)
{
    // The hidden plot's 96000 does not make the rates mixed, since the plan looks at visible
    // plots. A single member turns the name into a copy, whatever caption is passed.
    const std::vector<ViewerPlotRow> one = {Plot(0, true, 48000, "a"), Plot(0, false, 96000, "b")};
    ViewerSumPlan plan = CTavoViewerDlgBarModel::PlanSum(one, "Sum - Impulse");
    EXPECT_EQ(plan.members, (std::vector<int>{0}));
    EXPECT_EQ(plan.name, "Copy of a");
    EXPECT_FALSE(plan.mixedRates);
    EXPECT_EQ(plan.sampleRate, 48000.0f);

    const std::vector<ViewerPlotRow> mixed = {Plot(0, true, 48000, "a"), Plot(0, true, 96000, "b")};
    plan = CTavoViewerDlgBarModel::PlanSum(mixed, "Sum - Impulse");
    // Mixed rates are reported as a flag; the plan still carries its full name.
    EXPECT_TRUE(plan.mixedRates);
    EXPECT_EQ(plan.name, "Sum - Impulse(a, b)");

    const std::vector<ViewerPlotRow> alike = {Plot(0, true, 96000, "a"), Sum({0}, true),
                                              Plot(0, true, 96000, "c")};
    plan = CTavoViewerDlgBarModel::PlanSum(alike, "Sum - Amplitude");
    EXPECT_FALSE(plan.mixedRates);
    // Members are row indexes, not positions among the plots: the sum in row 1 is left out, so the
    // third row stays 2.
    EXPECT_EQ(plan.members, (std::vector<int>{0, 2}));
    EXPECT_EQ(plan.name, "Sum - Amplitude(a, c)");
}

TEST(ViewerBarModel, RemoveTakesVisibleSumsFirstAndKeepsWhatAHiddenSumAdds)
{
    // 0 and 1 are added by the hidden sum 4; 2 by the visible sum 5; 3 by none.
    const std::vector<ViewerPlotRow> rows = {
        Plot(0), Plot(0), Plot(0), Plot(0), Sum({0, 1}, false), Sum({2}, true), Plot(0, false)};
    // The visible sum 5 comes first, then the visible plots 2 and 3. Plot 2 may go because its sum
    // goes too, while 0 and 1 stay for the hidden sum 4. The hidden plot 6 is not touched.
    EXPECT_EQ(CTavoViewerDlgBarModel::RemovalOrder(rows), (std::vector<int>{5, 2, 3}));
    EXPECT_EQ(CTavoViewerDlgBarModel::VisibleSums(rows), (std::vector<int>{5}));
    // Lists 0 and 1 as well: being needed by a hidden sum holds a plot back from removal, not from
    // the visible ones.
    EXPECT_EQ(CTavoViewerDlgBarModel::VisiblePlots(rows), (std::vector<int>{0, 1, 2, 3}));
}

} // namespace
