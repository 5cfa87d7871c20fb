// The speaker correction on its own: a Corrections collection held directly by a project, so
// that values, events, the stream layouts and their migrations are checked without a speaker
// above it. The tests under a real speaker configuration are in correction_tree_test.cpp.
#include "ClassTestSupport.h"

#include "pelmo/ArrayValues.h"
#include "pelmo/MemoryStream.h"
#include "pelmo/RootBase.h"
#include "pelmo/classes/Correction.h"
#include "pelmo/classes/SpeakerInterfaces.h"

#include "com/SafeArray.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace {

using class_test::Bytes;
using class_test::ErrorText;
using class_test::EventRecorder;
using class_test::TextOf;

// The casts are needed because these literals exceed the largest signed 32-bit value. The tests
// get kOrphaned when a call needs a speaker configuration and the collection hangs directly below
// the project.
constexpr HRESULT kOrphaned = static_cast<HRESULT>(0x80040FA9);
constexpr HRESULT kTooManyDimensions = static_cast<HRESULT>(0x80040FA3);
constexpr HRESULT kNotAnArray = static_cast<HRESULT>(0x80040FA4);
// The two events a changed correction queues: scalar puts and channel delays give kItemDefault,
// the array tables give kItemData. Tests compare whole event lists, so an extra, missing or
// reordered event fails.
constexpr std::pair<DISPID, LONG> kItemDefault{2, PQ_EV_DEFAULT};
constexpr std::pair<DISPID, LONG> kItemData{2, PQ_EV_DATA_CHANGE};

using FloatGet = HRESULT (ICorrection::*)(FLOAT*);
using FloatPut = HRESULT (ICorrection::*)(FLOAT);
using LongGet = HRESULT (ICorrection::*)(LONG*);
using LongPut = HRESULT (ICorrection::*)(LONG);

// One row per scalar property. Pointers to members let a single loop run the same checks on each
// get and put pair, and the name goes into the trace to tell which row failed.
struct FloatField
{
    const char* name;
    FloatGet get;
    FloatPut put;
    // The value expected after Add. A correction that is only loaded can differ from it: OptMethod
    // is PQ_OM_MINERROR here, but 0 after loading a layout older than version 8.
    FLOAT initial;
};
struct LongField
{
    const char* name;
    LongGet get;
    LongPut put;
    LONG initial;
};

// The defaults of a correction made by Add (OptMethod is the one a new correction gets).
const FloatField kFloatFields[] = {
    {"ActMagError", &ICorrection::get_ActMagError, &ICorrection::put_ActMagError, 0.0f},
    {"ActGDError", &ICorrection::get_ActGDError, &ICorrection::put_ActGDError, 0.0f},
    {"ActDelay", &ICorrection::get_ActDelay, &ICorrection::put_ActDelay, 0.0f},
    {"MeasureScale", &ICorrection::get_MeasureScale, &ICorrection::put_MeasureScale, 0.0f},
    {"MeasureTweak", &ICorrection::get_MeasureTweak, &ICorrection::put_MeasureTweak, 1.0f},
    {"CorrectionScale", &ICorrection::get_CorrectionScale, &ICorrection::put_CorrectionScale, 1.0f},
    {"FWTarget", &ICorrection::get_FWTarget, &ICorrection::put_FWTarget, 0.0f},
    {"MaxDelay", &ICorrection::get_MaxDelay, &ICorrection::put_MaxDelay, 2.0f},
    {"GDTol", &ICorrection::get_GDTol, &ICorrection::put_GDTol, 0.2f},
    {"MaxOffset", &ICorrection::get_MaxOffset, &ICorrection::put_MaxOffset, 0.2f},
    {"MagTol", &ICorrection::get_MagTol, &ICorrection::put_MagTol, 0.2f},
    {"MeasSmooth", &ICorrection::get_MeasSmooth, &ICorrection::put_MeasSmooth, 0.5f},
    {"LmtSmooth", &ICorrection::get_LmtSmooth, &ICorrection::put_LmtSmooth, 0.5f},
    {"MeasureStart", &ICorrection::get_MeasureStart, &ICorrection::put_MeasureStart, 0.0f},
    {"MeasureEnd", &ICorrection::get_MeasureEnd, &ICorrection::put_MeasureEnd, 20.0f},
};
// SampleRate is listed with the LONG properties because its interface type is LONG, although the
// stream holds it as a float.
const LongField kLongFields[] = {
    {"SampleRate", &ICorrection::get_SampleRate, &ICorrection::put_SampleRate, 48000},
    {"DisplayPosition", &ICorrection::get_DisplayPosition, &ICorrection::put_DisplayPosition, -1},
    {"MinphaseSmooth", &ICorrection::get_MinphaseSmooth, &ICorrection::put_MinphaseSmooth, 0},
    {"OptMethod", &ICorrection::get_OptMethod, &ICorrection::put_OptMethod, PQ_OM_MINERROR},
    {"CrossoverMethod", &ICorrection::get_CrossoverMethod, &ICorrection::put_CrossoverMethod,
     PQ_LINEAR_PHASE},
    {"MeasSmoothMethod", &ICorrection::get_MeasSmoothMethod, &ICorrection::put_MeasSmoothMethod,
     PQ_MSMTH_CHEBY},
};

using ArrayGet = HRESULT (ICorrection::*)(VARIANT*);
// Only the gets are listed, because the puts do not behave alike here: Data, Data2 and VerifyMeas
// are refused without a speaker configuration, while LimitData and CrossoverData are accepted.
const std::pair<const char*, ArrayGet> kArrayGets[] = {
    {"Data", &ICorrection::get_Data},
    {"Data2", &ICorrection::get_Data2},
    {"VerifyMeas", &ICorrection::get_VerifyMeas},
    {"LimitData", &ICorrection::get_LimitData},
    {"CrossoverData", &ICorrection::get_CrossoverData},
};

