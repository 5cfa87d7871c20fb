// The EQ plot: section responses against the Octave references, the curve, drags, hit tests,
// the tool text, the records and the "Eq Edit" conversions.
#include "plot_test_support.h"
#include "tesk/ChartData.h"
#include "tesk/EqEditDlg.h"
#include "tesk/EqPlot.h"
#include "tesk/LimitPlot.h"

#include <QComboBox>
#include <QLineEdit>

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>

namespace {

// Checks the EQ plot from a single section up to its edit dialog. CEqPoint gives the gain of one
// section, CEqPlot adds up its points and a plot gain, and Recalc samples that curve into a data
// cube. The EqChart tests turn data values into pixels for drags and hit tests, where sub kind 5
// is a section's centre and 3 and 4 are its lower and upper band edges. The last tests run the
// form alone and then behind the dialog. This constant is the smallest alpha, about 1.029: a band
// from f / alpha to f * alpha a twelfth of an octave wide.
const float narrowest = std::pow(2.0f, 1.0f / 24.0f);

TEST(EqPoint, ResponsesMatchTheOctaveReferences)
{
    std::ifstream in(std::string(SORVAN_TEST_DATA_DIR) + "/eq_section_references.txt");
    ASSERT_TRUE(in.good());
    std::string line;
    int rows = 0;
    while (std::getline(in, line)) {
        // Blank lines and lines starting with # hold no reference values.
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream fields(line);
        double centre = 0, gain = 0, alpha = 0, f = 0, dB = 0;
        // A row holds the centre, gain and alpha of a section, then a frequency and the expected
        // gain there.
        fields >> centre >> gain >> alpha >> f >> dB;
        SCOPED_TRACE(line);
        const CEqPoint p(static_cast<float>(centre), static_cast<float>(gain),
                         static_cast<float>(alpha));
        EXPECT_NEAR(p.GetGainAt(static_cast<float>(f)), dB, 2e-4);
        ++rows;
    }
    // Guards against a file that opens but holds few rows: the loop alone would pass without
    // comparing anything.
    EXPECT_GT(rows, 150);
}

TEST(EqPoint, GainAtTheCentreAndAboutHalfAtTheBandEdges)
{
    const struct
    {
        float centre, gain, alpha;
    } cases[] = {
        {1000, 6, 2}, {100, -12, 1.5f}, {40, 9, 1.2f}, {5000, -6, 1.1f}, {1000, 3, narrowest}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.centre << " " << c.gain << " " << c.alpha);
        const CEqPoint p(c.centre, c.gain, c.alpha);
        EXPECT_NEAR(p.GetGainAt(c.centre), c.gain, 1e-4);
        // The edges are the centre divided and multiplied by alpha: 1000 Hz with alpha 2 gives 500
        // and 2000 Hz, where a 6 dB section has about 3 dB.
        EXPECT_NEAR(p.GetGainAt(p.GetLowerFreq()), c.gain / 2, 0.02);
        EXPECT_NEAR(p.GetGainAt(p.GetUpperFreq()), c.gain / 2, 0.02);
        // Above 48 kHz a section adds nothing, whatever its settings.
        EXPECT_FLOAT_EQ(p.GetGainAt(48001.0f), 0.0f);
    }
    // Flat sections: no gain, no width.
    EXPECT_FLOAT_EQ(CEqPoint(1000, 0, 2).GetGainAt(1000), 0.0f);
    // An alpha this close to 1 counts as no width, just like 1 itself.
    EXPECT_FLOAT_EQ(CEqPoint(1000, 6, 1.0000009f).GetGainAt(1000), 0.0f);
    EXPECT_FLOAT_EQ(CEqPoint(1000, 6, 1.0f).GetGainAt(1000), 0.0f);
    // A section whose design is unstable contributes nothing.
    CEqBiquad s;
    // The design function reports failure, and the section then gives 0 dB even far from its
    // centre.
    EXPECT_FALSE(DesignEqSection(45000.0f, 6.0f, 2.0f, s));
    EXPECT_FLOAT_EQ(CEqPoint(45000, 6, 2).GetGainAt(1000), 0.0f);
    EXPECT_TRUE(DesignEqSection(1000.0f, 6.0f, 2.0f, s));
}

