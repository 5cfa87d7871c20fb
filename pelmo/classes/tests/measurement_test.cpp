// Measurements of a speaker configuration and the free data arrays of a project: defaults,
// setters and their events, the channel rule of the data, the experiment's Locks, the display
// texts, and the stream layouts old and new.
#include "SpeakerTestSupport.h"

#include "pelmo/ClassMap.h"
#include "pelmo/classes/Datum.h"
#include "pelmo/classes/Measurement.h"

#include <cmath>

using namespace speaker_test;

namespace {

// ---- Datum -----------------------------------------------------------------------------------

class DatumTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        project = NewProject();
        ASSERT_TRUE(project);
        ASSERT_EQ(project->get_Data(data.Put()), S_OK);
        ASSERT_EQ(data->Add(com::ComBstr(u"Noise"), datum.Put()), S_OK);
        // Advised last, so nothing raised while the datum is added gets recorded and the first
        // Take of a test sees only that test's own changes.
        events.Advise(project.Get());
    }

    // Members are destroyed in reverse order, so the folder, declared first, outlives the project
    // that saves into it.
    TempFolder folder;
    com::ComPtr<IProject> project;
    com::ComPtr<IData> data;
    com::ComPtr<IDatum> datum;
    EventRecorder events;
};

TEST_F(DatumTest, NewDatumDefaultsAndCollectionName)
{
    LONG rate = 0;
    EXPECT_EQ(datum->get_SampleRate(&rate), S_OK);
    EXPECT_EQ(rate, 48000);
    EXPECT_EQ(datum->get_SampleRate(nullptr), E_POINTER);
    com::ComVariant value;
    EXPECT_EQ(datum->get_Data(&value), S_OK);
    EXPECT_EQ(V_VT(&value), VT_EMPTY);
    com::ComBstr name;
    EXPECT_EQ(data->get_Name(name.Put()), S_OK);
    EXPECT_EQ(name.View(), u"Data");
    EXPECT_EQ(DisplayNameOf(datum.Get()), u"Noise");

    // Parent and Root swap the usual dispids on this interface.
    const auto& description = IDatum::Description();
    ASSERT_TRUE(description.Find(41, INVOKE_PROPERTYGET));
    EXPECT_EQ(description.Find(41, INVOKE_PROPERTYGET)->name, u"Parent");
    EXPECT_EQ(description.Find(40, INVOKE_PROPERTYGET)->name, u"Root");
    com::ComPtr<IData> parent;
    EXPECT_EQ(datum->get_Parent(parent.Put()), S_OK);
    EXPECT_TRUE(com::IsSameObject(parent.Get(), data.Get()));

    // Error information is claimed for the datum's own interface and for the collectable one;
    // another class's interface is answered with S_FALSE, which is still a success code, so the
    // exact value is compared.
    auto support = com::QueryAs<ISupportErrorInfo>(datum.Get());
    EXPECT_EQ(support->InterfaceSupportsErrorInfo(IDatum::iid), S_OK);
    EXPECT_EQ(support->InterfaceSupportsErrorInfo(IID__Collectable), S_OK);
    EXPECT_EQ(support->InterfaceSupportsErrorInfo(IID_IMeasurement), S_FALSE);
}

TEST_F(DatumTest, SettersStoreAndNotify)
{
    EXPECT_EQ(datum->put_SampleRate(96000), S_OK);
    // Take also empties the recorder: the next check expects the data change alone, without this
    // event.
    EXPECT_EQ(events.Take(), (std::vector<std::pair<DISPID, LONG>>{{2, PQ_EV_DEFAULT}}));
    LONG rate = 0;
    datum->get_SampleRate(&rate);
    EXPECT_EQ(rate, 96000);

    // Any column count: a datum has no channel rule.
    com::ComVariant matrix = Matrix(VT_R8, 5, 7);
    EXPECT_EQ(datum->put_Data(matrix), S_OK);
    EXPECT_EQ(events.Take(), (std::vector<std::pair<DISPID, LONG>>{{2, PQ_EV_DATA_CHANGE}}));
    com::ComVariant value;
    EXPECT_EQ(datum->get_Data(&value), S_OK);
    const Shape shape = ShapeOf(value);
    // Doubles went in, but the data is handed out as floats under the project's default array
    // type.
    EXPECT_EQ(shape.vt, VT_ARRAY | VT_R4);
    EXPECT_EQ(shape.count[0], 5);
    EXPECT_EQ(shape.count[1], 7);
    // Elements run down the columns, and Matrix fills each with column * 1000 + row. With 5 rows,
    // index 6 * 5 + 4 = 34 is row 4 of column 6, hence 6004. Rows and columns exchanged would give
    // another number.
    EXPECT_EQ(FloatAt(value, 6 * 5 + 4), 6004.0f);
    EXPECT_TRUE(Modified(project.Get()));

    com::ComVariant scalar;
    V_VT(&scalar) = VT_I4;
    V_I4(&scalar) = 3;
    EXPECT_EQ(datum->put_Data(scalar), PelmoErrorResult(4004));
    EXPECT_EQ(ErrorText(), u"The parameter was not an array of variants");
}

