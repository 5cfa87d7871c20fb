#pragma once

#include "link/BytePipe.h"
#include "link/Link.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

// A link over an in-memory byte pipe, to a simulated device running in the same process.
class CLinkPipe : public CLink
{
public:
    explicit CLinkPipe(std::shared_ptr<BytePipe> pipe);
    ~CLinkPipe() override;

    // The next `count` writes fail as a stalled port would.
    void FailNextWrites(int count) { m_nFailWrites = count; }
    // How often the port was opened, and purged.
    int GetOpenCount() const { return m_nOpenCount.load(); }
    int GetPurgeCount() const { return m_nPurgeCount.load(); }
    // Runs on the link thread at the start of every purge: a test can hold the purge there
    // until its simulated device has said all it will.
    void SetPurgeHook(std::function<void()> hook);

protected:
    void ChangeBaudRate() override;
    void ChangePortSettings() override;
    void CloseSerialPort() override;
    int OpenSerialPort() override;
    int Purge() override;
    DWORD RxChar(char* byte, DWORD* count, DWORD timeoutMs) override;
    int WritePort(const char* data, int size, DWORD timeoutMs) override;

private:
    std::shared_ptr<BytePipe> m_pPipe;
    std::atomic<int> m_nFailWrites{0};
    std::atomic<int> m_nOpenCount{0};
    std::atomic<int> m_nPurgeCount{0};
    std::mutex m_hookMutex;
    std::function<void()> m_purgeHook;
};
