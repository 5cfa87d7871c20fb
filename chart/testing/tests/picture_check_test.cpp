// The picture check on small drawn pictures whose faults are known.
#include "tesk/PictureCheck.h"

#include <QImage>
#include <QPainter>
#include <QPolygonF>

#include <gtest/gtest.h>

namespace pc = picture_check;

namespace {

// Feeds the picture check with small images and hand-written facts, and compares the kinds of
// fault it reports with those expected. A test fills a ChartFacts with the boxes, ticks, colours
// or points it is about, leaves the rest at its defaults, and passes it with a QImage to
// CheckPicture. Some checks look at pixels, so their tests paint the ink or the curve first;
// others work from the facts and get a blank picture. Kinds keeps order and number, so a missing,
// extra or repeated finding fails, and Describe explains the failure. The last two tests call
// Scaled and InkBox directly.
std::vector<pc::Kind> Kinds(const std::vector<pc::Finding>& findings)
{
    std::vector<pc::Kind> kinds;
    for (const pc::Finding& f : findings)
        kinds.push_back(f.kind);
    return kinds;
}

// A new QImage has undefined pixels, so the fill is what makes the background known. The default
// size gives columns 0 to 199 and rows 0 to 119, the limits the cases below are chosen against.
QImage White(int w = 200, int h = 120)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::white);
    return image;
}

struct TextCase
{
    const char* name;
    QRect box;
    // A default QRect() means that the text has no clip of its own; the picture's edges are then
    // its only limit.
    QRect clip;
    bool clipped;
};

TEST(PictureCheck, TextMustLieInsideThePictureAndItsClip)
{
    // A QRect covers left to left + width - 1. The box at 170 with width 40 ends at column 209,
    // past the picture's last column, 199. The box at 10 with width 50 ends at column 59 while its
    // clip ends at 58, and the last box reaches row 21 while its clip ends at row 20, so a single
    // pixel is enough for a finding.
    const TextCase cases[] = {
        {"inside", QRect(10, 10, 50, 12), QRect(), false},
        {"inside its clip", QRect(10, 10, 50, 12), QRect(5, 5, 60, 20), false},
        {"over the right edge", QRect(170, 10, 40, 12), QRect(), true},
        {"over the top edge", QRect(10, -2, 40, 12), QRect(), true},
        {"one pixel past its clip", QRect(10, 10, 50, 12), QRect(10, 10, 49, 12), true},
        {"below its clip", QRect(10, 10, 50, 12), QRect(0, 0, 100, 21), true},
    };
    // Nothing is painted on it: the findings have to come from the boxes in the facts.
    const QImage image = White();
    for (const TextCase& c : cases) {
        SCOPED_TRACE(c.name);
        pc::ChartFacts facts;
        facts.texts.push_back({"Tweeter", c.box, c.clip});
        const auto findings = pc::CheckPicture(image, facts);
        EXPECT_EQ(Kinds(findings), c.clipped ? std::vector<pc::Kind>{pc::Kind::clippedText}
                                             : std::vector<pc::Kind>{})
            << pc::Describe(findings);
    }
}

// The ink covers inkWidth columns from inkLeft on, so its middle is inkLeft + (inkWidth - 1) / 2.
// A width of 0 leaves the label's box blank.
struct LabelCase
{
    const char* name;
    int inkLeft;
    int inkWidth;
    bool off;
};

TEST(PictureCheck, LabelsAreMeasuredAgainstTheirTicks)
{
    // The tick is column 100; the label box is 40 wide round it and 14 high.
    const LabelCase cases[] = {
        {"centred", 90, 21, false},
        {"one pixel off", 91, 21, false},
        {"padding centred too (5.5 px)", 96, 20, true},
        {"left of the tick", 80, 14, true},
        {"no ink", 0, 0, true},
    };
    // What counts is the distance from the middle of the ink to the tick, since the box itself is
    // centred on column 100 in all cases. Ink on columns 91 to 111 has its middle at 101 and
    // passes; ink on 96 to 115 has it at 105.5 and fails. A box without ink is reported as off its
    // tick too.
    for (const LabelCase& c : cases) {
        SCOPED_TRACE(c.name);
        QImage image = White();
        if (c.inkWidth > 0) {
            QPainter p(&image);
            // Rows 52 to 60 lie inside the box's rows 50 to 63, so only the columns decide the
            // result.
            p.fillRect(QRect(c.inkLeft, 52, c.inkWidth, 9), Qt::black);
        }
        pc::ChartFacts facts;
        facts.xLabels.push_back({"1000", 100, QRect(80, 50, 41, 14)});
        const auto findings = pc::CheckPicture(image, facts);
        EXPECT_EQ(Kinds(findings),
                  c.off ? std::vector<pc::Kind>{pc::Kind::labelOffTick} : std::vector<pc::Kind>{})
            << pc::Describe(findings);
    }
}

