// The calibration templates of a crossover configuration: defaults by loudspeaker
// configuration, the puts, the two tables, the display text, the stream layouts 0 to 8 with the
// correction-set migration of layout 1, and the removal.
#include "ClassTestSupport.h"

#include "pelmo/ClassMap.h"

#include "pelmo/classes/CatalogueInterfaces.h"
#include "pelmo/classes/CorrectionInterfaces.h"
#include "pelmo/classes/DesignInterfaces.h"
#include "pelmo/classes/MeasureLinkInterfaces.h"
#include "pelmo/classes/SpeakerInterfaces.h"
#include "pelmo/classes/SpkrEQDesign.h"

#include "com/SafeArray.h"
#include "win/Registry.h"

#include <functional>

using namespace class_test;

// The classes of other groups that a test works with: all are in the library, so a missing
// one is a failure.
#define REQUIRE_CLASS(iid)                                                                         \
    if (!ClassMap::Get().Find(ToObjectId(iid)))                                                    \
    FAIL() << "needs the class behind " #iid

namespace {

using Events = std::vector<std::pair<DISPID, LONG>>;

// True when the property comes back as a VT_BOOL that is not VARIANT_FALSE. The HRESULT is not
// looked at, so a failed read that leaves the variant empty counts as not modified.
bool Modified(_Root* root)
{
    com::ComVariant modified;
    root->get_Modified(&modified);
    return V_VT(&modified) == VT_BOOL && V_BOOL(&modified) != VARIANT_FALSE;
}

// Reads the identifier as text through the PQ_DISPID property. A failed read is recorded by
// EXPECT_EQ without stopping the test, and a value that is not a BSTR gives an empty string.
std::u16string IdOf(IDispatch* object)
{
    com::ComVariant id;
    EXPECT_EQ(com::GetPropertyByDispid(object, PQ_DISPID, &id), S_OK);
    return V_VT(&id) == VT_BSTR ? std::u16string(com::BstrView(V_BSTR(&id))) : u"";
}

std::u16string NameOf(IDispatch* object, DISPID dispid = PQ_DISPNAME)
{
    com::ComVariant name;
    EXPECT_EQ(com::GetPropertyByDispid(object, dispid, &name), S_OK);
    return V_VT(&name) == VT_BSTR ? std::u16string(com::BstrView(V_BSTR(&name))) : u"";
}

// Turns the identifier text into the 16 raw bytes that a stream holds for a child reference, so an
// expected stream can be built from what IdOf returned.
std::vector<BYTE> IdBytes(const std::u16string& id)
{
    com::ComBstr text(id);
    const ObjectId parsed = ObjectIdFromText(text.Get());
    return std::vector<BYTE>(parsed.data(), parsed.data() + 16);
}

// Drops the first `from` bytes. Input shorter than that gives an empty vector instead of an
// iterator past the end, so a truncated stream shows up as a failed comparison.
std::vector<BYTE> Tail(const std::vector<BYTE>& bytes, std::size_t from)
{
    return bytes.size() < from ? std::vector<BYTE>{}
                               : std::vector<BYTE>(bytes.begin() + from, bytes.end());
}

// A two-dimensional array of `vt` with the given extents (dimension 1 first), filled with
// 0.5, 1.5, 2.5 ... in memory order.
com::ComVariant Table(VARTYPE vt, ULONG first, ULONG second)
{
    // Both lower bounds are 0. The saved form of such a table therefore has bounds 0 to 1 for an
    // extent of 2, and 0 to 0 for an extent of 1.
    SAFEARRAYBOUND bounds[2] = {{first, 0}, {second, 0}};
    SAFEARRAY* array = SafeArrayCreate(vt, 2, bounds);
    void* data = nullptr;
    SafeArrayAccessData(array, &data);
    for (ULONG i = 0; i < first * second; ++i) {
        // `vt` must be VT_R8 or VT_R4, because anything other than VT_R8 is filled as four-byte
        // floats. The halves are exact in both types, so later comparisons need no tolerance.
        if (vt == VT_R8)
            static_cast<double*>(data)[i] = i + 0.5;
        else
            static_cast<float*>(data)[i] = static_cast<float>(i) + 0.5f;
    }
    SafeArrayUnaccessData(array);
    com::ComVariant value;
    // The variant takes over the array here. Nothing in this function destroys it afterwards, and
    // the caller passes the variant on as a whole.
    V_VT(&value) = VT_ARRAY | vt;
    V_ARRAY(&value) = array;
    return value;
}

// A comparable picture of a table variant: its type, its extents with dimension 1 first, and its
// elements in memory order. Elements are widened to double, so a float table and a double table
// with the same contents differ in `vt` alone.
struct TableShape
{
    VARTYPE vt = VT_EMPTY;
    std::vector<LONG> extents;
    std::vector<double> values;
    bool operator==(const TableShape&) const = default;
};

// Flattens a variant for comparison. One that is not an array yields just its type, with no
// extents and no values, which keeps VT_EMPTY distinct from an array without elements.
TableShape ShapeOf(const VARIANT& value)
{
    TableShape shape;
    shape.vt = V_VT(&value);
    if (!(V_VT(&value) & VT_ARRAY))
        return shape;
    SAFEARRAY* array = V_ARRAY(&value);
    LONG count = 1;
    for (UINT d = 1; d <= SafeArrayGetDim(array); ++d) {
        // These starting bounds give an extent of 0 if a bound cannot be read: -1 - 0 + 1 = 0. The
        // element count then becomes 0 too and the copy loop reads nothing.
        LONG lower = 0, upper = -1;
        SafeArrayGetLBound(array, d, &lower);
        SafeArrayGetUBound(array, d, &upper);
        shape.extents.push_back(upper - lower + 1);
        count *= upper - lower + 1;
    }
    void* data = nullptr;
    SafeArrayAccessData(array, &data);
    // Elements are read as one run in memory order whatever the number of dimensions. A 5 by 3
    // table gives 15 values. Types other than VT_R8 are read as floats, so this fits VT_R4 and
    // VT_R8 arrays.
    for (LONG i = 0; i < count; ++i)
        shape.values.push_back((V_VT(&value) & VT_TYPEMASK) == VT_R8
                                   ? static_cast<double*>(data)[i]
                                   : static_cast<float*>(data)[i]);
    SafeArrayUnaccessData(array);
    return shape;
}

// Every parameter of a template, read through its interface.
struct TemplateValues
{
    // The initial values are what a loaded template shows for fields its stream lacks, apart from
    // autoScale. A template made by Add differs in maxOffset and optMethod. Keep the member order:
    // the tests initialise this struct by position with 17 values, and adjacent floats could be
    // swapped without a compile error.
    FLOAT maxDelay = 3.0f, gdTol = 0.5f, maxOffset = 0.2f, magTol = 0.2f;
    LONG crossoverMethod = PQ_LINEAR_PHASE;
    FLOAT measSmooth = 1.0f, lmtSmooth = 0.5f;
    LONG measSmoothMethod = PQ_MSMTH_CHEBY;
    FLOAT measureStart = 5.0f, measureEnd = 20.0f;
    LONG autoScale = 1, minphaseSmooth = 0, sampleRate = 48000;
    FLOAT gdRangeMin = 0;
    LONG stepResponseCorr = 1;
    FLOAT fwTarget = 0;
    LONG optMethod = PQ_OM_MINDELAY;
    bool operator==(const TemplateValues&) const = default;
};

// Reads the 17 parameters one by one. A getter that fails is reported by its own EXPECT_EQ and
// leaves the struct's default in that member if it writes nothing, so look at the first failure
// before the struct comparison.
TemplateValues ValuesOf(ISpkrEQDesign* design)
{
    TemplateValues v;
    EXPECT_EQ(design->get_MaxDelay(&v.maxDelay), S_OK);
    EXPECT_EQ(design->get_GDTol(&v.gdTol), S_OK);
    EXPECT_EQ(design->get_MaxOffset(&v.maxOffset), S_OK);
    EXPECT_EQ(design->get_MagTol(&v.magTol), S_OK);
    EXPECT_EQ(design->get_CrossoverMethod(&v.crossoverMethod), S_OK);
    EXPECT_EQ(design->get_MeasSmooth(&v.measSmooth), S_OK);
    EXPECT_EQ(design->get_LmtSmooth(&v.lmtSmooth), S_OK);
    EXPECT_EQ(design->get_MeasSmoothMethod(&v.measSmoothMethod), S_OK);
    EXPECT_EQ(design->get_MeasureStart(&v.measureStart), S_OK);
    EXPECT_EQ(design->get_MeasureEnd(&v.measureEnd), S_OK);
    EXPECT_EQ(design->get_AutoScale(&v.autoScale), S_OK);
    EXPECT_EQ(design->get_MinphaseSmooth(&v.minphaseSmooth), S_OK);
    EXPECT_EQ(design->get_SampleRate(&v.sampleRate), S_OK);
    EXPECT_EQ(design->get_GDRangeMin(&v.gdRangeMin), S_OK);
    EXPECT_EQ(design->get_StepResponseCorr(&v.stepResponseCorr), S_OK);
    EXPECT_EQ(design->get_FWTarget(&v.fwTarget), S_OK);
    EXPECT_EQ(design->get_OptMethod(&v.optMethod), S_OK);
    return v;
}

// Puts distinct values into every parameter and returns what the getters must then give.
TemplateValues PutDistinctValues(ISpkrEQDesign* design)
{
    // Given in member order, not in put order or stream order. The floats are exact in binary, so
    // they compare equal after a save. Values such as 7 for AutoScale and 42 for OptMethod also
    // show that the puts accept numbers without a range check.
    TemplateValues v{1.5f, 0.25f, 0.75f, 0.125f, PQ_BUTTERWORTH, 2.0f,  3.0f, PQ_MSMTH_SINC,
                     6.5f, 18.0f, 7,     8,      44100,          -1.0f, 9,    12.5f,
                     42};
    EXPECT_EQ(design->put_MaxDelay(v.maxDelay), S_OK);
    EXPECT_EQ(design->put_GDTol(v.gdTol), S_OK);
    EXPECT_EQ(design->put_MaxOffset(v.maxOffset), S_OK);
    EXPECT_EQ(design->put_MagTol(v.magTol), S_OK);
    EXPECT_EQ(design->put_CrossoverMethod(v.crossoverMethod), S_OK);
    EXPECT_EQ(design->put_MeasSmooth(v.measSmooth), S_OK);
    EXPECT_EQ(design->put_LmtSmooth(v.lmtSmooth), S_OK);
    EXPECT_EQ(design->put_MeasSmoothMethod(v.measSmoothMethod), S_OK);
    EXPECT_EQ(design->put_MeasureStart(v.measureStart), S_OK);
    EXPECT_EQ(design->put_MeasureEnd(v.measureEnd), S_OK);
    EXPECT_EQ(design->put_AutoScale(v.autoScale), S_OK);
    EXPECT_EQ(design->put_MinphaseSmooth(v.minphaseSmooth), S_OK);
    EXPECT_EQ(design->put_SampleRate(v.sampleRate), S_OK);
    EXPECT_EQ(design->put_GDRangeMin(v.gdRangeMin), S_OK);
    EXPECT_EQ(design->put_StepResponseCorr(v.stepResponseCorr), S_OK);
    EXPECT_EQ(design->put_FWTarget(v.fwTarget), S_OK);
    EXPECT_EQ(design->put_OptMethod(v.optMethod), S_OK);
    return v;
}

// The object framing of an item stream: version word, timestamp and name.
Bytes Framing(DWORD versionWord, std::u16string_view name)
{
    // The word takes 4 bytes and the timestamp 8. The name takes 8 bytes for "T" and 12 for "Old",
    // so the item's own fields begin at offset 20 or 24, the offsets the stream tests use.
    Bytes bytes;
    bytes.U32(versionWord).F64(45000.5).Text(name);
    return bytes;
}

// Holds one project to build and save with and a second one to reopen the file in. Reading back
// through a separate project makes sure the values come from the file and not from objects still
// in memory.
class TemplateTest : public ::testing::Test
{
protected:
    // Runs before each test, and is called again by hand in the tests that loop over several
    // files, because Save closes the project. A fatal failure in here leaves SetUp only, so in a
    // loop the test body would go on.
    void SetUp() override
    {
        REQUIRE_CLASS(IID_ICrossoverConfigs);
        REQUIRE_CLASS(IID_ISpkrMeasureLinks);
        REQUIRE_CLASS(IID_ISpkrCorrectionGroups);
        REQUIRE_CLASS(IID_ISpkrCorrectionLinks);
        project = NewProject();
        ASSERT_TRUE(project);
        ASSERT_EQ(project->get_CrossoverConfigs(crossovers.Put()), S_OK);
        // Listening starts once the project exists, so notices raised while it was being set up
        // are not in the record.
        events.Advise(project.Get());
    }

