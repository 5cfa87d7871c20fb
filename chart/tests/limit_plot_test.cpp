// The limit plot: band geometry, the band list, clicks that split bands, drags, the tool text,
// the archive records and the "Limits Edit" exchange.
#include "plot_test_support.h"
#include "tesk/ChartData.h"
#include "tesk/EqPlot.h"
#include "tesk/LimitEditDlg.h"
#include "tesk/LimitPlot.h"

#include <QLabel>
#include <QLineEdit>

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <fstream>
#include <iterator>

namespace {

// A twelfth of an octave as a frequency ratio, about 1.0595. It is the smallest ratio of upper to
// lower edge that edits leave to a band on a logarithmic scale.
const double twelfth = std::pow(2.0, 1.0 / 12.0);

// Compares both edges of a band. The null check is fatal to this helper only, so it returns before
// the pointer is used, but the calling test goes on.
void ExpectBand(const CLimitPoint* band, double lower, double upper, double tolerance)
{
    ASSERT_NE(band, nullptr);
    EXPECT_NEAR(band->GetLowerX(), lower, tolerance);
    EXPECT_NEAR(band->GetUpperX(), upper, tolerance);
}

TEST(LimitPoint, Geometry)
{
    // On a logarithmic scale alpha is a factor around the centre: the edges are 1000 / 2 = 500 and
    // 1000 x 2 = 2000.
    CLimitPoint band(1000.0f, 0.0f, 0.0f, 2.0f);
    EXPECT_FLOAT_EQ(band.GetLowerX(), 500.0f);
    EXPECT_FLOAT_EQ(band.GetUpperX(), 2000.0f);
    // An edge too close to the opposite one is pushed back: 1990 becomes 2000 / 1.0595, about
    // 1887.7. A value that leaves enough room, such as 1000 below, comes back unchanged.
    EXPECT_NEAR(band.ValidateNewLowerX(1990.0f), 2000.0 * 0.9438743, 1e-3);
    EXPECT_FLOAT_EQ(band.ValidateNewLowerX(1000.0f), 1000.0f);
    // An edge set onto the opposite edge is refused with 0, and the centre keeps its value.
    EXPECT_EQ(band.SetLowerX(2000.0f), 0);
    EXPECT_EQ(band.SetUpperX(500.0f), 0);
    EXPECT_FLOAT_EQ(band.GetX(), 1000.0f);

    CLimitPoint a;
    CLimitPoint b;
    // The two edges may come in either order. The centre is their geometric mean, the root of 500
    // x 1000 or 707.1, and alpha is the root of 1000 / 500, or 1.4142.
    EXPECT_EQ(a.SetXRange(1000.0f, 500.0f), 1);
    EXPECT_EQ(b.SetXRange(500.0f, 1000.0f), 1);
    EXPECT_FLOAT_EQ(a.GetX(), b.GetX());
    EXPECT_FLOAT_EQ(a.GetAlpha(), b.GetAlpha());
    EXPECT_NEAR(a.GetX(), 707.1, 0.05);
    EXPECT_NEAR(a.GetAlpha(), 1.4142, 1e-4);
    // A range without width is refused and the earlier one stays.
    EXPECT_EQ(a.SetXRange(300.0f, 300.0f), 0);
    EXPECT_NEAR(a.GetX(), 707.1, 0.05);

    CLimitPoint lower1000;
    lower1000.SetXRange(1000.0f, 4000.0f);
    // The upper edge is held from the other side: 1000 x 1.0595 is 1059.46, so 1010 is too low.
    EXPECT_NEAR(lower1000.ValidateNewUpperX(1010.0f), 1059.46, 0.01);
    EXPECT_FLOAT_EQ(lower1000.ValidateNewUpperX(2000.0f), 2000.0f);

    CLimitPoint linear;
    // The type is set before the range because it decides how edges turn into centre and alpha. On
    // a linear scale these are the mean, 15, and half the width, 5.
    linear.SetType(CLimitPoint::linearScale);
    linear.SetXRange(10.0f, 20.0f);
    EXPECT_FLOAT_EQ(linear.GetX(), 15.0f);
    EXPECT_FLOAT_EQ(linear.GetAlpha(), 5.0f);
    // Here the smallest width is a difference and not a ratio: 10 + 0.02 for the upper edge and 20
    // - 0.02 for the lower.
    EXPECT_NEAR(linear.ValidateNewUpperX(10.01f), 10.02, 1e-5);
    EXPECT_NEAR(linear.ValidateNewLowerX(19.99f), 19.98, 1e-5);
}

TEST(LimitPoint, AlphaNeverBelowATwelfthOctaveOnALogScale)
{
    CLimitPoint log;
    log.SetAlpha(1.01f);
    // The floor is the 24th root of 2. The edges lie alpha squared apart, so this alpha gives
    // exactly a twelfth of an octave.
    EXPECT_FLOAT_EQ(log.GetAlpha(), 1.0293022f);
    CLimitPoint linear;
    // The linear type has to be in place before SetAlpha, or the logarithmic floor would raise the
    // value.
    linear.SetType(CLimitPoint::linearScale);
    linear.SetAlpha(1.01f);
    EXPECT_FLOAT_EQ(linear.GetAlpha(), 1.01f);
}

TEST(LimitPoint, LimitsAtAFrequencyByShape)
{
    // The arguments are centre, upper offset, lower offset and alpha.
    CLimitPoint band(1000.0f, 3.0f, -2.0f, 2.0f); // 500 to 2000
    const struct
    {
        // Shape 0 answers between the two edges, shape 1 anywhere above the lower edge and shape 2
        // anywhere below the upper edge. A frequency exactly on a bounding edge gets 0, and so do
        // shape 3 and the bare linearScale value, even at the centre.
        int type;
        int active;
        float x;
        float upper;
    } cases[] = {
        {0, 1, 1000, 3}, {0, 1, 500, 0},
        {0, 1, 2000, 0}, {0, 1, 400, 0},
        {0, 0, 1000, 0}, {1, 1, 5000, 3},
        {1, 1, 500, 0},  {2, 1, 100, 3},
        {2, 1, 2000, 0}, {CLimitPoint::linearScale, 1, 1000, 0},
        {3, 1, 1000, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.type << " " << c.active << " " << c.x);
        // One band serves all the cases, so both the type and the active flag are set anew each
        // time.
        band.SetType(c.type);
        band.SetActive(c.active);
        EXPECT_FLOAT_EQ(band.GetYMaxAt(c.x), c.upper);
        // Both offsets answer under the same conditions: where the upper one gives 0, so does the
        // lower.
        EXPECT_FLOAT_EQ(band.GetYMinAt(c.x), c.upper == 0 ? 0.0f : -2.0f);
    }
}

TEST(LimitPlot, AutoInitMakesLogarithmicallyEqualAdjacentBands)
{
    CLimitPlot plot;
    ASSERT_TRUE(plot.AutoInit(1, 20.0f, 20000.0f));
    ASSERT_EQ(plot.GetPointCount(), 1);
    // One band over the whole span has its centre at the root of 20 x 20000, or 632.46, and alpha
    // is the root of 20000 / 20, or 31.62.
    EXPECT_NEAR(plot.GetPoint(0)->GetX(), 632.46, 0.01);
    EXPECT_NEAR(plot.GetPoint(0)->GetAlpha(), 31.62, 0.01);

    ASSERT_TRUE(plot.AutoInit(3, 20.0f, 20000.0f));
    ASSERT_EQ(plot.GetPointCount(), 3);
    // The span is a ratio of 1000, so each of three bands takes its cube root, 10, and the inner
    // edges fall at 200 and 2000.
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(plot.GetPoint(i)->GetUpperX() / plot.GetPoint(i)->GetLowerX(), 10.0, 1e-4);
    EXPECT_NEAR(plot.GetPoint(0)->GetUpperX(), 200.0, 0.01);
    EXPECT_NEAR(plot.GetPoint(1)->GetLowerX(), 200.0, 0.01);
    EXPECT_NEAR(plot.GetPoint(1)->GetUpperX(), 2000.0, 0.1);
    EXPECT_NEAR(plot.GetPoint(2)->GetLowerX(), 2000.0, 0.1);
    // The levels of a plot whose limits nobody has set are 20 above and -6 below. Many expected
    // values further down are offsets added to these two.
    EXPECT_FLOAT_EQ(plot.GetPlotYMax(), 20.0f);
    EXPECT_FLOAT_EQ(plot.GetPlotYMin(), -6.0f);

    // Reversed bounds (and a start at 0, which has no logarithm) change nothing.
    plot.SetPlotYMax(12.0f);
    EXPECT_FALSE(plot.AutoInit(2, 2000.0f, 20.0f));
    EXPECT_FALSE(plot.AutoInit(2, 0.0f, 20.0f));
    EXPECT_EQ(plot.GetPointCount(), 3);
    EXPECT_FLOAT_EQ(plot.GetPlotYMax(), 12.0f);

    // Equal bounds make bands of alpha 1, which validation removes.
    EXPECT_TRUE(plot.AutoInit(2, 100.0f, 100.0f));
    EXPECT_EQ(plot.GetPointCount(), 2);
    EXPECT_FALSE(plot.ValidatePoints());
    EXPECT_EQ(plot.GetPointCount(), 0);

    // A count of zero is accepted and leaves the plot without bands, unlike the bad bounds above,
    // which are refused.
    EXPECT_TRUE(plot.AutoInit(0, 20.0f, 20000.0f));
    EXPECT_EQ(plot.GetPointCount(), 0);
}

TEST(LimitPlot, InsertionKeepsTheOrderOfCentres)
{
    CLimitPlot plot;
    EXPECT_EQ(plot.AddPoint(1000.0f, 0, 0, 2), 0);
    // The return value is the index the new band got. A lower centre goes in front and moves the
    // band at 1000 up to index 1.
    EXPECT_EQ(plot.AddPoint(100.0f, 0, 0, 2), 0);
    EXPECT_EQ(plot.AddPoint(5000.0f, 0, 0, 2), 2);
    // The same centre as an inner band lands half-way to the next one.
    EXPECT_EQ(plot.AddPoint(1000.0f, 1, 2, 3), 2);
    EXPECT_FLOAT_EQ(plot.GetPoint(2)->GetX(), 3000.0f);
    EXPECT_FLOAT_EQ(plot.GetPoint(2)->GetYMax(), 1.0f);
    EXPECT_FLOAT_EQ(plot.GetPoint(2)->GetYMin(), 2.0f);
    EXPECT_FLOAT_EQ(plot.GetPoint(2)->GetAlpha(), 3.0f);
    // The same centre as the last band stays on it.
    EXPECT_EQ(plot.AddPoint(5000.0f, 0, 0, 2), 4);
    EXPECT_FLOAT_EQ(plot.GetPoint(4)->GetX(), 5000.0f);
}

TEST(LimitPlot, LimitsComeFromTheFirstAnsweringBandPlusTheLevel)
{
    // The bands reach from 500 to 2000 and from 750 to 3000, so 1200 lies in both and 2500 only in
    // the second.
    CLimitPlot plot;
    plot.AddPoint(1000.0f, -4.0f, 2.0f, 2.0f);
    plot.AddPoint(1500.0f, -8.0f, 3.0f, 2.0f); // overlaps the first
    // The first band wins where both answer: 20 - 4 = 16 above and -6 + 2 = -4 below.
    EXPECT_FLOAT_EQ(plot.GetYMax(1200.0f), 16.0f);
    EXPECT_FLOAT_EQ(plot.GetYMin(1200.0f), -4.0f);
    // Only the second band reaches here, so the limit is 20 - 8 = 12.
    EXPECT_FLOAT_EQ(plot.GetYMax(2500.0f), 12.0f);
    // Outside all bands: the level itself.
    EXPECT_FLOAT_EQ(plot.GetYMax(50.0f), 20.0f);
    EXPECT_FLOAT_EQ(plot.GetYMin(50.0f), -6.0f);
    // By index, the stored offsets.
    EXPECT_FLOAT_EQ(plot.GetYMaxAt(1), -8.0f);
    EXPECT_FLOAT_EQ(plot.GetYMinAt(1), 3.0f);
    CLimitPlot empty;
    // An index without a band gives 0 rather than a level.
    EXPECT_FLOAT_EQ(empty.GetYMaxAt(0), 0.0f);
}

TEST(LimitPlot, DeletingAnInnerBandJoinsItsNeighboursAtItsCentre)
{
    CLimitPlot plot;
    plot.AutoInit(3, 20.0f, 20000.0f);
    // The centre is read before the deletion because the band is gone afterwards. It is the root
    // of 200 x 2000, about 632.5, and becomes the common edge of the two remaining bands.
    const float centre = plot.GetPoint(1)->GetX();
    EXPECT_EQ(plot.DeletePoint(1), 1);
    ASSERT_EQ(plot.GetPointCount(), 2);
    EXPECT_NEAR(plot.GetPoint(0)->GetUpperX(), centre, 0.01);
    EXPECT_NEAR(plot.GetPoint(1)->GetLowerX(), centre, 0.01);
    EXPECT_NEAR(plot.GetPoint(0)->GetLowerX(), 20.0, 1e-3);
    EXPECT_NEAR(plot.GetPoint(1)->GetUpperX(), 20000.0, 0.1);
    // The first band goes with its span.
    EXPECT_EQ(plot.DeletePoint(0), 1);
    // With no band on its left, the next one is not stretched down to 20 and starts where it did
    // before.
    ExpectBand(plot.GetPoint(0), centre, 20000.0, 0.1);
    // Outside the list nothing happens.
    EXPECT_EQ(plot.DeletePoint(5), 0);
    EXPECT_EQ(plot.DeletePoint(-1), 0);
}

TEST(LimitPlot, ValidationRemovesOverlappingEmptyAndNarrowBands)
{
    CLimitPlot plot;
    plot.AddPoint(100.0f, 0, 0, 2.0f);   // 50..200
    plot.AddPoint(150.0f, 0, 0, 1.2f);   // 125..180: overlaps by 75
    plot.AddPoint(1000.0f, 0, 0, 2.0f);  // 500..2000
    plot.AddPoint(5000.0f, 0, 0, 1.01f); // too narrow
    // The result is false when bands had to be removed. The second call further down finds nothing
    // left to remove and gives true.
    EXPECT_FALSE(plot.ValidatePoints());
    // The overlapping inner band goes and its neighbours meet at its centre.
    ASSERT_EQ(plot.GetPointCount(), 2);
    ExpectBand(plot.GetPoint(0), 50.0, 150.0, 1e-3);
    // The band at 1000 grows down from 500 to 150 to close the gap. The narrow last band has no
    // right neighbour, so its removal leaves the upper edge at 2000.
    ExpectBand(plot.GetPoint(1), 150.0, 2000.0, 1e-2);
    EXPECT_TRUE(plot.ValidatePoints());

    CLimitPlot empty;
    empty.AddPoint(100.0f, 0, 0, 2.0f);
    empty.AddPoint(300.0f, 0, 0, 2.0f);
    // The type comes first because a logarithmic band would raise the negative alpha to its floor.
    // On a linear scale the edges become 300 + 5 = 305 and 300 - 5 = 295, which are the wrong way
    // round.
    empty.GetPoint(1)->SetType(CLimitPoint::linearScale);
    empty.GetPoint(1)->SetAlpha(-5.0f); // upper edge below the lower
    EXPECT_FALSE(empty.ValidatePoints());
    EXPECT_EQ(empty.GetPointCount(), 1);
}

TEST(LimitPlot, MappingChangeSetsTheScaleOfEveryBand)
{
    CLimitPlot plot;
    plot.AutoInit(2, 20.0f, 20000.0f);
    FramedChart linear(false, 0.0f, 20000.0f, -30.0f, 30.0f);
    // The bands hold the scale themselves, so the plot has to be told when the chart's axis
    // changes between linear and logarithmic. The same bands are switched there and back here.
    plot.OnMappingChange(&linear);
    EXPECT_FALSE(plot.GetPoint(0)->IsLogScale());
    EXPECT_FALSE(plot.GetPoint(1)->IsLogScale());
    FramedChart log(true, 20.0f, 20000.0f, -30.0f, 30.0f);
    plot.OnMappingChange(&log);
    EXPECT_TRUE(plot.GetPoint(0)->IsLogScale());
}

struct LimitChart : testing::Test
{
    FramedChart chart{true, 20.0f, 20000.0f, -30.0f, 30.0f};
    CLimitPlot plot;
};

TEST_F(LimitChart, RecalcLaysAZigZagBetweenTheLimitsOnePerPixel)
{
    plot.AutoInit(1, 20.0f, 20000.0f);
    // The offsets make the absolute limits 20 - 5 = 15 above and -6 + 2 = -4 below, the two values
    // the rows alternate between.
    plot.GetPoint(0)->SetYMax(-5.0f);
    plot.GetPoint(0)->SetYMin(2.0f);
    ASSERT_EQ(plot.Recalc(&chart), 1);
    const CDataCube* cube = plot.GetCube();
    ASSERT_NE(cube, nullptr);
    EXPECT_EQ(cube->GetDimSize(CDataCube::DIM_ROWS), 400);
    EXPECT_EQ(cube->GetDimSize(CDataCube::DIM_COLUMNS), 2);
    EXPECT_EQ(cube->GetDimSize(CDataCube::DIM_FACES), 1);
    // Each pair has an even and an odd row, one pair near the left end and one in the middle. Even
    // rows take the lower limit and odd rows the upper.
    for (int i : {10, 11, 200, 201}) {
        SCOPED_TRACE(i);
        // Column 1 holds the frequency and column 0 the limit. Row 0 is the pixel at 50, the left
        // edge of the plot.
        EXPECT_FLOAT_EQ(cube->GetAt(i, 1, 0), chart.LPtoXDP(50 + i));
        EXPECT_FLOAT_EQ(cube->GetAt(i, 0, 0), i % 2 == 0 ? -4.0f : 15.0f);
    }
    // Without a chart there are no pixels to lay rows on, and the call reports 0.
    EXPECT_EQ(plot.Recalc(nullptr), 0);
}

// The curve and the distances run over the chart's drawing rectangle, which is wider than the
// plot rectangle: one row per pixel column of it, from its left edge.
TEST(LimitPlotOnAWideChart, RowsAndDistancesSpanTheDrawingRectangle)
{
    FramedChart chart{
        true, 20.0f, 20000.0f, -30.0f, 30.0f, CRect(50, 20, 450, 320), CRect(0, 0, 500, 340)};
    CLimitPlot plot;
    plot.AutoInit(1, 20.0f, 20000.0f);
    plot.GetPoint(0)->SetYMax(-5.0f);
    plot.GetPoint(0)->SetYMin(2.0f);
    ASSERT_EQ(plot.Recalc(&chart), 1);
    const CDataCube* cube = plot.GetCube();
    ASSERT_EQ(cube->GetDimSize(CDataCube::DIM_ROWS), 500);
    // Column 10 lies 40 pixels left of the plot: 20 Hz times 10 to the -3 x 40 / 400.
    EXPECT_NEAR(cube->GetAt(10, 1, 0), 10.02f, 0.005f);
    for (int i : {0, 10, 11, 499}) {
        SCOPED_TRACE(i);
        EXPECT_FLOAT_EQ(cube->GetAt(i, 1, 0), chart.LPtoXDP(i));
    }
    // A point on the upper limit left of the plot is at distance 0 from it.
    const CPoint onUpper(20, chart.YDPtoLP(plot.GetYMax(chart.LPtoXDP(20))));
    EXPECT_EQ(plot.GetDistanceMax(onUpper, &chart), 0);
    // Pixel 480 lies 30 to the right of the plot rectangle, at about 33600 Hz. No band reaches
    // that far, so the limit there is the bare level of -6.
    const CPoint onLower(480, chart.YDPtoLP(plot.GetYMin(chart.LPtoXDP(480))));
    EXPECT_EQ(plot.GetDistanceMin(onLower, &chart), 0);
}

// A range set on the plot's cube stays, spread over the new row count.
TEST(LimitPlotOnAWideChart, RecalcKeepsTheCubesRange)
{
    FramedChart narrow{true, 20.0f, 20000.0f, -30.0f, 30.0f};
    FramedChart wide{
        true, 20.0f, 20000.0f, -30.0f, 30.0f, CRect(50, 20, 450, 320), CRect(0, 0, 500, 340)};
    CLimitPlot plot;
    plot.AutoInit(1, 20.0f, 20000.0f);
    ASSERT_EQ(plot.Recalc(&narrow), 1);
    // GetCube gives read-only access, but the range must be set on the very cube the plot keeps.
    // The pointer is used again after the second Recalc, which relies on the plot refilling its
    // cube and not replacing it.
    auto* cube = const_cast<CDataCube*>(plot.GetCube());
    cube->SetRange(0, 100.0f, 200.0f);
    ASSERT_EQ(plot.Recalc(&wide), 1);
    float first = 0;
    float last = 0;
    float step = 0;
    ASSERT_TRUE(cube->GetRange(0, first, last, step));
    EXPECT_FLOAT_EQ(first, 100.0f);
    EXPECT_FLOAT_EQ(last, 200.0f);
    // The step is the span divided by the number of rows, 100 / 500 = 0.2, and not by the number
    // of gaps between them.
    EXPECT_FLOAT_EQ(step, 100.0f / 500.0f);
}

TEST_F(LimitChart, AClickOnAnEmptyPlotCoversTheWholeAxis)
{
    // The place of the click does not matter while there are no bands: the new one runs from one
    // end of the axis to the other.
    EXPECT_EQ(plot.AddPoint(chart.At(1000.0f, 0.0f), &chart), 0);
    ASSERT_EQ(plot.GetPointCount(), 1);
    ExpectBand(plot.GetPoint(0), 20.0, 20000.0, 0.05);
}

TEST_F(LimitChart, AClickSplitsTheBandUnderItAndBothKeepItsLimits)
{
    plot.AutoInit(3, 20.0f, 20000.0f);
    plot.GetPoint(1)->SetYMax(-3.0f);
    plot.GetPoint(1)->SetYMin(2.0f);
    const CPoint click = chart.At(1000.0f, 0.0f);
    // The click is a whole pixel, so the split falls on that pixel's frequency and not exactly on
    // 1000. The expected edge is therefore read back from the pixel.
    const float x = chart.LPtoXDP(click.x);
    const int index = plot.AddPoint(click, &chart);
    // The index returned is that of the right-hand part. The left-hand part stays at index 1.
    EXPECT_EQ(index, 2);
    ASSERT_EQ(plot.GetPointCount(), 4);
    ExpectBand(plot.GetPoint(1), 200.0, x, 0.05);
    ExpectBand(plot.GetPoint(2), x, 2000.0, 0.2);
    for (int i : {1, 2}) {
        EXPECT_FLOAT_EQ(plot.GetPoint(i)->GetYMax(), -3.0f);
        EXPECT_FLOAT_EQ(plot.GetPoint(i)->GetYMin(), 2.0f);
    }
}

TEST_F(LimitChart, AClickNearAnEdgeLeavesATwelfthOfAnOctave)
{
    plot.AutoInit(3, 20.0f, 20000.0f);
    // A split at 205 would leave a part from 200 to 205, a ratio of only 1.025. The split moves up
    // to 200 x 1.0595, about 211.9, and the right-hand part starts there too.
    plot.AddPoint(chart.At(205.0f, 0.0f), &chart);
    ASSERT_EQ(plot.GetPointCount(), 4);
    const CLimitPoint* part = plot.GetPoint(1);
    EXPECT_NEAR(part->GetLowerX(), 200.0, 0.01);
    EXPECT_NEAR(part->GetUpperX() / part->GetLowerX(), twelfth, 1e-5);
    EXPECT_FLOAT_EQ(plot.GetPoint(2)->GetLowerX(), part->GetUpperX());
}

TEST_F(LimitChart, AClickAtTheEndOfTheValidRangeAddsNothing)
{
    plot.AutoInit(3, 20.0f, 20000.0f);
    // The valid range ends exactly at the last upper edge, so there is no room for a band beyond
    // it.
    plot.SetValidRange(20.0f, plot.GetPoint(2)->GetUpperX());
    // The answer 0 is also the index a first band would get, so the count below is what shows that
    // nothing was added.
    EXPECT_EQ(plot.AddPoint(CPoint(chart.GetPlotRect().right + 20, 100), &chart), 0);
    EXPECT_EQ(plot.GetPointCount(), 3);
}

TEST_F(LimitChart, HitsOnHandlesCornersLinesAndEdges)
{
    plot.AutoInit(3, 20.0f, 20000.0f);
    const CLimitPoint* band = plot.GetPoint(1);
    // The hit points are worked out from the absolute limits, level plus offset, since that is
    // where the lines are drawn.
    const float top = plot.GetYMax(band->GetX());
    const float bottom = plot.GetYMin(band->GetX());
    const int xl = chart.XDPtoLP(band->GetLowerX());
    const int xu = chart.XDPtoLP(band->GetUpperX());
    const int xc = chart.XDPtoLP(band->GetX());
    const int yT = chart.YDPtoLP(top);
    const int yB = chart.YDPtoLP(bottom);
    const int xl0 = chart.XDPtoLP(plot.GetPoint(0)->GetLowerX());
    const int mid = (yT + yB) / 2;
    const struct
    {
        CPoint at;
        int point;
        // Part of the band that is hit, as the points below show: 1 and 2 are the upper and lower
        // limit lines, 3 and 4 the lower and upper edges, 6 and 7 the spots on those lines at the
        // centre, and 11 the end of the upper line at the upper edge.
        WORD subKind;
    } cases[] = {
        {{xc, yT + 2}, 1, 6},
        {{xc, yB - 2}, 1, 7},
        {{xl + 9, yT}, 1, 1},
        {{xl + 9, yB}, 1, 2},
        {{xl0, mid}, 0, 3},
        {{xu, mid}, 1, 4},
        {{xu + 1, yT}, 1, 11},
        // The shared edge is the first band's upper edge.
        {{xl, mid}, 0, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.subKind);
        CChartHP hit;
        EXPECT_EQ(plot.HitTest(hit, c.at, &chart, HTD_PLOTS), 4);
        EXPECT_EQ(hit.m_wSubKind, c.subKind);
        EXPECT_EQ(hit.m_nPoint, c.point);
    }
    CChartHP miss;
    // The middle of the band is away from its lines and edges, so it does not count as a hit and
    // the point index is -1.
    EXPECT_EQ(plot.HitTest(miss, CPoint(xc, (yT + yB) / 2), &chart, HTD_PLOTS), -1);
    EXPECT_EQ(miss.m_nPoint, -1);
    // The position is good for a hit, but the mask does not ask for plots.
    EXPECT_EQ(plot.HitTest(miss, CPoint(xc, yT), &chart, HTD_AREAS), -1);

    // Cursors follow the parts and the edit bits.
    EXPECT_EQ(plot.SetMouseCursor(CChartHP{0, 1, 14, 1}), IDC_CHART_SIZENS);
    EXPECT_EQ(plot.SetMouseCursor(CChartHP{0, 1, 14, 4}), IDC_CHART_SIZEWE);
    EXPECT_EQ(plot.SetMouseCursor(CChartHP{0, 1, 14, 11}), 0u);
    plot.ModifyPlotStyle(PlotStyle::limitAnyEdit, FALSE);
    EXPECT_EQ(plot.SetMouseCursor(CChartHP{0, 1, 14, 11}), IDC_CHART_SIZEALL);
    EXPECT_EQ(plot.SetMouseCursor(CChartHP{0, 1, 14, 1}), 0u);
    CChartHP none;
    // With the edit bits cleared, even a point right on the upper line at the centre hits nothing.
    EXPECT_EQ(plot.HitTest(none, CPoint(xc, yT), &chart, HTD_PLOTS), -1);
}

TEST_F(LimitChart, DraggedLimitsStayBetweenZeroAndTheAxes)
{
    plot.AutoInit(3, 20.0f, 20000.0f);
    const float centre = plot.GetPoint(1)->GetX();
    const struct
    {
        WORD subKind;
        // Value under the mouse at the end of the drag. The upper limit is held between 0 and the
        // axis top at 30, the lower between the axis bottom at -30 and 0.
        float mouseY;
        float upper; // absolute limits afterwards at the centre
        float lower;
    } cases[] = {
        {1, 10.0f, 10.0f, -6.0f},   {1, -5.0f, 0.0f, -6.0f}, {1, 45.0f, 30.0f, -6.0f},
        {2, -12.0f, 20.0f, -12.0f}, {2, 5.0f, 20.0f, 0.0f},  {2, -45.0f, 20.0f, -30.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.subKind << " " << c.mouseY);
        // The drag changes the stored offsets, so they are cleared before each case to start from
        // 20 and -6 again.
        plot.GetPoint(1)->SetYMax(0.0f);
        plot.GetPoint(1)->SetYMin(0.0f);
        const CChartHP hit{0, 1, 14, c.subKind};
        // The drag starts at 0 and not on the line, yet the limit ends at the mouse's own value.
        // The position counts, not the distance moved.
        ASSERT_EQ(plot.OnBeginDrag(hit, chart.At(centre, 0), &chart, nullptr), 1);
        EXPECT_TRUE(plot.IsDragDrawing());
        EXPECT_EQ(plot.GetDragPart(), c.subKind);
        EXPECT_EQ(plot.OnDrag(hit, CPoint(chart.XDPtoLP(centre), chart.YDPtoLP(c.mouseY)), &chart,
                              nullptr),
                  1);
        // The tolerance covers the rounding of the mouse position to whole pixels.
        EXPECT_NEAR(plot.GetYMax(centre), c.upper, 0.2);
        EXPECT_NEAR(plot.GetYMin(centre), c.lower, 0.2);
        EXPECT_EQ(plot.OnEndDrag(hit, CPoint(), &chart, nullptr), 1);
        EXPECT_FALSE(plot.IsDragDrawing());
    }
}

TEST_F(LimitChart, ADraggedEdgeMovesTheNeighbourAndStopsAtATwelfthOctave)
{
    plot.AutoInit(3, 20.0f, 20000.0f);
    // Part 3 of band 1 is its lower edge, which is also the upper edge of band 0. Both bands have
    // to follow the drag or a gap or an overlap would appear.
    const CChartHP hit{0, 1, 14, 3};
    ASSERT_EQ(plot.OnBeginDrag(hit, chart.At(200.0f, 0), &chart, nullptr), 1);
    EXPECT_EQ(plot.GetDragEdge(), 3);
    plot.OnDrag(hit, chart.At(100.0f, 0), &chart, nullptr);
    const float moved = plot.GetPoint(1)->GetLowerX();
    // The edge takes the frequency of the mouse's pixel, so 100 is sent to pixels and back before
    // it is compared.
    EXPECT_NEAR(moved, chart.LPtoXDP(chart.XDPtoLP(100.0f)), 0.01);
    EXPECT_FLOAT_EQ(plot.GetPoint(0)->GetUpperX(), moved);
    // Far to the left band 1 keeps a twelfth of an octave.
    plot.OnDrag(hit, CPoint(chart.GetPlotRect().left - 30, 100), &chart, nullptr);
    // Band 0 still starts at 20, so the shared edge stops at about 21.2 although the mouse is left
    // of the plot.
    EXPECT_NEAR(plot.GetPoint(0)->GetUpperX() / plot.GetPoint(0)->GetLowerX(), twelfth, 1e-4);
    EXPECT_NEAR(plot.GetPoint(1)->GetLowerX(), plot.GetPoint(0)->GetUpperX(), 1e-3);
    plot.OnEndDrag(hit, CPoint(), &chart, nullptr);
    EXPECT_EQ(plot.GetPointCount(), 3);
}

TEST_F(LimitChart, TheLastUpperEdgeStopsAtTheValidRange)
{
    plot.AutoInit(3, 20.0f, 2000.0f);
    // The bands end at 2000 and the last one has no neighbour on its right. Only this range stops
    // its upper edge, at 5000.
    plot.SetValidRange(20.0f, 5000.0f);
    const CChartHP hit{0, 2, 14, 4};
    ASSERT_EQ(plot.OnBeginDrag(hit, chart.At(2000.0f, 0), &chart, nullptr), 1);
    plot.OnDrag(hit, chart.At(15000.0f, 0), &chart, nullptr);
    EXPECT_NEAR(plot.GetPoint(2)->GetUpperX(), 5000.0, 0.01);
}

TEST_F(LimitChart, ALevelDragMovesOnlyTheLevel)
{
    plot.AutoInit(2, 20.0f, 20000.0f);
    plot.GetPoint(0)->SetYMax(-4.0f);
    // The point index -1 makes this a drag of the plot's level and not of one band.
    const CChartHP hit{0, -1, 14, 1};
    ASSERT_EQ(plot.OnBeginDrag(hit, chart.At(1000.0f, 20.0f), &chart, nullptr), 1);
    EXPECT_TRUE(plot.IsLevelDrag());
    // The drag rectangle reaches 3 pixels below the line of 0, the lowest place an upper limit may
    // go.
    EXPECT_EQ(plot.GetLastDragRect().bottom, chart.YDPtoLP(0.0f) + 3);
    plot.OnDrag(hit, chart.At(1000.0f, 12.0f), &chart, nullptr);
    EXPECT_NEAR(plot.GetPlotYMax(), 12.0f, 0.2);
    // The offset stays as it was, so the band's absolute limit moves along with the level.
    EXPECT_FLOAT_EQ(plot.GetPoint(0)->GetYMax(), -4.0f);
    // Held so that every band's absolute limit stays within 0 dB and 20 dB.
    plot.OnDrag(hit, chart.At(1000.0f, 28.0f), &chart, nullptr);
    // The band with offset 0 is the one that stops the level on the way up, at 20 + 0 = 20.
    EXPECT_NEAR(plot.GetPlotYMax(), 20.0f, 1e-4);
    plot.OnDrag(hit, chart.At(1000.0f, -10.0f), &chart, nullptr);
    // On the way down the band with offset -4 stops it first: at level 4 its absolute limit is 4 -
    // 4 = 0.
    EXPECT_NEAR(plot.GetPlotYMax(), 4.0f, 1e-4);
}

// Keeps the raster operation of every line drawn.
class ModeTarget : public FixedMetricsTarget
{
public:
    // The points are ignored. What tells a normal line from an inverted one is the raster
    // operation in force when it is drawn.
    void Polyline(const CPoint*, int) override { m_modes.push_back(GetROP2()); }
    std::vector<int> m_modes;
};

TEST_F(LimitChart, ExtentsInvertWhileADragRuns)
{
    plot.AutoInit(2, 20.0f, 20000.0f);
    ModeTarget idle;
    plot.OnDraw(&idle, &chart);
    ASSERT_FALSE(idle.m_modes.empty());
    for (int mode : idle.m_modes)
        EXPECT_EQ(mode, R2_COPYPEN);
    const CChartHP hit{0, 0, 14, 1};
    ASSERT_EQ(plot.OnBeginDrag(hit, chart.At(100.0f, 20.0f), &chart, nullptr), 1);
    ModeTarget dragging;
    plot.OnDraw(&dragging, &chart);
    // A line drawn twice with R2_NOTXORPEN restores what was under it, which lets moving lines be
    // taken away without a full repaint.
    for (int mode : dragging.m_modes)
        EXPECT_EQ(mode, R2_NOTXORPEN);
    // OnDraw has to put the raster operation back, or whatever is drawn next on the same target
    // would be inverted as well.
    EXPECT_EQ(dragging.GetROP2(), R2_COPYPEN);
    ModeTarget end;
    plot.OnEndDrag(hit, CPoint(), &chart, &end);
    ASSERT_FALSE(end.m_modes.empty());
    // Ending the drag on a target finishes with normal lines, so the final position stays visible.
    EXPECT_EQ(end.m_modes.back(), R2_COPYPEN);
}

TEST(LimitPlotToolText, FormatsFollowTheEditBitsAndTheCentre)
{
    CLimitPlot plot;
    plot.AddPoint(0.0f, 0, 0, 2);
    plot.GetPoint(0)->SetXRange(1000.0f, 2000.0f);
    plot.AddPoint(5000.0f, 0, 0, 2);
    // The range is changed after the insertion and the list is not sorted again, so this band
    // keeps index 1 although its centre is now about 28.3.
    plot.GetPoint(1)->SetXRange(20.0f, 40.0f); // centre below 100
    plot.m_strXUnits = "Hz";
    plot.m_strYUnits = "dB";
    plot.m_hit.m_nPoint = 0;
    // From a centre of 100 upwards the frequencies have no decimals and the second is padded to
    // five places, hence the space before 2000. Band 1 below gets one decimal and no padding.
    EXPECT_EQ(plot.ToolText().str(), "1000/ 2000Hz,-6.0/20.0dB");
    plot.m_hit.m_nPoint = 1;
    EXPECT_EQ(plot.ToolText().str(), "20.0/40.0Hz,-6.0/20.0dB");
    plot.ModifyPlotStyle(PlotStyle::limitVerticalEdit, FALSE);
    plot.m_hit.m_nPoint = 0;
    // Without the vertical edit bit the limits drop out of the text and the frequencies remain.
    EXPECT_EQ(plot.ToolText().str(), "1000/ 2000Hz");
    plot.m_hit.m_nPoint = 1;
    EXPECT_EQ(plot.ToolText().str(), "20.0/40.0Hz");
    plot.m_strYUnits.Empty();
    // An empty Y unit suppresses the whole text, even though only frequencies would be shown at
    // this point.
    EXPECT_EQ(plot.ToolText().str(), "");
    plot.m_strYUnits = "dB";
    plot.m_hit.m_nPoint = -1;
    EXPECT_EQ(plot.ToolText().str(), "");
    plot.m_hit.m_nPoint = 0;
    plot.ModifyPlotStyle(PlotStyle::limitFrequencyEdit, FALSE);
    // The vertical edit bit is still off from above, so now there is nothing left to show.
    EXPECT_EQ(plot.ToolText().str(), "");
}

TEST(LimitPlotArchive, RecordsAreByteExact)
{
    CLimitPoint band(1000.0f, -3.0f, 2.5f, 2.0f);
    band.SetType(0x10002);
    band.SetActive(0);
    std::vector<BYTE> expected;
    // A band is stored as upper offset, lower offset, alpha and centre, followed by the active
    // flag and the type. The order differs from the constructor's, which starts with the centre.
    for (float v : {-3.0f, 2.5f, 2.0f, 1000.0f})
        PutFloat(expected, v);
    PutLong(expected, 0);
    PutLong(expected, 0x10002);
    EXPECT_EQ(StoredBytes(band), expected);
    EXPECT_EQ(CLimitPoint::schema, 0u);

    CLimitPlot plot;
    EXPECT_EQ(plot.GetSchema(), 2u);
    EXPECT_STREQ(plot.GetClassName(), "CLimitPlot");
    plot.SetTitle("Limits");
    plot.SetPenStyle(RGB(255, 0, 0), PS_SOLID, 1, 2);
    // The centre is the root of 100 x 400, or 200, and alpha is 2, which gives the last two floats
    // of the band's record below.
    plot.AutoInit(1, 100.0f, 400.0f);
    plot.SetPlotYMax(12.0f);
    plot.SetPlotYMin(-4.0f);
    plot.GetPoint(0)->SetYMax(-1.0f);
    // The title is stored as a length byte followed by its characters, without a closing zero.
    std::vector<BYTE> record = {6, 'L', 'i', 'm', 'i', 't', 's'};
    PutLong(record, 0xF00A3); // visible, drag, normal pen, selectable, four edit bits
    PutLong(record, PS_SOLID);
    PutLong(record, RGB(255, 0, 0));
    PutLong(record, 1);
    PutLong(record, 2);
    PutFloat(record, 12.0f);
    PutFloat(record, -4.0f);
    for (float v : {-1.0f, 0.0f, 2.0f, 200.0f})
        PutFloat(record, v);
    // The band's active flag, followed by its type.
    PutLong(record, 1);
    PutLong(record, 0);
    EXPECT_EQ(StoredBytes(plot), record);

    // A reader holding as many bands gets them back; the count is not stored.
    CLimitPlot copy;
    copy.AutoInit(1, 20.0f, 20000.0f);
    LoadBytes(copy, record);
    EXPECT_EQ(copy.GetTitle().str(), "Limits");
    EXPECT_FLOAT_EQ(copy.GetPlotYMax(), 12.0f);
    EXPECT_FLOAT_EQ(copy.GetPlotYMin(), -4.0f);
    EXPECT_FLOAT_EQ(copy.GetPoint(0)->GetX(), 200.0f);
    EXPECT_FLOAT_EQ(copy.GetPoint(0)->GetYMax(), -1.0f);
    // Storing the copy again must give the same bytes, which also covers the fields not compared
    // one by one.
    EXPECT_EQ(StoredBytes(copy), record);
}

TEST(LimitPlotArchive, ChartDataStoresAndLoadsTheClass)
{
    CChartData data;
    auto* plot = new CLimitPlot;
    plot->SetPlotYMax(15.0f);
    data.AddPlot(plot);
    const std::vector<BYTE> bytes = StoredBytes(data);
    const std::string name = "CLimitPlot";
    // Makes sure that the fixed positions read below exist.
    ASSERT_GT(bytes.size(), 8 + name.size());
    // Count, new-class tag, schema 2, the name.
    EXPECT_EQ(bytes[2], 0xFF);
    EXPECT_EQ(bytes[3], 0xFF);
    EXPECT_EQ(bytes[4], 2);
    // The name starts at byte 8, after four 16-bit values: the count, the tag, the schema and the
    // length of the name.
    EXPECT_EQ(std::string(bytes.begin() + 8, bytes.begin() + 8 + long(name.size())), name);
    CChartData loaded;
    LoadBytes(loaded, bytes);
    ASSERT_EQ(loaded.GetPlotCount(), 1);
    const auto* back = dynamic_cast<const CLimitPlot*>(loaded.GetPlot(0));
    ASSERT_NE(back, nullptr);
    EXPECT_FLOAT_EQ(back->GetPlotYMax(), 15.0f);
}

TEST(LimitPlotArchive, TheFuzzSeedOfEditablePlotsLoads)
{
    std::ifstream in(std::string(SORVAN_TEST_DATA_DIR) + "/fuzz/chartdata/limit_and_eq.bin",
                     std::ios::binary);
    // The extra brackets round the first iterator keep the compiler from reading this line as a
    // function declaration.
    const std::vector<BYTE> bytes((std::istreambuf_iterator<char>(in)),
                                  std::istreambuf_iterator<char>());
    // A file that cannot be opened also gives no bytes, so a wrong data path stops the test here.
    ASSERT_FALSE(bytes.empty());
    CChartData data;
    LoadBytes(data, bytes);
    ASSERT_EQ(data.GetPlotCount(), 2);
    const auto* limits = dynamic_cast<const CLimitPlot*>(data.GetPlot(0));
    const auto* eq = dynamic_cast<const CEqPlot*>(data.GetPlot(1));
    ASSERT_NE(limits, nullptr);
    ASSERT_NE(eq, nullptr);
    EXPECT_FLOAT_EQ(limits->GetPlotYMin(), -6.0f);
    EXPECT_FLOAT_EQ(eq->GetPlotGain(), -1.5f);
    EXPECT_EQ(eq->GetTitle().str(), "EQ");
}

// ---- "Limits Edit" ----

struct LimitsEdit : testing::Test
{
    CLimitPlot plot;
    void SetUp() override
    {
        // Gives three touching bands: 50 to 100, 100 to 200 and 200 to 400. Each range is set
        // before the next band is added, so the next centre sorts behind it: 150 after 70.7, then
        // 300 after 141.4.
        plot.AddPoint(150.0f, 0, 0, 2);
        plot.GetPoint(0)->SetXRange(50.0f, 100.0f);
        plot.AddPoint(150.0f, 0, 0, 2);
        plot.GetPoint(1)->SetXRange(100.0f, 200.0f);
        plot.AddPoint(300.0f, 0, 0, 2);
        plot.GetPoint(2)->SetXRange(200.0f, 400.0f);
        plot.SetValidRange(20.0f, 20000.0f);
        plot.m_strXUnits = "Hz";
        plot.m_strYUnits = "dB";
    }
};

TEST_F(LimitsEdit, OpensWithTheBandAndAppliesBoostAndCut)
{
    CLimitEditData data;
    ASSERT_TRUE(plot.LoadEditData(1, data));
    EXPECT_FLOAT_EQ(data.m_fLower, 100.0f);
    EXPECT_FLOAT_EQ(data.m_fUpper, 200.0f);
    // The dialog shows the limits with their signs turned: the lower limit of -6 is a boost of 6,
    // and the upper limit of 20 is a cut of -20.
    EXPECT_FLOAT_EQ(data.m_fBoost, 6.0f);
    EXPECT_FLOAT_EQ(data.m_fCut, -20.0f);
    EXPECT_FLOAT_EQ(data.m_fBoostHigh, 20.0f);
    EXPECT_FLOAT_EQ(data.m_fCutLow, -100.0f);
    EXPECT_FLOAT_EQ(data.m_fFreqLow, 20.0f);
    EXPECT_FLOAT_EQ(data.m_fFreqHigh, 20000.0f);
    data.m_fBoost = 10.0f;
    data.m_fCut = -12.0f;
    plot.ApplyEditData(1, data);
    // Applying turns the signs back and takes off the level: -10 - (-6) = -4 for the boost of 10,
    // and 12 - 20 = -8 for the cut of -12.
    EXPECT_FLOAT_EQ(plot.GetPoint(1)->GetYMin(), -4.0f);
    EXPECT_FLOAT_EQ(plot.GetPoint(1)->GetYMax(), -8.0f);
    EXPECT_FLOAT_EQ(plot.GetYMin(150.0f), -10.0f);
    EXPECT_FLOAT_EQ(plot.GetYMax(150.0f), 12.0f);
    // Indices just below and just above the three bands are both refused.
    EXPECT_FALSE(plot.LoadEditData(-1, data));
    EXPECT_FALSE(plot.LoadEditData(3, data));
    EXPECT_EQ(plot.EditPoint(-1, nullptr), 0);
}

TEST_F(LimitsEdit, ALowerEdgeMovesThePreviousBandWithinATwelfthOctave)
{
    CLimitEditData data;
    plot.LoadEditData(1, data);
    data.m_fLower = 80.0f;
    plot.ApplyEditData(1, data);
    EXPECT_NEAR(plot.GetPoint(0)->GetUpperX(), 80.0, 1e-3);
    EXPECT_NEAR(plot.GetPoint(1)->GetLowerX(), 80.0, 1e-3);
    plot.LoadEditData(1, data);
    // 30 lies below the whole of band 0, which starts at 50. The edge stops where that band is
    // still a twelfth of an octave wide, at about 52.97.
    data.m_fLower = 30.0f;
    plot.ApplyEditData(1, data);
    EXPECT_NEAR(plot.GetPoint(0)->GetUpperX() / plot.GetPoint(0)->GetLowerX(), twelfth, 1e-5);
    EXPECT_NEAR(plot.GetPoint(1)->GetLowerX(), 50.0 * twelfth, 1e-3);
    // An upper edge beyond the valid range is cut to its end.
    plot.LoadEditData(2, data);
    data.m_fUpper = 30000.0f;
    plot.ApplyEditData(2, data);
    EXPECT_NEAR(plot.GetPoint(2)->GetUpperX(), 20000.0, 0.01);
}

TEST(LimitsEditExchange, RefusesOutOfRangeAndUnreadableFieldsAndKeepsTheValues)
{
    CLimitEditData data;
    data.m_fBoost = 6.0f;
    data.m_fCut = -20.0f;
    data.m_fLower = 100.0f;
    data.m_fUpper = 200.0f;
    data.m_fBoostHigh = 20.0f;
    data.m_fCutLow = -100.0f;
    data.m_fFreqLow = 20.0f;
    data.m_fFreqHigh = 20000.0f;
    // The argument gives the direction: false writes the values into the control texts, true reads
    // the texts back and checks them.
    CDialogExchange load(false);
    ExchangeLimitEdit(load, data);
    EXPECT_EQ(load.m_texts[IDC_LIMIT_BOOST].str(), "6");
    EXPECT_EQ(load.m_texts[IDC_LIMIT_CUT].str(), "-20");
    EXPECT_EQ(load.m_texts[IDC_LIMIT_LOWER].str(), "100");

    const struct
    {
        int control;
        const char* text;
        // The bounds quoted for an edge include the other edge: the lower one may go from 20 to
        // the present 200, the upper one from the present 100 to 20000.
        const char* message;
    } cases[] = {
        {IDC_LIMIT_BOOST, "25", "Please enter a number between 0 and 20."},
        {IDC_LIMIT_BOOST, "abc", "Please enter a number."},
        {IDC_LIMIT_CUT, "5", "Please enter a number between -100 and 0."},
        {IDC_LIMIT_LOWER, "250", "Please enter a number between 20 and 200."},
        {IDC_LIMIT_UPPER, "30000", "Please enter a number between 100 and 20000."},
        {IDC_LIMIT_UPPER, "", "Please enter a number."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        CDialogExchange save(true);
        // All fields start from valid texts and only one is spoiled, so the failed control must be
        // the one named in the case.
        save.m_texts = load.m_texts;
        save.m_texts[c.control] = c.text;
        CLimitEditData result = data;
        ExchangeLimitEdit(save, result);
        EXPECT_TRUE(save.Failed());
        EXPECT_EQ(save.GetFailedControl(), c.control);
        EXPECT_EQ(save.GetMessage().str(), c.message);
        // These are compared with the starting values because a refused exchange must not leave a
        // half-read field behind.
        EXPECT_FLOAT_EQ(result.m_fBoost, 6.0f);
        EXPECT_FLOAT_EQ(result.m_fCut, -20.0f);
        EXPECT_FLOAT_EQ(result.m_fUpper, 200.0f);
    }
    CDialogExchange save(true);
    save.m_texts = load.m_texts;
    // Spaces around a number are accepted.
    save.m_texts[IDC_LIMIT_BOOST] = " 10 ";
    save.m_texts[IDC_LIMIT_CUT] = "-12";
    ExchangeLimitEdit(save, data);
    EXPECT_FALSE(save.Failed());
    EXPECT_FLOAT_EQ(data.m_fBoost, 10.0f);
    EXPECT_FLOAT_EQ(data.m_fCut, -12.0f);
}

// The plot with the dialog answered by a script instead of a user.
class ScriptedLimitPlot : public CLimitPlot
{
public:
    // Control and text for each step. The dialog is accepted once after every entry, in this
    // order.
    std::vector<std::pair<int, const char*>> m_typed;
    std::vector<std::string> m_messages;
    int m_nAcceptTries = 0;

protected:
    // Takes the place of the modal run when EditPoint opens the dialog. The data is overwritten
    // only on IDOK, so a refused script hands back what came in.
    int RunEditDialog(CLimitEditData& data) override
    {
        CLimitEditDlg dlg;
        // Collects the messages, so no message box waits for a user.
        dlg.m_showMessage = [this](const CString& text) { m_messages.push_back(text.str()); };
        dlg.SetData(data);
        for (const auto& [control, text] : m_typed) {
            dlg.Edit(control)->setText(text);
            ++m_nAcceptTries;
            dlg.accept();
            // A refused accept leaves the dialog open with its texts. The loop then types the next
            // entry into the same dialog, as a user would.
            if (dlg.result() == QDialog::Accepted) {
                data = dlg.GetData();
                return IDOK;
            }
        }
        return IDCANCEL;
    }
};

TEST(LimitsEditDialog, ABoostAboveTheLimitKeepsTheDialogOpen)
{
    // Qt needs its application object before the dialog's widgets are created.
    TestApp();
    ScriptedLimitPlot plot;
    plot.AutoInit(3, 20.0f, 20000.0f);
    plot.SetValidRange(20.0f, 20000.0f);
    // 25 dB against a limit of 20 is refused and nothing changes; 10 dB then closes it.
    plot.m_typed = {{IDC_LIMIT_BOOST, "25"}};
    EXPECT_EQ(plot.EditPoint(1, nullptr), 0);
    ASSERT_EQ(plot.m_messages.size(), 1u);
    EXPECT_EQ(plot.m_messages[0], "Please enter a number between 0 and 20.");
    EXPECT_FLOAT_EQ(plot.GetPoint(1)->GetYMin(), 0.0f);

    plot.m_typed = {{IDC_LIMIT_BOOST, "25"}, {IDC_LIMIT_BOOST, "10"}};
    EXPECT_EQ(plot.EditPoint(1, nullptr), 1);
    // The list is not cleared between the two runs: one message comes from the first and one from
    // the refused 25 of the second.
    EXPECT_EQ(plot.m_messages.size(), 2u);
    // The accepted boost of 10 is a lower limit of -10, and -10 + 6 gives the offset -4.
    EXPECT_FLOAT_EQ(plot.GetPoint(1)->GetYMin(), -4.0f);
}

TEST(LimitsEditDialog, ShowsTheChartUnitsAndDisablesWhatCannotBeEdited)
{
    TestApp();
    CLimitEditDlg dlg;
    CLimitEditData data;
    data.m_strXUnits = "kHz";
    data.m_strYUnits = "dBr";
    data.m_fFreqHigh = FLT_MAX; // a linear band: only the frequencies
    // Units and enabled states are set from the data at once, so the dialog need not be shown or
    // run for the checks below.
    dlg.SetData(data);
    EXPECT_EQ(dlg.Label(IDC_LIMIT_LOWER_UNIT)->text().toStdString(), "kHz");
    EXPECT_EQ(dlg.Label(IDC_LIMIT_UPPER_UNIT)->text().toStdString(), "kHz");
    EXPECT_EQ(dlg.Label(IDC_LIMIT_BOOST_UNIT)->text().toStdString(), "dBr");
    EXPECT_EQ(dlg.Label(IDC_LIMIT_CUT_UNIT)->text().toStdString(), "dBr");
    EXPECT_FALSE(dlg.Edit(IDC_LIMIT_BOOST)->isEnabled());
    EXPECT_FALSE(dlg.Label(IDC_LIMIT_BOOST_LABEL)->isEnabled());
    EXPECT_FALSE(dlg.Edit(IDC_LIMIT_CUT)->isEnabled());
    EXPECT_FALSE(dlg.Label(IDC_LIMIT_CUT_LABEL)->isEnabled());
    EXPECT_TRUE(dlg.Edit(IDC_LIMIT_LOWER)->isEnabled());
    EXPECT_TRUE(dlg.Edit(IDC_LIMIT_UPPER)->isEnabled());
    EXPECT_EQ(dlg.windowTitle().toStdString(), "Limits Edit");
}

} // namespace
