// Opening, saving, saving as and closing a root's compound file: the root version rule,
// lazy loading, rebuilding a missing directory, failures that must leave root and file as
// they were, and the file as an independent reader sees it.
#include "SampleFixture.h"

#include "pelmo/StoreStreams.h"
#include "pelmo/StreamAdapters.h"

#include <testing/OleFileStreams.h>
#include <testing/TempFolder.h>

#include "common/WriteLimit.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

using namespace sample;

namespace {

namespace fs = std::filesystem;

// Converts a path, taken as UTF-8, to the UTF-16 string that the root's file methods expect.
com::ComBstr PathText(const fs::path& path)
{
    return com::ComBstr(com::Utf16FromUtf8(path.string()));
}

// An unchecked cast, valid only for roots made by NewRoot.
CSampleRoot* Impl(ISampleRoot* root)
{
    return static_cast<CSampleRoot*>(root);
}

// Returns the whole content of a stream. An empty result is ambiguous on its own: the stream may
// be missing or may have no bytes, and only the code in result tells the two apart.
std::vector<BYTE> ReadStream(IStorage* storage, const std::u16string& name, HRESULT* result)
{
    com::ComPtr<IStream> stream;
    *result = storage->OpenStream(name.c_str(), nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0,
                                  stream.Put());
    std::vector<BYTE> bytes;
    if (FAILED(*result))
        return bytes;
    CStreamReader reader(stream.Get());
    bytes.resize(static_cast<std::size_t>(reader.Remaining()));
    // An empty stream skips the read and keeps the success code from opening it.
    if (!bytes.empty())
        *result = reader.Read(bytes.data(), static_cast<ULONG>(bytes.size()));
    return bytes;
}

// Opens a saved file for reading, sharing it with no writer.
void OpenSavedFile(const fs::path& path, com::ComPtr<IStorage>* storage)
{
    // ASSERT_EQ can only be used in a function that returns void, hence the out parameter. A
    // failure here ends just this helper, so callers wrap it in ASSERT_NO_FATAL_FAILURE to stop as
    // well.
    ASSERT_EQ(StgOpenStorage(path.string().c_str(), nullptr,
                             STGM_READ | STGM_SHARE_DENY_WRITE | STGM_TRANSACTED, nullptr, 0,
                             storage->Put()),
              S_OK);
}

// STGM_CREATE replaces a stream that already has this name.
void WriteStream(IStorage* storage, const std::u16string& name, const std::vector<BYTE>& bytes)
{
    com::ComPtr<IStream> stream;
    ASSERT_EQ(storage->CreateStream(name.c_str(),
                                    STGM_READWRITE | STGM_SHARE_EXCLUSIVE | STGM_CREATE, 0, 0,
                                    stream.Put()),
              S_OK);
    ULONG written = 0;
    ASSERT_EQ(stream->Write(bytes.data(), static_cast<ULONG>(bytes.size()), &written), S_OK);
}

// Most tests here follow one path: SaveTree writes a known tree, CopyFile makes a variant of the
// file with streams left out or replaced, and a new root opens that variant. The fixture's own
// root keeps its directory after closing and serves as the reference for ids, stream names and
// entry counts.
class RootFileTest : public SampleFixture
{
protected:
    void SetUp() override { SampleFixture::SetUp(); }
    void TearDown() override
    {
        // The flag is static and would make the saves of later tests fail if an assertion ended a
        // test while it was set.
        CSampleNote::s_failSave = false;
        SampleFixture::TearDown();
    }

    // Two folders with two notes each, and three loose notes; values 1 to 7 in that order.
    void BuildTree()
    {
        // Incremented before each use, so F1 gets 1 and 2, F2 gets 3 and 4, and the loose notes x,
        // y and z get 5, 6 and 7.
        LONG value = 0;
        for (const char16_t* name : {u"F1", u"F2"}) {
            com::ComPtr<ISampleFolder> folder;
            ASSERT_EQ(folders->Add(com::ComBstr(name), folder.Put()), S_OK);
            com::ComPtr<ISampleNotes> notes;
            ASSERT_EQ(folder->get_Notes(notes.Put()), S_OK);
            for (const char16_t* noteName : {u"a", u"b"}) {
                com::ComPtr<ISampleNote> note;
                ASSERT_EQ(notes->Add(com::ComBstr(noteName), note.Put()), S_OK);
                note->put_Value(++value);
            }
        }
        for (const char16_t* name : {u"x", u"y", u"z"})
            AddNote(name)->put_Value(++value);
    }

