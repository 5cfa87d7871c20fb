#pragma once

// The program's icon, drawn: the same picture as resources/icons/halvane.svg.
#include <QIcon>
#include <QImage>

QImage HalvaneIconImage(int size);
QIcon HalvaneIcon();
