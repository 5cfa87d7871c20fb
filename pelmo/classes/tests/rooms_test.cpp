// Rooms with their positions, room measurements, correction groups and room corrections: the
// defaults, the setters and their events, the stream contents (the current layouts byte for
// byte and the older ones), the side-by-side array of a position, and removal.
#include "ClassTestSupport.h"

#include "pelmo/ArrayValues.h"
#include "pelmo/ObjectBase.h"
#include "pelmo/RootBase.h"
#include "pelmo/classes/RoomCorrection.h"
#include "pelmo/classes/RoomCorrectionGroup.h"
#include "pelmo/classes/RoomEQ.h"
#include "pelmo/classes/RoomInterfaces.h"
#include "pelmo/classes/RoomMeasurement.h"
#include "pelmo/classes/RoomPosition.h"

#include "com/SafeArray.h"
#include "win/Registry.h"

#include <cstring>
#include <functional>
#include <string>
#include <vector>

using namespace class_test;

namespace {

// The high half 0x8004 marks COM failures from an interface's own range, and the low half is the
// library's error number in hexadecimal: 0x0FA9 is 4009, 0x0FA4 is 4004, 0x0FA3 is 4003 and 0x0FAE
// is 4014.
constexpr HRESULT kOrphaned = static_cast<HRESULT>(0x80040FA9);
constexpr HRESULT kNotAnArray = static_cast<HRESULT>(0x80040FA4);
constexpr HRESULT kTooManyDimensions = static_cast<HRESULT>(0x80040FA3);
constexpr HRESULT kBadFormat = static_cast<HRESULT>(0x80040FAE);

// Dispids of the two notifications the recorder hears. In a Heard entry the dispid comes first and
// the PQ_EV_ reason second, so comparing whole lists checks the order and the number of notices as
// well as their kind.
constexpr DISPID kCollectionChanged = 1;
constexpr DISPID kItemChanged = 2;

using Heard = std::vector<std::pair<DISPID, LONG>>;

// A one-dimensional float array, or a two-dimensional one of `columns` columns.
com::ComVariant FloatArray(const std::vector<float>& values, ULONG columns = 0)
{
    // SAFEARRAY data is stored with the first dimension fastest and the values are copied in as
    // one block, so a two-dimensional list is given column after column. {1, 2, 3, 4, 5, 6} with 3
    // columns makes 2 rows, the first column being 1, 2. The number of values must be a multiple
    // of `columns`: the row count is an integer division, while the copy below takes every value.
    SAFEARRAY* array = nullptr;
    if (columns == 0) {
        array = SafeArrayCreateVector(VT_R4, 0, static_cast<ULONG>(values.size()));
    } else {
        SAFEARRAYBOUND bounds[2] = {{static_cast<ULONG>(values.size()) / columns, 0}, {columns, 0}};
        array = SafeArrayCreate(VT_R4, 2, bounds);
    }
    // An empty vector may have a null data pointer, which must not be passed to memcpy even for
    // zero bytes.
    if (!values.empty())
        std::memcpy(array->pvData, values.data(), values.size() * sizeof(float));
    com::ComVariant value;
    // The returned variant carries the array from here on; nothing in this function destroys it.
    V_VT(&value) = VT_ARRAY | VT_R4;
    V_ARRAY(&value) = array;
    return value;
}

// Every element of a float or double array, first dimension fastest.
std::vector<double> Elements(const VARIANT& value)
{
    // Anything that is not an array gives an empty list, which lets callers compare a VT_EMPTY
    // result with an empty vector.
    std::vector<double> elements;
    if (!(V_VT(&value) & VT_ARRAY) || !V_ARRAY(&value))
        return elements;
    SAFEARRAY* array = V_ARRAY(&value);
    // The total is the product of the extents of all dimensions, so a 1000 by 2 array yields 2000
    // elements in storage order: the whole first column, then the whole second.
    ULONGLONG total = 1;
    for (UINT d = 1; d <= SafeArrayGetDim(array); ++d) {
        // These starting bounds describe an empty dimension. If a bound call left them untouched,
        // the extent would be -1 - 0 + 1 = 0 and no element would be read.
        LONG lower = 0, upper = -1;
        SafeArrayGetLBound(array, d, &lower);
        SafeArrayGetUBound(array, d, &upper);
        total *= static_cast<ULONGLONG>(upper - lower + 1);
    }
    for (ULONGLONG i = 0; i < total; ++i) {
        // The mask strips the VT_ARRAY flag and leaves the element type. Types other than VT_R8
        // and VT_VARIANT are read as 4-byte floats, so the helper suits only the array forms these
        // tests ask for.
        const VARTYPE type = V_VT(&value) & VT_TYPEMASK;
        if (type == VT_R8)
            elements.push_back(static_cast<const double*>(array->pvData)[i]);
        else if (type == VT_VARIANT) {
            // A variant element counts with its value only when it is a VT_R4; an element of
            // another type, an empty one included, reads as 0.
            const VARIANT& element = static_cast<const VARIANT*>(array->pvData)[i];
            elements.push_back(V_VT(&element) == VT_R4 ? V_R4(&element) : 0.0);
        } else
            elements.push_back(static_cast<const float*>(array->pvData)[i]);
    }
    return elements;
}

// Dimensions are counted from 1, as SafeArrayGetLBound expects: 1 is the row count and 2 the
// column count. The bounds are inclusive, hence the + 1.
ULONG Extent(const VARIANT& value, UINT dimension)
{
    LONG lower = 0, upper = -1;
    SafeArrayGetLBound(V_ARRAY(&value), dimension, &lower);
    SafeArrayGetUBound(V_ARRAY(&value), dimension, &upper);
    return static_cast<ULONG>(upper - lower + 1);
}

// A result that is not a VT_BOOL counts as not modified, so the variant's type is tested before
// its value.
bool Modified(_Root* root)
{
    com::ComVariant modified;
    root->get_Modified(&modified);
    return V_VT(&modified) == VT_BOOL && V_BOOL(&modified) != VARIANT_FALSE;
}

// Gives the id in text form. Ids are kept as text in the tests because the text outlives the
// object; Reference, StreamOf and Rewrite turn it back into the binary id.
template <class I> std::u16string IdOf(I* object)
{
    com::ComBstr id;
    object->get_ID(id.Put());
    return std::u16string(id.View());
}

template <class I> std::u16string NameOf(I* object)
{
    com::ComBstr name;
    object->get_Name(name.Put());
    return std::u16string(name.View());
}

// A stored collection reference: flag 1, the id, the Locks count.
Bytes& Reference(Bytes& bytes, const std::u16string& id, unsigned long locks = 0)
{
    // Returns the buffer it was given, so that further fields can be chained after the reference.
    // An absent reference is written by the tests as a lone U16(0), without id or lock count.
    const ObjectId objectId = ObjectIdFromText(reinterpret_cast<const WCHAR*>(id.c_str()));
    bytes.U16(1).Append(std::vector<BYTE>(objectId.bytes.begin(), objectId.bytes.end()));
    return bytes.U32(locks);
}

// The common object header of an item stream.
Bytes Header(DWORD versionWord, DATE timestamp, std::u16string_view name)
{
    // The order is fixed: 4 bytes of version word, the creation time as an 8-byte double, then the
    // name. Class-specific fields are appended after it by the caller.
    Bytes bytes;
    bytes.U32(versionWord).F64(timestamp).Text(name);
    return bytes;
}

// Common fixture: a fresh project with an event recorder attached, its room collection, and a
// temporary folder for files. The helpers cover the cycle save and close, inspect or rewrite
// streams, reopen in a new project.
class RoomTest : public ::testing::Test
{
protected:
    // The recorder is attached before the room collection is fetched, and the final Take discards
    // whatever that raised, so each test starts with an empty event list. A failed ASSERT here
    // keeps the test body from running.
    void SetUp() override
    {
        project = NewProject();
        ASSERT_TRUE(project);
        events.Advise(project.Get());
        ASSERT_EQ(project->get_Rooms(rooms.Put()), S_OK);
        events.Take();
    }

    // EXPECT is used because ASSERT returns without a value and cannot stand in a function that
    // returns one. A failed Add therefore shows up as a reported failure and a null pointer.
    com::ComPtr<IRoomEQ> AddRoom(const char16_t* name)
    {
        com::ComPtr<IRoomEQ> room;
        EXPECT_EQ(rooms->Add(com::ComBstr(name).Get(), room.Put()), S_OK);
        return room;
    }

    // Saves as a new file and closes it, so that its streams may be read and rewritten.
    fs::path Save(const std::string& name)
    {
        EXPECT_EQ(project->SaveFileAs(folder.File(name)), S_OK);
        EXPECT_EQ(project->CloseFile(), S_OK);
        return folder.Path() / name;
    }

    // An object's stream is named after its id. The result code starts as a failure, so a read
    // that never sets it cannot pass for a success.
    std::vector<BYTE> StreamOf(const fs::path& file, const std::u16string& id)
    {
        HRESULT hr = E_FAIL;
        auto bytes = ReadStream(
            file, ObjectIdStreamName(ObjectIdFromText(reinterpret_cast<const WCHAR*>(id.c_str()))),
            &hr);
        EXPECT_EQ(hr, S_OK);
        return bytes;
    }

    // Replaces the whole stream of one object. It needs a file that no project has open, which
    // Save or CloseFile sees to. The ASSERT leaves only this helper; the calling test goes on.
    void Rewrite(const fs::path& file, const std::u16string& id, const Bytes& bytes)
    {
        ASSERT_EQ(WriteStream(file,
                              ObjectIdStreamName(
                                  ObjectIdFromText(reinterpret_cast<const WCHAR*>(id.c_str()))),
                              bytes.Get()),
                  S_OK);
    }

    // Drops everything of the first project and opens the file in a new one.
    void Reopen(const fs::path& file)
    {
        // The old collection and project are let go before the new project opens the same file.
        // Other pointers into the old project belong to the test, which has to drop them itself.
        // The recorder stays attached to the first project, so events of the reopened one are not
        // recorded.
        rooms = nullptr;
        project = nullptr;
        project = NewProject();
        ASSERT_TRUE(project);
        // Only the file name of the given path is used and is looked up in the temporary folder
        // again, so the file must lie directly in that folder.
        ASSERT_EQ(project->OpenFile(folder.File(file.filename().string()).Get()), S_OK);
        ASSERT_EQ(project->get_Rooms(rooms.Put()), S_OK);
    }

