// Item members: names, timestamps, locks, identity tests, change events, search below an item
// and its dependent links.
#include "SampleFixture.h"

using namespace sample;

namespace {

using Events = std::vector<std::pair<DISPID, LONG>>;
constexpr DISPID kItem = DISPID_ItemChanged;

using ItemTest = SampleFixture;

TEST_F(ItemTest, NamesNullEmptyAndDuplicate)
{
    auto first = AddNote(u"A");
    auto second = AddNote(u"B");
    TakeEvents();
    // Renaming accepts a name that another item already has, although Add refuses it. Names in a
    // collection are therefore not guaranteed to be unique.
    EXPECT_EQ(second->put_Name(com::ComBstr(u"A")), S_OK);
    EXPECT_EQ(TakeEvents(), (Events{{kItem, PQ_EV_NAME_CHANGE}}));
    // A null name and an empty one are kept apart: null reads back as null, while "" reads back as
    // a string that is not null and has length 0.
    EXPECT_EQ(second->put_Name(nullptr), S_OK);
    com::ComBstr name;
    EXPECT_EQ(second->get_Name(name.Put()), S_OK);
    EXPECT_TRUE(name.IsNull());
    EXPECT_EQ(second->put_Name(com::ComBstr(u"")), S_OK);
    EXPECT_EQ(second->get_Name(name.Put()), S_OK);
    EXPECT_FALSE(name.IsNull());
    EXPECT_EQ(name.Length(), 0u);
}

TEST_F(ItemTest, TimestampAndLocksEvents)
{
    auto note = AddNote(u"A");
    TakeEvents();
    EXPECT_EQ(note->put_Timestamp(45000.25), S_OK);
    DATE stamp = 0;
    note->get_Timestamp(&stamp);
    EXPECT_EQ(stamp, 45000.25);
    // Negative counts are stored as given, without being raised to zero.
    EXPECT_EQ(note->put_Locks(-3), S_OK);
    LONG locks = 0;
    note->get_Locks(&locks);
    EXPECT_EQ(locks, -3);
    EXPECT_EQ(note->get_Locks(nullptr), E_POINTER);
    // A new timestamp is announced with the code for a name change, and a new lock count with the
    // default code. The getters, including the refused one, queue nothing.
    EXPECT_EQ(TakeEvents(), (Events{{kItem, PQ_EV_NAME_CHANGE}, {kItem, PQ_EV_DEFAULT}}));
}

TEST_F(ItemTest, IdentityAndLinkAnswers)
{
    auto note = AddNote(u"A");
    auto other = AddNote(u"B");
    LONG answer = -1;
    // IsSame takes null as simply another object and answers S_FALSE with 0, whereas IsSameID
    // below refuses it with E_POINTER. IsSame also accepts a null answer pointer.
    EXPECT_EQ(note->IsSame(nullptr, &answer), S_FALSE);
    EXPECT_EQ(answer, 0);
    EXPECT_EQ(note->IsSame(loose.Get(), nullptr), S_FALSE);
    EXPECT_EQ(note->IsSame(note.Get(), &answer), S_OK);
    EXPECT_EQ(note->IsSameID(nullptr, &answer), E_POINTER);
    EXPECT_EQ(note->IsSameID(other.Get(), &answer), S_FALSE);
    // The answer is given twice, by S_FALSE and by 0 in the out value.
    EXPECT_EQ(note->get_IsLink(&answer), S_FALSE);
    EXPECT_EQ(answer, 0);
    EXPECT_EQ(note->get_LinkDispatch(nullptr), E_POINTER);
    LONG support = -1;
    EXPECT_EQ(note->get_DataSupport(&support), S_OK);
    EXPECT_EQ(support, 0);
    com::ComBstr iid;
    note->get_InterfaceID(iid.Put());
    EXPECT_EQ(iid.View(), u"{5A3E0001-1111-4222-8333-000000000001}");
    const std::u16string id = IdOf(note.Get());
    ASSERT_EQ(id.size(), 38u);
    // Ids are written with upper-case hex letters, so code that compares them as plain text must
    // not be given a lower-case form.
    for (char16_t c : id)
        EXPECT_FALSE(c >= u'a' && c <= u'z');
}

TEST_F(ItemTest, SilentChangeMarksOnlyTheItem)
{
    auto note = AddNote(u"A");
    auto* impl = static_cast<CSampleNote*>(note.Get());
    auto* rootImpl = static_cast<CSampleRoot*>(root.Get());
    // Both flags are cleared by hand so that what they show afterwards comes from SetModified
    // alone.
    rootImpl->m_bModified = false;
    impl->m_bModified = false;
    TakeEvents();
    {
        // The inner scope releases the lock before the flags and the event queue are looked at.
        CDataLock lock;
        EXPECT_EQ(impl->SetModified(PQ_EV_DATA_CHANGE, true, true), S_OK);
    }
    EXPECT_TRUE(impl->m_bModified);
    // A normal change would be expected to travel further; with these arguments the mark stops at
    // the item, and the event code passed in is not queued.
    EXPECT_FALSE(rootImpl->m_bModified);
    EXPECT_TRUE(TakeEvents().empty());
}

TEST_F(ItemTest, FindIdSearchesOnlyBelowTheItem)
{
    com::ComPtr<ISampleFolder> folder;
    ASSERT_EQ(folders->Add(com::ComBstr(u"F"), folder.Put()), S_OK);
    com::ComPtr<ISampleNotes> notes;
    folder->get_Notes(notes.Put());
    com::ComPtr<ISampleNote> grandchild;
    notes->Add(com::ComBstr(u"g"), grandchild.Put());
    com::ComVariant found;
    // The search starts with the children, so an item does not find itself by its own id.
    EXPECT_EQ(folder->FindID(com::ComBstr(IdOf(folder.Get())), &found), S_FALSE);
    EXPECT_EQ(V_VT(&found), VT_EMPTY);
    // Hex letters are lowered, so the searches below succeed only if the text is compared as an id
    // and not character by character.
    std::u16string text = IdOf(grandchild.Get());
    for (auto& c : text)
        if (c >= u'A' && c <= u'F')
            c = static_cast<char16_t>(c - u'A' + u'a');
    ASSERT_EQ(folder->FindID(com::ComBstr(text), &found), S_OK);
    EXPECT_TRUE(com::IsSameObject(V_DISPATCH(&found), grandchild.Get()));
    com::ComVariant none;
    // Text that is not an id is treated like an unknown id, with S_FALSE; only a null pointer is
    // an error.
    EXPECT_EQ(folder->FindID(com::ComBstr(u"no id"), &none), S_FALSE);
    EXPECT_EQ(folder->FindID(nullptr, &none), E_POINTER);
    // The root finds it too, through its directory.
    com::ComVariant fromRoot;
    ASSERT_EQ(root->FindID(com::ComBstr(text), &fromRoot), S_OK);
    EXPECT_TRUE(com::IsSameObject(V_DISPATCH(&fromRoot), grandchild.Get()));
}

TEST_F(ItemTest, DependentLinksEnumeration)
{
    auto note = AddNote(u"A");
    auto target = AddNote(u"B");
    com::ComPtr<IUnknown> unknown;
    ASSERT_EQ(note->get_NewDependentLinksEnum(unknown.Put()), S_OK);
    auto links = com::QueryAs<IEnumVARIANT>(unknown.Get());
    com::ComVariant element;
    // Starts at 9 so that the 1 checked below must have been written by the call.
    ULONG fetched = 9;
    EXPECT_EQ(links->Next(1, &element, &fetched), S_OK);
    EXPECT_EQ(fetched, 1u);
    // An unset link still takes up one element, which is empty. Callers must check the variant's
    // type before they use it as an object.
    EXPECT_EQ(V_VT(&element), VT_EMPTY);
    ASSERT_EQ(note->putref_Link(target.Get()), S_OK);
    // The enumerator was made before the link was set, yet yields the target after Reset, so it
    // does not keep the state from its creation.
    links->Reset();
    EXPECT_EQ(links->Next(1, &element, &fetched), S_OK);
    ASSERT_EQ(V_VT(&element), VT_DISPATCH);
    EXPECT_TRUE(com::IsSameObject(V_DISPATCH(&element), target.Get()));
    VariantClear(&element);
    // Clone continues where the original stands; Next(0) fetches nothing.
    links->Reset();
    com::ComPtr<IEnumVARIANT> clone;
    ASSERT_EQ(links->Clone(clone.Put()), S_OK);
    EXPECT_EQ(clone->Next(0, &element, &fetched), S_OK);
    EXPECT_EQ(fetched, 0u);
    EXPECT_EQ(clone->Skip(1), S_FALSE);
    // The clone has its own position: skipping in it leaves the original at its first element.
    EXPECT_EQ(links->Next(1, &element, nullptr), S_OK);
    // A collection has no descendants.
    ASSERT_EQ(loose->get_NewDescendantsEnum(unknown.Put()), S_OK);
    auto none = com::QueryAs<IEnumVARIANT>(unknown.Get());
    EXPECT_EQ(none->Next(1, &element, &fetched), S_FALSE);
    // On an empty enumeration even a skip of zero elements answers S_FALSE, so this result does
    // not mean that some were asked for and not found.
    EXPECT_EQ(none->Skip(0), S_FALSE);
}

} // namespace
