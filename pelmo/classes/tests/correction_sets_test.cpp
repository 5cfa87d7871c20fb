// Correction sets and their links on their own: the sets' collection and a Corrections
// collection held directly by a project. Saving and resolving links need the speakers above the
// corrections: those tests are in correction_tree_test.cpp.
#include "ClassTestSupport.h"

#include "pelmo/MemoryStream.h"
#include "pelmo/ObjectStore.h"
#include "pelmo/RootBase.h"
#include "pelmo/Timestamp.h"
#include "pelmo/classes/Correction.h"
#include "pelmo/classes/SpeakerInterfaces.h"
#include "pelmo/classes/SpkrCorrectionGroup.h"
#include "pelmo/classes/SpkrCorrectionLink.h"

#include "com/EnumVariant.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using class_test::Bytes;
using class_test::ErrorText;
using class_test::EventRecorder;
using Events = std::vector<std::pair<DISPID, LONG>>;

// What a links collection returns when the same correction is added to it a second time. The cast
// is needed because the literal does not fit a signed 32-bit value.
constexpr HRESULT kDuplicate = static_cast<HRESULT>(0x80040FA0);

// The bytes are copied into a block of their own, so callers can pass a temporary vector.
com::ComPtr<IStream> StreamOver(const std::vector<BYTE>& bytes)
{
    com::ComPtr<IStream> stream;
    CreateMemoryStream(std::make_shared<std::vector<BYTE>>(bytes), true, stream.Put());
    return stream;
}

// Calls Save on the item directly, so the result is just what the item itself writes. The block is
// returned by value and stays valid after the stream is gone.
std::vector<BYTE> SavedContent(CItemBase* item)
{
    com::ComPtr<IStream> stream;
    CreateMemoryStream(nullptr, false, stream.Put());
    EXPECT_EQ(item->Save(stream.Get()), S_OK);
    return *MemoryStreamBlock(stream.Get());
}

// Each test gets a fresh project with two empty collections, one of sets and one of corrections,
// and a recorder listening to the project. Tests call Take to fetch the events since the last
// Take, which also empties the recorder, so a stray event left behind would spoil the next
// comparison.
class CorrectionSets : public ::testing::Test
{
protected:
    void SetUp() override
    {
        project = class_test::NewProject();
        ASSERT_TRUE(project);
        recorder.Advise(project.Get());
        CRootBase* root = RootBaseOf(project.Get());
        bool created = false;
        // The call fills both the node and the interface pointer. The fixture holds the two side
        // by side, and TearDown has to let go of both.
        ASSERT_EQ(GetOwnedCollectionOf<CSpkrCorrectionGroups>(setsNode, project.Get(), root,
                                                              &created, sets.Put()),
                  S_OK);
        ASSERT_EQ(GetOwnedCollectionOf<CCorrections>(correctionsNode, project.Get(), root, &created,
                                                     corrections.Put()),
                  S_OK);
        // Drops whatever the setup raised, so that a test sees only the events of its own calls.
        recorder.Take();
    }
    // The interface pointers go first and the nodes after them, while the project and the recorder
    // are still alive.
    void TearDown() override
    {
        sets = nullptr;
        corrections = nullptr;
        setsNode.Release();
        correctionsNode.Release();
    }

    // Uses EXPECT because an ASSERT cannot be used in a function that returns a value. On failure
    // the caller gets a null pointer.
    com::ComPtr<ISpkrCorrectionGroup> AddSet(const char16_t* name)
    {
        com::ComPtr<ISpkrCorrectionGroup> set;
        EXPECT_EQ(sets->Add(com::ComBstr(name), set.Put()), S_OK);
        return set;
    }
    com::ComPtr<ICorrection> AddCorrection(const char16_t* name)
    {
        com::ComPtr<ICorrection> correction;
        EXPECT_EQ(corrections->Add(com::ComBstr(name), nullptr, correction.Put()), S_OK);
        return correction;
    }
    // Not a plain getter: the first call for a set makes its links collection and raises an event.
    // Tests that compare events must allow for it.
    com::ComPtr<ISpkrCorrectionLinks> LinksOf(ISpkrCorrectionGroup* set)
    {
        com::ComPtr<ISpkrCorrectionLinks> links;
        EXPECT_EQ(set->get_SpkrCorrectionLinks(links.Put()), S_OK);
        return links;
    }
    // Returns a copy, because the string read from the item is freed together with the local
    // variable.
    static std::u16string NameOf(_Collectable* item)
    {
        com::ComBstr name;
        item->get_Name(name.Put());
        return std::u16string(name.View());
    }

