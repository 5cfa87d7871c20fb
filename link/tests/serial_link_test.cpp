#include "DevsimProcess.h"
#include "LinkFixture.h"

#include "link/LinkRS232.h"

#include "devsim/DeviceModel.h"
#include "win/Sync.h"

#include <atomic>
#include <cstring>
#include <fstream>
#include <functional>
#include <optional>
#include <testing/TempFolder.h>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <termios.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

using sorvan::testing::TempFolder;

// Time-outs of the device itself: the simulator is another process, which a loaded machine
// may hold back, so only the pauses are shortened.
sLinkTimings SerialTimings()
{
    sLinkTimings timings;
    timings.nPassPauseMs = 5;
    timings.nCancelPauseMs = 2;
    timings.nInfoFailPauseMs = 20;
    timings.nPortLockMs = 2000;
    timings.nSendWaitMs = 30000;
    timings.nShutdownMs = 5000;
    return timings;
}

std::vector<int> Words(std::size_t count, std::uint32_t seed)
{
    std::vector<int> words(count);
    std::uint32_t state = seed;
    for (int& word : words) {
        state = state * 1664525u + 1013904223u;
        word = static_cast<int>(state);
    }
    return words;
}

// The link through the serial transport to "devsim --pty", reached through a symbolic link
// that a restarted simulator points at its new terminal.
class SerialLinkTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        UsePrivateRuntimeFolder();
        CLink::SetTimings(SerialTimings());
        ASSERT_FALSE(m_folder.Path().empty());
        m_port = (m_folder.Path() / "port").string();
        CLink::ms_strPortName = m_port;
        CLink::ms_bUseHWFlowCtrl = 1;
    }

    void TearDown() override
    {
        m_link = nullptr;
        EXPECT_TRUE(WaitFor([] { return !CLink::IsLinkThreadRunning(); }, 10000));
        m_device.Kill();
        CLink::ms_strPortName.clear();
        CLink::ms_bUseHWFlowCtrl = 1;
    }

    bool StartDevice(std::vector<std::string> arguments = {})
    {
        arguments.insert(arguments.end(), {"--link", m_port});
        return m_device.Start(arguments);
    }

    void Connect()
    {
        m_link = new CLinkRS232;
        ASSERT_TRUE(WaitState(LS_RUNNING, LI_OK)) << "state " << Info().nState;
    }

    sLinkInfo Info() const { return InfoOf(*m_link); }

    bool WaitState(int state, int linkInfo, int timeoutMs = 15000)
    {
        return WaitForLinkState(*m_link, state, linkInfo, timeoutMs);
    }

    bool WaitTransfer(CLinkWrap& wrap, int timeoutMs = 30000)
    {
        return WaitForTransfer(*m_link, wrap, timeoutMs);
    }

    TempFolder m_folder;
    std::string m_port;
    DevsimProcess m_device;
    TInstancePtr<CLinkRS232> m_link;
};

struct SerialCase
{
    const char* name;
    std::function<RespCode(CLinkWrap&, CLinkMsg*)> call;
    const char* line;  // as written to the port
    const char* reply; // as kept: up to the second line feed
    std::function<void()> check;
};

int g_mode = 0;
int g_status = 0;
int g_kind = 0;
int g_type = 0;
int g_state = -1;
int g_delays[6] = {};
float g_levels[17] = {};
float g_snr = 0.0f;
char g_name[256] = {};
int g_words[2] = {};
_E2ASSERT g_assert{};
_PARAMETRICDATAV1 g_point{};
_PARAMETRICDATAV1 g_written{440.0f, 0x00010002};
CBoxInfo g_info;
const int kDelays[6] = {10, 20, 30, 40, 50, 60};

