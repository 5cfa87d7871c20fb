#pragma once

// What the chart draws on and measures with: the screen, an image or a printer page. The chart
// model lays out and draws only through this interface, so all three share one path and tests
// run with a fake of fixed metrics.
#include "mfc/String.h"
#include "tesk/ChartTypes.h"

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
};
