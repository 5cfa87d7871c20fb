#pragma once

// A drop-down list of crossover methods or slopes: a view of one CCrossoverSlopeList, which
// holds the entries, the selection and the typed text. A typed slope that is not an entry is
// painted red while highlighting is on.
#include "device/CrossoverSlopes.h"

#include <QComboBox>

#include <functional>

class CCrossoverCombo : public QComboBox
{
public:
    // A slope list takes typed text; a method list only its entries.
    CCrossoverCombo(CCrossoverSlopeList* list, bool editable, QWidget* parent = nullptr);

    CCrossoverSlopeList& List() { return *m_pList; }
    // Shows what the list holds now.
    void Sync();
    void SetHighlightInvalid(bool on);
    // The edit field's text is drawn red.
    bool IsShowingInvalid() const { return m_bShowingInvalid; }

    // The user chose an entry or typed; the list already holds the change.
    std::function<void()> m_onChanged;

private:
    void UpdateColour();

    CCrossoverSlopeList* m_pList;
    bool m_bHighlightInvalid = false;
    bool m_bShowingInvalid = false;
    bool m_bSyncing = false;
};
