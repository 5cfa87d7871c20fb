// The chart's measuring cursors: where they are made, what hits them, how they move and what
// they read.
#include "chart_interaction_support.h"
#include "tesk/QtChartPaintTarget.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace {

// Drives the chart's measuring cursors and checks their places, hits, readings, drags and drawing.
// The fixture attaches one plot; tests then make a pair of cursors with a Show call, move them
// with SetCursorsAt or the mouse, and read them back through the chart. The host and the parent
// record what reaches them: capture, tips, invalidated areas and notifications. The drag state
// m_nZoomDir is a static member of CChartCtrl, shared by all charts, so a drag has to be ended or
// cancelled before a test is done. OpenLockCursor makes LockToX public, so that a cursor outside
// the chart's own pair can be placed directly.
struct OpenLockCursor : CLockCursor
{
    using CLockCursor::CLockCursor;
    using CLockCursor::LockToX;
};

struct CursorFixture : InteractionFixture
{
    EditablePlot* plot = nullptr;

    void SetUp() override
    {
        InteractionFixture::SetUp();
        // The units are set before any cursor is made, and the tests expect new cursors to carry
        // them.
        chart.SetXAxisUnits("Hz");
        chart.SetYAxisUnits(CChartCtrl::YAXIS_Y1, "dB");
        // A step at 40 and a slope from 60 to 80.
        plot = new EditablePlot("steps", {0, 20, 40, 40, 60, 80, 100}, {5, 5, 5, 15, 15, 35, 35});
        data.AddPlot(plot);
        Attach();
    }
    // A plot area whose left and top edges are given, with the view 0 to 100.
    void PlaceArea(const CRect& rc)
    {
        // Pixels and values are converted by way of the plot rectangle, so the viewport is
        // recalculated as soon as the rectangle changes.
        chart.SetPlotRect(rc);
        chart.RecalcViewport();
    }
};

// Wherever the plot area lies in the window (wide left or top margins), the new cursors sit at
// a half and three fifths of its width or height.
TEST_F(CursorFixture, VerticalCursorsSitAtHalfAndSixTenthsOfThePlotWidth)
{
    // The readings must not depend on the margins. In the area from column 300 to 500 the cursors
    // belong at 300 + 100 = 400 and 300 + 120 = 420, which read 50 and 60. Half of the right edge,
    // 250, would lie outside the area.
    for (const CRect& area :
         {CRect(0, 0, 400, 300), CRect(100, 0, 400, 300), CRect(300, 40, 500, 300)}) {
        SCOPED_TRACE(area.left);
        PlaceArea(area);
        chart.ShowVertCursors();
        EXPECT_EQ(chart.GetCursorType(), CChartCtrl::CURSOR_VERT);
        EXPECT_NEAR(chart.GetCursorXPos(0), 50.0f, 1e-4);
        EXPECT_NEAR(chart.GetCursorXPos(1), 60.0f, 1e-4);
        EXPECT_EQ(std::string(chart.GetCursor(0)->GetXUnits()), "Hz");
        // The locked pair replaces the plain one without a RemoveCursors in between, and starts at
        // the same places.
        chart.ShowVertLockCursors();
        EXPECT_NEAR(chart.GetCursorXPos(0), 50.0f, 1e-4);
        EXPECT_NEAR(chart.GetCursorXPos(1), 60.0f, 1e-4);
        chart.RemoveCursors();
    }
}

