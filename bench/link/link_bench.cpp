// The protocol's hot paths: building command lines, decoding replies, and moving bulk data
// through the link thread to the simulated device and back.
#include "devsim/SimulatedDevice.h"
#include "link/LinkMsg.h"
#include "link/LinkPipe.h"
#include "link/LinkWrap.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

// Times three stages of the link protocol, with each benchmark keeping its message or link for all
// iterations. CommandLine only fills a message and generates its text. LevelReply also feeds a
// prepared reply to the same message and decodes it into a float array. BulkRead needs a running
// device and an established link before its timed loop can start.
void CommandLine(benchmark::State& state)
{
    TInstancePtr<CLinkMsg> msg(new CLinkMsg);
    for (auto _ : state) {
        msg->SetMsgData(MSG_SETDELAY_ALL, 1, 2, 3, 4, 5, 6, -1);
        benchmark::DoNotOptimize(msg->GenerateTxBuf());
    }
}
BENCHMARK(CommandLine);

void LevelReply(benchmark::State& state)
{
    std::string reply = "\r\nLEV=0x3f800000";
    // Sixteen values follow the first, making the 17 that levels holds and that SetMsgData is told
    // to expect.
    for (int i = 1; i < 17; ++i)
        reply += ";0x3c23d70a";
    reply += "\r\n";
    float levels[17];
    sLinkCache cache;
    TInstancePtr<CLinkMsg> msg(new CLinkMsg);
    for (auto _ : state) {
        msg->SetMsgData(MSG_GETLEV, 0x20000000, 0, 0, 0, levels, 17);
        msg->GenerateTxBuf();
        msg->SetRxText(reply);
        msg->ProcessResponse(&cache);
        benchmark::DoNotOptimize(levels[16]);
    }
}
BENCHMARK(LevelReply);

// One program-area read of state.range(0) words per iteration, 1024-byte blocks.
void BulkRead(benchmark::State& state)
{
    auto pipe = std::make_shared<BytePipe>();
    SimulatedDevice device(pipe);
    device.Start();
    const int words = static_cast<int>(state.range(0));
    // Sized to exactly the number of words that ReadProg requests from area 1 below.
    device.WithModel([&](DeviceModel& model) {
        model.m_programAreas[1].assign(static_cast<std::size_t>(words), 0x12345678u);
    });
    TInstancePtr<CLinkPipe> link(new CLinkPipe(pipe));
    CLinkWrap wrap(link.get());
    while (!wrap.IsLinkOK())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::vector<int> buffer(static_cast<std::size_t>(words));
    for (auto _ : state) {
        wrap.ReadProg(words, 1, buffer.data());
        // Yielding instead of sleeping keeps a fixed wait out of the measured transfer time.
        while (wrap.WaitXmodem() != 100)
            std::this_thread::yield();
    }
    state.SetBytesProcessed(state.iterations() * words * 4);
    // Gives up this reference to the link while the device at the other end of the pipe still
    // runs.
    link = nullptr;
    device.Stop();
}
BENCHMARK(BulkRead)->Arg(16384)->Unit(benchmark::kMillisecond);

} // namespace
