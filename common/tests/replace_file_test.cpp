/*
 * Runs ReplaceFileContents and the Replacement object against real folders: which file receives
 * the bytes when the path is a link, which permissions it ends up with, which error comes back and
 * which temporaries remain. Each test, or each case of the table of links, works in a TempFolder
 * of its own, fills it with Put and inspects it through Contents, ModeOf and EntryCount.
 */
#include "common/ReplaceFile.h"

#include <testing/TempFolder.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// A file that cannot be opened reads as an empty string, so a missing file fails a comparison with
// expected text instead of raising an error.
std::string Contents(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void Put(const fs::path& path, const std::string& text)
{
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before the caller goes on.
    std::ofstream(path, std::ios::binary) << text;
}

mode_t ModeOf(const fs::path& path)
{
    // The mask drops the file-type bits, and a failed stat gives 0, which matches none of the
    // modes expected here. Links are followed, so the mode is that of the file they lead to.
    struct stat info = {};
    return ::stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

std::size_t EntryCount(const fs::path& folder)
{
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder), {}));
}

// The id of a process that has ended (and been reaped).
pid_t DeadPid()
{
    // The child leaves through _exit so that it neither runs the test program's exit handlers nor
    // flushes its copied output buffers.
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    // Until it is reaped, an ended child keeps its process id and would still look like an
    // existing process.
    int status = 0;
    ::waitpid(child, &status, 0);
    return child;
}

TEST(ReplaceFile, ReplacesTheFileALinkNamesAndKeepsItsPermissions)
{
    const struct
    {
        const char* name;
        const char* written;  // the path the writer is given
        const char* replaced; // the file that gets the new contents
        const char* link;     // the link made for the case ("" for none)
        const char* linkTo;
    } cases[] = {
        {"plain file", "data.bin", "data.bin", "", ""},
        {"relative link", "shown.bin", "data.bin", "shown.bin", "data.bin"},
        {"link into a subfolder", "shown.bin", "sub/data.bin", "shown.bin", "sub/data.bin"},
        {"chain of links", "first.bin", "data.bin", "first.bin", "second.bin"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const sorvan::testing::TempFolder temp("replace");
        const fs::path folder = temp.Path();
        fs::create_directory(folder / "sub");
        Put(folder / c.replaced, "old");
        // 0600 is narrower than the usual umask gives a new file, so a replacement that did not
        // take over the old mode would show.
        fs::permissions(folder / c.replaced, fs::perms::owner_read | fs::perms::owner_write);
        // The link targets are relative and resolve from the folder that holds the link, not from
        // the working directory.
        if (*c.link != 0)
            fs::create_symlink(c.linkTo, folder / c.link);
        // A table row describes one link only; the chain needs this second one, giving first.bin,
        // second.bin, data.bin.
        if (std::string(c.name) == "chain of links")
            fs::create_symlink("data.bin", folder / "second.bin");

        const std::string text = "new contents";
        ASSERT_EQ(sorvan::files::ReplaceFileContents((folder / c.written).string(), text.data(),
                                                     text.size()),
                  0);
        EXPECT_EQ(Contents(folder / c.replaced), text);
        EXPECT_EQ(ModeOf(folder / c.replaced), 0600u);
        if (*c.link != 0) {
            EXPECT_TRUE(fs::is_symlink(folder / c.link)) << "the link stays a link";
        }
        // The search is recursive because the case with a subfolder could leave its temporary in
        // there.
        for (const auto& entry : fs::recursive_directory_iterator(folder)) {
            EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos)
                << entry.path();
        }
    }
}

TEST(ReplaceFile, ANewFileGetsTheUmasksPermissionsAndAFolderIsRefused)
{
    const sorvan::testing::TempFolder temp("replace");
    // 027 taken from 0666 leaves 0640. The umask belongs to the whole process, so it is put back
    // before an assertion can end the test.
    const mode_t old = ::umask(027);
    const int made = sorvan::files::ReplaceFileContents(temp.File("new.bin"), "x", 1);
    ::umask(old);
    ASSERT_EQ(made, 0);
    EXPECT_EQ(ModeOf(temp.File("new.bin")), 0640u);

    fs::create_directory(temp.Path() / "folder");
    EXPECT_EQ(sorvan::files::ReplaceFileContents(temp.File("folder"), "x", 1), EISDIR);
    EXPECT_EQ(sorvan::files::ReplaceFileContents(temp.File("missing/new.bin"), "x", 1), ENOENT);
    EXPECT_EQ(EntryCount(temp.Path()), 2u) << "a refused write leaves nothing behind";
}

TEST(ReplaceFile, ADroppedReplacementLeavesTheTargetAsItWas)
{
    const sorvan::testing::TempFolder temp("replace");
    Put(temp.Path() / "data.bin", "old");
    {
        // Leaving the block destroys the replacement half written, and that alone must remove its
        // temporary.
        sorvan::files::Replacement replacement;
        ASSERT_EQ(replacement.Begin(temp.File("data.bin")), 0);
        ASSERT_EQ(replacement.Write("half", 4), 0);
        EXPECT_TRUE(fs::exists(replacement.Temporary()));
    }
    EXPECT_EQ(Contents(temp.Path() / "data.bin"), "old");
    EXPECT_EQ(EntryCount(temp.Path()), 1u);
}

TEST(ReplaceFile, TemporariesOfEndedProcessesAreRemovedByTheNextWriter)
{
    const sorvan::testing::TempFolder temp("replace");
    const fs::path folder = temp.Path();
    const std::string dead = std::to_string(DeadPid());
    // The parent process is still running, so a temporary that carries its id may be in use and
    // has to stay.
    const std::string alive = std::to_string(::getppid());
    // Each name that must stay departs from the removable forms in one way: a running process,
    // another target, a letter before or after the id, a missing number, or no id at all.
    const struct
    {
        std::string name;
        bool removed;
    } entries[] = {
        {".data.bin." + dead + ".123.tmp", true},
        {"data.bin.tmp" + dead, true}, // the form earlier exports left
        {".data.bin." + alive + ".123.tmp", false},
        {".other.bin." + dead + ".123.tmp", false},
        {".data.bin.x" + dead + ".1.tmp", false},
        {".data.bin." + dead + ".tmp", false},
        {"data.bin.tmp" + dead + "x", false},
        {".data.bin.XXXXXX", false},
    };
    for (const auto& entry : entries)
        Put(folder / entry.name, "left");
    // data.bin does not exist yet, so the clean-up must not depend on an old target being there.
    ASSERT_EQ(sorvan::files::ReplaceFileContents(temp.File("data.bin"), "new", 3), 0);
    for (const auto& entry : entries) {
        SCOPED_TRACE(entry.name);
        EXPECT_EQ(fs::exists(folder / entry.name), !entry.removed);
    }
}

} // namespace
