// The documents' wait cursor: shown once and put back once per scope, by the hook that showed it.
#include "widgets/WaitCursorHook.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The hooks are lambdas without captures, so they need a global to record their calls in: one
// letter a call, in order.
std::string g_calls;

class WaitCursorHookTest : public testing::Test
{
protected:
    void SetUp() override { g_calls.clear(); }
    // The hook outlives a test, so it is removed here to keep it from the next one.
    void TearDown() override { SetWaitCursorHook({}); }
};

TEST_F(WaitCursorHookTest, EachScopeShowsOnceAndRestoresOnceInnermostFirst)
{
    SetWaitCursorHook({[] { g_calls += "S"; }, [] { g_calls += "R"; }});
    {
        CWaitCursorScope outer;
        EXPECT_EQ(g_calls, "S");
        {
            CWaitCursorScope inner;
            EXPECT_EQ(g_calls, "SS");
        }
        EXPECT_EQ(g_calls, "SSR");
    }
    EXPECT_EQ(g_calls, "SSRR");
}

// Covers no hook at all and a hook with only the show half. The second must not show a cursor that
// nothing could put back.
TEST_F(WaitCursorHookTest, WithoutAWholeHookNothingIsShown)
{
    {
        CWaitCursorScope none;
    }
    SetWaitCursorHook({[] { g_calls += "S"; }, nullptr});
    {
        CWaitCursorScope halfHook;
    }
    EXPECT_EQ(g_calls, "");
}

TEST_F(WaitCursorHookTest, TheHookThatShowedTheCursorPutsItBack)
{
    SetWaitCursorHook({[] { g_calls += "S"; }, [] { g_calls += "R"; }});
    {
        CWaitCursorScope wait;
        // The replacement writes small letters, so an "r" in the result would mean that the scope
        // had looked up the hook again at its end.
        SetWaitCursorHook({[] { g_calls += "s"; }, [] { g_calls += "r"; }});
    }
    SetWaitCursorHook({});
    EXPECT_EQ(g_calls, "SR");
}

} // namespace