TEST(EqPoint, FrequencyNeverAbove48kHz)
{
    // A default point has alpha 2, two octaves, and is active.
    CEqPoint p;
    EXPECT_FLOAT_EQ(p.GetAlpha(), 2.0f);
    EXPECT_EQ(p.GetActive(), 1);
    p.SetFrequency(50000.0f);
    EXPECT_FLOAT_EQ(p.GetFrequency(), 48000.0f);
    p.SetFrequency(1000.0f);
    EXPECT_FLOAT_EQ(p.GetLowerFreq(), 500.0f);
    EXPECT_FLOAT_EQ(p.GetUpperFreq(), 2000.0f);
}

TEST(EqPlot, TheCurveIsTheSumOfTheSectionsPlusThePlotGain)
{
    CEqPlot plot;
    plot.SetPlotGain(-2.0f);
    // Without points the curve is the plot gain alone.
    EXPECT_FLOAT_EQ(plot.GetGain(1000.0f), -2.0f);
    plot.AddPoint(1000.0f, 6.0f, 2.0f);
    plot.AddPoint(3000.0f, -4.0f, 1.5f);
    const float f = 1800.0f;
    EXPECT_FLOAT_EQ(plot.GetGain(f),
                    CEqPoint(1000, 6, 2).GetGainAt(f) + CEqPoint(3000, -4, 1.5f).GetGainAt(f) - 2);
    // The gain of one section by index leaves the plot gain out.
    EXPECT_FLOAT_EQ(plot.GetGainAt(1, f), CEqPoint(3000, -4, 1.5f).GetGainAt(f));
    // Above 48 kHz both sections drop out and the plot gain remains.
    EXPECT_FLOAT_EQ(plot.GetGain(50000.0f), -2.0f);
    CEqPlot empty;
    // An index without a point gives 0 dB.
    EXPECT_FLOAT_EQ(empty.GetGainAt(0, 1000.0f), 0.0f);
    // With two points index 2 is one past the end, so nothing is deleted.
    EXPECT_EQ(plot.DeletePoint(2), FALSE);
    EXPECT_EQ(plot.DeletePoint(0), TRUE);
    EXPECT_EQ(plot.GetPointCount(), 1);
}

struct EqChart : testing::Test
{
    // A logarithmic frequency axis from 20 Hz to 20 kHz over 400 pixel columns, starting at pixel
    // 50.
    FramedChart chart{true, 20.0f, 20000.0f, -24.0f, 24.0f};
    CChartData data;
    // Handed to data in SetUp; nothing here deletes it.
    CEqPlot* plot = new CEqPlot;
    void SetUp() override { data.AddPlot(plot); }
    // A drag from begin to end as the chart runs it.
    void Drag(const CChartHP& hit, CPoint from, CPoint to)
    {
        // The same hit goes to the three calls, as the part taken at the start stays the dragged
        // one. A failed ASSERT leaves this helper only, and the calling test goes on.
        ASSERT_TRUE(plot->OnBeginDrag(hit, from, &chart, nullptr));
        EXPECT_TRUE(plot->IsDragging());
        EXPECT_TRUE(plot->OnDrag(hit, to, &chart, nullptr));
        EXPECT_TRUE(plot->OnEndDrag(hit, to, &chart, nullptr));
        EXPECT_FALSE(plot->IsDragging());
        EXPECT_EQ(plot->GetDragPoint(), -1);
    }
};

