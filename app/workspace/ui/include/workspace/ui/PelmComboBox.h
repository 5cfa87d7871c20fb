#pragma once

// The window of CPelmCombo: a QComboBox that mirrors the model's entries, text and selection,
// reports typing, choices, Enter, Tab and the loss of focus to it, moves the focus on after
// Tab, and never lets the mouse wheel change the selection.
#include "workspace/ui/PelmCombo.h"

#include <QComboBox>

class CPelmComboBox : public QComboBox
{
public:
    explicit CPelmComboBox(CPelmCombo::Style style = CPelmCombo::Style::DropDown,
                           QWidget* parent = nullptr);

    CPelmCombo& Combo() { return m_combo; }
    // Shows the model's state again (after filling or selecting from code).
    void Sync();

protected:
    void wheelEvent(QWheelEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    CPelmCombo m_combo;
    bool m_bSyncing = false;
};
