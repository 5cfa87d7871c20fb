/*
 * Paints a progress list with one row per visible step, each a small lamp and its text. CStepLamps
 * reads the steps afresh from CProgress on every paint and keeps no state of its own about them,
 * so a repaint is enough to show a change. PaintLamp draws the mark, and LineHeight ties the row
 * spacing to the size hint.
 */
#include "measure/ui/StepLamps.h"

#include <QPainter>
#include <QPainterPath>

namespace {

constexpr int kLamp = 12;
constexpr int kGap = 8;

void PaintLamp(QPainter& p, const QRectF& box, StepMark mark)
{
    // Saved and restored around the drawing so that the lamp's pen, brush and antialiasing do not
    // carry over into the row's text.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    switch (mark) {
    case StepMark::Done: {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(46, 139, 87));
        p.drawEllipse(box);
        QPen tick(Qt::white, 2.0);
        p.setPen(tick);
        QPainterPath path;
        // The tick is set relative to the box: for a 12 by 12 box at the origin it runs from (3,
        // 6) through (5.5, 9) to (9.5, 3).
        path.moveTo(box.left() + 3, box.center().y());
        path.lineTo(box.center().x() - 0.5, box.bottom() - 3);
        path.lineTo(box.right() - 2.5, box.top() + 3);
        p.setBrush(Qt::NoBrush);
        p.drawPath(path);
        break;
    }
    case StepMark::Running: {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(30, 100, 200));
        QPainterPath arrow;
        arrow.moveTo(box.left() + 1, box.top() + 1);
        arrow.lineTo(box.right() - 1, box.center().y());
        arrow.lineTo(box.left() + 1, box.bottom() - 1);
        arrow.closeSubpath();
        p.drawPath(arrow);
        break;
    }
    case StepMark::Failed: {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(200, 40, 40));
        p.drawEllipse(box);
        QPen cross(Qt::white, 2.0);
        p.setPen(cross);
        const QRectF in = box.adjusted(3.5, 3.5, -3.5, -3.5);
        p.drawLine(in.topLeft(), in.bottomRight());
        p.drawLine(in.topRight(), in.bottomLeft());
        break;
    }
    case StepMark::Pending:
        p.setPen(QPen(QColor(150, 150, 150), 1.2));
        p.setBrush(QColor(235, 235, 235));
        // Drawn one unit smaller on each side so that the outline, which straddles the edge, stays
        // inside the lamp's box.
        p.drawEllipse(box.adjusted(1, 1, -1, -1));
        break;
    }
    p.restore();
}

} // namespace

CStepLamps::CStepLamps(const CProgress& steps, QWidget* parent) : QWidget(parent), m_steps(steps)
{
    // The fixed vertical policy makes layouts take the height from sizeHint and give spare room to
    // other widgets.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

int CStepLamps::LineHeight() const
{
    // The taller of text and lamp sets the row, plus 4 for spacing: a 17 high font gives 21, a 9
    // high one gives 12 + 4 = 16.
    return std::max(fontMetrics().height(), kLamp) + 4;
}

QSize CStepLamps::sizeHint() const
{
    // Room for every line the steps can have, so the page does not jump between runs.
    return {320, LineHeight() * m_steps.StepCount()};
}

void CStepLamps::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const int height = LineHeight();
    int y = 0;
    for (int step = 0; step < m_steps.StepCount(); ++step) {
        const StepLine line = m_steps.Line(step);
        // A hidden step leaves no gap, because y moves on only after a row has been drawn.
        if (!line.visible)
            continue;
        // Centres the lamp in its row; dividing by 2.0 keeps the half, so a row of 21 puts it 4.5
        // below the top.
        const QRectF lamp(2, y + (height - kLamp) / 2.0, kLamp, kLamp);
        PaintLamp(p, lamp, line.mark);
        // Starts from the widget's font for each row, so bold from one step does not spread to the
        // next.
        QFont font = this->font();
        font.setBold(line.bold);
        p.setFont(font);
        p.setPen(line.mark == StepMark::Pending ? palette().color(QPalette::PlaceholderText)
                                                : palette().color(QPalette::WindowText));
        // The text begins at 2 + 12 + 8 = 22 and is width() - 24 wide, which leaves the same
        // margin of 2 on the right as the lamp has on the left.
        p.drawText(QRect(2 + kLamp + kGap, y, width() - kLamp - kGap - 4, height),
                   Qt::AlignVCenter | Qt::AlignLeft, QString::fromStdString(line.text));
        y += height;
    }
}