TEST_F(EqChart, RecalcWritesOneSamplePerPixel)
{
    plot->AddPoint(1000.0f, 6.0f, 2.0f);
    ASSERT_TRUE(plot->Recalc(&chart));
    const CDataCube* cube = plot->GetCube();
    EXPECT_EQ(cube->GetDimSize(CDataCube::DIM_ROWS), 400);
    EXPECT_EQ(cube->GetDimSize(CDataCube::DIM_COLUMNS), 2);
    // The first, a middle and the last row. Column 1 holds the frequency and column 0 the gain,
    // and row i belongs to pixel 50 + i.
    for (int i : {0, 150, 399}) {
        const float f = chart.LPtoXDP(50 + i);
        EXPECT_FLOAT_EQ(cube->GetAt(i, 1, 0), f);
        EXPECT_FLOAT_EQ(cube->GetAt(i, 0, 0), plot->GetGain(f));
    }
    EXPECT_FALSE(plot->Recalc(nullptr));
    // Left and right are equal, so there is no column to sample and Recalc fails, as it does
    // without a chart.
    FramedChart narrow(true, 20.0f, 20000.0f, -24.0f, 24.0f, CRect(10, 10, 10, 100));
    EXPECT_FALSE(plot->Recalc(&narrow));
}

// The curve runs over the chart's drawing rectangle, which is wider than the plot rectangle.
TEST(EqPlotOnAWideChart, OneSamplePerColumnOfTheDrawingRectangle)
{
    FramedChart chart{
        true, 20.0f, 20000.0f, -24.0f, 24.0f, CRect(50, 20, 450, 320), CRect(0, 0, 500, 340)};
    CEqPlot plot;
    plot.AddPoint(1000.0f, 6.0f, 2.0f);
    ASSERT_TRUE(plot.Recalc(&chart));
    // GetCube returns a const pointer, while SetRange further down changes the cube.
    auto* cube = const_cast<CDataCube*>(plot.GetCube());
    ASSERT_EQ(cube->GetDimSize(CDataCube::DIM_ROWS), 500);
    // Pixel 10 lies 40 columns left of the 20 Hz edge. 400 columns span a factor of 1000, so the
    // value is 20 * 1000^(-40/400) = 10.02 Hz, below the axis minimum.
    EXPECT_NEAR(cube->GetAt(10, 1, 0), 10.02f, 0.005f);
    for (int i : {0, 10, 250, 499}) {
        SCOPED_TRACE(i);
        const float f = chart.LPtoXDP(i);
        EXPECT_FLOAT_EQ(cube->GetAt(i, 1, 0), f);
        EXPECT_FLOAT_EQ(cube->GetAt(i, 0, 0), plot.GetGain(f));
    }
    // A range on the cube stays, spread over the row count.
    cube->SetRange(0, 100.0f, 200.0f);
    FramedChart narrow{true, 20.0f, 20000.0f, -24.0f, 24.0f};
    ASSERT_TRUE(plot.Recalc(&narrow));
    float first = 0;
    float last = 0;
    float step = 0;
    // The row count went from 500 to 400, while the limits 100 and 200 stayed; the step is
    // therefore 100 / 400 = 0.25.
    ASSERT_TRUE(cube->GetRange(0, first, last, step));
    EXPECT_FLOAT_EQ(last, 200.0f);
    EXPECT_FLOAT_EQ(step, 100.0f / 400.0f);
}

TEST_F(EqChart, AClickAddsAFlatTwoOctaveSection)
{
    // Returns the index of the new point. The click's height of 10 dB is ignored, as the section
    // starts flat.
    EXPECT_EQ(plot->AddPoint(chart.At(500.0f, 10.0f), &chart), 0);
    const CEqPoint* p = plot->GetPoint(0);
    // One column is a factor of 1000^(1/400), about 1.7 percent or 8.6 Hz at 500 Hz, so the
    // clicked pixel can miss 500 by that order.
    EXPECT_NEAR(p->GetFrequency(), 500.0f, 10.0f);
    EXPECT_FLOAT_EQ(p->GetGain(), 0.0f);
    EXPECT_FLOAT_EQ(p->GetAlpha(), 2.0f);
    EXPECT_FLOAT_EQ(plot->GetGain(500.0f), 0.0f);
}

