/*
 * Runs a link against a simulated device or the canned replies of CLinkTest and checks start-up,
 * queueing, error codes, recovery, shutdown and process exit. Tests on LinkFixture share its
 * m_link and m_device; the others set a private runtime folder and the timings first, then create
 * their own link. The work is done on a link thread, so a test waits for LS_RUNNING before it
 * relies on the link and polls for effects that come later. Dropping the last reference ends that
 * thread, which the shutdown tests confirm with IsLinkThreadRunning.
 */
#include "LinkFixture.h"

#include "link/LinkRS232.h"
#include "link/LinkTest.h"
#include "win/Thread.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <ostream>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// For tests that own their link instead of using the fixture's. The result is false when WaitFor
// gives up, so callers have to check it before they send anything.
bool WaitUntilRunning(const CLink& link)
{
    return WaitFor([&] { return InfoOf(link).nState == LS_RUNNING; });
}

// The body sends nothing before these checks, so the counts come from the start-up alone. Exactly
// one Info means that the link identified the device once and kept the answer in its cache.
TEST_F(LinkFixture, StartIdentifiesTheDeviceAndCachesItsDescription)
{
    EXPECT_GE(CountCommands(""), 1);
    EXPECT_EQ(CountCommands("Info"), 1);
    const CBoxInfo cached = m_link->GetSafeCache().BoxInfo;
    EXPECT_EQ(cached.m_bIdentified, 1);
    EXPECT_EQ(cached.m_unCodeVersion, DeviceModel::kDefaultCodeVersion);
    EXPECT_EQ(cached.m_nSerial, 0x3a000008);
    EXPECT_EQ(Info().nLinkInfo, LI_OK);
    EXPECT_EQ(Info().nBaudRate, 115200);
    CLinkWrap wrap(m_link.get());
    EXPECT_EQ(wrap.IsLinkOK(), 1);
    EXPECT_EQ(wrap.GetCachedInfo().GetMajorFirmwareVersion(), 60);
}

// Posts six Setmode messages and a Getmode without waiting in between, then waits for the last one
// only. Because the queue runs in order, its completion means the six before it are complete too,
// and the mode it reads has to be 6, the last value set.
TEST_F(LinkFixture, QueuedMessagesRunInOrderAndComplete)
{
    std::vector<TInstancePtr<CLinkMsg>> messages;
    for (int mode = 1; mode <= 6; ++mode) {
        TInstancePtr<CLinkMsg> msg(new CLinkMsg);
        msg->SetMsgData(MSG_SETMODE, mode, 0, 0, 0);
        m_link->Post(msg.get(), 1);
        messages.push_back(msg);
    }
    int mode = 0;
    TInstancePtr<CLinkMsg> read(new CLinkMsg);
    read->SetMsgData(MSG_GETMODE, 0, 0, 0, 0, &mode, 1);
    m_link->Post(read.get(), 1);
    ASSERT_EQ(read->WaitForLinkMsgEvent(5000), 1);
    for (const auto& msg : messages) {
        EXPECT_EQ(msg->IsMsgProcessed(), 1);
        EXPECT_EQ(msg->IsMsgInQueue(), 0);
        EXPECT_EQ(msg->GetMsgItems().nResult, RC_OK);
    }
    EXPECT_EQ(read->GetMsgItems().nResult, RC_OK);
    EXPECT_EQ(mode, 6);
    const std::vector<std::string> commands =
        m_device->WithModel([](DeviceModel& model) { return model.m_commands; });
    // Start-up commands come first in the list, so only the last seven are compared: six Setmode
    // and one Getmode. All seven messages have completed by now, so stepping back seven stays
    // inside the vector.
    const std::vector<std::string> tail(commands.end() - 7, commands.end());
    EXPECT_EQ(tail,
              (std::vector<std::string>{"Setmode 0x00000001", "Setmode 0x00000002",
                                        "Setmode 0x00000003", "Setmode 0x00000004",
                                        "Setmode 0x00000005", "Setmode 0x00000006", "Getmode"}));
}