struct CurveCase
{
    const char* name;
    int row;
    int width;
    bool onFrame;
};

TEST(PictureCheck, CurvesStayOffTheFrame)
{
    // The plot area is rows 20 to 99; the frame is drawn round it in black.
    const CurveCase cases[] = {
        {"inside", 50, 1, false},
        {"one row below the top", 21, 1, false},
        {"flat on the top row", 20, 1, true},
        {"a wide pen over the top", 19, 3, true},
        {"above the frame", 18, 1, true},
        {"on the bottom row", 99, 1, true},
    };
    const QColor woofer(0, 0, 255);
    for (const CurveCase& c : cases) {
        SCOPED_TRACE(c.name);
        QImage image = White();
        QPainter p(&image);
        const QRect plot(30, 20, 150, 80);
        p.setPen(Qt::black);
        // With a pen one pixel wide, drawRect paints one column and one row more than the QRect's
        // own size. The frame therefore falls on columns 29 and 180 and rows 19 and 100, just
        // outside the plot area.
        p.drawRect(plot.adjusted(-1, -1, 0, 0));
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(woofer, c.width));
        // With antialiasing the middle of a pixel row lies at .5, so the added half makes a pen of
        // width 1 fill exactly one row; at a whole number it would spread over two paler rows. The
        // pen of width 3 on row 19 covers rows 18 to 20, hiding the frame's top line and reaching
        // the plot's first row.
        p.drawLine(QPointF(40, c.row + 0.5), QPointF(170, c.row + 0.5));
        p.end();
        pc::ChartFacts facts;
        facts.plot = plot;
        // Red is listed but not painted: a colour that is absent from the picture must not add a
        // finding.
        facts.curves = {woofer, QColor(255, 0, 0)};
        const auto findings = pc::CheckPicture(image, facts);
        EXPECT_EQ(Kinds(findings), c.onFrame ? std::vector<pc::Kind>{pc::Kind::curveOnFrame}
                                             : std::vector<pc::Kind>{})
            << pc::Describe(findings);
    }
}

// A curve in the frame's own colour is looked for inside the plot area only, where the frame
// never is.
TEST(PictureCheck, ACurveLikeTheFrameIsToldApartFromIt)
{
    // Row 20 is the plot's first row and touches the frame's line on row 19; row 50 is well clear
    // of it. If the frame were taken for the curve, row 50 would give a finding as well.
    for (int row : {50, 20}) {
        SCOPED_TRACE(row);
        QImage image = White();
        QPainter p(&image);
        const QRect plot(30, 20, 150, 80);
        p.setPen(Qt::black);
        p.drawRect(plot.adjusted(-1, -1, 0, 0));
        p.drawLine(40, row, 170, row);
        p.end();
        pc::ChartFacts facts;
        facts.plot = plot;
        facts.curves = {Qt::black};
        const auto findings = pc::CheckPicture(image, facts);
        EXPECT_EQ(Kinds(findings), row == 20 ? std::vector<pc::Kind>{pc::Kind::curveOnFrame}
                                             : std::vector<pc::Kind>{})
            << pc::Describe(findings);
    }
}

// A curve that falls below the axis's floor leaves the chart through the bottom of the frame;
// only one that runs along it lies on the frame.
TEST(PictureCheck, ACurveMayLeaveThroughTheBottom)
{
    QImage image = White();
    QPainter p(&image);
    const QRect plot(30, 20, 150, 80);
    p.setPen(Qt::black);
    p.drawRect(plot.adjusted(-1, -1, 0, 0));
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0, 0, 255), 2));
    // The clip cuts the curve off at the plot's edge. From (100, 40) it falls 100 rows over 30
    // columns, so it leaves the plot near column 118 and touches the bottom row in a few columns
    // only.
    p.setClipRect(plot);
    p.drawPolyline(QPolygonF({QPointF(40, 40), QPointF(100, 40), QPointF(130, 140)}));
    p.end();
    pc::ChartFacts facts;
    facts.plot = plot;
    facts.curves = {QColor(0, 0, 255)};
    EXPECT_EQ(pc::Describe(pc::CheckPicture(image, facts)), "");
}

