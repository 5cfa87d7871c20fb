// The simulated device as a program: with --pty it answers on a pseudo-terminal whose path it
// prints, so that a serial transport can reach it; it runs until interrupted.
#include "common/ReplaceFile.h"
#include "devsim/SimulatedDevice.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace {

// The signal handlers do nothing but change these three atomics; the loops in main and WriteAll
// poll them and do the work. main also sets g_stop itself when its loop ends on an error.
std::atomic<bool> g_stop{false};
std::atomic<bool> g_dump{false};
// A count instead of a flag, so that two moves handled before the main loop looks advance the
// microphone by two positions.
std::atomic<int> g_moves{0};

void OnSignal(int)
{
    g_stop = true;
}

void OnDumpSignal(int)
{
    g_dump = true;
}

void OnMoveSignal(int)
{
    g_moves.fetch_add(1);
}

const char kUsage[] =
    "usage: devsim --pty [options]\n"
    "  --link PATH            also reach the device through the symbolic link PATH\n"
    "  --firmware HEX         code version word (default 0x00600802)\n"
    "  --baud N               pace bytes both ways as an N-baud 8N1 line would (default: no "
    "pacing)\n"
    "  --transfer-timeout MS  how long the device waits for each byte of a transfer (3000)\n"
    "  --reset-silence MS     how long the device stays silent after Reset (1500)\n"
    "  --dump PATH            on SIGUSR1 write every command line read so far to PATH.lines,\n"
    "                         the words of program area 0 to PATH.area0 and a line for each\n"
    "                         aimed fault that struck to PATH.faults\n"
    "  --speaker NAME         the speaker and room the measurements play into:\n"
    "                         3way-stereo (the default), 3way-stereo-room (the same in a\n"
    "                         room with modes at three listening positions)\n"
    "                         SIGUSR2 moves the microphone on to the room's next listening\n"
    "                         position (after the last, back to the first)\n"
    "faults:\n"
    "  --seed N               seed of the random byte faults (1)\n"
    "  --garble P | --drop P | --extra P   chance per byte sent that it is garbled, lost,\n"
    "                         or followed by a stray byte\n"
    "  --delay P --delay-ms MS   chance per byte sent that it is held back by MS\n"
    "  --faults-from-aim      the byte faults start when the first aimed fault strikes\n"
    "  --silent N             the first N commands get no answer\n"
    "  --fail N --fail-error E   the first N commands are answered with FAIL and error E (5)\n"
    "  --bad-crc N            the first N blocks the device sends have a wrong CRC\n"
    "  --duplicate K          block K is sent twice\n"
    "  --cancel-after K       transfers are cancelled after K good blocks\n"
    "  --end-after K          the device ends its sending transfers after K blocks\n"
    "  --never-start          transfers never start\n"
    "aimed faults, on the first transfer begun by a command beginning with TEXT that\n"
    "reaches block K:\n"
    "  --aim-at TEXT          the command (e.g. Pwrite)\n"
    "  --aim-block K          the block they strike (from 1; 1)\n"
    "  --aim-garble N         it crosses garbled N times in a row\n"
    "  --aim-garble-ack N     receiving: its acknowledgement goes out garbled N times\n"
    "  --aim-lose-ack N       receiving: its acknowledgement is lost N times\n";

// Returns the exit code for a bad command line, so that Parse can report and return in one
// statement. A null problem prints the usage text alone.
int Usage(const char* problem)
{
    if (problem != nullptr)
        std::fprintf(stderr, "devsim: %s\n", problem);
    std::fputs(kUsage, stderr);
    return 2;
}