TEST_F(EqChart, FullEditingMovesTheCentreWithTheMouse)
{
    plot->ModifyPlotStyle(PlotStyle::eqFullEdit, TRUE);
    plot->AddPoint(1000.0f, 6.0f, 2.0f);
    const CPoint to = chart.At(2000.0f, -3.0f);
    Drag(CChartHP{0, 0, 14, 5}, chart.At(1000.0f, 6.0f), to);
    const CEqPoint* p = plot->GetPoint(0);
    // The centre takes the value of the mouse pixel, so the expectation goes through the same
    // conversion instead of using 2000.
    EXPECT_FLOAT_EQ(p->GetFrequency(), chart.LPtoXDP(to.x));
    // The curve passes through the mouse.
    EXPECT_NEAR(plot->GetGain(p->GetFrequency()), chart.LPtoYDP(to.y), 1e-3);
    // Beyond 48 kHz the frequency stays at 48 kHz.
    FramedChart wide(true, 20.0f, 96000.0f, -24.0f, 24.0f);
    ASSERT_TRUE(plot->OnBeginDrag(CChartHP{0, 0, 14, 5}, wide.At(2000, 0), &wide, nullptr));
    plot->OnDrag(CChartHP{0, 0, 14, 5}, wide.At(80000.0f, 0.0f), &wide, nullptr);
    EXPECT_FLOAT_EQ(plot->GetPoint(0)->GetFrequency(), 48000.0f);
}

TEST_F(EqChart, WithoutFullEditingOnlyTheGainFollows)
{
    plot->AddPoint(1000.0f, 6.0f, 2.0f);
    const CChartHP hit{0, 0, 14, 5};
    ASSERT_TRUE(plot->OnBeginDrag(hit, chart.At(1100.0f, 6.0f), &chart, nullptr));
    // The drag starts on the handle's column.
    EXPECT_EQ(plot->GetLastDragPoint().x, chart.XDPtoLP(1000.0f));
    struct PointerHost : RecordingHost
    {
        // Records the requested pointer position instead of moving a real pointer.
        bool SetCursorPos(CPoint screen) override
        {
            m_moves.push_back(screen);
            return true;
        }
        std::vector<CPoint> m_moves;
    } host;
    chart.SetHost(&host);
    // Part 4 is the upper edge, at 1000 * 2 = 2000 Hz. A press at 1900 Hz moves the pointer onto
    // that column and keeps its height of 3 dB.
    ASSERT_TRUE(plot->OnBeginDrag(CChartHP{0, 0, 14, 4}, chart.At(1900.0f, 3.0f), &chart, nullptr));
    // The host is a local of this test and the chart outlives it, so the chart must let go of it.
    chart.SetHost(nullptr);
    ASSERT_EQ(host.m_moves.size(), 1u);
    EXPECT_EQ(host.m_moves[0], CPoint(chart.XDPtoLP(2000.0f), chart.YDPtoLP(3.0f)));
    ASSERT_TRUE(plot->OnBeginDrag(hit, chart.At(1100.0f, 6.0f), &chart, nullptr));
    const CPoint to = chart.At(3000.0f, -6.0f);
    plot->OnDrag(hit, to, &chart, nullptr);
    // The mouse went to 3000 Hz, yet the frequency is that of the handle's own column, which is
    // 1000 Hz rounded to a pixel.
    EXPECT_FLOAT_EQ(plot->GetPoint(0)->GetFrequency(), chart.LPtoXDP(chart.XDPtoLP(1000.0f)));
    EXPECT_NEAR(plot->GetGain(plot->GetPoint(0)->GetFrequency()), chart.LPtoYDP(to.y), 1e-3);
    // No point, or a part that is not a handle: no drag.
    EXPECT_FALSE(plot->OnBeginDrag(CChartHP{0, -1, 14, 0}, to, &chart, nullptr));
    EXPECT_FALSE(plot->OnBeginDrag(CChartHP{0, 0, 14, 7}, to, &chart, nullptr));
}

