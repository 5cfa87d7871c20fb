// The link's escalation and recovery rules, each counted from what the simulated device saw
// and what the test transport did. The counters and the block size belong to the link: each
// test's new link starts them afresh, whatever ran before it in the same process.
#include "LinkFixture.h"

#include <algorithm>
#include <chrono>
#include <ostream>
#include <vector>

namespace {

constexpr BYTE CAN = 0x18;

class EscalationTest : public LinkFixture
{
protected:
    // Lines the device read since `from` that begin with `prefix`; the bare test command is
    // the empty line.
    std::vector<SimulatedDevice::LoggedLine> LinesSince(std::size_t from,
                                                        const std::string& prefix) const
    {
        const std::vector<SimulatedDevice::LoggedLine> log = m_device->LineLog();
        std::vector<SimulatedDevice::LoggedLine> lines;
        for (std::size_t i = from; i < log.size(); ++i)
            if (prefix.empty() ? log[i].line.empty() : log[i].line.rfind(prefix, 0) == 0)
                lines.push_back(log[i]);
        return lines;
    }

    // Lengths of the runs of CAN bytes the device read since `from`.
    std::vector<int> CancelRunsSince(std::size_t from) const
    {
        const std::vector<BYTE> received = m_device->ReceivedBytes();
        std::vector<int> runs;
        int run = 0;
        for (std::size_t i = from; i < received.size(); ++i) {
            if (received[i] == CAN) {
                ++run;
            } else if (run > 0) {
                runs.push_back(run);
                run = 0;
            }
        }
        if (run > 0)
            runs.push_back(run);
        return runs;
    }

    // The next `count` commands go unanswered.
    void Silence(int count)
    {
        DeviceFaults faults;
        faults.silentCommands = count;
        m_device->SetFaults(faults);
    }

    static constexpr int kRecoverMs = 15000;
};

TEST_F(EscalationTest, TransmitTimeoutsCountOverSuccessesAndTheThirdReopens)
{
    CLinkWrap wrap(m_link.get());
    const int opensBefore = m_link->GetOpenCount();
    const std::size_t linesBefore = m_device->LineLog().size();
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(WaitRunning());
        m_link->FailNextWrites(1);
        EXPECT_EQ(wrap.TestCmd(), RC_RESPONSE_TIMEOUT);
        if (i == 2)
            break;
        // Neither the first nor the second time-out changes the state; a success between
        // them does not clear the count.
        EXPECT_EQ(Info().nState, LS_RUNNING);
        EXPECT_EQ(Info().nLinkInfo, LI_OK);
        EXPECT_EQ(wrap.TestCmd(), RC_OK);
        EXPECT_EQ(m_link->GetOpenCount(), opensBefore);
    }
    // The third: receive failure, the port reopened, the device identified again.
    ASSERT_TRUE(WaitFor([&] { return m_link->GetOpenCount() == opensBefore + 1; }));
    ASSERT_TRUE(WaitRunning(kRecoverMs));
    EXPECT_EQ(m_link->GetOpenCount(), opensBefore + 1);
    EXPECT_EQ(LinesSince(linesBefore, "Info").size(), 1u);
    EXPECT_EQ(wrap.TestCmd(), RC_OK);
}

TEST_F(EscalationTest, EveryThirdInvalidReplyPurgesAndTheStateStays)
{
    CLinkWrap wrap(m_link.get());
    const int opensBefore = m_link->GetOpenCount();
    const int purgesBefore = m_link->GetPurgeCount();
    const std::size_t linesBefore = m_device->LineLog().size();
    for (int i = 1; i <= 6; ++i) {
        SCOPED_TRACE(i);
        DeviceFaults faults;
        faults.invalidReplies = 1;
        m_device->SetFaults(faults);
        EXPECT_EQ(wrap.TestCmd(), RC_INVALID_RESPONSE);
        EXPECT_EQ(m_link->GetPurgeCount(), purgesBefore + i / 3);
        // An invalid reply is no reason to recover or reopen.
        EXPECT_EQ(Info().nState, LS_RUNNING);
        EXPECT_EQ(Info().nLinkInfo, LI_OK);
        // A good reply between two invalid ones does not clear the count.
        EXPECT_EQ(wrap.TestCmd(), RC_OK);
    }
    EXPECT_EQ(m_link->GetOpenCount(), opensBefore);
    EXPECT_TRUE(LinesSince(linesBefore, "Info").empty());
}

