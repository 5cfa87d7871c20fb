// The measurement parameters of a project's runs: defaults, the two kinds of put, the display
// text, the stream layouts 0 to 5, the lock on the catalogue configuration and the removal.
#include "ClassTestSupport.h"

#include "pelmo/ClassMap.h"

#include "pelmo/classes/CatalogueInterfaces.h"
#include "pelmo/classes/DesignInterfaces.h"
#include "pelmo/classes/Experiment.h"
#include "pelmo/classes/MeasureLinkInterfaces.h"
#include "pelmo/classes/SpeakerInterfaces.h"

#include <cmath>
#include <functional>

using namespace class_test;

// The classes of other groups that a test works with: all are in the library, so a missing
// one is a failure.
#define REQUIRE_CLASS(iid)                                                                         \
    if (!ClassMap::Get().Find(ToObjectId(iid)))                                                    \
    FAIL() << "needs the class behind " #iid

namespace {

using Events = std::vector<std::pair<DISPID, LONG>>;

// Anything but a true VT_BOOL counts as unmodified, a failed call included. The comparison is with
// VARIANT_FALSE because a true VARIANT_BOOL is -1, not 1.
bool Modified(_Root* root)
{
    com::ComVariant modified;
    root->get_Modified(&modified);
    return V_VT(&modified) == VT_BOOL && V_BOOL(&modified) != VARIANT_FALSE;
}

// Reads a text property through a pointer to its getter. A null and an empty BSTR both come back
// as an empty string, so a caller that has to tell them apart passes `isNull`.
std::u16string TextProperty(HRESULT (IExperiment::*get)(BSTR*), IExperiment* experiment,
                            bool* isNull = nullptr)
{
    com::ComBstr text;
    EXPECT_EQ((experiment->*get)(text.Put()), S_OK);
    if (isNull)
        *isNull = text.IsNull();
    return std::u16string(text.View());
}

std::u16string DisplayNameOf(_Collectable* item)
{
    com::ComBstr text;
    EXPECT_EQ(item->get_DisplayName(text.Put()), S_OK);
    return std::u16string(text.View());
}

// Every number an experiment keeps, read through its interface.
struct ExperimentValues
{
    // The initial values double as the expected defaults of a new experiment, all zero except an
    // average over 1. The order of the members matters too, because the layout test fills this
    // struct by position.
    FLOAT micDistance = 0, micHeight = 0, micAngle = 0;
    LONG cableType = 0, averageOver = 1, signalType = 0;
    FLOAT tweeter = 0, midrange = 0, woofer = 0;
    // Compares member by member, floats exactly. That suits the tests, whose numbers are stored
    // and read back as the same 4-byte floats.
    bool operator==(const ExperimentValues&) const = default;
};

ExperimentValues ValuesOf(IExperiment* experiment)
{
    ExperimentValues values;
    EXPECT_EQ(experiment->get_MicDistance(&values.micDistance), S_OK);
    EXPECT_EQ(experiment->get_MicHeight(&values.micHeight), S_OK);
    EXPECT_EQ(experiment->get_MicAngle(&values.micAngle), S_OK);
    EXPECT_EQ(experiment->get_CableType(&values.cableType), S_OK);
    EXPECT_EQ(experiment->get_AverageOver(&values.averageOver), S_OK);
    EXPECT_EQ(experiment->get_SignalType(&values.signalType), S_OK);
    EXPECT_EQ(experiment->get_TweeterFreq(&values.tweeter), S_OK);
    EXPECT_EQ(experiment->get_MidrangeFreq(&values.midrange), S_OK);
    EXPECT_EQ(experiment->get_WooferFreq(&values.woofer), S_OK);
    return values;
}

// Gives the bytes from `from` to the end, or nothing when the stream is shorter. Callers often
// pass size minus an expected length: if a stream of 8 bytes is asked for its last 12, the
// subtraction wraps to a huge number, the result is empty and the comparison fails without reading
// out of bounds.
std::vector<BYTE> Tail(const std::vector<BYTE>& bytes, std::size_t from)
{
    return bytes.size() < from ? std::vector<BYTE>{}
                               : std::vector<BYTE>(bytes.begin() + from, bytes.end());
}

// The object framing of an item stream: version word, timestamp and name.
Bytes Framing(DWORD versionWord, std::u16string_view name)
{
    Bytes bytes;
    bytes.U32(versionWord).F64(45000.5).Text(name);
    return bytes;
}

// Fixture with a new project and its experiments. Tests that write a file per case call SetUp
// again for a fresh project, because saving here closes the old one. The folder stays the same
// across those calls, so each case needs a file name of its own.
class ExperimentTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        project = NewProject();
        ASSERT_TRUE(project);
        ASSERT_EQ(project->get_Experiments(experiments.Put()), S_OK);
        // Connected after the collection was fetched, so its making is not among the recorded
        // events.
        events.Advise(project.Get());
    }

    com::ComPtr<IExperiment> Add(const char16_t* name)
    {
        com::ComPtr<IExperiment> experiment;
        EXPECT_EQ(experiments->Add(com::ComBstr(name), experiment.Put()), S_OK);
        return experiment;
    }

    // Leaves `project` closed, which the stream helpers need in order to open the file themselves.
    // Objects still held by the test can be used afterwards to find their streams.
    fs::path Save(const std::string& name)
    {
        EXPECT_EQ(project->SaveFileAs(folder.File(name)), S_OK);
        EXPECT_EQ(project->CloseFile(), S_OK);
        return folder.Path() / name;
    }

    // The first experiment of a file, in a fresh project; `result` receives Item's result.
    com::ComPtr<IExperiment> Reopen(const fs::path& file, HRESULT* result = nullptr)
    {
        // Kept in the fixture and not in a local, so that the project stays alive while the test
        // works with the returned experiment.
        reopened = NewProject();
        EXPECT_EQ(reopened->OpenFile(folder.File(file.filename().string())), S_OK);
        com::ComPtr<IExperiments> stored;
        EXPECT_EQ(reopened->get_Experiments(stored.Put()), S_OK);
        com::ComPtr<IExperiment> first;
        // Items are loaded when asked for. A damaged experiment therefore lets the file open
        // normally and fails here, which is why the caller can ask for this result.
        const HRESULT hr = stored->get_Item(1, first.Put());
        if (result)
            *result = hr;
        else
            EXPECT_EQ(hr, S_OK);
        return first;
    }

    // Saves one experiment named "Old" whose stream is then replaced by `stream`.
    fs::path FileWithExperimentStream(const std::string& name, const std::vector<BYTE>& stream)
    {
        // The experiment is saved in the normal way first. The file then has a valid structure and
        // a collection that refers to this ID, and just the item's own stream is exchanged.
        auto experiment = Add(u"Old");
        com::ComBstr id;
        EXPECT_EQ(experiment->get_ID(id.Put()), S_OK);
        experiment = nullptr;
        const fs::path file = Save(name);
        // Writing under the stream name made from the same ID is what makes the stored collection
        // pick up the replacement.
        EXPECT_EQ(WriteStream(file, ObjectIdStreamName(ObjectIdFromText(id.Get())), stream), S_OK);
        return file;
    }

    TempFolder folder;
    com::ComPtr<IProject> project;
    com::ComPtr<IProject> reopened;
    com::ComPtr<IExperiments> experiments;
    EventRecorder events;
};

