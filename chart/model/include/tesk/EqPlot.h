#pragma once

// A parametric equaliser on a chart: peaking sections drawn as handles on one curve, the sum of
// their responses in dB plus a plot gain. Sections are added with the mouse, dragged by their
// centre and band edges, edited in the "Eq Edit" dialog; the curve itself drags the plot gain.
#include "tesk/Plot.h"

#include <vector>

class CChartCtrl;
class CEqPlot;

// What the "Eq Edit" dialog shows and returns.
struct CEqEditData
{
    float m_fFrequency = 0.0f;
    float m_fGain = 0.0f;
    float m_fAlpha = 0.0f;
};

namespace PlotStyle {
constexpr DWORD eqFullEdit = 0x1000;
} // namespace PlotStyle

// One peaking section: gain at the centre, band edges at frequency / alpha and frequency * alpha.
class CEqPoint : public CObject
{
public:
    static constexpr UINT schema = 0;
    static constexpr const char* className = "CEqPoint";
    static constexpr float maxFrequency = 48000.0f;

    CEqPoint(float frequency = 0.0f, float gain = 0.0f, float alpha = 2.0f)
        : m_fGain(gain), m_fFrequency(frequency), m_fAlpha(alpha)
    {
    }

    float GetFrequency() const { return m_fFrequency; }
    float GetGain() const { return m_fGain; }
    float GetAlpha() const { return m_fAlpha; }
    int GetType() const { return m_nType; }
    int GetActive() const { return m_nActive; }
    float GetLowerFreq() const { return m_fFrequency / m_fAlpha; }
    float GetUpperFreq() const { return m_fAlpha * m_fFrequency; }
    BOOL SetFrequency(float f);
    BOOL SetGain(float g)
    {
        m_fGain = g;
        return TRUE;
    }
    BOOL SetAlpha(float a)
    {
        m_fAlpha = a;
        return TRUE;
    }
    BOOL SetType(int t)
    {
        m_nType = t;
        return TRUE;
    }
    BOOL SetActive(int a)
    {
        m_nActive = a;
        return TRUE;
    }

    // The section's response in dB at f (sample rate 48 kHz); 0 for a flat or unstable section.
    float GetGainAt(float f) const;
    // The centre to the mouse: frequency from x, gain so that the plot's curve meets the mouse.
    BOOL Move(CPoint point, CEqPlot* plot, CChartCtrl* chart);

    void Serialize(CArchive& ar) override;

private:
    float m_fGain;
    float m_fFrequency;
    float m_fAlpha;
    int m_nType = 0;
    int m_nActive = 1;
};

// The five coefficients of the section, b0 b1 b2 over 1 a1 a2; false for a flat or unstable one.
struct CEqBiquad
{
    double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
};
bool DesignEqSection(float frequency, float gain, float alpha, CEqBiquad& section);

class CEqPlot : public CPlot
{
public:
    static constexpr const char* className = "CEqPlot";

    CEqPlot();
    ~CEqPlot() override;
    const char* GetClassName() const override { return className; }

    void Serialize(CArchive& ar) override;
    UINT SetMouseCursor(const CChartHP& hit) override;
    CString ToolText() const override;
    void OnDraw(CChartPaintTarget* dc, CChartCtrl* chart) override;
    int Recalc(CChartCtrl* chart) override;
    int SetSelectState(int select) override { return CPlot::SetSelectState(select); }
    int AddPoint(CPoint point, CChartCtrl* chart) override;
    long HitTest(CChartHP& hit, CPoint point, const CChartCtrl* chart, HitTestDepth depth) override;
    int EditPoint(int index, CChartCtrl* chart) override;
    int DeletePoint(int index) override;
    int DoesSupportPoints() const override { return TRUE; }
    int GetPointCount() const override { return static_cast<int>(m_points.size()); }
    int OnBeginDrag(const CChartHP& hit, CPoint point, CChartCtrl* chart,
                    CChartPaintTarget* dc) override;
    int OnDrag(const CChartHP& hit, CPoint point, CChartCtrl* chart,
               CChartPaintTarget* dc) override;
    int OnEndDrag(const CChartHP& hit, CPoint point, CChartCtrl* chart,
                  CChartPaintTarget* dc) override;

    virtual int AddPoint(float frequency, float gain, float alpha);

    // The point at an index, null outside the list.
    CEqPoint* GetPoint(int index) const;
    float GetGainAt(int index, float frequency) const;
    // The curve: every section's response plus the plot gain.
    float GetGain(float frequency) const;
    float GetPlotGain() const { return m_fPlotGain; }
    void SetPlotGain(float gain);

    void DrawCross(CChartPaintTarget* dc, CRect rc) const;
    void DrawBox(CChartPaintTarget* dc, CRect rc) const;
    static BOOL HitLine(CPoint point, int x1, int y1, int x2, int y2);
    CRect ScreenRect(int index, const CChartCtrl* chart) const;

    BOOL IsDragging() const { return m_bDragging; }
    int GetDragPoint() const { return m_nDragPoint; }
    CPoint GetLastDragPoint() const { return m_ptLastDrag; }

protected:
    // The modal dialog through its editor hook; IDOK when the user accepted. Tests answer in
    // its place.
    virtual int RunEditDialog(CEqEditData& data);

private:
    void DrawPoint(CChartPaintTarget* dc, const CChartCtrl* chart, int index) const;
    // The point the chart shows as selected on this plot, -1 when none.
    int SelectedPoint(const CChartCtrl* chart) const;
    CPoint HandlePixel(const CChartCtrl* chart, float frequency) const;
    void InvalidateOn(CChartCtrl* chart) const;

    float m_fPlotGain = 0.0f;
    CPoint m_ptLastDrag;
    std::vector<CEqPoint*> m_points;
    BOOL m_bDragging = FALSE;
    int m_nDragPoint = -1;
    TInstancePtr<CFloatDataCube> m_curve;
};
