/*
 * Checks that changes to the chart only mark what is out of date and that the next paint rebuilds
 * it once. The fixture paints first, so each test starts with the marks cleared and an empty list
 * of invalidated rectangles. Tests then call setters, read the dirty flags or the rectangles the
 * host recorded, and paint again to see what was made anew. The last test uses a host without a
 * window, where flags are still set but no rectangle is passed on.
 */
#include "chart_test_support.h"

#include <gtest/gtest.h>

namespace {

struct InvalidationFixture : testing::Test
{
    RecordingHost host;
    CChartData data; // outlives the chart, which detaches from it
    TestChart chart;
    FixedMetricsTarget paint;

    void SetUp() override
    {
        chart.SetHost(&host);
        chart.PreSubclassWindow();
        Paint();
        // The first paint and the setup may invalidate areas of their own, which must not count in
        // the tests.
        host.m_invalidated.clear();
    }
    void TearDown() override { chart.SetHost(nullptr); }
    void Paint()
    {
        // A new target starts its counters at zero, so m_nFontsCreated tells what this one paint
        // created.
        paint = FixedMetricsTarget();
        chart.OnDraw(&paint);
    }
};

TEST_F(InvalidationFixture, ABurstOfChangesCostsOneFontCreation)
{
    LOGFONT lf;
    CChartCtrl::GetDefaultLabelsFont(lf);
    // Each round marks the resources again without painting between. If a setter rebuilt at once,
    // the work would be done five times.
    for (int i = 0; i < 5; ++i) {
        chart.DeleteResources();
        chart.SetColor(1, RGB(i, 0, 0));
        chart.SetColor(8, RGB(0, i, 0));
        chart.Refresh();
    }
    EXPECT_TRUE(chart.IsFontsDirty());
    EXPECT_TRUE(chart.IsBrushesDirty());
    EXPECT_TRUE(chart.IsLabelsDirty());
    EXPECT_FALSE(host.m_invalidated.empty());
    Paint();
    EXPECT_EQ(paint.m_nFontsCreated, 6); // the six fonts, once
    for (BOOL dirty : {chart.IsFontsDirty(), chart.IsBrushesDirty(), chart.IsPensDirty(),
                       chart.IsLayoutDirty(), chart.IsMappingDirty()})
        EXPECT_FALSE(dirty);
    // The last round has i = 4, so the one rebuild must use the final colour and not an earlier
    // one.
    EXPECT_EQ(chart.GetPlotsBrush()->m_color, RGB(4, 0, 0));
    Paint();
    EXPECT_EQ(paint.m_nFontsCreated, 0); // nothing marked: nothing made again
}

TEST_F(InvalidationFixture, WhichSetterMarksWhat)
{
    // One setter and the flags expected after it. The lambdas capture nothing, which lets them
    // convert to plain function pointers.
    struct Row
    {
        const char* what;
        void (*change)(TestChart&);
        bool labels, layout, mapping, fonts, pens, brushes;
    };
    // All rows run on the same chart in this order, so settings such as the logarithmic mapping of
    // the first row stay in force for the later ones.
    const Row table[] = {
        // The ticks of the other mapping are built at the next paint.
        {"SetMapping", [](TestChart& c) { c.SetMapping(CHM_LOGX); }, true, true, true, false, false,
         false},
        {"SetData", [](TestChart& c) { c.SetData(nullptr); }, false, true, true, false, false,
         false},
        {"Refresh", [](TestChart& c) { c.Refresh(); }, true, true, false, false, false, false},
        {"RefreshLayout", [](TestChart& c) { c.RefreshLayout(); }, false, true, false, false, false,
         false},
        {"SetColor 0", [](TestChart& c) { c.SetColor(0, 1); }, false, false, false, false, false,
         true},
        {"SetColor 12", [](TestChart& c) { c.SetColor(12, 1); }, false, false, false, false, false,
         false},
        {"SetColor 11", [](TestChart& c) { c.SetColor(11, 1); }, false, false, false, false, false,
         false},
        {"DeleteResources", [](TestChart& c) { c.DeleteResources(); }, false, false, false, true,
         true, true},
        // Applied at once: nothing is left for the next paint.
        {"NotifyResourceChanged", [](TestChart& c) { c.NotifyResourceChanged(); }, false, false,
         false, false, false, false},
        {"OnSize", [](TestChart& c) { c.OnSize(); }, false, false, false, false, false, false},
        {"autoscale on",
         [](TestChart& c) {
             c.ModifyChartStyle(CHS_AUTOSCALE, FALSE);
             // Switching autoscale off is only preparation. The flag is cleared by hand so that
             // the check sees just the effect of switching it on.
             c.m_bLabelsDirty = FALSE;
             c.ModifyChartStyle(CHS_AUTOSCALE, TRUE);
         },
         // The labels are rebuilt at once.
         false, false, false, false, false, false},
    };
    for (const Row& row : table) {
        SCOPED_TRACE(row.what);
        // Clears the flags of the row before, so each row is judged alone.
        Paint();
        row.change(chart);
        EXPECT_EQ(chart.IsLabelsDirty() != FALSE, row.labels);
        EXPECT_EQ(chart.IsLayoutDirty() != FALSE, row.layout);
        EXPECT_EQ(chart.IsMappingDirty() != FALSE, row.mapping);
        EXPECT_EQ(chart.IsFontsDirty() != FALSE, row.fonts);
        EXPECT_EQ(chart.IsPensDirty() != FALSE, row.pens);
        EXPECT_EQ(chart.IsBrushesDirty() != FALSE, row.brushes);
    }
}

TEST_F(InvalidationFixture, HatchColourWaitsForTheNextBrushRebuild)
{
    const COLORREF before = chart.GetHatchBrush()->m_pattern.front();
    // Colour 12 sets no flag, as the table above shows, so the paint that follows keeps the old
    // pattern.
    chart.SetColor(12, RGB(1, 2, 3));
    Paint();
    EXPECT_EQ(chart.GetHatchBrush()->m_pattern.front(), before);
    // 3 mm are 3 * 96 / 25.4 = 11.3 pixels, which gives 11.
    EXPECT_EQ(chart.GetHatchBrush()->m_nPatternSize, 11); // 3 mm at 96 dpi
    // Colour 1 does mark the brushes. The rebuild then picks up both colours: the hatch colour on
    // the diagonal and the plot colour beside it.
    chart.SetColor(1, RGB(9, 9, 9));
    Paint();
    EXPECT_EQ(chart.GetHatchBrush()->m_pattern.front(), RGB(1, 2, 3)); // the diagonal
    EXPECT_EQ(chart.GetHatchBrush()->m_pattern[1], RGB(9, 9, 9));
}

TEST_F(InvalidationFixture, LegendAndPlotsAreErasedOnlyWhenTheirColourIsTheBackground)
{
    chart.ModifyChartStyle(CHS_LEGEND, TRUE);
    data.AddPlot(new CPlot("one"));
    chart.SetData(&data);
    Paint();
    host.m_invalidated.clear();
    chart.InvalidateLegend();
    chart.InvalidatePlots();
    // The rectangles are recorded in call order, so index 0 is the legend and index 1 the plot
    // area.
    ASSERT_EQ(host.m_invalidated.size(), 2u);
    EXPECT_FALSE(host.m_invalidated[0].erase);
    EXPECT_FALSE(host.m_invalidated[1].erase);
    chart.SetColor(2, chart.GetColor(0));
    chart.SetColor(1, chart.GetColor(0));
    // Emptied after the colour changes, so that any rectangle they cause does not shift the two
    // indexes.
    host.m_invalidated.clear();
    chart.InvalidateLegend();
    chart.InvalidatePlots();
    ASSERT_EQ(host.m_invalidated.size(), 2u);
    EXPECT_TRUE(host.m_invalidated[0].erase);
    EXPECT_TRUE(host.m_invalidated[1].erase);
}

TEST_F(InvalidationFixture, APlotIsInvalidatedAsAChainOfSmallRectangles)
{
    chart.ModifyChartStyle(CHS_AUTOSCALE, FALSE);
    std::vector<float> x(1000), y(1000);
    // Equal x and y give a diagonal line, the case where a single bounding rectangle would cover
    // the whole plot area.
    for (int i = 0; i < 1000; ++i)
        x[static_cast<std::size_t>(i)] = y[static_cast<std::size_t>(i)] = float(i);
    CPlot* line = new CPlot("line");
    line->Attach(MakeXYCube(x, y), 0, 0);
    data.AddPlot(line);
    CPlot* dot = new CPlot("dot");
    dot->Attach(MakeXYCube({500}, {500}), 0, 0);
    data.AddPlot(dot);
    chart.SetData(&data);
    chart.SetAxes(0, 999, 0, 999, 0, 0);
    Paint();

    host.m_invalidated.clear();
    chart.InvalidatePlot(0);
    ASSERT_GT(host.m_invalidated.size(), 10u);
    for (const auto& inv : host.m_invalidated) {
        const CRect& r = inv.rc;
        EXPECT_TRUE(inv.erase);
        // Each about 512 square pixels before growing by w + 3 = 5 on every side.
        EXPECT_LE((r.Width() - 10) * (r.Height() - 10), 2 * 512);
    }

    host.m_invalidated.clear();
    chart.InvalidatePlot(1);
    ASSERT_EQ(host.m_invalidated.size(), 1u);
    // A single point is 1 pixel wide and grows by 2 + 3 on each side, so 1 + 2 * 5 = 11.
    EXPECT_EQ(host.m_invalidated[0].rc.Width(), 1 + 2 * (2 + 3));

    host.m_invalidated.clear();
    // The two plots have the indexes 0 and 1, so -1 and 2 lie just outside the range and must be
    // ignored.
    chart.InvalidatePlot(-1);
    chart.InvalidatePlot(2);
    EXPECT_TRUE(host.m_invalidated.empty());

    // A view of no width invalidates nothing.
    chart.m_view.m_fXMax = chart.m_view.m_fXMin;
    chart.InvalidatePlot(0);
    EXPECT_TRUE(host.m_invalidated.empty());
}

TEST(ChartWithoutWindow, InvalidationDoesNothingButFlagsAccumulate)
{
    RecordingHost host;
    // The host reports no window from the start, so no call below may reach its list of
    // rectangles.
    host.m_bWindow = false;
    CChartCtrl chart;
    chart.SetHost(&host);
    chart.Refresh();
    chart.InvalidateLegend();
    chart.InvalidateInfoText();
    chart.SetMapping(CHM_LOGX);
    EXPECT_TRUE(host.m_invalidated.empty());
    EXPECT_TRUE(chart.IsLabelsDirty());
    EXPECT_TRUE(chart.IsMappingDirty());
    // Detached before the end of the scope, as in the fixture's TearDown.
    chart.SetHost(nullptr);
}

} // namespace