TEST_F(ExperimentTest, CollectionIsNamedFromTheStringTable)
{
    com::ComBstr name;
    ASSERT_EQ(experiments->get_Name(name.Put()), S_OK);
    EXPECT_EQ(TextOf(name), u"SPEAKER MEASURE WIZARD RESULTS");
    com::ComBstr display;
    ASSERT_EQ(experiments->get_DisplayName(display.Put()), S_OK);
    EXPECT_EQ(TextOf(display), u"SPEAKER MEASURE WIZARD RESULTS");
    auto support = com::QueryAs<ISupportErrorInfo>(experiments.Get());
    ASSERT_TRUE(support);
    EXPECT_EQ(support->InterfaceSupportsErrorInfo(IExperiments::iid), S_OK);
    EXPECT_EQ(support->InterfaceSupportsErrorInfo(IID__Collection), S_OK);
    // S_FALSE for the item's interface: the collection vouches for its own interface and the
    // general collection one, not for those of its members.
    EXPECT_EQ(support->InterfaceSupportsErrorInfo(IExperiment::iid), S_FALSE);
}

TEST_F(ExperimentTest, NewExperimentHasItsDefaultsAndAnnouncesItself)
{
    // The refused call must not leave an experiment behind. The single pair of events below and
    // the count of 3 at the end would both show one.
    EXPECT_EQ(experiments->Add(com::ComBstr(u"Run"), nullptr), E_POINTER);
    auto experiment = Add(u"Run");
    ASSERT_TRUE(experiment);
    // Adding one experiment gives two creation events, and their order is part of the check.
    EXPECT_EQ(events.Take(), (Events{{2, PQ_EV_CREATE}, {1, PQ_EV_CREATE}}));
    EXPECT_TRUE(Modified(project.Get()));

    EXPECT_EQ(ValuesOf(experiment.Get()), ExperimentValues{});
    bool isNull = false;
    EXPECT_EQ(TextProperty(&IExperiment::get_MicSerialNo, experiment.Get(), &isNull), u"");
    // An unset text is a null BSTR, which is different from an empty one; a later test puts an
    // empty text and checks the other answer.
    EXPECT_TRUE(isNull);
    EXPECT_EQ(TextProperty(&IExperiment::get_KwtSerialNo, experiment.Get(), &isNull), u"");
    EXPECT_TRUE(isNull);
    com::ComPtr<IModelConfig> config;
    // No configuration is a normal state: the call succeeds and gives a null pointer.
    EXPECT_EQ(experiment->get_ModelConfig(config.Put()), S_OK);
    EXPECT_FALSE(config);
    com::ComBstr name;
    ASSERT_EQ(experiment->get_Name(name.Put()), S_OK);
    EXPECT_EQ(TextOf(name), u"Run");
    // Reading the configuration of an experiment without links changes nothing.
    EXPECT_TRUE(events.Take().empty());

    auto support = com::QueryAs<ISupportErrorInfo>(experiment.Get());
    ASSERT_TRUE(support);
    EXPECT_EQ(support->InterfaceSupportsErrorInfo(IExperiment::iid), S_OK);
    EXPECT_EQ(support->InterfaceSupportsErrorInfo(IID__Collectable), S_OK);
    EXPECT_EQ(support->InterfaceSupportsErrorInfo(IExperiments::iid), S_FALSE);

    // Empty and repeated names are taken as given.
    auto second = Add(u"run");
    auto third = Add(u"");
    LONG count = 0;
    ASSERT_EQ(experiments->get_Count(&count), S_OK);
    EXPECT_EQ(count, 3);
    com::ComVariant found;
    // The search ignores case and takes the first match in collection order. "RUN" fits both "Run"
    // and "run", and the one added first is found.
    ASSERT_EQ(experiments->FindName(com::ComBstr(u"RUN"), &found), S_OK);
    EXPECT_TRUE(com::IsSameObject(V_DISPATCH(&found), experiment.Get()));
}

TEST_F(ExperimentTest, NullOutPointersAreRefused)
{
    auto experiment = Add(u"Run");
    EXPECT_EQ(experiment->get_MicSerialNo(nullptr), E_POINTER);
    EXPECT_EQ(experiment->get_KwtSerialNo(nullptr), E_POINTER);
    EXPECT_EQ(experiment->get_MicDistance(nullptr), E_POINTER);
    EXPECT_EQ(experiment->get_CableType(nullptr), E_POINTER);
    EXPECT_EQ(experiment->get_WooferFreq(nullptr), E_POINTER);
    EXPECT_EQ(experiment->get_ExpMeasureLinks(nullptr), E_POINTER);
    EXPECT_EQ(experiment->get_ModelConfig(nullptr), E_POINTER);
    EXPECT_EQ(experiment->get_DisplayName(nullptr), E_POINTER);
    EXPECT_EQ(experiment->get_Parent(nullptr), E_POINTER);
    EXPECT_EQ(experiment->get_Root(nullptr), E_POINTER);
}

// One put and its check, for the table of simple properties.
struct PutCase
{
    // `put` stores a fixed value and `stored` reads it back through the getter. The two are
    // separate so that a test can put on one object and check another, such as the same experiment
    // loaded from a file.
    const char* name;
    std::function<HRESULT(IExperiment*)> put;
    std::function<bool(IExperiment*)> stored;
};

