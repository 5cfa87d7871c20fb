// Job 2 of the configuration worker (compute and export) for a tri-amp stereo configuration at
// 48 kHz in all four profiles, stage by stage. The worker's fixed pauses go to a clock that does
// not wait, so the figures are the computation alone.
#include "device/BoxCfgProcess.h"

#include "pelmo/TypeLibEnums.h"
#include "pelmo/classes/BoxCfgInterfaces.h"
#include "pelmo/classes/RootInterfaces.h"
#include "pelmo/classes/Roots.h"

#include "com/Bstr.h"
#include "com/Unknown.h"

#include <testing/TempFolder.h>
#include <rindle/Rindle.h>

#include <benchmark/benchmark.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <unistd.h>

namespace {

// Sleep returns at once and NowMs stays at 0, so the worker sees no time pass; code that waits for
// NowMs to advance would not end with this clock.
class NoWaitClock final : public IBoxCfgClock
{
public:
    void Sleep(DWORD) override {}
    std::uint64_t NowMs() override { return 0; }
};

// Fixed answers in place of a device: both box queries give the same CBoxInfo, and there is no
// control panel to refresh.
class Host final : public IBoxCfgHost
{
public:
    // Firmware 60.08, layout 4, 3 x 16384 words of filter flash, 4 profiles of 6 outputs.
    CBoxInfo GetBoxInfo(float) override { return CBoxInfo(0x00600802, 0x00364100, 4); }
    CBoxInfo GetCachedBoxInfo() override { return GetBoxInfo(0); }
    BoxCfgIoState GetIoState() override { return {}; }
    IBoxCfgOwner* GetControlPanel() override { return nullptr; }
    void RefreshControlPanel() override {}
};

class Owner final : public IBoxCfgOwner
{
public:
    // Keeps the plain pointer without taking a reference, so the configuration has to outlive the
    // Owner.
    explicit Owner(IBoxCfg* config) : m_config(config) {}
    IBoxCfg* GetBoxCfg() override { return m_config; }
    float GetFirmwareTarget() override { return 0; }
    float GetSampleRate() override { return 48000; }
    void SyncProfiles() override { SyncBoxCfgProfiles(m_config); }
    void ReadZvATweaks(ZvATweaks& t) override { ReadBoxCfgZvATweaks(m_config, t); }
    BOOL GetEqualiserData(int p, numrt::Array& f, numrt::Array& g, numrt::Array& w) override
    {
        return ReadBoxCfgEqualiserData(m_config, p, f, g, w);
    }

private:
    IBoxCfg* m_config;
};

void Check(HRESULT hr)
{
    // FAILED is true for negative codes only, so a success code other than S_OK passes.
    if (FAILED(hr))
        throw std::runtime_error("data model");
}

// Woofer below 300 Hz, mid-range to 3 kHz, tweeter above, Linkwitz-Riley 24 dB, per side.
void MakeTriAmpStereo(IBoxCfg* config)
{
    for (LONG p = 0; p < 4; ++p) {
        com::ComPtr<IBoxCfgBank> bank;
        Check(config->get_Bank(p, bank.Put()));
        Check(bank->put_Config(PQ_BM_TRIAMP));
        Check(bank->put_SampleRate(48000));
        com::ComPtr<IBoxCfgSpkrs> speakers;
        Check(bank->get_Spkrs(speakers.Put()));
        // Items 1 and 4 begin the two sides, three drivers apart.
        for (LONG s : {1L, 4L}) {
            com::ComPtr<IBoxCfgSpkr> spk;
            Check(speakers->get_Item(s, spk.Put()));
            Check(spk->put_ConfigID(PQ_TRIAMP));
            Check(spk->put_Mode(PQ_FM_CROSSOVER));
            // The half millisecond on the first side alone is 24 samples at 48 kHz, so the two
            // sides do not have equal delays.
            Check(spk->put_DelayMs(s == 1 ? 0.5f : 0.0f));
            const LONG modes[3] = {PQ_LFM_LOWPASS, PQ_LFM_BANDPASS, PQ_LFM_HIGHPASS};
            const float lows[3] = {0, 300, 3000}, highs[3] = {300, 3000, 0};
            for (SHORT d = 1; d <= 3; ++d) {
                Check(spk->put_FilterEnable(d, 1));
                Check(spk->put_FilterMode(d, modes[d - 1]));
                // Hi is the high-pass edge and so takes the lower limit of the band, Lo the
                // low-pass edge with the upper limit: the mid-range gets Hi 300 and Lo 3000. A 0
                // goes in where the band has no such edge, as for the woofer's Hi.
                Check(spk->put_FilterFrequencyHi(d, lows[d - 1]));
                Check(spk->put_FilterFrequencyLo(d, highs[d - 1]));
                Check(spk->put_FilterSlopeHi(d, 24));
                Check(spk->put_FilterSlopeLo(d, 24));
                Check(spk->put_FilterQHi(d, 0.70710678f));
                Check(spk->put_FilterQLo(d, 0.70710678f));
                Check(spk->put_FilterMethodHi(d, PQ_LINKWITZ_RILEY));
                Check(spk->put_FilterMethodLo(d, PQ_LINKWITZ_RILEY));
            }
        }
    }
}

using Stage = std::function<BOOL(CBoxCfgProcess&)>;

// Job 2 with an export name, in order.
const std::vector<std::pair<const char*, Stage>>& Stages()
{
    // The position is the stage number: BM_Stage takes it as its argument and RunStages goes
    // through the positions in order. A stage added here also needs the DenseRange(0, 11) below
    // extended, and one moved changes what the later stages find.
    static const std::vector<std::pair<const char*, Stage>> stages = {
        {"MakeCrossovers", [](CBoxCfgProcess& w) { return w.MakeCrossovers(10); }},
        {"MakeEqualisers", [](CBoxCfgProcess& w) { return w.MakeEqualisers(10); }},
        {"CombineFilters", [](CBoxCfgProcess& w) { return w.CombineFilters(10); }},
        {"BankAlign", [](CBoxCfgProcess& w) { return w.BankAlign(10); }},
        {"CheckConstraints", [](CBoxCfgProcess& w) { return w.CheckConstraints(10); }},
        {"stateSaveToMkl", [](CBoxCfgProcess& w) { return w.stateSaveToMkl(10); }},
        {"SResample", [](CBoxCfgProcess& w) { return w.SResample(10); }},
        {"InitFlashImage", [](CBoxCfgProcess& w) { return w.InitFlashImage(10); }},
        {"CompressFilters", [](CBoxCfgProcess& w) { return w.CompressFilters(10); }},
        {"WriteBankNames", [](CBoxCfgProcess& w) { return w.WriteBankNames(5); }},
        {"DumpFlashImage", [](CBoxCfgProcess& w) { return w.DumpFlashImage(4); }},
        {"ExportImage", [](CBoxCfgProcess& w) { return w.ExportImage(1); }},
    };
    return stages;
}

struct Setup
{
    Setup()
    {
        RindleInitialize();
        Check(CProject::CreateInstance(IProject::iid, project.PutVoid()));
        com::ComPtr<IBoxCfgs> configs;
        Check(project->get_BoxCfgs(configs.Put()));
        Check(configs->Add(com::ComBstr(u"Benchmark system").Get(), config.Put()));
        MakeTriAmpStereo(config.Get());
        owner = std::make_unique<Owner>(config.Get());
    }

