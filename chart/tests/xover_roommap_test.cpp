// The crossover plot (overlap rules, slopes, drags, dialog) and the room map.
#include "plot_test_support.h"
#include "tesk/ChartData.h"
#include "tesk/LimitPlot.h"
#include "tesk/RoomMapPlot.h"
#include "tesk/XoverDlg.h"
#include "tesk/XoverPlot.h"

#include <QLineEdit>

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Keeps every polyline drawn.
class PolylineTarget : public FixedMetricsTarget
{
public:
    // Copies the points, because the array belongs to the caller and may be gone when the test
    // looks at it.
    void Polyline(const CPoint* points, int count) override
    {
        m_lines.emplace_back(points, points + count);
    }
    std::vector<std::vector<CPoint>> m_lines;
};

// The closed outline expected for a handle or map point: five points, the first repeated at the
// end. A half of 3 gives sides of 6 pixels around the centre.
std::vector<CPoint> Square(CPoint c, int half)
{
    return {{c.x - half, c.y - half},
            {c.x + half, c.y - half},
            {c.x + half, c.y + half},
            {c.x - half, c.y + half},
            {c.x - half, c.y - half}};
}

TEST(XoverPoint, SlopesAndSpans)
{
    // Alpha is 2 to the power 6/slope, the factor from the centre frequency to either corner.
    // Slope 6 gives 2, so 1000 Hz spans 500 to 2000 Hz; slope 12 gives the square root of 2. A
    // steeper slope means a narrower span.
    const struct
    {
        float slope;
        double alpha;
    } cases[] = {
        {6, 2.0}, {48, std::pow(2.0, 1.0 / 8.0)}, {300, std::pow(2.0, 0.02)}, {12, std::sqrt(2.0)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.slope);
        CXoverPoint p(1000.0f, c.slope);
        EXPECT_NEAR(p.GetAlpha(), c.alpha, 1e-6);
        EXPECT_NEAR(p.GetLowerCorner(), 1000.0 / c.alpha, 1e-3);
        EXPECT_NEAR(p.GetUpperCorner(), 1000.0 * c.alpha, 1e-3);
    }
    CXoverPoint p;
    EXPECT_FLOAT_EQ(p.GetSlope(), 48.0f);
    EXPECT_EQ(p.GetActive(), 1);
    // False does not mean that nothing changed: the slope is set to the nearest limit, here 3. The
    // limits 3 and 300 themselves are accepted.
    EXPECT_FALSE(p.SetSlope(2.0f));
    EXPECT_FLOAT_EQ(p.GetSlope(), 3.0f);
    EXPECT_TRUE(p.SetSlope(300.0f));
    EXPECT_FALSE(p.SetSlope(301.0f));
    EXPECT_FLOAT_EQ(p.GetSlope(), 300.0f);
    // Alpha 1 has no finite slope, as log2(1) is 0, and falls back to the lower limit 3. Alpha
    // 1.0001 below would need a slope of some 41600 and is cut to the upper limit 300.
    EXPECT_FALSE(p.SetAlpha(1.0f));
    EXPECT_FLOAT_EQ(p.GetSlope(), 3.0f);
    EXPECT_TRUE(p.SetAlpha(2.0f));
    EXPECT_FLOAT_EQ(p.GetSlope(), 6.0f);
    EXPECT_FALSE(p.SetAlpha(1.0001f));
    EXPECT_FLOAT_EQ(p.GetSlope(), 300.0f);
}