    // Members are destroyed in reverse order. With the folder declared first, it goes last, after
    // the project that may still have a file open in it.
    TempFolder folder;
    com::ComPtr<IProject> project;
    com::ComPtr<IRoomEQs> rooms;
    EventRecorder events;
};

// A room with one position holding two measurements and one group holding one correction.
struct Tree
{
    // Every member is a counted reference, so a Tree keeps all its objects alive. Tests that need
    // objects to be read again from their stored form must let the Tree go first.
    com::ComPtr<IRoomEQ> room;
    com::ComPtr<IRoomPositions> positions;
    com::ComPtr<IRoomPosition> position;
    com::ComPtr<IRoomMeasurements> measurements;
    com::ComPtr<IRoomMeasurement> first;
    com::ComPtr<IRoomMeasurement> second;
    com::ComPtr<IRoomCorrectionGroups> groups;
    com::ComPtr<IRoomCorrectionGroup> group;
    com::ComPtr<IRoomCorrections> corrections;
    com::ComPtr<IRoomCorrection> correction;
};

// Builds the tree through the public interfaces alone, one Add per object. Called twice on the
// same collection it adds a second room named Lounge, which is allowed because names need not be
// unique.
Tree BuildTree(IRoomEQs* rooms)
{
    Tree tree;
    EXPECT_EQ(rooms->Add(com::ComBstr(u"Lounge").Get(), tree.room.Put()), S_OK);
    EXPECT_EQ(tree.room->get_Positions(tree.positions.Put()), S_OK);
    EXPECT_EQ(tree.positions->Add(com::ComBstr(u"Sofa").Get(), tree.position.Put()), S_OK);
    EXPECT_EQ(tree.position->get_Measurements(tree.measurements.Put()), S_OK);
    EXPECT_EQ(tree.measurements->Add(com::ComBstr(u"Left").Get(), tree.first.Put()), S_OK);
    EXPECT_EQ(tree.measurements->Add(com::ComBstr(u"Right").Get(), tree.second.Put()), S_OK);
    EXPECT_EQ(tree.room->get_CorrectionGroups(tree.groups.Put()), S_OK);
    EXPECT_EQ(tree.groups->Add(com::ComBstr(u"Evening").Get(), tree.group.Put()), S_OK);
    EXPECT_EQ(tree.group->get_Corrections(tree.corrections.Put()), S_OK);
    EXPECT_EQ(tree.corrections->Add(com::ComBstr(u"Filter").Get(), tree.correction.Put()), S_OK);
    return tree;
}

// ---- Defaults, setters and events
// ----------------------------------------------------------------

TEST_F(RoomTest, NewObjectsHaveTheirCreationDefaultsAndCollectionNames)
{
    Tree tree = BuildTree(rooms.Get());
    // The variable starts at a value no default has. A getter that returned S_OK without writing
    // would leave -1 and fail the comparison.
    FLOAT value = -1;
    EXPECT_EQ(tree.room->get_MeasureStart(&value), S_OK);
    EXPECT_EQ(value, 0.0F);
    EXPECT_EQ(tree.room->get_MeasureEnd(&value), S_OK);
    EXPECT_EQ(value, 1000.0F);
    EXPECT_EQ(tree.room->get_MeasSmooth(&value), S_OK);
    EXPECT_EQ(value, 0.5F);
    LONG method = -1;
    EXPECT_EQ(tree.room->get_MeasSmoothMethod(&method), S_OK);
    EXPECT_EQ(method, PQ_MSMTH_CHEBY);
    com::ComVariant table;
    EXPECT_EQ(tree.room->get_EqualiserData(&table), S_OK);
    EXPECT_EQ(V_VT(&table), VT_EMPTY);

    // The variable still holds 0.5 from the smoothing getter above, so reading 0 proves that the
    // scale getter wrote it.
    EXPECT_EQ(tree.position->get_Scale(&value), S_OK);
    EXPECT_EQ(value, 0.0F);

    LONG rate = 0, ioConfig = -1;
    SHORT channel = -1;
    EXPECT_EQ(tree.first->get_SampleRate(&rate), S_OK);
    EXPECT_EQ(rate, 48000);
    EXPECT_EQ(tree.first->get_IOConfig(&ioConfig), S_OK);
    EXPECT_EQ(ioConfig, PQ_IOCFG_UNKNOWN);
    EXPECT_EQ(tree.first->get_Channel(&channel), S_OK);
    EXPECT_EQ(channel, 0);
    // Both array properties of a measurement share one signature, so a member pointer runs the
    // same check over each. No array yet means S_OK with VT_EMPTY, not an error.
    for (auto get : {&IRoomMeasurement::get_Data, &IRoomMeasurement::get_ConfigData}) {
        com::ComVariant data;
        EXPECT_EQ((tree.first.Get()->*get)(&data), S_OK);
        EXPECT_EQ(V_VT(&data), VT_EMPTY);
    }
    com::ComVariant data;
    EXPECT_EQ(tree.correction->get_Data(&data), S_OK);
    EXPECT_EQ(V_VT(&data), VT_EMPTY);

    // These names apply while the type library naming switch is off. With the switch on, the same
    // collections are called after their owner's properties, as a later test shows.
    EXPECT_EQ(NameOf(rooms.Get()), u"ROOM MEASUREMENTS");
    EXPECT_EQ(NameOf(tree.positions.Get()), u"MEASUREMENT POSITIONS");
    EXPECT_EQ(NameOf(tree.measurements.Get()), u"MEASUREMENTS");
    EXPECT_EQ(NameOf(tree.groups.Get()), u"Room Correction Groups");
    EXPECT_EQ(NameOf(tree.corrections.Get()), u"CORRECTIONS");

    // A collection three levels down still finds the project itself as its root. The parent of a
    // collection is the object that owns it, whereas the parent of an item is the collection it
    // lies in.
    com::ComPtr<IProject> root;
    EXPECT_EQ(tree.measurements->get_Root(root.Put()), S_OK);
    EXPECT_EQ(root.Get(), project.Get());
    com::ComPtr<IRoomPosition> parent;
    EXPECT_EQ(tree.measurements->get_Parent(parent.Put()), S_OK);
    EXPECT_EQ(parent.Get(), tree.position.Get());
    com::ComPtr<IRoomEQ> room;
    EXPECT_EQ(tree.groups->get_Parent(room.Put()), S_OK);
    EXPECT_EQ(room.Get(), tree.room.Get());
}

// Runs each scalar setter twice with the same value. Both rounds must store it, raise exactly one
// default notice and leave the project modified, so there is no shortcut for an unchanged value.
TEST_F(RoomTest, EverySetterStoresItsValueAndNotifiesEvenWhenUnchanged)
{
    Tree tree = BuildTree(rooms.Get());
    // Getters and setters are wrapped in closures, and every value is compared as a double, so
    // that FLOAT, SHORT and LONG properties fit one table. The chosen numbers are all exact in
    // both float and double.
    struct Case
    {
        const char* name;
        std::function<HRESULT()> put;
        std::function<double()> get;
        double expected;
    };
    auto room = tree.room;
    auto position = tree.position;
    auto measurement = tree.first;
    // The interface type is deduced from both the object and the member pointer, so one helper
    // reads float properties of rooms and positions alike.
    auto floatOf = []<class I>(I* object, HRESULT (I::*get)(FLOAT*)) {
        FLOAT value = 0;
        (object->*get)(&value);
        return double{value};
    };
    // The values differ from the creation defaults, for example 500 against 1000 for the end and
    // 96000 against 48000 for the rate, so a setter that stored nothing would be caught.
    const std::vector<Case> cases = {
        {"MeasureStart", [&] { return room->put_MeasureStart(2.5F); },
         [&] { return floatOf(room.Get(), &IRoomEQ::get_MeasureStart); }, 2.5},
        {"MeasureEnd", [&] { return room->put_MeasureEnd(500); },
         [&] { return floatOf(room.Get(), &IRoomEQ::get_MeasureEnd); }, 500},
        {"MeasSmooth", [&] { return room->put_MeasSmooth(0.25F); },
         [&] { return floatOf(room.Get(), &IRoomEQ::get_MeasSmooth); }, 0.25},
        {"MeasSmoothMethod", [&] { return room->put_MeasSmoothMethod(77); },
         [&] {
             LONG value = 0;
             room->get_MeasSmoothMethod(&value);
             return double(value);
         },
         77},
        {"Scale", [&] { return position->put_Scale(-3); },
         [&] { return floatOf(position.Get(), &IRoomPosition::get_Scale); }, -3},
        {"Channel", [&] { return measurement->put_Channel(-1); },
         [&] {
             SHORT value = 0;
             measurement->get_Channel(&value);
             return double(value);
         },
         -1},
        {"SampleRate", [&] { return measurement->put_SampleRate(96000); },
         [&] {
             LONG value = 0;
             measurement->get_SampleRate(&value);
             return double(value);
         },
         96000},
        {"IOConfig", [&] { return measurement->put_IOConfig(0x7FFF); },
         [&] {
             LONG value = 0;
             measurement->get_IOConfig(&value);
             return double(value);
         },
         0x7FFF},
    };
    // Saving clears the modified state left by building the tree, and Take drops the events of
    // both. Without this the first case would start modified and hear old notices.
    ASSERT_EQ(project->SaveFileAs(folder.File("setters.pelmo")), S_OK);
    events.Take();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (int round = 0; round < 2; ++round) {
            // Only the first round starts from a saved project. In the second, the state is still
            // modified from the first put.
            EXPECT_FALSE(round == 0 && Modified(project.Get()));
            EXPECT_EQ(c.put(), S_OK);
            EXPECT_EQ(c.get(), c.expected);
            EXPECT_EQ(events.Take(), (Heard{{kItemChanged, PQ_EV_DEFAULT}}));
            EXPECT_TRUE(Modified(project.Get()));
        }
        // Makes the project unmodified for the next case. Any event raised by the save would land
        // in that case's list and break its exact comparison.
        ASSERT_EQ(project->SaveFile(), S_OK);
    }