std::vector<PutCase> PutCases()
{
    // Builds a case from a put, its getter and a value. `back` takes the type of `value` and its
    // address goes to the getter, so the value must have the property's exact type: LONG{-3} and
    // not -3, 1.5f and not 1.5.
    const auto number = [](auto put, auto get, auto value) {
        return PutCase{"", [=](IExperiment* e) { return (e->*put)(value); },
                       [=](IExperiment* e) {
                           decltype(value) back{};
                           return (e->*get)(&back) == S_OK && back == value;
                       }};
    };
    std::vector<PutCase> cases = {
        number(&IExperiment::put_MicDistance, &IExperiment::get_MicDistance, 1.5f),
        number(&IExperiment::put_MicHeight, &IExperiment::get_MicHeight, -0.25f),
        number(&IExperiment::put_MicAngle, &IExperiment::get_MicAngle, 45.0f),
        number(&IExperiment::put_CableType, &IExperiment::get_CableType, LONG{-3}),
        number(&IExperiment::put_AverageOver, &IExperiment::get_AverageOver, LONG{0}),
        number(&IExperiment::put_SignalType, &IExperiment::get_SignalType, LONG{7}),
        number(&IExperiment::put_TweeterFreq, &IExperiment::get_TweeterFreq, 3000.0f),
        number(&IExperiment::put_MidrangeFreq, &IExperiment::get_MidrangeFreq, 800.0f),
        number(&IExperiment::put_WooferFreq, &IExperiment::get_WooferFreq, 40.0f),
    };
    // Matched to the cases by position, so both lists must change together. The loop runs before
    // the text cases are appended: they bring their own names, and this array has no entries for
    // them.
    const char* names[] = {"MicDistance", "MicHeight",   "MicAngle",     "CableType", "AverageOver",
                           "SignalType",  "TweeterFreq", "MidrangeFreq", "WooferFreq"};
    for (std::size_t i = 0; i < cases.size(); ++i)
        cases[i].name = names[i];
    const auto text = [](auto put, auto get, const char* name) {
        return PutCase{name, [=](IExperiment* e) { return (e->*put)(com::ComBstr(u"SN-42")); },
                       [=](IExperiment* e) { return TextProperty(get, e) == u"SN-42"; }};
    };
    cases.push_back(
        text(&IExperiment::put_MicSerialNo, &IExperiment::get_MicSerialNo, "MicSerialNo"));
    cases.push_back(
        text(&IExperiment::put_KwtSerialNo, &IExperiment::get_KwtSerialNo, "KwtSerialNo"));
    return cases;
}

// A put does not compare with the old value. The second round stores the same value again and
// still sends its event, so two rounds give two events.
TEST_F(ExperimentTest, EveryPutStoresAndNotifiesEvenWhenUnchanged)
{
    auto experiment = Add(u"Run");
    for (const PutCase& c : PutCases()) {
        SCOPED_TRACE(c.name);
        events.Take();
        for (int round = 0; round < 2; ++round) {
            EXPECT_EQ(c.put(experiment.Get()), S_OK);
            EXPECT_TRUE(c.stored(experiment.Get()));
        }
        EXPECT_EQ(events.Take(), (Events{{2, PQ_EV_DEFAULT}, {2, PQ_EV_DEFAULT}}));
    }
    EXPECT_TRUE(Modified(project.Get()));
}

// A null text and an empty text are two states of a property, and a put can move it from one to
// the other and back.
TEST_F(ExperimentTest, TextsKeepNoneApartFromEmpty)
{
    auto experiment = Add(u"Run");
    ASSERT_EQ(experiment->put_MicSerialNo(com::ComBstr(u"")), S_OK);
    bool isNull = true;
    EXPECT_EQ(TextProperty(&IExperiment::get_MicSerialNo, experiment.Get(), &isNull), u"");
    EXPECT_FALSE(isNull);
    ASSERT_EQ(experiment->put_MicSerialNo(nullptr), S_OK);
    TextProperty(&IExperiment::get_MicSerialNo, experiment.Get(), &isNull);
    EXPECT_TRUE(isNull);
}

struct DisplayCase
{
    LONG units;
    FLOAT angle;
    FLOAT distance;
    std::u16string expected;
};

// The text is worked out when it is read, from the angle, the distance and the units of the
// project; the experiment's own name does not appear in it.
TEST_F(ExperimentTest, DisplayNameDescribesTheMicrophonePositionInTheProjectsUnits)
{
    auto experiment = Add(u"Not shown");
    // Zero means on axis, and so does -0.0, which compares equal to it. Distances are kept in
    // metres: 2.0 shows as 6.56 ft and 1.0 as 3.28 ft. The unit value 7 is shown in feet like
    // imperial. 1e30f prints as the whole number that the nearest float really holds, which needs
    // far more room than usual angles.
    const DisplayCase cases[] = {
        {PQ_UNITS_METRIC, 0.0f, 0.0f, u"On axis at 0.00m"},
        {PQ_UNITS_METRIC, 30.0f, 1.0f, u"30 deg off axis at 1.00m"},
        {PQ_UNITS_METRIC, -0.0f, 2.5f, u"On axis at 2.50m"},
        {PQ_UNITS_IMPERIAL, -15.0f, 2.0f, u"-15 deg off axis at 6.56 ft"},
        {PQ_UNITS_IMPERIAL, 0.0f, 1.0f, u"On axis at 3.28 ft"},
        {7, 0.0f, 1.0f, u"On axis at 3.28 ft"},
        {PQ_UNITS_METRIC, 1e30f, 1.0f, u"1000000015047466219876688855040 deg off axis at 1.00m"},
    };
    for (const DisplayCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.angle) + " " + std::to_string(c.distance));
        ASSERT_EQ(project->put_Units(c.units), S_OK);
        ASSERT_EQ(experiment->put_MicAngle(c.angle), S_OK);
        ASSERT_EQ(experiment->put_MicDistance(c.distance), S_OK);
        EXPECT_EQ(DisplayNameOf(experiment.Get()), c.expected);
    }
    // The largest float prints in full.
    ASSERT_EQ(experiment->put_MicAngle(3.4028235e38f), S_OK);
    const std::u16string huge = DisplayNameOf(experiment.Get());
    // The largest float has 39 digits before the decimal point, so the number and the words after
    // it are split at 39.
    EXPECT_EQ(huge.substr(0, 39), u"340282346638528859811704183484516925440");
    EXPECT_EQ(huge.substr(39), u" deg off axis at 1.00m");
}

