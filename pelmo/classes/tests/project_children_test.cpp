// The roots' child collections: made on first use with their names and one root event, walked
// in the child order, written as references and found again after reopening, and the Data
// collection that files of older versions lack.
#include "ClassTestSupport.h"

#include "pelmo/classes/BoxCfgInterfaces.h"
#include "pelmo/classes/CatalogueInterfaces.h"
#include "pelmo/classes/DesignInterfaces.h"
#include "pelmo/classes/MeasureLinkInterfaces.h"
#include "pelmo/classes/RoomInterfaces.h"
#include "pelmo/classes/SpeakerInterfaces.h"

#include "win/Registry.h"

#include <testing/OleFileStreams.h>

#include <algorithm>

using namespace class_test;

namespace {

using Events = std::vector<std::pair<DISPID, LONG>>;

// Reads the name by dispatch id rather than through a typed interface, so one helper serves the
// collections and the single items alike. The variant starts empty, so a call that leaves it so
// gives "?", which then shows up in the failed comparison.
std::u16string NameOf(IDispatch* object)
{
    com::ComVariant name;
    com::GetPropertyByDispid(object, PQ_DISPNAME, &name);
    return V_VT(&name) == VT_BSTR ? TextOf(V_BSTR(&name)) : u"?";
}

// Gives the object's id as text. ObjectIdFromText turns that text into the binary id, from which
// ObjectIdStreamName makes the name of the object's stream, so tests can find a stored object in
// the file.
std::u16string IdOf(IDispatch* object)
{
    com::ComVariant id;
    com::GetPropertyByDispid(object, PQ_DISPID, &id);
    return V_VT(&id) == VT_BSTR ? TextOf(V_BSTR(&id)) : u"?";
}

// A value that is not a VT_BOOL counts as not modified, and any VT_BOOL other than VARIANT_FALSE
// counts as modified.
bool Modified(_Root* root)
{
    com::ComVariant modified;
    root->get_Modified(&modified);
    return V_VT(&modified) == VT_BOOL && V_BOOL(&modified) != VARIANT_FALSE;
}

// The value goes to the current user's registry first and the cache is reset after it, so that
// names given from here on follow the new value within the same process. ASSERT_EQ needs a
// function that returns void, and a failure leaves this function but not the calling test.
void SetUseTypeLibNames(DWORD value)
{
    CRegKey key;
    ASSERT_EQ(key.Create(HKEY_CURRENT_USER, "Software\\Tavo\\Pelmo"), ERROR_SUCCESS);
    key.SetDWORDValue("UseTypeLibNames", value);
    ResetUseTypeLibNamesCache();
}

// Gets one of the project's children through its typed getter.
using ChildGetter = HRESULT (*)(IProject*, IDispatch**);
// Takes the member getter as a template argument, so each instance is a plain function with the
// ChildGetter signature and can stand in a table. The reference that the getter returns passes
// straight to the caller through out, with no AddRef or Release here. The pointer starts as null,
// so out is null when a getter fails without setting it.
template <class I, HRESULT (IProject::*Getter)(I**)> HRESULT Get(IProject* project, IDispatch** out)
{
    I* child = nullptr;
    const HRESULT hr = (project->*Getter)(&child);
    *out = child;
    return hr;
}

// One row per child collection. Which of the two names is expected depends on UseTypeLibNames at
// the time the collection is handed out.
struct ProjectChild
{
    // Labels the trace of a failed row.
    const char* property;
    ChildGetter get;
    const IID* iid;
    const char16_t* name;        // from the string table
    const char16_t* libraryName; // from the type library
};

// The order here is not that of GetChildCollection: Experiments stands second here but has index 3
// in the child walk. Do not use a row's position as a child index.
const ProjectChild kProjectChildren[] = {
    {"SpeakerEQs", &Get<ISpeakerEQs, &IProject::get_SpeakerEQs>, &IID_ISpeakerEQs, u"SPEAKERS",
     u"SpeakerEQs"},
    {"Experiments", &Get<IExperiments, &IProject::get_Experiments>, &IID_IExperiments,
     u"SPEAKER MEASURE WIZARD RESULTS", u"Experiments"},
    {"CrossoverConfigs", &Get<ICrossoverConfigs, &IProject::get_CrossoverConfigs>,
     &IID_ICrossoverConfigs, u"CALIBRATION TEMPLATES", u"CrossoverConfigs"},
    {"Rooms", &Get<IRoomEQs, &IProject::get_Rooms>, &IID_IRoomEQs, u"ROOM MEASUREMENTS", u"Rooms"},
    {"BoxCfgs", &Get<IBoxCfgs, &IProject::get_BoxCfgs>, &IID_IBoxCfgs, u"Kwt CONFIGURATIONS",
     u"BoxCfgs"},
    {"Data", &Get<IData, &IProject::get_Data>, &IID_IData, u"Data", u"Data"},
};

// Gives each test a new project with the recorder already attached, so even the event of the first
// getter is heard. Members are destroyed in reverse order: the recorder goes before the project,
// and the project before the folder that holds its files.
class ProjectChildrenTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        project = NewProject();
        events.Advise(project.Get());
    }
    // Closes the file after saving, so that the stream helpers can open it by the returned path.
    // The checks are EXPECT because ASSERT cannot be used in a function that returns a value.
    fs::path SaveAndClose(const std::string& name)
    {
        EXPECT_EQ(project->SaveFileAs(folder.File(name)), S_OK);
        EXPECT_EQ(project->CloseFile(), S_OK);
        return folder.Path() / name;
    }

    TempFolder folder;
    com::ComPtr<IProject> project;
    EventRecorder events;
};

