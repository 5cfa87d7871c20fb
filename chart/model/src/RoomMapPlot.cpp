/*
 * Draws a curve with a set of freely placed points on top, each shown as a small square. The plot
 * owns the points and addresses them by index, in the order they were added. Positions are kept in
 * data units and turned into pixels by the chart at drawing time.
 */
#include "tesk/RoomMapPlot.h"

#include "tesk/ChartCtrl.h"

#include "PlotDrawing.h"

#include <exception>

CRoomMapPlot::CRoomMapPlot()
{
    auto* cube = new CFloatDataCube;
    // The sizes must be set before Attach, which refuses column 0 and face 0 in a cube without
    // any.
    cube->m_nSize[CDataCube::DIM_COLUMNS] = 2;
    cube->m_nSize[CDataCube::DIM_FACES] = 1;
    Attach(cube, 0, 0);
}

CRoomMapPlot::~CRoomMapPlot()
{
    for (CRoomMapPoint* p : m_points)
        delete p;
}

int CRoomMapPlot::AddPoint(float x, float y)
{
    m_points.push_back(new CRoomMapPoint(x, y));
    return GetPointCount() - 1;
}

int CRoomMapPlot::AddPoint(CPoint point, CChartCtrl* chart)
{
    return AddPoint(chart->LPtoXDP(point.x), chart->LPtoYDP(point.y));
}

int CRoomMapPlot::DeletePoint(int index)
{
    CRoomMapPoint* p = GetPoint(index);
    if (p == nullptr)
        return 0;
    delete p;
    // Later points move down by one, so indices held elsewhere become stale.
    m_points.erase(m_points.begin() + index);
    return 1;
}

CRoomMapPoint* CRoomMapPlot::GetPoint(int index) const
{
    if (index < 0 || index >= GetPointCount())
        return nullptr;
    return m_points[static_cast<std::size_t>(index)];
}

float CRoomMapPlot::GetXAt(int index) const
{
    const CRoomMapPoint* p = GetPoint(index);
    return p != nullptr ? p->GetX() : 0.0f;
}

float CRoomMapPlot::GetYAt(int index) const
{
    const CRoomMapPoint* p = GetPoint(index);
    return p != nullptr ? p->GetY() : 0.0f;
}

void CRoomMapPlot::OnDraw(CChartPaintTarget* dc, CChartCtrl* chart, int recalc)
{
    // Comes before the visibility test, so a hidden plot is brought up to date too.
    if (recalc)
        Recalc(chart);
    if (!IsVisible())
        return;
    const int oldMode = dc->SetROP2(R2_COPYPEN);
    CPlot::OnDraw(dc, chart);
    for (int i = 0; i < GetPointCount(); ++i) {
        // Caught per point, so one failure neither stops the others nor skips restoring the raster
        // mode.
        try {
            DrawPoint(dc, chart, i);
        } catch (const std::exception&) {
        }
    }
    dc->SetROP2(oldMode);
}

void CRoomMapPlot::DrawPoint(CChartPaintTarget* dc, const CChartCtrl* chart, int index) const
{
    const CRoomMapPoint* p = GetPoint(index);
    if (p == nullptr)
        return;
    DrawSquareOutline(dc, chart->XDPtoLP(p->GetX()), chart->YDPtoLP(p->GetY()), 3);
}

void CRoomMapPlot::DrawBox(CChartPaintTarget* dc, CRect rc) const
{
    const CPoint corners[] = {{rc.left, rc.top},
                              {rc.right, rc.top},
                              {rc.right, rc.bottom},
                              {rc.left, rc.bottom},
                              {rc.left, rc.top}};
    dc->Polyline(corners, 5);
}

void CRoomMapPlot::DrawCross(CChartPaintTarget* dc, CRect rc) const
{
    rc.DeflateRect(1, 1);
    // Boxes nest inwards until nothing is left: a rect from 0 to 6 gives boxes 1 to 5 and 2 to 4,
    // then 3 to 3 is empty.
    while (!rc.IsRectEmpty()) {
        DrawBox(dc, rc);
        rc.DeflateRect(1, 1);
    }
}