    // Declared first and therefore destroyed last, after the project.
    class_test::TempFolder folder;
    com::ComPtr<IProject> project;
    EventRecorder recorder;
    CNodePtr<CObjectBase> setsNode;
    CNodePtr<CObjectBase> correctionsNode;
    com::ComPtr<ISpkrCorrectionGroups> sets;
    com::ComPtr<ICorrections> corrections;
};

TEST_F(CorrectionSets, AddNamesTheSetAsGivenAndReportsBoth)
{
    com::ComBstr name;
    ASSERT_EQ(sets->get_Name(name.Put()), S_OK);
    EXPECT_EQ(name.View(), u"CORRECTION SETS");
    // A null result pointer is refused before anything is made: no event follows, and the count of
    // 2 further down covers only the two sets named Listening.
    EXPECT_EQ(sets->Add(com::ComBstr(u"A"), nullptr), E_POINTER);
    EXPECT_TRUE(recorder.Take().empty());

    auto set = AddSet(u"Listening");
    // One Add raises two events, and comparing whole vectors fixes their order as well: DISPID 2
    // comes before DISPID 1.
    EXPECT_EQ(recorder.Take(), (Events{{2, PQ_EV_CREATE}, {1, PQ_EV_CREATE}}));
    // Sets may share a name, unlike links within one set, so the second Listening is added and
    // keeps its name unchanged.
    AddSet(u"Listening");
    LONG count = 0;
    sets->get_Count(&count);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(NameOf(set.Get()), u"Listening");

    const DATE stamp = CalendarTimeToDate({2023, 11, 30, 9, 5, 0, 4});
    ASSERT_EQ(set->put_Timestamp(stamp), S_OK);
    com::ComBstr display;
    ASSERT_EQ(set->get_DisplayName(display.Put()), S_OK);
    // The display name is the name followed by the short date in parentheses. The expected date
    // comes from FormatTimestamp, so the test spells out no date format.
    EXPECT_EQ(display.View(), u"Listening (" + FormatTimestamp(stamp, DATE_SHORTDATE, 0) + u")");
    com::ComBstr fq;
    ASSERT_EQ(set->get_FQName(fq.Put()), S_OK);
    EXPECT_EQ(fq.View(), display.View());
    EXPECT_EQ(set->get_DisplayName(nullptr), E_POINTER);
    // Starts at 1 so that the 0 below proves the call wrote the value. A set answers S_FALSE here,
    // where a link answers S_OK.
    LONG isLink = 1;
    EXPECT_EQ(set->get_IsLink(&isLink), S_FALSE);
    EXPECT_EQ(isLink, 0);
}

TEST_F(CorrectionSets, LinksCollectionIsMadeOnFirstUseAndStoredAsAReference)
{
    auto set = AddSet(u"Listening");
    auto* object = static_cast<CSpkrCorrectionGroup*>(set.Get());
    // Never asked for: the two bytes of the flag alone.
    EXPECT_EQ(SavedContent(object), (Bytes().U16(0).Get()));
    // Discards the events from adding the set, so the next check sees only what making the links
    // collection raises.
    recorder.Take();

    auto links = LinksOf(set.Get());
    ASSERT_TRUE(links);
    EXPECT_EQ(recorder.Take(), (Events{{2, PQ_EV_CREATE}}));
    com::ComBstr name;
    links->get_Name(name.Put());
    EXPECT_EQ(name.View(), u"CORRECTIONS");
    auto again = LinksOf(set.Get());
    // A second request returns the same object and raises nothing, so the collection is made once
    // per set.
    EXPECT_TRUE(com::IsSameObject(links.Get(), again.Get()));
    EXPECT_TRUE(recorder.Take().empty());
    com::ComPtr<ISpkrCorrectionGroup> parent;
    ASSERT_EQ(links->get_Parent(parent.Put()), S_OK);
    EXPECT_TRUE(com::IsSameObject(parent.Get(), set.Get()));

    CObjectBase* linksObject = ObjectBaseOf(links.Get());
    // Set by hand to a value other than zero, so that the saved bytes show the lock count really
    // comes from the node.
    linksObject->Node().m_nLocks = 3;
    Bytes expected;
    // The reference takes 22 bytes: a 2-byte flag of 1, the 16 bytes of the collection's id and a
    // 4-byte lock count. The content of the collection is not part of it.
    expected.U16(1);
    for (BYTE byte :
         std::vector<BYTE>(linksObject->Node().m_id.data(), linksObject->Node().m_id.data() + 16))
        expected.Append({byte});
    expected.U32(3);
    EXPECT_EQ(SavedContent(object), expected.Get());

    // The child collection by position.
    com::ComVariant child;
    // Positions count from zero. A set has one child collection, so position 1 gives S_FALSE and
    // not an error.
    EXPECT_EQ(object->GetChildCollection(0, &child), S_OK);
    EXPECT_EQ(V_VT(&child), VT_DISPATCH);
    EXPECT_TRUE(com::IsSameObject(V_DISPATCH(&child), links.Get()));
    com::ComVariant none;
    EXPECT_EQ(object->GetChildCollection(1, &none), S_FALSE);
    EXPECT_EQ(object->GetChildCollection(0, nullptr), E_POINTER);
    EXPECT_EQ(set->get_SpkrCorrectionLinks(nullptr), E_POINTER);
}