// Runs of failed recovery attempts, one run per silent command, and the reopenings that the
// whole sequence must cause: the third failure reopens, counted across successful recoveries,
// and the count starts again after it.
struct RecoveryCase
{
    const char* name;
    std::vector<int> failedRuns;
    int reopens;
};

void PrintTo(const RecoveryCase& c, std::ostream* out)
{
    *out << c.name;
}

class RecoveryEscalationTest : public EscalationTest,
                               public ::testing::WithParamInterface<RecoveryCase>
{
};

TEST_P(RecoveryEscalationTest, ThirdFailedRecoveryReopensThePort)
{
    const RecoveryCase& c = GetParam();
    CLinkWrap wrap(m_link.get());
    const int opensBefore = m_link->GetOpenCount();
    const std::size_t receivedBefore = m_device->ReceivedBytes().size();
    const std::size_t linesBefore = m_device->LineLog().size();
    int failures = 0;
    for (const int failed : c.failedRuns) {
        SCOPED_TRACE(failures);
        // The command and then `failed` recovery attempts go unanswered.
        Silence(1 + failed);
        EXPECT_EQ(wrap.TestCmd(), RC_RESPONSE_TIMEOUT);
        ASSERT_TRUE(WaitRunning(kRecoverMs));
        failures += failed;
    }
    EXPECT_EQ(m_link->GetOpenCount(), opensBefore + c.reopens);
    // Every failed attempt broke off a possible transfer; each recovery ended in one INFO.
    EXPECT_EQ(static_cast<int>(CancelRunsSince(receivedBefore).size()), failures);
    EXPECT_EQ(LinesSince(linesBefore, "Info").size(), c.failedRuns.size());
    EXPECT_EQ(wrap.TestCmd(), RC_OK);
}

INSTANTIATE_TEST_SUITE_P(
    Runs, RecoveryEscalationTest,
    ::testing::Values(RecoveryCase{"TwoFailuresRecoverInPlace", {2}, 0},
                      RecoveryCase{"ThreeFailuresReopen", {3}, 1},
                      RecoveryCase{"CountSurvivesASuccessfulRecovery", {2, 1}, 1},
                      RecoveryCase{"CountStartsAgainAfterReopening", {3, 2}, 1}),
    [](const ::testing::TestParamInfo<RecoveryCase>& info) { return info.param.name; });

// The run of CAN bytes a failed recovery sends: the current block size plus 12, or 12 before
// any transfer chose a size.
struct CancelRunCase
{
    const char* name;
    std::uint32_t firmware;
    bool transferFirst;
    int run;
};

void PrintTo(const CancelRunCase& c, std::ostream* out)
{
    *out << c.name;
}

class CancelRunTest : public EscalationTest, public ::testing::WithParamInterface<CancelRunCase>
{
protected:
    std::uint32_t Firmware() const override { return GetParam().firmware; }
};

TEST_P(CancelRunTest, FailedRecoverySendsBlockSizePlusTwelveCancels)
{
    const CancelRunCase& c = GetParam();
    CLinkWrap wrap(m_link.get());
    if (c.transferFirst) {
        m_device->WithModel([](DeviceModel& model) { model.m_programAreas[1].assign(40, 7u); });
        std::vector<int> buffer(40);
        TInstancePtr<CLinkMsg> msg(new CLinkMsg);
        ASSERT_EQ(wrap.ReadProg(40, 1, buffer.data(), msg.get()), RC_OK);
        ASSERT_EQ(msg->WaitForLinkMsgEvent(5000), 1);
        ASSERT_TRUE(WaitTransfer(wrap));
        ASSERT_EQ(msg->GetMsgItems().nResult, RC_OK);
    }
    const std::size_t receivedBefore = m_device->ReceivedBytes().size();
    Silence(2);
    EXPECT_EQ(wrap.TestCmd(), RC_RESPONSE_TIMEOUT);
    ASSERT_TRUE(WaitRunning(kRecoverMs));
    EXPECT_EQ(CancelRunsSince(receivedBefore), std::vector<int>{c.run});
}

