// The plots edit through the editor hooks alone: this program links no window library, so no
// dialog is registered unless a test registers one.
#include "tesk/EqPlot.h"
#include "tesk/LimitPlot.h"
#include "tesk/PlotEditors.h"
#include "tesk/XoverPlot.h"

#include <gtest/gtest.h>

namespace {

class PlotEditorsFixture : public ::testing::Test
{
protected:
    // The editors are shared by the whole program and the tests' lambdas capture locals by
    // reference, so a hook left in place would outlive what it refers to. Clearing them also lets
    // a test start with no editor registered.
    void TearDown() override { GetPlotEditors() = {}; }
};

} // namespace

TEST_F(PlotEditorsFixture, LimitBandsAreEditedThroughTheHook)
{
    CLimitPlot plot;
    plot.AutoInit(3, 20.0f, 20000.0f);
    plot.SetValidRange(20.0f, 20000.0f);
    EXPECT_EQ(plot.EditPoint(1, nullptr), 0) << "without an editor the edit is cancelled";

    float shownUpper = 0.0f;
    // Cancel goes first because the checks count on an untouched point: after it the lower limit
    // must still be 0, and only the OK pass may bring it to -4.
    for (const int answer : {IDCANCEL, IDOK}) {
        GetPlotEditors().m_editLimit = [&](CLimitEditData& data) {
            shownUpper = data.m_fUpper;
            data.m_fBoost = 10.0f;
            return answer;
        };
        EXPECT_EQ(plot.EditPoint(1, nullptr), answer == IDOK ? 1 : 0);
        // The hook was handed the same upper edge that the point reports, so the data was filled
        // from point 1 before the call.
        EXPECT_FLOAT_EQ(shownUpper, plot.GetPoint(1)->GetUpperX());
        EXPECT_FLOAT_EQ(plot.GetPoint(1)->GetYMin(), answer == IDOK ? -4.0f : 0.0f);
    }
}

TEST_F(PlotEditorsFixture, EqSectionsAreEditedThroughTheHook)
{
    CEqPlot plot;
    plot.AddPoint(1000.0f, 3.0f, 2.0f);
    EXPECT_FALSE(plot.EditPoint(0, nullptr)) << "without an editor the edit is cancelled";

    // The order matters: with OK first, the second pass would show the editor 2000 and -6 instead
    // of the 1000 and 3 checked below.
    for (const int answer : {IDCANCEL, IDOK}) {
        CEqEditData shown;
        GetPlotEditors().m_editEq = [&](CEqEditData& data) {
            // The copy is taken before the fields are overwritten, so it holds what the plot
            // passed in.
            shown = data;
            data.m_fFrequency = 2000.0f;
            data.m_fGain = -6.0f;
            return answer;
        };
        EXPECT_EQ(plot.EditPoint(0, nullptr) != 0, answer == IDOK);
        EXPECT_FLOAT_EQ(shown.m_fFrequency, 1000.0f);
        EXPECT_FLOAT_EQ(shown.m_fGain, 3.0f);
        EXPECT_FLOAT_EQ(shown.m_fAlpha, 2.0f);
        EXPECT_FLOAT_EQ(plot.GetPoint(0)->GetFrequency(), answer == IDOK ? 2000.0f : 1000.0f);
        EXPECT_FLOAT_EQ(plot.GetPoint(0)->GetGain(), answer == IDOK ? -6.0f : 3.0f);
    }
}

TEST_F(PlotEditorsFixture, CrossoversAreEditedThroughTheHookWithTheDialogsLimits)
{
    CXoverPlot plot;
    plot.AddPoint(500.0f, 48.0f);
    plot.AddPoint(2000.0f, 48.0f);
    EXPECT_FALSE(plot.EditPoint(0, nullptr)) << "without an editor the edit is cancelled";

    for (const int answer : {IDCANCEL, IDOK}) {
        CXoverDialogData shown;
        GetPlotEditors().m_editXover = [&](CXoverDialogData& data) {
            shown = data;
            data.m_fFrequency = 800.0f;
            data.m_fSlope = 96.0f;
            return answer;
        };
        EXPECT_EQ(plot.EditPoint(0, nullptr) != 0, answer == IDOK);
        EXPECT_FLOAT_EQ(shown.m_fFrequency, 500.0f);
        EXPECT_FLOAT_EQ(shown.m_fSlope, 48.0f);
        // The neighbour at 2000 does not narrow the range given for the point at 500, which still
        // runs from 20 to 20000.
        EXPECT_FLOAT_EQ(shown.m_fMinFrequency, 20.0f);
        EXPECT_FLOAT_EQ(shown.m_fMaxFrequency, 20000.0f);
        EXPECT_FLOAT_EQ(shown.m_fMinSlope, 48.0f);
        EXPECT_FLOAT_EQ(shown.m_fMaxSlope, 300.0f);
        EXPECT_FLOAT_EQ(plot.GetPoint(0)->GetFrequency(), answer == IDOK ? 800.0f : 500.0f);
        EXPECT_FLOAT_EQ(plot.GetPoint(0)->GetSlope(), answer == IDOK ? 96.0f : 48.0f);
    }
}
