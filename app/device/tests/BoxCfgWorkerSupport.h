#pragma once

// What the configuration worker's tests share: a clock without waits, a host and an owner over
// a data-model configuration, a recording poster and message sink, a scripted link, and a
// tri-amp stereo configuration.
#include "device/BoxCfgProcess.h"
#include "device/DeviceJobCounter.h"

#include "BoxCfgTestSupport.h"

#include "common/InstancePtr.h"
#include "pelmo/TypeLibEnums.h"
#include "pelmo/classes/BoxCfgInterfaces.h"
#include "shell/DebugDump.h"
#include "shell/MessageSink.h"
#include "shell/ThreadRegistry.h"
#include "shell/WorkerNotify.h"

#include <rindle/Rindle.h>
#include <testing/TempFolder.h>
#include <testing/WaitFor.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace boxcfg_worker_test {

inline constexpr CommandTargetId kOwnerTarget = 77;

// A test's hook into a worker thread. Setting or clearing it waits for a call that is running,
// so what the hook wrote is the test's to read once it is cleared. Calls from the hook's own
// thread back into the fake may set it again.
template <class... Args> class WorkerHook
{
public:
    WorkerHook& operator=(std::function<void(Args...)> hook)
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        m_hook = std::move(hook);
        return *this;
    }
    void operator()(Args... args)
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        if (m_hook)
            m_hook(args...);
    }

private:
    std::recursive_mutex m_mutex;
    std::function<void(Args...)> m_hook;
};

// Pauses only a moment of real time, so that the link and device threads keep up, and counts
// the time asked for.
class FakeClock final : public IBoxCfgClock
{
public:
    void Sleep(DWORD milliseconds) override
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_sleeps.push_back(milliseconds);
        }
        m_now += milliseconds;
        m_onSleep(milliseconds);
        std::this_thread::sleep_for(std::chrono::microseconds(300));
    }
    std::uint64_t NowMs() override { return m_now.load(); }
    void Advance(std::uint64_t ms) { m_now += ms; }
    std::uint64_t Asked() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        std::uint64_t total = 0;
        for (DWORD s : m_sleeps)
            total += s;
        return total;
    }
    std::vector<DWORD> Sleeps() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_sleeps;
    }
    WorkerHook<DWORD> m_onSleep;

private:
    mutable std::mutex m_mutex;
    std::vector<DWORD> m_sleeps;
    std::atomic<std::uint64_t> m_now{1000000};
};

class RecordingPoster final : public IWorkerPoster
{
public:
    BOOL PostToMainWnd(UINT command, CommandTargetId target) override
    {
        if (target != kOwnerTarget)
            return TRUE;
        m_onPost(command);
        std::lock_guard<std::mutex> lock(m_mutex);
        m_posts.push_back(command);
        return TRUE;
    }
    std::vector<UINT> Posts() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_posts;
    }
    int Count(UINT command) const
    {
        int n = 0;
        for (UINT c : Posts())
            n += c == command;
        return n;
    }
    WorkerHook<UINT> m_onPost;

private:
    mutable std::mutex m_mutex;
    std::vector<UINT> m_posts;
};

class CapturingSink final : public IMessageSink
{
public:
    int ShowMessage(const std::string& text, UINT, UINT) override
    {
        m_texts.push_back(text);
        return IDOK;
    }
    std::vector<std::string> m_texts;
};

class FakeHost final : public IBoxCfgHost
{
public:
    CBoxInfo GetBoxInfo(float) override { return m_info; }
    CBoxInfo GetCachedBoxInfo() override { return m_cached; }
    BoxCfgIoState GetIoState() override { return m_io; }
    IBoxCfgOwner* GetControlPanel() override { return m_panel; }
    void RefreshControlPanel() override { ++m_refreshed; }

    CBoxInfo m_info;
    CBoxInfo m_cached;
    BoxCfgIoState m_io;
    IBoxCfgOwner* m_panel = nullptr;
    int m_refreshed = 0;
};

class TestOwner final : public IBoxCfgOwner
{
public:
    explicit TestOwner(IBoxCfg* config) : m_config(config) {}
    IBoxCfg* GetBoxCfg() override { return m_config; }
    float GetFirmwareTarget() override { return 0.0f; }
    float GetSampleRate() override { return m_rate; }
    void SyncProfiles() override { SyncBoxCfgProfiles(m_config); }
    void ReadZvATweaks(ZvATweaks& tweaks) override { ReadBoxCfgZvATweaks(m_config, tweaks); }
    BOOL GetEqualiserData(int profile, numrt::Array& f, numrt::Array& g, numrt::Array& w) override
    {
        return ReadBoxCfgEqualiserData(m_config, profile, f, g, w);
    }

