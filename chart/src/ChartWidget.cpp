/*
 * Connects the chart control to Qt: events of this widget become Windows-style calls on
 * CChartCtrl, and the chart calls back for repainting, timers, pointer images, coordinates and
 * tool tips. The constructor registers the widget as the chart's host and the destructor withdraws
 * it, so the chart must outlive the widget. Mouse handlers run a hit test before they pass the
 * event on. Painting wraps a QPainter in a paint target and leaves the drawing to the chart.
 * Pointer images are drawn in code by MakeCursor instead of being loaded.
 */
#include "tesk/ChartWidget.h"

#include "tesk/QtChartPaintTarget.h"

#include <QApplication>
#include <QBitmap>
#include <QCursor>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QTimerEvent>

#include <QToolTip>
#include <algorithm>
#include <cmath>

ChartWidget::ChartWidget(CChartCtrl* chart, QWidget* parent) : QWidget(parent), m_pChart(chart)
{
    setAttribute(Qt::WA_OpaquePaintEvent); // painting covers the whole area: nothing is erased
    setMouseTracking(true);
    setFocusPolicy(Qt::ClickFocus);
    // The host is set first, so that the chart can already reach this widget during
    // PreSubclassWindow.
    m_pChart->SetHost(this);
    m_pChart->PreSubclassWindow();
}

ChartWidget::~ChartWidget()
{
    for (const auto& [id, qtId] : m_timers)
        killTimer(qtId);
    // The chart lives on after the widget and must not keep a pointer to it.
    m_pChart->SetHost(nullptr);
}

CRect ChartWidget::GetClientRect() const
{
    return CRect(0, 0, width(), height());
}

void ChartWidget::InvalidateRect(const CRect* rc, bool)
{
    // A null rectangle means the whole widget. Otherwise edges become origin and size: left 10,
    // top 20, right 30, bottom 50 gives a QRect at (10, 20) that is 20 wide and 30 high.
    if (rc == nullptr)
        update();
    else
        update(QRect(rc->left, rc->top, rc->Width(), rc->Height()));
}

std::unique_ptr<CChartPaintTarget> ChartWidget::CreateMeasureTarget()
{
    // Without a painter this target serves for measuring outside a paint event, using the widget
    // as its device.
    return std::make_unique<QtChartPaintTarget>(this, nullptr, false);
}

void ChartWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    QtChartPaintTarget target(this, &painter, false);
    m_pChart->OnDraw(&target);
}

void ChartWidget::resizeEvent(QResizeEvent*)
{
    m_pChart->OnSize();
}

// ---- window services

void ChartWidget::SetTimer(UINT id, UINT milliseconds)
{
    // Setting an id again replaces its timer. Without this step the old Qt timer would go on
    // firing while its number was overwritten in the map, and nobody could stop it.
    KillTimer(id);
    m_timers[id] = startTimer(static_cast<int>(milliseconds));
}

void ChartWidget::KillTimer(UINT id)
{
    const auto it = m_timers.find(id);
    if (it == m_timers.end())
        return;
    killTimer(it->second);
    m_timers.erase(it);
}

void ChartWidget::timerEvent(QTimerEvent* event)
{
    // Qt reports its own timer number, so the chart's id is found by searching the values of the
    // map.
    for (const auto& [id, qtId] : m_timers)
        if (qtId == event->timerId()) {
            m_pChart->OnTimer(id);
            // The loop must end right after the call, because OnTimer may set or kill timers and
            // so change the map being walked.
            return;
        }
    QWidget::timerEvent(event);
}

void ChartWidget::SetMouseCursor(UINT id)
{
    setCursor(MakeCursor(id, devicePixelRatioF()));
}

CPoint ChartWidget::ClientToScreen(CPoint pt) const
{
    const QPoint p = mapToGlobal(QPoint(pt.x, pt.y));
    return CPoint(p.x(), p.y());
}

CPoint ChartWidget::ScreenToClient(CPoint pt) const
{
    const QPoint p = mapFromGlobal(QPoint(pt.x, pt.y));
    return CPoint(p.x(), p.y());
}

CPoint ChartWidget::GetCursorPos() const
{
    const QPoint p = QCursor::pos();
    return CPoint(p.x(), p.y());
}

bool ChartWidget::SetCursorPos(CPoint screen)
{
    // Some window systems ignore it; the chart clamps its own point either way.
    QCursor::setPos(QPoint(screen.x, screen.y));
    return true;
}

UINT ChartWidget::GetDoubleClickTime() const
{
    return static_cast<UINT>(QApplication::doubleClickInterval());
}

CSize ChartWidget::GetDragSize() const
{
    const int d = QApplication::startDragDistance();
    return CSize(d, d);
}

int ChartWidget::GetScreenWidth() const
{
    const QScreen* s = screen();
    // This is the right edge in desktop coordinates, not the plain width: a screen that starts at
    // x = 1920 and is 1920 wide gives 3840. With no screen known, 65536 is returned.
    return s != nullptr ? s->geometry().x() + s->geometry().width() : 1 << 16;
}

