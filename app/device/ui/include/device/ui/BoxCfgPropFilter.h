#pragma once

// The "Main Filter" page of the output property sheet: correction, crossover only, bypass or
// disabled, with the correction chooser and the crossover panel in one place below the choices.
#include "device/BoxCfgPropFilter.h"
#include "device/ui/BoxCfgPropSht.h"

#include <array>
#include <memory>

class CBoxCfgPropSCorrDlg;
class CBoxCfgPropXover;
class QRadioButton;

class CBoxCfgPropFilter : public CBoxCfgPropPage
{
public:
    static constexpr UINT IDD = 116;

    explicit CBoxCfgPropFilter(QWidget* parent = nullptr);
    ~CBoxCfgPropFilter() override;

    void OnInitDialog() override;
    void OnSetActive() override;
    bool OnApply() override;

    CBoxCfgPropFilterModel* Model() const { return m_model.get(); }
    QRadioButton* Radio(int choice) const { return m_radios[static_cast<std::size_t>(choice)]; }
    CBoxCfgPropSCorrDlg* Chooser() const { return m_chooser; }
    CBoxCfgPropXover* Crossover() const { return m_crossover; }

private:
    void OnChoice(int choice);
    void ShowPanels();

    std::unique_ptr<CBoxCfgPropFilterModel> m_model;
    std::array<QRadioButton*, 4> m_radios{};
    QWidget* m_placeholder = nullptr;
    CBoxCfgPropSCorrDlg* m_chooser = nullptr;
    CBoxCfgPropXover* m_crossover = nullptr;
};
