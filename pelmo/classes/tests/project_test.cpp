// The project root: its defaults, the configuration list, units, workspace data, the link to a
// specifications library, and the root content it writes and reads.
#include "ClassTestSupport.h"

#include "pelmo/ArrayValues.h"
#include "pelmo/classes/Configs.h"

#include "com/EnumVariant.h"
#include "com/SafeArray.h"

using namespace class_test;

namespace {

constexpr std::size_t kRootHeader = 20;     // "ROOT": the root node's id and Locks
constexpr std::size_t kRootV200Header = 24; // "ROOT-V200": the version word first

// A stream shorter than the header gives an empty result instead of an iterator past the end.
// Callers compare the result with the expected bytes, so a cut-off stream fails the test there.
std::vector<BYTE> ContentAfter(const std::vector<BYTE>& stream, std::size_t header)
{
    return stream.size() < header ? std::vector<BYTE>{}
                                  : std::vector<BYTE>(stream.begin() + header, stream.end());
}

// Builds a one-dimensional VT_UI1 array with lower bound 0, the form in which workspace data is
// passed.
com::ComVariant ByteArray(std::initializer_list<BYTE> values)
{
    SAFEARRAYBOUND bound{static_cast<ULONG>(values.size()), 0};
    SAFEARRAY* array = SafeArrayCreate(VT_UI1, 1, &bound);
    BYTE* data = nullptr;
    SafeArrayAccessData(array, reinterpret_cast<void**>(&data));
    std::copy(values.begin(), values.end(), data);
    // Access locks the array, and a locked array cannot be destroyed, so the lock is undone before
    // the variant takes the array over.
    SafeArrayUnaccessData(array);
    com::ComVariant value;
    V_VT(&value) = VT_ARRAY | VT_UI1;
    V_ARRAY(&value) = array;
    return value;
}

// The length comes from the bounds: 0 and 3 give 3 - 0 + 1 = 4 bytes. A variant of another type
// gives an empty vector, which no test here expects of a stored blob.
std::vector<BYTE> BytesOf(const VARIANT& value)
{
    if (V_VT(&value) != (VT_ARRAY | VT_UI1))
        return {};
    LONG lower = 0, upper = -1;
    SafeArrayGetLBound(V_ARRAY(&value), 1, &lower);
    SafeArrayGetUBound(V_ARRAY(&value), 1, &upper);
    BYTE* data = nullptr;
    SafeArrayAccessData(V_ARRAY(&value), reinterpret_cast<void**>(&data));
    std::vector<BYTE> bytes(data, data + (upper - lower + 1));
    SafeArrayUnaccessData(V_ARRAY(&value));
    return bytes;
}

// Anything other than a VT_BOOL counts as not modified.
bool Modified(_Root* root)
{
    com::ComVariant modified;
    root->get_Modified(&modified);
    return V_VT(&modified) == VT_BOOL && V_BOOL(&modified) != VARIANT_FALSE;
}

// Each test starts with a new project and a recorder that hears its events from the beginning. The
// folder is declared first and so outlives the project that keeps files in it.
class ProjectTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        project = NewProject();
        ASSERT_TRUE(project);
        events.Advise(project.Get());
    }
    // Saves as a new file and closes it, so that readers may open it.
    fs::path Save(const std::string& name)
    {
        EXPECT_EQ(project->SaveFileAs(folder.File(name)), S_OK);
        EXPECT_EQ(project->CloseFile(), S_OK);
        return folder.Path() / name;
    }

    TempFolder folder;
    com::ComPtr<IProject> project;
    EventRecorder events;
};

