#include "halvane/ConfigPageModel.h"

#include "halvane/LinkOwner.h"

#include <algorithm>
#include <filesystem>

namespace fs = std::filesystem;

CConfigPageModel::CConfigPageModel(CAppSettings& settings, IConfigActions& actions,
                                   std::vector<std::string> serialDevices)
    : m_settings(settings), m_actions(actions), m_serialDevices(std::move(serialDevices))
{
    m_values.nPortType = settings.m_nPortType == LINK_TYPE_RS232 ? LINK_TYPE_RS232 : LINK_TYPE_USB;
    m_values.strPort = settings.m_strCommPort;
    m_values.nUnits = settings.m_nUnits;
    m_values.strNameLibrary = settings.m_strGlobalTemplate;
    m_values.strWorkspacePath = settings.m_strWorkspacePath;
    m_values.bReloadWorkspace = settings.m_bReloadWorkspace != 0;
    m_values.bSaveMore = settings.m_bSaveMore != 0;
    m_values.bAutoHigh = settings.m_bAutoHigh != 0;
    m_values.bShowChartHints = settings.m_bShowChartHints != 0;
    m_values.nMeasureMode = settings.m_nMeasureMode;
    // A configured port that is not plugged in stays selectable.
    if (!m_values.strPort.empty() && std::find(m_serialDevices.begin(), m_serialDevices.end(),
                                               m_values.strPort) == m_serialDevices.end())
        m_serialDevices.insert(m_serialDevices.begin(), m_values.strPort);
    m_strLastPort = m_values.strPort;
    if (m_strLastPort.empty() && !m_serialDevices.empty())
        m_strLastPort = m_serialDevices.front();
    m_bUsbAllowed = settings.m_bEnableUSB != 0;
    if (!m_bUsbAllowed && m_values.nPortType == LINK_TYPE_USB)
        ChooseRs232();
    if (m_values.nPortType == LINK_TYPE_USB)
        m_values.strPort.clear();
    m_nTypeInForce = settings.m_nPortType;
    m_strPortInForce = settings.m_strCommPort;
    m_bCanResetWarnings = actions.HasWarningFlags();
}

void CConfigPageModel::ChooseUsb()
{
    if (!m_bUsbAllowed)
        return;
    m_values.nPortType = LINK_TYPE_USB;
    m_values.strPort.clear();
}

void CConfigPageModel::ChooseRs232()
{
    m_values.nPortType = LINK_TYPE_RS232;
    m_values.strPort = m_strLastPort;
}

void CConfigPageModel::ChoosePort(const std::string& port)
{
    if (m_values.nPortType != LINK_TYPE_RS232)
        return;
    m_values.strPort = port;
    m_strLastPort = port;
}

void CConfigPageModel::ResetWarnings()
{
    m_actions.ResetWarningFlags();
    m_bCanResetWarnings = false;
}

std::string CConfigPageModel::Validate()
{
    std::error_code error;
    if (!fs::is_directory(m_values.strWorkspacePath, error))
        return kDirectoryMissing;
    const std::string& library = m_values.strNameLibrary;
    if (library.empty())
        return kNameLibraryCreateFailed;
    if (fs::exists(library, error)) {
        if (!fs::is_regular_file(library, error) || !m_actions.IsReadableNameLibrary(library))
            return kNameLibraryNotReadable;
    } else {
        // A new file: its folder must be there.
        const fs::path parent = fs::path(library).parent_path();
        if (!parent.empty() && !fs::is_directory(parent, error))
            return kNameLibraryCreateFailed;
    }
    return {};
}

BOOL CConfigPageModel::Apply(std::string& error)
{
    error = Validate();
    if (!error.empty())
        return FALSE;
    bool refused = false;
    if (m_values.strNameLibrary != m_settings.m_strGlobalTemplate &&
        !m_actions.ChangeNameLibrary(m_values.strNameLibrary)) {
        error = kNameLibraryCreateFailed;
        refused = true;
    }
    m_settings.m_bReloadWorkspace = m_values.bReloadWorkspace ? 1 : 0;
    const bool typeChanged = m_values.nPortType != m_nTypeInForce;
    const bool portChanged =
        m_values.nPortType == LINK_TYPE_RS232 && m_values.strPort != m_strPortInForce;
    m_settings.m_nPortType = m_values.nPortType;
    if (m_values.nPortType == LINK_TYPE_RS232)
        m_settings.m_strCommPort = m_values.strPort;
    if (typeChanged || portChanged) {
        m_actions.SetLinkType(m_values.nPortType, m_values.strPort, FLOW_HARDWARE);
        m_nTypeInForce = m_values.nPortType;
        m_strPortInForce = m_values.strPort;
    }
    const bool unitsChanged = m_values.nUnits != m_settings.m_nUnits;
    m_settings.m_strWorkspacePath = m_values.strWorkspacePath;
    m_settings.m_nUnits = m_values.nUnits;
    m_settings.m_bSaveMore = m_values.bSaveMore ? 1 : 0;
    m_settings.m_bAutoHigh = m_values.bAutoHigh ? 1 : 0;
    m_settings.m_bShowChartHints = m_values.bShowChartHints ? 1 : 0;
    m_settings.m_nMeasureMode = m_values.nMeasureMode;
    if (unitsChanged)
        m_actions.UnitsChanged(m_values.nUnits);
    if (refused)
        return FALSE;
    m_settings.m_bConfigureKwt = 1;
    return TRUE;
}
