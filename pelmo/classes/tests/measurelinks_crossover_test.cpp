// The crossover configurations of a project: filled from the configuration list, named after
// their configuration, stored as their templates' reference and configuration number.
#include "ClassTestSupport.h"

#include "pelmo/ClassMap.h"
#include "pelmo/classes/CrossoverConfig.h"
#include "pelmo/classes/DesignInterfaces.h"
#include "pelmo/classes/MeasureLinkInterfaces.h"

#include "win/Registry.h"

using namespace class_test;

namespace {

// A quarter of a day is exact in binary, so the date bytes of a stamped object are known
// beforehand and can be compared without rounding.
constexpr DATE kWhen = 45000.25;

// Each test gets a fresh fixture, so one test can remove items or rewrite streams without touching
// the project or folder of the next.
class CrossoverConfigsTest : public ::testing::Test
{
protected:
    // The recorder is attached before anything asks for the crossover configurations, so the
    // notices given when that collection is first created are caught too. If no project comes, the
    // fatal check ends the set-up and the test body does not run.
    void SetUp() override
    {
        project = NewProject();
        ASSERT_TRUE(project);
        events.Advise(project.Get());
    }

    // The helpers return a value, so they can use only the non-fatal checks; after a failed call
    // the caller may get an empty pointer.
    com::ComPtr<ICrossoverConfigs> Crossovers(IProject* root)
    {
        com::ComPtr<ICrossoverConfigs> crossovers;
        EXPECT_EQ(root->get_CrossoverConfigs(crossovers.Put()), S_OK);
        return crossovers;
    }
    // The index counts from 1, as in the configuration list.
    com::ComPtr<ICrossoverConfig> Item(ICrossoverConfigs* crossovers, LONG index)
    {
        com::ComPtr<ICrossoverConfig> item;
        EXPECT_EQ(crossovers->get_Item(index, item.Put()), S_OK);
        return item;
    }
    // Saving is followed by closing, so that a test can then read or overwrite single streams
    // through the returned path. Anything needed from live objects, such as their IDs, is best
    // fetched before this call.
    fs::path Save(const std::string& name)
    {
        EXPECT_EQ(project->SaveFileAs(folder.File(name)), S_OK);
        EXPECT_EQ(project->CloseFile(), S_OK);
        return folder.Path() / name;
    }
    // Opens the file in a second project object, so what a test sees there comes from the stored
    // streams and not from objects still in memory. The event recorder is not attached to it.
    com::ComPtr<IProject> Reopen(const std::string& name)
    {
        auto reopened = NewProject();
        EXPECT_EQ(reopened->OpenFile(folder.File(name)), S_OK);
        return reopened;
    }

    // Declared first and so destroyed last: the recorder and the project are let go before the
    // folder that holds their files.
    TempFolder folder;
    com::ComPtr<IProject> project;
    EventRecorder events;
};

std::u16string NameOf(_Collectable* item)
{
    com::ComBstr name;
    EXPECT_EQ(item->get_Name(name.Put()), S_OK);
    return std::u16string(name.View());
}

// The start value of -1 is no configuration number, so a call that leaves it untouched cannot pass
// for one of 1 to 4.
LONG ConfigIdOf(ICrossoverConfig* item)
{
    LONG id = -1;
    EXPECT_EQ(item->get_ConfigID(&id), S_OK);
    return id;
}

// Indexed by configuration number minus one, so number 3 finds "Tri amp" at index 2. The order
// must follow the project's configuration list.
const char16_t* const kNames[] = {u"Single amp", u"Bi amp", u"Tri amp", u"Subwoofer"};

} // namespace