// A VARIANT holding a new array of floats of the given shape, elements 1, 2, 3, ...
com::ComVariant FloatArray(std::vector<ULONG> shape)
{
    // Each dimension gets lower bound 0, and the dimensions keep the order of the shape, so {5, 3}
    // becomes a 5 by 3 array.
    std::vector<SAFEARRAYBOUND> bounds;
    for (ULONG count : shape)
        bounds.push_back({count, 0});
    SAFEARRAY* array = SafeArrayCreate(VT_R4, static_cast<UINT>(bounds.size()), bounds.data());
    float* data = nullptr;
    // Accessing the data locks the array and gives its elements as one flat block, so a single
    // loop can fill it whatever the number of dimensions.
    SafeArrayAccessData(array, reinterpret_cast<void**>(&data));
    // The product of the counts is the number of elements: {5, 3} gives 15, filled with 1 to 15.
    // The element at the lowest indexes is 1 in every shape, which FirstElement relies on.
    ULONG total = 1;
    for (ULONG count : shape)
        total *= count;
    for (ULONG i = 0; i < total; ++i)
        data[i] = static_cast<float>(i + 1);
    // The lock must be given back before the variant takes the array, since a locked SAFEARRAY
    // cannot be destroyed.
    SafeArrayUnaccessData(array);
    com::ComVariant value;
    // The type tag must match the element type the array was created with. From here on the
    // variant holds the array, and this function does not destroy it.
    V_VT(&value) = VT_ARRAY | VT_R4;
    V_ARRAY(&value) = array;
    return value;
}

// The stored form of the current layout, field by field; `version` leaves out what an older
// layout lacks (the MeasureStart reading is the caller's).
struct Layout
{
    // The float values differ from the defaults of a new correction, so a field that Load skipped
    // shows up as a mismatch. The rate is a float here because that is its stored type.
    FLOAT sampleRate = 44100.0f;
    FLOAT actDelay = 1.5f, actGDError = 2.5f, actMagError = 3.5f;
    FLOAT maxDelay = 4.5f, gdTol = 0.25f, magTol = 0.75f;
    LONG crossoverMethod = PQ_BUTTERWORTH, measSmoothMethod = PQ_MSMTH_SINC;
    FLOAT measSmooth = 0.125f, lmtSmooth = 0.375f, maxOffset = 0.625f;
    FLOAT measureEnd = 12.0f, measureStart = 3.0f;
    FLOAT measureScale = 5.5f;
    LONG optMethod = PQ_OM_MINERROR, minphaseSmooth = 7;
    FLOAT measureTweak = 6.5f, correctionScale = 7.5f;
    FLOAT delays[6] = {0.5f, 1.0f, 1.5f, 2.0f, 2.5f, 3.0f};
    FLOAT fwTarget = 8.5f;

    // A one-dimensional array record of two floats, `first` and first + 1.
    static void Array(Bytes& bytes, float first)
    {
        // The bounds are 0 and 1, both inclusive, which gives the two elements: Array(b, 10)
        // stores 10 and 11. An array that is absent is stored as a lone 16-bit 0 instead, as the
        // save test shows.
        bytes.U16(2).U32(1).U16(VT_R4).I32(0).I32(1).F32(first).F32(first + 1);
    }

    // Builds the bytes by going through the versions in ascending order. There is no step for 4 or
    // 12, because those versions change how Load treats the data and not which fields are present:
    // Content(3) equals Content(4), and Content(11) equals Content(12).
    std::vector<BYTE> Content(unsigned version) const
    {
        Bytes b;
        b.U16(0); // no measurement
        // Version 0 has no sample rate, and the rate stands ahead of the first array from version
        // 1 on. It therefore needs a branch of its own; the later fields are simply appended.
        if (version == 0) {
            Array(b, 10);
            return b.Get();
        }
        b.F32(sampleRate);
        // The arrays start at 10, 20, 30, 40 and 50, so a reader that mixes them up can be told by
        // the first element.
        Array(b, 10);
        if (version >= 2)
            Array(b, 20);
        if (version >= 3)
            b.F32(actDelay).F32(actGDError).F32(actMagError);
        // The largest step: two arrays, LimitData and CrossoverData, followed by the limits,
        // methods and smoothing values. The order of the fields must stay exactly as Load reads
        // them, since nothing in the stream names a field.
        if (version >= 5) {
            Array(b, 30);
            Array(b, 40);
            b.F32(maxDelay).F32(gdTol).F32(magTol).I32(crossoverMethod).I32(measSmoothMethod);
            b.F32(measSmooth).F32(lmtSmooth).F32(maxOffset).F32(measureEnd).F32(measureStart);
        }
        // This array is VerifyMeas, which stays empty when an older layout is loaded.
        if (version >= 6)
            Array(b, 50);
        if (version >= 7)
            b.F32(measureScale);
        if (version >= 8)
            b.I32(optMethod);
        if (version >= 9)
            b.I32(minphaseSmooth);
        if (version >= 10)
            b.F32(measureTweak);
        if (version >= 11)
            b.F32(correctionScale);
        if (version >= 13)
            for (FLOAT delay : delays)
                b.F32(delay);
        // A further field needs a new version step here, the matching default in the parameterized
        // test, and a wider version range where that test is instantiated.
        if (version >= 14)
            b.F32(fwTarget);
        return b.Get();
    }
};