TEST_F(DatumTest, StreamBytesRoundTripAndVersionOne)
{
    com::ComVariant matrix = Matrix(VT_R4, 2, 2);
    ASSERT_EQ(datum->put_Data(matrix), S_OK);
    ASSERT_EQ(datum->put_SampleRate(44100), S_OK);
    // The stamp is part of the stored bytes and differs with each run, so the expected stream has
    // to take it from the object.
    DATE stamp = 0;
    datum->get_Timestamp(&stamp);
    const std::u16string stream = StreamNameOf(datum.Get());
    ASSERT_EQ(project->SaveFileAs(folder.File("datum.pqp")), S_OK);
    // The project lets go of the file before the helpers open its streams directly.
    ASSERT_EQ(project->CloseFile(), S_OK);
    const fs::path file = folder.Path() / "datum.pqp";

    Bytes expected;
    expected.U32(0x80010002).F64(stamp).Text(u"Noise");
    // The rate comes last, after the matrix. The truncation test below relies on that.
    FloatMatrixRecord(expected, {0, 1, 1000, 1001}, 2, 2).I32(44100);
    HRESULT hr = E_FAIL;
    EXPECT_EQ(ReadStream(file, stream, &hr), expected.Get());
    EXPECT_EQ(hr, S_OK);

    // Version 1 had no sample rate: the creation default stands.
    Bytes old;
    // The new name proves that the replaced stream was read and not a leftover of the saved one.
    old.U32(0x80000001).F64(stamp).Text(u"Old");
    FloatMatrixRecord(old, {0, 1, 1000, 1001}, 2, 2);
    ASSERT_EQ(WriteStream(file, stream, old.Get()), S_OK);

    // A second project object has to load the datum from the file, as it shares no live objects
    // with the first.
    auto reopened = NewProject();
    ASSERT_EQ(reopened->OpenFile(folder.File("datum.pqp")), S_OK);
    com::ComPtr<IData> reopenedData;
    ASSERT_EQ(reopened->get_Data(reopenedData.Put()), S_OK);
    com::ComPtr<IDatum> loaded;
    ASSERT_EQ(reopenedData->get_Item(1, loaded.Put()), S_OK);
    EXPECT_EQ(NameOf(loaded.Get()), u"Old");
    LONG rate = 0;
    loaded->get_SampleRate(&rate);
    // The saved datum had 44100, so 48000 can only be the default and not a value left from the
    // save.
    EXPECT_EQ(rate, 48000);
    com::ComVariant value;
    ASSERT_EQ(loaded->get_Data(&value), S_OK);
    EXPECT_EQ(ShapeOf(value).count[1], 2);
    EXPECT_EQ(FloatAt(value, 3), 1001.0f);
}

TEST_F(DatumTest, TruncatedStreamFailsTheBindAndLosesNothing)
{
    const std::u16string stream = StreamNameOf(datum.Get());
    ASSERT_EQ(project->SaveFileAs(folder.File("cut.pqp")), S_OK);
    ASSERT_EQ(project->CloseFile(), S_OK);
    const fs::path file = folder.Path() / "cut.pqp";
    HRESULT hr = E_FAIL;
    std::vector<BYTE> bytes = ReadStream(file, stream, &hr);
    // Guards the subtraction below: size() is unsigned, and size() - 2 on an empty vector would
    // wrap to a huge length. It also stops the test if the stream could not be read.
    ASSERT_GT(bytes.size(), 30u);
    bytes.resize(bytes.size() - 2); // inside the sample rate
    ASSERT_EQ(WriteStream(file, stream, bytes), S_OK);

    auto reopened = NewProject();
    // Opening succeeds in spite of the damage. Items are bound on demand, so the error shows only
    // when get_Item asks for this one.
    ASSERT_EQ(reopened->OpenFile(folder.File("cut.pqp")), S_OK);
    com::ComPtr<IData> reopenedData;
    ASSERT_EQ(reopened->get_Data(reopenedData.Put()), S_OK);
    com::ComPtr<IDatum> loaded;
    EXPECT_TRUE(FAILED(reopenedData->get_Item(1, loaded.Put())));
}

TEST_F(DatumTest, RemovedDatumKeepsTheValueAndReports4009)
{
    ASSERT_EQ(data->Remove(1), S_OK);
    // The error does not mean that nothing happened: the rate is stored although the call reports
    // the lost parents, as the read below shows. A caller must not take 4009 here for an unchanged
    // value.
    EXPECT_EQ(datum->put_SampleRate(22050), PelmoErrorResult(4009));
    EXPECT_EQ(ErrorText(), u"Released higher level containers have orphaned object.");
    LONG rate = 0;
    datum->get_SampleRate(&rate);
    EXPECT_EQ(rate, 22050);
    com::ComVariant value;
    // Unlike the rate, the data cannot be read or written once the datum has left its collection;
    // both directions answer 4009.
    EXPECT_EQ(datum->get_Data(&value), PelmoErrorResult(4009));
    com::ComVariant matrix = Matrix(VT_R4, 2, 2);
    EXPECT_EQ(datum->put_Data(matrix), PelmoErrorResult(4009));
}

// ---- Measurement -----------------------------------------------------------------------------

class MeasurementTest : public SpeakerFixture
{
protected:
    void SetUp() override
    {
        SpeakerFixture::SetUp();
        AddSpeakerAndConfig(u"Left", PQ_BIAMP);
        ASSERT_EQ(measurements->Add(com::ComBstr(u"Sweep"), nullptr, measurement.Put()), S_OK);
        // Drops whatever the additions above recorded, so that a test can compare its first Take
        // with exactly one event.
        events.Take();
    }