TEST_F(CursorFixture, HorizontalCursorsSitAtHalfAndSixTenthsOfThePlotHeight)
{
    // Values grow upwards while rows grow downwards, so the second cursor, three fifths of the
    // height below the top, reads 40 and not 60. In the area from row 200 to 300 that is row 260.
    for (const CRect& area : {CRect(0, 0, 400, 300), CRect(0, 200, 400, 300)}) {
        SCOPED_TRACE(area.top);
        PlaceArea(area);
        chart.ShowHorzCursors();
        EXPECT_EQ(chart.GetCursorType(), CChartCtrl::CURSOR_HORZ);
        EXPECT_NEAR(chart.GetCursorYPos(0), 50.0f, 1e-4);
        EXPECT_NEAR(chart.GetCursorYPos(1), 40.0f, 1e-4);
        EXPECT_EQ(std::string(chart.GetCursor(1)->GetYUnits()), "dB");
        EXPECT_FLOAT_EQ(chart.GetCursorXPos(2), 0.0f); // no third cursor
        chart.RemoveCursors();
    }
}

TEST_F(CursorFixture, ACursorIsHitFourPixelsAwayButNotFive)
{
    PlaceArea(CRect(0, 0, 400, 300));
    chart.ShowVertCursors();
    // The cursor keeps its place as an axis value, while the offsets in the table are pixels, so
    // the place is converted first.
    const LONG px = chart.XDPtoLP(chart.GetCursorXPos(0));
    const LONG py = 150;
    CChartHP hp;
    const struct
    {
        LONG dx;
        bool hit;
    } table[] = {{0, true}, {4, true}, {-4, true}, {5, false}, {-5, false}};
    for (const auto& row : table) {
        SCOPED_TRACE(row.dx);
        EXPECT_EQ(chart.GetCursor(0)->HitTest(hp, CPoint(px + row.dx, py), &chart, HTD_PLOTS),
                  row.hit ? 1 : 0);
    }
    // The spot that was hit with HTD_PLOTS is missed when only HTD_AREAS is asked for.
    EXPECT_EQ(chart.GetCursor(0)->HitTest(hp, CPoint(px, py), &chart, HTD_AREAS), 0);
    chart.ShowHorzCursors();
    const LONG cy = chart.YDPtoLP(chart.GetCursorYPos(0));
    // A horizontal cursor is measured by rows, with the same limit: 4 pixels below it is a hit, 5
    // above it is not.
    EXPECT_EQ(chart.GetCursor(0)->HitTest(hp, CPoint(10, cy + 4), &chart, HTD_PLOTS), 1);
    EXPECT_EQ(chart.GetCursor(0)->HitTest(hp, CPoint(10, cy - 5), &chart, HTD_PLOTS), 0);
}

TEST_F(CursorFixture, ShowingAnotherKindReplacesBothAndAnEmptyAreaMakesNone)
{
    chart.ShowHorzCursors();
    CCursor* old = chart.GetCursor(0);
    old->AddRef(); // kept alive to see the list let it go
    chart.ShowVertCursors();
    EXPECT_EQ(chart.GetCursorCount(), 2);
    EXPECT_NE(dynamic_cast<CVCursor*>(chart.GetCursor(0)), nullptr);
    EXPECT_NE(dynamic_cast<CVCursor*>(chart.GetCursor(1)), nullptr);
    // The one reference left is the test's own, taken by AddRef, so the chart has given up its
    // share. Without that extra reference the old cursor could not be asked here.
    EXPECT_EQ(old->GetRefCount(), 1);
    old->Release();

    chart.RemoveCursors();
    // An empty plot area offers no place for a cursor, so the Show call makes none and the type
    // stays CURSOR_NONE.
    PlaceArea(CRect());
    chart.ShowHorzCursors();
    EXPECT_EQ(chart.GetCursorCount(), 0);
    EXPECT_EQ(chart.GetCursorType(), CChartCtrl::CURSOR_NONE);
}

