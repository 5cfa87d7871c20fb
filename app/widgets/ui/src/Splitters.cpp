/*
 * A vertical splitter that gives height changes to the chart row and reports handle drags through
 * an optional callback.
 */
#include "widgets/ui/Splitters.h"

#include <QResizeEvent>

#include <algorithm>

CLegendSplitter::CLegendSplitter(QWidget* parent) : QSplitter(Qt::Vertical, parent)
{
    QObject::connect(this, &QSplitter::splitterMoved, this, [this] {
        if (onRowsDragged)
            onRowsDragged(*this);
    });
}

void CLegendSplitter::resizeEvent(QResizeEvent* event)
{
    // Read before the base class shares out the new height and changes them.
    QList<int> rows = sizes();
    const int chart =
        rows.size() >= 2 ? LegendSplitterChartRow(m_state, rows[0], event->size().height()) : -1;
    QSplitter::resizeEvent(event);
    if (chart >= 0) {
        // The legend row keeps what it had; the chart row takes the whole change.
        const int legend = std::max(0, event->size().height() - handleWidth() - chart);
        // Height 500, handle 5 and chart 400 leave 95.
        setSizes({chart, legend});
    }
    m_state.lastWindowHeight = event->size().height();
}
