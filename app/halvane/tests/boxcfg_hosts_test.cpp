// What the program gives the configuration documents: the control panel's EQ copy and safe
// mode through its bar, "no copy" without a bar, and warnings the user switched off.
#include "halvane/BoxCfgHosts.h"

#include "AppTestSupport.h"

#include "shell/MessageSink.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace {

using namespace app_test;

// Drives CBoxCfgProgramHost against bars whose answers the tests set by hand. The host is asked
// for the EQ copy, safe mode, the I/O state, warnings and the device status, and its answers are
// compared with the fields of a FakeBar or with the texts a CountingSink kept. Bars are locals
// handed over by address, through m_workspace.bar or SetIOManagerBar, so a test that sets one puts
// the pointer back to null before the bar is destroyed. The last test calls the host on a second
// thread while the first polls the link.
class FakeBar final : public IIOManagerBar
{
public:
    BOOL IsMuted() override { return muted; }
    void Mute(int) override {}
    BOOL HasAssertInfo() override { return FALSE; }
    BOOL IsMeasureSetUp() override { return FALSE; }
    BOOL IsSafeMode() override { return safeMode; }
    BOOL IsReady() override { return ready; }
    BOOL IsDigitalInputUnlocked() override { return unlocked; }
    BOOL Is96kHz() override { return is96; }
    bool GetParaEQCopy(std::array<BYTE, 352>& out) override
    {
        // A false return leaves out untouched, so a caller must go by the result and not by the
        // array's content.
        if (!valid)
            return false;
        out = block;
        return true;
    }
    bool valid = true;
    // Starts TRUE, unlike the other BOOLs, so that the TRUE read through the host cannot be
    // mistaken for the FALSE it gives without a bar.
    BOOL safeMode = TRUE;
    BOOL ready = FALSE, unlocked = FALSE, is96 = FALSE, muted = FALSE;
    std::array<BYTE, 352> block{};
};

// Answers IDNO to each message and keeps its text. IDNO differs from the IDYES and IDOK expected
// for a switched-off warning, so the result alone tells whether a question got this far.
class CountingSink final : public IMessageSink
{
public:
    int ShowMessage(const std::string& text, UINT, UINT) override
    {
        texts.push_back(text);
        return IDNO;
    }
    std::vector<std::string> texts;
};

class BoxCfgHostsTest : public AppFixture
{
};

TEST_F(BoxCfgHostsTest, TheEqCopyAndSafeModeComeFromTheControlPanelsBar)
{
    // The host is made before a bar is set and must still find the one assigned below, so it has
    // to look the bar up when asked.
    CBoxCfgProgramHost host(MakeApp());
    std::array<BYTE, 352> copy{};
    EXPECT_FALSE(host.GetParaEQCopy(copy)) << "no bar";
    EXPECT_FALSE(host.IsSafeMode());

    FakeBar bar;
    // Marks the first and the last of the 352 bytes, so a copy that leaves out either end fails
    // the comparison.
    bar.block[0] = 0x42;
    bar.block[351] = 0x17;
    m_workspace.bar = &bar;
    ASSERT_TRUE(host.GetParaEQCopy(copy));
    EXPECT_EQ(copy, bar.block);
    EXPECT_TRUE(host.IsSafeMode());
    bar.valid = false;
    EXPECT_FALSE(host.GetParaEQCopy(copy));
    m_workspace.bar = nullptr;
    EXPECT_FALSE(host.IsLinkConnected());
}