TEST(XoverPlot, OverlappingCrossoversAreRefused)
{
    CXoverPlot plot;
    // Slope 12 spans about 778 to 1556 Hz here. The next two, 707 to 1414 and 849 to 1697, overlap
    // it and give -1. 2000 Hz at slope 48 starts near 1834 and fits. 300 Hz is sorted in front and
    // gets index 0, which moves 1100 Hz to index 1.
    EXPECT_EQ(plot.AddPoint(1100.0f, 12.0f), 0);
    EXPECT_EQ(plot.AddPoint(1000.0f, 12.0f), -1);
    EXPECT_EQ(plot.AddPoint(1200.0f, 12.0f), -1);
    EXPECT_EQ(plot.AddPoint(2000.0f, 48.0f), 1);
    EXPECT_EQ(plot.AddPoint(300.0f, 24.0f), 0);
    ASSERT_EQ(plot.GetPointCount(), 3);
    EXPECT_FLOAT_EQ(plot.GetPoint(1)->GetFrequency(), 1100.0f);
    // Spans that exactly touch are accepted.
    CXoverPlot touching;
    EXPECT_EQ(touching.AddPoint(1000.0f, 6.0f), 0); // up to 2000
    EXPECT_EQ(touching.AddPoint(4000.0f, 6.0f), 1); // from 2000
    EXPECT_FALSE(touching.Clash(1));
    EXPECT_EQ(touching.AddPoint(250.0f, 6.0f), 0); // up to 500
    EXPECT_EQ(touching.GetPointCount(), 3);
}

TEST(XoverPlot, AutoInitTakesTheArraysAsTheyAre)
{
    CXoverPlot plot;
    // Out of order on purpose: unlike AddPoint, AutoInit keeps the order given, so index 0 stays
    // 3000 Hz.
    const std::vector<DWORD> frequencies = {3000, 300};
    const std::vector<DWORD> slopes = {24, 12};
    const std::vector<DWORD> one = {24};
    ASSERT_TRUE(plot.AutoInit(2, &frequencies, &slopes));
    ASSERT_EQ(plot.GetPointCount(), 2);
    EXPECT_FLOAT_EQ(plot.GetPoint(0)->GetFrequency(), 3000.0f);
    EXPECT_FLOAT_EQ(plot.GetPoint(1)->GetSlope(), 12.0f);
    // Each array that is given must have exactly as many entries as the count, and the frequencies
    // may be left out only when the count is 0. A refused call keeps the two points.
    EXPECT_FALSE(plot.AutoInit(2, &frequencies, &one));
    EXPECT_FALSE(plot.AutoInit(1, &frequencies, nullptr));
    EXPECT_FALSE(plot.AutoInit(2, nullptr, nullptr));
    EXPECT_EQ(plot.GetPointCount(), 2);
    // A count of 0 succeeds but does not clear the points already there.
    EXPECT_TRUE(plot.AutoInit(0, nullptr, nullptr));
    EXPECT_EQ(plot.GetPointCount(), 2);
    // Without slopes each point takes the default of 48.
    ASSERT_TRUE(plot.AutoInit(2, &frequencies, nullptr));
    EXPECT_FLOAT_EQ(plot.GetPoint(1)->GetSlope(), 48.0f);
    EXPECT_TRUE(plot.DeletePoint(0));
    // Only one point is left, so index 1 no longer exists.
    EXPECT_FALSE(plot.DeletePoint(1));
    EXPECT_EQ(plot.GetPointCount(), 1);
}