TEST_F(CursorFixture, HiddenCursorsComeBackAndRemovedOnesDoNot)
{
    chart.ShowVertLockCursors();
    // Hiding drops the cursors but keeps their kind in mind, which is how ShowCursors can make a
    // locked pair again. RemoveCursors forgets the kind as well, so the later ShowCursors has
    // nothing to bring back.
    chart.HideCursors();
    EXPECT_EQ(chart.GetCursorCount(), 0);
    EXPECT_EQ(chart.GetCursorType(), CChartCtrl::CURSOR_NONE);
    chart.ShowCursors();
    EXPECT_EQ(chart.GetCursorType(), CChartCtrl::CURSOR_VERTLOCK);
    EXPECT_EQ(chart.GetCursorCount(), 2);
    chart.RemoveCursors();
    chart.ShowCursors();
    EXPECT_EQ(chart.GetCursorCount(), 0);
    // The same kind shown already: nothing is made again.
    chart.ShowVertCursors();
    CCursor* first = chart.GetCursor(0);
    chart.ShowCursors();
    EXPECT_EQ(chart.GetCursor(0), first);
}

TEST_F(CursorFixture, SetCursorsAtMovesTheReadingValueOnly)
{
    chart.ShowVertCursors();
    // The two numbers go to the coordinate that the current kind measures: X for vertical cursors
    // here, Y for the horizontal ones below. The other coordinate keeps its value.
    chart.SetCursorsAt(10, 20);
    EXPECT_FLOAT_EQ(chart.GetCursorXPos(0), 10.0f);
    EXPECT_FLOAT_EQ(chart.GetCursorXPos(1), 20.0f);
    EXPECT_FLOAT_EQ(chart.GetCursorYPos(0), 0.0f);
    chart.ShowHorzCursors();
    const float x = chart.GetCursorXPos(0);
    chart.SetCursorsAt(70, 30);
    EXPECT_FLOAT_EQ(chart.GetCursorYPos(0), 70.0f);
    EXPECT_FLOAT_EQ(chart.GetCursorYPos(1), 30.0f);
    EXPECT_FLOAT_EQ(chart.GetCursorXPos(0), x);
}

TEST_F(CursorFixture, ALockedCursorReadsTheSelectedPlot)
{
    chart.ShowVertLockCursors();
    EXPECT_FLOAT_EQ(chart.GetCursorYPos(0), 0.0f); // until it is moved
    // A locked cursor takes its Y from the selected plot, so the plot is selected before the
    // cursors are moved.
    chart.SelectPlot(CChartHP{0, -1, CHK_PLOT, 0}, FALSE);
    // Between two samples Y is interpolated: 70 is halfway from (60, 15) to (80, 35) and reads 25.
    // Outside the samples, at -10 and 120, the reading is 0 and not the value at the nearer end, 5
    // or 35.
    const struct
    {
        float x, y;
    } table[] = {{20, 5}, {40, 5}, {30, 5}, {70, 25}, {60, 15}, {-10, 0}, {120, 0}};
    for (const auto& row : table) {
        SCOPED_TRACE(row.x);
        chart.SetCursorsAt(row.x, row.x);
        EXPECT_NEAR(chart.GetCursorYPos(0), row.y, 1e-4);
    }
    chart.SetCursorsAt(39.5f, 0);
    EXPECT_FLOAT_EQ(chart.GetCursorYPos(0), 5.0f);
    // The step: the later of two samples at the same X.
    OpenLockCursor open(0, "Hz", "dB");
    // Two samples, 5 and 15, share X = 40. At exactly 40 the reading is 5; just past it, at
    // 40.001, it is 15.
    open.LockToX(40.0f, &chart);
    EXPECT_FLOAT_EQ(open.GetY(), 5.0f);
    open.LockToX(40.001f, &chart);
    EXPECT_NEAR(open.GetY(), 15.0f, 1e-3);
}

