/*
 * Checks the typed commands of CLinkWrap: the line each one sends, where its reply ends up, and
 * what the caller gets for a wrong buffer, a missing link or a call made during an iteration. A
 * table drives the check of the lines, while other tests preset values in the device model and
 * read them back through the wrapper. A command given a message of its own returns once it is
 * posted and leaves the result in that message; without one it blocks and returns the result
 * itself.
 */
#include "LinkFixture.h"

#include "common/SorvanException.h"

#include <atomic>
#include <bit>
#include <chrono>
#include <functional>
#include <thread>

namespace {

// One row of the table: a call and the exact text it has to put on the wire.
struct WrapCase
{
    const char* name;
    // Has to be a blocking call, because the test looks at the device's last command as soon as it
    // returns.
    std::function<RespCode(CLinkWrap&)> call;
    const char* line; // what the device receives, without the line feed
};

// Shared targets for the replies in the table, whose contents are not checked there. They are
// larger than any request in it: 17 levels, 6 delays or 2 words.
int g_words[64];
float g_floats[64];
char g_name[256];
_E2ASSERT g_record;
_PARAMETRICDATAV1 g_point{};
// The frequency goes out as its bit pattern: 1000.0f is 0x447a0000, the second word of the WriteEQ
// line.
_PARAMETRICDATAV1 g_writePoint{1000.0f, 0x00020003};
CBoxInfo g_info;
const int kDelays[6] = {1, 2, 3, 4, 5, 6};

// Arguments go out as eight hex digits, floats as their bit patterns, so 1.5f becomes 0x3fc00000.
// How an optional last argument is left out differs by command: FilterEnable and MeasConfig drop a
// 0, whereas Mute sends a 0 and drops a negative value. ReadEQ(1, 3) has the same line as ReadE2
// at address 26 (0x1a) for two words, and the assert record is addressed with 0xffffffff.
const WrapCase kWrapCases[] = {
    {"TestCmd", [](CLinkWrap& w) { return w.TestCmd(); }, ""},
    {"FilterEnable one", [](CLinkWrap& w) { return w.FilterEnable(2, 0); }, "Benable 0x00000002"},
    {"FilterEnable two", [](CLinkWrap& w) { return w.FilterEnable(2, 1); },
     "Benable 0x00000002 0x00000001"},
    {"FilterUse", [](CLinkWrap& w) { return w.FilterUse(3); }, "Buse 0x00000003"},
    {"MeasCancel", [](CLinkWrap& w) { return w.MeasCancel(); }, "Cancel"},
    {"ReadE2", [](CLinkWrap& w) { return w.ReadE2(26, g_words, 2); },
     "Eread 0x0000001a 0x00000002"},
    {"ReadAssert", [](CLinkWrap& w) { return w.ReadAssert(&g_record); }, "Eread 0xffffffff"},
    {"ReadEQ", [](CLinkWrap& w) { return w.ReadEQ(1, 3, &g_point); },
     "Eread 0x0000001a 0x00000002"},
    {"WriteE2", [](CLinkWrap& w) { return w.WriteE2(40, 9); }, "Ewrite 0x00000028 0x00000009"},
    {"WriteEQ", [](CLinkWrap& w) { return w.WriteEQ(0, 0, &g_writePoint); },
     "Ewrite 0x00000000 0x447a0000 0x00020003"},
    {"ClearAssert", [](CLinkWrap& w) { return w.ClearAssert(); }, "Ewrite 0xffffffff"},
    {"FilterGetName", [](CLinkWrap& w) { return w.FilterGetName(1, g_name); },
     "Getbname 0x00000001"},
    {"GetAllLevels", [](CLinkWrap& w) { return w.GetAllLevels(g_floats, 17); },
     "Getlev 0x20000000"},
    {"GetMode", [](CLinkWrap& w) { return w.GetMode(g_words); }, "Getmode"},
    {"MeasGetSrcType", [](CLinkWrap& w) { return w.MeasGetSrcType(g_words); }, "Getmtype"},
    {"GetStatus", [](CLinkWrap& w) { return w.GetStatus(g_words); }, "Getstat"},
    {"GetStatus kind", [](CLinkWrap& w) { return w.GetStatus(2, g_words); }, "Getstat 0x00000002"},
    {"GetBoxInfo", [](CLinkWrap& w) { return w.GetBoxInfo(&g_info); }, "Info"},
    {"LoadFromFlash", [](CLinkWrap& w) { return w.LoadFromFlash(2); }, "Load 0x00000002"},
    {"MeasConfidence", [](CLinkWrap& w) { return w.MeasConfidence(1, g_floats); },
     "Mconfid 0x00000001"},
    {"MeasClearConfig", [](CLinkWrap& w) { return w.MeasClearConfig(); }, "Mdis"},
    {"Measure", [](CLinkWrap& w) { return w.Measure(); }, "Mrun"},
    {"MeasConfig four", [](CLinkWrap& w) { return w.MeasConfig(1, 2, 3, 4, 0); },
     "Msetup 0x00000001 0x00000002 0x00000003 0x00000004"},
    {"MeasConfig five", [](CLinkWrap& w) { return w.MeasConfig(1, 2, 3, 4, 5); },
     "Msetup 0x00000001 0x00000002 0x00000003 0x00000004 0x00000005"},
    {"MeasStatus", [](CLinkWrap& w) { return w.MeasStatus(g_words); }, "Mstatus"},
    {"Mute", [](CLinkWrap& w) { return w.Mute(1); }, "Mute 0x00000001"},
    {"Mute two", [](CLinkWrap& w) { return w.Mute(1, 0); }, "Mute 0x00000001 0x00000000"},
    {"Mute negative", [](CLinkWrap& w) { return w.Mute(1, -1); }, "Mute 0x00000001"},
    {"SaveToFlash", [](CLinkWrap& w) { return w.SaveToFlash(1); }, "Save 0x00000001"},
    {"SetMode", [](CLinkWrap& w) { return w.SetMode(0x6472); }, "Setmode 0x00006472"},
    {"SetInGain", [](CLinkWrap& w) { return w.SetInGain(1.5f, -2.0f); },
     "Sigain 0x3fc00000 0xc0000000"},
    {"SetVolume", [](CLinkWrap& w) { return w.SetVolume(0.5f); }, "Sovol 0x3f000000"},
    {"SetVolume three", [](CLinkWrap& w) { return w.SetVolume(0.5f, 1, 2); },
     "Sovol 0x3f000000 0x00000001 0x00000002"},
    {"SaveSettings", [](CLinkWrap& w) { return w.SaveSettings(); }, "Saveset"},
    {"SetDelay", [](CLinkWrap& w) { return w.SetDelay(1, 2, 3); },
     "SetDelay 0x00000001 0x00000002 0x00000003"},
    {"SetDelay all", [](CLinkWrap& w) { return w.SetDelay(0, kDelays); },
     "SetDelay 0x00000000 0x00000001 0x00000002 0x00000003 0x00000004 0x00000005 0x00000006"},
    {"GetDelay", [](CLinkWrap& w) { return w.GetDelay(1, g_words, 6); }, "GetDelay 0x00000001"},
};

// Adds nothing to the fixture; it only gives these tests a suite name of their own.
class LinkWrapTest : public LinkFixture
{
};

TEST_F(LinkWrapTest, EveryCommandSendsItsLineAndSucceeds)
{
    CLinkWrap wrap(m_link.get());
    for (const WrapCase& c : kWrapCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.call(wrap), RC_OK);
        const std::string last =
            m_device->WithModel([](DeviceModel& model) { return model.m_commands.back(); });
        EXPECT_EQ(last, c.line);
        // Each command leaves a fresh current message behind.
        char text[16] = {'x'};
        // The buffer starts with an 'x', so the comparison holds only if the call itself writes
        // the empty string.
        wrap.GetCmdTxStr(text, sizeof text);
        EXPECT_STREQ(text, "");
    }
}

