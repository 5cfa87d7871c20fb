// A project directory holds every object of its file: lookups by id must stay logarithmic and
// caching an image must not cost more than its bytes.
#include "pelmo/ObjectId.h"
#include "pelmo/ObjectStore.h"
#include "pelmo/StoreStreams.h"

#include <benchmark/benchmark.h>

#include <random>

namespace {

// Times the object store's lookup, image caching and directory writing, and the encoding of an id
// as a name. The ids come from generators with fixed seeds, so every run works on the same data.
// Stores are filled before the loops, which leaves only the measured operation inside.
ObjectId RandomId(std::mt19937& rng)
{
    ObjectId id;
    for (BYTE& b : id.bytes)
        b = static_cast<BYTE>(rng());
    return id;
}

void BM_DirectoryLookup(benchmark::State& state)
{
    std::mt19937 rng(1);
    CObjectStore store;
    std::vector<ObjectId> ids;
    for (int i = 0; i < state.range(0); ++i) {
        ids.push_back(RandomId(rng));
        store.InsertEntry(ids.back(), ObjectId{}, ObjectId{});
    }
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(store.FindEntry(ids[i]));
        // The stride is odd and the sizes are powers of two, so every id is visited before one
        // repeats, in an order unlike that of insertion. With 1024 ids the indices run 0, 751,
        // 478.
        i = (i + 7919) % ids.size();
    }
}
BENCHMARK(BM_DirectoryLookup)->Range(1 << 10, 1 << 18);

void BM_CacheImageWithoutEviction(benchmark::State& state)
{
    std::mt19937 rng(2);
    CObjectStore store;
    std::vector<ObjectId> ids;
    for (int i = 0; i < 4096; ++i) {
        ids.push_back(RandomId(rng));
        store.InsertEntry(ids.back(), ObjectId{}, ObjectId{});
    }
    // One image is shared by all the ids, so its allocation and filling stay out of the timing.
    auto image = std::make_shared<std::vector<BYTE>>(static_cast<std::size_t>(state.range(0)), 1);
    std::size_t i = 0;
    for (auto _ : state) {
        store.CacheImage(nullptr, 0, ids[i], image, 1);
        i = (i + 1) % ids.size();
    }
}
BENCHMARK(BM_CacheImageWithoutEviction)->Arg(64)->Arg(65536);

void BM_StreamName(benchmark::State& state)
{
    std::mt19937 rng(3);
    const ObjectId id = RandomId(rng);
    WCHAR name[28];
    for (auto _ : state) {
        EncodeObjectId(name, id.data());
        benchmark::DoNotOptimize(name);
    }
}
BENCHMARK(BM_StreamName);

void BM_WriteRootDir(benchmark::State& state)
{
    std::mt19937 rng(4);
    CObjectStore store;
    for (int i = 0; i < state.range(0); ++i)
        store.InsertEntry(RandomId(rng), ObjectId{}, ObjectId{});
    for (auto _ : state) {
        // A new writer each round keeps the output from piling up across rounds.
        CByteVectorWriter writer;
        WriteRootDir(store, writer);
        benchmark::DoNotOptimize(writer.Bytes().data());
    }
}
BENCHMARK(BM_WriteRootDir)->Arg(10000);

} // namespace