    // The templates of crossover configuration `index` (1 single amp ... 4 subwoofer).
    com::ComPtr<ISpkrEQDesigns> Designs(IProject* root, LONG index)
    {
        // Walks from the project to the crossover configuration and on to its template collection.
        // It takes the root as a parameter so that it serves both `project` and `reopened`.
        // Indexes start at 1.
        com::ComPtr<ICrossoverConfigs> all;
        EXPECT_EQ(root->get_CrossoverConfigs(all.Put()), S_OK);
        com::ComPtr<ICrossoverConfig> crossover;
        EXPECT_EQ(all->get_Item(index, crossover.Put()), S_OK);
        com::ComPtr<ISpkrEQDesigns> designs;
        EXPECT_EQ(crossover->get_SpkrEQDesigns(designs.Put()), S_OK);
        return designs;
    }

    // Adds to `project`, never to `reopened`. The configuration number matters to the caller,
    // since it decides the default MaxOffset and the text in the display name.
    com::ComPtr<ISpkrEQDesign> Add(LONG configuration, const char16_t* name)
    {
        auto designs = Designs(project.Get(), configuration);
        com::ComPtr<ISpkrEQDesign> design;
        EXPECT_EQ(designs->Add(com::ComBstr(name), design.Put()), S_OK);
        return design;
    }

