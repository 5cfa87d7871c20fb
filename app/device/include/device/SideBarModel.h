#pragma once

// The control panel's side bar without its window: the status lamp's text and colour, which
// controls are usable, the profile and download buttons' states and the mute button's caption
// and blink. The I/O manager bar decides what it shows; the window only draws this.
#include "win/Gdi.h"
#include "win/WinTypes.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>

inline constexpr UINT IDC_SIDEBAR_LAMP = 7466;
inline constexpr UINT IDC_SIDEBAR_FADER = 1631;
inline constexpr UINT IDC_SIDEBAR_MUTE = 1648;
inline constexpr UINT IDC_SIDEBAR_PROFILE0 = 35214;
inline constexpr UINT IDC_SIDEBAR_DOWNLOAD = 35219;
inline constexpr UINT IDS_UNMUTE = 657;
inline constexpr UINT IDS_MUTE = 532;

inline constexpr COLORREF kLampRed = RGB(255, 0, 0);
inline constexpr COLORREF kLampGreen = RGB(0, 255, 0);
inline constexpr COLORREF kLampOrange = RGB(255, 128, 0);

// Status-word bits the bar reads.
inline constexpr std::uint32_t kStatusOutputsMuted = 0x10000;
inline constexpr std::uint32_t kStatusInputClip = 0x40000;
inline constexpr std::uint32_t kStatusOutputClip = 0x80000;
// Second status word: the mute comes from the device's own control and blinks.
inline constexpr std::uint32_t kStatus2MuteBlinks = 0x80;

// What a refresh reads of the device and of the control-panel configuration.
struct SideBarState
{
    bool connected = false;
    std::uint32_t status = 0;
    bool safeMode = false;
    // The control-panel configuration's current profile; none without the configuration.
    std::optional<int> currentProfile;
    // The configuration's worker runs a job that has not reached its last display stage.
    bool downloadRunning = false;
};

class CKwtSideBarModel
{
public:
    static constexpr int kBlinkPeriodMs = 800;

    void Refresh(const SideBarState& state);
    // The bar says the device is gone, after its refresh.
    void SetLampText(std::string text) { m_strLamp = std::move(text); }

    // The lamp's background: red without a device or with either clip, orange in safe mode,
    // else green.
    COLORREF LampColour() const { return m_lampColour; }
    const std::string& LampText() const { return m_strLamp; }
    bool AreButtonsEnabled() const { return m_bButtonsEnabled; }
    // The master fader stays usable without a device: its value is kept for the next one.
    bool IsFaderEnabled() const { return true; }
    bool IsProfilePressed(int profile) const
    {
        return m_profiles.at(static_cast<std::size_t>(profile));
    }
    void PressProfile(std::optional<int> profile);
    bool IsDownloadPressed() const { return m_bDownload; }
    void PressDownload() { m_bDownload = true; }

    // The shown mute state; a repeat of it changes nothing, so a change of the blink request
    // alone neither starts nor stops the blinking.
    void ShowMute(bool muted, bool blink);
    // The blink timer's tick: the button alternates between pressed and released.
    void OnBlinkTimer();
    // The mute button's click: the mute to ask the device for (the opposite of the outputs'
    // state), or nothing when there is no bar or its link is not usable. The caption changes at
    // once; the next status read shows the device's real state.
    std::optional<bool> OnMuteClicked(bool barUsable, std::uint32_t status, std::uint32_t status2);

    int ShownMute() const { return m_nShownMute; }
    bool IsBlinkTimerRunning() const { return m_bBlinkTimer; }
    bool MuteValue() const { return m_bMuteValue; }
    const std::string& MuteCaption() const { return m_strMuteCaption; }

private:
    std::string m_strLamp = "Not Connected";
    COLORREF m_lampColour = kLampRed;
    bool m_bButtonsEnabled = false;
    std::array<bool, 4> m_profiles{};
    bool m_bDownload = false;
    int m_nShownMute = -1;
    bool m_bBlinkTimer = false;
    bool m_bBlinkPhase = false;
    bool m_bMuteValue = false;
    std::string m_strMuteCaption = "Unmute";
};

// What the side bar needs of the I/O manager bar; the bar implements it. A side bar without one
// has buttons that do nothing.
class ISideBarIOManager
{
public:
    virtual bool IsLinkConnected() = 0;
    // The bar's link can take a request now.
    virtual bool IsLinkOK() = 0;
    virtual std::uint32_t StatusWord() = 0;
    virtual std::uint32_t Status2Word() = 0;
    virtual bool IsSafeMode() = 0;
    // Releases the bar's mute request slot and asks the device for the mute.
    virtual void RequestMute(bool muted) = 0;
    virtual void SetVolume(float value) = 0;
    // Selects the profile in the device.
    virtual void SelectProfile(int /*profile*/) {}

protected:
    ~ISideBarIOManager() = default;
};