    // The put of a position's sample rate is a notice only: the rate is the first
    // measurement's.
    EXPECT_EQ(position->put_SampleRate(11025), S_OK);
    EXPECT_EQ(events.Take(), (Heard{{kItemChanged, PQ_EV_DEFAULT}}));
    // The 96000 comes from the SampleRate case in the loop above, which set it on the first
    // measurement. The 11025 put on the position is stored nowhere the getter looks.
    FLOAT rate = 0;
    EXPECT_EQ(position->get_SampleRate(&rate), S_OK);
    EXPECT_EQ(rate, 96000.0F);
}

// The four array properties follow one set of rules: one or two dimensions are stored, VT_EMPTY
// clears, and anything else is refused without an event and without touching the array already
// held.
TEST_F(RoomTest, ArrayPutsConvertCheckAndNotify)
{
    Tree tree = BuildTree(rooms.Get());
    events.Take();
    struct Case
    {
        const char* name;
        // The variant is passed by value, which copies only the structure. The array inside stays
        // the caller's, as usual for an input argument in COM.
        std::function<HRESULT(VARIANT)> put;
        std::function<HRESULT(VARIANT*)> get;
    };
    const std::vector<Case> cases = {
        {"EqualiserData", [&](VARIANT v) { return tree.room->put_EqualiserData(v); },
         [&](VARIANT* v) { return tree.room->get_EqualiserData(v); }},
        {"Data", [&](VARIANT v) { return tree.first->put_Data(v); },
         [&](VARIANT* v) { return tree.first->get_Data(v); }},
        {"ConfigData", [&](VARIANT v) { return tree.first->put_ConfigData(v); },
         [&](VARIANT* v) { return tree.first->get_ConfigData(v); }},
        {"CorrectionData", [&](VARIANT v) { return tree.correction->put_Data(v); },
         [&](VARIANT* v) { return tree.correction->get_Data(v); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Any column count is taken.
        EXPECT_EQ(c.put(FloatArray({1, 2, 3, 4, 5, 6}, 3)), S_OK);
        // Array puts are announced as a data change, where the scalar setters use the default
        // reason.
        EXPECT_EQ(events.Take(), (Heard{{kItemChanged, PQ_EV_DATA_CHANGE}}));
        com::ComVariant stored;
        EXPECT_EQ(c.get(&stored), S_OK);
        EXPECT_EQ(V_VT(&stored), VT_ARRAY | VT_R4);
        EXPECT_EQ(Elements(stored), (std::vector<double>{1, 2, 3, 4, 5, 6}));

        // A scalar is refused with 4004 and changes nothing.
        EXPECT_EQ(c.put(com::ComVariant(LONG{7})), kNotAnArray);
        // The wording speaks of variants, yet the float array above was accepted; the refusal here
        // is about the value not being an array at all.
        EXPECT_EQ(ErrorText(), u"The parameter was not an array of variants");
        // Three dimensions of two elements each. The type is right and the bounds are valid, so
        // the dimension count is the one thing to refuse.
        SAFEARRAYBOUND bounds[3] = {{2, 0}, {2, 0}, {2, 0}};
        com::ComVariant cube;
        V_VT(&cube) = VT_ARRAY | VT_R4;
        V_ARRAY(&cube) = SafeArrayCreate(VT_R4, 3, bounds);
        EXPECT_EQ(c.put(cube), kTooManyDimensions);
        EXPECT_TRUE(events.Take().empty());
        // Six elements are still there after two refused puts, so the checks come before the old
        // array is given up.
        com::ComVariant kept;
        EXPECT_EQ(c.get(&kept), S_OK);
        EXPECT_EQ(Elements(kept).size(), 6U);

        // VT_EMPTY clears.
        EXPECT_EQ(c.put(com::ComVariant()), S_OK);
        com::ComVariant cleared;
        EXPECT_EQ(c.get(&cleared), S_OK);
        EXPECT_EQ(V_VT(&cleared), VT_EMPTY);
        // Drops whatever the clearing put raised, because the next case compares its first list
        // exactly.
        events.Take();
    }
}

// A room makes its group and position collections the first time each is asked for. The creation
// is announced once, as an item change of the room, and later requests are silent even after the
// caller has released the collection.
TEST_F(RoomTest, ChildCollectionsAreMadeOnFirstUseWithOneNoticeForTheirOwner)
{
    com::ComPtr<IRoomEQ> room = AddRoom(u"Lounge");
    // The room's own notice comes before the collection's.
    EXPECT_EQ(events.Take(),
              (Heard{{kItemChanged, PQ_EV_CREATE}, {kCollectionChanged, PQ_EV_CREATE}}));
    {
        // The inner scope releases the collection before it is asked for again below, so the
        // silent second request does not depend on a caller still holding the first pointer.
        com::ComPtr<IRoomCorrectionGroups> groups;
        EXPECT_EQ(room->get_CorrectionGroups(groups.Put()), S_OK);
        LONG count = -1;
        EXPECT_EQ(groups->get_Count(&count), S_OK);
        EXPECT_EQ(count, 0);
    }
    EXPECT_EQ(events.Take(), (Heard{{kItemChanged, PQ_EV_CREATE}}));
    com::ComPtr<IRoomCorrectionGroups> again;
    EXPECT_EQ(room->get_CorrectionGroups(again.Put()), S_OK);
    EXPECT_TRUE(events.Take().empty());

    // The hook answers past the last child before it looks at the out-pointer.
    CObjectBase* base = ObjectBaseOf(room.Get());
    ASSERT_NE(base, nullptr);
    // A room has two child collections, at indexes 0 and 1. Index 2 is therefore the first past
    // the end and answers S_FALSE, the signal for a caller walking the children to stop.
    EXPECT_EQ(base->ChildCollection(5, nullptr), S_FALSE);
    EXPECT_EQ(base->ChildCollection(2, nullptr), S_FALSE);
    EXPECT_EQ(base->ChildCollection(1, nullptr), E_POINTER);
    com::ComVariant positions;
    // The groups already exist, so the creation notice that follows shows index 1 to be the
    // positions, made by this call. That there is just one notice also shows the call with the
    // null pointer made nothing.
    EXPECT_EQ(base->ChildCollection(1, &positions), S_OK);
    EXPECT_EQ(V_VT(&positions), VT_DISPATCH);
    EXPECT_EQ(events.Take(), (Heard{{kItemChanged, PQ_EV_CREATE}}));

    // Add by name takes any name, duplicates included; the group collection tests its
    // out-pointer first.
    com::ComPtr<IRoomEQ> twin = AddRoom(u"Lounge");
    LONG count = 0;
    rooms->get_Count(&count);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(again->Add(com::ComBstr(u"G").Get(), nullptr), E_POINTER);
    EXPECT_EQ(rooms->Add(com::ComBstr(u"R").Get(), nullptr), E_POINTER);
}

// The display name of a group is its name followed by its creation date in brackets, in the short
// date format. The stored name stays bare.
TEST_F(RoomTest, GroupDisplayNameCarriesItsCreationTime)
{
    Tree tree = BuildTree(rooms.Get());
    DATE created = 0;
    ASSERT_EQ(tree.group->get_Timestamp(&created), S_OK);
    com::ComBstr display;
    ASSERT_EQ(tree.group->get_DisplayName(display.Put()), S_OK);
    EXPECT_EQ(std::u16string(display.View()),
              u"Evening (" + FormatTimestamp(created, DATE_SHORTDATE, 0) + u")");
    EXPECT_EQ(NameOf(tree.group.Get()), u"Evening");
    com::ComVariant found;
    // The lookup works on the bare name and ignores case: "evening" finds the group named Evening,
    // without the date that its display name carries.
    EXPECT_EQ(tree.groups->FindName(com::ComBstr(u"evening").Get(), &found), S_OK);
    EXPECT_EQ(V_VT(&found), VT_DISPATCH);
    // The other classes show their bare names.
    com::ComBstr positionName;
    ASSERT_EQ(tree.position->get_DisplayName(positionName.Put()), S_OK);
    EXPECT_EQ(std::u16string(positionName.View()), u"Sofa");
}

// Seven of the ten interfaces number Parent 0x28 and Root 0x29; positions, correction groups and
// the group collection have them the other way round. Late-bound callers bind to the numbers, so
// making them uniform would hand such callers the wrong object.
TEST_F(RoomTest, InterfacesGiveParentAndRootTheirTypeLibraryDispids)
{
    struct Case
    {
        const com::InterfaceDescription& description;
        DISPID parent;
        DISPID root;
    };
    const Case cases[] = {
        {IRoomEQs::Description(), 0x28, 0x29},
        {IRoomEQ::Description(), 0x28, 0x29},
        {IRoomPositions::Description(), 0x28, 0x29},
        {IRoomPosition::Description(), 0x29, 0x28},
        {IRoomMeasurements::Description(), 0x28, 0x29},
        {IRoomMeasurement::Description(), 0x28, 0x29},
        {IRoomCorrectionGroups::Description(), 0x29, 0x28},
        {IRoomCorrectionGroup::Description(), 0x29, 0x28},
        {IRoomCorrections::Description(), 0x28, 0x29},
        {IRoomCorrection::Description(), 0x28, 0x29},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.description.Name().begin(), c.description.Name().end()));
        // The lookup takes the invoke kind too, as a dispid can have separate entries for reading
        // and writing. The names are compared next, since both numbers exist in every interface
        // and a swap would otherwise go unnoticed.
        const auto* parent = c.description.Find(c.parent, INVOKE_PROPERTYGET);
        const auto* root = c.description.Find(c.root, INVOKE_PROPERTYGET);
        ASSERT_NE(parent, nullptr);
        ASSERT_NE(root, nullptr);
        EXPECT_EQ(parent->name, u"Parent");
        EXPECT_EQ(root->name, u"Root");
    }
    // Late-bound calls reach the members by these dispids.
    Tree tree = BuildTree(rooms.Get());
    com::ComVariant parentOfPosition;
    // For a position 0x29 is the parent, so the result must answer to the position collection's
    // interface. With the usual numbering the project would come back here and the query would
    // fail.
    ASSERT_EQ(com::GetPropertyByDispid(tree.position.Get(), 0x29, &parentOfPosition), S_OK);
    ASSERT_EQ(V_VT(&parentOfPosition), VT_DISPATCH);
    EXPECT_TRUE(com::QueryAs<IRoomPositions>(V_DISPATCH(&parentOfPosition)));
    com::ComVariant rootOfGroups;
    ASSERT_EQ(com::GetPropertyByDispid(tree.groups.Get(), 0x28, &rootOfGroups), S_OK);
    ASSERT_EQ(V_VT(&rootOfGroups), VT_DISPATCH);
    EXPECT_TRUE(com::QueryAs<IProject>(V_DISPATCH(&rootOfGroups)));
    com::ComVariant method(LONG{PQ_MSMTH_SINC});
    // Writes through the dispatch path and reads back through it below, so the argument conversion
    // is covered in both directions.
    EXPECT_EQ(com::InvokeByDispid(tree.room.Get(), PQ_DISPSMOOTHMETHOD, DISPATCH_PROPERTYPUT,
                                  {method}, nullptr),
              S_OK);
    com::ComVariant end, smoothMethod;
    ASSERT_EQ(com::GetPropertyByDispid(tree.room.Get(), PQ_DISPMEASUREEND, &end), S_OK);
    EXPECT_EQ(V_VT(&end), VT_R4);
    EXPECT_EQ(V_R4(&end), 1000.0F);
    ASSERT_EQ(com::GetPropertyByDispid(tree.room.Get(), PQ_DISPSMOOTHMETHOD, &smoothMethod), S_OK);
    EXPECT_EQ(V_I4(&smoothMethod), PQ_MSMTH_SINC);
    com::ComVariant rootsParent;
    // The room collection is the top of this tree, so its parent is the project itself.
    ASSERT_EQ(com::GetPropertyByDispid(rooms.Get(), PQ_DISPPARENT, &rootsParent), S_OK);
    ASSERT_EQ(V_VT(&rootsParent), VT_DISPATCH);
    EXPECT_TRUE(com::QueryAs<IProject>(V_DISPATCH(&rootsParent)));

    // Positions answer for their own interface only.

    auto positionInfo = com::QueryAs<ISupportErrorInfo>(tree.position.Get());
    auto roomInfo = com::QueryAs<ISupportErrorInfo>(tree.room.Get());
    ASSERT_TRUE(positionInfo && roomInfo);
    EXPECT_EQ(positionInfo->InterfaceSupportsErrorInfo(IRoomPosition::iid), S_OK);
    EXPECT_EQ(positionInfo->InterfaceSupportsErrorInfo(IID__Collectable), S_FALSE);
    EXPECT_EQ(roomInfo->InterfaceSupportsErrorInfo(IID__Collectable), S_OK);
}

