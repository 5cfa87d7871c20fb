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
    CSize area; // empty: the frame's area is not known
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
    CSize AreaSize() const override { return m_log.area; }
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

// The default place (970 x 630 at the area's corner) where the area holds it; on a smaller main
// window, as a first start's 1100 x 720 leaves, it is fitted inside rather than cut off.
TEST_F(ControlPanelHostTest, APlaceReachingPastTheAreaIsFittedInsideIt)
{
    struct Case
    {
        const char* name;
        CSize area;
        CRect remembered;
        CRect applied;
    };
    const Case cases[] = {
        {"default in a large area", CSize(1500, 850), CRect(0, 0, 970, 630), CRect(0, 0, 970, 630)},
        {"default in exactly its size", CSize(970, 630), CRect(0, 0, 970, 630),
         CRect(0, 0, 970, 630)},
        {"default on a first start's window", CSize(868, 575), CRect(0, 0, 970, 630),
         CRect(0, 0, 868, 575)},
        {"default, only too tall", CSize(1200, 500), CRect(0, 0, 970, 630), CRect(0, 0, 970, 500)},
        {"kept place past the right edge", CSize(1000, 700), CRect(300, 50, 1100, 550),
         CRect(200, 50, 1000, 550)},
        {"kept place above and left", CSize(1000, 700), CRect(-40, -20, 560, 380),
         CRect(0, 0, 600, 400)},
        {"area not known", CSize(), CRect(0, 0, 970, 630), CRect(0, 0, 970, 630)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log = PanelLog{};
        log.area = c.area;
        saved = Placement(c.remembered.left, c.remembered.top, c.remembered.right,
                          c.remembered.bottom, SW_SHOWMAXIMIZED);
        host.Create(Configuration());
        host.Show();
        ASSERT_EQ(log.applied.size(), 1u);
        EXPECT_EQ(log.applied[0].rcNormalPosition, c.applied);
        EXPECT_EQ(log.applied[0].showCmd, static_cast<UINT>(SW_SHOWMAXIMIZED));
        // What is kept is the frame's own place when it goes, not the fitted one written back.
        EXPECT_EQ(saved.rcNormalPosition, c.remembered);
        host.Delete();
    }
}

} // namespace
