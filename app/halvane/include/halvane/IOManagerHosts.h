#pragma once

// What the I/O manager bar gets from the program: the link's connected state, the firmware
// file's version, the warnings, the upgrade wizard, and whether a measurement holds the
// device.
#include "device/IOManagerBar.h"
#include "device/IOManagerBarModel.h"
#include "device/UpgradeSteps.h"

#include <functional>

class CVeskelApp;
class CWizardEntryPoints;

class CIOManagerProgramHost final : public IIOManagerHost
{
public:
    CIOManagerProgramHost(CVeskelApp& app, CWizardEntryPoints& wizards)
        : m_app(app), m_wizards(wizards)
    {
    }

    bool IsLinkConnected() override;
    int FirmwareFileMajor() override;
    int FirmwareFileMinor() override;
    void ShowMessage(int id, const std::string& text) override;
    bool AskYesNo(int id, const std::string& text) override;
    void RunUpgradeWizard() override;
    bool IsRoomWizOpen() override;
    bool IsDeviceHeld() override;
    // The name library's microphones; the remembered one is "LastMicrophoneSN".
    com::ComPtr<IMicrophones> GetMicrophones() override;
    std::string GetLastMicrophoneId() override;
    void SetLastMicrophoneId(const std::string& id) override;

private:
    CVeskelApp& m_app;
    CWizardEntryPoints& m_wizards;
};

// The upgrade's questions to the I/O manager bar. `bar` is asked at each use: the control panel
// may replace the bar while the wizard runs.
CUpgradeSteps::Services UpgradeBarServices(std::function<IIOManagerBar&()> bar);