TEST_F(CursorFixture, DraggingACursorMovesItAndReportsTheEnd)
{
    chart.ShowVertCursors();
    const CRect& rc = chart.GetPlotRect();
    // Three pixels beside the cursor is within the four that still hit it, so the press starts a
    // drag.
    const CPoint on(chart.XDPtoLP(chart.GetCursorXPos(0)) + 3, (rc.top + rc.bottom) / 2);
    Press(on);
    EXPECT_EQ(CChartCtrl::m_nZoomDir, CChartCtrl::ZOOM_DRAGCURSOR);
    EXPECT_TRUE(host.m_bCapture);
    EXPECT_TRUE(host.m_bTipShown);
    EXPECT_EQ(host.m_strTip, std::string(chart.GetCursor(0)->ToolText()));
    Move(CPoint(rc.left + 40, on.y));
    // The cursor goes to the pointer's own column; the three pixels between them at the press are
    // not kept.
    EXPECT_FLOAT_EQ(chart.GetCursorXPos(0), chart.LPtoXDP(rc.left + 40));
    EXPECT_EQ(host.m_strTip, std::string(chart.GetCursor(0)->ToolText()));
    Move(CPoint(rc.left - 30, on.y)); // kept in the plot area
    EXPECT_FLOAT_EQ(chart.GetCursorXPos(0), chart.LPtoXDP(rc.left));
    Release(CPoint(rc.left - 30, on.y));
    // The pointer moved twice but there is one notification, for the end of the drag.
    EXPECT_EQ(parent.Codes(), std::vector<UINT>{CHN_CURSORDRAGGED});
    EXPECT_EQ(parent.m_nModified, 1);
    EXPECT_EQ(CChartCtrl::m_nZoomDir, CChartCtrl::ZOOM_NONE);
    EXPECT_FALSE(host.m_bCapture);
    EXPECT_FALSE(host.m_bTipShown);
}

TEST_F(CursorFixture, CancellingACursorDragNotifiesOnlyWhenAsked)
{
    chart.ShowHorzCursors();
    const CRect& rc = chart.GetPlotRect();
    const CPoint on(rc.left + 20, chart.YDPtoLP(chart.GetCursorYPos(1)));
    for (const int notify : {0, 1}) {
        SCOPED_TRACE(notify);
        parent.m_notes.clear();
        Press(on);
        ASSERT_EQ(CChartCtrl::m_nZoomDir, CChartCtrl::ZOOM_DRAGCURSOR);
        // Cleared after the press, so that what is recorded below comes from CancelDrag alone.
        host.m_invalidated.clear();
        chart.CancelDrag(notify);
        EXPECT_EQ(CChartCtrl::m_nZoomDir, CChartCtrl::ZOOM_NONE);
        EXPECT_FALSE(host.m_bCapture);
        EXPECT_EQ(parent.m_notes.size(), notify ? 1u : 0u);
        EXPECT_EQ(host.m_invalidated.empty(), notify == 0); // the info text
        // The press is completed only after the checks, so that the next pass starts with the
        // button up.
        Release(on);
    }
}

TEST_F(CursorFixture, DrawingACursorTwiceLeavesThePlotAreaAsItWas)
{
    TestApp();
    QImage image(400, 300, QImage::Format_RGB32);
    QPainter painter(&image);
    QtChartPaintTarget target(&image, &painter, false);
    chart.SetPrintInfo(CRect(0, 0, 400, 300));
    chart.OnDraw(&target);
    painter.end();
    // A copy with its own pixels, since the image is painted on again below.
    const QImage before = image.copy();
    chart.SelectPlot(CChartHP{0, -1, CHK_PLOT, 0}, FALSE);
    OpenLockCursor cursor(70, "Hz", "dB");
    cursor.LockToX(70, &chart);
    // The target was given pointers to this painter and this image, so the same painter is opened
    // again instead of a new one.
    painter.begin(&image);
    cursor.OnDraw(&target, &chart);
    painter.end();
    // Without this check, a cursor that draws nothing would pass the comparison at the end.
    EXPECT_NE(image, before);
    painter.begin(&image);
    // Drawing the cursor is its own inverse, so a second draw at the same place wipes it without
    // repainting the chart. The cursor must not move between the two draws, or both lines would
    // stay.
    cursor.OnDraw(&target, &chart);
    painter.end();
    EXPECT_EQ(image, before);
}

} // namespace

