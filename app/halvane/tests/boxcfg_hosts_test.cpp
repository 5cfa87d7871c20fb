// What the program gives the configuration documents: the control panel's EQ copy and safe
// mode through its bar, "no copy" without a bar, and warnings the user switched off.
#include "halvane/BoxCfgHosts.h"

#include "AppTestSupport.h"

#include "shell/MessageSink.h"

#include <gtest/gtest.h>

namespace {

using namespace app_test;

class FakeBar final : public IIOManagerBar
{
public:
    BOOL IsMuted() override { return FALSE; }
    void Mute(int) override {}
    BOOL HasAssertInfo() override { return FALSE; }
    BOOL IsMeasureSetUp() override { return FALSE; }
    BOOL IsSafeMode() override { return safeMode; }
    bool GetParaEQCopy(std::array<BYTE, 352>& out) override
    {
        if (!valid)
            return false;
        out = block;
        return true;
    }
    bool valid = true;
    BOOL safeMode = TRUE;
    std::array<BYTE, 352> block{};
};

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
    CBoxCfgProgramHost host(MakeApp());
    std::array<BYTE, 352> copy{};
    EXPECT_FALSE(host.GetParaEQCopy(copy)) << "no bar";
    EXPECT_FALSE(host.IsSafeMode());

    FakeBar bar;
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

TEST_F(BoxCfgHostsTest, ASwitchedOffWarningAnswersYesUnseen)
{
    CVeskelApp& app = MakeApp();
    CBoxCfgProgramHost host(app);
    CountingSink sink;
    SetMessageSink(&sink);
    EXPECT_EQ(host.ShowWarning(IDS_PARTNER_TARGET_WARNING, kPartnerTargetWarning, MB_YESNO), IDNO);
    app.SetWarningFlag(IDS_PARTNER_TARGET_WARNING, 0);
    EXPECT_EQ(host.ShowWarning(IDS_PARTNER_TARGET_WARNING, kPartnerTargetWarning, MB_YESNO), IDYES);
    EXPECT_EQ(host.ShowWarning(IDS_PARTNER_TARGET_WARNING, kPartnerTargetWarning, MB_OKCANCEL),
              IDOK);
    SetMessageSink(nullptr);
    EXPECT_EQ(sink.texts, std::vector<std::string>{kPartnerTargetWarning});
}

} // namespace
