// The catalogue library: manufacturers, models, model configurations and
// microphones, their collections, values, events, streams and removal.
#include "CatalogueTestLibrary.h"

#include "pelmo/MemoryStream.h"
#include "pelmo/classes/Manufacturer.h"
#include "pelmo/classes/Microphone.h"
#include "pelmo/classes/Model.h"
#include "pelmo/classes/ModelConfig.h"

#include "com/SafeArray.h"
#include "win/Registry.h"

#include <cstring>

using namespace catalogue_test;

namespace {

// Reads a string property by dispatch id, the name unless another member is given. A failed read
// or a value that is not a BSTR comes back as "?", so the caller's comparison fails with a visible
// text instead of touching an invalid string.
std::u16string NameOf(IDispatch* object, DISPID member = PQ_DISPNAME)
{
    com::ComVariant name;
    if (FAILED(com::GetPropertyByDispid(object, member, &name)) || V_VT(&name) != VT_BSTR)
        return u"?";
    return std::u16string(com::BstrView(V_BSTR(&name)));
}

// The id is returned by value, so it stays usable after the item itself is released. The stream
// tests depend on that to find an item's image later.
ObjectId IdOfItem(IDispatch* item)
{
    return ObjectBaseOf(item)->Node().m_id;
}

// Splits a number into four bytes, low byte first, whatever the machine's own order: 0x80020003
// becomes 03 00 02 80.
std::vector<BYTE> Le32(DWORD v)
{
    return {BYTE(v), BYTE(v >> 8), BYTE(v >> 16), BYTE(v >> 24)};
}

void Append(std::vector<BYTE>* bytes, const std::vector<BYTE>& more)
{
    bytes->insert(bytes->end(), more.begin(), more.end());
}

// Appends a value exactly as it lies in memory, so the type chosen by the caller decides how many
// bytes are written. That is why callers spell out WORD{0} or DWORD{1}; a plain int would add four
// bytes where two are expected. T must be trivially copyable.
template <class T> void AppendValue(std::vector<BYTE>* bytes, const T& value)
{
    BYTE raw[sizeof(T)];
    std::memcpy(raw, &value, sizeof(T));
    bytes->insert(bytes->end(), raw, raw + sizeof(T));
}

// The object header of an item stream: version word, timestamp, name.
std::vector<BYTE> Header(DWORD version, DATE timestamp, std::u16string_view name)
{
    std::vector<BYTE> bytes = Le32(version);
    AppendValue(&bytes, timestamp);
    // The length counts bytes, not characters, and includes the terminator: "SN1" gives (3 + 1) *
    // 2 = 8.
    Append(&bytes, Le32(static_cast<DWORD>((name.size() + 1) * 2)));
    for (char16_t c : name)
        AppendValue(&bytes, static_cast<WORD>(c));
    // The terminating zero belongs to the length written above, so leaving it out would shift
    // every field that follows.
    AppendValue(&bytes, WORD{0});
    return bytes;
}

// The stored array record of a one-dimensional float array.
std::vector<BYTE> FloatRecord(const std::vector<float>& values)
{
    // The fixed part takes 2 + 4 + 2 + 4 + 4 = 16 bytes and each value adds four, so a record of
    // two floats is 24 bytes long. The truncation test places its cuts by these sizes.
    std::vector<BYTE> bytes;
    AppendValue(&bytes, WORD{2});
    AppendValue(&bytes, DWORD{1});
    AppendValue(&bytes, WORD{VT_R4});
    AppendValue(&bytes, LONG{0});
    // The upper bound is the last index, not the count: two values are stored as 1.
    AppendValue(&bytes, static_cast<LONG>(values.size()) - 1);
    for (float v : values)
        AppendValue(&bytes, v);
    return bytes;
}

// A float array of `points` x `channels` (one dimension when channels is 0), values 0, 1, ...
com::ComVariant FloatArray(ULONG points, ULONG channels, ULONG third = 0)
{
    SAFEARRAYBOUND bounds[3] = {{points, 0}, {channels, 0}, {third, 0}};
    // The first zero extent ends the list of dimensions, so (100, 0) is a plain vector and (5, 1)
    // a two-dimensional array with one channel. A third extent needs a nonzero `channels`, because
    // all three bounds are then used.
    const UINT dims = third ? 3 : channels ? 2 : 1;
    SAFEARRAY* array = SafeArrayCreate(VT_R4, dims, bounds);
    float* data = nullptr;
    SafeArrayAccessData(array, reinterpret_cast<void**>(&data));
    // Unused dimensions count as one, which keeps the product right: (100, 0) gives 100 elements
    // and (2, 1, 2) gives 4.
    const ULONG count = points * (channels ? channels : 1) * (third ? third : 1);
    // The fill follows memory order and ignores the dimensions, so FloatsOf, which also reads
    // memory straight through, gets back 0, 1, 2 and so on for any shape.
    for (ULONG k = 0; k < count; ++k)
        data[k] = static_cast<float>(k);
    SafeArrayUnaccessData(array);
    com::ComVariant value;
    // With the type tag set, the variant owns the array, and clearing the variant frees it. The
    // array must therefore not be destroyed here.
    V_VT(&value) = VT_ARRAY | VT_R4;
    V_ARRAY(&value) = array;
    return value;
}

// Flattens a float array of any number of dimensions into a vector. A variant of another type,
// VT_EMPTY included, gives an empty vector, so a test that expects values fails on it without a
// crash.
std::vector<float> FloatsOf(const VARIANT& value)
{
    std::vector<float> values;
    if (V_VT(&value) != (VT_ARRAY | VT_R4))
        return values;
    SAFEARRAY* array = V_ARRAY(&value);
    ULONG count = 1;
    for (UINT d = 1; d <= SafeArrayGetDim(array); ++d) {
        // These starting bounds describe an empty dimension: if neither call writes its result, -1
        // - 0 + 1 makes the count 0 and nothing is read.
        LONG lower = 0, upper = -1;
        SafeArrayGetLBound(array, d, &lower);
        SafeArrayGetUBound(array, d, &upper);
        // Bounds are inclusive, hence the + 1. A 5 x 1 array with lower bounds of 0 gives 5 * 1 =
        // 5.
        count *= static_cast<ULONG>(upper - lower + 1);
    }
    float* data = nullptr;
    SafeArrayAccessData(array, reinterpret_cast<void**>(&data));
    values.assign(data, data + count);
    SafeArrayUnaccessData(array);
    return values;
}

// A configuration entry whose name cannot be read.
class CBrokenConfig final : public IConfig
{
public:
    HRESULT QueryInterface(REFIID riid, void** object) override
    {
        return com::QueryInterfaceOf(static_cast<IConfig*>(this), riid, object, IID_IDispatch,
                                     IConfig::iid);
    }
    // The count is a plain integer without interlocked access, so an instance has to stay on one
    // thread.
    ULONG AddRef() override { return ++m_nRefs; }
    ULONG Release() override
    {
        const ULONG count = --m_nRefs;
        if (count == 0)
            delete this;
        return count;
    }
    HRESULT GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override
    {
        return E_NOTIMPL;
    }
    // The output count and the id are answered normally, which leaves the name as the only
    // property of the entry that fails.
    HRESULT get_OutputCount(LONG* pVal) override
    {
        *pVal = 1;
        return S_OK;
    }
    HRESULT get_ConfigID(LONG* pVal) override
    {
        *pVal = PQ_SINGLEAMP;
        return S_OK;
    }
    // The code differs from the E_NOTIMPL of the dispatch methods, so a test that sees
    // E_ACCESSDENIED knows that it came from reading the name.
    HRESULT get_Name(BSTR*) override { return E_ACCESSDENIED; }

private:
    // Starts at one for the reference held by whoever calls new; that caller has to Release it.
    ULONG m_nRefs = 1;
};

// Gives each test a new library with its three top collections and a sink that records events.
// SetUp subscribes first, then fetches the collections and discards what was heard, so a test's
// first TakeEvents covers only its own actions. The Add helpers build the tree downwards, from
// manufacturer to model to model configuration, and Event and Unknown supply the values to compare
// with.
class CatalogueTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        library = class_test::NewSpecifications();
        ASSERT_TRUE(library);
        // Subscribing comes before the collections are fetched, so whatever that fetching reports
        // is already in the log when it is discarded below.
        Advise();
        ASSERT_EQ(library->get_Manufacturers(manufacturers.Put()), S_OK);
        ASSERT_EQ(library->get_Microphones(microphones.Put()), S_OK);
        ASSERT_EQ(library->get_Configs(configs.Put()), S_OK);
        // Moves the `seen` mark past everything reported so far; without it the exact event lists
        // in the tests could contain entries from the setup.
        TakeEvents();
    }
    void TearDown() override
    {
        // googletest runs TearDown even after a fatal failure in SetUp, so the connection point
        // may never have been obtained.
        if (point)
            point->Unadvise(cookie);
        // Gives back the reference that came with new. It follows Unadvise, so the sink is still
        // alive while the connection is being ended.
        sink->Release();
    }
    void Advise()
    {
        auto container = com::QueryAs<IConnectionPointContainer>(library.Get());
        ASSERT_TRUE(container);
        ASSERT_EQ(container->FindConnectionPoint(IID__IPELMEvents, point.Put()), S_OK);
        ASSERT_EQ(point->Advise(sink, &cookie), S_OK);
    }

    // The events heard since the last call, as (kind, item, type).
    std::vector<pelmo_test::ReceivedEvent> TakeEvents()
    {
        // The sink keeps its whole log, and only the part after `seen` is returned. With five
        // events logged and `seen` at 3, the caller gets the last two and `seen` becomes 5.
        const auto events = sink->Events();
        std::vector<pelmo_test::ReceivedEvent> heard(events.begin() + seen, events.end());
        seen = events.size();
        // Event builds its expected values with a null root, so the root is cleared here too.
        // Comparisons then cover the kind, the item and the type.
        for (auto& event : heard)
            event.root = nullptr;
        return heard;
    }
    static pelmo_test::ReceivedEvent Event(DISPID kind, IUnknown* item, LONG type)
    {
        return {kind, nullptr, item, type};
    }
    static IUnknown* Unknown(IUnknown* object)
    {
        // COM promises a stable pointer only for IUnknown, so two interface pointers to one object
        // can differ while their IUnknown pointers match. Identity checks in these tests therefore
        // go through this method.
        IUnknown* identity = nullptr;
        object->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity));
        // The reference is dropped at once and the result is only borrowed. It can be compared as
        // long as the caller holds the object in some other way.
        identity->Release();
        return identity;
    }
    // A value that is not a VT_BOOL counts as not modified, so a failed read makes an EXPECT_TRUE
    // on this method fail.
    bool Modified()
    {
        com::ComVariant modified;
        library->get_Modified(&modified);
        return V_VT(&modified) == VT_BOOL && V_BOOL(&modified) != 0;
    }

    // Fetches an entry from the library's own list, with positions starting at 1. The tests use 1
    // for single amp, 2 for bi amp, 3 for tri amp and 4 for the subwoofer.
    com::ComPtr<IConfig> Config(LONG position)
    {
        com::ComPtr<IConfig> config;
        EXPECT_EQ(configs->get_Item(position, config.Put()), S_OK);
        return config;
    }
    com::ComPtr<IManufacturer> AddManufacturer(const char16_t* name)
    {
        com::ComPtr<IManufacturer> manufacturer;
        // EXPECT is used because ASSERT needs a function returning void. After a failure the
        // helper returns whatever Add left in the pointer, and the test goes on.
        EXPECT_EQ(manufacturers->Add(com::ComBstr(name), manufacturer.Put()), S_OK);
        return manufacturer;
    }
    com::ComPtr<IModel> AddModel(IManufacturer* manufacturer, const char16_t* name)
    {
        com::ComPtr<IModels> models;
        // The first call for a manufacturer also makes its models collection, which queues an
        // event on the manufacturer. A test that checks exact events has to call TakeEvents after
        // using this helper.
        EXPECT_EQ(manufacturer->get_Models(models.Put()), S_OK);
        com::ComPtr<IModel> model;
        EXPECT_EQ(models->Add(com::ComBstr(name), model.Put()), S_OK);
        return model;
    }
    com::ComPtr<IModelConfig> AddModelConfig(IModel* model, LONG configPosition)
    {
        com::ComPtr<IModelConfigs> modelConfigs;
        EXPECT_EQ(model->get_ModelConfigs(modelConfigs.Put()), S_OK);
        com::ComPtr<IModelConfig> modelConfig;
        // Add looks for an existing item first, so a second call with the same model and position
        // returns the item already there instead of making another.
        EXPECT_EQ(modelConfigs->Add(Config(configPosition).Get(), modelConfig.Put()), S_OK);
        return modelConfig;
    }
    com::ComPtr<IMicrophone> AddMicrophone(const char16_t* serial)
    {
        com::ComPtr<IMicrophone> microphone;
        EXPECT_EQ(microphones->Add(com::ComBstr(serial), microphone.Put()), S_OK);
        return microphone;
    }
    CRootBase* Root() { return RootBaseOf(library.Get()); }

    class_test::TempFolder folder; // first made, last gone

    com::ComPtr<ISpecifications> library;
    com::ComPtr<IManufacturers> manufacturers;
    com::ComPtr<IMicrophones> microphones;
    com::ComPtr<IConfigs> configs;
    // A raw pointer that owns the reference from new; TearDown releases it.
    pelmo_test::CRecordingSink* sink = new pelmo_test::CRecordingSink();
    com::ComPtr<IConnectionPoint> point;
    DWORD cookie = 0;
    // How many of the sink's events TakeEvents has already handed out. It is an index into the log
    // and has to move together with it.
    std::size_t seen = 0;
};

