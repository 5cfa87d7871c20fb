#pragma once

// What a chart view draws in the information area beside its plots: the banner's place, the
// four cursor lines and the hint text, word-wrapped by hand because the paint target only
// writes and measures single lines.
#include "tesk/ChartTypes.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

// The width of a line of text in the font it is drawn with.
using TextWidth = std::function<int(std::string_view)>;

// The text broken into lines no wider than `width`, at spaces; the spaces at a break are
// dropped, those inside a line kept. A word wider than a line is broken where it overflows.
// Empty text, or no room at all, gives no line.
std::vector<std::string> WrapText(std::string_view text, int width, const TextWidth& measure);

// The two cursors' positions, in either order.
struct CursorSpan
{
    double x[2] = {};
    double y[2] = {};
};

// The cursor lines: both ranges, then the differences, dX also as the distance sound travels
// in that many milliseconds (in feet or metres).
std::vector<std::string> CursorValueLines(const CursorSpan& span, const std::string& xUnits,
                                          const std::string& yUnits, bool feet);

struct ChartInfoInput
{
    // The chart's information area: the top band, the read-out column, the rest to its left.
    CRect band, readout, text;
    bool cursors = false; // cursors shown over at least one plot
    CursorSpan span;
    std::string xUnits, yUnits;
    bool feet = false;
    int charWidth = 0;   // the label font's average character width
    int labelHeight = 0; // the label font's height
    int lineHeight = 0;  // one read-out line
    bool showHints = false;
    bool canZoomOut = false;
    std::string hint;
};

// A line of text: its reference point and what to write.
struct ChartInfoLine
{
    int x = 0;
    int y = 0;
    std::string text;
};

struct ChartInfoLayout
{
    CRect banner;
    // Bottom-left aligned at their baselines, clipped to the read-out column.
    CRect readoutClip;
    std::vector<ChartInfoLine> readout;
    // Top-left aligned, each line centred, clipped to the hint's area; empty when no hint.
    CRect hintClip;
    std::vector<ChartInfoLine> hint;
};

ChartInfoLayout LayoutChartInfo(const ChartInfoInput& in, const TextWidth& measure);
