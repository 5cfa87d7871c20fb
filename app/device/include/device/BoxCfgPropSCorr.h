#pragma once

// The correction chooser of the Main Filter page without its window: a tree of the project that
// shows only corrections of the output's kind, in which one item is ticked at a time; the
// chosen correction, its loudspeaker and the correction delays it puts into the sheet's ledger.
#include "device/BoxCfgPropSht.h"
#include "workspace/PelmTreeModel.h"

#include "pelmo/classes/CorrectionInterfaces.h"
#include "pelmo/classes/SpeakerInterfaces.h"

#include <functional>
#include <string>

inline constexpr const char* kNoCorrectionsText =
    "Could not find any corrections of the specified configuration";
inline constexpr const char* kNoCorrectionChosenText =
    "You have opted to use a correction filter for this speaker, but have not chosen which one "
    "to use.  Please either choose a correction filter or opt for another kind of processing "
    "before continuing.";

class CBoxCfgPropSCorrModel
{
public:
    using Item = CPelmTreeModel::Item;
    static constexpr int kTreeId = 7084;
    static constexpr int kSpeakerLabelId = 7085;
    static constexpr int kCorrectionLabelId = 7086;

    explicit CBoxCfgPropSCorrModel(CBoxCfgPropShtModel& sheet);

    // Fills the tree and takes the output's correction and speaker.
    void Init();
    CPelmTreeModel& Tree() { return m_tree; }
    // The tree shows the project's corrections (false: only the "none found" text).
    bool HasCorrections() const { return m_bHasItems; }
    // The item ticked and selected at the start, if any.
    Item* InitialSelection() const { return m_pInitialSelection; }

    // The tree's flags for an object: hidden, shown, descended, or a correction to tick.
    BYTE CorrectionTreeFilter(IUnknown* object) const;
    // The tree's check-changed message.
    void OnItemTicked(Item* item);

    ICorrection* GetCorrection() const { return m_spCorrection.Get(); }
    ISpeakerEQ* GetSpeaker() const { return m_spSpeaker.Get(); }
    std::string SpeakerLabel() const;
    std::string CorrectionLabel() const;

    // The page's changed mark, set by every tick.
    std::function<void()> m_onChanged;

    // Puts the chosen correction into the output; without one says so and refuses.
    bool Apply();

private:
    void SetCorrectionLedger(ICorrection* correction);
    void Changed();

    CBoxCfgPropShtModel& m_sheet;
    CPelmTreeModel m_tree;
    com::ComPtr<ICorrection> m_spCorrection;
    com::ComPtr<ISpeakerEQ> m_spSpeaker;
    std::string m_strDefaultSpeaker = "No Speaker";
    std::string m_strDefaultCorrection = "No Correction";
    Item* m_pLastTicked = nullptr;
    Item* m_pInitialSelection = nullptr;
    bool m_bHasItems = false;
};
