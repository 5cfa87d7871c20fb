/*
 * Works out what the side bar shows from the device state: lamp, profile buttons, download mark
 * and mute button. Refresh covers all but the mute button, which ShowMute, the blink timer and a
 * click drive.
 */
#include "device/SideBarModel.h"

#include <algorithm>
#include <cmath>

void CKwtSideBarModel::Refresh(const SideBarState& state)
{
    m_bButtonsEnabled = state.connected;
    // Input clipping hides output clipping, and both hide safe mode.
    if (state.status & kStatusInputClip)
        m_strLamp = "Input Clip";
    else if (state.status & kStatusOutputClip)
        m_strLamp = "Output Clip";
    else if (state.safeMode)
        m_strLamp = "Safe Mode";
    else
        m_strLamp = "Connected";
    if (!state.connected || (state.status & (kStatusInputClip | kStatusOutputClip)))
        m_lampColour = kLampRed;
    else if (state.safeMode)
        m_lampColour = kLampOrange;
    else
        m_lampColour = kLampGreen;
    PressProfile(state.currentProfile);
    m_bDownload = state.currentProfile.has_value() && state.downloadRunning;
}

// Without a profile all four buttons are released.
void CKwtSideBarModel::PressProfile(std::optional<int> profile)
{
    for (int p = 0; p < 4; ++p)
        m_profiles[static_cast<std::size_t>(p)] = profile && *profile == p;
}

void CKwtSideBarModel::ShowMute(bool muted, bool blink)
{
    // Returning early when nothing changed keeps a repeated update from disturbing the blinking.
    if (static_cast<int>(muted) == m_nShownMute)
        return;
    if (muted) {
        m_strMuteCaption = "Unmute";
        if (blink)
            m_bBlinkTimer = true;
    } else {
        m_bBlinkTimer = false;
        m_strMuteCaption = "Mute";
    }
    m_nShownMute = muted ? 1 : 0;
    m_bMuteValue = muted;
}

void CKwtSideBarModel::OnBlinkTimer()
{
    m_bBlinkPhase = !m_bBlinkPhase;
    m_bMuteValue = m_bBlinkPhase;
}

std::optional<bool> CKwtSideBarModel::OnMuteClicked(bool barUsable, std::uint32_t status,
                                                    std::uint32_t status2)
{
    if (!barUsable)
        return std::nullopt;
    // A click asks for the opposite of the device's reported state, not of the button, whose value
    // may be mid-blink.
    const bool muted = (status & kStatusOutputsMuted) == 0;
    ShowMute(muted, (status2 & kStatus2MuteBlinks) != 0);
    return muted;
}
