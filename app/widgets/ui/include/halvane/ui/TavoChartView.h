#pragma once

// The chart view of every chart window: the five view types, the chart commands whose styles
// the views of one sub-document share, point deletion and keep-zoom, over the chart view model.
#include "halvane/ui/TavoChartViewModel.h"
#include "tesk/ChartView.h"

#include <memory>

class CSubDocObject;

// The view-type commands, in the order of the view types 0 to 4.
inline constexpr unsigned ID_VIEW_IMPULSE = 35161;
inline constexpr unsigned ID_VIEW_STEP = 35310;
inline constexpr unsigned ID_VIEW_FREQUENCY = 35160;
inline constexpr unsigned ID_VIEW_PHASE = 35168;
inline constexpr unsigned ID_VIEW_GROUP_DELAY = 35159;
inline constexpr unsigned ID_CHART_DELETE_POINT = 35231;
inline constexpr unsigned ID_CHART_KEEP_ZOOM = 35244;

class CTavoChartView : public CChartView
{
public:
    CTavoChartView(CTavoChartData& data, CSubDocObject& subDoc, QWidget* parent = nullptr);
    ~CTavoChartView() override;

    CTavoChartViewModel& Model() { return *m_pModel; }
    CTavoChartData& GetChartData() const { return m_data; }
    CSubDocObject& GetSubDoc() const { return m_subDoc; }

    void OnInitialUpdate() override;
    void OnUpdate(QWidget* sender, std::uintptr_t hint, const void* hintObject) override;
    using CChartView::OnUpdate;
    // Redraws the whole view (hint 285); counted for tests of the hints.
    int RedrawCount() const { return m_nRedraws; }

    // The shared-style chart commands run the chart's own handler, then pass the style on.
    bool RunCommand(unsigned id) override;

private:
    void AddCommands();
    void Redraw();

    CTavoChartData& m_data;
    CSubDocObject& m_subDoc;
    std::unique_ptr<CTavoChartViewModel> m_pModel;
    int m_nRedraws = 0;
};