// Checks the bytes of the stream against the order of fields, so a change to the layout shows even
// if reading and writing were changed alike.
TEST_F(ExperimentTest, CurrentLayoutIsWrittenFieldByField)
{
    auto experiment = Add(u"Run");
    ASSERT_EQ(experiment->put_MicSerialNo(com::ComBstr(u"M1")), S_OK);
    ASSERT_EQ(experiment->put_CableType(2), S_OK);
    ASSERT_EQ(experiment->put_MicDistance(1.5f), S_OK);
    ASSERT_EQ(experiment->put_MicHeight(1.25f), S_OK);
    ASSERT_EQ(experiment->put_MicAngle(-30.0f), S_OK);
    ASSERT_EQ(experiment->put_AverageOver(8), S_OK);
    ASSERT_EQ(experiment->put_SignalType(3), S_OK);
    ASSERT_EQ(experiment->put_TweeterFreq(2500.0f), S_OK);
    ASSERT_EQ(experiment->put_MidrangeFreq(500.0f), S_OK);
    ASSERT_EQ(experiment->put_WooferFreq(60.0f), S_OK);
    const fs::path file = Save("layout.pqp");
    HRESULT hr = E_FAIL;
    const auto stream = ReadObjectStream(file, experiment.Get(), &hr);
    ASSERT_EQ(hr, S_OK);

    const Bytes header = Bytes().U32(0x80050005);
    // 4 bytes version word, 8 timestamp, and 12 for the name: a 4-byte count and "Run" with its
    // terminator at two bytes each. The content starts at byte 24.
    ASSERT_GE(stream.size(), 24u);
    EXPECT_EQ(std::vector<BYTE>(stream.begin(), stream.begin() + 4), header.Get());
    // Bytes 4 to 11, the timestamp, are passed over and not compared.
    EXPECT_EQ(std::vector<BYTE>(stream.begin() + 12, stream.begin() + 24),
              Bytes().Text(u"Run").Get());
    Bytes content;
    // The file order differs from that of ExperimentValues: the cable type comes before the
    // microphone position. The zero after "M1" is the second serial number, which was not put and
    // is written as a bare count of 0.
    content.Text(u"M1").U32(0).I32(2).F32(1.5f).F32(1.25f).F32(-30.0f).I32(8).I32(3);
    // After the three frequencies come a flag of 0 for no links collection and three empty texts
    // for the manufacturer, model and configuration.
    content.F32(2500.0f).F32(500.0f).F32(60.0f).U16(0).U32(0).U32(0).U32(0);
    EXPECT_EQ(Tail(stream, 24), content.Get());
}

TEST_F(ExperimentTest, EveryFieldSurvivesSavingAndReopening)
{
    auto experiment = Add(u"Run");
    for (const PutCase& c : PutCases())
        ASSERT_EQ(c.put(experiment.Get()), S_OK);
    const ExperimentValues saved = ValuesOf(experiment.Get());
    auto loaded = Reopen(Save("roundtrip.pqp"));
    ASSERT_TRUE(loaded);
    EXPECT_EQ(ValuesOf(loaded.Get()), saved);
    // The two serial numbers are not part of ExperimentValues; running the case table on the
    // loaded object checks them as well.
    for (const PutCase& c : PutCases()) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(c.stored(loaded.Get()));
    }
    com::ComBstr name;
    ASSERT_EQ(loaded->get_Name(name.Put()), S_OK);
    EXPECT_EQ(TextOf(name), u"Run");
}

struct LayoutCase
{
    const char* name;
    DWORD versionWord;
    std::vector<BYTE> content;
    ExperimentValues expected;
};

TEST_F(ExperimentTest, OlderLayoutsAreReadWithDefaultsForWhatTheyLack)
{
    const auto common = [] {
        // What all versions share: two texts and the six numbers from cable type to signal type.
        // Version 0 ends here.
        Bytes b;
        b.Text(u"MIC").Text(u"BOX").I32(4).F32(2.0f).F32(1.0f).F32(15.0f).I32(16).I32(2);
        return b;
    };
    // Filled in member order: distance 2, height 1, angle 15, then cable type 4, average 16 and
    // signal type 2. In the stream above the 4 stands before the three floats. The frequencies are
    // 0 for versions that do not have them.
    const ExperimentValues base{2.0f, 1.0f, 15.0f, 4, 16, 2, 0, 0, 0};
    const auto with = [&](FLOAT tweeter, FLOAT midrange, FLOAT woofer) {
        ExperimentValues v = base;
        v.tweeter = tweeter;
        v.midrange = midrange;
        v.woofer = woofer;
        return v;
    };
    // Each step adds to the one before: version 1 the links flag, 2 the tweeter and midrange
    // frequencies in front of it, 3 the woofer frequency. Version 4 has the same content as 3, and
    // 5 puts the three catalogue texts at the end.
    const LayoutCase cases[] = {
        {"version 0", 0x80000000, common().Get(), base},
        {"version 1", 0x80000001, common().U16(0).Get(), base},
        {"version 2", 0x80000002, common().F32(3000).F32(700).U16(0).Get(), with(3000, 700, 0)},
        {"version 3", 0x80000003, common().F32(3000).F32(700).F32(50).U16(0).Get(),
         with(3000, 700, 50)},
        {"version 4", 0x80030004, common().F32(3000).F32(700).F32(50).U16(0).Get(),
         with(3000, 700, 50)},
        // No library is linked: the three catalogue texts are not even read.
        {"version 5", 0x80050005, common().F32(1).F32(2).F32(3).U16(0).Get(), with(1, 2, 3)},
        {"version 5 with ids", 0x80050005,
         common().F32(1).F32(2).F32(3).U16(0).Text(u"a").Text(u"b").Text(u"c").Get(),
         with(1, 2, 3)},
    };
    int index = 0;
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The previous round closed its project, so a new one is needed to write the next file.
        SetUp();
        const auto file =
            FileWithExperimentStream("old" + std::to_string(index++) + ".pqp",
                                     Framing(c.versionWord, u"Old").Append(c.content).Get());
        auto loaded = Reopen(file);
        ASSERT_TRUE(loaded);
        EXPECT_EQ(ValuesOf(loaded.Get()), c.expected);
        EXPECT_EQ(TextProperty(&IExperiment::get_MicSerialNo, loaded.Get()), u"MIC");
        EXPECT_EQ(TextProperty(&IExperiment::get_KwtSerialNo, loaded.Get()), u"BOX");
        com::ComPtr<IModelConfig> config;
        EXPECT_EQ(loaded->get_ModelConfig(config.Put()), S_OK);
        EXPECT_FALSE(config);
    }
}

// Version 0 may stop in the middle of its numbers. What was read is kept and the rest keep their
// defaults, so the average is 1 here and not 0. The damaged streams of the next test, which end
// early in version 5, are refused instead.
TEST_F(ExperimentTest, ContentVersionZeroToleratesMissingNumbers)
{
    Bytes content;
    content.Text(u"MIC").U32(0).I32(9).F32(3.0f);
    auto loaded = Reopen(FileWithExperimentStream(
        "short0.pqp", Framing(0x80000000, u"Old").Append(content.Get()).Get()));
    ASSERT_TRUE(loaded);
    ExperimentValues expected;
    expected.cableType = 9;
    expected.micDistance = 3.0f;
    EXPECT_EQ(ValuesOf(loaded.Get()), expected);
}

