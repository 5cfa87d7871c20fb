// The program's control panel without its window: made once at start-up, shown where it was
// when the program last ended, and its placement remembered when it goes.
#include "halvane/ControlPanelHooks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct PanelLog
{
    std::vector<std::string> calls;
    std::vector<WINDOWPLACEMENT> applied;
    bool hasFrame = false;
    bool readable = true;
    WINDOWPLACEMENT current;
};

class FakePanel final : public IControlPanelWindow
{
public:
    explicit FakePanel(PanelLog& log) : m_log(log) {}
    bool HasFrame() const override { return m_log.hasFrame; }
    bool CreateFrame() override
    {
        m_log.calls.push_back("create");
        m_log.hasFrame = true;
        return true;
    }
    void Activate() override { m_log.calls.push_back("activate"); }
    bool ReadPlacement(WINDOWPLACEMENT& placement) const override
    {
        placement = m_log.current;
        return m_log.readable;
    }
    void ApplyPlacement(const WINDOWPLACEMENT& placement) override
    {
        m_log.calls.push_back("apply");
        m_log.applied.push_back(placement);
    }
    IIOManagerBar* Bar() override { return &m_bar; }
    bool PostDeviceEQ() override
    {
        m_log.calls.push_back("post");
        return m_log.hasFrame;
    }

    CNoIOManagerBar m_bar;

private:
    PanelLog& m_log;
};

WINDOWPLACEMENT Placement(LONG left, LONG top, LONG right, LONG bottom, UINT show)
{
    WINDOWPLACEMENT p;
    p.showCmd = show;
    p.rcNormalPosition = CRect(left, top, right, bottom);
    return p;
}

class ControlPanelHostTest : public ::testing::Test
{
protected:
    ControlPanelHostTest()
    {
        host.SetPlacement(&saved);
        host.SetFactory([this](IBoxCfg*) { return std::make_unique<FakePanel>(log); });
    }

    // Any non-null configuration will do: the fake window never reads it.
    IBoxCfg* Configuration() { return reinterpret_cast<IBoxCfg*>(&log); }

    PanelLog log;
    WINDOWPLACEMENT saved = Placement(0, 0, 970, 630, SW_SHOWNORMAL);
    CControlPanelHost host;
};

TEST_F(ControlPanelHostTest, ShowingMakesTheFrameOnceAndPutsItWhereItLastWas)
{
    host.Show();
    EXPECT_TRUE(log.calls.empty()) << "nothing to show before it is made";
    host.Create(Configuration());
    ASSERT_TRUE(host.Exists());
    EXPECT_NE(host.Bar(), nullptr);
    EXPECT_FALSE(host.PostRequest()) << "no frame yet takes the device's EQ";

    host.Show();
    host.Show();
    EXPECT_EQ(log.calls,
              (std::vector<std::string>{"post", "create", "apply", "apply", "activate"}));
    ASSERT_EQ(log.applied.size(), 2u);
    EXPECT_EQ(log.applied[0], saved);
    EXPECT_TRUE(host.PostRequest());

    // Going away keeps where the frame was; the next run's frame opens there.
    log.current = Placement(40, 30, 840, 630, SW_SHOWMAXIMIZED);
    host.Delete();
    EXPECT_FALSE(host.Exists());
    EXPECT_EQ(saved.length, kPlacementBytes);
    EXPECT_EQ(saved.rcNormalPosition, CRect(40, 30, 840, 630));
    EXPECT_EQ(saved.showCmd, SW_SHOWMAXIMIZED);

    log = PanelLog{};
    host.Create(Configuration());
    host.Show();
    ASSERT_EQ(log.applied.size(), 1u);
    EXPECT_EQ(log.applied[0].rcNormalPosition, CRect(40, 30, 840, 630));
}

TEST_F(ControlPanelHostTest, AnUnreadablePlacementIsClearedAndThenNotApplied)
{
    host.Create(Configuration());
    host.Show();
    log.readable = false;
    host.Delete();
    EXPECT_EQ(saved.length, 0u);
    EXPECT_EQ(saved.rcNormalPosition, CRect());

    log = PanelLog{};
    host.Create(Configuration());
    host.Show();
    EXPECT_EQ(log.calls, std::vector<std::string>{"create"});

    // Without a configuration there is no control panel.
    host.Create(nullptr);
    EXPECT_FALSE(host.Exists());
    EXPECT_EQ(host.Bar(), nullptr);
}

} // namespace
