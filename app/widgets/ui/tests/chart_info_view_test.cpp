// What a chart view draws beside its plots when the chart asks: the banner, the cursor lines
// and the hint of a view that has one.
#include "chart_window_fixture.h"

#include "../../tests/RecordingPaintTarget.h"

#include "widgets/ChartInfoText.h"
#include "tesk/ChartWidget.h"

namespace {

// The hint test joins the drawn lines with single spaces and compares the result exactly with this
// text. The two spaces after "copied." must therefore survive the wrapping.
constexpr char kHint[] = "Drag a measurement from the workspace onto the chart to see it "
                         "here, or paste one that was copied.  Each of its channels becomes a "
                         "plot of its own.";

class HintedView final : public CTavoChartView
{
public:
    using CTavoChartView::CTavoChartView;
    // A plain CTavoChartView draws no hint, so this override is all that separates the two kinds
    // of view that Open can create.
    QString HintText() const override { return kHint; }
};

// Switches the view's lengths to feet and drops the pane texts, which these tests don't look at.
struct FeetPanes : IChartStatusPanes
{
    void SetCursorPanes(const std::string&, const std::string&) override {}
    bool IsUnitsFeet() const override { return true; }
};

class ChartInfoViewTest : public ChartWindowFixture
{
protected:
    // Both settings are global and would leak into the next test. TearDown also runs after a
    // failed ASSERT has left the test body early, so the reset doesn't depend on the test reaching
    // its end.
    void TearDown() override
    {
        SetChartStatusPanes(nullptr);
        CTavoChartView::ms_bShowChartHints = 1;
    }

    // Builds a frame with one tab whose view is hinted or plain, optionally adds one plot, and
    // returns the view once it is laid out. The info rectangles that the tests read from the chart
    // depend on that layout.
    CTavoChartView* Open(bool hinted, bool withPlot)
    {
        CTavoFrame* frame =
            MakeFrame({"Measurements"}, true,
                      [this, hinted](QWidget* parent, CTavoChartData& d) -> CTavoChartView* {
                          if (hinted)
                              return new HintedView(d, m_subDoc, parent);
                          return new CTavoChartView(d, m_subDoc, parent);
                      });
        if (withPlot) {
            // The cube is kept in a member so that it lives on after Open returns, for as long as
            // the test paints the plot.
            m_cube = DecayCube(0.5);
            AddDecayPlot(*m_data[0], *m_cube, "Woofer", RGB(0, 80, 200), 0);
        }
        CTavoChartView* view = View(frame, 0);
        (void)view->GetChartWidget()->grab(); // lays the chart out
        return view;
    }

    // What the view draws when its chart asks, with the chart's information area.
    static RecordingPaintTarget Paint(CTavoChartView& view)
    {
        // Each call starts with an empty recording, so texts from an earlier paint can't satisfy a
        // later check.
        RecordingPaintTarget paint;
        CChartCtrl& chart = *view.GetChartCtrl();
        CHARTINFOTEXT record{chart.GetInfoBandRect(), chart.GetInfoRect(), chart.GetInfoLeftRect(),
                             &paint};
        // This has to be an EXPECT: a fatal assertion can't be used in a function that returns a
        // value.
        EXPECT_EQ(view.OnDrawInfoText(&record), 1) << "the chart draws no read-out of its own";
        return paint;
    }

    // Builds the lines from the positions and units read back from the chart, so the test compares
    // the view with CursorValueLines for the same input. The literal texts in the first test pin
    // the wording itself.
    static std::vector<std::string> ExpectedLines(CChartCtrl& chart, bool feet)
    {
        const CursorSpan span{{chart.GetCursorXPos(0), chart.GetCursorXPos(1)},
                              {chart.GetCursorYPos(0), chart.GetCursorYPos(1)}};
        return CursorValueLines(span, chart.GetXAxisUnits().GetString(),
                                chart.GetYAxisUnits(CChartCtrl::YAXIS_Y1).GetString(), feet);
    }