    // Closes the project after saving so that the file can be rewritten by WriteStream or opened
    // by another project. Read identifiers and release child interfaces before calling it, and
    // call SetUp again before building anything more.
    fs::path Save(const std::string& name)
    {
        EXPECT_EQ(project->SaveFileAs(folder.File(name)), S_OK);
        EXPECT_EQ(project->CloseFile(), S_OK);
        return folder.Path() / name;
    }

    // The first template of the bi-amp configuration in a fresh project opened on `file`.
    com::ComPtr<ISpkrEQDesign> Reopen(const fs::path& file, HRESULT* result = nullptr)
    {
        // The project goes into a member so that it outlives this call and the test can still ask
        // it for its modified state or save it. Just the file name of `file` is used, so the file
        // must lie in this test's folder.
        reopened = NewProject();
        EXPECT_EQ(reopened->OpenFile(folder.File(file.filename().string())), S_OK);
        auto designs = Designs(reopened.Get(), 2);
        com::ComPtr<ISpkrEQDesign> first;
        // A template with an unreadable stream does not make OpenFile fail. The error comes out
        // here, when the item is asked for, and that is the result the refusal test examines.
        const HRESULT hr = designs ? designs->get_Item(1, first.Put()) : E_FAIL;
        // With `result` the caller judges the outcome itself. Without it, anything but S_OK is a
        // test failure.
        if (result)
            *result = hr;
        else
            EXPECT_EQ(hr, S_OK);
        return first;
    }

    // Saves one bi-amp template named "Old" whose stream is then replaced by `stream`.
    fs::path FileWithTemplateStream(const std::string& name, const std::vector<BYTE>& stream)
    {
        // A real save comes first because it produces a complete file in which the collection
        // already refers to this template. Swapping just the template's stream then imitates an
        // older writer.
        auto design = Add(2, u"Old");
        // The stream's name is derived from the identifier, so it has to be read while the
        // template is still at hand.
        const std::u16string id = IdOf(design.Get());
        design = nullptr;
        const fs::path file = Save(name);
        EXPECT_EQ(
            WriteStream(file, ObjectIdStreamName(ObjectIdFromText(com::ComBstr(id).Get())), stream),
            S_OK);
        return file;
    }

