/*
 * Draws and drives three hand-painted controls: a latching button, a level meter and a fader. Each
 * widget keeps its state in a model; setters change the model and queue a repaint, and painting
 * reads the model afresh, so nothing drawn is stored in the widget. User input goes through the
 * model first and only then to the callback, while the setters call no callback, so a callback may
 * set a value without starting a loop. All three share one set of colours, one small font and one
 * panel frame.
 */
#include "widgets/ui/LiveControls.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace {

// The one look of the family: a dark panel, light text, green levels turning amber near full
// scale, red for clipping.
struct Look
{
    QColor panel{43, 49, 56};
    QColor bezel{24, 28, 32};
    QColor face{64, 72, 82};
    QColor text{214, 220, 226};
    QColor dimText{140, 148, 156};
    QColor lit{60, 200, 106};
    QColor hot{224, 160, 48};
    QColor clip{224, 64, 64};
    QColor off{32, 36, 40};
};

const Look& TheLook()
{
    static const Look look;
    return look;
}

// Sized in pixels, not points, because the strips the texts go into are fixed pixel heights, such
// as the meter's 12-pixel label rows.
QFont SmallFont()
{
    QFont font("DejaVu Sans");
    font.setPixelSize(10);
    return font;
}

void DrawPanel(QPainter& p, const QRectF& rc)
{
    p.setPen(QPen(TheLook().bezel, 1));
    p.setBrush(TheLook().panel);
    // Half a pixel in on each side puts the centre of the one-pixel pen on pixel centres, so the
    // outline stays sharp and is not cut at the widget's edge.
    p.drawRoundedRect(rc.adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
}

} // namespace

CTavoButtonCtrl::CTavoButtonCtrl(QWidget* parent, const QString& caption) : QWidget(parent)
{
    m_model.SetCaption(caption.toStdString());
    setFocusPolicy(Qt::StrongFocus);
}

void CTavoButtonCtrl::SetValue(bool pressed)
{
    m_model.SetValue(pressed);
    update();
}

QString CTavoButtonCtrl::GetCaption() const
{
    return QString::fromStdString(m_model.GetCaption());
}

void CTavoButtonCtrl::SetCaption(const QString& caption)
{
    m_model.SetCaption(caption.toStdString());
    update();
}

// Accepting the left press makes this widget the one that gets the release; a press of another
// button is ignored and passes on to the parent.
void CTavoButtonCtrl::mousePressEvent(QMouseEvent* event)
{
    // The click counts on release, inside the button, as a push button's does.
    event->setAccepted(event->button() == Qt::LeftButton);
}

// A release outside the button gives the click up, so the user can back out by dragging away
// before letting go.
void CTavoButtonCtrl::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint()) ||
        !isEnabled())
        return;
    // The model changes before the callback runs, so a callback that reads the button finds the
    // state after the click.
    m_model.Click();
    update();
    if (m_onClicked)
        m_onClicked();
}

void CTavoButtonCtrl::paintEvent(QPaintEvent*)
{
    const Look& look = TheLook();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    DrawPanel(p, rect());
    const QRectF face = QRectF(rect()).adjusted(3, 3, -3, -3);
    if (!isEnabled()) {
        // Sunk into the panel with faint text, as a greyed push button is: nothing to press.
        p.setPen(QPen(look.face, 1));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(face.adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
        // A pressed one still tells its state, in a dimmed lamp.
        if (m_model.GetValue()) {
            p.setPen(Qt::NoPen);
            p.setBrush(look.lit.darker(220));
            p.drawRoundedRect(QRectF(face.left() + 4, face.top() + 2, face.width() - 8, 3), 1.5,
                              1.5);
        }
        p.setPen(look.dimText.darker(150));
        p.setFont(SmallFont());
        p.drawText(face.adjusted(0, 4, 0, 0), Qt::AlignCenter, GetCaption());
        return;
    }
    p.setPen(Qt::NoPen);
    p.setBrush(m_model.GetValue() ? look.face.darker(130) : look.face);
    p.drawRoundedRect(face, 3, 3);
    // The lamp along the top edge shows the state, like a lit meter segment.
    p.setBrush(m_model.GetValue() ? look.lit : look.off);
    p.drawRoundedRect(QRectF(face.left() + 4, face.top() + 2, face.width() - 8, 3), 1.5, 1.5);
    p.setPen(look.text);
    p.setFont(SmallFont());
    // Moving the top down by 4 shifts the centred caption 2 pixels lower, away from the lamp,
    // which covers 2 to 5 pixels below the face's top.
    p.drawText(face.adjusted(0, 4, 0, 0), Qt::AlignCenter, GetCaption());
}

CTavoMeterCtrl::CTavoMeterCtrl(QWidget* parent) : QWidget(parent) {}

void CTavoMeterCtrl::SetLabel(short channel, const QString& text)
{
    m_model.SetLabel(channel, text.toStdString());
    // The size hint is computed from the model's channel count, so the layout is told to read it
    // again.
    updateGeometry();
    update();
}

void CTavoMeterCtrl::SetLevel(short channel, double level)
{
    m_model.SetLevel(channel, level);
    update();
}

void CTavoMeterCtrl::SetClip(short channel, short on)
{
    m_model.SetClip(channel, on);
    update();
}

void CTavoMeterCtrl::SetDbOffset(short offset)
{
    m_model.SetDbOffset(offset);
    update();
}

QSize CTavoMeterCtrl::sizeHint() const
{
    // 26 pixels of scale and margins around 16 per channel would be too tight, so 30 are added:
    // two channels ask for 62. With no channel yet the width is that for one, 46.
    return QSize(30 + 16 * std::max(1, m_model.GetChannelCount()), 200);
}

void CTavoMeterCtrl::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::EnabledChange)
        m_model.SetEnabled(isEnabled());
    QWidget::changeEvent(event);
}

