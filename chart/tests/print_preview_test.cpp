/*
 * Checks the print preview from the bare margin arithmetic up to the painted widget. The first
 * tests drive CMarginFrame with hand-picked rectangles. The fixture tests open a real preview
 * through DoPrintPreviewEx, grab it so that it paints, and then read back the frame, the status
 * text and the rectangles PagesView recorded. The margins are statics of CTPreviewView shared by
 * the whole process, so the tests that change them put them back to one inch. The last tests cover
 * the delayed deletion of a closed preview and the size of text scaled from printer to screen.
 */
#include "print_test_support.h"

#include "tesk/QtChartPaintTarget.h"

#include <QImage>
#include <QPainter>
#include <QPointer>
#include <QToolBar>

#include <algorithm>
#include <cstring>

#include <gtest/gtest.h>

#include <string>
#include <vector>

// The sensitive band lies just inside the grown rectangle and is 4 pixels deep. For the top side,
// grown to 98, y from 98 to 101 hits and 102 misses. The grown right edge, 302, already counts as
// outside.
TEST(MarginFrame, ClassifiesThePointsNearTheFrameBySide)
{
    const CRect frame(100, 100, 300, 400); // grown by 2: 98, 98, 302, 402
    struct Case
    {
        CPoint point;
        int side;
        const char* what;
    };
    // A corner needs the point to be in the bands of two sides at once. (99, 110) is 12 below the
    // grown top, beyond that band, so it is plain left, while (101, 101) is 3 inside both and
    // gives the corner.
    const std::vector<Case> cases = {
        {{99, 110}, SIDE_LEFT, "1 outside the left side, 10 below the top"},
        {{97, 110}, SIDE_NONE, "3 outside the left side"},
        {{101, 101}, SIDE_TOPLEFT, "1 inside the top-left corner"},
        {{200, 102}, SIDE_NONE, "4 inside the grown top edge"},
        {{200, 101}, SIDE_TOP, "3 inside the grown top edge"},
        {{200, 98}, SIDE_TOP, "on the grown top edge"},
        {{299, 101}, SIDE_TOPRIGHT, "near the top-right corner"},
        {{200, 399}, SIDE_BOTTOM, "near the bottom"},
        {{101, 399}, SIDE_BOTTOMLEFT, "near the bottom-left corner"},
        {{300, 400}, SIDE_BOTTOMRIGHT, "on the bottom-right corner"},
        {{300, 250}, SIDE_RIGHT, "on the right side"},
        {{302, 250}, SIDE_NONE, "the grown right edge is outside"},
        {{200, 250}, SIDE_NONE, "inside the frame"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(CMarginFrame::ClassifyPoint(frame, c.point), c.side);
    }
    CMarginFrame empty;
    // The same point hits the left side of the frame above; a frame that was never set has no
    // sides to hit.
    EXPECT_EQ(empty.HitTest({99, 110}), SIDE_NONE);
    CMarginFrame scrolled;
    scrolled.SetFrame(frame);
    // The second argument is an offset added to the point: 89 + 10 = 99 and 60 + 50 = 110, the
    // first case above. HitTest also keeps the side it found, which a following drag then moves.
    EXPECT_EQ(scrolled.HitTest({89, 60}, CPoint(10, 50)), SIDE_LEFT);
    EXPECT_EQ(scrolled.GetDragSide(), SIDE_LEFT);
}

TEST(MarginFrame, DraggingMovesOnlyTheDraggedSidesAndTheirMargins)
{
    ResetMargins();
    // A page of 850 x 1100 printer pixels at 100 dpi shown at half size from (10, 20).
    const CPoint origin(10, 20);
    const CRect page(10, 20, 10 + 425, 20 + 550);
    CMarginFrame frame;
    // 50 screen pixels lie between page and frame on each side: 50 / 0.5 = 100 printer pixels, one
    // inch at 100 dpi.
    frame.SetFrame(CRect(60, 70, 385, 520)); // one inch all round
    frame.SetDragSide(SIDE_TOP);
    EXPECT_EQ(frame.DragTo({200, 45}, page), CPoint(200, 45));
    // The top side is now 45 - 20 = 25 screen pixels down the page, 50 printer pixels or half an
    // inch. The other three margins must come through exactly unchanged.
    frame.StoreMargins(origin, 0.5, 0.5, 850, 1100, 100, 100);
    EXPECT_DOUBLE_EQ(CTPreviewView::m_cyTopMargin, 0.5);
    EXPECT_DOUBLE_EQ(CTPreviewView::m_cxLeftMargin, 1.0);
    EXPECT_DOUBLE_EQ(CTPreviewView::m_cxRightMargin, 1.0);
    EXPECT_DOUBLE_EQ(CTPreviewView::m_cyBottomMargin, 1.0);

    // A corner beyond the page is held on the page's corner.
    frame.SetDragSide(SIDE_BOTTOMRIGHT);
    EXPECT_EQ(frame.DragTo({900, 900}, page), CPoint(435, 570));
    // The top stays at 45 from the first drag: the frame carries over from one drag to the next,
    // and a corner moves just its own two sides.
    EXPECT_EQ(frame.GetFrame(), CRect(60, 45, 435, 570));
    frame.StoreMargins(origin, 0.5, 0.5, 850, 1100, 100, 100);
    EXPECT_DOUBLE_EQ(CTPreviewView::m_cxRightMargin, 0.0);
    EXPECT_DOUBLE_EQ(CTPreviewView::m_cyBottomMargin, 0.0);
    EXPECT_DOUBLE_EQ(CTPreviewView::m_cyTopMargin, 0.5);
    EXPECT_DOUBLE_EQ(CTPreviewView::m_cxLeftMargin, 1.0);
    ResetMargins();
}

// A side dragged onto or past the opposite side stops a pixel short of it.
TEST(MarginFrame, ASideDraggedPastTheOppositeOneStopsShortOfIt)
{
    struct Case
    {
        int side;
        CPoint to;
        CRect frame;
        // The point DragTo gives back lies on the dragged side. The coordinate the side does not
        // use passes through, such as y = 300 when the left side is held at x = 384.
        CPoint held;
    };
    const CRect page(10, 20, 435, 570);
    const Case cases[] = {
        {SIDE_LEFT, {400, 300}, CRect(384, 70, 385, 520), {384, 300}},
        {SIDE_RIGHT, {20, 300}, CRect(60, 70, 61, 520), {61, 300}},
        {SIDE_TOP, {200, 560}, CRect(60, 519, 385, 520), {200, 519}},
        {SIDE_BOTTOM, {200, 30}, CRect(60, 70, 385, 71), {200, 71}},
        {SIDE_TOPLEFT, {430, 560}, CRect(384, 519, 385, 520), {384, 519}},
        {SIDE_BOTTOMRIGHT, {385, 520}, CRect(60, 70, 385, 520), {385, 520}},
        {SIDE_BOTTOMRIGHT, {60, 70}, CRect(60, 70, 61, 71), {61, 71}},
        {SIDE_TOPRIGHT, {15, 565}, CRect(60, 519, 61, 520), {61, 519}},
        {SIDE_BOTTOMLEFT, {420, 25}, CRect(384, 70, 385, 71), {384, 71}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.side << " to " << c.to.x << "," << c.to.y);
        // A fresh frame for each case, because a drag changes the frame the next one would start
        // from.
        CMarginFrame frame;
        frame.SetFrame(CRect(60, 70, 385, 520));
        frame.SetDragSide(c.side);
        EXPECT_EQ(frame.DragTo(c.to, page), c.held);
        EXPECT_EQ(frame.GetFrame(), c.frame);
        // The one-pixel gap matters: an empty frame gives no hits, so a collapsed one could not be
        // grabbed again.
        EXPECT_FALSE(frame.GetFrame().IsRectEmpty());
    }
}

TEST(MarginFrame, TheStatusTextShowsEachMarginInThreeCharacters)
{
    CTPreviewView::m_cxLeftMargin = CTPreviewView::m_cxRightMargin = 1.0;
    CTPreviewView::m_cyTopMargin = CTPreviewView::m_cyBottomMargin = 0.5;
    EXPECT_EQ(CMarginFrame::FormatMargins(), "LM 001, RM 001, TM 0.5, BM 0.5");
    CTPreviewView::m_cxLeftMargin = 0.125;
    CTPreviewView::m_cxRightMargin = 12.5;
    // Three characters is the least width, not the greatest. 0.125 and 12.5 lie exactly halfway at
    // the second digit and come out as 0.12 and 012, not rounded up.
    EXPECT_EQ(CMarginFrame::FormatMargins(), "LM 0.12, RM 012, TM 0.5, BM 0.5");
    ResetMargins();
}

namespace {

struct PreviewFixture : ::testing::Test
{
    void SetUp() override
    {
        ResetMargins();
        CTView::ms_bUserAbort = false;
    }
    // Declared before the view, so it is constructed first and destroyed after it.
    ApplicationGuard guard;
    PagesView view{3, (TestOutputFolder() / "preview_print.pdf").string()};
};

} // namespace

TEST_F(PreviewFixture, OnePageShowsTheMarginFrameTwoPagesDoNot)
{
    ASSERT_TRUE(view.DoPrintPreviewEx());
    CTPreviewView* preview = view.GetPreview();
    ASSERT_NE(preview, nullptr);
    std::vector<std::string> status;
    // Set before the grab, so that the text sent while the page is painted is caught.
    preview->SetStatusHandler([&](const QString& text) { status.push_back(text.toStdString()); });
    preview->resize(500, 700);
    EXPECT_EQ(preview->GetPrintedPageCount(), 3u);
    preview->SetCurrentPage(3);
    const QPixmap one = preview->grab();
    EXPECT_TRUE(
        one.save(QString::fromStdString((TestOutputFolder() / "preview_page3.png").string())));
    ASSERT_FALSE(status.empty());
    EXPECT_EQ(status.back(), "LM 001, RM 001, TM 001, BM 001");

    // The frame is the drawing rectangle of the displayed page on the screen.
    const CRect frame = preview->Frame().GetFrame();
    const CPoint origin = preview->PageOrigin(0);
    const double scale = preview->Scale(0, false);
    // One inch is 300 printer pixels here. The tolerance of one pixel allows for rounding to the
    // screen.
    EXPECT_NEAR(frame.left, origin.x + 300 * scale, 1);
    EXPECT_NEAR(frame.right, origin.x + (2550 - 300) * scale, 1);
    EXPECT_EQ(preview->Frame().HitTest({frame.left, (frame.top + frame.bottom) / 2}), SIDE_LEFT);
    EXPECT_EQ(view.m_drawRects.back(), CRect(300, 300, 2550 - 300, 3300 - 300));

    preview->SetCurrentPage(1);
    preview->SetPageCount(2);
    const QPixmap two = preview->grab();
    EXPECT_TRUE(
        two.save(QString::fromStdString((TestOutputFolder() / "preview_two_pages.png").string())));
    EXPECT_TRUE(preview->Frame().GetFrame().IsRectEmpty());
    // This point hit the left side a moment ago. With two pages shown the frame is emptied, so no
    // margin can be dragged.
    EXPECT_EQ(preview->Frame().HitTest({frame.left, (frame.top + frame.bottom) / 2}), SIDE_NONE);
    preview->OnPreviewClose();
    QCoreApplication::processEvents();
}

TEST_F(PreviewFixture, DraggingTheTopSideChangesOnlyTheTopMarginAndRepaginates)
{
    ASSERT_TRUE(view.DoPrintPreviewEx());
    CTPreviewView* preview = view.GetPreview();
    preview->resize(500, 700);
    preview->grab(); // draws the page and sets the frame
    const CRect frame = preview->Frame().GetFrame();
    ASSERT_FALSE(frame.IsRectEmpty());
    const CPoint top((frame.left + frame.right) / 2, frame.top);
    // Moving without the button picks the side under the pointer; the press and the move that
    // follow then drag that side.
    preview->OnMouseMove(top, false);
    EXPECT_EQ(preview->Frame().GetDragSide(), SIDE_TOP);
    preview->OnLButtonDown(top);
    // The second argument selects the axis: true is used for vertical distances, false for
    // horizontal ones.
    const double scaleY = preview->Scale(0, true);
    // Half an inch up: 150 printer pixels.
    const CPoint to(top.x, preview->PageOrigin(0).y + static_cast<LONG>(150 * scaleY + 0.5));
    preview->OnMouseMove(to, true);
    preview->OnLButtonUp(to);
    // A margin set by mouse is as coarse as a screen pixel, so it is compared loosely. 0.02 inch
    // is 6 printer pixels, the tolerance used again for the printed rectangle below.
    EXPECT_NEAR(CTPreviewView::m_cyTopMargin, 0.5, 0.02);
    EXPECT_DOUBLE_EQ(CTPreviewView::m_cxLeftMargin, 1.0);
    EXPECT_DOUBLE_EQ(CTPreviewView::m_cxRightMargin, 1.0);
    EXPECT_DOUBLE_EQ(CTPreviewView::m_cyBottomMargin, 1.0);
    EXPECT_EQ(preview->Frame().GetDragSide(), SIDE_NONE);
    const QPixmap after = preview->grab();
    EXPECT_TRUE(
        after.save(QString::fromStdString((TestOutputFolder() / "preview_dragged.png").string())));
    // Every later print uses the new margin.
    preview->OnPreviewPrint();
    QCoreApplication::processEvents();
    EXPECT_EQ(view.GetPreview(), nullptr);
    EXPECT_EQ(view.GetPrintedPages(), (std::vector<UINT>{1, 2, 3}));
    // PagesView records drawing for the preview and for the printer alike; the last entry is from
    // the print just made.
    EXPECT_NEAR(view.m_drawRects.back().top, 150, 6);
    ResetMargins();
}

// A closed preview is deleted later; a view that goes before that takes it along as its child,
// and the preview no longer reaches into the view then being destroyed.
TEST(PreviewLifetime, AViewGoingWhileItsClosedPreviewAwaitsDeletionTakesItAlong)
{
    ApplicationGuard guard;
    // A QPointer turns null when its object is destroyed, which lets the test watch the preview
    // without owning it. It is declared outside the block so that it outlives the view.
    QPointer<CTPreviewView> preview;
    {
        PagesView view{1, (TestOutputFolder() / "preview_lifetime.pdf").string()};
        ASSERT_TRUE(view.DoPrintPreviewEx());
        preview = view.GetPreview();
        ASSERT_FALSE(preview.isNull());
        // No events are processed between the close and the end of the block, so it is the view's
        // destruction that ends the preview.
        preview->OnPreviewClose();
        EXPECT_EQ(view.GetPreview(), nullptr);
        ASSERT_FALSE(preview.isNull()) << "deleted at once, not later";
    }
    EXPECT_TRUE(preview.isNull());
}

// The rows of the picture that hold a dark pixel.
static int InkHeight(const QImage& image)
{
    // Starting values that no row can have: a picture without ink leaves bottom below top, and the
    // height is then 0.
    int top = image.height(), bottom = -1;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) < 128) {
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    return bottom < top ? 0 : bottom - top + 1;
}