    // Members are destroyed in reverse order of declaration. The recorder goes first and the
    // folder last, after both project pointers have been released, so keep this member at the top.
    TempFolder folder;
    com::ComPtr<IProject> project;
    com::ComPtr<IProject> reopened;
    com::ComPtr<ICrossoverConfigs> crossovers;
    EventRecorder events;
};

TEST_F(TemplateTest, NewTemplateTakesTheDefaultsOfItsConfiguration)
{
    // Indexed by configuration - 1: single amp and subwoofer start with an offset of 0, bi-amp and
    // tri-amp with 0.2.
    const FLOAT maxOffsets[] = {0.0f, 0.2f, 0.2f, 0.0f};
    for (LONG configuration = 1; configuration <= 4; ++configuration) {
        SCOPED_TRACE(configuration);
        auto designs = Designs(project.Get(), configuration);
        ASSERT_TRUE(designs);
        com::ComBstr name;
        ASSERT_EQ(designs->get_Name(name.Put()), S_OK);
        EXPECT_EQ(TextOf(name), u"TEMPLATES");
        // Empties the record, since fetching the template collection may itself have raised
        // notices. What follows must come from Add alone.
        events.Take();

        com::ComPtr<ISpkrEQDesign> design;
        ASSERT_EQ(designs->Add(com::ComBstr(u"T"), design.Put()), S_OK);
        // One Add gives two creation notices. The comparison covers their order as well: the one
        // with 2 comes before the one with 1.
        EXPECT_EQ(events.Take(), (Events{{2, PQ_EV_CREATE}, {1, PQ_EV_CREATE}}));
        // Starts from the struct's values and changes the two that depend on how the template came
        // to be. For configuration 3 that gives maxOffset 0.2 and PQ_OM_MINERROR, with the other
        // 15 members untouched.
        TemplateValues expected;
        expected.maxOffset = maxOffsets[configuration - 1];
        expected.optMethod = PQ_OM_MINERROR;
        EXPECT_EQ(ValuesOf(design.Get()), expected);
        com::ComVariant limit, crossover;
        EXPECT_EQ(design->get_LimitData(&limit), S_OK);
        EXPECT_EQ(design->get_CrossoverData(&crossover), S_OK);
        // A table that was not set is reported as VT_EMPTY with S_OK, not as an error or an array
        // of size zero.
        EXPECT_EQ(V_VT(&limit), VT_EMPTY);
        EXPECT_EQ(V_VT(&crossover), VT_EMPTY);
    }
    EXPECT_TRUE(Modified(project.Get()));
}

// The null out pointer must be refused before an item is made. Checking the return code alone
// would miss an item left behind in the collection, so the count and the notices are checked too.
TEST_F(TemplateTest, AddTestsItsOutPointerFirst)
{
    auto designs = Designs(project.Get(), 1);
    events.Take();
    EXPECT_EQ(designs->Add(com::ComBstr(u"T"), nullptr), E_POINTER);
    // Starts at -1 so that a getter which returns S_OK without writing cannot pass for an empty
    // collection.
    LONG count = -1;
    ASSERT_EQ(designs->get_Count(&count), S_OK);
    EXPECT_EQ(count, 0);
    EXPECT_TRUE(events.Take().empty());
    // The collection claims error information for its own interface and for the general collection
    // interface. It answers S_FALSE for the interface of its items, which are separate objects.
    auto support = com::QueryAs<ISupportErrorInfo>(designs.Get());
    ASSERT_TRUE(support);
    EXPECT_EQ(support->InterfaceSupportsErrorInfo(ISpkrEQDesigns::iid), S_OK);
    EXPECT_EQ(support->InterfaceSupportsErrorInfo(IID__Collection), S_OK);
    EXPECT_EQ(support->InterfaceSupportsErrorInfo(ISpkrEQDesign::iid), S_FALSE);
}

// The text is the template's name followed by its configuration in parentheses. The configuration
// part comes from where the template was added, so two different places are tried.
TEST_F(TemplateTest, DisplayNameNamesTheConfiguration)
{
    auto tri = Add(3, u"T");
    auto sub = Add(4, u"Bass");
    com::ComBstr text;
    ASSERT_EQ(tri->get_DisplayName(text.Put()), S_OK);
    EXPECT_EQ(TextOf(text), u"T (Tri amp)");
    ASSERT_EQ(sub->get_DisplayName(text.Put()), S_OK);
    EXPECT_EQ(TextOf(text), u"Bass (Subwoofer)");
    EXPECT_EQ(sub->get_DisplayName(nullptr), E_POINTER);
}

TEST_F(TemplateTest, EveryPutStoresWithoutCheckAndNotifiesEvenWhenUnchanged)
{
    auto design = Add(2, u"T");
    // Drops the creation notices of Add, so the count below covers the puts alone.
    events.Take();
    const TemplateValues expected = PutDistinctValues(design.Get());
    EXPECT_EQ(ValuesOf(design.Get()), expected);
    const auto heard = events.Take();
    // One notice for each of the 17 puts, all of them alike: a listener learns that the template
    // changed, not which parameter did.
    EXPECT_EQ(heard.size(), 17u);
    for (const auto& event : heard)
        EXPECT_EQ(event, (std::pair<DISPID, LONG>{2, PQ_EV_DEFAULT}));
    // 1.5 is already stored by PutDistinctValues, so neither of these puts changes anything, and
    // yet both must be heard.
    ASSERT_EQ(design->put_MaxDelay(1.5f), S_OK);
    ASSERT_EQ(design->put_MaxDelay(1.5f), S_OK);
    EXPECT_EQ(events.Take(), (Events{{2, PQ_EV_DEFAULT}, {2, PQ_EV_DEFAULT}}));
    EXPECT_EQ(design->get_MaxDelay(nullptr), E_POINTER);
    EXPECT_EQ(design->get_OptMethod(nullptr), E_POINTER);
}

TEST_F(TemplateTest, TablesAreStoredAsFloatsAndHandedOutInTheRootsType)
{
    auto design = Add(3, u"T");
    events.Take();
    // Doubles go in and, with the project's initial setting, floats come out. The 15 values 0.5 to
    // 14.5 survive the narrowing exactly.
    ASSERT_EQ(design->put_LimitData(Table(VT_R8, 5, 3)), S_OK);
    // A table put is announced as PQ_EV_DATA_CHANGE, where the scalar puts give PQ_EV_DEFAULT.
    EXPECT_EQ(events.Take(), (Events{{2, PQ_EV_DATA_CHANGE}}));
    com::ComVariant limit;
    ASSERT_EQ(design->get_LimitData(&limit), S_OK);
    TableShape expected{VT_ARRAY | VT_R4, {5, 3}, {}};
    for (int i = 0; i < 15; ++i)
        expected.values.push_back(i + 0.5);
    EXPECT_EQ(ShapeOf(limit), expected);

    // The element type is chosen when the table is read, not when it is put. Switching the
    // project's setting changes the next read without a new put, and the setting stays at PQ_R8
    // for the rest of this test.
    ASSERT_EQ(project->put_SafeArrayType(PQ_R8), S_OK);
    com::ComVariant asDoubles;
    ASSERT_EQ(design->get_LimitData(&asDoubles), S_OK);
    expected.vt = VT_ARRAY | VT_R8;
    EXPECT_EQ(ShapeOf(asDoubles), expected);

    // Refused values leave the table as it was and give no notice.
    SAFEARRAYBOUND cube[3] = {{2, 0}, {2, 0}, {2, 0}};
    // Three dimensions and a plain number are refused with different codes. The error text checked
    // afterwards belongs to the second refusal, the most recent one.
    com::ComVariant threeDimensions;
    V_VT(&threeDimensions) = VT_ARRAY | VT_R4;
    V_ARRAY(&threeDimensions) = SafeArrayCreate(VT_R4, 3, cube);
    EXPECT_EQ(design->put_LimitData(threeDimensions), PelmoErrorResult(IDS_E_TOOMANYDIMENSIONS));
    EXPECT_EQ(design->put_LimitData(com::ComVariant(LONG{3})), PelmoErrorResult(IDS_E_NOTANARRAY));
    EXPECT_EQ(ErrorText(), u"The parameter was not an array of variants");
    EXPECT_TRUE(events.Take().empty());
    com::ComVariant still;
    ASSERT_EQ(design->get_LimitData(&still), S_OK);
    // `expected` still describes the first table, now in doubles, so this shows that neither
    // refusal cleared or replaced it.
    EXPECT_EQ(ShapeOf(still), expected);

    // The second table is set before the first is removed, to show that the two are independent of
    // each other.
    ASSERT_EQ(design->put_CrossoverData(Table(VT_R4, 2, 2)), S_OK);
    // An empty variant is the one value checked here that is not an array and is still accepted:
    // it removes the table.
    ASSERT_EQ(design->put_LimitData(com::ComVariant()), S_OK);
    com::ComVariant removed, crossover;
    ASSERT_EQ(design->get_LimitData(&removed), S_OK);
    EXPECT_EQ(V_VT(&removed), VT_EMPTY);
    ASSERT_EQ(design->get_CrossoverData(&crossover), S_OK);
    EXPECT_EQ(ShapeOf(crossover), (TableShape{VT_ARRAY | VT_R8, {2, 2}, {0.5, 1.5, 2.5, 3.5}}));
}

TEST_F(TemplateTest, CurrentLayoutIsWrittenInStreamOrder)
{
    auto design = Add(2, u"T");
    const TemplateValues v = PutDistinctValues(design.Get());
    ASSERT_EQ(design->put_CrossoverData(Table(VT_R4, 2, 1)), S_OK);
    com::ComPtr<ISpkrCorrectionGroups> groups;
    // Fetching the correction sets creates them, so the stream has a reference to store. The
    // measurement links are deliberately not fetched in this test, and their field must then be a
    // zero word.
    ASSERT_EQ(design->get_SpkrCorrectionGroups(groups.Put()), S_OK);
    const std::u16string groupsId = IdOf(groups.Get());
    const fs::path file = Save("layout.pqp");
    HRESULT hr = E_FAIL;
    const auto stream = ReadObjectStream(file, design.Get(), &hr);
    ASSERT_EQ(hr, S_OK);
    // The size is asserted first because the next lines form iterators into the stream. 20 bytes
    // is the framing with the name "T".
    ASSERT_GE(stream.size(), 20u);
    // The low half of the word is the layout number, 8. The 3 in the upper half, below the top
    // bit, is the oldest reader that may read it; the refusal test uses 9 in the same place.
    EXPECT_EQ(std::vector<BYTE>(stream.begin(), stream.begin() + 4), Bytes().U32(0x80030008).Get());

    Bytes content;
    // A zero word stands for a child collection that does not exist. An existing one takes 24
    // bytes with the zero word before it: 2 + 2 + 16 for the identifier + 4.
    content.U16(0).U16(1).Append(IdBytes(groupsId)).U32(0);
    content.U16(0); // no limit table
    // The four I32 values are lower and upper bound by dimension: 0 to 1 for the extent of 2, then
    // 0 to 0 for the extent of 1. The two floats follow in memory order.
    content.U16(2).U32(2).U16(VT_R4).I32(0).I32(1).I32(0).I32(0).F32(0.5f).F32(1.5f);
    // The scalar order is fixed by the format and differs from the order in TemplateValues:
    // maxOffset comes after the smoothing values, and measureEnd (18) comes before measureStart
    // (6.5). The distinct values make a swap visible.
    content.F32(v.maxDelay).F32(v.gdTol).F32(v.magTol).I32(v.crossoverMethod);
    content.I32(v.measSmoothMethod).F32(v.measSmooth).F32(v.lmtSmooth).F32(v.maxOffset);
    content.F32(v.measureEnd).F32(v.measureStart).I32(v.autoScale).I32(v.optMethod);
    content.I32(v.minphaseSmooth).I32(v.stepResponseCorr).I32(v.sampleRate);
    content.F32(v.gdRangeMin).F32(v.fwTarget);
    // Compares the whole remainder, so surplus bytes at the end fail the test as well as wrong
    // ones.
    EXPECT_EQ(Tail(stream, 20), content.Get()); // after the word, timestamp and "T"
}

TEST_F(TemplateTest, EverythingSurvivesSavingAndReopening)
{
    auto design = Add(2, u"T");
    const TemplateValues v = PutDistinctValues(design.Get());
    ASSERT_EQ(design->put_LimitData(Table(VT_R4, 5, 2)), S_OK);
    ASSERT_EQ(design->put_CrossoverData(Table(VT_R4, 2, 1)), S_OK);
    com::ComPtr<ISpkrMeasureLinks> links;
    com::ComPtr<ISpkrCorrectionGroups> groups;
    ASSERT_EQ(design->get_SpkrMeasureLinks(links.Put()), S_OK);
    ASSERT_EQ(design->get_SpkrCorrectionGroups(groups.Put()), S_OK);
    com::ComPtr<ISpkrCorrectionGroup> set;
    ASSERT_EQ(groups->Add(com::ComBstr(u"Set"), set.Put()), S_OK);
    // The identifiers are noted before the save so that they can be compared with those of the
    // loaded children.
    const std::u16string linksId = IdOf(links.Get());
    const std::u16string groupsId = IdOf(groups.Get());
    // Released before the project is closed. The same pointers are filled again from the reopened
    // project further down.
    links = nullptr;
    groups = nullptr;
    set = nullptr;

    auto loaded = Reopen(Save("roundtrip.pqp"));
    ASSERT_TRUE(loaded);
    EXPECT_EQ(ValuesOf(loaded.Get()), v);
    com::ComVariant limit, crossover;
    ASSERT_EQ(loaded->get_LimitData(&limit), S_OK);
    ASSERT_EQ(loaded->get_CrossoverData(&crossover), S_OK);
    EXPECT_EQ(ShapeOf(limit).extents, (std::vector<LONG>{5, 2}));
    EXPECT_EQ(ShapeOf(crossover), (TableShape{VT_ARRAY | VT_R4, {2, 1}, {0.5, 1.5}}));
    ASSERT_EQ(loaded->get_SpkrMeasureLinks(links.Put()), S_OK);
    ASSERT_EQ(loaded->get_SpkrCorrectionGroups(groups.Put()), S_OK);
    // Equal identifiers prove that the stored references were followed. Without this check, a
    // loader that dropped them would go unnoticed, since the getters create a missing collection
    // on first use.
    EXPECT_EQ(IdOf(links.Get()), linksId);
    EXPECT_EQ(IdOf(groups.Get()), groupsId);
    LONG count = 0;
    ASSERT_EQ(groups->get_Count(&count), S_OK);
    // The set inside the collection must come back as well, not just the collection that held it.
    EXPECT_EQ(count, 1);
}

struct LayoutCase
{
    // The upper half carries the oldest permitted reader and the low half the layout number, so
    // 0x80030009 is layout 9, readable from version 3 on.
    DWORD versionWord;
    int scalarCount; // of fields 5 to 21, in stream order
    TemplateValues expected;
};

TEST_F(TemplateTest, OlderLayoutsKeepTheCreationDefaultsForWhatTheyLack)
{
    // Stream-order values that differ from every default.
    const TemplateValues distinct{
        1.5f, 0.25f, 0.75f, 0.125f, PQ_BUTTERWORTH, 2.0f, 3.0f, PQ_MSMTH_SINC, 6.5f, 18.0f, 7,
        8,    44100, -1.0f, 9,      12.5f,          42};
    // Produces the first `count` scalars in stream order, as a writer of that layout would have
    // stopped. A count of 8 ends after maxOffset, and 10 adds measureEnd and measureStart. The
    // writers capture the local `b`, so they must run inside this lambda.
    const auto scalars = [&](int count) {
        const TemplateValues& d = distinct;
        Bytes b;
        const std::function<void()> fields[] = {
            [&] { b.F32(d.maxDelay); },         [&] { b.F32(d.gdTol); },
            [&] { b.F32(d.magTol); },           [&] { b.I32(d.crossoverMethod); },
            [&] { b.I32(d.measSmoothMethod); }, [&] { b.F32(d.measSmooth); },
            [&] { b.F32(d.lmtSmooth); },        [&] { b.F32(d.maxOffset); },
            [&] { b.F32(d.measureEnd); },       [&] { b.F32(d.measureStart); },
            [&] { b.I32(d.autoScale); },        [&] { b.I32(d.optMethod); },
            [&] { b.I32(d.minphaseSmooth); },   [&] { b.I32(d.stepResponseCorr); },
            [&] { b.I32(d.sampleRate); },       [&] { b.F32(d.gdRangeMin); },
            [&] { b.F32(d.fwTarget); },
        };
        for (int i = 0; i < count; ++i)
            fields[i]();
        return b.Get();
    };
    // Computes what a template must show after reading that many scalars. The steps match the
    // counts in the table below: 14 or 15, for instance, would be treated as 13, so a layout
    // ending there needs a step of its own.
    const auto upTo = [&](int count) {
        TemplateValues v; // creation defaults, InitNew not run
        // Visible in the cases with 0, 8 and 10 scalars, where AutoScale is expected to be 0
        // although the struct starts it at 1.
        v.autoScale = 0;  // the load clears it before reading
        TemplateValues d = distinct;
        if (count >= 8) {
            v.maxDelay = d.maxDelay, v.gdTol = d.gdTol, v.magTol = d.magTol;
            v.crossoverMethod = d.crossoverMethod, v.measSmoothMethod = d.measSmoothMethod;
            v.measSmooth = d.measSmooth, v.lmtSmooth = d.lmtSmooth, v.maxOffset = d.maxOffset;
        }
        if (count >= 10)
            v.measureEnd = d.measureEnd, v.measureStart = d.measureStart;
        if (count >= 11)
            v.autoScale = d.autoScale;
        if (count >= 12)
            v.optMethod = d.optMethod;
        if (count >= 13)
            v.minphaseSmooth = d.minphaseSmooth;
        // Three fields arrive together here, which is why the count goes from 13 to 16.
        if (count >= 16) {
            v.stepResponseCorr = d.stepResponseCorr, v.sampleRate = d.sampleRate;
            v.gdRangeMin = d.gdRangeMin;
        }
        if (count >= 17)
            v.fwTarget = d.fwTarget;
        return v;
    };
    // Layout 1 has no row, since loading it also converts the correction links. Two tests further
    // down deal with that.
    const LayoutCase cases[] = {
        {0x80000000, 0, upTo(0)},
        {0x80000002, 8, upTo(8)},
        {0x80000003, 10, upTo(10)},
        {0x80000004, 11, upTo(11)},
        {0x80000005, 12, upTo(12)},
        {0x80000006, 13, upTo(13)},
        {0x80000007, 16, upTo(16)},
        {0x80030008, 17, upTo(17)},
        // A newer writer whose layout readers of version 8 may read.
        {0x80030009, 17, upTo(17)},
    };
    int index = 0;
    for (const LayoutCase& c : cases) {
        // Labels a failure with the layout number from the low half of the word, for example 8 for
        // 0x80030008.
        SCOPED_TRACE(std::to_string(c.versionWord & 0xFFFF));
        // FileWithTemplateStream closes the project at the end of each round, so the next round
        // needs a new one. The folder stays the same, hence the running number in the file name.
        SetUp();
        Bytes stream = Framing(c.versionWord, u"Old");
        // Measurement links, correction sets and limit table are absent. The crossover table after
        // them is present in each layout tried, which shows that the scalars are read from the
        // right position behind it.
        stream.U16(0).U16(0).U16(0);
        stream.U16(2).U32(2).U16(VT_R4).I32(0).I32(1).I32(0).I32(0).F32(100).F32(12);
        stream.Append(scalars(c.scalarCount));
        auto loaded =
            Reopen(FileWithTemplateStream("old" + std::to_string(index++) + ".pqp", stream.Get()));
        ASSERT_TRUE(loaded);
        EXPECT_EQ(ValuesOf(loaded.Get()), c.expected);
        com::ComVariant crossover;
        ASSERT_EQ(loaded->get_CrossoverData(&crossover), S_OK);
        EXPECT_EQ(ShapeOf(crossover), (TableShape{VT_ARRAY | VT_R4, {2, 1}, {100, 12}}));
    }
}

TEST_F(TemplateTest, LayoutsThatNeedANewerReaderOrAreCutShortAreRefused)
{
    struct Refusal
    {
        const char* name;
        std::vector<BYTE> stream;
        // 0 means that the exact code is left open and any failure will do.
        HRESULT expected;
    };
    // The framing and four empty fields are there, but none of the 17 scalars. The first scalar
    // read therefore hits the end of the stream.
    Bytes full = Framing(0x80030008, u"Old");
    full.U16(0).U16(0).U16(0).U16(0);
    // The first case also lacks its scalars, yet it must report IDS_E_FORMAT and not a read fault,
    // so the version has to be judged before the content. The last case ends inside the crossover
    // table, before its element type.
    const Refusal cases[] = {
        {"oldest reader 9", Framing(0x80090009, u"Old").U16(0).U16(0).U16(0).U16(0).Get(),
         PelmoErrorResult(IDS_E_FORMAT)},
        {"scalars missing", full.Get(), STG_E_READFAULT},
        {"table cut short", Framing(0x80030008, u"Old").U16(0).U16(0).U16(2).U32(2).Get(), 0},
    };
    int index = 0;
    for (const Refusal& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        HRESULT hr = S_OK;
        auto loaded = Reopen(
            FileWithTemplateStream("refused" + std::to_string(index++) + ".pqp", c.stream), &hr);
        if (c.expected) {
            EXPECT_EQ(hr, c.expected);
        }
        // Checked for the open case too, and together with the null pointer below: a refused
        // template must not be handed out half loaded.
        EXPECT_TRUE(FAILED(hr));
        EXPECT_FALSE(loaded);
    }
}

TEST_F(TemplateTest, OldestLayoutsCorrectionLinksBecomeTheSetOldCorrections)
{
    // A correction-link collection stored in the file, as the oldest layout referred to it.
    auto design = Add(2, u"Old");
    // The donor set exists to get a correction-link collection written to the file under an
    // identifier of its own. The template's stream is then replaced by one that refers to that
    // collection directly.
    com::ComPtr<ISpkrCorrectionGroups> groups;
    ASSERT_EQ(design->get_SpkrCorrectionGroups(groups.Put()), S_OK);
    com::ComPtr<ISpkrCorrectionGroup> set;
    ASSERT_EQ(groups->Add(com::ComBstr(u"Donor"), set.Put()), S_OK);
    com::ComPtr<ISpkrCorrectionLinks> correctionLinks;
    ASSERT_EQ(set->get_SpkrCorrectionLinks(correctionLinks.Put()), S_OK);
    const std::u16string correctionLinksId = IdOf(correctionLinks.Get());
    const std::u16string designId = IdOf(design.Get());
    // All child interfaces and the template are released before Save closes the project. From here
    // on the identifiers are enough.
    correctionLinks = nullptr;
    set = nullptr;
    groups = nullptr;
    design = nullptr;
    const fs::path file = Save("version1.pqp");

    // In layout 1 the second field refers to a correction-link collection, where later layouts
    // refer to the correction sets. Two empty tables and eight scalars follow, ending with
    // maxOffset.
    Bytes stream = Framing(0x80000001, u"Old");
    stream.U16(0).U16(1).Append(IdBytes(correctionLinksId)).U32(0).U16(0).U16(0);
    stream.F32(1.5f).F32(0.25f).F32(0.125f).I32(PQ_BUTTERWORTH).I32(PQ_MSMTH_SINC);
    stream.F32(2.0f).F32(3.0f).F32(0.75f);
    ASSERT_EQ(WriteStream(file, ObjectIdStreamName(ObjectIdFromText(com::ComBstr(designId).Get())),
                          stream.Get()),
              S_OK);

    auto loaded = Reopen(file);
    ASSERT_TRUE(loaded);
    // The nine fields that the stream lacks keep the struct's values, except AutoScale, which the
    // load clears.
    TemplateValues expected;
    expected.maxDelay = 1.5f, expected.gdTol = 0.25f, expected.magTol = 0.125f;
    expected.crossoverMethod = PQ_BUTTERWORTH, expected.measSmoothMethod = PQ_MSMTH_SINC;
    expected.measSmooth = 2.0f, expected.lmtSmooth = 3.0f, expected.maxOffset = 0.75f;
    expected.autoScale = 0;
    EXPECT_EQ(ValuesOf(loaded.Get()), expected);
    // Nothing was changed through the interfaces, so the conversion itself must mark the project
    // as modified. Otherwise the new set could be lost without a prompt to save.
    EXPECT_TRUE(Modified(reopened.Get()));

    com::ComPtr<ISpkrCorrectionGroups> migrated;
    ASSERT_EQ(loaded->get_SpkrCorrectionGroups(migrated.Put()), S_OK);
    LONG count = 0;
    ASSERT_EQ(migrated->get_Count(&count), S_OK);
    ASSERT_EQ(count, 1);
    com::ComPtr<ISpkrCorrectionGroup> old;
    ASSERT_EQ(migrated->get_Item(1, old.Put()), S_OK);
    EXPECT_EQ(NameOf(old.Get()), u"Old Corrections");
    com::ComPtr<ISpkrCorrectionLinks> kept;
    ASSERT_EQ(old->get_SpkrCorrectionLinks(kept.Put()), S_OK);
    // The same identifier shows that the stored link collection was taken over into the new set,
    // not replaced by an empty one.
    EXPECT_EQ(IdOf(kept.Get()), correctionLinksId);
    const std::u16string migratedId = IdOf(migrated.Get());
    // These were obtained from the reopened project, so they are released before it is saved and
    // closed.
    kept = nullptr;
    old = nullptr;
    migrated = nullptr;
    loaded = nullptr;

    // The next save writes the current layout with the new correction sets as field 2.
    ASSERT_EQ(reopened->SaveFile(), S_OK);
    ASSERT_EQ(reopened->CloseFile(), S_OK);
    HRESULT hr = E_FAIL;
    const auto saved =
        ReadStream(file, ObjectIdStreamName(ObjectIdFromText(com::ComBstr(designId).Get())), &hr);
    ASSERT_EQ(hr, S_OK);
    // The first 24 bytes are the framing (4 + 8 + 12) and the next 24 the two child fields (2 + 2
    // + 16 + 4).
    ASSERT_GE(saved.size(), 24u + 24u); // after the word, timestamp and "Old"
    EXPECT_EQ(std::vector<BYTE>(saved.begin(), saved.begin() + 4), Bytes().U32(0x80030008).Get());
    // The reference now names the converted collection of sets and no longer the link collection
    // that layout 1 pointed to.
    EXPECT_EQ(std::vector<BYTE>(saved.begin() + 24, saved.begin() + 48),
              Bytes().U16(0).U16(1).Append(IdBytes(migratedId)).U32(0).Get());
}

TEST_F(TemplateTest, OldestLayoutWithoutCorrectionLinksStillGetsItsSet)
{
    // The second field is zero, so there is no link collection to take over. The eight scalars are
    // there because the layout requires them; their values are not examined.
    Bytes stream = Framing(0x80000001, u"Old");
    stream.U16(0).U16(0).U16(0).U16(0);
    stream.F32(1).F32(1).F32(1).I32(0).I32(0).F32(1).F32(1).F32(1);
    auto loaded = Reopen(FileWithTemplateStream("version1-empty.pqp", stream.Get()));
    ASSERT_TRUE(loaded);
    com::ComPtr<ISpkrCorrectionGroups> migrated;
    ASSERT_EQ(loaded->get_SpkrCorrectionGroups(migrated.Put()), S_OK);
    LONG count = 0;
    ASSERT_EQ(migrated->get_Count(&count), S_OK);
    // One set is expected even with nothing to put into it, so the result of a conversion does not
    // depend on whether links were stored.
    ASSERT_EQ(count, 1);
    com::ComPtr<ISpkrCorrectionGroup> old;
    ASSERT_EQ(migrated->get_Item(1, old.Put()), S_OK);
    EXPECT_EQ(NameOf(old.Get()), u"Old Corrections");
}

TEST_F(TemplateTest, ChildCollectionsAreCreatedOnFirstUseAndHandedOutByPosition)
{
    auto design = Add(2, u"T");
    events.Take();
    com::ComPtr<ISpkrMeasureLinks> links;
    ASSERT_EQ(design->get_SpkrMeasureLinks(links.Put()), S_OK);
    // The first fetch creates the collection and announces it. The second must return the same
    // object in silence, otherwise a listener would see a creation that did not happen.
    EXPECT_EQ(events.Take(), (Events{{2, PQ_EV_CREATE}}));
    com::ComPtr<ISpkrMeasureLinks> again;
    ASSERT_EQ(design->get_SpkrMeasureLinks(again.Put()), S_OK);
    EXPECT_TRUE(com::IsSameObject(links.Get(), again.Get()));
    EXPECT_TRUE(events.Take().empty());
    EXPECT_EQ(NameOf(links.Get()), u"MEASUREMENTS");
    com::ComPtr<ISpkrCorrectionGroups> groups;
    ASSERT_EQ(design->get_SpkrCorrectionGroups(groups.Put()), S_OK);
    EXPECT_EQ(NameOf(groups.Get()), u"CORRECTION SETS");
    EXPECT_EQ(design->get_SpkrMeasureLinks(nullptr), E_POINTER);

    CObjectBase* base = ObjectBaseOf(design.Get());
    ASSERT_TRUE(base);
    EXPECT_EQ(base->ChildCollectionCount(), 2);
    // Position 2 is past the end and gives S_FALSE even with a null pointer, while a valid
    // position with a null pointer gives E_POINTER. So the position is examined before the
    // pointer.
    EXPECT_EQ(base->ChildCollection(2, nullptr), S_FALSE);
    EXPECT_EQ(base->ChildCollection(0, nullptr), E_POINTER);
    com::ComVariant first, second;
    ASSERT_EQ(base->ChildCollection(0, &first), S_OK);
    // The positions are fixed: measurement links at 0 and correction sets at 1. They hold
    // whichever of the two was fetched first.
    ASSERT_EQ(base->ChildCollection(1, &second), S_OK);
    EXPECT_TRUE(com::IsSameObject(V_DISPATCH(&first), links.Get()));
    EXPECT_TRUE(com::IsSameObject(V_DISPATCH(&second), groups.Get()));
}

TEST_F(TemplateTest, RemovalEmptiesTheChildCollectionsAndOrphansTheTemplate)
{
    auto designs = Designs(project.Get(), 2);
    com::ComPtr<ISpkrEQDesign> design;
    ASSERT_EQ(designs->Add(com::ComBstr(u"T"), design.Put()), S_OK);
    com::ComPtr<ISpkrCorrectionGroups> groups;
    ASSERT_EQ(design->get_SpkrCorrectionGroups(groups.Put()), S_OK);
    com::ComPtr<ISpkrCorrectionGroup> set;
    ASSERT_EQ(groups->Add(com::ComBstr(u"A"), set.Put()), S_OK);
    // Reuses `set`, which now refers to "B", so the identifier taken next is that of the second
    // set.
    ASSERT_EQ(groups->Add(com::ComBstr(u"B"), set.Put()), S_OK);
    const std::u16string setId = IdOf(set.Get());
    set = nullptr;

    ASSERT_EQ(designs->Remove(1), S_OK);
    LONG count = -1;
    ASSERT_EQ(designs->get_Count(&count), S_OK);
    EXPECT_EQ(count, 0);
    // The held pointer keeps the collection alive after the removal. Its item list and root are
    // examined directly on the implementation class, because calls through the interface of an
    // orphaned object may be refused.
    auto* collection = dynamic_cast<CCollectionBase*>(ObjectBaseOf(groups.Get()));
    ASSERT_TRUE(collection);
    EXPECT_TRUE(collection->m_items.empty());
    EXPECT_FALSE(collection->GetRootObject());

    // A removed template refuses changes, but keeps what it was given.
    EXPECT_EQ(design->put_MaxDelay(9.0f), PelmoErrorResult(IDS_E_ORPHANED));
    EXPECT_EQ(ErrorText(), u"Released higher level containers have orphaned object.");
    // The refused put has stored its value all the same: the getter, which works without a root,
    // returns 9 and not the default of 3.
    FLOAT maxDelay = 0;
    ASSERT_EQ(design->get_MaxDelay(&maxDelay), S_OK);
    EXPECT_EQ(maxDelay, 9.0f);
    com::ComVariant table;
    // These two need the surroundings of the template, the project's array type for the table and
    // the configuration for the display text, so they fail once it is orphaned.
    EXPECT_EQ(design->get_LimitData(&table), PelmoErrorResult(IDS_E_ORPHANED));
    com::ComBstr text;
    EXPECT_EQ(design->get_DisplayName(text.Put()), PelmoErrorResult(IDS_E_ORPHANED));

    // The project no longer knows the removed set.
    com::ComVariant found;
    // An unknown identifier is answered with S_FALSE, which is a success code, so the exact value
    // is compared.
    EXPECT_EQ(project->FindID(com::ComBstr(setId), &found), S_FALSE);
}

TEST_F(TemplateTest, ChildrenTakeTheirPropertyNamesWhenTheSwitchIsOn)
{
    REQUIRE_CLASS(IID_IExpMeasureLinks);
    CRegKey key;
    ASSERT_EQ(key.Create(HKEY_CURRENT_USER, "Software\\Tavo\\Pelmo"), ERROR_SUCCESS);
    key.SetDWORDValue("UseTypeLibNames", 1);
    // The setting is cached, so the cache has to be reset after the registry write and before the
    // collections are created. Without this an earlier answer could still apply.
    ResetUseTypeLibNamesCache();

    auto design = Add(2, u"T");
    com::ComPtr<ISpkrMeasureLinks> links;
    com::ComPtr<ISpkrCorrectionGroups> groups;
    ASSERT_EQ(design->get_SpkrMeasureLinks(links.Put()), S_OK);
    ASSERT_EQ(design->get_SpkrCorrectionGroups(groups.Put()), S_OK);
    // With the switch off the same two collections are called "MEASUREMENTS" and "CORRECTION
    // SETS".
    EXPECT_EQ(NameOf(links.Get()), u"SpkrMeasureLinks");
    EXPECT_EQ(NameOf(groups.Get()), u"SpkrCorrectionGroups");

    // The switch is not particular to templates: the experiments of the project and the links
    // below one experiment follow it too.
    com::ComPtr<IExperiments> experiments;
    ASSERT_EQ(project->get_Experiments(experiments.Put()), S_OK);
    EXPECT_EQ(NameOf(experiments.Get()), u"Experiments");
    com::ComPtr<IExperiment> experiment;
    ASSERT_EQ(experiments->Add(com::ComBstr(u"Run"), experiment.Put()), S_OK);
    com::ComPtr<IExpMeasureLinks> measureLinks;
    ASSERT_EQ(experiment->get_ExpMeasureLinks(measureLinks.Put()), S_OK);
    EXPECT_EQ(NameOf(measureLinks.Get()), u"ExpMeasureLinks");
}

TEST_F(TemplateTest, RemovalEmptiesTheMeasurementLinksAndTheCorrectionSets)
{
    REQUIRE_CLASS(IID_IModelConfigs);
    REQUIRE_CLASS(IID_IMeasurements);
    // One measurement of a bi-amp speaker, linked from the template.
    auto library = NewSpecifications();
    com::ComPtr<IManufacturers> manufacturers;
    ASSERT_EQ(library->get_Manufacturers(manufacturers.Put()), S_OK);
    com::ComPtr<IManufacturer> manufacturer;
    ASSERT_EQ(manufacturers->Add(com::ComBstr(u"Maker"), manufacturer.Put()), S_OK);
    com::ComPtr<IModels> models;
    ASSERT_EQ(manufacturer->get_Models(models.Put()), S_OK);
    com::ComPtr<IModel> model;
    ASSERT_EQ(models->Add(com::ComBstr(u"Monitor"), model.Put()), S_OK);
    com::ComPtr<IModelConfigs> modelConfigs;
    ASSERT_EQ(model->get_ModelConfigs(modelConfigs.Put()), S_OK);
    com::ComPtr<IConfigs> list;
    ASSERT_EQ(library->get_Configs(list.Put()), S_OK);
    com::ComPtr<IConfig> biamp;
    // Item 2 is the bi-amp configuration, the same one whose template is used below, so that the
    // measurement suits the template it is linked to.
    ASSERT_EQ(list->get_Item(2, biamp.Put()), S_OK);
    com::ComPtr<IModelConfig> modelConfig;
    ASSERT_EQ(modelConfigs->Add(biamp.Get(), modelConfig.Put()), S_OK);
    com::ComPtr<ISpeakerEQs> speakers;
    ASSERT_EQ(project->get_SpeakerEQs(speakers.Put()), S_OK);
    // The chain has to be built in this order: a speaker needs a model, its configuration needs a
    // model configuration, and only that leads to the collection of measurements.
    com::ComPtr<ISpeakerEQ> speaker;
    ASSERT_EQ(speakers->Add(com::ComBstr(u"Left"), model.Get(), speaker.Put()), S_OK);
    com::ComPtr<ISpkrEQConfigs> speakerConfigs;
    ASSERT_EQ(speaker->get_SpkrEQConfigs(speakerConfigs.Put()), S_OK);
    com::ComPtr<ISpkrEQConfig> speakerConfig;
    ASSERT_EQ(speakerConfigs->Add(modelConfig.Get(), speakerConfig.Put()), S_OK);
    com::ComPtr<IMeasurements> measurements;
    ASSERT_EQ(speakerConfig->get_Measurements(measurements.Put()), S_OK);
    com::ComPtr<IMeasurement> measurement;
    ASSERT_EQ(measurements->Add(com::ComBstr(u"M"), nullptr, measurement.Put()), S_OK);

    auto designs = Designs(project.Get(), 2);
    com::ComPtr<ISpkrEQDesign> design;
    ASSERT_EQ(designs->Add(com::ComBstr(u"T"), design.Put()), S_OK);
    com::ComPtr<ISpkrMeasureLinks> links;
    ASSERT_EQ(design->get_SpkrMeasureLinks(links.Put()), S_OK);
    com::ComPtr<ISpkrMeasureLink> link;
    ASSERT_EQ(links->Add(measurement.Get(), link.Put()), S_OK);
    // The link and the set are released before the removal, so the test itself no longer holds the
    // items that should vanish. The two collections are kept for inspection.
    link = nullptr;
    com::ComPtr<ISpkrCorrectionGroups> groups;
    ASSERT_EQ(design->get_SpkrCorrectionGroups(groups.Put()), S_OK);
    com::ComPtr<ISpkrCorrectionGroup> set;
    ASSERT_EQ(groups->Add(com::ComBstr(u"A"), set.Put()), S_OK);
    set = nullptr;

    ASSERT_EQ(designs->Remove(1), S_OK);
    // Both children get the same checks, in contrast to the earlier removal test, which looked at
    // the correction sets alone.
    for (IDispatch* child :
         {static_cast<IDispatch*>(links.Get()), static_cast<IDispatch*>(groups.Get())}) {
        auto* collection = dynamic_cast<CCollectionBase*>(ObjectBaseOf(child));
        ASSERT_TRUE(collection);
        EXPECT_TRUE(collection->m_items.empty());
        EXPECT_FALSE(collection->GetRootObject());
    }
    // The measurement itself stays where it was.
    LONG count = 0;
    ASSERT_EQ(measurements->get_Count(&count), S_OK);
    // Removing a link must not reach through to its target, which belongs to the speaker's
    // configuration and may be used elsewhere.
    EXPECT_EQ(count, 1);
}

} // namespace
