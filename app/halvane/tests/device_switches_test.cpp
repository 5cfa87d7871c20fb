// The options page's device switches: read from the I/O manager bar, handed back to it, and
// unavailable without a device.
#include "halvane/DialogServices.h"
#include "halvane/IOManagerHosts.h"

#include "AppTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace app_test;

// Checks two ways from the program's dialogs to the I/O manager bar: CAppConfigActions reads and
// applies the device switches, and UpgradeBarServices gives the upgrade wizard its callbacks.
// SwitchBar stands in for the bar, with fixed answers to the switch reads and a text log of the
// Enable calls. The bars are locals given to the app by address, so each test sets the app's bar
// to null before they are destroyed.
class SwitchBar final : public IIOManagerBar
{
public:
    BOOL IsMuted() override { return FALSE; }
    void Mute(int) override {}
    BOOL HasAssertInfo() override { return FALSE; }
    BOOL IsMeasureSetUp() override { return FALSE; }
    BOOL IsSafeMode() override { return FALSE; }
    // The four switch reads alternate between TRUE and FALSE, so two neighbours mixed up on the
    // way into DeviceSwitches would show.
    BOOL IsFrontPanelDisabled() override { return TRUE; }
    BOOL IsRemoteControlDisabled() override { return FALSE; }
    BOOL IsLEDFadeDisabled() override { return TRUE; }
    BOOL IsSeparateInputVolume() override { return FALSE; }
    void EnableFrontPanel(BOOL on) override
    {
        calls.push_back("front panel " + std::to_string(on));
    }
    void EnableRemoteControl(BOOL on) override { calls.push_back("remote " + std::to_string(on)); }
    void EnableLEDFade(BOOL on) override { calls.push_back("fade " + std::to_string(on)); }
    void EnableSeparateInputVolume(BOOL on) override
    {
        calls.push_back("separate " + std::to_string(on));
    }
    // What the upgrade wizard asks of the bar.
    BOOL IsFilteringOn() override { return filtering ? TRUE : FALSE; }
    void MarkFirmwarePromptShown() override { ++marked; }
    std::vector<std::string> calls;
    bool filtering = false;
    // A count rather than a flag, so a second call that wrongly reached the same bar would show as
    // 2.
    int marked = 0;
};

class DeviceSwitchesTest : public AppFixture
{
};

TEST_F(DeviceSwitchesTest, ReadFromTheBarAndHandedBackInverted)
{
    CVeskelApp& app = MakeApp();
    SwitchBar bar;
    app.SetIOManagerBar(&bar);
    CAppConfigActions actions(app, m_dataModel, m_workspace.Documents());
    const DeviceSwitches read = actions.ReadDeviceSwitches();
    EXPECT_TRUE(read.bFrontPanelDisabled);
    EXPECT_FALSE(read.bRemoteControlDisabled);
    EXPECT_TRUE(read.bLEDFadeDisabled);
    EXPECT_FALSE(read.bSeparateInputVolume);
    EXPECT_FALSE(read.bCanFrontPanel || read.bCanRemoteControl || read.bCanLEDFade ||
                 read.bCanSeparateInputVolume)
        << "no switch without a connected device";

    // Only two fields are set. The expected "remote 1" and "fade 1" come from the other disable
    // fields being false by default.
    DeviceSwitches apply;
    apply.bFrontPanelDisabled = true;
    apply.bSeparateInputVolume = true;
    actions.ApplyDeviceSwitches(apply);
    // A disabled front panel becomes EnableFrontPanel(0), while the separate input volume is
    // passed on as it is and gives "separate 1". Comparing the whole list also fixes the order of
    // the calls.
    const std::vector<std::string> expected = {"front panel 0", "remote 1", "fade 1", "separate 1"};
    EXPECT_EQ(bar.calls, expected) << "the disable switches go as their inverse";
    app.SetIOManagerBar(nullptr);
}

// The wizard learns the filtering state and silences the bar's firmware prompt through the
// program's current bar, also one that replaced the bar it started with.
TEST_F(DeviceSwitchesTest, TheUpgradeAsksTheCurrentBar)
{
    CVeskelApp& app = MakeApp();
    SwitchBar first, second;
    first.filtering = true;
    app.SetIOManagerBar(&first);
    // The lambda fetches the bar anew when it is called; binding the first bar itself would leave
    // the wizard on one that has been replaced. It holds app by reference, so the services must
    // not outlive the app.
    const CUpgradeSteps::Services services =
        UpgradeBarServices([&app]() -> IIOManagerBar& { return app.GetControlPanelBar(); });
    ASSERT_TRUE(services.isFilteringOn && services.markFirmwarePromptShown);
    EXPECT_TRUE(services.isFilteringOn());
    services.markFirmwarePromptShown();
    EXPECT_EQ(first.marked, 1);

    // The second bar keeps filtering at false, so the answer itself shows which bar was asked.
    app.SetIOManagerBar(&second);
    EXPECT_FALSE(services.isFilteringOn());
    services.markFirmwarePromptShown();
    EXPECT_EQ(second.marked, 1);
    EXPECT_EQ(first.marked, 1);
    app.SetIOManagerBar(nullptr);
}

} // namespace