    // Saved and, unless told otherwise, closed again so that other roots may open the file.
    fs::path SaveTree(bool close = true)
    {
        BuildTree();
        const fs::path path = dir / "tree.pelmo";
        EXPECT_EQ(root->SaveFileAs(PathText(path)), S_OK);
        // Closing detaches the file but leaves the directory in the root, so StreamNames and
        // Entries still describe the saved tree afterwards.
        if (close) {
            EXPECT_EQ(root->CloseFile(), S_OK);
        }
        return path;
    }

    // The values of the whole tree, read through a root, in BuildTree's order.
    static std::vector<LONG> ValuesOf(ISampleRoot* tree)
    {
        // Walks folders first and loose notes last. Each get loads what is not yet in memory, so
        // checks that nothing has been loaded must run before this. A root that lacks the
        // collections would have them created and would become modified.
        std::vector<LONG> values;
        const auto appendNotes = [&values](ISampleNotes* notes) {
            LONG n = 0;
            notes->get_Count(&n);
            // Item indexes start at 1, so the count itself is the last valid index.
            for (LONG k = 1; k <= n; ++k) {
                com::ComPtr<ISampleNote> note;
                EXPECT_EQ(notes->get_Item(k, note.Put()), S_OK);
                LONG value = 0;
                note->get_Value(&value);
                values.push_back(value);
            }
        };
        com::ComPtr<ISampleFolders> folders;
        EXPECT_EQ(tree->get_Folders(folders.Put()), S_OK);
        LONG count = 0;
        folders->get_Count(&count);
        for (LONG i = 1; i <= count; ++i) {
            com::ComPtr<ISampleFolder> folder;
            EXPECT_EQ(folders->get_Item(i, folder.Put()), S_OK);
            com::ComPtr<ISampleNotes> notes;
            EXPECT_EQ(folder->get_Notes(notes.Put()), S_OK);
            appendNotes(notes.Get());
        }
        com::ComPtr<ISampleNotes> loose;
        EXPECT_EQ(tree->get_Loose(loose.Put()), S_OK);
        appendNotes(loose.Get());
        return values;
    }

    // A copy of a file holding only the named streams, some of them replaced.
    fs::path CopyFile(const fs::path& source, const char* name,
                      const std::vector<std::u16string>& streams,
                      const std::map<std::u16string, std::vector<BYTE>>& replaced = {})
    {
        const fs::path target = dir / name;
        com::ComPtr<IStorage> from;
        EXPECT_EQ(StgOpenStorage(source.string().c_str(), nullptr,
                                 STGM_READ | STGM_SHARE_DENY_WRITE | STGM_TRANSACTED, nullptr, 0,
                                 from.Put()),
                  S_OK);
        com::ComPtr<IStorage> to;
        EXPECT_EQ(StgCreateDocfile(target.string().c_str(),
                                   STGM_READWRITE | STGM_SHARE_EXCLUSIVE | STGM_CREATE, 0,
                                   to.Put()),
                  S_OK);
        for (const auto& stream : streams) {
            HRESULT hr = S_OK;
            auto bytes = ReadStream(from.Get(), stream, &hr);
            // A replacement wins over the source, even if the source has no such stream. A stream
            // that is neither replaced nor readable is left out of the copy without a failure, so
            // a misspelled name goes unnoticed here.
            if (auto it = replaced.find(stream); it != replaced.end())
                bytes = it->second;
            else if (FAILED(hr))
                continue;
            WriteStream(to.Get(), stream, bytes);
        }
        EXPECT_EQ(to->Commit(STGC_DEFAULT), S_OK);
        return target;
    }

    // Every stream name of the sample root's file.
    std::vector<std::u16string> StreamNames(bool objects = true)
    {
        // These four are expected in every file that the sample root saves. The objects add one
        // stream each, named after their id; the root's own id is passed over because its content
        // is in the root streams.
        std::vector<std::u16string> names{kRootStreamName, kRootV200StreamName, kRootDirStreamName,
                                          kVersionInfoStreamName};
        if (objects)
            for (const auto& [id, entry] : Impl(root.Get())->m_store.Directory())
                if (id != Impl(root.Get())->m_node->m_id)
                    names.push_back(ObjectIdStreamName(id));
        return names;
    }

    // Directory entries not marked removed.
    static std::size_t Entries(ISampleRoot* tree)
    {
        // Removed objects stay in the directory with a mark, so its plain size may be larger than
        // this count.
        std::size_t count = 0;
        for (const auto& [id, entry] : Impl(tree)->m_store.Directory())
            count += entry->removed ? 0 : 1;
        return count;
    }