TEST_F(CrossoverConfigsTest, NewProjectHoldsOneForEachConfiguration)
{
    auto crossovers = Crossovers(project.Get());
    ASSERT_TRUE(crossovers);
    com::ComBstr name;
    EXPECT_EQ(crossovers->get_Name(name.Put()), S_OK);
    EXPECT_EQ(name.View(), u"CALIBRATION TEMPLATES");
    LONG count = 0;
    EXPECT_EQ(crossovers->get_Count(&count), S_OK);
    // Fatal, because the loop below fetches four items and uses their pointers unchecked.
    ASSERT_EQ(count, 4);

    com::ComPtr<IConfigs> configs;
    ASSERT_EQ(project->get_Configs(configs.Put()), S_OK);
    // Position, configuration number and name must agree: at i = 2 the item is "Bi amp", reports
    // number 2 and points to the second entry of the configuration list.
    for (LONG i = 1; i <= 4; ++i) {
        SCOPED_TRACE(i);
        auto item = Item(crossovers.Get(), i);
        EXPECT_EQ(NameOf(item.Get()), kNames[i - 1]);
        com::ComBstr display;
        EXPECT_EQ(item->get_DisplayName(display.Put()), S_OK);
        EXPECT_EQ(display.View(), kNames[i - 1]);
        EXPECT_EQ(ConfigIdOf(item.Get()), i);
        com::ComPtr<IConfig> config;
        com::ComPtr<IConfig> listed;
        EXPECT_EQ(item->get_Config(config.Put()), S_OK);
        EXPECT_EQ(configs->get_Item(i, listed.Put()), S_OK);
        // Compares object identity, since an equal name would not show that the item refers to the
        // project's own configuration and not to a copy.
        EXPECT_TRUE(com::IsSameObject(config.Get(), listed.Get()));

        // The name is the configuration's, whatever is put.
        EXPECT_EQ(item->put_Name(com::ComBstr(u"Other")), S_OK);
        EXPECT_EQ(NameOf(item.Get()), kNames[i - 1]);
    }

    // The collection's creation gives a plain change notice, not a creation.
    bool collectionCreated = false;
    bool collectionChanged = false;
    // Other notices may be in the record as well, so the flags gather over the whole list and no
    // fixed sequence is demanded.
    for (const auto& [kind, type] : events.Take()) {
        collectionCreated |= kind == DISPID_CollectionChanged && type == PQ_EV_CREATE;
        collectionChanged |= kind == DISPID_CollectionChanged && type == PQ_EV_DEFAULT;
    }
    EXPECT_TRUE(collectionChanged);
    EXPECT_FALSE(collectionCreated);
}

TEST_F(CrossoverConfigsTest, NullPointersAndErrorInfo)
{
    auto crossovers = Crossovers(project.Get());
    auto item = Item(crossovers.Get(), 1);
    EXPECT_EQ(item->get_Config(nullptr), E_POINTER);
    EXPECT_EQ(item->get_ConfigID(nullptr), E_POINTER);
    EXPECT_EQ(item->get_SpkrEQDesigns(nullptr), E_POINTER);
    EXPECT_EQ(item->get_Parent(nullptr), E_POINTER);

    auto support = com::QueryAs<ISupportErrorInfo>(item.Get());
    ASSERT_TRUE(support);
    EXPECT_EQ(support->InterfaceSupportsErrorInfo(ICrossoverConfig::iid), S_OK);
    EXPECT_EQ(support->InterfaceSupportsErrorInfo(IID__Collectable), S_OK);
    // S_FALSE is a success code, so the test compares the exact value; the item answers for its
    // own interface and its base, but not for its collection's.
    EXPECT_EQ(support->InterfaceSupportsErrorInfo(ICrossoverConfigs::iid), S_FALSE);

    // The parent is the collection, while the root is the project above it.
    com::ComPtr<ICrossoverConfigs> parent;
    EXPECT_EQ(item->get_Parent(parent.Put()), S_OK);
    EXPECT_TRUE(com::IsSameObject(parent.Get(), crossovers.Get()));
    com::ComPtr<IProject> root;
    EXPECT_EQ(item->get_Root(root.Put()), S_OK);
    EXPECT_TRUE(com::IsSameObject(root.Get(), project.Get()));
}

