#pragma once

// Shapes the editable plots draw their handles with, made of polylines so that every paint
// target draws them alike.
#include "tesk/ChartPaintTarget.h"

#include <cmath>
#include <vector>

// The outline of the square of corners (x - half, y - half) and (x + half, y + half).
inline void DrawSquareOutline(CChartPaintTarget* dc, int x, int y, int half)
{
    const CPoint corners[] = {{x - half, y - half},
                              {x + half, y - half},
                              {x + half, y + half},
                              {x - half, y + half},
                              {x - half, y - half}};
    dc->Polyline(corners, 5);
}

// The ellipse inscribed in rc (right and bottom exclusive, as GDI draws it).
inline void DrawEllipseOutline(CChartPaintTarget* dc, const CRect& rc)
{
    if (rc.IsRectEmpty())
        return;
    const double cx = (rc.left + rc.right - 1) / 2.0;
    const double cy = (rc.top + rc.bottom - 1) / 2.0;
    const double rx = (rc.Width() - 1) / 2.0;
    const double ry = (rc.Height() - 1) / 2.0;
    constexpr int steps = 24;
    std::vector<CPoint> points;
    points.reserve(steps + 1);
    for (int i = 0; i <= steps; ++i) {
        const double a = 2.0 * 3.14159265358979323846 * i / steps;
        points.emplace_back(static_cast<LONG>(std::lround(cx + rx * std::cos(a))),
                            static_cast<LONG>(std::lround(cy + ry * std::sin(a))));
    }
    dc->Polyline(points.data(), static_cast<int>(points.size()));
}
