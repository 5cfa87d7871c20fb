#pragma once

// How far a correction may boost and cut over frequency: a chain of adjacent bands, each with an
// upper and a lower limit relative to two plot-wide levels, drawn as two stepped lines with a
// hatch between them. Bands are added with the mouse, dragged by their limits and edges, or
// edited in the "Limits Edit" dialog.
#include "tesk/Plot.h"

#include <vector>

class CChartCtrl;
class CLimitPlot;

// What the "Limits Edit" dialog shows and returns. A range whose low equals its high is not
// editable.
struct CLimitEditData
{
    float m_fBoost = 0.0f;
    float m_fCut = 0.0f;
    float m_fUpper = 0.0f;
    float m_fLower = 0.0f;
    float m_fBoostLow = 0.0f, m_fBoostHigh = 0.0f;
    float m_fCutLow = 0.0f, m_fCutHigh = 0.0f;
    float m_fFreqLow = 0.0f, m_fFreqHigh = 0.0f;
    CString m_strXUnits;
    CString m_strYUnits;
};

namespace PlotStyle {
constexpr DWORD limitUpperEdit = 0x10000;
constexpr DWORD limitLowerEdit = 0x20000;
constexpr DWORD limitLowerXEdit = 0x40000;
constexpr DWORD limitUpperXEdit = 0x80000;
constexpr DWORD limitVerticalEdit = limitUpperEdit | limitLowerEdit;
constexpr DWORD limitFrequencyEdit = limitLowerXEdit | limitUpperXEdit;
constexpr DWORD limitAnyEdit = limitVerticalEdit | limitFrequencyEdit;
} // namespace PlotStyle

// The mouse cursors the plots ask for (resource ids).
constexpr UINT IDC_CHART_SIZEWE = 9062;
constexpr UINT IDC_CHART_SIZEALL = 9063;
constexpr UINT IDC_CHART_SIZENS = 9094;

// One band: centre and half-width (a ratio on a logarithmic axis, a difference on a linear one),
// and its two limits as offsets from the plot's levels.
class CLimitPoint : public CObject
{
public:
    static constexpr UINT schema = 0;
    static constexpr const char* className = "CLimitPoint";
    static constexpr int linearScale = 0x10000;

    CLimitPoint(float x = 0.0f, float yMax = 0.0f, float yMin = 0.0f, float alpha = 2.0f)
        : m_fYMax(yMax), m_fYMin(yMin), m_fX(x), m_fAlpha(alpha)
    {
    }

    float GetX() const { return m_fX; }
    float GetYMax() const { return m_fYMax; }
    float GetYMin() const { return m_fYMin; }
    float GetAlpha() const { return m_fAlpha; }
    int GetType() const { return m_nType; }
    int GetActive() const { return m_nActive; }
    bool IsLogScale() const { return (m_nType & linearScale) == 0; }
    int SetX(float x)
    {
        m_fX = x;
        return 1;
    }
    int SetYMax(float y)
    {
        m_fYMax = y;
        return 1;
    }
    int SetYMin(float y)
    {
        m_fYMin = y;
        return 1;
    }
    int SetType(int type)
    {
        m_nType = type;
        return 1;
    }
    int SetActive(int active)
    {
        m_nActive = active;
        return 1;
    }
    int SetAlpha(float a);

    float GetLowerX() const;
    float GetUpperX() const;
    int SetXRange(float a, float b);
    int SetUpperX(float u);
    int SetLowerX(float l);
    float ValidateNewUpperX(float u) const;
    float ValidateNewLowerX(float l) const;

    float GetYMaxAt(float x) const;
    float GetYMinAt(float x) const;

    // Moves the limit that the hit sub-kind names to the mouse; always 1.
    int Move(UINT subKind, CPoint point, CLimitPlot* plot, CChartCtrl* chart);

    void Serialize(CArchive& ar) override;

private:
    bool Covers(float x) const;

    float m_fYMax;
    float m_fYMin;
    float m_fX;
    float m_fAlpha;
    int m_nType = 0;
    int m_nActive = 1;
};

class CLimitPlot : public CPlot
{
public:
    static constexpr const char* className = "CLimitPlot";

    CLimitPlot();
    ~CLimitPlot() override;
    const char* GetClassName() const override { return className; }