    // Counts the objects that are in memory now. An entry known only from the file's directory may
    // have no node at all, so the node is tested first.
    static std::size_t LiveObjects(ISampleRoot* tree)
    {
        std::size_t live = 0;
        for (const auto& [id, entry] : Impl(tree)->m_store.Directory())
            if (entry->node && entry->node->m_pLiveObject)
                ++live;
        return live;
    }

    // Has to be declared before dir, which is initialised from it: members are initialised in the
    // order of declaration.
    const sorvan::testing::TempFolder folder{"pelmo-root-file"};
    const fs::path dir = folder.Path();
};

TEST_F(RootFileTest, SaveAsThenReopenLoadsObjectsOnFirstAccess)
{
    const fs::path path = SaveTree();
    com::ComVariant modified;
    root->get_Modified(&modified);
    EXPECT_EQ(V_BOOL(&modified), VARIANT_FALSE);
    // Opening must replace the id that a new root gives itself with the one saved in the file.
    const std::u16string id = IdOf(root.Get());

    auto reopened = NewRoot();
    ASSERT_EQ(reopened->OpenFile(PathText(path)), S_OK);
    LONG support = -1;
    reopened->get_VersionSupport(&support);
    // A new root starts as PQ_VER_DEPRECATED, so this value comes from opening the file.
    EXPECT_EQ(support, PQ_VER_RW_COMPATIBLE);
    EXPECT_EQ(IdOf(reopened.Get()), id);
    EXPECT_EQ(Impl(reopened.Get())->m_nLoadVersion, 0x1002u);
    // Only the directory was read: every object is known, none is in memory.
    EXPECT_EQ(Entries(reopened.Get()), Entries(root.Get()));
    EXPECT_EQ(Impl(reopened.Get())->m_store.FirstImage(), nullptr);
    EXPECT_EQ(LiveObjects(reopened.Get()), 0u);
    // Has to come last, because reading the values loads every object and would spoil the three
    // checks above.
    EXPECT_EQ(ValuesOf(reopened.Get()), (std::vector<LONG>{1, 2, 3, 4, 5, 6, 7}));
}

TEST_F(RootFileTest, SaveFileWritesChangesAndFreesImages)
{
    // The file stays attached, so that SaveFile has something to write into.
    const fs::path path = SaveTree(false);
    com::ComPtr<ISampleNote> note;
    ASSERT_EQ(loose->get_Item(1, note.Put()), S_OK);
    // The first loose note held 5, so the fifth value read back at the end becomes 50.
    note->put_Value(50);
    note = nullptr; // into an image
    EXPECT_NE(Impl(root.Get())->m_store.FirstImage(), nullptr);
    ASSERT_EQ(root->SaveFile(), S_OK);
    // After the save the file holds the content, so no image needs to remain in memory.
    EXPECT_EQ(Impl(root.Get())->m_store.FirstImage(), nullptr);
    // The root holds its file exclusively by default; the second root could not open it before
    // this.
    ASSERT_EQ(root->CloseFile(), S_OK);
    auto reopened = NewRoot();
    ASSERT_EQ(reopened->OpenFile(PathText(path)), S_OK);
    EXPECT_EQ(ValuesOf(reopened.Get()), (std::vector<LONG>{1, 2, 3, 4, 50, 6, 7}));
}

// A clean object going out of memory leaves a clean image, so that its next load reads memory.
TEST_F(RootFileTest, ReleasedCleanObjectLeavesCleanImage)
{
    const fs::path path = SaveTree();
    auto reopened = NewRoot();
    ASSERT_EQ(reopened->OpenFile(PathText(path)), S_OK);
    com::ComPtr<ISampleNotes> notes;
    reopened->get_Loose(notes.Put());
    com::ComPtr<ISampleNote> note;
    ASSERT_EQ(notes->get_Item(1, note.Put()), S_OK);
    // The id is taken while the note is alive, since the entry can only be looked up by id once
    // the note is gone.
    const ObjectId id = ObjectBaseOf(note.Get())->Node().m_id;
    note = nullptr;
    ObjectEntry* entry = Impl(reopened.Get())->m_store.FindEntry(id);
    ASSERT_TRUE(entry && entry->image);
    // No flags means that the next save has nothing to write for this object.
    EXPECT_EQ(entry->unsavedFlags, 0u);
    const auto image = entry->image;
    ASSERT_EQ(notes->get_Item(1, note.Put()), S_OK);
    note = nullptr;
    // Still the same block: the second load and release neither dropped the image nor put a new
    // one in its place.
    EXPECT_EQ(Impl(reopened.Get())->m_store.FindEntry(id)->image, image);
}

TEST_F(RootFileTest, RootVersionWords)
{
    const fs::path path = SaveTree();
    HRESULT hr = S_OK;
    std::vector<BYTE> v200;
    {
        // The block releases the storage before CopyFile opens the same file again.
        com::ComPtr<IStorage> storage;
        ASSERT_NO_FATAL_FAILURE(OpenSavedFile(path, &storage));
        v200 = ReadStream(storage.Get(), kRootV200StreamName, &hr);
        ASSERT_EQ(hr, S_OK);
    }
    // Each row gives the word put at the start of the root stream, whether the copy keeps its
    // version information stream, whether opening succeeds and the load version that results. The
    // stream changes the rule: 0x00021001 is refused with it and accepted without it. A newer word
    // can be accepted and still load as the current version: 0x8FFF1003 gives 0x1002.
    const struct
    {
        DWORD word;
        bool withTable;
        bool accepted;
        DWORD loadVersion;
    } cases[] = {
        {0x8FFF1002, true, true, 0x1002},     {0x8FFF1003, true, true, 0x1002},
        {0x90011003, true, true, 0x1002},     {0x90031003, true, false, 0},
        {0x80021001, true, true, 0x00021001}, {0x00001001, true, true, 0x1001},
        {0x00021001, true, false, 0},         {0x00091001, true, true, 0x00091001},
        {0x00001003, true, false, 0},         {0x00021001, false, true, 0x00021001},
        {0x00001003, false, false, 0},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.word);
        auto bytes = v200;
        // Only the first four bytes change. The rest stays valid, so the outcome depends on the
        // word and the presence of the table alone.
        std::memcpy(bytes.data(), &c.word, 4);
        auto names = StreamNames();
        if (!c.withTable)
            names.erase(std::find(names.begin(), names.end(), kVersionInfoStreamName));
        // Each case gets its own file, word0.pelmo, word1.pelmo and so on.
        const std::string name = "word" + std::to_string(n++) + ".pelmo";
        const fs::path copy = CopyFile(path, name.c_str(), names, {{kRootV200StreamName, bytes}});
        auto opened = NewRoot();
        // Taken before opening, to compare with after a refusal.
        const std::u16string before = IdOf(opened.Get());
        const std::size_t entries = Impl(opened.Get())->m_store.Directory().size();
        LONG support = -1;
        if (c.accepted) {
            ASSERT_EQ(opened->OpenFile(PathText(copy)), S_OK);
            EXPECT_EQ(Impl(opened.Get())->m_nLoadVersion, c.loadVersion);
            opened->get_VersionSupport(&support);
            // The root remembers which rule applied: without the version information stream it
            // stays at PQ_VER_DEPRECATED, the value it started with.
            EXPECT_EQ(support, c.withTable ? PQ_VER_RW_COMPATIBLE : PQ_VER_DEPRECATED);
            EXPECT_EQ(ValuesOf(opened.Get()).size(), 7u);
        } else {
            EXPECT_EQ(opened->OpenFile(PathText(copy)), kFormat);
            opened->get_VersionSupport(&support);
            // The one trace that a version refusal leaves in the root.
            // FailedOpenLeavesTheRootAsItWas shows the contrast: a file with an accepted word but
            // damaged content leaves this setting alone.
            EXPECT_EQ(support, PQ_VER_INCOMPATIBLE);
            // The refused file changed nothing else in the root.
            EXPECT_EQ(IdOf(opened.Get()), before);
            EXPECT_EQ(Impl(opened.Get())->m_store.Directory().size(), entries);
            EXPECT_FALSE(Impl(opened.Get())->m_pStorage);
            // No storage was attached, so there is no file to save into.
            EXPECT_EQ(opened->SaveFile(), static_cast<HRESULT>(0x80040FA5));
        }
    }
}

