#pragma once

// Whether a remembered window position may be used: the window (or, without one, a box of a
// quarter of the screen) moved there has its centre on the primary screen.
#include <QRect>

class QWidget;
struct CPoint;

bool IsWindowPosOnScreen(int x, int y, const QWidget* window);
// The same test against a given screen rectangle.
bool IsWindowPosOnScreen(int x, int y, const QSize& windowSize, const QRect& screen);

// A window's remembered top-left (kept by the caller; null keeps none), used on its first
// showing and then following its moves.
class CRememberedPlace
{
public:
    explicit CRememberedPlace(CPoint* position) : m_pPosition(position) {}
    // Moves the window there unless the place is off screen or Shift is held, else records where
    // the window opened; returns whether it moved there.
    bool OnShow(QWidget& window);
    void OnMove(const QWidget& window);

private:
    CPoint* m_pPosition;
    bool m_bPositioned = false;
};