TEST(XoverPlot, ToolTextAndRecords)
{
    CXoverPlot plot;
    plot.AddPoint(50.0f, 24.0f);
    plot.AddPoint(1000.0f, 48.0f);
    // The tool text describes the point named by the stored hit. 50 Hz shows one decimal and 1000
    // Hz none; an index past the last point gives an empty text.
    plot.m_hit.m_nPoint = 0;
    EXPECT_EQ(plot.ToolText().str(), "50.0Hz, 24.0dB/Octave");
    plot.m_hit.m_nPoint = 1;
    EXPECT_EQ(plot.ToolText().str(), "1000Hz, 48.0dB/Octave");
    plot.m_hit.m_nPoint = 2;
    EXPECT_EQ(plot.ToolText().str(), "");
    // The last number is the sub-kind, and 5 is the centre handle, which moves sideways. Sub-kind
    // 1 is no handle and gets no cursor.
    EXPECT_EQ(plot.SetMouseCursor(CChartHP{0, 1, 14, 5}), IDC_CHART_SIZEWE);
    EXPECT_EQ(plot.SetMouseCursor(CChartHP{0, 1, 14, 1}), 0u);

    CXoverPoint p(1000.0f, 24.0f);
    p.SetActive(0);
    // The slope is stored before the frequency, and the active flag comes last.
    std::vector<BYTE> expected;
    PutFloat(expected, 24.0f);
    PutFloat(expected, 1000.0f);
    PutLong(expected, 0);
    EXPECT_EQ(StoredBytes(p), expected);
    // The plot's record, then each point, no count: a reader makes the points first.
    const std::vector<BYTE> record = StoredBytes(plot);
    // Loading must replace both the 1 and 2 Hz given here and the default slopes. Storing the copy
    // again must give the same bytes, so no field is lost on the way.
    CXoverPlot copy;
    const std::vector<DWORD> frequencies = {1, 2};
    copy.AutoInit(2, &frequencies, nullptr);
    LoadBytes(copy, record);
    EXPECT_FLOAT_EQ(copy.GetPoint(1)->GetFrequency(), 1000.0f);
    EXPECT_FLOAT_EQ(copy.GetPoint(0)->GetSlope(), 24.0f);
    EXPECT_EQ(StoredBytes(copy), record);
}

// A chart from 20 Hz to 20 kHz and -30 to 10 dB. The expected lines below rely on its plot area
// running from x 50 to 450 in logical units.
struct XoverChart : testing::Test
{
    FramedChart chart{true, 20.0f, 20000.0f, -30.0f, 10.0f};
    CXoverPlot plot;
};

TEST_F(XoverChart, RecalcTracesTheSymbols)
{
    // Slope 6 puts the corners at 500 and 2000 Hz, with the centre at -6 dB and the feet at -12
    // dB.
    plot.AddPoint(1000.0f, 6.0f);
    ASSERT_TRUE(plot.Recalc(&chart));
    const CDataCube* cube = plot.GetCube();
    ASSERT_EQ(cube->GetDimSize(CDataCube::DIM_ROWS), 8);
    // One pass along the symbol: in from the left edge at 0 dB to 500 Hz, down through the centre,
    // back up to it from the foot at the other side, and out at 2000 Hz to the right edge. The
    // centre therefore appears twice. Frequencies are in column 1 of the cube and levels in column
    // 0.
    const float expected[8][2] = {{chart.LPtoXDP(50), 0},
                                  {500, 0},
                                  {1000, -6},
                                  {500, -12},
                                  {2000, -12},
                                  {1000, -6},
                                  {2000, 0},
                                  {chart.LPtoXDP(450), 0}};
    for (int i = 0; i < 8; ++i) {
        SCOPED_TRACE(i);
        EXPECT_FLOAT_EQ(cube->GetAt(i, 1, 0), expected[i][0]);
        EXPECT_FLOAT_EQ(cube->GetAt(i, 0, 0), expected[i][1]);
    }
    EXPECT_FALSE(plot.Recalc(nullptr));
}

TEST_F(XoverChart, DrawsTheSymbolsOrOnlyTheZeroLine)
{
    plot.AddPoint(1000.0f, 6.0f);
    PolylineTarget dc;
    plot.OnDraw(&dc, &chart);
    EXPECT_EQ(dc.m_lines.size(), 6u); // falling, rising, three handles, the rest of 0 dB
    // The handles follow the two slope lines, with the centre handle first.
    EXPECT_EQ(dc.m_lines[2], Square(chart.At(1000.0f, -6.0f), 3));
    // Without symbols the 0 dB line is no longer broken and runs across the whole plot area as one
    // piece.
    plot.SetType(CXoverPlot::XT_NONE);
    PolylineTarget none;
    plot.OnDraw(&none, &chart);
    ASSERT_EQ(none.m_lines.size(), 1u);
    const int y0 = chart.YDPtoLP(0.0f);
    EXPECT_EQ(none.m_lines[0], (std::vector<CPoint>{{50, y0}, {450, y0}}));
}

