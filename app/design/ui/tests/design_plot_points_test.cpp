// The design's tables in and out of the chart's own limit, window and crossover plots.
#include "design/DesignPlotPoints.h"
#include "design/MeasWndPlot.h"

#include "BoxCfgTestSupport.h"

#include "tesk/XoverPlot.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using boxcfg_test::FloatMatrix;
using boxcfg_test::FloatVector;
using boxcfg_test::MatrixOf;

TEST(DesignPlotPoints, TheWindowPlotIsALimitPlotKnownByItsClass)
{
    // The object is viewed through its CPlot base from here on, so both checks rest on what a
    // caller holding any plot can find out: the class name and the dynamic type.
    CMeasWndPlot window;
    const CPlot& plot = window;
    EXPECT_STREQ(plot.GetClassName(), "CMeasWndPlot");
    EXPECT_NE(dynamic_cast<const CLimitPlot*>(&plot), nullptr);
    EXPECT_STRNE(CLimitPlot().GetClassName(), plot.GetClassName());
}

TEST(DesignPlotPoints, TheWindowSpansZeroToTheStoredEndCappedAt170Ms)
{
    CMeasWndPlot window;
    // As the fixed plots make it: centre 10, width -10, additive.
    ASSERT_EQ(window.AddPoint(10.0f, 1.0f, -1.0f, -10.0f), 0);
    // The additive type makes the width an offset from the centre: 10 and -10 give the edges 0 and
    // 20, so the first sync below finds nothing to change.
    window.GetPoint(0)->SetType(kLimitAdditiveWidth);
    EXPECT_FALSE(SyncMeasureWindow(window, 20.0f)); // already 0 to 20
    // 200 is cut to 170 before it is stored. Asking for 170 afterwards therefore returns false,
    // since the plot already ends there.
    EXPECT_TRUE(SyncMeasureWindow(window, 200.0f));
    EXPECT_EQ(MeasureWindowOfPlot(window), (std::pair<float, float>{0.0f, 170.0f}));
    EXPECT_FALSE(SyncMeasureWindow(window, 170.0f));
    EXPECT_TRUE(SyncMeasureWindow(window, 30.0f));
    EXPECT_EQ(MeasureWindowOfPlot(window).second, 30.0f);
}

TEST(DesignPlotPoints, LimitTablesLoadIntoThePlotAndComeBackAsStored)
{
    CLimitPlot plot;
    // Values run column by column, five to a point: 300, 2, 10, -3, 0 is the first point and 3000,
    // 2, 6, -12, 0 the second. The plot's top of 10 is the larger of the third values, 10 and 6.
    const auto stored = FloatMatrix(5, 2, {300, 2, 10, -3, 0, 3000, 2, 6, -12, 0});
    EXPECT_TRUE(SyncLimitPlot(plot, stored));
    ASSERT_EQ(plot.GetPointCount(), 2);
    EXPECT_EQ(plot.GetPlotYMax(), 10.0f);
    COleSafeArray table;
    ASSERT_TRUE(MakeLimitTable(LimitsOfPlot(plot), table));
    EXPECT_EQ(MatrixOf(table).values, MatrixOf(stored).values);
    EXPECT_FALSE(SyncLimitPlot(plot, stored));

    // One point from five values; a spoilt table gives the default band at the default levels.
    EXPECT_TRUE(SyncLimitPlot(plot, FloatVector({300, 2, 10, -3, 0})));
    EXPECT_EQ(plot.GetPointCount(), 1);
    // This table differs from the accepted one above in its fourth value alone, -25 in place of
    // -3, so that value is what spoils it.
    EXPECT_TRUE(SyncLimitPlot(plot, FloatMatrix(5, 1, {300, 2, 10, -25, 0})));
    ASSERT_EQ(plot.GetPointCount(), 1);
    // The edges need a tolerance, and a wider one at the top, because float steps grow with the
    // value: about 0.002 near 20000.
    EXPECT_NEAR(plot.GetPoint(0)->GetLowerX(), 20.0f, 1e-3);
    EXPECT_NEAR(plot.GetPoint(0)->GetUpperX(), 20000.0f, 1e-1);
    EXPECT_EQ(plot.GetPlotYMin(), -6.0f);

    // One band gives two edges, and these arrays count from 1, so GetAt(2) is the upper edge.
    CMklArray edges, lower, upper;
    GetLimitArrays(LimitsOfPlot(plot), edges, lower, upper);
    ASSERT_EQ(edges.Size(1), 2);
    EXPECT_NEAR(edges.GetAt(2).re, 20000.0, 0.1);
    EXPECT_EQ(lower.GetAt(1).re, -6.0);
}

