#pragma once

// The plots one or more charts show: one reference on each plot, the attached charts, and the
// bounds the charts autoscale to. Notifications to the charts can be suspended with a count.
#include "tesk/Plot.h"

#include <vector>

class CChartData : public CObject
{
public:
    static constexpr UINT schema = 2;

    CChartData() = default;
    CChartData(const CChartData&) = delete;
    CChartData& operator=(const CChartData&) = delete;
    ~CChartData() override;

    void Serialize(CArchive& ar) override;
    virtual void Destroy();

    int AddPlot(CPlot* plot);
    void RemovePlot(CPlot* plot);
    int GetPlotCount() const { return static_cast<int>(m_plots.size()); }
    CPlot* GetPlot(int index) { return m_plots[static_cast<std::size_t>(index)]; }
    const CPlot* GetPlot(int index) const { return m_plots[static_cast<std::size_t>(index)]; }
    CPlot& operator[](int index) { return *GetPlot(index); }
    // The plot's position, -1 when it is not listed.
    int IndexOf(const CPlot* plot) const;

    void Attach(CChartCtrl* chart);
    void Detach(CChartCtrl* chart);
    int GetViewCount() const { return static_cast<int>(m_views.size()); }
    void DisableNotify() { ++m_nNotifyDisable; }
    void EnableNotify()
    {
        if (m_nNotifyDisable > 0)
            --m_nNotifyDisable;
    }
    BOOL IsNotifyEnabled() const { return m_nNotifyDisable == 0; }
    void NotifyPlotAttribChange(int index, CPlot* plot);
    void UpdateAllViews();

    float GetUpperXBound() const;
    float GetLowerXBound() const;
    float GetUpperYBound() const;
    float GetLowerYBound() const;
    float GetUpperZBound() const;
    float GetLowerZBound() const;
    BOOL HasXValues() const;
    BOOL HasYValues() const;
    BOOL HasZValues() const;
    int GetMaxXCount() const;
    int GetMaxYCount() const;
    int GetMaxZCount() const;

private:
    void ReleaseAll();

    std::vector<CPlot*> m_plots;
    std::vector<CChartCtrl*> m_views;
    int m_nNotifyDisable = 0;
};
