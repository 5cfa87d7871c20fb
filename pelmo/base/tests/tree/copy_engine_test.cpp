// Copies between two roots: compatibility, subtrees with and without children, renewed ids,
// shared parents made once, existing copies found by id, and failures that are reported.
#include "SampleFixture.h"

#include <testing/TempFolder.h>
#include <cstring>
#include <filesystem>
#include <set>

using namespace sample;

namespace {

// Works on two separate trees: the source is the fixture's own root with its folders and loose
// notes, the destination is the second root made in SetUp. Each has its own store, so ids can be
// compared between them.
class CopyEngineTest : public SampleFixture
{
protected:
    void SetUp() override
    {
        SampleFixture::SetUp();
        other = NewRoot();
        // A fatal failure in SetUp keeps the test body from running, so tests can use the
        // destination's collections without checking them.
        ASSERT_EQ(other->get_Folders(otherFolders.Put()), S_OK);
        ASSERT_EQ(other->get_Loose(otherLoose.Put()), S_OK);
    }

    // Builds a folder whose notes are named note0, note1 and so on, because a collection refuses a
    // name it already holds. The values {1, 2, 3} give note0 = 1, note1 = 2 and note2 = 3.
    com::ComPtr<ISampleFolder> AddFolder(ISampleFolders* to, const char16_t* name, LONG value,
                                         std::initializer_list<LONG> noteValues)
    {
        com::ComPtr<ISampleFolder> folder;
        EXPECT_EQ(to->Add(com::ComBstr(name), folder.Put()), S_OK);
        folder->put_Value(value);
        com::ComPtr<ISampleNotes> notes;
        folder->get_Notes(notes.Put());
        int n = 0;
        for (LONG noteValue : noteValues) {
            com::ComPtr<ISampleNote> note;
            notes->Add(com::ComBstr(u"note" + com::Utf16FromUtf8(std::to_string(n++))), note.Put());
            note->put_Value(noteValue);
        }
        return folder;
    }

    // Reads the values in collection order through the public interface, so the result can be
    // compared with the list given to AddFolder.
    static std::vector<LONG> NoteValues(ISampleFolder* folder)
    {
        com::ComPtr<ISampleNotes> notes;
        folder->get_Notes(notes.Put());
        LONG count = 0;
        notes->get_Count(&count);
        std::vector<LONG> values;
        for (LONG i = 1; i <= count; ++i) {
            com::ComPtr<ISampleNote> note;
            notes->get_Item(i, note.Put());
            LONG value = 0;
            note->get_Value(&value);
            values.push_back(value);
        }
        return values;
    }

    // Collects the ids straight from the store's directory. Entries of removed objects remain
    // there with a mark and are left out.
    static std::set<ObjectId> LiveIds(ISampleRoot* tree)
    {
        std::set<ObjectId> ids;
        for (const auto& [id, entry] : static_cast<CSampleRoot*>(tree)->m_store.Directory())
            if (!entry->removed)
                ids.insert(id);
        return ids;
    }

