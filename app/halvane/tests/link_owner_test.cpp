// The shared link: rebuilding by type, re-attached wrappers, polling without double posts, the
// firmware targets, the link commands, and the status-bar indicator following devsim on a
// pseudo-terminal.
#include "AppTestSupport.h"
#include "CaptureSink.h"
#include "LinkFixture.h"
#include <testing/ChildProcess.h>

#include "halvane/LinkOwner.h"
#include "halvane/Messages.h"
#include "halvane/StatusBarModel.h"
#include "link/LinkTest.h"
#include "link/LinkUSB.h"

#include <chrono>
#include <csignal>
#include <fstream>
#include <thread>

using namespace app_test;

namespace {

// The line under the reason in every tool tip of a link that is down.
std::string Advice()
{
    // The line break is part of the advice, so a test can append it straight to the reason.
    return std::string("\n") + kLinkDownTipAdvice;
}

using sorvan::testing::ChildProcess;

// Canned-reply links; remembers the types it was asked for, and numbers the links it made. A
// freed link's address may be given to the next one, so a link is told by its number.
class CannedLinks final : public ILinkFactory
{
public:
    // Records the type but hands back a CLinkTest whatever it is, so a test can ask for USB or a
    // serial port that the machine does not have.
    TInstancePtr<CLink> CreateLink(int type) override
    {
        types.push_back(type);
        TInstancePtr<CLink> link(new CLinkTest);
        // The pointers are kept for comparison only. They do not keep a link alive and may point
        // to one already freed, so they must not be followed.
        made.push_back(link.get());
        return link;
    }
    // The number of a link that is alive: the last one made at its address.
    int NumberOf(const CLink* link) const
    {
        // Searches from the newest to the oldest. If links 0 and 2 were made at the same address,
        // the one alive is 2, and a search from the front would wrongly give 0. A link not made
        // here gives -1.
        for (std::size_t i = made.size(); i-- > 0;)
            if (made[i] == link)
                return static_cast<int>(i);
        return -1;
    }
    std::vector<int> types;
    std::vector<const CLink*> made;
};

// Links to in-process simulated devices.
class SimulatedDevices final : public ILinkFactory
{
public:
    // The simulators are stopped before their objects are destroyed. A test declares this factory
    // before its owner, so the owner goes first.
    ~SimulatedDevices()
    {
        for (auto& device : devices)
            device->Stop();
    }
    TInstancePtr<CLink> CreateLink(int) override
    {
        // Device and link share the pipe, so it lasts until both have let go of it, in whichever
        // order that happens.
        auto pipe = std::make_shared<BytePipe>();
        devices.push_back(std::make_unique<SimulatedDevice>(pipe));
        devices.back()->Start();
        return TInstancePtr<CLink>(new CLinkPipe(pipe));
    }
    // One for each link made. The device serving the current link is the last.
    std::vector<std::unique_ptr<SimulatedDevice>> devices;
};

// The links keep their timings, port name and flow control in statics of CLink, which outlive a
// test. The fixture sets fast timings before a test and puts port and flow back after it.
class LinkOwnerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        UsePrivateRuntimeFolder();
        CLink::SetTimings(FastTimings());
    }
    void TearDown() override
    {
        // The link thread must have ended before the statics below are reset and before the next
        // test sets new timings. A test that leaves a link open fails here after 15 seconds.
        EXPECT_TRUE(sorvan::testing::WaitFor([] { return !CLink::IsLinkThreadRunning(); }, 15000));
        CLink::ms_strPortName.clear();
        CLink::ms_bUseHWFlowCtrl = 1;
    }

    // Polls every `periodMs` until the condition holds or the time is up.
    template <class Condition>
    bool PollUntil(CLinkOwner& owner, Condition condition, int timeoutMs, int periodMs = 20)
    {
        return sorvan::testing::WaitFor(
            [&] {
                // The poll comes before the check, because it is polling that brings the owner's
                // state up to date. Waiting on the condition alone would not get there.
                owner.PollLink();
                return condition();
            },
            timeoutMs, periodMs);
    }
};