void CTavoMeterCtrl::paintEvent(QPaintEvent*)
{
    const Look& look = TheLook();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    DrawPanel(p, rect());
    p.setFont(SmallFont());
    const int scaleWidth = 26;
    // The 14 pixels above the bars hold the clip lamps and the 16 below hold the channel labels.
    // At a width of 62 the bars get 62 - 26 - 6 = 30 pixels.
    const QRect bars(scaleWidth, 14, width() - scaleWidth - 6, height() - 30);
    // The scale with its dB offset.
    const std::vector<std::string> labels = m_model.ScaleLabels();
    p.setPen(look.dimText);
    for (std::size_t i = 0; i < labels.size(); ++i) {
        // Labels and marks are paired by index, so the model must not return more labels than
        // there are marks. The fraction counts up from the bottom: 0.5 of a height of 170 puts the
        // text's middle 85 pixels above it.
        const double f = CTavoMeterModel::MarkFraction(CTavoMeterModel::kScaleMarks[i]);
        const int y = bars.bottom() - static_cast<int>(f * bars.height());
        p.drawText(QRect(2, y - 6, scaleWidth - 5, 12), Qt::AlignRight | Qt::AlignVCenter,
                   QString::fromStdString(labels[i]));
    }
    // At least 1 keeps the division below defined when there is no channel; the loop then draws no
    // bar.
    const int count = std::max(1, m_model.GetChannelCount());
    const double pitch = static_cast<double>(bars.width()) / count;
    const double hotFraction = CTavoMeterModel::MarkFraction(-6);
    for (int c = 0; c < m_model.GetChannelCount(); ++c) {
        const CTavoMeterModel::Channel& channel = m_model.GetChannel(c);
        const QRectF bar(bars.left() + c * pitch + 2, bars.top(), pitch - 4, bars.height());
        p.setPen(Qt::NoPen);
        p.setBrush(look.off);
        p.drawRoundedRect(bar, 2, 2);
        // A disabled meter shows empty bars and dark clip lamps whatever levels the model still
        // holds.
        const double lit = isEnabled() ? m_model.BarFraction(c) : 0;
        if (lit > 0) {
            // Y grows downwards, so a higher level has a smaller top. For a bar from 14 to 114, a
            // lit part of 0.9 gives top 24; were the hot fraction 0.75, hot would be 39, with
            // green from 39 to 114 and amber from 24 to 39.
            const double top = bar.bottom() - lit * bar.height();
            const double hot = bar.bottom() - hotFraction * bar.height();
            p.setBrush(look.lit);
            p.drawRect(QRectF(bar.left(), std::max(top, hot), bar.width(),
                              bar.bottom() - std::max(top, hot)));
            if (top < hot) {
                p.setBrush(look.hot);
                p.drawRect(QRectF(bar.left(), top, bar.width(), hot - top));
            }
        }
        p.setBrush(channel.clip && isEnabled() ? look.clip : look.off);
        p.drawRoundedRect(QRectF(bar.left(), 4, bar.width(), 6), 1.5, 1.5);
        p.setPen(isEnabled() ? look.text : look.dimText);
        p.drawText(QRectF(bar.left() - 4, bars.bottom() + 2, bar.width() + 8, 12),
                   Qt::AlignHCenter | Qt::AlignTop, QString::fromStdString(channel.label));
    }
}