TEST_F(EqChart, BandEdgesSetTheWidthFromEitherSideDownToATwelfthOctave)
{
    plot->ModifyPlotStyle(PlotStyle::eqFullEdit, TRUE);
    plot->AddPoint(1000.0f, 6.0f, 2.0f);
    const CChartHP upper{0, 0, 14, 4};
    const CPoint to = chart.At(1500.0f, 3.0f);
    Drag(upper, chart.At(2000.0f, 3.0f), to);
    // Alpha is the edge's distance from the centre as a ratio, here about 1.5, taken from the
    // pixel the mouse reached.
    const float ratio = chart.LPtoXDP(to.x) / 1000.0f;
    EXPECT_NEAR(plot->GetPoint(0)->GetAlpha(), ratio, 1e-5);
    // Across the centre the mirrored position gives the same width.
    Drag(upper, to, chart.At(1000.0f / ratio, 3.0f));
    // The mirrored edge, about 667 Hz, is rounded to a different pixel. With 1.7 percent per
    // column the two widths agree only roughly.
    EXPECT_NEAR(plot->GetPoint(0)->GetAlpha(), ratio, 0.02);
    // Onto the centre: a twelfth of an octave.
    Drag(CChartHP{0, 0, 14, 3}, chart.At(500.0f, 3.0f), chart.At(1000.0f, 3.0f));
    // With the edge on the centre the ratio would be 1, a section without width, so alpha is held
    // at its lower limit.
    EXPECT_FLOAT_EQ(plot->GetPoint(0)->GetAlpha(), narrowest);
}

TEST_F(EqChart, DraggingTheCurveSetsThePlotGain)
{
    plot->ModifyPlotStyle(PlotStyle::eqFullEdit, TRUE);
    plot->AddPoint(1000.0f, 6.0f, 2.0f);
    // No point index: the curve itself was hit, not a handle.
    const CChartHP curve{0, -1, 14, 0};
    const CPoint to = chart.At(300.0f, 5.0f);
    Drag(curve, chart.At(300.0f, 1.0f), to);
    // The plot gain takes up the difference, so the whole curve shifts until it passes through the
    // mouse while the section keeps its 6 dB.
    EXPECT_NEAR(plot->GetGain(chart.LPtoXDP(to.x)), chart.LPtoYDP(to.y), 1e-4);
    EXPECT_FLOAT_EQ(plot->GetPoint(0)->GetGain(), 6.0f);
    EXPECT_NE(plot->GetPlotGain(), 0.0f);
}

TEST_F(EqChart, HitsOnHandlesAndOnTheSelectedPointsBandEdges)
{
    plot->AddPoint(1000.0f, 6.0f, 2.0f);
    plot->AddPoint(5000.0f, -6.0f, 1.5f);
    // The handle sits on the summed curve, so its height includes the first section's gain at 5000
    // Hz and is not exactly -6 dB.
    const CPoint centre = chart.At(5000.0f, plot->GetGain(5000.0f));
    CChartHP hit;
    // The result 5 equals 2 * 2 + 1 * 1 for a point two and one pixels off; an exact hit gives 0,
    // and -1 is a miss.
    EXPECT_EQ(plot->HitTest(hit, CPoint(centre.x + 2, centre.y + 1), &chart, HTD_PLOTS), 5);
    EXPECT_EQ(hit.m_nPoint, 1);
    EXPECT_EQ(hit.m_wSubKind, 5);
    // A test for areas does not look at the handles, even right on one.
    EXPECT_EQ(plot->HitTest(hit, centre, &chart, HTD_AREAS), -1);
    const CPoint edge = chart.At(500.0f, plot->GetGain(500.0f));
    // The point is neither selected nor in full editing, so its band edge cannot be hit yet.
    EXPECT_EQ(plot->HitTest(hit, edge, &chart, HTD_PLOTS), -1);
    // Selected with full editing: the edges on the curve, and the edge lines.
    plot->ModifyPlotStyle(PlotStyle::eqFullEdit, TRUE);
    plot->SetSelectState(TRUE);
    // Edges are offered for the selected point, which the chart holds here, next to the select
    // state of the plot.
    chart.m_sel = CChartHP{0, 0, 14, 5};
    CChartHP onEdge;
    EXPECT_EQ(plot->HitTest(onEdge, edge, &chart, HTD_PLOTS), 0);
    EXPECT_EQ(onEdge.m_nPoint, 0);
    EXPECT_EQ(onEdge.m_wSubKind, 3);
    CChartHP onLine;
    // Three pixels beside the upper edge's vertical line and far below the curve, so the line and
    // not the handle is hit.
    EXPECT_EQ(plot->HitTest(onLine, CPoint(chart.XDPtoLP(2000.0f) + 3, chart.YDPtoLP(-20.0f)),
                            &chart, HTD_PLOTS),
              4);
    EXPECT_EQ(onLine.m_wSubKind, 4);

    EXPECT_EQ(plot->SetMouseCursor(CChartHP{0, 0, 14, 3}), IDC_CHART_SIZEWE);
    EXPECT_EQ(plot->SetMouseCursor(CChartHP{0, 0, 14, 5}), IDC_CHART_SIZEALL);
    EXPECT_EQ(plot->SetMouseCursor(CChartHP{0, -1, 14, 0}), 0u);
    plot->ModifyPlotStyle(PlotStyle::eqFullEdit, FALSE);
    // Without full editing a drag changes just the gain, so the edge shows the vertical arrow.
    EXPECT_EQ(plot->SetMouseCursor(CChartHP{0, 0, 14, 3}), IDC_CHART_SIZENS);
}