TEST_F(CrossoverConfigsTest, StreamHoldsTheTemplatesReferenceAndTheConfigurationNumber)
{
    auto crossovers = Crossovers(project.Get());
    auto tri = Item(crossovers.Get(), 3);
    ASSERT_EQ(tri->put_Timestamp(kWhen), S_OK);
    const fs::path file = Save("crossovers.pqp");

    HRESULT hr = E_FAIL;
    const auto stream = ReadObjectStream(file, tri.Get(), &hr);
    ASSERT_EQ(hr, S_OK);
    // The stream is a version word, the date, the name, the templates' reference and the
    // configuration number. The templates were never asked for here, so their reference is the
    // two-byte 0 alone, followed by 3 for tri amp.
    const auto expected = Bytes().U32(0x80010001).F64(kWhen).Text(u"Tri amp").U16(0).U32(3).Get();
    EXPECT_EQ(stream, expected);

    auto reopened = Reopen("crossovers.pqp");
    auto again = Crossovers(reopened.Get());
    LONG count = 0;
    EXPECT_EQ(again->get_Count(&count), S_OK);
    ASSERT_EQ(count, 4);
    for (LONG i = 1; i <= 4; ++i) {
        SCOPED_TRACE(i);
        auto item = Item(again.Get(), i);
        EXPECT_EQ(ConfigIdOf(item.Get()), i);
        EXPECT_EQ(NameOf(item.Get()), kNames[i - 1]);
    }
}

TEST_F(CrossoverConfigsTest, StoredConfigurationNumbersAndTheFirstLayout)
{
    auto crossovers = Crossovers(project.Get());
    auto first = Item(crossovers.Get(), 1);
    ASSERT_EQ(first->put_Timestamp(kWhen), S_OK);
    // Both IDs are read while the project is still open; the item's names the stream to overwrite,
    // the collection's serves below as a reference to the wrong class.
    com::ComBstr id;
    ASSERT_EQ(first->get_ID(id.Put()), S_OK);
    com::ComBstr listId;
    ASSERT_EQ(crossovers->get_ID(listId.Put()), S_OK);
    const ObjectId list = ObjectIdFromText(listId);
    const fs::path file = Save("layouts.pqp");
    const std::u16string stream = ObjectIdStreamName(ObjectIdFromText(id));

    // The stored name "x" matches no configuration, so the name check at the end can tell a
    // replaced name from a kept one.
    const auto header = Bytes().F64(kWhen).Text(u"x").Get();
    const BYTE someId[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    // A filled reference is a two-byte 1, the 16 bytes of an ID and a four-byte 0; an empty one is
    // just the two-byte 0.
    const std::vector<BYTE> unusedReference =
        Bytes().U16(1).Append({someId, someId + 16}).U32(0).Get();
    // E_FAIL in opened stands for any failure, while another error code must match exactly. The
    // number in configId is looked at only in rows that open.
    struct Case
    {
        const char* what;
        std::vector<BYTE> content;
        HRESULT opened;
        LONG configId;
    };
    // Each row is the whole content of the first item's stream. In the version 0 row two
    // references follow the header: the filled one is skipped, the empty one is the templates',
    // and then comes 3. The last row ends after two of the number's four bytes.
    const Case cases[] = {
        {"version 1, tri amp", Bytes().U32(0x80010001).Append(header).U16(0).U32(3).Get(), S_OK, 3},
        {"version 0 skips the first reference",
         Bytes().U32(0x80000000).Append(header).Append(unusedReference).U16(0).U32(3).Get(), S_OK,
         3},
        {"0 gives the first configuration",
         Bytes().U32(0x80010001).Append(header).U16(0).U32(0).Get(), S_OK, 1},
        {"a negative number gives the first configuration",
         Bytes().U32(0x80010001).Append(header).U16(0).I32(-5).Get(), S_OK, 1},
        {"above 4 fails", Bytes().U32(0x80010001).Append(header).U16(0).U32(5).Get(), E_FAIL, 0},
        {"a templates' reference to another class's object",
         Bytes()
             .U32(0x80010001)
             .Append(header)
             .U16(1)
             .Append({list.data(), list.data() + 16})
             .U32(0)
             .U32(3)
             .Get(),
         PelmoErrorResult(IDS_E_FORMAT), 0},
        {"cut before the number", Bytes().U32(0x80010001).Append(header).U16(0).U16(3).Get(),
         E_FAIL, 0},
    };
    // Every pass overwrites the same stream, and the reopened project goes out of scope before the
    // next pass writes to the file.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(WriteStream(file, stream, c.content), S_OK);
        auto reopened = Reopen("layouts.pqp");
        auto again = Crossovers(reopened.Get());
        com::ComPtr<ICrossoverConfig> item;
        // A bad stream shows up here and not on opening: Reopen expects success for the failing
        // rows too.
        const HRESULT got = again->get_Item(1, item.Put());
        if (c.opened != S_OK) {
            EXPECT_TRUE(FAILED(got));
            if (c.opened != E_FAIL) {
                EXPECT_EQ(got, c.opened);
            }
            continue;
        }
        ASSERT_EQ(got, S_OK);
        // The number comes from the stream and not from the position, so the item at position 1
        // can be tri amp.
        EXPECT_EQ(ConfigIdOf(item.Get()), c.configId);
        // The stored name gives way to the configuration's.
        EXPECT_EQ(NameOf(item.Get()), kNames[c.configId - 1]);
    }
}