TEST_F(ProjectTest, NewProjectDefaults)
{
    // The name is read from the node itself, so this checks the stored text and not what a
    // property makes of it.
    const auto& node = static_cast<CProject*>(project.Get())->m_node;
    ASSERT_TRUE(node->m_pName);
    EXPECT_EQ(*node->m_pName, u"PROJECT");

    LONG units = -1;
    EXPECT_EQ(project->get_Units(&units), S_OK);
    EXPECT_EQ(units, PQ_UNITS_METRIC);

    com::ComVariant workspace;
    EXPECT_EQ(project->get_WorkspaceData(&workspace), S_OK);
    EXPECT_EQ(V_VT(&workspace), VT_EMPTY);

    // Having no library is not an error: the call succeeds and leaves the pointer null.
    com::ComPtr<ISpecifications> specifications;
    EXPECT_EQ(project->get_Specifications(specifications.Put()), S_OK);
    EXPECT_FALSE(specifications);
    // Checked after the getters above, so it also shows that reading these defaults changes
    // nothing.
    EXPECT_FALSE(Modified(project.Get()));

    EXPECT_EQ(project->get_Units(nullptr), E_POINTER);
    EXPECT_EQ(project->get_WorkspaceData(nullptr), E_POINTER);
    EXPECT_EQ(project->get_Specifications(nullptr), E_POINTER);
    EXPECT_EQ(project->get_Configs(nullptr), E_POINTER);
    EXPECT_EQ(project->put_Specifications(nullptr), E_POINTER);
}

TEST_F(ProjectTest, AnswersErrorInfoForItsInterfaceAndTheRootInterface)
{
    auto support = com::QueryAs<ISupportErrorInfo>(project.Get());
    ASSERT_TRUE(support);
    EXPECT_EQ(support->InterfaceSupportsErrorInfo(IProject::iid), S_OK);
    EXPECT_EQ(support->InterfaceSupportsErrorInfo(IID__Root), S_OK);
    // S_FALSE is the answer for an interface without error information, even for one as general as
    // IDispatch.
    EXPECT_EQ(support->InterfaceSupportsErrorInfo(ISpecifications::iid), S_FALSE);
    EXPECT_EQ(support->InterfaceSupportsErrorInfo(IID_IDispatch), S_FALSE);
}

TEST_F(ProjectTest, CreatableThroughTheModule)
{
    // Takes the path of COM activation, class object first and then an instance without an outer
    // object, so the class must be known to the module.
    com::ComPtr<IClassFactory> factory;
    ASSERT_EQ(DllGetClassObject(CLSID_Project, IID_IClassFactory, factory.PutVoid()), S_OK);
    com::ComPtr<IProject> made;
    EXPECT_EQ(factory->CreateInstance(nullptr, IProject::iid, made.PutVoid()), S_OK);
    EXPECT_TRUE(made);
}

TEST_F(ProjectTest, UnitsAreStoredUncheckedAndNeverSaved)
{
    // 7 serves as an arbitrary number to show that the setter takes what it is given.
    EXPECT_EQ(project->put_Units(7), S_OK);
    LONG units = 0;
    EXPECT_EQ(project->get_Units(&units), S_OK);
    EXPECT_EQ(units, 7);
    // Units are not part of the saved content, so changing them must neither mark the project
    // modified nor fire an event.
    EXPECT_FALSE(Modified(project.Get()));
    EXPECT_TRUE(events.Take().empty());

    const fs::path file = Save("units.pqp");
    auto reopened = NewProject();
    ASSERT_EQ(reopened->OpenFile(folder.File("units.pqp")), S_OK);
    EXPECT_EQ(reopened->get_Units(&units), S_OK);
    // The reopened project is back at the default, so the 7 did not reach the file.
    EXPECT_EQ(units, PQ_UNITS_METRIC);
}

