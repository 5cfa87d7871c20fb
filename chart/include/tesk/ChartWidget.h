#pragma once

// The chart's window: a thin view that paints the chart model and passes on its size.
#include "tesk/ChartCtrl.h"

#include <QWidget>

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

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    CChartCtrl* m_pChart;
};