TEST_F(RootFileTest, LegacyRootStreamLoadsWithVersionOne)
{
    const fs::path path = SaveTree();
    auto names = StreamNames();
    // A save writes the root content in two streams. With the newer one gone, opening falls back
    // to kRootStreamName and reports load version 1.
    names.erase(std::find(names.begin(), names.end(), kRootV200StreamName));
    const fs::path copy = CopyFile(path, "legacy.pelmo", names);
    auto opened = NewRoot();
    ASSERT_EQ(opened->OpenFile(PathText(copy)), S_OK);
    EXPECT_EQ(Impl(opened.Get())->m_nLoadVersion, 1u);
    EXPECT_EQ(ValuesOf(opened.Get()), (std::vector<LONG>{1, 2, 3, 4, 5, 6, 7}));
}

// A file whose root content ends early is refused, and the root keeps its own identity.
TEST_F(RootFileTest, FailedOpenLeavesTheRootAsItWas)
{
    const fs::path path = SaveTree();
    HRESULT hr = S_OK;
    std::vector<BYTE> v200;
    {
        com::ComPtr<IStorage> storage;
        ASSERT_NO_FATAL_FAILURE(OpenSavedFile(path, &storage));
        v200 = ReadStream(storage.Get(), kRootV200StreamName, &hr);
    }
    // That keeps 34 of the 68 bytes: the version word, the root's id and Locks, and 10 of the 22
    // bytes of the Folders reference. The word is still intact, so the failure comes from the
    // content after the version check has passed.
    v200.resize(4 + 20 + 10); // inside the first child reference
    const fs::path copy = CopyFile(path, "cut.pelmo", StreamNames(), {{kRootV200StreamName, v200}});
    auto opened = NewRoot();
    const std::u16string before = IdOf(opened.Get());
    const std::size_t entries = Impl(opened.Get())->m_store.Directory().size();
    EXPECT_TRUE(FAILED(opened->OpenFile(PathText(copy))));
    EXPECT_EQ(IdOf(opened.Get()), before);
    // Nothing read before the failure may stay behind in the directory.
    EXPECT_EQ(Impl(opened.Get())->m_store.Directory().size(), entries);
    EXPECT_FALSE(Impl(opened.Get())->m_pStorage);
    LONG support = -1;
    opened->get_VersionSupport(&support);
    // Content that ends early is not a version refusal, so the setting is still that of a new
    // root.
    EXPECT_EQ(support, PQ_VER_DEPRECATED);
    // The root is still usable: it opens the good file.
    ASSERT_EQ(opened->OpenFile(PathText(path)), S_OK);
    EXPECT_EQ(ValuesOf(opened.Get()).size(), 7u);
}

