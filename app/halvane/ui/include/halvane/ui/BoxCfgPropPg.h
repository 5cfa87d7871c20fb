#pragma once

// The options sheet's configuration-diagram page ("Tavo"): a thin view over its logic.
#include "halvane/BoxCfgPropPgModel.h"

#include <QCheckBox>
#include <QPushButton>
#include <QTreeWidget>
#include <QWidget>

#include <functional>

class CBoxCfgPropPg : public QWidget
{
public:
    CBoxCfgPropPg(CBoxCfgPropPgModel& model, QWidget* parent = nullptr);

    // The logic's state into the controls.
    void LoadValues();

    QCheckBox* ShowProperties() const { return m_pProperties; }
    QCheckBox* Sync() const { return m_pSync; }
    QCheckBox* DropShadows() const { return m_pShadows; }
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

    CBoxCfgPropPgModel& m_model;
    QCheckBox* m_pProperties = nullptr;
    QCheckBox* m_pSync = nullptr;
    QCheckBox* m_pShadows = nullptr;
    QTreeWidget* m_pItems = nullptr;
    QPushButton* m_pColor = nullptr;
    QPushButton* m_pFont = nullptr;
    QPushButton* m_pReset = nullptr;
};
