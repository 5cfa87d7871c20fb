/*
 * Shows a high and a low filter as two rows of identical controls over one model, which reaches
 * the sheet through a ledger adapter. The sheet calls the overridden hooks, and leaving the page
 * is decided by the model alone.
 */
#pragma once

// The output sheet's "Limit Filters" page: a thin view over
// CBoxCfgPropLmtFiltersModel.
#include "device/BoxCfgPropLmtFiltersModel.h"
#include "device/ui/BoxCfgPropPageLedger.h"
#include "device/ui/BoxCfgPropSht.h"
#include "device/ui/CrossoverCombo.h"

#include <QCheckBox>
#include <QLineEdit>

#include <map>
#include <memory>

class CBoxCfgPropLmtFilters : public CBoxCfgPropPage
{
public:
    explicit CBoxCfgPropLmtFilters(QWidget* parent = nullptr);

    void OnInitDialog() override;
    void OnSetActive() override;
    // Dereferences the model without a check, so the model must exist before the sheet can ask to
    // leave this page.
    bool OnKillActive() override { return m_pModel->OnKillActive(); }
    bool OnApply() override;

    CBoxCfgPropLmtFiltersModel& Model() { return *m_pModel; }
    // The control of a dialog id.
    QWidget* Control(int id) const;

private:
    struct Row
    {
        QCheckBox* enable = nullptr;
        QLineEdit* frequency = nullptr;
        CCrossoverCombo* slope = nullptr;
        CCrossoverCombo* type = nullptr;
        QLineEdit* q = nullptr;
        QLineEdit* delay = nullptr;
        QLineEdit* maxDelay = nullptr;
    };
    // The filter is taken by reference, so each row works on the model's own filter rather than a
    // copy.
    void MakeRow(Row& row, CBoxCfgPropLmtFiltersModel::Filter& filter, const QString& caption,
                 std::initializer_list<int> ids);
    void OnChanged();
    void Refresh();

    std::unique_ptr<CBoxCfgPropPageLedger> m_pLedger;
    std::unique_ptr<CBoxCfgPropLmtFiltersModel> m_pModel;
    Row m_high;
    Row m_low;
    std::map<int, QWidget*> m_controls;
    bool m_bRefreshing = false;
};
