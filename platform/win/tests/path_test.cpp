/*
 * Fixes the rules of the path functions for Unix paths and for Windows drive and share paths.
 * Relative paths are written with backslashes, starting from the source's folder, and resolving
 * one against that folder yields a full path with forward slashes. Where no answer exists, the
 * functions return an empty optional, which the tables write as null.
 */
#include "win/Path.h"

#include <gtest/gtest.h>

namespace {

struct RelativeCase
{
    const char* from;     // a file
    const char* to;       // a file
    const char* expected; // null: no relative path
};

TEST(PathTest, RelativePathFollowsTheShellRule)
{
    // From /home/ann/Tavo/a/b to /home there are four folders to leave, b, a, Tavo and ann, hence
    // four "..\" steps. Unix names are compared by case, so Tavo and tavo differ, while C:\Data
    // and c:\data are one folder. Dots are folded before counting. Another drive, another server,
    // a mix of kinds or a relative source gives no result.
    const RelativeCase cases[] = {
        {"/home/ann/Tavo/Workspace.pqw", "/home/ann/Tavo/Room.pqd", ".\\Room.pqd"},
        {"/home/ann/Tavo/Workspace.pqw", "/home/ann/Tavo/Jobs/2026/Room.pqd",
         ".\\Jobs\\2026\\Room.pqd"},
        {"/home/ann/Tavo/Workspace.pqw", "/home/ann/Other/Room.pqd", "..\\Other\\Room.pqd"},
        {"/home/ann/Tavo/a/b/Workspace.pqw", "/home/Room.pqd", "..\\..\\..\\..\\Room.pqd"},
        {"/Workspace.pqw", "/srv/Room.pqd", ".\\srv\\Room.pqd"},
        {"/home/ann/Tavo/Workspace.pqw", "/home/ann/tavo/Room.pqd", "..\\tavo\\Room.pqd"},
        {"/home/ann/Tavo/./x/../Workspace.pqw", "/home/ann/Tavo/Room.pqd", ".\\Room.pqd"},
        {"C:\\Data\\Tavo\\Workspace.pqw", "C:\\Data\\Tavo\\Jobs\\Room.pqd", ".\\Jobs\\Room.pqd"},
        {"C:\\Data\\Tavo\\Workspace.pqw", "c:\\data\\OTHER\\Room.pqd", "..\\OTHER\\Room.pqd"},
        {"C:/Data/Tavo/Workspace.pqw", "C:\\Data\\Room.pqd", "..\\Room.pqd"},
        {"C:\\Data\\Workspace.pqw", "D:\\Data\\Room.pqd", nullptr},
        {"\\\\server\\share\\Workspace.pqw", "\\\\server\\share\\p\\Room.pqd", ".\\p\\Room.pqd"},
        {"\\\\server\\share\\Workspace.pqw", "\\\\other\\share\\Room.pqd", nullptr},
        {"/home/ann/Workspace.pqw", "C:\\Room.pqd", nullptr},
        {"relative/Workspace.pqw", "/home/Room.pqd", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.from) + " -> " + c.to);
        const auto relative = PathRelativePathTo(c.from, false, c.to, false);
        if (c.expected == nullptr) {
            EXPECT_FALSE(relative.has_value());
        } else {
            ASSERT_TRUE(relative.has_value());
            EXPECT_EQ(*relative, c.expected);
        }
    }
}

TEST(PathTest, FolderSourceCountsFromItself)
{
    // The flag true makes Tavo itself the start; taken as a file it would be dropped, giving
    // ".\Tavo\Room.pqd". A trailing slash adds no level.
    EXPECT_EQ(PathRelativePathTo("/home/ann/Tavo", true, "/home/ann/Tavo/Room.pqd", false),
              ".\\Room.pqd");
    EXPECT_EQ(PathRelativePathTo("/home/ann/Tavo/", true, "/home/ann/Room.pqd", false),
              "..\\Room.pqd");
}