// A Getmode with nowhere to put its answer is refused while the line is being built. Post
// completes such a message before it returns, which is why the flag is checked without a wait.
// Send hands the same code back directly, and the unchanged count shows that the device saw
// nothing.
TEST_F(LinkFixture, LineThatCannotBeBuiltCompletesAtOnce)
{
    TInstancePtr<CLinkMsg> msg(new CLinkMsg);
    msg->SetMsgData(MSG_GETMODE, 0, 0, 0, 0); // no buffer for the mode
    m_link->Post(msg.get(), 1);
    EXPECT_EQ(msg->IsMsgProcessed(), 1);
    EXPECT_EQ(msg->GetMsgItems().nResult, RC_PC_INVALID_PARAMETER);
    const int before = CountCommands("Getmode");
    EXPECT_EQ(m_link->Send(msg.get()), RC_PC_INVALID_PARAMETER);
    EXPECT_EQ(CountCommands("Getmode"), before);
}

// The injected failure is used up by one command: FilterUse(1) gets it, FilterUse(9) is refused by
// the model itself, and FilterUse(2) succeeds because nothing is left over.
TEST_F(LinkFixture, DeviceErrorsAndRefusedRepliesComeBackAsCodes)
{
    CLinkWrap wrap(m_link.get());
    m_device->WithModel([](DeviceModel& model) { model.FailNextCommands(1, 7); });
    EXPECT_EQ(wrap.FilterUse(1), RC_INVALID_BANK_ID);
    EXPECT_EQ(wrap.FilterUse(9), RC_INVALID_BANK_ID); // the model's own check
    EXPECT_EQ(wrap.FilterUse(2), RC_OK);
    // Baud is never answered at the old rate; the reported rate follows until the recovery
    // that the silence causes sets it back.
    EXPECT_EQ(wrap.SetBaud(57600), RC_RESPONSE_TIMEOUT);
    // 57600 is 0xe100. A count of one also shows that the time-out did not make the link send the
    // line again.
    EXPECT_EQ(CountCommands("Baud 0x0000e100"), 1);
    // Rate and state are tested together, because LS_RUNNING alone could still be the state from
    // before the recovery.
    EXPECT_TRUE(WaitFor([&] { return Info().nBaudRate == 115200 && Info().nState == LS_RUNNING; }));
    EXPECT_EQ(wrap.TestCmd(), RC_OK);
}

// Runs the fixture with version word 0x00421302. Read by its hex digits this is 42.13, just as
// 0x00431302 is reported as 43 and 13 in the canned-reply test.
class OldFirmwareLinkTest : public LinkFixture
{
protected:
    std::uint32_t Firmware() const override { return 0x00421302; }
};

// ReadEQ(1, 3) asks for the two words at address 26, so it and the plain ReadE2(26, words, 2) are
// the same request and both have to be refused. The refusal comes from the link, not from the
// device.
TEST_F(OldFirmwareLinkTest, ParametricEepromReadIsRefusedWithNothingSent)
{
    CLinkWrap wrap(m_link.get());
    _PARAMETRICDATAV1 point{};
    // Counting bytes rather than commands also catches a partly sent line.
    const std::size_t before = m_device->ReceivedBytes().size();
    EXPECT_EQ(wrap.ReadEQ(1, 3, &point), RC_NOT_EXECUTED);
    int words[2] = {};
    EXPECT_EQ(wrap.ReadE2(26, words, 2), RC_NOT_EXECUTED);
    EXPECT_EQ(m_device->ReceivedBytes().size(), before);
    EXPECT_EQ(CountCommands("Eread"), 0);
    // The assert record is not parametric data.
    _E2ASSERT record{};
    EXPECT_EQ(wrap.ReadAssert(&record), RC_OK);
}

// Each failed write comes back to the caller as a response time-out. Over three of them the port
// is opened just once more, and that reopening brings one more Info, since the device has to be
// identified again.
TEST_F(LinkFixture, EveryThirdTransmitTimeoutReopensThePort)
{
    CLinkWrap wrap(m_link.get());
    const int opensBefore = m_link->GetOpenCount();
    const int infosBefore = CountCommands("Info");
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(WaitRunning());
        // Armed only once the link is running, so that the failure hits the TestCmd below and not
        // a line sent by the recovery from the previous round.
        m_link->FailNextWrites(1);
        EXPECT_EQ(wrap.TestCmd(), RC_RESPONSE_TIMEOUT);
    }
    ASSERT_TRUE(WaitRunning());
    EXPECT_EQ(m_link->GetOpenCount(), opensBefore + 1);
    EXPECT_EQ(CountCommands("Info"), infosBefore + 1);
    EXPECT_EQ(wrap.TestCmd(), RC_OK);
}

