#pragma once

// Checks on a rendered chart that a user sees at once: text cut off by the picture's edge or by
// the clipping it was drawn in, X labels not centred on their ticks, curves that reach the
// frame of the plot area, text drawn over curves or over other text, labels too narrow for
// their text, and curves squeezed into a small part of the chart's height. The picture is
// measured; what was drawn where comes with it.
#include <QColor>
#include <QImage>
#include <QPoint>
#include <QPointF>
#include <QRect>

#include <string>
#include <vector>

namespace picture_check {

// One text as drawn: its glyph box and the clipping it was drawn under (a null rectangle when
// nothing but the picture's edge clipped it). The order counts the texts and curves as they
// were drawn: a text drawn before a curve lies under it.
struct DrawnText
{
    std::string text;
    QRect box;
    QRect clip;
    int order = 0;
};

// An X axis label: the pixel column of its tick and the box its text was drawn in.
struct AxisLabel
{
    std::string text;
    int tickX = 0;
    QRect box;
};

// A curve of the chart as drawn: its points in pixels, clipped to the plot area.
struct DrawnCurve
{
    QColor color;
    std::vector<QPointF> points;
    int order = 0;
};

// A label of a window: its text, the width the text needs in its font and the box it is
// shown in.
struct ShownLabel
{
    std::string text;
    int needed = 0;
    QRect box;
};

struct ChartFacts
{
    std::vector<DrawnText> texts;
    std::vector<AxisLabel> xLabels;
    // The plot area inside the frame, its background colour, the frame's colour and the
    // colours of its curves. Outside the area only curves unlike the frame can be told apart.
    QRect plot;
    QColor background = Qt::white;
    QColor frame = Qt::black;
    std::vector<QColor> curves;
    // The curves as drawn, when they were recorded: they must fill a third of the plot's
    // height and no text may lie over or under them.
    std::vector<DrawnCurve> drawnCurves;
    std::vector<ShownLabel> labels;
};

enum class Kind {
    clippedText,
    labelOffTick,
    curveOnFrame,
    textOverCurve,
    textOverText,
    elidedLabel,
    flatCurves
};

struct Finding
{
    Kind kind;
    std::string what;
};

// The facts of a chart drawn in logical pixels, for a picture of it at `scale` device pixels
// per logical pixel (a device pixel ratio, or the ratio of two resolutions).
ChartFacts Scaled(const ChartFacts& facts, double scale);

// The ink box of what differs from the background inside box (an empty rectangle when none).
QRect InkBox(const QImage& image, const QRect& box, QColor background);

// How many rows of the plot area the drawn curves run through: the larger of the heights of
// their upper and their lower envelope over the columns they cover. Curves squeezed against
// one end of an axis that also holds their noise fill little of it, however far the noise
// reaches.
int CurveFill(const ChartFacts& facts);

std::vector<Finding> CheckPicture(const QImage& image, const ChartFacts& facts);

// The findings as lines of text, for test messages.
std::string Describe(const std::vector<Finding>& findings);

} // namespace picture_check