// Spaces bytes as a serial line of the given rate would (ten bits a byte), from an absolute
// schedule: each chunk is due one line time after the one before, so a late wake-up is made
// up by the next chunks instead of being lost. A chunk that arrived on an idle line starts
// the schedule again from now: time not used while idle is not saved up.
class LinePacer
{
public:
    // Ten bits at 10^9 ns per second give 10^10 / baud ns per byte: 9600 baud is 1041666 ns. A
    // rate of 0 gives a zero duration, which Paced reads as no pacing.
    explicit LinePacer(long baud)
        : m_perByte(baud > 0 ? std::chrono::nanoseconds(10'000'000'000LL / baud)
                             : std::chrono::nanoseconds(0))
    {
    }

    bool Paced() const { return m_perByte.count() > 0; }

    // Returns when `bytes` more have crossed the line; `waited` says the line was idle until
    // they came.
    void Pace(std::size_t bytes, bool waited)
    {
        if (!Paced())
            return;
        const auto now = std::chrono::steady_clock::now();
        // Moves the schedule forward only after an idle spell. In a steady stream m_next may lie
        // in the past, and keeping it there lets the following chunks catch up.
        if (waited && now > m_next)
            m_next = now;
        // Sixteen bytes at 9600 baud move the due time on by about 16.7 ms. If the result is
        // already past, sleep_until returns at once.
        m_next += m_perByte * static_cast<long>(bytes);
        std::this_thread::sleep_until(m_next);
    }

private:
    std::chrono::nanoseconds m_perByte;
    std::chrono::steady_clock::time_point m_next{};
};

// Largest chunk moved at once: short waits between chunks keep the pacing even.
constexpr std::size_t kPacedChunk = 16;
// Used when no rate is given, where larger reads and writes only save calls.
constexpr std::size_t kChunk = 4096;

// Writes everything to the non-blocking descriptor, going on after partial writes. Returns false
// on a real error, and also when a stop request leaves bytes unwritten, so the caller ends its
// loop in both cases.
bool WriteAll(int fd, const BYTE* data, std::size_t size)
{
    std::size_t done = 0;
    while (done < size && !g_stop) {
        const ssize_t wrote = write(fd, data + done, size - done);
        if (wrote > 0) {
            done += static_cast<std::size_t>(wrote);
            continue;
        }
        // A full buffer, an interrupted call and a terminal without a reader are passing states
        // and are tried again; other errors end the write.
        if (wrote < 0 && errno != EAGAIN && errno != EINTR && errno != EIO)
            return false;
        // Full, or nobody has the terminal open: wait, and look at the stop flag.
        pollfd poller{fd, POLLOUT, 0};
        if (poll(&poller, 1, 20) < 0 && errno != EINTR)
            return false;
        // With the other end closed poll returns at once with POLLHUP, so without this sleep the
        // loop would spin.
        if ((poller.revents & POLLHUP) != 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return done == size;
}

// The defaults here are the ones kUsage promises; change both together.
struct Options
{
    std::string link;
    std::string dump;
    std::uint32_t codeVersion = DeviceModel::kDefaultCodeVersion;
    long baud = 0;
    DWORD transferMs = 3000;
    DWORD resetSilenceMs = 1500;
    DeviceFaults faults;
    // Kept apart from faults because main hands these two to the model, while faults goes to the
    // device.
    int failCount = 0;
    int failError = 5;
    SpeakerRoom speaker = SpeakerRoom::ThreeWayStereo();
};

// 0 parsed, else the exit code.
int Parse(int argc, char** argv, Options& options)
{
    bool pty = false;
    using Setter = std::function<bool(const char*)>;
    // Writes a whole number in [low, high] to a target of any integer type, checking the range
    // before the narrowing cast. Base 0 accepts decimal, 0x and octal forms, so "010" is 8. Empty
    // text and trailing characters are refused, and on failure the target keeps its value.
    const auto number = [](const char* text, long low, long high, auto* target) {
        char* end = nullptr;
        // strtol sets errno on overflow but never clears it, so an old value would look like a
        // failure.
        errno = 0;
        const long value = std::strtol(text, &end, 0);
        if (errno != 0 || end == text || *end != '\0' || value < low || value > high)
            return false;
        *target = static_cast<std::remove_pointer_t<decltype(target)>>(value);
        return true;
    };
    const auto chance = [](const char* text, double* target) {
        char* end = nullptr;
        const double value = std::strtod(text, &end);
        // Written as a negated range test so that NaN, for which both comparisons are false, is
        // refused too.
        if (end == text || *end != '\0' || !(value >= 0.0 && value <= 1.0))
            return false;
        *target = value;
        return true;
    };
    DeviceFaults& f = options.faults;
    // Options that take a value, each with a setter that stores it and returns false if it is bad.
    // The setters refer to options and f by reference, so defaults stay in force for whatever is
    // not given, and a repeated option overrides the earlier one. A new option needs an entry here
    // and a line in kUsage.
    const std::map<std::string, Setter> valued = {
        {"--link", [&](const char* v) { return *v != '\0' && (options.link = v, true); }},
        {"--dump", [&](const char* v) { return *v != '\0' && (options.dump = v, true); }},
        {"--firmware",
         [&](const char* v) {
             char* end = nullptr;
             errno = 0;
             // Base 16 takes the word with or without 0x, so "00600802" and "0x00600802" are the
             // same. The upper limit matters where unsigned long is wider than 32 bits.
             const unsigned long value = std::strtoul(v, &end, 16);
             if (errno != 0 || end == v || *end != '\0' || value > 0xFFFFFFFFul)
                 return false;
             options.codeVersion = static_cast<std::uint32_t>(value);
             return true;
         }},
        {"--baud", [&](const char* v) { return number(v, 50, 4000000, &options.baud); }},
        {"--transfer-timeout",
         [&](const char* v) { return number(v, 1, 600000, &options.transferMs); }},
        {"--reset-silence",
         [&](const char* v) { return number(v, 0, 600000, &options.resetSilenceMs); }},
        {"--speaker", [&](const char* v) { return SpeakerRoom::ByName(v, &options.speaker); }},
        {"--seed", [&](const char* v) { return number(v, 0, 0xFFFFFFFFL, &f.seed); }},
        {"--garble", [&](const char* v) { return chance(v, &f.corruptByte); }},
        {"--drop", [&](const char* v) { return chance(v, &f.dropByte); }},
        {"--extra", [&](const char* v) { return chance(v, &f.extraByte); }},
        {"--delay", [&](const char* v) { return chance(v, &f.delayByte); }},
        {"--delay-ms", [&](const char* v) { return number(v, 0, 600000, &f.delayMs); }},
        {"--silent", [&](const char* v) { return number(v, 0, 1 << 30, &f.silentCommands); }},
        {"--fail", [&](const char* v) { return number(v, 0, 1 << 30, &options.failCount); }},
        {"--fail-error", [&](const char* v) { return number(v, 1, 24, &options.failError); }},
        {"--bad-crc", [&](const char* v) { return number(v, 0, 1 << 30, &f.badCrcBlocks); }},
        {"--duplicate", [&](const char* v) { return number(v, 1, 1 << 30, &f.duplicateBlock); }},
        {"--cancel-after",
         [&](const char* v) { return number(v, 0, 1 << 30, &f.cancelAfterBlocks); }},
        {"--end-after", [&](const char* v) { return number(v, 0, 1 << 30, &f.endAfterBlocks); }},
        {"--aim-at", [&](const char* v) { return *v != '\0' && (f.aimAt = v, true); }},
        {"--aim-block", [&](const char* v) { return number(v, 1, 1 << 30, &f.aimBlock); }},
        {"--aim-garble", [&](const char* v) { return number(v, 0, 1 << 30, &f.aimGarbleBlock); }},
        {"--aim-garble-ack", [&](const char* v) { return number(v, 0, 1 << 30, &f.aimGarbleAck); }},
        {"--aim-lose-ack", [&](const char* v) { return number(v, 0, 1 << 30, &f.aimLoseAck); }},
    };
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--pty") {
            pty = true;
        } else if (arg == "--never-start") {
            f.neverStart = true;
        } else if (arg == "--faults-from-aim") {
            f.faultsFromAim = true;
        } else if (arg == "--help") {
            std::fputs(kUsage, stdout);
            // 1 stands for help and ends parsing at once; main turns it into exit code 0, while
            // Usage returns 2 for errors.
            return 1;
        } else if (const auto it = valued.find(arg); it != valued.end()) {
            if (i + 1 >= argc)
                return Usage((arg + " needs a value").c_str());
            // The next argument is taken as the value whatever it looks like, even if it begins
            // with two dashes.
            if (!it->second(argv[++i]))
                return Usage(("bad value for " + arg).c_str());
        } else {
            return Usage(("unknown option " + arg).c_str());
        }
    }
    if (!pty)
        return Usage("--pty is required");
    // Checked after the loop so that the options may come in any order. --aim-block alone is
    // accepted, since it only says where a fault would strike.
    if (f.aimAt.empty() && f.aimGarbleBlock + f.aimGarbleAck + f.aimLoseAck > 0)
        return Usage("the aimed faults need --aim-at");
    return 0;
}

// Points `link` at `target`, replacing what was there in one step.
bool PlaceLink(const std::string& link, const char* target)
{
    // symlink fails on an existing name, so the link is made under a name of its own and renamed
    // over the old one. Others see either the old link or the new one, never a gap. The process id
    // keeps two running instances from using the same temporary name.
    const std::string temporary = link + ".devsim-" + std::to_string(getpid());
    // Clears a leftover from an earlier process that had the same id; usually there is nothing to
    // remove.
    unlink(temporary.c_str());
    return symlink(target, temporary.c_str()) == 0 && rename(temporary.c_str(), link.c_str()) == 0;
}

// Another instance may have pointed the link at its own terminal in the meantime, so it is removed
// only while it still names ours. A missing path, or one that is not a link, makes readlink fail
// and is left alone.
void RemoveLinkIfOurs(const std::string& link, const char* target)
{
    char points[4096];
    // readlink adds no terminating zero, so one byte is kept free for it.
    const ssize_t size = readlink(link.c_str(), points, sizeof points - 1);
    if (size < 0)
        return;
    points[size] = '\0';
    if (std::strcmp(points, target) == 0)
        unlink(link.c_str());
}

// Runs in the main loop and not in the signal handler, because it allocates memory, enters the
// device model and writes files.
void Dump(SimulatedDevice& device, const std::string& path)
{
    std::string lines;
    for (const SimulatedDevice::LoggedLine& line : device.LineLog())
        lines += line.line + "\n";
    // The lambda returns a copy of the area, so the files are written after WithModel has
    // returned.
    const std::vector<std::uint32_t> area =
        device.WithModel([](DeviceModel& model) { return model.m_programAreas[0]; });
    // Each file is replaced whole; the lines go last, so that a reader waiting for them finds
    // this dump's area beside them.
    std::string faults;
    for (const std::string& line : device.AimedFaultLog())
        faults += line + "\n";
    int error = sorvan::files::ReplaceFileContents(path + ".area0", area.data(),
                                                   area.size() * sizeof(std::uint32_t));
    if (error == 0)
        error = sorvan::files::ReplaceFileContents(path + ".faults", faults.data(), faults.size());
    // Reached only if both other files were replaced, so a failed dump does not produce a new
    // .lines file that would announce it as complete.
    if (error == 0)
        error = sorvan::files::ReplaceFileContents(path + ".lines", lines.data(), lines.size());
    if (error != 0)
        std::fprintf(stderr, "devsim: dump: %s\n", std::strerror(error));
}

} // namespace

