/*
 * Checks that ShortenText leaves a fitting text alone and otherwise takes out blanks, puts dots in
 * the middle or, at a small maximum, plainly cuts the end.
 */
#include "shell/ShortenText.h"

#include <gtest/gtest.h>

namespace {

TEST(ShortenText, StagesApplyOnlyWhileTheTextIsTooLong)
{
    const struct
    {
        const char* text;
        int maximum;
        // Without blanks "a long name here" still has 13 characters, over 12, so four stay at both
        // ends: 4 + 3 + 4 = 11.
        const char* result;
    } cases[] = {
        {" a b c ", 3, "abc"},
        {"abcdefghij", 7, "ab...ij"},
        {"abcdefghij", 5, "abcde"},
        {"abcdefghij", 10, "abcdefghij"},
        {"  short  ", 9, "  short  "}, // fits: untouched
        {"  short  ", 7, "short"},
        {"a long name here", 12, "alon...here"},
        {"abc", -1, ""},
        {"", 0, ""},
        {"\xc3\xa9t\xc3\xa9 long", 5, "\xc3\xa9t\xc3\xa9lo"}, // characters, not bytes
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << '"' << c.text << "\" " << c.maximum);
        EXPECT_EQ(ShortenText(c.text, c.maximum), c.result);
    }
}

} // namespace