// Writes come before the reads that show them.
const SerialCase kSerialCases[] = {
    {"TestCmd", [](CLinkWrap& w, CLinkMsg* m) { return w.TestCmd(m); }, "\n", "\r\nOK\r", {}},
    {"GetBoxInfo", [](CLinkWrap& w, CLinkMsg* m) { return w.GetBoxInfo(&g_info, m); }, "Info\n",
     "\r\nINFO=TAVO KWT SIMULATED;CODE VERSION=0x00600802;SERIAL=0x3a000008;"
     "SERIAL2=0x00868b9b;FILTER_FLASH=0x00364100;MSAMPLE RATE=0x0000bb80;"
     "MAX_FLENGTH=0x00001000;MBSIZE=0x00000100;FCOMP=0x00000005\r",
     [] {
         EXPECT_EQ(g_info.GetMajorFirmwareVersion(), 60);
         EXPECT_EQ(g_info.m_nSerial, 0x3a000008);
         EXPECT_EQ(g_info.m_nSerial2, 0x00868b9b);
     }},
    {"SetMode",
     [](CLinkWrap& w, CLinkMsg* m) { return w.SetMode(0x1234, m); },
     "Setmode 0x00001234 \n",
     "\r\nOK\r",
     {}},
    {"GetMode", [](CLinkWrap& w, CLinkMsg* m) { return w.GetMode(&g_mode, m); }, "Getmode\n",
     "\r\nMODE=0x00001234\r", [] { EXPECT_EQ(g_mode, 0x1234); }},
    {"FilterEnable",
     [](CLinkWrap& w, CLinkMsg* m) { return w.FilterEnable(0, 0, m); },
     "Benable 0x00000000 \n",
     "\r\nOK\r",
     {}},
    {"FilterUse",
     [](CLinkWrap& w, CLinkMsg* m) { return w.FilterUse(2, m); },
     "Buse 0x00000002 \n",
     "\r\nOK\r",
     {}},
    {"GetStatus", [](CLinkWrap& w, CLinkMsg* m) { return w.GetStatus(&g_status, m); }, "Getstat\n",
     "\r\nSTAT=0x00200800\r",
     [] { EXPECT_EQ(g_status, 0x00200800); }}, // filtering off, profile 2, 48 kHz
    {"GetStatus kind", [](CLinkWrap& w, CLinkMsg* m) { return w.GetStatus(11, &g_kind, m); },
     "Getstat 0x0000000b \n", "\r\nSTAT=0x0000bb80\r", [] { EXPECT_EQ(g_kind, 48000); }},
    {"FilterGetName", [](CLinkWrap& w, CLinkMsg* m) { return w.FilterGetName(1, g_name, m); },
     "Getbname 0x00000001 \n", nullptr, [] { EXPECT_STREQ(g_name, "Profile 1"); }},
    {"WriteEQ",
     [](CLinkWrap& w, CLinkMsg* m) { return w.WriteEQ(2, 9, &g_written, m); },
     "Ewrite 0x0000003a 0x43dc0000 0x00010002 \n",
     "\r\nOK\r",
     {}},
    {"ReadEQ", [](CLinkWrap& w, CLinkMsg* m) { return w.ReadEQ(2, 9, &g_point, m); },
     "Eread 0x0000003a 0x00000002 \n", "\r\nEDATA=0x43dc0000;0x00010002\r",
     [] {
         EXPECT_EQ(g_point.fFrequency, 440.0f);
         EXPECT_EQ(g_point.dwCoefficients, 0x00010002u);
     }},
    {"WriteE2",
     [](CLinkWrap& w, CLinkMsg* m) { return w.WriteE2(40, 9, m); },
     "Ewrite 0x00000028 0x00000009 \n",
     "\r\nOK\r",
     {}},
    {"ReadE2", [](CLinkWrap& w, CLinkMsg* m) { return w.ReadE2(40, g_words, 1, m); },
     "Eread 0x00000028 0x00000001 \n", "\r\nEDATA=0x00000009\r", [] { EXPECT_EQ(g_words[0], 9); }},
    {"ReadAssert", [](CLinkWrap& w, CLinkMsg* m) { return w.ReadAssert(&g_assert, m); },
     "Eread 0xffffffff \n", nullptr, [] { EXPECT_EQ(g_assert.adwPCStack[0], 0u); }},
    {"ClearAssert",
     [](CLinkWrap& w, CLinkMsg* m) { return w.ClearAssert(m); },
     "Ewrite 0xffffffff \n",
     "\r\nOK\r",
     {}},
    {"GetAllLevels", [](CLinkWrap& w, CLinkMsg* m) { return w.GetAllLevels(g_levels, 17, m); },
     "Getlev 0x20000000 \n", nullptr, [] { EXPECT_EQ(g_levels[16], 0.17f); }},
    {"MeasGetSrcType", [](CLinkWrap& w, CLinkMsg* m) { return w.MeasGetSrcType(&g_type, m); },
     "Getmtype\n", "\r\nMTYPE=0x00000002\r", [] { EXPECT_EQ(g_type, 2); }},
    {"MeasConfidence", [](CLinkWrap& w, CLinkMsg* m) { return w.MeasConfidence(1, &g_snr, m); },
     "Mconfid 0x00000001 \n", "\r\nSNR=0x447a0000\r", [] { EXPECT_NEAR(g_snr, 30.0f, 1e-4); }},
    {"MeasConfig",
     [](CLinkWrap& w, CLinkMsg* m) { return w.MeasConfig(1, 1, 3, 4096, 0, m); },
     "Msetup 0x00000001 0x00000001 0x00000003 0x00001000 \n",
     "\r\nOK\r",
     {}},
    {"Measure", [](CLinkWrap& w, CLinkMsg* m) { return w.Measure(m); }, "Mrun\n", "\r\nOK\r", {}},
    {"MeasStatus", [](CLinkWrap& w, CLinkMsg* m) { return w.MeasStatus(&g_state, m); }, "Mstatus\n",
     "\r\nMSTAT=0x00000000\r", [] { EXPECT_EQ(g_state, 0); }},
    {"MeasCancel",
     [](CLinkWrap& w, CLinkMsg* m) { return w.MeasCancel(m); },
     "Cancel\n",
     "\r\nOK\r",
     {}},
    {"MeasClearConfig",
     [](CLinkWrap& w, CLinkMsg* m) { return w.MeasClearConfig(m); },
     "Mdis\n",
     "\r\nOK\r",
     {}},
    {"LoadFromFlash",
     [](CLinkWrap& w, CLinkMsg* m) { return w.LoadFromFlash(2, m); },
     "Load 0x00000002 \n",
     "\r\nOK\r",
     {}},
    {"SaveToFlash",
     [](CLinkWrap& w, CLinkMsg* m) { return w.SaveToFlash(1, m); },
     "Save 0x00000001 \n",
     "\r\nOK\r",
     {}},
    {"Mute",
     [](CLinkWrap& w, CLinkMsg* m) { return w.Mute(1, 0, m); },
     "Mute 0x00000001 0x00000000 \n",
     "\r\nOK\r",
     {}},
    {"SetInGain",
     [](CLinkWrap& w, CLinkMsg* m) { return w.SetInGain(1.5f, -2.0f, m); },
     "Sigain 0x3fc00000 0xc0000000 \n",
     "\r\nOK\r",
     {}},
    {"SetVolume",
     [](CLinkWrap& w, CLinkMsg* m) { return w.SetVolume(0.5f, 1, 2, m); },
     "Sovol 0x3f000000 0x00000001 0x00000002 \n",
     "\r\nOK\r",
     {}},
    {"SaveSettings",
     [](CLinkWrap& w, CLinkMsg* m) { return w.SaveSettings(m); },
     "Saveset\n",
     "\r\nOK\r",
     {}},
    {"SetDelay all",
     [](CLinkWrap& w, CLinkMsg* m) { return w.SetDelay(0, kDelays, m); },
     "SetDelay 0x00000000 0x0000000a 0x00000014 0x0000001e 0x00000028 0x00000032 0x0000003c \n",
     "\r\nOK\r",
     {}},
    {"SetDelay one",
     [](CLinkWrap& w, CLinkMsg* m) { return w.SetDelay(0, 5, 99, m); },
     "SetDelay 0x00000000 0x00000005 0x00000063 \n",
     "\r\nOK\r",
     {}},
    {"GetDelay", [](CLinkWrap& w, CLinkMsg* m) { return w.GetDelay(0, g_delays, 6, m); },
     "GetDelay 0x00000000 \n",
     "\r\nDELAY=0x0000000a;0x00000014;0x0000001e;0x00000028;0x00000032;0x00000063\r",
     [] {
         EXPECT_EQ(g_delays[0], 10);
         EXPECT_EQ(g_delays[4], 50);
         EXPECT_EQ(g_delays[5], 99);
     }},
};