void ChartWidget::MessageBeep()
{
    QApplication::beep();
}

void ChartWidget::ShowToolTip(const char* text, CPoint screen)
{
    if (!m_toolTip) {
        // Created on first use as a window without a parent and then reused, so the unique_ptr is
        // its sole owner. Text and position are set before show(), which avoids a flash of the old
        // content.
        m_toolTip = std::make_unique<QLabel>(nullptr, Qt::ToolTip);
        m_toolTip->setPalette(QToolTip::palette());
        m_toolTip->setFont(QToolTip::font());
        m_toolTip->setMargin(2);
        m_toolTip->setFrameStyle(QFrame::Box | QFrame::Plain);
    }
    SetToolTipText(text);
    MoveToolTip(screen);
    m_toolTip->show();
}

void ChartWidget::MoveToolTip(CPoint screen)
{
    if (m_toolTip)
        m_toolTip->move(screen.x, screen.y);
}

void ChartWidget::SetToolTipText(const char* text)
{
    if (!m_toolTip)
        return;
    m_toolTip->setText(QString::fromUtf8(text));
    // Resizes at once, so that GetToolTipWidth gives the width of the new text.
    m_toolTip->adjustSize();
}

void ChartWidget::HideToolTip()
{
    if (m_toolTip)
        m_toolTip->hide();
}

int ChartWidget::GetToolTipWidth() const
{
    return m_toolTip ? m_toolTip->width() : 0;
}

// ---- events

CPoint ChartWidget::HitTestAt(const QPointF& position)
{
    // Rounds down rather than toward zero: 12.7 becomes 12 and -0.5 becomes -1, so a point just
    // outside the left or top edge is not taken as lying inside.
    const CPoint pt(static_cast<LONG>(std::floor(position.x())),
                    static_cast<LONG>(std::floor(position.y())));
    // Windows sends a hit test ahead of mouse messages, and the chart gets the same order here, so
    // its hit state belongs to this point when the handler runs.
    m_pChart->OnNcHitTest(pt);
    return pt;
}

namespace {
UINT KeyFlags(const QMouseEvent* event)
{
    // For a release, Qt's buttons() no longer includes the button that went up, so releasing the
    // left button gives 0. Other buttons and modifier keys are not reported.
    return (event->buttons() & Qt::LeftButton) ? MK_LBUTTON : 0;
}
} // namespace

void ChartWidget::mousePressEvent(QMouseEvent* event)
{
    const CPoint pt = HitTestAt(event->position());
    if (event->button() == Qt::LeftButton)
        m_pChart->OnLButtonDown(KeyFlags(event), pt);
    else if (event->button() == Qt::RightButton)
        m_pChart->OnRButtonDown(KeyFlags(event), pt);
}

void ChartWidget::mouseReleaseEvent(QMouseEvent* event)
{
    const CPoint pt = HitTestAt(event->position());
    if (event->button() == Qt::LeftButton)
        m_pChart->OnLButtonUp(KeyFlags(event), pt);
}

void ChartWidget::mouseDoubleClickEvent(QMouseEvent* event)
{
    // Qt delivers the second press of a double click here instead of to mousePressEvent, so the
    // chart gets no extra OnLButtonDown for it.
    const CPoint pt = HitTestAt(event->position());
    if (event->button() == Qt::LeftButton)
        m_pChart->OnLButtonDblClk(KeyFlags(event), pt);
}

void ChartWidget::mouseMoveEvent(QMouseEvent* event)
{
    const CPoint pt = HitTestAt(event->position());
    // If the chart sets no pointer of its own for this spot, the widget's pointer is removed so
    // that an earlier image does not stay behind.
    if (!m_pChart->OnSetCursor(HTCLIENT))
        unsetCursor();
    m_pChart->OnMouseMove(KeyFlags(event), pt);
}

void ChartWidget::keyPressEvent(QKeyEvent* event)
{
    UINT key = 0;
    switch (event->key()) {
    case Qt::Key_Escape:
        key = VK_ESCAPE;
        break;
    case Qt::Key_Home:
        key = VK_HOME;
        break;
    case Qt::Key_End:
        key = VK_END;
        break;
    case Qt::Key_Up:
        key = VK_UP;
        break;
    case Qt::Key_Down:
        key = VK_DOWN;
        break;
    default:
        // Keys the chart does not use go to the base class, which lets a parent widget handle
        // them.
        QWidget::keyPressEvent(event);
        return;
    }
    // The repeat count only tells a fresh press (1) from a held key (2); it is not the number of
    // repeats.
    m_pChart->OnKeyDown(key, static_cast<UINT>(event->isAutoRepeat() ? 2 : 1), 0);
}

bool ChartWidget::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        CString text;
        // Only a positive result shows the text. The test uses widget coordinates while the tip is
        // placed in global ones, and any other result hides a tip that is still up.
        if (m_pChart->OnToolHitTest(CPoint(help->pos().x(), help->pos().y()), text) > 0)
            QToolTip::showText(help->globalPos(), QString::fromUtf8(static_cast<const char*>(text)),
                               this);
        else
            QToolTip::hideText();
        return true;
    }
    return QWidget::event(event);
}

