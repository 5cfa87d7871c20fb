// Corrections, correction sets and correction links in a real project: speakers with their
// configurations from a specifications library, a calibration template with measurement
// links; saved to a file and opened again in a fresh project.
#include "ClassTestSupport.h"

#include "pelmo/ClassMap.h"
#include "pelmo/classes/CatalogueInterfaces.h"
#include "pelmo/classes/CorrectionInterfaces.h"
#include "pelmo/classes/DesignInterfaces.h"
#include "pelmo/classes/MeasureLinkInterfaces.h"
#include "pelmo/classes/SpeakerInterfaces.h"

#include "com/SafeArray.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using class_test::Bytes;
using class_test::ErrorText;
using class_test::EventRecorder;
using class_test::TempFolder;
using Events = std::vector<std::pair<DISPID, LONG>>;

// The cast is needed because the literal is larger than the signed HRESULT can hold. The tests
// meet this code in two places: a link asked for its display name after its correction was
// removed, and a reopened correction whose measurement cannot be found.
constexpr HRESULT kOrphaned = static_cast<HRESULT>(0x80040FA9);
// Returned by the array puts when the channel dimension disagrees with the configuration; the
// matching error text is checked beside it in the first test.
constexpr HRESULT kChannelCount = static_cast<HRESULT>(0x80040FA2);

// Makes a float array with one dimension per entry of `shape`, all with lower bound 0. {1024, 3}
// gives 1024 samples by 3 channels with upper bounds 1023 and 2, while {1024} gives a
// one-dimensional array. The returned variant owns the array.
com::ComVariant FloatArray(std::vector<ULONG> shape)
{
    std::vector<SAFEARRAYBOUND> bounds;
    for (ULONG count : shape)
        bounds.push_back({count, 0});
    com::ComVariant value;
    V_VT(&value) = VT_ARRAY | VT_R4;
    V_ARRAY(&value) = SafeArrayCreate(VT_R4, static_cast<UINT>(bounds.size()), bounds.data());
    return value;
}

// Reads the name by dispatch id, so it serves corrections, measurements and links alike. The
// call's result is not checked; if no text comes back the answer is "?", which then shows up as a
// mismatch in the comparison of the caller.
std::u16string NameOf(IDispatch* object)
{
    // The text is copied into the returned string before this variant goes out of scope and takes
    // its BSTR with it.
    com::ComVariant name;
    com::GetPropertyByDispid(object, PQ_DISPNAME, &name);
    return V_VT(&name) == VT_BSTR ? std::u16string(com::BstrView(V_BSTR(&name))) : u"?";
}

template <class I> LONG CountOf(I* collection)
{
    // Starts at -1 so that a call that leaves the count unset cannot pass for an empty collection.
    LONG count = -1;
    EXPECT_EQ(collection->get_Count(&count), S_OK);
    return count;
}