int main(int argc, char** argv)
{
    Options options;
    if (const int code = Parse(argc, argv, options); code != 0)
        return code == 1 ? 0 : code;

    // Before the link exists and the path is printed: whoever sees either may signal us at
    // once, and the default action would leave the link behind.
    struct sigaction action
    {
    };
    // One handler serves the three ways of being told to end, so each of them leads to the same
    // orderly shutdown and link removal.
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGHUP, &action, nullptr);
    struct sigaction dumping
    {
    };
    dumping.sa_handler = OnDumpSignal;
    sigemptyset(&dumping.sa_mask);
    sigaction(SIGUSR1, &dumping, nullptr);
    struct sigaction moving
    {
    };
    moving.sa_handler = OnMoveSignal;
    sigemptyset(&moving.sa_mask);
    sigaction(SIGUSR2, &moving, nullptr);
    // A parent may have started us with signals blocked; these must come through.
    sigset_t wanted;
    sigemptyset(&wanted);
    sigaddset(&wanted, SIGUSR1);
    sigaddset(&wanted, SIGUSR2);
    // Done before any thread is created, because new threads inherit the mask.
    pthread_sigmask(SIG_UNBLOCK, &wanted, nullptr);

    // The other side cannot be opened until unlockpt has run. O_NOCTTY keeps the terminal from
    // becoming this process's controlling one.
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
        std::perror("devsim: pseudo-terminal");
        return 1;
    }
    termios settings{};
    if (tcgetattr(master, &settings) == 0) {
        // Raw mode turns off echo, line editing and the translation of line ends, which would
        // otherwise change the bytes of a transfer.
        cfmakeraw(&settings);
        tcsetattr(master, TCSANOW, &settings);
    }
    // Reads and writes must not block, or the loops could not look at g_stop while the other side
    // is idle or full.
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
    // Copied because ptsname may return a static buffer that a later call overwrites.
    const std::string slave = ptsname(master);
    // Placed before the path is printed, so that a program waiting for that line finds the link
    // ready.
    if (!options.link.empty() && !PlaceLink(options.link, slave.c_str())) {
        std::perror("devsim: link");
        close(master);
        return 1;
    }
    std::printf("%s\n", slave.c_str());
    // Output to a pipe is fully buffered, so without the flush a parent would wait for the path in
    // vain.
    std::fflush(stdout);

    auto pipe = std::make_shared<BytePipe>();
    DeviceModel model(options.codeVersion);
    // Must come before the model is moved into the device; from then on it is reached only through
    // WithModel.
    if (options.failCount > 0)
        model.FailNextCommands(options.failCount, options.failError);
    model.m_speaker = options.speaker;
    SimulatedDevice device(pipe, std::move(model));
    device.SetTimeouts(options.transferMs, options.resetSilenceMs);
    device.SetFaults(options.faults);
    device.Start();

    // At 9600 baud 16 bytes take about 17 ms but 4096 would take over 4 s, arriving in one burst
    // after a long silence.
    const std::size_t chunk = options.baud > 0 ? kPacedChunk : kChunk;
    // Carries bytes from the device to the terminal while the main thread carries the other
    // direction.
    std::thread toTerminal([&] {
        LinePacer pacer(options.baud);
        std::vector<BYTE> buffer;
        buffer.reserve(chunk);
        while (!g_stop) {
            BYTE byte = 0;
            // The first read does not wait, so its failure tells the pacer that the line was idle.
            // The second waits only a limited time, so that g_stop is looked at again.
            const bool waited = pipe->toLink.Read(&byte, 0) != ByteChannel::kByte;
            if (waited && pipe->toLink.Read(&byte, 50) != ByteChannel::kByte)
                continue;
            buffer.assign(1, byte);
            // Takes only what is already there, so a lone byte goes out without waiting for a full
            // chunk.
            while (buffer.size() < chunk && pipe->toLink.Read(&byte, 0) == ByteChannel::kByte)
                buffer.push_back(byte);
            // Paced before writing, so the bytes appear only once a real line would have delivered
            // them.
            pacer.Pace(buffer.size(), waited);
            if (!WriteAll(master, buffer.data(), buffer.size()))
                break;
        }
    });

    // Each direction has a pacer of its own, so traffic one way does not slow the other.
    LinePacer pacer(options.baud);
    std::vector<BYTE> buffer(chunk);
    while (!g_stop) {
        // The request is cleared before the dump starts, so a signal that arrives during it leads
        // to another dump. Without --dump the request is dropped.
        if (g_dump.exchange(false) && !options.dump.empty())
            Dump(device, options.dump);
        if (const int moves = g_moves.exchange(0); moves != 0)
            device.WithModel([moves](DeviceModel& model) {
                SpeakerRoom& room = model.m_speaker;
                // At least 1, so that a room without position modes does not divide by zero. With
                // three positions, one move from position 2 gives (2 + 1) % 3 = 0.
                const int count = std::max<int>(1, static_cast<int>(room.positionModes.size()));
                room.position = (room.position + moves) % count;
            });
        pollfd poller{master, POLLIN, 0};
        // A zero time-out only asks whether bytes are already there. The second poll waits up to
        // 100 ms, which limits how long an idle loop takes to notice the flags.
        const bool waited = poll(&poller, 1, 0) <= 0;
        if (waited && poll(&poller, 1, 100) <= 0)
            continue;
        const ssize_t got = read(master, buffer.data(), buffer.size());
        if (got > 0) {
            // The device gets the bytes only after their line time has passed, just as the
            // terminal does in the other direction.
            pacer.Pace(static_cast<std::size_t>(got), waited);
            pipe->toDevice.Write(buffer.data(), static_cast<std::size_t>(got));
        } else if (got < 0 && errno != EAGAIN && errno != EINTR && errno != EIO) {
            break;
        } else if (got < 0 && errno == EIO) {
            // Nobody has the terminal open at the moment.
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    // After a read error the flag is still false, and without setting it here toTerminal would
    // keep running and the join would not return.
    g_stop = true;
    pipe->toDevice.Close();
    toTerminal.join();
    device.Stop();
    // Done while the terminal is still open: once it is closed the system may give the same path
    // to another program, whose link would then pass for ours.
    if (!options.link.empty())
        RemoveLinkIfOurs(options.link, slave.c_str());
    close(master);
    return 0;
}
