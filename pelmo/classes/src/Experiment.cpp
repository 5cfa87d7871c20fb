/*
 * Implements an experiment and its collection: the measuring setup, a child collection of links to
 * measurements, and a reference to a catalogue model configuration. The setters run inside Locked.
 * The configuration reference goes with a lock count kept in the configuration's node, so setting,
 * removing and copying move that count in step, while a plain load does not, because the stored
 * count already includes it. Save and Load must agree on one field order, and Load uses the schema
 * version to decide which later fields to expect. A configuration that cannot be resolved survives
 * as three stored ids.
 */
#include "pelmo/classes/Experiment.h"

#include "pelmo/ChildReference.h"
#include "pelmo/ClassMap.h"
#include "pelmo/ErrorReport.h"
#include "pelmo/PelmoErrors.h"
#include "pelmo/PropertyAccess.h"
#include "pelmo/RootBase.h"
#include "pelmo/StreamAdapters.h"
#include "pelmo/StreamString.h"
#include "pelmo/Timestamp.h"
#include "pelmo/classes/MeasureLinkInterfaces.h"
#include "pelmo/classes/NamedCollection.h"
#include "pelmo/classes/RootInterfaces.h"
#include "pelmo/classes/SpeakerInterfaces.h"

#include <cstdio>
#include <string>

namespace {

// The measuring setup is refused while the experiment is out of its collection; the
// crossover frequencies are stored regardless.
constexpr pelmo::PutRule kNeedsParent{pelmo::OrphanTest::Parent, pelmo::OnEqual::Store};

// The on-axis and off-axis ids come in opposite order in the metric and imperial pairs, so an id
// must be picked by name and not by adding an offset.
enum : UINT {
    IDS_ON_AXIS_METRIC = 4261,
    IDS_OFF_AXIS_METRIC = 4262,
    IDS_OFF_AXIS_IMPERIAL = 4263,
    IDS_ON_AXIS_IMPERIAL = 4264,
};

const PelmoStringRegistration kStrings({
    {112, u"SPEAKER MEASURE WIZARD RESULTS"},
    {IDS_ON_AXIS_METRIC, u"On axis at %.2fm"},
    {IDS_OFF_AXIS_METRIC, u"%.0f deg off axis at %.2fm"},
    {IDS_OFF_AXIS_IMPERIAL, u"%.0f deg off axis at %.2f ft"},
    {IDS_ON_AXIS_IMPERIAL, u"On axis at %.2f ft"},
});

constexpr float kFeetPerMetre = 3.28084f;

// Fills the "%.Nf" places of a display format with `values` in order. The texts come from the
// module's own table, but they are not handed to printf as a format: any float, however large,
// gets all the room it needs.
std::u16string FormatFixed(std::u16string_view format, std::initializer_list<double> values)
{
    std::u16string text;
    auto next = values.begin();
    for (std::size_t i = 0; i < format.size(); ++i) {
        const char16_t c = format[i];
        if (c != u'%') {
            text.push_back(c);
            continue;
        }
        // A doubled percent sign gives one literal percent sign and uses up no value.
        if (i + 1 < format.size() && format[i + 1] == u'%') {
            text.push_back(u'%');
            ++i;
            continue;
        }
        std::size_t j = i + 1;
        // Six places is what a plain "%f" means in printf. A dot resets the precision to zero
        // before the digits are read, so "%.2f" gives 2 and "%.f" gives 0.
        int precision = 6;
        if (j < format.size() && format[j] == u'.') {
            precision = 0;
            for (++j; j < format.size() && format[j] >= u'0' && format[j] <= u'9'; ++j)
                precision = precision * 10 + (format[j] - u'0');
        }
        // A place that does not end in f, or one with no value left, is kept as text. Since i has
        // not moved, the next passes copy the characters after the percent sign as well.
        if (j >= format.size() || format[j] != u'f' || next == values.end()) {
            text.push_back(c);
            continue;
        }
        const double value = *next++;
        // The first call only measures. For 1.5 with precision 2 it returns 4, so the string gets
        // 4 characters, and the second call writes "1.50" with its terminator falling on the
        // string's own terminator.
        const int length = std::snprintf(nullptr, 0, "%.*f", precision, value);
        std::string digits(static_cast<std::size_t>(length > 0 ? length : 0), '\0');
        std::snprintf(digits.data(), digits.size() + 1, "%.*f", precision, value);
        text.append(digits.begin(), digits.end());
        // This stops on the f and the loop's increment steps past it, so "%.2fm" goes on at the m.
        i = j;
    }
    return text;
}

// A node factory of a class known by its interface; null when that class is not linked in.
CObjectNode* (*NodeFactoryOf(const IID& iid))()
{
    // The lookup uses the same id form as the static registrations, so a class is found once its
    // registration object has been constructed.
    const ClassRecord* record = ClassMap::Get().Find(ToObjectId(iid));
    return record ? record->createNode : nullptr;
}

// The data-model object behind a model configuration, or null for anything else.
CObjectBase* ModelConfigObject(IUnknown* config)
{
    CObjectBase* object = ObjectBaseOf(config);
    // The node is part of the test because the lock count lives there and MoveModelConfigLock
    // reaches it without a further check.
    return object && IsEqualIID(object->ClassIid(), IID_IModelConfig) && object->m_node ? object
                                                                                        : nullptr;
}

// Raises or lowers the lock a configuration holds against removal. The count is stored in the
// configuration's collection, which is therefore marked for writing; a configuration that has
// left its collection keeps its count in the node alone.
void MoveModelConfigLock(IUnknown* config, LONG step)
{
    CObjectBase* object = ModelConfigObject(config);
    if (!object)
        return;
    if (CObjectBase* collection = ObjectBaseOf(object->Node().m_pParent.Get()))
        collection->SetModified(PQ_EV_DEFAULT, true, true);
    LONG& locks = object->Node().m_nLocks;
    // The count never drops below zero through a lowering step: 2 becomes 1, while 0 stays 0.
    locks = step < 0 && locks <= 0 ? 0 : locks + step;
}

HRESULT NewCopy(BSTR text, BSTR* out)
{
    *out = nullptr;
    // A null text is a legitimate value and copies to null with S_OK. Only a null result for a
    // non-null text means that memory ran out.
    if (!text)
        return S_OK;
    *out = SysAllocStringLen(text, SysStringLen(text));
    return *out ? S_OK : E_OUTOFMEMORY;
}

} // namespace

