// The widget passes real Qt events to the chart: keys, clicks, a held press, drags over a
// cursor and the tool tip, sent with QTest on the offscreen platform.
#include "chart_interaction_support.h"
#include "tesk/ChartWidget.h"

#include <QPainter>
#include <QTest>
#include <QToolTip>

#include <gtest/gtest.h>

#include <filesystem>
#include <utility>

namespace {

// Sends Qt events to a ChartWidget and checks what the chart, its plots and the recording parent
// make of them. WidgetFixture builds a chart with three plots for each test and shows the widget;
// the tests aim at pixels taken from the chart's own conversions between data values and pixels.
// The zoom mode and the persistent-zoom flag are statics of CChartCtrl that outlive a chart, so
// the fixture sets them both before and after a test. The last test needs no chart and draws the
// mouse pointers. The environment class deletes the shared application at the end of the run.
class ApplicationEnvironment : public testing::Environment
{
public:
    // The stored pointer is null before the destructor runs. If no test created the application,
    // this deletes a null pointer, which does nothing.
    void TearDown() override { delete std::exchange(TestAppPointer(), nullptr); }
};

// Runs during static initialisation, before the tests start. GoogleTest takes ownership of the
// environment, so nothing here deletes it.
[[maybe_unused]] const testing::Environment* const applicationEnvironment =
    testing::AddGlobalTestEnvironment(new ApplicationEnvironment);

struct WidgetFixture : testing::Test
{
    // Declared first and so destroyed last: the chart keeps a pointer to the parent and the data,
    // the widget one to the chart.
    RecordingParent parent;
    CChartData data;
    TestChart chart;
    std::unique_ptr<ChartWidget> widget;
    EditablePlot* plots[3] = {};