com::ComPtr<IStream> StreamOver(const std::vector<BYTE>& bytes)
{
    // The bytes are copied into a shared block, so a caller may pass the temporary that Content
    // returns.
    com::ComPtr<IStream> stream;
    CreateMemoryStream(std::make_shared<std::vector<BYTE>>(bytes), true, stream.Put());
    return stream;
}

// The first element of an array property, or NaN when there is none.
float FirstElement(ICorrection* correction, ArrayGet get)
{
    com::ComVariant value;
    // A failed get and an empty property both end as NaN. NaN equals nothing, not even itself, so
    // an equality check on a missing array fails, and a presence check has to use std::isnan.
    if ((correction->*get)(&value) != S_OK || !(V_VT(&value) & VT_ARRAY))
        return std::numeric_limits<float>::quiet_NaN();
    // Two indexes are enough, since the tables refuse arrays of three dimensions. The element is
    // addressed by the array's own lower bounds, so arrays that do not start at 0 are read
    // correctly too.
    LONG index[2] = {0, 0};
    float element = 0;
    const UINT dims = SafeArrayGetDim(V_ARRAY(&value));
    SafeArrayGetLBound(V_ARRAY(&value), 1, &index[0]);
    if (dims > 1)
        SafeArrayGetLBound(V_ARRAY(&value), 2, &index[1]);
    SafeArrayGetElement(V_ARRAY(&value), index, &element);
    return element;
}

// Holds a project with a Corrections collection directly below it and a recorder of the project's
// events. Add goes through the public interface and queues events; Fresh builds a bare correction
// for Load.
class CorrectionUnit : public ::testing::Test
{
protected:
    void SetUp() override
    {
        project = class_test::NewProject();
        ASSERT_TRUE(project);
        // The recorder is attached before the collection is made, and the Take at the end of SetUp
        // discards what that queued. Each test then starts with an empty event list.
        recorder.Advise(project.Get());
        bool created = false;
        ASSERT_EQ(GetOwnedCollectionOf<CCorrections>(node, project.Get(), RootBaseOf(project.Get()),
                                                     &created, corrections.Put()),
                  S_OK);
        recorder.Take();
    }
    void TearDown() override
    {
        // The collection interface is let go before the node, and both while the project is still
        // alive, because the fixture's members are destroyed only after TearDown.
        corrections = nullptr;
        node.Release();
    }

    com::ComPtr<ICorrection> Add(const char16_t* name)
    {
        // A function that returns a value cannot use ASSERT, so a failed Add is reported by EXPECT
        // and the pointer is returned as it is.
        com::ComPtr<ICorrection> correction;
        EXPECT_EQ(corrections->Add(com::ComBstr(name), nullptr, correction.Put()), S_OK);
        return correction;
    }

    // A correction as the store makes one before loading it: its construction defaults, a
    // node with the project as root and the collection as parent, and no InitNew.
    com::ComPtr<ICorrection> Fresh()
    {
        TInstancePtr<CObjectNode> fresh;
        CObjectNode* made = CObjectNodeT<CCorrection>::Create();
        // The smart pointer takes its reference first, and only then is the one from Create
        // released. In the reverse order the count could reach zero and destroy the node while it
        // is still needed.
        fresh = made;
        made->Release();
        NewObjectID(fresh.get());
        com::ComPtr<ICorrection> correction;
        EXPECT_EQ(static_cast<CObjectNodeT<CCorrection>*>(fresh.get())
                      ->QueryObject(correction.Put(), project.Get(), false),
                  S_OK);
        // QueryObject receives only the project as root, so the parent is set by a separate call.
        Object(correction.Get())->SetParentUnknown(corrections.Get());
        return correction;
    }

    static CCorrection* Object(ICorrection* correction)
    {
        // An unchecked cast, valid only because the corrections in these tests are CCorrection
        // objects. It gives access to Load, Save, the node and the modified flag, which
        // ICorrection does not offer.
        return static_cast<CCorrection*>(correction);
    }

    bool ProjectModified()
    {
        com::ComVariant modified;
        project->get_Modified(&modified);
        // The type is tested before the value is read, so a variant that get_Modified left empty
        // counts as not modified.
        return V_VT(&modified) == VT_BOOL && V_BOOL(&modified) != VARIANT_FALSE;
    }

    // Members are destroyed in reverse order of declaration, so the folder outlives the project,
    // and the recorder goes before the project it listens to.
    class_test::TempFolder folder;
    com::ComPtr<IProject> project;
    EventRecorder recorder;
    CNodePtr<CObjectBase> node;
    com::ComPtr<ICorrections> corrections;
};