    // Saves, replaces the measurement's stream with `content` after the given version word's
    // header, reopens and binds the first measurement again.
    com::ComPtr<IMeasurement> ReloadWith(DWORD versionWord, const Bytes& content)
    {
        // Stamp and stream name are read before the save, while the measurement is still in its
        // open project. The stamp goes into the new header, and the name finds the stream to
        // replace.
        DATE stamp = 0;
        measurement->get_Timestamp(&stamp);
        const std::u16string stream = StreamNameOf(measurement.Get());
        // The counter gives every call its own file, old1.pqp, then old2.pqp, so a second reload
        // never saves over a file that an earlier reopened project may still be using.
        const std::string fileName = "old" + std::to_string(++saves) + ".pqp";
        const fs::path file = SaveProject(fileName);
        Bytes bytes;
        // The caller supplies only what follows the name. The header is the same for all versions
        // apart from its first word, which selects the layout the reader expects.
        bytes.U32(versionWord).F64(stamp).Text(u"Old").Append(content.Get());
        EXPECT_EQ(WriteStream(file, stream, bytes.Get()), S_OK);
        reopened = NewProject();
        EXPECT_EQ(reopened->OpenFile(folder.File(fileName)), S_OK);
        // The library is set before any speaker is bound, so that the configuration can find its
        // model configuration again. Without that link the channel count is unknown and data is
        // refused with 4009.
        EXPECT_EQ(reopened->put_Specifications(library.Get()), S_OK);
        com::ComPtr<ISpeakerEQs> s;
        EXPECT_EQ(reopened->get_SpeakerEQs(s.Put()), S_OK);
        EXPECT_EQ(s->get_Item(1, reopenedSpeaker.Put()), S_OK);
        EXPECT_EQ(reopenedSpeaker->get_SpkrEQConfigs(reopenedConfigs.Put()), S_OK);
        EXPECT_EQ(reopenedConfigs->get_Item(1, reopenedConfig.Put()), S_OK);
        EXPECT_EQ(reopenedConfig->get_Measurements(reopenedMeasurements.Put()), S_OK);
        com::ComPtr<IMeasurement> loaded;
        // The result is kept in a member because the returned pointer alone cannot tell why a bind
        // failed. Tests check loadResult before they use the pointer.
        loadResult = reopenedMeasurements->get_Item(1, loaded.Put());
        return loaded;
    }

    com::ComPtr<IMeasurement> measurement;
    // The whole chain from project to collection is held in members. Were these locals of
    // ReloadWith, the parents could be released on return and the loaded measurement would be
    // orphaned, answering 4009.
    com::ComPtr<IProject> reopened;
    com::ComPtr<ISpeakerEQ> reopenedSpeaker;
    com::ComPtr<ISpkrEQConfigs> reopenedConfigs;
    com::ComPtr<ISpkrEQConfig> reopenedConfig;
    com::ComPtr<IMeasurements> reopenedMeasurements;
    // Starts as a failure, so a test that never got as far as the bind cannot pass for a
    // successful load.
    HRESULT loadResult = E_FAIL;
    int saves = 0;
};

TEST_F(MeasurementTest, NewMeasurementDefaults)
{
    LONG rate = 0, io = -1;
    // Starting from -1 shows that the getters really write the zeros expected below.
    FLOAT start = -1, end = -1, volume = -1, scale = -1;
    EXPECT_EQ(measurement->get_SampleRate(&rate), S_OK);
    EXPECT_EQ(measurement->get_MeasureStart(&start), S_OK);
    EXPECT_EQ(measurement->get_MeasureEnd(&end), S_OK);
    EXPECT_EQ(measurement->get_Volume(&volume), S_OK);
    EXPECT_EQ(measurement->get_SPLScale(&scale), S_OK);
    EXPECT_EQ(measurement->get_IOConfig(&io), S_OK);
    EXPECT_EQ(rate, 48000);
    EXPECT_EQ(start, 0);
    EXPECT_EQ(end, 0);
    EXPECT_EQ(volume, 0);
    EXPECT_EQ(scale, 0);
    EXPECT_EQ(io, PQ_IOCFG_UNKNOWN);
    com::ComVariant value;
    EXPECT_EQ(measurement->get_Data(&value), S_OK);
    EXPECT_EQ(V_VT(&value), VT_EMPTY);
    com::ComPtr<IExperiment> experiment;
    // A missing experiment is an error for the caller, not S_OK with a null pointer.
    EXPECT_EQ(measurement->get_Experiment(experiment.Put()), PelmoErrorResult(4009));
    EXPECT_EQ(measurement->get_Experiment(nullptr), E_POINTER);

    // The sample rate answers a null pointer with E_INVALIDARG, the others with E_POINTER.
    EXPECT_EQ(measurement->get_SampleRate(nullptr), E_INVALIDARG);
    EXPECT_EQ(measurement->get_MeasureStart(nullptr), E_POINTER);
    EXPECT_EQ(measurement->get_IOConfig(nullptr), E_POINTER);

    com::ComBstr name;
    measurements->get_Name(name.Put());
    EXPECT_EQ(name.View(), u"MEASUREMENTS");
}

