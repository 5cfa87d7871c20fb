// Opening and saving cost what a project holds in objects, not what its file weighs: two files
// with the same 2,000 object streams, directory and root streams, one of 11 MB and one of 1 GB
// (the difference is in ten array streams). Each round opens both as the data model does (read
// the root streams and the directory), or saves one 16-byte change in an object stream of
// each; the counters give the time per file and the ratio of the large file to the small one.
#include "storage/Storage.h"

#include <testing/TempFolder.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr int kObjects = 2000;
constexpr int kArrays = 10;
constexpr DWORD kProjectMode = 0x10012; // transacted, read-write, exclusive

std::u16string Wide(const std::string& text)
{
    return std::u16string(text.begin(), text.end());
}

void WriteStream(IStorage* stg, const std::u16string& name, const void* bytes, std::size_t size,
                 bool replace = true)
{
    IStream* stream = nullptr;
    const HRESULT hr = replace ? stg->CreateStream(name.c_str(), 0x1012, 0, 0, &stream)
                               : stg->OpenStream(name.c_str(), nullptr, 0x12, 0, &stream);
    if (hr != S_OK)
        std::abort();
    if (stream->Write(bytes, static_cast<ULONG>(size), nullptr) != S_OK)
        std::abort();
    stream->Release();
}

void ReadStream(IStorage* stg, const char16_t* name)
{
    IStream* stream = nullptr;
    if (stg->OpenStream(name, nullptr, 0x10, 0, &stream) != S_OK)
        std::abort();
    STATSTG stat;
    stream->Stat(&stat, STATFLAG_NONAME);
    std::vector<char> bytes(stat.cbSize);
    stream->Read(bytes.data(), static_cast<ULONG>(bytes.size()), nullptr);
    stream->Release();
}

struct ProjectFile
{
    explicit ProjectFile(std::size_t arrayBytes)
    {
        IStorage* stg = nullptr;
        if (StgCreateDocfile(path.c_str(), kProjectMode | STGM_CREATE, 0, &stg) != S_OK)
            std::abort();
        const std::vector<char> object(300, 'o');
        for (int i = 0; i < kObjects; ++i)
            WriteStream(stg, Wide("Object" + std::to_string(i)), object.data(), object.size());
        const std::vector<char> directory(52 * kObjects, 'd');
        WriteStream(stg, u"ROOTDIR-V100", directory.data(), directory.size());
        WriteStream(stg, u"ROOT-V200", object.data(), 100);
        if (stg->Commit(STGC_DEFAULT) != S_OK)
            std::abort();
        // Array streams one at a time, each committed, so that memory stays small.
        const std::vector<char> chunk(1 << 20, 'a');
        for (int a = 0; a < kArrays; ++a) {
            const std::u16string name = Wide("Array" + std::to_string(a));
            IStream* stream = nullptr;
            if (stg->CreateStream(name.c_str(), 0x1012, 0, 0, &stream) != S_OK)
                std::abort();
            for (std::size_t done = 0; done < arrayBytes; done += chunk.size())
                stream->Write(chunk.data(), static_cast<ULONG>(chunk.size()), nullptr);
            stream->Release();
            if (stg->Commit(STGC_DEFAULT) != S_OK)
                std::abort();
        }
        stg->Release();
        megabytes = static_cast<double>(std::filesystem::file_size(path)) / 1e6;
    }
    const sorvan::testing::TempFolder folder{"storage-size"};
    const std::string path = folder.File("project.cfb");
    double megabytes = 0;
};

ProjectFile& Small()
{
    static ProjectFile file(1u << 20); // 11 MB
    return file;
}
ProjectFile& Large()
{
    static ProjectFile file(100u << 20); // 1 GB
    return file;
}

double Seconds(std::chrono::steady_clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

void Report(benchmark::State& state, double small, double large)
{
    const double rounds = static_cast<double>(state.iterations());
    state.counters["small_ms"] = small / rounds * 1e3;
    state.counters["large_ms"] = large / rounds * 1e3;
    state.counters["large_over_small"] = large / small;
    state.counters["small_MB"] = Small().megabytes;
    state.counters["large_MB"] = Large().megabytes;
}

double TimeOpen(const ProjectFile& file)
{
    const auto start = std::chrono::steady_clock::now();
    IStorage* stg = nullptr;
    if (StgOpenStorage(file.path.c_str(), nullptr, kProjectMode, nullptr, 0, &stg) != S_OK)
        std::abort();
    ReadStream(stg, u"ROOT-V200");
    ReadStream(stg, u"ROOTDIR-V100");
    stg->Release();
    return Seconds(std::chrono::steady_clock::now() - start);
}

void BM_OpenProject11MBvs1GB(benchmark::State& state)
{
    Small();
    Large();
    double small = 0;
    double large = 0;
    for (auto _ : state) {
        small += TimeOpen(Small());
        large += TimeOpen(Large());
    }
    Report(state, small, large);
}
BENCHMARK(BM_OpenProject11MBvs1GB)->Unit(benchmark::kMillisecond);

// The file is opened before the clock starts: what is timed is the change and its commit.
double TimeSave(const ProjectFile& file, int round)
{
    IStorage* stg = nullptr;
    if (StgOpenStorage(file.path.c_str(), nullptr, kProjectMode, nullptr, 0, &stg) != S_OK)
        std::abort();
    char change[16];
    for (char& c : change)
        c = static_cast<char>(round);
    const std::u16string name = Wide("Object" + std::to_string(round % kObjects));
    const auto start = std::chrono::steady_clock::now();
    WriteStream(stg, name, change, sizeof change, false);
    if (stg->Commit(STGC_DEFAULT) != S_OK)
        std::abort();
    const double seconds = Seconds(std::chrono::steady_clock::now() - start);
    stg->Release();
    return seconds;
}

void BM_SaveOneChange11MBvs1GB(benchmark::State& state)
{
    Small();
    Large();
    double small = 0;
    double large = 0;
    int round = 0;
    for (auto _ : state) {
        small += TimeSave(Small(), round);
        large += TimeSave(Large(), round);
        ++round;
    }
    Report(state, small, large);
}
BENCHMARK(BM_SaveOneChange11MBvs1GB)->Unit(benchmark::kMillisecond);

} // namespace