TEST_F(CorrectionSets, LoadTakesTheRegisteredNodeOrRegistersANewOne)
{
    CRootBase* root = RootBaseOf(project.Get());
    const ObjectId id = ObjectIdFromText(u"{0A1B2C3D-0000-4000-8000-00000000A0B1}");
    Bytes content;
    content.U16(1);
    content.Append(std::vector<BYTE>(id.data(), id.data() + 16)).U32(4);

    auto set = AddSet(u"Listening");
    auto* object = static_cast<CSpkrCorrectionGroup*>(set.Get());
    // The store has no object under this id yet, so Load has to register a node for it and give it
    // the lock count 4 from the stream.
    ASSERT_EQ(object->Load(StreamOver(content.Get()).Get(), 1, TRUE), S_OK);
    EXPECT_TRUE(object->HasLinks());
    CObjectNode* registered = root->m_store.FindNode(id);
    ASSERT_NE(registered, nullptr);
    EXPECT_EQ(registered->m_nLocks, 4);

    // A second set reading the same id shares the node and takes the count read.
    auto other = AddSet(u"Other");
    content = Bytes();
    content.U16(1);
    content.Append(std::vector<BYTE>(id.data(), id.data() + 16)).U32(6);
    ASSERT_EQ(static_cast<CSpkrCorrectionGroup*>(other.Get())
                  ->Load(StreamOver(content.Get()).Get(), 1, TRUE),
              S_OK);
    EXPECT_EQ(root->m_store.FindNode(id), registered);
    // The count read replaces the old one: the node goes from 4 to 6, not to 10.
    EXPECT_EQ(registered->m_nLocks, 6);

    // Flag 0: no collection; truncated forms fail.
    auto third = AddSet(u"Third");
    auto* thirdObject = static_cast<CSpkrCorrectionGroup*>(third.Get());
    ASSERT_EQ(thirdObject->Load(StreamOver(Bytes().U16(0).Get()).Get(), 1, TRUE), S_OK);
    EXPECT_FALSE(thirdObject->HasLinks());
    // The full reference is 22 bytes. The cuts leave nothing, half the flag, the flag alone, the
    // flag with 8 of the 16 id bytes, and everything but the last byte of the lock count.
    for (std::size_t size : {0u, 1u, 2u, 10u, 21u}) {
        SCOPED_TRACE(size);
        std::vector<BYTE> cut(content.Get().begin(), content.Get().begin() + size);
        EXPECT_EQ(thirdObject->Load(StreamOver(cut).Get(), 1, TRUE), E_FAIL);
    }
    // A registered object of another class under that id is refused.
    auto correction = AddCorrection(u"Woofer");
    // This id is well formed and registered, but it belongs to a correction and not to a links
    // collection. Load must check the class of the node it finds.
    const ObjectId correctionId = ObjectBaseOf(correction.Get())->Node().m_id;
    Bytes foreign;
    foreign.U16(1);
    foreign.Append(std::vector<BYTE>(correctionId.data(), correctionId.data() + 16)).U32(0);
    EXPECT_EQ(thirdObject->Load(StreamOver(foreign.Get()).Get(), 1, TRUE),
              static_cast<HRESULT>(0x80040FAE));
    EXPECT_FALSE(thirdObject->HasLinks());
    // Read and dropped without binding.
    ASSERT_EQ(thirdObject->Load(StreamOver(content.Get()).Get(), 1, FALSE), S_OK);
    EXPECT_FALSE(thirdObject->HasLinks());
}