TEST_F(CorrectionUnit, NewCorrectionHasItsDefaults)
{
    auto correction = Add(u"Woofer");
    ASSERT_TRUE(correction);
    // Two events, in this order: the one with id 2 comes before the one with id 1.
    EXPECT_EQ(recorder.Take(),
              (std::vector<std::pair<DISPID, LONG>>{{2, PQ_EV_CREATE}, {1, PQ_EV_CREATE}}));
    for (const auto& field : kFloatFields) {
        SCOPED_TRACE(field.name);
        // -99 is none of the expected defaults, so a get that returns S_OK without writing its
        // result fails the comparison.
        FLOAT value = -99;
        EXPECT_EQ((correction.Get()->*field.get)(&value), S_OK);
        EXPECT_EQ(value, field.initial);
        EXPECT_EQ((correction.Get()->*field.get)(nullptr), E_POINTER);
    }
    for (const auto& field : kLongFields) {
        SCOPED_TRACE(field.name);
        LONG value = -99;
        EXPECT_EQ((correction.Get()->*field.get)(&value), S_OK);
        EXPECT_EQ(value, field.initial);
        EXPECT_EQ((correction.Get()->*field.get)(nullptr), E_POINTER);
    }
    for (SHORT channel = 1; channel <= 6; ++channel) {
        FLOAT delay = -1;
        EXPECT_EQ(correction->get_FiltChanDelayMs(channel, &delay), S_OK);
        EXPECT_EQ(delay, 0.0f);
    }
    for (const auto& [name, get] : kArrayGets) {
        SCOPED_TRACE(name);
        com::ComVariant value;
        EXPECT_EQ((correction.Get()->*get)(&value), S_OK);
        EXPECT_EQ(V_VT(&value), VT_EMPTY);
    }
    com::ComPtr<IMeasurement> measurement;
    // The measurement cannot be resolved without a speaker configuration. The error text is read
    // straight afterwards, before another call can replace it. A null pointer gives E_POINTER even
    // here, so it is tested before the hierarchy.
    EXPECT_EQ(correction->get_Measurement(measurement.Put()), kOrphaned);
    EXPECT_EQ(ErrorText(), u"Released higher level containers have orphaned object.");
    EXPECT_EQ(correction->get_Measurement(nullptr), E_POINTER);

    DATE stamp = 0;
    ASSERT_EQ(correction->get_Timestamp(&stamp), S_OK);
    // A DATE counts days, so 1.0 / 24 allows one hour between the stamp taken in Add and the clock
    // read here.
    EXPECT_NEAR(stamp, CurrentLocalDate(), 1.0 / 24);
    LONG support = 0;
    EXPECT_EQ(correction->get_DataSupport(&support), S_OK);
    EXPECT_EQ(support, PQ_DATA2 | PQ_DATANAME);
    // Starts at 1 to show that the 0 is really written: S_FALSE is a success code, and the
    // out-parameter is set along with it.
    LONG isLink = 1;
    EXPECT_EQ(correction->get_IsLink(&isLink), S_FALSE);
    EXPECT_EQ(isLink, 0);
}

TEST_F(CorrectionUnit, EveryPutStoresItsValueAndQueuesOneChange)
{
    auto correction = Add(u"Woofer");
    recorder.Take();
    // The values run 11.25, 12.25 and so on. Each is exact as a float, so equality is a fair test,
    // and each is new, so a get that reads a different field cannot match by chance.
    FLOAT next = 11.25f;
    for (const auto& field : kFloatFields) {
        SCOPED_TRACE(field.name);
        EXPECT_EQ((correction.Get()->*field.put)(next), S_OK);
        FLOAT value = 0;
        (correction.Get()->*field.get)(&value);
        EXPECT_EQ(value, next);
        // Take also empties the recorder, so each pass sees only the event of its own put.
        EXPECT_EQ(recorder.Take(), (std::vector<std::pair<DISPID, LONG>>{kItemDefault}));
        next += 1.0f;
    }
    // No put checks a range or an enumeration value.
    LONG nextLong = 1234;
    // SampleRate is first and gets 1234, which survives the trip through its float storage
    // unchanged. The later rows get 2235, 3236 and so on, with no regard to whether they name a
    // valid method.
    for (const auto& field : kLongFields) {
        SCOPED_TRACE(field.name);
        EXPECT_EQ((correction.Get()->*field.put)(nextLong), S_OK);
        LONG value = 0;
        (correction.Get()->*field.get)(&value);
        EXPECT_EQ(value, nextLong);
        EXPECT_EQ(recorder.Take(), (std::vector<std::pair<DISPID, LONG>>{kItemDefault}));
        nextLong += 1001;
    }
    EXPECT_TRUE(ProjectModified());
}

TEST_F(CorrectionUnit, SampleRateIsAWholeNumberOfAStoredFloat)
{
    auto correction = Add(u"Woofer");
    ASSERT_EQ(correction->put_SampleRate(44100), S_OK);
    LONG rate = 0;
    ASSERT_EQ(correction->get_SampleRate(&rate), S_OK);
    EXPECT_EQ(rate, 44100);
    // A rate read from a file that no whole number holds saturates instead of overflowing.
    Layout layout;
    // 1e20 reads as the largest LONG, -1e20 as the smallest and NaN as 0. 96000.9 reads as 96000,
    // so the fraction is cut off and not rounded.
    for (const auto& [stored, expected] :
         {std::pair{1e20f, std::numeric_limits<LONG>::max()},
          std::pair{-1e20f, std::numeric_limits<LONG>::min()},
          std::pair{std::numeric_limits<float>::quiet_NaN(), LONG{0}},
          std::pair{96000.9f, 96000}}) {
        // Such rates can only be placed through a stream, since put_SampleRate takes a LONG.
        layout.sampleRate = stored;
        auto loaded = Fresh();
        ASSERT_EQ(Object(loaded.Get())->Load(StreamOver(layout.Content(14)).Get(), 14, TRUE), S_OK);
        ASSERT_EQ(loaded->get_SampleRate(&rate), S_OK);
        EXPECT_EQ(rate, expected);
    }
}

