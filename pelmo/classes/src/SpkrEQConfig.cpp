/*
 * Implements a speaker's configuration, which links to a model configuration of the specifications
 * library and owns the corrections and measurements made for it, and the collection of such
 * configurations. The link is held three ways: as a live pointer, as the id text that is stored,
 * and as a configuration number. Setting a link clears the old one and both collections and then
 * counts the new reference. Loading reads id and number from several stream layouts and resolves
 * them against the library, adding a model configuration if the id is not found. Most calls need
 * the owner chain up to the speaker and project.
 */
#include "pelmo/classes/SpkrEQConfig.h"

#include "SpeakerSupport.h"

#include "pelmo/ChildReference.h"
#include "pelmo/ClassMap.h"
#include "pelmo/ErrorReport.h"
#include "pelmo/RootBase.h"
#include "pelmo/StreamAdapters.h"
#include "pelmo/Timestamp.h"
#include "pelmo/classes/CatalogueInterfaces.h"
#include "pelmo/classes/Measurement.h"
#include "pelmo/classes/RootInterfaces.h"
#include "pelmo/classes/Roots.h"
#include "pelmo/classes/SpeakerEQ.h"

using namespace speaker_support;

namespace {

// The names of the four arrangements as the oldest streams wrote them.
constexpr UINT kFirstConfigName = 3001;
// Load compares the configuration name in version 0 streams with the last four texts, so changing
// one breaks the reading of those streams. Their ids must stay consecutive, since the number is
// computed from the id.
const PelmoStringRegistration kStrings({{118, u"CONFIGS"},
                                        {3001, u"Passive"},
                                        {3002, u"Biamp"},
                                        {3003, u"Triamp"},
                                        {3004, u"SubWoofer"}});

// Null both when the root is not a project and when the project has no library, so callers cannot
// tell the two apart.
CSpecifications* LibraryOf(CObjectBase& item)
{
    auto* project = dynamic_cast<CProject*>(item.GetRootObject());
    return project ? project->GetSpecificationsObject() : nullptr;
}

} // namespace

HRESULT CSpkrEQConfig::FinalConstruct()
{
    // 0 stands for no known number; Load replaces it by asking the measurements.
    m_nConfigId = 0;
    m_dtTimestamp = CurrentLocalDate();
    return S_OK;
}

void CSpkrEQConfig::FinalRelease()
{
    // The base class is released before the child nodes and the link. Locks is not lowered here;
    // that is done by Empty when the item is removed or relinked.
    CCollectableImpl::FinalRelease();
    m_nodeCorrections.Release();
    m_nodeMeasurements.Release();
    m_spModelConfig = nullptr;
}

HRESULT CSpkrEQConfig::InitNew(BOOL isNew)
{
    return InitNewPlainItem(*this, isNew);
}

HRESULT CSpkrEQConfig::InterfaceSupportsErrorInfo(REFIID riid)
{
    return IsEqualIID(riid, ISpkrEQConfig::iid) || IsEqualIID(riid, IID__Collectable) ? S_OK
                                                                                      : S_FALSE;
}

CSpeakerEQ* CSpkrEQConfig::Speaker()
{
    // Two steps up: first the collection of configurations, then its owner. The result is null if
    // either step fails or the owner is of another class.
    return dynamic_cast<CSpeakerEQ*>(ParentOf(ParentOf(this)));
}

// ---- Child collections -----------------------------------------------------------------------

HRESULT CSpkrEQConfig::get_Corrections(ICorrections** pVal)
{
    return Locked([&] {
        if (!pVal)
            return E_POINTER;
        *pVal = nullptr;
        bool created = false;
        com::ComPtr<IDispatch> collection;
        HRESULT hr = GetOwnedCollectionByIid(m_nodeCorrections, IID_ICorrections, Identity(),
                                             GetRootObject(), &created, collection.Put());
        if (FAILED(hr) || !collection)
            return hr;
        hr = collection->QueryInterface(IID_ICorrections, reinterpret_cast<void**>(pVal));
        // The reference to the new collection is part of this object's stream, so its creation
        // must cause a save.
        if (SUCCEEDED(hr) && created)
            SetModified(PQ_EV_CREATE, true, false);
        return hr;
    });
}

