/*
 * Drives a CIOManagerBarModel over an in-memory byte pipe to a SimulatedDevice, with time and user
 * interaction replaced by test doubles. Start brings the device and the link up and then builds
 * the bar; after that a test moves time on with Tick, TickUntil or Ticks. What the bar did is read
 * back from the commands the device logged and from the messages and wizard runs the host counted.
 * The link and the device run in real time beside the virtual clock, so ticking also sleeps
 * briefly.
 */
#pragma once

// The I/O manager bar's engine against the simulated device on a virtual 100 ms clock.
#include "device/BoxCfgBankName.h"
#include "device/IOManagerBarModel.h"

#include "LinkFixture.h"

#include "devsim/SimulatedDevice.h"
#include "link/LinkPipe.h"
#include "mfc/File.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using Words = std::vector<std::uint32_t>;

inline Words Repeat(std::size_t n, std::uint32_t value)
{
    return Words(n, value);
}

// Builds the block by serialising a real record that has just its name set, then packs the bytes
// into words with the lowest byte first. Byte 5, for example, lands in word 1 shifted left by 8.
inline Words ValidNameBlock(const std::string& name)
{
    CMemFile memory;
    {
        // The archive buffers its output, so it is closed before the file's length and contents
        // are used.
        CArchive ar(&memory, CArchive::store);
        CBoxCfgBankName record;
        record.SetName(CString(name));
        record.Serialize(ar);
        ar.Close();
    }
    std::vector<BYTE> bytes(kBankNameBytes, 0);
    // A record shorter than the block leaves the zero padding in place, and a longer one is cut at
    // the block's end.
    const auto size = std::min<std::size_t>(memory.GetLength(), bytes.size());
    // Storing left the position at the end of the file, where Read would return nothing.
    memory.SeekToBegin();
    memory.Read(bytes.data(), static_cast<UINT>(size));
    Words words(kBankNameBytes / 4, 0);
    for (int i = 0; i < kBankNameBytes; ++i)
        words[static_cast<std::size_t>(i / 4)] |= std::uint32_t{bytes[static_cast<std::size_t>(i)]}
                                                  << (8 * (i % 4));
    return words;
}

class VirtualClock final : public IIOManagerClock
{
public:
    std::uint64_t NowMs() override { return m_now; }
    std::uint64_t m_now = 5000;
};

class RecordingHost final : public IIOManagerHost
{
public:
    bool IsLinkConnected() override { return m_connected; }
    int FirmwareFileMajor() override { return m_fileMajor; }
    int FirmwareFileMinor() override { return m_fileMinor; }
    void ShowMessage(int id, const std::string&) override { m_messages.push_back(id); }
    // Answers no to whatever is asked, and logs the id with the plain messages, so Count covers
    // questions too.
    bool AskYesNo(int id, const std::string&) override
    {
        m_messages.push_back(id);
        return false;
    }
    void RunUpgradeWizard() override { ++m_wizards; }
    int Count(int id) const
    {
        return static_cast<int>(std::count(m_messages.begin(), m_messages.end(), id));
    }

    bool IsDeviceHeld() override { return m_held; }
    com::ComPtr<IMicrophones> GetMicrophones() override { return m_microphones; }
    std::string GetLastMicrophoneId() override { return m_lastMicrophone; }
    void SetLastMicrophoneId(const std::string& id) override { m_lastMicrophone = id; }

    bool m_connected = true;
    bool m_held = false;
    int m_fileMajor = 0, m_fileMinor = 0;
    std::vector<int> m_messages;
    int m_wizards = 0;
    com::ComPtr<IMicrophones> m_microphones;
    std::string m_lastMicrophone;
};

class IOManagerDevsimTest : public ::testing::Test
{
protected:
    // The run state is static and would otherwise carry over from one test to the next.
    void SetUp() override { CIOManagerBarModel::ResetRunState(); }
    void TearDown() override
    {
        // The bar holds a raw pointer to the link, so it goes first.
        m_bar.reset();
        m_link = nullptr;
        if (m_device) {
            // The device is stopped after the link thread has ended. EXPECT rather than ASSERT
            // lets Stop run even when the wait times out.
            EXPECT_TRUE(WaitFor([] { return !CLink::IsLinkThreadRunning(); }));
            m_device->Stop();
        }
    }

    // A failed ASSERT leaves just this method, with m_bar still null.
    void Start(DeviceModel model = DeviceModel())
    {
        UsePrivateRuntimeFolder();
        CLink::SetTimings(FastTimings());
        m_pipe = std::make_shared<BytePipe>();
        m_device = std::make_unique<SimulatedDevice>(m_pipe, model);
        m_device->Start();
        m_link = new CLinkPipe(m_pipe);
        ASSERT_TRUE(WaitForLinkState(*m_link, LS_RUNNING, LI_OK, 5000));
        m_bar = std::make_unique<CIOManagerBarModel>(m_link.get(), m_clock, m_host);
        m_bar->Initialise();
        // Forgets the traffic of connecting and initialising, so Commands reports what came
        // afterwards.
        m_device->WithModel([](DeviceModel& m) { m.m_commands.clear(); });
    }

    // One virtual 100 ms tick, with a moment of real time for the link to answer.
    void Tick()
    {
        // The clock moves before OnTimer, so the bar sees the new tick's time.
        m_clock.m_now += CIOManagerBarModel::kTickMs;
        m_bar->OnTimer();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // Ticks before it tests, so at least one tick passes even if the condition already holds. The
    // default 2000 ticks are 200 virtual seconds and at least 4 real ones.
    template <class Condition> bool TickUntil(Condition condition, int ticks = 2000)
    {
        for (int i = 0; i < ticks; ++i) {
            Tick();
            if (condition())
                return true;
        }
        return false;
    }
    void Ticks(int n)
    {
        for (int i = 0; i < n; ++i)
            Tick();
    }
    // Matches the start of the line after raising it to upper case, so `keyword` must be given in
    // upper case, and the lines come back that way.
    std::vector<std::string> Commands(const std::string& keyword)
    {
        const auto all = m_device->WithModel([](DeviceModel& m) { return m.m_commands; });
        std::vector<std::string> found;
        for (std::string line : all) {
            std::transform(line.begin(), line.end(), line.begin(),
                           [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
            if (line.rfind(keyword, 0) == 0)
                found.push_back(line);
        }
        return found;
    }
    void Connected()
    {
        ASSERT_TRUE(TickUntil([&] { return m_bar->AreControlsEnabled() && m_bar->IsModeKnown(); }));
    }

    VirtualClock m_clock;
    RecordingHost m_host;
    std::shared_ptr<BytePipe> m_pipe;
    std::unique_ptr<SimulatedDevice> m_device;
    TInstancePtr<CLinkPipe> m_link;
    std::unique_ptr<CIOManagerBarModel> m_bar;
};
