#pragma once

// The colour list the options pages share: items with a colour square, and the Color, Font and
// Reset buttons under them, with the dialogs those buttons open.
#include "tesk/ChartTypes.h"
#include "win/Gdi.h"

#include <QColor>
#include <QIcon>

class QPushButton;
class QTreeWidget;
class QVBoxLayout;
class QWidget;

QColor ToQColor(COLORREF color);
// A colour's square with a frame; one picture per pixel ratio, so that a screen of twice the
// pixels gets a sharp frame.
QIcon ColorSwatch(COLORREF color, const QColor& frame, int size);

struct ColorItemColumn
{
    QVBoxLayout* layout = nullptr;
    QTreeWidget* items = nullptr;
    QPushButton* color = nullptr;
    QPushButton* font = nullptr;
    QPushButton* reset = nullptr;
};
// "Ite&m" over the two-column list ("Item Name", "Type"), then the buttons; made on `page`.
ColorItemColumn MakeColorItemColumn(QWidget* page);
// After a refill: the names are never cut short when the font is wider than the average.
void WidenNameColumn(QTreeWidget* items);

// The colour and font dialogs over `parent`; false when the user cancels.
bool ChooseColorDialog(QWidget* parent, COLORREF& color);
bool ChooseFontDialog(QWidget* parent, LOGFONT& font);
