/*
 * Tests the link's bulk reads and writes, which use XMODEM, against a simulated device that can be
 * told to misbehave. A test fills a program area or sets faults, starts a command with a message,
 * waits for the command and then for the block phase, and compares the result code, the transfer
 * fields of the link info and the data. Framing is checked in the recorded byte streams of both
 * directions. The device runs beside the link, so what it does last is waited for and not read at
 * once. A final soak mixes random faults and sizes.
 */
#include "LinkFixture.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

namespace {

// XMODEM control bytes: SOH opens a block of 128 data bytes, STX one of 1024, EOT ends the
// transfer and CAN cancels it.
constexpr BYTE SOH = 0x01;
constexpr BYTE STX = 0x02;
constexpr BYTE EOT = 0x04;
constexpr BYTE CAN = 0x18;

// Fills word i with seed * 2654435761 + i * 40503, modulo 2^32. The factor of i is odd, so no two
// words of an area are equal and a lost, repeated or swapped block shows up in a comparison. Seed
// 0 gives 0, 40503, 81006 and so on; the same seed gives the same area again.
std::vector<std::uint32_t> Area(std::size_t words, std::uint32_t seed)
{
    std::vector<std::uint32_t> area(words);
    for (std::size_t i = 0; i < words; ++i)
        area[i] = seed * 2654435761u + static_cast<std::uint32_t>(i) * 40503u;
    return area;
}

class XmodemTest : public LinkFixture
{
protected:
    // A message of the test's own, so that the result the phase leaves can be read.
    RespCode RunAsync(const std::function<RespCode(CLinkWrap&, CLinkMsg*)>& command)
    {
        CLinkWrap wrap(m_link.get());
        m_msg = new CLinkMsg;
        // RC_OK here means that the command was accepted. Whether the data got across is known
        // after the two waits.
        EXPECT_EQ(command(wrap, m_msg.get()), RC_OK);
        EXPECT_EQ(m_msg->WaitForLinkMsgEvent(5000), 1);
        // The event belongs to the command, and the blocks may still be moving when it fires. The
        // result is therefore read after the transfer has ended too.
        EXPECT_TRUE(WaitTransfer(wrap));
        return m_msg->GetMsgItems().nResult;
    }

    void SetArea(int area, const std::vector<std::uint32_t>& words)
    {
        m_device->WithModel([&](DeviceModel& model) { model.m_programAreas[area] = words; });
    }

    std::vector<std::uint32_t> GetArea(int area)
    {
        return m_device->WithModel([&](DeviceModel& model) { return model.m_programAreas[area]; });
    }

    // Device bytes after the reply to the bulk command: the blocks it sent.
    std::vector<BYTE> SentAfterOk(std::size_t sentBefore)
    {
        const std::vector<BYTE> sent = m_device->SentBytes();
        // The 6 skips the reply "\r\nOK\r\n" before the first block. The count must have been
        // taken right before the command, and the command must have been accepted, or the offset
        // would not land on a block.
        return std::vector<BYTE>(sent.begin() + static_cast<std::ptrdiff_t>(sentBefore) + 6,
                                 sent.end());
    }

    // Counts the CAN bytes that end the stream, going backwards to the first other byte: a block
    // followed by CAN CAN gives 2, an empty stream 0. The device may not have read them yet, so
    // callers poll this through WaitFor.
    int CountCancelsAtEnd()
    {
        const std::vector<BYTE> received = m_device->ReceivedBytes();
        int cancels = 0;
        for (auto it = received.rbegin(); it != received.rend() && *it == CAN; ++it)
            ++cancels;
        return cancels;
    }

