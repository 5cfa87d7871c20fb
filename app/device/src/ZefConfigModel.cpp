/*
 * Moves one profile's delays, levels and filter choices between the tweak arrays and the view that
 * the dialog edits. LoadProfile reads the profile in m_nSelected, while SaveProfile writes the one
 * in ms_nShownProfile and then makes the two equal, so a new selection must be saved before it is
 * loaded. ZefRowOutput and Entry turn a row on screen into its place in the arrays.
 */
#include "device/ZefConfigModel.h"

#include <algorithm>
#include <cmath>

int CZefConfigModel::ms_nShownProfile = 0;

// A row out of range gives output 0, the same as row 0, and no error.
int ZefRowOutput(int row)
{
    // L1, L2, L3, R1, R2, R3 among the outputs L1, R1, L2, R2, L3, R3.
    static constexpr std::array<int, kZefRows> kOutputs = {0, 2, 4, 1, 3, 5};
    return row >= 0 && row < kZefRows ? kOutputs[static_cast<std::size_t>(row)] : 0;
}

namespace {

std::size_t Entry(int profile, int row)
{
    // The entries of a profile lie together in output order: row 3 (R1) of profile 2 is at 2 *
    // kChannels + 1.
    return static_cast<std::size_t>(profile * ZvATweaks::kChannels + ZefRowOutput(row));
}

bool IsChoice(int index)
{
    return index >= 0 && index <= 3;
}

} // namespace

void CZefConfigModel::OnInitDialog()
{
    ms_nShownProfile = 0;
    m_nSelected = 0;
    LoadProfile();
}

void CZefConfigModel::LoadProfile()
{
    const int p = std::clamp(m_nSelected, 0, ZvATweaks::kProfiles - 1);
    for (int row = 0; row < kZefRows; ++row) {
        const std::size_t e = Entry(p, row), r = static_cast<std::size_t>(row);
        m_view.delayMs[r] = m_tweaks.ZvA_DelayTweak[e] * kZefDelayStepMs;
        m_view.level[r] = m_tweaks.ZvA_LevelTweak[e];
        m_view.invert[r] = m_tweaks.ZvA_Invert[e];
        m_view.mute[r] = m_tweaks.ZvA_Mute[e];
    }
    m_view.fir = m_tweaks.ZvA_FIR[p];
    m_view.iirLeft = m_tweaks.ZvA_IIRLeft[p];
    m_view.iirRight = m_tweaks.ZvA_IIRRight[p];
    // These three have no profile index: one value serves every profile.
    m_view.userParametric = m_tweaks.ZvA_UserParametric;
    m_view.customText = m_tweaks.ZvA_CustomText;
    m_view.lockEQ = m_tweaks.ZvA_LockEQ;
}

void CZefConfigModel::SaveProfile()
{
    const int p = std::clamp(ms_nShownProfile, 0, ZvATweaks::kProfiles - 1);
    for (int row = 0; row < kZefRows; ++row) {
        const std::size_t e = Entry(p, row), r = static_cast<std::size_t>(row);
        // The delay as shown, to one decimal, so that an unchanged value is stored unchanged.
        const double shown = std::round(m_view.delayMs[r] * 10.0) / 10.0;
        m_tweaks.ZvA_DelayTweak[e] =
            static_cast<std::int32_t>(std::lround(shown / kZefDelayStepMs));
        m_tweaks.ZvA_LevelTweak[e] = static_cast<float>(m_view.level[r]);
        m_tweaks.ZvA_Invert[e] = m_view.invert[r];
        m_tweaks.ZvA_Mute[e] = m_view.mute[r];
    }
    // A stored choice the lists do not offer shows no selection; it is kept, not made -1.
    if (IsChoice(m_view.fir))
        m_tweaks.ZvA_FIR[p] = m_view.fir;
    if (IsChoice(m_view.iirLeft))
        m_tweaks.ZvA_IIRLeft[p] = m_view.iirLeft;
    if (IsChoice(m_view.iirRight))
        m_tweaks.ZvA_IIRRight[p] = m_view.iirRight;
    m_tweaks.ZvA_CustomText = m_view.customText;
    m_tweaks.ZvA_UserParametric = static_cast<std::int16_t>(m_view.userParametric);
    m_tweaks.ZvA_LockEQ = m_view.lockEQ;
    ms_nShownProfile = m_nSelected;
}

void CZefConfigModel::OnChannelSelChange(int profile)
{
    // With profile 0 shown and 2 picked, SaveProfile writes the edits to 0 and marks 2 as shown,
    // then LoadProfile fetches 2. Loading first would overwrite the edits before they are stored.
    m_nSelected = profile;
    SaveProfile();
    LoadProfile();
}

void CZefConfigModel::OnOK()
{
    SaveProfile();
}