// Values are planted in the model first, so that each check depends on data that came over the
// link. Words 26 and 27 are the record that ReadEQ(1, 3) reads: the frequency as float bits, then
// the coefficients.
TEST_F(LinkWrapTest, RepliesReachTheCallersBuffers)
{
    CLinkWrap wrap(m_link.get());
    m_device->WithModel([](DeviceModel& model) {
        model.m_eeprom[26] = std::bit_cast<std::uint32_t>(250.0f);
        model.m_eeprom[27] = 0x00050006;
        model.m_anDelays[5] = 77;
        model.m_afLevels[16] = 3.0f;
        model.m_fSnrRatio = 100.0f;
    });
    _PARAMETRICDATAV1 point{};
    EXPECT_EQ(wrap.ReadEQ(1, 3, &point), RC_OK);
    EXPECT_EQ(point.fFrequency, 250.0f);
    EXPECT_EQ(point.dwCoefficients, 0x00050006u);

    _PARAMETRICDATAV1 written{440.0f, 0x00010002};
    EXPECT_EQ(wrap.WriteEQ(2, 9, &written), RC_OK);
    _PARAMETRICDATAV1 readBack{};
    EXPECT_EQ(wrap.ReadEQ(2, 9, &readBack), RC_OK);
    EXPECT_EQ(readBack.fFrequency, 440.0f);
    EXPECT_EQ(readBack.dwCoefficients, 0x00010002u);

    int delays[6] = {};
    EXPECT_EQ(wrap.GetDelay(0, delays, 6), RC_OK);
    EXPECT_EQ(delays[5], 77);
    float levels[17] = {};
    EXPECT_EQ(wrap.GetAllLevels(levels, 17), RC_OK);
    // The model holds 3.0 for this entry, yet 1.0 is expected: the level does not come through
    // unchanged.
    EXPECT_EQ(levels[16], 1.0f);
    float snr = 0.0f;
    EXPECT_EQ(wrap.MeasConfidence(0, &snr), RC_OK);
    // The ratio of 100 arrives in decibels: 10 * log10(100) = 20. The logarithm is why a tolerance
    // is used.
    EXPECT_NEAR(snr, 20.0f, 1e-5);
    char name[256] = {};
    EXPECT_EQ(wrap.FilterGetName(2, name), RC_OK);
    EXPECT_STREQ(name, "Profile 2");
    // A measurement: set up, run, polled until its percentage reaches 100.
    int status = 0;
    EXPECT_EQ(wrap.MeasConfig(1, 1, 3, 4096, 0), RC_OK);
    EXPECT_EQ(wrap.GetStatus(&status), RC_OK);
    // Bit 1 of the status is set while a measurement is configured; MeasClearConfig clears it
    // again further down.
    EXPECT_EQ(status & 0x2, 0x2);
    EXPECT_EQ(wrap.Measure(), RC_OK);
    int state = -1;
    // Every poll moves the simulated measurement on a step. The second 100 shows that a finished
    // one stays there.
    for (const int expected : {0, 50, 100, 100}) {
        EXPECT_EQ(wrap.MeasStatus(&state), RC_OK);
        EXPECT_EQ(state, expected);
    }
    EXPECT_EQ(wrap.MeasClearConfig(), RC_OK);
    EXPECT_EQ(wrap.GetStatus(&status), RC_OK);
    EXPECT_EQ(status & 0x2, 0);
    EXPECT_EQ(wrap.FilterEnable(0, 0), RC_OK);
    EXPECT_EQ(wrap.FilterUse(2), RC_OK);
    EXPECT_EQ(wrap.GetStatus(&status), RC_OK);
    EXPECT_EQ(status & 0x1, 0);
    // Bits 20 and 21 hold the profile in use, so after FilterUse(2) the shifted and masked value
    // is 2. Bit 0, checked above, is the filter switch that FilterEnable(0, 0) turned off.
    EXPECT_EQ((status >> 20) & 0x3, 2);
    int rate = 0;
    EXPECT_EQ(wrap.GetStatus(11, &rate), RC_OK);
    EXPECT_EQ(rate, 48000);
}