// Fixture with a specifications library of one maker and one model, and an empty project. The
// tests build speakers from the model, add measurements and corrections under a speaker's
// configuration, and add correction sets under the template. The project is not given the library
// here; a reopened project is, because it has to find the model objects again from a file.
class CorrectionTree : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Checked before any object is made. FAIL returns from SetUp and the test body is then not
        // run, so an unlinked class is reported by this message and not by a later failed call on
        // a null pointer.
        for (const IID& iid : {IID_ISpeakerEQ, IID_ISpkrEQConfig, IID_IMeasurement,
                               IID_ISpkrEQDesign, IID_ISpkrMeasureLink, IID_IModelConfig})
            if (!ClassMap::Get().Find(ToObjectId(iid)))
                FAIL() << "the speaker, template and catalogue classes are not linked in";
        specifications = class_test::NewSpecifications();
        ASSERT_TRUE(specifications);
        com::ComPtr<IManufacturers> manufacturers;
        ASSERT_EQ(specifications->get_Manufacturers(manufacturers.Put()), S_OK);
        com::ComPtr<IManufacturer> manufacturer;
        ASSERT_EQ(manufacturers->Add(com::ComBstr(u"Maker"), manufacturer.Put()), S_OK);
        com::ComPtr<IModels> models;
        ASSERT_EQ(manufacturer->get_Models(models.Put()), S_OK);
        ASSERT_EQ(models->Add(com::ComBstr(u"Monitor"), model.Put()), S_OK);
        com::ComPtr<IModelConfigs> modelConfigs;
        ASSERT_EQ(model->get_ModelConfigs(modelConfigs.Put()), S_OK);
        com::ComPtr<IConfigs> configs;
        ASSERT_EQ(specifications->get_Configs(configs.Put()), S_OK);
        // The number is both the one-based place in the library's list of configurations and the
        // index in `modelConfig`. Entries 1 and 3 are filled; 0 and 2 stay null.
        for (LONG position : {1, 3}) {
            com::ComPtr<IConfig> config;
            ASSERT_EQ(configs->get_Item(position, config.Put()), S_OK);
            ASSERT_EQ(modelConfigs->Add(config.Get(), modelConfig[position].Put()), S_OK);
        }
        project = class_test::NewProject();
        ASSERT_TRUE(project);
        // Listens to the project alone, not to the library. Events pile up from here on, so a test
        // calls Take() to drop those of its own preparations before the step it wants to check.
        recorder.Advise(project.Get());
    }

    // A speaker with one configuration of `position` (1 single amp, 3 tri amp).
    com::ComPtr<ISpkrEQConfig> AddSpeaker(IProject* into, const char16_t* name, LONG position)
    {
        com::ComPtr<ISpeakerEQs> speakers;
        EXPECT_EQ(into->get_SpeakerEQs(speakers.Put()), S_OK);
        com::ComPtr<ISpeakerEQ> speaker;
        // The speaker has to come from the same model whose configurations SetUp prepared, since
        // one of those is added to it below.
        EXPECT_EQ(speakers->Add(com::ComBstr(name), model.Get(), speaker.Put()), S_OK);
        com::ComPtr<ISpkrEQConfigs> configs;
        EXPECT_EQ(speaker->get_SpkrEQConfigs(configs.Put()), S_OK);
        com::ComPtr<ISpkrEQConfig> config;
        // `position` must be 1 or 3, the entries SetUp filled. The speaker itself is not returned:
        // a test that needs it walks up through get_Parent or finds it again by index.
        EXPECT_EQ(configs->Add(modelConfig[position].Get(), config.Put()), S_OK);
        return config;
    }
    static com::ComPtr<ICorrections> CorrectionsOf(ISpkrEQConfig* config)
    {
        com::ComPtr<ICorrections> corrections;
        EXPECT_EQ(config->get_Corrections(corrections.Put()), S_OK);
        return corrections;
    }
    static com::ComPtr<IMeasurement> AddMeasurement(ISpkrEQConfig* config, const char16_t* name)
    {
        com::ComPtr<IMeasurements> measurements;
        EXPECT_EQ(config->get_Measurements(measurements.Put()), S_OK);
        com::ComPtr<IMeasurement> measurement;
        // The second argument is the experiment the measurement is taken in. Null leaves it
        // without one, so these tests need no experiments in the project.
        EXPECT_EQ(measurements->Add(com::ComBstr(name), nullptr, measurement.Put()), S_OK);
        return measurement;
    }
    static com::ComPtr<ICorrection> AddCorrection(ISpkrEQConfig* config, const char16_t* name,
                                                  IMeasurement* measurement)
    {
        com::ComPtr<ICorrection> correction;
        // `measurement` may be null for a correction without one. The order of these calls fixes
        // the one-based index that the tests later pass to get_Item and Remove.
        EXPECT_EQ(CorrectionsOf(config)->Add(com::ComBstr(name), measurement, correction.Put()),
                  S_OK);
        return correction;
    }
    // The first calibration template of the tri-amp crossover configuration.
    static com::ComPtr<ISpkrEQDesign> Template(IProject* of)
    {
        com::ComPtr<ICrossoverConfigs> crossovers;
        EXPECT_EQ(of->get_CrossoverConfigs(crossovers.Put()), S_OK);
        com::ComPtr<ICrossoverConfig> crossover;
        EXPECT_EQ(crossovers->get_Item(PQ_TRIAMP, crossover.Put()), S_OK);
        com::ComPtr<ISpkrEQDesigns> designs;
        EXPECT_EQ(crossover->get_SpkrEQDesigns(designs.Put()), S_OK);
        com::ComPtr<ISpkrEQDesign> design;
        // Adds a template just when the configuration has none. Repeated calls on one project
        // therefore reach the same template, and a call on a reopened project finds the saved one
        // instead of putting a second beside it.
        if (CountOf(designs.Get()) == 0) {
            EXPECT_EQ(designs->Add(com::ComBstr(u"Template"), design.Put()), S_OK);
        } else {
            EXPECT_EQ(designs->get_Item(1, design.Put()), S_OK);
        }
        return design;
    }
    // The template links the measurement.
    static void LinkMeasurement(ISpkrEQDesign* design, IMeasurement* measurement)
    {
        // The ASSERT macros need a void function, and a fatal failure here leaves this helper but
        // not the test. That is why the callers wrap it in ASSERT_NO_FATAL_FAILURE.
        com::ComPtr<ISpkrMeasureLinks> links;
        ASSERT_EQ(design->get_SpkrMeasureLinks(links.Put()), S_OK);
        com::ComPtr<ISpkrMeasureLink> link;
        ASSERT_EQ(links->Add(measurement, link.Put()), S_OK);
    }
    static com::ComPtr<ISpkrCorrectionGroups> SetsOf(ISpkrEQDesign* design)
    {
        com::ComPtr<ISpkrCorrectionGroups> sets;
        EXPECT_EQ(design->get_SpkrCorrectionGroups(sets.Put()), S_OK);
        return sets;
    }
    // Finds the links of the set at a one-based index. In a reopened project this first access is
    // also the moment when links that no longer fit the template are dropped, so its timing
    // matters to a test that watches events or counts.
    static com::ComPtr<ISpkrCorrectionLinks> LinksOf(ISpkrCorrectionGroups* sets, LONG index)
    {
        com::ComPtr<ISpkrCorrectionGroup> set;
        EXPECT_EQ(sets->get_Item(index, set.Put()), S_OK);
        com::ComPtr<ISpkrCorrectionLinks> links;
        // A failed get_Item leaves `set` null. The test then fails on the returned null pointer
        // instead of crashing in the call below.
        if (set) {
            EXPECT_EQ(set->get_SpkrCorrectionLinks(links.Put()), S_OK);
        }
        return links;
    }

    // Saves the project and opens the file in a new one, with the same library.
    com::ComPtr<IProject> SaveAndReopen(const std::string& file = "project.pqp")
    {
        // Order matters: save, close, open the same file in a new project, then hand over the
        // library before the caller reads any speaker. The fixture's `project` stays closed
        // afterwards, so a test makes its changes before calling this.
        EXPECT_EQ(project->SaveFileAs(folder.File(file)), S_OK);
        EXPECT_EQ(project->CloseFile(), S_OK);
        auto reopened = class_test::NewProject();
        EXPECT_EQ(reopened->OpenFile(folder.File(file)), S_OK);
        EXPECT_EQ(reopened->put_Specifications(specifications.Get()), S_OK);
        return reopened;
    }
    // The first configuration of the speaker at `index` in a project.
    static com::ComPtr<ISpkrEQConfig> ConfigOf(IProject* of, LONG index)
    {
        // Speakers are numbered from 1 in the order they were added. A test that reads back
        // speaker 1 must therefore have added the interesting one first.
        com::ComPtr<ISpeakerEQs> speakers;
        EXPECT_EQ(of->get_SpeakerEQs(speakers.Put()), S_OK);
        com::ComPtr<ISpeakerEQ> speaker;
        EXPECT_EQ(speakers->get_Item(index, speaker.Put()), S_OK);
        com::ComPtr<ISpkrEQConfigs> configs;
        EXPECT_EQ(speaker->get_SpkrEQConfigs(configs.Put()), S_OK);
        com::ComPtr<ISpkrEQConfig> config;
        EXPECT_EQ(configs->get_Item(1, config.Put()), S_OK);
        return config;
    }

    // Declared first and so destroyed last: the folder outlives the projects below that have files
    // in it.
    TempFolder folder;
    com::ComPtr<ISpecifications> specifications;
    com::ComPtr<IModel> model;
    com::ComPtr<IModelConfig> modelConfig[4];
    com::ComPtr<IProject> project;
    EventRecorder recorder;
};