// No range is checked: a negative sample rate, an end before the start and an extra bit in the IO
// configuration are all stored as given.
TEST_F(MeasurementTest, PlainSettersStoreAnyValueAndNotify)
{
    struct Case
    {
        const char* name;
        std::function<HRESULT()> put;
        std::function<double()> get;
        // Longs and floats share one table as doubles. The comparison can be exact because each
        // value here, such as 12.5 or 0.25, has an exact binary form.
        double expected;
    };
    auto getFloat = [&](HRESULT (IMeasurement::*get)(FLOAT*)) {
        // The member pointer is captured by value: it is a parameter of the outer lambda and gone
        // by the time the returned one runs.
        return [this, get] {
            FLOAT value = 0;
            (measurement.Get()->*get)(&value);
            return static_cast<double>(value);
        };
    };
    auto getLong = [&](HRESULT (IMeasurement::*get)(LONG*)) {
        return [this, get] {
            LONG value = 0;
            (measurement.Get()->*get)(&value);
            return static_cast<double>(value);
        };
    };
    const Case cases[] = {
        {"SampleRate", [&] { return measurement->put_SampleRate(-5); },
         getLong(&IMeasurement::get_SampleRate), -5},
        {"MeasureStart", [&] { return measurement->put_MeasureStart(12.5f); },
         getFloat(&IMeasurement::get_MeasureStart), 12.5},
        {"MeasureEnd", [&] { return measurement->put_MeasureEnd(-3.0f); },
         getFloat(&IMeasurement::get_MeasureEnd), -3.0},
        {"Volume", [&] { return measurement->put_Volume(0.25f); },
         getFloat(&IMeasurement::get_Volume), 0.25},
        {"SPLScale", [&] { return measurement->put_SPLScale(94.0f); },
         getFloat(&IMeasurement::get_SPLScale), 94.0},
        {"IOConfig", [&] { return measurement->put_IOConfig(PQ_IOCFG_DIGIN_ANOUT | 2048); },
         getLong(&IMeasurement::get_IOConfig), PQ_IOCFG_DIGIN_ANOUT | 2048},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.put(), S_OK);
        EXPECT_EQ(c.get(), c.expected);
        // Exactly one event for each put. Taking it also leaves the recorder empty for the next
        // case.
        EXPECT_EQ(events.Take(), (std::vector<std::pair<DISPID, LONG>>{{2, PQ_EV_DEFAULT}}));
    }
    EXPECT_TRUE(Modified(project.Get()));
}

TEST_F(MeasurementTest, DataFollowsTheChannelCountOfTheConfiguration)
{
    // The biamp configuration of the fixture has two channels, so two columns are accepted; the
    // number of rows is free.
    com::ComVariant good = Matrix(VT_R8, 1000, 2);
    ASSERT_EQ(measurement->put_Data(good), S_OK);
    EXPECT_EQ(events.Take(), (std::vector<std::pair<DISPID, LONG>>{{2, PQ_EV_DATA_CHANGE}}));

    struct Case
    {
        const char* name;
        com::ComVariant value;
        HRESULT expected;
    };
    // The helpers make only vectors and matrices, so the cube and the string matrix are built by
    // hand. Each variant owns its array from here on.
    SAFEARRAYBOUND cube[3] = {{2, 0}, {2, 0}, {2, 0}};
    com::ComVariant threeD;
    V_VT(&threeD) = VT_ARRAY | VT_R4;
    V_ARRAY(&threeD) = SafeArrayCreate(VT_R4, 3, cube);
    com::ComVariant strings;
    {
        SAFEARRAYBOUND bounds[2] = {{2, 0}, {2, 0}};
        V_VT(&strings) = VT_ARRAY | VT_BSTR;
        V_ARRAY(&strings) = SafeArrayCreate(VT_BSTR, 2, bounds);
    }
    com::ComVariant scalar;
    V_VT(&scalar) = VT_R8;
    V_R8(&scalar) = 1;
    // The codes tell the reasons apart: 4002 for a column count that does not match the channels
    // (a vector counts as one column), 4003 for too many dimensions, 4007 for an element type that
    // is no number, 4004 for no array at all. The moves pass the arrays on without copying them.
    Case cases[] = {
        {"three columns", Matrix(VT_R8, 2, 3), PelmoErrorResult(4002)},
        {"one dimension", Vector(VT_R4, 10), PelmoErrorResult(4002)},
        {"three dimensions", std::move(threeD), PelmoErrorResult(4003)},
        {"strings", std::move(strings), PelmoErrorResult(4007)},
        {"scalar", std::move(scalar), PelmoErrorResult(4004)},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(measurement->put_Data(c.value), c.expected);
        com::ComVariant value;
        // After each refusal the 1000 by 2 matrix from the start must still be there, so a put has
        // to check everything before it replaces the old data.
        ASSERT_EQ(measurement->get_Data(&value), S_OK);
        const Shape shape = ShapeOf(value);
        EXPECT_EQ(shape.vt, VT_ARRAY | VT_R4);
        EXPECT_EQ(shape.count[0], 1000);
        EXPECT_EQ(shape.count[1], 2);
        EXPECT_EQ(shape.lower[0], 0);
    }
    // The first put's event was taken above, so an empty list means that none of the refused puts
    // told anyone.
    EXPECT_TRUE(events.Take().empty());

    // Bounds are kept for floats and given from 0 in the converted types.
    com::ComVariant oneBased = Matrix(VT_R4, 4, 2, 1);
    ASSERT_EQ(measurement->put_Data(oneBased), S_OK);
    // The stored data stays the same through the loop; only the form in which it is handed out
    // changes. PQ_R4 gives the array with its own bounds of 1, while PQ_R8 and PQ_VT build a new
    // array that starts at 0.
    for (LONG type : {PQ_R4, PQ_R8, PQ_VT}) {
        SCOPED_TRACE(type);
        ASSERT_EQ(project->put_SafeArrayType(type), S_OK);
        com::ComVariant value;
        ASSERT_EQ(measurement->get_Data(&value), S_OK);
        const Shape shape = ShapeOf(value);
        EXPECT_EQ(shape.lower[0], type == PQ_R4 ? 1 : 0);
        EXPECT_EQ(shape.lower[1], type == PQ_R4 ? 1 : 0);
        EXPECT_EQ(shape.count[0], 4);
    }

    // VT_EMPTY clears the data and still tells.
    events.Take();
    com::ComVariant empty;
    EXPECT_EQ(measurement->put_Data(empty), S_OK);
    EXPECT_EQ(events.Take(), (std::vector<std::pair<DISPID, LONG>>{{2, PQ_EV_DATA_CHANGE}}));
    com::ComVariant value;
    EXPECT_EQ(measurement->get_Data(&value), S_OK);
    EXPECT_EQ(V_VT(&value), VT_EMPTY);
}

