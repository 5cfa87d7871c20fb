/*
 * Keeps the choices of a configuration page apart from the settings until they are applied. The
 * constructor copies the settings, lets the link in use override the stored one and completes the
 * device and port lists; the Choose methods then change only that copy. Apply validates the copy,
 * writes it to the settings and calls the actions for what changed. It detects a link change by
 * comparing with the type and port noted as in force.
 */
#include "halvane/ConfigPageModel.h"

#include "halvane/LinkOwner.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

std::string UsbIds(int vendorId, int productId)
{
    char ids[16];
    // The masks keep each id to four hex digits, so the text is nine characters and fits: 0x12 and
    // 0xabcd give "0012:abcd".
    std::snprintf(ids, sizeof ids, "%04x:%04x", vendorId & 0xFFFF, productId & 0xFFFF);
    return ids;
}

} // namespace

std::string UsbDeviceText(const UsbDeviceInfo& device)
{
    const std::string ids = UsbIds(device.nVendorId, device.nProductId);
    if (!device.strDescription.empty())
        return device.strDescription + " (" + ids + ")";
    return "USB device " + ids + " on bus " + std::to_string(device.nBus) + " at " +
           std::to_string(device.nAddress);
}

CConfigPageModel::CConfigPageModel(CAppSettings& settings, IConfigActions& actions,
                                   std::vector<std::string> serialDevices,
                                   const std::vector<UsbDeviceInfo>& usbDevices)
    : m_settings(settings), m_actions(actions), m_serialDevices(std::move(serialDevices))
{
    // Set before the list is built, because ChosenUsbDevice below searches for these two values.
    m_values.nUsbVendorId = settings.m_nUsbVendorId;
    m_values.nUsbProductId = settings.m_nUsbProductId;
    for (const UsbDeviceInfo& device : usbDevices) {
        // Two devices of one kind are one choice: the link takes the first it finds.
        const bool listed =
            std::any_of(m_usbDevices.begin(), m_usbDevices.end(), [&](const UsbChoice& c) {
                return c.nVendorId == device.nVendorId && c.nProductId == device.nProductId;
            });
        // A device with a zero vendor or product id is left out; a zero vendor id in the settings
        // means that no device is chosen.
        if (!listed && device.nVendorId != 0 && device.nProductId != 0)
            m_usbDevices.push_back(
                {device.nVendorId, device.nProductId, UsbDeviceText(device), true});
    }
    // A chosen device that is not plugged in stays chosen.
    if (m_values.nUsbVendorId != 0 && ChosenUsbDevice() < 0)
        m_usbDevices.insert(m_usbDevices.begin(),
                            {m_values.nUsbVendorId, m_values.nUsbProductId,
                             "USB device " + UsbIds(m_values.nUsbVendorId, m_values.nUsbProductId) +
                                 " (not attached)",
                             false});
    int typeInForce = settings.m_nPortType;
    std::string portInForce = settings.m_strCommPort;
    int usedType = 0;
    std::string usedPort;
    // The link in use wins over the stored one. Its port is taken only for RS-232, so with USB in
    // use the stored port stays on hand for a later switch.
    if (actions.LinkInUse(usedType, usedPort)) {
        typeInForce = usedType;
        if (usedType == LINK_TYPE_RS232)
            portInForce = usedPort;
    }
    m_values.nPortType = typeInForce == LINK_TYPE_RS232 ? LINK_TYPE_RS232 : LINK_TYPE_USB;
    m_values.strPort = portInForce;
    m_values.nUnits = settings.m_nUnits;
    m_values.strNameLibrary = settings.m_strGlobalTemplate;
    m_values.strWorkspacePath = settings.m_strWorkspacePath;
    m_values.bReloadWorkspace = settings.m_bReloadWorkspace != 0;
    m_values.switches = actions.ReadDeviceSwitches();
    m_values.bSaveMore = settings.m_bSaveMore != 0;
    m_values.bAutoHigh = settings.m_bAutoHigh != 0;
    m_values.bShowChartHints = settings.m_bShowChartHints != 0;
    m_values.nMeasureMode = settings.m_nMeasureMode;
    // A configured port that is not plugged in stays selectable.
    if (!m_values.strPort.empty() && std::find(m_serialDevices.begin(), m_serialDevices.end(),
                                               m_values.strPort) == m_serialDevices.end())
        m_serialDevices.insert(m_serialDevices.begin(), m_values.strPort);
    // Switching to USB clears strPort, so the port is remembered here for the way back. With none
    // configured, the first listed serial port is offered.
    m_strLastPort = m_values.strPort;
    if (m_strLastPort.empty() && !m_serialDevices.empty())
        m_strLastPort = m_serialDevices.front();
    m_bUsbAllowed = settings.m_bEnableUSB != 0;
    // Must come after m_strLastPort is set, since ChooseRs232 takes its port from there.
    if (!m_bUsbAllowed && m_values.nPortType == LINK_TYPE_USB)
        ChooseRs232();
    if (m_values.nPortType == LINK_TYPE_USB)
        m_values.strPort.clear();
    // Noted before any normalising: if USB is in force but not allowed, the choice has moved to
    // RS-232 while this still says USB, so Apply sees a changed type and sets the link.
    m_nTypeInForce = typeInForce;
    m_strPortInForce = portInForce;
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

// Ignored while USB is chosen, so that strPort stays empty there and the remembered serial port is
// not replaced.
void CConfigPageModel::ChoosePort(const std::string& port)
{
    if (m_values.nPortType != LINK_TYPE_RS232)
        return;
    m_values.strPort = port;
    m_strLastPort = port;
}

// Returns the index of the first entry that matches both chosen ids, or -1 when none does.
int CConfigPageModel::ChosenUsbDevice() const
{
    for (std::size_t i = 0; i < m_usbDevices.size(); ++i)
        if (m_usbDevices[i].nVendorId == m_values.nUsbVendorId &&
            m_usbDevices[i].nProductId == m_values.nUsbProductId)
            return static_cast<int>(i);
    return -1;
}

void CConfigPageModel::ChooseUsbDevice(int index)
{
    if (index < 0 || index >= static_cast<int>(m_usbDevices.size()) || !m_bUsbAllowed)
        return;
    // The ids live apart from the link type: a later ChooseRs232 leaves them as they are, and
    // ChooseUsb returns to the same device.
    ChooseUsb();
    m_values.nUsbVendorId = m_usbDevices[static_cast<std::size_t>(index)].nVendorId;
    m_values.nUsbProductId = m_usbDevices[static_cast<std::size_t>(index)].nProductId;
}

void CConfigPageModel::ResetWarnings()
{
    m_actions.ResetWarningFlags();
    m_bCanResetWarnings = false;
}

std::string CConfigPageModel::Validate()
{
    // The overloads that take an error code report a failed query as false instead of throwing, so
    // an unreachable path ends in one of the messages below.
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
        // A bare file name has an empty parent path and passes without a folder check.
        if (!parent.empty() && !fs::is_directory(parent, error))
            return kNameLibraryCreateFailed;
    }
    return {};
}