TEST_F(BoxCfgHostsTest, TheIoStateIsTheBarsAndTheProgramsBarStandsIn)
{
    CVeskelApp& app = MakeApp();
    CBoxCfgProgramHost host(app);
    const BoxCfgIoState none = host.GetIoState();
    EXPECT_FALSE(none.muted || none.digitalInputUnlocked || none.ready || none.is96kHz)
        << "without a bar nothing is known";

    struct Case
    {
        const char* name;
        BOOL muted, unlocked, ready, is96;
    };
    // Each row turns on a single flag, so two flags swapped on the way through the host would
    // show: for "ready" the other three must read false.
    const Case cases[] = {{"muted", TRUE, FALSE, FALSE, FALSE},
                          {"unlocked", FALSE, TRUE, FALSE, FALSE},
                          {"ready", FALSE, FALSE, TRUE, FALSE},
                          {"96 kHz", FALSE, FALSE, FALSE, TRUE}};
    FakeBar own;
    app.SetIOManagerBar(&own);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        own.muted = c.muted;
        own.unlocked = c.unlocked;
        own.ready = c.ready;
        own.is96 = c.is96;
        const BoxCfgIoState state = host.GetIoState();
        EXPECT_EQ(state.muted, c.muted != FALSE);
        EXPECT_EQ(state.digitalInputUnlocked, c.unlocked != FALSE);
        EXPECT_EQ(state.ready, c.ready != FALSE);
        EXPECT_EQ(state.is96kHz, c.is96 != FALSE);
    }
    FakeBar panels;
    // The two bars disagree from here on, so a muted answer can only come from the control panel's
    // bar.
    panels.muted = TRUE;
    own.muted = FALSE;
    m_workspace.bar = &panels;
    EXPECT_TRUE(host.GetIoState().muted) << "the control panel's bar comes first";
    m_workspace.bar = nullptr;
    app.SetIOManagerBar(nullptr);
    EXPECT_FALSE(host.GetIoState().ready);
}

TEST_F(BoxCfgHostsTest, ASwitchedOffWarningAnswersYesUnseen)
{
    CVeskelApp& app = MakeApp();
    CBoxCfgProgramHost host(app);
    CountingSink sink;
    SetMessageSink(&sink);
    EXPECT_EQ(host.ShowWarning(IDS_PARTNER_TARGET_WARNING, kPartnerTargetWarning, MB_YESNO), IDNO);
    // A flag of 0 switches this warning off. The answer then follows the buttons: IDYES for
    // MB_YESNO, IDOK for MB_OKCANCEL.
    app.SetWarningFlag(IDS_PARTNER_TARGET_WARNING, 0);
    EXPECT_EQ(host.ShowWarning(IDS_PARTNER_TARGET_WARNING, kPartnerTargetWarning, MB_YESNO), IDYES);
    EXPECT_EQ(host.ShowWarning(IDS_PARTNER_TARGET_WARNING, kPartnerTargetWarning, MB_OKCANCEL),
              IDOK);
    SetMessageSink(nullptr);
    EXPECT_EQ(sink.texts, std::vector<std::string>{kPartnerTargetWarning});
}

// Save All asks the device through the host on the configuration's worker thread while the
// user-interface thread keeps polling the link: each gets its own answers.
TEST_F(BoxCfgHostsTest, TheWorkersDeviceCallsAndThePollsDoNotShareAMessage)
{
    CVeskelApp& app = MakeApp();
    app.LoadAppSettings();
    CBoxCfgProgramHost host(app);
    // The condition polls the link on each try. The worker is started only once there is a
    // connection, because each of its calls must return RC_OK.
    ASSERT_TRUE(WaitForCondition([&] {
        app.Link().PollLink();
        return app.Link().IsLinkConnected() != FALSE;
    }));
    std::atomic<bool> done{false};
    // Only the worker writes to this vector and the main thread reads it after join(), so it needs
    // no lock.
    std::vector<RespCode> results;
    std::thread worker([&] {
        for (int i = 0; i < 40; ++i) {
            int status = -1;
            results.push_back(host.GetStatus(&status));
        }
        done = true;
    });
    // Polls for as long as the worker runs, so that the polls can overlap its 40 status calls. The
    // sleep keeps the loop from spinning.
    while (!done) {
        app.Link().PollLink();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    worker.join();
    for (const RespCode result : results)
        EXPECT_EQ(result, RC_OK);
    EXPECT_TRUE(app.Link().IsDeviceFound());
    app.Link().ReleaseLinks();
}

} // namespace