// The array's second dimension must equal the number of output channels of the speaker's
// configuration, three for tri amp and one for single amp. A refused put leaves the stored array
// alone and announces nothing.
TEST_F(CorrectionTree, ChannelArraysTakeTheConfigurationsOutputCount)
{
    auto triamp = AddSpeaker(project.Get(), u"Front", 3);
    auto correction = AddCorrection(triamp.Get(), u"Woofer", nullptr);
    // Drops the events of adding the speaker and the correction, so that the first Take() in the
    // loop holds nothing but the put's own event.
    recorder.Take();
    using ArrayPut = HRESULT (ICorrection::*)(VARIANT);
    // The three puts share one signature and one rule, so a member pointer runs the same checks on
    // all of them.
    for (ArrayPut put :
         {&ICorrection::put_Data, &ICorrection::put_Data2, &ICorrection::put_VerifyMeas}) {
        EXPECT_EQ((correction.Get()->*put)(FloatArray({1024, 3})), S_OK);
        EXPECT_EQ(recorder.Take(), (Events{{2, PQ_EV_DATA_CHANGE}}));
        // Two channels against three outputs: refused, although the sample count is the same as in
        // the accepted array.
        EXPECT_EQ((correction.Get()->*put)(FloatArray({1024, 2})), kChannelCount);
        EXPECT_EQ(ErrorText(), u"The array size does not match the number of output channels");
        // An array of one dimension counts as a single channel. It is refused here for the tri amp
        // and accepted at the end of the test for the single amp.
        EXPECT_EQ((correction.Get()->*put)(FloatArray({1024})), kChannelCount);
        // Covers both refused puts above, since Take() was last called after the accepted one.
        EXPECT_TRUE(recorder.Take().empty());
    }
    com::ComVariant data;
    ASSERT_EQ(correction->get_Data(&data), S_OK);
    ASSERT_EQ(V_VT(&data), VT_ARRAY | VT_R4);
    LONG upper = 0;
    // SafeArrayGetUBound counts dimensions from 1, so 2 is the channel dimension. With lower bound
    // 0, three channels give an upper bound of 2. The two refused arrays came after this one and
    // have not replaced it.
    SafeArrayGetUBound(V_ARRAY(&data), 2, &upper);
    EXPECT_EQ(upper, 2);

    auto single = AddSpeaker(project.Get(), u"Sub", 1);
    auto sub = AddCorrection(single.Get(), u"Sub", nullptr);
    EXPECT_EQ(sub->put_Data(FloatArray({1024})), S_OK);
}