TEST_F(CorrectionUnit, ChannelDelaysAreAddressedFromOneToSix)
{
    auto correction = Add(u"Woofer");
    recorder.Take();
    // The values just outside both ends, 0 and 7, and a negative one, which must not be used as an
    // array index.
    for (SHORT channel : {SHORT{0}, SHORT{7}, SHORT{-1}}) {
        SCOPED_TRACE(channel);
        FLOAT value = 0;
        EXPECT_EQ(correction->get_FiltChanDelayMs(channel, &value), E_INVALIDARG);
        // The index is tested before the out-pointer.
        EXPECT_EQ(correction->get_FiltChanDelayMs(channel, nullptr), E_INVALIDARG);
        EXPECT_EQ(correction->put_FiltChanDelayMs(channel, 1.0f), E_INVALIDARG);
    }
    EXPECT_TRUE(recorder.Take().empty());
    EXPECT_EQ(correction->get_FiltChanDelayMs(1, nullptr), E_POINTER);
    // Writing the first and last channel and then reading channel 3 as 0 shows that the index is
    // shifted by one correctly and that neighbours are left alone.
    ASSERT_EQ(correction->put_FiltChanDelayMs(1, 0.25f), S_OK);
    ASSERT_EQ(correction->put_FiltChanDelayMs(6, 0.75f), S_OK);
    EXPECT_EQ(recorder.Take(), (std::vector<std::pair<DISPID, LONG>>{kItemDefault, kItemDefault}));
    FLOAT first = 0, last = 0, middle = -1;
    correction->get_FiltChanDelayMs(1, &first);
    correction->get_FiltChanDelayMs(6, &last);
    correction->get_FiltChanDelayMs(3, &middle);
    EXPECT_EQ(first, 0.25f);
    EXPECT_EQ(last, 0.75f);
    EXPECT_EQ(middle, 0.0f);
}

TEST_F(CorrectionUnit, TablesTakeAnyShapeAndEmptyRemovesThem)
{
    auto correction = Add(u"Woofer");
    recorder.Take();
    using ArrayPut = HRESULT (ICorrection::*)(VARIANT);
    for (const auto& [name, get, put] :
         {std::tuple{"LimitData", &ICorrection::get_LimitData,
                     ArrayPut{&ICorrection::put_LimitData}},
          std::tuple{"CrossoverData", &ICorrection::get_CrossoverData,
                     ArrayPut{&ICorrection::put_CrossoverData}}}) {
        SCOPED_TRACE(name);
        // One and two dimensions with unrelated sizes: these two tables are not tied to a channel
        // count, unlike Data, Data2 and VerifyMeas.
        for (const auto& shape :
             {std::vector<ULONG>{7}, std::vector<ULONG>{5, 3}, std::vector<ULONG>{2, 9}}) {
            EXPECT_EQ((correction.Get()->*put)(FloatArray(shape)), S_OK);
            EXPECT_EQ(recorder.Take(), (std::vector<std::pair<DISPID, LONG>>{kItemData}));
            com::ComVariant value;
            ASSERT_EQ((correction.Get()->*get)(&value), S_OK);
            ASSERT_EQ(V_VT(&value), VT_ARRAY | VT_R4);
            EXPECT_EQ(SafeArrayGetDim(V_ARRAY(&value)), shape.size());
        }
        // Failed conversions keep the stored array and give no notice.
        EXPECT_EQ((correction.Get()->*put)(FloatArray({2, 2, 2})), kTooManyDimensions);
        EXPECT_EQ((correction.Get()->*put)(com::ComVariant(LONG{5})), kNotAnArray);
        EXPECT_TRUE(recorder.Take().empty());
        // The array of shape {2, 9} from the last pass is still there; had a refused put cleared
        // it, this would be NaN.
        EXPECT_EQ(FirstElement(correction.Get(), get), 1.0f);

        // An empty variant is a valid value that removes the table, whereas a variant holding a
        // number is refused. Removal queues the same data event as storing.
        EXPECT_EQ((correction.Get()->*put)(com::ComVariant()), S_OK);
        EXPECT_EQ(recorder.Take(), (std::vector<std::pair<DISPID, LONG>>{kItemData}));
        com::ComVariant value;
        EXPECT_EQ((correction.Get()->*get)(&value), S_OK);
        EXPECT_EQ(V_VT(&value), VT_EMPTY);
    }
}

TEST_F(CorrectionUnit, ChannelArraysNeedTheSpeakerConfiguration)
{
    // Here the collection hangs below the project, not below a speaker configuration: there is
    // no output-channel count, and nothing is taken.
    auto correction = Add(u"Woofer");
    recorder.Take();
    using ArrayPut = HRESULT (ICorrection::*)(VARIANT);
    for (ArrayPut put :
         {&ICorrection::put_Data, &ICorrection::put_Data2, &ICorrection::put_VerifyMeas}) {
        // The array itself is well formed, so the refusal comes from the missing configuration.
        // Reading still works and gives an empty value with S_OK.
        EXPECT_EQ((correction.Get()->*put)(FloatArray({4, 1})), kOrphaned);
    }
    EXPECT_TRUE(recorder.Take().empty());
    com::ComVariant value;
    EXPECT_EQ(correction->get_Data(&value), S_OK);
    EXPECT_EQ(V_VT(&value), VT_EMPTY);
}

TEST_F(CorrectionUnit, DataNames)
{
    auto correction = Add(u"Woofer");
    com::ComBstr text;
    ASSERT_EQ(correction->get_DataName(PQ_DN_DATA, text.Put()), S_OK);
    EXPECT_EQ(text.View(), u"Speaker Correction");
    ASSERT_EQ(correction->get_DataName(PQ_DN_DATA2, text.Put()), S_OK);
    EXPECT_EQ(text.View(), u"Smoothed Measurement");
    // An invalid pointer used only as a marker, to show that S_FALSE leaves the out-parameter
    // unwritten. It is a plain BSTR and not a ComBstr, whose destructor would try to free it.
    BSTR untouched = reinterpret_cast<BSTR>(0x1);
    EXPECT_EQ(correction->get_DataName(PQ_DN_MAX, &untouched), S_FALSE);
    EXPECT_EQ(untouched, reinterpret_cast<BSTR>(0x1));
    EXPECT_EQ(correction->get_DataName(PQ_DN_DATA, nullptr), E_POINTER);
}