TEST(EqPlotToolText, OneDecimalBelow100Hz)
{
    CEqPlot plot;
    plot.AddPoint(99.9f, 3.0f, 2.0f);
    plot.AddPoint(1000.0f, -6.0f, 2.0f);
    plot.AddPoint(100.0f, 1.5f, 2.0f);
    const struct
    {
        // A centre below 100 Hz shows both edges with one decimal, even the upper one: 99.9 / 2 =
        // 49.95 becomes 50.0, next to 199.8. From 100 Hz on the decimals go and the upper edge is
        // padded to five characters. An index outside the points gives an empty text.
        int point;
        const char* text;
    } cases[] = {{0, "50.0/199.8Hz,3.0dB"},
                 {1, "500/ 2000Hz,-6.0dB"},
                 {2, "50/  200Hz,1.5dB"},
                 {3, ""},
                 {-1, ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.point);
        // ToolText takes the point from the last hit, which is set directly here.
        plot.m_hit.m_nPoint = c.point;
        EXPECT_EQ(plot.ToolText().str(), c.text);
    }
}

TEST(EqPlotArchive, RecordsAreByteExact)
{
    CEqPoint p(1000.0f, -3.0f, 1.5f);
    p.SetType(2);
    p.SetActive(0);
    std::vector<BYTE> expected;
    // The stored order is gain, alpha, frequency, then active and type, unlike the constructor's,
    // which begins with the frequency.
    for (float v : {-3.0f, 1.5f, 1000.0f})
        PutFloat(expected, v);
    PutLong(expected, 0);
    PutLong(expected, 2);
    EXPECT_EQ(StoredBytes(p), expected);

    CEqPlot plot;
    plot.SetTitle("EQ");
    plot.SetPenStyle(RGB(0, 0, 255), PS_SOLID, 1, 2);
    plot.SetPlotGain(1.5f);
    plot.AddPoint(1000.0f, -3.0f, 1.5f);
    // The title is stored with its length in front.
    std::vector<BYTE> record = {2, 'E', 'Q'};
    PutLong(record, 0x83);
    PutLong(record, PS_SOLID);
    PutLong(record, RGB(0, 0, 255));
    PutLong(record, 1);
    PutLong(record, 2);
    PutFloat(record, 1.5f);
    // The point's five fields follow the plot gain; active 1 and type 0 are the values of a point
    // that was just added.
    for (float v : {-3.0f, 1.5f, 1000.0f})
        PutFloat(record, v);
    PutLong(record, 1);
    PutLong(record, 0);
    EXPECT_EQ(StoredBytes(plot), record);
    CEqPlot copy;
    // The copy starts with a point at 0 Hz, so the 1000 Hz read back below must come from the
    // record.
    copy.AddPoint(0, 0, 2);
    LoadBytes(copy, record);
    EXPECT_FLOAT_EQ(copy.GetPlotGain(), 1.5f);
    EXPECT_FLOAT_EQ(copy.GetPoint(0)->GetFrequency(), 1000.0f);
    EXPECT_EQ(StoredBytes(copy), record);
}