// With UseTypeLibNames set to 1 in the user's registry key, collections take the property names of
// their owners instead of the fixed names checked in the defaults test.
TEST_F(RoomTest, WithTypeLibraryNamesCollectionsTakeTheirOwnersPropertyNames)
{
    {
        CRegKey key;
        ASSERT_EQ(key.Create(HKEY_CURRENT_USER, "Software\\Tavo\\Pelmo"), ERROR_SUCCESS);
        ASSERT_EQ(key.SetDWORDValue("UseTypeLibNames", 1), ERROR_SUCCESS);
    }
    // The switch is cached after it has been read. SetUp has already run with the former value, so
    // without this reset the new registry value might not be seen.
    ResetUseTypeLibNamesCache();
    // Fetched again because the fixture obtained the collection before the switch was changed.
    ASSERT_EQ(project->get_Rooms(rooms.Put()), S_OK);
    Tree tree = BuildTree(rooms.Get());
    EXPECT_EQ(NameOf(rooms.Get()), u"Rooms");
    EXPECT_EQ(NameOf(tree.positions.Get()), u"Positions");
    EXPECT_EQ(NameOf(tree.measurements.Get()), u"Measurements");
    EXPECT_EQ(NameOf(tree.groups.Get()), u"CorrectionGroups");
    EXPECT_EQ(NameOf(tree.corrections.Get()), u"Corrections");
}

// An object whose collection has been removed reports 4009 but still works as far as it can. A
// scalar put stores its value and returns the error, a scalar get succeeds, and whatever needs the
// root or the parent fails.
TEST_F(RoomTest, RemovedObjectsAreOrphanedButKeepWhatIsPutOnThem)
{
    Tree tree = BuildTree(rooms.Get());
    ASSERT_EQ(tree.first->put_Data(FloatArray({1})), S_OK);
    // Collections count from 1, so this takes out Left. It is removed on its own before its room
    // goes, which cuts it off from its own collection too.
    ASSERT_EQ(tree.measurements->Remove(1), S_OK);
    ASSERT_EQ(rooms->Remove(1), S_OK);

    EXPECT_EQ(tree.room->put_MeasureEnd(42), kOrphaned);
    EXPECT_EQ(ErrorText(), u"Released higher level containers have orphaned object.");
    // The put above returned a failure and yet 42 is read back: storing comes before the
    // notification that fails for want of a root. Callers must not take this error to mean that
    // nothing changed.
    FLOAT end = 0;
    EXPECT_EQ(tree.room->get_MeasureEnd(&end), S_OK);
    EXPECT_EQ(end, 42.0F);
    com::ComVariant table;
    // Unlike the scalar getters, the array getter fails on an orphan, even though this room has no
    // table to return.
    EXPECT_EQ(tree.room->get_EqualiserData(&table), kOrphaned);
    com::ComPtr<IRoomPositions> positions;
    EXPECT_EQ(tree.room->get_Positions(positions.Put()), kOrphaned);
    EXPECT_FALSE(positions);
    com::ComPtr<IProject> root;
    EXPECT_EQ(tree.room->get_Root(root.Put()), kOrphaned);
    // The out-pointer is tested before the missing root, so null gives E_POINTER even on an
    // orphan.
    EXPECT_EQ(tree.room->get_Root(nullptr), E_POINTER);
    com::ComPtr<IRoomEQs> parent;
    EXPECT_EQ(tree.room->get_Parent(parent.Put()), kOrphaned);

    // An array put looks for the parent collection first and keeps the stored array.
    EXPECT_EQ(tree.first->put_Data(FloatArray({2, 3})), kOrphaned);
    EXPECT_EQ(ObjectBaseOf(tree.first.Get())->GetRootObject(), nullptr);
    // The array is read from the field itself, because an array getter on an orphan, like the one
    // for the room's table above, returns the error instead of the data.
    auto* measurement = static_cast<CRoomMeasurement*>(tree.first.Get());
    ASSERT_NE(measurement->m_pData, nullptr);
    LONG upper = -1;
    SafeArrayGetUBound(measurement->m_pData, 1, &upper);
    // An upper bound of 0 means one element, the {1} stored before the removal. Had the refused
    // {2, 3} been taken, the bound would be 1.
    EXPECT_EQ(upper, 0);

    // The detached correction-group collection tests the out-pointer before its root; the
    // position collection the other way round.
    EXPECT_EQ(tree.groups->Add(com::ComBstr(u"Late").Get(), nullptr), E_POINTER);
    EXPECT_EQ(tree.positions->Add(com::ComBstr(u"Late").Get(), nullptr), kOrphaned);
}

// ---- A position's measurements side by side
// --------------------------------------------------------

TEST_F(RoomTest, PositionDataPutsMeasurementsSideBySidePaddedWithZeros)
{
    for (LONG arrayType : {LONG{PQ_R4}, LONG{PQ_R8}}) {
        SCOPED_TRACE(arrayType);
        ASSERT_EQ(project->put_SafeArrayType(arrayType), S_OK);
        // Each round adds a new room to the same collection and works on that one, so the data of
        // the first round cannot leak into the second.
        Tree tree = BuildTree(rooms.Get());
        // Unequal lengths force padding: the second column has 200 rows without data, from row 800
        // to row 999.
        std::vector<float> longer(1000), shorter(800);
        // The half added to each index keeps every value of the first column away from zero, so
        // padding or a shifted column cannot be mistaken for data. The second column is negative
        // to tell the two apart.
        for (std::size_t i = 0; i < longer.size(); ++i)
            longer[i] = static_cast<float>(i) + 0.5F;
        for (std::size_t i = 0; i < shorter.size(); ++i)
            shorter[i] = -static_cast<float>(i);
        ASSERT_EQ(tree.first->put_Data(FloatArray(longer)), S_OK);
        ASSERT_EQ(tree.second->put_Data(FloatArray(shorter)), S_OK);

        com::ComVariant data;
        ASSERT_EQ(tree.position->get_Data(&data), S_OK);
        ASSERT_EQ(V_VT(&data), VT_ARRAY | (arrayType == PQ_R8 ? VT_R8 : VT_R4));
        ASSERT_EQ(SafeArrayGetDim(V_ARRAY(&data)), 2U);
        EXPECT_EQ(Extent(data, 1), 1000U);
        EXPECT_EQ(Extent(data, 2), 2U);
        const std::vector<double> elements = Elements(data);
        ASSERT_EQ(elements.size(), 2000U);
        // With the first dimension fastest, row i of the second column lies at 1000 + i. Element
        // 1799 is the last real one, -799, and element 1800 is the first padding zero.
        for (std::size_t i = 0; i < 1000; ++i) {
            ASSERT_EQ(elements[i], longer[i]) << i;
            ASSERT_EQ(elements[1000 + i], i < 800 ? shorter[i] : 0.0) << i;
        }
    }
}

TEST_F(RoomTest, PositionDataInVariantForm)
{
    Tree tree = BuildTree(rooms.Get());
    ASSERT_EQ(tree.first->put_Data(FloatArray({1, 2, 3})), S_OK);
    ASSERT_EQ(tree.second->put_Data(FloatArray({4})), S_OK);
    ASSERT_EQ(project->put_SafeArrayType(PQ_VT), S_OK);
    com::ComVariant variants;
    ASSERT_EQ(tree.position->get_Data(&variants), S_OK);
    ASSERT_EQ(V_VT(&variants), VT_ARRAY | VT_VARIANT);
    // Three rows and two columns: 1, 2, 3 from the first measurement, then 4 and two padded rows
    // from the second. The storage order is the same as in the float form.
    EXPECT_EQ(Elements(variants), (std::vector<double>{1, 2, 3, 4, 0, 0}));
}