TEST_F(SerialLinkTest, EveryCommandCrossesTheSerialPort)
{
    ASSERT_TRUE(StartDevice());
    Connect();
    EXPECT_EQ(Info().nLinkKind, 0);
    EXPECT_EQ(m_link->GetOpenPortName(), m_port);
    CLinkWrap wrap(m_link.get());
    for (const SerialCase& c : kSerialCases) {
        SCOPED_TRACE(c.name);
        TInstancePtr<CLinkMsg> msg(new CLinkMsg);
        ASSERT_EQ(c.call(wrap, msg.get()), RC_OK);
        ASSERT_EQ(msg->WaitForLinkMsgEvent(10000), 1);
        const sMsgItems& items = msg->GetMsgItems();
        EXPECT_EQ(items.nResult, RC_OK);
        EXPECT_STREQ(items.szTxBuf, c.line);
        if (c.reply != nullptr) {
            EXPECT_STREQ(items.szRxBuf, c.reply);
        }
        if (c.check)
            c.check();
    }
    sLinkInfo info = Info();
    EXPECT_EQ(info.nLinkInfo, LI_OK);
    EXPECT_GT(info.nBytesSent, 0);
    EXPECT_GT(info.nBytesReceived, 0);
}

// Read system calls this process has made so far; -1 where the kernel does not count them.
long ReadCalls()
{
    std::ifstream io("/proc/self/io");
    std::string key;
    long value = 0;
    while (io >> key >> value)
        if (key == "syscr:")
            return value;
    return -1;
}

