#pragma once

// The design's window: its control bar across the top (when the design has one) over a tab per
// chart; each tab a chart view, the limits tab with the design legend under it. The frames are
// the design kind's: this library registers their factory with the design when it loads.
#include "design/DesignFrameFactory.h"
#include "design/DesignRules.h"
#include "widgets/ui/TavoChartView.h"
#include "widgets/ui/TavoFrame.h"
#include "widgets/ui/TavoLegendView.h"
#include "shell/Document.h"

class CDesign;
class CDesignChartData;
class CDesignSpkr;
class CDesignSpkrDlgBarHld;
class CProjectDoc;
class QMdiArea;

// A command the design frame answers with "Not Implemented".
inline constexpr unsigned ID_DESIGN_NOT_IMPLEMENTED = 1828;
// The editor of the selected point of a plot.
inline constexpr unsigned ID_DESIGN_POINT_PROPERTIES = 35046;
// Paste into the design shown.
inline constexpr unsigned ID_DESIGN_PASTE = 57637;

class CDesignFrame : public CTavoFrame, public IDesignFrame
{
public:
    explicit CDesignFrame(CDesign& design, QWidget* parent = nullptr);
    ~CDesignFrame() override;

    // Where frames go; none: each frame is a window of its own.
    static void SetMdiArea(std::function<QMdiArea*()> area);

    // The bar (when the design makes one) and a tab for every chart; false when the bar
    // cannot be made.
    bool OnCreateClient();

    // IDesignFrame.
    QWidget* Window() const override { return const_cast<CDesignFrame*>(this); }
    QObject* Lifetime() override { return this; }
    void AddChartTab(CDesignChartData& chart) override;
    void RemoveChartTab(const CDesignChartData& chart) override;
    void RelabelTabs() override;
    void ActivateTabOfKind(int kind) override;
    void ShowBarStep(int step) override;
    void UpdateBarFromDesign() override;
    void RedrawBar() override;
    void Place() override;
    using CTavoFrame::SetPendingLayout;
    void SetPendingLayout(const SplitterLayout& layout) override;
    SplitterLayout ReadLayout() const override;
    void Show() override { show(); }
    void Restore(const FrameGeometry& geometry) override;
    void Activate() override;
    void SetTitle(const std::string& title) override;
    ViewStateWindow ViewState() const override;
    void Destroy() override;

    int TabCount() const;
    CDesignChartData* TabChart(int tab) const;
    CDesign& GetDesign() const { return m_design; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    CDesign& m_design;
    std::vector<CDesignChartData*> m_tabCharts;
};

// The design's frame and the speaker design's step bar, null while none shows.
CDesignFrame* DesignFrameOf(const CDesign& design);
CDesignSpkrDlgBarHld* SpeakerStepBarOf(const CDesignSpkr& design);

class CDesignChartView : public CTavoChartView
{
public:
    CDesignChartView(CDesignChartData& data, CDesign& design, QWidget* parent = nullptr);

    void OnUpdate(QWidget* sender, std::uintptr_t hint, const void* hintObject) override;
    using CTavoChartView::OnUpdate;
    void OnActivate(bool active);
    void OnPlotEdited(CPlot* plot);
    CDesignChartData& GetDesignChart() const { return m_chart; }
    bool HasFittedImpulse() const { return m_bImpulseFitted; }
    // The hint the read-out area shows, empty for none.
    std::string ReadoutHint() const;
    // The design's lines beside and over the plots, where the chart draws them.
    design_rules::DesignInfoLayout InfoLayout(const CHARTINFOTEXT& area,
                                              const design_rules::DesignTextWidth& measure) const;
    long OnDrawInfoText(CHARTINFOTEXT* record) override;
    bool RunCommand(unsigned id) override;
    bool UpdateCommand(CommandUpdate& update) override;
    // An edited plot (0x8200) is stored in the design; the pointer and cursor-drag notices are
    // not the design's.
    long OnChartNotify(UINT id, NMHDR* record) override;

private:
    void RerunView();
    // The plot whose point the last hit selected, where the chart edits points; else null.
    CPlot* SelectedPointPlot() const;

    CDesignChartData& m_chart;
    CDesign& m_design;
    int m_nViewType = 2;
    bool m_bImpulseFitted = false;
    bool m_bWindowHint = true;
};

// The legend of the limits chart: the base legend with the speakers' sensitivity and scale.
class CDesignLegendView : public CTavoLegendView, public ILegendExtraColumns
{
public:
    CDesignLegendView(CDesignChartData& data, CDesign& design, QWidget* parent = nullptr);
    // Sensitivity and scale text of the row's plot; empty for a plot without a data-model cube.
    std::string SensitivityCell(int row) const;
    std::string ScaleCell(int row) const;
    // Stores the scale typed as decibels for the row's measurement.
    void SaveScaleCell(int row, const std::string& decibels);

    int ExtraColumnCount() const override { return 2; }
    std::string ExtraHeader(int column) const override;
    std::string ExtraCellText(int column, int row) const override;
    bool SaveExtraCell(int column, int row, const std::string& text) override;
    bool IsExtraReadOnly(int column) const override;

    // Hint 284 closes a Scale editor once automatic rescale is on.
    void OnUpdate(std::uintptr_t hint, const void* object) override;
    using CTavoLegendView::OnUpdate;
    // An own column's editor took the focus: the autoscale warning, once per activation.
    void OnEditorFocus(int column);
    // The grid's column of the first own column.
    int FirstExtraColumn() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    bool IsAutoScaleOn() const;

    CDesignChartData& m_chart;
    CDesign& m_design;
    design_rules::CAutoScaleNotice m_notice;
};