TEST_F(LinkOwnerTest, Rs232IsAlwaysRebuiltUsbOnlyOnAChange)
{
    CannedLinks links;
    {
        CLinkOwner owner(links);
        owner.SetLinkType(LINK_TYPE_USB, "", 0);
        owner.SetLinkType(LINK_TYPE_USB, "", 0);
        // Two requests for USB built one link: the second changed nothing.
        EXPECT_EQ(links.types, std::vector<int>{1});
        EXPECT_EQ(owner.GetCurrentPort(), "");
        EXPECT_EQ(owner.GetCurrentFlow(), 0);

        // A second wrapper beside the owner's own, as another part of the program would hold. It
        // starts on link 0 and has to move along when the owner rebuilds.
        CLinkWrap worker(owner.GetLink().get());
        EXPECT_EQ(links.NumberOf(worker.GetLink().get()), 0);
        owner.SetLinkType(LINK_TYPE_RS232, "/dev/ttyUSB7", FLOW_HARDWARE);
        EXPECT_EQ(CLink::ms_strPortName, "/dev/ttyUSB7");
        EXPECT_EQ(CLink::ms_bUseHWFlowCtrl, 1);
        EXPECT_EQ(owner.GetCurrentFlow(), FLOW_HARDWARE);
        owner.SetLinkType(LINK_TYPE_RS232, "/dev/ttyS1", 0);
        // Each RS-232 request built a link. The link numbers are thus 0 for USB and 1 and 2 for
        // serial, and the owner ends up with number 2.
        EXPECT_EQ(links.types, (std::vector<int>{1, 2, 2}));
        EXPECT_EQ(CLink::ms_strPortName, "/dev/ttyS1");
        EXPECT_EQ(CLink::ms_bUseHWFlowCtrl, 0);
        // A flow of 0 reads back as FLOW_NONE and has also cleared the static flag for hardware
        // flow control.
        EXPECT_EQ(owner.GetCurrentFlow(), FLOW_NONE);
        // Every wrapper of the process follows to the newest link, the application's too.
        EXPECT_EQ(links.NumberOf(owner.GetLink().get()), 2);
        EXPECT_EQ(worker.GetLink().get(), owner.GetLink().get());
        EXPECT_EQ(owner.AppWrap().GetLink().get(), owner.GetLink().get());
    }
}

TEST_F(LinkOwnerTest, AnInvalidTypeWarnsAndFallsBackToRs232)
{
    CaptureSink sink;
    CannedLinks links;
    CLinkOwner owner(links);
    owner.SetLinkType(7, "", 0);
    ASSERT_EQ(sink.boxes.size(), 1u);
    EXPECT_EQ(sink.boxes[0].text,
              "An invalid link type was found.  Please ensure that it is set to etiher USB or "
              "RS232.  Defaulting to RS232...");
    EXPECT_EQ(sink.boxes[0].style, MB_ICONWARNING);
    // The factory is asked for RS-232 straight away and does not see the 7.
    EXPECT_EQ(links.types, std::vector<int>{2});
}