// ---- CExperiments ----------------------------------------------------------------------------

HRESULT CExperiments::get_Parent(IProject** pVal)
{
    return GetTypedParent(pVal);
}

HRESULT CExperiments::get_Root(IProject** pVal)
{
    return GetTypedRoot(pVal);
}

HRESULT CExperiments::InterfaceSupportsErrorInfo(REFIID riid)
{
    return Locked([&] { return CNamedCollection::InterfaceSupportsErrorInfo(riid); });
}

// ---- CExperiment: values ---------------------------------------------------------------------

HRESULT CExperiment::PutText(com::ComBstr* field, BSTR value)
{
    return Locked([&] {
        // Texts follow the same rule as the numeric setup values: without a parent the put is
        // refused before anything is copied.
        if (!GetParentObject())
            return ReportOrphaned();
        BSTR copy = nullptr;
        const HRESULT hr = NewCopy(value, &copy);
        if (FAILED(hr))
            return hr; // the old text stays
        // Attach hands the finished copy over to the field, so it must not be freed here.
        field->Attach(copy);
        return SetModified(PQ_EV_DEFAULT, true, false);
    });
}

HRESULT CExperiment::get_MicSerialNo(BSTR* pVal)
{
    return Locked([&] { return pVal ? NewCopy(m_sMicSerialNo, pVal) : E_POINTER; });
}

