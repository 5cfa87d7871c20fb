// A full speaker design through the design worker (levels 1 to 6: the first pass's alignment,
// windowing, conditioning, crossovers, smoothing and rescale with every display block, then
// the full design's group-delay correction and the corrections' displays), for a three-way
// stereo speaker measured at 48 kHz, with a new design's parameters and the device's filter
// lengths. Compare with rindle_chain_bench, the bare numeric chain of the same design.
// With DESIGN_DUMP set to a file name the last design's corrections, delays and errors are
// written there (%.17g, one value a line), for design_speedup.sh's comparison of two trees.

#include "../../app/design/tests/TriAmpStereo.h"

#include "design/DesignSpkrProcess.h"
#include "link/BoxInfo.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

namespace {

CMklArray Row(std::initializer_list<double> v)
{
    const std::vector<double> values(v);
    return CMklArray(1, static_cast<int>(values.size()), values.data(), nullptr);
}

struct Design
{
    std::vector<TInstancePtr<CPelmCube>> cubes;
    TInstancePtr<CDesignSpkrProcess> worker{new CDesignSpkrProcess};

    Design()
    {
        const CBoxInfo box;
        worker->SetDriverCount(3);
        worker->SetSampleRate(48000);
        worker->SetMaxDelay(3);
        worker->SetGDTol(0.5f);
        worker->SetMagTol(0.2f);
        worker->SetMaxOffset(0.2f);
        worker->SetMeasureWindow(5, 20);
        worker->SetCrossoverData(Row({300, 3000}), Row({1, 1}));
        worker->SetCrossoverMethod("lin");
        worker->SetLimitData(Row({20, 200, 20000}), Row({3, 6}), Row({12, 12}));
        worker->SetLmtSmooth(0.5f);
        worker->SetMeasSmooth(1);
        worker->SetStepResponseCorr(1);
        worker->SetOptMethod(1);
        worker->UpdateFilterLengths(box, 2);
        for (int s = 0; s < triamp::kSpeakers; ++s) {
            const std::vector<double> x = triamp::Speaker(s);
            TInstancePtr<CPelmCube> cube(new CPelmCube);
            cube->SetSource(CMklArray(triamp::kSamples, triamp::kWays, x.data(), nullptr), 48000);
            cubes.push_back(cube);
            worker->AddSpeaker(cube.get(), kSpeakerMeasurement, 48000, 1.0);
        }
    }
    void Run()
    {
        worker->SetCommand(6);
        worker->RunPass(); // the first pass with a level: the basic stages
        worker->RunPass(); // the full design
    }
    void Dump(const char* file)
    {
        std::FILE* out = std::fopen(file, "w");
        if (!out)
            return;
        for (int s = 0; s < worker->GetSpeakerCount(); ++s) {
            std::fprintf(out, "delay %.17g\ngd %.17g\nmag %.17g\n", worker->GetSpeakerActDelay(s),
                         worker->GetSpeakerActGDError(s), worker->GetSpeakerActMagError(s));
            const CMklArray c = worker->GetSpeakerCorrection(s);
            for (int j = 1; j <= c.Size(2); ++j)
                for (int i = 1; i <= c.Size(1); ++i)
                    std::fprintf(out, "%.17g\n", c.GetAt(i, j).re);
        }
        std::fclose(out);
    }
};

void BM_FullSpeakerDesign(benchmark::State& state)
{
    int status = 0, rows = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Design design;
        state.ResumeTiming();
        design.Run();
        state.PauseTiming();
        status = design.worker->GetStatus();
        rows = design.worker->GetSpeakerCorrection(0).Size(1);
        if (const char* file = std::getenv("DESIGN_DUMP"))
            design.Dump(file);
        state.ResumeTiming();
    }
    state.counters["status"] = status; // 3: corrections designed
    state.counters["rows"] = rows;
}

} // namespace

BENCHMARK(BM_FullSpeakerDesign)->Unit(benchmark::kMillisecond)->MinTime(2.0);
