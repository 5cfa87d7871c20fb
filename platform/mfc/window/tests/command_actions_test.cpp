/*
 * Tests CommandActions against a small table and a real router whose handlers change plain fields
 * of the fixture. Each test sets or triggers something, lets an update run, and compares the
 * QAction's state with those fields. Updates are started in each way the class offers: directly,
 * after a trigger, by a menu about to show, and by the idle timer.
 */
#include "mfc/window/CommandActions.h"

#include <QActionGroup>
#include <QApplication>
#include <QEventLoop>
#include <QMenu>
#include <QTimer>
#include <QToolBar>

#include <gtest/gtest.h>

namespace {

// Widgets need one QApplication per process, so it is created on first use and shared. Qt keeps
// references to argc and argv, which is why they are static as well.
QApplication& App()
{
    static int argc = 1;
    static char name[] = "command_actions_test";
    static char* argv[] = {name, nullptr};
    static QApplication app(argc, argv);
    return app;
}

// kLeft and kRight must stay next to each other, as the handlers are registered for the range
// between them.
enum : unsigned {
    kToggle = 100,
    kLeft = 101,
    kRight = 102,
    kPlain = 103,
    kUnhandled = 104,
};

struct ActionsFixture : ::testing::Test
{
    ActionsFixture() { App(); }

    // Holds one row for each case: a check mark, a radio pair in group 1, a plain command with a
    // shortcut, and kUnhandled, which SetUp gives no handler.
    CommandTable table{
        CommandInfo::FromString(kToggle, "&Grid", "Show or hide the grid\nToggle Grid",
                                CommandKind::Check),
        CommandInfo::FromString(kLeft, "&Left", "Show on the left\nLeft", CommandKind::Radio, 1),
        CommandInfo::FromString(kRight, "&Right", "Show on the right\nRight", CommandKind::Radio,
                                1),
        {kPlain, "&Print && Preview", "Print the page", "", QKeySequence("Ctrl+P")},
        CommandInfo::FromString(kUnhandled, "&Other", "Not handled"),
    };
    bool grid = false;
    bool left = true;
    int printed = 0;
    CommandTarget view;
    // Captures the fixture and names the view as the sole target, so the handlers added to it in
    // SetUp are the ones found.
    CommandRouter router{[this] { return CommandRoute{&view}; }};

    void SetUp() override
    {
        view.OnCommand(kToggle, [this] { grid = !grid; });
        view.OnUpdate(kToggle, [this](CommandUpdate& u) { u.SetCheck(grid); });
        view.OnCommandRange(kLeft, kRight, [this](unsigned id) { left = id == kLeft; });
        // One handler marks both: with left false, kLeft gives true == false, no mark, and kRight
        // gives false == false, a mark.
        view.OnUpdateRange(kLeft, kRight,
                           [this](CommandUpdate& u) { u.SetRadio((u.GetID() == kLeft) == left); });
        view.OnCommand(kPlain, [this] { ++printed; });
        // The text depends on the print count, so the tests can see a handler rename an action.
        view.OnUpdate(kPlain, [this](CommandUpdate& u) {
            u.SetText(printed == 0 ? "&Print && Preview"
                                   : QString("&Print again (%1)").arg(printed));
        });
    }
};

} // namespace

TEST_F(ActionsFixture, EachRowBecomesAnActionWithItsStrings)
{
    CommandActions actions(table, router);
    ASSERT_EQ(actions.Actions().size(), table.Size());
    QAction* grid = actions.Action(kToggle);
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->text(), "&Grid");
    EXPECT_EQ(grid->statusTip(), "Show or hide the grid");
    EXPECT_EQ(grid->toolTip(), "Toggle Grid");
    EXPECT_TRUE(grid->isCheckable());
    // Check rows stand alone; a group is made just for Radio rows.
    EXPECT_EQ(grid->actionGroup(), nullptr);
    EXPECT_EQ(CommandActions::CommandId(grid), kToggle);

    QAction* print = actions.Action(kPlain);
    EXPECT_FALSE(print->isCheckable());
    EXPECT_EQ(print->shortcut(), QKeySequence("Ctrl+P"));
    // Without a tool tip of its own: the menu text without the mnemonic mark.
    EXPECT_EQ(print->toolTip(), "Print & Preview");

    QAction* l = actions.Action(kLeft);
    QAction* r = actions.Action(kRight);
    ASSERT_NE(l->actionGroup(), nullptr);
    EXPECT_EQ(l->actionGroup(), r->actionGroup());
    // The ExclusiveOptional policy still counts as exclusive here, although it lets every mark be
    // off.
    EXPECT_TRUE(l->actionGroup()->isExclusive());
    EXPECT_EQ(actions.Action(999), nullptr);

    // Without menu text: the tool tip, else the prompt.
    const CommandTable bare{CommandInfo::FromString(1, "", "Hide the axis\nNo Axis"),
                            CommandInfo::FromString(2, "", "Hide the legend")};
    CommandActions bareActions(bare, router);
    EXPECT_EQ(bareActions.Action(1)->text(), "No Axis");
    EXPECT_EQ(bareActions.Action(2)->text(), "Hide the legend");
    EXPECT_EQ(bareActions.Action(2)->toolTip(), "Hide the legend");
    EXPECT_EQ(CommandActions::CommandId(nullptr), 0u);
}

