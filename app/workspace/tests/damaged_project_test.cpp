// A project file that lost an object's stream opens with a message that says what is damaged,
// and no save replaces the file with the part that could still be read.
#include "DocumentFixture.h"

#include "common/WriteLimit.h"

#include "pelmo/ObjectId.h"
#include "pelmo/ObjectStore.h"
#include "pelmo/StoreStreams.h"
#include "pelmo/StreamAdapters.h"
#include "pelmo/classes/BoxCfgInterfaces.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <fstream>
#include <iterator>
#include <optional>

namespace {

using namespace doc_test;

// Binary mode keeps each byte as it is on disk, so that comparing two results shows any change to
// the file. A file that cannot be opened gives an empty string.
std::string BytesOf(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Gives an empty vector both for a stream that cannot be opened and for one that has no bytes.
// CopyDamaged opens each stream once beforehand, so there an empty result means an empty stream.
std::vector<BYTE> StreamBytes(IStorage* storage, const std::u16string& name)
{
    com::ComPtr<IStream> stream;
    if (FAILED(storage->OpenStream(name.c_str(), nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0,
                                   stream.Put())))
        return {};
    CStreamReader reader(stream.Get());
    std::vector<BYTE> bytes(static_cast<std::size_t>(reader.Remaining()));
    if (!bytes.empty()) {
        EXPECT_EQ(reader.Read(bytes.data(), static_cast<ULONG>(bytes.size())), S_OK);
    }
    return bytes;
}

// A copy of a project file with one object's stream left out (no `keep`) or cut short: to its
// first `keep` bytes, or (a negative `keep`) without its last -`keep` bytes.
void CopyDamaged(const fs::path& from, const fs::path& to, const std::u16string& damaged,
                 std::optional<std::ptrdiff_t> keep = std::nullopt)
{
    // The ASSERT macros leave only this function when they fail, so callers wrap the call in
    // ASSERT_NO_FATAL_FAILURE to stop as well.
    com::ComPtr<IStorage> source;
    ASSERT_EQ(StgOpenStorage(from.string().c_str(), nullptr,
                             STGM_READ | STGM_SHARE_DENY_WRITE | STGM_TRANSACTED, nullptr, 0,
                             source.Put()),
              S_OK);
    // These streams have fixed names. The objects' streams are named after their ids, which must
    // first be read from the root directory stream.
    std::vector<std::u16string> names{kRootStreamName, kRootV200StreamName, kRootDirStreamName,
                                      kVersionInfoStreamName};
    com::ComPtr<IStream> directory;
    ASSERT_EQ(source->OpenStream(kRootDirStreamName, nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0,
                                 directory.Put()),
              S_OK);
    CObjectStore store;
    ASSERT_EQ(ReadRootDir(store, directory.Get()), S_OK);
    // The stream was opened for exclusive use and its name is also in the list to copy, so it has
    // to be released before the loop opens it again.
    directory = nullptr;
    for (const auto& [id, entry] : store.Directory())
        names.push_back(ObjectIdStreamName(id));
    com::ComPtr<IStorage> target;
    ASSERT_EQ(StgCreateDocfile(to.string().c_str(),
                               STGM_READWRITE | STGM_SHARE_EXCLUSIVE | STGM_CREATE, 0,
                               target.Put()),
              S_OK);
    int copied = 0;
    for (const std::u16string& name : names) {
        com::ComPtr<IStream> probe;
        // Skips the stream that is to be lost, and also a fixed name that the source file does not
        // have.
        if ((name == damaged && !keep) ||
            FAILED(source->OpenStream(name.c_str(), nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0,
                                      probe.Put())))
            continue;
        // Released because StreamBytes opens the same stream exclusively.
        probe = nullptr;
        std::vector<BYTE> bytes = StreamBytes(source.Get(), name);
        // Here `keep` has a value: without one the damaged stream was skipped above.
        if (name == damaged) {
            const auto size = static_cast<std::ptrdiff_t>(bytes.size());
            // With a stream of 100 bytes, a `keep` of 10 leaves 10 bytes and a `keep` of -4 leaves
            // 96.
            const std::ptrdiff_t kept = *keep >= 0 ? *keep : size + *keep;
            // A cut that removes nothing would make an undamaged copy and a test that proves
            // nothing, so kept == size counts as a failure too. EXPECT goes on after a failure,
            // and the clamp then keeps the resize within the stream.
            EXPECT_TRUE(kept >= 0 && kept < size) << kept << " of " << size;
            bytes.resize(static_cast<std::size_t>(std::clamp<std::ptrdiff_t>(kept, 0, size)));
        }
        com::ComPtr<IStream> stream;
        ASSERT_EQ(target->CreateStream(name.c_str(),
                                       STGM_READWRITE | STGM_SHARE_EXCLUSIVE | STGM_CREATE, 0, 0,
                                       stream.Put()),
                  S_OK);
        ULONG written = 0;
        // An empty stream is still created in the copy, only without a write, so that it does not
        // turn into a missing one.
        if (!bytes.empty()) {
            ASSERT_EQ(stream->Write(bytes.data(), static_cast<ULONG>(bytes.size()), &written),
                      S_OK);
        }
        ++copied;
    }
    // There are four fixed names, so more than five copies means that at least two objects'
    // streams came along. A directory that was read as empty would fail here.
    EXPECT_GT(copied, 5);
    ASSERT_EQ(target->Commit(STGC_DEFAULT), S_OK);
}

// SetUp leaves two files in the folder, Good.pqd and Damaged.pqd, which the tests open by name.
// Good.pqd is also the source of further damaged copies, so no test may change it.
class DamagedProjectTest : public WorkspaceTest
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(workspace->OnNewDocument());
        // Three experiments; the second one's stream is lost in the damaged copy.
        auto project = class_test::NewProject();
        com::ComPtr<IExperiments> experiments;
        ASSERT_EQ(project->get_Experiments(experiments.Put()), S_OK);
        com::ComBstr listId;
        ASSERT_EQ(com::QueryAs<_Collection>(experiments.Get())->get_ID(listId.Put()), S_OK);
        // Goes from the id's text to the stream's name with the same ObjectIdStreamName that
        // CopyDamaged applies to the directory's ids, so the two names compare equal.
        list = ObjectIdStreamName(ObjectIdFromText(listId.Get()));
        for (const char16_t* name : {u"E1", u"E2", u"E3"}) {
            com::ComPtr<IExperiment> experiment;
            ASSERT_EQ(experiments->Add(com::ComBstr(name), experiment.Put()), S_OK);
            com::ComBstr id;
            ASSERT_EQ(com::QueryAs<_Collectable>(experiment.Get())->get_ID(id.Put()), S_OK);
            // The lost experiment is the middle one, with a readable experiment before and after
            // it.
            if (std::u16string_view(name) == u"E2")
                lost = ObjectIdStreamName(ObjectIdFromText(id.Get()));
        }
        auto root = com::QueryAs<_Root>(project.Get());
        const fs::path good = folder.Path() / "Good.pqd";
        ASSERT_EQ(root->SaveFileAs(com::ComBstr(com::Utf16FromUtf8(good.string()))), S_OK);
        // The project lets go of its file before CopyDamaged opens it as the source.
        ASSERT_EQ(root->CloseFile(), S_OK);
        damaged = folder.Path() / "Damaged.pqd";
        ASSERT_NO_FATAL_FAILURE(CopyDamaged(good, damaged, lost));
    }