// ---- pointer images

namespace {
// The arrow of the standard pointer, with its hot spot at (1, 1).
void DrawArrow(QPainter& p)
{
    const QPointF arrow[] = {{1, 1}, {1, 17}, {5, 13}, {8, 20}, {10, 19}, {7, 12}, {12, 12}};
    p.setPen(QPen(Qt::white, 1));
    p.setBrush(Qt::black);
    p.drawPolygon(arrow, 7);
}

void DrawSign(QPainter& p, UINT id)
{
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(Qt::white);
    // The sign sits to the lower right of the arrow, which reaches only x = 12 and y = 20, and
    // stays inside the 32 x 32 area.
    const QRect box(16, 18, 12, 10);
    QFont f = p.font();
    // A size in pixels keeps the letter within its box whatever the font resolution is.
    f.setPixelSize(11);
    f.setBold(true);
    p.setFont(f);
    switch (id) {
    case 9029: // legend box
        p.drawRect(box);
        p.drawLine(18, 21, 26, 21);
        p.drawLine(18, 24, 26, 24);
        break;
    case 9030: // framed plot
        p.drawRect(box);
        p.drawPolyline(QPolygon({QPoint(17, 26), QPoint(20, 21), QPoint(23, 25), QPoint(27, 19)}));
        break;
    case 9031: // plus
        p.fillRect(QRect(20, 18, 3, 11), Qt::black);
        p.fillRect(QRect(16, 22, 11, 3), Qt::black);
        break;
    case 9032:
    case 9033:
    case 9034: {
        const char* letter = id == 9032 ? "T" : id == 9033 ? "X" : "Y";
        p.drawText(QRect(15, 17, 14, 13), Qt::AlignCenter, QString::fromLatin1(letter));
        break;
    }
    default:
        break;
    }
}

QCursor FromImage(const QImage& image, int hotX, int hotY)
{
    return QCursor(QPixmap::fromImage(image), hotX, hotY);
}
} // namespace

QCursor ChartWidget::MakeCursor(UINT id, qreal ratio)
{
    if (id == 0)
        return QCursor(Qt::WaitCursor);
    // Drawn at the screen's device pixel ratio, so that a high-density screen shows it sharp
    // rather than pixel-doubled; the shapes and hot spots are in 32 x 32 logical pixels.
    ratio = std::max<qreal>(1.0, ratio);
    // A ratio of 1.5 gives an image of 48 x 48 device pixels, still drawn with coordinates from 0
    // to 32.
    const int side = static_cast<int>(std::lround(32 * ratio));
    QImage image(side, side, QImage::Format_ARGB32);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    QPainter p(&image);
    switch (id) {
    case 9029:
    case 9030:
    case 9031:
    case 9032:
    case 9033:
    case 9034:
        DrawArrow(p);
        DrawSign(p, id);
        p.end();
        return FromImage(image, 1, 1);
    case 9035:
    case 9036: {
        // A magnifier; the plus one points with the centre of its glass.
        p.setRenderHint(QPainter::Antialiasing);
        // The handle and the strokes are placed relative to this centre, so moving it moves the
        // whole glass. The hot spots below are written out separately and do not follow it.
        const QPointF centre = id == 9035 ? QPointF(14, 12) : QPointF(8, 8);
        p.setPen(QPen(Qt::black, 2));
        p.setBrush(Qt::white);
        p.drawEllipse(centre, 7, 7);
        p.setPen(QPen(Qt::black, 3));
        p.drawLine(centre + QPointF(5, 5), centre + QPointF(12, 12));
        p.setPen(QPen(Qt::black, 2));
        p.drawLine(centre - QPointF(3.5, 0), centre + QPointF(3.5, 0));
        if (id == 9035)
            p.drawLine(centre - QPointF(0, 3.5), centre + QPointF(0, 3.5));
        p.end();
        return id == 9035 ? FromImage(image, 14, 12) : FromImage(image, 0, 0);
    }
    case 9062:
    case 9094: {
        // A two-way arrow across a bar: horizontal across a vertical bar, or turned.
        p.translate(16, 14);
        if (id == 9094)
            p.rotate(90);
        p.setPen(QPen(Qt::white, 1));
        p.setBrush(Qt::black);
        p.drawRect(QRectF(-1.5, -10, 3, 20));
        const QPointF arrow[] = {{-12, 0}, {-7, -5}, {-7, -2}, {7, -2}, {7, -5},
                                 {12, 0},  {7, 5},   {7, 2},   {-7, 2}, {-7, 5}};
        p.drawPolygon(arrow, 10);
        p.end();
        return FromImage(image, 16, 14);
    }
    default:
        // An id without a drawing falls back to the system arrow, and the empty image is dropped.
        p.end();
        return QCursor(Qt::ArrowCursor);
    }
}