TEST_F(ProjectTest, WorkspaceDataIsKeptAsBytesAndSaved)
{
    const com::ComVariant blob = ByteArray({1, 2, 3, 250});
    ASSERT_EQ(project->put_WorkspaceData(blob), S_OK);
    EXPECT_TRUE(Modified(project.Get()));
    // The extra parentheses keep the commas in the braces from splitting the macro's arguments.
    EXPECT_EQ(events.Take(), (std::vector<std::pair<DISPID, LONG>>{{3, -1}}));

    com::ComVariant back;
    ASSERT_EQ(project->get_WorkspaceData(&back), S_OK);
    EXPECT_EQ(BytesOf(back), (std::vector<BYTE>{1, 2, 3, 250}));

    Save("workspace.pqp");
    auto reopened = NewProject();
    ASSERT_EQ(reopened->OpenFile(folder.File("workspace.pqp")), S_OK);
    com::ComVariant loaded;
    ASSERT_EQ(reopened->get_WorkspaceData(&loaded), S_OK);
    EXPECT_EQ(BytesOf(loaded), (std::vector<BYTE>{1, 2, 3, 250}));

    // An empty value removes the blob.
    ASSERT_EQ(project->put_WorkspaceData(com::ComVariant()), S_OK);
    com::ComVariant none;
    ASSERT_EQ(project->get_WorkspaceData(&none), S_OK);
    EXPECT_EQ(V_VT(&none), VT_EMPTY);
}

TEST_F(ProjectTest, WorkspaceDataRefusesWhatIsNotAnArrayAndKeepsTheOldBlob)
{
    ASSERT_EQ(project->put_WorkspaceData(ByteArray({9})), S_OK);
    // Drops the event of the successful put, so that the check below sees what the refused one
    // fires.
    events.Take();
    EXPECT_EQ(project->put_WorkspaceData(com::ComVariant(LONG{5})),
              PelmoErrorResult(IDS_E_NOTANARRAY));
    EXPECT_EQ(ErrorText(), u"The parameter was not an array of variants");
    EXPECT_TRUE(events.Take().empty());
    // The refusal must come before the old blob is touched, so the single byte 9 is still there.
    com::ComVariant back;
    ASSERT_EQ(project->get_WorkspaceData(&back), S_OK);
    EXPECT_EQ(BytesOf(back), (std::vector<BYTE>{9}));
}

TEST_F(ProjectTest, UntouchedRootContentIsSixteenBytes)
{
    const fs::path file = Save("empty.pqp");
    HRESULT hr = E_FAIL;
    // Eight two-byte zero flags: six for the absent children, one for the catalogue and one for
    // the workspace data.
    const std::vector<BYTE> zeros(16, 0);
    EXPECT_EQ(ContentAfter(ReadStream(file, u"ROOT", &hr), kRootHeader), zeros);
    EXPECT_EQ(hr, S_OK);
    const auto v200 = ReadStream(file, u"ROOT-V200", &hr);
    ASSERT_GE(v200.size(), 4u);
    // The first four bytes are the version word. The root's id and Locks follow, and then the same
    // content as in ROOT.
    EXPECT_EQ(Bytes().U32(0x8FFF1002).Get(), std::vector<BYTE>(v200.begin(), v200.begin() + 4));
    EXPECT_EQ(ContentAfter(v200, kRootV200Header), zeros);
}