// A correction's full name is the speaker's display name, a slash and its own name. A link has no
// text of its own to show and passes on the full name of its correction.
TEST_F(CorrectionTree, NamesShowTheSpeaker)
{
    auto config = AddSpeaker(project.Get(), u"Front", 3);
    auto correction = AddCorrection(config.Get(), u"Woofer", nullptr);
    com::ComBstr fq;
    ASSERT_EQ(correction->get_FQName(fq.Put()), S_OK);
    com::ComBstr speakerName;
    com::ComPtr<ISpkrEQConfigs> configs;
    // The way up has two steps: the parent of a configuration is its collection, and the parent of
    // that is the speaker. The expected text is read from the speaker, so the test does not depend
    // on how a speaker words its display name.
    config->get_Parent(configs.Put());
    com::ComPtr<ISpeakerEQ> speaker;
    configs->get_Parent(speaker.Put());
    speaker->get_DisplayName(speakerName.Put());
    EXPECT_EQ(fq.View(), std::u16string(speakerName.View()) + u"/Woofer");

    auto sets = SetsOf(Template(project.Get()).Get());
    com::ComPtr<ISpkrCorrectionGroup> set;
    ASSERT_EQ(sets->Add(com::ComBstr(u"Set"), set.Put()), S_OK);
    com::ComPtr<ISpkrCorrectionLinks> links;
    ASSERT_EQ(set->get_SpkrCorrectionLinks(links.Put()), S_OK);
    com::ComPtr<ISpkrCorrectionLink> link;
    // The link reaches the speaker's name through the correction it points to, not through the
    // template it lives under. That is what fails once the correction has been removed.
    ASSERT_EQ(links->Add(correction.Get(), link.Put()), S_OK);
    com::ComBstr display;
    ASSERT_EQ(link->get_DisplayName(display.Put()), S_OK);
    EXPECT_EQ(display.View(), fq.View());
    ASSERT_EQ(link->get_FQName(display.Put()), S_OK);
    EXPECT_EQ(display.View(), fq.View());

    // Once the correction is removed the link dangles: it still gives it, cannot name its
    // speaker, and can be removed.
    ASSERT_EQ(CorrectionsOf(config.Get())->Remove(1), S_OK);
    com::ComPtr<ICorrection> target;
    EXPECT_EQ(link->get_Correction(target.Put()), S_OK);
    EXPECT_EQ(link->get_DisplayName(display.Put()), kOrphaned);
    EXPECT_EQ(links->Remove(1), S_OK);
}

