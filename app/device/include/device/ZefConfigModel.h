#pragma once

// The partner amplifier's tweaks dialog without its window: the record of sixteen profiles, the
// values of the profile on screen, and the copies between them when the profile list changes
// and on OK. Rows of the dialog are the outputs in the order L1, L2, L3, R1, R2, R3; the record
// is indexed by the system's own output numbers (L1, R1, L2, R2, L3, R3), and ZefRowOutput is
// the one place that maps between them.
#include "device/ZvATweaks.h"

#include <array>
#include <string>

inline constexpr int kZefRows = 6;
inline constexpr double kZefDelayStepMs = 1.3;
inline constexpr std::array<const char*, kZefRows> kZefRowNames = {"L1", "L2", "L3",
                                                                   "R1", "R2", "R3"};

// The output (0-5, as GetOutputName numbers them) that a dialog row shows.
int ZefRowOutput(int row);

// What the dialog shows for one profile, rows in dialog order.
struct ZefProfileView
{
    std::array<double, kZefRows> delayMs{};
    std::array<double, kZefRows> level{};
    std::array<int, kZefRows> invert{};
    std::array<int, kZefRows> mute{};
    // -1 where the list has no selection: the record keeps its value.
    int fir = 0;
    int iirLeft = 0;
    int iirRight = 0;
    int userParametric = 0;
    std::string customText;
    int lockEQ = 0;
};

class CZefConfigModel
{
public:
    // The profile shown, for the process: one dialog at a time.
    static int ms_nShownProfile;

    // The document fills it before the dialog runs and reads it after OK.
    ZvATweaks m_tweaks;
    // The dialog's controls.
    ZefProfileView m_view;
    // The profile list's selection, 0 to 15.
    int m_nSelected = 0;

    void OnInitDialog();
    void LoadProfile();
    void SaveProfile();
    void OnChannelSelChange(int profile);
    void OnOK();
};
