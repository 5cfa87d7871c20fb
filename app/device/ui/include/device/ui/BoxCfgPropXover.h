#pragma once

// The crossover panel of the Main Filter page: frequency, slope and method of each crossover
// with the delay it adds and the most it may add. A thin view over CBoxCfgPropXoverModel.
#include "device/BoxCfgPropXover.h"
#include "device/ui/CrossoverCombo.h"

#include <QWidget>

#include <array>

class CBoxCfgPropPage;
class QLabel;
class QLineEdit;

class CBoxCfgPropXover : public QWidget
{
public:
    CBoxCfgPropXover(CBoxCfgPropPage* page, QWidget* parent);
    ~CBoxCfgPropXover() override;

    void OnInitDialog();
    // Recomputes everything, as when the panel is shown.
    void Refresh();
    // Writes the crossover into the output; false refuses the page's apply.
    bool Apply();

    CBoxCfgPropXoverModel& Model() { return m_model; }
    QLabel* RowLabel(int row) const { return m_labels[static_cast<std::size_t>(row)]; }
    QLineEdit* FrequencyEdit(int row) const { return m_frequencies[static_cast<std::size_t>(row)]; }
    CCrossoverCombo* SlopeCombo(int row) const { return m_slopes[static_cast<std::size_t>(row)]; }
    CCrossoverCombo* MethodCombo(int row) const { return m_methods[static_cast<std::size_t>(row)]; }
    QLineEdit* DelayEdit(int row) const { return m_delays[static_cast<std::size_t>(row)]; }
    QLineEdit* MaxDelayEdit(int row) const { return m_maxDelays[static_cast<std::size_t>(row)]; }

private:
    void AfterEdit();
    void SyncControls();

    CBoxCfgPropPage* m_page;
    CBoxCfgPropXoverModel m_model;
    std::array<QLabel*, 2> m_labels{};
    std::array<QLineEdit*, 2> m_frequencies{};
    std::array<CCrossoverCombo*, 2> m_slopes{};
    std::array<CCrossoverCombo*, 2> m_methods{};
    std::array<QLineEdit*, 2> m_delays{};
    std::array<QLineEdit*, 2> m_maxDelays{};
    std::vector<QWidget*> m_rowWidgets[2];
};