TEST_F(CrossoverConfigsTest, LoadAddsTheSubwooferConfigurationOfAnOlderFile)
{
    auto crossovers = Crossovers(project.Get());
    com::ComBstr listId;
    ASSERT_EQ(crossovers->get_ID(listId.Put()), S_OK);
    std::vector<com::ComBstr> ids;
    // Only the first three IDs are collected; the fourth item is the one the rewritten list leaves
    // out.
    for (LONG i = 1; i <= 3; ++i) {
        com::ComBstr id;
        ASSERT_EQ(Item(crossovers.Get(), i)->get_ID(id.Put()), S_OK);
        ids.push_back(id);
    }
    crossovers = nullptr;
    const fs::path file = Save("older.pqp");

    // The list as a file without the fourth configuration holds it.
    Bytes list;
    // A version word and the count, then 20 bytes for each entry, an ID and a four-byte 0: 8 + 3 *
    // 20 = 68 bytes in all.
    list.U32(0x80010001).U32(3);
    for (const auto& id : ids) {
        const ObjectId objectId = ObjectIdFromText(id);
        list.Append({objectId.data(), objectId.data() + 16}).U32(0);
    }
    ASSERT_EQ(WriteStream(file, ObjectIdStreamName(ObjectIdFromText(listId)), list.Get()), S_OK);

    auto reopened = Reopen("older.pqp");
    auto again = Crossovers(reopened.Get());
    LONG count = 0;
    EXPECT_EQ(again->get_Count(&count), S_OK);
    ASSERT_EQ(count, 4);
    // The list named three items, so the fourth was made while loading; it must carry the right
    // number and name, not merely fill the count.
    EXPECT_EQ(ConfigIdOf(Item(again.Get(), 4).Get()), PQ_SUBWOOFER);
    EXPECT_EQ(NameOf(Item(again.Get(), 4).Get()), u"Subwoofer");
    // A current file gains nothing: the subwoofer one is there.
    ASSERT_EQ(reopened->SaveFileAs(folder.File("newer.pqp")), S_OK);
    // Saved with the added item and loaded a third time: adding without looking would now give
    // five.
    ASSERT_EQ(reopened->CloseFile(), S_OK);
    auto newer = Reopen("newer.pqp");
    EXPECT_EQ(Crossovers(newer.Get())->get_Count(&count), S_OK);
    EXPECT_EQ(count, 4);
}