    TInstancePtr<CLinkMsg> m_msg;
};

class OldXmodemTest : public XmodemTest
{
protected:
    std::uint32_t Firmware() const override { return 0x00430502; } // 43.5: 128-byte blocks
};

TEST_F(OldXmodemTest, ThreeHundredWordsTakeTenShortBlocksAndPaddingIsIgnored)
{
    const std::vector<std::uint32_t> area = Area(300, 7);
    SetArea(3, area);
    // One element more than is asked for: the last must keep its -77, which shows that the padding
    // of the final block is not written past the 300 words.
    std::vector<int> buffer(301, -77);
    const std::size_t sentBefore = m_device->SentBytes().size();
    EXPECT_EQ(
        RunAsync([&](CLinkWrap& w, CLinkMsg* m) { return w.ReadProg(300, 3, buffer.data(), m); }),
        RC_OK);
    for (std::size_t i = 0; i < 300; ++i)
        ASSERT_EQ(static_cast<std::uint32_t>(buffer[i]), area[i]) << i;
    EXPECT_EQ(buffer[300], -77);

    const std::vector<BYTE> blocks = SentAfterOk(sentBefore);
    // 300 words are 1200 bytes, which need 10 blocks of 128. Each takes 133 bytes on the line:
    // start byte, number, its complement, 128 data bytes and a two-byte CRC. The one extra byte is
    // EOT.
    ASSERT_EQ(blocks.size(), 10u * 133u + 1u);
    for (int b = 0; b < 10; ++b) {
        EXPECT_EQ(blocks[static_cast<std::size_t>(b) * 133], SOH);
        // Numbering starts at 1, not 0.
        EXPECT_EQ(blocks[static_cast<std::size_t>(b) * 133 + 1], b + 1);
    }
    // The last block carries 1200 - 9 * 128 = 48 payload bytes and 80 bytes of padding.
    EXPECT_EQ(blocks[9 * 133 + 3 + 48], 0xEE);
    EXPECT_EQ(blocks.back(), EOT);
    sLinkInfo info = Info();
    EXPECT_EQ(info.nXmdmError, XE_NONE);
    EXPECT_EQ(info.nXmdmProgress, 100);
    EXPECT_EQ(info.nXmdmBytesTotal, 1200);
}

TEST_F(OldXmodemTest, BlockNumberWrapsFrom255ToZero)
{
    // 8224 words are 32896 bytes. Block 255 is followed by number 0, and the 257th block carries
    // number 1 again, the same as the first, so the receiver must not take it for a repeat.
    const std::vector<std::uint32_t> area = Area(8192 + 32, 3); // 257 blocks of 128 bytes
    SetArea(1, area);
    std::vector<int> buffer(area.size());
    EXPECT_EQ(RunAsync([&](CLinkWrap& w, CLinkMsg* m) {
                  return w.ReadProg(static_cast<int>(area.size()), 1, buffer.data(), m);
              }),
              RC_OK);
    EXPECT_EQ(std::memcmp(buffer.data(), area.data(), area.size() * 4), 0);

    const std::vector<int> sent(buffer.begin(), buffer.begin() + 8192 + 32);
    // Emptied first, so the comparison at the end can succeed only through the write.
    SetArea(2, {});
    EXPECT_EQ(RunAsync([&](CLinkWrap& w, CLinkMsg* m) {
                  return w.WriteProg(static_cast<int>(sent.size()), 2,
                                     const_cast<int*>(sent.data()), m);
              }),
              RC_OK);
    EXPECT_EQ(GetArea(2), area);
}

TEST_F(XmodemTest, LongBlocksBothWays)
{
    const std::vector<std::uint32_t> area = Area(300, 11);
    SetArea(4, area);
    std::vector<int> buffer(300);
    const std::size_t sentBefore = m_device->SentBytes().size();
    EXPECT_EQ(
        RunAsync([&](CLinkWrap& w, CLinkMsg* m) { return w.ReadProg(300, 4, buffer.data(), m); }),
        RC_OK);
    EXPECT_EQ(std::memcmp(buffer.data(), area.data(), 1200), 0);
    const std::vector<BYTE> blocks = SentAfterOk(sentBefore);
    // 1200 bytes are one full block of 1024 and a rest of 176. The rest travels in a long block as
    // well, so there are two of 1029 bytes, 1024 plus 5 of framing, and then EOT.
    ASSERT_EQ(blocks.size(), 2u * 1029u + 1u);
    EXPECT_EQ(blocks[0], STX);
    EXPECT_EQ(blocks[1029], STX);

    // 1500 words are 6000 bytes, which do not fill the last of their six long blocks. The stored
    // size of exactly 1500 words shows that the device got no padding as data.
    std::vector<int> words(1500);
    for (std::size_t i = 0; i < words.size(); ++i)
        words[i] = static_cast<int>(i * 7919);
    const std::size_t receivedBefore = m_device->ReceivedBytes().size();
    EXPECT_EQ(
        RunAsync([&](CLinkWrap& w, CLinkMsg* m) { return w.WriteProg(1500, 5, words.data(), m); }),
        RC_OK);
    const std::vector<std::uint32_t> stored = GetArea(5);
    ASSERT_EQ(stored.size(), 1500u);
    EXPECT_EQ(std::memcmp(stored.data(), words.data(), 6000), 0);
    // The link sent 1024-byte blocks: after the command line, STX first. The line is looked
    // for, since the device may read the acknowledgement that ended the read only now.
    const std::vector<BYTE> received = m_device->ReceivedBytes();
    // The count and the area as the link writes them: 0x5dc is 1500. The space before the line
    // feed is part of the line.
    const std::string line = "Pwrite 0x000005dc 0x00000005 \n";
    const auto at = std::search(received.begin() + static_cast<std::ptrdiff_t>(receivedBefore),
                                received.end(), line.begin(), line.end());
    ASSERT_NE(at, received.end());
    // Makes sure that a byte follows the command line before it is dereferenced below.
    ASSERT_GT(received.end() - at, static_cast<std::ptrdiff_t>(line.size()));
    EXPECT_EQ(*(at + static_cast<std::ptrdiff_t>(line.size())), STX);
}

TEST_F(XmodemTest, DoubleIsSentAsItsFloatPatternLeastSignificantByteFirst)
{
    // As a float, 1.5 is 0x3FC00000 and goes out as 00 00 C0 3F; -2.0 is 0xC0000000 and goes out
    // as 00 00 00 C0. Four bytes are sent for each value, not the eight of a double.
    double values[2] = {1.5, -2.0};
    EXPECT_EQ(
        RunAsync([&](CLinkWrap& w, CLinkMsg* m) { return w.FilterWrite(1, 0, 2, 0, values, m); }),
        RC_OK);
    EXPECT_EQ(m_device->LastPayload(),
              (std::vector<BYTE>{0x00, 0x00, 0xC0, 0x3F, 0x00, 0x00, 0x00, 0xC0}));

    // And back: received floats widen into doubles.
    m_device->WithModel([](DeviceModel& model) {
        model.m_measurement[10] = 1.5f;
        model.m_measurement[11] = -0.25f;
    });
    double read[2] = {};
    EXPECT_EQ(RunAsync([&](CLinkWrap& w, CLinkMsg* m) { return w.MeasRead(10, 2, read, m); }),
              RC_OK);
    // Exact comparison is fine: 1.5 and -0.25 have exact float patterns and lose nothing when
    // widened.
    EXPECT_EQ(read[0], 1.5);
    EXPECT_EQ(read[1], -0.25);
}

TEST_F(XmodemTest, DuplicateBlockIsAcknowledgedAndNotStoredTwice)
{
    // 2800 bytes make three long blocks, so a second block stored twice would displace or
    // overwrite the third.
    const std::vector<std::uint32_t> area = Area(700, 5);
    SetArea(6, area);
    DeviceFaults faults;
    faults.duplicateBlock = 2;
    m_device->SetFaults(faults);
    std::vector<int> buffer(700);
    EXPECT_EQ(
        RunAsync([&](CLinkWrap& w, CLinkMsg* m) { return w.ReadProg(700, 6, buffer.data(), m); }),
        RC_OK);
    EXPECT_EQ(std::memcmp(buffer.data(), area.data(), 2800), 0);
    // The repeated block counts as a retry even though the transfer succeeds.
    EXPECT_EQ(Info().nXmdmTotalRetries, 1);
    EXPECT_TRUE(WaitFor([&] { return m_device->CompletedTransfers() == 1; }));
}

TEST_F(XmodemTest, ReceiverAsksAgainWithCAndGivesUpAfterTen)
{
    DeviceFaults faults;
    // The device accepts the command but never sends a block, so the link has nothing to do but
    // ask again.
    faults.neverStart = true;
    m_device->SetFaults(faults);
    std::vector<int> buffer(10, -1);
    const std::size_t receivedBefore = m_device->ReceivedBytes().size();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(
        RunAsync([&](CLinkWrap& w, CLinkMsg* m) { return w.ReadProg(10, 1, buffer.data(), m); }),
        RC_XMODEM_ERROR);
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(Info().nXmdmError, XE_TOO_MANY_RETRIES);
    EXPECT_EQ(Info().nXmdmProgress, 100);
    const std::vector<BYTE> received = m_device->ReceivedBytes();
    const std::vector<BYTE> phase(received.begin() + static_cast<std::ptrdiff_t>(receivedBefore),
                                  received.end());
    // The slice also holds the command line, which contains no capital C, so what is counted are
    // the requests for a first block.
    EXPECT_EQ(std::count(phase.begin(), phase.end(), BYTE{'C'}), 10);
    EXPECT_TRUE(WaitFor([&] { return CountCancelsAtEnd() == 2; }));
    // Nine waits of the header time-out lie between the first and the last request.
    EXPECT_GE(took, std::chrono::milliseconds(9 * FastTimings().nXmdmReceiveMs));
    // The caller's buffer stays untouched when a read fails.
    EXPECT_EQ(buffer[0], -1);
}

TEST_F(XmodemTest, TenBadBlocksAbortWithTwoCancels)
{
    // 64 words are 256 bytes and fit into one block, so the ten bad ones are the same block sent
    // again and again.
    SetArea(1, Area(64, 1));
    DeviceFaults faults;
    faults.badCrcBlocks = 10;
    m_device->SetFaults(faults);
    std::vector<int> buffer(64, -1);
    EXPECT_EQ(
        RunAsync([&](CLinkWrap& w, CLinkMsg* m) { return w.ReadProg(64, 1, buffer.data(), m); }),
        RC_XMODEM_ERROR);
    EXPECT_EQ(Info().nXmdmError, XE_TOO_MANY_RETRIES);
    EXPECT_EQ(Info().nXmdmTotalRetries, 10);
    EXPECT_TRUE(WaitFor([&] { return CountCancelsAtEnd() == 2; }));
    EXPECT_EQ(buffer[0], -1);
    // An aborted transfer must not cost the link: it returns to running and takes commands again.
    ASSERT_TRUE(WaitRunning());
    EXPECT_EQ(CLinkWrap(m_link.get()).TestCmd(), RC_OK);
}

TEST_F(XmodemTest, DeviceCancelFailsTheTransferEitherWay)
{
    SetArea(1, Area(1000, 1));
    DeviceFaults faults;
    // 1000 words are 4000 bytes in four blocks, so the cancel arrives with three still to come.
    faults.cancelAfterBlocks = 1;
    m_device->SetFaults(faults);
    std::vector<int> buffer(1000, -1);
    // Receiving: a CAN right after a good block still fails the transfer.
    EXPECT_EQ(
        RunAsync([&](CLinkWrap& w, CLinkMsg* m) { return w.ReadProg(1000, 1, buffer.data(), m); }),
        RC_XMODEM_ERROR);
    EXPECT_EQ(Info().nXmdmError, XE_REMOTE_CANCEL);
    // One good block had arrived, yet nothing of it is in the buffer: partial data is not handed
    // over.
    EXPECT_EQ(buffer[0], -1);

    // Set again so that the write begins under the same faults as the read did.
    m_device->SetFaults(faults);
    EXPECT_EQ(
        RunAsync([&](CLinkWrap& w, CLinkMsg* m) { return w.WriteProg(1000, 2, buffer.data(), m); }),
        RC_XMODEM_ERROR);
    EXPECT_EQ(Info().nXmdmError, XE_REMOTE_CANCEL);
    ASSERT_TRUE(WaitRunning());
}

TEST_F(XmodemTest, EarlyEndOfTransferIsNotASuccess)
{
    SetArea(1, Area(1000, 1));
    DeviceFaults faults;
    // The device ends the transfer after 1024 of the 4000 bytes. EOT alone must not count as
    // success; the link compares what arrived with what was asked for.
    faults.endAfterBlocks = 1;
    m_device->SetFaults(faults);
    std::vector<int> buffer(1000, -1);
    EXPECT_EQ(
        RunAsync([&](CLinkWrap& w, CLinkMsg* m) { return w.ReadProg(1000, 1, buffer.data(), m); }),
        RC_XMODEM_ERROR);
    EXPECT_EQ(Info().nXmdmError, XE_INCOMPLETE);
    // Progress of 100 says that the phase is over, not that it worked. Success has to be read from
    // nXmdmError or the result code.
    EXPECT_EQ(Info().nXmdmProgress, 100);
    EXPECT_EQ(buffer[0], -1);
}

TEST_F(XmodemTest, ReceiverThatNeverAsksTimesOut)
{
    DeviceFaults faults;
    faults.neverStart = true;
    m_device->SetFaults(faults);
    std::vector<int> words(10, 1);
    EXPECT_EQ(
        RunAsync([&](CLinkWrap& w, CLinkMsg* m) { return w.WriteProg(10, 1, words.data(), m); }),
        RC_XMODEM_ERROR);
    // As the sender the link waits for the device's opening request, and its giving up is reported
    // as a time-out; the receiving side above ends with XE_TOO_MANY_RETRIES instead.
    EXPECT_EQ(Info().nXmdmError, XE_TIMEOUT);
    EXPECT_TRUE(WaitFor([&] { return CountCancelsAtEnd() == 2; }));
}

TEST_F(XmodemTest, UserCancelSendsTwoCancelsAndEndsAtOneHundred)
{
    DeviceFaults faults;
    faults.delayByte = 0.01; // a slow device: about 10 ms per block
    faults.delayMs = 10;
    m_device->SetFaults(faults);
    // 65536 words are 256 long blocks, enough for the cancel to arrive while the transfer is still
    // under way.
    std::vector<int> words(65536, 3);
    CLinkWrap wrap(m_link.get());
    TInstancePtr<CLinkMsg> msg(new CLinkMsg);
    ASSERT_EQ(wrap.WriteProg(65536, 1, words.data(), msg.get()), RC_OK);
    ASSERT_EQ(msg->WaitForLinkMsgEvent(5000), 1);
    // The phase must have moved some data first, or the cancel could arrive before there is a
    // transfer to stop.
    ASSERT_TRUE(WaitFor([&] { return Info().nXmdmBytesDone > 0; }));
    // After its cancels the link pauses and then purges what the device still sent of the
    // transfer, an acknowledgement of the block in flight. The test's pause is 2 ms, less
    // than this slow device may take to send it, and on a loaded machine the device's thread
    // can lag further: the purge waits here until the device has ended its side.
    std::atomic<bool> cancelling{false};
    // The hook runs on purges; until cancelling is set it returns at once, so earlier purges are
    // not held up.
    m_link->SetPurgeHook([&] {
        if (cancelling)
            WaitFor([&] { return m_device->FailedTransfers() == 1; });
    });
    const int purgesBefore = m_link->GetPurgeCount();
    cancelling = true;
    EXPECT_EQ(wrap.UserCancelXmodem(), 0);
    // The hook refers to a local variable of this test and must be removed before that goes out of
    // scope.
    m_link->SetPurgeHook(nullptr);
    EXPECT_GT(m_link->GetPurgeCount(), purgesBefore);
    // Needs no wait: the purge was held until the device had counted its failure.
    EXPECT_EQ(m_device->FailedTransfers(), 1);
    // Checked right after the call, so UserCancelXmodem must not return before the link has left
    // the transfer.
    EXPECT_NE(Info().nState, LS_XMODEM);
    EXPECT_EQ(Info().nXmdmError, XE_USER_CANCEL);
    EXPECT_EQ(Info().nXmdmProgress, 100);
    EXPECT_EQ(msg->GetMsgItems().nResult, RC_XMODEM_ERROR);
    EXPECT_TRUE(WaitFor([&] { return CountCancelsAtEnd() >= 2; }));
    // With no transfer running a cancel does nothing.
    EXPECT_EQ(wrap.UserCancelXmodem(), 0);
    ASSERT_TRUE(WaitRunning());
    EXPECT_EQ(wrap.TestCmd(), RC_OK);
}

TEST_F(XmodemTest, RefusedBulkCommandLeavesNoPhaseToWaitFor)
{
    m_device->WithModel([](DeviceModel& model) { model.FailNextCommands(1, 17); });
    std::vector<int> words(10, 1);
    CLinkWrap wrap(m_link.get());
    // Without a message the call itself waits for the reply. The device refuses one command with
    // code 17, which reaches the caller as -17.
    EXPECT_EQ(wrap.WriteProg(10, 1, words.data()), static_cast<RespCode>(-17));
    // No block phase was started, so this must report the end instead of waiting for blocks that
    // never come.
    EXPECT_EQ(wrap.WaitXmodem(), 100);
    EXPECT_EQ(Info().nXmdmError, XE_INCOMPLETE);
    EXPECT_EQ(Info().nState, LS_RUNNING);
    EXPECT_EQ(wrap.TestCmd(), RC_OK);
}

TEST_F(XmodemTest, DeviceSendingOnlyNoiseCannotHoldTheTransfer)
{
    // Replace the simulated device by one that accepts the read and then only chatters.
    m_device->Stop();
    std::atomic<bool> stop{false};
    std::thread chatter([&] {
        std::string line;
        bool talking = false;
        while (!stop) {
            BYTE byte = 0;
            // Takes at most one byte per pass, so once talking is set noise keeps flowing between
            // the link's own bytes.
            if (m_pipe->toDevice.Read(&byte, 1) == ByteChannel::kByte) {
                if (byte == '\n') {
                    const std::string reply = "\r\nOK\r\n";
                    m_pipe->toLink.Write(reinterpret_cast<const BYTE*>(reply.data()), reply.size());
                    // True for a line that begins with Pread; the next command of another kind
                    // switches the noise off again.
                    talking = line.rfind("Pread", 0) == 0;
                    line.clear();
                } else if (byte >= 0x20) {
                    // Control bytes are left out, so the link's protocol bytes do not end up in a
                    // command line.
                    line.push_back(static_cast<char>(byte));
                }
            }
            if (talking) {
                // One 'x' and 63 zero bytes: bytes keep arriving, but none of them can open a
                // block, end the transfer or cancel it.
                const BYTE noise[64] = {'x'};
                m_pipe->toLink.Write(noise, sizeof noise);
            }
        }
    });
    std::vector<int> buffer(10, -1);
    const RespCode result =
        RunAsync([&](CLinkWrap& w, CLinkMsg* m) { return w.ReadProg(10, 1, buffer.data(), m); });
    // The thread uses local variables by reference and must be joined before they go. The checks
    // come afterwards, so that none of them can leave the test with it still running.
    stop = true;
    chatter.join();
    EXPECT_EQ(result, RC_XMODEM_ERROR);
    EXPECT_EQ(Info().nXmdmError, XE_TOO_MANY_RETRIES);
    EXPECT_EQ(buffer[0], -1);
}

TEST_F(XmodemTest, FaultSoakDeliversExactlyOrFailsWithACode)
{
    sLinkTimings timings = FastTimings();
    timings.nReplyTimeoutMs = 60;
    timings.nXmdmReceiveMs = 40;
    timings.nXmdmSendMs = 120;
    CLink::SetTimings(timings);
    m_device->SetTimeouts(80, 100);
    CLinkWrap wrap(m_link.get());
    // A fixed seed gives the same sizes, directions and faults in each run; thread timing can
    // still vary.
    std::mt19937 random(20261216);
    int succeeded = 0;
    int failed = 0;
    for (int round = 0; round < 1000; ++round) {
        SCOPED_TRACE(round);
        // 1 to 600 words are 4 to 2400 bytes, that is one to three long blocks.
        const int words = 1 + static_cast<int>(random() % 600);
        const bool reading = random() % 2 == 0;
        DeviceFaults faults;
        faults.seed = static_cast<std::uint32_t>(random());
        switch (random() % 10) {
        case 0:
            faults.corruptByte = 0.002;
            break;
        case 1:
            faults.dropByte = 0.001;
            break;
        case 2:
            faults.extraByte = 0.002;
            break;
        case 3:
            faults.badCrcBlocks = 1 + static_cast<int>(random() % 3);
            break;
        case 4:
            faults.duplicateBlock = 1;
            break;
        case 5:
            faults.cancelAfterBlocks = static_cast<int>(random() % 2);
            break;
        case 6:
            // Up to 256 words fit into one block, and an end after that would be the regular one.
            // The fault makes sense only when a second block is due.
            faults.endAfterBlocks = words > 256 ? 1 : -1;
            break;
        // Cases 7 to 9 add no fault, so about three rounds in ten run undisturbed.
        default:
            break;
        }
        m_device->SetFaults(faults);
        const std::vector<std::uint32_t> area =
            Area(static_cast<std::size_t>(words), static_cast<std::uint32_t>(round));
        // The additional last element stays -5 and reveals a read that writes past its end; the
        // first one reveals a failed read that wrote at all.
        std::vector<int> buffer(static_cast<std::size_t>(words) + 1, -5);
        TInstancePtr<CLinkMsg> msg(new CLinkMsg);
        RespCode started;
        if (reading) {
            SetArea(1, area);
            started = wrap.ReadProg(words, 1, buffer.data(), msg.get());
        } else {
            // Emptied so that the data of an earlier round cannot pass for this one's.
            SetArea(2, {});
            std::memcpy(buffer.data(), area.data(), area.size() * 4);
            started = wrap.WriteProg(words, 2, buffer.data(), msg.get());
        }
        ASSERT_EQ(started, RC_OK);
        // Two separate waits tell a command that was never answered from a block phase that never
        // ended.
        ASSERT_EQ(msg->WaitForLinkMsgEvent(10000), 1) << "command never completed";
        ASSERT_TRUE(WaitTransfer(wrap)) << "transfer hung";
        const RespCode result = msg->GetMsgItems().nResult;
        if (result == RC_OK) {
            ++succeeded;
            EXPECT_EQ(Info().nXmdmError, XE_NONE);
            if (reading) {
                ASSERT_EQ(std::memcmp(buffer.data(), area.data(), area.size() * 4), 0);
                ASSERT_EQ(buffer.back(), -5);
            } else {
                ASSERT_EQ(GetArea(2), area);
            }
        } else {
            ++failed;
            // A failure must carry a negative code; a transfer that went wrong may not end in some
            // other positive value.
            EXPECT_LT(result, 0);
            if (reading) {
                ASSERT_EQ(buffer[0], -5) << "a failed read wrote into the buffer";
            }
            // The link must come back: a few tries for the garbage to drain.
            m_device->SetFaults(DeviceFaults{});
            bool recovered = false;
            for (int attempt = 0; attempt < 20 && !recovered; ++attempt) {
                WaitRunning(2000);
                // Bytes still on their way from the failed round can spoil a reply, so a single
                // failed try is not held against the link.
                recovered = wrap.TestCmd() == RC_OK;
            }
            ASSERT_TRUE(recovered);
        }
    }
    RecordProperty("succeeded", succeeded);
    RecordProperty("failed", failed);
    std::printf("soak: %d delivered, %d failed with a code\n", succeeded, failed);
    // Both outcomes must have been exercised; the split itself depends on the seed.
    EXPECT_GT(succeeded, 300);
    EXPECT_GT(failed, 50);
}

} // namespace
