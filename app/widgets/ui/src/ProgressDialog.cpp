/*
 * Shows the steps of a running job as lines with a mark and a text, above a progress bar, a check
 * box and a Cancel button. The dialog is itself the progress object its lines refer to: a line
 * asks it for mark, text and weight each time it paints, so after a step changes UpdateSteps only
 * has to request repaints. The check box starts from the caller's setting and is written back when
 * the dialog is destroyed.
 */
#include "widgets/ui/ProgressDialog.h"

#include "widgets/ui/ScreenPosition.h"

#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr int kMarkSize = 12;
constexpr int kTextLeft = 16;

void DrawMark(QPainter& painter, StepMark mark, const QRect& box)
{
    // Pen, brush and antialiasing set for the mark must not carry over to the step's text, which
    // the same painter draws next.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    switch (mark) {
    case StepMark::Done: {
        painter.setPen(QPen(QColor(0, 128, 0), 2));
        QPainterPath tick;
        tick.moveTo(box.left() + 2, box.center().y());
        tick.lineTo(box.left() + 5, box.bottom() - 2);
        tick.lineTo(box.right() - 1, box.top() + 2);
        painter.drawPath(tick);
        break;
    }
    case StepMark::Running: {
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 0, 160));
        const QPoint arrow[] = {{box.left() + 2, box.top() + 1},
                                {box.right() - 1, box.center().y()},
                                {box.left() + 2, box.bottom() - 1}};
        painter.drawPolygon(arrow, 3);
        break;
    }
    case StepMark::Failed:
        painter.setPen(QPen(QColor(192, 0, 0), 2));
        painter.drawLine(box.topLeft() + QPoint(2, 2), box.bottomRight() - QPoint(2, 2));
        painter.drawLine(box.topRight() + QPoint(-2, 2), box.bottomLeft() + QPoint(2, -2));
        break;
    case StepMark::Pending:
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(160, 160, 160));
        painter.drawEllipse(box.center(), 2, 2);
        break;
    }
    painter.restore();
}

} // namespace

CStepLine::CStepLine(const CProgress& progress, int step, QWidget* parent)
    : QWidget(parent), m_progress(progress), m_nStep(step)
{
}

QSize CStepLine::sizeHint() const
{
    // The row fits the taller of mark and font, plus 2: a font 15 high gives 17, one 9 high gives
    // 14.
    return {260, std::max(kMarkSize, fontMetrics().height()) + 2};
}

void CStepLine::paintEvent(QPaintEvent*)
{
    const StepLine line = m_progress.Line(m_nStep);
    // The widget itself is not hidden, so an invisible step stays as a blank row and the lines
    // below do not jump when it appears.
    if (!line.visible)
        return;
    QPainter painter(this);
    const int top = (height() - kMarkSize) / 2;
    DrawMark(painter, line.mark, QRect(0, top, kMarkSize, kMarkSize));
    QFont font = this->font();
    font.setBold(line.bold);
    painter.setFont(font);
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(rect().adjusted(kTextLeft, 0, 0, 0), Qt::AlignVCenter | Qt::TextSingleLine,
                     QString::fromStdString(line.text));
}

// The caller's closeWhenDone is held by reference and written in the destructor, so it must
// outlive the dialog. The progress base is complete before this body runs, which lets the loop ask
// for StepCount and hand *this to the lines.
CProgressDlg::CProgressDlg(int& closeWhenDone, const QString& title, CPoint* position,
                           QWidget* parent)
    : QDialog(parent), CProgress(5), m_nCloseWhenDone(closeWhenDone), m_place(position)
{
    setWindowTitle(title.isEmpty() ? QString(kProgressTitle) : title);
    setModal(false);
    auto* layout = new QVBoxLayout(this);
    for (int i = 0; i < StepCount(); ++i) {
        // The dialog owns the line as its parent; the list only points to it, in step order, so
        // that an index is a step number.
        m_lines.push_back(new CStepLine(*this, i, this));
        layout->addWidget(m_lines.back());
    }
    m_pBar = new QProgressBar(this);
    layout->addWidget(m_pBar);
    m_pCloseWhenDone = new QCheckBox(kCloseWhenDone, this);
    m_pCloseWhenDone->setChecked(closeWhenDone != 0);
    layout->addWidget(m_pCloseWhenDone);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, this);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

CProgressDlg::~CProgressDlg()
{
    // The check box can still be read here, because child widgets are deleted by the base class's
    // destructor after this body. This runs however the dialog ended, cancelled or not.
    m_nCloseWhenDone = m_pCloseWhenDone->isChecked() ? 1 : 0;
}

void CProgressDlg::UpdateSteps()
{
    for (CStepLine* line : m_lines)
        line->update();
}

// Null for a step outside the lines, negative ones included, so callers must check the result.
CStepLine* CProgressDlg::GetStepCtrl(int step) const
{
    return step >= 0 && step < static_cast<int>(m_lines.size())
               ? m_lines[static_cast<std::size_t>(step)]
               : nullptr;
}

void CProgressDlg::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    m_place.OnShow(*this);
}

void CProgressDlg::moveEvent(QMoveEvent* event)
{
    QDialog::moveEvent(event);
    m_place.OnMove(*this);
}