TEST_F(ExperimentTest, DamagedStreamsFailToLoadWithoutHarm)
{
    // Appends the nine numbers from cable type to woofer frequency, so that the last two cases get
    // past them and fail at the links reference.
    const auto numbers = [](Bytes b) {
        return b.I32(0).F32(0).F32(0).F32(0).I32(1).I32(0).F32(0).F32(0).F32(0);
    };
    struct Damage
    {
        const char* name;
        std::vector<BYTE> content;
    };
    // The first three cases break a text count. The fourth has two null texts and all numbers but
    // ends where the links flag should be. The last sets the flag to 1 and then gives 4 bytes,
    // where a whole reference has a 16-byte ID and a further 4-byte number.
    const Damage cases[] = {
        {"odd text count", Bytes().U32(3).U16(65).U16(0).Get()},
        {"text beyond the stream", Bytes().U32(4000).U16(65).Get()},
        {"text count of one", Bytes().U32(1).U16(0).Get()},
        {"no links flag", numbers(Bytes().U32(0).U32(0)).Get()},
        {"links reference cut short", numbers(Bytes().U32(0).U32(0)).U16(1).U32(7).Get()},
    };
    int index = 0;
    for (const Damage& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        auto file = FileWithExperimentStream("damaged" + std::to_string(index++) + ".pqp",
                                             Framing(0x80050005, u"Old").Append(c.content).Get());
        HRESULT hr = S_OK;
        auto loaded = Reopen(file, &hr);
        // The failure must reach the caller, and no half-read experiment may be handed out with
        // it.
        EXPECT_TRUE(FAILED(hr));
        EXPECT_FALSE(loaded);
    }
}

LONG LocksOf(_Collectable* item)
{
    // -1 is not a count the tests expect, so a failed call cannot look like an unlocked object.
    LONG locks = -1;
    EXPECT_EQ(item->get_Locks(&locks), S_OK);
    return locks;
}

std::u16string IdOf(_Collectable* item)
{
    com::ComBstr id;
    EXPECT_EQ(item->get_ID(id.Put()), S_OK);
    return std::u16string(id.View());
}

// A specifications library with one manufacturer, one model and its bi-amp and tri-amp
// configurations.
class CatalogueExperimentTest : public ExperimentTest
{
protected:
    void SetUp() override
    {
        ExperimentTest::SetUp();
        REQUIRE_CLASS(IID_IModelConfigs);
        library = NewSpecifications();
        ASSERT_TRUE(library);
        com::ComPtr<IManufacturers> manufacturers;
        ASSERT_EQ(library->get_Manufacturers(manufacturers.Put()), S_OK);
        ASSERT_EQ(manufacturers->Add(com::ComBstr(u"Maker"), manufacturer.Put()), S_OK);
        com::ComPtr<IModels> models;
        ASSERT_EQ(manufacturer->get_Models(models.Put()), S_OK);
        ASSERT_EQ(models->Add(com::ComBstr(u"Monitor"), model.Put()), S_OK);
        ASSERT_EQ(model->get_ModelConfigs(modelConfigs.Put()), S_OK);
        com::ComPtr<IConfigs> list;
        ASSERT_EQ(library->get_Configs(list.Put()), S_OK);
        com::ComPtr<IConfig> biamp, triamp;
        // Places in the library's list: 2 is bi-amp and 3 is tri-amp.
        ASSERT_EQ(list->get_Item(2, biamp.Put()), S_OK);
        ASSERT_EQ(list->get_Item(3, triamp.Put()), S_OK);
        // In the model's own collection the two are numbered by the order of adding, so `first` is
        // item 1 there. The later calls of modelConfigs->Remove(1) rely on this.
        ASSERT_EQ(modelConfigs->Add(biamp.Get(), first.Put()), S_OK);
        ASSERT_EQ(modelConfigs->Add(triamp.Get(), second.Put()), S_OK);
    }

    // Held by the fixture but not linked to the project. A test calls put_Specifications where it
    // wants references resolved, and leaves it out to see what happens without a library.
    com::ComPtr<ISpecifications> library;
    com::ComPtr<IManufacturer> manufacturer;
    com::ComPtr<IModel> model;
    com::ComPtr<IModelConfigs> modelConfigs;
    com::ComPtr<IModelConfig> first;
    com::ComPtr<IModelConfig> second;
};

// An experiment holds exactly one lock on the configuration it refers to. Putting the same one
// again does not add to it, putting another moves it, and putting null gives it back.
TEST_F(CatalogueExperimentTest, TheReferenceCarriesOneLockThatMovesWithIt)
{
    auto experiment = Add(u"Run");
    events.Take();
    ASSERT_EQ(experiment->put_ModelConfig(first.Get()), S_OK);
    EXPECT_EQ(events.Take(), (Events{{2, PQ_EV_DEFAULT}}));
    EXPECT_EQ(LocksOf(first.Get()), 1);
    com::ComPtr<IModelConfig> held;
    ASSERT_EQ(experiment->get_ModelConfig(held.Put()), S_OK);
    EXPECT_TRUE(com::IsSameObject(held.Get(), first.Get()));

    // While referred to, the configuration cannot be removed.
    EXPECT_EQ(modelConfigs->Remove(1), PelmoErrorResult(IDS_E_REFERENCED));

    ASSERT_EQ(experiment->put_ModelConfig(first.Get()), S_OK);
    EXPECT_EQ(LocksOf(first.Get()), 1);
    ASSERT_EQ(experiment->put_ModelConfig(second.Get()), S_OK);
    EXPECT_EQ(LocksOf(first.Get()), 0);
    EXPECT_EQ(LocksOf(second.Get()), 1);
    ASSERT_EQ(experiment->put_ModelConfig(nullptr), S_OK);
    EXPECT_EQ(LocksOf(first.Get()), 0);
    EXPECT_EQ(LocksOf(second.Get()), 0);
    ASSERT_EQ(experiment->get_ModelConfig(held.Put()), S_OK);
    EXPECT_FALSE(held);

    // Only a catalogue configuration can be locked: anything else is refused.
    events.Take();
    // The cast gets a model past the compiler, so the put has to find out for itself what kind of
    // object it was given. It refuses before it changes anything: no event and no lock on the
    // model.
    EXPECT_EQ(experiment->put_ModelConfig(reinterpret_cast<IModelConfig*>(model.Get())),
              E_INVALIDARG);
    EXPECT_TRUE(events.Take().empty());
    EXPECT_EQ(LocksOf(model.Get()), 0);
}