struct OverlapCase
{
    const char* name;
    QRect text;
    // The higher order lies on top: text with 1 covers a curve with 0, and text with 0 lies under
    // a curve with 1. Both are faults.
    int textOrder;
    QRect other; // a second text, when not empty
    int curveOrder;
    std::vector<pc::Kind> found;
};

// Text over a curve, under one or over other text.
TEST(PictureCheck, TextMustNotCoverCurvesOrOtherText)
{
    using K = pc::Kind;
    // The curve runs from (40, 60) to (170, 30).
    const OverlapCase cases[] = {
        {"beside the curve", QRect(40, 20, 40, 12), 1, {}, 0, {}},
        {"over the curve", QRect(100, 38, 40, 12), 1, {}, 0, {K::textOverCurve}},
        {"under the curve", QRect(100, 38, 40, 12), 0, {}, 1, {K::textOverCurve}},
        {"over another text",
         QRect(10, 80, 40, 12),
         1,
         QRect(45, 85, 30, 12),
         0,
         {K::textOverText}},
        {"one pixel into another text", QRect(10, 80, 40, 12), 1, QRect(49, 80, 30, 12), 0, {}},
        {"above another text", QRect(10, 80, 40, 12), 1, QRect(10, 92, 40, 12), 0, {}},
    };
    // The curve is near row 46 at column 100 and near row 37 at column 139, so it crosses the box
    // on rows 38 to 49. Among the text pairs, the reported one shares columns 45 to 49; one shared
    // column, 49, is tolerated, and boxes that end at row 91 and start at row 92 do not meet.
    const QImage image = White();
    for (const OverlapCase& c : cases) {
        SCOPED_TRACE(c.name);
        pc::ChartFacts facts;
        facts.texts.push_back({"96", c.text, QRect(), c.textOrder});
        if (!c.other.isEmpty())
            facts.texts.push_back({"kHz", c.other, QRect(), c.textOrder});
        // The curve is given by its points and is not painted. It rises only 30 rows, but
        // facts.plot is left unset, and no flatCurves finding is expected.
        facts.drawnCurves.push_back(
            {QColor(0, 0, 255), {QPointF(40, 60), QPointF(170, 30)}, c.curveOrder});
        const auto findings = pc::CheckPicture(image, facts);
        EXPECT_EQ(Kinds(findings), c.found) << pc::Describe(findings);
    }
}

TEST(PictureCheck, LabelsMustBeWideEnoughForTheirText)
{
    // The limit is exact: a text that needs 80 fits a label 80 wide, and one that needs 81 does
    // not.
    const struct
    {
        int needed;
        int width;
        bool elided;
    } cases[] = {{60, 80, false}, {80, 80, false}, {81, 80, true}, {150, 40, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.needed);
        pc::ChartFacts facts;
        facts.labels.push_back({"Correction Filter 1", c.needed, QRect(0, 0, c.width, 18)});
        const auto findings = pc::CheckPicture(White(), facts);
        EXPECT_EQ(Kinds(findings),
                  c.elided ? std::vector<pc::Kind>{pc::Kind::elidedLabel} : std::vector<pc::Kind>{})
            << pc::Describe(findings);
    }
}

struct FillCase
{
    const char* name;
    std::vector<std::vector<QPointF>> curves;
    bool flat;
};

