#pragma once

#include "link/Link.h"
#include "link/RxBuffer.h"

#include <atomic>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

// A link over a serial port named by device path (CLink::ms_strPortName): exclusive, raw
// 8N1 at the link's baud rate, RTS/CTS as CLink::ms_bUseHWFlowCtrl says, no XON/XOFF.
class CLinkRS232 : public CLink
{
public:
    CLinkRS232();
    ~CLinkRS232() override;

    // The machine's serial devices that exist: the stable names in /dev/serial/by-id, then
    // /dev/ttyUSB*, /dev/ttyACM* and the /dev/ttyS* ports that have hardware behind them.
    static std::vector<std::string> GetSerialDevices();
    // The same below other roots, for tests.
    static std::vector<std::string> GetSerialDevices(const std::filesystem::path& devRoot,
                                                     const std::filesystem::path& sysTtyRoot);

    // The device path of the port that is open, or was last tried.
    std::string GetOpenPortName() const;

protected:
    void ChangeBaudRate() override;
    void ChangePortSettings() override;
    void CloseSerialPort() override;
    int OpenSerialPort() override;
    int Purge() override;
    // Reads what the port has, up to a buffer's worth, and hands those bytes out before it
    // waits on the port again.
    DWORD RxChar(char* byte, DWORD* count, DWORD timeoutMs) override;
    int WritePort(const char* data, int size, DWORD timeoutMs) override;
    // The line is read until it has been quiet a while, then purged: a purge alone drops only
    // what has come so far, and the rest of the reply keeps coming at the line's rate.
    void DropRestOfReply() override;

private:
    // At least what a transfer block, or the longest reply, takes.
    static constexpr unsigned kRxBufSize = 4096;

    std::atomic<int> m_nFd{-1}; // written by the link thread only
    mutable std::mutex m_nameMutex;
    std::string m_strOpenName;
    TRxBuffer<kRxBufSize> m_rx;
};
