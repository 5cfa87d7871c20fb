// Collection members: counting, indexing, removal with its checks and event sequences, name
// and id search, enumeration, and what removed items keep.
#include "SampleFixture.h"

#include <fstream>
#include <iterator>

using namespace sample;

namespace {

using Events = std::vector<std::pair<DISPID, LONG>>;
// Events of both kinds arrive in one queue of dispid and code pairs, so comparing a whole vector
// checks the order and also that nothing extra was sent.
constexpr DISPID kColl = DISPID_CollectionChanged;
constexpr DISPID kItem = DISPID_ItemChanged;

class CollectionTest : public SampleFixture
{
protected:
    // The hook's result is a static of CSampleNote and outlives the fixture. Left at E_UNEXPECTED
    // by one test, it would make removals in later tests fail.
    void TearDown() override
    {
        CSampleNote::s_beforeRemoveResult = S_OK;
        SampleFixture::TearDown();
    }
    // Leaves One, Two and Three at positions 1 to 3 and drains the events of adding them, so that
    // a later TakeEvents holds only what the test itself caused.
    void AddThree()
    {
        for (const char16_t* name : {u"One", u"Two", u"Three"})
            AddNote(name);
        TakeEvents();
    }
    LONG Count()
    {
        // Starts at -1 so that a get_Count which writes nothing is not mistaken for an empty
        // collection.
        LONG count = -1;
        EXPECT_EQ(loose->get_Count(&count), S_OK);
        return count;
    }
};

TEST_F(CollectionTest, AddQueuesCreateAndIndexesFromOne)
{
    auto note = AddNote(u"One");
    EXPECT_EQ(TakeEvents(), (Events{{kColl, PQ_EV_CREATE}}));
    EXPECT_EQ(Count(), 1);
    com::ComPtr<ISampleNote> item;
    // Valid positions run from 1 to Count, so with one item both 0 and 2 are outside. The same
    // mistake in Remove gives kNotLocated instead of E_INVALIDARG.
    EXPECT_EQ(loose->get_Item(0, item.Put()), E_INVALIDARG);
    EXPECT_EQ(loose->get_Item(2, item.Put()), E_INVALIDARG);
    EXPECT_EQ(loose->get_Item(1, nullptr), E_POINTER);
    ASSERT_EQ(loose->get_Item(1, item.Put()), S_OK);
    // Compares object identity, not names: while a client holds the item, get_Item must hand out
    // that same object and not a second one for the same data.
    EXPECT_TRUE(com::IsSameObject(item.Get(), note.Get()));
    // A name already present is refused.
    com::ComPtr<ISampleNote> twin;
    // "ONE" differs from the stored "One" only in case, so the check for duplicates folds case.
    EXPECT_EQ(loose->Add(com::ComBstr(u"ONE"), twin.Put()), static_cast<HRESULT>(0x80040FA0));
    EXPECT_EQ(Count(), 1);
}

TEST_F(CollectionTest, RemoveChecksPositionAndMovesLaterItemsUp)
{
    AddThree();
    EXPECT_EQ(loose->Remove(0), kNotLocated);
    // With three items 4 is the first position past the end. Neither refused call may queue an
    // event, because the sequence expected below starts with the removal that succeeds.
    EXPECT_EQ(loose->Remove(4), kNotLocated);
    ASSERT_EQ(loose->Remove(2), S_OK);
    EXPECT_EQ(TakeEvents(),
              (Events{{kItem, PQ_EV_BEFORE_DELETE}, {kColl, PQ_EV_AFTER_REMOVEITEM}}));
    com::ComPtr<ISampleNote> second;
    // "Three" moves from position 3 to 2. A caller that removes while counting upwards would
    // therefore skip an item.
    ASSERT_EQ(loose->get_Item(2, second.Put()), S_OK);
    EXPECT_EQ(NameOf(second.Get()), u"Three");
    EXPECT_EQ(Count(), 2);
}

TEST_F(CollectionTest, RemoveOfLockedItemIsRefusedWithoutEvents)
{
    AddThree();
    com::ComPtr<ISampleNote> first;
    loose->get_Item(1, first.Put());
    first->put_Locks(1);
    // put_Locks queues an event of its own, which must be gone before the removal is judged.
    TakeEvents();
    // The lock is checked before anything is announced: listeners get no PQ_EV_BEFORE_DELETE for
    // an item that cannot go.
    EXPECT_EQ(loose->Remove(1), kReferenced);
    EXPECT_TRUE(TakeEvents().empty());
    EXPECT_EQ(Count(), 3);
}

TEST_F(CollectionTest, RemoveGoesOnWhenChildrenStay)
{
    AddThree();
    // S_FALSE is a success code, so the removal is carried through although PQ_EV_FAIL_DELETE is
    // reported on the way.
    CSampleNote::s_beforeRemoveResult = S_FALSE;
    ASSERT_EQ(loose->Remove(1), S_OK);
    EXPECT_EQ(TakeEvents(), (Events{{kItem, PQ_EV_BEFORE_DELETE},
                                    {kItem, PQ_EV_FAIL_DELETE},
                                    {kColl, PQ_EV_AFTER_REMOVEITEM}}));
    EXPECT_EQ(Count(), 2);
    // A failing hook keeps the item.
    CSampleNote::s_beforeRemoveResult = E_UNEXPECTED;
    // Position 1 now holds "Two", as "One" went in the first removal.
    EXPECT_EQ(loose->Remove(1), E_UNEXPECTED);
    // The first two events equal those of the S_FALSE case. Only the missing
    // PQ_EV_AFTER_REMOVEITEM tells a listener that the item stayed.
    EXPECT_EQ(TakeEvents(), (Events{{kItem, PQ_EV_BEFORE_DELETE}, {kItem, PQ_EV_FAIL_DELETE}}));
    EXPECT_EQ(Count(), 2);
}

TEST_F(CollectionTest, RemoveAllKeepsLockedItems)
{
    AddThree();
    com::ComPtr<ISampleNote> second;
    loose->get_Item(2, second.Put());
    // The middle item is locked, so the removal has to go past it to reach "Three".
    second->put_Locks(1);
    TakeEvents();
    // The result is partial and is not rolled back: "One" and "Three" are gone although the call
    // reports an error.
    EXPECT_EQ(loose->RemoveAll(), kNotAllRemoved);
    // Two items were removed, yet no item event appears. RemoveAll is reported only by its opening
    // and closing collection events.
    EXPECT_EQ(TakeEvents(),
              (Events{{kColl, PQ_EV_BEFORE_REMOVEALL}, {kColl, PQ_EV_FAIL_REMOVEALL}}));
    EXPECT_EQ(Count(), 1);
    com::ComPtr<ISampleNote> left;
    loose->get_Item(1, left.Put());
    EXPECT_EQ(NameOf(left.Get()), u"Two");
}

TEST_F(CollectionTest, RemoveAllOfEmptyCollection)
{
    // Having nothing to remove counts as success, and both events are still sent, so a listener
    // that pairs them stays in step.
    EXPECT_EQ(loose->RemoveAll(), S_OK);
    EXPECT_EQ(TakeEvents(),
              (Events{{kColl, PQ_EV_BEFORE_REMOVEALL}, {kColl, PQ_EV_AFTER_REMOVEALL}}));
}

TEST_F(CollectionTest, FindNameFoldsOnlyAsciiLettersAndWholeNames)
{
    AddNote(u"Profile 1");
    AddNote(u"\u00C9t\u00E9");
    // With the second name stored as U+00C9, t, U+00E9, the text with a capital T matches because
    // T folds to t. The text starting with U+00E9 does not, since U+00C9 and U+00E9 differ outside
    // ASCII. "Profile" and "Profile 10" show that neither a prefix nor a longer text matches
    // "Profile 1".
    const struct
    {
        const char16_t* text;
        HRESULT expected;
    } cases[] = {{u"profile 1", S_OK},     {u"PROFILE 1", S_OK},     {u"Profile", S_FALSE},
                 {u"Profile 10", S_FALSE}, {u"\u00C9T\u00E9", S_OK}, {u"\u00E9t\u00E9", S_FALSE}};
    for (const auto& c : cases) {
        SCOPED_TRACE(com::Utf8FromUtf16(c.text));
        com::ComVariant found;
        // A miss is S_FALSE, which SUCCEEDED accepts, and leaves the variant empty. Callers must
        // test for S_OK or the variant's type before they use the object.
        EXPECT_EQ(loose->FindName(com::ComBstr(c.text), &found), c.expected);
        EXPECT_EQ(V_VT(&found), c.expected == S_OK ? VT_DISPATCH : VT_EMPTY);
    }
    com::ComVariant found;
    // Here a miss is an error, unlike the S_FALSE of FindName.
    EXPECT_EQ(loose->FindNameExact(com::ComBstr(u"absent"), &found), kNotLocated);
    LONG exists = -1;
    // NameExists gives its answer through the out parameter and returns S_OK for both outcomes, so
    // the return code alone says nothing about the name.
    EXPECT_EQ(loose->NameExists(com::ComBstr(u"absent"), &exists), S_OK);
    EXPECT_EQ(exists, 0);
    EXPECT_EQ(loose->NameExists(com::ComBstr(u"profile 1"), &exists), S_OK);
    EXPECT_EQ(exists, 1);
}

// Ids are compared as ids: the lower-case form of an item's id finds it too.
TEST_F(CollectionTest, FindIdComparesIds)
{
    AddThree();
    com::ComPtr<ISampleNote> third;
    // The last item is used so that a search which always gave the first one would fail.
    loose->get_Item(3, third.Put());
    std::u16string id = IdOf(third.Get());
    for (bool lower : {false, true}) {
        SCOPED_TRACE(lower);
        std::u16string text = id;
        // Only the hex letters change, for example C becomes C - A + a = c. Digits, hyphens and
        // braces stay as they are.
        if (lower)
            for (auto& c : text)
                if (c >= u'A' && c <= u'F')
                    c = static_cast<char16_t>(c - u'A' + u'a');
        com::ComVariant found;
        ASSERT_EQ(loose->FindID(com::ComBstr(text), 0, &found), S_OK);
        EXPECT_TRUE(com::IsSameObject(V_DISPATCH(&found), third.Get()));
    }
    // A deeper descendant is not an item of the list, with or without the flag.
    com::ComPtr<ISampleFolder> folder;
    folders->Add(com::ComBstr(u"F"), folder.Put());
    com::ComPtr<ISampleNotes> notes;
    folder->get_Notes(notes.Put());
    com::ComPtr<ISampleNote> deep;
    notes->Add(com::ComBstr(u"deep"), deep.Put());
    for (LONG flag : {0, 1}) {
        com::ComVariant found;
        EXPECT_EQ(folders->FindID(com::ComBstr(IdOf(deep.Get())), flag, &found), S_FALSE);
        EXPECT_EQ(V_VT(&found), VT_EMPTY);
    }
}

TEST_F(CollectionTest, IdentityTests)
{
    LONG answer = -1;
    EXPECT_EQ(loose->IsSame(loose.Get(), &answer), S_OK);
    EXPECT_EQ(answer, 1);
    com::ComPtr<ISampleFolder> folder;
    folders->Add(com::ComBstr(u"F"), folder.Put());
    com::ComPtr<ISampleNotes> other;
    folder->get_Notes(other.Put());
    // Both objects are ISampleNotes collections of the same root, so neither the interface nor the
    // root can settle the answer. The out value is written on S_FALSE too.
    EXPECT_EQ(loose->IsSame(other.Get(), &answer), S_FALSE);
    EXPECT_EQ(answer, 0);
    EXPECT_EQ(loose->IsSameID(nullptr, &answer), E_POINTER);
    EXPECT_EQ(loose->IsSameID(loose.Get(), &answer), S_OK);
}

TEST_F(CollectionTest, EnumerationYieldsEveryItemInOrder)
{
    AddThree();
    com::ComPtr<IUnknown> unknown;
    ASSERT_EQ(loose->get__NewEnum(unknown.Put()), S_OK);
    auto enumeration = com::QueryAs<IEnumVARIANT>(unknown.Get());
    ASSERT_TRUE(enumeration);
    std::vector<std::u16string> names;
    com::ComVariant element;
    ULONG fetched = 0;
    // The end is signalled by S_FALSE, a success code, so the loop must compare with S_OK; a
    // SUCCEEDED test would not end it.
    while (enumeration->Next(1, &element, &fetched) == S_OK) {
        ASSERT_EQ(V_VT(&element), VT_DISPATCH);
        names.push_back(NameOf(V_DISPATCH(&element)));
        // The variant owns a reference to the element. It has to be released before the next call
        // writes over it.
        VariantClear(&element);
    }
    EXPECT_EQ(names, (std::vector<std::u16string>{u"One", u"Two", u"Three"}));
    // The last call, which finds nothing, also writes the count, so 0 replaces the 1 of the call
    // before.
    EXPECT_EQ(fetched, 0u);

    // An item removed after the enumerator was made is passed over, not bound again.
    enumeration->Reset();
    ASSERT_EQ(loose->Remove(1), S_OK);
    names.clear();
    // The fetched pointer may be null because just one element is requested.
    while (enumeration->Next(1, &element, nullptr) == S_OK) {
        names.push_back(NameOf(V_DISPATCH(&element)));
        VariantClear(&element);
    }
    EXPECT_EQ(names, (std::vector<std::u16string>{u"Two", u"Three"}));
}

TEST_F(CollectionTest, RemovedItemIsOrphaned)
{
    // This reference keeps the object alive after the collection has dropped it.
    auto note = AddNote(u"Kept");
    ASSERT_EQ(loose->Remove(1), S_OK);
    EXPECT_EQ(note->put_Name(com::ComBstr(u"New")), kOrphaned);
    EXPECT_EQ(NameOf(note.Get()), u"Kept");
    // The return code is the same as for the name, but the effect differs: the new lock count is
    // stored and reads back as 5, while the name stayed "Kept".
    EXPECT_EQ(note->put_Locks(5), kOrphaned);
    LONG locks = 0;
    note->get_Locks(&locks);
    EXPECT_EQ(locks, 5);
    com::ComPtr<ISampleNotes> parent;
    // The way up to the parent and the root is cut, while the item's own data can still be read.
    EXPECT_EQ(note->get_Parent(parent.Put()), kOrphaned);
    com::ComPtr<ISampleRoot> owner;
    EXPECT_EQ(note->get_Root(owner.Put()), kOrphaned);
    // 38 characters are 32 hex digits, 4 hyphens and 2 braces: the id outlives the removal.
    EXPECT_EQ(IdOf(note.Get()).size(), 38u);
}

// Removing a folder empties its own notes first; a note a client still holds is left orphaned.
TEST_F(CollectionTest, RemovingAnOwnerOrphansItsChildren)
{
    com::ComPtr<ISampleFolder> folder;
    folders->Add(com::ComBstr(u"F"), folder.Put());
    com::ComPtr<ISampleNotes> notes;
    folder->get_Notes(notes.Put());
    com::ComPtr<ISampleNote> child;
    notes->Add(com::ComBstr(u"child"), child.Put());
    const std::u16string childId = IdOf(child.Get());
    ASSERT_EQ(folders->Remove(1), S_OK);
    EXPECT_EQ(child->put_Name(com::ComBstr(u"x")), kOrphaned);
    LONG count = -1;
    // The collection of the removed folder is still held here and still answers, now with no
    // items.
    notes->get_Count(&count);
    EXPECT_EQ(count, 0);
    com::ComVariant found;
    // The note has left the root's search as well, not just its collection.
    EXPECT_EQ(root->FindID(com::ComBstr(childId), &found), S_FALSE);
}

} // namespace