HRESULT CSpkrEQConfig::get_Measurements(IMeasurements** pVal)
{
    return Locked([&] {
        bool created = false;
        // The class of this collection is known here, so the typed helper checks and fills `pVal`
        // without a separate QueryInterface.
        const HRESULT hr = GetOwnedCollectionOf<CMeasurements>(m_nodeMeasurements, Identity(),
                                                               GetRootObject(), &created, pVal);
        if (SUCCEEDED(hr) && created)
            SetModified(PQ_EV_CREATE, true, false);
        return hr;
    });
}

HRESULT CSpkrEQConfig::GetChildCollection(LONG position, VARIANT* out)
{
    // Position 0 is corrections and 1 is measurements, the same order as in SaveChildren and the
    // stream.
    return ChildCollectionAt(position, 2, out, [&](LONG at, IDispatch** child) {
        return at == 0 ? get_Corrections(reinterpret_cast<ICorrections**>(child))
                       : get_Measurements(reinterpret_cast<IMeasurements**>(child));
    });
}

HRESULT CSpkrEQConfig::SaveChildren(BOOL force)
{
    return SaveChildCollections({m_nodeCorrections.Get(), m_nodeMeasurements.Get()}, force);
}

// Removes the link first and the contents second. A failure in a collection therefore leaves the
// configuration already unlinked, and a failure in corrections leaves the measurements unvisited.
HRESULT CSpkrEQConfig::Empty()
{
    if (m_spModelConfig) {
        // The count has to fall while the pointer still names its target. Id text and pointer are
        // then cleared together, but m_nConfigId keeps its value.
        LowerLocks(m_spModelConfig.Get());
        m_modelConfigId.Attach(nullptr);
        m_spModelConfig = nullptr;
    }
    const HRESULT corrections =
        EmptyChildCollection(m_nodeCorrections, IID_ICorrections, Identity(), GetRootObject());
    if (FAILED(corrections))
        return corrections;
    const HRESULT measurements =
        EmptyChildCollection(m_nodeMeasurements, IID_IMeasurements, Identity(), GetRootObject());
    if (FAILED(measurements))
        return measurements;
    // S_FALSE tells the caller that at least one collection could not be emptied completely,
    // although neither call failed.
    return corrections == S_OK && measurements == S_OK ? S_OK : S_FALSE;
}

HRESULT CSpkrEQConfig::BeforeRemove()
{
    return Empty();
}

// ---- Model configuration ---------------------------------------------------------------------

HRESULT CSpkrEQConfig::get_ModelConfig(IModelConfig** pVal)
{
    return Locked([&] {
        if (!pVal)
            return E_POINTER;
        *pVal = nullptr;
        if (!m_spModelConfig)
            return Report(IDS_E_NOOBJECT);
        *pVal = m_spModelConfig.Get();
        (*pVal)->AddRef();
        return S_OK;
    });
}

HRESULT CSpkrEQConfig::SetModelConfig(IModelConfig* value)
{
    CSpeakerEQ* speaker = Speaker();
    if (!speaker)
        return ReportOrphaned();
    // Passing null does more than unlink: corrections and measurements are emptied as well, and
    // S_OK is returned whatever came of it.
    if (!value) {
        Empty();
        return S_OK;
    }
    // Must come before Empty: setting the same configuration again would otherwise delete its
    // corrections and measurements.
    if (m_spModelConfig && com::IsSameObject(m_spModelConfig.Get(), value))
        return S_OK;
    // The value's parent is its collection and the parent of that is the model, which must be the
    // very model this speaker uses. A configuration of another model is refused with nothing
    // changed.
    CObjectBase* collection = ParentOfInterface(value);
    if (!collection)
        return ReportOrphaned();
    CObjectBase* model = ParentOf(collection);
    if (!model || !speaker->Model() || !com::IsSameObject(model->Identity(), speaker->Model()))
        return E_INVALIDARG;
    if (!LibraryOf(*this))
        return E_INVALIDARG;
    // Both values are read before anything changes, so that a failing read leaves the old
    // link's count and the new one's untouched.
    com::ComBstr id;
    LONG configId = 0;
    HRESULT hr = value->get_ID(id.Put());
    if (SUCCEEDED(hr))
        hr = value->get_ConfigID(&configId);
    if (FAILED(hr)) {
        PropagateErrorInfo();
        return hr;
    }
    // Runs before the three assignments because it clears the id and the pointer itself; called
    // later, it would wipe out the new link and lower the wrong count.
    Empty(); // its result does not stop the change
    m_modelConfigId = std::move(id);
    m_spModelConfig = value;
    m_nConfigId = configId;
    // Done last, with the new link in place; the collection whose parent lookup this repeats was
    // already found above.
    return RaiseLocks(value);
}

