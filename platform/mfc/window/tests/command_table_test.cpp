/*
 * Checks how a command row's string splits into prompt and tool tip, and that adding a row under
 * an existing id overwrites it.
 */
#include "mfc/window/CommandTable.h"

#include <gtest/gtest.h>

TEST(CommandTable, SplitsPromptAndToolTipAtTheLineBreak)
{
    const CommandInfo zoom = CommandInfo::FromString(
        53250, "Zoom &In", "Zoom in when clicked\nZoom In", CommandKind::Radio, 1);
    EXPECT_EQ(zoom.prompt, "Zoom in when clicked");
    EXPECT_EQ(zoom.toolTip, "Zoom In");
    EXPECT_EQ(zoom.kind, CommandKind::Radio);
    EXPECT_EQ(zoom.radioGroup, 1);

    // With no line break, the whole string is the prompt.
    const CommandInfo hide = CommandInfo::FromString(53273, "", "Hide the Y-axis");
    EXPECT_EQ(hide.prompt, "Hide the Y-axis");
    EXPECT_TRUE(hide.toolTip.isEmpty());
}

TEST(CommandTable, ARowWithAKnownIdReplacesItInPlace)
{
    CommandTable table{{1, "One"}, {2, "Two"}, {3, "Three"}};
    // Id 2 already sits at index 1, so the count stays 3.
    table.Add(CommandInfo(2, "Deux"));
    ASSERT_EQ(table.Size(), 3u);
    EXPECT_EQ(table.Rows()[1].text, "Deux");
    ASSERT_NE(table.Find(2), nullptr);
    EXPECT_EQ(table.Find(2)->text, "Deux");
    EXPECT_EQ(table.Find(4), nullptr);
    EXPECT_FALSE(table.Contains(0));
}