// ---- "Eq Edit" ----

CEqEditForm OpenForm(float frequency, float gain, float alpha)
{
    CEqEditForm form;
    form.m_fFrequency = frequency;
    form.m_fGain = gain;
    form.m_fAlpha = alpha;
    // Derives Q and the shown texts from the three fields, so these have to be set first.
    form.OnInitDialog();
    return form;
}

TEST(EqEditForm, BandwidthEntriesSetQAndAlpha)
{
    CEqEditForm form = OpenForm(1000.0f, 3.0f, 1.5f);
    form.m_nBandwidthSelection = 4; // "2    Octaves"
    form.OnBandwidthSelChange();
    // Alpha - 1 / alpha = 1 / Q: two octaves are alpha 2, so 1 / Q = 1.5 and Q is 2/3. The width
    // in Hz is frequency / Q, here 1500.
    EXPECT_NEAR(form.m_fQ, 2.0 / 3.0, 1e-6);
    EXPECT_NEAR(form.m_fAlpha, 2.0, 1e-6);
    EXPECT_EQ(form.m_strBandwidth.str(), "1500Hz");
    EXPECT_EQ(form.m_texts[IDC_EQ_BANDWIDTH].str(), "1500Hz");

    // 50 Hz at 1 kHz is Q 20, held at a twelfth of an octave.
    form.m_nBandwidthSelection = 5;
    form.OnBandwidthSelChange();
    EXPECT_FLOAT_EQ(form.m_fQ, CEqEditForm::maxQ);
    // The text shows the width after the limit, 1000 / 17.31 = 57.8 Hz, and not the 50 Hz chosen.
    EXPECT_EQ(form.m_strBandwidth.str(), "57.8Hz");

    form.m_nBandwidthSelection = 0; // "1/12 Octave"
    form.OnBandwidthSelChange();
    EXPECT_EQ(form.m_strBandwidth.str(), "57.8Hz");
    form.m_nBandwidthSelection = 9; // "1  kHz"
    form.OnBandwidthSelChange();
    EXPECT_NEAR(form.m_fQ, 1.0, 1e-6);
}

TEST(EqEditForm, TypedWidthsAndFrequencies)
{
    CEqEditForm form = OpenForm(1000.0f, 0.0f, 2.0f);
    const float q = form.m_fQ;
    // A width with a zero denominator is no width, so Q stays and leaving the field writes the old
    // width back.
    form.m_texts[IDC_EQ_BANDWIDTH] = "1/0 octave";
    form.OnBandwidthEditChange();
    form.OnBandwidthKillFocus();
    // Unchanged as far as the Q edit shows it (six digits).
    EXPECT_NEAR(form.m_fQ, q, 1e-6);
    EXPECT_EQ(form.m_texts[IDC_EQ_BANDWIDTH].str(), "1500Hz");

    // The K stands in place of the decimal point: 1K5 is 1500 Hz. Q stays at 2/3, so the width
    // grows to 1500 * 1.5 = 2250 Hz.
    form.m_texts[IDC_EQ_FREQUENCY] = "1K5";
    form.OnFrequencyChange();
    form.OnFrequencyKillFocus();
    EXPECT_FLOAT_EQ(form.m_fFrequency, 1500.0f);
    EXPECT_EQ(form.m_texts[IDC_EQ_BANDWIDTH].str(), "2250Hz");

    // At its lowest Q a section is very wide.
    EXPECT_NEAR(CEqEditForm::AlphaFromQ(0.01f), 100.01, 1e-3);
    EXPECT_NEAR(CEqEditForm::QFromAlpha(2.0f), 2.0 / 3.0, 1e-6);
}

