// A design document without widgets: it asks the registered frame factory for its frame, places,
// shows and activates it under the wait cursor, hands the layout of a closed frame to the next
// one, forgets a frame whose window went and takes its closed frames with it; without a factory
// it has no frame.
#include "DesignModelFixture.h"

#include "design/DesignFrameFactory.h"
#include "design/DesignSpkr.h"
#include "widgets/WaitCursorHook.h"

#include <QObject>
#include <QPointer>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using Log = std::vector<std::string>;

// Stands in for a real frame window. It logs only place, layout, show and activate, so the tests
// can compare the exact order of those calls, and the rest do nothing. Being a QObject, it can be
// watched through QPointer and through what Lifetime() returns.
class FakeFrame final : public QObject, public IDesignFrame
{
public:
    explicit FakeFrame(Log& log) : m_log(log) {}

    QWidget* Window() const override { return nullptr; }
    QObject* Lifetime() override { return this; }
    void AddChartTab(CDesignChartData&) override {}
    void RemoveChartTab(const CDesignChartData&) override {}
    void RelabelTabs() override {}
    void ActivateTabOfKind(int) override {}
    void ShowBarStep(int) override {}
    void UpdateBarFromDesign() override {}
    void RedrawBar() override {}
    void Place() override { m_log.push_back("place"); }
    void SetPendingLayout(const SplitterLayout& layout) override
    {
        pending = layout;
        m_log.push_back("layout");
    }
    SplitterLayout ReadLayout() const override { return shown; }
    void Show() override { m_log.push_back("show"); }
    void Restore(const FrameGeometry&) override {}
    void Activate() override { m_log.push_back("activate"); }
    void SetTitle(const std::string&) override {}
    ViewStateWindow ViewState() const override { return {}; }
    // The frame deletes itself, so it must have been made with new and must not be touched
    // afterwards. The QPointers in FakeFrames turn null at this moment, which is how the tests see
    // it.
    void Destroy() override { delete this; }

    SplitterLayout pending;
    // What ReadLayout reports when the design closes the frame. Left at its default, it stands for
    // a frame that has no layout of its own.
    SplitterLayout shown;

private:
    // A reference to the factory's log, so the factory has to outlive its frames.
    Log& m_log;
};

class FakeFrames final : public IDesignFrameFactory
{
public:
    // Logs before constructing, so "frame" precedes every entry the new frame writes. The frame
    // gets no parent and the factory keeps no ownership: it lives until Destroy or a plain delete.
    IDesignFrame* CreateFrame(CDesign&) override
    {
        log.push_back("frame");
        frames.emplace_back(new FakeFrame(log));
        return frames.back().data();
    }
    DesignBarFactory ControlBar(SubDocumentKind) override { return {}; }
    bool IsRequestProgressOpen() const override { return false; }
    void OpenRequestProgress(CDesignRoomProcess&) override {}
    void CloseRequestProgress() override {}

    Log log;
    // An entry turns null when its frame is deleted but keeps its place, so index n stays the
    // frame of the n-th request, counted from 0.
    std::vector<QPointer<FakeFrame>> frames;
};

// The wait cursor's hook takes plain functions: they write to the running test's log.
Log* g_waitLog = nullptr;

class DesignFramesTest : public design_test::DesignModelFixture
{
protected:
    void SetUp() override
    {
        DesignModelFixture::SetUp();
        g_waitLog = &frames.log;
        SetWaitCursorHook(
            {[] { g_waitLog->push_back("wait"); }, [] { g_waitLog->push_back("end wait"); }});
        MakeDesign(PQ_TRIAMP);
        doc = std::make_unique<CDesignSpkr>(design.Get());
        ASSERT_TRUE(doc->CreatePlots(PQ_TRIAMP - 1));
    }
    // The design goes first, while the factory and the log its frames write to still exist. The
    // hook is cleared before g_waitLog, because its functions dereference that pointer unchecked.
    void TearDown() override
    {
        doc.reset();
        SetDesignFrameFactory(nullptr);
        SetWaitCursorHook({});
        g_waitLog = nullptr;
        DesignModelFixture::TearDown();
    }

    FakeFrames frames;
    std::unique_ptr<CDesignSpkr> doc;
};

TEST_F(DesignFramesTest, WithoutAFactoryThereIsNoFrame)
{
    SetDesignFrameFactory(nullptr);
    EXPECT_FALSE(doc->CreateFrame(true));
    EXPECT_EQ(doc->GetDesignFrame(), nullptr);
    EXPECT_EQ(doc->Window(), nullptr);
    EXPECT_EQ(doc->WindowState(), ViewStateWindow{});
}

TEST_F(DesignFramesTest, AClosedFramesLayoutGoesToTheNextFrame)
{
    SetDesignFrameFactory(&frames);
    ASSERT_TRUE(doc->CreateFrame(true));
    EXPECT_EQ(frames.log, (Log{"wait", "frame", "place", "show", "activate", "end wait"}));
    ASSERT_EQ(doc->GetDesignFrame(), frames.frames.at(0).data());
    frames.log.clear();
    ASSERT_TRUE(doc->CreateFrame(true));
    EXPECT_EQ(frames.log, (Log{"activate"})) << "an open frame is only brought to the top";

    // Differs from a default layout, so finding it in the next frame's pending member proves that
    // it was carried over.
    const SplitterLayout rows{1, {300, 120}, {40, 40}};
    frames.frames[0]->shown = rows;
    doc->CloseFrame();
    EXPECT_EQ(doc->GetDesignFrame(), nullptr);
    EXPECT_EQ(doc->GetSavedLayout(), rows);
    ASSERT_NE(frames.frames[0], nullptr) << "a closed frame waits for its window to go";

    frames.log.clear();
    ASSERT_TRUE(doc->CreateFrame(false));
    // With false the new frame is neither shown nor activated, and the saved layout is handed over
    // only after placing.
    EXPECT_EQ(frames.log, (Log{"wait", "frame", "place", "layout", "end wait"}));
    EXPECT_EQ(frames.frames.at(1)->pending, rows);

    // A frame without a layout of its own leaves the saved one.
    doc->CloseFrame();
    EXPECT_EQ(doc->GetSavedLayout(), rows);
}

TEST_F(DesignFramesTest, AFrameWhoseWindowWentIsForgotten)
{
    SetDesignFrameFactory(&frames);
    ASSERT_TRUE(doc->CreateFrame(false));
    // Deletes the frame without going through CloseFrame or Destroy, so the design gets no call
    // about it and must notice the loss by itself.
    delete frames.frames.at(0).data();
    EXPECT_EQ(doc->GetDesignFrame(), nullptr);
    ASSERT_TRUE(doc->CreateFrame(false));
    EXPECT_EQ(frames.frames.size(), 2u) << "the next request makes a new frame";

    doc->CloseFrame();
    ASSERT_TRUE(doc->CreateFrame(false));
    // At this point frame 1 is closed but still alive and frame 2 is open. Destroying the design
    // must delete both.
    doc.reset();
    EXPECT_EQ(frames.frames[1], nullptr) << "the design takes its closed frame with it";
    EXPECT_EQ(frames.frames[2], nullptr);
}

} // namespace