TEST_F(ProjectChildrenTest, FirstExperimentsGetCreatesItWithOneRootEvent)
{
    com::ComPtr<IExperiments> experiments;
    ASSERT_EQ(project->get_Experiments(experiments.Put()), S_OK);
    EXPECT_EQ(NameOf(experiments.Get()), u"SPEAKER MEASURE WIZARD RESULTS");
    EXPECT_TRUE(Modified(project.Get()));
    // Taking the records also empties the recorder, so the later check sees nothing but what the
    // second get fires.
    const auto heard = events.TakeRecords();
    ASSERT_EQ(heard.size(), 1u);
    // The event names the project as its item, not the new collection: making a child is told as a
    // change of the root.
    EXPECT_EQ(heard[0].kind, 3);
    EXPECT_TRUE(com::IsSameObject(heard[0].item, project.Get()));

    // The second get must hand out the same object and stay silent, since the collection is made
    // once and then kept.
    com::ComPtr<IExperiments> again;
    ASSERT_EQ(project->get_Experiments(again.Put()), S_OK);
    EXPECT_TRUE(com::IsSameObject(again.Get(), experiments.Get()));
    EXPECT_TRUE(events.Take().empty());
    EXPECT_EQ(project->get_Experiments(nullptr), E_POINTER);
}

TEST_F(ProjectChildrenTest, ChildrenAreNamedByTheStringTableOrTheTypeLibrary)
{
    for (DWORD useTypeLibNames : {0u, 1u}) {
        SetUseTypeLibNames(useTypeLibNames);
        // A fresh project for each setting makes the getters create their collections under that
        // setting. Rooms, for example, is "ROOM MEASUREMENTS" with 0 and "Rooms" with 1, while
        // Data has the same name either way.
        auto fresh = NewProject();
        for (const auto& child : kProjectChildren) {
            SCOPED_TRACE(std::string(child.property) + (useTypeLibNames ? " on" : " off"));
            com::ComPtr<IDispatch> collection;
            ASSERT_EQ(child.get(fresh.Get(), collection.Put()), S_OK);
            EXPECT_EQ(NameOf(collection.Get()), useTypeLibNames ? child.libraryName : child.name);
        }
    }
}