namespace {

// A parent that can take over the drawing of the cursor information. It stores a copy of the
// record, so the test can look at it after the call, and returns an answer the test chooses: 1
// says that the parent has drawn the text, 0 leaves it to the chart.
class InfoParent : public RecordingParent
{
public:
    long OnDrawInfoText(CHARTINFOTEXT* record) override
    {
        records.push_back(*record);
        return answer;
    }
    std::vector<CHARTINFOTEXT> records;
    long answer = 0;
};

// Picks the texts placed inside rc. PtInRect leaves out the bottom edge, so testing y - 1 counts a
// text whose y equals rc.bottom and leaves out one whose y equals rc.top.
std::vector<FixedMetricsTarget::Text> TextsIn(const FixedMetricsTarget& paint, const CRect& rc)
{
    std::vector<FixedMetricsTarget::Text> texts;
    for (const FixedMetricsTarget::Text& t : paint.m_texts)
        if (rc.PtInRect(CPoint(t.x, t.y - 1)))
            texts.push_back(t);
    return texts;
}

TEST_F(CursorFixture, ReadOutLinesBesideThePlotsUnlessTheParentDrawsThem)
{
    InfoParent info;
    chart.SetParent(&info);
    chart.ShowVertCursors();
    // The first cursor lies to the right of the second. The read-out still puts the lower value
    // first, 50.0-60.0, and gives the difference as a positive 10.0.
    chart.SetCursorsAt(60, 50);
    FixedMetricsTarget paint;
    chart.OnDraw(&paint);
    const CRect column = chart.GetInfoRect();
    // In an empty column no text would be found at all, and the later check that the chart draws
    // none would prove nothing.
    ASSERT_FALSE(column.IsRectEmpty());
    EXPECT_TRUE(info.records.empty()) << "asked only with CHS_OWNERDRAWINFO";
    std::vector<FixedMetricsTarget::Text> lines = TextsIn(paint, column);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].text, "50.0-60.0Hz");
    EXPECT_EQ(lines[1].text, "dX=10.0Hz");
    EXPECT_EQ(lines[0].x, column.left + chart.GetChartMetrics(18) / 2);
    EXPECT_EQ(lines[0].y, column.top + chart.GetChartMetrics(19));
    EXPECT_EQ(lines[1].y - lines[0].y, chart.GetChartMetrics(4));

    chart.ShowHorzCursors();
    chart.SetCursorsAt(30, 10);
    // The target collects texts from one paint to the next, so the old lines are dropped before
    // each new paint; otherwise the count of two would not hold.
    paint.m_texts.clear();
    chart.OnDraw(&paint);
    lines = TextsIn(paint, column);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].text, "10.0-30.0dB");
    EXPECT_EQ(lines[1].text, "dY=20.0dB");

    // With this style the parent is asked during the paint, and its answer decides whether the
    // chart adds its own lines.
    chart.ModifyChartStyle(CHS_OWNERDRAWINFO, TRUE);
    info.answer = 1;
    paint.m_texts.clear();
    chart.OnDraw(&paint);
    ASSERT_EQ(info.records.size(), 1u);
    EXPECT_EQ(info.records[0].rcBand, chart.GetInfoBandRect());
    EXPECT_EQ(info.records[0].rcReadout, column);
    EXPECT_EQ(info.records[0].rcText, chart.GetInfoLeftRect());
    EXPECT_EQ(info.records[0].pDC, &paint);
    EXPECT_TRUE(TextsIn(paint, column).empty()) << "the parent drew the information";

    // With the answer 0 the parent is still asked, hence the second record, but the chart draws
    // its two lines itself.
    info.answer = 0;
    paint.m_texts.clear();
    chart.OnDraw(&paint);
    EXPECT_EQ(info.records.size(), 2u);
    EXPECT_EQ(TextsIn(paint, column).size(), 2u);
    // info is a local and ends with this test, while the chart belongs to the fixture and outlives
    // it, so the chart must not keep the pointer.
    chart.SetParent(&parent);
}

} // namespace