// GetAllLevels wants exactly 17 entries, and GetDelay for channel 0 wants 6. With one too few,
// each call is refused before a message is queued, so the device receives no byte.
TEST_F(LinkWrapTest, WrongBufferSizesSendNothing)
{
    CLinkWrap wrap(m_link.get());
    const std::size_t before = m_device->ReceivedBytes().size();
    float levels[16] = {};
    TInstancePtr<CLinkMsg> msg(new CLinkMsg);
    EXPECT_EQ(wrap.GetAllLevels(levels, 16, msg.get()), RC_NOT_SENT);
    int delays[5] = {};
    EXPECT_EQ(wrap.GetDelay(0, delays, 5, msg.get()), RC_NOT_SENT);
    EXPECT_EQ(m_device->ReceivedBytes().size(), before);
    // The message passed along was neither adopted nor completed.
    EXPECT_EQ(msg->GetRefCount(), 1);
    // MSG_TEST is the type of a message that no command has filled in.
    EXPECT_EQ(msg->GetMsgItems().eType, MSG_TEST);
}

// RC_OK from the call means only that the message was accepted; the command's own result is in the
// message. The status variable has to live until then, as the reply is written to it later.
TEST_F(LinkWrapTest, AsynchronousStatusCompletesLater)
{
    CLinkWrap wrap(m_link.get());
    int status = 0;
    TInstancePtr<CLinkMsg> msg(new CLinkMsg);
    EXPECT_EQ(wrap.GetStatus(&status, msg.get()), RC_OK);
    ASSERT_EQ(msg->WaitForLinkMsgEvent(5000), 1);
    EXPECT_EQ(msg->IsMsgProcessed(), 1);
    EXPECT_EQ(msg->GetMsgItems().nResult, RC_OK);
    // Filtering on, 48 kHz input, profile 0.
    EXPECT_EQ(status, 0x00000801);

    // An asynchronous command whose line cannot be built returns 0; the message holds -28.
    TInstancePtr<CLinkMsg> bad(new CLinkMsg);
    // GetMode has to have somewhere to put the mode, so a null pointer stops the line from being
    // built. The message is complete before the call returns, hence no wait.
    EXPECT_EQ(wrap.GetMode(nullptr, bad.get()), RC_OK);
    EXPECT_EQ(bad->IsMsgProcessed(), 1);
    EXPECT_EQ(bad->GetMsgItems().nResult, RC_PC_INVALID_PARAMETER);
    // The blocking form of the same call has no message to look into, so it returns the error
    // itself.
    EXPECT_EQ(wrap.GetMode(nullptr), RC_PC_INVALID_PARAMETER);
}

