/*
 * Runs the status bar: text panes, the link indicator with its busy animation, and a prompt about
 * the link. CGStatusBar holds the model; pane texts, link state and animation go to it first and
 * then to the widget that shows them, and CLinkPane reads the same model when it paints. The link
 * prompt shares the message area with other messages, so m_shownPrompt remembers the exact text
 * last fitted, to tell whether it is still on show.
 */
#include "halvane/ui/StatusBar.h"

#include "halvane/Messages.h"

#include <QContextMenuEvent>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr int kPictureSize = 16;
constexpr int kAnimationWidth = 30;

} // namespace

// Draws on a grid of 16 by 16 units whose top left corner is at. save and restore keep the
// translation, pen and brush from leaking into what the caller draws next.
void DrawLinkPicture(QPainter& p, const QPointF& at, bool connected)
{
    p.save();
    p.translate(at);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor body = connected ? QColor(0x2E, 0x9E, 0x3F) : QColor(0x8A, 0x8A, 0x8A);
    p.setPen(Qt::NoPen);
    p.setBrush(body);
    p.drawRoundedRect(QRectF(3, 5, 8, 7), 1.5, 1.5);
    p.drawRect(QRectF(11, 7.5, 4, 2));
    p.setBrush(body.darker(130));
    p.drawRect(QRectF(5, 2, 1.5, 3));
    p.drawRect(QRectF(8, 2, 1.5, 3));
    p.drawRect(QRectF(6, 12, 2, 3));
    if (!connected) {
        p.setPen(QPen(QColor(0xC0, 0x20, 0x20), 2));
        p.drawLine(QPointF(2, 14), QPointF(14, 2));
    }
    p.restore();
}

QPixmap LinkPixmap(bool connected, qreal pixelRatio)
{
    // Drawn at the screen's pixel ratio: the same picture, sharp rather than enlarged.
    const int side = static_cast<int>(std::ceil(kPictureSize * pixelRatio));
    // The side is rounded up so that the whole picture fits: a ratio of 1.1 gives 17.6, so 18
    // pixels. Once the ratio is set, the painter works in the picture's own 16 units.
    QPixmap pixmap(side, side);
    pixmap.setDevicePixelRatio(pixelRatio);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    DrawLinkPicture(p, QPointF(0, 0), connected);
    return pixmap;
}

CLinkPane::CLinkPane(const CStatusBarModel& model, QWidget* parent)
    : QWidget(parent), m_model(model), m_pTimer(new QTimer(this))
{
    // Eight frames of 120 ms make one turn in just under a second.
    m_pTimer->setInterval(120);
    QObject::connect(m_pTimer, &QTimer::timeout, this, [this] {
        m_nFrame = (m_nFrame + 1) % 8;
        update();
    });
}

QSize CLinkPane::sizeHint() const
{
    return {kPictureSize + kLinkBitmapOffset, kPictureSize + 2};
}

void CLinkPane::SetAnimating(bool on)
{
    if (on)
        m_pTimer->start();
    else
        m_pTimer->stop();
    // Needed on stopping too, to wipe the last dots.
    update();
}

void CLinkPane::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const int top = (height() - kPictureSize) / 2;
    // Drawn in place, so that it is sharp whatever the pixel ratio of the surface.
    DrawLinkPicture(p, QPointF(kLinkBitmapOffset, top), m_model.IsLinkShownConnected() != 0);
    if (m_model.IsAnimating()) {
        // Eight dots turning, in the 30 pixels left of the picture.
        p.setRenderHint(QPainter::Antialiasing);
        // The dots reach 5.5 + 1.6 = 7.1 pixels from x = 15, so they span about 8 to 22 of the 30.
        const QPointF centre(kAnimationWidth / 2.0, height() / 2.0);
        for (int i = 0; i < 8; ++i) {
            // Dot 0 leads and goes back 45 degrees per frame, anticlockwise on screen because y
            // grows downwards. Dot 1 stands where dot 0 was one frame earlier.
            const double angle = (i - m_nFrame) * M_PI / 4;
            const QPointF at = centre + QPointF(std::cos(angle), std::sin(angle)) * 5.5;
            QColor dot(0x30, 0x60, 0xB0);
            // The tail fades: dot 0 is solid, dot 1 has 0.2 + 0.8 * 7 / 8 = 0.9 and dot 7 has 0.3.
            dot.setAlphaF(0.2 + 0.8 * (i == 0 ? 1.0 : (8 - i) / 8.0));
            p.setPen(Qt::NoPen);
            p.setBrush(dot);
            p.drawEllipse(at, 1.6, 1.6);
        }
    }
}

void CLinkPane::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (onDoubleClick)
        onDoubleClick();
    event->accept();
}

void CLinkPane::contextMenuEvent(QContextMenuEvent* event)
{
    if (onContextMenu)
        onContextMenu(event->globalPos());
    // Accepted even without a callback, so that the bar's own contextMenuEvent does not get it as
    // well.
    event->accept();
}