// A position without measurements is not an error and answers S_FALSE. One where a measurement
// lacks its data fails as a whole, while the sample rate needs no data.
TEST_F(RoomTest, PositionDataAndSampleRateOfEmptyAndIncompletePositions)
{
    com::ComPtr<IRoomEQ> room = AddRoom(u"Lounge");
    com::ComPtr<IRoomPositions> positions;
    ASSERT_EQ(room->get_Positions(positions.Put()), S_OK);
    com::ComPtr<IRoomPosition> position;
    ASSERT_EQ(positions->Add(com::ComBstr(u"Sofa").Get(), position.Put()), S_OK);

    com::ComVariant data;
    EXPECT_EQ(position->get_Data(&data), S_FALSE);
    EXPECT_EQ(V_VT(&data), VT_EMPTY);
    // The odd starting value shows that S_FALSE leaves the caller's variable alone. A caller must
    // check for S_OK before using the rate, since SUCCEEDED also holds for S_FALSE.
    FLOAT rate = 123;
    EXPECT_EQ(position->get_SampleRate(&rate), S_FALSE);
    EXPECT_EQ(rate, 123.0F);
    // The two getters treat a null pointer differently: E_INVALIDARG for the rate, E_POINTER for
    // the data.
    EXPECT_EQ(position->get_SampleRate(nullptr), E_INVALIDARG);
    EXPECT_EQ(position->get_Data(nullptr), E_POINTER);

    com::ComPtr<IRoomMeasurements> measurements;
    ASSERT_EQ(position->get_Measurements(measurements.Put()), S_OK);
    com::ComPtr<IRoomMeasurement> with, without;
    ASSERT_EQ(measurements->Add(com::ComBstr(u"A").Get(), with.Put()), S_OK);
    ASSERT_EQ(measurements->Add(com::ComBstr(u"B").Get(), without.Put()), S_OK);
    ASSERT_EQ(with->put_Data(FloatArray({1, 2})), S_OK);
    ASSERT_EQ(with->put_SampleRate(44100), S_OK);
    com::ComVariant incomplete;
    // Measurement B has no array, and the result is an out-of-memory code rather than a column of
    // zeros or a matrix of A alone. The output stays empty, so no partial data is handed out.
    EXPECT_EQ(position->get_Data(&incomplete), E_OUTOFMEMORY);
    EXPECT_EQ(V_VT(&incomplete), VT_EMPTY);
    // The rate is that of the first measurement, A, and does not depend on B being complete.
    EXPECT_EQ(position->get_SampleRate(&rate), S_OK);
    EXPECT_EQ(rate, 44100.0F);
}

// ---- Stream contents
// --------------------------------------------------------------------------------

TEST_F(RoomTest, CurrentLayoutsAreWrittenByteForByte)
{
    Tree tree = BuildTree(rooms.Get());
    ASSERT_EQ(tree.room->put_EqualiserData(FloatArray({100, 0.7F, -3})), S_OK);
    // The end of the range, the smoothing method and, below, the position's scale are set to other
    // than their defaults on purpose: none of them has a place in the expected bytes.
    ASSERT_EQ(tree.room->put_MeasureEnd(500), S_OK);
    ASSERT_EQ(tree.room->put_MeasSmoothMethod(PQ_MSMTH_SINC), S_OK);
    ASSERT_EQ(tree.position->put_Scale(2), S_OK);
    ASSERT_EQ(tree.first->put_Data(FloatArray({1, 2})), S_OK);
    ASSERT_EQ(tree.first->put_Channel(-1), S_OK);
    ASSERT_EQ(tree.first->put_IOConfig(PQ_IOCFG_DIGIN_ANOUT), S_OK);
    ASSERT_EQ(tree.first->put_SampleRate(44100), S_OK);
    ASSERT_EQ(tree.correction->put_Data(FloatArray({9})), S_OK);

    struct Expected
    {
        const char* name;
        std::u16string id;
        Bytes bytes;
    };
    // Creation times differ from run to run, so they are read from the live objects and put into
    // the expected headers.
    auto stamp = [](auto* object) {
        DATE value = 0;
        object->get_Timestamp(&value);
        return value;
    };
    std::vector<Expected> expected;
    {
        // The reference to the groups comes before the one to the positions, although the
        // positions were created first. The order belongs to the layout, not to the order of
        // creation.
        Bytes room = Header(0x80020002, stamp(tree.room.Get()), u"Lounge");
        Reference(room, IdOf(tree.groups.Get()));
        Reference(room, IdOf(tree.positions.Get()));
        // A stored array is the marker 2, the number of dimensions, the element type, the lower
        // and upper bound of the dimension, and then the values. Bounds 0 and 2 stand for the
        // three floats that follow. A missing array is a lone U16(0).
        room.U16(2).U32(1).U16(VT_R4).I32(0).I32(2).F32(100).F32(0.7F).F32(-3);
        expected.push_back({"room", IdOf(tree.room.Get()), room});
    }
    {
        Bytes position = Header(0x80010001, stamp(tree.position.Get()), u"Sofa");
        Reference(position, IdOf(tree.measurements.Get()));
        expected.push_back({"position", IdOf(tree.position.Get()), position});
    }
    {
        Bytes measurement = Header(0x80040005, stamp(tree.first.Get()), u"Left");
        measurement.U16(2).U32(1).U16(VT_R4).I32(0).I32(1).F32(1).F32(2);
        // The channel is a SHORT in the interface but takes 32 bits here, sign-extended, so -1
        // becomes 0xFFFFFFFF. The U16(0) after it is the configuration array that was not set;
        // then come the IO configuration and the sample rate.
        measurement.U32(0xFFFFFFFF).U16(0).U32(PQ_IOCFG_DIGIN_ANOUT).I32(44100);
        expected.push_back({"measurement", IdOf(tree.first.Get()), measurement});
    }
    {
        Bytes group = Header(0x80010001, stamp(tree.group.Get()), u"Evening");
        Reference(group, IdOf(tree.corrections.Get()));
        expected.push_back({"group", IdOf(tree.group.Get()), group});
    }
    {
        Bytes correction = Header(0x80010001, stamp(tree.correction.Get()), u"Filter");
        // Equal bounds of 0 and 0 describe an array of one element, not an empty one.
        correction.U16(2).U32(1).U16(VT_R4).I32(0).I32(0).F32(9);
        expected.push_back({"correction", IdOf(tree.correction.Get()), correction});
    }
    // Saved only after all ids and times have been collected from the live objects, since Save
    // also closes the file.
    const fs::path file = Save("layouts.pelmo");
    for (const Expected& e : expected) {
        SCOPED_TRACE(e.name);
        EXPECT_EQ(StreamOf(file, e.id), e.bytes.Get());
    }
}

// Writes a full tree with values other than the defaults, reopens it in a new project and
// compares. Arrays, measurement fields and item order survive; the room's design settings and the
// position's scale do not.
TEST_F(RoomTest, EverythingComesBackAfterSavingAndReopening)
{
    {
        // The inner scope ends the Tree before Reopen, so no object of the first project is still
        // held when the file is read again.
        Tree tree = BuildTree(rooms.Get());
        // Two columns of three rows: 31.5, 1, 2 and 63, 1, -2. Both bounds must come back, not
        // just the six values, which is why the extents are checked separately below.
        ASSERT_EQ(tree.room->put_EqualiserData(FloatArray({31.5F, 1, 2, 63, 1, -2}, 2)), S_OK);
        ASSERT_EQ(tree.room->put_MeasureStart(20), S_OK);
        ASSERT_EQ(tree.room->put_MeasureEnd(500), S_OK);
        ASSERT_EQ(tree.room->put_MeasSmooth(0.125F), S_OK);
        ASSERT_EQ(tree.room->put_MeasSmoothMethod(PQ_MSMTH_SIZE), S_OK);
        ASSERT_EQ(tree.position->put_Scale(1.5F), S_OK);
        ASSERT_EQ(tree.first->put_Data(FloatArray({1, 2, 3})), S_OK);
        ASSERT_EQ(tree.first->put_ConfigData(FloatArray({7, 8})), S_OK);
        ASSERT_EQ(tree.first->put_Channel(-1), S_OK);
        ASSERT_EQ(tree.first->put_SampleRate(44100), S_OK);
        ASSERT_EQ(tree.first->put_IOConfig(PQ_IOCFG_MICIN), S_OK);
        ASSERT_EQ(tree.correction->put_Data(FloatArray({4, 5})), S_OK);
        // A second group makes the stored order visible: Evening must come back as item 1 and
        // Morning as item 2.
        com::ComPtr<IRoomCorrectionGroup> late;
        ASSERT_EQ(tree.groups->Add(com::ComBstr(u"Morning").Get(), late.Put()), S_OK);
    }
    Reopen(Save("roundtrip.pelmo"));

    com::ComPtr<IRoomEQ> room;
    ASSERT_EQ(rooms->get_Item(1, room.Put()), S_OK);
    EXPECT_EQ(NameOf(room.Get()), u"Lounge");
    com::ComVariant table;
    ASSERT_EQ(room->get_EqualiserData(&table), S_OK);
    EXPECT_EQ(Extent(table, 1), 3U);
    EXPECT_EQ(Extent(table, 2), 2U);
    EXPECT_EQ(Elements(table), (std::vector<double>{31.5, 1, 2, 63, 1, -2}));
    // The design settings live in memory only: a room read again has the creation defaults.
    FLOAT value = -1;
    room->get_MeasureStart(&value);
    EXPECT_EQ(value, 0.0F);
    room->get_MeasureEnd(&value);
    EXPECT_EQ(value, 1000.0F);
    room->get_MeasSmooth(&value);
    EXPECT_EQ(value, 0.5F);
    LONG method = -1;
    room->get_MeasSmoothMethod(&method);
    EXPECT_EQ(method, PQ_MSMTH_CHEBY);

    com::ComPtr<IRoomPositions> positions;
    ASSERT_EQ(room->get_Positions(positions.Put()), S_OK);
    com::ComPtr<IRoomPosition> position;
    ASSERT_EQ(positions->get_Item(1, position.Put()), S_OK);
    // The variable holds 0.5 from the smoothing getter, so the 0 is really read from the position
    // and is its default, not the 1.5 set before saving.
    position->get_Scale(&value);
    EXPECT_EQ(value, 0.0F);
    com::ComPtr<IRoomMeasurements> measurements;
    ASSERT_EQ(position->get_Measurements(measurements.Put()), S_OK);
    com::ComPtr<IRoomMeasurement> first, second;
    ASSERT_EQ(measurements->get_Item(1, first.Put()), S_OK);
    ASSERT_EQ(measurements->get_Item(2, second.Put()), S_OK);
    EXPECT_EQ(NameOf(first.Get()), u"Left");
    EXPECT_EQ(NameOf(second.Get()), u"Right");
    com::ComVariant data, configData;
    first->get_Data(&data);
    first->get_ConfigData(&configData);
    EXPECT_EQ(Elements(data), (std::vector<double>{1, 2, 3}));
    EXPECT_EQ(Elements(configData), (std::vector<double>{7, 8}));
    SHORT channel = 0;
    LONG rate = 0, ioConfig = 0;
    first->get_Channel(&channel);
    first->get_SampleRate(&rate);
    first->get_IOConfig(&ioConfig);
    EXPECT_EQ(channel, -1);
    EXPECT_EQ(rate, 44100);
    EXPECT_EQ(ioConfig, PQ_IOCFG_MICIN);

    com::ComPtr<IRoomCorrectionGroups> groups;
    ASSERT_EQ(room->get_CorrectionGroups(groups.Put()), S_OK);
    LONG count = 0;
    groups->get_Count(&count);
    ASSERT_EQ(count, 2);
    com::ComPtr<IRoomCorrectionGroup> group, late;
    ASSERT_EQ(groups->get_Item(1, group.Put()), S_OK);
    ASSERT_EQ(groups->get_Item(2, late.Put()), S_OK);
    EXPECT_EQ(NameOf(group.Get()), u"Evening");
    EXPECT_EQ(NameOf(late.Get()), u"Morning");
    com::ComPtr<IRoomCorrections> corrections;
    ASSERT_EQ(group->get_Corrections(corrections.Put()), S_OK);
    com::ComPtr<IRoomCorrection> correction;
    ASSERT_EQ(corrections->get_Item(1, correction.Put()), S_OK);
    com::ComVariant filter;
    correction->get_Data(&filter);
    EXPECT_EQ(Elements(filter), (std::vector<double>{4, 5}));
    // Reading the whole tree must not mark the project as modified. If it did, opening a current
    // file and looking at it would already call for a save.
    EXPECT_FALSE(Modified(project.Get()));
}