    TInstancePtr<CPelmCube> m_cube;
};

TEST_F(ChartInfoViewTest, TheBannerAndTheFourCursorLinesInTheReadoutColumn)
{
    CTavoChartView* view = Open(false, true);
    CChartCtrl& chart = *view->GetChartCtrl();
    EXPECT_TRUE(chart.TestStyleBits(CHS_OWNERDRAWINFO, TRUE)) << "the view draws the area";
    chart.ShowVertCursors();
    // The cursors are set with the higher frequency first, yet the first line reads "100 - 1000Hz"
    // and the difference is a positive 900 Hz.
    chart.SetCursorsAt(1000, 100);

    RecordingPaintTarget paint = Paint(*view);
    const CRect column = chart.GetInfoRect();
    ASSERT_FALSE(column.IsRectEmpty());
    const std::vector<std::string> lines = paint.TextsClippedTo(column);
    EXPECT_EQ(lines, ExpectedLines(chart, false));
    // Fatal, because the checks below index into the vector.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "100 - 1000Hz");
    EXPECT_EQ(lines[2], "dX=900Hz / 298m");
    EXPECT_TRUE(paint.Wrote("Halvane"));
    EXPECT_FALSE(paint.Wrote("96")) << "48 kHz data has no stamp";
    for (const RecordingPaintTarget::Text& t : paint.m_texts)
        if (t.text == "Halvane") {
            // A clip rectangle that equals its own intersection with the band lies wholly inside
            // it.
            CRect inside;
            inside.IntersectRect(t.clip, chart.GetInfoBandRect());
            EXPECT_EQ(inside, t.clip) << "the banner stays in the top band";
        }

    // The unit and the sample rate are changed on the open view. The next paint must pick them up:
    // the same span then reads 977 ft instead of 298 m, and the 96 kHz stamp appears.
    FeetPanes feet;
    SetChartStatusPanes(&feet);
    m_subDoc.sampleRate = 96000;
    paint = Paint(*view);
    EXPECT_EQ(paint.TextsClippedTo(column)[2], "dX=900Hz / 977ft");
    EXPECT_TRUE(paint.Wrote("96"));
    EXPECT_TRUE(paint.Wrote("kHz"));

    // Without cursors only the banner; a view without a hint draws none.
    chart.HideCursors();
    // Back at 48 kHz the stamp is gone too, so each remaining text can be required to be the
    // banner.
    m_subDoc.sampleRate = 48000;
    paint = Paint(*view);
    // Without this the loop below would pass on an empty recording.
    ASSERT_FALSE(paint.m_texts.empty());
    for (const RecordingPaintTarget::Text& t : paint.m_texts)
        EXPECT_EQ(t.text, "Halvane");
    EXPECT_TRUE(paint.Wrote("Halvane"));
}

TEST_F(ChartInfoViewTest, CursorsWithoutAPlotGiveNoLines)
{
    CTavoChartView* view = Open(false, false);
    CChartCtrl& chart = *view->GetChartCtrl();
    chart.ShowVertCursors();
    chart.SetCursorsAt(1000, 100);
    const RecordingPaintTarget paint = Paint(*view);
    EXPECT_TRUE(paint.TextsClippedTo(chart.GetInfoRect()).empty());
    // Searches the whole recording, in case the line was drawn outside the read-out column.
    EXPECT_FALSE(paint.Wrote("dX=900Hz / 298m"));
}

TEST_F(ChartInfoViewTest, TheHintWithTheOptionOnAndNothingZoomed)
{
    CTavoChartView* view = Open(true, true);
    CChartCtrl& chart = *view->GetChartCtrl();
    // No cursors: the hint has the read-out column too, four characters in.
    CRect area;
    area.UnionRect(chart.GetInfoLeftRect(), chart.GetInfoRect());
    area.left += 4 * chart.GetChartMetrics(18);

    RecordingPaintTarget paint = Paint(*view);
    const std::vector<std::string> lines = paint.TextsClippedTo(area);
    EXPECT_GT(lines.size(), 1u) << "wrapped at the area's width";
    std::string drawn;
    for (const std::string& line : lines) {
        EXPECT_LE(static_cast<int>(line.size()) * RecordingPaintTarget::kCharWidth, area.Width());
        drawn += (drawn.empty() ? "" : " ") + line;
    }
    EXPECT_EQ(drawn, kHint);

    CTavoChartView::ms_bShowChartHints = 0;
    EXPECT_TRUE(Paint(*view).TextsClippedTo(area).empty()) << "option off";

    // The option is on again, so only the zoom can explain the missing hint below.
    CTavoChartView::ms_bShowChartHints = 1;
    const CRect plot = chart.GetPlotRect();
    chart.ZoomIn(CPoint((plot.left + plot.right) / 2, (plot.top + plot.bottom) / 2));
    // Confirms that the zoom took effect. Otherwise the last check would be testing the unzoomed
    // view.
    ASSERT_TRUE(chart.CanZoomOut());
    EXPECT_TRUE(Paint(*view).TextsClippedTo(area).empty()) << "zoomed in";
}

} // namespace