// Round trip of a correction whose measurement belongs to the same configuration, the case in
// which the stored reference can be resolved again after opening.
TEST_F(CorrectionTree, SavedCorrectionReadsBackWithItsMeasurement)
{
    auto config = AddSpeaker(project.Get(), u"Front", 3);
    auto measurement = AddMeasurement(config.Get(), u"Near field");
    auto correction = AddCorrection(config.Get(), u"Woofer", measurement.Get());
    com::ComPtr<IMeasurement> held;
    ASSERT_EQ(correction->get_Measurement(held.Put()), S_OK);
    EXPECT_TRUE(com::IsSameObject(held.Get(), measurement.Get()));
    // The correction takes no lock on its measurement.
    LONG locks = -1;
    measurement->get_Locks(&locks);
    EXPECT_EQ(locks, 0);

    // Three channels are required again for the tri amp; the number of samples is free, so eight
    // will do.
    ASSERT_EQ(correction->put_Data(FloatArray({8, 3})), S_OK);
    ASSERT_EQ(correction->put_SampleRate(96000), S_OK);
    ASSERT_EQ(correction->put_MeasureStart(0.5f), S_OK);
    // The delay is kept per channel index, so it must be read back below with the same index 6.
    ASSERT_EQ(correction->put_FiltChanDelayMs(6, 1.25f), S_OK);
    // The display position belongs to the session and is not saved. The 5 put here is gone after
    // reopening and -1 is read in its place.
    ASSERT_EQ(correction->put_DisplayPosition(5), S_OK);
    ASSERT_EQ(correction->put_OptMethod(PQ_OM_MINDELAY), S_OK);

    auto reopened = SaveAndReopen();
    auto readConfig = ConfigOf(reopened.Get(), 1);
    auto corrections = CorrectionsOf(readConfig.Get());
    ASSERT_EQ(CountOf(corrections.Get()), 1);
    com::ComPtr<ICorrection> read;
    ASSERT_EQ(corrections->get_Item(1, read.Put()), S_OK);
    EXPECT_EQ(NameOf(read.Get()), u"Woofer");
    // The starting values differ from the expected ones, so a getter that fails without writing
    // cannot make the checks below pass. The position starts at 0 because -1 is the answer it
    // should get.
    LONG rate = 0, position = 0, method = -1;
    read->get_SampleRate(&rate);
    read->get_DisplayPosition(&position);
    read->get_OptMethod(&method);
    EXPECT_EQ(rate, 96000);
    EXPECT_EQ(position, -1);
    EXPECT_EQ(method, PQ_OM_MINDELAY);
    FLOAT start = 0, delay = 0;
    read->get_MeasureStart(&start);
    read->get_FiltChanDelayMs(6, &delay);
    // Exact comparison is sound here because 0.5 and 1.25 have exact binary forms and lose nothing
    // on their way through the file.
    EXPECT_EQ(start, 0.5f);
    EXPECT_EQ(delay, 1.25f);
    com::ComVariant data;
    ASSERT_EQ(read->get_Data(&data), S_OK);
    EXPECT_EQ(V_VT(&data), VT_ARRAY | VT_R4);

    com::ComPtr<IMeasurement> readMeasurement;
    ASSERT_EQ(read->get_Measurement(readMeasurement.Put()), S_OK);
    EXPECT_EQ(NameOf(readMeasurement.Get()), u"Near field");
    com::ComPtr<IUnknown> dependents;
    ASSERT_EQ(read->get_NewDependentLinksEnum(dependents.Put()), S_OK);
}

// A put accepts a measurement from another speaker's configuration and works with it during the
// session. After reopening, the stored reference is not resolved for a correction outside that
// configuration.
TEST_F(CorrectionTree, MeasurementOfAnotherConfigurationIsLostOnReopening)
{
    // Added before the rear speaker, so it is speaker 1 when the file is read back.
    auto front = AddSpeaker(project.Get(), u"Front", 3);
    auto rear = AddSpeaker(project.Get(), u"Rear", 3);
    auto foreign = AddMeasurement(rear.Get(), u"Rear field");
    auto correction = AddCorrection(front.Get(), u"Woofer", nullptr);
    recorder.Take();
    ASSERT_EQ(correction->put_Measurement(foreign.Get()), S_OK);
    EXPECT_EQ(recorder.Take(), (Events{{2, PQ_EV_DEFAULT}}));

    auto reopened = SaveAndReopen();
    com::ComPtr<ICorrection> read;
    ASSERT_EQ(CorrectionsOf(ConfigOf(reopened.Get(), 1).Get())->get_Item(1, read.Put()), S_OK);
    com::ComPtr<IMeasurement> none;
    // The loss is reported as an error. A caller cannot mistake it for a correction that never had
    // a measurement.
    EXPECT_EQ(read->get_Measurement(none.Put()), kOrphaned);
}