// The plot area is rows 0 to 299 and columns 0 to 399.
TEST(PictureCheck, CurvesMustFillAThirdOfThePlotsHeight)
{
    // A third of 300 rows is 100. Each of the three bands alone runs over about 280 rows and the
    // case is still flat, so the height of a single curve cannot be the measure. The topmost curve
    // at each column stays between row 10 and about row 82, where neighbouring bands cross. The
    // curve that leaves through the bottom passes it near column 181 and counts as filling the
    // plot.
    const FillCase cases[] = {
        {"a response across the height", {{{0, 40}, {200, 30}, {399, 250}}}, false},
        {"three bands in the top tenth over their noise at the bottom",
         {{{0, 10}, {130, 12}, {140, 280}, {399, 290}},
          {{0, 285}, {125, 280}, {135, 15}, {260, 12}, {270, 290}, {399, 280}},
          {{0, 290}, {255, 285}, {265, 14}, {399, 10}}},
         true},
        {"an impulse from the middle to the top",
         {{{0, 150}, {100, 150}, {101, 5}, {102, 220}, {103, 150}, {399, 150}}},
         false},
        {"one level line", {{{0, 100}, {399, 102}}}, true},
        {"a curve that leaves the plot through its bottom",
         {{{0, 20}, {150, 25}, {250, 900}}},
         false},
    };
    for (const FillCase& c : cases) {
        SCOPED_TRACE(c.name);
        pc::ChartFacts facts;
        facts.plot = QRect(0, 0, 400, 300);
        for (const auto& points : c.curves)
            facts.drawnCurves.push_back({QColor(0, 0, 255), points, 1});
        const auto findings = pc::CheckPicture(White(400, 300), facts);
        EXPECT_EQ(Kinds(findings),
                  c.flat ? std::vector<pc::Kind>{pc::Kind::flatCurves} : std::vector<pc::Kind>{})
            << pc::Describe(findings);
    }
}

TEST(PictureCheck, FactsScaleWithTheDevicePixelRatio)
{
    pc::ChartFacts facts;
    facts.texts.push_back({"dB", QRect(10, 20, 30, 12), QRect(0, 0, 100, 50)});
    facts.xLabels.push_back({"20", 15, QRect(5, 60, 21, 14)});
    facts.plot = QRect(40, 10, 100, 50);
    const pc::ChartFacts twice = pc::Scaled(facts, 2.0);
    // Position and size are both multiplied: columns 10 to 39 become 20 to 79.
    EXPECT_EQ(twice.texts[0].box, QRect(20, 40, 60, 24));
    EXPECT_EQ(twice.texts[0].clip, QRect(0, 0, 200, 100));
    EXPECT_EQ(twice.xLabels[0].box, QRect(10, 120, 42, 28));
    // The result is 31 and not 30, because column 15 becomes the two columns 30 and 31, and its
    // middle, 15.5, scales to 31.
    EXPECT_EQ(twice.xLabels[0].tickX, 31);
    EXPECT_EQ(twice.plot, QRect(80, 20, 200, 100));
    facts.drawnCurves.push_back({Qt::blue, {QPointF(40.5, 10.25)}, 0});
    facts.labels.push_back({"Woofer", 41, QRect(0, 0, 50, 18)});
    const pc::ChartFacts again = pc::Scaled(facts, 2.0);
    EXPECT_EQ(again.drawnCurves[0].points[0], QPointF(81.0, 20.5));
    // The needed width grows with the box, so the verdict on a label stays the same: 41 fits in 50
    // as 82 fits in 100.
    EXPECT_EQ(again.labels[0].needed, 82);
    EXPECT_EQ(again.labels[0].box, QRect(0, 0, 100, 36));
    EXPECT_TRUE(pc::Scaled(facts, 2.0).texts[0].clip.isValid());
    pc::ChartFacts unclipped;
    unclipped.texts.push_back({"x", QRect(1, 1, 2, 2), QRect()});
    // A null clip stands for no clip and has to stay null; a real rectangle in its place could
    // make the text count as clipped.
    EXPECT_TRUE(pc::Scaled(unclipped, 3.0).texts[0].clip.isNull());
}

TEST(PictureCheck, InkBoxFindsWhatDiffersFromTheBackground)
{
    QImage image = White(40, 30);
    QPainter p(&image);
    p.fillRect(QRect(5, 6, 3, 4), QColor(250, 250, 250)); // too faint to count
    p.fillRect(QRect(12, 8, 4, 5), QColor(40, 40, 40));
    p.end();
    EXPECT_EQ(pc::InkBox(image, image.rect(), Qt::white), QRect(12, 8, 4, 5));
    // This area holds only the faint rectangle, 5 levels off white in each channel, and so counts
    // as empty.
    EXPECT_TRUE(pc::InkBox(image, QRect(0, 0, 10, 30), Qt::white).isEmpty());
    // The area reaches past the 40 by 30 image and begins inside the ink on columns 12 to 15.
    // Columns 14 and 15 remain, and the box is given in the image's coordinates, not the area's.
    EXPECT_EQ(pc::InkBox(image, QRect(14, 0, 50, 50), Qt::white), QRect(14, 8, 2, 5));
}

} // namespace