CTavoFaderCtrl::CTavoFaderCtrl(QWidget* parent) : QWidget(parent)
{
    setFocusPolicy(Qt::StrongFocus);
}

void CTavoFaderCtrl::SetValue(double value)
{
    m_model.SetValue(value);
    update();
}

void CTavoFaderCtrl::SetDbOffset(short offset)
{
    m_model.SetDbOffset(offset);
    update();
}

// Both the painting and the mouse handling take the groove from here, which keeps the knob under
// the pointer; change its place only here. The space below it holds the value text.
QRect CTavoFaderCtrl::Groove() const
{
    return QRect(width() - 24, 14, 6, height() - 44);
}

void CTavoFaderCtrl::MoveTo(int y)
{
    // The groove's top is travel 1 and its lower end 0: in a widget 200 high the groove is 156
    // high from 14, so y 92 gives 1 - 78 / 156 = 0.5. A drag past either end gives a travel
    // outside 0 to 1, which goes to the model as it is.
    const QRect groove = Groove();
    const double travel = 1.0 - static_cast<double>(y - groove.top()) / groove.height();
    if (m_model.MoveToTravel(travel)) {
        Changed();
    }
}

void CTavoFaderCtrl::Changed()
{
    update();
    if (m_onChanged)
        m_onChanged(m_model.GetValue());
}

void CTavoFaderCtrl::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        MoveTo(event->position().toPoint().y());
}

void CTavoFaderCtrl::mouseMoveEvent(QMouseEvent* event)
{
    // In a move event button() names no button, so the held ones are asked for; without this check
    // a move with mouse tracking on would drag the knob.
    if (event->buttons() & Qt::LeftButton)
        MoveTo(event->position().toPoint().y());
}

void CTavoFaderCtrl::keyPressEvent(QKeyEvent* event)
{
    int steps = 0;
    switch (event->key()) {
    case Qt::Key_Up:
        steps = 1;
        break;
    case Qt::Key_Down:
        steps = -1;
        break;
    case Qt::Key_PageUp:
        steps = 10;
        break;
    case Qt::Key_PageDown:
        steps = -10;
        break;
    default:
        // Other keys go to the base class, which ignores them so that a parent can use them, Tab
        // and shortcuts included.
        QWidget::keyPressEvent(event);
        return;
    }
    if (m_model.StepBy(steps)) {
        Changed();
    }
}

void CTavoFaderCtrl::paintEvent(QPaintEvent*)
{
    const Look& look = TheLook();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    DrawPanel(p, rect());
    p.setFont(SmallFont());
    const QRect groove = Groove();
    // The same scale marks as the meter, with the fader's own offset.
    p.setPen(look.dimText);
    for (int mark : CTavoMeterModel::kScaleMarks) {
        const double f = CTavoMeterModel::MarkFraction(mark);
        const int y = groove.bottom() - static_cast<int>(f * groove.height());
        p.drawText(QRect(2, y - 6, groove.left() - 16, 12), Qt::AlignRight | Qt::AlignVCenter,
                   QString::number(mark + m_model.GetDbOffset()));
    }
    p.setPen(Qt::NoPen);
    p.setBrush(look.off);
    p.drawRoundedRect(groove, 3, 3);
    const double knobY = groove.bottom() - m_model.Travel() * groove.height();
    p.setBrush(isEnabled() ? look.lit : look.dimText);
    // The lit part runs from the knob down to the groove's bottom, so it grows with the travel.
    p.drawRoundedRect(QRectF(groove.left() + 1, knobY, groove.width() - 2, groove.bottom() - knobY),
                      2, 2);
    // Centred on the travel position, the knob sticks out 6 pixels past the groove at either end,
    // which the margins above and below leave room for.
    const QRectF knob(groove.center().x() - 11, knobY - 6, 22, 12);
    p.setPen(QPen(look.bezel, 1));
    p.setBrush(look.face);
    p.drawRoundedRect(knob, 3, 3);
    p.setPen(QPen(look.text, 1));
    p.drawLine(QPointF(knob.left() + 4, knobY), QPointF(knob.right() - 4, knobY));
    p.setPen(isEnabled() ? look.text : look.dimText);
    p.drawText(QRect(0, height() - 26, width(), 20), Qt::AlignCenter,
               QString::fromStdString(m_model.ValueText()));
}