TEST_F(MeasurementTest, SingleChannelConfigurationsTakeVectorsAndUnlinkedOnesNothing)
{
    com::ComPtr<ISpkrEQConfig> single;
    ASSERT_EQ(speakerConfigs->Add(modelConfig[PQ_SINGLEAMP].Get(), single.Put()), S_OK);
    com::ComPtr<IMeasurements> singleMeasurements;
    ASSERT_EQ(single->get_Measurements(singleMeasurements.Put()), S_OK);
    com::ComPtr<IMeasurement> mono;
    ASSERT_EQ(singleMeasurements->Add(com::ComBstr(u"Mono"), nullptr, mono.Put()), S_OK);
    com::ComVariant vector = Vector(VT_R4, 64);
    // The same kind of vector was refused for two channels; with one channel it stands for a
    // single column.
    EXPECT_EQ(mono->put_Data(vector), S_OK);

    // A configuration without its model configuration cannot tell the channel count.
    ASSERT_EQ(single->put_ModelConfig(nullptr), S_OK);
    // Emptying detached the collection: it is asked for again.
    ASSERT_EQ(single->get_Measurements(singleMeasurements.Put()), S_OK);
    com::ComPtr<IMeasurement> again;
    ASSERT_EQ(singleMeasurements->Add(com::ComBstr(u"Again"), nullptr, again.Put()), S_OK);
    // The vector that was accepted above now fails, and with 4009, since the link that would give
    // the count is missing, rather than with 4002 for a wrong count.
    EXPECT_EQ(again->put_Data(vector), PelmoErrorResult(4009));
}

TEST_F(MeasurementTest, DisplayAndQualifiedNames)
{
    DATE stamp = 0;
    measurement->get_Timestamp(&stamp);
    com::ComBstr when;
    // The expected date comes from the same formatter, so the test does not depend on the regional
    // settings of the machine.
    ASSERT_EQ(FormatTimestamp(stamp, DATE_SHORTDATE, 0, when.Put()), S_OK);
    const std::u16string date(when.View());
    // A new measurement has the default rate of 48000, and for that no rate is shown, just the
    // date.
    EXPECT_EQ(DisplayNameOf(measurement.Get()), u"Sweep (" + date + u")");
    struct Case
    {
        LONG rate;
        std::u16string text;
    };
    // The rate is cut to whole kilohertz, not rounded: 44100 / 1000 gives 44 and 999999 / 1000
    // gives 999. From the 1000000 tried here no rate is shown, while a negative one keeps its
    // sign.
    for (const Case& c : {Case{96000, u"96kHz "}, Case{44100, u"44kHz "}, Case{999999, u"999kHz "},
                          Case{1000000, u""}, Case{-96000, u"-96kHz "}}) {
        SCOPED_TRACE(c.rate);
        ASSERT_EQ(measurement->put_SampleRate(c.rate), S_OK);
        EXPECT_EQ(DisplayNameOf(measurement.Get()), u"Sweep (" + c.text + date + u")");
    }
    com::ComBstr fq;
    EXPECT_EQ(measurement->get_FQName(fq.Put()), S_OK);
    // The qualified name ends in the plain name, without the rate and date of the display name.
    EXPECT_EQ(fq.View(), u"Tavo/Arc 5/Left/Sweep");
}

TEST_F(MeasurementTest, CurrentStreamBytesAndRoundTrip)
{
    // Each field gets a value of its own, so two fields exchanged in the stream cannot go
    // unnoticed.
    ASSERT_EQ(measurement->put_MeasureStart(3.5f), S_OK);
    ASSERT_EQ(measurement->put_MeasureEnd(250.0f), S_OK);
    ASSERT_EQ(measurement->put_Volume(-6.0f), S_OK);
    ASSERT_EQ(measurement->put_SPLScale(1.5f), S_OK);
    ASSERT_EQ(measurement->put_IOConfig(PQ_IOCFG_ANIN_ANOUT), S_OK);
    ASSERT_EQ(measurement->put_SampleRate(96000), S_OK);
    com::ComVariant matrix = Matrix(VT_R4, 2, 2);
    ASSERT_EQ(measurement->put_Data(matrix), S_OK);
    DATE stamp = 0;
    measurement->get_Timestamp(&stamp);
    const std::u16string stream = StreamNameOf(measurement.Get());
    const fs::path file = SaveProject("m.pqp");

    Bytes expected;
    // The zero after the name says that no experiment is linked; with a one, the experiment's
    // identity would follow as text.
    expected.U32(0x80040008).F64(stamp).Text(u"Sweep").U16(0);
    FloatMatrixRecord(expected, {0, 1, 1000, 1001}, 2, 2);
    // The end of the window is stored before its start: 250 first, then 3.5. Reading them in the
    // order of the setters would exchange them.
    expected.F32(250.0f).F32(3.5f).F32(-6.0f).F32(1.5f).U32(PQ_IOCFG_ANIN_ANOUT).I32(96000);
    HRESULT hr = E_FAIL;
    EXPECT_EQ(ReadStream(file, stream, &hr), expected.Get());

    // Reopened, every field is back (the configuration is linked again first).
    Bytes same;
    // The same content without its header, because ReloadWith writes that itself.
    same.U16(0);
    FloatMatrixRecord(same, {0, 1, 1000, 1001}, 2, 2);
    same.F32(250.0f).F32(3.5f).F32(-6.0f).F32(1.5f).U32(PQ_IOCFG_ANIN_ANOUT).I32(96000);
    auto loaded = ReloadWith(0x80040008, same);
    ASSERT_EQ(loadResult, S_OK);
    FLOAT start = 0, end = 0, volume = 0, scale = 0;
    LONG io = 0, rate = 0;
    loaded->get_MeasureStart(&start);
    loaded->get_MeasureEnd(&end);
    loaded->get_Volume(&volume);
    loaded->get_SPLScale(&scale);
    loaded->get_IOConfig(&io);
    loaded->get_SampleRate(&rate);
    EXPECT_EQ(start, 3.5f);
    EXPECT_EQ(end, 250.0f);
    EXPECT_EQ(volume, -6.0f);
    EXPECT_EQ(scale, 1.5f);
    EXPECT_EQ(io, PQ_IOCFG_ANIN_ANOUT);
    EXPECT_EQ(rate, 96000);
    com::ComVariant value;
    ASSERT_EQ(loaded->get_Data(&value), S_OK);
    // Index 2 is the first row of the second column in a matrix of two rows, hence 1000.
    EXPECT_EQ(FloatAt(value, 2), 1000.0f);
}

