#pragma once

// What the chart draws on and measures with: the screen, an image or a printer page. The chart
// model lays out and draws only through this interface, so all three share one path and tests
// run with a fake of fixed metrics.
#include "mfc/String.h"
#include "tesk/ChartTypes.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

// A font as the chart made it for one device: the description, and whether its height is read
// as points (printer) or as pixels.
struct CChartFont
{
    bool m_bValid = false;
    bool m_bPointFont = false;
    LOGFONT m_lf{};

    bool GetSafeHandle() const { return m_bValid; }
    void DeleteObject() { m_bValid = false; }
};

struct TEXTMETRIC
{
    LONG tmHeight = 0;
    LONG tmAveCharWidth = 0;
    LONG tmExternalLeading = 0;
};

// A brush: solid, a standard back-diagonal hatch, or a pattern of pixels repeated.
struct CChartBrush
{
    enum Kind { none, solid, hatch, pattern };
    Kind m_kind = none;
    COLORREF m_color = 0;     // solid and hatch
    COLORREF m_backColor = 0; // hatch background
    int m_nPatternSize = 0;   // pattern: square side
    std::vector<COLORREF> m_pattern;

    bool GetSafeHandle() const { return m_kind != none; }
    void DeleteObject() { *this = CChartBrush{}; }
};

constexpr int PS_SOLID = 0;
constexpr int PS_DASH = 1;
constexpr int PS_DOT = 2;

// A pen: cosmetic (width 1) or geometric with flat caps and bevel joins.
struct CChartPen
{
    bool m_bValid = false;
    bool m_bGeometric = false;
    int m_nStyle = PS_SOLID;
    int m_nWidth = 1;
    COLORREF m_color = 0;

    bool GetSafeHandle() const { return m_bValid; }
    void DeleteObject() { *this = CChartPen{}; }
};

// Text alignment bits as the chart sets them.
constexpr UINT TA_LEFT = 0;
constexpr UINT TA_TOP = 0;
constexpr UINT TA_RIGHT = 2;
constexpr UINT TA_CENTER = 6;
constexpr UINT TA_BOTTOM = 8;

// Raster operations for lines: copy, or "not (pen xor screen)" so that a second drawing removes
// the first.
constexpr int R2_NOTXORPEN = 10;
constexpr int R2_COPYPEN = 13;

// A point between whole pixels.
struct CChartPointF
{
    double x = 0.0;
    double y = 0.0;
};

class CChartPaintTarget
{
public:
    virtual ~CChartPaintTarget() = default;

    virtual int GetLogPixelsX() const = 0;
    virtual int GetLogPixelsY() const = 0;
    virtual bool IsPrinting() const = 0;

    // Makes the font for this device and measures it.
    virtual bool CreateFont(CChartFont& font, const LOGFONT& lf, bool pointFont,
                            TEXTMETRIC& metrics) = 0;
    virtual CSize GetTextExtent(const CChartFont& font, const char* text) = 0;

    // Drawing; a measuring-only target may ignore all of these.
    virtual bool RectVisible(const CRect& rc) const { return !rc.IsRectEmpty(); }
    virtual void SetClipRect(const CRect* rc) = 0; // nullptr removes the clipping
    virtual void PatBlt(const CRect& rc, const CChartBrush& brush) = 0;
    virtual void FrameRect(const CRect& rc, const CChartBrush& brush) = 0;
    virtual void Draw3dRect(const CRect& rc, COLORREF topLeft, COLORREF bottomRight) = 0;
    // The frame an inverting focus rectangle would draw; the chart repaints to remove it.
    virtual void DrawFocusRect(const CRect& rc) = 0;
    // Horizontal text at (x, y) by the alignment; vertical fonts (escapement 900) run upwards.
    virtual void TextOut(int x, int y, const char* text, const CChartFont& font, COLORREF color,
                         UINT align) = 0;
    // Lines are drawn with the pen selected last.
    virtual void SelectPen(const CChartPen& pen) = 0;
    virtual void Polyline(const CPoint* points, int count) = 0;
    // A line through points between pixels, for a device finer than the chart's pixels; a
    // target that cannot draw between pixels draws through the nearest ones.
    virtual void PolylineF(const CChartPointF* points, int count)
    {
        std::vector<CPoint> whole;
        whole.reserve(static_cast<std::size_t>(std::max(0, count)));
        for (int i = 0; i < count; ++i)
            whole.emplace_back(static_cast<LONG>(std::lround(points[i].x)),
                               static_cast<LONG>(std::lround(points[i].y)));
        Polyline(whole.data(), count);
    }
    // The raster operation of the lines that follow; returns the previous one. A target that
    // cannot invert draws copying.
    virtual int SetROP2(int mode)
    {
        const int old = m_nROP2;
        m_nROP2 = mode;
        return old;
    }
    int GetROP2() const { return m_nROP2; }

private:
    int m_nROP2 = R2_COPYPEN;
};

// Where the chart's window lives: its size and invalidation. The chart works without one (a
// chart that is only printed or rendered to an image).
class CChartHost
{
public:
    virtual ~CChartHost() = default;
    virtual bool HasWindow() const = 0;
    virtual CRect GetClientRect() const = 0;
    virtual void InvalidateRect(const CRect* rc, bool erase) = 0;
    // A target to measure with while nothing is being painted.
    virtual std::unique_ptr<CChartPaintTarget> CreateMeasureTarget() = 0;

    // The window services of the mouse and keyboard handling. The defaults suit a chart that
    // is only printed or rendered; a window overrides what it can do. Pointer moves may fail
    // (some window systems do not allow them): the chart never depends on them.
    virtual void SetCapture(bool /*capture*/) {}
    virtual bool HasFocus() const { return true; }
    virtual void SetFocus() {}
    // Timers call back CChartCtrl::OnTimer with their identifier until killed.
    virtual void SetTimer(UINT /*id*/, UINT /*milliseconds*/) {}
    virtual void KillTimer(UINT /*id*/) {}
    // A pointer resource identifier (9029 ... 9094), or 0 for the wait pointer.
    virtual void SetMouseCursor(UINT /*id*/) {}
    virtual CPoint ClientToScreen(CPoint pt) const { return pt; }
    virtual CPoint ScreenToClient(CPoint pt) const { return pt; }
    virtual CPoint GetCursorPos() const { return CPoint(); }
    virtual bool SetCursorPos(CPoint /*screen*/) { return false; }
    virtual UINT GetDoubleClickTime() const { return 500; }
    // The distance a press must move to become a drag (SM_CXDRAG, SM_CYDRAG).
    virtual CSize GetDragSize() const { return CSize(4, 4); }
    virtual int GetScreenWidth() const { return 1 << 16; }
    virtual void MessageBeep() {}
    // The tracking tool tip: shown with its top-left corner at a screen point, moved, hidden.
    virtual void ShowToolTip(const char* /*text*/, CPoint /*screen*/) {}
    virtual void MoveToolTip(CPoint /*screen*/) {}
    virtual void SetToolTipText(const char* /*text*/) {}
    virtual void HideToolTip() {}
    virtual int GetToolTipWidth() const { return 0; }
    // Paints what is invalid now.
    virtual void UpdateWindow() {}
};