    void Serialize(CArchive& ar) override;
    UINT SetMouseCursor(const CChartHP& hit) override;
    CString ToolText() const override;
    void OnDraw(CChartPaintTarget* dc, CChartCtrl* chart) override;
    void OnDrawBackground(CChartPaintTarget* dc, CChartCtrl* chart, int force) override;
    int Recalc(CChartCtrl* chart) override;
    int AddPoint(CPoint point, CChartCtrl* chart) override;
    long HitTest(CChartHP& hit, CPoint point, const CChartCtrl* chart, HitTestDepth depth) override;
    int EditPoint(int index, CChartCtrl* chart) override;
    int DeletePoint(int index) override;
    int DoesSupportPoints() const override { return 1; }
    int GetPointCount() const override { return static_cast<int>(m_points.size()); }
    int OnBeginDrag(const CChartHP& hit, CPoint point, CChartCtrl* chart,
                    CChartPaintTarget* dc) override;
    int OnDrag(const CChartHP& hit, CPoint point, CChartCtrl* chart,
               CChartPaintTarget* dc) override;
    int OnEndDrag(const CChartHP& hit, CPoint point, CChartCtrl* chart,
                  CChartPaintTarget* dc) override;
    void OnMappingChange(CChartCtrl* chart) override;

    // The squared pixel distance to the nearer limit line.
    virtual long GetDistance(CPoint point, int, CChartCtrl* chart) const;
    virtual int AddPoint(float x, float upperOffset, float lowerOffset, float alpha);

    BOOL AutoInit(int count, float f1, float f2);
    BOOL ValidatePoints();
    CLimitPoint* GetPoint(int index) const;
    // The stored offsets of one band.
    float GetYMaxAt(int index) const;
    float GetYMinAt(int index) const;
    // The absolute limits at a frequency.
    float GetYMax(float x) const;
    float GetYMin(float x) const;
    void SetPlotYMax(float y) { m_fPlotYMax = y; }
    float GetPlotYMax() const { return m_fPlotYMax; }
    void SetPlotYMin(float y) { m_fPlotYMin = y; }
    float GetPlotYMin() const { return m_fPlotYMin; }
    void SetValidRange(float low, float high);
    float GetValidLow() const { return m_fValidLow; }
    float GetValidHigh() const { return m_fValidHigh; }
    long GetDistanceMax(CPoint point, const CChartCtrl* chart) const;
    long GetDistanceMin(CPoint point, const CChartCtrl* chart) const;
    static bool HitLine(const CPoint& point, int x1, int y1, int x2, int y2);

    // What the dialog opens with for one band, and applying what it returns; EditPoint runs the
    // two around the modal dialog.
    BOOL LoadEditData(int index, CLimitEditData& data) const;
    void ApplyEditData(int index, const CLimitEditData& data);

    // The drag state, for the chart's overlay and for tests.
    BOOL IsLevelDrag() const { return m_bLevelDrag; }
    int GetDragPart() const { return m_nDragPart; }
    int GetDragEdge() const { return m_nDragEdge; }
    const CRect& GetLastDragRect() const { return m_rcLast; }
    BOOL IsDragDrawing() const { return m_nDragDrawing != 0; }

protected:
    // The modal dialog through its editor hook; IDOK when the user accepted. Tests answer in
    // its place.
    virtual int RunEditDialog(CLimitEditData& data);
    virtual bool IsShiftKeyDown() const;

private:
    CRect ScreenRect(const CLimitPoint* band, const CChartCtrl* chart) const;
    void DrawExtents(CChartPaintTarget* dc, CChartCtrl* chart);
    void DrawHatch(CChartPaintTarget* dc, CChartCtrl* chart);
    long DistanceTo(CPoint point, const CChartCtrl* chart, bool upper) const;
    CLimitPoint* Neighbour(int index, int step) const;

    BOOL m_bLevelDrag = FALSE;
    int m_nDragPart = 0;
    int m_nDragEdge = 0;
    CRect m_rcLast;
    double m_dPlotYMaxHigh = 0.0;
    double m_dPlotYMaxLow = 0.0;
    double m_dPlotYMinHigh = 0.0;
    double m_dPlotYMinLow = 0.0;
    float m_fPlotYMax = 20.0f;
    float m_fPlotYMin = -6.0f;
    int m_nDragDrawing = 0;
    float m_fValidLow = 0.0f;
    float m_fValidHigh;
    COLORREF m_crExtents = 0;
    std::vector<CLimitPoint*> m_points;
    CChartPen m_penExtents;
    TInstancePtr<CFloatDataCube> m_curve;
};