HRESULT CExperiment::put_MicSerialNo(BSTR newVal)
{
    return PutText(&m_sMicSerialNo, newVal);
}

HRESULT CExperiment::get_KwtSerialNo(BSTR* pVal)
{
    return Locked([&] { return pVal ? NewCopy(m_sKwtSerialNo, pVal) : E_POINTER; });
}

HRESULT CExperiment::put_KwtSerialNo(BSTR newVal)
{
    return PutText(&m_sKwtSerialNo, newVal);
}

HRESULT CExperiment::get_MicDistance(FLOAT* pVal)
{
    return Locked([&] { return pelmo::GetProperty(*this, m_fMicDistance, pVal); });
}

HRESULT CExperiment::put_MicDistance(FLOAT newVal)
{
    return Locked([&] { return pelmo::PutProperty(*this, m_fMicDistance, newVal, kNeedsParent); });
}

HRESULT CExperiment::get_MicHeight(FLOAT* pVal)
{
    return Locked([&] { return pelmo::GetProperty(*this, m_fMicHeight, pVal); });
}

HRESULT CExperiment::put_MicHeight(FLOAT newVal)
{
    return Locked([&] { return pelmo::PutProperty(*this, m_fMicHeight, newVal, kNeedsParent); });
}

HRESULT CExperiment::get_MicAngle(FLOAT* pVal)
{
    return Locked([&] { return pelmo::GetProperty(*this, m_fMicAngle, pVal); });
}

HRESULT CExperiment::put_MicAngle(FLOAT newVal)
{
    return Locked([&] { return pelmo::PutProperty(*this, m_fMicAngle, newVal, kNeedsParent); });
}

HRESULT CExperiment::get_CableType(LONG* pVal)
{
    return Locked([&] { return pelmo::GetProperty(*this, m_nCableType, pVal); });
}

HRESULT CExperiment::put_CableType(LONG newVal)
{
    return Locked([&] { return pelmo::PutProperty(*this, m_nCableType, newVal, kNeedsParent); });
}

HRESULT CExperiment::get_AverageOver(LONG* pVal)
{
    return Locked([&] { return pelmo::GetProperty(*this, m_nAverageOver, pVal); });
}

HRESULT CExperiment::put_AverageOver(LONG newVal)
{
    return Locked([&] { return pelmo::PutProperty(*this, m_nAverageOver, newVal, kNeedsParent); });
}

HRESULT CExperiment::get_SignalType(LONG* pVal)
{
    return Locked([&] { return pelmo::GetProperty(*this, m_nSignalType, pVal); });
}

HRESULT CExperiment::put_SignalType(LONG newVal)
{
    return Locked([&] { return pelmo::PutProperty(*this, m_nSignalType, newVal, kNeedsParent); });
}

HRESULT CExperiment::get_TweeterFreq(FLOAT* pVal)
{
    return Locked([&] { return pelmo::GetProperty(*this, m_fTweeterFreq, pVal); });
}

HRESULT CExperiment::put_TweeterFreq(FLOAT newVal)
{
    return Locked([&] { return pelmo::PutProperty(*this, m_fTweeterFreq, newVal); });
}

HRESULT CExperiment::get_MidrangeFreq(FLOAT* pVal)
{
    return Locked([&] { return pelmo::GetProperty(*this, m_fMidrangeFreq, pVal); });
}

HRESULT CExperiment::put_MidrangeFreq(FLOAT newVal)
{
    return Locked([&] { return pelmo::PutProperty(*this, m_fMidrangeFreq, newVal); });
}

HRESULT CExperiment::get_WooferFreq(FLOAT* pVal)
{
    return Locked([&] { return pelmo::GetProperty(*this, m_fWooferFreq, pVal); });
}

HRESULT CExperiment::put_WooferFreq(FLOAT newVal)
{
    return Locked([&] { return pelmo::PutProperty(*this, m_fWooferFreq, newVal); });
}