TEST_F(LinkFixture, UnansweredResetReopensAndIdentifiesAgain)
{
    CLinkWrap wrap(m_link.get());
    const int opensBefore = m_link->GetOpenCount();
    const int infosBefore = CountCommands("Info");
    EXPECT_EQ(wrap.Reset(), RC_RESPONSE_TIMEOUT);
    // The open count has to be awaited first: right after the time-out the state may still read
    // LS_RUNNING from before the reopening, and WaitRunning alone could return too early.
    ASSERT_TRUE(WaitFor([&] { return m_link->GetOpenCount() > opensBefore; }));
    ASSERT_TRUE(WaitRunning());
    EXPECT_EQ(m_device->Resets(), 1);
    EXPECT_GT(CountCommands("Info"), infosBefore);
    EXPECT_EQ(wrap.TestCmd(), RC_OK);
}

// One command goes unanswered. The caller gets the time-out, and the next command waits for
// LS_RUNNING so that it does not run into the recovery.
TEST_F(LinkFixture, SilentDeviceIsRecovered)
{
    CLinkWrap wrap(m_link.get());
    DeviceFaults faults;
    faults.silentCommands = 1;
    m_device->SetFaults(faults);
    EXPECT_EQ(wrap.TestCmd(), RC_RESPONSE_TIMEOUT);
    ASSERT_TRUE(WaitRunning());
    EXPECT_EQ(wrap.TestCmd(), RC_OK);
}

// The test keeps its own references to the messages, so it can still inspect them after the link
// is gone. Every message must be completed, sent or not, or a caller waiting on one would hang.
TEST(LinkShutdownTest, ReleasingTheLastReferenceCompletesTheQueue)
{
    UsePrivateRuntimeFolder();
    CLink::SetTimings(FastTimings());
    auto pipe = std::make_shared<BytePipe>();
    SimulatedDevice device(pipe);
    device.SetTimeouts(300, 400);
    device.Start();
    TInstancePtr<CLinkPipe> link(new CLinkPipe(pipe));
    ASSERT_TRUE(WaitUntilRunning(*link));
    // A slow device, so that messages are still queued when the link goes.
    DeviceFaults faults;
    // Each reply byte is held back for 10 ms, so a reply of six bytes takes about 60 ms, far
    // longer than posting does. The fault is set only after the link is running, to keep the
    // identification fast.
    faults.delayByte = 1.0;
    faults.delayMs = 10;
    device.SetFaults(faults);
    std::vector<TInstancePtr<CLinkMsg>> messages;
    for (int i = 0; i < 8; ++i) {
        TInstancePtr<CLinkMsg> msg(new CLinkMsg);
        msg->SetMsgData(MSG_SETMODE, i, 0, 0, 0);
        link->Post(msg.get(), 1);
        messages.push_back(msg);
    }
    const auto start = Clock::now();
    // The release stops the thread before it returns, so the checks below need no polling. The
    // device is still running at this point and is stopped last.
    link = nullptr;
    const auto took = Clock::now() - start;
    EXPECT_FALSE(CLink::IsLinkThreadRunning());
    EXPECT_LT(took, std::chrono::seconds(2));
    int notSent = 0;
    for (const auto& msg : messages) {
        EXPECT_EQ(msg->IsMsgProcessed(), 1);
        EXPECT_EQ(msg->IsMsgInQueue(), 0);
        const RespCode result = msg->GetMsgItems().nResult;
        EXPECT_TRUE(result == RC_OK || result == RC_NOT_SENT) << result;
        notSent += result == RC_NOT_SENT ? 1 : 0;
    }
    // At most three of the eight may have gone out: the shutdown gives up the queue instead of
    // working through it.
    EXPECT_GE(notSent, 5);
    device.Stop();
}

// With nothing queued the thread is waiting for a message, and the release has to wake it. The
// one-second limit fails if the thread sits out a long wait first.
TEST(LinkShutdownTest, IdleLinkStopsPromptly)
{
    UsePrivateRuntimeFolder();
    CLink::SetTimings(FastTimings());
    TInstancePtr<CLinkTest> link(new CLinkTest);
    ASSERT_TRUE(WaitUntilRunning(*link));
    ASSERT_TRUE(CLink::IsLinkThreadRunning());
    const auto start = Clock::now();
    link = nullptr;
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(1));
    EXPECT_FALSE(CLink::IsLinkThreadRunning());
}