TEST(PathTest, ResolvesStoredPathsOfEitherKindAgainstTheWorkspaceFolder)
{
    struct Case
    {
        const char* folder;
        const char* stored;
        const char* expected;
    };
    // A stored full path ignores the folder. From /home the first ".." reaches the root and the
    // second would pass it, so the last case has no result.
    const Case cases[] = {
        {"/home/ann/Tavo", ".\\Room.pqd", "/home/ann/Tavo/Room.pqd"},
        {"/home/ann/Tavo", "..\\Other\\Room.pqd", "/home/ann/Other/Room.pqd"},
        {"/home/ann/Tavo/", "Jobs/Room.pqd", "/home/ann/Tavo/Jobs/Room.pqd"},
        {"/home/ann/Tavo", "/srv/Room.pqd", "/srv/Room.pqd"},
        {"/home/ann/Tavo", "C:\\Data\\Room.pqd", "C:/Data/Room.pqd"},
        {"/home", "..\\..\\..\\Room.pqd", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.folder) + " + " + c.stored);
        const auto resolved = PathResolve(c.folder, c.stored);
        if (c.expected == nullptr)
            EXPECT_FALSE(resolved.has_value());
        else
            EXPECT_EQ(resolved, c.expected);
    }
}

TEST(PathTest, RelativeThenResolvedGivesTheFullPathBack)
{
    const std::string workspace = "/home/ann/Tavo/Workspace.pqw";
    for (const char* project : {"/home/ann/Tavo/Room.pqd", "/home/ann/Tavo/a/b/Room.pqd",
                                "/home/bob/Room.pqd", "/Room.pqd"}) {
        SCOPED_TRACE(project);
        const auto relative = PathRelativePathTo(workspace, false, project, false);
        ASSERT_TRUE(relative);
        // PathResolve wants a folder, while the relative path was counted from a file, so the file
        // name comes off first. For /Room.pqd the way leads three folders up, then down to the
        // file.
        EXPECT_EQ(PathResolve(PathRemoveFileName(workspace), *relative), project);
    }
}

TEST(PathTest, PiecesOfAPath)
{
    EXPECT_EQ(PathRemoveFileName("/home/ann/Workspace.pqw"), "/home/ann");
    // A root keeps its separator, because "C:" alone would not name the root of the drive.
    EXPECT_EQ(PathRemoveFileName("C:\\Workspace.pqw"), "C:\\");
    EXPECT_EQ(PathRemoveFileName("/Workspace.pqw"), "/");
    EXPECT_EQ(PathRemoveFileName("Workspace.pqw"), "");
    EXPECT_EQ(PathFindFileName("C:\\Data\\Workspace.pqw"), "Workspace.pqw");
    EXPECT_EQ(PathFindFileName("/a/b"), "b");
    // The dot in the folder name a.b must not count as an extension.
    EXPECT_EQ(PathFindExtension("/a.b/Room.PQD"), ".PQD");
    EXPECT_EQ(PathFindExtension("/a.b/Room"), "");
    EXPECT_EQ(PathAppend("/opt/bin", ".."), "/opt/bin/..");
    EXPECT_EQ(PathCanonicalize("/opt/bin/../Firmware"), "/opt/Firmware");
    // The first two ".." cancel b and a, and the third has nothing left to cancel, so it stays. A
    // rooted path cannot go above its root, so "/.." gives nothing.
    EXPECT_EQ(PathCanonicalize("a/./b/../../.."), "..");
    EXPECT_EQ(PathCanonicalize("/.."), std::nullopt);
    EXPECT_TRUE(PathIsRelative("..\\x"));
    // A drive letter without a separator after it does not start at the root, so it counts as
    // relative.
    EXPECT_TRUE(PathIsRelative("C:x"));
    EXPECT_FALSE(PathIsRelative("C:\\x"));
    EXPECT_FALSE(PathIsRelative("/x"));
}

} // namespace