    std::unique_ptr<CBoxCfgProcess> Worker()
    {
        // Every call makes a new worker, so no results in it carry over from an earlier run. It
        // gets the addresses of host and clock and so must not outlive the Setup; the workers
        // share one export path.
        auto worker = std::make_unique<CBoxCfgProcess>(nullptr, &host, &clock);
        if (!worker->LoadFromModel(owner.get()))
            throw std::runtime_error("load");
        worker->SetExportFileName(exportPath);
        return worker;
    }

    // Members are destroyed in reverse order, so the Owner goes before the configuration it points
    // to. folder has to stand before exportPath, whose initialiser asks it for the file name.
    NoWaitClock clock;
    Host host;
    com::ComPtr<IProject> project;
    com::ComPtr<IBoxCfg> config;
    std::unique_ptr<Owner> owner;
    const sorvan::testing::TempFolder folder{"boxcfg-bench"};
    const std::string exportPath = folder.File("export.bin");
};

Setup& TheSetup()
{
    // Built at the first call and then shared by the benchmarks, so the model is made once per run
    // of the program.
    static Setup setup;
    return setup;
}

void RunStages(benchmark::State& state, CBoxCfgProcess& worker, std::size_t first, std::size_t last)
{
    // Runs the half-open range, first to last - 1. A stage that returns FALSE is reported by name,
    // and the loop still goes on to the next.
    for (std::size_t i = first; i < last; ++i)
        if (!Stages()[i].second(worker))
            state.SkipWithError(Stages()[i].first);
}

// One stage, from the results of the stages before it.
void BM_Stage(benchmark::State& state)
{
    const auto index = static_cast<std::size_t>(state.range(0));
    state.SetLabel(Stages()[index].first);
    for (auto _ : state) {
        state.PauseTiming();
        auto worker = TheSetup().Worker();
        // For index 3 this runs MakeCrossovers, MakeEqualisers and CombineFilters untimed;
        // BankAlign alone is then timed below.
        RunStages(state, *worker, 0, index);
        state.ResumeTiming();
        RunStages(state, *worker, index, index + 1);
        state.PauseTiming();
        worker.reset();
        state.ResumeTiming();
    }
}
// A few runs each: every run first repeats the stages before it, untimed.
BENCHMARK(BM_Stage)->DenseRange(0, 11)->Iterations(3)->Unit(benchmark::kMillisecond);

// The whole job: the model load on the user-interface thread, then every stage.
void BM_Job2Export(benchmark::State& state)
{
    for (auto _ : state) {
        auto worker = TheSetup().Worker();
        RunStages(state, *worker, 0, Stages().size());
        benchmark::DoNotOptimize(worker->GetPackingScale());
        state.PauseTiming();
        worker.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_Job2Export)->Iterations(5)->Unit(benchmark::kMillisecond);

// The load alone.
void BM_LoadFromModel(benchmark::State& state)
{
    for (auto _ : state) {
        // The worker is released at the end of each pass inside the timed part, so the figure
        // covers making and releasing it as well as the load.
        auto worker = TheSetup().Worker();
        benchmark::DoNotOptimize(worker.get());
    }
}
BENCHMARK(BM_LoadFromModel)->Iterations(20)->Unit(benchmark::kMillisecond);

} // namespace
