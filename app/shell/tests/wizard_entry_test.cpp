// The wizards' entry points: launching only what is registered and can launch, and cancelling
// the open wizards with a wait that ends.
#include "shell/WizardEntryPoints.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace std::chrono_literals;

namespace {

// A wizard that stays open for a number of event-loop passes after it is cancelled.
struct FakeWizard
{
    // Read afresh through the entry's lambda on each query, so a test can flip it after
    // registering.
    bool canLaunch = true;
    bool open = false;
    // Passes the wizard survives after the cancel. The test is made before the decrement, so it
    // closes on pass passesToClose + 1: with 3, the passes see 3, 2, 1 and 0, and the fourth
    // closes it.
    int passesToClose = 0;
    int launches = 0;
    int cancels = 0;
    bool closing = false;

    // The callables are launch, can-launch, cancel and is-open, in that order. They capture this,
    // so the fake must stay alive and in place while a table may call them.
    WizardEntry Entry()
    {
        return {[this] {
                    ++launches;
                    open = true;
                },
                [this] { return canLaunch; },
                [this] {
                    // Cancelling only marks the wizard; it still reports open until Pump() lets it
                    // go, which is what gives CancelAndWait something to wait for.
                    ++cancels;
                    closing = true;
                },
                [this] { return open; }};
    }
    // One pass of the event loop.
    void Pump()
    {
        // The order of the conditions matters: the counter runs down only while the wizard is both
        // cancelled and open.
        if (closing && open && passesToClose-- <= 0)
            open = false;
    }
};

TEST(WizardEntryPoints, OnlyARegisteredWizardThatCanLaunchIsLaunched)
{
    CWizardEntryPoints table;
    EXPECT_FALSE(table.CanLaunch(WizardKind::Room));
    EXPECT_FALSE(table.Launch(WizardKind::Room));

    FakeWizard room;
    table.Register(WizardKind::Room, room.Entry());
    EXPECT_TRUE(table.CanLaunch(WizardKind::Room));
    room.canLaunch = false;
    EXPECT_FALSE(table.CanLaunch(WizardKind::Room));
    EXPECT_FALSE(table.Launch(WizardKind::Room));
    EXPECT_EQ(room.launches, 0);
    room.canLaunch = true;
    EXPECT_TRUE(table.Launch(WizardKind::Room));
    EXPECT_EQ(room.launches, 1);
    EXPECT_TRUE(table.IsOpen(WizardKind::Room));
    EXPECT_FALSE(table.IsOpen(WizardKind::Viewer));

    // Without a can-launch it always can; a throwing one answers no.
    bool upgraded = false;
    table.Register(WizardKind::Upgrade, {[&] { upgraded = true; }, {}, {}, {}});
    EXPECT_TRUE(table.Launch(WizardKind::Upgrade));
    EXPECT_TRUE(upgraded);
    table.Register(WizardKind::Import,
                   {[] {}, []() -> bool { throw std::runtime_error("no control panel"); }, {}, {}});
    EXPECT_FALSE(table.CanLaunch(WizardKind::Import));

    // The fake itself is still open here, so a false IsOpen shows that the table has dropped the
    // entry, not that the wizard closed.
    table.Unregister(WizardKind::Room);
    EXPECT_FALSE(table.CanLaunch(WizardKind::Room));
    EXPECT_FALSE(table.IsOpen(WizardKind::Room));
}

TEST(WizardEntryPoints, CancellingWaitsUntilEveryOpenWizardHasGone)
{
    CWizardEntryPoints table;
    FakeWizard measure;
    FakeWizard viewer;
    FakeWizard closed;
    measure.passesToClose = 3;
    viewer.passesToClose = 5;
    table.Register(WizardKind::SpkrMeasure, measure.Entry());
    table.Register(WizardKind::Viewer, viewer.Entry());
    // Registered but never launched, so its open flag stays false throughout the wait.
    table.Register(WizardKind::Room, closed.Entry());
    table.Launch(WizardKind::SpkrMeasure);
    table.Launch(WizardKind::Viewer);
    int passes = 0;
    EXPECT_TRUE(table.CancelAndWait(
        [&] {
            ++passes;
            measure.Pump();
            viewer.Pump();
        },
        10s));
    EXPECT_FALSE(table.AnyOpen());
    EXPECT_EQ(measure.cancels, 1);
    EXPECT_EQ(viewer.cancels, 1);
    EXPECT_EQ(closed.cancels, 0); // a closed wizard is not cancelled
    // The slower wizard sets the bound: with passesToClose at 5 the viewer closes on the sixth
    // pass, while the measurement wizard is gone after the fourth.
    EXPECT_GE(passes, 6);
}

TEST(WizardEntryPoints, AWizardThatIgnoresTheCancelEndsTheWaitAtTheLimit)
{
    CWizardEntryPoints table;
    FakeWizard stubborn;
    // The wait below gets an empty pump, so Pump() is never called and the cancelled wizard stays
    // open.
    table.Register(WizardKind::BoxCfg, stubborn.Entry());
    table.Launch(WizardKind::BoxCfg);
    // Never closes: the wait must end rather than hang the program.
    EXPECT_FALSE(table.CancelAndWait([] {}, 50ms));
    EXPECT_TRUE(table.AnyOpen());
}

} // namespace

namespace {

TEST(WizardEntryPoints, ItemsReachTheLaunchThatTakesThemAndThePlainOneOtherwise)
{
    CWizardEntryPoints table;
    int plain = 0;
    std::vector<IDispatch*> seen;
    // No object lives at this address; the test only compares the pointer and must not call
    // through it.
    auto* item = reinterpret_cast<IDispatch*>(0x10);
    WizardEntry entry{[&] { ++plain; }, {}, {}, {}};
    table.Register(WizardKind::SpkrAnalysis, entry);
    // The entry has no launchWithItems yet, so the plain launch runs and the items go unused.
    EXPECT_TRUE(table.Launch(WizardKind::SpkrAnalysis, {item}));
    EXPECT_EQ(plain, 1);
    entry.launchWithItems = [&](const std::vector<IDispatch*>& items) { seen = items; };
    table.Register(WizardKind::SpkrAnalysis, entry);
    EXPECT_TRUE(table.Launch(WizardKind::SpkrAnalysis, {item}));
    EXPECT_EQ(plain, 1);
    EXPECT_EQ(seen, std::vector<IDispatch*>{item});
    entry.canLaunch = [] { return false; };
    table.Register(WizardKind::SpkrAnalysis, entry);
    // The previous launch left the item in here; without clearing it, the check below could not
    // tell a refused launch from a repeated one.
    seen.clear();
    EXPECT_FALSE(table.Launch(WizardKind::SpkrAnalysis, {item}));
    EXPECT_TRUE(seen.empty());
}

} // namespace
