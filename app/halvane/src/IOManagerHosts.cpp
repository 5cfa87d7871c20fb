/*
 * Answers the I/O manager's requests from the application's link, settings, name library and
 * wizards, and shows its messages. Most methods forward a single call and turn BOOL or HRESULT
 * results into plain values. UpgradeBarServices does the same for the upgrade steps, as callbacks
 * on the control panel bar.
 */
#include "halvane/IOManagerHosts.h"

#include "halvane/VeskelApp.h"
#include "measure/DeviceBusy.h"
#include "shell/MessageSink.h"
#include "shell/WizardEntryPoints.h"

bool CIOManagerProgramHost::IsLinkConnected()
{
    return m_app.Link().IsLinkConnected() != FALSE;
}

int CIOManagerProgramHost::FirmwareFileMajor()
{
    return m_app.GetFirmwareMajor();
}

int CIOManagerProgramHost::FirmwareFileMinor()
{
    return m_app.GetFirmwareMinor();
}

void CIOManagerProgramHost::ShowMessage(int id, const std::string& text)
{
    // A warning the user switched off stays quiet.
    if (m_app.GetWarningFlag(static_cast<UINT>(id), 1) == 0)
        return;
    AfxMessageBox(text, MB_OK | MB_ICONWARNING);
}

// The message id is not used, so unlike ShowMessage the question appears whatever the warning
// flags say. Any answer other than Yes counts as no.
bool CIOManagerProgramHost::AskYesNo(int, const std::string& text)
{
    return AfxMessageBox(text, MB_YESNO | MB_ICONQUESTION) == IDYES;
}

void CIOManagerProgramHost::RunUpgradeWizard()
{
    m_wizards.Launch(WizardKind::Upgrade);
}

bool CIOManagerProgramHost::IsRoomWizOpen()
{
    return m_wizards.IsOpen(WizardKind::Room);
}

bool CIOManagerProgramHost::IsDeviceHeld()
{
    return DeviceBusyCount() > 0;
}

// The result is null both without a name library and when the library fails to deliver its
// microphones, so callers have to test it.
com::ComPtr<IMicrophones> CIOManagerProgramHost::GetMicrophones()
{
    com::ComPtr<IMicrophones> microphones;
    if (ISpecifications* library = m_app.GetNameLibrary())
        if (FAILED(library->get_Microphones(microphones.Put())))
            microphones = nullptr;
    return microphones;
}

std::string CIOManagerProgramHost::GetLastMicrophoneId()
{
    return m_app.Settings().m_strLastMicrophoneSN;
}

void CIOManagerProgramHost::SetLastMicrophoneId(const std::string& id)
{
    m_app.Settings().m_strLastMicrophoneSN = id;
}

CUpgradeSteps::Services UpgradeBarServices(std::function<IIOManagerBar&()> bar)
{
    CUpgradeSteps::Services services;
    // Each callback holds a copy of the getter and asks it for the bar when called, so no
    // reference to a bar is kept from the time the services were built.
    services.isFilteringOn = [bar] { return bar().IsFilteringOn() != FALSE; };
    services.markFirmwarePromptShown = [bar] { bar().MarkFirmwarePromptShown(); };
    return services;
}