TEST_F(SerialLinkTest, BulkTransfersMoveSixtyFourKibibytesExactly)
{
    ASSERT_TRUE(StartDevice());
    Connect();
    CLinkWrap wrap(m_link.get());
    std::vector<int> written = Words(16384, 7);
    TInstancePtr<CLinkMsg> write(new CLinkMsg);
    ASSERT_EQ(wrap.WriteProg(16384, 3, written.data(), write.get()), RC_OK);
    ASSERT_EQ(write->WaitForLinkMsgEvent(10000), 1);
    ASSERT_TRUE(WaitTransfer(wrap));
    EXPECT_EQ(write->GetMsgItems().nResult, RC_OK);
    EXPECT_EQ(Info().nXmdmError, XE_NONE);
    EXPECT_EQ(Info().nXmdmBytesDone, 65536);

    std::vector<int> read(16384, 0);
    TInstancePtr<CLinkMsg> readMsg(new CLinkMsg);
    const long readCallsBefore = ReadCalls();
    ASSERT_EQ(wrap.ReadProg(16384, 3, read.data(), readMsg.get()), RC_OK);
    ASSERT_EQ(readMsg->WaitForLinkMsgEvent(10000), 1);
    ASSERT_TRUE(WaitTransfer(wrap));
    if (readCallsBefore >= 0) {
        // The port is read for what has come, not a byte at a time.
        EXPECT_LT(ReadCalls() - readCallsBefore, 65536 / 16);
    }
    EXPECT_EQ(readMsg->GetMsgItems().nResult, RC_OK);
    EXPECT_EQ(Info().nXmdmError, XE_NONE);
    EXPECT_EQ(0, std::memcmp(read.data(), written.data(), written.size() * sizeof(int)));
    // The link is ready for commands after both phases.
    EXPECT_EQ(wrap.TestCmd(), RC_OK);
}