HRESULT CExperiment::get_Parent(IExperiments** pVal)
{
    return GetTypedParent(pVal);
}

HRESULT CExperiment::get_Root(IProject** pVal)
{
    return GetTypedRoot(pVal);
}

// ---- CExperiment: links and catalogue reference ----------------------------------------------

HRESULT CExperiment::ExpMeasureLinks(IExpMeasureLinks** out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    // The collection comes into being on first access. The created flag limits the change mark to
    // that one call, so later reads do not mark the experiment again.
    bool created = false;
    com::ComPtr<IDispatch> links;
    HRESULT hr = GetOwnedCollectionByIid(m_nodeLinks, IID_IExpMeasureLinks, Identity(),
                                         GetRootObject(), &created, links.Put());
    if (FAILED(hr) || !links)
        return hr;
    if (created)
        hr = SetModified(PQ_EV_CREATE, true, false);
    // The typed pointer is fetched only after the marking succeeded; a failing SetModified
    // therefore leaves the caller with null.
    if (SUCCEEDED(hr)) {
        const HRESULT typed =
            links->QueryInterface(IID_IExpMeasureLinks, reinterpret_cast<void**>(out));
        if (FAILED(typed))
            hr = typed;
    }
    return hr;
}

HRESULT CExperiment::get_ExpMeasureLinks(IExpMeasureLinks** pVal)
{
    return Locked([&] { return ExpMeasureLinks(pVal); });
}

// Save falls back on these ids whenever m_pModelConfig is null. They must go when the reference is
// set or cleared on purpose, or a cleared configuration would come back with the next load.
void CExperiment::ForgetStoredCatalogueIds()
{
    for (com::ComBstr& id : m_sStoredCatalogueIds)
        id.Attach(nullptr);
}

HRESULT CExperiment::SetModelConfig(IModelConfig* config)
{
    ForgetStoredCatalogueIds();
    // The old configuration gives its lock back before the new one takes its own. Putting the same
    // configuration again moves a count of 1 to 0 and back to 1, so nothing is gained or lost.
    if (m_pModelConfig)
        MoveModelConfigLock(m_pModelConfig.Get(), -1);
    m_pModelConfig = config;
    if (config)
        MoveModelConfigLock(config, +1);
    return SetModified(PQ_EV_DEFAULT, true, false);
}

HRESULT CExperiment::put_ModelConfig(IModelConfig* newVal)
{
    return Locked([&] {
        // Only a catalogue configuration can carry the lock this reference takes.
        if (newVal && !ModelConfigObject(newVal))
            return E_INVALIDARG;
        return SetModelConfig(newVal);
    });
}

void CExperiment::DeriveModelConfig()
{
    // Without a links collection there is no link to derive from; asking for one here would
    // create it and mark the experiment changed by a mere read.
    if (!m_nodeLinks)
        return;
    com::ComPtr<IExpMeasureLinks> links;
    LONG count = 0;
    if (FAILED(ExpMeasureLinks(links.Put())) || FAILED(links->get_Count(&count)) || count <= 0)
        return;
    com::ComPtr<IExpMeasureLink> link;
    com::ComPtr<IMeasurement> measurement;
    com::ComPtr<IMeasurements> measurements;
    com::ComPtr<ISpkrEQConfig> speakerConfig;
    com::ComPtr<IModelConfig> config;
    // The path climbs from the first link (items count from 1) to its measurement, the
    // measurements collection and the speaker configuration, and takes the model configuration
    // found there. A failed or null step ends the search with the reference still unset, so the
    // next get tries again.
    if (FAILED(links->get_Item(1, link.Put())) || !link ||
        FAILED(link->get_Measurement(measurement.Put())) || !measurement ||
        FAILED(measurement->get_Parent(measurements.Put())) || !measurements ||
        FAILED(measurements->get_Parent(speakerConfig.Put())) || !speakerConfig ||
        FAILED(speakerConfig->get_ModelConfig(config.Put())) || !config ||
        !ModelConfigObject(config.Get()))
        return;
    // This takes a lock and marks the experiment modified, so the first successful derivation
    // turns a get into a change.
    SetModelConfig(config.Get());
}