TEST_F(CatalogueExperimentTest, TheReferenceIsStoredByIdsAndResolvedThroughTheLinkedLibrary)
{
    auto experiment = Add(u"Run");
    // A reference can be set and saved although the project has no library linked; the library
    // matters when the IDs are read back.
    ASSERT_EQ(experiment->put_ModelConfig(second.Get()), S_OK);
    const fs::path file = Save("catalogue.pqp");
    HRESULT hr = E_FAIL;
    const auto stream = ReadObjectStream(file, experiment.Get(), &hr);
    ASSERT_EQ(hr, S_OK);
    Bytes ids;
    // The order on file goes from the outside in: manufacturer, model, configuration. These texts
    // are the last thing in the stream, so the tail is enough to compare.
    ids.Text(IdOf(manufacturer.Get())).Text(IdOf(model.Get())).Text(IdOf(second.Get()));
    ASSERT_GT(stream.size(), ids.Get().size());
    EXPECT_EQ(Tail(stream, stream.size() - ids.Get().size()), ids.Get());

    // Linked before the experiment is first read, the library resolves the ids.
    reopened = NewProject();
    ASSERT_EQ(reopened->OpenFile(folder.File("catalogue.pqp")), S_OK);
    // Must come before get_Item below. The experiment is loaded there, and its IDs are looked up
    // in the library that is linked at that time.
    ASSERT_EQ(reopened->put_Specifications(library.Get()), S_OK);
    com::ComPtr<IExperiments> stored;
    ASSERT_EQ(reopened->get_Experiments(stored.Put()), S_OK);
    com::ComPtr<IExperiment> loaded;
    ASSERT_EQ(stored->get_Item(1, loaded.Put()), S_OK);
    com::ComPtr<IModelConfig> config;
    ASSERT_EQ(loaded->get_ModelConfig(config.Put()), S_OK);
    // The same library object serves both projects, so the IDs lead back to the very object that
    // was put, not to an equal one.
    EXPECT_TRUE(com::IsSameObject(config.Get(), second.Get()));
    EXPECT_EQ(LocksOf(second.Get()), 1); // loading takes no second lock

    // Without a library the experiment has no configuration.
    ASSERT_EQ(reopened->CloseFile(), S_OK);
    // Opened again by the helper, which links no library.
    loaded = Reopen(file);
    ASSERT_TRUE(loaded);
    ASSERT_EQ(loaded->get_ModelConfig(config.Put()), S_OK);
    EXPECT_FALSE(config);
}

// Working on a project without its library must not lose the catalogue reference. The IDs are
// carried along unresolved, written back, and resolve once the library is there again.
TEST_F(CatalogueExperimentTest, AnUnresolvedReferenceIsWrittenBackUntilReplaced)
{
    auto experiment = Add(u"Run");
    ASSERT_EQ(experiment->put_ModelConfig(second.Get()), S_OK);
    experiment = nullptr;
    const fs::path file = Save("unresolved.pqp");
    HRESULT hr = E_FAIL;
    Bytes ids;
    ids.Text(IdOf(manufacturer.Get())).Text(IdOf(model.Get())).Text(IdOf(second.Get()));

    // Read and changed without the library: the entry is kept for the file.
    auto loaded = Reopen(file);
    ASSERT_TRUE(loaded);
    com::ComPtr<IModelConfig> config;
    ASSERT_EQ(loaded->get_ModelConfig(config.Put()), S_OK);
    EXPECT_FALSE(config);
    // The put makes sure that the experiment has a change to save. Without one, the IDs found
    // afterwards could simply be those of the untouched old stream.
    ASSERT_EQ(loaded->put_AverageOver(3), S_OK);
    ASSERT_EQ(reopened->SaveFile(), S_OK);
    ASSERT_EQ(reopened->CloseFile(), S_OK);
    auto stream = ReadObjectStream(file, loaded.Get(), &hr);
    ASSERT_EQ(hr, S_OK);
    EXPECT_EQ(Tail(stream, stream.size() - ids.Get().size()), ids.Get());
    loaded = nullptr;

    reopened = NewProject();
    ASSERT_EQ(reopened->OpenFile(folder.File("unresolved.pqp")), S_OK);
    ASSERT_EQ(reopened->put_Specifications(library.Get()), S_OK);
    com::ComPtr<IExperiments> stored;
    ASSERT_EQ(reopened->get_Experiments(stored.Put()), S_OK);
    ASSERT_EQ(stored->get_Item(1, loaded.Put()), S_OK);
    ASSERT_EQ(loaded->get_ModelConfig(config.Put()), S_OK);
    // The save without the library has left the IDs usable: linked again, they lead to the same
    // configuration.
    EXPECT_TRUE(com::IsSameObject(config.Get(), second.Get()));
    ASSERT_EQ(reopened->CloseFile(), S_OK);

    // Clearing the reference on purpose clears the stored entry too.
    loaded = Reopen(file);
    ASSERT_TRUE(loaded);
    // The getter would already give null here for want of a library. The explicit put of null is
    // still different from that: it drops the IDs as well.
    ASSERT_EQ(loaded->put_ModelConfig(nullptr), S_OK);
    ASSERT_EQ(reopened->SaveFile(), S_OK);
    ASSERT_EQ(reopened->CloseFile(), S_OK);
    stream = ReadObjectStream(file, loaded.Get(), &hr);
    ASSERT_EQ(hr, S_OK);
    // Three empty texts take 4 bytes each, so the last 12 bytes must all belong to them.
    EXPECT_EQ(Tail(stream, stream.size() - 12), Bytes().U32(0).U32(0).U32(0).Get());
}

