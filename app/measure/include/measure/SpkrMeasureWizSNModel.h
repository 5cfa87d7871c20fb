#pragma once

// The serial-number page of the speaker measurement wizard without its window: the speakers of
// the chosen model, and on Next every object the measurement hangs on (manufacturer, model and
// model configuration in the catalogue, speaker and speaker configuration in the project), made
// from the set-up's names where they are missing.
#include "measure/SpkrMeasureWizModel.h"

#include "com/Unknown.h"
#include "pelmo/classes/CatalogueInterfaces.h"
#include "pelmo/classes/RootInterfaces.h"
#include "pelmo/classes/SpeakerInterfaces.h"
#include "win/WinTypes.h"

#include <functional>
#include <string>
#include <vector>

class _com_error;

// The views' hint for a collection that gained a speaker or a configuration.
inline constexpr UINT kHintCollectionGained = 296;
inline constexpr UINT kSpeakerNameNotAdded = 423;
inline constexpr UINT kActionsFailed = 318;
inline constexpr int kSerialMaxLength = 64;

class CSpkrMeasureWizSNModel
{
public:
    struct Entry
    {
        std::string name;
        com::ComPtr<IUnknown> object;
    };
    struct Reporters
    {
        std::function<void(const _com_error&)> comError;
        // A warning with a Help button: its string id and text.
        std::function<void(UINT id, const std::string& text)> warning;
        // Update hint 296 to the workspace's views with the collection that changed.
        std::function<void(UINT hint, IUnknown* collection)> updateViews;
        // The sheet's buttons (PSWIZB_*), posted only when they change.
        std::function<void(unsigned buttons)> setButtons;
    };

    CSpkrMeasureWizSNModel(CSpkrMeasureWizModel& sheet, Reporters reporters);

    void OnSetActive(IProject* project);
    void OnSerialSelChange(int index);
    // A typed text that is not one of the entries.
    void OnSerialEdited(const std::string& text);
    void OnSerialKillFocus() { UpdateButtons(); }
    // Makes what is missing; false keeps the page.
    bool OnWizardNext(IProject* project, ISpecifications* specifications);

    const std::vector<Entry>& Speakers() const { return m_speakers; }
    int SelectedIndex() const { return m_nSelected; }
    const std::string& SerialText() const { return m_strSerial; }
    unsigned Buttons() const { return m_nButtons; }

private:
    void UpdateButtons();
    void ChooseSpeakerConfig();
    void MakeMissingObjects(IProject* project, ISpecifications* specifications);
    void Announce(IUnknown* collection);

    CSpkrMeasureWizModel& m_sheet;
    Reporters m_reporters;
    std::vector<Entry> m_speakers;
    int m_nSelected = -1;
    std::string m_strSerial;
    unsigned m_nButtons = 0;
    int m_nPosted = -1;
};