TEST_F(RootFileTest, MissingDirectoryIsRebuiltByWalkingTheTree)
{
    const fs::path path = SaveTree();
    auto names = StreamNames();
    names.erase(std::find(names.begin(), names.end(), kRootDirStreamName));
    const fs::path copy = CopyFile(path, "nodir.pelmo", names);
    auto opened = NewRoot();
    ASSERT_EQ(opened->OpenFile(PathText(copy)), S_OK);
    const auto& rebuilt = Impl(opened.Get())->m_store.Directory();
    // Equal counts matter as well as the lookups below: together they show that the walk found
    // every object and invented none.
    EXPECT_EQ(Entries(opened.Get()), Entries(root.Get()));
    for (const auto& [id, entry] : Impl(root.Get())->m_store.Directory()) {
        auto found = rebuilt.find(id);
        ASSERT_NE(found, rebuilt.end());
        // The parent has to be recovered too, not just the id; the walk knows it from the object
        // through which it reached each child.
        EXPECT_EQ(found->second->parentId, entry->parentId);
    }
    // The next save writes the directory.
    ASSERT_EQ(opened->SaveFile(), S_OK);
    // Closed first, because the root has the file open exclusively and the reader below could not
    // open it.
    ASSERT_EQ(opened->CloseFile(), S_OK);
    com::ComPtr<IStorage> storage;
    ASSERT_NO_FATAL_FAILURE(OpenSavedFile(copy, &storage));
    HRESULT hr = S_OK;
    // The bytes are ignored; only the result code matters, showing that the stream exists again.
    ReadStream(storage.Get(), kRootDirStreamName, &hr);
    EXPECT_EQ(hr, S_OK);
}

// A damaged root stream whose Loose reference names the Folders collection: the collection is
// refused with 4014 rather than handed out as a collection of notes.
TEST_F(RootFileTest, ChildReferenceToAnotherClassIsRefused)
{
    const fs::path path = SaveTree();
    com::ComPtr<IStorage> storage;
    ASSERT_NO_FATAL_FAILURE(OpenSavedFile(path, &storage));
    HRESULT hr = S_OK;
    std::vector<BYTE> rootStream = ReadStream(storage.Get(), kRootV200StreamName, &hr);
    // Releases the file before CopyFile opens it again.
    storage = nullptr;
    ASSERT_EQ(hr, S_OK);
    // Version word, id and Locks, then the Folders and the Loose references (flag, id, Locks).
    ASSERT_EQ(rootStream.size(), 4u + 20u + 2 * 22u);
    // The version word takes bytes 0 to 3, the root's id and Locks 4 to 23. The Folders reference
    // starts at 24 with a flag of two bytes, so its id is at 26 to 41; the Loose reference starts
    // at 46 and its id at 48 to 63. The copy puts the Folders id there and leaves the Loose flag
    // and Locks as they are.
    std::copy(rootStream.begin() + 26, rootStream.begin() + 42, rootStream.begin() + 48);
    const fs::path copy =
        CopyFile(path, "confused.pelmo", StreamNames(), {{kRootV200StreamName, rootStream}});
    auto opened = NewRoot();
    // Opening still succeeds, because a child collection is loaded, and its class checked, only
    // when it is asked for.
    ASSERT_EQ(opened->OpenFile(PathText(copy)), S_OK);
    com::ComPtr<ISampleNotes> notes;
    EXPECT_EQ(opened->get_Loose(notes.Put()), static_cast<HRESULT>(0x80040FAE));
    EXPECT_FALSE(notes);
    com::ComPtr<ISampleFolders> folders;
    // The damage is confined to one reference: the same id is fine where it belongs.
    EXPECT_EQ(opened->get_Folders(folders.Put()), S_OK);
}