TEST_F(ActionsFixture, TheUpdatePassEnablesChecksAndNames)
{
    CommandActions actions(table, router);
    actions.UpdateAll();
    EXPECT_TRUE(actions.Action(kToggle)->isEnabled());
    EXPECT_FALSE(actions.Action(kToggle)->isChecked());
    EXPECT_TRUE(actions.Action(kLeft)->isChecked());
    EXPECT_FALSE(actions.Action(kRight)->isChecked());
    // Nothing handles this id, so the pass greys it out.
    EXPECT_FALSE(actions.Action(kUnhandled)->isEnabled());

    // The fields are changed behind the actions' backs, so only the second pass can bring the new
    // marks and text.
    grid = true;
    left = false;
    printed = 2;
    actions.UpdateAll();
    EXPECT_TRUE(actions.Action(kToggle)->isChecked());
    EXPECT_FALSE(actions.Action(kLeft)->isChecked());
    EXPECT_TRUE(actions.Action(kRight)->isChecked());
    EXPECT_EQ(actions.Action(kPlain)->text(), "&Print again (2)");
}

TEST_F(ActionsFixture, TriggeringRunsTheCommandAndShowsItsRealState)
{
    CommandActions actions(table, router);
    // Sets the starting marks, with kLeft on, so that the triggers below move them from a known
    // state.
    actions.UpdateAll();

    actions.Action(kToggle)->trigger();
    EXPECT_TRUE(grid);
    EXPECT_TRUE(actions.Action(kToggle)->isChecked());
    actions.Action(kToggle)->trigger();
    EXPECT_FALSE(grid);
    EXPECT_FALSE(actions.Action(kToggle)->isChecked());

    // The trigger updates just the action that ran; the full pass afterwards confirms that kLeft
    // agrees with the handler too.
    actions.Action(kRight)->trigger();
    EXPECT_FALSE(left);
    EXPECT_TRUE(actions.Action(kRight)->isChecked());
    actions.UpdateAll();
    EXPECT_FALSE(actions.Action(kLeft)->isChecked());

    // A radio item triggered again stays on: the handler, not Qt's toggle, decides.
    actions.Action(kRight)->trigger();
    EXPECT_TRUE(actions.Action(kRight)->isChecked());

    actions.Action(kPlain)->trigger();
    EXPECT_EQ(printed, 1);
}

TEST_F(ActionsFixture, AMenuIsUpdatedWhenItIsAboutToShow)
{
    CommandActions actions(table, router);
    QMenu menu;
    actions.FillMenu(&menu, {kToggle, 0, kLeft, kRight, 4242, kUnhandled});
    // Six ids were given: 4242 isn't in the table and is dropped, while 0 counts as a separator,
    // which leaves five.
    ASSERT_EQ(menu.actions().size(), 5);
    EXPECT_TRUE(menu.actions()[1]->isSeparator());

    grid = true;
    // The mark is still the old one, because changing the field starts no update by itself.
    EXPECT_FALSE(actions.Action(kToggle)->isChecked());
    // Emitting the signal directly runs the pass without opening a menu on the screen.
    emit menu.aboutToShow();
    EXPECT_TRUE(actions.Action(kToggle)->isChecked());
    EXPECT_FALSE(actions.Action(kUnhandled)->isEnabled());
    // An action of another menu is not touched by this menu's pass.
    EXPECT_FALSE(actions.Action(kPlain)->text().contains("again"));

    QToolBar bar;
    actions.FillToolBar(&bar, {kPlain, 0, kToggle});
    EXPECT_EQ(bar.actions().size(), 3);
}

TEST_F(ActionsFixture, TheIdleTimerRunsTheUpdatePass)
{
    CommandActions actions(table, router);
    actions.UpdateAll();
    grid = true;
    actions.StartIdleUpdates(10);
    EXPECT_TRUE(actions.IsIdleUpdating());
    // Timers fire only while events are processed, so a loop runs for 200 ms, leaving ample room
    // for a 10 ms interval.
    QEventLoop loop;
    QTimer::singleShot(200, &loop, &QEventLoop::quit);
    loop.exec();
    EXPECT_TRUE(actions.Action(kToggle)->isChecked());
    actions.StartIdleUpdates(0);
    EXPECT_FALSE(actions.IsIdleUpdating());
}

TEST_F(ActionsFixture, ARouteWithoutTheIdDisablesAndClearsTheMark)
{
    // The router's function returns this variable's present value by reference capture, so a
    // change to it takes effect at the next pass.
    CommandRoute route{&view};
    const CommandRouter switchable([&] { return route; });
    CommandActions actions(table, switchable);
    // The mark must be on first, or finding it off at the end would prove nothing.
    grid = true;
    actions.UpdateAll();
    EXPECT_TRUE(actions.Action(kToggle)->isChecked());
    route.view = nullptr; // the view closed
    actions.UpdateAll();
    EXPECT_FALSE(actions.Action(kToggle)->isEnabled());
    EXPECT_FALSE(actions.Action(kToggle)->isChecked());
}
