#pragma once

// The results page: the run's responses in one chart (frequency, phase, impulse or group
// delay), the diagnosis with an action per line, Accept (Next) and Retry (Back).
#include "measure/SpkrMeasureWizResModel.h"
#include "measure/ui/SpkrMeasureWiz.h"

#include "tesk/ChartCtrl.h"
#include "tesk/ChartData.h"

#include <QTreeWidget>

#include <memory>

class ChartWidget;
class QComboBox;

class CSpkrMeasureWizRes : public CSpkrMeasurePage
{
public:
    explicit CSpkrMeasureWizRes(CSpkrMeasureWiz& sheet, QWidget* parent = nullptr);
    // The page over another wizard's sheet and results model.
    CSpkrMeasureWizRes(CSpkrMeasureWizModel& sheet, std::unique_ptr<CSpkrMeasureWizResModel> model,
                       QWidget* parent = nullptr);
    ~CSpkrMeasureWizRes() override;

    void OnSetActive() override;
    void OnKillActive() override;
    bool validatePage() override;

    // Redraws the chart with view 0-3; nothing when the view is shown already and not forced.
    bool ShowResults(int view, bool force);
    int View() const { return m_nView; }
    QTreeWidget* List() const { return m_pList; }
    CChartCtrl& Chart() { return m_chart; }
    QComboBox* Views() const { return m_pViews; }

private:
    void FillDiagnosis();

    CSpkrMeasureWizModel& m_sheet;
    std::unique_ptr<CSpkrMeasureWizResModel> m_model;
    QTreeWidget* m_pList;
    QComboBox* m_pViews;
    CChartCtrl m_chart;
    ChartWidget* m_pChartWidget;
    std::unique_ptr<CChartData> m_pChartData;
    int m_nView = 0;
};