TEST(DesignPlotPoints, CrossoverTablesLoadIntoThePlotOrFallBackToTheDefaults)
{
    struct Case
    {
        const char* name;
        int mode;
        com::ComVariant stored;
        std::vector<double> table; // what the plot gives back
    };
    // Columns hold a frequency and its slope. A spoilt table is replaced whole: in the 15 Hz case
    // the valid pair 3000, 96 goes as well.
    const std::vector<Case> cases = {
        {"bi-amp at 24 dB/octave", kDesignBiAmp, FloatMatrix(2, 1, {1000, 24}), {2000, 96}},
        {"valid bi-amp", kDesignBiAmp, FloatMatrix(2, 1, {1500, 96}), {1500, 96}},
        {"15 Hz", kDesignTriAmp, FloatMatrix(2, 2, {15, 48, 3000, 96}), {500, 48, 2000, 96}},
        {"valid tri-amp",
         kDesignTriAmp,
         FloatMatrix(2, 2, {300, 48, 3000, 96}),
         {300, 48, 3000, 96}},
        // Each valid alone, but the plot refuses a crossover whose slopes overlap the one
        // before: the table is spoilt, though the two left would fit.
        {"overlapping",
         kDesignTriAmp,
         FloatMatrix(2, 3, {300, 48, 3000, 96, 3050, 96}),
         {500, 48, 2000, 96}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CXoverPlot plot;
        // 700 is in none of the expected tables, so the sync has to replace this point and return
        // true in each case.
        plot.AddPoint(700.0f, 48.0f);
        EXPECT_TRUE(SyncCrossoverPlot(plot, c.mode, c.stored, 20.0f, 20000.0f));
        COleSafeArray table;
        ASSERT_TRUE(MakeCrossoverTable(c.mode, CrossoversOfPlot(plot), table));
        EXPECT_EQ(MatrixOf(table).values, c.table);
        // The table read back from the plot is valid even after a fallback, so loading it again
        // changes nothing.
        EXPECT_EQ(SyncCrossoverPlot(plot, c.mode, table, 20.0f, 20000.0f), false);
    }
}

TEST(DesignPlotPoints, ABiAmpEditOutsideTheTweetersRangeWarnsAndIsStored)
{
    CXoverPlot plot;
    plot.AddPoint(1500.0f, 96.0f);
    std::vector<UINT> warnings;
    const auto warn = [&](UINT id, const std::string&) { warnings.push_back(id); };
    COleSafeArray table;
    // The range starts at 2000 and FLT_MAX leaves it open above. 1500 lies below it, which costs
    // one warning but does not refuse the table.
    EXPECT_TRUE(CrossoverTableFromPoints(kDesignBiAmp, CrossoversOfPlot(plot), 2000.0f, FLT_MAX,
                                         table, warn));
    EXPECT_EQ(warnings, std::vector<UINT>{358});
    EXPECT_EQ(MatrixOf(table).values, (std::vector<double>{1500, 96}));
    // A second point does not fit a bi-amp design: nothing to store.
    plot.AddPoint(8000.0f, 96.0f);
    EXPECT_FALSE(CrossoverTableFromPoints(kDesignBiAmp, CrossoversOfPlot(plot), 2000.0f, FLT_MAX,
                                          table, warn));
    EXPECT_EQ(warnings.size(), 1u);
}

} // namespace