// Objects that nobody holds are dropped from memory even while the project stays open, and are
// rebuilt from their stored image on the next access. What is not in that image is lost at that
// moment, without any file being closed.
TEST_F(RoomTest, ReleasedRoomsKeepTheirStoredContentOnly)
{
    com::ComPtr<IRoomEQ> room = AddRoom(u"Lounge");
    ASSERT_EQ(room->put_EqualiserData(FloatArray({1, 2})), S_OK);
    ASSERT_EQ(room->put_MeasureEnd(250), S_OK);
    com::ComPtr<IRoomPositions> positions;
    ASSERT_EQ(room->get_Positions(positions.Put()), S_OK);
    com::ComPtr<IRoomPosition> position;
    ASSERT_EQ(positions->Add(com::ComBstr(u"Sofa").Get(), position.Put()), S_OK);
    ASSERT_EQ(position->put_Scale(4), S_OK);
    // The nodes are held separately, because they must still be readable after the objects
    // themselves have been released.
    TInstancePtr<CObjectNode> roomNode(&ObjectBaseOf(room.Get())->Node());
    TInstancePtr<CObjectNode> positionNode(&ObjectBaseOf(position.Get())->Node());
    position = nullptr;
    positions = nullptr;
    room = nullptr;
    // Proves that room and position are really gone. Were either still alive, the getters below
    // could answer from memory with 250 and 4, and the test would say nothing about the stored
    // image.
    ASSERT_EQ(roomNode->m_pLiveObject, nullptr);
    ASSERT_EQ(positionNode->m_pLiveObject, nullptr);

    ASSERT_EQ(rooms->get_Item(1, room.Put()), S_OK);
    com::ComVariant table;
    ASSERT_EQ(room->get_EqualiserData(&table), S_OK);
    EXPECT_EQ(Elements(table), (std::vector<double>{1, 2}));
    // The settings are not part of the stored image: they come back as the defaults.
    FLOAT value = 0;
    room->get_MeasureEnd(&value);
    EXPECT_EQ(value, 1000.0F);
    ASSERT_EQ(room->get_Positions(positions.Put()), S_OK);
    ASSERT_EQ(positions->get_Item(1, position.Put()), S_OK);
    // The variable holds 1000 from the line above, so reading 0 shows that the rebuilt position
    // wrote its default.
    position->get_Scale(&value);
    EXPECT_EQ(value, 0.0F);
}

// Copying a room into a collection of another project takes along its positions, measurements and
// groups, makes the other project their root and leaves the source in place.
TEST_F(RoomTest, ARoomCopiedIntoAnotherProjectTakesItsTreeAlong)
{
    Tree tree = BuildTree(rooms.Get());
    ASSERT_EQ(tree.room->put_EqualiserData(FloatArray({5, 6})), S_OK);
    ASSERT_EQ(tree.room->put_MeasureEnd(300), S_OK);
    ASSERT_EQ(tree.first->put_Data(FloatArray({1, 2})), S_OK);
    ASSERT_EQ(tree.second->put_Data(FloatArray({3})), S_OK);
    com::ComPtr<IProject> other = NewProject();
    com::ComPtr<IRoomEQs> otherRooms;
    ASSERT_EQ(other->get_Rooms(otherRooms.Put()), S_OK);
    com::ComVariant copied;
    ASSERT_EQ(tree.room->Copy(otherRooms.Get(), &copied), S_OK);
    ASSERT_EQ(V_VT(&copied), VT_DISPATCH);
    auto copy = com::QueryAs<IRoomEQ>(V_DISPATCH(&copied));
    ASSERT_TRUE(copy);
    // The new room must belong to the receiving project; a root equal to the source project would
    // mean that the object is shared, not copied.
    com::ComPtr<IProject> root;
    ASSERT_EQ(copy->get_Root(root.Put()), S_OK);
    EXPECT_EQ(root.Get(), other.Get());
    com::ComVariant table;
    ASSERT_EQ(copy->get_EqualiserData(&table), S_OK);
    EXPECT_EQ(Elements(table), (std::vector<double>{5, 6}));
    FLOAT end = 0;
    copy->get_MeasureEnd(&end);
    EXPECT_EQ(end, 1000.0F); // copied from the stored image, which has no settings
    com::ComPtr<IRoomPositions> positions;
    ASSERT_EQ(copy->get_Positions(positions.Put()), S_OK);
    com::ComPtr<IRoomPosition> position;
    ASSERT_EQ(positions->get_Item(1, position.Put()), S_OK);
    com::ComVariant data;
    ASSERT_EQ(position->get_Data(&data), S_OK);
    // Two measurements of two and one values make a 2 by 2 matrix with one padded zero, so both of
    // them, in their order, have come along.
    EXPECT_EQ(Elements(data), (std::vector<double>{1, 2, 3, 0}));
    com::ComPtr<IRoomCorrectionGroups> groups;
    ASSERT_EQ(copy->get_CorrectionGroups(groups.Put()), S_OK);
    LONG count = 0;
    groups->get_Count(&count);
    EXPECT_EQ(count, 1);
    // The source collection still has its room, so this was a copy and not a move.
    rooms->get_Count(&count);
    EXPECT_EQ(count, 1);
}

// Older content versions, written by hand into a saved file.
class RoomLayoutTest : public RoomTest
{
protected:
    void SetUp() override
    {
        RoomTest::SetUp();
        Tree tree = BuildTree(rooms.Get());
        ASSERT_EQ(tree.first->put_Data(FloatArray({1, 2})), S_OK);
        ASSERT_EQ(tree.correction->put_Data(FloatArray({6})), S_OK);
        // Ids and the creation time are noted while the objects live; the tests use them to write
        // streams that refer to objects really present in the file.
        roomId = IdOf(tree.room.Get());
        groupsId = IdOf(tree.groups.Get());
        positionsId = IdOf(tree.positions.Get());
        correctionsId = IdOf(tree.corrections.Get());
        measurementId = IdOf(tree.first.Get());
        tree.room->get_Timestamp(&stamp);
        // Releases every object before the file is saved and closed.
        tree = Tree{};
        file = Save("old.pelmo");
    }

    // May return null, because a failed get_Item is only reported here; callers assert on the
    // pointer before using it.
    com::ComPtr<IRoomEQ> OpenRoom()
    {
        Reopen(file);
        com::ComPtr<IRoomEQ> room;
        EXPECT_EQ(rooms->get_Item(1, room.Put()), S_OK);
        return room;
    }

    template <class I> static LONG CountOf(I* collection)
    {
        // Starting at -1 keeps a failed count from looking like an empty collection.
        LONG count = -1;
        collection->get_Count(&count);
        return count;
    }

    fs::path file;
    std::u16string roomId, groupsId, positionsId, correctionsId, measurementId;
    DATE stamp = 0;
};

