/*
 * Puts a window back at its remembered place and keeps that place current. OnMove records nothing
 * until OnShow has set m_bPositioned.
 */
#include "widgets/ui/ScreenPosition.h"

#include "widgets/RememberedPlace.h"
#include "tesk/ChartTypes.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

bool IsWindowPosOnScreen(int x, int y, const QSize& windowSize, const QRect& screen)
{
    // Either coordinate being kNoPosition means that no place is stored.
    if (x == kNoPosition || y == kNoPosition)
        return false;
    const QSize size =
        windowSize.isValid() ? windowSize : QSize(screen.width() / 4, screen.height() / 4);
    // The centre alone must be on the screen: 800 by 600 at (-300, 0) has its centre at x 99 and
    // passes.
    return screen.contains(QRect(QPoint(x, y), size).center());
}

bool IsWindowPosOnScreen(int x, int y, const QWidget* window)
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr)
        return false;
    return IsWindowPosOnScreen(x, y, window != nullptr ? window->frameGeometry().size() : QSize(),
                               screen->geometry());
}

bool CRememberedPlace::OnShow(QWidget& window)
{
    if (m_bPositioned || m_pPosition == nullptr)
        return false;
    // Set even when the stored place is refused, so a later show does not move the window again.
    m_bPositioned = true;
    const bool shift = QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ShiftModifier);
    if (!shift && IsWindowPosOnScreen(m_pPosition->x, m_pPosition->y, &window)) {
        window.move(m_pPosition->x, m_pPosition->y);
        return true;
    }
    // With Shift held or the place off the screen, the window's present place replaces the stored
    // one.
    m_pPosition->x = window.frameGeometry().left();
    m_pPosition->y = window.frameGeometry().top();
    return false;
}

void CRememberedPlace::OnMove(const QWidget& window)
{
    if (window.isVisible() && m_bPositioned && m_pPosition != nullptr) {
        m_pPosition->x = window.frameGeometry().left();
        m_pPosition->y = window.frameGeometry().top();
    }
}