// A program that calls exit() while its link thread runs (as the window system's library does
// when the display goes away) ends with its own exit code: the thread is stopped before the
// state it waits on is gone. Each case runs in a child process of its own.
struct ExitCase
{
    // Also becomes the suffix of the generated test name, so it may hold only letters, digits and
    // underscores.
    const char* name;
    // Creates the link and brings it to the moment of the exit.
    std::function<TInstancePtr<CLink>()> start;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ExitCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const ExitCase& c, std::ostream* out)
{
    *out << c.name;
}

// What the child still holds when it exits, as a program whose exit skips its own clean-up.
TInstancePtr<CLink>* g_pHeldLink = nullptr;
// A plain pointer to a heap object, like the one above, so that no static destructor drops the
// references during the exit.
std::vector<TInstancePtr<CLinkMsg>>* g_pHeldMessages = nullptr;

class LinkExitTest : public ::testing::TestWithParam<ExitCase>
{
protected:
    // The threadsafe style starts the test program afresh for the child instead of carrying on
    // from a bare fork, which would copy only the calling thread.
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

// The link is created inside the statement, hence only in the child. Exit code 7 is the pass; 3
// means the link thread was not running and 4 that the link did not reach the wanted moment. Those
// two use _Exit, which skips the exit handlers and static destructors, so a failed set-up cannot
// be mixed up with the clean-up under test.
TEST_P(LinkExitTest, ExitWhileTheLinkThreadRunsEndsCleanly)
{
    EXPECT_EXIT(
        {
            UsePrivateRuntimeFolder();
            CLink::SetTimings(FastTimings());
            g_pHeldLink = new TInstancePtr<CLink>(GetParam().start());
            if (!CLink::IsLinkThreadRunning())
                std::_Exit(3);
            std::exit(7);
        },
        ::testing::ExitedWithCode(7), "");
}

// For use in the child only, since a time-out here ends the whole process.
TInstancePtr<CLink> RunningCannedLink()
{
    TInstancePtr<CLink> link(new CLinkTest);
    if (!WaitUntilRunning(*link))
        std::_Exit(4);
    return link;
}

INSTANTIATE_TEST_SUITE_P(
    Moments, LinkExitTest,
    ::testing::Values(
        ExitCase{"WaitingForAMessage", RunningCannedLink},
        ExitCase{"WithMessagesQueued",
                 [] {
                     TInstancePtr<CLink> link = RunningCannedLink();
                     g_pHeldMessages = new std::vector<TInstancePtr<CLinkMsg>>;
                     // Many more messages than the link is likely to finish before the exit, so
                     // the queue still holds some when the clean-up starts.
                     for (int i = 0; i < 200; ++i) {
                         TInstancePtr<CLinkMsg> msg(new CLinkMsg);
                         msg->SetMsgData(MSG_SETMODE, i, 0, 0, 0);
                         link->Post(msg.get(), 1);
                         g_pHeldMessages->push_back(msg);
                     }
                     return link;
                 }},
        ExitCase{"RetryingAPortThatIsMissing",
                 [] {
                     // /dev/null is not a directory, so no path below it can be opened. The name
                     // is set before the link exists, because the link thread reads it when it
                     // opens the port.
                     CLink::ms_strPortName = "/dev/null/no-such-port";
                     TInstancePtr<CLink> link(new CLinkRS232);
                     // This link cannot reach LS_RUNNING, so the port error is the sign that the
                     // thread is in its retries.
                     if (!WaitFor([&] { return InfoOf(*link).nLinkInfo == LI_PORT_ERROR; }))
                         std::_Exit(4);
                     return link;
                 }}),
    [](const ::testing::TestParamInfo<ExitCase>& info) { return info.param.name; });

// A class derived from a transport, with a member that is built a while after the base has
// made the link: the link thread must not call it before it is whole.
class LateMemberLink final : public CLinkTest
{
public:
    // Stays -1 until the port is first opened. Atomic because the link thread writes it and the
    // test thread reads it.
    std::atomic<int> seenAtOpen{-1};

protected:
    int OpenSerialPort() override
    {
        seenAtOpen = m_nReady;
        return CLinkTest::OpenSerialPort();
    }

private:
    // The comma expression sleeps for 100 ms and then yields 42. It runs after the base
    // constructor, so a thread started there would have ample time to call OpenSerialPort and read
    // the member before it is set.
    const int m_nReady = (Sleep(100), 42);
};

// A running link has opened its port, so seenAtOpen is filled in by the time it is read.
TEST(LinkStartTest, TheThreadRunsOnlyOnceADerivedLinkIsBuilt)
{
    UsePrivateRuntimeFolder();
    CLink::SetTimings(FastTimings());
    TInstancePtr<LateMemberLink> link(new LateMemberLink);
    ASSERT_TRUE(WaitUntilRunning(*link));
    EXPECT_EQ(link->seenAtOpen.load(), 42);
    link = nullptr;
    EXPECT_FALSE(CLink::IsLinkThreadRunning());
}

// The three times are staggered: Send waits 100 ms, the reply takes about a second and the link
// allows it 2000 ms. Send therefore gives up while the message is still under way, and the reply
// arrives late instead of timing out.
TEST(LinkSendTest, SendGivesUpAfterItsBoundWithoutTouchingTheBuffer)
{
    UsePrivateRuntimeFolder();
    sLinkTimings timings = FastTimings();
    timings.nSendWaitMs = 100;
    timings.nReplyTimeoutMs = 2000; // the device is slower than the caller's patience
    CLink::SetTimings(timings);
    auto pipe = std::make_shared<BytePipe>();
    SimulatedDevice device(pipe);
    device.Start();
    TInstancePtr<CLinkPipe> link(new CLinkPipe(pipe));
    ASSERT_TRUE(WaitUntilRunning(*link));
    DeviceFaults faults;
    faults.delayByte = 1.0;
    faults.delayMs = 60; // about a second for the reply
    device.SetFaults(faults);
    // On the heap, so that a write after the reset below hits freed memory, which the address
    // sanitizer reports.
    auto mode = std::make_unique<int>(-1);
    TInstancePtr<CLinkMsg> msg(new CLinkMsg);
    msg->SetMsgData(MSG_GETMODE, 0, 0, 0, 0, mode.get(), 1);
    EXPECT_EQ(link->Send(msg.get()), RC_RESPONSE_TIMEOUT);
    mode.reset(); // the caller's buffer is gone; the late reply must not be written to it
    // Keeps the link alive until the message completes; releasing it straight away would cut the
    // late reply off.
    EXPECT_TRUE(WaitFor([&] { return msg->IsMsgProcessed() == 1; }));
    link = nullptr;
    device.Stop();
}

TEST(LinkTestTransportTest, CannedRepliesIdentifyAndAnswer)
{
    UsePrivateRuntimeFolder();
    CLink::SetTimings(FastTimings());
    TInstancePtr<CLinkTest> link(new CLinkTest);
    ASSERT_TRUE(WaitUntilRunning(*link));
    CLinkWrap wrap(link.get());
    const CBoxInfo cached = wrap.GetCachedInfo();
    // The version is read by its hex digits: 0x00431302 gives 43 and 13, not the decimal value of
    // the byte 0x43, which is 67.
    EXPECT_EQ(cached.GetMajorFirmwareVersion(), 43);
    EXPECT_EQ(cached.GetMinorFirmwareVersion(), 13);
    EXPECT_EQ(cached.GetHardwareVersion(), 2);
    EXPECT_EQ(cached.m_unConfig, 0x00364100u);
    EXPECT_EQ(cached.m_nSerial2, 0x00868b9b);

    int status = 0;
    EXPECT_EQ(wrap.GetStatus(&status), RC_OK);
    EXPECT_EQ(status, 0x00100811);
    int mode = 0;
    EXPECT_EQ(wrap.GetMode(&mode), RC_OK);
    EXPECT_EQ(mode, 0x6472);
    EXPECT_EQ(wrap.SetMode(5), RC_OK);
    EXPECT_EQ(wrap.SaveSettings(), RC_OK);
    CBoxInfo info;
    EXPECT_EQ(wrap.GetBoxInfo(&info), RC_OK);
    EXPECT_EQ(info.m_unCodeVersion, 0x00431302u);
    // It carries no bulk data: a transfer fails cleanly instead of overrunning a buffer.
    int words[16] = {};
    // RC_OK covers only the start of the transfer, which then goes on by itself. WaitXmodem
    // reaches 100 for a failed transfer as well, so the outcome has to be read from nXmdmError.
    EXPECT_EQ(wrap.ReadProg(16, 1, words), RC_OK);
    ASSERT_TRUE(WaitFor([&] { return wrap.WaitXmodem() == 100; }, 20000));
    sLinkInfo linkInfo;
    wrap.GetLinkInfo(linkInfo);
    EXPECT_NE(linkInfo.nXmdmError, XE_NONE);
    link = nullptr;
}

} // namespace