TEST_F(ProjectTest, LinkedLibraryIsRecordedByIdAndPathButNotRestored)
{
    auto specifications = NewSpecifications();
    ASSERT_EQ(project->put_Specifications(specifications.Get()), S_OK);
    // The link is written to the file, yet setting it neither marks the project modified nor fires
    // an event.
    EXPECT_FALSE(Modified(project.Get()));
    EXPECT_TRUE(events.Take().empty());
    com::ComPtr<ISpecifications> linked;
    ASSERT_EQ(project->get_Specifications(linked.Put()), S_OK);
    EXPECT_TRUE(com::IsSameObject(linked.Get(), specifications.Get()));
    // The class hands out the library's object itself, not just an interface on it.
    EXPECT_EQ(static_cast<CProject*>(project.Get())->GetSpecificationsObject(),
              static_cast<CSpecifications*>(specifications.Get()));

    com::ComBstr id;
    ASSERT_EQ(specifications->get_ID(id.Put()), S_OK);
    const ObjectId libraryId = ObjectIdFromText(id.Get());
    const auto idBytes = std::vector<BYTE>(libraryId.data(), libraryId.data() + 16);

    // A library that never had a file: flag, id and a zero count.
    fs::path file = Save("linked.pqp");
    HRESULT hr = E_FAIL;
    auto content = ContentAfter(ReadStream(file, u"ROOT", &hr), kRootHeader);
    // Ten zero bytes for the five absent children before the catalogue. With 2 + 16 + 4 bytes of
    // catalogue and four zeros for the Data and workspace flags, the content is 36 bytes.
    std::vector<BYTE> expected(10, 0);
    Bytes catalogue;
    catalogue.U16(1).Append(idBytes).U32(0);
    expected.insert(expected.end(), catalogue.Get().begin(), catalogue.Get().end());
    expected.insert(expected.end(), 4, 0);
    EXPECT_EQ(content, expected);

    // With a file, its path follows as a counted text.
    ASSERT_EQ(specifications->SaveFileAs(folder.File("library.pql")), S_OK);
    // Saved again after the library got its file. The project still holds the link, although its
    // own file was closed in between.
    file = Save("linked-with-path.pqp");
    content = ContentAfter(ReadStream(file, u"ROOT", &hr), kRootHeader);
    Bytes withPath;
    withPath.U16(1).Append(idBytes).Text(
        com::Utf16FromUtf8((folder.Path() / "library.pql").string()));
    // The slice below drops 10 bytes in front and 4 at the end, so a shorter content would make
    // its iterators cross.
    ASSERT_GT(content.size(), 14u);
    EXPECT_EQ(std::vector<BYTE>(content.begin() + 10, content.end() - 4), withPath.Get());

    auto reopened = NewProject();
    ASSERT_EQ(reopened->OpenFile(folder.File("linked.pqp")), S_OK);
    // The id in the file is a record and no more: the reopened project answers S_OK with no
    // library until one is put.
    com::ComPtr<ISpecifications> none;
    EXPECT_EQ(reopened->get_Specifications(none.Put()), S_OK);
    EXPECT_FALSE(none);
}

TEST_F(ProjectTest, BrokenRootContentLeavesTheProjectAsItWas)
{
    const fs::path file = Save("broken.pqp");
    HRESULT hr = E_FAIL;
    auto root = ReadStream(file, u"ROOT-V200", &hr);
    ASSERT_EQ(hr, S_OK);
    // 24 + 3 = 27 bytes: the whole header, one complete two-byte flag and half of the next.
    root.resize(kRootV200Header + 3); // ends inside the child references
    ASSERT_EQ(WriteStream(file, u"ROOT-V200", root), S_OK);
    // The legacy stream gets the same cut content without the version word. A file with ROOT alone
    // can be opened, so an intact one might otherwise serve in place of the broken stream.
    ASSERT_EQ(WriteStream(file, u"ROOT", std::vector<BYTE>(root.begin() + 4, root.end())), S_OK);

    auto other = NewProject();
    com::ComBstr before;
    ASSERT_EQ(other->get_ID(before.Put()), S_OK);
    EXPECT_TRUE(FAILED(other->OpenFile(folder.File("broken.pqp"))));
    com::ComBstr after;
    ASSERT_EQ(other->get_ID(after.Put()), S_OK);
    // An unchanged id shows that the failed open did not give the project the identity of the
    // file.
    EXPECT_EQ(TextOf(before.Get()), TextOf(after.Get()));
}