TEST_F(LinkOwnerTest, PollingFindsTheDeviceAndCommitsTheSerialPort)
{
    CannedLinks links;
    CLinkOwner owner(links);
    // The committed port differs from the one tried next, so the test can tell that it moves to
    // /dev/ttyACM3 once the device has answered.
    owner.SetCommittedPort("/dev/ttyUSB0");
    owner.SetLinkType(LINK_TYPE_RS232, "/dev/ttyACM3", FLOW_HARDWARE);
    EXPECT_FALSE(owner.IsLinkConnected());
    int changes = 0;
    ASSERT_TRUE(PollUntil(
        owner, [&] { return owner.IsLinkConnected(); }, 10000));
    // Only the first poll that saw the answer reports a change.
    for (int i = 0; i < 20; ++i) {
        // PollLink returns true when the connection state changed. That happened within the wait
        // above, so 20 more polls must all return false.
        changes += owner.PollLink() ? 1 : 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(owner.GetCommittedPort(), "/dev/ttyACM3");
    EXPECT_EQ(owner.GetCachedInfo().GetMajorFirmwareVersion(), 43);
    // A new link type reports no link until the device answers again.
    owner.SetLinkType(LINK_TYPE_RS232, "/dev/ttyACM3", FLOW_HARDWARE);
    EXPECT_FALSE(owner.IsLinkConnected());
}

TEST_F(LinkOwnerTest, APollThatHasNotCompletedIsNeverPostedAgain)
{
    // Uses simulated devices and not canned replies, because the test needs a device that goes
    // silent and a log of the lines it received.
    SimulatedDevices devices;
    {
        // The owner lives in an inner block, so it is gone before the simulators are stopped.
        CLinkOwner owner(devices);
        owner.SetLinkType(LINK_TYPE_RS232, "", FLOW_HARDWARE);
        ASSERT_TRUE(PollUntil(
            owner, [&] { return owner.IsLinkConnected(); }, 20000, 1));
        // From now on every command waits out its reply time-out (400 ms).
        DeviceFaults silent;
        // About a million commands, far more than the test can send, so the device stays silent to
        // the end.
        silent.silentCommands = 1 << 20;
        devices.devices.back()->SetFaults(silent);
        // The test command shows up in the device's log as an empty line or a lone carriage
        // return. Other commands are not counted.
        const auto test_lines = [&] {
            int count = 0;
            for (const auto& logged : devices.devices.back()->LineLog())
                count += logged.line.empty() || logged.line == "\r" ? 1 : 0;
            return count;
        };
        // Connecting has already left test lines in the log, so only the difference counts.
        const int before = test_lines();
        // Polling every millisecond for a second must post only as many test commands as
        // have completed, about one per time-out.
        int polls = 0;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(1);
        while (std::chrono::steady_clock::now() < end) {
            owner.PollLink();
            ++polls;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // At 400 ms for each time-out, one second has room for about three commands. The limit of
        // 8 leaves a margin and is still far below the more than 200 polls. At least one shows
        // that polling goes on.
        const int posted = test_lines() - before;
        EXPECT_GT(polls, 200);
        EXPECT_GE(posted, 1);
        EXPECT_LE(posted, 8);
        owner.ReleaseLinks();
    }
}

TEST_F(LinkOwnerTest, FirmwareTargetsAndTheirDescriptions)
{
    const auto& table = FirmwareTargetTable();
    // Stops the test if the size differs, because the loop below uses one index for both the table
    // and the four rows.
    ASSERT_EQ(table.size(), 4u);
    struct Row
    {
        float version;
        const char* text;
        UINT id;
        std::uint32_t codeVersion;
        std::uint32_t fcomp;
    };
    // The code version carries the version number in its leading hex digits: 48 gives 0x480000 and
    // 107 gives 0x1070050.
    const Row rows[] = {{0, "Auto", 51662, 0, 0},
                        {48, "Kwt 48.x +", 51663, 0x480000, 4},
                        {60, "Kwt 60.x +", 51664, 0x600000, 5},
                        {107, "ZvA 107.x +", 51665, 0x1070050, 2}};
    for (std::size_t i = 0; i < table.size(); ++i) {
        SCOPED_TRACE(rows[i].text);
        EXPECT_EQ(table[i].fVersion, rows[i].version);
        EXPECT_STREQ(table[i].szMenuText, rows[i].text);
        EXPECT_EQ(table[i].nCommandId, rows[i].id);
        EXPECT_EQ(table[i].info.m_unCodeVersion, rows[i].codeVersion);
        EXPECT_EQ(table[i].info.m_unConfig, 0x364100u);
        EXPECT_EQ(table[i].info.m_unFComp, rows[i].fcomp);
    }
    EXPECT_TRUE(table[3].info.IsZvA());
    EXPECT_FALSE(table[2].info.IsZvA());

    CannedLinks links;
    CLinkOwner owner(links);
    // The highest target not above the given version is used: 55 gives the 48 row, 60 its own row
    // and 200 the 107 row. Below 48 no target fits, so the cached info is used. Addresses are
    // compared to show that it is that very object and not an equal copy.
    EXPECT_EQ(owner.GetBoxInfo(55), &table[1].info);
    EXPECT_EQ(owner.GetBoxInfo(60), &table[2].info);
    EXPECT_EQ(owner.GetBoxInfo(200), &table[3].info);
    EXPECT_EQ(owner.GetBoxInfo(10), &owner.GetCachedInfo());
    EXPECT_EQ(owner.GetBoxInfo(0), &owner.GetCachedInfo());
    EXPECT_EQ(CLinkOwner::FirmwareTargetText(0), "Auto");
    // This text leaves out the device name that the menu text has in front.
    EXPECT_EQ(CLinkOwner::FirmwareTargetText(60), "v60.x +");
    EXPECT_EQ(CLinkOwner::FirmwareTargetText(107), "v107.x +");
}

TEST_F(LinkOwnerTest, RoomMeasurementsNeedFirmwareThatHasThem)
{
    CaptureSink sink;
    CannedLinks links;
    CLinkOwner owner(links);
    // Writes the cached info directly, so no device has to connect.
    owner.CachedInfo() = CBoxInfo(0x480000, 0x364100, 4);
    // Whether this version supports the measurements is left to the box info. The checks run only
    // if it does not, so they do not fix the limit here.
    if (!owner.GetCachedInfo().SupportsRoomMeasurements()) {
        EXPECT_FALSE(owner.CheckRoomMeasurementSupport());
        ASSERT_EQ(sink.boxes.size(), 1u);
        EXPECT_EQ(sink.boxes[0].text, kRoomMeasurementUnsupported);
    }
    owner.CachedInfo() = FirmwareTargetTable()[2].info;
    // Clears the boxes of the first part, since the last check asks whether this part showed one.
    sink.boxes.clear();
    // The answer must agree with the box info, and a box appears only when the answer is no.
    EXPECT_EQ(owner.CheckRoomMeasurementSupport(),
              owner.GetCachedInfo().SupportsRoomMeasurements());
    EXPECT_EQ(sink.boxes.empty(), owner.GetCachedInfo().SupportsRoomMeasurements() != 0);
}

TEST_F(LinkOwnerTest, LinkCommandsAndSuspension)
{
    CannedLinks links;
    CLinkOwner owner(links);
    owner.SetCommittedPort("/dev/ttyUSB2");
    // The menu command names no port. It takes the committed one.
    owner.OnLinkRs232();
    EXPECT_EQ(owner.GetCurrentPort(), "/dev/ttyUSB2");
    // Asks the owner anew on each call, so the same line gives different answers as the link
    // changes.
    const auto state = [&](UINT id) { return owner.GetCommandState(id); };
    EXPECT_TRUE(state(ID_LINK_USB).enabled);
    // Choosing RS-232 is not enough for the tick. It appears only once the device has answered,
    // and suspending is not offered before that either.
    EXPECT_FALSE(state(ID_LINK_RS232).checked);
    EXPECT_FALSE(state(ID_LINK_SUSPEND).enabled);
    // The link's traffic is most wanted while the device does not answer.
    EXPECT_TRUE(state(ID_LINK_DEBUG_WINDOW).enabled);
    ASSERT_TRUE(PollUntil(
        owner, [&] { return owner.IsLinkConnected(); }, 10000));
    EXPECT_TRUE(state(ID_LINK_RS232).checked);
    EXPECT_FALSE(state(ID_LINK_USB).checked);
    EXPECT_TRUE(state(ID_LINK_SUSPEND).enabled);
    EXPECT_TRUE(state(ID_LINK_DEBUG_WINDOW).enabled);

    // While suspended, USB and RS-232 are disabled. Suspend itself stays enabled and ticked,
    // because it is the way back.
    owner.OnLinkSuspend();
    EXPECT_TRUE(owner.IsSuspended());
    EXPECT_EQ(CLink::ms_strPortName, kSuspendedPortName);
    EXPECT_FALSE(state(ID_LINK_USB).enabled);
    EXPECT_FALSE(state(ID_LINK_RS232).enabled);
    EXPECT_TRUE(state(ID_LINK_SUSPEND).enabled);
    EXPECT_TRUE(state(ID_LINK_SUSPEND).checked);
    // The port tried while suspended is never committed.
    owner.PollLink();
    EXPECT_EQ(owner.GetCommittedPort(), "/dev/ttyUSB2");

    // The same command resumes. Type and port are those from before, which works only because the
    // suspended port was not committed.
    owner.OnLinkSuspend();
    EXPECT_FALSE(owner.IsSuspended());
    EXPECT_EQ(owner.GetLinkType(), LINK_TYPE_RS232);
    EXPECT_EQ(owner.GetCurrentPort(), "/dev/ttyUSB2");
    EXPECT_TRUE(state(ID_LINK_USB).enabled);
    // With the links released there is nothing to debug: the command is disabled, and calling it
    // all the same throws.
    owner.ReleaseLinks();
    EXPECT_FALSE(state(ID_LINK_DEBUG_WINDOW).enabled);
    EXPECT_THROW(owner.OnLinkDebugWindow(), CSorvanException);
}

// The indicator follows devsim on a pseudo-terminal through the serial transport: it goes off
// about one poll period after the device stops answering and on again when it answers.
TEST_F(LinkOwnerTest, StatusBarIndicatorFollowsDevsimOnAPseudoTerminal)
{
    TempFolder folder;
    const std::string port = folder.File("port");
    ChildProcess devsim;
    // The simulator is given the path that the serial link opens below. Without a running
    // simulator the rest makes no sense, so the test stops here.
    ASSERT_TRUE(devsim.Start({ChildProcess::Program("devsim"), "--pty", "--link", port}, true));
    sLinkTimings timings = FastTimings();
    timings.nReplyTimeoutMs = 0; // the device's own time-outs: the simulator is another process
    timings.nPortLockMs = 2000;
    CLink::SetTimings(timings);

    // Factory and status bar are declared outside the block so that they outlive the owner.
    CDeviceLinkFactory factory;
    CStatusBarModel bar;
    {
        CLinkOwner owner(factory);
        owner.SetLinkType(LINK_TYPE_RS232, port, FLOW_HARDWARE);
        constexpr int kPollMs = 500;
        // The main frame's timer: a poll, and the indicator set when the state changed.
        const auto tick = [&] {
            // The bar is told only of changes, so GetLinkChanges below counts real transitions and
            // not polls.
            if (owner.PollLink())
                bar.SetLinkState(owner.IsLinkConnected());
        };
        // Polls until the bar shows the wanted state and returns the milliseconds it took, or -1
        // when the time ran out. The callers therefore check for 0 or more.
        const auto runUntil = [&](bool connected, int timeoutMs) {
            const auto start = std::chrono::steady_clock::now();
            const auto end = start + std::chrono::milliseconds(timeoutMs);
            while (std::chrono::steady_clock::now() < end) {
                tick();
                // IsLinkShownConnected is compared with 0 first, so that two bool values are
                // compared and another nonzero value would not count as different.
                if ((bar.IsLinkShownConnected() != 0) == connected)
                    return std::chrono::duration_cast<std::chrono::milliseconds>(
                               std::chrono::steady_clock::now() - start)
                        .count();
                std::this_thread::sleep_for(std::chrono::milliseconds(kPollMs));
            }
            // A long, because a lambda without a declared return type needs the same type from
            // each return, and count() gives the other one.
            return -1L;
        };
        EXPECT_STREQ(bar.GetLinkToolTip(), "No Tavo Link");
        ASSERT_GE(runUntil(true, 20000), 0);
        EXPECT_STREQ(bar.GetLinkToolTip(), "Tavo Link OK");
        EXPECT_EQ(bar.GetLinkChanges(), 1);
        EXPECT_EQ(owner.GetCachedInfo().m_unCodeVersion, DeviceModel::kDefaultCodeVersion);

        // The device stops answering: the test command times out (1000 ms) and the next poll
        // shows no link.
        devsim.Signal(SIGSTOP);
        const long off = runUntil(false, 10000);
        // The limit is 1000 + 1500 + 2500 = 5000 ms, half of the time that runUntil may wait.
        ASSERT_GE(off, 0);
        // The test command's own time-out, then a poll period, with room for a loaded machine.
        EXPECT_LE(off, 1000 + 3 * kPollMs + 2500);
        EXPECT_STREQ(bar.GetLinkToolTip(), "No Tavo Link");
        EXPECT_EQ(bar.GetLinkChanges(), 2);

        devsim.Signal(SIGCONT);
        // The link recovers by polling alone, on the same owner and without a new SetLinkType.
        ASSERT_GE(runUntil(true, 20000), 0);
        EXPECT_EQ(bar.GetLinkChanges(), 3);
        owner.ReleaseLinks();
    }
}

// A port that cannot be opened is reported in words: which port and the system's reason, as
// the real transports find it on their thread.
TEST_F(LinkOwnerTest, TheUserIsToldWhyThePortDidNotOpen)
{
    TempFolder folder;
    // A plain file exists and can be opened but is no terminal, so it gives another message than
    // the missing path does.
    const std::string notATty = folder.File("plain-file");
    std::ofstream(notATty) << "x";
    const std::string missing = folder.File("no-such-port");
    struct Case
    {
        int type;
        std::string port;
        int vendor;
        int product;
        std::string problem;
    };
    // Two serial failures and two USB ones. Ids of 0 mean that no device is chosen. Others are
    // shown as lower-case hex with four digits, so 0xFFFE and 0xFFFD read fffe:fffd.
    const Case cases[] = {
        {LINK_TYPE_RS232, missing, 0, 0, "Cannot open " + missing + ": No such file or directory."},
        {LINK_TYPE_RS232, notATty, 0, 0, notATty + " is not a serial port."},
        {LINK_TYPE_USB, "", 0, 0, "No USB device is chosen for the link."},
        {LINK_TYPE_USB, "", 0xFFFE, 0xFFFD, "No USB device fffe:fffd is attached."},
    };
    CDeviceLinkFactory devices;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.problem);
        CLinkOwner owner(devices);
        // Set before the link is made, so that the link starts with the right ids. With no link
        // yet, this call builds nothing.
        owner.SetUsbDevice(c.vendor, c.product);
        owner.SetLinkType(c.type, c.port, FLOW_HARDWARE);
        // The transport finds the problem on its own thread, so the test has to wait for it and
        // cannot read it right after SetLinkType.
        ASSERT_TRUE(sorvan::testing::WaitFor(
            [&] { return !owner.GetCondition().portProblem.empty(); }, 10000));
        // One copy for all the checks, so they speak of the same moment while the link thread goes
        // on.
        const LinkCondition condition = owner.GetCondition();
        EXPECT_EQ(condition.portProblem, c.problem);
        EXPECT_FALSE(condition.connected);
        const LinkReport report = DescribeLink(condition);
        EXPECT_EQ(report.toolTip, "No Tavo Link\n" + c.problem + "\n" + kLinkDownTipAdvice);
        EXPECT_NE(report.prompt.find(c.problem), std::string::npos) << report.prompt;
        EXPECT_NE(report.prompt.find("Link > Configuration"), std::string::npos);
        owner.ReleaseLinks();
        // The port name and USB ids are shared statics, so the thread of this row must be gone
        // before the next row changes them.
        EXPECT_TRUE(sorvan::testing::WaitFor([] { return !CLink::IsLinkThreadRunning(); }, 15000));
    }
    // TearDown does not reset the USB ids, so the test does it for those that follow.
    CLinkUSB::ms_nVendorId = CLinkUSB::ms_nProductId = 0;
}