TEST_F(MeasurementTest, OlderLayoutsAreConverted)
{
    struct Case
    {
        const char* name;
        DWORD word;
        FLOAT start; // as stored
        FLOAT expectedStart;
        bool withVolume, withScale, withIo, withRate;
    };
    // Older streams could hold the start in seconds. In version 6 the size of the value decides:
    // 0.005 is taken as seconds and becomes 5, while 2.0 is already in milliseconds and stays.
    // Version 7 is never converted, so the same 0.005 is kept. Versions 4 and 2 turn 0.5 into 500
    // and 0.25 into 250.
    const Case cases[] = {
        {"version 6 seconds", 0x80000006, 0.005f, 5.0f, true, true, true, false},
        {"version 6 milliseconds", 0x80000006, 2.0f, 2.0f, true, true, true, false},
        {"version 7 keeps", 0x80000007, 0.005f, 0.005f, true, true, true, false},
        {"version 4", 0x00000004, 0.5f, 500.0f, true, false, false, false},
        {"version 2", 0x00000002, 0.25f, 250.0f, false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes content;
        content.U16(0);
        FloatMatrixRecord(content, {0, 1, 1000, 1001}, 2, 2);
        // End before start, as in the current layout. Only the start varies; the end of 9 must
        // come back unchanged in every version.
        content.F32(9.0f).F32(c.start);
        // The remaining fields keep this order, and a version that lacks one simply has no bytes
        // for it. One field too many or too few would shift all that follow.
        if (c.withVolume)
            content.F32(-1.0f);
        if (c.withScale)
            content.F32(2.0f);
        if (c.withIo)
            content.U32(PQ_IOCFG_DIGIN);
        auto loaded = ReloadWith(c.word, content);
        ASSERT_EQ(loadResult, S_OK);
        // The sevens make sure that a zero for an absent field was written by the getter and is
        // not just the initial value.
        FLOAT start = 0, end = 0, volume = 7, scale = 7;
        LONG io = 7, rate = 0;
        loaded->get_MeasureStart(&start);
        loaded->get_MeasureEnd(&end);
        loaded->get_Volume(&volume);
        loaded->get_SPLScale(&scale);
        loaded->get_IOConfig(&io);
        loaded->get_SampleRate(&rate);
        // The conversion multiplies a float, and 0.005 has no exact binary form, so a small
        // rounding difference is allowed.
        EXPECT_FLOAT_EQ(start, c.expectedStart);
        EXPECT_EQ(end, 9.0f);
        EXPECT_EQ(volume, c.withVolume ? -1.0f : 0.0f);
        EXPECT_EQ(scale, c.withScale ? 2.0f : 0.0f);
        EXPECT_EQ(io, c.withIo ? PQ_IOCFG_DIGIN : 0);
        // None of these layouts stores a rate, so the creation default stands.
        EXPECT_EQ(rate, 48000);
        reopened = nullptr;
        measurement = nullptr;
        // Each case starts from a fresh measurement of the fixture's project.
        SetUp();
    }
}

TEST_F(MeasurementTest, VersionZeroExchangesTheFirstTwoColumns)
{
    Bytes content;
    content.U16(0);
    // Three rows, stored column by column: 1, 2, 3 and then 10, 20, 30. After loading, indexes 0
    // to 2 hold the tens and 3 to 5 the ones, so whole columns have changed places.
    FloatMatrixRecord(content, {1, 2, 3, 10, 20, 30}, 3, 2);
    // Nothing follows the matrix, and the load still succeeds: this version has no window, volume
    // or later fields to read.
    auto loaded = ReloadWith(0x00000000, content);
    ASSERT_EQ(loadResult, S_OK);
    com::ComVariant value;
    ASSERT_EQ(loaded->get_Data(&value), S_OK);
    EXPECT_EQ(FloatAt(value, 0), 10.0f);
    EXPECT_EQ(FloatAt(value, 2), 30.0f);
    EXPECT_EQ(FloatAt(value, 3), 1.0f);
    EXPECT_EQ(FloatAt(value, 5), 3.0f);
}

TEST_F(MeasurementTest, DamagedStreamsFailTheBind)
{
    struct Case
    {
        const char* name;
        Bytes content;
    };
    Case cases[3];
    cases[0].name = "experiment text past the end";
    // The one announces an experiment, but the text claims a length of 4000 with no bytes behind
    // it.
    cases[0].content.U16(1).U32(4000);
    cases[1].name = "array type unknown";
    cases[1].content.U16(0).U16(2).U32(1).U16(77).I32(0).I32(0).U32(0);
    cases[2].name = "ends inside the window";
    // No experiment, no data, and then just one of the window's two floats, so the stream ends
    // where the start should be.
    cases[2].content.U16(0).U16(0).F32(1.0f);
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto loaded = ReloadWith(0x80040008, c.content);
        EXPECT_TRUE(FAILED(loadResult));
        // A failed bind hands out no half-filled measurement: the pointer stays null.
        EXPECT_FALSE(loaded);
        reopened = nullptr;
        measurement = nullptr;
        SetUp();
    }
}

