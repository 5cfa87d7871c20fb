/*
 * Builds the item list with its Color, Font and Reset buttons for a page to wire up, and supplies
 * the swatches and dialogs that go with it. The column's widgets belong to the page, but its
 * layout has no parent until the caller adds it to one. Colours and fonts cross between Windows
 * and Qt types here.
 */
#include "halvane/ui/ColorItemList.h"

#include "tesk/FontDlg.h"

#include <QColorDialog>
#include <QFontDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

QColor ToQColor(COLORREF color)
{
    return QColor(GetRValue(color), GetGValue(color), GetBValue(color));
}

QIcon ColorSwatch(COLORREF color, const QColor& frame, int size)
{
    QIcon icon;
    // Two pictures keep the swatch sharp on dense screens: for size 16 they are 16 and 32 pixels
    // wide, both drawn in 16 units.
    for (const qreal ratio : {1.0, 2.0}) {
        QPixmap pixmap(QSize(size, size) * ratio);
        pixmap.setDevicePixelRatio(ratio);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        // One device pixel wide at either ratio.
        painter.setPen(QPen(frame, 1.0 / ratio));
        painter.setBrush(ToQColor(color));
        painter.drawRect(QRectF(1, 1, size - 3, size - 3));
        icon.addPixmap(pixmap);
    }
    return icon;
}

ColorItemColumn MakeColorItemColumn(QWidget* page)
{
    ColorItemColumn column;
    column.layout = new QVBoxLayout;
    auto* label = new QLabel("Ite&m", page);
    column.items = new QTreeWidget(page);
    label->setBuddy(column.items);
    column.items->setRootIsDecorated(false);
    column.items->setColumnCount(2);
    column.items->setHeaderLabels({"Item Name", "Type"});
    const int small = page->style()->pixelMetric(QStyle::PM_SmallIconSize);
    const int average = page->fontMetrics().averageCharWidth();
    column.items->setIconSize(QSize(small, small));
    // With 16-pixel icons and 7-pixel characters the columns get 177 and 98, and the list at least
    // 282, one character more than their sum.
    column.items->setColumnWidth(0, small + 23 * average);
    column.items->setColumnWidth(1, 14 * average);
    column.items->setMinimumWidth(small + 38 * average);
    column.layout->addWidget(label);
    column.layout->addWidget(column.items, 1);
    auto* buttons = new QHBoxLayout;
    column.color = new QPushButton("&Color", page);
    column.font = new QPushButton("&Font", page);
    column.reset = new QPushButton("&Reset", page);
    buttons->addWidget(column.color);
    buttons->addWidget(column.font);
    buttons->addStretch();
    buttons->addWidget(column.reset);
    column.layout->addLayout(buttons);
    return column;
}

void WidenNameColumn(QTreeWidget* items)
{
    // Fitting to the contents can also narrow the column, so the old width is the floor: 177 stays
    // 177 for contents of 150 and becomes 210 for contents of 210.
    const int width = items->columnWidth(0);
    items->resizeColumnToContents(0);
    items->setColumnWidth(0, std::max(width, items->columnWidth(0)));
}

bool ChooseColorDialog(QWidget* parent, COLORREF& color)
{
    // A cancelled dialog returns an invalid colour, and the caller's value then stays as it was.
    const QColor chosen = QColorDialog::getColor(ToQColor(color), parent);
    if (!chosen.isValid())
        return false;
    color = RGB(chosen.red(), chosen.green(), chosen.blue());
    return true;
}

bool ChooseFontDialog(QWidget* parent, LOGFONT& font)
{
    bool ok = false;
    const QFont chosen = QFontDialog::getFont(&ok, CFontDlg::ToQFont(font), parent);
    // Written only on acceptance; the old font goes into the conversion along with the chosen one.
    if (ok)
        font = CFontDlg::FromQFont(chosen, font);
    return ok;
}