TEST(LinkReportTest, SaysWhatIsWrongInEachCondition)
{
    // Each row starts from the same serial link, not connected and on /dev/ttyUSB0, and its lambda
    // changes only what the row is about.
    const auto condition = [](auto change) { return app_test::SerialLinkCondition(change); };
    struct Case
    {
        const char* name;
        LinkCondition condition;
        std::string toolTip;
        std::string inPrompt; // empty: no prompt at all
    };
    // The rows also fix which condition wins. A link still opening gets no reason and no prompt.
    // The same link in LS_RUNNING or LS_RECOVERY without a connection is reported as a device that
    // does not answer.
    const Case cases[] = {
        {"up", condition([](LinkCondition& c) { c.connected = true; }), "Tavo Link OK", ""},
        // Connected wins over a problem left from an earlier try.
        {"up after a failure", condition([](LinkCondition& c) {
             c.connected = true;
             c.portProblem = "old";
         }),
         "Tavo Link OK", ""},
        {"suspended", condition([](LinkCondition& c) { c.suspended = true; }),
         "No Tavo Link\nCommunications are suspended.\nChoose Suspend in the Link menu to resume.",
         "Suspend"},
        {"no link object", condition([](LinkCondition& c) { c.hasLink = false; }), "No Tavo Link",
         ""},
        {"still opening", condition([](LinkCondition&) {}), "No Tavo Link", ""},
        {"port problem",
         condition([](LinkCondition& c) { c.portProblem = "/dev/ttyUSB0 is in use."; }),
         "No Tavo Link\n/dev/ttyUSB0 is in use." + Advice(), "/dev/ttyUSB0 is in use."},
        {"serial port silent", condition([](LinkCondition& c) { c.linkState = LS_RECOVERY; }),
         "No Tavo Link\nThe Kwt does not answer on /dev/ttyUSB0." + Advice(), "does not answer"},
        {"first serial port silent", condition([](LinkCondition& c) {
             c.port.clear();
             c.linkState = LS_RUNNING;
         }),
         "No Tavo Link\nThe Kwt does not answer on the serial port." + Advice(), "the serial port"},
        {"USB device silent", condition([](LinkCondition& c) {
             c.linkType = LINK_TYPE_USB;
             c.usbVendorId = 0x1A2B;
             c.usbProductId = 0x00C4;
             c.linkState = LS_RECOVERY;
         }),
         "No Tavo Link\nThe Kwt does not answer on the USB device 1a2b:00c4." + Advice(),
         "1a2b:00c4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const LinkReport report = DescribeLink(c.condition);
        EXPECT_EQ(report.toolTip, c.toolTip);
        // An empty string is found in any text, so a row without a prompt needs its own check that
        // the prompt is really empty.
        if (c.inPrompt.empty())
            EXPECT_EQ(report.prompt, "");
        else
            EXPECT_NE(report.prompt.find(c.inPrompt), std::string::npos) << report.prompt;
    }
}

TEST_F(LinkOwnerTest, AnotherUsbDeviceRebuildsARunningUsbLinkOnly)
{
    CannedLinks links;
    CLinkOwner owner(links);
    // Without a link the ids are only stored, ready for the first USB link.
    owner.SetUsbDevice(0x1234, 0x5678);
    EXPECT_TRUE(links.types.empty()); // no link yet: nothing to rebuild
    EXPECT_EQ(CLinkUSB::ms_nVendorId, 0x1234);
    owner.SetLinkType(LINK_TYPE_USB, "", 0);
    // The same ids again cause no rebuild. Below, a change of the product id alone is enough for
    // one.
    owner.SetUsbDevice(0x1234, 0x5678);
    EXPECT_EQ(links.types, std::vector<int>{1});
    owner.SetUsbDevice(0x1234, 0x9999);
    EXPECT_EQ(links.types, (std::vector<int>{1, 1}));
    EXPECT_EQ(owner.GetLinkType(), LINK_TYPE_USB);
    EXPECT_EQ(CLinkUSB::ms_nProductId, 0x9999);
    owner.SetLinkType(LINK_TYPE_RS232, "/dev/ttyS0", FLOW_HARDWARE);
    // On RS-232 the new ids must not disturb the running link: the last build stays the serial
    // one.
    owner.SetUsbDevice(0x1111, 0x2222);
    EXPECT_EQ(links.types, (std::vector<int>{1, 1, 2}));
    owner.ReleaseLinks();
    CLinkUSB::ms_nVendorId = CLinkUSB::ms_nProductId = 0;
}

} // namespace