TEST_F(MeasurementTest, LateBoundCallersReachTheMembersByDispid)
{
    com::ComVariant rate;
    EXPECT_EQ(com::GetPropertyByDispid(measurement.Get(), PQ_DISPSAMPLERATE, &rate), S_OK);
    EXPECT_EQ(V_VT(&rate), VT_I4);
    EXPECT_EQ(V_I4(&rate), 48000);
    com::ComVariant io;
    EXPECT_EQ(com::GetPropertyByDispid(measurement.Get(), PQ_DISPIOCFG, &io), S_OK);
    EXPECT_EQ(V_VT(&io), VT_I4);

    // Add with the experiment left out.
    com::ComVariant name;
    V_VT(&name) = VT_BSTR;
    // The variant owns the string. Invoke leaves its arguments to the caller, so the string is
    // freed with the variant.
    V_BSTR(&name) = SysAllocString(u"Late");
    // One positional argument and no named ones. Arguments stand in reverse order in this array,
    // so an experiment, if given, would come before the name.
    DISPPARAMS params{&name, nullptr, 1, 0};
    com::ComVariant added;
    ASSERT_EQ(measurements->Invoke(PQ_DISPADD, IID_NULL, 0, DISPATCH_METHOD, &params, &added,
                                   nullptr, nullptr),
              S_OK);
    ASSERT_EQ(V_VT(&added), VT_DISPATCH);
    EXPECT_EQ(NameOf(static_cast<IMeasurement*>(V_DISPATCH(&added))), u"Late");
    LONG count = 0;
    measurements->get_Count(&count);
    // The fixture's own measurement and the late one.
    EXPECT_EQ(count, 2);
}

// ---- The experiment link ---------------------------------------------------------------------

class MeasurementExperimentTest : public MeasurementTest
{
protected:
    // A fatal failure in SetUp makes googletest skip the test body, so without the experiment
    // class the tests report that reason instead of running into null pointers.
    void SetUp() override
    {
        // The experiment class lives in another part of the library; it must be registered.
        if (!ClassMap::Get().Find(ToObjectId(IID_IExperiments)))
            FAIL() << "the experiment class is not linked in";
        MeasurementTest::SetUp();
        ASSERT_EQ(project->get_Experiments(experiments.Put()), S_OK);
        ASSERT_EQ(experiments->Add(com::ComBstr(u"Run 1"), experiment.Put()), S_OK);
        events.Take();
    }

    com::ComPtr<IExperiments> experiments;
    com::ComPtr<IExperiment> experiment;
};

TEST_F(MeasurementExperimentTest, AddWithAnExperimentLocksItUntilTheMeasurementGoes)
{
    com::ComPtr<IMeasurement> linked;
    ASSERT_EQ(measurements->Add(com::ComBstr(u"Linked"), experiment.Get(), linked.Put()), S_OK);
    EXPECT_EQ(LocksOf(experiment.Get()), 1);
    com::ComPtr<IExperiment> got;
    ASSERT_EQ(linked->get_Experiment(got.Put()), S_OK);
    EXPECT_TRUE(com::IsSameObject(got.Get(), experiment.Get()));

    // While a measurement holds its lock the experiment cannot be removed, and 4008 is the answer.
    EXPECT_EQ(experiments->Remove(1), PelmoErrorResult(4008));
    // The fixture's measurement is item 1, so the linked one is item 2.
    ASSERT_EQ(measurements->Remove(2), S_OK);
    EXPECT_EQ(LocksOf(experiment.Get()), 0);
    // No longer refused for the lock (what else the experiment's removal needs is its own).
    EXPECT_NE(experiments->Remove(1), PelmoErrorResult(4008));
}

TEST_F(MeasurementExperimentTest, PutKeepsTheCountBalanced)
{
    ASSERT_EQ(measurement->put_Experiment(experiment.Get()), S_OK);
    EXPECT_EQ(events.Take(), (std::vector<std::pair<DISPID, LONG>>{{2, PQ_EV_DEFAULT}}));
    EXPECT_EQ(LocksOf(experiment.Get()), 1);
    ASSERT_EQ(measurement->put_Experiment(experiment.Get()), S_OK); // one down, one up
    EXPECT_EQ(LocksOf(experiment.Get()), 1);
    ASSERT_EQ(measurement->put_Experiment(nullptr), S_OK);
    EXPECT_EQ(LocksOf(experiment.Get()), 0);
    // With no link left there is nothing to give back; a put that lowered the count regardless
    // would take it below zero.
    ASSERT_EQ(measurement->put_Experiment(nullptr), S_OK);
    EXPECT_EQ(LocksOf(experiment.Get()), 0);
    com::ComPtr<IExperiment> got;
    EXPECT_EQ(measurement->get_Experiment(got.Put()), PelmoErrorResult(4009));

    // Only experiments of the data model carry the count.
    auto* notAnExperiment = reinterpret_cast<IExperiment*>(static_cast<IDispatch*>(config.Get()));
    // The pointer claims to be an experiment but belongs to a configuration. The put has to find
    // out what the object really is before it changes any count, because the declared type proves
    // nothing.
    EXPECT_EQ(measurement->put_Experiment(notAnExperiment), E_INVALIDARG);
    EXPECT_EQ(LocksOf(config.Get()), 0);
    com::ComPtr<IMeasurement> refused;
    EXPECT_EQ(measurements->Add(com::ComBstr(u"No"), notAnExperiment, refused.Put()), E_INVALIDARG);
    LONG count = 0;
    measurements->get_Count(&count);
    // The refusal in Add comes with no trace: the collection still holds only the fixture's
    // measurement.
    EXPECT_EQ(count, 1);
}

