// How a run that ends through exit() outside the shut-down is recorded: clean only when the
// window system's library ends it for a lost display. Each end runs in a child process of its
// own, which leaves a mark file when it records a clean end.
#include "halvane/CleanEnd.h"

#include <testing/TempFolder.h>

#include <QtGlobal>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

// Arms the end's record (the mark file), says what the process says, then ends as `end` does.
void EndAfter(const std::string& mark, const char* said, bool disarm, int code)
{
    clean_end::WatchForDisplayLoss();
    clean_end::Arm([mark] { std::ofstream(mark) << "clean"; });
    if (said != nullptr)
        qWarning("%s", said);
    if (disarm)
        clean_end::Disarm();
    std::exit(code);
}

TEST(CleanEndDeathTest, OnlyAnEndForALostDisplayIsRecordedAsClean)
{
    // Forked, not started again: the child writes its mark where this process looks.
    GTEST_FLAG_SET(death_test_style, "fast");
    struct Case
    {
        const char* name;
        const char* said; // what the process says before it exits
        bool disarmed;    // the shut-down ran first
        bool recorded;
    };
    const Case cases[] = {
        {"the X11 event loop lost its display",
         "The X11 connection broke (error 1). Did the X11 server die?", false, true},
        {"Xlib's I/O error handler lost its display",
         "The X11 connection broke: Connection error (code 1)", false, true},
        {"a library gave up on an error", "OpenBLAS : Program will terminate", false, false},
        {"an exit without a word", nullptr, false, false},
        {"the shut-down ran, then the display went", "The X11 connection broke (error 1).", true,
         false},
    };
    const sorvan::testing::TempFolder folder("clean-end");
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string mark = folder.File("mark" + std::to_string(n++));
        EXPECT_EXIT(EndAfter(mark, c.said, c.disarmed, 1), ::testing::ExitedWithCode(1), "");
        EXPECT_EQ(std::filesystem::exists(mark), c.recorded);
    }
}

} // namespace
