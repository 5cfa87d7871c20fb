#pragma once

// The main frame's status bar: message pane, firmware target, cursor read-outs, link indicator
// and busy animation, drawn from the status-bar model.
#include "halvane/LinkOwner.h"
#include "halvane/StatusBarModel.h"

#include <QLabel>
#include <QPointF>
#include <QStatusBar>

#include <functional>

class QPainter;
class QTimer;

// The link pane: the link picture 30 pixels in from its left edge, and the busy animation over
// it while workers run.
class CLinkPane : public QWidget
{
public:
    explicit CLinkPane(const CStatusBarModel& model, QWidget* parent = nullptr);
    QSize sizeHint() const override;
    void SetAnimating(bool on);
    int AnimationFrame() const { return m_nFrame; }

    std::function<void()> onDoubleClick;
    std::function<void(const QPoint&)> onContextMenu;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    const CStatusBarModel& m_model;
    QTimer* m_pTimer;
    int m_nFrame = 0;
};

// The link pictures: a plug, green when the link answers, grey and crossed when it does not;
// 16 by 16 device-independent pixels at the given pixel ratio.
QPixmap LinkPixmap(bool connected, qreal pixelRatio = 1.0);
// The same picture drawn with its top-left at the point.
void DrawLinkPicture(QPainter& painter, const QPointF& at, bool connected);

class CGStatusBar : public QStatusBar
{
public:
    explicit CGStatusBar(QWidget* parent = nullptr);

    void SetLinkState(BOOL connected);
    // What the user is told of the link: the indicator's tool tip, and the prompt in the
    // message pane while the link is down. True when it changed.
    bool SetLinkReport(const LinkReport& report);
    const LinkReport& GetLinkReport() const { return m_report; }
    // Shows the link's prompt again once a menu prompt has gone.
    void RestoreLinkPrompt();
    void StartAnimation(UINT clip);
    void StopAnimation();
    void SetFirmwareTarget(const QString& text);
    void SetCursorText(const QString& x, const QString& y);

    const CStatusBarModel& Model() const { return m_model; }
    QLabel* Pane(int index) const { return m_panes[static_cast<std::size_t>(index)]; }
    CLinkPane* LinkPane() const { return m_pLinkPane; }
    // The width a message has where the bar draws it: from its left margin to just before the
    // first pane shown. A message does not wrap; what is wider is cut off at the panes.
    int MessageRoom() const;

    std::function<void(const QPoint&)> onFirmwareTargetMenu;

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // The link's prompt as it fits the message pane now; remembered as shown.
    QString FittedPrompt();

    CStatusBarModel m_model;
    std::array<QLabel*, kStatusPaneCount> m_panes{};
    CLinkPane* m_pLinkPane = nullptr;
    LinkReport m_report;
    QString m_shownPrompt;
};