TEST(EqEditForm, OkRefusesFieldsOutOfRange)
{
    const struct
    {
        int control;
        const char* text;
        const char* message;
    } cases[] = {
        {IDC_EQ_FREQUENCY, "12a", "Please enter a number between 1 and 48000."},
        {IDC_EQ_FREQUENCY, "50000", "Please enter a number between 1 and 48000."},
        {IDC_EQ_GAIN, "41", "Please enter a number between -300 and 40."},
        {IDC_EQ_GAIN, "x", "Please enter a number."},
        {IDC_EQ_Q, "20", "Please enter a number between 0.01 and 17.3099."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // A fresh form per case keeps a refused text from reaching the next one.
        CEqEditForm form = OpenForm(1000.0f, 3.0f, 2.0f);
        form.m_texts[c.control] = c.text;
        EXPECT_FALSE(form.OnOK());
        EXPECT_EQ(form.m_strRefusal.str(), c.message);
        EXPECT_EQ(form.m_nRefusedControl, c.control);
    }
    CEqEditForm form = OpenForm(1000.0f, 3.0f, 2.0f);
    // No change handler is called for the gain; OnOK reads the text itself.
    form.m_texts[IDC_EQ_GAIN] = "-4.5";
    form.m_texts[IDC_EQ_BANDWIDTH] = "1    Octave";
    form.OnBandwidthEditChange();
    EXPECT_TRUE(form.OnOK());
    EXPECT_FLOAT_EQ(form.m_fGain, -4.5f);
    // One octave reaches half an octave to either side of the centre, so alpha is the square root
    // of 2.
    EXPECT_NEAR(form.m_fAlpha, std::sqrt(2.0), 1e-6);
}

// Replaces the step in which EditPoint shows its dialog: a real CEqEditDlg is filled from m_typed
// and accepted in code, so no modal loop waits for a user.
class ScriptedEqPlot : public CEqPlot
{
public:
    std::vector<std::pair<int, const char*>> m_typed;
    bool m_bCancel = false;

protected:
    int RunEditDialog(CEqEditData& data) override
    {
        CEqEditDlg dlg;
        // Swallows the refusal message, which has nobody to answer it in a test.
        dlg.m_showMessage = [](const CString&) {};
        dlg.SetData(data);
        for (const auto& [control, text] : m_typed) {
            // The bandwidth is a combo box, the other fields are line edits, so text and handler
            // differ.
            if (control == IDC_EQ_BANDWIDTH) {
                dlg.Bandwidth()->setEditText(text);
                dlg.Form().OnBandwidthEditChange();
            } else {
                dlg.Edit(control)->setText(text);
                dlg.Form().OnQChange();
            }
        }
        if (m_bCancel)
            return IDCANCEL;
        // A field out of range makes the dialog refuse, its result is then not Accepted, and data
        // keeps its old values.
        dlg.accept();
        if (dlg.result() != QDialog::Accepted)
            return IDCANCEL;
        data = dlg.GetData();
        return IDOK;
    }
};

TEST(EqEditDialog, EditPointStoresTheDialogsValues)
{
    // The dialog is a widget and needs the application first.
    TestApp();
    ScriptedEqPlot plot;
    plot.AddPoint(1000.0f, 3.0f, 2.0f);
    plot.m_typed = {{IDC_EQ_FREQUENCY, "2K"}, {IDC_EQ_GAIN, "-6"}, {IDC_EQ_BANDWIDTH, "1 Octave"}};
    EXPECT_TRUE(plot.EditPoint(0, nullptr));
    EXPECT_FLOAT_EQ(plot.GetPoint(0)->GetFrequency(), 2000.0f);
    EXPECT_FLOAT_EQ(plot.GetPoint(0)->GetGain(), -6.0f);
    EXPECT_NEAR(plot.GetPoint(0)->GetAlpha(), std::sqrt(2.0), 1e-5);
    // 90 dB is above the limit of 40, so the dialog refuses and EditPoint reports no change.
    plot.m_typed = {{IDC_EQ_GAIN, "90"}};
    EXPECT_FALSE(plot.EditPoint(0, nullptr));
    plot.m_typed.clear();
    plot.m_bCancel = true;
    EXPECT_FALSE(plot.EditPoint(0, nullptr));
    // Neither the refused nor the cancelled edit reached the point, which keeps the gain of the
    // first one.
    EXPECT_FLOAT_EQ(plot.GetPoint(0)->GetGain(), -6.0f);
}

} // namespace