INSTANTIATE_TEST_SUITE_P(
    BlockSizes, CancelRunTest,
    ::testing::Values(CancelRunCase{"BeforeAnyTransfer", DeviceModel::kDefaultCodeVersion, false,
                                    12},
                      CancelRunCase{"AfterLongBlocks", DeviceModel::kDefaultCodeVersion, true,
                                    1024 + 12},
                      CancelRunCase{"AfterShortBlocks", 0x00430502, true, 128 + 12}),
    [](const ::testing::TestParamInfo<CancelRunCase>& info) { return info.param.name; });

// Two invalid replies and a transfer of long blocks on one link; the next link counts its own
// invalid replies from zero and breaks off with the cancels of a link that has moved nothing.
TEST_F(EscalationTest, ANewLinkStartsItsCountsAndBlockSizeAfresh)
{
    {
        CLinkWrap wrap(m_link.get());
        DeviceFaults faults;
        faults.invalidReplies = 2;
        m_device->SetFaults(faults);
        EXPECT_EQ(wrap.TestCmd(), RC_INVALID_RESPONSE);
        EXPECT_EQ(wrap.TestCmd(), RC_INVALID_RESPONSE);
        m_device->WithModel([](DeviceModel& model) { model.m_programAreas[1].assign(40, 7u); });
        std::vector<int> buffer(40);
        TInstancePtr<CLinkMsg> msg(new CLinkMsg);
        ASSERT_EQ(wrap.ReadProg(40, 1, buffer.data(), msg.get()), RC_OK);
        ASSERT_EQ(msg->WaitForLinkMsgEvent(5000), 1);
        ASSERT_TRUE(WaitTransfer(wrap));
    }
    m_link = nullptr;
    ASSERT_TRUE(WaitFor([] { return !CLink::IsLinkThreadRunning(); }));
    m_link = new CLinkPipe(m_pipe);
    ASSERT_TRUE(WaitRunning());

    CLinkWrap wrap(m_link.get());
    const int purgesBefore = m_link->GetPurgeCount();
    DeviceFaults faults;
    faults.invalidReplies = 1;
    m_device->SetFaults(faults);
    EXPECT_EQ(wrap.TestCmd(), RC_INVALID_RESPONSE);
    EXPECT_EQ(m_link->GetPurgeCount(), purgesBefore);

    const std::size_t receivedBefore = m_device->ReceivedBytes().size();
    Silence(2);
    EXPECT_EQ(wrap.TestCmd(), RC_RESPONSE_TIMEOUT);
    ASSERT_TRUE(WaitRunning(kRecoverMs));
    EXPECT_EQ(CancelRunsSince(receivedBefore), std::vector<int>{12});
}

TEST(LinkTimingsTest, DefaultsAreTheDevicesPauses)
{
    const sLinkTimings timings;
    EXPECT_EQ(timings.nPassPauseMs, 100u);
    EXPECT_EQ(timings.nCancelPauseMs, 50u);
    EXPECT_EQ(timings.nInfoFailPauseMs, 1200u);
    EXPECT_EQ(timings.nXmdmReceiveMs, 2000u);
    EXPECT_EQ(timings.nXmdmSendMs, 20000u);
}

// Pauses are measured between the lines the device read; a loaded machine can only lengthen
// them, so only the lower bound is checked.
using Clock = std::chrono::steady_clock;
constexpr DWORD kLongPauseMs = 400;