    void SetUp() override
    {
        // Qt needs an application object before the first widget is constructed.
        TestApp();
        CChartCtrl::m_nZoomDir = CChartCtrl::ZOOM_NONE;
        CChartCtrl::ms_bPersistZoom = 1;
        chart.ModifyChartStyle(CHS_AUTOSCALE, FALSE);
        // The curves lie well apart, flat at 20 and 50 and zigzag between 70 and 80, so a press on
        // one is not near another.
        plots[0] = new EditablePlot("low", {10, 50, 90}, {20, 20, 20});
        plots[1] = new EditablePlot("middle", {10, 50, 90}, {50, 50, 50});
        plots[2] = new EditablePlot("high", {10, 30, 50, 70, 90}, {80, 70, 80, 70, 80});
        for (EditablePlot* p : plots)
            data.AddPlot(p);
        chart.SetData(&data);
        chart.SetAxes(0, 100, 0, 100, 0, 100);
        chart.SetParent(&parent);
        widget = std::make_unique<ChartWidget>(&chart);
        widget->resize(480, 360);
        widget->show();
        // A fatal failure here makes GoogleTest skip the test body; TearDown still runs.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(widget.get()));
        widget->repaint(); // lays the chart out for the widget's fonts
    }
    void TearDown() override
    {
        // The widget was built on the chart's address, so it goes before the chart is taken apart.
        widget.reset();
        chart.SetParent(nullptr);
        CChartCtrl::m_nZoomDir = CChartCtrl::ZOOM_NONE;
        CChartCtrl::ms_bPersistZoom = 1;
    }
    // The result is a whole pixel, so converting it back gives the value of that pixel and not
    // exactly x or y.
    QPoint At(float x, float y) const { return QPoint(chart.XDPtoLP(x), chart.YDPtoLP(y)); }
};

TEST_F(WidgetFixture, KeysCycleTheSelectionPastAHiddenPlot)
{
    plots[1]->Show(FALSE);
    widget->setFocus();
    // Starts on plot 0 with no point selected. Up skips the hidden plot 1 and reaches 2, the next
    // Up wraps to 0, Down wraps back to 2, and Home selects the first plot.
    chart.SelectPlot(CChartHP{0, -1, CHK_PLOT, 0}, FALSE);
    QTest::keyClick(widget.get(), Qt::Key_Up);
    EXPECT_EQ(chart.GetSel()->m_nPlot, 2);
    QTest::keyClick(widget.get(), Qt::Key_Up);
    EXPECT_EQ(chart.GetSel()->m_nPlot, 0);
    QTest::keyClick(widget.get(), Qt::Key_Down);
    EXPECT_EQ(chart.GetSel()->m_nPlot, 2);
    QTest::keyClick(widget.get(), Qt::Key_Home);
    EXPECT_EQ(chart.GetSel()->m_nPlot, 0);
}

TEST_F(WidgetFixture, ClicksInZoomInModeZoomAboutTheCentreAndTheCorner)
{
    const CRect plot = chart.GetPlotRect();
    // Half the plot size, rounded to the nearest pixel: a width of 301 gives 151, a width of 300
    // gives 150.
    const LONG nw = static_cast<LONG>(plot.Width() / 2.0 + 0.5);
    const LONG nh = static_cast<LONG>(plot.Height() / 2.0 + 0.5);
    const QPoint centre((plot.left + plot.right) / 2, (plot.top + plot.bottom) / 2);
    // The expected edges are read before the click, because the zoom changes what LPtoXDP returns
    // for the same pixel.
    const float left = chart.LPtoXDP(centre.x() - nw / 2);
    const float right = chart.LPtoXDP(centre.x() - nw / 2 + nw);
    const float cornerRight = chart.LPtoXDP(plot.left + nw);
    const float cornerBottom = chart.LPtoYDP(plot.top + nh);
    chart.PrepareZoomIn();
    QTest::mouseClick(widget.get(), Qt::LeftButton, {}, centre);
    EXPECT_FLOAT_EQ(chart.GetView().m_fXMin, left);
    EXPECT_FLOAT_EQ(chart.GetView().m_fXMax, right);
    EXPECT_EQ(CChartCtrl::m_nZoomDir, CChartCtrl::ZOOM_IN); // kept: persistent zoom
    chart.ResetZoom();
    // ResetZoom has also ended the zoom mode, so this call switches it on again; with the mode
    // still on it would toggle it off.
    chart.PrepareZoomIn();
    // Two pixels from the corner a centred rectangle would stick out, so it is moved to start at
    // the plot's left and top edges. Pixels grow downwards, which makes the top edge the largest
    // y, 100.
    QTest::mouseClick(widget.get(), Qt::LeftButton, {}, QPoint(plot.left + 2, plot.top + 2));
    EXPECT_FLOAT_EQ(chart.GetView().m_fXMin, 0.0f);
    EXPECT_FLOAT_EQ(chart.GetView().m_fXMax, cornerRight);
    EXPECT_FLOAT_EQ(chart.GetView().m_fYMin, cornerBottom);
    EXPECT_FLOAT_EQ(chart.GetView().m_fYMax, 100.0f);
}

TEST_F(WidgetFixture, AHeldPressStartsTheDragByTheTimer)
{
    // The third point of the "high" plot.
    const QPoint p = At(50, 80);
    QTest::mousePress(widget.get(), Qt::LeftButton, {}, p);
    EXPECT_TRUE(plots[2]->m_begins.empty());
    // qWait keeps processing events, so the timer can fire. The mouse has not moved, which leaves
    // the timer as the cause of the drag.
    QTest::qWait(QApplication::doubleClickInterval() + 200);
    ASSERT_EQ(plots[2]->m_begins.size(), 1u);
    EXPECT_EQ(CChartCtrl::m_nZoomDir, CChartCtrl::ZOOM_DRAGPLOT);
    QTest::mouseMove(widget.get(), p + QPoint(2, 3));
    // Two moves give two dragging notes, and the release adds the final changed note.
    QTest::mouseMove(widget.get(), p + QPoint(4, 6));
    QTest::mouseRelease(widget.get(), Qt::LeftButton, {}, p + QPoint(4, 6));
    EXPECT_EQ(parent.Codes(),
              (std::vector<UINT>{CHN_POINTDRAGGING, CHN_POINTDRAGGING, CHN_POINTCHANGED}));
    EXPECT_EQ(CChartCtrl::m_nZoomDir, CChartCtrl::ZOOM_NONE);
}

TEST_F(WidgetFixture, LeavingTheDragRectangleStartsTheDrag)
{
    const QPoint p = At(30, 70);
    QTest::mousePress(widget.get(), Qt::LeftButton, {}, p);
    // Two pixels beyond Qt's drag distance start the drag at once, without waiting for the timer.
    QTest::mouseMove(widget.get(), p + QPoint(QApplication::startDragDistance() + 2, 0));
    ASSERT_EQ(plots[2]->m_begins.size(), 1u);
    // The drag begins at the pressed pixel, not at the one where the mouse left the rectangle.
    EXPECT_EQ(plots[2]->m_begins[0], CPoint(p.x(), p.y()));
    QTest::mouseRelease(widget.get(), Qt::LeftButton, {}, p + QPoint(12, 0));
    EXPECT_EQ(parent.Codes(), (std::vector<UINT>{CHN_POINTDRAGGING, CHN_POINTCHANGED}));
    EXPECT_EQ(parent.m_notes.back().plot, plots[2]);
}

TEST_F(WidgetFixture, APressFourPixelsFromACursorDragsItAndFivePixelsDoesNot)
{
    chart.ShowVertCursors();
    const CRect plot = chart.GetPlotRect();
    const int px = chart.XDPtoLP(chart.GetCursorXPos(1));
    // Near the top edge, above the curves, which reach 80 at the highest.
    const int y = plot.top + 5;
    // The miss is tried first and released, so the second press begins a fresh gesture.
    QTest::mousePress(widget.get(), Qt::LeftButton, {}, QPoint(px + 5, y));
    EXPECT_NE(CChartCtrl::m_nZoomDir, CChartCtrl::ZOOM_DRAGCURSOR);
    QTest::mouseRelease(widget.get(), Qt::LeftButton, {}, QPoint(px + 5, y));
    QTest::mousePress(widget.get(), Qt::LeftButton, {}, QPoint(px + 4, y));
    EXPECT_EQ(CChartCtrl::m_nZoomDir, CChartCtrl::ZOOM_DRAGCURSOR);
    QTest::mouseMove(widget.get(), QPoint(px + 30, y));
    // The cursor takes the data value of the mouse pixel itself; the four pixels between press and
    // cursor are not carried along.
    EXPECT_FLOAT_EQ(chart.GetCursorXPos(1), chart.LPtoXDP(px + 30));
    QTest::mouseRelease(widget.get(), Qt::LeftButton, {}, QPoint(px + 30, y));
    EXPECT_EQ(parent.Codes().back(), CHN_CURSORDRAGGED);
}

TEST_F(WidgetFixture, TheToolTipEventShowsTheCursorText)
{
    chart.SetXAxisUnits("Hz");
    chart.ShowVertCursors();
    const int px = chart.XDPtoLP(chart.GetCursorXPos(0));
    const QPoint pos(px, chart.GetPlotRect().top + 10);
    // The event is built by hand, so the test need not wait for Qt's hover delay. It carries the
    // position both in the widget and on the screen.
    QHelpEvent help(QEvent::ToolTip, pos, widget->mapToGlobal(pos));
    QApplication::sendEvent(widget.get(), &help);
    EXPECT_EQ(QToolTip::text().toStdString(), std::string(chart.GetCursor(0)->ToolText()));
    EXPECT_NE(QToolTip::text().indexOf(QStringLiteral(" Hz")), -1);
}

TEST_F(WidgetFixture, ThePointerFollowsTheMode)
{
    const QPoint inside = At(40, 40);
    QTest::mouseMove(widget.get(), inside);
    EXPECT_EQ(widget->cursor().hotSpot(), QPoint(1, 1)); // the framed-plot arrow
    chart.PrepareZoomIn();
    // The mode has changed, and a move to a new pixel lets the widget choose the pointer again.
    QTest::mouseMove(widget.get(), inside + QPoint(1, 1));
    EXPECT_EQ(widget->cursor().hotSpot(), QPoint(14, 12)); // the magnifier
}

TEST(ChartPointers, EachHasItsHotSpotAndAnImage)
{
    TestApp();
    const struct
    {
        UINT id;
        QPoint hot;
    } table[] = {{9029, {1, 1}},   {9030, {1, 1}},  {9031, {1, 1}},   {9032, {1, 1}},
                 {9033, {1, 1}},   {9034, {1, 1}},  {9035, {14, 12}}, {9036, {0, 0}},
                 {9062, {16, 14}}, {9094, {16, 14}}};
    // One cell of 34 pixels per table row holds a 32 pixel image with a margin of one pixel on
    // either side; the third image starts at 34 * 2 + 1 = 69.
    QImage strip(34 * 10, 34, QImage::Format_ARGB32);
    // A new QImage is uninitialised, so it must be filled. The tint shows through where a pointer
    // is transparent.
    strip.fill(QColor(200, 220, 255));
    QPainter painter(&strip);
    int i = 0;
    for (const auto& row : table) {
        SCOPED_TRACE(row.id);
        const QCursor cursor = ChartWidget::MakeCursor(row.id);
        EXPECT_EQ(cursor.hotSpot(), row.hot);
        const QPixmap image = cursor.pixmap();
        ASSERT_EQ(image.size(), QSize(32, 32));
        painter.drawPixmap(34 * i++ + 1, 1, image);
    }
    // Painting has to end before the strip is saved.
    painter.end();
    EXPECT_EQ(ChartWidget::MakeCursor(0).shape(), Qt::WaitCursor);

    // At a device pixel ratio of 2 each pointer is drawn on 64 x 64 pixels, not doubled: the
    // magnifier's round edge has runs of an odd number of pixels somewhere.
    for (const auto& row : table) {
        SCOPED_TRACE(row.id);
        const QCursor sharp = ChartWidget::MakeCursor(row.id, 2.0);
        // The hot spot stays in device-independent units, so it is the same as at ratio 1.
        EXPECT_EQ(sharp.hotSpot(), row.hot);
        const QImage image = sharp.pixmap().toImage();
        ASSERT_EQ(image.size(), QSize(64, 64));
        EXPECT_EQ(sharp.pixmap().deviceIndependentSize(), QSizeF(32, 32));
        // Looks at the 32 x 32 blocks of 2 x 2 pixels and stops at the first block that is not of
        // one colour. An image scaled up by repeating pixels would have no such block and leave
        // this true.
        bool doubled = true;
        for (int y = 0; y < 64 && doubled; y += 2)
            for (int x = 0; x < 64 && doubled; x += 2) {
                const QRgb p = image.pixel(x, y);
                doubled = image.pixel(x + 1, y) == p && image.pixel(x, y + 1) == p &&
                          image.pixel(x + 1, y + 1) == p;
            }
        EXPECT_FALSE(doubled);
    }
    const std::filesystem::path folder =
        std::filesystem::path(SORVAN_BIN_DIR) / ".." / "chart" / "test_output";
    // An existing folder is no error here.
    std::filesystem::create_directories(folder);
    ASSERT_TRUE(strip.save(QString::fromStdString((folder / "chart_pointers.png").string())));
}

} // namespace