// A listed item whose stream is gone is a damaged file: its collection is refused with 4011
// rather than handed out without the item, and no save drops it.
TEST_F(RootFileTest, CollectionWithAnItemWhoseStreamIsMissingIsRefusedAndNeverSavedWithout)
{
    const fs::path path = SaveTree();
    com::ComPtr<ISampleNote> gone;
    // The second loose note is y. Its stream is left out of the copy, while the directory and the
    // collection's list still name it.
    loose->get_Item(2, gone.Put());
    const std::u16string goneName = ObjectIdStreamName(ObjectBaseOf(gone.Get())->Node().m_id);
    auto names = StreamNames();
    names.erase(std::find(names.begin(), names.end(), goneName));
    const fs::path copy = CopyFile(path, "missing.pelmo", names);
    const auto bytes = [](const fs::path& file) {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    // Taken before the copy is opened, so it also covers changes that opening might make.
    const std::string before = bytes(copy);
    auto opened = NewRoot();
    // Nothing is noticed yet: opening reads the directory, not the streams of the objects.
    ASSERT_EQ(opened->OpenFile(PathText(copy)), S_OK);
    com::ComPtr<ISampleNotes> notes;
    EXPECT_EQ(opened->get_Loose(notes.Put()), kNotLocated);
    EXPECT_FALSE(notes);
    // Asked again, it is refused again.
    EXPECT_EQ(opened->get_Loose(notes.Put()), kNotLocated);
    com::ComPtr<ISampleFolders> folders;
    // The refusal concerns Loose alone; the rest of the tree stays usable.
    EXPECT_EQ(opened->get_Folders(folders.Put()), S_OK);
    // Both targets are tried, since a save to another path must copy every object and so meets the
    // missing stream too. Neither may end with a file that lacks the note.
    EXPECT_EQ(opened->SaveFileAs(PathText(copy)), kNotLocated);
    EXPECT_EQ(opened->SaveFileAs(PathText(dir / "rest.pelmo")), kNotLocated);
    // Compared inside EXPECT_TRUE so that a failure does not print two whole binary files.
    EXPECT_TRUE(bytes(copy) == before);
    EXPECT_FALSE(fs::exists(dir / "rest.pelmo"));
}

TEST_F(RootFileTest, SaveAsAnotherPathCopiesEveryObject)
{
    const fs::path path = SaveTree();
    auto opened = NewRoot();
    ASSERT_EQ(opened->OpenFile(PathText(path)), S_OK);
    // The same path in other letters is another path.
    fs::path other = path;
    // Paths are compared with case, so this must take the route of a save to a new file and not
    // that of a save into the attached one.
    other.replace_filename("TREE.pelmo");
    // None of the objects has been loaded at this point, so their content has to be brought over
    // from the file that is still attached.
    ASSERT_EQ(opened->SaveFileAs(PathText(other)), S_OK);
    // From here on the root is attached to the new file.
    EXPECT_EQ(*Impl(opened.Get())->m_path, com::Utf16FromUtf8(other.string()));
    ASSERT_EQ(opened->CloseFile(), S_OK);
    com::ComPtr<IStorage> storage;
    ASSERT_EQ(StgOpenStorage(other.string().c_str(), nullptr,
                             STGM_READ | STGM_SHARE_DENY_NONE | STGM_TRANSACTED, nullptr, 0,
                             storage.Put()),
              S_OK);
    // The names come from the fixture's own root. They fit because opening and saving keep the ids
    // of the objects.
    for (const auto& name : StreamNames()) {
        SCOPED_TRACE(com::Utf8FromUtf16(name));
        HRESULT hr = S_OK;
        EXPECT_FALSE(ReadStream(storage.Get(), name, &hr).empty());
        EXPECT_EQ(hr, S_OK);
    }
    // Both holders of the file go before the third root opens it, since that root asks for
    // exclusive access.
    storage = nullptr;
    opened = nullptr;
    auto third = NewRoot();
    ASSERT_EQ(third->OpenFile(PathText(other)), S_OK);
    EXPECT_EQ(ValuesOf(third.Get()), (std::vector<LONG>{1, 2, 3, 4, 5, 6, 7}));
}

TEST_F(RootFileTest, OpenRefusedWhileModifiedOrAttached)
{
    AddNote(u"change");
    // The file does not exist, yet the answer is about the modified root: that check comes before
    // any attempt to open.
    EXPECT_EQ(root->OpenFile(PathText(dir / "none.pelmo")), kModifiedBeforeLoad);
    const fs::path path = dir / "t.pelmo";
    ASSERT_EQ(root->SaveFileAs(PathText(path)), S_OK);
    // The save cleared the changes, so now it is the attached file that prevents opening, with the
    // same code.
    EXPECT_EQ(root->OpenFile(PathText(path)), kModifiedBeforeLoad);
    // A null path is reported as such even while a file is attached, so the argument is checked
    // first.
    EXPECT_EQ(root->OpenFile(nullptr), E_POINTER);
    // The access mode applies when a file is opened, and cannot be changed while one is attached.
    EXPECT_EQ(root->put_AccessMode(PQ_SHARE_READ), static_cast<HRESULT>(0x80040FB4));
}

TEST_F(RootFileTest, CloseCases)
{
    const fs::path path = SaveTree(false);
    EXPECT_EQ(root->CloseFile(), S_OK);
    // Closing with no file attached is not an error.
    EXPECT_EQ(root->CloseFile(), S_OK);
    EXPECT_FALSE(Impl(root.Get())->m_pStorage);
    // The closed file's entries stay in the directory.
    EXPECT_GT(Impl(root.Get())->m_store.Directory().size(), 10u);

    auto reader = NewRoot();
    // The mode has to be set before the file is opened, as it is refused afterwards.
    ASSERT_EQ(reader->put_AccessMode(PQ_SHARE_READ), S_OK);
    ASSERT_EQ(reader->OpenFile(PathText(path)), S_OK);
    EXPECT_EQ(reader->SaveFile(), STG_E_ACCESSDENIED);
    // Even a save to a different path is refused once the root has been opened for reading.
    EXPECT_EQ(reader->SaveFileAs(PathText(dir / "x.pelmo")), STG_E_ACCESSDENIED);
    com::ComPtr<ISampleNotes> notes;
    reader->get_Loose(notes.Put());
    com::ComPtr<ISampleNote> note;
    notes->get_Item(1, note.Put());
    // Changing an object in memory is allowed in this mode; just the way back into the file is
    // closed.
    note->put_Value(99);
    note = nullptr;
    // Nothing written into a file opened for reading is marked to be saved.
    for (ObjectEntry* entry = Impl(reader.Get())->m_store.FirstImage(); entry; entry = entry->next)
        EXPECT_EQ(entry->unsavedFlags, 0u);
    EXPECT_EQ(reader->CloseFile(), S_OK);
    com::ComVariant modified;
    reader->get_Modified(&modified);
    // The change to the note was never saved, and closing does not clear the flag.
    EXPECT_EQ(V_BOOL(&modified), VARIANT_TRUE);
}

// Saving again into the attached file on a disk that fills up at any point leaves the file
// byte for byte as it was, and nothing beside it; the next save writes everything, also what
// the failed one had written once.
TEST_F(RootFileTest, SaveAgainOnAFullDiskLeavesTheFileByteForByte)
{
    const fs::path path = SaveTree(false);
    const auto bytes = [&] {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    // Forty more notes make the save long enough to be cut at clearly different places.
    for (int i = 0; i < 40; ++i)
        AddNote(com::Utf16FromUtf8("more" + std::to_string(i)).c_str())->put_Value(100 + i);
    // What a whole save writes, to fail it anywhere in it: one more note makes the next save
    // longer than that.
    constexpr long long kPlenty = 1LL << 40;
    sorvan::files::SetWriteLimit(kPlenty);
    ASSERT_EQ(root->SaveFileAs(PathText(path)), S_OK);
    // What was allowed minus what is left is the number of bytes that a whole save writes.
    const long long whole = kPlenty - sorvan::files::WriteLimitLeft();
    // -1 lifts the limit.
    sorvan::files::SetWriteLimit(-1);
    const std::string before = bytes();
    AddNote(u"last")->put_Value(200);
    // Room for nothing, for a little, for half and for one byte less than the previous whole save.
    // The last still falls short, because the added note makes this save longer.
    for (const long long room : {0LL, 300LL, whole / 2, whole - 1}) {
        SCOPED_TRACE(room);
        sorvan::files::SetWriteLimit(room);
        const HRESULT hr = root->SaveFileAs(PathText(path));
        // Lifted before anything is checked, so that the limit affects the save and nothing else.
        sorvan::files::SetWriteLimit(-1);
        EXPECT_EQ(hr, STG_E_MEDIUMFULL);
        EXPECT_TRUE(bytes() == before);
        // A leftover working file would show up here as a name that begins with a dot.
        for (const auto& entry : fs::directory_iterator(dir))
            EXPECT_NE(entry.path().filename().string().front(), '.') << entry.path();
    }
    // Repeated without a limit and without touching the tree, so everything still unsaved must
    // have stayed marked through four failures.
    ASSERT_EQ(root->SaveFileAs(PathText(path)), S_OK);
    ASSERT_EQ(root->CloseFile(), S_OK);
    auto reopened = NewRoot();
    ASSERT_EQ(reopened->OpenFile(PathText(path)), S_OK);
    // 7 notes from BuildTree, 40 added in the loop and the last one.
    EXPECT_EQ(ValuesOf(reopened.Get()).size(), 48u);
}

// A save that fails halfway, in each access mode, leaves the file as the last save left it and
// the root still modified.
TEST_F(RootFileTest, FailedSaveLeavesTheFileIntact)
{
    for (LONG mode : {PQ_EXCLUSIVE_READWRITE, PQ_SHARE_READWRITE}) {
        SCOPED_TRACE(mode);
        // A root of its own for each mode, because the mode can only be put while no file is
        // attached.
        auto tree = NewRoot();
        ASSERT_EQ(tree->put_AccessMode(mode), S_OK);
        com::ComPtr<ISampleNotes> notes;
        tree->get_Loose(notes.Put());
        com::ComPtr<ISampleNote> note;
        ASSERT_EQ(notes->Add(com::ComBstr(u"n"), note.Put()), S_OK);
        note->put_Value(1);
        const fs::path path = dir / ("mode" + std::to_string(mode) + ".pelmo");
        ASSERT_EQ(tree->SaveFileAs(PathText(path)), S_OK);
        const auto before = fs::file_size(path);
        // Skipped for the exclusive mode, where a second root could not open the file. The reader
        // goes out of scope before the failing save.
        if (mode == PQ_SHARE_READWRITE) {
            // Others may read the file meanwhile.
            auto reader = NewRoot();
            reader->put_AccessMode(PQ_SHARE_READ);
            EXPECT_EQ(reader->OpenFile(PathText(path)), S_OK);
        }
        // One changed note and one new note, so the failing save has both an existing stream to
        // replace and a new one to add.
        note->put_Value(2);
        com::ComPtr<ISampleNote> extra;
        ASSERT_EQ(notes->Add(com::ComBstr(u"m"), extra.Put()), S_OK);
        // Makes the notes fail in their own save, after the root has already begun writing.
        CSampleNote::s_failSave = true;
        EXPECT_EQ(tree->SaveFile(), STG_E_MEDIUMFULL);
        CSampleNote::s_failSave = false;
        com::ComVariant modified;
        tree->get_Modified(&modified);
        EXPECT_EQ(V_BOOL(&modified), VARIANT_TRUE);
        EXPECT_EQ(fs::file_size(path), before);
        // The notes and their collection are released before the tree, so that no reference keeps
        // the root, and with it the attached file, alive.
        note = nullptr;
        extra = nullptr;
        notes = nullptr;
        tree = nullptr; // the failed writes are never committed
        EXPECT_EQ(fs::file_size(path), before);

        auto reopened = NewRoot();
        ASSERT_EQ(reopened->OpenFile(PathText(path)), S_OK);
        // Exactly the first save: neither the changed value 2 nor the added note reached the file.
        EXPECT_EQ(ValuesOf(reopened.Get()), (std::vector<LONG>{1}));
    }
}

// The files open in an independent reader of compound files, with the expected streams.
TEST_F(RootFileTest, IndependentReaderSeesTheStreams)
{
    const fs::path path = SaveTree();
    // Empty when the independent reader cannot be run, in which case the test is skipped and not
    // failed.
    std::optional<std::vector<std::string>> seen = sorvan::testing::StreamsByOlefile(path);
    if (!seen)
        GTEST_SKIP() << "python3 with olefile (Debian python3-olefile) is not installed";
    // Both lists are sorted, because the order of streams inside the compound file is not part of
    // what is tested. The comparison still catches additional streams as well as missing ones.
    std::sort(seen->begin(), seen->end());
    std::vector<std::string> expected;
    for (const auto& name : StreamNames())
        expected.push_back(com::Utf8FromUtf16(name));
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(*seen, expected);
}

} // namespace