TEST_F(ProjectChildrenTest, TypeLibraryNamesAreGivenAgainAfterReopening)
{
    {
        // The inner scope ends the test's own reference to the collection before the project is
        // saved and closed.
        com::ComPtr<IRoomEQs> rooms;
        ASSERT_EQ(project->get_Rooms(rooms.Put()), S_OK);
        EXPECT_EQ(NameOf(rooms.Get()), u"ROOM MEASUREMENTS");
    }
    SaveAndClose("names.pqp");
    SetUseTypeLibNames(1);
    auto reopened = NewProject();
    ASSERT_EQ(reopened->OpenFile(folder.File("names.pqp")), S_OK);
    com::ComPtr<IRoomEQs> rooms;
    ASSERT_EQ(reopened->get_Rooms(rooms.Put()), S_OK);
    // The file was saved while the collection was called "ROOM MEASUREMENTS". The new name shows
    // that the setting in force on reopening decides, not the one at the time of saving.
    EXPECT_EQ(NameOf(rooms.Get()), u"Rooms");
    // Giving the other name while loading must not count as a change, or opening a file under
    // another setting would leave it modified.
    EXPECT_FALSE(Modified(reopened.Get()));
}

TEST_F(ProjectChildrenTest, ChildWalkMakesAllSixInItsOwnOrder)
{
    // The walk is called on the class itself, so the interface pointer is cast down to CProject.
    auto* root = static_cast<CProject*>(project.Get());
    // The index order of the walk, with Experiments fourth and Data last.
    const IID* order[] = {&IID_ISpeakerEQs,  &IID_ICrossoverConfigs, &IID_IRoomEQs,
                          &IID_IExperiments, &IID_IBoxCfgs,          &IID_IData};
    for (LONG i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        com::ComVariant child;
        ASSERT_EQ(root->GetChildCollection(i, &child), S_OK);
        ASSERT_EQ(V_VT(&child), VT_DISPATCH);
        // Asking for the expected interface shows which collection stands at this index, as the
        // walk itself hands out a plain VT_DISPATCH.
        com::ComPtr<IUnknown> typed;
        EXPECT_EQ(V_DISPATCH(&child)->QueryInterface(*order[i], typed.PutVoid()), S_OK);
    }
    // The walk creates the missing collections just as the typed getters do, so it leaves a new
    // project modified.
    EXPECT_TRUE(Modified(project.Get()));
    com::ComVariant untouched;
    // Valid indexes are 0 to 5. The first one past them answers S_FALSE, a success code that ends
    // a walk, and leaves the caller's variant empty.
    EXPECT_EQ(root->GetChildCollection(6, &untouched), S_FALSE);
    EXPECT_EQ(V_VT(&untouched), VT_EMPTY);
    EXPECT_EQ(root->GetChildCollection(0, nullptr), E_POINTER);
}

TEST_F(ProjectChildrenTest, ChildrenAreFoundAgainAfterReopening)
{
    std::vector<std::u16string> ids;
    for (const auto& child : kProjectChildren) {
        com::ComPtr<IDispatch> collection;
        ASSERT_EQ(child.get(project.Get(), collection.Put()), S_OK);
        // Ids are kept in table order, so ids[i] belongs to kProjectChildren[i] in the check after
        // reopening.
        ids.push_back(IdOf(collection.Get()));
    }
    const fs::path file = SaveAndClose("children.pqp");

    // Six present references of 22 bytes around the catalogue flag, then the workspace flag.
    HRESULT hr = E_FAIL;
    const auto root = ReadStream(file, u"ROOT", &hr);
    // The 20 bytes in front are the root's id (16) and Locks (4). With five references, the
    // catalogue flag, the sixth reference and the workspace flag this makes 20 + 110 + 2 + 22 + 2
    // = 156 bytes.
    EXPECT_EQ(root.size(), 20u + 5 * 22 + 2 + 22 + 2);

    auto reopened = NewProject();
    ASSERT_EQ(reopened->OpenFile(folder.File("children.pqp")), S_OK);
    for (std::size_t i = 0; i < std::size(kProjectChildren); ++i) {
        SCOPED_TRACE(kProjectChildren[i].property);
        com::ComPtr<IDispatch> collection;
        ASSERT_EQ(kProjectChildren[i].get(reopened.Get(), collection.Put()), S_OK);
        // Equal ids prove that the stored collection was found. A collection made anew would have
        // an id of its own.
        EXPECT_EQ(IdOf(collection.Get()), ids[i]);
    }
    // Getting collections that are already in the file is no change, unlike the first get in a new
    // project.
    EXPECT_FALSE(Modified(reopened.Get()));
}

