/*
 * Checks that SaveMatlabDebugFile writes the given variables to a .mat file named after the stage,
 * and only while the log is on and has a folder. SetMatlabDebugLog sets state that outlives the
 * call, so the test switches it off at its end.
 */
#include "shell/DebugDump.h"

#include "numrt/MatFile.h"
#include "numrt/Ops.h"

#include <testing/TempFolder.h>
#include <gtest/gtest.h>

#include <filesystem>

namespace {

TEST(SaveMatlabDebugFile, WritesOnlyWhileLoggingIsOn)
{
    const sorvan::testing::TempFolder folder("shell-debug-dump");
    const auto& dir = folder.Path();
    const numrt::Array a = numrt::row({1, 2, 3});
    SetMatlabDebugLog(false, dir.string());
    EXPECT_FALSE(SaveMatlabDebugFile("Stage1", {{"a", &a}}));
    EXPECT_TRUE(std::filesystem::is_empty(dir));
    SetMatlabDebugLog(true, dir.string());
    // A null array is stored as an empty variable, but a null name drops its pair, so three pairs
    // leave two variables.
    EXPECT_TRUE(SaveMatlabDebugFile("Stage1", {{"a", &a}, {"empty", nullptr}, {nullptr, nullptr}}));
    auto vars = numrt::loadMatFile((dir / "Stage1.mat").string());
    ASSERT_EQ(vars.size(), 2u);
    EXPECT_EQ(vars[0].first, "a");
    EXPECT_EQ(vars[0].second.value(3), 3);
    EXPECT_EQ(vars[1].first, "empty");
    EXPECT_TRUE(vars[1].second.isEmpty());
    EXPECT_FALSE(SaveMatlabDebugFile("Bad", {{"1 not a name", &a}})) << "the failure is swallowed";
    SetMatlabDebugLog(true, "");
    EXPECT_FALSE(SaveMatlabDebugFile("Stage1", {{"a", &a}})) << "no folder";
    SetMatlabDebugLog(false, {});
}

} // namespace