TEST_F(EscalationTest, FailedIdentificationPausesThenPurgesAndTriesAgain)
{
    sLinkTimings timings = FastTimings();
    timings.nInfoFailPauseMs = kLongPauseMs;
    CLink::SetTimings(timings);
    CLinkWrap wrap(m_link.get());
    const int opensBefore = m_link->GetOpenCount();
    const int purgesBefore = m_link->GetPurgeCount();
    const std::size_t linesBefore = m_device->LineLog().size();
    DeviceFaults faults;
    faults.silentCommands = 1; // into recovery
    faults.invalidReplies = 1;
    faults.invalidFor = "Info";
    m_device->SetFaults(faults);
    EXPECT_EQ(wrap.TestCmd(), RC_RESPONSE_TIMEOUT);
    ASSERT_TRUE(WaitRunning(kRecoverMs));

    const std::vector<SimulatedDevice::LoggedLine> log = m_device->LineLog();
    const std::vector<SimulatedDevice::LoggedLine> lines(
        log.begin() + static_cast<std::ptrdiff_t>(linesBefore), log.end());
    // The command, then test and INFO (refused), then after the pause test and INFO again.
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[2].line, "Info");
    EXPECT_EQ(lines[3].line, "");
    EXPECT_EQ(lines[4].line, "Info");
    EXPECT_GE(lines[3].at - lines[2].at, std::chrono::milliseconds(kLongPauseMs));
    // One purge for the unanswered command, one after the refused INFO.
    EXPECT_GE(m_link->GetPurgeCount(), purgesBefore + 2);
    EXPECT_EQ(m_link->GetOpenCount(), opensBefore);
    EXPECT_EQ(wrap.TestCmd(), RC_OK);
}

TEST_F(EscalationTest, FailedRecoveryTestPausesAfterItsCancels)
{
    sLinkTimings timings = FastTimings();
    timings.nCancelPauseMs = kLongPauseMs;
    CLink::SetTimings(timings);
    CLinkWrap wrap(m_link.get());
    const std::size_t linesBefore = m_device->LineLog().size();
    Silence(2); // the command and the first recovery attempt
    EXPECT_EQ(wrap.TestCmd(), RC_RESPONSE_TIMEOUT);
    ASSERT_TRUE(WaitRunning(kRecoverMs));
    const std::vector<SimulatedDevice::LoggedLine> tests = LinesSince(linesBefore, "");
    ASSERT_EQ(tests.size(), 3u);
    EXPECT_GE(tests[2].at - tests[1].at, std::chrono::milliseconds(kLongPauseMs));
}

// Bad blocks from the device: nine in a row are retried and the data arrives; the tenth retry
// in a row gives up with two CANs, and the link goes back to running without reopening.
struct RetryCase
{
    const char* name;
    int badBlocks;
    RespCode result;
    std::int32_t error;
};

void PrintTo(const RetryCase& c, std::ostream* out)
{
    *out << c.name;
}

class ReceiveRetryTest : public EscalationTest, public ::testing::WithParamInterface<RetryCase>
{
};

TEST_P(ReceiveRetryTest, TenthRetryInARowGivesUp)
{
    const RetryCase& c = GetParam();
    std::vector<std::uint32_t> area(64);
    for (std::size_t i = 0; i < area.size(); ++i)
        area[i] = static_cast<std::uint32_t>(i * 977u + 5u);
    m_device->WithModel([&](DeviceModel& model) { model.m_programAreas[1] = area; });
    DeviceFaults faults;
    faults.badCrcBlocks = c.badBlocks;
    m_device->SetFaults(faults);
    const int opensBefore = m_link->GetOpenCount();
    CLinkWrap wrap(m_link.get());
    std::vector<int> buffer(64, -1);
    TInstancePtr<CLinkMsg> msg(new CLinkMsg);
    ASSERT_EQ(wrap.ReadProg(64, 1, buffer.data(), msg.get()), RC_OK);
    ASSERT_EQ(msg->WaitForLinkMsgEvent(5000), 1);
    ASSERT_TRUE(WaitTransfer(wrap));
    EXPECT_EQ(msg->GetMsgItems().nResult, c.result);
    EXPECT_EQ(Info().nXmdmError, c.error);
    EXPECT_EQ(Info().nXmdmTotalRetries, c.badBlocks);
    if (c.result == RC_OK) {
        EXPECT_TRUE(std::equal(area.begin(), area.end(), buffer.begin(),
                               [](std::uint32_t a, int b) { return a == static_cast<std::uint32_t>(b); }));
    } else {
        EXPECT_EQ(buffer[0], -1);
        // Exactly two cancels end what the device read, once it has read them.
        EXPECT_TRUE(WaitFor([&] {
            const std::vector<BYTE> received = m_device->ReceivedBytes();
            return received.size() >= 3 && received[received.size() - 1] == CAN &&
                   received[received.size() - 2] == CAN && received[received.size() - 3] != CAN;
        }));
    }
    EXPECT_EQ(Info().nState, LS_RUNNING);
    EXPECT_EQ(m_link->GetOpenCount(), opensBefore);
    EXPECT_EQ(wrap.TestCmd(), RC_OK);
}