    com::ComPtr<ISampleRoot> other;
    com::ComPtr<ISampleFolders> otherFolders;
    com::ComPtr<ISampleNotes> otherLoose;
};

TEST_F(CopyEngineTest, CanCopyNeedsTheRightCollectionOfAnotherRoot)
{
    auto folder = AddFolder(folders.Get(), u"F", 1, {});
    LONG answer = -1;
    // The answer lies in the out value, as the call returns S_OK for yes and no alike. The
    // folder's own root gives 0, the folders of the other root give 1, and the other root's Loose
    // gives 0 because it takes notes.
    EXPECT_EQ(folder->CanCopy(folders.Get(), &answer), S_OK);
    EXPECT_EQ(answer, 0);
    EXPECT_EQ(folder->CanCopy(otherFolders.Get(), &answer), S_OK);
    EXPECT_EQ(answer, 1);
    EXPECT_EQ(folder->CanCopy(otherLoose.Get(), &answer), S_OK);
    EXPECT_EQ(answer, 0);
    EXPECT_EQ(folder->CanCopy(nullptr, &answer), E_POINTER);
    com::ComVariant result;
    // Copy refuses what CanCopy answers with 0, and the count shows that nothing was added before
    // the refusal.
    EXPECT_EQ(folder->Copy(folders.Get(), &result), E_FAIL);
    LONG count = 0;
    folders->get_Count(&count);
    EXPECT_EQ(count, 1);
}

TEST_F(CopyEngineTest, CopyBringsTheSubtreeUnderFreshIds)
{
    auto folder = AddFolder(folders.Get(), u"F", 5, {1, 2, 3});
    const auto sourceIds = LiveIds(root.Get());
    com::ComVariant result;
    ASSERT_EQ(folder->Copy(otherFolders.Get(), &result), S_OK);
    auto copy = com::QueryAs<ISampleFolder>(V_DISPATCH(&result));
    ASSERT_TRUE(copy);
    EXPECT_EQ(NameOf(copy.Get()), u"F");
    LONG value = 0;
    copy->get_Value(&value);
    EXPECT_EQ(value, 5);
    EXPECT_EQ(NoteValues(copy.Get()), (std::vector<LONG>{1, 2, 3}));
    // The copy must not carry the source's id. The loop below extends this to everything in the
    // destination, the notes included.
    EXPECT_NE(IdOf(copy.Get()), IdOf(folder.Get()));
    // Every id of the destination is its own.
    for (const ObjectId& id : LiveIds(other.Get()))
        EXPECT_EQ(sourceIds.count(id), 0u);
    // Copying into a tree counts as a change to it, so the destination reports unsaved changes.
    com::ComVariant modified;
    other->get_Modified(&modified);
    EXPECT_EQ(V_BOOL(&modified), VARIANT_TRUE);

    // A second operation makes a second copy with ids of its own.
    com::ComVariant second;
    // The first copy is also named "F", yet the second is not refused, so a name already present
    // does not stop a copy. Nor is the first copy reused, since its id is not the source's.
    ASSERT_EQ(folder->Copy(otherFolders.Get(), &second), S_OK);
    EXPECT_NE(IdOf(V_DISPATCH(&second)), IdOf(copy.Get()));
    LONG count = 0;
    otherFolders->get_Count(&count);
    EXPECT_EQ(count, 2);
}

TEST_F(CopyEngineTest, CopyNoChildrenLeavesTheChildCollectionsEmpty)
{
    auto folder = AddFolder(folders.Get(), u"F", 5, {1, 2});
    com::ComVariant result;
    ASSERT_EQ(folder->CopyNoChildren(otherFolders.Get(), &result), S_OK);
    auto copy = com::QueryAs<ISampleFolder>(V_DISPATCH(&result));
    ASSERT_TRUE(copy);
    // The folder itself arrives with a Notes collection that can be asked for its items and has
    // none.
    EXPECT_TRUE(NoteValues(copy.Get()).empty());
}

// A note that refers to a note in a folder brings that note with its folder; two references
// into one folder create the folder once.
TEST_F(CopyEngineTest, DependentLinksBringTheirParentsOnce)
{
    auto folder = AddFolder(folders.Get(), u"Shared", 9, {10, 20});
    com::ComPtr<ISampleNotes> notes;
    folder->get_Notes(notes.Put());
    com::ComPtr<ISampleNote> first, second;
    notes->get_Item(1, first.Put());
    notes->get_Item(2, second.Put());
    // Sets up the chain X to first to second. Both notes live in "Shared", so the folder is needed
    // twice during a single copy of X.
    ASSERT_EQ(first->putref_Link(second.Get()), S_OK);
    auto source = AddNote(u"X");
    ASSERT_EQ(source->putref_Link(first.Get()), S_OK);

    com::ComVariant result;
    ASSERT_EQ(source->Copy(otherLoose.Get(), &result), S_OK);
    LONG count = 0;
    otherFolders->get_Count(&count);
    // The copy was aimed at the loose notes, but the folder appears among the destination's
    // folders, and just once.
    ASSERT_EQ(count, 1);
    com::ComPtr<ISampleFolder> copiedFolder;
    otherFolders->get_Item(1, copiedFolder.Put());
    EXPECT_EQ(NameOf(copiedFolder.Get()), u"Shared");
    std::vector<LONG> values = NoteValues(copiedFolder.Get());
    // Sorted so that the check does not depend on the order in which the links brought the notes
    // over.
    std::sort(values.begin(), values.end());
    EXPECT_EQ(values, (std::vector<LONG>{10, 20}));
    // The copy's link leads to the copied note, in the destination.
    com::ComPtr<IUnknown> unknown;
    auto copy = com::QueryAs<ISampleNote>(V_DISPATCH(&result));
    copy->get_NewDependentLinksEnum(unknown.Put());
    auto links = com::QueryAs<IEnumVARIANT>(unknown.Get());
    com::ComVariant link;
    ASSERT_EQ(links->Next(1, &link, nullptr), S_OK);
    ASSERT_EQ(V_VT(&link), VT_DISPATCH);
    com::ComPtr<ISampleRoot> linkRoot;
    // The root is what tells the two trees apart: a link that still led to the source note would
    // give the source root here.
    com::QueryAs<ISampleNote>(V_DISPATCH(&link))->get_Root(linkRoot.Put());
    EXPECT_TRUE(com::IsSameObject(linkRoot.Get(), other.Get()));
}

// A destination that already holds the source's id (the same file opened twice) gets nothing
// new.
TEST_F(CopyEngineTest, ExistingIdGivesFalse)
{
    auto note = AddNote(u"N");
    note->put_Value(4);
    const sorvan::testing::TempFolder folder("pelmo-copy");
    const std::string path = folder.File("a.pelmo");
    // Saving and closing lets a second root open the same file. Ids are stored with the objects,
    // so the note in the twin has the id of the one still held here.
    ASSERT_EQ(root->SaveFileAs(com::ComBstr(com::Utf16FromUtf8(path))), S_OK);
    ASSERT_EQ(root->CloseFile(), S_OK);
    auto twin = NewRoot();
    ASSERT_EQ(twin->OpenFile(com::ComBstr(com::Utf16FromUtf8(path))), S_OK);
    com::ComPtr<ISampleNotes> twinLoose;
    twin->get_Loose(twinLoose.Put());
    com::ComVariant result;
    // S_FALSE comes with a filled result: the object already in the destination. Callers that need
    // to know whether something was created must tell it from S_OK.
    EXPECT_EQ(note->Copy(twinLoose.Get(), &result), S_FALSE);
    ASSERT_EQ(V_VT(&result), VT_DISPATCH);
    EXPECT_EQ(IdOf(V_DISPATCH(&result)), IdOf(note.Get()));
    LONG count = 0;
    twinLoose->get_Count(&count);
    EXPECT_EQ(count, 1);
    com::ComVariant untouched;
    // Here S_FALSE leaves the variant empty, unlike Copy just above, so the same return code does
    // not promise an object.
    EXPECT_EQ(note->CopyWithParents(twin.Get(), &untouched), S_FALSE);
    EXPECT_EQ(V_VT(&untouched), VT_EMPTY);
    twin->CloseFile();
}

TEST_F(CopyEngineTest, CopyWithParentsOfTopLevelItem)
{
    auto note = AddNote(u"Top");
    com::ComVariant result;
    // The target is a root and not a collection. The note came from Loose and is placed in the
    // destination's Loose.
    ASSERT_EQ(note->CopyWithParents(other.Get(), &result), S_OK);
    ASSERT_EQ(V_VT(&result), VT_DISPATCH);
    EXPECT_EQ(NameOf(V_DISPATCH(&result)), u"Top");
    LONG count = 0;
    otherLoose->get_Count(&count);
    EXPECT_EQ(count, 1);
}

TEST_F(CopyEngineTest, CopyContents)
{
    auto source = AddNote(u"S");
    source->put_Value(3);
    source->put_Timestamp(12.5);
    auto target = AddNote(u"T");
    // Copying an item onto itself changes nothing and is reported as S_FALSE, not as an error.
    EXPECT_EQ(source->CopyContents(source.Get()), S_FALSE);
    EXPECT_EQ(source->CopyContents(nullptr), E_POINTER);
    com::ComPtr<ISampleFolder> folder;
    folders->Add(com::ComBstr(u"F"), folder.Put());
    // A folder is not a valid target for a note's contents. The code is the same as for null, so a
    // caller cannot tell the two mistakes apart.
    EXPECT_EQ(source->CopyContents(folder.Get()), E_POINTER);
    TakeEvents();
    ASSERT_EQ(source->CopyContents(target.Get()), S_OK);
    // Name, value and timestamp are replaced together under a single event, not one for each
    // property.
    EXPECT_EQ(TakeEvents(),
              (std::vector<std::pair<DISPID, LONG>>{{DISPID_ItemChanged, PQ_EV_DATA_CHANGE}}));
    EXPECT_EQ(NameOf(target.Get()), u"S");
    LONG value = 0;
    target->get_Value(&value);
    EXPECT_EQ(value, 3);
    DATE stamp = 0;
    target->get_Timestamp(&stamp);
    // 12.5 has an exact binary form, so comparing for equality is sound.
    EXPECT_EQ(stamp, 12.5);
}

// A source whose stored form cannot be read is reported, and no empty copy is left behind;
// neither is a copy whose referenced object could not be brought along.
TEST_F(CopyEngineTest, UnreadableSourceIsReported)
{
    auto broken = AddNote(u"B");
    broken->put_Value(1);
    // The id has to be read while the object is held; it is the key to the stored image
    // afterwards.
    const ObjectId id = ObjectBaseOf(broken.Get())->Node().m_id;
    broken = nullptr; // into its image
    // Fetched again before the bytes are changed, so that this step cannot fail because of them.
    ASSERT_EQ(loose->get_Item(1, broken.Put()), S_OK);
    const ImageBlock image = static_cast<CSampleRoot*>(root.Get())->m_store.GetImage(id);
    ASSERT_TRUE(image);
    const DWORD refused = 0x80030003;
    // Replaces just the first four bytes and keeps the length, so the image is still present but
    // is refused when read.
    std::memcpy(image->data(), &refused, 4);

    com::ComVariant result;
    EXPECT_EQ(broken->Copy(otherLoose.Get(), &result), kFormat);
    LONG count = -1;
    otherLoose->get_Count(&count);
    EXPECT_EQ(count, 0);

    auto target = AddNote(u"T");
    target->put_Value(8);
    // The failure must come before the target is touched: its value stays 8 and is not reset or
    // half overwritten.
    EXPECT_EQ(broken->CopyContents(target.Get()), kFormat);
    LONG value = 0;
    target->get_Value(&value);
    EXPECT_EQ(value, 8);

    auto referring = AddNote(u"R");
    // The referring note is sound by itself. Its copy fails only because the linked note cannot be
    // read, and the count shows that its own copy is withdrawn.
    ASSERT_EQ(referring->putref_Link(broken.Get()), S_OK);
    EXPECT_EQ(referring->Copy(otherLoose.Get(), &result), kFormat);
    otherLoose->get_Count(&count);
    EXPECT_EQ(count, 0);
}

} // namespace
