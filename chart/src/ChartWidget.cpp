#include "tesk/ChartWidget.h"

#include "tesk/QtChartPaintTarget.h"

#include <QPainter>

ChartWidget::ChartWidget(CChartCtrl* chart, QWidget* parent) : QWidget(parent), m_pChart(chart)
{
    setAttribute(Qt::WA_OpaquePaintEvent); // painting covers the whole area: nothing is erased
    m_pChart->SetHost(this);
    m_pChart->PreSubclassWindow();
}

ChartWidget::~ChartWidget()
{
    m_pChart->SetHost(nullptr);
}

CRect ChartWidget::GetClientRect() const
{
    return CRect(0, 0, width(), height());
}

void ChartWidget::InvalidateRect(const CRect* rc, bool)
{
    if (rc == nullptr)
        update();
    else
        update(QRect(rc->left, rc->top, rc->Width(), rc->Height()));
}

std::unique_ptr<CChartPaintTarget> ChartWidget::CreateMeasureTarget()
{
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
