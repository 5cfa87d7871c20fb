#pragma once

#include "com/Unknown.h"
#include "pelmo/classes/CatalogueInterfaces.h"
#include "win/WinTypes.h"

#include <array>
#include <string>

// The control panel's I/O manager bar as the rest of the program drives it: the frame's mute
// and fault commands, the configuration's "Read EQ", and the measurement wizards, which set
// the device up for a level measurement and read the input it listens to. The base answers
// as a control panel without a device would, so a caller never needs to know whether the bar
// exists.
class IIOManagerBar
{
public:
    // False for the stand-in of a control panel that has no bar: the commands that need the
    // bar are then disabled.
    virtual bool IsBarConnected() const { return true; }
    virtual BOOL IsMuted() = 0;
    virtual void Mute(int on) = 0;
    virtual BOOL HasAssertInfo() = 0;
    virtual BOOL IsMeasureSetUp() = 0;
    virtual BOOL IsSafeMode() = 0;
    // The device filters, as its last status word said.
    virtual BOOL IsFilteringOn() { return FALSE; }
    // The bar does not offer the upgrade again: one is under way.
    virtual void MarkFirmwarePromptShown() {}
    // The bar's copy of the device's parametric-EQ block (4 profiles of 10 points of 8 bytes,
    // then the bar's own words); false while it holds no valid copy.
    virtual bool GetParaEQCopy(std::array<BYTE, 352>& /*block*/) { return false; }

    // 1 enables the controls when connected, 0 disables them, a negative value enables them
    // without touching the delay spins.
    virtual void EnableControls(int /*mode*/) {}
    // 0 Analog 1, 1 Analog 2, 2 Digital 3, 3 Digital 1, 4 Digital 4, 5 Digital 2, 6 USB,
    // 8 Auto, 9 Microphone.
    virtual int GetInputSource() { return 0; }
    virtual void RestoreInputSource() {}
    // The output selection: 0 analogue, 1 digital.
    virtual int GetOutputSelection() { return 0; }
    virtual BOOL Is96kHz() { return FALSE; }
    // None of "not ready", safe mode and "no filter loaded" in the device's status.
    virtual BOOL IsReady() { return FALSE; }
    // A digital input is selected and the device has not locked to it.
    virtual BOOL IsDigitalInputUnlocked() { return FALSE; }
    virtual BOOL IsVolumeChanged() { return FALSE; }
    virtual void ClearVolumeChanged() {}
    // Latched while the device reports its input clipped.
    virtual BOOL IsInputClipped() { return FALSE; }
    virtual void ClearInputClipped() {}
    virtual void SetFaderValue(float /*value*/) {}
    // Remembers the mode word and mute state, shows the microphone input and re-sends its
    // phantom power and gain; restored by RestoreFiltering and RestoreInputSource.
    virtual void BeginLevelSetup() {}
    virtual void RestoreFiltering() {}
    virtual void MuteAll() {}
    // 0 the input's name, 1 the microphone's phantom power and gain, 2 the volume.
    virtual std::string GetSettingText(int /*kind*/) { return {}; }
    virtual BOOL IsParaEQEditable() { return TRUE; }
    // The device switches of the options page, as the mode word last read has them; the
    // setters reach the device with the bar's next mode read.
    virtual BOOL IsFrontPanelDisabled() { return FALSE; }
    virtual BOOL IsRemoteControlDisabled() { return FALSE; }
    virtual BOOL IsLEDFadeDisabled() { return FALSE; }
    virtual BOOL IsSeparateInputVolume() { return FALSE; }
    virtual void EnableFrontPanel(BOOL /*on*/) {}
    virtual void EnableRemoteControl(BOOL /*on*/) {}
    virtual void EnableLEDFade(BOOL /*on*/) {}
    virtual void EnableSeparateInputVolume(BOOL /*on*/) {}
    // Shows the control panel on its I/O manager tab, or hides it when it is shown.
    virtual void ToggleWindow() {}
    virtual BOOL IsWindowShown() { return FALSE; }
    // Whether the microphone input's gain stage is on.
    virtual BOOL IsMicGainOn() { return FALSE; }
    // TRUE stops the bar's device polls, FALSE starts them again.
    virtual void SuspendPolling(bool /*suspend*/) {}
    // The catalogue microphone whose correction measurements through the microphone input
    // apply; null when another input is selected or no microphone is chosen.
    virtual com::ComPtr<IMicrophone> GetSelectedMicrophone() { return {}; }

protected:
    ~IIOManagerBar() = default;
};

// What a control panel without a bar answers: not connected, nothing muted, no fault
// information, no measurement set up, not in safe mode; muting does nothing.
class CNoIOManagerBar final : public IIOManagerBar
{
public:
    bool IsBarConnected() const override { return false; }
    BOOL IsMuted() override { return FALSE; }
    void Mute(int) override {}
    BOOL HasAssertInfo() override { return FALSE; }
    BOOL IsMeasureSetUp() override { return FALSE; }
    BOOL IsSafeMode() override { return FALSE; }
};