TEST_F(CorrectionSets, ErrorInfoIsSupportedForTheirOwnInterfaces)
{
    auto set = AddSet(u"Listening");
    auto links = LinksOf(set.Get());
    auto correction = AddCorrection(u"Woofer");
    com::ComPtr<ISpkrCorrectionLink> link;
    ASSERT_EQ(links->Add(correction.Get(), link.Put()), S_OK);
    // Each object is listed with its own interface and the base interface it shares with its kind.
    // ICorrection is the counterexample for all four, even for the link, which points to a
    // correction but is not one.
    const std::pair<IUnknown*, std::vector<IID>> cases[] = {
        {set.Get(), {IID_ISpkrCorrectionGroup, IID__Collectable}},
        {sets.Get(), {IID_ISpkrCorrectionGroups, IID__Collection}},
        {link.Get(), {IID_ISpkrCorrectionLink, IID__Collectable}},
        {links.Get(), {IID_ISpkrCorrectionLinks, IID__Collection}},
    };
    for (const auto& [object, supported] : cases) {
        auto support = com::QueryAs<ISupportErrorInfo>(object);
        ASSERT_TRUE(support);
        for (const IID& iid : supported)
            EXPECT_EQ(support->InterfaceSupportsErrorInfo(iid), S_OK);
        EXPECT_EQ(support->InterfaceSupportsErrorInfo(IID_ICorrection), S_FALSE);
    }
}

TEST_F(CorrectionSets, ALinkIsNamedAfterItsCorrection)
{
    auto set = AddSet(u"Listening");
    auto links = LinksOf(set.Get());
    auto woofer = AddCorrection(u"Woofer EQ");
    recorder.Take();

    EXPECT_EQ(links->Add(nullptr, nullptr), E_POINTER);
    com::ComPtr<ISpkrCorrectionLink> link;
    EXPECT_EQ(links->Add(woofer.Get(), nullptr), E_POINTER);
    // Succeeds with the correction of the failed call above. Had that call left a link behind,
    // this one would be refused as a duplicate.
    ASSERT_EQ(links->Add(woofer.Get(), link.Put()), S_OK);
    EXPECT_EQ(recorder.Take(), (Events{{2, PQ_EV_CREATE}, {1, PQ_EV_CREATE}}));
    EXPECT_EQ(NameOf(link.Get()), u"Woofer EQ");
    com::ComVariant found;
    // The search ignores case: "woofer eq" finds the link named "Woofer EQ".
    ASSERT_EQ(links->FindName(com::ComBstr(u"woofer eq"), &found), S_OK);
    EXPECT_TRUE(com::IsSameObject(V_DISPATCH(&found), link.Get()));

    // The same correction twice in one set: refused, one link stays.
    com::ComPtr<ISpkrCorrectionLink> twice;
    EXPECT_EQ(links->Add(woofer.Get(), twice.Put()), kDuplicate);
    EXPECT_EQ(ErrorText(), u"An item with that name already exists in the collection");
    LONG count = 0;
    links->get_Count(&count);
    EXPECT_EQ(count, 1);
    // In another set it is allowed.
    auto otherLinks = LinksOf(AddSet(u"Other").Get());
    com::ComPtr<ISpkrCorrectionLink> elsewhere;
    EXPECT_EQ(otherLinks->Add(woofer.Get(), elsewhere.Put()), S_OK);
    recorder.Take();

    // Renaming the link renames its correction; both hear of it.
    ASSERT_EQ(link->put_Name(com::ComBstr(u"Tweeter EQ")), S_OK);
    // One rename gives two events, one for the link and one for the correction. They look alike
    // because the recorder keeps only the DISPID and the event code, not the object.
    EXPECT_EQ(recorder.Take(), (Events{{2, PQ_EV_NAME_CHANGE}, {2, PQ_EV_NAME_CHANGE}}));
    EXPECT_EQ(NameOf(woofer.Get()), u"Tweeter EQ");
    EXPECT_EQ(NameOf(link.Get()), u"Tweeter EQ");

    // IsLink answers also for a null pointer; the target is its one dependent link.
    LONG isLink = 0;
    EXPECT_EQ(link->get_IsLink(&isLink), S_OK);
    EXPECT_EQ(isLink, 1);
    EXPECT_EQ(link->get_IsLink(nullptr), S_OK);
    com::ComVariant target;
    ASSERT_EQ(link->get_LinkDispatch(&target), S_OK);
    EXPECT_TRUE(com::IsSameObject(V_DISPATCH(&target), woofer.Get()));
    com::ComPtr<IUnknown> dependents;
    ASSERT_EQ(link->get_NewDependentLinksEnum(dependents.Put()), S_OK);
    auto items = com::QueryAs<IEnumVARIANT>(dependents.Get());
    ASSERT_TRUE(items);
    std::vector<com::ComVariant> seen;
    com::ComVariant entry;
    // Fetches one entry at a time, since only then may the fetched count be null. The entry is
    // copied into the list and then cleared, because Next overwrites it without freeing the old
    // content. The loop ends when Next stops returning S_OK.
    while (items->Next(1, &entry, nullptr) == S_OK) {
        seen.push_back(entry);
        VariantClear(&entry);
    }
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_TRUE(com::IsSameObject(V_DISPATCH(&seen[0]), woofer.Get()));
}

