#pragma once

#include "devsim/SimulatedDevice.h"
#include "link/Link.h"
#include "link/LinkPipe.h"
#include "link/LinkWrap.h"

#include <testing/WaitFor.h>
#include <testing/TempFolder.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <thread>

// The port lock is a lock file in the run-time folder: each test process gets one of its own,
// removed when the process ends.
inline void UsePrivateRuntimeFolder()
{
    static const sorvan::testing::TempFolder folder("corvel-test", {"XDG_RUNTIME_DIR"});
}

// Short pauses so that failures cost little. The time-outs stay well above what a loaded
// machine may hold a thread back: a device that answers at once must never time out.
inline sLinkTimings FastTimings()
{
    sLinkTimings timings;
    timings.nPassPauseMs = 5;
    timings.nCancelPauseMs = 2;
    timings.nInfoFailPauseMs = 20;
    timings.nReplyTimeoutMs = 400;
    timings.nXmdmReceiveMs = 300;
    timings.nXmdmSendMs = 1000;
    timings.nSendWaitMs = 20000;
    timings.nShutdownMs = 5000;
    return timings;
}

template <class Condition> bool WaitFor(Condition condition, int timeoutMs = 5000)
{
    return sorvan::testing::WaitFor(condition, timeoutMs);
}

// What the link reports now.
inline sLinkInfo InfoOf(const CLink& link)
{
    sLinkInfo info;
    link.GetLinkInfo(info);
    return info;
}

inline bool WaitForLinkState(const CLink& link, int state, int linkInfo, int timeoutMs)
{
    return WaitFor(
        [&] {
            const sLinkInfo info = InfoOf(link);
            return info.nState == state && info.nLinkInfo == linkInfo;
        },
        timeoutMs);
}

// Waits until the transfer that a command started has ended.
inline bool WaitForTransfer(const CLink& link, CLinkWrap& wrap, int timeoutMs)
{
    return WaitFor([&] { return wrap.WaitXmodem() == 100 && InfoOf(link).nState != LS_XMODEM; },
                   timeoutMs);
}

// A link over a byte pipe to a simulated device, running and identified.
class LinkFixture : public ::testing::Test
{
protected:
    virtual std::uint32_t Firmware() const { return DeviceModel::kDefaultCodeVersion; }

    void SetUp() override
    {
        UsePrivateRuntimeFolder();
        CLink::SetTimings(FastTimings());
        m_pipe = std::make_shared<BytePipe>();
        m_device = std::make_unique<SimulatedDevice>(m_pipe, DeviceModel(Firmware()));
        m_device->SetTimeouts(1000, 400);
        m_device->Start();
        m_link = new CLinkPipe(m_pipe);
        ASSERT_TRUE(WaitRunning());
    }

    void TearDown() override
    {
        m_link = nullptr;
        EXPECT_TRUE(WaitFor([] { return !CLink::IsLinkThreadRunning(); }));
        m_device->Stop();
    }

    bool WaitRunning(int timeoutMs = 5000)
    {
        return WaitForLinkState(*m_link, LS_RUNNING, LI_OK, timeoutMs);
    }

    sLinkInfo Info() const { return InfoOf(*m_link); }

    int CountCommands(const std::string& keyword)
    {
        return m_device->WithModel([&](DeviceModel& model) {
            return static_cast<int>(std::count_if(
                model.m_commands.begin(), model.m_commands.end(),
                [&](const std::string& line) { return line.rfind(keyword, 0) == 0; }));
        });
    }

    bool WaitTransfer(CLinkWrap& wrap, int timeoutMs = 10000)
    {
        return WaitForTransfer(*m_link, wrap, timeoutMs);
    }

    std::shared_ptr<BytePipe> m_pipe;
    std::unique_ptr<SimulatedDevice> m_device;
    TInstancePtr<CLinkPipe> m_link;
};