    IBoxCfg* m_config;
    float m_rate = 48000.0f;
};

// A device description of firmware `code` with the default flash (3 x 16384 words, 4 profiles
// of 6 outputs, 256-byte bank names) and compression format `format`.
inline CBoxInfo Device(std::uint32_t code, int format, unsigned config = 0x00364100)
{
    return CBoxInfo(static_cast<int>(code), config, format);
}
inline constexpr std::uint32_t kOwnFirmware = 0x00600802;     // 60.08
inline constexpr std::uint32_t kPartnerFirmware = 0x01070050; // 107.00, partner hardware

// One edge of a speaker's driver section.
struct Edge
{
    LONG mode; // PQSimpleFilterMode
    float low, high;
};

// Fills a configuration with one tri-amp stereo system in all four profiles: woofer low-pass at
// 300 Hz, mid band-pass 300 Hz to 3 kHz, tweeter high-pass at 3 kHz, Linkwitz-Riley 24 dB.
inline void MakeTriAmpStereo(IBoxCfg* config, int rate = 48000)
{
    for (LONG p = 0; p < 4; ++p) {
        com::ComPtr<IBoxCfgBank> bank;
        ASSERT_EQ(config->get_Bank(p, bank.Put()), S_OK);
        ASSERT_EQ(bank->put_Config(PQ_BM_TRIAMP), S_OK);
        ASSERT_EQ(bank->put_SampleRate(rate), S_OK);
        com::ComPtr<IBoxCfgSpkrs> speakers;
        ASSERT_EQ(bank->get_Spkrs(speakers.Put()), S_OK);
        for (LONG s : {1L, 4L}) {
            com::ComPtr<IBoxCfgSpkr> spk;
            ASSERT_EQ(speakers->get_Item(s, spk.Put()), S_OK);
            ASSERT_EQ(spk->put_ConfigID(PQ_TRIAMP), S_OK);
            ASSERT_EQ(spk->put_Mode(PQ_FM_CROSSOVER), S_OK);
            ASSERT_EQ(spk->put_DelayMs(s == 1 ? 0.5f : 0.0f), S_OK);
            const Edge edges[3] = {
                {PQ_LFM_LOWPASS, 0, 300}, {PQ_LFM_BANDPASS, 300, 3000}, {PQ_LFM_HIGHPASS, 3000, 0}};
            for (SHORT d = 1; d <= 3; ++d) {
                const Edge& e = edges[d - 1];
                ASSERT_EQ(spk->put_FilterEnable(d, 1), S_OK);
                ASSERT_EQ(spk->put_FilterTweak(d, PQ_TWEAK_ON), S_OK);
                ASSERT_EQ(spk->put_FilterMode(d, e.mode), S_OK);
                ASSERT_EQ(spk->put_FilterFrequencyHi(d, e.low), S_OK);
                ASSERT_EQ(spk->put_FilterFrequencyLo(d, e.high), S_OK);
                for (auto put : {&IBoxCfgSpkr::put_FilterSlopeHi, &IBoxCfgSpkr::put_FilterSlopeLo})
                    ASSERT_EQ((spk.Get()->*put)(d, 24.0f), S_OK);
                for (auto put : {&IBoxCfgSpkr::put_FilterQHi, &IBoxCfgSpkr::put_FilterQLo})
                    ASSERT_EQ((spk.Get()->*put)(d, 0.70710678f), S_OK);
                for (auto put :
                     {&IBoxCfgSpkr::put_FilterMethodHi, &IBoxCfgSpkr::put_FilterMethodLo})
                    ASSERT_EQ((spk.Get()->*put)(d, PQ_LINKWITZ_RILEY), S_OK);
            }
        }
    }
}