TEST_F(CrossoverConfigsTest, AddConfigRefusesAConfigurationItHolds)
{
    auto crossovers = Crossovers(project.Get());
    com::ComPtr<IConfigs> configs;
    com::ComPtr<IConfig> bi;
    ASSERT_EQ(project->get_Configs(configs.Put()), S_OK);
    ASSERT_EQ(configs->get_Item(2, bi.Put()), S_OK);
    // AddConfig is called through the implementing class, so the interface pointer is cast down to
    // it.
    auto* collection = static_cast<CCrossoverConfigs*>(crossovers.Get());
    com::ComPtr<ICrossoverConfig> added;
    // A crossover configuration is named after its configuration, so a second one for "Bi amp" is
    // refused as a duplicate name.
    EXPECT_EQ(collection->AddConfig(bi.Get(), added.Put()), PelmoErrorResult(IDS_E_DUPLICATENAME));
    // The text belongs to the latest failure, so it is read before any other call can replace it.
    EXPECT_EQ(ErrorText(), u"An item with that name already exists in the collection");
    EXPECT_FALSE(added);
    EXPECT_EQ(collection->AddConfig(nullptr, added.Put()), E_POINTER);
    EXPECT_EQ(collection->AddConfig(bi.Get(), nullptr), E_POINTER);
    LONG count = 0;
    EXPECT_EQ(crossovers->get_Count(&count), S_OK);
    EXPECT_EQ(count, 4);
}

TEST_F(CrossoverConfigsTest, RemovedConfigurationLetsGoOfItsConfiguration)
{
    if (!ClassMap::Get().Find(ToObjectId(IID_ISpkrEQDesigns)))
        FAIL() << "the templates' collection class is not in the module";
    auto crossovers = Crossovers(project.Get());
    // This reference keeps the object alive past its removal, so the test can ask it what an
    // orphan answers.
    auto bi = Item(crossovers.Get(), 2);
    EXPECT_EQ(crossovers->Remove(2), S_OK);
    LONG count = 0;
    EXPECT_EQ(crossovers->get_Count(&count), S_OK);
    EXPECT_EQ(count, 3);
    com::ComPtr<IConfig> config;
    // Once removed, the item has no configuration to give, and the number fails in the same way
    // instead of returning a stale 2.
    EXPECT_EQ(bi->get_Config(config.Put()), PelmoErrorResult(IDS_E_ORPHANED));
    LONG id = 0;
    EXPECT_EQ(bi->get_ConfigID(&id), PelmoErrorResult(IDS_E_ORPHANED));
}

TEST_F(CrossoverConfigsTest, TakesTheProjectsPropertyNameWhenTheSwitchIsOn)
{
    CRegKey key;
    ASSERT_EQ(key.Create(HKEY_CURRENT_USER, "Software\\Tavo\\Pelmo"), ERROR_SUCCESS);
    key.SetDWORDValue("UseTypeLibNames", 1);
    // The switch is cached, so the cache is dropped after the registry write and before the
    // collection is asked for; otherwise an earlier value could still decide the name.
    ResetUseTypeLibNamesCache();
    auto crossovers = Crossovers(project.Get());
    com::ComBstr name;
    EXPECT_EQ(crossovers->get_Name(name.Put()), S_OK);
    EXPECT_EQ(name.View(), u"CrossoverConfigs");
}

