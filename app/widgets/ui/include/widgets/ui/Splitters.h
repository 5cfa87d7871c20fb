#pragma once

// The splitters inside the chart frames: the chart splitter, and the legend splitter whose
// legend row keeps its height when the frame is resized and whose dragged rows the frame copies
// to the splitters of its other tabs.
#include "widgets/SplitterRows.h"

#include <QSplitter>

#include <functional>

class CChartSplitter : public QSplitter
{
public:
    explicit CChartSplitter(QWidget* parent = nullptr) : QSplitter(Qt::Vertical, parent) {}
};

class CLegendSplitter : public QSplitter
{
public:
    explicit CLegendSplitter(QWidget* parent = nullptr);

    // Set by the chart frame that adds a chart tab.
    void SetKeepLegendHeight(bool keep) { m_state.keepLegendHeight = keep; }
    bool KeepsLegendHeight() const { return m_state.keepLegendHeight; }

    // After the user dragged the bar: the frame copies the rows to its other tabs.
    std::function<void(CLegendSplitter&)> onRowsDragged;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    LegendSplitterState m_state;
};