TEST_F(CatalogueExperimentTest, RemovalGivesBackTheLockAndOrphansTheExperiment)
{
    REQUIRE_CLASS(IID_IExpMeasureLinks);
    auto experiment = Add(u"Run");
    ASSERT_EQ(experiment->put_ModelConfig(first.Get()), S_OK);
    ASSERT_EQ(experiment->put_MicDistance(1.0f), S_OK);

    // A measurement's lock keeps the experiment, and with it the configuration's lock.
    ASSERT_EQ(experiment->put_Locks(1), S_OK);
    EXPECT_EQ(experiments->Remove(1), PelmoErrorResult(IDS_E_REFERENCED));
    // The refused removal has to leave the experiment whole, with its own lock on the
    // configuration still in place.
    EXPECT_EQ(LocksOf(first.Get()), 1);
    ASSERT_EQ(experiment->put_Locks(0), S_OK);

    // Fetched before the removal so that the test can see what becomes of the collection when its
    // experiment goes.
    com::ComPtr<IExpMeasureLinks> links;
    ASSERT_EQ(experiment->get_ExpMeasureLinks(links.Put()), S_OK);
    ASSERT_EQ(experiments->Remove(1), S_OK);
    LONG count = -1;
    ASSERT_EQ(experiments->get_Count(&count), S_OK);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(LocksOf(first.Get()), 0);
    // Succeeds now: the removed experiment has given its lock back even though the test still
    // holds a pointer to it.
    EXPECT_EQ(modelConfigs->Remove(1), S_OK);
    auto* collection = dynamic_cast<CCollectionBase*>(ObjectBaseOf(links.Get()));
    ASSERT_TRUE(collection);
    // The collection no longer reaches a project, so it was detached together with its experiment.
    EXPECT_FALSE(collection->GetRootObject());

    // Refused after the parent test, or kept after the store, as each put does.
    EXPECT_EQ(experiment->put_MicDistance(5.0f), PelmoErrorResult(IDS_E_ORPHANED));
    EXPECT_EQ(experiment->put_MicSerialNo(com::ComBstr(u"X")), PelmoErrorResult(IDS_E_ORPHANED));
    EXPECT_EQ(experiment->put_TweeterFreq(2000.0f), PelmoErrorResult(IDS_E_ORPHANED));
    EXPECT_EQ(ErrorText(), u"Released higher level containers have orphaned object.");
    // All three puts give the same error but do not do the same. The distance is refused before it
    // is stored and stays 1.0; the tweeter frequency is stored first and reads 2000 in spite of
    // the error; the serial number stays unset.
    ExperimentValues expected;
    expected.micDistance = 1.0f;
    expected.tweeter = 2000.0f;
    EXPECT_EQ(ValuesOf(experiment.Get()), expected);
    EXPECT_EQ(TextProperty(&IExperiment::get_MicSerialNo, experiment.Get()), u"");
    com::ComBstr text;
    // The text depends on the units of the project, which an orphaned experiment can no longer
    // reach.
    EXPECT_EQ(experiment->get_DisplayName(text.Put()), PelmoErrorResult(IDS_E_ORPHANED));
}

// A copied reference counts as a holder of its own. The lock count of the configuration follows
// the number of experiments that refer to it, across projects that share the library.
TEST_F(CatalogueExperimentTest, CopiesTakeLocksOfTheirOwn)
{
    auto experiment = Add(u"Run");
    ASSERT_EQ(experiment->put_ModelConfig(first.Get()), S_OK);
    ASSERT_EQ(experiment->put_AverageOver(4), S_OK);

    // Into another project on the same library: the copy refers to the same configuration.
    auto other = NewProject();
    ASSERT_EQ(other->put_Specifications(library.Get()), S_OK);
    com::ComPtr<IExperiments> otherExperiments;
    ASSERT_EQ(other->get_Experiments(otherExperiments.Put()), S_OK);
    com::ComVariant copied;
    ASSERT_EQ(
        experiment->CopyNoChildren(reinterpret_cast<_Collection*>(otherExperiments.Get()), &copied),
        S_OK);
    ASSERT_EQ(V_VT(&copied), VT_DISPATCH);
    auto copy = com::QueryAs<IExperiment>(V_DISPATCH(&copied));
    ASSERT_TRUE(copy);
    LONG average = 0;
    ASSERT_EQ(copy->get_AverageOver(&average), S_OK);
    EXPECT_EQ(average, 4);
    com::ComPtr<IModelConfig> held;
    ASSERT_EQ(copy->get_ModelConfig(held.Put()), S_OK);
    EXPECT_TRUE(com::IsSameObject(held.Get(), first.Get()));
    // One lock for the original and one for the copy in the other project.
    EXPECT_EQ(LocksOf(first.Get()), 2);

    // Copying the contents over an experiment that held another configuration moves its lock.
    auto target = Add(u"Target");
    ASSERT_EQ(target->put_ModelConfig(second.Get()), S_OK);
    ASSERT_EQ(project->put_Specifications(library.Get()), S_OK);
    ASSERT_EQ(experiment->CopyContents(target.Get()), S_OK);
    ASSERT_EQ(target->get_ModelConfig(held.Put()), S_OK);
    EXPECT_TRUE(com::IsSameObject(held.Get(), first.Get()));
    // Original, copy and target now refer to `first`. The target's lock on `second` was given back
    // when its contents were replaced, so that count falls from 1 to 0.
    EXPECT_EQ(LocksOf(first.Get()), 3);
    EXPECT_EQ(LocksOf(second.Get()), 0);
}

TEST_F(ExperimentTest, TheLinksCollectionIsMadeOnFirstUseAndStoredAsAReference)
{
    REQUIRE_CLASS(IID_IExpMeasureLinks);
    auto experiment = Add(u"Run");
    events.Take();
    com::ComPtr<IExpMeasureLinks> links;
    ASSERT_EQ(experiment->get_ExpMeasureLinks(links.Put()), S_OK);
    // Asking for the collection creates it and sends one event. The second get finds it and sends
    // none.
    EXPECT_EQ(events.Take(), (Events{{2, PQ_EV_CREATE}}));
    com::ComPtr<IExpMeasureLinks> again;
    ASSERT_EQ(experiment->get_ExpMeasureLinks(again.Put()), S_OK);
    EXPECT_TRUE(com::IsSameObject(links.Get(), again.Get()));
    EXPECT_TRUE(events.Take().empty());

    CObjectBase* base = ObjectBaseOf(experiment.Get());
    ASSERT_TRUE(base);
    EXPECT_EQ(base->ChildCollectionCount(), 1);
    // Child collections are numbered from 0, so 1 is past the end. That is answered before the
    // null pointer is looked at, while the valid index 0 with a null pointer gives E_POINTER.
    EXPECT_EQ(base->ChildCollection(1, nullptr), S_FALSE);
    EXPECT_EQ(base->ChildCollection(0, nullptr), E_POINTER);
    com::ComVariant child;
    ASSERT_EQ(base->ChildCollection(0, &child), S_OK);
    EXPECT_TRUE(com::IsSameObject(V_DISPATCH(&child), links.Get()));

    com::ComBstr linksId;
    ASSERT_EQ(links->get_ID(linksId.Put()), S_OK);
    const std::u16string id(linksId.View());
    links = nullptr;
    again = nullptr;
    const fs::path file = Save("links.pqp");
    HRESULT hr = E_FAIL;
    const auto stream = ReadObjectStream(file, experiment.Get(), &hr);
    ASSERT_EQ(hr, S_OK);
    // The reference on file holds the ID in its 16-byte binary form, while the object gives it as
    // text, so it is converted for the comparison.
    const ObjectId parsed = ObjectIdFromText(com::ComBstr(id).Get());
    Bytes reference;
    // Flag 1, the 16 bytes of the ID and a 4-byte zero make up the reference. The three zeros on
    // the next line are the empty catalogue texts, as no configuration was put.
    reference.U16(1).Append(std::vector<BYTE>(parsed.data(), parsed.data() + 16)).U32(0);
    reference.U32(0).U32(0).U32(0);
    ASSERT_GT(stream.size(), reference.Get().size());
    EXPECT_EQ(Tail(stream, stream.size() - reference.Get().size()), reference.Get());

    auto loaded = Reopen(file);
    ASSERT_TRUE(loaded);
    ASSERT_EQ(loaded->get_ExpMeasureLinks(links.Put()), S_OK);
    ASSERT_EQ(links->get_ID(linksId.Put()), S_OK);
    // The same ID shows that the stored collection was loaded through the reference; one made anew
    // on first use would have its own.
    EXPECT_EQ(std::u16string(linksId.View()), id);
}

