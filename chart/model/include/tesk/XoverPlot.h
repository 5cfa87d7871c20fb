#pragma once

// The crossover points of a multi-way loudspeaker on a frequency chart: a 0 dB line and, at
// every crossover, an X of a falling and a rising slope crossing at -6 dB, with handles that
// move the frequency (centre) or change the slope in steps of 6 dB/octave (corners). Edited in
// the "Crossover Edit" dialog (tesk/XoverDlg.h); neighbouring crossovers never overlap.
#include "tesk/DialogExchange.h"
#include "tesk/Plot.h"

#include <vector>

class CChartCtrl;

class CXoverPoint : public CObject
{
public:
    CXoverPoint(float frequency = 0.0f, float slope = 48.0f)
        : m_fSlope(slope), m_fFrequency(frequency)
    {
    }

    float GetFrequency() const { return m_fFrequency; }
    float GetSlope() const { return m_fSlope; }
    int GetActive() const { return m_nActive; }
    // The frequency ratio over which the slope falls 6 dB.
    float GetAlpha() const;
    float GetLowerCorner() const { return m_fFrequency / GetAlpha(); }
    float GetUpperCorner() const { return m_fFrequency * GetAlpha(); }
    BOOL SetFrequency(float f)
    {
        m_fFrequency = f;
        return TRUE;
    }
    // Slopes are kept within 3 to 300 dB/octave; FALSE when clamped.
    BOOL SetSlope(float s);
    BOOL SetAlpha(float a);
    BOOL SetActive(int a)
    {
        m_nActive = a;
        return TRUE;
    }

    void Serialize(CArchive& ar) override;

private:
    float m_fSlope;
    float m_fFrequency;
    int m_nActive = 1;
};

class CXoverPlot : public CPlot
{
public:
    enum XType { XT_DEFAULT = 0, XT_NONE = 1 };
    static constexpr const char* className = "CXoverPlot";

    CXoverPlot();
    ~CXoverPlot() override;
    const char* GetClassName() const override { return className; }

    void Serialize(CArchive& ar) override;
    UINT SetMouseCursor(const CChartHP& hit) override;
    CString ToolText() const override;
    void OnDraw(CChartPaintTarget* dc, CChartCtrl* chart) override;
    int Recalc(CChartCtrl* chart) override;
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

    // -1 when the new point would overlap a neighbour (touching is allowed).
    virtual int AddPoint(float frequency, float slope);

    // n points from the arrays in their order (slope 48 without slopes); FALSE when a size
    // differs from n, with nothing changed.
    BOOL AutoInit(int n, const std::vector<DWORD>* frequencies, const std::vector<DWORD>* slopes);
    // The point at an index, null outside the list.
    CXoverPoint* GetPoint(int index) const;
    void SetType(XType type) { m_nType = type; }
    XType GetType() const { return m_nType; }
    BOOL Clash(int index) const;

    BOOL IsDragging() const { return m_bDragging; }
    double GetDragMaximum() const { return m_dDragMax; }
    double GetDragMinimum() const { return m_dDragMin; }

protected:
    // The modal dialog with its limits and values, through its editor hook; IDOK when accepted.
    // Tests answer in its place.
    virtual int RunEditDialog(float& frequency, float& slope, bool hasPoint);

private:
    XType m_nType = XT_DEFAULT;
    double m_dDragMax = 0.0;
    double m_dDragMin = 0.0;
    BOOL m_bDragging = FALSE;
    std::vector<CXoverPoint*> m_points;
    TInstancePtr<CFloatDataCube> m_curve;
};

enum XoverDialogControl { IDC_XOVER_FREQUENCY = 10011, IDC_XOVER_SLOPE = 10012 };

// The values and limits of the "Crossover Edit" dialog, exchanged without a window.
struct CXoverDialogData
{
    float m_fFrequency = 1000.0f;
    float m_fSlope = 12.0f;
    float m_fMinFrequency = 20.0f;
    float m_fMaxFrequency = 20000.0f;
    float m_fMinSlope = 3.0f;
    float m_fMaxSlope = 48.0f;
};
void ExchangeXoverDialog(CDialogExchange& dx, CXoverDialogData& data);
