/*
 * Measures a rendered chart against the facts of what was drawn and collects a finding for each
 * visible flaw. CheckPicture runs the checks one after another, all appending to one list, which
 * Describe turns into text. Some checks read pixels, others work on the recorded geometry alone;
 * the curve check prefers recorded curves and searches the image only when there are none. Facts
 * and image must use the same pixels, so facts in logical pixels go through Scaled first.
 */
#include "tesk/PictureCheck.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <sstream>

namespace picture_check {

namespace {

QRect ScaledRect(const QRect& rc, double scale)
{
    // A null rectangle means that no clipping was set and has to stay null.
    if (rc.isNull())
        return rc;
    const int left = static_cast<int>(std::floor(rc.left() * scale));
    const int top = static_cast<int>(std::floor(rc.top() * scale));
    // Rounds outwards so that the scaled box still covers everything. QRect's right and bottom are
    // the last pixels inside, hence the +1 before scaling and the -1 after: columns 3 to 7 at 1.5
    // become 4 to 11.
    const int right = static_cast<int>(std::ceil((rc.right() + 1) * scale));
    const int bottom = static_cast<int>(std::ceil((rc.bottom() + 1) * scale));
    return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
}

std::string Text(const QRect& rc)
{
    std::ostringstream out;
    out << "(" << rc.left() << "," << rc.top() << " " << rc.width() << "x" << rc.height() << ")";
    return out.str();
}

// Antialiased edges blend into the background: a pixel is ink when it differs clearly.
bool Differs(QRgb pixel, QColor c, int tolerance)
{
    // One channel beyond the tolerance is enough; a difference equal to it does not count.
    return std::abs(qRed(pixel) - c.red()) > tolerance ||
           std::abs(qGreen(pixel) - c.green()) > tolerance ||
           std::abs(qBlue(pixel) - c.blue()) > tolerance;
}

// A pixel a curve covers at least half: nearer to the curve's colour than to the background
// (a smoothed line blends into the background at its edges). Outside the plot area, where the
// frame and the axes are drawn, only a pixel close to the curve's own colour counts.
bool IsCurvePixel(QRgb pixel, QColor curve, QColor background, bool strict)
{
    auto distance = [pixel](QColor c) {
        return std::abs(qRed(pixel) - c.red()) + std::abs(qGreen(pixel) - c.green()) +
               std::abs(qBlue(pixel) - c.blue());
    };
    // For a red curve on white, the pixel (255,100,100) is 200 from the curve and 310 from the
    // background: it counts inside the plot but not here. (255,40,40), at 80 and 430, counts in
    // both.
    if (strict)
        return distance(curve) <= 96 && distance(curve) * 2 < distance(background);
    return distance(curve) < distance(background);
}

void CheckTexts(const QImage& image, const ChartFacts& facts, std::vector<Finding>& out)
{
    const QRect page = image.rect();
    for (const DrawnText& t : facts.texts) {
        // Text without visible glyphs, such as a blank, cannot be cut off.
        if (t.box.isEmpty())
            continue;
        // A clip may reach beyond the page, so both limits apply. On a page 400 pixels wide the
        // last allowed column is 399.
        const QRect allowed = t.clip.isNull() ? page : page.intersected(t.clip);
        if (!allowed.contains(t.box))
            out.push_back({Kind::clippedText,
                           "\"" + t.text + "\" " + Text(t.box) + " is cut by " + Text(allowed)});
    }
}

// Compares the middle of the ink found in the image, not that of the text's box, with the middle
// of the tick's column.
void CheckLabels(const QImage& image, const ChartFacts& facts, std::vector<Finding>& out)
{
    for (const AxisLabel& label : facts.xLabels) {
        const QRect ink = InkBox(image, label.box, facts.background);
        // Without ink there is no centre to measure, so the label is reported as missing and the
        // next one is taken.
        if (ink.isEmpty()) {
            out.push_back({Kind::labelOffTick, "\"" + label.text + "\" left no ink"});
            continue;
        }
        // Side bearings of the glyphs move the ink a little off the text's middle.
        const double tolerance = std::max(2.0, 0.12 * label.box.height());
        // Both centres are in pixel edges: ink in columns 96 to 105 has its centre at 101, and a
        // tick in column 100 at 100.5, which makes the label 0.5 off.
        const double centre = (ink.left() + ink.right() + 1) / 2.0;
        const double off = centre - (label.tickX + 0.5);
        if (std::fabs(off) > tolerance) {
            std::ostringstream what;
            what << "\"" << label.text << "\" is centred " << off << " px off its tick at "
                 << label.tickX;
            out.push_back({Kind::labelOffTick, what.str()});
        }
    }
}

// Calls back with each curve's height at every column of the plot that it crosses.
template <typename Visit> void ForEachColumn(const ChartFacts& facts, Visit visit)
{
    const QRect& plot = facts.plot;
    for (const DrawnCurve& curve : facts.drawnCurves)
        for (std::size_t k = 0; k < curve.points.size(); ++k) {
            const QPointF b = curve.points[k];
            // Points are passed on even when they lie outside the plot, so the visitor has to
            // check the column itself.
            visit(curve, b.x(), b.y());
            if (k == 0)
                continue;
            const QPointF a = curve.points[k - 1];
            // Between two points the height is interpolated at whole x values inside the plot:
            // from (10.5, 20) to (12.5, 24) it visits 11 at 21 and 12 at 23. A vertical segment
            // never enters the loop, because from is not below to, so the division by the x
            // distance cannot be by zero.
            const double from = std::max(std::ceil(std::min(a.x(), b.x())), double(plot.left()));
            const double to = std::min(std::max(a.x(), b.x()), double(plot.right() + 1));
            for (double x = from; x < to; x += 1.0)
                visit(curve, x, a.y() + (x - a.x()) / (b.x() - a.x()) * (b.y() - a.y()));
        }
}

// With the curves as drawn the frame is found from where they run, whatever else (the grid)
// shares the plot's first and last rows.
void CheckDrawnCurves(const ChartFacts& facts, std::vector<Finding>& out)
{
    const QRect& plot = facts.plot;
    // Touching the last row briefly is allowed; it takes 4 columns or a twenty-fifth of the width,
    // whichever is more. A plot 300 wide needs 12.
    const int alongBottom = std::max(4, plot.width() / 25);
    for (const QColor& colour : facts.curves) {
        bool top = false;
        // One flag per column, so that a column visited several times counts once.
        std::vector<bool> bottom(static_cast<std::size_t>(plot.width()), false);
        ForEachColumn(facts, [&](const DrawnCurve& curve, double x, double y) {
            const int column = static_cast<int>(std::floor(x)) - plot.left();
            if (curve.color != colour || column < 0 || column >= plot.width())
                return;
            // Rows grow downwards: this is the first row or anything above it, and a single visit
            // is enough. At the bottom only the last row counts, so a curve that leaves the plot
            // below it is not held against it.
            top = top || y < plot.top() + 1.0;
            if (y >= plot.bottom() && y < plot.bottom() + 1.0)
                bottom[static_cast<std::size_t>(column)] = true;
        });
        const auto along = std::count(bottom.begin(), bottom.end(), true);
        std::ostringstream what;
        // The top comes first, so a colour gets at most one finding here.
        if (top)
            what << "a curve of colour " << colour.name().toStdString()
                 << " reaches the plot's top row " << plot.top();
        else if (along >= alongBottom)
            what << "a curve of colour " << colour.name().toStdString() << " runs " << along
                 << " columns along the plot's bottom row " << plot.bottom();
        if (!what.str().empty())
            out.push_back({Kind::curveOnFrame, what.str()});
    }
}

void CheckCurves(const QImage& image, const ChartFacts& facts, std::vector<Finding>& out)
{
    if (facts.plot.isEmpty())
        return;
    // Recorded curves are exact, whereas pixels of the same colour may belong to something else.
    if (!facts.drawnCurves.empty()) {
        CheckDrawnCurves(facts, out);
        return;
    }
    // Rows of the plot area and those just outside it: a curve drawn in the first row of the
    // area lies on the frame (clipped flat there), one outside it crosses the frame. At the
    // bottom a curve may leave the chart below its floor: only one running along the last row
    // lies on the frame.
    const QRect& plot = facts.plot;
    const int alongBottom = std::max(4, plot.width() / 25);
    for (const QColor& curve : facts.curves) {
        // Channel differences summed, as in IsCurvePixel. A curve coloured like the frame is
        // searched for inside the plot only, since the frame's own pixels would otherwise pass for
        // it.
        const bool likeFrame = std::abs(facts.frame.red() - curve.red()) +
                                   std::abs(facts.frame.green() - curve.green()) +
                                   std::abs(facts.frame.blue() - curve.blue()) <=
                               96;
        // How many rows beyond the plot are searched: a hundredth of its height but at least 2, so
        // 5 for a plot 500 rows high.
        const int reach = likeFrame ? 0 : std::max(2, plot.height() / 100);
        // Stays negative until the scan from above meets the colour, which ends both loops at the
        // highest row.
        int top = -1;
        for (int y = std::max(0, plot.top() - reach);
             y <= std::min(image.height() - 1, plot.bottom() + reach) && top < 0; ++y)
            for (int x = std::max(0, plot.left()); x <= std::min(image.width() - 1, plot.right());
                 ++x)
                if (IsCurvePixel(image.pixel(x, y), curve, facts.background,
                                 y < plot.top() || y > plot.bottom())) {
                    top = y;
                    break;
                }
        // The colour does not show in the picture, so there is nothing to judge.
        if (top < 0)
            continue;
        int bottomColumns = 0;
        for (int x = std::max(0, plot.left()); x <= std::min(image.width() - 1, plot.right()); ++x)
            for (int y = std::max(0, plot.bottom());
                 y <= std::min(image.height() - 1, plot.bottom() + reach); ++y)
                if (IsCurvePixel(image.pixel(x, y), curve, facts.background, y > plot.bottom())) {
                    ++bottomColumns;
                    // One pixel is enough for a column; going on would count it again.
                    break;
                }
        std::ostringstream what;
        if (top <= plot.top())
            what << "a curve of colour " << curve.name().toStdString() << " reaches row " << top
                 << " at or above the plot's top row " << plot.top();
        else if (bottomColumns >= alongBottom)
            what << "a curve of colour " << curve.name().toStdString() << " runs " << bottomColumns
                 << " columns along the plot's bottom row " << plot.bottom();
        if (!what.str().empty())
            out.push_back({Kind::curveOnFrame, what.str()});
    }
}

// Whether the segment from a to b passes through the inside of the rectangle (Liang-Barsky).
bool Crosses(QPointF a, QPointF b, const QRectF& r)
{
    // The part of the segment inside the rectangle runs from t0 to t1, as fractions of its length,
    // and each edge can only narrow it. From (0,5) to (10,5) against x from 2 to 6 and y from 0 to
    // 10, the left edge raises t0 to 0.2 and the right edge lowers t1 to 0.6, so it crosses.
    double t0 = 0.0;
    double t1 = 1.0;
    const double dx = b.x() - a.x();
    const double dy = b.y() - a.y();
    const double p[] = {-dx, dx, -dy, dy};
    const double q[] = {a.x() - r.left(), r.right() - a.x(), a.y() - r.top(), r.bottom() - a.y()};
    for (int i = 0; i < 4; ++i) {
        if (p[i] == 0.0) {
            // A segment parallel to this edge and on it or beyond it cannot enter the inside.
            if (q[i] <= 0.0)
                return false;
            continue;
        }
        const double t = q[i] / p[i];
        if (p[i] < 0.0)
            t0 = std::max(t0, t);
        else
            t1 = std::min(t1, t);
        // Equal values mean that only a corner or an edge is touched, which is not a crossing.
        if (t0 >= t1)
            return false;
    }
    return true;
}

// The glyphs' box less a pixel on each side: antialiased edges and side bearings may touch.
QRectF Core(const QRect& box)
{
    // A box two pixels wide or high or less has an empty core, which CheckOverlaps skips for its
    // first text.
    return QRectF(box).adjusted(1.0, 1.0, -1.0, -1.0);
}

// Compares each text with the later ones only, so a pair is reported once, and then with the
// recorded curves.
void CheckOverlaps(const ChartFacts& facts, std::vector<Finding>& out)
{
    for (std::size_t i = 0; i < facts.texts.size(); ++i) {
        const DrawnText& t = facts.texts[i];
        const QRectF core = Core(t.box);
        if (core.isEmpty())
            continue;
        // Curves are drawn clipped to the plot area: only there can they meet a text.
        const QRectF reach = facts.plot.isEmpty() ? core : core.intersected(QRectF(facts.plot));
        for (std::size_t j = i + 1; j < facts.texts.size(); ++j) {
            const DrawnText& u = facts.texts[j];
            if (t.text == u.text && t.box == u.box)
                continue; // the same text drawn again in place
            if (core.intersects(Core(u.box)))
                out.push_back({Kind::textOverText, "\"" + t.text + "\" " + Text(t.box) + " and \"" +
                                                       u.text + "\" " + Text(u.box) + " overlap"});
        }
        // Under a curve or over it, the text and the curve are hard to read.
        for (const DrawnCurve& curve : facts.drawnCurves)
            for (std::size_t k = 1; k < curve.points.size() && !reach.isEmpty(); ++k)
                if (Crosses(curve.points[k - 1], curve.points[k], reach)) {
                    out.push_back({Kind::textOverCurve,
                                   "\"" + t.text + "\" " + Text(t.box) +
                                       (curve.order > t.order ? " lies under" : " is drawn over") +
                                       " a curve of colour " + curve.color.name().toStdString()});
                    // One finding per text and curve, however many segments cross it.
                    break;
                }
    }
}

void CheckLabelWidths(const ChartFacts& facts, std::vector<Finding>& out)
{
    // A label whose box is exactly as wide as needed still fits.
    for (const ShownLabel& label : facts.labels)
        if (label.needed > label.box.width()) {
            std::ostringstream what;
            what << "\"" << label.text << "\" needs " << label.needed << " px and is shown in "
                 << Text(label.box);
            out.push_back({Kind::elidedLabel, what.str()});
        }
}

void CheckFill(const ChartFacts& facts, std::vector<Finding>& out)
{
    if (facts.drawnCurves.empty() || facts.plot.height() < 3)
        return;
    const int band = CurveFill(facts);
    // Multiplying instead of dividing keeps the third exact: of 300 rows, 99 are too few and 100
    // are enough.
    if (band * 3 < facts.plot.height()) {
        std::ostringstream what;
        what << "the curves fill " << band << " of the plot's " << facts.plot.height() << " rows";
        out.push_back({Kind::flatCurves, what.str()});
    }
}

} // namespace

ChartFacts Scaled(const ChartFacts& facts, double scale)
{
    // Copies everything first, so colours, texts and drawing orders carry over and only the
    // geometry is changed below.
    ChartFacts scaled = facts;
    for (DrawnText& t : scaled.texts) {
        t.box = ScaledRect(t.box, scale);
        t.clip = ScaledRect(t.clip, scale);
    }
    for (AxisLabel& label : scaled.xLabels) {
        label.box = ScaledRect(label.box, scale);
        // Scales the middle of the tick's column and not its left edge: column 10 at scale 2
        // becomes 21, the column that holds the new middle.
        label.tickX = static_cast<int>(std::floor((label.tickX + 0.5) * scale));
    }
    scaled.plot = ScaledRect(facts.plot, scale);
    for (DrawnCurve& curve : scaled.drawnCurves)
        for (QPointF& p : curve.points)
            p *= scale;
    for (ShownLabel& label : scaled.labels) {
        label.box = ScaledRect(label.box, scale);
        // Rounded up so that scaling does not hide a lack of room: 41 at 1.5 becomes 62.
        label.needed = static_cast<int>(std::ceil(label.needed * scale));
    }
    return scaled;
}

QRect InkBox(const QImage& image, const QRect& box, QColor background)
{
    // Limits the scan to the image, so that no pixel outside it is read.
    const QRect area = box.intersected(image.rect());
    // The bounds start inside out, so the first ink pixel sets all four; if none is found, right
    // stays below left.
    int left = area.right() + 1;
    int right = area.left() - 1;
    int top = area.bottom() + 1;
    int bottom = area.top() - 1;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (Differs(image.pixel(x, y), background, 64)) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    if (right < left)
        return {};
    return QRect(QPoint(left, top), QPoint(right, bottom));
}

// Notes the highest and the lowest row reached in each column and returns how far either of these
// two envelopes moves. Two level curves at rows 20 and 280 therefore fill 0 rows, although they
// lie 260 apart.
int CurveFill(const ChartFacts& facts)
{
    const QRect& plot = facts.plot;
    if (plot.isEmpty())
        return 0;
    constexpr double none = std::numeric_limits<double>::infinity();
    // The infinities mark columns that no curve has reached.
    std::vector<double> upper(static_cast<std::size_t>(plot.width()), none);
    std::vector<double> lower(upper.size(), -none);
    auto note = [&](double x, double y) {
        const int column = static_cast<int>(std::floor(x)) - plot.left();
        if (column < 0 || column >= plot.width() || !std::isfinite(y))
            return;
        // A curve beyond the plot counts only as far as its edge.
        y = std::clamp(y, double(plot.top()), double(plot.bottom()));
        upper[static_cast<std::size_t>(column)] = std::min(upper[std::size_t(column)], y);
        lower[static_cast<std::size_t>(column)] = std::max(lower[std::size_t(column)], y);
    };
    for (const DrawnCurve& curve : facts.drawnCurves)
        for (std::size_t k = 0; k < curve.points.size(); ++k) {
            const QPointF b = curve.points[k];
            note(b.x(), b.y());
            if (k == 0)
                continue;
            const QPointF a = curve.points[k - 1];
            const double from = std::max(std::ceil(std::min(a.x(), b.x())), double(plot.left()));
            const double to = std::min(std::max(a.x(), b.x()), double(plot.right() + 1));
            for (double x = from; x < to; x += 1.0)
                note(x, a.y() + (x - a.x()) / (b.x() - a.x()) * (b.y() - a.y()));
        }
    auto span = [](const std::vector<double>& rows) {
        double lo = std::numeric_limits<double>::infinity();
        double hi = -lo;
        // Columns without a curve are left out; with none covered, hi stays below lo and the span
        // is 0.
        for (double y : rows)
            if (std::isfinite(y)) {
                lo = std::min(lo, y);
                hi = std::max(hi, y);
            }
        return hi >= lo ? hi - lo : 0.0;
    };
    // An upper envelope from row 40 to 110 and a lower one from 90 to 130 give spans of 70 and 40,
    // so the result is 70.
    return static_cast<int>(std::lround(std::max(span(upper), span(lower))));
}

// An empty list means that no check found anything. The order of the findings follows the order of
// the calls, not where things lie in the picture.
std::vector<Finding> CheckPicture(const QImage& image, const ChartFacts& facts)
{
    std::vector<Finding> findings;
    CheckTexts(image, facts, findings);
    CheckLabels(image, facts, findings);
    CheckCurves(image, facts, findings);
    CheckOverlaps(facts, findings);
    CheckLabelWidths(facts, findings);
    CheckFill(facts, findings);
    return findings;
}

std::string Describe(const std::vector<Finding>& findings)
{
    std::string text;
    for (const Finding& f : findings) {
        // There is no default case, so a new Kind needs its own prefix here or its findings appear
        // without one.
        switch (f.kind) {
        case Kind::clippedText:
            text += "clipped text: ";
            break;
        case Kind::labelOffTick:
            text += "label off its tick: ";
            break;
        case Kind::curveOnFrame:
            text += "curve on the frame: ";
            break;
        case Kind::textOverCurve:
            text += "text over a curve: ";
            break;
        case Kind::textOverText:
            text += "text over text: ";
            break;
        case Kind::elidedLabel:
            text += "elided label: ";
            break;
        case Kind::flatCurves:
            text += "flat curves: ";
            break;
        }
        text += f.what + "\n";
    }
    return text;
}

} // namespace picture_check
