// The speaker design's plots as tables: loading stored limits and crossovers back with their
// validation and defaults, the tables and worker arrays made from the points, the crossover
// warning, the crossover step bar's read-outs and the colour reassignment.
#include "design/DesignPlots.h"

#include "BoxCfgTestSupport.h"

#include "device/CrossoverSlopes.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <vector>

namespace {

using boxcfg_test::FloatMatrix;
using boxcfg_test::FloatVector;
using boxcfg_test::MatrixOf;

// One stored table and what must come out of it for the mode. Each column of a stored table is one
// crossover: FloatMatrix(2, 2, {300, 48, 3000, 96}) means 300 Hz with slope 48 and 3000 Hz with
// slope 96.
struct CrossoverCase
{
    const char* name;
    int mode;
    com::ComVariant stored;
    std::vector<float> expected; // frequency, slope, ...
};

// Lays the points out as frequency, slope, frequency, slope, so a whole list is compared with one
// vector.
std::vector<float> Flat(const std::vector<DesignCrossover>& points)
{
    std::vector<float> out;
    for (const auto& p : points) {
        out.push_back(p.frequency);
        out.push_back(p.slope);
    }
    return out;
}

TEST(DesignPlotTables, StoredCrossoversLoadWhenValidElseTheModesDefaults)
{
    // Slopes 48 and 300 load while 24 and 301 do not, so both ends of the slope range belong to
    // it. A table is taken whole or not at all: with 15 Hz in the first column, the good 3000 Hz
    // point is dropped too. The number of columns must match the mode, one for bi-amp and two for
    // tri-amp, and a plain vector of two values counts as one column.
    const std::vector<CrossoverCase> cases = {
        {"a slope under 48", kDesignBiAmp, FloatMatrix(2, 1, {1000, 24}), {2000, 96}},
        {"valid bi-amp", kDesignBiAmp, FloatMatrix(2, 1, {1500, 300}), {1500, 300}},
        {"one-dimensional", kDesignBiAmp, FloatVector({3000, 48}), {3000, 48}},
        {"a slope over 300", kDesignBiAmp, FloatMatrix(2, 1, {1500, 301}), {2000, 96}},
        {"15 Hz spoils the table",
         kDesignTriAmp,
         FloatMatrix(2, 2, {15, 48, 3000, 96}),
         {500, 48, 2000, 96}},
        {"valid tri-amp",
         kDesignTriAmp,
         FloatMatrix(2, 2, {300, 48, 3000, 96}),
         {300, 48, 3000, 96}},
        {"too few for tri-amp", kDesignTriAmp, FloatMatrix(2, 1, {300, 48}), {500, 48, 2000, 96}},
        {"too many for bi-amp", kDesignBiAmp, FloatMatrix(2, 2, {300, 48, 3000, 96}), {2000, 96}},
        {"three rows", kDesignBiAmp, FloatMatrix(3, 1, {1500, 96, 0}), {2000, 96}},
        {"nothing stored", kDesignTriAmp, com::ComVariant(), {500, 48, 2000, 96}},
        {"above 20 kHz", kDesignBiAmp, FloatMatrix(2, 1, {20001, 96}), {2000, 96}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Flat(LoadDesignCrossovers(c.mode, c.stored, 20.0f, 20000.0f)), c.expected);
    }
    // The range is the application's setting.
    EXPECT_TRUE(ReadDesignCrossovers(FloatMatrix(2, 1, {15, 96}), 20.0f, 20000.0f).empty());
    // The same 15 Hz point passes once the lower bound is 10. ReadDesignCrossovers returns an
    // empty list for a bad table; putting in the defaults is left to LoadDesignCrossovers, which
    // knows the mode.
    EXPECT_EQ(Flat(ReadDesignCrossovers(FloatMatrix(2, 1, {15, 96}), 10.0f, 20000.0f)),
              (std::vector<float>{15, 96}));
}

TEST(DesignPlotTables, StoredLimitsLoadWhenValidElseOneBandFrom20HzTo20kHz)
{
    struct Case
    {
        const char* name;
        com::ComVariant stored;
    };
    // Each column is a band: centre, width, upper limit, lower limit and a fifth value. One bad
    // column rejects the whole table, as in the first two cases, where the 300 Hz band is fine. In
    // the case beyond the floats, 3e38 itself fits a float, but the upper edge 3e38 * 2 exceeds
    // the maximum of about 3.4e38.
    const std::vector<Case> spoilt = {
        {"a lower limit of -25 dB", FloatMatrix(5, 2, {300, 2, 10, -3, 0, 3000, 2, 10, -25, 0})},
        {"a zero width", FloatMatrix(5, 2, {300, 2, 10, -3, 0, 3000, 0, 10, -3, 0})},
        {"a negative ratio", FloatMatrix(5, 1, {300, -2, 10, -3, 0})},
        {"an upper limit over 100", FloatMatrix(5, 1, {300, 2, 101, -3, 0})},
        {"a lower limit above 0", FloatMatrix(5, 1, {300, 2, 10, 1, 0})},
        {"an edge beyond the floats", FloatMatrix(5, 1, {3e38f, 2, 10, -3, 0})},
        {"four rows", FloatMatrix(4, 1, {300, 2, 10, -3})},
        {"nothing stored", com::ComVariant()},
    };
    for (const auto& c : spoilt) {
        SCOPED_TRACE(c.name);
        const DesignLimits limits = LoadDesignLimits(c.stored);
        ASSERT_EQ(limits.bands.size(), 1u);
        // The edges are computed from a centre and a width ratio, so they come out rounded. The
        // upper one gets a wider tolerance because neighbouring floats near 20000 are about 0.002
        // apart.
        EXPECT_NEAR(limits.bands[0].LowerEdge(), 20.0f, 1e-3);
        EXPECT_NEAR(limits.bands[0].UpperEdge(), 20000.0f, 1e-1);
        EXPECT_EQ(limits.yMax, 20.0f);
        EXPECT_EQ(limits.yMin, -6.0f);
    }

    // One point from five values; the first band's limits become the levels.
    const DesignLimits one = LoadDesignLimits(FloatVector({300, 2, 10, -3, 0}));
    ASSERT_EQ(one.bands.size(), 1u);
    EXPECT_EQ(one.bands[0].x, 300.0f);
    EXPECT_EQ(one.bands[0].w, 2.0f);
    EXPECT_EQ(one.yMax, 10.0f);
    EXPECT_EQ(one.yMin, -3.0f);
    EXPECT_EQ(one.bands[0].upperOffset, 0.0f);

    const DesignLimits two =
        LoadDesignLimits(FloatMatrix(5, 2, {300, 2, 10, -3, 0, 3000, 2, 6, -12, 0}));
    // The first band sets the levels to 10 and -3, and later bands are kept as offsets from them:
    // 6 - 10 = -4 for the upper limit and -12 - (-3) = -9 for the lower.
    ASSERT_EQ(two.bands.size(), 2u);
    EXPECT_EQ(two.bands[1].upperOffset, -4.0f);
    EXPECT_EQ(two.bands[1].lowerOffset, -9.0f);
}

TEST(DesignPlotTables, PointsMakeTablesThatLoadBackUnchanged)
{
    DesignLimits limits;
    limits.yMax = 12;
    limits.yMin = -3;
    // The first band has offsets of 0 on purpose. Loading takes the first band's limits as the
    // levels, so other offsets there would come back merged into yMax and yMin.
    limits.bands = {{100, 2, 0, 0, 0}, {1000, 3, -2, -5, 0}};
    COleSafeArray table;
    ASSERT_TRUE(MakeLimitTable(limits, table));
    const auto m = MatrixOf(table);
    EXPECT_EQ(m.vt, VT_ARRAY | VT_R4);
    // The table holds absolute limits, level plus offset: for the second band 12 - 2 = 10 and -3 -
    // 5 = -8.
    EXPECT_EQ(m.values, (std::vector<double>{100, 2, 12, -3, 0, 1000, 3, 10, -8, 0}));
    const DesignLimits back = LoadDesignLimits(table);
    ASSERT_EQ(back.bands.size(), 2u);
    EXPECT_EQ(back.yMax, 12.0f);
    EXPECT_EQ(back.bands[1].lowerOffset, -5.0f);
    // The comparison goes by value, not by element type: the table holds 4-byte floats and the
    // other one doubles. A missing column or an empty variant makes the tables differ.
    EXPECT_TRUE(
        SameDesignTable(table, FloatMatrix(5, 2, {100, 2, 12, -3, 0, 1000, 3, 10, -8, 0}, VT_R8)));
    EXPECT_FALSE(SameDesignTable(table, FloatMatrix(5, 1, {100, 2, 12, -3, 0})));
    EXPECT_FALSE(SameDesignTable(table, com::ComVariant()));
    // Without a band there is nothing to store, so no table is made.
    EXPECT_FALSE(MakeLimitTable(DesignLimits{}, table));

    // A crossover table only for as many points as the mode has crossovers.
    const std::vector<DesignCrossover> one = {{1500, 96}}, two = {{500, 48}, {2000, 96}};
    EXPECT_TRUE(MakeCrossoverTable(kDesignBiAmp, one, table));
    EXPECT_EQ(MatrixOf(table).values, (std::vector<double>{1500, 96}));
    EXPECT_FALSE(MakeCrossoverTable(kDesignBiAmp, two, table));
    EXPECT_TRUE(MakeCrossoverTable(kDesignTriAmp, two, table));
    EXPECT_FALSE(MakeCrossoverTable(kDesignTriAmp, one, table));
    // An empty list does match the number of crossovers in a single-amp design, yet the result is
    // still false: a table needs at least one point.
    EXPECT_FALSE(MakeCrossoverTable(kDesignSingleAmp, {}, table));
}

TEST(DesignPlotTables, TheWorkerGetsBandEdgesAndAbsoluteLimits)
{
    DesignLimits limits;
    limits.yMax = 10;
    limits.yMin = -4;
    // The two bands use different widths. The first is a ratio, 100 / 2 = 50 up to 100 * 2 = 200;
    // the second is additive, 50 - 10 = 40 up to 50 + 10 = 60.
    limits.bands = {{100, 2, 1, -1, 0}, {50, 10, 0, 0, kLimitAdditiveWidth}};
    CMklArray edges, lower, upper;
    GetLimitArrays(limits, edges, lower, upper);
    // Two bands give three edges: the lower edge of each band in list order, then the upper edge
    // of the last. The 200 of the first band does not appear, and the edges are not sorted.
    ASSERT_EQ(edges.Size(1), 3);
    EXPECT_EQ(edges.GetAt(1).re, 50.0);
    EXPECT_EQ(edges.GetAt(2).re, 40.0);
    EXPECT_EQ(edges.GetAt(3).re, 60.0);
    // Levels and offsets are added up for the worker: -4 - 1 = -5 and 10 + 1 = 11. The second band
    // has no offset and keeps 10. Indexes start at 1.
    EXPECT_EQ(lower.GetAt(1).re, -5.0);
    EXPECT_EQ(upper.GetAt(1).re, 11.0);
    EXPECT_EQ(upper.GetAt(2).re, 10.0);

    CMklArray f, s;
    GetCrossoverArrays({{500, 48}, {2000, 96}}, f, s);
    // One column with a row for each crossover; the values sit in the real part.
    ASSERT_EQ(f.Size(1), 2);
    EXPECT_EQ(f.Size(2), 1);
    EXPECT_EQ(f.GetAt(2).re, 2000.0);
    EXPECT_EQ(s.GetAt(1).re, 48.0);
}

TEST(DesignPlotTables, OnlyABiAmpCrossoverOutsideTheMeasuredRangeWarns)
{
    const std::vector<DesignCrossover> at1500 = {{1500, 96}};
    // 1500 lies below the lower bound of 2000. FLT_MAX leaves the range open at the top, so only
    // the lower bound is tried here.
    EXPECT_TRUE(IsCrossoverOutsideRange(kDesignBiAmp, at1500, 2000.0f, FLT_MAX));
    EXPECT_FALSE(IsCrossoverOutsideRange(kDesignBiAmp, {{2500, 96}}, 2000.0f, FLT_MAX));
    // The tri-amp points include the same 1500 and a still lower 500, but this mode does not warn.
    EXPECT_FALSE(IsCrossoverOutsideRange(kDesignTriAmp, {{500, 48}, {1500, 96}}, 2000.0f, FLT_MAX));
    EXPECT_NE(std::string(kCrossoverOutsideRangeText).find("useable range"), std::string::npos);
}

TEST(DesignPlotTables, TheCrossoverStepBarReadsThePointsInPlotOrder)
{
    const std::vector<DesignCrossover> tri = {{500, 48}, {2000, 96}};
    // Drivers: woofer and tweeter 20 ms, the mid-range 2 ms.
    const CDesignCrossoverDelays delays(kDesignTriAmp, tri, 48000, kLinearPhase, {20, 20, 2});
    const float d0 = LinearPhaseDelayMs(kLinearPhase, 500, 48000, 48);
    const float d1 = LinearPhaseDelayMs(kLinearPhase, 2000, 48000, 96);
    ASSERT_GT(d0, 2.0f); // so that the mid-range's budget for the upper crossover is negative
    EXPECT_FLOAT_EQ(delays.GetCrossoverPointDelay(1), d1);
    EXPECT_FLOAT_EQ(delays.GetCrossoverPointDelay(0), d0);
    // An index past the last point answers with the delay of the first crossover instead of
    // failing.
    EXPECT_FLOAT_EQ(delays.GetCrossoverPointDelay(7), d0);
    // The mid-range takes part in both crossovers, so what one of them uses is taken off its 2 ms
    // for the other. The lower crossover gets the smaller of the woofer's 20 and 2 - d1. The upper
    // one gets 2 - d0, which is negative and so below the tweeter's 20.
    EXPECT_FLOAT_EQ(delays.GetMaxCrossoverDelay(0), std::min(20.0f, 2.0f - d1));
    EXPECT_FLOAT_EQ(delays.GetMaxCrossoverDelay(1), 2.0f - d0);

    // A read-out may carry no text at all, meaning that the control keeps what it shows. "(kept)"
    // makes that case distinct from an empty text, which blanks the control.
    auto text = [&](UINT id, int mode, const std::vector<DesignCrossover>& points,
                    const CDesignCrossoverDelays& d) {
        return GetCrossoverReadout(id, mode, points, d).text.value_or("(kept)");
    };
    auto fixed = [](double v) {
        char s[32];
        std::snprintf(s, sizeof s, "%.1f", v);
        return std::string(s);
    };
    // Controls ending in 2 show the upper crossover, the second point, and those ending in 1 the
    // lower, the first point.
    EXPECT_EQ(text(IDC_XOVER_FREQ_2, kDesignTriAmp, tri, delays), "2000");
    EXPECT_EQ(text(IDC_XOVER_SLOPE_2, kDesignTriAmp, tri, delays), "96");
    EXPECT_EQ(text(IDC_XOVER_FREQ_1, kDesignTriAmp, tri, delays), "500");
    EXPECT_EQ(text(IDC_XOVER_SLOPE_1, kDesignTriAmp, tri, delays), "48");
    EXPECT_EQ(text(IDC_XOVER_DELAY_2, kDesignTriAmp, tri, delays), fixed(d1));
    EXPECT_EQ(text(IDC_XOVER_DELAY_1, kDesignTriAmp, tri, delays), fixed(d0));
    // The maximum computed for this crossover is negative, as checked above, but the read-out
    // shows 0.0 rather than a negative time.
    EXPECT_EQ(text(IDC_XOVER_MAXDELAY_2, kDesignTriAmp, tri, delays), "0.0");
    EXPECT_EQ(text(IDC_XOVER_MAXDELAY_1, kDesignTriAmp, tri, delays),
              fixed(std::min(20.0f, 2.0f - d1)));
    EXPECT_TRUE(GetCrossoverReadout(IDC_XOVER_MAXDELAY_1, kDesignTriAmp, tri, delays).enabled);

    const std::vector<DesignCrossover> bi = {{1500, 96}};
    const CDesignCrossoverDelays biDelays(kDesignBiAmp, bi, 48000, kLinkwitzRiley, {8, 6});
    // With a single crossover both frequency controls show its 1500. Its delays appear in the
    // controls ending in 2, where the maximum is the smaller of the driver delays 8 and 6; the
    // delay ending in 1 is blank and its maximum disabled.
    EXPECT_EQ(text(IDC_XOVER_FREQ_2, kDesignBiAmp, bi, biDelays), "1500");
    EXPECT_EQ(text(IDC_XOVER_FREQ_1, kDesignBiAmp, bi, biDelays), "1500");
    EXPECT_EQ(text(IDC_XOVER_DELAY_2, kDesignBiAmp, bi, biDelays), "0.0");
    EXPECT_EQ(text(IDC_XOVER_MAXDELAY_2, kDesignBiAmp, bi, biDelays), "6.0");
    EXPECT_EQ(text(IDC_XOVER_DELAY_1, kDesignBiAmp, bi, biDelays), "");
    EXPECT_FALSE(GetCrossoverReadout(IDC_XOVER_MAXDELAY_1, kDesignBiAmp, bi, biDelays).enabled);

    const CDesignCrossoverDelays none(kDesignSingleAmp, {}, 48000, kLinearPhase, {8});
    // Without crossovers the delay is blanked, while the maximum delay keeps its old text.
    EXPECT_EQ(text(IDC_XOVER_DELAY_2, kDesignSingleAmp, {}, none), "");
    EXPECT_EQ(text(IDC_XOVER_MAXDELAY_2, kDesignSingleAmp, {}, none), "(kept)");
    EXPECT_FALSE(GetCrossoverReadout(IDC_XOVER_MAXDELAY_1, kDesignSingleAmp, {}, none).enabled);
}

TEST(DesignPlotColors, CorrectionsTakeTheirMeasurementsColours)
{
    // Two bi-amp measurements (woofer, tweeter, sum) and a correction of the first; a second
    // correction's measurement is not among the worker's speakers.
    const int left = 0, right = 0, correction = 0, stray = 0;
    GUID leftId{}, rightId{}, strayId{};
    leftId.Data1 = 1;
    rightId.Data1 = 2;
    strayId.Data1 = 9;
    ColorScene scene;
    scene.charts.resize(8);
    // Each entry is a plot, given by its measurement and the channel within it. A null measurement
    // marks a curve of the design itself, such as limits, crossovers or the desired response.
    scene.charts[0] = {{&left, 0}, {&left, 1}, {&right, 0}, {&right, 1}};
    scene.charts[3] = {{nullptr, 0}, {nullptr, 0}, {nullptr, 1}, {&left, 2}};
    scene.charts[4] = {{nullptr, 0}, {&left, 2}, {nullptr, 0}};
    scene.charts[7] = {{&correction, 0}, {&correction, 1}, {&correction, 2}, {&stray, 0}};
    scene.speakers = {
        {&left, 3, leftId, false}, {&right, 3, rightId, false}, {&correction, 3, {}, true}};
    // Plots 1 and 2 of chart 3 are the crossover filters, and plot 2 of chart 4 is the desired
    // response.
    scene.crossoverPlots[0] = 1;
    scene.crossoverPlots[1] = 2;
    scene.desiredPlots = {{4, 2}};
    // The first correction points to a listed speaker's id, the second to one that no speaker has.
    scene.corrections[&correction] = {leftId, 3};
    scene.corrections[&stray] = {strayId, 1};

    // Colour n is n + 100.
    const auto colours =
        ReassignColors(scene, [](int& cursor) { return static_cast<COLORREF>(100 + cursor++); });
    auto at = [&](int chart, int plot) { return colours.at({chart, plot}); };
    EXPECT_EQ(at(4, 0), 100u); // the limits
    EXPECT_EQ(at(3, 0), 100u); // the crossovers
    // Left takes 101 to 103 and right 104 to 106. The right sum uses up 106 although no chart
    // shows it, and the correction takes no colours of its own, so the next free one is 107.
    EXPECT_EQ(at(0, 0), 101u);
    EXPECT_EQ(at(0, 1), 102u);
    EXPECT_EQ(at(3, 3), 103u); // the left sum in every chart
    EXPECT_EQ(at(4, 1), 103u);
    EXPECT_EQ(at(0, 2), 104u);
    EXPECT_EQ(at(3, 1), 107u); // crossover filters after the measurements
    EXPECT_EQ(at(3, 2), 108u);
    EXPECT_EQ(at(4, 2), 107u); // the desired response from the same point
    // Each channel of the correction repeats the colour of the same channel of left: 101, 102 and
    // 103.
    EXPECT_EQ(at(7, 0), at(0, 0));
    EXPECT_EQ(at(7, 1), at(0, 1));
    EXPECT_EQ(at(7, 2), at(4, 1));
    EXPECT_EQ(at(7, 3), 107u); // an unknown measurement: new colours from the same point
}

} // namespace
