/*
 * Turns the chart's cursor state and hint into positioned lines of text, clipping rectangles and
 * the banner's place, without drawing anything. The layout goes from the read-out to the hint,
 * because the hint takes over the read-out column when no cursors are shown. Text widths come from
 * the caller's measuring function, so it must use the font the lines are later drawn with.
 */
#include "widgets/ChartInfoText.h"

#include "widgets/ChartReadout.h"

#include <algorithm>

namespace {

// Milliseconds of sound to metres and to feet.
constexpr double kMetresPerMs = 0.331;
constexpr double kFeetPerMs = 1.08596;

// The longest start of `word` that fits, at least one character so that wrapping ends.
std::size_t FittingPrefix(std::string_view word, int width, const TextWidth& measure)
{
    // Counts down from the whole word, so a single character is returned even if it is wider than
    // the line.
    std::size_t n = word.size();
    while (n > 1 && measure(word.substr(0, n)) > width)
        --n;
    return n;
}

} // namespace

std::vector<std::string> WrapText(std::string_view text, int width, const TextWidth& measure)
{
    std::vector<std::string> lines;
    if (width <= 0)
        return lines;
    std::string line;
    std::size_t pos = 0;
    while (pos < text.size()) {
        // Trailing spaces end the loop here. With one unit per character and width 5, "ab cdefgh
        // i" becomes "ab", "cdefg" and "h i".
        const std::size_t start = text.find_first_not_of(' ', pos);
        if (start == std::string_view::npos)
            break;
        const std::size_t end = std::min(text.find(' ', start), text.size());
        const std::string_view spaces = text.substr(pos, start - pos);
        std::string_view word = text.substr(start, end - start);
        pos = end;
        if (!line.empty()) {
            const std::string joined = line + std::string(spaces) + std::string(word);
            if (measure(joined) <= width) {
                line = joined;
                continue;
            }
            lines.push_back(std::move(line));
            line.clear();
        }
        while (measure(word) > width) {
            const std::size_t n = FittingPrefix(word, width, measure);
            lines.emplace_back(word.substr(0, n));
            word.remove_prefix(n);
        }
        // What is left of a broken word starts the next line, and later words may still join it.
        line = word;
    }
    // Still empty for blank text, or when breaking used up the last word.
    if (!line.empty())
        lines.push_back(std::move(line));
    return lines;
}

std::vector<std::string> CursorValueLines(const CursorSpan& span, const std::string& xUnits,
                                          const std::string& yUnits, bool feet)
{
    const double xl = std::min(span.x[0], span.x[1]);
    const double xh = std::max(span.x[0], span.x[1]);
    const double yl = std::min(span.y[0], span.y[1]);
    const double yh = std::max(span.y[0], span.y[1]);
    const double dx = xh - xl;
    // The distance takes dX as milliseconds whatever xUnits says: cursors at 2 and 12 give 10,
    // hence 3.31m or 10.9ft.
    return {
        FormatChartNumber(xl) + " - " + FormatChartNumber(xh) + xUnits,
        FormatChartNumber(yl) + " - " + FormatChartNumber(yh) + yUnits,
        "dX=" + FormatChartNumber(dx) + xUnits + " / " +
            FormatChartNumber(dx * (feet ? kFeetPerMs : kMetresPerMs)) + (feet ? "ft" : "m"),
        "dY=" + FormatChartNumber(yh - yl) + yUnits,
    };
}

ChartInfoLayout LayoutChartInfo(const ChartInfoInput& in, const TextWidth& measure)
{
    ChartInfoLayout out;
    out.banner = in.band;
    CRect hintArea = in.text;
    if (in.cursors) {
        out.readoutClip = in.readout;
        const int x = in.readout.left + in.charWidth / 2;
        // The first baseline lies one label height below the top, as the text stands on its
        // reference point.
        int y = in.readout.top + in.labelHeight;
        for (std::string& line : CursorValueLines(in.span, in.xUnits, in.yUnits, in.feet)) {
            out.readout.push_back({x, y, std::move(line)});
            y += in.lineHeight;
        }
    } else {
        // Nothing in the column: the hint may use it too.
        hintArea.UnionRect(in.text, in.readout);
    }
    // The read-out is already filled in here, so leaving early drops only the hint.
    if (!in.showHints || in.hint.empty() || in.canZoomOut)
        return out;
    // Clear of the Y labels that lie inside the plot.
    hintArea.left += 4 * in.charWidth;
    if (hintArea.IsRectEmpty())
        return out;
    out.hintClip = hintArea;
    int y = hintArea.top;
    for (std::string& line : WrapText(in.hint, hintArea.Width(), measure)) {
        // Measured before the line is moved away; a line wider than the area starts left of it and
        // is clipped.
        const int x = hintArea.left + (hintArea.Width() - measure(line)) / 2;
        out.hint.push_back({x, y, std::move(line)});
        y += in.labelHeight;
    }
    return out;
}
