#pragma once

// The "Limit Filters" page of the output sheet without its window: an optional high-pass below
// the lowest driver and low-pass above the highest, their delays, the delay and filter length
// still free for each, the slopes that fit, and the refusal of an unrealisable setting.
#include "device/BoxCfgPropShtLedger.h"
#include "device/CrossoverSlopes.h"

#include "win/WinTypes.h"

#include <map>
#include <string>

// Controls of the page.
inline constexpr int IDC_LMT_LP_ENABLE = 7117;
inline constexpr int IDC_LMT_LP_FREQ = 7115;
inline constexpr int IDC_LMT_LP_SLOPE = 7161;
inline constexpr int IDC_LMT_LP_TYPE = 7169;
inline constexpr int IDC_LMT_LP_Q = 7360;
inline constexpr int IDC_LMT_LP_DELAY = 7153;
inline constexpr int IDC_LMT_LP_MAXDELAY = 7213;
inline constexpr int IDC_LMT_HP_ENABLE = 7108;
inline constexpr int IDC_LMT_HP_FREQ = 7160;
inline constexpr int IDC_LMT_HP_SLOPE = 7103;
inline constexpr int IDC_LMT_HP_TYPE = 7168;
inline constexpr int IDC_LMT_HP_Q = 7359;
inline constexpr int IDC_LMT_HP_DELAY = 7159;
inline constexpr int IDC_LMT_HP_MAXDELAY = 7460;

inline constexpr UINT IDS_UNREALISABLE_LIMIT_FILTERS = 323;
inline constexpr char kUnrealisableLimitFilters[] =
    "The changes cannot be applied because this would result in unrealisable limit filters.  Try "
    "reducing the slope or increasing the frequency.";

class CBoxCfgPropLmtFiltersModel
{
public:
    // The program settings the page reads.
    struct Settings
    {
        float xoverMinFreq = 20.0f;
        float xoverMaxFreq = 20000.0f;
    };

    // One filter: what its controls show and what the page computed.
    struct Filter
    {
        bool enabled = false;
        std::string frequencyText;
        std::string qText;
        CCrossoverSlopeList types;
        CCrossoverSlopeList slopes;
        std::string delayText;
        std::string maxDelayText;

        float frequency = 0.0f;
        float slope = 0.0f;
        float delay = 0.0f;
        float maxDelay = 0.0f;
        float maxLength = 0.0f;
        float q = 0.70710677f;
    };

    CBoxCfgPropLmtFiltersModel(IBoxCfgPropShtLedger& sheet, Settings settings);

    // Defaults by kind, the stored filters, the first computation.
    void OnInitDialog();
    // A check box, type list, slope list or frequency changed.
    void OnFilterChanged();
    void OnSetActive();
    // Leaving never validates: invalid settings are refused only when applied.
    bool OnKillActive() { return true; }
    // The controls into the members with the range checks and the realisability rule; false
    // (after the message) leaves the sheet on this page.
    bool TakeControls();
    // Writes or removes the two limit sides; false on a refusal or a data-model error.
    bool OnApply();

    Filter& HighPass() { return m_high; }
    Filter& LowPass() { return m_low; }
    const Filter& HighPass() const { return m_high; }
    const Filter& LowPass() const { return m_low; }
    int LowPassPosition() const { return m_nLowPosition; }

    bool IsEnabled(int control) const;
    // Delay and maximum-delay fields are red while their filter is on and too slow.
    bool IsRed(int control) const;

    // Parts of a change, in the order the page runs them.
    void ReadControls();
    void ComputeDelays();
    void ComputeBudgets();
    void RefillSlopes();
    void EnableControls();

private:
    void SetDefaults();
    void Load();
    void ShowValues();
    void Enable(std::initializer_list<int> controls, bool on);
    int LowPassChannel() const;

    IBoxCfgPropShtLedger& m_sheet;
    Settings m_settings;
    Filter m_high;
    Filter m_low;
    int m_nLowPosition = 0;
    std::map<int, bool> m_enabled;
};