TEST_F(SerialLinkTest, PullingThePlugFailsTheTransferAndTheRestartedDeviceIsFoundAgain)
{
    // Paced as the real line, so that the transfer is still running when the plug goes.
    ASSERT_TRUE(StartDevice({"--baud", "115200"}));
    Connect();
    CLinkWrap wrap(m_link.get());
    std::vector<int> written = Words(16384, 11);
    TInstancePtr<CLinkMsg> write(new CLinkMsg);
    ASSERT_EQ(wrap.WriteProg(16384, 1, written.data(), write.get()), RC_OK);
    ASSERT_EQ(write->WaitForLinkMsgEvent(10000), 1);
    ASSERT_TRUE(WaitFor([&] { return Info().nXmdmBytesDone >= 4096; }, 15000));
    m_device.Kill();

    ASSERT_TRUE(WaitTransfer(wrap));
    EXPECT_EQ(write->GetMsgItems().nResult, RC_XMODEM_ERROR);
    EXPECT_NE(Info().nXmdmError, XE_NONE);
    EXPECT_LT(Info().nXmdmBytesDone, 65536);
    // Nothing answers at the port's name any more: the link keeps trying to open it.
    ASSERT_TRUE(WaitState(LS_OPEN_PORT, LI_PORT_ERROR));
    EXPECT_EQ(wrap.TestCmd(), RC_NOT_SENT);

    ASSERT_TRUE(StartDevice());
    ASSERT_TRUE(WaitState(LS_RUNNING, LI_OK));
    EXPECT_EQ(wrap.TestCmd(), RC_OK);
    int mode = 0;
    EXPECT_EQ(wrap.GetMode(&mode), RC_OK);
    EXPECT_EQ(mode, 0x6472);
}

TEST_F(SerialLinkTest, WithoutHandshakeAPseudoTerminalStillOpens)
{
    // A pseudo-terminal has no modem lines to clear; that must not refuse the port.
    CLink::ms_bUseHWFlowCtrl = 0;
    ASSERT_TRUE(StartDevice());
    Connect();
    CLinkWrap wrap(m_link.get());
    EXPECT_EQ(wrap.TestCmd(), RC_OK);
}

