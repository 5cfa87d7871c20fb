// The simulated device as a program: with --pty it answers on a pseudo-terminal whose path it
// prints, so that a serial transport can reach it; it runs until interrupted.
#include "devsim/SimulatedDevice.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace {

std::atomic<bool> g_stop{false};

void OnSignal(int)
{
    g_stop = true;
}

int Usage()
{
    std::fprintf(stderr, "usage: devsim --pty [--firmware 0xCODEVERSION]\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    bool pty = false;
    std::uint32_t codeVersion = DeviceModel::kDefaultCodeVersion;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--pty") == 0)
            pty = true;
        else if (std::strcmp(argv[i], "--firmware") == 0 && i + 1 < argc)
            codeVersion = static_cast<std::uint32_t>(std::strtoul(argv[++i], nullptr, 16));
        else
            return Usage();
    }
    if (!pty)
        return Usage();

    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
        std::perror("devsim: pseudo-terminal");
        return 1;
    }
    termios settings{};
    if (tcgetattr(master, &settings) == 0) {
        cfmakeraw(&settings);
        tcsetattr(master, TCSANOW, &settings);
    }
    std::printf("%s\n", ptsname(master));
    std::fflush(stdout);

    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    auto pipe = std::make_shared<BytePipe>();
    SimulatedDevice device(pipe, DeviceModel(codeVersion));
    device.Start();

    std::thread toTerminal([&] {
        while (!g_stop) {
            BYTE byte = 0;
            if (pipe->toLink.Read(&byte, 50) == ByteChannel::kByte &&
                write(master, &byte, 1) != 1 && errno != EAGAIN)
                break;
        }
    });
    while (!g_stop) {
        pollfd poller{master, POLLIN, 0};
        if (poll(&poller, 1, 100) <= 0)
            continue;
        BYTE buffer[256];
        const ssize_t got = read(master, buffer, sizeof buffer);
        if (got > 0)
            pipe->toDevice.Write(buffer, static_cast<std::size_t>(got));
        else if (got < 0 && errno != EAGAIN && errno != EIO)
            break;
        else if (got < 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(50)); // no terminal side yet
    }
    g_stop = true;
    pipe->toDevice.Close();
    toTerminal.join();
    device.Stop();
    close(master);
    return 0;
}