TEST_F(XoverChart, HitsTheNearestHandle)
{
    plot.AddPoint(1000.0f, 6.0f);
    // Sub-kind 5 is the centre, 3 the foot below the centre frequency and 4 the foot above it.
    const struct
    {
        CPoint at;
        WORD subKind;
    } cases[] = {{chart.At(1000, -6), 5}, {chart.At(500, -12), 3}, {chart.At(2000, -12), 4}};
    for (const auto& c : cases) {
        CChartHP hit;
        // The mouse is a little off the handle, so the hit needs some tolerance. The return value
        // is the same for each handle; only the sub-kind tells them apart.
        EXPECT_EQ(plot.HitTest(hit, CPoint(c.at.x + 1, c.at.y + 2), &chart, HTD_PLOTS), 5);
        EXPECT_EQ(hit.m_wSubKind, c.subKind);
        EXPECT_EQ(hit.m_nPoint, 0);
    }
    CChartHP miss;
    // On the 0 dB line over the centre there is no handle, so the point index stays -1. The last
    // call is right on a handle but does not ask for plots, and misses too.
    EXPECT_EQ(plot.HitTest(miss, chart.At(1000, 0), &chart, HTD_PLOTS), -1);
    EXPECT_EQ(miss.m_nPoint, -1);
    EXPECT_EQ(plot.HitTest(miss, chart.At(1000, -6), &chart, HTD_AREAS), -1);
}

TEST_F(XoverChart, CentreDragStaysClearOfTheNeighbours)
{
    plot.AddPoint(200.0f, 12.0f);
    plot.AddPoint(1000.0f, 24.0f);
    plot.AddPoint(5000.0f, 12.0f);
    // Point 1, the middle one, taken by its centre handle.
    const CChartHP hit{0, 1, 14, 5};
    ASSERT_TRUE(plot.OnBeginDrag(hit, chart.At(1000, -6), &chart, nullptr));
    // OnBeginDrag fixes the limits once, from the neighbours' corners and the point's own alpha.
    // Here the left neighbour ends near 282.8 Hz and the right one starts near 3535.5 Hz; with an
    // alpha of about 1.189 the centre may go from about 336.4 to 2973 Hz.
    const double a = plot.GetPoint(1)->GetAlpha();
    EXPECT_NEAR(plot.GetDragMinimum(), plot.GetPoint(0)->GetUpperCorner() * a, 1e-3);
    EXPECT_NEAR(plot.GetDragMaximum(), plot.GetPoint(2)->GetLowerCorner() / a, 1e-3);
    // The mouse goes past the neighbour, but the point stops at the limit, where the two spans
    // just touch.
    plot.OnDrag(hit, chart.At(10000, -6), &chart, nullptr);
    EXPECT_NEAR(plot.GetPoint(1)->GetFrequency(), plot.GetDragMaximum(), 1e-2);
    EXPECT_NEAR(plot.GetPoint(1)->GetUpperCorner(), plot.GetPoint(2)->GetLowerCorner(), 0.05);
    plot.OnDrag(hit, chart.At(20, -6), &chart, nullptr);
    EXPECT_NEAR(plot.GetPoint(1)->GetFrequency(), plot.GetDragMinimum(), 1e-2);
    EXPECT_TRUE(plot.OnEndDrag(hit, CPoint(), &chart, nullptr));
    EXPECT_FALSE(plot.IsDragging());
    // A lone crossover keeps its span within 20 Hz to 20 kHz.
    CXoverPlot lone;
    lone.AddPoint(1000.0f, 6.0f);
    ASSERT_TRUE(lone.OnBeginDrag(hit.m_nPoint == 1 ? CChartHP{0, 0, 14, 5} : hit, CPoint(), &chart,
                                 nullptr));
    // With alpha 2 the lower corner reaches 20 Hz at a centre of 40, and the upper corner reaches
    // 20 kHz at 10000.
    EXPECT_DOUBLE_EQ(lone.GetDragMinimum(), 40.0);
    EXPECT_DOUBLE_EQ(lone.GetDragMaximum(), 10000.0);
    // There is no point 3, so the drag does not start.
    EXPECT_FALSE(lone.OnBeginDrag(CChartHP{0, 3, 14, 5}, CPoint(), &chart, nullptr));
}