HRESULT CExperiment::get_ModelConfig(IModelConfig** pVal)
{
    return Locked([&] {
        if (!pVal)
            return E_POINTER;
        *pVal = nullptr;
        if (!m_pModelConfig) {
            DeriveModelConfig();
            // A failed derivation is no error of the get.
            SetErrorInfo(0, nullptr);
        }
        *pVal = m_pModelConfig.Get();
        // The caller receives a reference of its own. Having no configuration is not an error: the
        // result is S_OK with a null pointer.
        if (*pVal)
            (*pVal)->AddRef();
        return S_OK;
    });
}

// ---- CExperiment: display ---------------------------------------------------------------------

HRESULT CExperiment::DisplayName(BSTR* text)
{
    if (!text)
        return E_POINTER;
    *text = nullptr;
    FLOAT angle = 0;
    FLOAT distance = 0;
    HRESULT hr = get_MicAngle(&angle);
    if (SUCCEEDED(hr))
        hr = get_MicDistance(&distance);
    if (FAILED(hr))
        return hr;
    // The unit system is a setting of the project, so without a root no text can be formed.
    CRootBase* root = GetRootObject();
    if (!root)
        return ReportOrphaned();
    // Metric remains in force when the root does not offer IProject; a project that fails to give
    // its units ends the call instead.
    LONG units = PQ_UNITS_METRIC;
    if (auto project = com::QueryAs<IProject>(root->Identity())) {
        hr = project->get_Units(&units);
        if (FAILED(hr))
            return hr;
    }
    // Only an angle of exactly zero counts as on axis. An angle of 0.4 takes the off-axis text
    // and, rounded to no decimals, reads "0 deg off axis".
    const bool onAxis = angle == 0.0f;
    UINT format = 0;
    if (units == PQ_UNITS_METRIC) {
        format = onAxis ? IDS_ON_AXIS_METRIC : IDS_OFF_AXIS_METRIC;
    } else {
        format = onAxis ? IDS_ON_AXIS_IMPERIAL : IDS_OFF_AXIS_IMPERIAL;
        // The distance is held in metres, and only this local copy is converted: 1 m becomes
        // 3.28084 and is shown as "On axis at 3.28 ft".
        distance *= kFeetPerMetre;
    }
    const char16_t* pattern = LoadPelmoString(format);
    // The on-axis patterns have one place, for the distance; the off-axis ones take the angle
    // first and then the distance. A missing pattern counts as an empty text.
    const std::u16string shown = onAxis ? FormatFixed(pattern ? pattern : u"", {distance})
                                        : FormatFixed(pattern ? pattern : u"", {angle, distance});
    *text = com::AllocBstr(shown);
    return *text ? S_OK : E_OUTOFMEMORY;
}

// ---- CExperiment: hooks -----------------------------------------------------------------------

HRESULT CExperiment::FinalConstruct()
{
    m_dtTimestamp = CurrentLocalDate();
    return S_OK;
}

HRESULT CExperiment::InitNew(BOOL isNew)
{
    return InitNewPlainItem(*this, isNew);
}

void CExperiment::FinalRelease()
{
    // The store's copy is written while the links node and the catalogue reference are held.
    CCollectableImpl::FinalRelease();
    m_nodeLinks.Release();
    // Letting go of the object does not lower its lock. The count stands for the stored
    // experiment, and loading that experiment again does not raise it.
    m_pModelConfig = nullptr;
}