TEST_F(CollectionTest, OwnedCollectionByUnknownIidIsRefused)
{
    CNodePtr<CObjectBase> child;
    bool created = true;
    // The out arguments start with wrong values, true and a non-null pointer that is never
    // followed, so the checks below prove that a refusal itself resets them.
    IDispatch* out = reinterpret_cast<IDispatch*>(0x1);
    auto* base = static_cast<CSampleRoot*>(root.Get());
    EXPECT_EQ(GetOwnedCollectionByIid(child, IID_IDispatch, base->Identity(), base, &created, &out),
              E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
    EXPECT_FALSE(created);
    EXPECT_FALSE(child);
}

namespace {

// A file that cannot be opened gives an empty vector and no error, so callers have to check the
// size.
std::vector<BYTE> ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<BYTE>(std::istreambuf_iterator<char>(in), {});
}

// A stored list whose ids belong to objects of another class (a damaged file) is refused
// with 4014 rather than taken for items: the crafted list names the Loose collection, the
// fuzzer's input names the child collection of a folder loaded from the same bytes.
TEST_F(CollectionTest, StoredListNamingAnotherClassIsRefused)
{
    const std::vector<BYTE> found =
        ReadFile(SORVAN_TEST_DATA_DIR "/fuzz/object_stream/list_foreign_class.bin");
    // Stops the test if the data is absent; taking the first four bytes of an empty vector below
    // would be undefined.
    ASSERT_EQ(found.size(), 62u);
    auto* impl = static_cast<CSampleRoot*>(root.Get());
    std::vector<BYTE> crafted(found.begin(), found.begin() + 4); // the list's version word
    const ObjectId looseId = ObjectBaseOf(loose.Get())->Node().m_id;
    // The crafted list is 28 bytes long: the 4 copied ones, these 4, the 16 raw bytes of the id
    // and 4 zeros. The id does exist in the store, but belongs to a collection.
    crafted.insert(crafted.end(), {1, 0, 0, 0});
    crafted.insert(crafted.end(), looseId.data(), looseId.data() + 16);
    crafted.insert(crafted.end(), 4, 0);

    // The crafted bytes hold the id of the first root's Loose collection, so they must be used
    // first, before the root is replaced at the end of the pass.
    for (const auto& [what, bytes] : {std::pair{"crafted", crafted}, std::pair{"fuzzer", found}}) {
        SCOPED_TRACE(what);
        com::ComPtr<ISampleFolders> list;
        ASSERT_EQ(root->get_Folders(list.Put()), S_OK);
        com::ComPtr<ISampleFolder> folder;
        ASSERT_EQ(list->Add(com::ComBstr(u"f"), folder.Put()), S_OK);
        const ObjectId folderId = ObjectBaseOf(folder.Get())->Node().m_id;
        const ObjectId listId = ObjectBaseOf(list.Get())->Node().m_id;
        // The ids were read before this point because the object is let go here, ahead of the
        // change to its stored image.
        folder = nullptr;
        // As the fuzz target does: the bytes as the folder's image, then as the list's.
        if (ImageBlock image = impl->m_store.GetImage(folderId))
            image->assign(bytes.begin(), bytes.end());
        // Either outcome is accepted for the folder; the step only drives the loading of the notes
        // from these bytes.
        if (list->get_Item(1, folder.Put()) == S_OK) {
            com::ComPtr<ISampleNotes> notes;
            folder->get_Notes(notes.Put());
        }
        folder = nullptr;
        list = nullptr;
        // The fixture holds the list too. With a reference left, the root could hand out the live
        // object and the replaced image would not be read.
        folders = nullptr;
        ImageBlock image = impl->m_store.GetImage(listId);
        ASSERT_TRUE(image);
        image->assign(bytes.begin(), bytes.end());
        // The root loads the list when it hands it out.
        for (int attempt = 0; attempt < 2; ++attempt) {
            // The low word 0xFAE is 3840 + 160 + 14 = 4014. The second attempt checks that the
            // first failure left no half-loaded list behind to be handed out.
            EXPECT_EQ(root->get_Folders(list.Put()), static_cast<HRESULT>(0x80040FAE));
            EXPECT_FALSE(list);
        }
        // The stored list of this root is now spoilt, so the next pass needs a new one, and impl
        // must follow because it is a raw pointer into the old root.
        root = NewRoot();
        impl = static_cast<CSampleRoot*>(root.Get());
    }
}

} // namespace
