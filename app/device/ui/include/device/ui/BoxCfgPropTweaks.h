/*
 * Radio-button groups, two for each of three drivers, present the choices, while the page owns
 * both the model behind them and a ledger.
 */
#pragma once

// The output sheet's "Advanced" page: a thin view over CBoxCfgPropTweaksModel.
#include "device/BoxCfgPropTweaksModel.h"
#include "device/ui/BoxCfgPropPageLedger.h"
#include "device/ui/BoxCfgPropSht.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QRadioButton>

#include <map>
#include <memory>

class CBoxCfgPropTweaks : public CBoxCfgPropPage
{
public:
    explicit CBoxCfgPropTweaks(QWidget* parent = nullptr);

    void OnInitDialog() override;
    void OnSetActive() override;
    bool OnApply() override;

    CBoxCfgPropTweaksModel& Model() { return *m_pModel; }
    QWidget* Control(int id) const;

private:
    QButtonGroup* MakeGroup(QGroupBox* box, std::initializer_list<const char*> captions,
                            const int* ids);
    void Refresh();

    std::unique_ptr<CBoxCfgPropPageLedger> m_pLedger;
    // Declared after m_pLedger, so it is destroyed first and the ledger outlives it.
    std::unique_ptr<CBoxCfgPropTweaksModel> m_pModel;
    // Per driver: the polarity group and the processing group.
    QButtonGroup* m_polarity[3] = {};
    QButtonGroup* m_processing[3] = {};
    // Keyed by control id; these are plain pointers, so dropping an entry deletes no widget.
    std::map<int, QWidget*> m_controls;
};
