#pragma once

// Whether a remembered window position may be used: the window (or, without one, a box of a
// quarter of the screen) moved there has its centre on the primary screen.
#include <QRect>

class QWidget;

bool IsWindowPosOnScreen(int x, int y, const QWidget* window);
// The same test against a given screen rectangle.
bool IsWindowPosOnScreen(int x, int y, const QSize& windowSize, const QRect& screen);
