#pragma once

// The Main Filter page without its window: which of correction, crossover only, bypass and
// disabled the output uses, which choices its kind and device allow, which panel shows, and the
// apply step that lets the visible panel write first and then writes the output's mode.
#include "device/BoxCfgPropSht.h"

#include <functional>
#include <string>

class CBoxCfgPropFilterModel
{
public:
    static constexpr int kChoiceIds[4] = {7186, 7187, 7188, 7189};
    static constexpr int kPlaceholderId = 7194;

    explicit CBoxCfgPropFilterModel(CBoxCfgPropShtModel& sheet);

    // Reads the output's mode into the choice; on hardware version 14 the output becomes a
    // correction at once.
    void Init();

    int GetChoice() const { return m_nChoice; }
    // A radio's choice: stored here and in the sheet, with the sheet's filter-active flag.
    void SetChoice(int choice);
    bool IsChoiceEnabled(int choice) const;
    const std::string& ChoiceText(int choice) const;
    bool ShowsChooser() const { return m_nChoice == CBoxCfgPropShtModel::kChoiceCorrection; }
    bool ShowsCrossover() const { return m_nChoice == CBoxCfgPropShtModel::kChoiceCrossover; }

    static int ChoiceOfMode(LONG mode);
    static LONG ModeOfChoice(int choice);

    // The chooser and the crossover panel apply themselves through these; false refuses the
    // page's apply and nothing more is written.
    bool Apply(const std::function<bool()>& applyCorrection,
               const std::function<bool()>& applyCrossover);

private:
    bool PutMode(LONG mode);
    void ClearCrossoverSides();

    CBoxCfgPropShtModel& m_sheet;
    int m_nChoice = -1;
    bool m_abEnabled[4] = {true, true, true, true};
    std::string m_astrTexts[4];
};
