#pragma once

// The options sheet's chart page: a thin view over the chart appearance records it edits.
#include "halvane/PlotPageModel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QTreeWidget>
#include <QWidget>

#include <array>
#include <functional>

class CPlotVwPropPg : public QWidget
{
public:
    CPlotVwPropPg(CPlotPageModel& model, QWidget* parent = nullptr);

    // The logic's state into the controls.
    void LoadValues();

    QComboBox* ChartName() const { return m_pKind; }
    QCheckBox* Same() const { return m_pSame; }
    QCheckBox* Sync() const { return m_pSync; }
    // The "By default show" box of a flag bit (0 "Y labels Inside" to 6 "Y Title").
    QCheckBox* ShowCheck(int bit) const { return m_checks[static_cast<std::size_t>(bit)]; }
    QTreeWidget* Items() const { return m_pItems; }
    QPushButton* Color() const { return m_pColor; }
    QPushButton* Font() const { return m_pFont; }
    QPushButton* Reset() const { return m_pReset; }

    // The colour and font dialogs; tests replace them. TRUE with the chosen value.
    std::function<bool(COLORREF& color)> chooseColor;
    std::function<bool(LOGFONT& font)> chooseFont;

private:
    void LoadItems();
    void LoadEnables();
    void OnSelectItem();

    CPlotPageModel& m_model;
    QComboBox* m_pKind = nullptr;
    QCheckBox* m_pSame = nullptr;
    QCheckBox* m_pSync = nullptr;
    std::array<QCheckBox*, kPlotShowFlagCount> m_checks{};
    QTreeWidget* m_pItems = nullptr;
    QPushButton* m_pColor = nullptr;
    QPushButton* m_pFont = nullptr;
    QPushButton* m_pReset = nullptr;
};