TEST_F(XoverChart, CornerDragsGiveSlopesInStepsOfSix)
{
    plot.AddPoint(1000.0f, 48.0f);
    // The two feet in turn: 3 lies below the centre frequency, 4 above it.
    for (WORD corner : {WORD(3), WORD(4)}) {
        SCOPED_TRACE(corner);
        const CChartHP hit{0, 0, 14, corner};
        ASSERT_TRUE(plot.OnBeginDrag(hit, chart.At(1000, -12), &chart, nullptr));
        std::vector<float> slopes;
        const int from = chart.XDPtoLP(700.0f);
        const int to = chart.XDPtoLP(1400.0f);
        // Moves the mouse pixel by pixel at -12 dB, past the centre at 1000 Hz. The slope gets
        // steeper as the foot nears the centre: 48 puts it near 1091 Hz, 240 near 1017 Hz. Each
        // step must be a multiple of 6 from 48 to 300, although SetSlope itself goes down to 3.
        for (int x = from; x <= to; ++x) {
            plot.OnDrag(hit, CPoint(x, chart.YDPtoLP(-12.0f)), &chart, nullptr);
            const float s = plot.GetPoint(0)->GetSlope();
            EXPECT_EQ(std::fmod(s, 6.0f), 0.0f) << s;
            EXPECT_GE(s, 48.0f);
            EXPECT_LE(s, 300.0f);
            slopes.push_back(s);
        }
        EXPECT_EQ(*std::min_element(slopes.begin(), slopes.end()), 48.0f);
        EXPECT_GE(*std::max_element(slopes.begin(), slopes.end()), 240.0f);
        plot.OnEndDrag(hit, CPoint(), &chart, nullptr);
    }
    // Below the symbol the slope follows the line from the centre to the mouse.
    const CChartHP upper{0, 0, 14, 4};
    plot.OnBeginDrag(upper, chart.At(1000, -12), &chart, nullptr);
    const CPoint mouse = chart.At(1100.0f, -24.0f);
    plot.OnDrag(upper, mouse, &chart, nullptr);
    // The mouse sits on whole pixels, so the expected slope is worked out from the pixel converted
    // back. With the exact 1100 Hz and -24 dB it would be 24 / (2 * 0.1375), about 87.3, which
    // rounds to 90, the nearest multiple of 6.
    const double s = -chart.LPtoYDP(mouse.y) / (2.0 * std::log2(chart.LPtoXDP(mouse.x) / 1000.0));
    EXPECT_FLOAT_EQ(plot.GetPoint(0)->GetSlope(), 6.0f * std::trunc(float(s) / 6.0f + 0.5f));
}

// Answers the edit dialog from its fields, so that EditPoint runs without a window. A test sets
// the values and the button beforehand and can see afterwards which frequency was offered.
class ScriptedXoverPlot : public CXoverPlot
{
public:
    float m_fFrequency = 0.0f;
    float m_fSlope = 0.0f;
    int m_nAnswer = IDOK;
    float m_fShownFrequency = 0.0f;

protected:
    int RunEditDialog(float& frequency, float& slope, bool) override
    {
        // Kept before the next line overwrites it, since both parameters are references.
        m_fShownFrequency = frequency;
        frequency = m_fFrequency;
        slope = m_fSlope;
        return m_nAnswer;
    }
};

