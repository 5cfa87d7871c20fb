#pragma once

#include "link/Link.h"
#include "link/RxBuffer.h"
#include "link/UsbBackend.h"

#include <memory>
#include <mutex>
#include <string>

// A link over the device's two USB bulk pipes. The device is found by vendor and product id;
// without them configured no device is found and the link keeps trying to open.
class CLinkUSB : public CLink
{
public:
    CLinkUSB();
    // Over another back end, for tests.
    explicit CLinkUSB(std::unique_ptr<UsbBackend> backend);
    ~CLinkUSB() override;

    // 1 when a device of the configured ids is present.
    int GetUsbDeviceFileName();
    // The path of the device last opened.
    std::string GetCompleteDeviceName() const;

    // Set by the program from its settings before it creates the link.
    static int ms_nVendorId;
    static int ms_nProductId;
    static int ms_nInterface;
    static std::string ms_strInPipe;  // "PIPE00", device to computer
    static std::string ms_strOutPipe; // "PIPE01", computer to device

    static constexpr unsigned kPacketSize = 64;

protected:
    void ChangeBaudRate() override;
    void ChangePortSettings() override;
    void CloseSerialPort() override;
    int OpenSerialPort() override;
    int Purge() override;
    // Hands out the bytes of one packet before it reads the next.
    DWORD RxChar(char* byte, DWORD* count, DWORD timeoutMs) override;
    int WritePort(const char* data, int size, DWORD timeoutMs) override;

private:
    static UsbDeviceSettings CurrentSettings();

    std::unique_ptr<UsbBackend> m_pBackend;
    bool m_bOpen = false; // link thread only
    mutable std::mutex m_nameMutex;
    std::string m_strCompleteDeviceName;
    TRxBuffer<kPacketSize> m_rx;
};