HRESULT CSpkrEQConfig::put_ModelConfig(IModelConfig* newVal)
{
    return Locked([&] {
        // Both values are taken before SetModelConfig, which replaces the pointer they are
        // computed from.
        const bool wasLinked = m_spModelConfig;
        const bool same =
            newVal && m_spModelConfig && com::IsSameObject(m_spModelConfig.Get(), newVal);
        const HRESULT hr = SetModelConfig(newVal);
        // The new link must reach the file even for a configuration already stored.
        if (hr == S_OK && !same && (newVal || wasLinked))
            SetModified(PQ_EV_DEFAULT, true, false);
        return hr;
    });
}

HRESULT CSpkrEQConfig::get_Config(IConfig** pVal)
{
    return Locked([&] {
        if (!pVal)
            return E_POINTER;
        *pVal = nullptr;
        CRootBase* root = GetRootObject();
        // Without a link there is no number to look up, and this is reported in the same way as a
        // missing root.
        if (!root || !m_spModelConfig)
            return ReportOrphaned();
        LONG configId = 0;
        HRESULT hr = m_spModelConfig->get_ConfigID(&configId);
        auto project = com::QueryAs<IProject>(root->Identity());
        com::ComPtr<IConfigs> configs;
        if (SUCCEEDED(hr))
            hr = project ? project->get_Configs(configs.Put()) : E_NOINTERFACE;
        // The number serves as the item position in the project's own list, so the result comes
        // from the project and not from the linked object.
        if (SUCCEEDED(hr))
            hr = configs->get_Item(configId, pVal);
        return hr;
    });
}

HRESULT CSpkrEQConfig::get_ConfigID(LONG* pVal)
{
    return Locked([&] {
        if (!pVal)
            return E_POINTER;
        com::ComPtr<IConfig> config;
        // The number is asked of the resolved configuration, not taken from m_nConfigId, so the
        // call fails while no link is set even if a number was loaded.
        HRESULT hr = get_Config(config.Put());
        if (SUCCEEDED(hr))
            hr = config->get_ConfigID(pVal);
        return hr;
    });
}

HRESULT CSpkrEQConfig::OutputCount(LONG* count)
{
    if (!m_spModelConfig)
        return ReportOrphaned();
    com::ComPtr<IConfig> config;
    // Takes the configuration from the linked object directly, unlike get_Config, so neither root
    // nor project list is needed.
    HRESULT hr = m_spModelConfig->get_Config(config.Put());
    if (SUCCEEDED(hr))
        hr = config ? config->get_OutputCount(count) : E_POINTER;
    return hr;
}

HRESULT CSpkrEQConfig::ResetCatalogLink()
{
    // The current id and number are written first, because the next load resolves the link from
    // them. If saving fails, the live link is kept and the object still counts as loaded.
    SetModified(PQ_EV_DEFAULT, true, true);
    const HRESULT hr = SaveToStore(false, false);
    if (FAILED(hr))
        return hr;
    // Locks is left alone here, and ResolveModelConfig does not raise it either, so the reference
    // is not counted twice by a reload.
    m_spModelConfig = nullptr;
    m_bLoaded = false;
    return S_OK;
}

HRESULT CSpkrEQConfig::get_Parent(ISpkrEQConfigs** pVal)
{
    return GetTypedParent(pVal);
}

HRESULT CSpkrEQConfig::get_Root(IProject** pVal)
{
    return GetTypedRoot(pVal);
}

// ---- Names -----------------------------------------------------------------------------------

bool CSpkrEQConfig::DerivedName(std::shared_ptr<const std::u16string>* name)
{
    // False leaves `*name` untouched and means that no name can be taken from a link.
    if (!m_spModelConfig)
        return false;
    auto* linked = dynamic_cast<CItemBase*>(ObjectBaseOf(m_spModelConfig.Get()));
    if (!linked)
        return false;
    *name = linked->ItemName();
    return true;
}

HRESULT CSpkrEQConfig::DisplayName(BSTR* text)
{
    if (!text)
        return E_POINTER;
    *text = nullptr;
    CSpeakerEQ* speaker = Speaker();
    if (!speaker)
        return ReportOrphaned();
    com::ComBstr speakerName;
    const HRESULT hr = speaker->DisplayName(speakerName.Put());
    if (FAILED(hr))
        return hr;
    std::u16string result(speakerName.View());
    // Speaker "A" with configuration "Biamp" gives "A (Biamp)"; an item without a name gives "A
    // ()".
    result += u" (";
    if (const auto name = ItemName())
        result += *name;
    result += u")";
    return ToBstr(result, text);
}

