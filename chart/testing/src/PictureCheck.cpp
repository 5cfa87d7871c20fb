#include "tesk/PictureCheck.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <sstream>

namespace picture_check {

namespace {

QRect ScaledRect(const QRect& rc, double scale)
{
    if (rc.isNull())
        return rc;
    const int left = static_cast<int>(std::floor(rc.left() * scale));
    const int top = static_cast<int>(std::floor(rc.top() * scale));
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
    if (strict)
        return distance(curve) <= 96 && distance(curve) * 2 < distance(background);
    return distance(curve) < distance(background);
}

void CheckTexts(const QImage& image, const ChartFacts& facts, std::vector<Finding>& out)
{
    const QRect page = image.rect();
    for (const DrawnText& t : facts.texts) {
        if (t.box.isEmpty())
            continue;
        const QRect allowed = t.clip.isNull() ? page : page.intersected(t.clip);
        if (!allowed.contains(t.box))
            out.push_back({Kind::clippedText,
                           "\"" + t.text + "\" " + Text(t.box) + " is cut by " + Text(allowed)});
    }
}

void CheckLabels(const QImage& image, const ChartFacts& facts, std::vector<Finding>& out)
{
    for (const AxisLabel& label : facts.xLabels) {
        const QRect ink = InkBox(image, label.box, facts.background);
        if (ink.isEmpty()) {
            out.push_back({Kind::labelOffTick, "\"" + label.text + "\" left no ink"});
            continue;
        }
        // Side bearings of the glyphs move the ink a little off the text's middle.
        const double tolerance = std::max(2.0, 0.12 * label.box.height());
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

void CheckCurves(const QImage& image, const ChartFacts& facts, std::vector<Finding>& out)
{
    if (facts.plot.isEmpty())
        return;
    // Rows of the plot area and those just outside it: a curve drawn in the first or last row
    // of the area lies on the frame (clipped flat there), one outside it crosses the frame.
    const QRect& plot = facts.plot;
    for (const QColor& curve : facts.curves) {
        const bool likeFrame = std::abs(facts.frame.red() - curve.red()) +
                                   std::abs(facts.frame.green() - curve.green()) +
                                   std::abs(facts.frame.blue() - curve.blue()) <=
                               96;
        const int reach = likeFrame ? 0 : std::max(2, plot.height() / 100);
        int top = -1;
        int bottom = -1;
        for (int y = std::max(0, plot.top() - reach);
             y <= std::min(image.height() - 1, plot.bottom() + reach); ++y)
            for (int x = std::max(0, plot.left()); x <= std::min(image.width() - 1, plot.right());
                 ++x)
                if (IsCurvePixel(image.pixel(x, y), curve, facts.background,
                                 y < plot.top() || y > plot.bottom())) {
                    if (top < 0)
                        top = y;
                    bottom = y;
                    break;
                }
        if (top < 0)
            continue;
        std::ostringstream what;
        if (top <= plot.top())
            what << "a curve of colour " << curve.name().toStdString() << " reaches row " << top
                 << " at or above the plot's top row " << plot.top();
        else if (bottom >= plot.bottom())
            what << "a curve of colour " << curve.name().toStdString() << " reaches row " << bottom
                 << " at or below the plot's bottom row " << plot.bottom();
        if (!what.str().empty())
            out.push_back({Kind::curveOnFrame, what.str()});
    }
}

} // namespace

ChartFacts Scaled(const ChartFacts& facts, double scale)
{
    ChartFacts scaled = facts;
    for (DrawnText& t : scaled.texts) {
        t.box = ScaledRect(t.box, scale);
        t.clip = ScaledRect(t.clip, scale);
    }
    for (AxisLabel& label : scaled.xLabels) {
        label.box = ScaledRect(label.box, scale);
        label.tickX = static_cast<int>(std::floor((label.tickX + 0.5) * scale));
    }
    scaled.plot = ScaledRect(facts.plot, scale);
    return scaled;
}

QRect InkBox(const QImage& image, const QRect& box, QColor background)
{
    const QRect area = box.intersected(image.rect());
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

std::vector<Finding> CheckPicture(const QImage& image, const ChartFacts& facts)
{
    std::vector<Finding> findings;
    CheckTexts(image, facts, findings);
    CheckLabels(image, facts, findings);
    CheckCurves(image, facts, findings);
    return findings;
}

std::string Describe(const std::vector<Finding>& findings)
{
    std::string text;
    for (const Finding& f : findings) {
        text += f.kind == Kind::clippedText    ? "clipped text: "
                : f.kind == Kind::labelOffTick ? "label off its tick: "
                                               : "curve on the frame: ";
        text += f.what + "\n";
    }
    return text;
}

} // namespace picture_check