    fs::path damaged;
    std::u16string lost; // the second experiment's stream
    std::u16string list; // the experiments' list
};

TEST_F(DamagedProjectTest, OpeningSaysWhatIsDamagedAndNoSaveReplacesTheFile)
{
    // Read before the project is opened, so that a change made by the opening itself would show as
    // well.
    const std::string before = BytesOf(damaged);
    CProjectDoc* document = workspace->OpenProject(damaged.string());
    // Damage does not make the open fail: a document comes back, and the warning is the only sign.
    ASSERT_NE(document, nullptr);
    ASSERT_EQ(sink.boxes.size(), 1u) << testing::PrintToString(sink.Texts());
    EXPECT_EQ(sink.boxes[0].text,
              "The project file \"Damaged.pqd\" is damaged: part of the project cannot be read "
              "(The object could not be located).\nThe rest is opened. Saving the project is "
              "refused, so that its file keeps what could not be read.");
    EXPECT_EQ(sink.boxes[0].style, static_cast<UINT>(MB_ICONWARNING));
    // Emptied after each check, so that the next count of one covers only the boxes of the next
    // step.
    sink.boxes.clear();

    // A change, then Save: refused and said, the file as it was.
    com::ComPtr<IBoxCfgs> configurations;
    ASSERT_EQ(document->GetProject()->get_BoxCfgs(configurations.Put()), S_OK);
    com::ComPtr<IBoxCfg> added;
    ASSERT_EQ(configurations->Add(com::ComBstr(u"Added"), added.Put()), S_OK);
    // Makes sure that there is something to save, so that the refusal below is not just a save
    // with nothing to do.
    ASSERT_TRUE(document->IsModified());
    document->OnFileSave();
    ASSERT_EQ(sink.boxes.size(), 1u) << testing::PrintToString(sink.Texts());
    EXPECT_EQ(sink.boxes[0].text, "Could not save \"" + damaged.string() +
                                      "\":\npart of the project cannot be read from its file "
                                      "(The object could not be located).");
    sink.boxes.clear();
    // The refused save must not clear the flag, or the change would pass for saved.
    EXPECT_TRUE(document->IsModified());
    // Compared inside EXPECT_TRUE, which on a failure does not print the bytes of both files as
    // EXPECT_EQ would.
    EXPECT_TRUE(BytesOf(damaged) == before);

    // Save As refuses too, and leaves nothing at the new name.
    const fs::path other = folder.Path() / "Rest.pqd";
    host.promptAnswers = {other.string()};
    document->OnFileSaveAs();
    ASSERT_EQ(sink.boxes.size(), 1u) << testing::PrintToString(sink.Texts());
    EXPECT_NE(sink.boxes[0].text.find("Rest.pqd"), std::string::npos) << sink.boxes[0].text;
    EXPECT_FALSE(fs::exists(other));
    // The document must still belong to the file it was opened from, not to the name that was
    // refused.
    EXPECT_EQ(document->GetPathName(), damaged.string());
    // Looks for leftovers of the refused save: no file whose name begins with a dot may remain in
    // the folder.
    for (const auto& entry : fs::directory_iterator(folder.Path()))
        EXPECT_NE(entry.path().filename().string().front(), '.') << entry.path();
}