HRESULT CSpkrEQConfig::FQName(BSTR* text)
{
    if (!text)
        return E_POINTER;
    *text = nullptr;
    CSpeakerEQ* speaker = Speaker();
    if (!speaker)
        return ReportOrphaned();
    com::ComBstr speakerName;
    speaker->DisplayName(speakerName.Put()); // its failure leaves the speaker's part empty
    std::u16string result(speakerName.View());
    // The same parts as in DisplayName, joined as "A/Biamp".
    result += u"/";
    if (const auto name = ItemName())
        result += *name;
    return ToBstr(result, text);
}

// ---- Stream ----------------------------------------------------------------------------------

HRESULT CSpkrEQConfig::Load(IStream* stream, DWORD schemaVersion, BOOL fromStore)
{
    CRootBase* root = GetRootObject();
    if (!root || !Speaker())
        return ReportOrphaned();
    // Only the low 16 bits carry the version here: 0x00010002 is read as version 2.
    const DWORD version = schemaVersion & 0xFFFF;
    CStreamReader reader(stream);
    TInstancePtr<CObjectNode> corrections;
    TInstancePtr<CObjectNode> measurements;
    // The corrections' class is reached through the class map.
    const ClassRecord* correctionsRecord = ClassMap::Get().Find(ToObjectId(IID_ICorrections));
    // Corrections come before measurements in each version. A null factory is passed on when the
    // class is not registered, leaving the refusal to the reader.
    reader.Own([&] {
        return ReadOwnedChild(reader, root, fromStore,
                              correctionsRecord ? correctionsRecord->createNode : nullptr,
                              IID_ICorrections, &corrections);
    });
    reader.Own([&] {
        return ReadOwnedChild(reader, root, fromStore, &CObjectNodeT<CMeasurements>::Create,
                              IID_IMeasurements, &measurements);
    });
    // The members change only after both references have been read, so a stream cut short before
    // that point leaves the old child nodes in place.
    if (!reader.Good())
        return reader.Status();
    m_nodeCorrections.Assign(corrections.get());
    m_nodeMeasurements.Assign(measurements.get());
    m_spModelConfig = nullptr;

    bool linkData = true;
    // Streams up to version 2 say with a 16-bit flag whether link data follows. Later ones have no
    // flag and always carry the data; reading one there would shift everything after it.
    if (version <= 2) {
        WORD flag = 0;
        reader.Get(&flag);
        linkData = flag != 0;
    }
    if (linkData) {
        reader.Own([&] { return ReadText(reader, &m_modelConfigId); });
        if (version == 0) {
            com::ComBstr name;
            reader.Own([&] { return ReadText(reader, &name); });
            // Stops before the comparison, as a name that was not read must not choose a number.
            if (!reader.Good())
                return reader.Status();
            // The position of the matching text becomes the number: "Triamp" is 3003, and 3003 -
            // 3001 + 1 = 3. A name that matches none leaves the number as it was.
            for (UINT id = kFirstConfigName; id < kFirstConfigName + 4; ++id)
                if (const char16_t* text = LoadPelmoString(id); text && name.View() == text)
                    m_nConfigId = static_cast<LONG>(id - kFirstConfigName + 1);
        } else {
            // Version 1 has one more text between the id and the number. It is read only to move
            // past it.
            com::ComBstr dropped;
            if (version == 1)
                reader.Own([&] { return ReadText(reader, &dropped); });
            reader.Get(&m_nConfigId);
        }
    }
    if (!reader.Good())
        return reader.Status();
    // Numbers 1 to 4 are accepted as stored; 0 or, for example, 7 leads to the measurements being
    // asked.
    if (m_nConfigId == 0 || m_nConfigId > 4)
        ConfigIdFromMeasurements();
    // Comes last because it needs the id text and, when the id is not found, the number settled
    // just above.
    return ResolveModelConfig();
}

