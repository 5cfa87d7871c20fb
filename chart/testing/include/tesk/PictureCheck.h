#pragma once

// Checks on a rendered chart that a user sees at once: text cut off by the picture's edge or by
// the clipping it was drawn in, X labels not centred on their ticks, and curves that reach the
// frame of the plot area. The picture is measured; what was drawn where comes with it.
#include <QColor>
#include <QImage>
#include <QPoint>
#include <QRect>

#include <string>
#include <vector>

namespace picture_check {

// One text as drawn: its glyph box and the clipping it was drawn under (a null rectangle when
// nothing but the picture's edge clipped it).
struct DrawnText
{
    std::string text;
    QRect box;
    QRect clip;
};

// An X axis label: the pixel column of its tick and the box its text was drawn in.
struct AxisLabel
{
    std::string text;
    int tickX = 0;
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
};

enum class Kind { clippedText, labelOffTick, curveOnFrame };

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

std::vector<Finding> CheckPicture(const QImage& image, const ChartFacts& facts);

// The findings as lines of text, for test messages.
std::string Describe(const std::vector<Finding>& findings);

} // namespace picture_check