// Nothing is changed when validation fails. A refused name library is handled differently: the
// remaining settings are still stored and the link is still set, but the result is FALSE with the
// message in error, and m_bConfigureKwt is left alone.
BOOL CConfigPageModel::Apply(std::string& error)
{
    error = Validate();
    if (!error.empty())
        return FALSE;
    m_actions.ApplyDeviceSwitches(m_values.switches);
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
    // Has to be worked out before the new ids are stored below; afterwards both sides would be
    // equal and a new device would go unnoticed.
    const bool usbChanged = m_values.nPortType == LINK_TYPE_USB &&
                            (m_values.nUsbVendorId != m_settings.m_nUsbVendorId ||
                             m_values.nUsbProductId != m_settings.m_nUsbProductId);
    m_settings.m_nPortType = m_values.nPortType;
    if (m_values.nPortType == LINK_TYPE_RS232)
        m_settings.m_strCommPort = m_values.strPort;
    m_settings.m_nUsbVendorId = m_values.nUsbVendorId;
    m_settings.m_nUsbProductId = m_values.nUsbProductId;
    if (typeChanged || portChanged || usbChanged) {
        // Runs after the settings hold the new type and ids. The values in force are then moved
        // along, so applying the same choice again does not set the link a second time.
        m_actions.SetLinkType(m_values.nPortType, m_values.strPort, FLOW_HARDWARE);
        m_nTypeInForce = m_values.nPortType;
        m_strPortInForce = m_values.strPort;
    }
    // Compared before m_nUnits is overwritten; the notification itself waits until the settings
    // above are stored, so whoever reacts to it finds the new values.
    const bool unitsChanged = m_values.nUnits != m_settings.m_nUnits;
    m_settings.m_strWorkspacePath = m_values.strWorkspacePath;
    m_settings.m_nUnits = m_values.nUnits;
    m_settings.m_bSaveMore = m_values.bSaveMore ? 1 : 0;
    m_settings.m_bAutoHigh = m_values.bAutoHigh ? 1 : 0;
    m_settings.SetShowChartHints(m_values.bShowChartHints ? 1 : 0);
    m_settings.m_nMeasureMode = m_values.nMeasureMode;
    if (unitsChanged)
        m_actions.UnitsChanged(m_values.nUnits);
    if (refused)
        return FALSE;
    m_settings.m_bConfigureKwt = 1;
    return TRUE;
}