void CSpkrEQConfig::ConfigIdFromMeasurements()
{
    // Without a measurements collection there is no measurement to ask.
    LONG fallback = 1;
    if (m_nodeMeasurements) {
        bool created = false;
        com::ComPtr<IMeasurements> collection;
        // The condition below relies on its order: each call uses what the one before delivered,
        // and the array is examined only once the variant is known to hold one. Any miss leads to
        // the fallback after the block.
        LONG count = 0;
        com::ComPtr<IMeasurement> first;
        com::ComVariant data;
        if (SUCCEEDED(GetOwnedCollectionOf<CMeasurements>(
                m_nodeMeasurements, Identity(), GetRootObject(), &created, collection.Put())) &&
            SUCCEEDED(collection->get_Count(&count)) && count > 0 &&
            SUCCEEDED(collection->get_Item(1, first.Put())) && SUCCEEDED(first->get_Data(&data)) &&
            (V_VT(&data) & VT_ARRAY) && V_ARRAY(&data) && SafeArrayGetDim(V_ARRAY(&data)) == 2) {
            // These starting values amount to 0 columns, so if the bounds cannot be read the
            // number is not changed.
            LONG lower = 0, upper = -1;
            SafeArrayGetLBound(V_ARRAY(&data), 2, &lower);
            SafeArrayGetUBound(V_ARRAY(&data), 2, &upper);
            // Widened before subtracting, so that extreme bounds cannot overflow. Bounds 1 and 3
            // give 3 columns, hence number 3.
            const LONGLONG columns = static_cast<LONGLONG>(upper) - lower + 1;
            if (columns >= 1 && columns <= 4)
                m_nConfigId = static_cast<LONG>(columns);
            return;
        }
    }
    m_nConfigId = fallback;
}

HRESULT CSpkrEQConfig::ResolveModelConfig()
{
    CSpecifications* library = LibraryOf(*this);
    CSpeakerEQ* speaker = Speaker();
    // Loading must also succeed where nothing can be resolved yet. The link stays empty, but id
    // and number are kept and will be saved again.
    if (!library || !speaker || !speaker->Model())
        return S_OK;
    com::ComPtr<IModelConfigs> modelConfigs;
    if (FAILED(speaker->Model()->get_ModelConfigs(modelConfigs.Put())) || !modelConfigs)
        return S_OK;
    com::ComVariant found;
    // The stored id is tried first. Only S_OK with a real object counts as found; everything else
    // leads to the branch that adds a configuration to the model.
    if (modelConfigs->FindID(m_modelConfigId.Get(), 0, &found) == S_OK &&
        V_VT(&found) == VT_DISPATCH && V_DISPATCH(&found)) {
        auto modelConfig = com::QueryAs<IModelConfig>(V_DISPATCH(&found));
        if (!modelConfig)
            return S_OK;
        m_spModelConfig = modelConfig;
    } else {
        auto specifications = com::QueryAs<ISpecifications>(library->Identity());
        com::ComPtr<IConfigs> configs;
        HRESULT hr = specifications ? specifications->get_Configs(configs.Put()) : E_NOINTERFACE;
        com::ComPtr<IConfig> config;
        // The number selects the library configuration from which the new model configuration is
        // made. A failure here is returned and fails the load, unlike the other dead ends, which
        // leave the link empty and return S_OK.
        if (SUCCEEDED(hr))
            hr = configs->get_Item(m_nConfigId, config.Put());
        if (FAILED(hr))
            return hr;
        com::ComPtr<IModelConfig> modelConfig;
        if (FAILED(modelConfigs->Add(config.Get(), modelConfig.Put())) || !modelConfig)
            return S_OK;
        CObjectBase* base = ObjectBaseOf(modelConfig.Get());
        if (!base)
            return S_OK;
        // A stored text that is not an identity leaves the object the one it has.
        ObjectId wanted;
        // The new object takes over the id from the stream, so that the next load finds it by
        // FindID and does not add another.
        if (ParseObjectId(m_modelConfigId.Get(), &wanted) && !wanted.IsNull())
            library->m_store.ReassignId(wanted, base->Node().m_id);
        // Read back from the node after the reassignment, so the text names the id the object
        // really has, even if the stored one was unusable.
        m_modelConfigId.Attach(com::AllocBstr(ObjectIdToGuidText(base->Node().m_id)));
        m_spModelConfig = modelConfig;
    }
    // The linked object has the last word on the number, overriding what the stream or the
    // measurements gave. If it cannot answer, the earlier value stands.
    LONG configId = 0;
    if (SUCCEEDED(m_spModelConfig->get_ConfigID(&configId)))
        m_nConfigId = configId;
    return S_OK;
}