TEST_F(SerialLinkTest, PortIsHeldExclusively)
{
    ASSERT_TRUE(StartDevice());
    Connect();
    // Another program's attempt to lock the open port is refused.
    const int other = open(m_port.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (other >= 0) {
        EXPECT_NE(flock(other, LOCK_EX | LOCK_NB), 0);
        close(other);
    }
    CLinkWrap wrap(m_link.get());
    EXPECT_EQ(wrap.TestCmd(), RC_OK);
}

TEST_F(SerialLinkTest, OpeningWaitsForThePortLock)
{
    ASSERT_TRUE(StartDevice());
    sLinkTimings timings = SerialTimings();
    timings.nPortLockMs = 50;
    CLink::SetTimings(timings);
    // Held as another program would hold it; the link must not open the port meanwhile.
    CMutex held(FALSE, CLink::kPortLockName);
    ASSERT_TRUE(held.Lock(1000));
    m_link = new CLinkRS232;
    // The attempt to open is refused while the lock is held elsewhere.
    ASSERT_TRUE(WaitState(LS_OPEN_PORT, LI_PORT_ERROR));
    held.Unlock();
    EXPECT_TRUE(WaitState(LS_RUNNING, LI_OK));
}

TEST_F(SerialLinkTest, FirmwareOptionSetsTheDescription)
{
    ASSERT_TRUE(StartDevice({"--firmware", "0x00431302"}));
    Connect();
    const CBoxInfo cached = m_link->GetSafeCache().BoxInfo;
    EXPECT_EQ(cached.GetMajorFirmwareVersion(), 43);
    EXPECT_EQ(cached.m_unCodeVersion, 0x00431302u);
}

TEST_F(SerialLinkTest, StoppedSimulatorRemovesItsLink)
{
    // Signalled the moment it has told its path, and again on each signal it handles: it
    // must end by its own exit every time, never by the signal's default action.
    for (const int signal : {SIGTERM, SIGINT, SIGHUP, SIGTERM, SIGTERM}) {
        SCOPED_TRACE(signal);
        ASSERT_TRUE(StartDevice());
        EXPECT_TRUE(fs::is_symlink(fs::symlink_status(m_port)));
        EXPECT_EQ(fs::read_symlink(m_port).string(), m_device.Path());
        const int status = m_device.Kill(signal);
        ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
        EXPECT_EQ(WEXITSTATUS(status), 0);
        EXPECT_FALSE(fs::exists(fs::symlink_status(m_port)));
    }
}

// The far end of a pseudo-terminal played by the test: each command line is answered as the
// device model answers it, or as the script says, in pieces each written after its pause.
class ScriptedTerminal
{
public:
    struct Piece
    {
        int pauseMs;
        std::string bytes;
    };
    using Script = std::function<std::optional<std::vector<Piece>>(const std::string&)>;

    explicit ScriptedTerminal(Script script) : m_script(std::move(script)) {}

    ~ScriptedTerminal()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        if (m_master >= 0)
            close(m_master);
    }

    // Opens the terminal, reached through the symbolic link `link`, and starts answering.
    bool Start(const std::string& link)
    {
        m_master = posix_openpt(O_RDWR | O_NOCTTY);
        if (m_master < 0 || grantpt(m_master) != 0 || unlockpt(m_master) != 0)
            return false;
        termios settings{};
        if (tcgetattr(m_master, &settings) != 0)
            return false;
        cfmakeraw(&settings);
        tcsetattr(m_master, TCSANOW, &settings);
        fcntl(m_master, F_SETFL, fcntl(m_master, F_GETFL) | O_NONBLOCK);
        if (symlink(ptsname(m_master), link.c_str()) != 0)
            return false;
        m_thread = std::thread([this] { Serve(); });
        return true;
    }

    // True once every piece of the last scripted reply has been written.
    bool Idle() const { return m_pending == 0; }

private:
    void Serve()
    {
        std::string line;
        while (!m_stop) {
            pollfd poller{m_master, POLLIN, 0};
            if (poll(&poller, 1, 20) <= 0)
                continue;
            char buffer[256];
            const ssize_t got = read(m_master, buffer, sizeof buffer);
            if (got <= 0) {
                // Nobody has the terminal open at the moment.
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                continue;
            }
            for (ssize_t i = 0; i < got; ++i) {
                if (buffer[i] != '\n') {
                    line.push_back(buffer[i]);
                    continue;
                }
                const auto scripted = m_script(line);
                const std::vector<Piece> pieces =
                    scripted ? *scripted : std::vector<Piece>{{0, m_model.Handle(line).reply}};
                line.clear();
                m_pending = static_cast<int>(pieces.size());
                for (const Piece& piece : pieces) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(piece.pauseMs));
                    if (write(m_master, piece.bytes.data(), piece.bytes.size()) < 0)
                        break;
                    --m_pending;
                }
                m_pending = 0;
            }
        }
    }

    Script m_script;
    DeviceModel m_model;
    int m_master = -1;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_pending{0};
    std::thread m_thread;
};

struct ReplyCase
{
    const char* name;
    std::vector<ScriptedTerminal::Piece> pieces; // the reply to "Getmode"
    RespCode result;
};

// The reply time-out runs from each byte: a reply may take longer than it in all (the pieces
// below take 1200 ms against a 1000 ms time-out), as long as no byte comes later than it after
// the one before (or after the command, for the first).
const ReplyCase kReplyCases[] = {
    {"at once", {{0, "\r\nMODE=0x00001234\r\n"}}, RC_OK},
    {"first byte late but in time", {{600, "\r\nMODE=0x00001234\r\n"}}, RC_OK},
    {"in pieces, each in time",
     {{200, "\r"}, {200, "\nMO"}, {200, "DE=0x0"}, {200, "00012"}, {200, "34\r"}, {200, "\n"}},
     RC_OK},
    {"no first byte", {}, RC_RESPONSE_TIMEOUT},
    {"stops half-way", {{0, "\r\nMO"}, {150, "DE=0x0000"}}, RC_RESPONSE_TIMEOUT},
    // More than a reply can hold, in one piece: what is left over must not reach the next.
    {"garbage", {{0, std::string(3000, 'x') + "\r\nMODE=0x00001234\r\n"}}, RC_INVALID_RESPONSE},
    // ... and still arriving when the reply's start has been read.
    {"garbage in two pieces",
     {{0, std::string(3000, 'x')}, {50, std::string(500, 'x') + "\r\nMODE=0x00001234\r\n"}},
     RC_INVALID_RESPONSE},
};

