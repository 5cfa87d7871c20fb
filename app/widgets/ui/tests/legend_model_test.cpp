// The legend's rows and cells without the grid window.
#include "widgets/ui/TavoLegendModel.h"

#include "tesk/LimitPlot.h"

#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

namespace {

// Stands in for the windows round the legend: it records the calls and forwards nothing, so a test
// that wants a second legend to hear a hint must deliver it itself.
struct RecordingSite : ILegendSite
{
    void SetWorkspaceModified() override { ++modified; }
    void UpdateAllViews(int hint, void* object) override { hints.emplace_back(hint, object); }
    void SetSmoothing(float smoothing, CTavoPlot* plot, bool show) override
    {
        // The smoothings pile up, while the plot and the show flag keep just the latest call's
        // values.
        smoothings.push_back(smoothing);
        smoothedPlot = plot;
        shown = show;
    }
    void RefreshViewerBar() override { ++barRefreshes; }

    int modified = 0;
    int barRefreshes = 0;
    std::vector<std::pair<int, void*>> hints;
    std::vector<float> smoothings;
    CTavoPlot* smoothedPlot = nullptr;
    bool shown = false;
};

// Channel c holds a single 1 at its own sample c, so three channels set elements 0, 101 and 202
// and differ in delay alone. The index stays inside the array for up to 100 channels.
TInstancePtr<CPelmCube> ImpulseCube(int channels)
{
    std::vector<double> x(static_cast<std::size_t>(100 * channels), 0.0);
    for (int c = 0; c < channels; ++c)
        x[static_cast<std::size_t>(100 * c + c)] = 1;
    TInstancePtr<CPelmCube> cube(new CPelmCube);
    cube->SetSource(CMklArray(100, channels, x.data(), nullptr), 48000);
    cube->CalculateViews(1.0);
    return cube;
}

CTavoPlot* AddPlot(CTavoChartData& data, CPelmCube& cube, int view, int channel, const char* name)
{
    auto* plot = new CTavoPlot;
    cube.AttachToPlot(plot, view, channel);
    plot->TakeCopies();
    plot->SetTitle(name);
    // The edits in the tests start from this pen: colour (10, 20, 30), style 0, width 1 and 2 when
    // selected.
    plot->SetPenStyle(RGB(10, 20, 30), 0, 1, 2);
    data.AddPlot(plot);
    return plot;
}

double View(CPelmCube& cube, int view, int series, int row)
{
    // The data is read between AccessData and UnaccessData, and the value is copied out before the
    // release. ViewColumn turns the view and the series into the cube's column.
    cube.AccessData();
    const double value = cube.GetAt(row, 0, cube.ViewColumn(view, series));
    cube.UnaccessData();
    return value;
}

using Cell = CTavoLegendModel::Cell;

TEST(LegendModelTest, CellsShowThePlotAndOnlyARenameLeavesTheWorkspaceUnmodified)
{
    TInstancePtr<CPelmCube> cube = ImpulseCube(1);
    CTavoChartData data;
    CTavoPlot* plot = AddPlot(data, *cube, 2, 0, "Left");
    // Smoothing is kept as a fraction and shown as a percentage: 0.2 gives the text "20%" and the
    // value 20.
    plot->m_fSmoothing = 0.2f;
    RecordingSite site;
    CTavoLegendModel legend(data, site, true);
    EXPECT_EQ(legend.GetColumnCount(), 6);
    EXPECT_EQ(legend.GetRowCount(), 1);
    EXPECT_EQ(legend.GetCellData(CTavoLegendModel::Show, 0).value, 1);
    EXPECT_EQ(legend.GetCellData(CTavoLegendModel::Name, 0).text, "Left");
    EXPECT_EQ(legend.GetCellData(CTavoLegendModel::Colour, 0).value, RGB(10, 20, 30));
    EXPECT_EQ(legend.GetCellData(CTavoLegendModel::Smooth, 0).text, "20%");
    EXPECT_EQ(legend.GetCellData(CTavoLegendModel::Smooth, 0).value, 20);

    // A rename tells the other views through hint 256 with the plot, but leaves the modified count
    // at 0, unlike the edits below.
    ASSERT_TRUE(legend.SaveCellData(CTavoLegendModel::Name, 0, Cell{"Left woofer", 0}));
    EXPECT_STREQ(plot->GetTitle(), "Left woofer");
    EXPECT_EQ(site.modified, 0);
    ASSERT_EQ(site.hints.size(), 1u);
    EXPECT_EQ(site.hints[0], std::make_pair(256, static_cast<void*>(plot)));

    struct Edit
    {
        int column;
        long value;
    };
    // Each value differs from the plot's starting state, so the first save is a real change. The
    // second save of the same value must still return true, yet leave the modified count alone.
    for (const Edit& e : {Edit{CTavoLegendModel::Colour, RGB(200, 0, 0)},
                          Edit{CTavoLegendModel::Line, 2}, Edit{CTavoLegendModel::Show, 0}}) {
        SCOPED_TRACE(e.column);
        const int before = site.modified;
        ASSERT_TRUE(legend.SaveCellData(e.column, 0, Cell{"", e.value}));
        EXPECT_EQ(site.modified, before + 1);
        EXPECT_EQ(legend.GetCellData(e.column, 0).value, e.value);
        ASSERT_TRUE(legend.SaveCellData(e.column, 0, Cell{"", e.value}));
        EXPECT_EQ(site.modified, before + 1) << "an unchanged value changes nothing";
    }
    // Changing the colour and the line style must carry both widths over.
    int width = 0, selected = 0;
    plot->GetLineWidths(width, selected);
    EXPECT_EQ(width, 1);
    EXPECT_EQ(selected, 2);
    // Counted over the whole test: the rename and the six saves together refresh the bar once.
    EXPECT_EQ(site.barRefreshes, 1);
}

TEST(LegendModelTest, SmoothingAndGainCells)
{
    TInstancePtr<CPelmCube> cube = ImpulseCube(1);
    CTavoChartData data;
    CTavoPlot* plot = AddPlot(data, *cube, 0, 0, "Left");
    RecordingSite site;
    CTavoLegendModel legend(data, site, true);

    // The typed text carries the percentage here, not the value field. 150 is accepted as an edit
    // and counted, but no smoothing is requested.
    ASSERT_TRUE(legend.SaveCellData(CTavoLegendModel::Smooth, 0, Cell{"150", 0}));
    EXPECT_EQ(site.modified, 1);
    EXPECT_TRUE(site.smoothings.empty()) << "out of range: only marked modified";
    // 20 percent reaches the site as the fraction 20 / 100 = 0.2, together with the plot of that
    // row.
    ASSERT_TRUE(legend.SaveCellData(CTavoLegendModel::Smooth, 0, Cell{"20", 0}));
    ASSERT_EQ(site.smoothings.size(), 1u);
    EXPECT_FLOAT_EQ(site.smoothings[0], 0.2f);
    EXPECT_EQ(site.smoothedPlot, plot);
    EXPECT_TRUE(site.shown);

    // Both values are read before the gain edit, as the edit changes the cube's own data.
    const double impulse = View(*cube, 0, 0, 0);
    const double magnitude = View(*cube, 2, 0, 5);
    // Emptied so that the first hint checked below is one from the gain edit.
    site.hints.clear();
    ASSERT_TRUE(legend.SaveCellData(CTavoLegendModel::Scale, 0, Cell{"-6", 0}));
    // -6 dB is a factor of 10^(-6/20) = 0.501, hence the tolerance round one half. View 2 is in
    // decibels, so there the same gain is a plain subtraction of 6.
    EXPECT_NEAR(View(*cube, 0, 0, 0), impulse / 2, 0.005);
    EXPECT_NEAR(View(*cube, 2, 0, 5), magnitude - 6, 1e-6);
    EXPECT_EQ(legend.GetCellData(CTavoLegendModel::Scale, 0).text, "-6.0 dB");
    ASSERT_FALSE(site.hints.empty());
    // A gain edit sends the chart data with hint 0x111, where a rename sends the plot with hint
    // 256.
    EXPECT_EQ(site.hints[0], std::make_pair(0x111, static_cast<void*>(&data)));

    // The last argument decides whether the two extra columns exist. Asked for a column it lacks,
    // the legend answers with an empty text.
    CTavoLegendModel plain(data, site, false);
    EXPECT_EQ(plain.GetColumnCount(), 4);
    EXPECT_TRUE(plain.GetCellData(CTavoLegendModel::Scale, 0).text.empty());
}

TEST(LegendModelTest, HidingAChannelHidesItsPlotsInTheOtherTabs)
{
    TInstancePtr<CPelmCube> cube = ImpulseCube(2);
    CTavoChartData first, second;
    CTavoPlot* left = AddPlot(first, *cube, 2, 0, "Left");
    AddPlot(first, *cube, 2, 1, "Right");
    CTavoPlot* leftAgain = AddPlot(second, *cube, 2, 0, "Left");
    CTavoPlot* rightAgain = AddPlot(second, *cube, 2, 1, "Right");
    // Same cube, channel and title as the hidden plot but another view, so matching by title or by
    // channel alone would wrongly hide it.
    CTavoPlot* leftPhase = AddPlot(second, *cube, 3, 0, "Left");
    RecordingSite site;
    CTavoLegendModel firstLegend(first, site, true), secondLegend(second, site, true);

    ASSERT_TRUE(firstLegend.SaveCellData(CTavoLegendModel::Show, 0, Cell{"", 0}));
    ASSERT_EQ(site.hints.back().first, 256);
    // Does by hand what the sub-document's broadcast would do: the second legend gets the changed
    // plot and applies its visibility to its own matching plots.
    secondLegend.ApplyPlotChange(*static_cast<CPlot*>(site.hints.back().second));
    EXPECT_FALSE(left->IsVisible());
    EXPECT_FALSE(leftAgain->IsVisible());
    EXPECT_TRUE(rightAgain->IsVisible()) << "another channel";
    EXPECT_TRUE(leftPhase->IsVisible()) << "another view";
}

TEST(LegendModelTest, PrintoutListsTheVisiblePlotsLastAtTheBottom)
{
    TInstancePtr<CPelmCube> cube = ImpulseCube(3);
    CTavoChartData data;
    for (int c = 0; c < 3; ++c)
        AddPlot(data, *cube, 2, c, "Plot");
    TInstancePtr<CLimitPlot> limits(new CLimitPlot);
    data.AddPlot(limits.get());
    // The chart now holds plots 0 to 3, with 1 hidden and 3 the limit plot. The printed rows run
    // from the highest index down and skip the hidden one: 3, 2, 0.
    data.GetPlot(1)->Show(FALSE);
    RecordingSite site;
    CTavoLegendModel legend(data, site, false);
    EXPECT_EQ(legend.PrintedRows(), (std::vector<int>{3, 2, 0}));

    site.hints.clear();
    ASSERT_TRUE(legend.SaveCellData(CTavoLegendModel::Show, 3, Cell{"", 0}));
    EXPECT_TRUE(site.hints.empty()) << "limit plots send no view update";
    EXPECT_EQ(site.barRefreshes, 0);
}

} // namespace