HRESULT CSpkrEQConfig::Save(IStream* stream)
{
    if (!GetRootObject())
        return ReportOrphaned();
    // This is the layout Load expects for versions above 2: two child references, the id text and
    // the number, without flag or name. A change of order or content needs a matching branch in
    // Load.
    CStreamWriter writer(stream);
    writer.Own([&] { return WriteChildReference(writer, m_nodeCorrections.Get()); });
    writer.Own([&] { return WriteChildReference(writer, m_nodeMeasurements.Get()); });
    writer.Own([&] { return WriteText(writer, m_modelConfigId); });
    writer.Put(m_nConfigId);
    return writer.Status();
}

// ---- Collection ------------------------------------------------------------------------------

HRESULT CSpkrEQConfigs::get_Item(LONG Index, ISpkrEQConfig** pVal)
{
    return GetTypedItem(Index, pVal);
}

HRESULT CSpkrEQConfigs::get_Parent(ISpeakerEQ** pVal)
{
    return GetTypedParent(pVal);
}

HRESULT CSpkrEQConfigs::get_Root(IProject** pVal)
{
    return GetTypedRoot(pVal);
}

HRESULT CSpkrEQConfigs::Add(IModelConfig* pCfg, ISpkrEQConfig** pVal)
{
    return Locked([&] {
        if (!pCfg)
            return E_POINTER;
        if (!dynamic_cast<CSpeakerEQ*>(ParentOf(this)))
            return ReportOrphaned();
        // The root of the given configuration is its library, which is needed both for the
        // comparison below and for a project that has none yet.
        com::ComPtr<ISpecifications> configLibrary;
        HRESULT hr = pCfg->get_Root(configLibrary.Put());
        if (FAILED(hr)) {
            PropagateErrorInfo();
            return hr;
        }
        // Four steps up from the given configuration. The object found is not used further; the
        // climb only makes sure that the configuration is still attached to a complete chain.
        CObjectBase* manufacturer = ParentOf(ParentOf(ParentOf(ParentOfInterface(pCfg))));
        if (!manufacturer)
            return ReportOrphaned();
        CSpecifications* library = LibraryOf(*this);
        // A project works with one library, so a configuration from a different one is refused.
        // Having none is allowed at this point.
        if (library && !com::IsSameObject(library->Identity(), configLibrary.Get()))
            return E_INVALIDARG;
        com::ComBstr name;
        if (FAILED(hr = pCfg->get_Name(name.Put()))) {
            PropagateErrorInfo();
            return hr;
        }
        // An empty list cannot contain the name, so the search is skipped. A duplicate is refused
        // before the project or the list is changed.
        if (!m_items.empty()) {
            com::ComVariant found;
            if (FindByName(name.Get(), &found) == S_OK)
                return Report(IDS_E_DUPLICATENAME);
        }
        CRootBase* root = GetRootObject();
        if (!root)
            return ReportOrphaned();
        // The last argument check before the first change, so a null `pVal` leaves no library set
        // on the project.
        if (!pVal)
            return E_POINTER;
        // Taken before the configuration joins the list: the project's re-linking of its
        // speakers must not meet the half-made configuration.
        if (!library) {
            auto project = com::QueryAs<IProject>(root->Identity());
            if (!project)
                return E_NOINTERFACE;
            if (FAILED(hr = project->put_Specifications(configLibrary.Get())))
                return hr;
        }
        // The item gets its name from the model configuration, and the callback sets the link on
        // it. The callback uses SetModelConfig and not put_ModelConfig, so linking does not itself
        // mark the new item modified.
        return AddNamedItem(*this, name.Get(), reinterpret_cast<IDispatch**>(pVal), false,
                            [pCfg](IDispatch* item) {
                                if (auto* config = UnknownToObject<CSpkrEQConfig>(item))
                                    config->SetModelConfig(pCfg); // not checked
                                return S_OK;
                            });
    });
}

namespace {

// Load and the child getters find classes by these ids, so each stored interface id needs its
// entry.
const ClassRegistration kConfigClass(ToObjectId(IID_ISpkrEQConfig),
                                     ClassRecordOf<CSpkrEQConfig>("CSpkrEQConfig"));
const ClassRegistration kConfigsClass(ToObjectId(IID_ISpkrEQConfigs),
                                      ClassRecordOf<CSpkrEQConfigs>("CSpkrEQConfigs"));

} // namespace
