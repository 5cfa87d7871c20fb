#pragma once

#include "link/Link.h"

#include <mutex>
#include <string>

// A device with canned replies for working without hardware: it identifies as firmware 43.13
// on hardware code 2 and accepts every other command. It carries no bulk data.
class CLinkTest : public CLink
{
public:
    CLinkTest();
    ~CLinkTest() override;

protected:
    void ChangeBaudRate() override;
    void ChangePortSettings() override;
    void CloseSerialPort() override;
    int OpenSerialPort() override;
    int Purge() override;
    DWORD RxChar(char* byte, DWORD* count, DWORD timeoutMs) override;
    int WritePort(const char* data, int size, DWORD timeoutMs) override;
    DWORD TxData(const char* data, int size) override;
    int RxData(char* buffer, int maxLen, int timeoutMs, int lineMode) override;

private:
    std::mutex m_mutex;
    std::string m_strLastCommand; // upper-cased
};