TEST(PreviewText, APointFontIsPaintedAsLargeAsOnThePrinterItIsMeasuredOn)
{
    EnsureApplication();
    // The printer: 300 dpi. The preview: a 96 dpi picture, painted at 96/300 of the printer's
    // pixels.
    QImage printer(10, 10, QImage::Format_RGB32);
    // 11811 dots per metre is 300 dpi. This image lends its resolution for measuring and is never
    // painted on.
    printer.setDotsPerMeterX(11811);
    printer.setDotsPerMeterY(11811);
    QImage screen(600, 200, QImage::Format_RGB32);
    screen.setDotsPerMeterX(3780);
    screen.setDotsPerMeterY(3780);
    // A new QImage holds undefined pixels, which could count as ink.
    screen.fill(Qt::white);
    CChartFont font;
    font.m_bValid = true;
    font.m_bPointFont = true;
    font.m_lf.lfHeight = 30;
    std::strcpy(font.m_lf.lfFaceName, "DejaVu Sans");
    {
        QPainter painter(&screen);
        // 30 points are 125 printer pixels, which this scale turns into 40 on the screen. Sizing
        // the font for 96 dpi first and then scaling would leave capitals of about 9 pixels
        // instead of 29.
        painter.scale(96.0 / 300, 96.0 / 300);
        QtChartPaintTarget target(&printer, &painter, true);
        target.TextOut(30, 30, "HHHH", font, RGB(0, 0, 0), TA_LEFT | TA_TOP);
    }
    // A capital of 30 points is about 0.73 x 30 / 72 inches high: 29 pixels at 96 dpi.
    EXPECT_NEAR(InkHeight(screen), 29, 3);
}
