#pragma once

// The "Advanced" page of the output sheet without its window: per driver its polarity
// (FilterInvert) and its processing override (FilterTweak: on, bypass, off), which groups the
// output's kind shows, and what is written.
#include "device/BoxCfgPropShtLedger.h"

#include <string>

// The polarity groups (first radio is 0 degrees, second 180) and processing groups (On, Bypass
// Speaker Settings, Off) of the page.
inline constexpr int IDC_TWEAK_TWEETER_POLARITY_LABEL = 7220;
inline constexpr int IDC_TWEAK_MID_POLARITY_LABEL = 7221;
inline constexpr int IDC_TWEAK_WOOFER_POLARITY_LABEL = 7222;
inline constexpr int IDC_TWEAK_TWEETER_PROCESS_LABEL = 7225;
inline constexpr int IDC_TWEAK_MID_PROCESS_LABEL = 7224;
inline constexpr int IDC_TWEAK_WOOFER_PROCESS_LABEL = 7226;
inline constexpr int IDC_TWEAK_TWEETER_POLARITY[] = {7233, 7234};
inline constexpr int IDC_TWEAK_MID_POLARITY[] = {7235, 7236};
inline constexpr int IDC_TWEAK_WOOFER_POLARITY[] = {7237, 7238};
inline constexpr int IDC_TWEAK_TWEETER_PROCESS[] = {7223, 7400, 7255};
inline constexpr int IDC_TWEAK_MID_PROCESS[] = {7242, 7199, 7243};
inline constexpr int IDC_TWEAK_WOOFER_PROCESS[] = {7257, 7244, 7203};
inline constexpr int IDC_TWEAK_TEXTS[] = {7227, 7228, 7229, 7230};

class CBoxCfgPropTweaksModel
{
public:
    enum Driver { Woofer = 0, Midrange = 1, Tweeter = 2 };
    struct Choice
    {
        int polarity = 0;   // radio index: 0 degrees, 180 degrees
        int processing = 0; // radio index = PQTweak
    };

    explicit CBoxCfgPropTweaksModel(IBoxCfgPropShtLedger& sheet);

    // Loads the stored values, so that choices not applied are replaced; false when a
    // data-model error stopped the loading.
    bool OnSetActive();
    bool OnApply();

    Choice& Of(Driver driver) { return m_choices[driver]; }
    const Choice& Of(Driver driver) const { return m_choices[driver]; }

    bool IsShown(int control) const;
    bool IsEnabled(int control) const;
    // The woofer polarity group's label by the output's kind.
    std::string WooferPolarityLabel() const;

private:
    bool IsSingleDriver() const;

    IBoxCfgPropShtLedger& m_sheet;
    Choice m_choices[3];
    bool m_bActive = true;
};