TEST(XoverEdit, AnEditThatOverlapsIsUndone)
{
    ScriptedXoverPlot plot;
    plot.AddPoint(500.0f, 48.0f);
    plot.AddPoint(2000.0f, 48.0f);
    // At slope 48 this would span about 1740 to 2072 Hz and run into the other point, which starts
    // near 1834. The edit fails and both old values come back.
    plot.m_fFrequency = 1900.0f;
    plot.m_fSlope = 48.0f;
    EXPECT_FALSE(plot.EditPoint(0, nullptr));
    EXPECT_FLOAT_EQ(plot.m_fShownFrequency, 500.0f);
    EXPECT_FLOAT_EQ(plot.GetPoint(0)->GetFrequency(), 500.0f);
    EXPECT_FLOAT_EQ(plot.GetPoint(0)->GetSlope(), 48.0f);
    plot.m_fFrequency = 520.0f; // overlaps the point before
    EXPECT_FALSE(plot.EditPoint(1, nullptr));
    EXPECT_FLOAT_EQ(plot.GetPoint(1)->GetFrequency(), 2000.0f);
    // At slope 96 the span is about 766 to 835 Hz, clear of the neighbour, so the edit holds.
    plot.m_fFrequency = 800.0f;
    plot.m_fSlope = 96.0f;
    EXPECT_TRUE(plot.EditPoint(0, nullptr));
    EXPECT_FLOAT_EQ(plot.GetPoint(0)->GetFrequency(), 800.0f);
    EXPECT_FLOAT_EQ(plot.GetPoint(0)->GetSlope(), 96.0f);
    // Cancel gives false even though the values would fit.
    plot.m_nAnswer = IDCANCEL;
    EXPECT_FALSE(plot.EditPoint(0, nullptr));
    plot.m_nAnswer = IDOK;
    // Index -1 names no existing point, so the dialog is offered 1000 Hz instead of a point's
    // frequency.
    EXPECT_TRUE(plot.EditPoint(-1, nullptr));
    EXPECT_FLOAT_EQ(plot.m_fShownFrequency, 1000.0f);
}

TEST(XoverEdit, TheDialogChecksItsLimits)
{
    TestApp();
    CXoverDialog dlg;
    EXPECT_EQ(dlg.windowTitle().toStdString(), "Crossover Edit");
    EXPECT_EQ(dlg.Edit(IDC_XOVER_FREQUENCY)->text().toStdString(), "1000");
    EXPECT_EQ(dlg.Edit(IDC_XOVER_SLOPE)->text().toStdString(), "12");
    CXoverDialogData data;
    // The slope limits now leave out the 12 the dialog starts with, so the first accept is refused
    // because of the slope, not the frequency.
    data.m_fMinSlope = 48.0f;
    data.m_fMaxSlope = 300.0f;
    dlg.SetData(data);
    std::vector<std::string> messages;
    // Messages go into the list instead of a box that would wait for a click.
    dlg.m_showMessage = [&](const CString& text) { messages.push_back(text.str()); };
    dlg.accept();
    EXPECT_NE(dlg.result(), QDialog::Accepted);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "Please enter a number between 48 and 300.");
    // Now the slope is valid and the frequency is not, so the message names the other range. The
    // slope of 60 stays in its field for the last, accepted try.
    dlg.Edit(IDC_XOVER_FREQUENCY)->setText("10");
    dlg.Edit(IDC_XOVER_SLOPE)->setText("60");
    dlg.accept();
    EXPECT_EQ(messages.back(), "Please enter a number between 20 and 20000.");
    dlg.Edit(IDC_XOVER_FREQUENCY)->setText("2500");
    dlg.accept();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_FLOAT_EQ(dlg.GetData().m_fFrequency, 2500.0f);
    EXPECT_FLOAT_EQ(dlg.GetData().m_fSlope, 60.0f);
}

// ---- room map ----

class OpenRoomMap : public CRoomMapPlot
{
public:
    using CRoomMapPlot::DrawCross;
};