TEST_F(CrossoverConfigsTest, TemplatesAreMadeOnFirstUseAndGoWithTheirConfiguration)
{
    // Removing a template empties its correction sets too.
    if (!ClassMap::Get().Find(ToObjectId(IID_ISpkrEQDesigns)) ||
        !ClassMap::Get().Find(ToObjectId(IID_ISpkrCorrectionGroups)))
        FAIL() << "the template or correction set classes are not in the module";
    auto crossovers = Crossovers(project.Get());
    auto tri = Item(crossovers.Get(), 3);
    // Taking the events empties the record, so the comparison below sees only what the first
    // request for the templates causes.
    events.Take();

    com::ComPtr<ISpkrEQDesigns> designs;
    ASSERT_EQ(tri->get_SpkrEQDesigns(designs.Put()), S_OK);
    // Exactly one notice is expected, a creation reported as an item change. The second request
    // returns the same object and gives none.
    const std::vector<std::pair<DISPID, LONG>> created = {{DISPID_ItemChanged, PQ_EV_CREATE}};
    EXPECT_EQ(events.Take(), created);
    com::ComPtr<ISpkrEQDesigns> again;
    ASSERT_EQ(tri->get_SpkrEQDesigns(again.Put()), S_OK);
    EXPECT_TRUE(com::IsSameObject(designs.Get(), again.Get()));
    EXPECT_TRUE(events.Take().empty());
    com::ComBstr name;
    EXPECT_EQ(designs->get_Name(name.Put()), S_OK);
    EXPECT_EQ(name.View(), u"TEMPLATES");

    // The object base reaches it by position.
    auto* item = static_cast<CCrossoverConfig*>(tri.Get());
    com::ComVariant child;
    EXPECT_EQ(item->GetChildCollection(0, &child), S_OK);
    ASSERT_EQ(V_VT(&child), VT_DISPATCH);
    EXPECT_TRUE(com::IsSameObject(V_DISPATCH(&child), designs.Get()));
    // Child collections count from 0 and this class has one, so index 1 is past the end; that
    // answer comes as S_FALSE even with a null out pointer.
    EXPECT_EQ(item->GetChildCollection(1, nullptr), S_FALSE);

    com::ComPtr<ISpkrEQDesign> first;
    com::ComPtr<ISpkrEQDesign> second;
    // Two templates, so that the removal has to empty the collection and not just drop its first
    // item.
    ASSERT_EQ(designs->Add(com::ComBstr(u"A"), first.Put()), S_OK);
    ASSERT_EQ(designs->Add(com::ComBstr(u"B"), second.Put()), S_OK);
    // Removal reaches down the tree: the templates' collection ends up empty, and both the
    // configuration and the template still held here become orphans.
    EXPECT_EQ(crossovers->Remove(3), S_OK);
    LONG count = -1;
    EXPECT_EQ(designs->get_Count(&count), S_OK);
    EXPECT_EQ(count, 0);
    LONG id = 0;
    EXPECT_EQ(tri->get_ConfigID(&id), PelmoErrorResult(IDS_E_ORPHANED));
    com::ComPtr<IProject> root;
    EXPECT_EQ(first->get_Root(root.Put()), PelmoErrorResult(IDS_E_ORPHANED));
}

TEST_F(CrossoverConfigsTest, ConfigurationIsKeptWhenATemplateCannotBeRemoved)
{
    if (!ClassMap::Get().Find(ToObjectId(IID_ISpkrEQDesigns)))
        FAIL() << "the templates' collection class is not in the module";
    auto crossovers = Crossovers(project.Get());
    auto bi = Item(crossovers.Get(), 2);
    com::ComPtr<ISpkrEQDesigns> designs;
    com::ComPtr<ISpkrEQDesign> held;
    ASSERT_EQ(bi->get_SpkrEQDesigns(designs.Put()), S_OK);
    ASSERT_EQ(designs->Add(com::ComBstr(u"Held"), held.Put()), S_OK);
    // The lock is what keeps the template from being removed.
    ASSERT_EQ(held->put_Locks(1), S_OK);

    auto* item = static_cast<CCrossoverConfig*>(bi.Get());
    // The refusal is S_FALSE, a success code, so a caller that tests only for failure would miss
    // it and go on with the removal.
    EXPECT_EQ(item->BeforeRemove(), S_FALSE);
    EXPECT_EQ(ErrorText(), u"Not all items could be removed from the collection.");
    LONG count = -1;
    EXPECT_EQ(designs->get_Count(&count), S_OK);
    EXPECT_EQ(count, 1);
    // After a refusal the item must still be attached: number and name answer as before, where a
    // removed item would report that it is orphaned.
    EXPECT_EQ(ConfigIdOf(bi.Get()), PQ_BIAMP);
    EXPECT_EQ(NameOf(bi.Get()), u"Bi amp");
}
