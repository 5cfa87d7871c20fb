/*
 * Gives the chart one abstract cursor interface for hit-testing, drawing, invalidating and
 * dragging, with three concrete kinds behind it. The base keeps the position as floats, apart from
 * the pixel points of the mouse, and the chart is passed into each call that needs it. Because
 * drawing inverts, a visible line has to be drawn again at its old position before the position
 * changes, or the old line stays until a repaint.
 */
#pragma once

// The measuring cursors a chart shows over its plot area: a horizontal line reading Y, a
// vertical line reading X, and a vertical line locked onto the selected plot. They are drawn
// inverting, so drawing one twice at the same place removes it.
#include "tesk/Plot.h"

class CCursor : public CToolTipObject
{
public:
    // Set in the body because a base-class member cannot appear in this initializer list.
    CCursor() { m_bToolTip = 1; }
    CCursor(const CCursor&) = delete;
    CCursor& operator=(const CCursor&) = delete;
    ~CCursor() override = default;

    // The hit record is writable but the chart is const, so testing cannot move anything through
    // it.
    virtual int HitTest(CChartHP& hp, CPoint pt, const CChartCtrl* chart, HitTestDepth depth) = 0;
    virtual void OnDraw(CChartPaintTarget* dc, CChartCtrl* chart) = 0;
    virtual void Invalidate(CChartCtrl* chart) = 0;
    virtual int OnDrag(CChartHP& hp, CPoint pt, CChartCtrl* chart, CChartPaintTarget* dc) = 0;

    float GetX() const { return m_fX; }
    float GetY() const { return m_fY; }
    const char* GetXUnits() const { return m_strXUnitsText; }
    const char* GetYUnits() const { return m_strYUnitsText; }
    // Not virtual, so a locked cursor runs this same body.
    void SetXY(float x, float y, CChartCtrl* chart);

protected:
    float m_fX = 0.0f;
    float m_fY = 0.0f;
    CString m_strXUnitsText = "X";
    CString m_strYUnitsText = "Y";
};

class CHCursor : public CCursor
{
public:
    CHCursor(float amp, const char* units);
    // The same value as GetY(): at a height of 2.5 both return 2.5.
    float GetAmp() const { return m_fY; }

    UINT SetMouseCursor(const CChartHP&) override { return 9094; }
    CString ToolText() const override;
    int HitTest(CChartHP& hp, CPoint pt, const CChartCtrl* chart, HitTestDepth depth) override;
    void OnDraw(CChartPaintTarget* dc, CChartCtrl* chart) override;
    void Invalidate(CChartCtrl* chart) override;
    int OnDrag(CChartHP& hp, CPoint pt, CChartCtrl* chart, CChartPaintTarget* dc) override;
};

class CVCursor : public CCursor
{
public:
    CVCursor(float x, const char* units);

    // The hit record is ignored, and CLockCursor inherits this pointer.
    UINT SetMouseCursor(const CChartHP&) override { return 9062; }
    CString ToolText() const override;
    int HitTest(CChartHP& hp, CPoint pt, const CChartCtrl* chart, HitTestDepth depth) override;
    void OnDraw(CChartPaintTarget* dc, CChartCtrl* chart) override;
    void Invalidate(CChartCtrl* chart) override;
    int OnDrag(CChartHP& hp, CPoint pt, CChartCtrl* chart, CChartPaintTarget* dc) override;
};

// Inherits the vertical line's HitTest but replaces OnDraw and Invalidate; keep those two in step,
// so the invalidated area covers all that is drawn.
class CLockCursor : public CVCursor
{
public:
    CLockCursor(float x, const char* xUnits, const char* yUnits);

    CString ToolText() const override;
    void OnDraw(CChartPaintTarget* dc, CChartCtrl* chart) override;
    void Invalidate(CChartCtrl* chart) override;
    int OnDrag(CChartHP& hp, CPoint pt, CChartCtrl* chart, CChartPaintTarget* dc) override;

protected:
    // Protected, so outside callers move the cursor through OnDrag or SetXY.
    void LockToX(float x, CChartCtrl* chart);
};
