// The program's shut-down save (every application and workspace value, about a hundred) into
// its own settings file: each value saved on its own, as a batch of them, and the floor of one
// safe replacement of a file of that size. The counters give the ratios.
#include "halvane/AppSettings.h"
#include "halvane/SettingsStore.h"
#include "halvane/VeskelApp.h"

#include "common/ReplaceFile.h"

#include <benchmark/benchmark.h>
#include <testing/TempFolder.h>

#include <fstream>
#include <sstream>
#include <string>

namespace {

const sorvan::testing::TempFolder& Config()
{
    static const sorvan::testing::TempFolder folder("settings-bench", {"XDG_CONFIG_HOME"});
    return folder;
}

void Save(CRegistrySettingsStore& store, CAppSettings& settings, bool batched)
{
    if (batched)
        store.BeginBatch();
    settings.SaveApplication(store, true, true);
    settings.SaveWorkSpace(store);
    store.WriteInt("Application", "LastExitOK", 1);
    if (batched && !store.EndBatch())
        std::abort();
}

void BM_ShutdownSave(benchmark::State& state)
{
    Config();
    const bool batched = state.range(0) != 0;
    CRegistrySettingsStore store(kRegistryKey, "Bench V1");
    CAppSettings settings;
    Save(store, settings, true); // the file exists, as it does at every shut-down but the first
    for (auto _ : state)
        Save(store, settings, batched);
    state.SetLabel(batched ? "one batch" : "value by value");
}
BENCHMARK(BM_ShutdownSave)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// One replacement of the same file's bytes: the floor a batch cannot go below.
void BM_ReplaceFloor(benchmark::State& state)
{
    Config();
    CRegistrySettingsStore store(kRegistryKey, "Bench V1");
    CAppSettings settings;
    Save(store, settings, true);
    const std::string file = Config().File("Tavo/Bench V1.ini");
    std::stringstream text;
    text << std::ifstream(file, std::ios::binary).rdbuf();
    const std::string bytes = text.str();
    for (auto _ : state)
        if (sorvan::files::ReplaceFileContents(file, bytes.data(), bytes.size()) != 0)
            std::abort();
    state.counters["bytes"] = static_cast<double>(bytes.size());
}
BENCHMARK(BM_ReplaceFloor)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