HRESULT CExperiment::GetChildCollection(LONG position, VARIANT* out)
{
    // The links are the one child collection offered here. The callback goes through the ordinary
    // getter, so asking for the child can create the collection.
    return ChildCollectionAt(position, 1, out, [&](LONG, IDispatch** child) {
        return get_ExpMeasureLinks(reinterpret_cast<IExpMeasureLinks**>(child));
    });
}

HRESULT CExperiment::SaveChildren(BOOL force)
{
    // The node is passed as it stands, null included. Unlike the getter, saving does not create a
    // links collection for an experiment that never had one.
    return SaveChildCollections({m_nodeLinks.Get()}, force);
}

HRESULT CExperiment::BeforeRemove()
{
    // Going through ExpMeasureLinks creates the collection if there was none, so the emptying
    // below has an object to work on in either case.
    com::ComPtr<IExpMeasureLinks> links;
    const HRESULT hr = ExpMeasureLinks(links.Put());
    if (FAILED(hr))
        return hr; // the removal stops, and the catalogue lock with it stays
    // The reference itself stays until the experiment is released.
    if (m_pModelConfig)
        MoveModelConfigLock(m_pModelConfig.Get(), -1);
    // Emptying needs the collection base and not just an IExpMeasureLinks pointer; an object of
    // another kind ends the call with E_NOINTERFACE.
    auto* collection = dynamic_cast<CCollectionBase*>(ObjectBaseOf(links.Get()));
    return collection ? EmptyAndWithdrawCollection(*collection) : E_NOINTERFACE;
}

HRESULT CExperiment::InterfaceSupportsErrorInfo(REFIID riid)
{
    return Locked([&] {
        return IsEqualIID(riid, IExperiment::iid) || IsEqualIID(riid, IID__Collectable) ? S_OK
                                                                                        : S_FALSE;
    });
}

// ---- CExperiment: stream ----------------------------------------------------------------------

HRESULT CExperiment::Save(IStream* stream)
{
    // The order of the writes is the stream layout that Load reads back. Moving or inserting a
    // field here needs a matching change there, guarded by a version test so that streams already
    // stored stay readable.
    CStreamWriter writer(stream);
    writer.Own([&] { return WriteStreamString(writer, m_sMicSerialNo); });
    writer.Own([&] { return WriteStreamString(writer, m_sKwtSerialNo); });
    writer.Put(m_nCableType);
    writer.Put(m_fMicDistance);
    writer.Put(m_fMicHeight);
    writer.Put(m_fMicAngle);
    writer.Put(m_nAverageOver);
    writer.Put(m_nSignalType);
    writer.Put(m_fTweeterFreq);
    writer.Put(m_fMidrangeFreq);
    writer.Put(m_fWooferFreq);
    writer.Own([&] { return WriteChildReference(writer, m_nodeLinks.Get()); });

    // The catalogue configuration by its three ids; the stored ones while it is unresolved.
    com::ComBstr ids[3];
    if (m_pModelConfig) {
        writer.Then([&] { return CatalogueIds(ids); });
    } else {
        // The ids keep the order manufacturer, model, configuration in CatalogueIds, here and in
        // ReadModelConfig. With neither a reference nor stored ids, three null texts are written.
        for (std::size_t i = 0; i < 3; ++i)
            ids[i] = m_sStoredCatalogueIds[i];
    }
    for (const com::ComBstr& id : ids)
        writer.Own([&] { return WriteStreamString(writer, id); });
    return writer.Status();
}

HRESULT CExperiment::CatalogueIds(com::ComBstr (&ids)[3]) const
{
    com::ComPtr<IManufacturer> manufacturer;
    com::ComPtr<IModel> model;
    // Each step runs only while the previous ones succeeded. A success code with a null
    // manufacturer or model is turned into E_POINTER, because both are dereferenced further down.
    HRESULT hr = m_pModelConfig->get_Manufacturer(manufacturer.Put());
    if (SUCCEEDED(hr) && !manufacturer)
        hr = E_POINTER;
    if (SUCCEEDED(hr))
        hr = m_pModelConfig->get_Model(model.Put());
    if (SUCCEEDED(hr) && !model)
        hr = E_POINTER;
    if (SUCCEEDED(hr))
        hr = manufacturer->get_ID(ids[0].Put());
    if (SUCCEEDED(hr))
        hr = model->get_ID(ids[1].Put());
    if (SUCCEEDED(hr))
        hr = m_pModelConfig->get_ID(ids[2].Put());
    return hr;
}