TEST_F(CorrectionUnit, DisplayNameShowsTheRateOnlyAwayFrom48kHz)
{
    auto correction = Add(u"Woofer");
    // A fixed time replaces the one set by Add. The expected text is built with FormatTimestamp,
    // so the test does not spell out a date format of its own.
    const DATE stamp = CalendarTimeToDate({2024, 3, 5, 14, 7, 9, 2});
    ASSERT_EQ(correction->put_Timestamp(stamp), S_OK);
    const std::u16string when = FormatTimestamp(stamp, DATE_SHORTDATE, 0);
    com::ComBstr text;
    ASSERT_EQ(correction->get_DisplayName(text.Put()), S_OK);
    EXPECT_EQ(text.View(), u"Woofer (" + when + u")");
    // The rate is shown in whole kilohertz, cut off: 44100 gives 44 and 999 gives 0. At 10000000
    // no rate is shown at all. The date part stays the same, so changing the rate does not touch
    // the timestamp.
    for (const auto& [rate, kilohertz] :
         {std::pair{44100, u"44kHz "}, std::pair{96000, u"96kHz "}, std::pair{8000, u"8kHz "},
          std::pair{192000, u"192kHz "}, std::pair{999, u"0kHz "}, std::pair{10000000, u""}}) {
        SCOPED_TRACE(rate);
        ASSERT_EQ(correction->put_SampleRate(rate), S_OK);
        ASSERT_EQ(correction->get_DisplayName(text.Put()), S_OK);
        EXPECT_EQ(text.View(), u"Woofer (" + std::u16string(kilohertz) + when + u")");
    }
    EXPECT_EQ(correction->get_DisplayName(nullptr), E_POINTER);
}

TEST_F(CorrectionUnit, SavesTheCurrentLayout)
{
    auto correction = Add(u"Woofer");
    Layout layout;
    layout.measureStart = 0.5f; // kept as it is: the current layout is in milliseconds
    // The stored values, set through the interface.
    correction->put_SampleRate(44100);
    correction->put_ActDelay(layout.actDelay);
    correction->put_ActGDError(layout.actGDError);
    correction->put_ActMagError(layout.actMagError);
    correction->put_MaxDelay(layout.maxDelay);
    correction->put_GDTol(layout.gdTol);
    correction->put_MagTol(layout.magTol);
    correction->put_CrossoverMethod(layout.crossoverMethod);
    correction->put_MeasSmoothMethod(layout.measSmoothMethod);
    correction->put_MeasSmooth(layout.measSmooth);
    correction->put_LmtSmooth(layout.lmtSmooth);
    correction->put_MaxOffset(layout.maxOffset);
    correction->put_MeasureEnd(layout.measureEnd);
    correction->put_MeasureStart(layout.measureStart);
    correction->put_MeasureScale(layout.measureScale);
    correction->put_OptMethod(layout.optMethod);
    correction->put_MinphaseSmooth(layout.minphaseSmooth);
    correction->put_MeasureTweak(layout.measureTweak);
    correction->put_CorrectionScale(layout.correctionScale);
    for (SHORT i = 0; i < 6; ++i)
        correction->put_FiltChanDelayMs(static_cast<SHORT>(i + 1), layout.delays[i]);
    correction->put_FWTarget(layout.fwTarget);
    // Data, Data2 and VerifyMeas need a speaker configuration: loaded from a stream instead.
    ASSERT_EQ(correction->put_LimitData(FloatArray({2})), S_OK);
    ASSERT_EQ(correction->put_CrossoverData(FloatArray({2})), S_OK);

    com::ComPtr<IStream> stream;
    ASSERT_EQ(CreateMemoryStream(nullptr, false, stream.Put()), S_OK);
    ASSERT_EQ(Object(correction.Get())->Save(stream.Get()), S_OK);
    // Expected: the layout with absent Data, Data2, VerifyMeas and tables 1, 2.
    Bytes b;
    // The zeros stand for no measurement, no Data and no Data2. No version number is written: Save
    // stores only the fields, and Load is told the version by its caller.
    b.U16(0).F32(44100.0f).U16(0).U16(0);
    b.F32(layout.actDelay).F32(layout.actGDError).F32(layout.actMagError);
    Layout::Array(b, 1);
    Layout::Array(b, 1);
    b.F32(layout.maxDelay).F32(layout.gdTol).F32(layout.magTol).I32(layout.crossoverMethod);
    b.I32(layout.measSmoothMethod).F32(layout.measSmooth).F32(layout.lmtSmooth);
    b.F32(layout.maxOffset).F32(layout.measureEnd).F32(layout.measureStart);
    // The leading 0 is the absent VerifyMeas, in the place where a version 6 layout puts its
    // array.
    b.U16(0).F32(layout.measureScale).I32(layout.optMethod).I32(layout.minphaseSmooth);
    b.F32(layout.measureTweak).F32(layout.correctionScale);
    for (FLOAT delay : layout.delays)
        b.F32(delay);
    b.F32(layout.fwTarget);
    // The whole block is compared, so a field out of order, a changed width or a surplus byte at
    // the end fails the test.
    EXPECT_EQ(*MemoryStreamBlock(stream.Get()), b.Get());
}

// The same fixture with a layout version as its parameter, so that each version runs as a separate
// test with its own project.
class CorrectionLayouts : public CorrectionUnit, public ::testing::WithParamInterface<unsigned>
{
};