TEST_F(CorrectionSets, RetargetingNeitherLocksNorTakesAnotherProject)
{
    // The set is held only by a temporary pointer here, and the test goes on with its links
    // collection alone.
    auto links = LinksOf(AddSet(u"Listening").Get());
    auto woofer = AddCorrection(u"Woofer");
    auto tweeter = AddCorrection(u"Tweeter");
    com::ComPtr<ISpkrCorrectionLink> link;
    ASSERT_EQ(links->Add(woofer.Get(), link.Put()), S_OK);
    recorder.Take();

    EXPECT_EQ(link->put_Correction(nullptr), E_POINTER);
    ASSERT_EQ(link->put_Correction(tweeter.Get()), S_OK);
    // A single event also shows that the refused null target before it raised none.
    EXPECT_EQ(recorder.Take(), (Events{{2, PQ_EV_DEFAULT}}));
    com::ComPtr<ICorrection> target;
    ASSERT_EQ(link->get_Correction(target.Put()), S_OK);
    EXPECT_TRUE(com::IsSameObject(target.Get(), tweeter.Get()));
    EXPECT_EQ(link->get_Correction(nullptr), E_POINTER);
    for (ICorrection* correction : {woofer.Get(), tweeter.Get()}) {
        // Starts at -1 so that a 0 proves the call wrote it. Both the old and the new target are
        // checked, so a lock taken or left behind by the change would show.
        LONG locks = -1;
        correction->get_Locks(&locks);
        EXPECT_EQ(locks, 0);
    }

    // A correction of another project.
    auto otherProject = class_test::NewProject();
    CNodePtr<CObjectBase> otherNode;
    com::ComPtr<ICorrections> otherCorrections;
    bool created = false;
    // The second project gets its own corrections collection through its own root, so the
    // correction added to it belongs to another store.
    ASSERT_EQ(GetOwnedCollectionOf<CCorrections>(otherNode, otherProject.Get(),
                                                 RootBaseOf(otherProject.Get()), &created,
                                                 otherCorrections.Put()),
              S_OK);
    com::ComPtr<ICorrection> foreign;
    ASSERT_EQ(otherCorrections->Add(com::ComBstr(u"Foreign"), nullptr, foreign.Put()), S_OK);
    constexpr HRESULT kOtherFile = static_cast<HRESULT>(0x80040FAF);
    EXPECT_EQ(link->put_Correction(foreign.Get()), kOtherFile);
    EXPECT_EQ(ErrorText(), u"The object is located in a different project file.\n"
                           u"Use copy/paste to transfer data between projects.");
    com::ComPtr<ISpkrCorrectionLink> added;
    EXPECT_EQ(links->Add(foreign.Get(), added.Put()), kOtherFile);
    // The refused change must leave the link on its previous target.
    ASSERT_EQ(link->get_Correction(target.Put()), S_OK);
    EXPECT_TRUE(com::IsSameObject(target.Get(), tweeter.Get()));

    // A linked correction can be removed, and the link after it.
    EXPECT_EQ(corrections->Remove(2), S_OK);
    EXPECT_EQ(links->Remove(1), S_OK);
    // Lets go of the second project's objects in the same order as TearDown: interface pointers
    // first, then the node, with the project itself still held.
    foreign = nullptr;
    otherCorrections = nullptr;
    otherNode.Release();
}

} // namespace
