/*
 * Exercises command routing from the target list to the handler that runs. Named targets append
 * entries such as view:5 to a shared log, so a test sees which target ran an id and how often. The
 * fixture's router reads a route member, which lets a test alter the route between calls. Update
 * handlers set enabled, check and radio states, and the tests check how these combine with the
 * presence of command handlers.
 */
#include "mfc/command/CommandRouter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A target that notes the ids it ran under its own name.
class NamedTarget : public CommandTarget
{
public:
    NamedTarget(std::string name, std::vector<std::string>& log)
        : m_name(std::move(name)), m_log(log)
    {
    }
    void Handle(unsigned id)
    {
        // The lambda holds this, which stays valid because the target can't be copied and owns the
        // handler itself.
        OnCommand(id, [this, id] { m_log.push_back(m_name + ":" + std::to_string(id)); });
    }

private:
    std::string m_name;
    // Shared by reference, so the log must outlive every run of a handler.
    std::vector<std::string>& m_log;
};

struct RouteFixture : ::testing::Test
{
    // Declared first because the targets below bind to it.
    std::vector<std::string> log;
    NamedTarget view{"view", log};
    NamedTarget document{"document", log};
    NamedTarget frame{"frame", log};
    NamedTarget mainFrame{"main", log};
    NamedTarget application{"app", log};
    CommandRoute route{&view, &document, &frame, &mainFrame, &application};
    // Returns a copy of route at each call, so later changes to the member take effect.
    CommandRouter router{[this] { return route; }};
};

} // namespace

TEST(CommandRoute, KeepsTheOrderAndDropsMissingAndRepeatedTargets)
{
    CommandTarget view, frame, app;
    const CommandRoute route{&view, nullptr, &frame, &frame, &app};
    EXPECT_EQ(route.Targets(), (std::vector<CommandTarget*>{&view, &frame, &app}));
    EXPECT_TRUE(CommandRoute{}.Targets().empty());
}

TEST(CommandRouter, TheFirstTargetOfTheRouteThatKnowsTheIdRunsIt)
{
    // Which of view, document, frame, main frame, application (0..4) handle id 7.
    struct Case
    {
        std::vector<int> handlers;
        std::string expected;
    };
    // The first index in each list names the target that must run; the later ones must stay
    // silent.
    const std::vector<Case> cases = {
        {{0, 1, 2, 3, 4}, "view:7"}, {{1, 4}, "document:7"}, {{2, 3}, "frame:7"},
        {{3, 4}, "main:7"},          {{4}, "app:7"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        std::vector<std::string> log;
        NamedTarget view("view", log), document("document", log), frame("frame", log),
            mainFrame("main", log), application("app", log);
        NamedTarget* targets[] = {&view, &document, &frame, &mainFrame, &application};
        for (const int index : c.handlers)
            targets[index]->Handle(7);
        const CommandRouter router([&] {
            return CommandRoute{&view, &document, &frame, &mainFrame, &application};
        });
        EXPECT_TRUE(router.Run(7));
        EXPECT_EQ(log, std::vector<std::string>{c.expected});
    }
}

TEST_F(RouteFixture, AnIdNoTargetKnowsIsDisabledAndDoesNotRun)
{
    const CommandUpdate update = router.Update(99);
    EXPECT_FALSE(update.IsEnabled());
    EXPECT_FALSE(update.WasAnswered());
    EXPECT_FALSE(router.Run(99));
    EXPECT_TRUE(log.empty());
}

TEST_F(RouteFixture, AHandlerAnywhereOnTheRouteEnablesACommandWithoutUpdateHandler)
{
    application.Handle(5);
    const CommandUpdate update = router.Update(5);
    EXPECT_TRUE(update.IsEnabled());
    // Being enabled through a command handler doesn't count as an answer.
    EXPECT_FALSE(update.WasAnswered());
    EXPECT_FALSE(update.GetChecked().has_value());
}

TEST_F(RouteFixture, TheFirstUpdateHandlerAnswersEvenBeforeAnEarlierCommandHandler)
{
    view.Handle(5);
    // The frame's answer ends the update pass, so the application's handler below can't disable
    // the command.
    frame.OnUpdate(5, [](CommandUpdate& u) { u.SetCheck(true); });
    application.OnUpdate(5, [](CommandUpdate& u) {
        u.SetCheck(false);
        u.Enable(false);
    });
    const CommandUpdate update = router.Update(5);
    EXPECT_TRUE(update.WasAnswered());
    EXPECT_TRUE(update.IsChecked());
    EXPECT_FALSE(update.IsRadio());
    // The frame left the enabled state to the handlers: the view can run it.
    EXPECT_TRUE(update.IsEnabled());
}

TEST_F(RouteFixture, AnUpdateHandlerWithoutACommandHandlerLeavesItDisabledUnlessItEnables)
{
    document.OnUpdate(5, [](CommandUpdate& u) { u.SetRadio(true); });
    document.OnUpdate(6, [](CommandUpdate& u) { u.Enable(true); });
    // Id 5 gets a mark but has no target to run it; id 6 is enabled on its update handler's word
    // alone.
    EXPECT_FALSE(router.Update(5).IsEnabled());
    EXPECT_TRUE(router.Update(5).IsRadio());
    EXPECT_TRUE(router.Update(6).IsEnabled());
}

TEST_F(RouteFixture, ADisabledCommandIsNotRun)
{
    bool enabled = false;
    view.Handle(5);
    // The variable is captured by reference, so flipping it changes the outcome of the next Run.
    view.OnUpdate(5, [&](CommandUpdate& u) { u.Enable(enabled); });
    EXPECT_FALSE(router.Run(5));
    EXPECT_TRUE(log.empty());
    enabled = true;
    EXPECT_TRUE(router.Run(5));
    EXPECT_EQ(log, std::vector<std::string>{"view:5"});
}

TEST_F(RouteFixture, ARangeHandlerGetsTheIdAndTheFirstRegistrationWins)
{
    std::vector<unsigned> ran;
    frame.OnCommandRange(10, 12, [&](unsigned id) { ran.push_back(id); });
    // Overlaps the range above; 1000 would show up in ran if this later registration were chosen.
    frame.OnCommand(11, [&] { ran.push_back(1000); });
    frame.OnUpdateRange(10, 12, [](CommandUpdate& u) { u.SetRadio(u.GetID() == 11); });
    // Ids 9 and 13 lie just outside the range and must not run.
    for (unsigned id = 9; id <= 13; ++id)
        router.Run(id);
    EXPECT_EQ(ran, (std::vector<unsigned>{10, 11, 12}));
    EXPECT_FALSE(router.Update(10).IsChecked());
    EXPECT_TRUE(router.Update(11).IsChecked());
    EXPECT_FALSE(router.Update(13).WasAnswered());
}

TEST_F(RouteFixture, TheRouteIsAskedAfreshSoAClosedViewIsNeverReached)
{
    view.Handle(5);
    document.Handle(5);
    route.view = nullptr;
    EXPECT_TRUE(router.Run(5));
    EXPECT_EQ(log, std::vector<std::string>{"document:5"});
}

TEST(CommandRouter, WithoutARouteNothingRuns)
{
    // With no provider the route has no targets, so there is nothing to enable or run.
    const CommandRouter router;
    EXPECT_FALSE(router.Run(1));
    EXPECT_FALSE(router.Update(1).IsEnabled());
}
