#pragma once

// Positions on a plane chart, such as listening positions in a room: (x, y) points in data
// units drawn as small squares over an ordinary plot. Never hit-tested or dragged.
#include "tesk/Plot.h"

#include <vector>

class CRoomMapPoint : public CObject
{
public:
    CRoomMapPoint(float x = 0.0f, float y = 0.0f) : m_fX(x), m_fY(y) {}

    float GetX() const { return m_fX; }
    float GetY() const { return m_fY; }
    void SetX(float x) { m_fX = x; }
    void SetY(float y) { m_fY = y; }
    void SetXY(float x, float y)
    {
        m_fX = x;
        m_fY = y;
    }

private:
    float m_fX;
    float m_fY;
};

class CRoomMapPlot : public CPlot
{
public:
    static constexpr const char* className = "CRoomMapPlot";

    CRoomMapPlot();
    ~CRoomMapPlot() override;
    const char* GetClassName() const override { return className; }

    int AddPoint(CPoint point, CChartCtrl* chart) override;
    long HitTest(CChartHP&, CPoint, const CChartCtrl*, HitTestDepth) override { return -1; }
    int DeletePoint(int index) override;
    int GetPointCount() const override { return static_cast<int>(m_points.size()); }
    using CPlot::OnDraw;
    // The curve and then the points; with recalc, Recalc first.
    virtual void OnDraw(CChartPaintTarget* dc, CChartCtrl* chart, int recalc);

    int AddPoint(float x, float y);
    // The point at an index, null outside the list.
    CRoomMapPoint* GetPoint(int index) const;
    float GetXAt(int index) const;
    float GetYAt(int index) const;

protected:
    // Nested outlines filling the square one pixel inside rc.
    void DrawCross(CChartPaintTarget* dc, CRect rc) const;
    void DrawBox(CChartPaintTarget* dc, CRect rc) const;
    void DrawPoint(CChartPaintTarget* dc, const CChartCtrl* chart, int index) const;

private:
    std::vector<CRoomMapPoint*> m_points;
};
