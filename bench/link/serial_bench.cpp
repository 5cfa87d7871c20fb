// XMODEM transfers through the serial transport to "devsim --pty": pacing the line at 115200
// baud, how close the payload rate comes to what the line can carry; unpaced, what the
// transport itself costs.
#include "DevsimProcess.h"

#include "link/LinkRS232.h"
#include "link/LinkWrap.h"

#include <benchmark/benchmark.h>
#include <testing/TempFolder.h>
#include <testing/WaitFor.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace {

constexpr double kBaud = 115200.0;

// Payload bytes a second that blocks of `size` bytes can carry at most: each costs its header,
// data and CRC (size + 5 bytes) plus the one-byte acknowledgement, at ten bits a byte.
constexpr double PayloadLimit(double size)
{
    return kBaud / 10.0 * size / (size + 6.0);
}

// The firmware the simulator describes decides the block size.
constexpr const char* kLongBlockFirmware = "0x00600802";
constexpr const char* kShortBlockFirmware = "0x00430502";

template <class Condition> bool WaitFor(Condition condition, int timeoutMs)
{
    return sorvan::testing::WaitFor(condition, timeoutMs, 1);
}

// Runs one transfer an iteration on a link to the simulator's port, timed from the command to
// the end of its XMODEM phase; the seconds they took, 0 when the link or a transfer failed.
template <class Transfer>
double TimeTransfers(benchmark::State& state, const std::string& port, int words, int phaseMs,
                     Transfer transfer)
{
    CLink::ms_strPortName = port;
    double seconds = 0.0;
    {
        TInstancePtr<CLinkRS232> link(new CLinkRS232);
        CLinkWrap wrap(link.get());
        if (!WaitFor([&] { return wrap.IsLinkOK() != 0; }, 10000)) {
            state.SkipWithError("the link did not come up");
            return 0.0;
        }
        for (auto _ : state) {
            TInstancePtr<CLinkMsg> msg(new CLinkMsg);
            const auto start = std::chrono::steady_clock::now();
            transfer(wrap, msg.get());
            msg->WaitForLinkMsgEvent(30000);
            WaitFor(
                [&] {
                    sLinkInfo info;
                    wrap.GetLinkInfo(info);
                    return info.nXmdmProgress == 100 && info.nState != LS_XMODEM;
                },
                phaseMs);
            const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
            if (msg->GetMsgItems().nResult != RC_OK) {
                state.SkipWithError("the transfer failed");
                return 0.0;
            }
            state.SetIterationTime(took.count());
            seconds += took.count();
        }
        link = nullptr;
    }
    const double bytes = static_cast<double>(words) * 4.0;
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes) * state.iterations());
    return seconds;
}

void PacedSerialWrite(benchmark::State& state)
{
    const sorvan::testing::TempFolder folder("corvel-bench", {"XDG_RUNTIME_DIR"});
    const std::string port = folder.File("port");
    DevsimProcess device;
    const int blockSize = static_cast<int>(state.range(1));
    const char* firmware = blockSize == 1024 ? kLongBlockFirmware : kShortBlockFirmware;
    if (!device.Start({"--baud", "115200", "--link", port, "--firmware", firmware})) {
        state.SkipWithError("devsim did not start");
        return;
    }
    const int words = static_cast<int>(state.range(0));
    std::vector<int> data(static_cast<std::size_t>(words), 0x5a5a1234);
    const double seconds =
        TimeTransfers(state, port, words, 60000, [&](CLinkWrap& wrap, CLinkMsg* msg) {
            wrap.WriteProg(words, 1, data.data(), msg);
        });
    if (seconds > 0.0) {
        const double bytes = static_cast<double>(words) * 4.0;
        const double rate = bytes * static_cast<double>(state.iterations()) / seconds;
        const double limit = PayloadLimit(blockSize);
        state.counters["payload_per_s"] = rate;
        state.counters["line_limit_per_s"] = limit;
        // The share of what the line can carry; the target is at least 95 % for
        // 1024-byte blocks.
        state.counters["share_of_limit_pct"] = 100.0 * rate / limit;
        std::printf("%d-byte blocks: %.0f payload bytes/s measured, limit %.0f: %.1f %%\n",
                    blockSize, rate, limit, 100.0 * rate / limit);
    }
    device.Kill();
}

BENCHMARK(PacedSerialWrite)
    ->Args({16384, 1024}) // 64 KiB in long blocks
    ->Args({16384, 128})  // and in short ones
    ->Iterations(2)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

// Program-area reads of state.range(0) words in 1024-byte blocks; state.range(1) is the baud
// rate the simulator paces the line at, 0 for none.
void SerialRead(benchmark::State& state)
{
    const sorvan::testing::TempFolder folder("corvel-bench", {"XDG_RUNTIME_DIR"});
    const std::string port = folder.File("port");
    DevsimProcess device;
    const int words = static_cast<int>(state.range(0));
    const long baud = static_cast<long>(state.range(1));
    std::vector<std::string> arguments{"--link", port, "--firmware", kLongBlockFirmware};
    if (baud > 0)
        arguments.insert(arguments.end(), {"--baud", std::to_string(baud)});
    if (!device.Start(arguments)) {
        state.SkipWithError("devsim did not start");
        return;
    }
    std::vector<int> data(static_cast<std::size_t>(words), 0);
    const double seconds =
        TimeTransfers(state, port, words, 120000, [&](CLinkWrap& wrap, CLinkMsg* msg) {
            wrap.ReadProg(words, 1, data.data(), msg);
        });
    if (seconds > 0.0 && baud > 0) {
        const double bytes = static_cast<double>(words) * 4.0;
        const double rate = bytes * static_cast<double>(state.iterations()) / seconds;
        const double limit = PayloadLimit(1024);
        state.counters["share_of_limit_pct"] = 100.0 * rate / limit;
        std::printf("reading 1024-byte blocks: %.0f payload bytes/s measured, limit %.0f: "
                    "%.1f %%\n",
                    rate, limit, 100.0 * rate / limit);
    }
    device.Kill();
}

BENCHMARK(SerialRead)
    ->Args({131072, 0})     // 512 KiB as fast as the pseudo-terminal goes
    ->Args({16384, 0})      // 64 KiB so
    ->Args({16384, 115200}) // 64 KiB on the paced line
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

} // namespace
