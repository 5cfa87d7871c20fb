#pragma once

#include "devsim/DeviceModel.h"

#include "link/BytePipe.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

// Faults the simulated device can inject. Byte faults apply to everything the device sends
// (with faultsFromAim, from the aimed fault's first strike on); the others to the next commands
// or transfers, or to the one transfer they are aimed at.
struct DeviceFaults
{
    std::uint32_t seed = 1;
    bool faultsFromAim = false; // the byte faults wait for the first aimed fault to strike
    double corruptByte = 0.0;   // chance per byte sent that it is garbled
    double dropByte = 0.0;      // ... that it is lost
    double extraByte = 0.0;     // ... that a stray byte follows it
    double delayByte = 0.0;     // ... that it is held back by delayMs
    DWORD delayMs = 0;
    int silentCommands = 0;     // the next n commands get no answer
    int invalidReplies = 0;     // the next n commands beginning with invalidFor get a line
    std::string invalidFor;     // that is no reply at all; empty: any command
    int badCrcBlocks = 0;       // sending: the next n blocks go out with a wrong CRC
    int duplicateBlock = 0;     // sending: block k (from 1) is sent a second time after its ACK
    int cancelAfterBlocks = -1; // both ways: CAN CAN after k good blocks
    int endAfterBlocks = -1;    // sending: EOT after k blocks, short of the payload
    bool neverStart = false;    // sending: no block ever; receiving: no "C" ever
    bool holdAcks = false;      // receiving: each good block waits for its ACK while set
    // One transfer singled out: the first begun by a command beginning with aimAt (empty:
    // none) that reaches block aimBlock (from 1), so that a long write can be told from short
    // ones before it. That block meets each fault below that many times in a row.
    std::string aimAt;
    int aimBlock = 1;
    int aimGarbleBlock = 0; // the block crosses with a bit flipped (receiving: it is refused)
    int aimGarbleAck = 0;   // receiving: its acknowledgement goes out garbled
    int aimLoseAck = 0;     // receiving: its acknowledgement is lost
};

// Runs a DeviceModel on the device end of a byte pipe, in a thread of its own: reads command
// lines, writes replies, and moves bulk data by XMODEM-CRC as receiver and as sender.
class SimulatedDevice
{
public:
    explicit SimulatedDevice(std::shared_ptr<BytePipe> pipe, DeviceModel model = DeviceModel());
    ~SimulatedDevice();
    SimulatedDevice(const SimulatedDevice&) = delete;
    SimulatedDevice& operator=(const SimulatedDevice&) = delete;

    void Start();
    void Stop();

    // Runs `action` on the model while the device is not using it.
    template <class Action> auto WithModel(Action action)
    {
        std::lock_guard<std::mutex> lock(m_modelMutex);
        return action(m_model);
    }

    void SetFaults(const DeviceFaults& faults);
    // How long the device waits for each byte in a transfer, and stays silent after Reset.
    void SetTimeouts(DWORD transferMs, DWORD resetSilenceMs);

    std::vector<BYTE> ReceivedBytes() const; // every byte the device read, in order
    std::vector<BYTE> LastPayload() const;   // the payload of the last completed receive
    std::vector<BYTE> SentBytes() const;     // every byte the device wrote, faults applied
    // Every command line the device read, answered or not, with the moment it was complete.
    struct LoggedLine
    {
        std::string line;
        std::chrono::steady_clock::time_point at;
    };
    std::vector<LoggedLine> LineLog() const;
    int CompletedTransfers() const { return m_nCompleted.load(); }
    int FailedTransfers() const { return m_nFailed.load(); }
    int Resets() const { return m_nResets.load(); }
    // A received block is waiting for its ACK (DeviceFaults::holdAcks).
    bool HoldingAck() const { return m_bHolding.load(); }
    // One line for each time an aimed fault struck, saying which block and what.
    std::vector<std::string> AimedFaultLog() const;

private:
    void Run();
    void HandleLine(const std::string& line);
    bool ReadByte(BYTE* byte, DWORD timeoutMs);
    void Write(const std::vector<BYTE>& bytes);
    void Write(const std::string& text);
    bool RunReceiver(std::size_t total, std::vector<BYTE>& payload);
    void Store(const std::vector<BYTE>& payload);
    bool RunSender(const std::vector<BYTE>& payload, bool longBlocks);
    DeviceFaults Faults() const;
    // Whether the aimed fault `count` (of m_faults) still has a strike left for block `number`
    // of the transfer under way; takes one and logs it when so.
    bool Strike(int DeviceFaults::*count, int number, const char* what);

    std::shared_ptr<BytePipe> m_pPipe;
    std::mutex m_modelMutex;
    DeviceModel m_model;
    mutable std::mutex m_stateMutex; // faults, logs and timeouts
    DeviceFaults m_faults;
    std::mt19937 m_random;
    std::vector<BYTE> m_received;
    std::vector<BYTE> m_sent;
    std::vector<BYTE> m_lastPayload;
    std::vector<LoggedLine> m_lines;
    std::vector<std::string> m_aimedLog;
    bool m_bFaultsArmed = true;
    bool m_bAimSpent = false;   // an aimed fault has struck: later transfers are spared
    std::string m_aimedCommand; // the command of the transfer under way, when it is the aimed one
    DWORD m_nTransferMs = 3000;
    DWORD m_nResetSilenceMs = 1500;
    std::atomic<bool> m_bStop{false};
    std::atomic<int> m_nCompleted{0};
    std::atomic<int> m_nFailed{0};
    std::atomic<int> m_nResets{0};
    std::atomic<bool> m_bHolding{false};
    bool m_resetPending = false; // device thread only
    std::thread m_thread;
};