HRESULT CExperiment::ReadModelConfig(CByteReader& reader)
{
    CRootBase* root = GetRootObject();
    // The library is reached through the project. No root, a root that is not a project, or a
    // failing get_Specifications all lead to the same path: the ids are read but not resolved.
    auto project = root ? com::QueryAs<IProject>(root->Identity()) : nullptr;
    com::ComPtr<ISpecifications> library;
    if (!project || FAILED(project->get_Specifications(library.Put())))
        library = nullptr;

    com::ComBstr ids[3];
    // All three texts are read into locals before the members change, so a failure partway leaves
    // the ids stored earlier as they were.
    for (com::ComBstr& id : ids) {
        const HRESULT hr = ReadStreamString(reader, id.Put());
        // Without a library the texts are only kept for writing back, so a damaged tail
        // costs nothing but them.
        if (FAILED(hr))
            return library ? hr : S_OK;
    }
    // Until the reference resolves, the stored ids are written back unchanged: saving an
    // experiment that was read without its library must not lose its catalogue entry.
    for (std::size_t i = 0; i < 3; ++i)
        m_sStoredCatalogueIds[i] = ids[i];
    if (!library)
        return S_OK;

    // Nothing that fails to resolve is an error: the experiment just has no configuration.
    const auto find = [](_Collection* collection, BSTR id, REFIID iid, void** out) {
        com::ComVariant found;
        // Only S_OK counts as found. S_FALSE is a success code too, so a SUCCEEDED test would let
        // a miss through to the variant check.
        if (!collection || !id || collection->FindID(id, 0, &found) != S_OK ||
            V_VT(&found) != VT_DISPATCH || !V_DISPATCH(&found))
            return false;
        return SUCCEEDED(V_DISPATCH(&found)->QueryInterface(iid, out)) && *out;
    };
    com::ComPtr<IManufacturers> manufacturers;
    com::ComPtr<IManufacturer> manufacturer;
    com::ComPtr<IModels> models;
    com::ComPtr<IModel> model;
    com::ComPtr<IModelConfigs> configs;
    com::ComPtr<IModelConfig> config;
    // Each id is looked up inside the object found by the one before it: manufacturer, then its
    // models, then the model's configurations. The chain stops at the first miss, so a later step
    // never uses a pointer that was not filled.
    if (SUCCEEDED(library->get_Manufacturers(manufacturers.Put())) &&
        find(manufacturers.Get(), ids[0], IID_IManufacturer, manufacturer.PutVoid()) &&
        SUCCEEDED(manufacturer->get_Models(models.Put())) &&
        find(models.Get(), ids[1], IID_IModel, model.PutVoid()) &&
        SUCCEEDED(model->get_ModelConfigs(configs.Put())) &&
        find(configs.Get(), ids[2], IID_IModelConfig, config.PutVoid())) {
        m_pModelConfig = config; // its lock is in the stored count already
        // From now on Save takes the ids from the live objects, so the stored texts have done
        // their work.
        ForgetStoredCatalogueIds();
    }
    // Failed lookups may have left error information behind, which would not fit the S_OK returned
    // here.
    SetErrorInfo(0, nullptr);
    return S_OK;
}

