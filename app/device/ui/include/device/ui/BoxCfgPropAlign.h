/*
 * Joins the delay, gain, maximum and unit controls to a model that works on the sheet through a
 * ledger adapter. The page owns model and adapter, and the sheet drives it through the four
 * overridden hooks.
 */
#pragma once

// The output sheet's "Time/Level" page: a thin view over CBoxCfgPropAlignModel.
#include "device/BoxCfgPropAlignModel.h"
#include "device/ui/BoxCfgPropPageLedger.h"
#include "device/ui/BoxCfgPropSht.h"

#include <QLineEdit>
#include <QRadioButton>

#include <memory>

class CBoxCfgPropAlign : public CBoxCfgPropPage
{
public:
    explicit CBoxCfgPropAlign(QWidget* parent = nullptr);

    void OnInitDialog() override;
    void OnSetActive() override;
    bool OnKillActive() override;
    bool OnApply() override;

    CBoxCfgPropAlignModel& Model() { return *m_pModel; }
    QLineEdit* DelayEdit() const { return m_pDelay; }
    QLineEdit* GainEdit() const { return m_pGain; }
    QLineEdit* MaxEdit() const { return m_pMax; }
    QRadioButton* MillisecondsRadio() const { return m_pMs; }
    QRadioButton* DistanceRadio() const { return m_pDistance; }

private:
    void Refresh();
    void OnUnit(int unit);

    // Members are destroyed in reverse order, so the model goes before the ledger; keep this order
    // if the model refers to the ledger.
    std::unique_ptr<CBoxCfgPropPageLedger> m_pLedger;
    std::unique_ptr<CBoxCfgPropAlignModel> m_pModel;
    QLineEdit* m_pDelay = nullptr;
    QRadioButton* m_pMs = nullptr;
    QRadioButton* m_pDistance = nullptr;
    QLineEdit* m_pMax = nullptr;
    QLineEdit* m_pGain = nullptr;
    bool m_bRefreshing = false;
};
