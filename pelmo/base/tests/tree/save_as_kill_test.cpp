// Save As onto an existing file, killed at moments spread over the whole save (from before the
// new file is created to after its last commit): the file then opens and holds either the tree
// it held before or the whole new one.
#include "SampleTree.h"

#include "com/Guid.h"

#include <gtest/gtest.h>
#include <testing/KillDuringSave.h>
#include <testing/TempFolder.h>

#include <chrono>
#include <filesystem>
#include <functional>

using namespace sample;

namespace {

namespace fs = std::filesystem;

constexpr int kFolders = 4;
constexpr int kNotesPerFolder = 60;

com::ComBstr PathText(const fs::path& path)
{
    return com::ComBstr(com::Utf16FromUtf8(path.string()));
}

// A tree whose every note holds `value`.
com::ComPtr<ISampleRoot> TreeOf(LONG value)
{
    auto root = NewRoot();
    com::ComPtr<ISampleFolders> folders;
    root->get_Folders(folders.Put());
    for (int f = 0; f < kFolders; ++f) {
        com::ComPtr<ISampleFolder> folder;
        folders->Add(com::ComBstr(u"F" + com::Utf16FromUtf8(std::to_string(f))), folder.Put());
        com::ComPtr<ISampleNotes> notes;
        folder->get_Notes(notes.Put());
        for (int n = 0; n < kNotesPerFolder; ++n) {
            com::ComPtr<ISampleNote> note;
            notes->Add(com::ComBstr(u"n" + com::Utf16FromUtf8(std::to_string(n))), note.Put());
            note->put_Value(value);
        }
    }
    return root;
}

// Opens the file and gives the value every note holds, or -1 when the file does not open or
// its notes disagree.
LONG ValueOfFile(const fs::path& path)
{
    auto root = NewRoot();
    if (root->OpenFile(PathText(path)) != S_OK)
        return -1;
    com::ComPtr<ISampleFolders> folders;
    root->get_Folders(folders.Put());
    LONG folderCount = 0;
    folders->get_Count(&folderCount);
    LONG found = -2;
    int notesSeen = 0;
    for (LONG i = 1; i <= folderCount; ++i) {
        com::ComPtr<ISampleFolder> folder;
        if (folders->get_Item(i, folder.Put()) != S_OK)
            return -1;
        com::ComPtr<ISampleNotes> notes;
        folder->get_Notes(notes.Put());
        LONG count = 0;
        notes->get_Count(&count);
        for (LONG k = 1; k <= count; ++k) {
            com::ComPtr<ISampleNote> note;
            if (notes->get_Item(k, note.Put()) != S_OK)
                return -1;
            LONG value = 0;
            note->get_Value(&value);
            if (found != -2 && value != found)
                return -1;
            found = value;
            ++notesSeen;
        }
    }
    root->CloseFile();
    return folderCount == kFolders && notesSeen == kFolders * kNotesPerFolder ? found : -1;
}

TEST(SaveAsKill, KilledSaveAsOntoAnExistingFileLeavesTheOldOrTheNewTree)
{
    const sorvan::testing::TempFolder folder("pelmo-save-as-kill");
    const fs::path& dir = folder.Path();
    const fs::path target = dir / "project.pelmo";
    LONG current = 1;
    {
        auto tree = TreeOf(current);
        ASSERT_EQ(tree->SaveFileAs(PathText(target)), S_OK);
        ASSERT_EQ(tree->CloseFile(), S_OK);
    }
    // How long a whole Save As takes here, to spread the kills over it.
    auto measured = TreeOf(2);
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(measured->SaveFileAs(PathText(dir / "measure.pelmo")), S_OK);
    const auto duration = std::chrono::steady_clock::now() - start;
    ASSERT_EQ(measured->CloseFile(), S_OK);
    measured = nullptr;

    const auto counts = sorvan::testing::KillSavesAtSpreadMoments(
        48, duration, current,
        [&](long next) -> std::function<bool()> {
            // The child inherits the id generator's state: it moves far ahead, so that its ids
            // are not the ones the parent makes next.
            for (int skip = 0; skip < 100000; ++skip) {
                GUID ignored;
                CoCreateGuid(&ignored);
            }
            auto tree = TreeOf(static_cast<LONG>(next));
            return [tree, &target] { return tree->SaveFileAs(PathText(target)) == S_OK; };
        },
        [&] { return static_cast<long>(ValueOfFile(target)); });
    const int kept = counts.kept;
    const int replaced = counts.replaced;
    EXPECT_GT(kept, 0);
    EXPECT_GT(replaced, 0);
    RecordProperty("kept", kept);
    RecordProperty("replaced", replaced);
    // Opening the file removed what the killed saves left beside it.
    int left = 0;
    for (const auto& entry : fs::directory_iterator(dir))
        left += entry.path().filename().string().rfind(".project.pelmo.", 0) == 0 ? 1 : 0;
    EXPECT_EQ(left, 0);
}

} // namespace
