#pragma once

// The chart's window: a thin view that paints the chart model and passes on its size, the
// mouse, the keyboard and its timers. Everything the events set off is decided by the model.
#include "tesk/ChartCtrl.h"

#include <QWidget>

#include <map>
#include <memory>

class QLabel;

class ChartWidget : public QWidget, public CChartHost
{
public:
    // The chart must outlive the widget.
    explicit ChartWidget(CChartCtrl* chart, QWidget* parent = nullptr);
    ~ChartWidget() override;

    CChartCtrl* GetChart() const { return m_pChart; }

    bool HasWindow() const override { return true; }
    CRect GetClientRect() const override;
    void InvalidateRect(const CRect* rc, bool erase) override;
    std::unique_ptr<CChartPaintTarget> CreateMeasureTarget() override;

    bool HasFocus() const override { return hasFocus(); }
    void SetFocus() override { setFocus(Qt::MouseFocusReason); }
    void SetTimer(UINT id, UINT milliseconds) override;
    void KillTimer(UINT id) override;
    void SetMouseCursor(UINT id) override;
    CPoint ClientToScreen(CPoint pt) const override;
    CPoint ScreenToClient(CPoint pt) const override;
    CPoint GetCursorPos() const override;
    bool SetCursorPos(CPoint screen) override;
    UINT GetDoubleClickTime() const override;
    CSize GetDragSize() const override;
    int GetScreenWidth() const override;
    void MessageBeep() override;
    void ShowToolTip(const char* text, CPoint screen) override;
    void MoveToolTip(CPoint screen) override;
    void SetToolTipText(const char* text) override;
    void HideToolTip() override;
    int GetToolTipWidth() const override;
    void UpdateWindow() override { repaint(); }

    // The pointer shown for a resource identifier of the chart (0: the wait pointer).
    static QCursor MakeCursor(UINT id, qreal ratio = 1.0);

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    CPoint HitTestAt(const QPointF& position);

    CChartCtrl* m_pChart;
    std::map<UINT, int> m_timers; // the chart's identifier to Qt's
    std::unique_ptr<QLabel> m_toolTip;
};