TEST_P(CorrectionLayouts, ReadsWhatTheVersionHoldsAndKeepsTheRestAtTheirDefaults)
{
    const unsigned v = GetParam();
    Layout layout;
    // Below one second, so that the conversion of the older versions is visible: 0.002 becomes
    // about 2 up to version 11 and stays 0.002 from 12 on.
    layout.measureStart = 0.002f;
    auto correction = Fresh();
    ASSERT_EQ(Object(correction.Get())->Load(StreamOver(layout.Content(v)).Get(), v, TRUE), S_OK);

    const auto floatOf = [&](FloatGet get) {
        FLOAT value = -99;
        EXPECT_EQ((correction.Get()->*get)(&value), S_OK);
        return value;
    };
    const auto longOf = [&](LongGet get) {
        LONG value = -99;
        EXPECT_EQ((correction.Get()->*get)(&value), S_OK);
        return value;
    };
    // Chooses the expected value by the version that introduced the field. expect(5,
    // layout.maxDelay, 2.0f) gives the default 2.0 for version 4 and the stored 4.5 for version 5.
    const auto expect = [&](unsigned since, auto stored, auto initial) {
        return v >= since ? stored : initial;
    };
    EXPECT_EQ(longOf(&ICorrection::get_SampleRate), v >= 1 ? 44100 : 48000);
    // Data is the one array present in every layout, so it is compared by value; the others are
    // checked only for presence.
    EXPECT_EQ(FirstElement(correction.Get(), &ICorrection::get_Data), 10.0f);
    const auto present = [&](ArrayGet get) {
        return !std::isnan(FirstElement(correction.Get(), get));
    };
    EXPECT_EQ(present(&ICorrection::get_Data2), v >= 2);
    EXPECT_EQ(floatOf(&ICorrection::get_ActDelay), expect(3, layout.actDelay, 0.0f));
    EXPECT_EQ(floatOf(&ICorrection::get_ActGDError), expect(3, layout.actGDError, 0.0f));
    EXPECT_EQ(floatOf(&ICorrection::get_ActMagError), expect(3, layout.actMagError, 0.0f));
    EXPECT_EQ(present(&ICorrection::get_LimitData), v >= 5);
    EXPECT_EQ(present(&ICorrection::get_CrossoverData), v >= 5);
    EXPECT_EQ(floatOf(&ICorrection::get_MaxDelay), expect(5, layout.maxDelay, 2.0f));
    EXPECT_EQ(floatOf(&ICorrection::get_GDTol), expect(5, layout.gdTol, 0.2f));
    EXPECT_EQ(floatOf(&ICorrection::get_MagTol), expect(5, layout.magTol, 0.2f));
    EXPECT_EQ(longOf(&ICorrection::get_CrossoverMethod), expect(5, layout.crossoverMethod, 0L));
    EXPECT_EQ(longOf(&ICorrection::get_MeasSmoothMethod), expect(5, layout.measSmoothMethod, 0L));
    EXPECT_EQ(floatOf(&ICorrection::get_MeasSmooth), expect(5, layout.measSmooth, 0.5f));
    EXPECT_EQ(floatOf(&ICorrection::get_LmtSmooth), expect(5, layout.lmtSmooth, 0.5f));
    EXPECT_EQ(floatOf(&ICorrection::get_MaxOffset), expect(5, layout.maxOffset, 0.2f));
    EXPECT_EQ(floatOf(&ICorrection::get_MeasureEnd), expect(5, layout.measureEnd, 20.0f));
    // Seconds up to version 11, milliseconds from 12 on.
    const FLOAT start = v >= 12 ? 0.002f : 0.002f * 1000.0f;
    EXPECT_EQ(floatOf(&ICorrection::get_MeasureStart), expect(5, start, 0.0f));
    EXPECT_EQ(present(&ICorrection::get_VerifyMeas), v >= 6);
    EXPECT_EQ(floatOf(&ICorrection::get_MeasureScale), expect(7, layout.measureScale, 0.0f));
    // Only a correction made new takes the smallest error as its method.
    EXPECT_EQ(longOf(&ICorrection::get_OptMethod), expect(8, layout.optMethod, 0L));
    EXPECT_EQ(longOf(&ICorrection::get_MinphaseSmooth), expect(9, layout.minphaseSmooth, 0L));
    EXPECT_EQ(floatOf(&ICorrection::get_MeasureTweak), expect(10, layout.measureTweak, 1.0f));
    EXPECT_EQ(floatOf(&ICorrection::get_CorrectionScale), expect(11, layout.correctionScale, 1.0f));
    for (SHORT i = 0; i < 6; ++i) {
        FLOAT delay = -1;
        correction->get_FiltChanDelayMs(static_cast<SHORT>(i + 1), &delay);
        EXPECT_EQ(delay, expect(13, layout.delays[i], 0.0f));
    }
    EXPECT_EQ(floatOf(&ICorrection::get_FWTarget), expect(14, layout.fwTarget, 0.0f));
    // DisplayPosition is never stored.
    EXPECT_EQ(longOf(&ICorrection::get_DisplayPosition), -1);
}

// Range leaves out its end, so the versions are 0 to 14. A new layout needs a higher end here.
INSTANTIATE_TEST_SUITE_P(Versions, CorrectionLayouts, ::testing::Range(0u, 15u));

TEST_F(CorrectionUnit, StartInSecondsIsConvertedOnlyBelowOneSecond)
{
    // Versions 11 and 12 show the change of unit for the same stored 0.002. A value of 1 or more
    // in an old layout is taken to be milliseconds already: 1.5 stays 1.5, and exactly 1.0 is on
    // the unconverted side.
    for (const auto& [version, stored, read] :
         {std::tuple{11u, 0.002f, 2.0f}, std::tuple{12u, 0.002f, 0.002f},
          std::tuple{5u, 1.5f, 1.5f}, std::tuple{11u, 1.0f, 1.0f}, std::tuple{8u, 0.0f, 0.0f}}) {
        SCOPED_TRACE(version);
        Layout layout;
        layout.measureStart = stored;
        auto correction = Fresh();
        ASSERT_EQ(Object(correction.Get())
                      ->Load(StreamOver(layout.Content(version)).Get(), version, TRUE),
                  S_OK);
        FLOAT start = -1;
        correction->get_MeasureStart(&start);
        EXPECT_EQ(start, read);
    }
}