TEST_F(SerialLinkTest, RepliesAreReadWhateverPiecesTheyComeIn)
{
    sLinkTimings timings = SerialTimings();
    // Wide of the pieces' pauses, so that a loaded machine's late wake-up is not a time-out.
    timings.nReplyTimeoutMs = 1000;
    CLink::SetTimings(timings);
    std::atomic<const ReplyCase*> current{nullptr};
    ScriptedTerminal terminal([&current](const std::string& line) {
        const ReplyCase* c = current;
        return c != nullptr && line == "Getmode"
                   ? std::optional<std::vector<ScriptedTerminal::Piece>>(c->pieces)
                   : std::nullopt;
    });
    ASSERT_TRUE(terminal.Start(m_port));
    Connect();
    CLinkWrap wrap(m_link.get());
    int mode = 0;
    ASSERT_EQ(wrap.SetMode(0x1234), RC_OK);
    for (const ReplyCase& c : kReplyCases) {
        SCOPED_TRACE(c.name);
        current = &c;
        mode = 0;
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(wrap.GetMode(&mode), c.result);
        const auto took = std::chrono::steady_clock::now() - start;
        if (c.result == RC_OK) {
            EXPECT_EQ(mode, 0x1234);
        } else if (c.result == RC_RESPONSE_TIMEOUT) {
            // Not sooner than the time-out, give or take the link's whole milliseconds.
            EXPECT_GE(took, std::chrono::milliseconds(990));
        }
        // The link has recovered, and nothing of that reply is left: the next is the device's.
        ASSERT_TRUE(WaitFor([&] { return terminal.Idle(); }, 5000));
        current = nullptr;
        ASSERT_TRUE(WaitState(LS_RUNNING, LI_OK));
        mode = 0;
        EXPECT_EQ(wrap.GetMode(&mode), RC_OK);
        EXPECT_EQ(mode, 0x1234);
    }
}

TEST(DevsimCommandTest, RefusesWhatItDoesNotKnow)
{
    for (const std::vector<std::string>& arguments : {std::vector<std::string>{"--baud", "fast"},
                                                      {"--drop", "2"},
                                                      {"--frobnicate"},
                                                      {"--firmware"}}) {
        SCOPED_TRACE(arguments.front());
        DevsimProcess device;
        EXPECT_FALSE(device.Start(arguments, 5000));
    }
}

TEST(SerialDeviceListTest, ListsTheSerialDevicesThatExist)
{
    TempFolder dev;
    TempFolder sys;
    const fs::path& root = dev.Path();
    fs::create_directories(root / "serial" / "by-id");
    for (const char* name :
         {"ttyUSB0", "ttyUSB10", "ttyUSB2", "ttyACM0", "ttyS0", "ttyS1", "ttyS", "ttyUSBx", "tty0"})
        std::ofstream(root / name).put('\n');
    fs::create_symlink("../../ttyUSB0", root / "serial" / "by-id" / "usb-Maker_Adapter-if00");
    fs::create_symlink("../../ttyUSB7", root / "serial" / "by-id" / "usb-Gone-if00");
    for (const auto& [name, type] : {std::pair{"ttyS0", "4"}, std::pair{"ttyS1", "0"}}) {
        fs::create_directories(sys.Path() / name);
        std::ofstream(sys.Path() / name / "type") << type << '\n';
    }
    const std::vector<std::string> expected = {
        (root / "serial" / "by-id" / "usb-Maker_Adapter-if00").string(),
        (root / "ttyUSB0").string(),
        (root / "ttyUSB2").string(),
        (root / "ttyUSB10").string(),
        (root / "ttyACM0").string(),
        (root / "ttyS0").string(),
    };
    EXPECT_EQ(CLinkRS232::GetSerialDevices(root, sys.Path()), expected);
    EXPECT_TRUE(CLinkRS232::GetSerialDevices(root / "missing", sys.Path()).empty());
}

} // namespace