// A version 0 room refers straight to one collection of corrections, where later layouts refer to
// a collection of groups. Reading it creates a group collection with a single group, Old
// Corrections, and hangs the existing collection into that group.
TEST_F(RoomLayoutTest, Version0RoomMovesItsCorrectionsIntoTheGroupOldCorrections)
{
    Bytes bytes = Header(0x80000000, stamp, u"Lounge");
    // The first reference names the corrections collection, not the groups. The layout has no
    // table, so the bytes end after the reference to the positions.
    Reference(bytes, correctionsId);
    Reference(bytes, positionsId);
    Rewrite(file, roomId, bytes);

    com::ComPtr<IRoomEQ> room = OpenRoom();
    ASSERT_TRUE(room);
    com::ComPtr<IRoomCorrectionGroups> groups;
    ASSERT_EQ(room->get_CorrectionGroups(groups.Put()), S_OK);
    ASSERT_EQ(CountOf(groups.Get()), 1);
    com::ComPtr<IRoomCorrectionGroup> group;
    ASSERT_EQ(groups->get_Item(1, group.Put()), S_OK);
    EXPECT_EQ(NameOf(group.Get()), u"Old Corrections");
    com::ComPtr<IRoomCorrections> corrections;
    ASSERT_EQ(group->get_Corrections(corrections.Put()), S_OK);
    // The same id shows that the stored collection itself was taken over and not copied, so its
    // items need no rewriting.
    EXPECT_EQ(IdOf(corrections.Get()), correctionsId);
    ASSERT_EQ(CountOf(corrections.Get()), 1);
    com::ComPtr<IRoomCorrection> correction;
    ASSERT_EQ(corrections->get_Item(1, correction.Put()), S_OK);
    com::ComVariant data;
    correction->get_Data(&data);
    EXPECT_EQ(Elements(data), (std::vector<double>{6}));

    com::ComPtr<IRoomPositions> positions;
    ASSERT_EQ(room->get_Positions(positions.Put()), S_OK);
    EXPECT_EQ(IdOf(positions.Get()), positionsId);
    EXPECT_EQ(CountOf(positions.Get()), 1);
    com::ComVariant table;
    room->get_EqualiserData(&table);
    EXPECT_EQ(V_VT(&table), VT_EMPTY);
    // The migration has created objects that are not yet in the file, so the project counts as
    // modified although the caller has changed nothing.
    EXPECT_TRUE(Modified(project.Get()));

    // The next save writes the current layout with the new group collection.
    const std::u16string newGroupsId = IdOf(groups.Get());
    // The groups collection saved by SetUp is still in the file, but the old bytes no longer refer
    // to it. The room must have made a new one rather than found that one.
    EXPECT_NE(newGroupsId, groupsId);
    group = nullptr;
    groups = nullptr;
    corrections = nullptr;
    correction = nullptr;
    positions = nullptr;
    room = nullptr;
    // All pointers were dropped first, so the project is saved and closed with none of the
    // migrated objects held by the test.
    ASSERT_EQ(project->SaveFile(), S_OK);
    ASSERT_EQ(project->CloseFile(), S_OK);
    // The creation time is unchanged by the migration, so the header equals the old one but for
    // the version word. The U16(0) at the end stands for the absent table.
    Bytes current = Header(0x80020002, stamp, u"Lounge");
    Reference(current, newGroupsId);
    Reference(current, positionsId);
    current.U16(0);
    EXPECT_EQ(StreamOf(file, roomId), current.Get());

    // Reopened again, the room holds the migrated group and no second one.
    room = OpenRoom();
    ASSERT_TRUE(room);
    ASSERT_EQ(room->get_CorrectionGroups(groups.Put()), S_OK);
    ASSERT_EQ(CountOf(groups.Get()), 1);
    ASSERT_EQ(groups->get_Item(1, group.Put()), S_OK);
    ASSERT_EQ(group->get_Corrections(corrections.Put()), S_OK);
    EXPECT_EQ(CountOf(corrections.Get()), 1);
}

// A version 0 room may have no corrections at all, written as U16(0) in place of the first
// reference. The group is made all the same, with an empty collection in it.
TEST_F(RoomLayoutTest, Version0RoomWithoutCorrectionsGetsAnEmptyOldCorrectionsGroup)
{
    Bytes bytes = Header(0x80000000, stamp, u"Lounge");
    bytes.U16(0);
    Reference(bytes, positionsId);
    Rewrite(file, roomId, bytes);

    com::ComPtr<IRoomEQ> room = OpenRoom();
    ASSERT_TRUE(room);
    com::ComPtr<IRoomCorrectionGroups> groups;
    ASSERT_EQ(room->get_CorrectionGroups(groups.Put()), S_OK);
    ASSERT_EQ(CountOf(groups.Get()), 1);
    com::ComPtr<IRoomCorrectionGroup> group;
    ASSERT_EQ(groups->get_Item(1, group.Put()), S_OK);
    EXPECT_EQ(NameOf(group.Get()), u"Old Corrections");
    com::ComPtr<IRoomCorrections> corrections;
    ASSERT_EQ(group->get_Corrections(corrections.Put()), S_OK);
    EXPECT_EQ(CountOf(corrections.Get()), 0);
}

// Layouts that already refer to groups need no migration. Fields they lack take the creation
// defaults, and the project stays unmodified, in contrast to version 0.
TEST_F(RoomLayoutTest, OlderRoomLayoutsKeepTheCreationDefaultsOfWhatTheyLack)
{
    struct Case
    {
        const char* name;
        DWORD word;
        bool table;
    };
    for (const Case c : {Case{"version 1", 0x80010001, false},
                         Case{"version 2 without the settings", 0x80020002, true}}) {
        SCOPED_TRACE(c.name);
        Bytes bytes = Header(c.word, stamp, u"Lounge");
        // Both cases share the two references, now with the groups first; only the second goes on
        // with a table, here one element of 42.
        Reference(bytes, groupsId);
        Reference(bytes, positionsId);
        if (c.table)
            bytes.U16(2).U32(1).U16(VT_R4).I32(0).I32(0).F32(42);
        Rewrite(file, roomId, bytes);

        com::ComPtr<IRoomEQ> room = OpenRoom();
        ASSERT_TRUE(room);
        com::ComPtr<IRoomCorrectionGroups> groups;
        ASSERT_EQ(room->get_CorrectionGroups(groups.Put()), S_OK);
        // The id is the one from the file, so no new collection was made on reading.
        EXPECT_EQ(IdOf(groups.Get()), groupsId);
        EXPECT_EQ(CountOf(groups.Get()), 1);
        com::ComPtr<IRoomPositions> positions;
        ASSERT_EQ(room->get_Positions(positions.Put()), S_OK);
        EXPECT_EQ(CountOf(positions.Get()), 1);
        com::ComVariant table;
        room->get_EqualiserData(&table);
        EXPECT_EQ(Elements(table), c.table ? std::vector<double>{42} : std::vector<double>{});
        FLOAT end = 0;
        room->get_MeasureEnd(&end);
        EXPECT_EQ(end, 1000.0F);
        EXPECT_FALSE(Modified(project.Get()));
        // The file has to be closed here, because the next round rewrites the room's stream in it.
        rooms = nullptr;
        ASSERT_EQ(project->CloseFile(), S_OK);
    }
}

// Each version appends to the one before: version 2 is the bare header, version 3 adds data,
// channel and configuration array, version 4 adds the IO configuration. The sample rate follows in
// the current layout, so all three cases read back the default of 48000.
TEST_F(RoomLayoutTest, OlderMeasurementLayouts)
{
    struct Case
    {
        const char* name;
        DWORD word;
        bool fields;
        bool ioConfig;
    };
    for (const Case c :
         {Case{"version 2", 0x00000002, false, false}, Case{"version 3", 0x80030003, true, false},
          Case{"version 4", 0x80040004, true, true}}) {
        SCOPED_TRACE(c.name);
        // The creation time is borrowed from the room. Any date would do, as this test does not
        // compare it.
        Bytes bytes = Header(c.word, stamp, u"Left");
        if (c.fields) {
            bytes.U16(2).U32(1).U16(VT_R4).I32(0).I32(0).F32(3);
            // 0xFFFFFFFE is -2 in 32 bits, which the SHORT channel must return as -2. The U16(0)
            // is an absent configuration array.
            bytes.U32(0xFFFFFFFE).U16(0);
        }
        if (c.ioConfig)
            bytes.U32(PQ_IOCFG_ANIN_DIGOUT);
        Rewrite(file, measurementId, bytes);

        Reopen(file);
        com::ComPtr<IRoomEQ> room;
        ASSERT_EQ(rooms->get_Item(1, room.Put()), S_OK);
        com::ComPtr<IRoomPositions> positions;
        ASSERT_EQ(room->get_Positions(positions.Put()), S_OK);
        com::ComPtr<IRoomPosition> position;
        ASSERT_EQ(positions->get_Item(1, position.Put()), S_OK);
        com::ComPtr<IRoomMeasurements> measurements;
        ASSERT_EQ(position->get_Measurements(measurements.Put()), S_OK);
        com::ComPtr<IRoomMeasurement> measurement;
        ASSERT_EQ(measurements->get_Item(1, measurement.Put()), S_OK);
        com::ComVariant data;
        measurement->get_Data(&data);
        EXPECT_EQ(Elements(data), c.fields ? std::vector<double>{3} : std::vector<double>{});
        SHORT channel = 0;
        LONG rate = 0, ioConfig = -1;
        measurement->get_Channel(&channel);
        measurement->get_SampleRate(&rate);
        measurement->get_IOConfig(&ioConfig);
        // Where the stream ends early, the default 0 must be seen for the channel, not a leftover
        // from reading past the end.
        EXPECT_EQ(channel, c.fields ? -2 : 0);
        EXPECT_EQ(rate, 48000);
        EXPECT_EQ(ioConfig, c.ioConfig ? PQ_IOCFG_ANIN_DIGOUT : PQ_IOCFG_UNKNOWN);
        // Pointers are dropped from the innermost object outwards, then the file is closed, since
        // the next round writes to it again.
        measurement = nullptr;
        measurements = nullptr;
        position = nullptr;
        positions = nullptr;
        room = nullptr;
        rooms = nullptr;
        ASSERT_EQ(project->CloseFile(), S_OK);
    }
}