TEST_F(ProjectChildrenTest, OlderFilesOpenWithANewDataCollection)
{
    // The fixture's project is never saved here. It just lends a valid root id for the files built
    // by hand.
    com::ComBstr id;
    ASSERT_EQ(project->get_ID(id.Put()), S_OK);
    const ObjectId rootId = ObjectIdFromText(id.Get());
    // The root header that both streams share: 16 bytes of id and a zero Locks word, 20 bytes in
    // all. The 12 bytes of content after it are six two-byte zero flags, so they end before the
    // flags for Data and the workspace.
    Bytes header;
    header.Append(std::vector<BYTE>(rootId.data(), rootId.data() + 16)).U32(0);
    // Five absent children and no catalogue: the content of versions up to 0x1000.
    const std::vector<BYTE> content(12, 0);

    // One file has the versioned stream next to the legacy one. The other has ROOT alone, so the
    // reader must manage without a version word.
    const struct
    {
        const char* what;
        bool withV200;
    } cases[] = {{"version 0x1000", true}, {"legacy ROOT stream only", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path file = folder.Path() / (std::string(c.what) + ".pqp");
        {
            com::ComPtr<IStorage> storage;
            ASSERT_EQ(StgCreateDocfile(file.string().c_str(),
                                       STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0,
                                       storage.Put()),
                      S_OK);
            // The storage was created for exclusive use, so it has to be let go before WriteStream
            // opens the same file by its path.
            storage.Release();
            ASSERT_EQ(
                WriteStream(file, u"ROOT", Bytes().Append(header.Get()).Append(content).Get()),
                S_OK);
            if (c.withV200) {
                // The same header and content as in ROOT, with the version word in front: 4 + 20 +
                // 12 = 36 bytes against 32.
                ASSERT_EQ(
                    WriteStream(file, u"ROOT-V200",
                                Bytes().U32(0x8FFF1000).Append(header.Get()).Append(content).Get()),
                    S_OK);
            }
        }
        auto old = NewProject();
        ASSERT_EQ(old->OpenFile(com::ComBstr(com::Utf16FromUtf8(file.string()))), S_OK);
        com::ComPtr<IData> data;
        ASSERT_EQ(old->get_Data(data.Put()), S_OK);
        // Starts at -1, so that a count of 0 must have come from the call.
        LONG count = -1;
        EXPECT_EQ(data->get_Count(&count), S_OK);
        EXPECT_EQ(count, 0);
        // The old content ends before the workspace flag, and that must read as no workspace data,
        // not as an error.
        com::ComVariant workspace;
        EXPECT_EQ(old->get_WorkspaceData(&workspace), S_OK);
        EXPECT_EQ(V_VT(&workspace), VT_EMPTY);
    }
}

// A damaged file whose Data list names the Experiments collection: the list is refused with
// 4014 instead of taking that collection for a datum, and stays as stored.
TEST_F(ProjectChildrenTest, DataListNamingAnotherClassIsRefused)
{
    // One datum gives the stored list exactly one entry, whose id can then be replaced.
    com::ComPtr<IData> data;
    ASSERT_EQ(project->get_Data(data.Put()), S_OK);
    com::ComPtr<IDatum> datum;
    ASSERT_EQ(data->Add(com::ComBstr(u"d"), datum.Put()), S_OK);
    com::ComPtr<IExperiments> experiments;
    ASSERT_EQ(project->get_Experiments(experiments.Put()), S_OK);
    // The ids are read while the objects are still held, because the references are dropped before
    // the file is closed.
    const std::u16string dataId = IdOf(data.Get());
    const ObjectId experimentsId = ObjectIdFromText(com::ComBstr(IdOf(experiments.Get())).Get());
    datum = nullptr;
    data = nullptr;
    experiments = nullptr;
    const fs::path file = SaveAndClose("confused.pqp");

    const std::u16string listName =
        ObjectIdStreamName(ObjectIdFromText(com::ComBstr(dataId).Get()));
    HRESULT hr = S_OK;
    std::vector<BYTE> list = ReadStream(file, listName, &hr);
    ASSERT_EQ(hr, S_OK);
    // Eight bytes in front and one entry of 20 bytes for the single datum.
    ASSERT_EQ(list.size(), 8u + 20u);
    // The entry begins with the 16-byte id, so bytes 8 to 23 now name the Experiments collection.
    // The last four bytes of the entry stay as they were, and so does the length of the list.
    std::copy(experimentsId.data(), experimentsId.data() + 16, list.begin() + 8);
    ASSERT_EQ(WriteStream(file, listName, list), S_OK);

    auto reopened = NewProject();
    ASSERT_EQ(reopened->OpenFile(folder.File("confused.pqp")), S_OK);
    // The project loads the list when it hands the collection out, and refuses it each time:
    // never the other class's object, nor an empty list in its place.
    for (int ask = 0; ask < 2; ++ask) {
        // 0x0FAE, the low word of the result, is 4014. The second round shows that the first
        // refusal leaves no half-loaded collection behind for the next get.
        EXPECT_EQ(reopened->get_Data(data.Put()), static_cast<HRESULT>(0x80040FAE));
        EXPECT_FALSE(data);
    }
    // The Experiments collection itself is untouched by the refusal.
    ASSERT_EQ(reopened->get_Experiments(experiments.Put()), S_OK);
    // No experiment was added, so the collection loads as an empty one.
    LONG count = -1;
    EXPECT_EQ(experiments->get_Count(&count), S_OK);
    EXPECT_EQ(count, 0);
    // Saving does not rewrite the refused list; a whole save is refused.
    ASSERT_EQ(reopened->SaveFile(), S_OK);
    // SaveFile above succeeds without needing the list, while SaveFileAs has to copy the whole
    // tree and so runs into the same refusal as the getter.
    EXPECT_EQ(reopened->SaveFileAs(folder.File("confused.pqp")),
              static_cast<HRESULT>(0x80040FAE));
    ASSERT_EQ(reopened->CloseFile(), S_OK);
    // Compared byte for byte with the altered list, after the file is closed.
    EXPECT_EQ(ReadStream(file, listName, &hr), list);
}

TEST(SpecificationsChildren, FirstGetsNameTheCollectionsWithOneEventEach)
{
    TempFolder folder;
    for (DWORD useTypeLibNames : {0u, 1u}) {
        SCOPED_TRACE(useTypeLibNames);
        SetUseTypeLibNames(useTypeLibNames);
        // A new library for each setting, so both collections are made and named under it.
        auto specifications = NewSpecifications();
        EventRecorder events;
        events.Advise(specifications.Get());
        com::ComPtr<IManufacturers> manufacturers;
        ASSERT_EQ(specifications->get_Manufacturers(manufacturers.Put()), S_OK);
        EXPECT_EQ(NameOf(manufacturers.Get()),
                  useTypeLibNames ? u"Manufacturers" : u"MANUFACTURERS");
        // The inner parentheses keep the commas of the braces from splitting the macro's
        // arguments. Take empties the recorder, so the next check counts the Microphones event
        // alone.
        EXPECT_EQ(events.Take(), (Events{{3, -1}}));
        com::ComPtr<IMicrophones> microphones;
        ASSERT_EQ(specifications->get_Microphones(microphones.Put()), S_OK);
        EXPECT_EQ(NameOf(microphones.Get()), useTypeLibNames ? u"Microphones" : u"MICROPHONES");
        EXPECT_EQ(events.Take(), (Events{{3, -1}}));
        EXPECT_TRUE(Modified(specifications.Get()));

        auto* root = static_cast<CSpecifications*>(specifications.Get());
        com::ComVariant past;
        // A library has two child collections, at 0 and 1, so index 2 is the first past the end.
        EXPECT_EQ(root->GetChildCollection(2, &past), S_FALSE);
    }
}

} // namespace