// Takes a file written today, replaces the correction's stream by hand-made older layouts and
// opens it again. The file must be closed at each exchange, and the new stream goes under the name
// derived from the correction's ID so that the rest of the file still refers to it.
TEST_F(CorrectionTree, OldStreamsAreReadFromTheFile)
{
    auto config = AddSpeaker(project.Get(), u"Front", 3);
    auto measurement = AddMeasurement(config.Get(), u"Near field");
    auto correction = AddCorrection(config.Get(), u"Woofer", measurement.Get());
    ASSERT_EQ(project->SaveFileAs(folder.File("old.pqp")), S_OK);
    ASSERT_EQ(project->CloseFile(), S_OK);
    HRESULT hr = S_OK;
    // The correction is still held after the project was closed, and serves here to find its own
    // stream in the file.
    std::vector<BYTE> current =
        class_test::ReadObjectStream(folder.Path() / "old.pqp", correction.Get(), &hr);
    ASSERT_EQ(hr, S_OK);
    // The object header: version word, timestamp and name.
    ASSERT_GE(current.size(), 4u + 8u + 4u + 14u + 2u);
    // The 26 bytes after the version word, timestamp and name, are reused unchanged in the old
    // streams below, so those differ from the current one in version and content alone.
    const std::vector<BYTE> header(current.begin() + 4, current.begin() + 4 + 8 + 4 + 14);
    EXPECT_EQ((std::vector<BYTE>(current.begin(), current.begin() + 4)),
              (Bytes().U32(0x8005000E).Get()));
    // Content: the measurement's ID, then the fields.
    com::ComBstr measurementId;
    measurement->get_ID(measurementId.Put());
    Bytes start;
    // The flag 1 says that a measurement's ID follows; with 0 the next field comes at once, as in
    // the version-3 stream below. 48000 is the sample rate of a correction on which none was put.
    start.U16(1).Text(measurementId.View()).F32(48000.0f);
    // Content starts at byte 30, which is 4 + 8 + 4 + 14.
    EXPECT_EQ((std::vector<BYTE>(current.begin() + 30,
                                 current.begin() + 30 + static_cast<long>(start.Get().size()))),
              start.Get());

    // A version-7 stream (word 0x80000007): OptMethod stays 0 and the measurement resolves.
    Bytes v7;
    v7.U32(0x80000007).Append(header);
    v7.U16(1).Text(measurementId.View()).F32(44100.0f).U16(0).U16(0);
    v7.F32(1).F32(2).F32(3).U16(0).U16(0);
    v7.F32(2).F32(0.2f).F32(0.2f).I32(0).I32(0).F32(0.5f).F32(0.5f).F32(0.2f).F32(20).F32(0.25f);
    v7.U16(0).F32(9.0f);
    com::ComVariant id;
    // The ID text is kept in `id` for the whole test, because both old streams are written under
    // the same stream name.
    com::GetPropertyByDispid(correction.Get(), PQ_DISPID, &id);
    ASSERT_EQ(class_test::WriteStream(folder.Path() / "old.pqp",
                                      ObjectIdStreamName(ObjectIdFromText(V_BSTR(&id))), v7.Get()),
              S_OK);
    auto reopened = class_test::NewProject();
    ASSERT_EQ(reopened->OpenFile(folder.File("old.pqp")), S_OK);
    ASSERT_EQ(reopened->put_Specifications(specifications.Get()), S_OK);
    com::ComPtr<ICorrection> read;
    ASSERT_EQ(CorrectionsOf(ConfigOf(reopened.Get(), 1).Get())->get_Item(1, read.Put()), S_OK);
    LONG method = -1, rate = 0;
    read->get_OptMethod(&method);
    read->get_SampleRate(&rate);
    // `method` started at -1, so this shows that the getter delivered a value although the old
    // stream has no field for it.
    EXPECT_EQ(method, PQ_OM_MINDELAY);
    EXPECT_EQ(rate, 44100);
    FLOAT startMs = 0, scale = 0;
    read->get_MeasureStart(&startMs);
    read->get_MeasureScale(&scale);
    // The old stream holds 0.25, the last number in its long row, and the property gives 250: this
    // layout's start is multiplied by 1000 when read. The closing 9.0 of the stream arrives as the
    // scale.
    EXPECT_EQ(startMs, 250.0f);
    EXPECT_EQ(scale, 9.0f);
    com::ComPtr<IMeasurement> readMeasurement;
    EXPECT_EQ(read->get_Measurement(readMeasurement.Put()), S_OK);
    read = nullptr;
    readMeasurement = nullptr;
    ASSERT_EQ(reopened->CloseFile(), S_OK);

    // A version-3 stream is written again in the current layout at the next save.
    Bytes v3;
    v3.U32(0x80000003).Append(header);
    // No measurement, then the sample rate. The stream ends after three floats, so the fields that
    // version 7 has beyond them are missing and must be filled in by the reader.
    v3.U16(0).F32(44100.0f).U16(0).U16(0).F32(1).F32(2).F32(3);
    ASSERT_EQ(class_test::WriteStream(folder.Path() / "old.pqp",
                                      ObjectIdStreamName(ObjectIdFromText(V_BSTR(&id))), v3.Get()),
              S_OK);
    auto again = class_test::NewProject();
    ASSERT_EQ(again->OpenFile(folder.File("old.pqp")), S_OK);
    ASSERT_EQ(again->put_Specifications(specifications.Get()), S_OK);
    ASSERT_EQ(CorrectionsOf(ConfigOf(again.Get(), 1).Get())->get_Item(1, read.Put()), S_OK);
    LONG locks = -1;
    read->get_Locks(&locks);
    EXPECT_EQ(locks, 0);
    // The correction was read but nothing was put on it. The current version word found below
    // therefore shows that loading an old layout is enough to have the object written again.
    ASSERT_EQ(again->SaveFile(), S_OK);
    ASSERT_EQ(again->CloseFile(), S_OK);
    const std::vector<BYTE> rewritten =
        class_test::ReadObjectStream(folder.Path() / "old.pqp", read.Get(), &hr);
    ASSERT_EQ(hr, S_OK);
    ASSERT_GE(rewritten.size(), 4u);
    EXPECT_EQ((std::vector<BYTE>(rewritten.begin(), rewritten.begin() + 4)),
              (Bytes().U32(0x8005000E).Get()));
}