INSTANTIATE_TEST_SUITE_P(
    BadBlocks, ReceiveRetryTest,
    ::testing::Values(RetryCase{"NineAreRetried", 9, RC_OK, XE_NONE},
                      RetryCase{"TenGiveUp", 10, RC_XMODEM_ERROR, XE_TOO_MANY_RETRIES}),
    [](const ::testing::TestParamInfo<RetryCase>& info) { return info.param.name; });

// A bulk command the device refuses moves nothing and ends in the running state: the device
// answered, so there is nothing to recover, and the messages queued behind it are served.
struct RefusalCase
{
    const char* name;
    bool write;
};

void PrintTo(const RefusalCase& c, std::ostream* out)
{
    *out << c.name;
}

class RefusedBulkTest : public EscalationTest, public ::testing::WithParamInterface<RefusalCase>
{
};

TEST_P(RefusedBulkTest, LinkKeepsTalkingAfterARefusedTransfer)
{
    CLinkWrap wrap(m_link.get());
    const int opensBefore = m_link->GetOpenCount();
    const std::size_t linesBefore = m_device->LineLog().size();
    m_device->WithModel([](DeviceModel& model) { model.FailNextCommands(1, 17); });
    std::vector<int> words(300, -1);
    TInstancePtr<CLinkMsg> bulk(new CLinkMsg);
    const RespCode posted = GetParam().write ? wrap.WriteProg(300, 1, words.data(), bulk.get())
                                             : wrap.ReadProg(300, 1, words.data(), bulk.get());
    ASSERT_EQ(posted, RC_OK);
    int mode = 0;
    TInstancePtr<CLinkMsg> behind(new CLinkMsg);
    behind->SetMsgData(MSG_GETMODE, 0, 0, 0, 0, &mode, 1);
    m_link->Post(behind.get(), 1);

    ASSERT_EQ(bulk->WaitForLinkMsgEvent(5000), 1);
    EXPECT_EQ(bulk->GetMsgItems().nResult, static_cast<RespCode>(-17));
    ASSERT_EQ(behind->WaitForLinkMsgEvent(5000), 1);
    EXPECT_EQ(behind->GetMsgItems().nResult, RC_OK);
    EXPECT_EQ(mode, 0x6472);
    EXPECT_EQ(wrap.WaitXmodem(), 100);
    const sLinkInfo info = Info();
    EXPECT_EQ(info.nXmdmError, XE_INCOMPLETE);
    EXPECT_EQ(info.nXmdmBytesDone, 0);
    EXPECT_EQ(info.nState, LS_RUNNING);
    EXPECT_EQ(info.nLinkInfo, LI_OK);
    EXPECT_EQ(words[0], -1);
    EXPECT_EQ(wrap.TestCmd(), RC_OK);
    // Never reopened nor identified again.
    EXPECT_EQ(m_link->GetOpenCount(), opensBefore);
    EXPECT_TRUE(LinesSince(linesBefore, "Info").empty());
    EXPECT_EQ(m_device->CompletedTransfers() + m_device->FailedTransfers(), 0);
}

INSTANTIATE_TEST_SUITE_P(Directions, RefusedBulkTest,
                         ::testing::Values(RefusalCase{"Write", true}, RefusalCase{"Read", false}),
                         [](const ::testing::TestParamInfo<RefusalCase>& info) {
                             return info.param.name;
                         });

} // namespace