TEST_F(RoomLayoutTest, AReferenceToAnObjectOfAnotherClassIsRefused)
{
    Bytes bytes = Header(0x80020002, stamp, u"Lounge");
    Reference(bytes, groupsId);
    // The id is valid and present in the file, but names a measurement where the position
    // collection belongs. The class of the referenced object has to be checked, not only its
    // existence.
    Reference(bytes, measurementId);
    bytes.U16(0);
    Rewrite(file, roomId, bytes);
    Reopen(file);
    com::ComPtr<IRoomEQ> room;
    // The room itself is refused.
    EXPECT_EQ(rooms->get_Item(1, room.Put()), kBadFormat);
    EXPECT_FALSE(room);
    EXPECT_EQ(ErrorText(), u"The file format is not recognized");
}

// Cut and too new streams must fail with an error when the object is fetched, give no object, and
// leave the stream in the file as it was.
TEST_F(RoomLayoutTest, DamagedOrNewerStreamsAreRefusedWithoutHarm)
{
    struct Case
    {
        const char* name;
        bool room;
        Bytes bytes;
        // A cut stream may fail in more than one way, so those cases accept any failure code. For
        // the version that is too new the exact code is demanded.
        HRESULT expected; // 0: any failure
    };
    std::vector<Case> cases;
    {
        Bytes cut = Header(0x80020002, stamp, u"Lounge");
        Reference(cut, groupsId);
        // Flag 1 promises a reference, but just four bytes of the id follow.
        cut.U16(1).U32(0x12345678);
        cases.push_back({"room cut inside a reference", true, cut, 0});
    }
    {
        Bytes cut = Header(0x80020002, stamp, u"Lounge");
        Reference(cut, groupsId);
        Reference(cut, positionsId);
        // Bounds 0 and 1000000 claim 1000001 floats, about 4 MB, while a single one is present.
        // The reader must fail on the shortage rather than return a partly filled table.
        cut.U16(2).U32(1).U16(VT_R4).I32(0).I32(1000000).F32(1);
        cases.push_back({"room table longer than the stream", true, cut, 0});
    }
    {
        Bytes cut = Header(0x80040005, stamp, u"Left");
        // The data array and the channel are complete; the stream stops where the marker of the
        // configuration array should begin.
        cut.U16(2).U32(1).U16(VT_R4).I32(0).I32(0).F32(3).U32(1);
        cases.push_back({"measurement cut after the channel", false, cut, 0});
    }
    cases.push_back(
        {"measurement of a newer version", false, Header(0x80060006, stamp, u"Left"), kBadFormat});
    // Both intact streams are read before the first round, while the file is closed and not yet
    // altered.
    const std::vector<BYTE> goodRoom = StreamOf(file, roomId);
    const std::vector<BYTE> goodMeasurement = StreamOf(file, measurementId);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each round puts both intact streams back before it damages one. Otherwise a broken room
        // from an earlier case would hide the measurement under test.
        Bytes good;
        good.Append(goodRoom);
        Rewrite(file, roomId, good);
        good = Bytes{};
        good.Append(goodMeasurement);
        Rewrite(file, measurementId, good);
        Rewrite(file, c.room ? roomId : measurementId, c.bytes);
        Reopen(file);
        com::ComPtr<IRoomEQ> room;
        HRESULT hr = rooms->get_Item(1, room.Put());
        // A damaged measurement does not stop its room from loading; the error appears when the
        // measurement itself is fetched. The code of that last call then replaces the room's
        // success code for the checks below.
        if (!c.room && SUCCEEDED(hr)) {
            com::ComPtr<IRoomPositions> positions;
            com::ComPtr<IRoomPosition> position;
            com::ComPtr<IRoomMeasurements> measurements;
            com::ComPtr<IRoomMeasurement> measurement;
            ASSERT_EQ(room->get_Positions(positions.Put()), S_OK);
            ASSERT_EQ(positions->get_Item(1, position.Put()), S_OK);
            ASSERT_EQ(position->get_Measurements(measurements.Put()), S_OK);
            hr = measurements->get_Item(1, measurement.Put());
            EXPECT_FALSE(measurement);
        }
        EXPECT_TRUE(FAILED(hr));
        // Taken before the clean-up, whose own calls could replace the error text.
        const std::string why = com::Utf8FromUtf16(ErrorText());
        if (c.expected != 0) {
            EXPECT_EQ(hr, c.expected) << why;
        }
        room = nullptr;
        rooms = nullptr;
        // Closed before the stream is compared, as StreamOf reads the file directly, and so that
        // the next round may rewrite it.
        ASSERT_EQ(project->CloseFile(), S_OK);
        // The file itself is unharmed: the stream still holds what was written.
        EXPECT_EQ(StreamOf(file, c.room ? roomId : measurementId), c.bytes.Get());
    }
}

// ---- Removal
// ------------------------------------------------------------------------------------------

TEST_F(RoomTest, RemovingARoomEmptiesAndWithdrawsItsChildren)
{
    std::vector<std::u16string> withdrawn;
    std::u16string correctionsId;
    {
        Tree tree = BuildTree(rooms.Get());
        // Eight ids, from the room down to the group. The corrections collection is left out and
        // kept apart, because a group does not empty what it owns.
        withdrawn = {IdOf(tree.room.Get()),     IdOf(tree.positions.Get()),
                     IdOf(tree.position.Get()), IdOf(tree.measurements.Get()),
                     IdOf(tree.first.Get()),    IdOf(tree.second.Get()),
                     IdOf(tree.groups.Get()),   IdOf(tree.group.Get())};
        correctionsId = IdOf(tree.corrections.Get());
    }
    // The tree has been released and is now saved, so the removal has to reach children that the
    // test no longer holds.
    ASSERT_EQ(project->SaveFileAs(folder.File("remove.pelmo")), S_OK);
    events.Take();
    EXPECT_EQ(rooms->Remove(1), S_OK);
    LONG count = -1;
    rooms->get_Count(&count);
    EXPECT_EQ(count, 0);
    // The first and last notices are fixed: the room announces the deletion before anything
    // happens, and the collection reports the removal at the very end. What comes between is only
    // checked for the absence of a failure.
    const Heard heard = events.Take();
    ASSERT_FALSE(heard.empty());
    EXPECT_EQ(heard.front(), (std::pair<DISPID, LONG>{kItemChanged, PQ_EV_BEFORE_DELETE}));
    EXPECT_EQ(heard.back(), (std::pair<DISPID, LONG>{kCollectionChanged, PQ_EV_AFTER_REMOVEITEM}));
    for (const auto& event : heard)
        EXPECT_NE(event.second, PQ_EV_FAIL_DELETE);

    // Every emptied object is withdrawn from the directory; a group takes nothing of its own
    // with it.
    CRootBase* root = RootBaseOf(project.Get());
    ASSERT_NE(root, nullptr);
    auto entryOf = [&](const std::u16string& id) {
        // Looks in the directory directly, because a removed object can no longer be reached
        // through the interfaces.
        return root->m_store.FindEntry(
            ObjectIdFromText(reinterpret_cast<const WCHAR*>(id.c_str())));
    };
    for (const std::u16string& id : withdrawn) {
        const ObjectEntry* entry = entryOf(id);
        ASSERT_NE(entry, nullptr);
        EXPECT_NE(entry->removed, 0U);
    }
    ASSERT_NE(entryOf(correctionsId), nullptr);
    EXPECT_EQ(entryOf(correctionsId)->removed, 0U);

    ASSERT_EQ(project->SaveFile(), S_OK);
    ASSERT_EQ(project->CloseFile(), S_OK);
    Reopen(folder.Path() / "remove.pelmo");
    rooms->get_Count(&count);
    EXPECT_EQ(count, 0);
}

// A lock on a position stops the room from emptying its positions, but not the removal itself. The
// failure is reported as an event in between, and Remove still returns S_OK.
TEST_F(RoomTest, ARoomWhosePositionsCannotAllGoIsRemovedAllTheSame)
{
    Tree tree = BuildTree(rooms.Get());
    ASSERT_EQ(tree.position->put_Locks(1), S_OK);
    events.Take();
    EXPECT_EQ(rooms->Remove(1), S_OK);
    // The room reports that it could not be emptied, and goes all the same.
    EXPECT_EQ(events.Take(), (Heard{{kItemChanged, PQ_EV_BEFORE_DELETE},
                                    {kItemChanged, PQ_EV_FAIL_DELETE},
                                    {kCollectionChanged, PQ_EV_AFTER_REMOVEITEM}}));
    // The room is gone from its collection despite the failure notice, so a listener must not read
    // PQ_EV_FAIL_DELETE as a removal called off.
    LONG count = -1;
    rooms->get_Count(&count);
    EXPECT_EQ(count, 0);
    // The locked position stays in its (now detached) collection.
    EXPECT_EQ(static_cast<CCollectionBase*>(ObjectBaseOf(tree.positions.Get()))->m_items.size(),
              1U);
    // A locked position is not touched at all: its measurements stay.
    EXPECT_EQ(static_cast<CCollectionBase*>(ObjectBaseOf(tree.measurements.Get()))->m_items.size(),
              2U);
    // The groups were emptied all the same.
    EXPECT_TRUE(static_cast<CCollectionBase*>(ObjectBaseOf(tree.groups.Get()))->m_items.empty());
}

TEST_F(RoomTest, RemovingAPositionEmptiesItsMeasurements)
{
    Tree tree = BuildTree(rooms.Get());
    // A plain pointer is enough here, since the tree holds a reference to the collection for the
    // whole test. It allows a look at the items after the collection has been cut off from its
    // project.
    auto* measurements = static_cast<CCollectionBase*>(ObjectBaseOf(tree.measurements.Get()));
    EXPECT_EQ(tree.positions->Remove(1), S_OK);
    EXPECT_TRUE(measurements->m_items.empty());
    com::ComPtr<IProject> root;
    // The collection object lives on in the tree, but its way up to the project is cut, so asking
    // for the root gives the orphan error.
    EXPECT_EQ(tree.measurements->get_Root(root.Put()), kOrphaned);
    // Groups and corrections do nothing of their own before they go.
    EXPECT_EQ(tree.corrections->Remove(1), S_OK);
    EXPECT_EQ(tree.groups->Remove(1), S_OK);
    // The count starts at -1, so the 0 must come from the collection, which is still attached to
    // its room and answers normally.
    LONG count = -1;
    tree.groups->get_Count(&count);
    EXPECT_EQ(count, 0);
}

} // namespace