// A link that answers at once and keeps what is written, for the job machine's tests.
class FakeLink final : public IBoxCfgLink
{
public:
    int IsLinkOK() override { return m_bLinkOK; }
    RespCode GetStatus(int* status) override
    {
        Log("Getstat");
        *status = m_status;
        return RC_OK;
    }
    RespCode FilterEnable(int a, int b) override
    {
        Log("Benable " + std::to_string(a) + " " + std::to_string(b));
        if (a == 0)
            m_status &= ~1;
        else
            m_status |= 1;
        return Result("Benable");
    }
    RespCode WriteProg(int words, int, int* data) override
    {
        Log("Pwrite " + std::to_string(words));
        m_area.assign(data, data + words);
        m_percent = 0;
        return Result("Pwrite");
    }
    RespCode ReadProg(int words, int, int* data) override
    {
        Log("Pread " + std::to_string(words));
        for (int i = 0; i < words; ++i)
            data[i] =
                i < static_cast<int>(m_area.size()) ? m_area[static_cast<std::size_t>(i)] : -1;
        m_percent = 0;
        return Result("Pread");
    }
    // The transfer moves on by a step each poll.
    int WaitXmodem() override
    {
        const int now = m_percent;
        m_percent = std::min(100, m_percent + m_step);
        return now;
    }
    int UserCancelXmodem() override
    {
        Log("cancel");
        m_percent = 100;
        return 0;
    }
    int GetXmodemResult() override { return m_xmodemResult; }
    RespCode WriteEQ(int channel, int point, _PARAMETRICDATAV1*) override
    {
        Log("Ewrite " + std::to_string((channel * 80 + point * 8) / 4));
        return Result("Ewrite");
    }
    RespCode SaveToFlash(int type) override
    {
        Log("Save " + std::to_string(type));
        return Result("Save");
    }
    RespCode LoadFromFlash(int type) override
    {
        Log("Load " + std::to_string(type));
        return Result("Load");
    }

    std::vector<std::string> Calls() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_calls;
    }
    void Fail(const std::string& keyword, RespCode code) { m_failures[keyword] = code; }

    int m_bLinkOK = 1;
    int m_status = 1;
    int m_step = 100;
    int m_xmodemResult = 0;
    std::vector<int> m_area;

private:
    void Log(const std::string& call)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_calls.push_back(call);
    }
    RespCode Result(const std::string& keyword) const
    {
        const auto it = m_failures.find(keyword);
        return it == m_failures.end() ? RC_OK : it->second;
    }

    mutable std::mutex m_mutex;
    std::vector<std::string> m_calls;
    std::map<std::string, RespCode> m_failures;
    std::atomic<int> m_percent{100};
};

template <class Condition> bool WaitUntil(Condition condition, int timeoutMs = 120000)
{
    return sorvan::testing::WaitFor(condition, timeoutMs);
}

// A worker over a configuration of the test project, with everything the program would give.
class WorkerFixture : public boxcfg_test::BoxCfgFixture
{
protected:
    void SetUp() override
    {
        BoxCfgFixture::SetUp();
        RindleInitialize();
        StartupGate().SetEvent();
        SetWorkerPoster(&m_poster);
        SetMessageSink(&m_sink);
        // A read job saves the image it read into the log folder, or beside the test without one.
        SetMatlabDebugLog(false, m_logTemp.Path().string());
        m_config = AddConfig(u"Tri-amp stereo system");
        m_owner = std::make_unique<TestOwner>(m_config.Get());
        m_host.m_info = m_host.m_cached = Device(kOwnFirmware, 4);
    }

    void TearDown() override
    {
        StopWorker();
        SetWorkerPoster(nullptr);
        SetMessageSink(nullptr);
        SetMatlabDebugLog(false, "");
        RindleTerminate();
    }

    CBoxCfgProcess& MakeWorker(IBoxCfgLink* link, IRindleCalls* calls = nullptr)
    {
        m_worker = new CBoxCfgProcess(link, &m_host, &m_clock, calls);
        m_worker->SetOwner(kOwnerTarget);
        return *m_worker;
    }

    void StopWorker()
    {
        // A test that ended early may have left its hooks over locals that are gone.
        m_clock.m_onSleep = nullptr;
        m_poster.m_onPost = nullptr;
        if (!m_worker)
            return;
        m_worker->Stop(TRUE);
        EXPECT_TRUE(WaitUntil([&] { return !m_worker->IsRunning(); }));
        m_worker = nullptr;
    }

    // Sets the job, starts the thread and waits until the job has ended.
    void RunJob(UINT job)
    {
        m_worker->SetJob(job);
        m_worker->StartThread();
        ASSERT_TRUE(WaitUntil([&] { return m_worker->IsJobDone() && !m_worker->IsJobRunning(); }));
    }

    const sorvan::testing::TempFolder m_logTemp{"boxcfg-log"};
    FakeClock m_clock;
    RecordingPoster m_poster;
    CapturingSink m_sink;
    FakeHost m_host;
    com::ComPtr<IBoxCfg> m_config;
    std::unique_ptr<TestOwner> m_owner;
    TInstancePtr<CBoxCfgProcess> m_worker;
};

} // namespace boxcfg_worker_test
