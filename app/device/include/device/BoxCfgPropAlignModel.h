#pragma once

// The "Time/Level" page of the output sheet without its window: the output's extra delay as a
// time or a distance (sound at 331 m/s), the largest delay the device adds, and its gain.
#include "device/BoxCfgPropShtLedger.h"

#include <string>

class CDialogExchange;

inline constexpr int IDC_ALIGN_DELAY = 7434;
inline constexpr int IDC_ALIGN_MS = 7195;
inline constexpr int IDC_ALIGN_DISTANCE = 7248;
inline constexpr int IDC_ALIGN_MAX = 7246;
inline constexpr int IDC_ALIGN_GAIN = 7613;

inline constexpr float kMetresPerMs = 0.331f;
inline constexpr float kMsPerMetre = 3.021148f;
inline constexpr float kMetresPerFoot = 0.3048f;
inline constexpr float kFeetPerMetre = 3.28084f;

class CBoxCfgPropAlignModel
{
public:
    enum Unit { Milliseconds = 0, Distance = 1 };

    // `units` is the program setting: 1 feet, anything else metres.
    CBoxCfgPropAlignModel(IBoxCfgPropShtLedger& sheet, int units);

    void OnInitDialog();
    // The delay field and the unit radios follow the main filter choice; the gain never does.
    void OnSetActive();
    // The radios as the user left them; false (after the message) when a field fails, and the
    // radios then show the unit in use again.
    bool SwitchUnit(int unit);
    // The controls into the members, with the range checks; false after the message.
    bool TakeControls();
    bool OnKillActive() { return TakeControls(); }
    // Writes DelayMs (always in milliseconds) and GaindB.
    bool OnApply();

    std::string DistanceCaption() const { return m_bFeet ? "&Feet" : "M&etres"; }
    bool IsEnabled(int control) const;

    // What the controls show.
    std::string delayText;
    std::string gainText;
    std::string maxText;
    int radioUnit = Milliseconds;

    int Unit() const { return m_nUnit; }
    float DelayValue() const { return m_fDelay; }
    float Gain() const { return m_fGain; }
    float MaxDelayMs() const { return m_fMaxDelay; }
    float MaxInUnit() const { return m_fMaxInUnit; }

private:
    bool Exchange(CDialogExchange& dx);
    void ShowValues();

    IBoxCfgPropShtLedger& m_sheet;
    bool m_bFeet;
    float m_fDelay = 0;
    float m_fGain = 0;
    int m_nUnit = Milliseconds;
    int m_nPrevUnit = Milliseconds;
    float m_fMaxDelay = 0;
    float m_fMaxInUnit = 0;
    bool m_bActive = true;
};