TEST(RoomMap, PointsAreAddedDrawnAndNeverHit)
{
    FramedChart chart(false, 0.0f, 10.0f, 0.0f, 8.0f);
    CRoomMapPlot plot;
    // Reading a point that does not exist gives 0 and does not fail.
    EXPECT_FLOAT_EQ(plot.GetXAt(0), 0.0f);
    EXPECT_FLOAT_EQ(plot.GetYAt(0), 0.0f);
    EXPECT_EQ(plot.AddPoint(2.0f, 3.0f), 0);
    // The click is in whole pixels, so the stored point is compared with the pixel converted back,
    // not with exactly 6 and 5.
    const CPoint click = chart.At(6.0f, 5.0f);
    EXPECT_EQ(plot.AddPoint(click, &chart), 1);
    EXPECT_FLOAT_EQ(plot.GetXAt(1), chart.LPtoXDP(click.x));
    EXPECT_FLOAT_EQ(plot.GetYAt(1), chart.LPtoYDP(click.y));
    EXPECT_EQ(plot.GetPointCount(), 2);
    EXPECT_EQ(plot.DoesSupportPoints(), 0);
    CChartHP hit;
    EXPECT_EQ(plot.HitTest(hit, chart.At(2.0f, 3.0f), &chart, HTD_LEGEND), -1);

    PolylineTarget dc;
    // Given a third argument, TRUE or FALSE, OnDraw draws one square for each point. The call
    // without it below draws no points.
    plot.OnDraw(&dc, &chart, TRUE);
    ASSERT_EQ(dc.m_lines.size(), 2u); // the empty curve draws nothing
    EXPECT_EQ(dc.m_lines[0], Square(chart.At(2.0f, 3.0f), 3));
    PolylineTarget curveOnly;
    plot.OnDraw(&curveOnly, &chart);
    EXPECT_TRUE(curveOnly.m_lines.empty());
    // Drawn copying whatever the target was set to, which comes back afterwards.
    PolylineTarget inverting;
    inverting.SetROP2(R2_NOTXORPEN);
    plot.OnDraw(&inverting, &chart, FALSE);
    EXPECT_EQ(inverting.m_lines.size(), 2u);
    EXPECT_EQ(inverting.GetROP2(), R2_NOTXORPEN);
    // A hidden plot draws nothing and still leaves the target's drawing mode as it was.
    plot.Show(FALSE);
    PolylineTarget hidden;
    hidden.SetROP2(R2_NOTXORPEN);
    plot.OnDraw(&hidden, &chart, FALSE);
    EXPECT_TRUE(hidden.m_lines.empty());
    EXPECT_EQ(hidden.GetROP2(), R2_NOTXORPEN);

    // Returns 1 for a removed point and 0 for an index that does not exist. Later points move
    // down, so index 0 is now the clicked one.
    EXPECT_EQ(plot.DeletePoint(0), 1);
    EXPECT_EQ(plot.DeletePoint(3), 0);
    EXPECT_FLOAT_EQ(plot.GetXAt(0), chart.LPtoXDP(click.x));
}

TEST(RoomMap, CrossesAreNestedOutlines)
{
    OpenRoomMap plot;
    PolylineTarget dc;
    // Each outline lies one pixel inside the one before: 1 to 9, 2 to 8, 3 to 7 and 4 to 6. The
    // next would shrink to a single point, so it stops at four. In the 2 by 2 box below, even the
    // first would be the point 1 to 1, so nothing is drawn.
    plot.DrawCross(&dc, CRect(0, 0, 10, 10));
    ASSERT_EQ(dc.m_lines.size(), 4u);
    for (int i = 0; i < 4; ++i) {
        const int a = i + 1;
        const int b = 9 - i;
        EXPECT_EQ(dc.m_lines[i], (std::vector<CPoint>{{a, a}, {b, a}, {b, b}, {a, b}, {a, a}}));
    }
    PolylineTarget small;
    plot.DrawCross(&small, CRect(0, 0, 2, 2));
    EXPECT_TRUE(small.m_lines.empty());
}

} // namespace