CGStatusBar::CGStatusBar(QWidget* parent) : QStatusBar(parent)
{
    setObjectName("StatusBar");
    const auto& panes = StatusPanes();
    // Index 0 gets no label here; the bar's message area is QStatusBar's own.
    for (int i = 1; i < kLinkPane; ++i) {
        const StatusPane& pane = panes[static_cast<std::size_t>(i)];
        auto* label = new QLabel(this);
        label->setText(QString::fromStdString(m_model.GetPaneText(i)));
        if (pane.ownerDrawn) {
            // The default text only sets the width; the read-outs are right-aligned.
            label->setMinimumWidth(QFontMetrics(label->font()).horizontalAdvance(pane.text) + 6);
            label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        }
        m_panes[static_cast<std::size_t>(i)] = label;
        addPermanentWidget(label);
    }
    m_pLinkPane = new CLinkPane(m_model, this);
    m_pLinkPane->setToolTip(m_model.GetLinkToolTip());
    addPermanentWidget(m_pLinkPane);
}

void CGStatusBar::SetLinkState(BOOL connected)
{
    m_model.SetLinkState(connected);
    m_pLinkPane->setToolTip(m_model.GetLinkToolTip());
    m_pLinkPane->update();
}

// Returns false when the report equals the last one, and then leaves the bar untouched.
bool CGStatusBar::SetLinkReport(const LinkReport& report)
{
    if (report == m_report)
        return false;
    // Saved before m_report is overwritten; FittedPrompt in turn needs the new report in place.
    const QString previous = QString::fromStdString(m_report.prompt);
    m_report = report;
    const QString shown = currentMessage();
    m_pLinkPane->setToolTip(QString::fromStdString(report.toolTip));
    // A new prompt replaces whatever is on show. Without one, the message is cleared only if it is
    // still the link prompt, so another message stays. The comparison uses m_shownPrompt because
    // the shown text may be a shortened form.
    if (!report.prompt.empty())
        showMessage(FittedPrompt());
    else if (!previous.isEmpty() && shown == m_shownPrompt)
        clearMessage();
    return true;
}

// Starts from the full prompt each time, so text cut for a narrow window comes back when the
// window grows. kLinkDownPromptAdvice has to be plain ASCII, as strlen counts bytes and chop
// counts characters.
QString CGStatusBar::FittedPrompt()
{
    QString prompt = QString::fromStdString(m_report.prompt);
    const QFontMetrics metrics(font());
    const int room = MessageRoom();
    // Too long for the pane (a long port name, a small window): the advice goes first, then the
    // middle of what is left; the indicator's tool tip holds it all.
    if (metrics.horizontalAdvance(prompt) > room && prompt.endsWith(kLinkDownPromptAdvice))
        prompt.chop(static_cast<qsizetype>(std::strlen(kLinkDownPromptAdvice)));
    if (metrics.horizontalAdvance(prompt) > room)
        prompt = metrics.elidedText(prompt, Qt::ElideMiddle, room);
    m_shownPrompt = prompt;
    return prompt;
}

// Brings the prompt back once the message area is empty; a message still on show is left alone.
void CGStatusBar::RestoreLinkPrompt()
{
    if (!m_report.prompt.empty() && currentMessage().isEmpty())
        showMessage(FittedPrompt());
}

void CGStatusBar::resizeEvent(QResizeEvent* event)
{
    QStatusBar::resizeEvent(event);
    // The prompt is fitted to the room there is now.
    if (!m_report.prompt.empty() && !m_shownPrompt.isEmpty() && currentMessage() == m_shownPrompt)
        showMessage(FittedPrompt());
}

// The width up to the first visible pane. In a bar 800 wide with that pane at x = 500 it is
// min(788, 498) - 6 = 492. The result is held at 0 when the bar is too narrow.
int CGStatusBar::MessageRoom() const
{
    // The margins the bar keeps about its message.
    int right = width() - 12;
    for (int i = 1; i < kLinkPane; ++i)
        if (const QLabel* pane = m_panes[static_cast<std::size_t>(i)]; pane->isVisible()) {
            right = std::min(right, pane->x() - 2);
            break;
        }
    return std::max(0, right - 6);
}

void CGStatusBar::StartAnimation(UINT clip)
{
    m_model.StartAnimation(clip);
    // The pane follows the model's answer, so the timer runs only if the model counts itself as
    // animating after this clip.
    m_pLinkPane->SetAnimating(m_model.IsAnimating());
}

void CGStatusBar::StopAnimation()
{
    m_model.StopAnimation();
    m_pLinkPane->SetAnimating(false);
}

void CGStatusBar::SetFirmwareTarget(const QString& text)
{
    // Model and label are set together, since the label does not read the model again after the
    // constructor.
    m_model.SetPaneText(2, text.toStdString());
    m_panes[2]->setText(text);
}

void CGStatusBar::SetCursorText(const QString& x, const QString& y)
{
    m_model.SetPaneText(4, x.toStdString());
    m_model.SetPaneText(6, y.toStdString());
    m_panes[4]->setText(x);
    m_panes[6]->setText(y);
}

void CGStatusBar::contextMenuEvent(QContextMenuEvent* event)
{
    // Panes 1 and 2 open the same menu. Elsewhere the event is ignored, so that it passes on to
    // the parent widget.
    for (int i : {1, 2}) {
        if (m_panes[static_cast<std::size_t>(i)]->geometry().contains(event->pos())) {
            if (onFirmwareTargetMenu)
                onFirmwareTargetMenu(event->globalPos());
            event->accept();
            return;
        }
    }
    event->ignore();
}