// Without a link even an asynchronous command returns RC_NOT_SENT, unlike one whose line cannot be
// built. Its message is completed all the same, so that nobody waits for it in vain.
TEST(LinkWrapWithoutLinkTest, CommandsCompleteWithNotSent)
{
    CLinkWrap wrap;
    EXPECT_EQ(wrap.TestCmd(), RC_NOT_SENT);
    TInstancePtr<CLinkMsg> msg(new CLinkMsg);
    // Clears the flag, so that the 1 checked below can only come from SetMode.
    msg->ResetMsgProcessed();
    EXPECT_EQ(wrap.SetMode(1, msg.get()), RC_NOT_SENT);
    EXPECT_EQ(msg->IsMsgProcessed(), 1);
    EXPECT_EQ(msg->GetMsgItems().nResult, RC_NOT_SENT);
    sLinkInfo info;
    // A value that does not belong there, to show that GetLinkInfo overwrites the structure even
    // without a link.
    info.nState = 9;
    wrap.GetLinkInfo(info);
    EXPECT_EQ(info.nState, 0);
    EXPECT_EQ(wrap.IsLinkOK(), 0);
    EXPECT_EQ(wrap.WaitXmodem(), 0);
    EXPECT_EQ(wrap.UserCancelXmodem(), 0);
    try {
        (void)wrap.GetCachedInfo();
        // Reached only if GetCachedInfo returns. It hands back a description by value and has none
        // to give here, so it throws.
        FAIL() << "no exception";
    } catch (const CSorvanException& e) {
        EXPECT_EQ(e.GetCode(), CSorvanException::kMissingObject);
    }
}

// BeginIterateLinks must let running commands finish and keep new ones out until EndIterateLinks.
// Both wrappers use the same link; one runs a command before the iteration, the other tries to
// during it.
TEST_F(LinkWrapTest, IterationWaitsForRunningCommandsAndHoldsOffNewOnes)
{
    // The reply is slow, yet far inside its time-out on a loaded machine.
    sLinkTimings timings = FastTimings();
    timings.nReplyTimeoutMs = 5000;
    CLink::SetTimings(timings);
    CLinkWrap wrap(m_link.get());
    CLinkWrap other(m_link.get());
    DeviceFaults faults;
    faults.delayByte = 1.0;
    faults.delayMs = 20; // each reply takes about 120 ms
    m_device->SetFaults(faults);

    std::atomic<bool> commandDone{false};
    std::thread worker([&] {
        EXPECT_EQ(wrap.TestCmd(), RC_OK);
        commandDone = true;
    });
    // Without this wait the iteration could begin before the worker has entered its command, and
    // there would be nothing to wait for.
    ASSERT_TRUE(WaitFor([] { return CLinkWrap::GetRunningCommands() == 1; }));
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(CLinkWrap::BeginIterateLinks(5000));
    // It waited for the slow reply (six bytes, 20 ms each) before it returned.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(60));
    EXPECT_EQ(CLinkWrap::GetRunningCommands(), 0);
    int seen = 0;
    bool sawWrap = false;
    // The walk ends with a null pointer. At least two wrappers are expected, wrap and other, and
    // the one whose command was awaited has to be among them.
    while (CLinkWrap* each = CLinkWrap::GetNextLink()) {
        ++seen;
        sawWrap = sawWrap || each == &wrap;
    }
    EXPECT_GE(seen, 2);
    EXPECT_TRUE(sawWrap);

    std::atomic<bool> laterDone{false};
    std::thread later([&] {
        EXPECT_EQ(other.TestCmd(), RC_OK);
        laterDone = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(laterDone.load()); // held off by the iteration
    // Has to come before the joins: the later thread cannot finish while commands are held off, so
    // joining it first would hang.
    CLinkWrap::EndIterateLinks();
    worker.join();
    later.join();
    EXPECT_TRUE(laterDone.load());
}

} // namespace
