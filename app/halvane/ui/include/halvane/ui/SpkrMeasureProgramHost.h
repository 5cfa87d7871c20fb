#pragma once

// What the speaker measurement wizard takes from the running program: the control panel's
// I/O manager, the link and its cached device description, the name library, the settings,
// the wizard's project document and the program's message boxes.
#include "measure/SpkrMeasureHost.h"

#include <functional>

class CMainFrame;
class CVeskelApp;

class CSpkrMeasureProgramHost final : public ISpkrMeasureHost
{
public:
    // `frame` gives the main frame, null while there is none.
    CSpkrMeasureProgramHost(CVeskelApp& app, std::function<CMainFrame*()> frame);

    IIOManagerBar& Bar() override;
    const CBoxInfo& CachedBoxInfo() override;
    bool IsLinkConnected() override;
    com::ComPtr<ISpecifications> GetSpecifications() override;
    com::ComPtr<IMicrophone> GetSelectedMicrophone() override;
    // Without any microphone in the workspace's library, offers to install one first.
    bool CheckMicrophoneInstalled() override;
    SpkrMeasureSettings ReadSettings() override;
    void WriteSettings(const SpkrMeasureSettings& settings) override;
    void SuspendProjectEvents(bool resume) override;
    void MeasurementAdded(IUnknown* measurement) override;
    void SaveProject() override;
    void SuspendLinkPoll(bool suspend) override;
    void ShowControlPanel() override;
    int Message(UINT id, const std::string& text, UINT style) override;
    int Warning(UINT id, const std::string& text, UINT style) override;
    void ReportError(std::exception_ptr error) override;

private:
    CVeskelApp& m_app;
    std::function<CMainFrame*()> m_frame;
};