TEST(ConfigsList, FourArrangementsInConfigurationOrder)
{
    auto project = NewProject();
    com::ComPtr<IConfigs> configs;
    ASSERT_EQ(project->get_Configs(configs.Put()), S_OK);
    LONG count = 0;
    ASSERT_EQ(configs->get_Count(&count), S_OK);
    EXPECT_EQ(count, 4);

    // Indexes count from 1, and 0 or a negative number gives the first entry, so -3, 0 and 1 all
    // lead to "Single amp". There is no such leniency at the upper end, where 5 fails.
    const struct
    {
        LONG index;
        LONG configId;
        LONG outputs;
        const char16_t* name;
    } cases[] = {
        {-3, PQ_SINGLEAMP, 1, u"Single amp"}, {0, PQ_SINGLEAMP, 1, u"Single amp"},
        {1, PQ_SINGLEAMP, 1, u"Single amp"},  {2, PQ_BIAMP, 2, u"Bi amp"},
        {3, PQ_TRIAMP, 3, u"Tri amp"},        {4, PQ_SUBWOOFER, 1, u"Subwoofer"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        com::ComPtr<IConfig> config;
        ASSERT_EQ(configs->get_Item(c.index, config.Put()), S_OK);
        LONG id = 0, outputs = 0;
        com::ComBstr name;
        EXPECT_EQ(config->get_ConfigID(&id), S_OK);
        EXPECT_EQ(config->get_OutputCount(&outputs), S_OK);
        EXPECT_EQ(config->get_Name(name.Put()), S_OK);
        EXPECT_EQ(id, c.configId);
        EXPECT_EQ(outputs, c.outputs);
        EXPECT_EQ(TextOf(name.Get()), c.name);
    }
    com::ComPtr<IConfig> past;
    EXPECT_EQ(configs->get_Item(5, past.Put()), E_FAIL);
    EXPECT_FALSE(past);
}

TEST(ConfigsList, FindNameIsExactAndEnumerationKeepsOrder)
{
    auto specifications = NewSpecifications();
    com::ComPtr<IConfigs> configs;
    ASSERT_EQ(specifications->get_Configs(configs.Put()), S_OK);

    com::ComVariant found;
    EXPECT_EQ(configs->FindName(com::ComBstr(u"Tri amp"), &found), S_OK);
    ASSERT_EQ(V_VT(&found), VT_DISPATCH);
    // FindName returns its result as a dispatch pointer in a variant, so the typed interface has
    // to be asked for.
    auto config = com::QueryAs<IConfig>(V_DISPATCH(&found));
    LONG id = 0;
    config->get_ConfigID(&id);
    EXPECT_EQ(id, PQ_TRIAMP);
    com::ComVariant lower;
    // The same name in lower case is not found. S_FALSE marks that as an ordinary miss, while a
    // null name is an error.
    EXPECT_EQ(configs->FindName(com::ComBstr(u"tri amp"), &lower), S_FALSE);
    EXPECT_EQ(configs->FindName(nullptr, &lower), E_POINTER);

    com::ComPtr<IUnknown> unknown;
    ASSERT_EQ(configs->get__NewEnum(unknown.Put()), S_OK);
    auto enumerator = com::QueryAs<IEnumVARIANT>(unknown.Get());
    ASSERT_TRUE(enumerator);
    std::vector<LONG> ids;
    com::ComVariant item;
    ULONG fetched = 0;
    while (enumerator->Next(1, &item, &fetched) == S_OK) {
        com::QueryAs<IConfig>(V_DISPATCH(&item))->get_ConfigID(&id);
        ids.push_back(id);
        // Next writes over the variant without releasing what it holds, so the old item has to be
        // let go before the next round.
        item = com::ComVariant();
    }
    EXPECT_EQ(ids, (std::vector<LONG>{1, 2, 3, 4}));

    // Each root has a list of its own.
    auto project = NewProject();
    com::ComPtr<IConfigs> other;
    ASSERT_EQ(project->get_Configs(other.Put()), S_OK);
    // The lists have the same entries but are separate objects, one belonging to the library and
    // one to the project.
    EXPECT_FALSE(com::IsSameObject(other.Get(), configs.Get()));
}

} // namespace
