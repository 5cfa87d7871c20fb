#pragma once

// The design's window: its control bar across the top (when the design has one) over a tab per
// chart; each tab a chart view, the limits tab with the design legend under it.
#include "halvane/ui/TavoChartView.h"
#include "halvane/ui/TavoFrame.h"
#include "halvane/ui/TavoLegendView.h"
#include "shell/Document.h"

class CDesign;
class CDesignChartData;
class CProjectDoc;

class CDesignFrame : public CTavoFrame
{
public:
    explicit CDesignFrame(CDesign& design, QWidget* parent = nullptr);
    ~CDesignFrame() override;

    // The bar (when the design makes one) and a tab for every chart; false when the bar
    // cannot be made.
    bool OnCreateClient();
    void AddChartTab(CDesignChartData& chart);
    void RemoveChartTab(const CDesignChartData& chart);
    void RelabelTabs();
    // Every tab whose chart has the kind becomes the active one.
    void ActivateTabOfKind(int kind);
    int TabCount() const;
    CDesignChartData* TabChart(int tab) const;
    CDesign& GetDesign() const { return m_design; }

protected:
    // A closed frame's views stop hearing the project while the frame waits to be deleted.
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    CDesign& m_design;
    std::vector<CDesignChartData*> m_tabCharts;
};

class CDesignChartView : public CTavoChartView, public IDocView
{
public:
    CDesignChartView(CDesignChartData& data, CDesign& design, QWidget* parent = nullptr);
    ~CDesignChartView() override;

    void OnUpdate(QWidget* sender, std::uintptr_t hint, const void* hintObject) override;
    QWidget* ViewWidget() const override { return const_cast<CDesignChartView*>(this); }
    using CTavoChartView::OnUpdate;
    void OnActivate(bool active);
    void OnPlotEdited(CPlot* plot);
    CDesignChartData& GetDesignChart() const { return m_chart; }
    bool HasFittedImpulse() const { return m_bImpulseFitted; }
    // The hint the read-out area shows, empty for none.
    std::string ReadoutHint() const;
    // The project's hints no longer reach the view.
    void LeaveProject();

private:
    void RerunView();

    // The project the view was added to; it is removed from that one, whatever the design
    // knows by then.
    CProjectDoc* m_pProject = nullptr;

    CDesignChartData& m_chart;
    CDesign& m_design;
    int m_nViewType = 2;
    bool m_bImpulseFitted = false;
    bool m_bWindowHint = true;
};

// The legend of the limits chart: the base legend with the speakers' sensitivity and scale.
class CDesignLegendView : public CTavoLegendView
{
public:
    CDesignLegendView(CDesignChartData& data, CDesign& design, QWidget* parent = nullptr);
    // Sensitivity and scale text of the row's plot; empty for a plot without a data-model cube.
    std::string SensitivityCell(int row) const;
    std::string ScaleCell(int row) const;
    // Stores the scale typed as decibels for the row's measurement.
    void SaveScaleCell(int row, const std::string& decibels);

private:
    CDesignChartData& m_chart;
    CDesign& m_design;
};