HRESULT CExperiment::Load(IStream* stream, DWORD schemaVersion, BOOL fromStore)
{
    // Only the low 16 bits are compared: a schemaVersion of 0x10005 is read as version 5.
    const DWORD version = schemaVersion & 0xFFFF;
    CStreamReader reader(stream);
    reader.Own([&] { return ReadStreamString(reader, m_sMicSerialNo.Put()); });
    reader.Own([&] { return ReadStreamString(reader, m_sKwtSerialNo.Put()); });
    if (!reader.Good())
        return reader.Status();
    // The numbers of the oldest layouts may be missing: each keeps its default then.
    reader.ReadValue(&m_nCableType);
    reader.ReadValue(&m_fMicDistance);
    reader.ReadValue(&m_fMicHeight);
    reader.ReadValue(&m_fMicAngle);
    reader.ReadValue(&m_nAverageOver);
    reader.ReadValue(&m_nSignalType);
    // A version 0 stream is read no further than the signal type: no frequencies, links reference
    // or catalogue ids.
    if (version == 0)
        return S_OK;
    // The layout grows by version: 1 goes from the signal type straight to the links reference, 2
    // puts the tweeter and midrange frequencies before it, 3 adds the woofer frequency, and 5
    // appends the catalogue ids.
    if (version >= 2) {
        reader.ReadValue(&m_fTweeterFreq);
        reader.ReadValue(&m_fMidrangeFreq);
    }
    if (version >= 3)
        reader.ReadValue(&m_fWooferFreq);

    CRootBase* root = GetRootObject();
    // Without a root bind is false, which is also the case in which the store passed on below is
    // null.
    const bool bind = fromStore && root;
    CObjectNode* (*createLinks)() = NodeFactoryOf(IID_IExpMeasureLinks);
    if (bind && !createLinks) {
        // A stored links collection needs its class to be read.
        WORD flag = 0;
        // Without a factory only the leading flag can be read. Zero means that no collection was
        // stored, and loading goes on with the catalogue ids; any other value announces a
        // collection that cannot be built.
        const HRESULT hr = reader.ReadValue(&flag);
        if (FAILED(hr))
            return hr;
        if (flag != 0)
            return E_NOINTERFACE;
    } else {
        TInstancePtr<CObjectNode> links;
        const HRESULT hr = ReadChildReferenceOf(reader, root ? &root->m_store : nullptr, bind,
                                                createLinks, IID_IExpMeasureLinks, &links);
        if (FAILED(hr))
            return hr;
        // The member changes only after the reference was read successfully, so a failed read
        // leaves the node it held.
        m_nodeLinks.Assign(links.get());
    }
    if (version < 5)
        return S_OK;
    return ReadModelConfig(reader);
}

HRESULT CExperiment::LoadCopied(IStream* stream, DWORD version, IDispatch*, BOOL)
{
    // A copy is one more holder of the catalogue configuration and takes a lock of its own;
    // a target that held another configuration gives that one's lock back.
    com::ComPtr<IModelConfig> previous = std::move(m_pModelConfig);
    // The reference was moved out above, so whatever m_pModelConfig holds after Load came from the
    // stream and not from the target's earlier state.
    const HRESULT hr = Load(stream, version, TRUE);
    if (FAILED(hr)) {
        // No lock has moved at this point, so putting the old reference back is enough to keep it
        // in step with its count.
        if (!m_pModelConfig)
            m_pModelConfig = previous;
        return hr;
    }
    // Copying an experiment that refers to A onto one that refers to B lowers B by one and raises
    // A by one. If both refer to A, with a count of 2, it goes to 1 and back to 2.
    if (previous)
        MoveModelConfigLock(previous.Get(), -1);
    if (m_pModelConfig)
        MoveModelConfigLock(m_pModelConfig.Get(), +1);
    return hr;
}

namespace {

const ClassRegistration kExperimentRegistration(ToObjectId(IExperiment::iid),
                                                ClassRecordOf<CExperiment>("CExperiment"));
const ClassRegistration kExperimentsRegistration(ToObjectId(IExperiments::iid),
                                                 ClassRecordOf<CExperiments>("CExperiments"));

} // namespace