namespace {

// A project file, read by an independent reader of compound files: the root streams, the
// directory, the version table and one stream per saved object.
TEST_F(ProjectChildrenTest, IndependentReaderSeesTheProjectStreams)
{
    com::ComPtr<IExperiments> experiments;
    ASSERT_EQ(project->get_Experiments(experiments.Put()), S_OK);
    com::ComPtr<IExperiment> experiment;
    ASSERT_EQ(experiments->Add(com::ComBstr(u"Run 1"), experiment.Put()), S_OK);
    // Both ids are needed for the expected stream names, so they are read before the objects are
    // released.
    const std::u16string collectionId = IdOf(experiments.Get());
    const std::u16string itemId = IdOf(experiment.Get());
    experiment = nullptr;
    experiments = nullptr;
    const fs::path file = SaveAndClose("streams.pqp");

    // No value means that the reader could not be used, and the test is then skipped rather than
    // failed.
    std::optional<std::vector<std::string>> seen = sorvan::testing::StreamsByOlefile(file);
    if (!seen)
        GTEST_SKIP() << "python3 with olefile (Debian python3-olefile) is not installed";
    // Both lists are sorted, so the order in which the reader lists the streams does not matter.
    std::sort(seen->begin(), seen->end());
    // Four fixed streams and one for each saved object, here the collection and its item, make
    // six. The five collections that were never asked for must not appear.
    std::vector<std::string> expected = {"ROOT", "ROOT-V200", "ROOTDIR-V100", "VERSIONINFO-V000"};
    for (const auto& id : {collectionId, itemId})
        expected.push_back(
            com::Utf8FromUtf16(ObjectIdStreamName(ObjectIdFromText(com::ComBstr(id).Get()))));
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(*seen, expected);
}

} // namespace

