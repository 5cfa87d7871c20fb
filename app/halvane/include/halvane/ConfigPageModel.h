#pragma once

// The configuration page of the options sheet without its window: the values it edits, the
// serial device list, its checks, and what applying them changes.
#include "halvane/AppSettings.h"
#include "link/UsbBackend.h"

#include <string>
#include <vector>

inline constexpr char kConfigPageTitle[] = "Configuration";
inline constexpr char kDirectoryMissing[] = "Directory does not exist";
inline constexpr char kNameLibraryCreateFailed[] =
    "There was a problem creating the name-library file, please select another name.";
inline constexpr char kNameLibraryNotReadable[] =
    "The file is not a name library that can be read, please select another file.";
inline constexpr char kNameLibraryFilter[] = "Template Files (*.mdx);;All files (*)";
inline constexpr char kLocateTitle[] = "Locate";
inline constexpr char kSelectWorkspaceTitle[] = "Select default workspace location";

// The device's switches on the page: their states and whether the connected device has each.
struct DeviceSwitches
{
    bool bFrontPanelDisabled = false;
    bool bRemoteControlDisabled = false;
    bool bLEDFadeDisabled = false;
    bool bSeparateInputVolume = false;
    bool bCanFrontPanel = false;
    bool bCanRemoteControl = false;
    bool bCanLEDFade = false;
    bool bCanSeparateInputVolume = false;
};

// What applying the page reaches beyond the settings.
class IConfigActions
{
public:
    // An existing file that opens as a name library.
    virtual bool IsReadableNameLibrary(const std::string& path) = 0;
    virtual bool ChangeNameLibrary(const std::string& path) = 0;
    virtual void SetLinkType(int type, const std::string& port, int flow) = 0;
    // The link in use (type and serial port), which the settings need not name: one chosen for
    // this run only or from the Link menu. False leaves the page with the settings' link.
    virtual bool LinkInUse(int& /*type*/, std::string& /*port*/) { return false; }
    virtual bool HasWarningFlags() = 0;
    virtual void ResetWarningFlags() = 0;
    // Every open project and view, after the units changed.
    virtual void UnitsChanged(int units) = 0;
    // The device switches as the I/O manager bar knows them, none available without a device;
    // applying hands all four to the bar, which carries them to the device.
    virtual DeviceSwitches ReadDeviceSwitches() { return {}; }
    virtual void ApplyDeviceSwitches(const DeviceSwitches& /*switches*/) {}

protected:
    ~IConfigActions() = default;
};

struct ConfigValues
{
    int nPortType = 1;   // 1 USB, 2 RS-232
    std::string strPort; // the serial device path; empty with USB
    int nUnits = 0;
    std::string strNameLibrary;
    std::string strWorkspacePath;
    bool bReloadWorkspace = true;
    bool bSaveMore = true;
    bool bAutoHigh = true;
    bool bShowChartHints = true;
    int nMeasureMode = 1;
    // The USB device of the link; 0 and 0 for none chosen.
    int nUsbVendorId = 0;
    int nUsbProductId = 0;
    DeviceSwitches switches;
};

// One entry of the USB device list.
struct UsbChoice
{
    int nVendorId = 0;
    int nProductId = 0;
    std::string strText;
    bool bAttached = true;
};

// "Maker Product (1234:abcd)", or "USB device 1234:abcd on bus 1 at 4" without names.
std::string UsbDeviceText(const UsbDeviceInfo& device);

class CConfigPageModel
{
public:
    // The serial and USB devices attached now; tests give their own.
    CConfigPageModel(CAppSettings& settings, IConfigActions& actions,
                     std::vector<std::string> serialDevices,
                     const std::vector<UsbDeviceInfo>& usbDevices = {});

    ConfigValues& Values() { return m_values; }
    const ConfigValues& Values() const { return m_values; }
    const std::vector<std::string>& SerialDevices() const { return m_serialDevices; }
    // The attached devices, one entry per pair of ids, after the chosen one when it is not
    // attached.
    const std::vector<UsbChoice>& UsbDevices() const { return m_usbDevices; }
    // The entry of the chosen USB device, -1 for none.
    int ChosenUsbDevice() const;
    bool UsbAllowed() const { return m_bUsbAllowed; }
    bool CanResetWarnings() const { return m_bCanResetWarnings; }

    void ChooseUsb();
    void ChooseRs232();
    // A device of the list; the list may also hold the configured port that is not present.
    void ChoosePort(const std::string& port);
    // An entry of the USB list; chooses USB as well.
    void ChooseUsbDevice(int index);
    void ResetWarnings();

    // The first fault of the values, empty when they can be applied.
    std::string Validate();
    // Stores the values and reconnects the link when its type or port changed. FALSE (with
    // the message in `error`) keeps the sheet open.
    BOOL Apply(std::string& error);

private:
    CAppSettings& m_settings;
    IConfigActions& m_actions;
    std::vector<std::string> m_serialDevices;
    std::vector<UsbChoice> m_usbDevices;
    ConfigValues m_values;
    bool m_bUsbAllowed = true;
    bool m_bCanResetWarnings = false;
    int m_nTypeInForce = 1;
    std::string m_strPortInForce;
    std::string m_strLastPort;
};