// Covers the default names, with the switch of the property name test left alone. The name and the
// display name agree for each of the four collections.
TEST_F(CatalogueTest, CollectionsTakeTheirNamesFromTheStringTable)
{
    auto manufacturer = AddManufacturer(u"Acme");
    auto model = AddModel(manufacturer.Get(), u"M1");
    com::ComPtr<IModels> models;
    manufacturer->get_Models(models.Put());
    com::ComPtr<IModelConfigs> modelConfigs;
    model->get_ModelConfigs(modelConfigs.Put());
    const struct
    {
        IDispatch* collection;
        const char16_t* name;
    } cases[] = {
        {manufacturers.Get(), u"MANUFACTURERS"},
        {microphones.Get(), u"MICROPHONES"},
        {models.Get(), u"MODELS"},
        {modelConfigs.Get(), u"CONFIGS"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(com::Utf8FromUtf16(c.name));
        EXPECT_EQ(NameOf(c.collection), c.name);
        EXPECT_EQ(NameOf(c.collection, PQ_DISPDISPLAYNAME), c.name);
    }
}

TEST_F(CatalogueTest, AddByNameQueuesTheItemsEventBeforeTheCollections)
{
    auto manufacturer = AddManufacturer(u"Acme");
    // The comparison is on the whole list, so it fixes the order and also shows that a single Add
    // sends nothing beyond these two events.
    EXPECT_EQ(
        TakeEvents(),
        (std::vector{Event(DISPID_ItemChanged, Unknown(manufacturer.Get()), PQ_EV_CREATE),
                     Event(DISPID_CollectionChanged, Unknown(manufacturers.Get()), PQ_EV_CREATE)}));
    EXPECT_TRUE(Modified());

    // The name is taken as given: empty and repeated names make items of their own.
    AddManufacturer(u"");
    auto second = AddManufacturer(u"ACME");
    LONG count = 0;
    manufacturers->get_Count(&count);
    // The three are "Acme", the empty name and "ACME".
    EXPECT_EQ(count, 3);
    com::ComVariant found;
    // The search ignores case and returns the first match: "acme" fits both items 1 and 3, and
    // item 1 is returned.
    ASSERT_EQ(manufacturers->FindName(com::ComBstr(u"acme"), &found), S_OK);
    EXPECT_EQ(Unknown(V_DISPATCH(&found)), Unknown(manufacturer.Get()));

    // The microphone's serial number is its name.
    auto microphone = AddMicrophone(u"SN-0042");
    EXPECT_EQ(NameOf(microphone.Get()), u"SN-0042");

    // A null result pointer is refused before anything is added, which the unchanged count of 3
    // below confirms for the manufacturers.
    EXPECT_EQ(manufacturers->Add(com::ComBstr(u"x"), nullptr), E_POINTER);
    EXPECT_EQ(microphones->Add(com::ComBstr(u"x"), nullptr), E_POINTER);
    manufacturers->get_Count(&count);
    EXPECT_EQ(count, 3);
}

TEST_F(CatalogueTest, ParentsAndRootsAreTheOwners)
{
    auto manufacturer = AddManufacturer(u"Acme");
    auto model = AddModel(manufacturer.Get(), u"M1");
    auto modelConfig = AddModelConfig(model.Get(), 2);
    auto microphone = AddMicrophone(u"SN1");
    com::ComPtr<IModels> models;
    manufacturer->get_Models(models.Put());
    com::ComPtr<IModelConfigs> modelConfigs;
    model->get_ModelConfigs(modelConfigs.Put());

    com::ComPtr<ISpecifications> root;
    for (IUnknown* object :
         std::initializer_list<IUnknown*>{manufacturer.Get(), model.Get(), modelConfig.Get(),
                                          microphone.Get(), models.Get(), modelConfigs.Get()}) {
        com::ComVariant value;
        // The cast is valid only because each pointer in the list was an IDispatch-derived
        // interface before it was stored as IUnknown. An object of another kind added to the list
        // would need a QueryInterface here.
        ASSERT_EQ(com::GetPropertyByDispid(static_cast<IDispatch*>(object), PQ_DISPROOT, &value),
                  S_OK);
        ASSERT_EQ(V_VT(&value), VT_DISPATCH);
        EXPECT_EQ(Unknown(V_DISPATCH(&value)), Unknown(library.Get()));
    }
    com::ComPtr<ISpecifications> parent;
    ASSERT_EQ(manufacturers->get_Parent(parent.Put()), S_OK);
    EXPECT_EQ(Unknown(parent.Get()), Unknown(library.Get()));
    ASSERT_EQ(microphones->get_Parent(parent.Put()), S_OK);
    EXPECT_EQ(Unknown(parent.Get()), Unknown(library.Get()));
    com::ComPtr<IManufacturer> owner;
    // A child collection names the item that owns it as its parent, not the library: the models
    // collection leads to its manufacturer, and the model configurations further down lead to
    // their model.
    ASSERT_EQ(models->get_Parent(owner.Put()), S_OK);
    EXPECT_EQ(Unknown(owner.Get()), Unknown(manufacturer.Get()));
    ASSERT_EQ(model->get_Manufacturer(owner.Put()), S_OK);
    EXPECT_EQ(Unknown(owner.Get()), Unknown(manufacturer.Get()));
    // The manufacturer is reached across two levels, from the configuration to its model and on to
    // the model's owner.
    ASSERT_EQ(modelConfig->get_Manufacturer(owner.Put()), S_OK);
    EXPECT_EQ(Unknown(owner.Get()), Unknown(manufacturer.Get()));
    com::ComPtr<IModel> ownerModel;
    ASSERT_EQ(modelConfigs->get_Parent(ownerModel.Put()), S_OK);
    EXPECT_EQ(Unknown(ownerModel.Get()), Unknown(model.Get()));
    ASSERT_EQ(modelConfig->get_Model(ownerModel.Put()), S_OK);
    EXPECT_EQ(Unknown(ownerModel.Get()), Unknown(model.Get()));
    EXPECT_EQ(model->get_Manufacturer(nullptr), E_POINTER);
    EXPECT_EQ(modelConfig->get_Model(nullptr), E_POINTER);
}

TEST_F(CatalogueTest, ChildCollectionIsMadeOnFirstUseAndMarksItsOwner)
{
    auto manufacturer = AddManufacturer(u"Acme");
    // The event for adding the manufacturer is dropped, so the next list shows only what fetching
    // the collection causes.
    TakeEvents();
    com::ComPtr<IModels> models;
    ASSERT_EQ(manufacturer->get_Models(models.Put()), S_OK);
    // Making the collection is reported as a change of its owner. The new collection sends no
    // event of its own.
    EXPECT_EQ(TakeEvents(),
              (std::vector{Event(DISPID_ItemChanged, Unknown(manufacturer.Get()), PQ_EV_CREATE)}));
    com::ComPtr<IModels> again;
    ASSERT_EQ(manufacturer->get_Models(again.Put()), S_OK);
    // The second call returns the same object and stays silent, so the collection is made once per
    // owner.
    EXPECT_EQ(Unknown(again.Get()), Unknown(models.Get()));
    EXPECT_TRUE(TakeEvents().empty());
    EXPECT_EQ(manufacturer->get_Models(nullptr), E_POINTER);

    auto model = AddModel(manufacturer.Get(), u"M1");
    TakeEvents();
    com::ComPtr<IModelConfigs> modelConfigs;
    ASSERT_EQ(model->get_ModelConfigs(modelConfigs.Put()), S_OK);
    EXPECT_EQ(TakeEvents(),
              (std::vector{Event(DISPID_ItemChanged, Unknown(model.Get()), PQ_EV_CREATE)}));

    // The hook hands out the same collections by position.
    com::ComVariant child;
    // Position 0 is the models collection of a manufacturer, and it has to be the very object that
    // get_Models returned.
    ASSERT_EQ(ObjectBaseOf(manufacturer.Get())->ChildCollection(0, &child), S_OK);
    EXPECT_EQ(Unknown(V_DISPATCH(&child)), Unknown(models.Get()));
    // Emptied first, so that VT_EMPTY below shows that the call for position 1 wrote nothing and
    // is not a leftover.
    child.Clear();
    EXPECT_EQ(ObjectBaseOf(model.Get())->ChildCollection(1, &child), S_FALSE);
    EXPECT_EQ(V_VT(&child), VT_EMPTY);
    // Past the last position the answer is S_FALSE even for a null pointer, so a caller can count
    // positions upwards until S_FALSE without supplying a variant.
    EXPECT_EQ(ObjectBaseOf(model.Get())->ChildCollection(1, nullptr), S_FALSE);
}

TEST_F(CatalogueTest, ModelConfigurationTakesItsIdentityFromItsEntry)
{
    auto manufacturer = AddManufacturer(u"Acme");
    auto model = AddModel(manufacturer.Get(), u"Studio 5");
    auto modelConfig = AddModelConfig(model.Get(), 3);
    LONG configId = 0;
    ASSERT_EQ(modelConfig->get_ConfigID(&configId), S_OK);
    EXPECT_EQ(configId, PQ_TRIAMP);
    com::ComPtr<IConfig> config;
    ASSERT_EQ(modelConfig->get_Config(config.Put()), S_OK);
    // Both sides are the same object: the configuration refers to the library's entry and holds no
    // copy of it.
    EXPECT_EQ(Unknown(config.Get()), Unknown(Config(3).Get()));
    LONG outputs = 0;
    config->get_OutputCount(&outputs);
    EXPECT_EQ(outputs, 3);
    EXPECT_EQ(NameOf(modelConfig.Get()), u"Tri amp");
    EXPECT_EQ(NameOf(modelConfig.Get(), PQ_DISPDISPLAYNAME), u"Tri amp");
    // The full name joins the names of the manufacturer, the model and the entry with slashes,
    // while the plain and the display name are the entry's alone.
    EXPECT_EQ(NameOf(modelConfig.Get(), PQ_DISPFQNAME), u"Acme/Studio 5/Tri amp");
    // Members 3 and 4 of a model configuration answer with names taken from its owners, the
    // manufacturer's and the model's.
    EXPECT_EQ(NameOf(modelConfig.Get(), 3), u"Acme");
    EXPECT_EQ(NameOf(modelConfig.Get(), 4), u"Studio 5");

    // Renamed ancestors show through at once.
    manufacturer->put_Name(com::ComBstr(u"Zeta"));
    EXPECT_EQ(NameOf(modelConfig.Get(), PQ_DISPFQNAME), u"Zeta/Studio 5/Tri amp");

    EXPECT_EQ(modelConfig->get_ConfigID(nullptr), E_POINTER);
    EXPECT_EQ(modelConfig->get_Config(nullptr), E_POINTER);
    EXPECT_EQ(modelConfig->get_ManufacturerName(nullptr), E_POINTER);
}

TEST_F(CatalogueTest, ModelConfigurationsAreFoundBeforeTheyAreAdded)
{
    // The temporary manufacturer pointer is released at the end of this statement; the library's
    // own collection keeps the item in the tree.
    auto model = AddModel(AddManufacturer(u"Acme").Get(), u"M1");
    com::ComPtr<IModelConfigs> modelConfigs;
    model->get_ModelConfigs(modelConfigs.Put());
    TakeEvents();
    com::ComPtr<IModelConfig> first;
    ASSERT_EQ(modelConfigs->Add(Config(2).Get(), first.Put()), S_OK);
    EXPECT_EQ(
        TakeEvents(),
        (std::vector{Event(DISPID_ItemChanged, Unknown(first.Get()), PQ_EV_CREATE),
                     Event(DISPID_CollectionChanged, Unknown(modelConfigs.Get()), PQ_EV_CREATE)}));

    // Adding the same entry again is a lookup: the first item is returned, no event is sent and
    // the count stays at 1.
    com::ComPtr<IModelConfig> again;
    ASSERT_EQ(modelConfigs->Add(Config(2).Get(), again.Put()), S_OK);
    EXPECT_EQ(Unknown(again.Get()), Unknown(first.Get()));
    EXPECT_TRUE(TakeEvents().empty());
    LONG count = 0;
    modelConfigs->get_Count(&count);
    EXPECT_EQ(count, 1);

    EXPECT_EQ(modelConfigs->Add(nullptr, again.Put()), E_POINTER);
    // The null result pointer is refused on both paths. The count of 1 afterwards shows that the
    // path for a new entry leaves no half-added item behind.
    EXPECT_EQ(modelConfigs->Add(Config(2).Get(), nullptr), E_POINTER); // found
    EXPECT_EQ(modelConfigs->Add(Config(4).Get(), nullptr), E_POINTER); // new
    modelConfigs->get_Count(&count);
    EXPECT_EQ(count, 1);

    // A configuration whose name cannot be read adds nothing and passes the failure on.
    auto* broken = new CBrokenConfig();
    EXPECT_EQ(modelConfigs->Add(broken, again.Put()), E_ACCESSDENIED);
    broken->Release();
    modelConfigs->get_Count(&count);
    EXPECT_EQ(count, 1);
    // A failed Add is silent too. The check also covers the null pointer calls above, since the
    // events were last taken before them.
    EXPECT_TRUE(TakeEvents().empty());
}

TEST_F(CatalogueTest, NewMicrophoneHasItsDefaults)
{
    auto microphone = AddMicrophone(u"SN1");
    // None of the starting values is an expected default, so a getter that returns S_OK without
    // writing is noticed.
    LONG method = -1, delay = -1, rate = -1;
    FLOAT scale = 0;
    EXPECT_EQ(microphone->get_CalibrationMethod(&method), S_OK);
    EXPECT_EQ(method, PQ_CAL_FORWARD);
    EXPECT_EQ(microphone->get_Delay(&delay), S_OK);
    EXPECT_EQ(delay, 0);
    EXPECT_EQ(microphone->get_Scale(&scale), S_OK);
    EXPECT_EQ(scale, 1.0F);
    EXPECT_EQ(microphone->get_SampleRate(&rate), S_OK);
    EXPECT_EQ(rate, 48000);
    com::ComVariant data;
    EXPECT_EQ(microphone->get_Data(&data), S_OK);
    // Before any data is put the property is an empty variant, not an array of length zero.
    EXPECT_EQ(V_VT(&data), VT_EMPTY);
    for (HRESULT hr : {microphone->get_CalibrationMethod(nullptr), microphone->get_Delay(nullptr),
                       microphone->get_Scale(nullptr), microphone->get_SampleRate(nullptr),
                       microphone->get_Data(nullptr)})
        EXPECT_EQ(hr, E_POINTER);
}

// The values are chosen to show that the setters apply no range check: 7 as a calibration method
// and a delay of -12 are both stored unchanged.
TEST_F(CatalogueTest, MicrophoneSettersStoreAnyValueAndNotify)
{
    auto microphone = AddMicrophone(u"SN1");
    // Taken once for the whole table. The pointer is borrowed, and `microphone` keeps it valid
    // through the loop.
    const IUnknown* identity = Unknown(microphone.Get());
    TakeEvents();
    const struct
    {
        const char* name;
        std::function<HRESULT()> put;
        std::function<bool()> stored;
    } cases[] = {
        {"CalibrationMethod", [&] { return microphone->put_CalibrationMethod(7); },
         [&] {
             LONG v = 0;
             microphone->get_CalibrationMethod(&v);
             return v == 7;
         }},
        {"Delay", [&] { return microphone->put_Delay(-12); },
         [&] {
             LONG v = 0;
             microphone->get_Delay(&v);
             return v == -12;
         }},
        {"Scale", [&] { return microphone->put_Scale(0.25F); },
         [&] {
             FLOAT v = 0;
             microphone->get_Scale(&v);
             return v == 0.25F;
         }},
        {"SampleRate", [&] { return microphone->put_SampleRate(96000); },
         [&] {
             LONG v = 0;
             microphone->get_SampleRate(&v);
             return v == 96000;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.put(), S_OK);
        EXPECT_TRUE(c.stored());
        const auto events = TakeEvents();
        // A fatal check, because events[0] is read next and must exist.
        ASSERT_EQ(events.size(), 1u);
        // Scalar setters report PQ_EV_DEFAULT; only put_Data, in the next test, reports
        // PQ_EV_DATA_CHANGE.
        EXPECT_EQ(events[0],
                  Event(DISPID_ItemChanged, const_cast<IUnknown*>(identity), PQ_EV_DEFAULT));
    }
}

TEST_F(CatalogueTest, MicrophoneDataTakesOneChannel)
{
    auto microphone = AddMicrophone(u"SN1");
    TakeEvents();
    const auto vector = FloatArray(100, 0);
    ASSERT_EQ(microphone->put_Data(vector), S_OK);
    EXPECT_EQ(TakeEvents(), (std::vector{Event(DISPID_ItemChanged, Unknown(microphone.Get()),
                                               PQ_EV_DATA_CHANGE)}));
    com::ComVariant data;
    ASSERT_EQ(microphone->get_Data(&data), S_OK);
    EXPECT_EQ(FloatsOf(data).size(), 100u);
    EXPECT_EQ(FloatsOf(data)[99], 99.0F);

    // A single value is a calibration like any other.
    ASSERT_EQ(microphone->put_Data(FloatArray(1, 0)), S_OK);
    data.Clear();
    microphone->get_Data(&data);
    EXPECT_EQ(FloatsOf(data), std::vector<float>{0});

    // Two dimensions are accepted as long as the second has an extent of 1; the five values then
    // read back like a plain vector.
    ASSERT_EQ(microphone->put_Data(FloatArray(5, 1)), S_OK);
    // Drops the event of this successful put, so that the check after the loop speaks only for the
    // refused ones.
    TakeEvents();
    data.Clear();
    microphone->get_Data(&data);
    EXPECT_EQ(FloatsOf(data), (std::vector<float>{0, 1, 2, 3, 4}));

    // Each refusal has its own code. The (2, 1, 2) array has a second extent of 1, which is
    // allowed, so it is refused for its number of dimensions and not for its channels.
    const struct
    {
        const char* name;
        com::ComVariant value;
        HRESULT expected;
    } refused[] = {
        {"two channels", FloatArray(5, 2), kChannelCount},
        {"three dimensions", FloatArray(2, 1, 2), kTooManyDimensions},
        {"not an array", com::ComVariant(LONG{3}), kNotAnArray},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(microphone->put_Data(c.value), c.expected);
        // After each refusal the five values stored before are still there: the input is checked
        // before the old data is given up.
        data.Clear();
        microphone->get_Data(&data);
        EXPECT_EQ(FloatsOf(data), (std::vector<float>{0, 1, 2, 3, 4}));
    }
    EXPECT_TRUE(TakeEvents().empty());

    // An empty variant is the way to clear the data. It is accepted, unlike the number 3 above,
    // and the property reads as VT_EMPTY again.
    ASSERT_EQ(microphone->put_Data(com::ComVariant()), S_OK);
    data.Clear();
    microphone->get_Data(&data);
    EXPECT_EQ(V_VT(&data), VT_EMPTY);
}

TEST_F(CatalogueTest, RemovedItemsAreOrphaned)
{
    auto manufacturer = AddManufacturer(u"Acme");
    auto model = AddModel(manufacturer.Get(), u"M1");
    auto modelConfig = AddModelConfig(model.Get(), 1);
    auto microphone = AddMicrophone(u"SN1");
    microphone->put_Data(FloatArray(3, 0));
    com::ComPtr<IModels> models;
    manufacturer->get_Models(models.Put());
    com::ComPtr<IModelConfigs> modelConfigs;
    model->get_ModelConfigs(modelConfigs.Put());
    // The test still holds pointers to every removed object, so the objects stay alive outside the
    // tree. The calls below exercise that state.
    ASSERT_EQ(microphones->Remove(1), S_OK);
    ASSERT_EQ(manufacturers->Remove(1), S_OK);

    // The emptied collections of a removed owner add nothing more.
    com::ComPtr<IModel> added;
    EXPECT_EQ(models->Add(com::ComBstr(u"M2"), added.Put()), kOrphaned);
    com::ComPtr<IModelConfig> addedConfig;
    EXPECT_EQ(modelConfigs->Add(Config(2).Get(), addedConfig.Put()), kOrphaned);

    // A scalar put keeps its value; the data put looks up its owners first.
    EXPECT_EQ(microphone->put_Delay(5), kOrphaned);
    LONG delay = 0;
    microphone->get_Delay(&delay);
    EXPECT_EQ(delay, 5);
    EXPECT_EQ(microphone->put_Data(FloatArray(4, 0)), kOrphaned);
    com::ComVariant data;
    // Unlike the scalar getters, reading the data also needs the owners and fails once they are
    // gone.
    EXPECT_EQ(microphone->get_Data(&data), kOrphaned);
    // Read directly after the failing call, before another call can replace the error information.
    EXPECT_EQ(ErrorText(), u"Released higher level containers have orphaned object.");

    com::ComBstr text;
    // These names come from the owners when they are asked for, so they fail as soon as the chain
    // upwards is broken, even though the item itself is alive.
    EXPECT_EQ(modelConfig->get_ManufacturerName(text.Put()), kOrphaned);
    EXPECT_EQ(modelConfig->get_ModelName(text.Put()), kOrphaned);
    EXPECT_EQ(modelConfig->get_FQName(text.Put()), kOrphaned);
    com::ComPtr<IManufacturer> owner;
    EXPECT_EQ(model->get_Manufacturer(owner.Put()), kOrphaned);
    com::ComPtr<ISpecifications> root;
    EXPECT_EQ(manufacturer->get_Root(root.Put()), kOrphaned);
    EXPECT_EQ(manufacturer->get_Models(models.Put()), kOrphaned);
    // The entry stays: the configuration's identity does not depend on the tree.
    LONG configId = 0;
    // Single amp is the entry at position 1, the one the item was made with.
    EXPECT_EQ(modelConfig->get_ConfigID(&configId), S_OK);
    EXPECT_EQ(configId, PQ_SINGLEAMP);
}

TEST_F(CatalogueTest, RemovingAnOwnerEmptiesItsChildren)
{
    auto manufacturer = AddManufacturer(u"Acme");
    auto model = AddModel(manufacturer.Get(), u"M1");
    auto modelConfig = AddModelConfig(model.Get(), 2);
    // The ids are collected while the tree is whole; after the removal they are the keys for
    // asking the store what became of each child.
    const ObjectId modelId = IdOfItem(model.Get());
    const ObjectId configId = IdOfItem(modelConfig.Get());
    com::ComPtr<IModels> models;
    manufacturer->get_Models(models.Put());
    const ObjectId modelsId = ObjectBaseOf(models.Get())->Node().m_id;
    TakeEvents();

    ASSERT_EQ(manufacturers->Remove(1), S_OK);
    // One Remove at the top marks the model, its configuration and the collection between
    // manufacturer and model as removed in the store.
    for (const ObjectId& id : {modelId, configId, modelsId})
        EXPECT_NE(Root()->m_store.IsRemoved(id), 0u);
    // Only the manufacturer and its collection report the removal. The children go without events
    // of their own, so a listener has to take the owner's notice as covering everything below it.
    EXPECT_EQ(
        TakeEvents(),
        (std::vector{Event(DISPID_ItemChanged, Unknown(manufacturer.Get()), PQ_EV_BEFORE_DELETE),
                     Event(DISPID_CollectionChanged, Unknown(manufacturers.Get()),
                           PQ_EV_AFTER_REMOVEITEM)}));

    // A manufacturer that never had models goes without a failure notice.
    AddManufacturer(u"Bare");
    TakeEvents();
    ASSERT_EQ(manufacturers->Remove(1), S_OK);
    // Without a models collection there is nothing to empty, and that must not be reported as a
    // failed deletion.
    for (const auto& event : TakeEvents())
        EXPECT_NE(event.eventType, PQ_EV_FAIL_DELETE);
}

// A configuration that something refers to stays; the model still goes, with the failure
// reported as its removal's notice.
TEST_F(CatalogueTest, ReferencedConfigurationStaysWhenItsModelGoes)
{
    auto manufacturer = AddManufacturer(u"Acme");
    auto model = AddModel(manufacturer.Get(), u"M1");
    auto modelConfig = AddModelConfig(model.Get(), 2);
    com::ComPtr<IModelConfigs> modelConfigs;
    model->get_ModelConfigs(modelConfigs.Put());
    // One lock makes the configuration count as referenced, so its direct removal on the next line
    // is refused.
    modelConfig->put_Locks(1);
    EXPECT_EQ(modelConfigs->Remove(1), kReferenced);

    com::ComPtr<IModels> models;
    manufacturer->get_Models(models.Put());
    TakeEvents();
    // The refusal further down does not reach the result: Remove returns S_OK, and only the events
    // tell that something stayed.
    EXPECT_EQ(models->Remove(1), S_OK);
    const auto events = TakeEvents();
    // Three events, where the unhindered removal in the previous test sends two. Only the second
    // is pinned down below, the failure reported on the model.
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[1], Event(DISPID_ItemChanged, Unknown(model.Get()), PQ_EV_FAIL_DELETE));
    // The locked configuration is not marked as removed, although the model that held it has left
    // its collection.
    EXPECT_EQ(Root()->m_store.IsRemoved(IdOfItem(modelConfig.Get())), 0u);
}

TEST_F(CatalogueTest, ErrorInformationIsOfferedForTheClassAndItsBase)
{
    auto manufacturer = AddManufacturer(u"Acme");
    auto model = AddModel(manufacturer.Get(), u"M1");
    auto modelConfig = AddModelConfig(model.Get(), 1);
    auto microphone = AddMicrophone(u"SN1");
    com::ComPtr<IModels> models;
    manufacturer->get_Models(models.Put());
    com::ComPtr<IModelConfigs> modelConfigs;
    model->get_ModelConfigs(modelConfigs.Put());
    // Each row pairs an object with its own interface and the base that all items, or all
    // collections, share.
    const struct
    {
        IUnknown* object;
        IID own;
        IID base;
    } cases[] = {
        {manufacturer.Get(), IID_IManufacturer, IID__Collectable},
        {model.Get(), IID_IModel, IID__Collectable},
        {modelConfig.Get(), IID_IModelConfig, IID__Collectable},
        {microphone.Get(), IID_IMicrophone, IID__Collectable},
        {manufacturers.Get(), IID_IManufacturers, IID__Collection},
        {models.Get(), IID_IModels, IID__Collection},
        {modelConfigs.Get(), IID_IModelConfigs, IID__Collection},
        {microphones.Get(), IID_IMicrophones, IID__Collection},
    };
    for (const auto& c : cases) {
        auto info = com::QueryAs<ISupportErrorInfo>(c.object);
        ASSERT_TRUE(info);
        EXPECT_EQ(info->InterfaceSupportsErrorInfo(c.own), S_OK);
        EXPECT_EQ(info->InterfaceSupportsErrorInfo(c.base), S_OK);
        // The two refusals show that the answer depends on the interface asked for and is not a
        // plain yes.
        EXPECT_EQ(info->InterfaceSupportsErrorInfo(IID_IDispatch), S_FALSE);
        EXPECT_EQ(info->InterfaceSupportsErrorInfo(IID__Root), S_FALSE);
    }
}

TEST_F(CatalogueTest, MembersAnswerByTheirDispatchIds)
{
    auto manufacturer = AddManufacturer(u"Acme");
    auto model = AddModel(manufacturer.Get(), u"M1");
    auto modelConfig = AddModelConfig(model.Get(), 4);
    auto microphone = AddMicrophone(u"SN1");
    microphone->put_Scale(2.5F);
    microphone->put_Delay(9);
    // The table ties dispatch ids to the type of the value they return. Type libraries and scripts
    // bind to these numbers, so a changed id should fail here.
    const struct
    {
        IDispatch* object;
        DISPID member;
        VARTYPE type;
        double value; // for numbers
    } cases[] = {
        {modelConfig.Get(), PQ_DISPCONFIGID, VT_I4, PQ_SUBWOOFER},
        {modelConfig.Get(), PQ_DISPCONFIG, VT_DISPATCH, 0},
        {modelConfig.Get(), 6, VT_DISPATCH, 0},
        {modelConfig.Get(), 7, VT_DISPATCH, 0},
        {model.Get(), 1, VT_DISPATCH, 0},
        {model.Get(), 2, VT_DISPATCH, 0},
        {manufacturer.Get(), 1, VT_DISPATCH, 0},
        {microphone.Get(), 1, VT_I4, PQ_CAL_FORWARD},
        {microphone.Get(), 2, VT_I4, 9},
        {microphone.Get(), 3, VT_R4, 2.5},
        {microphone.Get(), PQ_DISPSAMPLERATE, VT_I4, 48000},
        {microphone.Get(), PQ_DISPDATA, VT_EMPTY, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.member);
        com::ComVariant value;
        ASSERT_EQ(com::GetPropertyByDispid(c.object, c.member, &value), S_OK);
        // For objects and for the empty data only the type is checked. Numbers are compared as
        // well, and 2.5 is exact in both float and double, so plain equality holds.
        EXPECT_EQ(V_VT(&value), c.type);
        if (c.type == VT_I4) {
            EXPECT_EQ(V_I4(&value), c.value);
        }
        if (c.type == VT_R4) {
            EXPECT_EQ(V_R4(&value), c.value);
        }
    }
    EXPECT_EQ(NameOf(modelConfig.Get(), 4), u"M1");

    DISPID dispid = 0;
    // GetIDsOfNames takes a pointer to non-const text, hence the cast around the literal.
    LPOLESTR name = const_cast<LPOLESTR>(u"SampleRate");
    ASSERT_EQ(microphone->GetIDsOfNames(IID_NULL, &name, 1, 0, &dispid), S_OK);
    EXPECT_EQ(dispid, PQ_DISPSAMPLERATE);
}

// ---- Streams ------------------------------------------------------------------------------

class CatalogueStreamTest : public CatalogueTest
{
protected:
    // The image is what the store keeps for an item that has been let go, so it is asked for only
    // after the last pointer to that item is released.
    ImageBlock ImageOf(const ObjectId& id) { return Root()->m_store.GetImage(id); }

    // Adds an item through `add`, lets it go into its memory image, puts `bytes` in place of
    // the image and binds the item again through `item`.
    template <class I>
    HRESULT Reload(const std::function<com::ComPtr<I>()>& add,
                   const std::function<HRESULT(I**)>& item, const std::vector<BYTE>& bytes,
                   com::ComPtr<I>* out)
    {
        // Declared outside the block because the id has to outlive the item: `made` must be
        // released at the closing brace for the store to hold an image instead of a live object.
        ObjectId id;
        {
            com::ComPtr<I> made = add();
            if (!made)
                return E_UNEXPECTED;
            id = IdOfItem(made.Get());
        }
        // The block is shared with the store, so assigning through it replaces the bytes that the
        // next bind will read. A missing image gives E_UNEXPECTED, which keeps a broken setup
        // apart from the load errors under test.
        const ImageBlock image = ImageOf(id);
        if (!image)
            return E_UNEXPECTED;
        *image = bytes;
        // Asking the collection for the item makes the store load it again, so the result of that
        // load is the result of this call.
        return item(out->Put());
    }
};

TEST_F(CatalogueStreamTest, MicrophoneWritesItsCurrentLayout)
{
    ObjectId id;
    {
        // The scope releases the microphone at its end, which makes it write itself into its
        // image.
        auto microphone = AddMicrophone(u"SN1");
        // A fixed time makes the bytes predictable. The expected header still holds 2.0, so the
        // setters called after this one leave the timestamp alone.
        microphone->put_Timestamp(2.0);
        microphone->put_CalibrationMethod(PQ_CAL_INVERSE);
        microphone->put_Delay(3);
        microphone->put_Scale(0.5F);
        microphone->put_Data(FloatArray(2, 0));
        microphone->put_SampleRate(44100);
        id = IdOfItem(microphone.Get());
    }
    const ImageBlock image = ImageOf(id);
    ASSERT_TRUE(image);
    // The order is method, delay, scale, array record and sample rate. The whole image has 24
    // header bytes, 12 for the three scalars, 24 for two floats and 4 for the rate, 64 in all.
    std::vector<BYTE> expected = Header(0x80020003, 2.0, u"SN1");
    // PQ_CAL_INVERSE is stored as the number 0.
    Append(&expected, Le32(0));
    Append(&expected, Le32(3));
    AppendValue(&expected, 0.5F);
    Append(&expected, FloatRecord({0, 1}));
    Append(&expected, Le32(44100));
    EXPECT_EQ(*image, expected);
}

TEST_F(CatalogueStreamTest, MicrophoneReadsEveryLayout)
{
    // The low word of the version selects the layout. Layout 0 holds just the array, 1 puts method
    // and delay before it, 2 adds the scale after the delay, and 3 adds the sample rate after the
    // array. Fields that a layout lacks take the defaults of a new microphone: forward, 0, 1.0 and
    // 48000.
    const struct
    {
        const char* name;
        DWORD version;
        std::vector<BYTE> content;
        LONG method, delay;
        FLOAT scale;
        LONG rate;
    } cases[] = {
        {"0", 0x80000000, FloatRecord({7}), PQ_CAL_FORWARD, 0, 1.0F, 48000},
        {"1", 0x80010001,
         [] {
             std::vector<BYTE> b = Le32(0);
             Append(&b, Le32(11));
             Append(&b, FloatRecord({7}));
             return b;
         }(),
         PQ_CAL_INVERSE, 11, 1.0F, 48000},
        {"2", 0x80020002,
         [] {
             std::vector<BYTE> b = Le32(0);
             Append(&b, Le32(11));
             AppendValue(&b, 0.75F);
             Append(&b, FloatRecord({7}));
             return b;
         }(),
         PQ_CAL_INVERSE, 11, 0.75F, 48000},
        {"3", 0x80020003,
         [] {
             std::vector<BYTE> b = Le32(0);
             Append(&b, Le32(11));
             AppendValue(&b, 0.75F);
             Append(&b, FloatRecord({7}));
             Append(&b, Le32(96000));
             return b;
         }(),
         PQ_CAL_INVERSE, 11, 0.75F, 96000},
        {"old single-number word 1", 1,
         [] {
             // The fields are those of layout 1; a bare version word of 1 has to be read the same
             // way as 0x80010001.
             std::vector<BYTE> b = Le32(0);
             Append(&b, Le32(11));
             Append(&b, FloatRecord({7}));
             return b;
         }(),
         PQ_CAL_INVERSE, 11, 1.0F, 48000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<BYTE> bytes = Header(c.version, 1.0, u"SN");
        Append(&bytes, c.content);
        com::ComPtr<IMicrophone> microphone;
        ASSERT_EQ(Reload<IMicrophone>([&] { return AddMicrophone(u"SN"); },
                                      [&](IMicrophone** out) {
                                          // Each case adds another microphone and the earlier ones
                                          // stay, so the one just rewritten is the last, at the
                                          // position equal to the count.
                                          LONG count = 0;
                                          microphones->get_Count(&count);
                                          return microphones->get_Item(count, out);
                                      },
                                      bytes, &microphone),
                  S_OK);
        // The microphone was made with defaults and its image then replaced, so values that differ
        // from the defaults must have come from the case's bytes.
        LONG method = -1, delay = -1, rate = -1;
        FLOAT scale = 0;
        microphone->get_CalibrationMethod(&method);
        microphone->get_Delay(&delay);
        microphone->get_Scale(&scale);
        microphone->get_SampleRate(&rate);
        EXPECT_EQ(method, c.method);
        EXPECT_EQ(delay, c.delay);
        EXPECT_EQ(scale, c.scale);
        EXPECT_EQ(rate, c.rate);
        com::ComVariant data;
        microphone->get_Data(&data);
        EXPECT_EQ(FloatsOf(data), std::vector<float>{7});
    }
}

TEST_F(CatalogueStreamTest, TruncatedMicrophoneIsRefused)
{
    std::vector<BYTE> full = Header(0x80020003, 1.0, u"SN");
    // For the name "SN" the header takes 4 + 8 + 4 + 6 = 22 bytes; the cuts are measured from
    // here.
    const std::size_t header = full.size();
    Append(&full, Le32(0));
    Append(&full, Le32(11));
    AppendValue(&full, 0.75F);
    Append(&full, FloatRecord({7, 8}));
    Append(&full, Le32(96000));
    // Cut inside the scalars, inside the array record and inside the last field.
    for (std::size_t cut : {header + 2, header + 14, full.size() - 6, full.size() - 1}) {
        SCOPED_TRACE(cut);
        const std::vector<BYTE> bytes(full.begin(), full.begin() + static_cast<long>(cut));
        com::ComPtr<IMicrophone> microphone;
        // Any failure code is accepted, since the cuts end in different readers. What matters is
        // that no half-filled microphone is returned, which the null check below confirms.
        EXPECT_TRUE(FAILED(Reload<IMicrophone>([&] { return AddMicrophone(u"SN"); },
                                               [&](IMicrophone** out) {
                                                   LONG count = 0;
                                                   microphones->get_Count(&count);
                                                   return microphones->get_Item(count, out);
                                               },
                                               bytes, &microphone)));
        EXPECT_FALSE(microphone);
    }
}

TEST_F(CatalogueStreamTest, ModelConfigurationWritesItsEntrysNumber)
{
    auto model = AddModel(AddManufacturer(u"Acme").Get(), u"M1");
    ObjectId id;
    {
        auto modelConfig = AddModelConfig(model.Get(), 3);
        modelConfig->put_Timestamp(3.0);
        id = IdOfItem(modelConfig.Get());
    }
    const ImageBlock image = ImageOf(id);
    ASSERT_TRUE(image);
    // The name written in the header is the entry's, as a model configuration has no name of its
    // own; the entry's number follows as the only field.
    std::vector<BYTE> expected = Header(0x80020002, 3.0, u"Tri amp");
    Append(&expected, Le32(3));
    EXPECT_EQ(*image, expected);
}

TEST_F(CatalogueStreamTest, ModelConfigurationReadsEveryLayout)
{
    // A made-up child collection reference: two bytes that announce it, then 20 bytes for the id
    // and the word after it. The filler names no real object, so the load succeeds only because
    // the reference is passed over and never resolved.
    std::vector<BYTE> reference = {1, 0};
    reference.resize(reference.size() + 20, 0x5A);
    // Layout 0 holds a reference and no number, which means single amp. Layout 1 has the number
    // after the reference, and layout 2 has the number alone. A number of 0 falls back to the
    // first entry, while 7, beyond the end of the list, fails the load.
    const struct
    {
        const char* name;
        DWORD version;
        std::vector<BYTE> content;
        HRESULT expected;
        LONG configId;
    } cases[] = {
        {"0 without reference", 0x80000000, {0, 0}, S_OK, PQ_SINGLEAMP},
        {"0 with a reference, dropped", 0x80000000, reference, S_OK, PQ_SINGLEAMP},
        {"1", 0x80010001,
         [&] {
             std::vector<BYTE> b = reference;
             Append(&b, Le32(2));
             return b;
         }(),
         S_OK, PQ_BIAMP},
        {"2", 0x80020002, Le32(4), S_OK, PQ_SUBWOOFER},
        {"2 below the first entry", 0x80020002, Le32(0), S_OK, PQ_SINGLEAMP},
        {"2 past the last entry", 0x80020002, Le32(7), E_FAIL, 0},
        {"2 cut short", 0x80020002, {3, 0}, STG_E_READFAULT, 0},
        {"1 cut inside the reference", 0x80010001, {1, 0, 9, 9}, STG_E_READFAULT, 0},
        {"newer than this version", 0x80030003, Le32(1), kFormat, 0},
    };
    // A model of its own for each case: an item that cannot be read stays in its collection.
    auto manufacturer = AddManufacturer(u"Acme");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The models may all be called M1, because models->Add does not look for an existing name.
        auto model = AddModel(manufacturer.Get(), u"M1");
        com::ComPtr<IModelConfigs> modelConfigs;
        model->get_ModelConfigs(modelConfigs.Put());
        // The stored name differs from every entry's name on purpose: the check at the end of the
        // loop shows that the item answers with its entry's name and not with this one.
        std::vector<BYTE> bytes = Header(c.version, 1.0, u"stored");
        Append(&bytes, c.content);
        com::ComPtr<IModelConfig> modelConfig;
        const HRESULT hr =
            Reload<IModelConfig>([&] { return AddModelConfig(model.Get(), 3); },
                                 [&](IModelConfig** out) { return modelConfigs->get_Item(1, out); },
                                 bytes, &modelConfig);
        ASSERT_EQ(hr, c.expected);
        // An expected failure leaves no item to look into, so the remaining checks are for the
        // successful loads.
        if (FAILED(hr))
            continue;
        LONG configId = 0;
        modelConfig->get_ConfigID(&configId);
        EXPECT_EQ(configId, c.configId);
        com::ComPtr<IConfig> config;
        modelConfig->get_Config(config.Put());
        com::ComBstr expectedName;
        config->get_Name(expectedName.Put());
        EXPECT_EQ(NameOf(modelConfig.Get()), expectedName.View());
    }
}

TEST_F(CatalogueStreamTest, OwnersWriteTheirChildCollectionReference)
{
    ObjectId bareId;
    ObjectId ownerId;
    ObjectId modelsId;
    {
        auto bare = AddManufacturer(u"Bare");
        bare->put_Timestamp(4.0);
        bareId = IdOfItem(bare.Get());
        auto owner = AddManufacturer(u"Owner");
        owner->put_Timestamp(4.0);
        ownerId = IdOfItem(owner.Get());
        com::ComPtr<IModels> models;
        // Asking for the collection is enough to make it; it is still empty when the owner is
        // written, and the reference to it is stored all the same.
        owner->get_Models(models.Put());
        modelsId = ObjectBaseOf(models.Get())->Node().m_id;
    }
    std::vector<BYTE> bare = Header(0x80010001, 4.0, u"Bare");
    // Two zero bytes stand for an owner without a child collection, and nothing follows them.
    Append(&bare, {0, 0});
    ASSERT_TRUE(ImageOf(bareId));
    EXPECT_EQ(*ImageOf(bareId), bare);
    std::vector<BYTE> owner = Header(0x80010001, 4.0, u"Owner");
    Append(&owner, {1, 0});
    // After the two marker bytes come the 16 bytes of the collection's id and one more 32-bit
    // word, the same 22 bytes in all that the model configuration test skips.
    owner.insert(owner.end(), modelsId.data(), modelsId.data() + 16);
    Append(&owner, Le32(0));
    ASSERT_TRUE(ImageOf(ownerId));
    EXPECT_EQ(*ImageOf(ownerId), owner);
}

TEST_F(CatalogueStreamTest, OwnerUsedBeforeItsLoadRefusesTheLoad)
{
    auto manufacturer = AddManufacturer(u"Acme");
    // AddModel makes the manufacturer's models collection and get_ModelConfigs below makes the
    // model's, so both owners already have a child when Load is called.
    auto model = AddModel(manufacturer.Get(), u"M1");
    com::ComPtr<IModelConfigs> modelConfigs;
    model->get_ModelConfigs(modelConfigs.Put());
    const struct
    {
        const char* name;
        CItemBase* owner;
        CObjectNode* child;
    } cases[] = {
        {"manufacturer", static_cast<CManufacturer*>(manufacturer.Get()),
         static_cast<CManufacturer*>(manufacturer.Get())->m_nodeModels.Get()},
        {"model", static_cast<CModel*>(model.Get()),
         static_cast<CModel*>(model.Get())->m_nodeModelConfigs.Get()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The two zero bytes would be a well-formed record for an owner without children, so the
        // refusal comes from the owner's state and not from the data.
        auto block = std::make_shared<std::vector<BYTE>>(std::vector<BYTE>{0, 0});
        com::ComPtr<IStream> stream;
        ASSERT_EQ(CreateMemoryStream(block, true, stream.Put()), S_OK);
        EXPECT_EQ(c.owner->Load(stream.Get(), 1, TRUE), kModifiedBeforeLoad);
        EXPECT_EQ(ErrorText(), u"The new object has been modified before loading from the "
                               u"storage file");
        // Starts at 1 so that a Seek that writes nothing is noticed. A position of 0 means that
        // the refusal came before a single byte was read.
        ULONGLONG position = 1;
        stream->Seek(0, STREAM_SEEK_CUR, &position);
        EXPECT_EQ(position, 0u);
    }
    // The refused load leaves the existing collection attached to its owner.
    EXPECT_TRUE(static_cast<CManufacturer*>(manufacturer.Get())->m_nodeModels);
}

// ---- Files --------------------------------------------------------------------------------

TEST_F(CatalogueTest, SavedLibraryReopensWithEveryField)
{
    {
        auto acme = AddManufacturer(u"Acme");
        auto m1 = AddModel(acme.Get(), u"M1");
        // Entry 3 goes in before entry 1, so the check after reopening can tell the saved order
        // from an order by number.
        AddModelConfig(m1.Get(), 3);
        AddModelConfig(m1.Get(), 1);
        AddModel(acme.Get(), u"M2");
        AddManufacturer(u"Beta");
        auto microphone = AddMicrophone(u"SN1");
        microphone->put_CalibrationMethod(PQ_CAL_INVERSE);
        microphone->put_Delay(-4);
        microphone->put_Scale(0.125F);
        microphone->put_SampleRate(96000);
        microphone->put_Data(FloatArray(3, 0));
        AddMicrophone(u"SN2");
    }
    const com::ComBstr path = folder.File("library.pql");
    ASSERT_EQ(library->SaveFileAs(path), S_OK);
    ASSERT_EQ(library->CloseFile(), S_OK);

    // A second library object reads the file, so nothing can be answered from the memory of the
    // first.
    auto reopened = class_test::NewSpecifications();
    ASSERT_EQ(reopened->OpenFile(path), S_OK);
    com::ComPtr<IManufacturers> makers;
    ASSERT_EQ(reopened->get_Manufacturers(makers.Put()), S_OK);
    EXPECT_EQ(NameOf(makers.Get()), u"MANUFACTURERS");
    LONG count = 0;
    makers->get_Count(&count);
    ASSERT_EQ(count, 2);
    com::ComPtr<IManufacturer> acme;
    ASSERT_EQ(makers->get_Item(1, acme.Put()), S_OK);
    EXPECT_EQ(NameOf(acme.Get()), u"Acme");
    com::ComPtr<IManufacturer> beta;
    ASSERT_EQ(makers->get_Item(2, beta.Put()), S_OK);
    EXPECT_EQ(NameOf(beta.Get()), u"Beta");

    com::ComPtr<IModels> models;
    ASSERT_EQ(acme->get_Models(models.Put()), S_OK);
    EXPECT_EQ(NameOf(models.Get()), u"MODELS");
    models->get_Count(&count);
    ASSERT_EQ(count, 2);
    com::ComPtr<IModel> m1;
    ASSERT_EQ(models->get_Item(1, m1.Put()), S_OK);
    EXPECT_EQ(NameOf(m1.Get()), u"M1");
    com::ComPtr<IModelConfigs> modelConfigs;
    ASSERT_EQ(m1->get_ModelConfigs(modelConfigs.Put()), S_OK);
    modelConfigs->get_Count(&count);
    ASSERT_EQ(count, 2);
    const struct
    {
        LONG configId;
        const char16_t* fullName;
    } expected[] = {{PQ_TRIAMP, u"Acme/M1/Tri amp"}, {PQ_SINGLEAMP, u"Acme/M1/Single amp"}};
    std::vector<std::pair<com::ComPtr<IModelConfig>, LONG>> saved;
    for (LONG k = 1; k <= 2; ++k) {
        com::ComPtr<IModelConfig> modelConfig;
        ASSERT_EQ(modelConfigs->get_Item(k, modelConfig.Put()), S_OK);
        LONG configId = 0;
        modelConfig->get_ConfigID(&configId);
        EXPECT_EQ(configId, expected[k - 1].configId);
        EXPECT_EQ(NameOf(modelConfig.Get(), PQ_DISPFQNAME), expected[k - 1].fullName);
        // The items are kept beyond CloseFile, because ReadObjectStream needs them to find their
        // streams in the file.
        saved.emplace_back(modelConfig, configId);
        // The entry attached is the reopened library's own.
        com::ComPtr<IConfig> config;
        modelConfig->get_Config(config.Put());
        com::ComPtr<IConfigs> ownList;
        reopened->get_Configs(ownList.Put());
        com::ComPtr<IConfig> own;
        // The id serves as the position here, which works because the entries are numbered in the
        // order of the list: tri amp is both id 3 and item 3.
        ownList->get_Item(configId, own.Put());
        EXPECT_EQ(config.Get(), own.Get());
    }
    // Adding an existing configuration after reopening finds it.
    com::ComPtr<IConfigs> ownList;
    reopened->get_Configs(ownList.Put());
    com::ComPtr<IConfig> triAmp;
    ownList->get_Item(3, triAmp.Put());
    com::ComPtr<IModelConfig> found;
    // The search for an existing configuration also has to work on items that came from the file;
    // otherwise the count would rise to 3.
    ASSERT_EQ(modelConfigs->Add(triAmp.Get(), found.Put()), S_OK);
    modelConfigs->get_Count(&count);
    EXPECT_EQ(count, 2);

    com::ComPtr<IMicrophones> mics;
    ASSERT_EQ(reopened->get_Microphones(mics.Put()), S_OK);
    mics->get_Count(&count);
    ASSERT_EQ(count, 2);
    com::ComPtr<IMicrophone> microphone;
    ASSERT_EQ(mics->get_Item(1, microphone.Put()), S_OK);
    EXPECT_EQ(NameOf(microphone.Get()), u"SN1");
    LONG method = 0, delay = 0, rate = 0;
    FLOAT scale = 0;
    microphone->get_CalibrationMethod(&method);
    microphone->get_Delay(&delay);
    microphone->get_Scale(&scale);
    microphone->get_SampleRate(&rate);
    EXPECT_EQ(method, PQ_CAL_INVERSE);
    EXPECT_EQ(delay, -4);
    EXPECT_EQ(scale, 0.125F);
    EXPECT_EQ(rate, 96000);
    com::ComVariant data;
    microphone->get_Data(&data);
    EXPECT_EQ(FloatsOf(data), (std::vector<float>{0, 1, 2}));
    // The second microphone was never changed, so its sample rate of 48000 shows that defaults
    // survive a save as well.
    ASSERT_EQ(mics->get_Item(2, microphone.Put()), S_OK);
    EXPECT_EQ(NameOf(microphone.Get()), u"SN2");
    microphone->get_SampleRate(&rate);
    EXPECT_EQ(rate, 48000);

    // Each model configuration's stream holds its entry's number after the object header.
    ASSERT_EQ(reopened->CloseFile(), S_OK);
    for (const auto& [modelConfig, configId] : saved) {
        HRESULT hr = E_FAIL;
        const auto stream =
            class_test::ReadObjectStream(folder.Path() / "library.pql", modelConfig.Get(), &hr);
        ASSERT_EQ(hr, S_OK);
        ASSERT_GE(stream.size(), 8u);
        // The version is the first word and the entry's number the last. The header between them
        // varies with the length of the name, so the number is taken from the end.
        EXPECT_EQ(std::vector<BYTE>(stream.begin(), stream.begin() + 4), Le32(0x80020002));
        EXPECT_EQ(std::vector<BYTE>(stream.end() - 4, stream.end()),
                  Le32(static_cast<DWORD>(configId)));
    }
}

TEST_F(CatalogueTest, CollectionsTakeTheirPropertyNamesWhenSwitchedOn)
{
    {
        // The inner scope closes the key as soon as the value is written.
        CRegKey key;
        ASSERT_EQ(key.Create(HKEY_CURRENT_USER, "Software\\Tavo\\Pelmo"), ERROR_SUCCESS);
        key.SetDWORDValue("UseTypeLibNames", 1);
        // The setting is cached, so the cache is reset after the write; otherwise a value read
        // earlier could still decide the names.
        ResetUseTypeLibNamesCache();
    }
    // A new library is needed because the fixture fetched its collections in SetUp, before the
    // switch was on.
    auto named = class_test::NewSpecifications();
    com::ComPtr<IManufacturers> makers;
    ASSERT_EQ(named->get_Manufacturers(makers.Put()), S_OK);
    com::ComPtr<IMicrophones> mics;
    ASSERT_EQ(named->get_Microphones(mics.Put()), S_OK);
    com::ComPtr<IManufacturer> maker;
    ASSERT_EQ(makers->Add(com::ComBstr(u"Acme"), maker.Put()), S_OK);
    com::ComPtr<IModels> models;
    ASSERT_EQ(maker->get_Models(models.Put()), S_OK);
    com::ComPtr<IModel> model;
    ASSERT_EQ(models->Add(com::ComBstr(u"M1"), model.Put()), S_OK);
    com::ComPtr<IModelConfigs> modelConfigs;
    ASSERT_EQ(model->get_ModelConfigs(modelConfigs.Put()), S_OK);
    EXPECT_EQ(NameOf(makers.Get()), u"Manufacturers");
    EXPECT_EQ(NameOf(mics.Get()), u"Microphones");
    EXPECT_EQ(NameOf(models.Get()), u"Models");
    // Here the two naming schemes differ by more than case: the same collection is called CONFIGS
    // by default.
    EXPECT_EQ(NameOf(modelConfigs.Get()), u"ModelConfigs");
}

TEST_F(CatalogueTest, ManufacturerCopiesIntoAnotherLibraryWithItsModels)
{
    auto acme = AddManufacturer(u"Acme");
    auto model = AddModel(acme.Get(), u"M1");
    AddModelConfig(model.Get(), 2);
    auto microphone = AddMicrophone(u"SN1");
    microphone->put_Delay(6);
    microphone->put_Data(FloatArray(4, 0));

    auto other = class_test::NewSpecifications();
    com::ComPtr<IManufacturers> otherMakers;
    other->get_Manufacturers(otherMakers.Put());
    com::ComPtr<IMicrophones> otherMics;
    other->get_Microphones(otherMics.Put());
    com::ComVariant copied;
    // Copy takes the target collection and returns the new item through the variant. The items
    // below the manufacturer go along with it.
    ASSERT_EQ(acme->Copy(otherMakers.Get(), &copied), S_OK);
    auto copy = com::QueryAs<IManufacturer>(V_DISPATCH(&copied));
    ASSERT_TRUE(copy);
    EXPECT_EQ(NameOf(copy.Get()), u"Acme");
    com::ComPtr<IModels> models;
    ASSERT_EQ(copy->get_Models(models.Put()), S_OK);
    com::ComPtr<IModel> copiedModel;
    ASSERT_EQ(models->get_Item(1, copiedModel.Put()), S_OK);
    // The copied model is a new object, so changes to one library do not act on the other's items.
    EXPECT_NE(Unknown(copiedModel.Get()), Unknown(model.Get()));
    com::ComPtr<IModelConfigs> modelConfigs;
    ASSERT_EQ(copiedModel->get_ModelConfigs(modelConfigs.Put()), S_OK);
    com::ComPtr<IModelConfig> copiedConfig;
    ASSERT_EQ(modelConfigs->get_Item(1, copiedConfig.Put()), S_OK);
    // The full name is correct only if the copy is linked to its new owners and has found its
    // entry again.
    EXPECT_EQ(NameOf(copiedConfig.Get(), PQ_DISPFQNAME), u"Acme/M1/Bi amp");
    com::ComPtr<IConfig> entry;
    copiedConfig->get_Config(entry.Put());
    com::ComPtr<IConfigs> otherList;
    other->get_Configs(otherList.Put());
    com::ComPtr<IConfig> own;
    otherList->get_Item(2, own.Put());
    // The entry must be the one at position 2 of the target library's own list; a reference to the
    // source library's entry would tie the two libraries together.
    EXPECT_EQ(entry.Get(), own.Get());

    com::ComVariant copiedMic;
    // The delay of 6 and the four values are both checked below, since the copy has to carry the
    // scalar fields as well as the array.
    ASSERT_EQ(microphone->Copy(otherMics.Get(), &copiedMic), S_OK);
    auto micCopy = com::QueryAs<IMicrophone>(V_DISPATCH(&copiedMic));
    ASSERT_TRUE(micCopy);
    LONG delay = 0;
    micCopy->get_Delay(&delay);
    EXPECT_EQ(delay, 6);
    com::ComVariant data;
    micCopy->get_Data(&data);
    EXPECT_EQ(FloatsOf(data), (std::vector<float>{0, 1, 2, 3}));
}

} // namespace
