#pragma once

#include "win/Sync.h"
#include "win/WinTypes.h"

#include <memory>
#include <span>
#include <string>
#include <vector>

// Which USB device carries the link and through which of its endpoints. A pipe is named
// "PIPEnn" (the interface's nn-th endpoint, as the device's driver numbers them) or by its
// endpoint address ("0x81").
struct UsbDeviceSettings
{
    int nVendorId = 0; // 0: none configured, so none is found
    int nProductId = 0;
    int nInterface = 0;
    std::string strInPipe = "PIPE00";  // device to computer
    std::string strOutPipe = "PIPE01"; // computer to device
};

// One endpoint of an interface, as its descriptor gives it.
struct UsbEndpoint
{
    BYTE address = 0;    // bit 7 set: input
    BYTE attributes = 0; // bits 0-1: transfer type, 2 bulk
};

// The endpoint address a pipe name stands for among the interface's endpoints, or -1 when
// there is no such bulk endpoint in that direction.
int ResolveUsbPipe(const std::string& name, std::span<const UsbEndpoint> endpoints, bool input);

// The USB operations the link needs, so that tests can stand in for the device.
class UsbBackend
{
public:
    // Transfer results, as the link's receive path counts them.
    static constexpr DWORD kOk = 0;
    static constexpr DWORD kTimeout = WAIT_TIMEOUT;
    static constexpr DWORD kFailed = 259;

    virtual ~UsbBackend() = default;

    // Opens the first matching device and claims its interface; the device's path, or empty
    // when none could be opened.
    virtual std::string Open(const UsbDeviceSettings& settings) = 0;
    // Why the last Open found a matching device but could not use it, in words for the user;
    // empty when no matching device was attached.
    virtual std::string OpenProblem() const { return {}; }
    virtual void Close() = 0;
    // True when a matching device is attached and may be opened. Safe from any thread, and
    // while the device is open.
    virtual bool IsPresent(const UsbDeviceSettings& settings) = 0;
    // One bulk read of at most `size` bytes; what arrived before a time-out counts in *got.
    virtual DWORD Read(BYTE* buffer, int size, int* got, DWORD timeoutMs) = 0;
    virtual DWORD Write(const BYTE* data, int size, int* done, DWORD timeoutMs) = 0;
    // Aborts and clears the input pipe.
    virtual void ClearInput() = 0;
};

// An attached USB device, as the options list it for the user to choose.
struct UsbDeviceInfo
{
    int nVendorId = 0;
    int nProductId = 0;
    int nBus = 0;
    int nAddress = 0;
    std::string strDescription; // maker and product as the device names them; may be empty
};

// The attached USB devices other than hubs, through libusb-1.0; empty when libusb cannot start.
std::vector<UsbDeviceInfo> ListUsbDevices();

// The back end on libusb-1.0.
std::unique_ptr<UsbBackend> MakeLibUsbBackend();
