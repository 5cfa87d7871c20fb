#pragma once

// The program's icon, drawn: the same picture as resources/icons/halvane.svg.
#include "win/Gdi.h"

#include <QColor>
#include <QIcon>
#include <QImage>

QImage HalvaneIconImage(int size);
QIcon HalvaneIcon();

QColor ToQColor(COLORREF color);
// A colour's square with a frame, for the colour lists of the options pages; one picture per
// pixel ratio, so that a screen of twice the pixels gets a sharp frame.
QIcon ColorSwatch(COLORREF color, const QColor& frame, int size);
