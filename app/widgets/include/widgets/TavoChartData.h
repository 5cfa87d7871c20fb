#pragma once

// The chart data of one tab of a chart window, the plot of one channel of a data-model item and
// the plot that sums other plots. View types: 0 impulse, 1 step, 2 frequency (dB), 3 phase
// (degrees), 4 group delay (ms).
#include "common/InstancePtr.h"
#include "widgets/ChartAppearance.h"
#include "shell/PelmCube.h"
#include "tesk/ChartData.h"
#include "tesk/Colors.h"
#include "tesk/Plot.h"

#include <vector>

class CChartCtrl;

class CTavoChartData : public CChartData
{
public:
    // The palette is the application's plot-settings palette at the time of creation; the
    // appearance is the program's record `appearanceRecord` as it is now.
    explicit CTavoChartData(const CColors& palette = CColors(CColors::PS_16),
                            int appearanceRecord = 0);

    virtual int GetDefaultViewType() const { return 2; }
    virtual BOOL IsViewTypeSupported(int) const { return TRUE; }
    // The cube face of a view type: the type itself for 0 to 4, -1 for any other.
    virtual int GetCubeViewType(int type) const;
    virtual void GetTitle(CString& title) const { title = m_strTitle; }

    const CColors& GetPalette() const { return m_palette; }
    // Empty while the program keeps no appearance records: the chart keeps its own look.
    const std::optional<ChartAppearance>& GetAppearance() const { return m_appearance; }
    // The record again, after the program's records changed.
    void ReloadAppearance() { m_appearance = CurrentChartAppearance(m_nAppearanceRecord); }
    int GetViewType() const { return m_nViewType; }
    void SetViewType(int type) { m_nViewType = type; }
    void SetTitle(const char* title) { m_strTitle = title; }

private:
    CColors m_palette;
    int m_nAppearanceRecord = 0;
    std::optional<ChartAppearance> m_appearance;
    int m_nViewType = 2;
    CString m_strTitle;
};

// The colour for the next plot of the chart data: the plot-colour cycle from its start, past
// the colour of the last plot. A last colour that is not in the cycle gives the cycle's first.
COLORREF NextPlotColor(const CTavoChartData& data);

class CTavoPlot : public CPlot
{
public:
    CTavoPlot() = default;

    // The live cube shared by the plots of all channels of one item, and this plot's channel.
    CPelmCube* GetLiveCube() const;
    int GetChannel() const;
    // Takes the live cube's current views as the loaded and the processed copy.
    void TakeCopies();
    CPelmCube* GetLoadedCopy() { return m_loaded.get(); }
    CPelmCube* GetProcessedCopy() { return m_processed.get(); }

    // The processed views of this plot's channel divided by the scale in the live cube; a scale
    // of 0 shows them unscaled.
    void SetScale(float scale);
    float GetScale() const { return m_fScale; }

    float m_fSmoothing = 0;
    float m_fSampleRate = 0;
    WORD m_wSmoothingKey = 0;
    WORD m_wNormaliseKey = 0;
    int m_bShowWhenSmoothed = 1;
    int m_bCopiesValid = 0;

private:
    float m_fScale = 1.0f;
    TInstancePtr<CPelmCube> m_loaded;
    TInstancePtr<CPelmCube> m_processed;
};

class CSumPlot : public CPlot
{
public:
    CSumPlot();
    ~CSumPlot() override;

    // Members are neither owned nor counted: the chart data owns them.
    void AddMember(CPlot* plot) { m_members.push_back(plot); }
    void RemoveMember(CPlot* plot);
    BOOL HasMember(const CPlot* plot) const;
    const std::vector<CPlot*>& GetMembers() const { return m_members; }

    // In mode 2 (and any mode but 0, 1, 3, 4) magnitudes in dB add as powers; modes 0 and 1 add
    // linearly, 3 and 4 average. Only members as long as the longest take part.
    BOOL SumAmplitude(int mode);
    int Recalc(CChartCtrl* chart) override;
    BOOL IsInvalid() const { return m_bRecalcNeeded; }

private:
    TInstancePtr<CFloatDataCube> m_cube;
    std::vector<CPlot*> m_members;
};