// A removed measurement that a client still holds has given its count back already: unlinking
// it must not take the count of another measurement's link.
TEST_F(MeasurementExperimentTest, ARemovedMeasurementCannotLowerTheCountTwice)
{
    com::ComPtr<IMeasurement> first, second;
    ASSERT_EQ(measurements->Add(com::ComBstr(u"First"), experiment.Get(), first.Put()), S_OK);
    ASSERT_EQ(measurements->Add(com::ComBstr(u"Second"), experiment.Get(), second.Put()), S_OK);
    EXPECT_EQ(LocksOf(experiment.Get()), 2);
    // Item 2 is the first of the two, after the fixture's own. Its removal gives back one lock and
    // leaves the other.
    ASSERT_EQ(measurements->Remove(2), S_OK);
    EXPECT_EQ(LocksOf(experiment.Get()), 1);
    EXPECT_EQ(first->put_Experiment(nullptr), PelmoErrorResult(4009));
    // The remaining lock belongs to the second measurement. Lowering it here would bring the count
    // to 0 and let the experiment be removed while still in use.
    EXPECT_EQ(LocksOf(experiment.Get()), 1);
    EXPECT_EQ(experiments->Remove(1), PelmoErrorResult(4008));
}

TEST_F(MeasurementExperimentTest, DisplayNameDependentLinkAndStream)
{
    ASSERT_EQ(measurement->put_Experiment(experiment.Get()), S_OK);
    ASSERT_EQ(measurement->put_SampleRate(96000), S_OK);
    DATE stamp = 0;
    measurement->get_Timestamp(&stamp);
    com::ComBstr when;
    ASSERT_EQ(FormatTimestamp(stamp, DATE_SHORTDATE, 0, when.Put()), S_OK);
    // With an experiment linked, its own display name stands between the rate and the date, and a
    // dash sets it off from the date.
    EXPECT_EQ(DisplayNameOf(measurement.Get()), u"Sweep (96kHz " + DisplayNameOf(experiment.Get()) +
                                                    u" - " + std::u16string(when.View()) + u")");

    // GetDependentLink is called on the class itself, so the interface pointer is first turned
    // back into its object.
    auto* object = UnknownToObject<CMeasurement>(measurement.Get());
    ASSERT_TRUE(object);
    com::ComVariant link;
    EXPECT_EQ(object->GetDependentLink(0, &link), S_OK);
    ASSERT_EQ(V_VT(&link), VT_DISPATCH);
    EXPECT_TRUE(com::IsSameObject(V_DISPATCH(&link), experiment.Get()));
    // The experiment is the one link a measurement has, so index 1 is past the end, and S_FALSE
    // rather than an error ends the enumeration.
    EXPECT_EQ(object->GetDependentLink(1, &link), S_FALSE);
    EXPECT_EQ(object->GetDependentLink(0, nullptr), E_POINTER);

    // Stored as the experiment's identity, found again on reading.
    Bytes linked;
    // A one, the identity as text, then a zero for no data. The window, volume and scale follow as
    // four zero floats, then the IO configuration and the rate.
    linked.U16(1).Text(IdOf(experiment.Get()).View()).U16(0);
    linked.F32(0).F32(0).F32(0).F32(0).U32(0).I32(96000);
    auto loaded = ReloadWith(0x80040008, linked);
    ASSERT_EQ(loadResult, S_OK);
    com::ComPtr<IExperiment> got;
    ASSERT_EQ(loaded->get_Experiment(got.Put()), S_OK);
    EXPECT_EQ(NameOf(got.Get()), u"Run 1");
    // Reading takes no count: the one stored with the experiment stands.
    EXPECT_EQ(LocksOf(got.Get()), 1);
}

TEST_F(MeasurementExperimentTest, AnExperimentGoneFromTheProjectLoadsUnlinked)
{
    // The live link only makes the contrast: the stream written below replaces it with an identity
    // that no experiment in the project has.
    ASSERT_EQ(measurement->put_Experiment(experiment.Get()), S_OK);
    Bytes content;
    content.U16(1).Text(u"{5B0C1E2A-0000-4000-8000-00000000ABCD}").U16(0);
    content.F32(0).F32(0).F32(0).F32(0).U32(0).I32(48000);
    auto loaded = ReloadWith(0x80040008, content);
    // A link that cannot be found is no damage: the measurement loads and then behaves as if it
    // had never been linked.
    ASSERT_EQ(loadResult, S_OK);
    com::ComPtr<IExperiment> got;
    EXPECT_EQ(loaded->get_Experiment(got.Put()), PelmoErrorResult(4009));
    auto* object = UnknownToObject<CMeasurement>(loaded.Get());
    com::ComVariant link;
    EXPECT_EQ(object->GetDependentLink(0, &link), S_FALSE);
    // S_FALSE comes with an empty variant, so a caller that ignores the code finds no stale object
    // in it.
    EXPECT_EQ(V_VT(&link), VT_EMPTY);
}

} // namespace
