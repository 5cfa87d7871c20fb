// Saving after a small change to a large compound file: committing one changed 4 KiB stream in a
// 200 MiB file should write well under 1 MiB and take milliseconds. The bytes written are counted
// by the kernel (/proc/self/io), independently of the library.
#include "storage/Storage.h"

#include <testing/TempFolder.h>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Measures what a small change costs in a large compound file, in time and in bytes written, and
// what merely opening that file costs. Both benchmarks use one file, built on the first call of
// File() and kept for the rest of the run. The byte count is the growth of the kernel's wchar
// counter around a write and its commit; it returns 0 if the counter cannot be read.
std::uint64_t BytesWrittenByThisProcess()
{
    std::ifstream io("/proc/self/io");
    std::string key;
    std::uint64_t value = 0;
    while (io >> key >> value)
        if (key == "wchar:")
            return value;
    return 0;
}

void WriteStream(IStorage* stg, const std::u16string& name, const std::vector<char>& bytes)
{
    IStream* stream = nullptr;
    if (stg->CreateStream(name.c_str(), 0x1012, 0, 0, &stream) != S_OK)
        std::abort();
    stream->Write(bytes.data(), static_cast<ULONG>(bytes.size()), nullptr);
    stream->Release();
}

std::u16string Wide(const std::string& text)
{
    // Widens char by char, which is correct only for ASCII text such as the stream names built
    // here.
    return std::u16string(text.begin(), text.end());
}

// A 200 MiB project-like file: 200 streams of 1 MiB, 4000 small object streams, one 4 KiB one.
struct LargeFile
{
    LargeFile()
    {
        IStorage* stg = nullptr;
        if (StgCreateDocfile(path.c_str(), 0x10022 | STGM_CREATE, 0, &stg) != S_OK)
            std::abort();
        const std::vector<char> big(1 << 20, 'b');
        for (int i = 0; i < 200; ++i) {
            WriteStream(stg, Wide("Array" + std::to_string(i)), big);
            // Commits after every 20 streams, at i = 19, 39 and so on to 199, so at most 20 MiB of
            // array data is uncommitted at a time.
            if (i % 20 == 19)
                stg->Commit(STGC_DEFAULT);
        }
        for (int i = 0; i < 4000; ++i)
            WriteStream(stg, Wide("Object" + std::to_string(i)), std::vector<char>(300, 'o'));
        WriteStream(stg, u"Changed", std::vector<char>(4096, 'c'));
        stg->Commit(STGC_DEFAULT);
        stg->Release();
    }
    const sorvan::testing::TempFolder folder{"storage-bench"};
    // Must stay declared after folder: members are initialised in declaration order, and both are
    // needed before the constructor body runs.
    const std::string path = folder.File("large.cfb");
};

LargeFile& File()
{
    static LargeFile file;
    return file;
}

void BM_CommitOneChanged4KiBStreamIn200MiB(benchmark::State& state)
{
    IStorage* stg = nullptr;
    if (StgOpenStorage(File().path.c_str(), nullptr, 0x10022, nullptr, 0, &stg) != S_OK)
        std::abort();
    std::vector<char> bytes(4096);
    std::uint64_t written = 0;
    char fill = 0;
    for (auto _ : state) {
        // A new fill value makes each round's bytes differ from those of the round before, so
        // every commit has a real change to store.
        std::fill(bytes.begin(), bytes.end(), ++fill);
        // Reading the counter adds to the kernel's read count, not to wchar, so the measurement
        // does not count itself.
        const std::uint64_t before = BytesWrittenByThisProcess();
        WriteStream(stg, u"Changed", bytes);
        if (stg->Commit(STGC_DEFAULT) != S_OK)
            std::abort();
        written += BytesWrittenByThisProcess() - before;
    }
    stg->Release();
    state.counters["bytes_written_per_commit"] =
        benchmark::Counter(static_cast<double>(written) / static_cast<double>(state.iterations()));
    state.counters["file_MiB"] =
        static_cast<double>(std::filesystem::file_size(File().path)) / (1 << 20);
}
BENCHMARK(BM_CommitOneChanged4KiBStreamIn200MiB)->Unit(benchmark::kMillisecond);

void BM_Open200MiB(benchmark::State& state)
{
    for (auto _ : state) {
        IStorage* stg = nullptr;
        if (StgOpenStorage(File().path.c_str(), nullptr, 0x10040, nullptr, 0, &stg) != S_OK)
            std::abort();
        stg->Release();
    }
}
BENCHMARK(BM_Open200MiB)->Unit(benchmark::kMillisecond);

} // namespace