// Links are checked against the template when they are first read from a file, not when they are
// added. All four are accepted in the session, and one is left after reopening.
TEST_F(CorrectionTree, LinksSurviveReopeningOnlyWhileTheyFitTheTemplate)
{
    auto config = AddSpeaker(project.Get(), u"Front", 3);
    auto kept = AddMeasurement(config.Get(), u"Kept");
    auto dropped = AddMeasurement(config.Get(), u"Dropped");
    auto design = Template(project.Get());
    // Of the two measurements, the template links this one alone; that makes the difference
    // between the first and the second correction.
    ASSERT_NO_FATAL_FAILURE(LinkMeasurement(design.Get(), kept.Get()));

    // 1 fits; 2 has a measurement the template does not link; 3 has none; 4 is deleted.
    auto fits = AddCorrection(config.Get(), u"Fits", kept.Get());
    auto unlinked = AddCorrection(config.Get(), u"Unlinked", dropped.Get());
    auto bare = AddCorrection(config.Get(), u"Bare", nullptr);
    auto deleted = AddCorrection(config.Get(), u"Deleted", kept.Get());
    auto sets = SetsOf(design.Get());
    com::ComPtr<ISpkrCorrectionGroup> set;
    ASSERT_EQ(sets->Add(com::ComBstr(u"Set"), set.Put()), S_OK);
    com::ComPtr<ISpkrCorrectionLinks> links;
    ASSERT_EQ(set->get_SpkrCorrectionLinks(links.Put()), S_OK);
    // Adding in this order numbers the links as in the list above, so link 1 is the one that has
    // to survive.
    for (ICorrection* target : {fits.Get(), unlinked.Get(), bare.Get(), deleted.Get()}) {
        com::ComPtr<ISpkrCorrectionLink> link;
        ASSERT_EQ(links->Add(target, link.Put()), S_OK);
    }
    // A set never asked for its links, saved beside it.
    com::ComPtr<ISpkrCorrectionGroup> empty;
    ASSERT_EQ(sets->Add(com::ComBstr(u"Empty"), empty.Put()), S_OK);
    ASSERT_EQ(project->SaveFileAs(folder.File("links.pqp")), S_OK);
    // The link keeps its removed correction, and it is not written again: its record still
    // names the correction.
    ASSERT_EQ(CorrectionsOf(config.Get())->Remove(4), S_OK);
    // Removing a correction does not reach into the sets: the link stays in its collection until
    // the file is read anew.
    EXPECT_EQ(CountOf(links.Get()), 4);
    ASSERT_EQ(project->SaveFile(), S_OK);
    ASSERT_EQ(project->CloseFile(), S_OK);

    auto reopened = class_test::NewProject();
    EventRecorder heard;
    heard.Advise(reopened.Get());
    ASSERT_EQ(reopened->OpenFile(folder.File("links.pqp")), S_OK);
    ASSERT_EQ(reopened->put_Specifications(specifications.Get()), S_OK);
    auto readSets = SetsOf(Template(reopened.Get()).Get());
    ASSERT_EQ(CountOf(readSets.Get()), 2);
    // Drops what opening and finding the sets announced, so that the later Take() holds the events
    // of reading the links.
    heard.Take();
    auto readLinks = LinksOf(readSets.Get(), 1);
    ASSERT_TRUE(readLinks);
    // Four links were saved. Those to the correction with an unlinked measurement, to the one with
    // none and to the deleted one are gone.
    ASSERT_EQ(CountOf(readLinks.Get()), 1);
    com::ComPtr<ISpkrCorrectionLink> survivor;
    ASSERT_EQ(readLinks->get_Item(1, survivor.Put()), S_OK);
    EXPECT_EQ(NameOf(survivor.Get()), u"Fits");
    com::ComPtr<ICorrection> target;
    ASSERT_EQ(survivor->get_Correction(target.Put()), S_OK);
    EXPECT_EQ(NameOf(target.Get()), u"Fits");
    // The purge queues no removal events.
    for (const auto& [kind, type] : heard.Take())
        EXPECT_NE(type, PQ_EV_AFTER_REMOVEITEM);

    // The set that never had links gets a new, empty collection.
    auto emptyLinks = LinksOf(readSets.Get(), 2);
    ASSERT_TRUE(emptyLinks);
    EXPECT_EQ(CountOf(emptyLinks.Get()), 0);
}