namespace {

// The stream names of a compound file as an independent reader lists them; empty when that
// reader is not installed.
std::vector<std::string> StreamsOf(const fs::path& file)
{
    // A missing reader becomes an empty list. A saved project has at least its root streams, so
    // callers can take empty to mean that there is no reader.
    std::vector<std::string> seen =
        sorvan::testing::StreamsByOlefile(file).value_or(std::vector<std::string>{});
    std::sort(seen.begin(), seen.end());
    return seen;
}

// Saving an opened project under another name walks the whole tree to copy it; the collections
// that no owner ever made stay unmade, so both saves write the same objects and the opened
// project is not changed by the copy.
TEST_F(ProjectChildrenTest, SaveAsOfAnOpenedProjectWritesTheStreamsSaveWrites)
{
    {
        // Two of the six collections are made, each with an item, so the copy has both made and
        // unmade children to deal with.
        com::ComPtr<IExperiments> experiments;
        ASSERT_EQ(project->get_Experiments(experiments.Put()), S_OK);
        com::ComPtr<IExperiment> experiment;
        ASSERT_EQ(experiments->Add(com::ComBstr(u"Run 1"), experiment.Put()), S_OK);
        com::ComPtr<IRoomEQs> rooms;
        ASSERT_EQ(project->get_Rooms(rooms.Put()), S_OK);
        com::ComPtr<IRoomEQ> room;
        ASSERT_EQ(rooms->Add(com::ComBstr(u"Lounge"), room.Put()), S_OK);
    }
    const fs::path saved = SaveAndClose("saved.pqp");

    auto opened = NewProject();
    ASSERT_EQ(opened->OpenFile(com::ComBstr(saved.u16string().c_str())), S_OK);
    // This save gives the list of streams that the copy and the copy's own save are compared with.
    ASSERT_EQ(opened->SaveFile(), S_OK);
    const std::vector<std::string> afterSave = StreamsOf(saved);
    if (afterSave.empty())
        GTEST_SKIP() << "python3 with olefile (Debian python3-olefile) is not installed";

    const fs::path copy = folder.Path() / "copy.pqp";
    ASSERT_EQ(opened->SaveFileAs(com::ComBstr(copy.u16string().c_str())), S_OK);
    EXPECT_FALSE(Modified(opened.Get())) << "the copy made nothing new";
    // Had the copy made the four missing collections, it would have more streams than the saved
    // file.
    EXPECT_EQ(StreamsOf(copy), afterSave);
    ASSERT_EQ(opened->CloseFile(), S_OK);

    // The copy holds the same tree, and its own save adds nothing either.
    auto reopened = NewProject();
    ASSERT_EQ(reopened->OpenFile(com::ComBstr(copy.u16string().c_str())), S_OK);
    com::ComPtr<IExperiments> experiments;
    ASSERT_EQ(reopened->get_Experiments(experiments.Put()), S_OK);
    LONG count = 0;
    ASSERT_EQ(experiments->get_Count(&count), S_OK);
    EXPECT_EQ(count, 1);
    experiments = nullptr;
    ASSERT_EQ(reopened->SaveFile(), S_OK);
    EXPECT_EQ(StreamsOf(copy), afterSave);
}

// A library with one manufacturer and one model of that name.
com::ComPtr<IModel> AddModel(ISpecifications* library, const char16_t* manufacturerName,
                             const char16_t* modelName)
{
    // Goes down from the library to the model and adds a manufacturer on every call. The returned
    // reference is one more on a model that the library also holds, so a caller may drop it.
    com::ComPtr<IManufacturers> manufacturers;
    EXPECT_EQ(library->get_Manufacturers(manufacturers.Put()), S_OK);
    com::ComPtr<IManufacturer> manufacturer;
    EXPECT_EQ(manufacturers->Add(com::ComBstr(manufacturerName), manufacturer.Put()), S_OK);
    com::ComPtr<IModels> models;
    EXPECT_EQ(manufacturer->get_Models(models.Put()), S_OK);
    com::ComPtr<IModel> model;
    EXPECT_EQ(models->Add(com::ComBstr(modelName), model.Put()), S_OK);
    return model;
}

// Putting a new library makes every speaker resolve its model again, in the new library.
TEST_F(ProjectChildrenTest, NewLibraryRelinksTheSpeakers)
{
    auto first = NewSpecifications();
    auto model = AddModel(first.Get(), u"Acme", u"Tower");
    com::ComPtr<ISpeakerEQs> speakers;
    ASSERT_EQ(project->get_SpeakerEQs(speakers.Put()), S_OK);
    com::ComPtr<ISpeakerEQ> speaker;
    // The speaker is tied to a model of the first library, and the project has not been given a
    // library yet.
    ASSERT_EQ(speakers->Add(com::ComBstr(u"Left"), model.Get(), speaker.Put()), S_OK);
    com::ComPtr<ISpecifications> linked;
    ASSERT_EQ(project->get_Specifications(linked.Put()), S_OK);
    EXPECT_TRUE(com::IsSameObject(linked.Get(), first.Get())); // taken from the first speaker

    auto second = NewSpecifications();
    // The second library needs the same manufacturer and model names, so that the speaker's model
    // has a counterpart there.
    AddModel(second.Get(), u"Acme", u"Tower");
    ASSERT_EQ(project->put_Specifications(second.Get()), S_OK);
    ASSERT_EQ(project->get_Specifications(linked.Put()), S_OK);
    EXPECT_TRUE(com::IsSameObject(linked.Get(), second.Get()));

    com::ComPtr<IModel> relinked;
    ASSERT_EQ(speaker->get_Model(relinked.Put()), S_OK);
    ASSERT_TRUE(relinked);
    // Both libraries have a model called "Tower", so the name cannot tell them apart. The model's
    // root can, and it must be the second library.
    com::ComPtr<ISpecifications> modelRoot;
    ASSERT_EQ(relinked->get_Root(modelRoot.Put()), S_OK);
    EXPECT_TRUE(com::IsSameObject(modelRoot.Get(), second.Get()));
    EXPECT_EQ(NameOf(relinked.Get()), u"Tower");
}

} // namespace