TEST_F(CorrectionUnit, LayoutsBeforeVersion4ClearTheLocksAndMarkForWriting)
{
    // 3 and 4 lie on either side of the limit; 0, 1 and 14 check the ends of the range.
    for (unsigned version : {0u, 1u, 3u, 4u, 14u}) {
        SCOPED_TRACE(version);
        auto correction = Fresh();
        // Both are set before Load so that its effect can be seen: a nonzero lock count that must
        // be cleared or kept, and a cleared flag that must be raised or left alone.
        Object(correction.Get())->Node().m_nLocks = 5;
        Object(correction.Get())->m_bModified = false;
        ASSERT_EQ(Object(correction.Get())
                      ->Load(StreamOver(Layout().Content(version)).Get(), version, TRUE),
                  S_OK);
        LONG locks = -1;
        correction->get_Locks(&locks);
        EXPECT_EQ(locks, version < 4 ? 0 : 5);
        EXPECT_EQ(Object(correction.Get())->m_bModified, version < 4);
    }
    // Silently: neither an event nor the project's flag.
    EXPECT_TRUE(recorder.Take().empty());
}

TEST_F(CorrectionUnit, TruncatedStreamsFailWithoutHarm)
{
    const std::vector<BYTE> full = Layout().Content(14);
    // Cuts the stream after every possible number of bytes, from none to one short of complete, so
    // each field is once the one that is missing or cut in half.
    for (std::size_t size = 0; size < full.size(); ++size) {
        SCOPED_TRACE(size);
        const std::vector<BYTE> cut(full.begin(), full.begin() + static_cast<long>(size));
        // A new object for each length, so what one failed load left behind cannot affect the
        // next.
        auto correction = Fresh();
        EXPECT_TRUE(FAILED(Object(correction.Get())->Load(StreamOver(cut).Get(), 14, TRUE)));
    }
    // A measurement ID whose text runs past the stream's end.
    Bytes damaged;
    // 1 announces a measurement and 4000 the length of its text, but a single character follows.
    // Load must fail here with E_FAIL instead of reading on or trusting the count.
    damaged.U16(1).U32(4000).U16('x');
    auto correction = Fresh();
    EXPECT_EQ(Object(correction.Get())->Load(StreamOver(damaged.Get()).Get(), 14, TRUE), E_FAIL);
    // An odd text count.
    Bytes odd;
    // The text is made of 16-bit characters, so a count of 3 cannot be whole. Four bytes follow
    // it, which means the text itself does not run past the end.
    odd.U16(1).U32(3).U16('x').U16(0);
    EXPECT_EQ(Object(correction.Get())->Load(StreamOver(odd.Get()).Get(), 0, TRUE), E_FAIL);
}

TEST_F(CorrectionUnit, ErrorInfoIsSupportedForItsOwnInterfaces)
{
    auto correction = Add(u"Woofer");
    auto support = com::QueryAs<ISupportErrorInfo>(correction.Get());
    ASSERT_TRUE(support);
    EXPECT_EQ(support->InterfaceSupportsErrorInfo(IID_ICorrection), S_OK);
    EXPECT_EQ(support->InterfaceSupportsErrorInfo(IID__Collectable), S_OK);
    // The correction answers S_OK for its own two interfaces, but S_FALSE for the general
    // IDispatch. The collection likewise does not answer for the interface of its items.
    EXPECT_EQ(support->InterfaceSupportsErrorInfo(IID_IDispatch), S_FALSE);
    auto collectionSupport = com::QueryAs<ISupportErrorInfo>(corrections.Get());
    ASSERT_TRUE(collectionSupport);
    EXPECT_EQ(collectionSupport->InterfaceSupportsErrorInfo(IID_ICorrections), S_OK);
    EXPECT_EQ(collectionSupport->InterfaceSupportsErrorInfo(IID__Collection), S_OK);
    EXPECT_EQ(collectionSupport->InterfaceSupportsErrorInfo(IID_ICorrection), S_FALSE);
}

TEST_F(CorrectionUnit, CollectionIsNamedAndKeepsTheOrderOfAddition)
{
    com::ComBstr name;
    ASSERT_EQ(corrections->get_Name(name.Put()), S_OK);
    EXPECT_EQ(name.View(), u"CORRECTIONS");
    Add(u"First");
    // An empty name and one that differs from the first only in case are both accepted, and all
    // three count as separate items.
    Add(u"");
    Add(u"first");
    LONG count = 0;
    corrections->get_Count(&count);
    EXPECT_EQ(count, 3);
    com::ComPtr<ICorrection> item;
    // Items are numbered from 1, so with three items both 0 and 4 are refused.
    ASSERT_EQ(corrections->get_Item(1, item.Put()), S_OK);
    item->get_Name(name.Put());
    EXPECT_EQ(name.View(), u"First");
    EXPECT_EQ(corrections->get_Item(0, item.Put()), E_INVALIDARG);
    EXPECT_EQ(corrections->get_Item(4, item.Put()), E_INVALIDARG);
    EXPECT_EQ(corrections->Add(com::ComBstr(u"x"), nullptr, nullptr), E_POINTER);
}

} // namespace
