#pragma once

// A measurement process against the simulated device over an in-process byte pipe: a running,
// identified link, measurement services with a private log folder, and helpers that run a pass
// and read back what the device was sent.
#include "measure/MeasurePrcss.h"
#include "measure/MeasureServices.h"

#include "devsim/SimulatedDevice.h"
#include "link/Link.h"
#include "link/LinkPipe.h"
#include "shell/TestSignals.h"
#include "shell/ThreadRegistry.h"

#include <gtest/gtest.h>
#include <testing/TempFolder.h>
#include <testing/WaitFor.h>

#include <rindle/Rindle.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

class TestMeasureServices final : public IMeasureServices
{
public:
    int GetMeasureLen() const override { return measureLen; }
    std::string GetLogFolder() const override { return folder; }
    CLink* GetLink() const override { return link; }

    int measureLen = 8192;
    std::string folder;
    CLink* link = nullptr;
};

template <class Condition> bool WaitUntil(Condition condition, int timeoutMs = 20000)
{
    return sorvan::testing::WaitFor(condition, timeoutMs);
}

class MeasureFixture : public ::testing::Test
{
protected:
    virtual DeviceModel Model() const { return DeviceModel(); }

    void SetUp() override
    {
        RindleInitialize();
        // Workers run once the program's window is up.
        StartupGate().SetEvent();
        sLinkTimings timings;
        timings.nPassPauseMs = 5;
        timings.nCancelPauseMs = 2;
        timings.nInfoFailPauseMs = 20;
        timings.nReplyTimeoutMs = 1500;
        timings.nXmdmReceiveMs = 1000;
        timings.nXmdmSendMs = 3000;
        timings.nSendWaitMs = 60000;
        timings.nShutdownMs = 5000;
        CLink::SetTimings(timings);
        m_pipe = std::make_shared<BytePipe>();
        m_device = std::make_unique<SimulatedDevice>(m_pipe, Model());
        m_device->SetTimeouts(3000, 400);
        m_device->Start();
        m_link = new CLinkPipe(m_pipe);
        ASSERT_TRUE(WaitUntil([&] {
            sLinkInfo info;
            m_link->GetLinkInfo(info);
            return info.nState == LS_RUNNING && info.nLinkInfo == LI_OK;
        }));
        m_services = std::make_shared<TestMeasureServices>();
        m_services->folder = m_folder;
        m_services->link = m_link.get();
        SetMeasureServices(m_services);
        ClearCommands();
    }

    void TearDown() override
    {
        SetMeasureServices(nullptr);
        m_link = nullptr;
        WaitUntil([] { return !CLink::IsLinkThreadRunning(); }, 5000);
        // A worker whose window went is only asked to stop and may still be in a pass (a
        // viewer's smoothing): left running, it would meet the libraries unloading at exit.
        CThreadRegistry& workers = GetThreadRegistry();
        workers.RequestStopAll();
        EXPECT_EQ(workers.WaitForThreads(120000), 0u) << "a worker still runs after the test";
        workers.Open();
        m_device->Stop();
        // The numerical library runs on, as it does for the program: the shell's calls start it
        // once a process, so a later test of the binary would find it gone.
    }

    void ClearCommands()
    {
        m_device->WithModel([](DeviceModel& model) { model.m_commands.clear(); });
    }

    std::vector<std::string> Commands()
    {
        return m_device->WithModel([](DeviceModel& model) { return model.m_commands; });
    }

    // A pass ends once it has sent its last command; the device logs it when it has read it.
    bool WaitForLastCommand(const std::string& command)
    {
        return WaitUntil([&] {
            const std::vector<std::string> sent = Commands();
            return !sent.empty() && sent.back() == command;
        });
    }

    // The request of a built-in signal at 48 kHz on output L1, as the sheet would make it;
    // the identity word is the signal's own unless one is given.
    MeasureRequest MakeRequest(int signalId = 1897, int identity = -1)
    {
        MeasureRequest request;
        int count = 0;
        const float* samples = LoadTestSignal(static_cast<UINT>(signalId), &count);
        EXPECT_NE(samples, nullptr);
        m_signal.assign(samples, samples + count);
        request.signal = m_signal;
        request.signalId = identity >= 0 ? identity : signalId;
        request.sampleRate = 48000;
        request.inputMask = 1;
        request.outputMask = 1;
        request.averages = 1;
        request.ioConfig = 1 | 4; // analogue in and out
        request.wantDelay = true;
        request.wantReflection = true;
        return request;
    }

    static TInstancePtr<CMeasurePrcss> MakeProcess(MeasureRequest request)
    {
        return TInstancePtr<CMeasurePrcss>(new CMeasurePrcss(std::move(request)));
    }

    TInstancePtr<CMeasurePrcss> MakeProcess(int signalId = 1897, int identity = -1)
    {
        return MakeProcess(MakeRequest(signalId, identity));
    }

    // Starts the pass and waits for its end (stage 4 or 5, and the thread gone).
    static int Run(CMeasurePrcss& process, int timeoutMs = 60000)
    {
        process.Start();
        EXPECT_TRUE(WaitUntil(
            [&] {
                return process.GetStage() >= CMeasurePrcss::kStageFinished && !process.IsRunning();
            },
            timeoutMs));
        return process.GetStage();
    }

    std::string Log() const
    {
        std::ifstream in(m_folder + "/Measurement.log", std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // The log folder, and the run-time folder of the port locks.
    const sorvan::testing::TempFolder m_temp{"measure-test"};
    const std::string m_folder = m_temp.Text();
    const sorvan::testing::TempFolder m_runtime{"measure-run", {"XDG_RUNTIME_DIR"}};
    std::shared_ptr<BytePipe> m_pipe;
    std::unique_ptr<SimulatedDevice> m_device;
    TInstancePtr<CLink> m_link;
    std::shared_ptr<TestMeasureServices> m_services;
    std::vector<float> m_signal;
};