// However an object's stream is damaged, left out or cut short anywhere past its first byte,
// the open says so, and a save after a change keeps the file as it was.
TEST_F(DamagedProjectTest, EveryDamagedStreamIsSaidAtOpenAndKeptFromASave)
{
    struct Case
    {
        const char* name;
        bool inList; // the experiments' list; otherwise the second experiment's own stream
        std::optional<std::ptrdiff_t> keep; // as CopyDamaged takes it
    };
    // The byte counts depend on how the streams are laid out. CopyDamaged fails when a count does
    // not shorten its stream, so a stream that becomes shorter than, say, 26 bytes is noticed
    // here.
    const Case cases[] = {
        {"an experiment left out", false, std::nullopt},
        {"an experiment cut in its version", false, 2},
        {"an experiment cut in its header", false, 10},
        {"an experiment cut in its first text", false, 26},
        {"the list cut before its count", true, 6},
        {"the list cut in its last entry", true, -4},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own file, Cut1.pqd to Cut6.pqd, so no case meets the damage or the
        // document of another.
        const std::string fileName = "Cut" + std::to_string(++n) + ".pqd";
        const fs::path file = folder.Path() / fileName;
        ASSERT_NO_FATAL_FAILURE(
            CopyDamaged(folder.Path() / "Good.pqd", file, c.inList ? list : lost, c.keep));
        const std::string before = BytesOf(file);
        sink.boxes.clear();
        CProjectDoc* document = workspace->OpenProject(file.string());
        ASSERT_NE(document, nullptr);
        ASSERT_EQ(sink.boxes.size(), 1u) << testing::PrintToString(sink.Texts());
        // Ends at the opening bracket because the reason that follows may differ from one kind of
        // damage to another.
        const std::string opened = "The project file \"" + fileName +
                                   "\" is damaged: part of the project cannot be read (";
        // rfind with position 0 can match only at the start of the text, so a result of 0 means
        // that the text begins with `opened`.
        EXPECT_EQ(sink.boxes[0].text.rfind(opened, 0), 0u) << sink.boxes[0].text;
        sink.boxes.clear();

        com::ComPtr<IBoxCfgs> configurations;
        ASSERT_EQ(document->GetProject()->get_BoxCfgs(configurations.Put()), S_OK);
        com::ComPtr<IBoxCfg> added;
        ASSERT_EQ(configurations->Add(com::ComBstr(u"Added"), added.Put()), S_OK);
        document->OnFileSave();
        ASSERT_EQ(sink.boxes.size(), 1u) << testing::PrintToString(sink.Texts());
        EXPECT_EQ(sink.boxes[0].text.rfind("Could not save \"" + file.string() +
                                               "\":\npart of the project cannot be read",
                                           0),
                  0u)
            << sink.boxes[0].text;
        EXPECT_TRUE(BytesOf(file) == before);
        sink.boxes.clear();
        // The workspace is shared by the cases, so each one takes its project out again. The
        // project is still modified; a box that the removal might bring up is cleared at the top
        // of the next case.
        workspace->RemoveProject(workspace->GetProjectIndex(document));
    }
}