// A speaker of the catalogue's model with its bi-amp configuration, whose measurements are
// taken in the experiments of the project.
class MeasuredExperimentTest : public CatalogueExperimentTest
{
protected:
    void SetUp() override
    {
        CatalogueExperimentTest::SetUp();
        if (IsSkipped())
            return;
        REQUIRE_CLASS(IID_IMeasurements);
        REQUIRE_CLASS(IID_IExpMeasureLinks);
        com::ComPtr<ISpeakerEQs> speakers;
        ASSERT_EQ(project->get_SpeakerEQs(speakers.Put()), S_OK);
        com::ComPtr<ISpeakerEQ> speaker;
        ASSERT_EQ(speakers->Add(com::ComBstr(u"Left"), model.Get(), speaker.Put()), S_OK);
        com::ComPtr<ISpkrEQConfigs> configs;
        ASSERT_EQ(speaker->get_SpkrEQConfigs(configs.Put()), S_OK);
        // The speaker uses `first`, so a configuration derived through one of its measurements
        // must come out as that same object.
        ASSERT_EQ(configs->Add(first.Get(), speakerConfig.Put()), S_OK);
        ASSERT_EQ(speakerConfig->get_Measurements(measurements.Put()), S_OK);
    }

    // A null `experiment` gives a measurement taken in no experiment, which then holds no lock on
    // one.
    com::ComPtr<IMeasurement> Measure(IExperiment* experiment, const char16_t* name)
    {
        com::ComPtr<IMeasurement> measurement;
        EXPECT_EQ(measurements->Add(com::ComBstr(name), experiment, measurement.Put()), S_OK);
        return measurement;
    }

    com::ComPtr<ISpkrEQConfig> speakerConfig;
    com::ComPtr<IMeasurements> measurements;
};

// With no configuration put, the getter looks for one by way of the first link: its measurement,
// the speaker configuration that owns it, and the catalogue configuration behind that. It stores
// what it finds, so this get takes a lock and sends an event like a put.
TEST_F(MeasuredExperimentTest, TheConfigurationIsDerivedFromTheFirstLinksMeasurement)
{
    auto experiment = Add(u"Run");
    auto measurement = Measure(experiment.Get(), u"M1");
    ASSERT_TRUE(measurement);
    com::ComPtr<IExpMeasureLinks> links;
    ASSERT_EQ(experiment->get_ExpMeasureLinks(links.Put()), S_OK);
    com::ComPtr<IExpMeasureLink> link;
    ASSERT_EQ(links->Add(measurement.Get(), link.Put()), S_OK);
    // Compared with the count before, because the speaker's configuration is also built on `first`
    // and may hold locks of its own.
    const LONG before = LocksOf(first.Get());
    events.Take();

    com::ComPtr<IModelConfig> derived;
    ASSERT_EQ(experiment->get_ModelConfig(derived.Put()), S_OK);
    EXPECT_TRUE(com::IsSameObject(derived.Get(), first.Get()));
    EXPECT_EQ(LocksOf(first.Get()), before + 1);
    EXPECT_EQ(events.Take(), (Events{{2, PQ_EV_DEFAULT}}));
    // Derived once: the next get changes nothing.
    ASSERT_EQ(experiment->get_ModelConfig(derived.Put()), S_OK);
    EXPECT_EQ(LocksOf(first.Get()), before + 1);
    EXPECT_TRUE(events.Take().empty());
}

// A measurement taken in an experiment holds one lock on it, and while that lasts the experiment
// cannot be removed.
TEST_F(MeasuredExperimentTest, ALockedExperimentStaysUntilItsMeasurementGoes)
{
    auto experiment = Add(u"Run");
    auto measurement = Measure(experiment.Get(), u"M1");
    EXPECT_EQ(LocksOf(experiment.Get()), 1);
    EXPECT_EQ(experiments->Remove(1), PelmoErrorResult(IDS_E_REFERENCED));
    ASSERT_EQ(measurements->Remove(1), S_OK);
    // The lock goes when the measurement is removed from its collection, not when the last pointer
    // to it is released: `measurement` is still held here.
    EXPECT_EQ(LocksOf(experiment.Get()), 0);
    EXPECT_EQ(experiments->Remove(1), S_OK);
}

TEST_F(MeasuredExperimentTest, RemovalTakesTheLinksAndOnlyRecordsThoseThatStay)
{
    auto experiment = Add(u"Run");
    // Both are made without an experiment. Passing it would lock the experiment, and the removal
    // below would be refused before any link was touched.
    auto kept = Measure(nullptr, u"Kept");
    auto held = Measure(nullptr, u"Held");
    com::ComPtr<IExpMeasureLinks> links;
    ASSERT_EQ(experiment->get_ExpMeasureLinks(links.Put()), S_OK);
    com::ComPtr<IExpMeasureLink> link;
    ASSERT_EQ(links->Add(kept.Get(), link.Put()), S_OK);
    ASSERT_EQ(links->Add(held.Get(), link.Put()), S_OK);

    // A link that cannot be removed stays behind; the experiment goes all the same.
    ASSERT_EQ(link->put_Locks(1), S_OK);
    link = nullptr;
    // The removal reports success. The link that stayed behind is mentioned only in the error
    // text, so a caller who looks at the result alone does not learn of it.
    ASSERT_EQ(experiments->Remove(1), S_OK);
    EXPECT_EQ(ErrorText(), u"Not all items could be removed from the collection.");
    LONG count = -1;
    ASSERT_EQ(experiments->get_Count(&count), S_OK);
    EXPECT_EQ(count, 0);
    auto* collection = dynamic_cast<CCollectionBase*>(ObjectBaseOf(links.Get()));
    ASSERT_TRUE(collection);
    // Of the two links the unlocked one was taken out, and the locked one is left in the detached
    // collection.
    EXPECT_EQ(collection->m_items.size(), 1u);
}

} // namespace