// Links added through a set stay whatever order the caller lets go of the template, the sets,
// the set and its links in: also those that the next opening of the file drops because the
// template does not link their correction's measurement. Saved and reopened, the fitting ones
// are read back.
TEST_F(CorrectionTree, LinksStayWhenNothingHoldsTheSetOrItsLinks)
{
    // Which object the caller lets go of first. The parent collections and their children must not
    // rely on the caller's pointers to keep added links alive.
    enum Drop { LinksFirst, SetFirst, TemplateFirst };
    // The template links the corrections' measurement, nothing, or another measurement.
    enum Linked { Fits, LinksNothing, LinksAnother };
    // Nine rounds, each on a new project. The file names are the same in all rounds, so a round
    // has to close its files before the next one saves.
    for (Linked linked : {Fits, LinksNothing, LinksAnother})
        for (Drop order : {LinksFirst, SetFirst, TemplateFirst}) {
            const bool fits = linked == Fits;
            SCOPED_TRACE(testing::Message() << "template " << linked << " order " << order);
            project = class_test::NewProject();
            auto config = AddSpeaker(project.Get(), u"Front", 3);
            auto measurement = AddMeasurement(config.Get(), u"Near field");
            auto other = AddMeasurement(config.Get(), u"Far field");
            {
                // The inner scope ends the life of every pointer below the project that could keep
                // the set or its links loaded. The configuration and the measurements stay held
                // outside it.
                auto design = Template(project.Get());
                if (linked != LinksNothing) {
                    ASSERT_NO_FATAL_FAILURE(
                        LinkMeasurement(design.Get(), fits ? measurement.Get() : other.Get()));
                }
                auto woofer = AddCorrection(config.Get(), u"Woofer", measurement.Get());
                auto tweeter = AddCorrection(config.Get(), u"Tweeter", measurement.Get());

                auto sets = SetsOf(design.Get());
                com::ComPtr<ISpkrCorrectionGroup> set;
                ASSERT_EQ(sets->Add(com::ComBstr(u"Listening"), set.Put()), S_OK);
                com::ComPtr<ISpkrCorrectionLinks> links;
                ASSERT_EQ(set->get_SpkrCorrectionLinks(links.Put()), S_OK);
                for (ICorrection* target : {woofer.Get(), tweeter.Get()}) {
                    com::ComPtr<ISpkrCorrectionLink> link;
                    ASSERT_EQ(links->Add(target, link.Put()), S_OK);
                }
                // The pointers are cleared by hand because leaving the scope would give just one
                // order, the reverse of their declaration. In the first two cases `design` is
                // still held and goes last, at the end of the scope.
                switch (order) {
                case LinksFirst:
                    links = nullptr;
                    set = nullptr;
                    sets = nullptr;
                    break;
                case SetFirst:
                    set = nullptr;
                    sets = nullptr;
                    links = nullptr;
                    break;
                case TemplateFirst:
                    design = nullptr;
                    sets = nullptr;
                    set = nullptr;
                    links = nullptr;
                    break;
                }
            }
            // Twice: the second time the collection comes from the image its release wrote;
            // then from the file the session saved, still in the same session.
            for (int reload = 0; reload < 3; ++reload) {
                if (reload == 2) {
                    ASSERT_EQ(project->SaveFileAs(folder.File("session.pqp")), S_OK);
                }
                // The template and the collection of sets are temporaries that end with this
                // statement, and `again` ends with the round of the loop. The next round therefore
                // finds nobody holding the links and has to bring them back.
                auto again = LinksOf(SetsOf(Template(project.Get()).Get()).Get(), 1);
                ASSERT_TRUE(again);
                // Two in all nine rounds, also when the template links nothing or another
                // measurement: within the session unfit links are kept.
                EXPECT_EQ(CountOf(again.Get()), 2);
            }

            auto reopened = SaveAndReopen();
            for (int reload = 0; reload < 2; ++reload) {
                auto read = LinksOf(SetsOf(Template(reopened.Get()).Get()).Get(), 1);
                ASSERT_TRUE(read);
                // After reopening the template decides: both links when it links the corrections'
                // measurement, otherwise none. The second round shows that the result stays the
                // same once the collection has been released and fetched again.
                ASSERT_EQ(CountOf(read.Get()), fits ? 2 : 0);
                if (fits) {
                    com::ComPtr<ISpkrCorrectionLink> first;
                    ASSERT_EQ(read->get_Item(1, first.Put()), S_OK);
                    EXPECT_EQ(NameOf(first.Get()), u"Woofer");
                }
            }
            ASSERT_EQ(reopened->CloseFile(), S_OK);
        }
}

} // namespace