TEST_F(DamagedProjectTest, AnUndamagedProjectOpensWithoutAWord)
{
    // The counterpart to the damaged copies: they are made from this file, so its silent opening
    // shows that the warnings come from the damage and not from the way the file was written.
    CProjectDoc* document = workspace->OpenProject((folder.Path() / "Good.pqd").string());
    ASSERT_NE(document, nullptr);
    EXPECT_TRUE(sink.boxes.empty()) << testing::PrintToString(sink.Texts());
    // Reading it through to check it makes nothing the user did not.
    EXPECT_FALSE(document->IsModified());
}

// A save that fails says why by its cause: a file that cannot all be read is damaged, a full
// or closed disk is what the system says.
TEST_F(DamagedProjectTest, AFailedSaveIsWordedByItsCause)
{
    struct Case
    {
        const char* name;
        const char* file;
        int error; // the disk's failure; 0: the disk writes
        const char* reason;
    };
    // ENOSPC and EDQUOT are expected to give the same sentence, so a reached quota is reported as
    // a full disk and not in the system's own words for it. Good.pqd serves three cases in turn,
    // which works only as long as no failed save changes it.
    const Case cases[] = {
        {"a lost stream", "Damaged.pqd", 0, "part of the project cannot be read from its file"},
        {"a full disk", "Good.pqd", ENOSPC, "No space left on device"},
        {"a quota", "Good.pqd", EDQUOT, "No space left on device"},
        {"no permission", "Good.pqd", EACCES, "Permission denied"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = folder.Path() / c.file;
        CProjectDoc* document = workspace->OpenProject(file.string());
        ASSERT_NE(document, nullptr);
        // Opening Damaged.pqd has already shown its warning; only the boxes of the save count
        // here.
        sink.boxes.clear();
        com::ComPtr<IBoxCfgs> configurations;
        ASSERT_EQ(document->GetProject()->get_BoxCfgs(configurations.Put()), S_OK);
        com::ComPtr<IBoxCfg> added;
        ASSERT_EQ(configurations->Add(com::ComBstr(u"Added"), added.Put()), S_OK);
        const std::string before = BytesOf(file);
        if (c.error != 0)
            sorvan::files::SetWriteLimit(0, c.error);
        document->OnFileSave();
        // The limit is lifted straight after the save and before the next ASSERT, which could
        // leave the test with the limit still in force for whatever writes next.
        sorvan::files::SetWriteLimit(-1);
        ASSERT_EQ(sink.boxes.size(), 1u) << testing::PrintToString(sink.Texts());
        const std::string& text = sink.boxes[0].text;
        EXPECT_EQ(text.rfind("Could not save \"" + file.string() + "\":\n", 0), 0u) << text;
        EXPECT_NE(text.find(c.reason), std::string::npos) << text;
        // The other direction: a failure of the disk must not be blamed on a damaged file.
        if (c.error != 0) {
            EXPECT_EQ(text.find("cannot be read"), std::string::npos) << text;
        }
        EXPECT_TRUE(BytesOf(file) == before);
        sink.boxes.clear();
        workspace->RemoveProject(workspace->GetProjectIndex(document));
    }
}

} // namespace
