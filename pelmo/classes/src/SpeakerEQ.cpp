/*
 * Implements a speaker, which owns a configurations collection and can link to a model in a
 * specifications library, and the project's collection of speakers. The link is stored as four
 * texts, the identities and names of manufacturer and model, while m_spModel holds the live
 * object. Load reads the texts and ResolveModel finds or adds the matching library entries.
 * CSpeakerEQs::Add goes the other way: it starts from a live model, and AttachModel takes the
 * texts from it. m_bCatalogue says that the texts are valid and can be true while m_spModel is
 * null.
 */
#include "pelmo/classes/SpeakerEQ.h"

#include "SpeakerSupport.h"

#include "pelmo/ChildReference.h"
#include "pelmo/ClassMap.h"
#include "pelmo/ErrorReport.h"
#include "pelmo/RootBase.h"
#include "pelmo/StreamAdapters.h"
#include "pelmo/Timestamp.h"
#include "pelmo/classes/CatalogueInterfaces.h"
#include "pelmo/classes/RootInterfaces.h"
#include "pelmo/classes/Roots.h"
#include "pelmo/classes/SpeakerCatalogue.h"
#include "pelmo/classes/SpkrEQConfig.h"

#include <functional>

using namespace speaker_support;

namespace {

const PelmoStringRegistration kStrings({{105, u"SPEAKERS"}});

// The specifications library that the item's project links to, or null.
CSpecifications* LibraryOf(CObjectBase& item)
{
    // An item with no root, or under a root that is not a project, gives null just like a project
    // with no library. ResolveModel then stops quietly, while CSpeakerEQs::Add links the model's
    // own library to the project.
    auto* project = dynamic_cast<CProject*>(item.GetRootObject());
    return project ? project->GetSpecificationsObject() : nullptr;
}

// A catalogue object found in `collection` by its stored identity, else by its stored name,
// else added under that name and moved to the stored identity when the library does not use
// it. `storedId` then holds the identity the object has.
struct CatalogueMatch
{
    com::ComPtr<IDispatch> object;
    // Set when the stored identity was not found but the name was, which tells ResolveModel that
    // the stored identities are out of date.
    bool byName = false;
    // Set when the library had to be extended, in which case the identity text may have changed
    // too and the speaker needs saving.
    bool added = false;
};

// The identity is tried first because a name may have been edited since the speaker was saved.
// `storedId` is rewritten only when an entry is added; after a match by name it still holds the
// old text, and the caller has to replace it.
HRESULT FindOrAddEntry(_Collection* collection, CRootBase* library, com::ComBstr* storedId,
                       const com::ComBstr& storedName,
                       const std::function<HRESULT(BSTR, IDispatch**)>& add, CatalogueMatch* match)
{
    com::ComVariant found;
    // Anything other than S_OK with a non-null object counts as not found, even a failure code,
    // and moves on to the search by name.
    if (collection->FindID(storedId->Get(), 0, &found) == S_OK && V_VT(&found) == VT_DISPATCH &&
        V_DISPATCH(&found)) {
        match->object = V_DISPATCH(&found);
        return S_OK;
    }
    // The variant is reused as an output, so whatever the first search left in it is released
    // beforehand.
    found.Clear();
    if (collection->FindName(storedName.Get(), &found) == S_OK && V_VT(&found) == VT_DISPATCH &&
        V_DISPATCH(&found)) {
        match->object = V_DISPATCH(&found);
        match->byName = true;
        return S_OK;
    }
    com::ComPtr<IDispatch> added;
    const HRESULT hr = add(storedName.Get(), added.Put());
    // A call that reports success but delivers no object is turned into E_FAIL, so the code below
    // can rely on `added`.
    if (FAILED(hr) || !added)
        return FAILED(hr) ? hr : E_FAIL;
    CObjectBase* base = ObjectBaseOf(added.Get());
    if (!base)
        return E_NOINTERFACE;
    // A stored text that is not an identity leaves the new object its fresh one, so that no
    // object of the library takes the all-zero identity.
    ObjectId wanted;
    if (ParseObjectId(storedId->Get(), &wanted) && !wanted.IsNull())
        library->m_store.ReassignId(wanted, base->Node().m_id);
    // The identity is read back from the node instead of copied from `wanted`, since the object
    // keeps its fresh one when the stored text was unusable or the identity was already in use.
    storedId->Attach(com::AllocBstr(ObjectIdToGuidText(base->Node().m_id)));
    match->object = std::move(added);
    match->added = true;
    return S_OK;
}

// A failure on the name can leave `id` already filled, so callers read into local strings and move
// them to the members once everything has succeeded.
HRESULT ReadIdAndName(IUnknown* object, com::ComBstr* id, com::ComBstr* name)
{
    auto item = com::QueryAs<_Collectable>(object);
    if (!item)
        return E_NOINTERFACE;
    HRESULT hr = item->get_ID(id->Put());
    if (SUCCEEDED(hr))
        hr = item->get_Name(name->Put());
    if (FAILED(hr))
        PropagateErrorInfo();
    return hr;
}

} // namespace

HRESULT CSpeakerEQ::FinalConstruct()
{
    m_dtTimestamp = CurrentLocalDate();
    return S_OK;
}

void CSpeakerEQ::FinalRelease()
{
    CCollectableImpl::FinalRelease();
    m_nodeConfigs.Release();
    m_spModel = nullptr;
}

HRESULT CSpeakerEQ::InitNew(BOOL isNew)
{
    return InitNewPlainItem(*this, isNew);
}

HRESULT CSpeakerEQ::InterfaceSupportsErrorInfo(REFIID riid)
{
    return IsEqualIID(riid, ISpeakerEQ::iid) || IsEqualIID(riid, IID__Collectable) ? S_OK : S_FALSE;
}

// Marks the speaker modified only when this call created the collection, so merely reading it does
// not make the speaker need saving. It takes no lock itself: get_SpkrEQConfigs wraps it in Locked,
// and the catalogue functions reach it under the CDataLock of their free-function wrappers.
HRESULT CSpeakerEQ::Configs(ISpkrEQConfigs** out)
{
    bool created = false;
    const HRESULT hr = GetOwnedCollectionOf<CSpkrEQConfigs>(m_nodeConfigs, Identity(),
                                                            GetRootObject(), &created, out);
    if (SUCCEEDED(hr) && created)
        SetModified(PQ_EV_CREATE, true, false);
    return hr;
}

HRESULT CSpeakerEQ::get_SpkrEQConfigs(ISpkrEQConfigs** pVal)
{
    return Locked([&] { return Configs(pVal); });
}

HRESULT CSpeakerEQ::get_Model(IModel** pVal)
{
    return Locked([&] {
        // A speaker without a live model answers with the orphan error, not with success and a
        // null pointer. This is tested before pVal.
        if (!m_spModel)
            return ReportOrphaned();
        if (!pVal)
            return E_POINTER;
        *pVal = m_spModel.Get();
        (*pVal)->AddRef();
        return S_OK;
    });
}

HRESULT CSpeakerEQ::get_Parent(ISpeakerEQs** pVal)
{
    return GetTypedParent(pVal);
}

HRESULT CSpeakerEQ::get_Root(IProject** pVal)
{
    return GetTypedRoot(pVal);
}

HRESULT CSpeakerEQ::GetChildCollection(LONG position, VARIANT* out)
{
    // There is a single child collection, so the callback can ignore the position it is handed.
    return ChildCollectionAt(position, 1, out, [&](LONG, IDispatch** child) {
        return get_SpkrEQConfigs(reinterpret_cast<ISpkrEQConfigs**>(child));
    });
}

HRESULT CSpeakerEQ::SaveChildren(BOOL force)
{
    return SaveChildCollections({m_nodeConfigs.Get()}, force);
}

HRESULT CSpeakerEQ::BeforeRemove()
{
    return EmptyChildCollection(m_nodeConfigs, IID_ISpkrEQConfigs, Identity(), GetRootObject());
}

// ---- Stream ----------------------------------------------------------------------------------

HRESULT CSpeakerEQ::Load(IStream* stream, DWORD, BOOL fromStore)
{
    CRootBase* root = GetRootObject();
    if (!root)
        return ReportOrphaned();
    // The read order must mirror Save: the configurations reference, a WORD flag and, only if the
    // flag is nonzero, the manufacturer identity, model identity, manufacturer name and model
    // name.
    CStreamReader reader(stream);
    TInstancePtr<CObjectNode> configs;
    HRESULT hr = ReadOwnedChild(reader, root, fromStore, &CObjectNodeT<CSpkrEQConfigs>::Create,
                                IID_ISpkrEQConfigs, &configs);
    if (FAILED(hr))
        return hr;
    m_nodeConfigs.Assign(configs.get());
    // The old link is dropped before the flag is read, so a speaker without a catalogue entry, or
    // one that cannot be resolved, does not keep the model of an earlier load.
    m_spModel = nullptr;
    WORD catalogue = 0;
    if (FAILED(hr = reader.ReadValue(&catalogue)))
        return hr;
    m_bCatalogue = catalogue != 0;
    if (!m_bCatalogue)
        return S_OK;
    // All four texts are read before any member changes; a stream that ends early therefore cannot
    // leave a mix of old and new texts.
    com::ComBstr texts[4];
    for (auto& text : texts)
        if (FAILED(hr = ReadText(reader, &text)))
            return hr;
    m_manufacturerId = std::move(texts[0]);
    m_modelId = std::move(texts[1]);
    m_manufacturerName = std::move(texts[2]);
    m_modelName = std::move(texts[3]);
    return ResolveModel();
}

// Turns the stored texts into a live model in two steps, first the manufacturer in the library,
// then the model among that manufacturer's models. It returns S_OK on every path, so an unresolved
// link does not make Load fail; callers that need to know must look at m_spModel.
HRESULT CSpeakerEQ::ResolveModel()
{
    CSpecifications* library = LibraryOf(*this);
    if (!library)
        return S_OK;
    auto specifications = com::QueryAs<ISpecifications>(library->Identity());
    com::ComPtr<IManufacturers> manufacturers;
    if (!specifications || FAILED(specifications->get_Manufacturers(manufacturers.Put())) ||
        !manufacturers)
        return S_OK;

    // Resolution failures leave the speaker unlinked; the stored texts stay for a later load.
    CatalogueMatch manufacturerMatch;
    if (FAILED(FindOrAddEntry(
            manufacturers.Get(), library, &m_manufacturerId, m_manufacturerName,
            [&](BSTR name, IDispatch** out) {
                // Add wants a typed pointer, so the result passes through a local. Its reference
                // goes out through `out` and ends up in the ComPtr inside FindOrAddEntry.
                IManufacturer* added = nullptr;
                const HRESULT hr = manufacturers->Add(name, &added);
                *out = added;
                return hr;
            },
            &manufacturerMatch)))
        return S_OK;
    if (manufacturerMatch.added)
        SetModified(PQ_EV_DEFAULT, true, true);
    // The model is looked up only within this manufacturer, so equal model names under different
    // manufacturers are not confused.
    auto manufacturer = com::QueryAs<IManufacturer>(manufacturerMatch.object.Get());
    com::ComPtr<IModels> models;
    if (!manufacturer || FAILED(manufacturer->get_Models(models.Put())) || !models)
        return S_OK;

    CatalogueMatch modelMatch;
    if (FAILED(FindOrAddEntry(
            models.Get(), library, &m_modelId, m_modelName,
            [&](BSTR name, IDispatch** out) {
                IModel* added = nullptr;
                const HRESULT hr = models->Add(name, &added);
                *out = added;
                return hr;
            },
            &modelMatch)))
        return S_OK;
    if (modelMatch.added)
        SetModified(PQ_EV_DEFAULT, true, true);
    auto model = com::QueryAs<IModel>(modelMatch.object.Get());
    if (!model)
        return S_OK;

    com::ComBstr manufacturerId, manufacturerName, modelId, modelName;
    // Names and identities are fetched before any member is touched, so a failure here keeps the
    // stored texts as they were.
    if (FAILED(ReadIdAndName(manufacturer.Get(), &manufacturerId, &manufacturerName)) ||
        FAILED(ReadIdAndName(model.Get(), &modelId, &modelName)))
        return S_OK;
    // One match by name is enough to refresh both identities and mark the speaker modified. If
    // identity A is unknown but its name belongs to entry B, the speaker stores B from now on and
    // matches by identity next time. When both were found by identity, only the names are
    // refreshed, without a modified mark.
    if (manufacturerMatch.byName || modelMatch.byName) {
        SetModified(PQ_EV_DEFAULT, true, true);
        m_manufacturerId = std::move(manufacturerId);
        m_modelId = std::move(modelId);
    }
    m_manufacturerName = std::move(manufacturerName);
    m_modelName = std::move(modelName);
    // The link is set last, once everything else has succeeded; the earlier returns leave
    // m_spModel as it was.
    m_spModel = model;
    return S_OK;
}

// Whether the texts are written depends on m_bCatalogue, not on m_spModel, so a speaker whose
// model could not be resolved keeps its texts through a save. Errors gather in the writer and come
// out through Status. The order has to stay the same as in Load.
HRESULT CSpeakerEQ::Save(IStream* stream)
{
    if (!GetRootObject())
        return ReportOrphaned();
    CStreamWriter writer(stream);
    writer.Own([&] { return WriteChildReference(writer, m_nodeConfigs.Get()); });
    writer.Put<WORD>(m_bCatalogue ? 1 : 0);
    if (m_bCatalogue)
        for (const com::ComBstr* text :
             {&m_manufacturerId, &m_modelId, &m_manufacturerName, &m_modelName})
            writer.Own([&] { return WriteText(writer, *text); });
    return writer.Status();
}

// ---- Names -----------------------------------------------------------------------------------

HRESULT CSpeakerEQ::DisplayName(BSTR* text)
{
    if (!text)
        return E_POINTER;
    *text = nullptr;
    // With maker "M", model "X" and item name "Left" the text is "M/X/Left"; without a live model
    // it is "Unknown Spkr/Left". An item without a name leaves the trailing slash.
    std::u16string result;
    if (m_spModel) {
        // The catalogue's current names win over the stored ones (not a change to be saved).
        CObjectBase* manufacturer = ParentOf(ParentOfInterface(m_spModel.Get()));
        if (manufacturer) {
            auto model = com::QueryAs<_Collectable>(m_spModel.Get());
            auto maker = com::QueryAs<_Collectable>(manufacturer->Identity());
            com::ComBstr modelName, makerName;
            // Both names must be readable before either is replaced, so the text never pairs a new
            // maker name with an old model name.
            if (model && maker && SUCCEEDED(model->get_Name(modelName.Put())) &&
                SUCCEEDED(maker->get_Name(makerName.Put()))) {
                m_manufacturerName = std::move(makerName);
                m_modelName = std::move(modelName);
            }
        }
        result += m_manufacturerName.View();
        result += u"/";
        result += m_modelName.View();
        result += u"/";
    } else {
        result = u"Unknown Spkr/";
    }
    if (const auto name = ItemName())
        result += *name;
    return ToBstr(result, text);
}

// ---- Catalogue links -------------------------------------------------------------------------

HRESULT CSpeakerEQ::AttachModel(IModel* model)
{
    m_spModel = model;
    // Two steps up: the model's parent is the models collection, and that collection's parent is
    // the manufacturer.
    CObjectBase* manufacturer = ParentOf(ParentOfInterface(model));
    if (!manufacturer)
        return ReportOrphaned();
    com::ComBstr modelId, modelName, manufacturerId, manufacturerName;
    HRESULT hr = ReadIdAndName(model, &modelId, &modelName);
    if (SUCCEEDED(hr))
        hr = ReadIdAndName(manufacturer->Identity(), &manufacturerId, &manufacturerName);
    if (FAILED(hr))
        return hr;
    // The texts are replaced and m_bCatalogue is set only after both reads succeeded, because Save
    // writes the four texts as soon as the flag is true.
    m_modelId = std::move(modelId);
    m_modelName = std::move(modelName);
    m_manufacturerId = std::move(manufacturerId);
    m_manufacturerName = std::move(manufacturerName);
    m_bCatalogue = true;
    return S_OK;
}

// Resets the link of each configuration, saves the speaker with its texts, and only then lets go
// of the live model. Clearing m_bLoaded at the end makes LoadFromStoreWithConfigs load the speaker
// again. The state must be saved before that, as the reload takes its data from the store. An
// error on the way returns early with m_spModel and m_bLoaded unchanged.
HRESULT CSpeakerEQ::ResetCatalogLinks()
{
    // A speaker that never had its configurations collection has none to visit.
    if (m_nodeConfigs) {
        com::ComPtr<ISpkrEQConfigs> configs;
        HRESULT hr = Configs(configs.Put());
        if (FAILED(hr))
            return hr;
        LONG count = 0;
        if (FAILED(hr = configs->get_Count(&count)))
            return hr;
        // Collection positions start at 1, so a count of 2 visits items 1 and 2.
        for (LONG i = 1; i <= count; ++i) {
            com::ComPtr<ISpkrEQConfig> config;
            if (FAILED(hr = configs->get_Item(i, config.Put())))
                return hr;
            auto* object = UnknownToObject<CSpkrEQConfig>(config.Get());
            if (!object)
                return E_NOINTERFACE;
            if (FAILED(hr = object->ResetCatalogLink()))
                return hr;
        }
    }
    SetModified(PQ_EV_DEFAULT, true, true); // 4009 reported when the project is gone
    const HRESULT hr = SaveToStore(false, false);
    if (FAILED(hr))
        return hr;
    m_spModel = nullptr;
    m_bLoaded = false;
    return S_OK;
}

// Skips the speaker's own load when m_bLoaded is set but still walks the configurations, stopping
// at the first that cannot be bound.
HRESULT CSpeakerEQ::LoadFromStoreWithConfigs()
{
    HRESULT hr = S_OK;
    if (!m_bLoaded && FAILED(hr = LoadFromStore()))
        return hr;
    if (!m_nodeConfigs)
        return S_OK;
    com::ComPtr<ISpkrEQConfigs> configs;
    if (FAILED(hr = Configs(configs.Put())))
        return hr;
    LONG count = 0;
    if (FAILED(hr = configs->get_Count(&count)))
        return hr;
    // Binding loads a configuration that is not loaded.
    for (LONG i = 1; i <= count; ++i) {
        com::ComPtr<ISpkrEQConfig> config;
        if (FAILED(hr = configs->get_Item(i, config.Put())))
            return hr;
    }
    return S_OK;
}

// Entry point for callers that hold only the interface. A null speaker gives E_POINTER, and an
// object that is not a CSpeakerEQ gives E_INVALIDARG. The lock is held for the whole reset.
HRESULT ResetSpeakerCatalogLinks(ISpeakerEQ* speaker)
{
    CDataLock lock;
    if (!speaker)
        return E_POINTER;
    auto* object = UnknownToObject<CSpeakerEQ>(speaker);
    return object ? object->ResetCatalogLinks() : E_INVALIDARG;
}

HRESULT LoadSpeakerFromStore(ISpeakerEQ* speaker)
{
    CDataLock lock;
    if (!speaker)
        return E_POINTER;
    auto* object = UnknownToObject<CSpeakerEQ>(speaker);
    return object ? object->LoadFromStoreWithConfigs() : E_INVALIDARG;
}

// ---- Collection ------------------------------------------------------------------------------

HRESULT CSpeakerEQs::get_Item(LONG Index, ISpeakerEQ** pVal)
{
    return GetTypedItem(Index, pVal);
}

HRESULT CSpeakerEQs::get_Parent(IProject** pVal)
{
    return GetTypedParent(pVal);
}

HRESULT CSpeakerEQs::get_Root(IProject** pVal)
{
    return GetTypedRoot(pVal);
}

HRESULT CSpeakerEQs::Add(BSTR sName, IModel* pModel, ISpeakerEQ** pVal)
{
    return Locked([&] {
        CRootBase* root = GetRootObject();
        if (!root)
            return ReportOrphaned();
        if (!pModel)
            return E_POINTER;
        com::ComPtr<ISpecifications> modelLibrary;
        HRESULT hr = pModel->get_Root(modelLibrary.Put());
        if (FAILED(hr)) {
            PropagateErrorInfo();
            return hr;
        }
        // The manufacturer must itself still have a parent; a model whose manufacturer has been
        // detached is refused as orphaned.
        CObjectBase* manufacturer = ParentOf(ParentOfInterface(pModel));
        if (!manufacturer || !ParentOf(manufacturer))
            return ReportOrphaned();
        // A project works with one library, so a model from another is rejected. The comparison is
        // by COM identity, since interface pointers to one object can differ.
        CSpecifications* library = LibraryOf(*this);
        if (library && !com::IsSameObject(library->Identity(), modelLibrary.Get()))
            return E_INVALIDARG;
        // Tested before the library is linked, so a call without an output pointer does not alter
        // the project.
        if (!pVal)
            return E_POINTER;
        // The library is taken before the speaker joins the list, so that the project's
        // re-linking of its speakers does not visit the half-made one.
        if (!library) {
            auto project = com::QueryAs<IProject>(root->Identity());
            if (!project)
                return E_NOINTERFACE;
            if (FAILED(hr = project->put_Specifications(modelLibrary.Get())))
                return hr;
        }
        // The callback runs on the new speaker and fills its catalogue link from pModel; its
        // failure code goes back to AddNamedItem.
        return AddNamedItem(*this, sName, reinterpret_cast<IDispatch**>(pVal), false,
                            [pModel](IDispatch* item) {
                                auto* speaker = UnknownToObject<CSpeakerEQ>(item);
                                return speaker ? speaker->AttachModel(pModel) : E_NOINTERFACE;
                            });
    });
}

// A speaker matches when it is linked to the very same model object and its name is exactly equal,
// including case. A null pModel matches nothing, and neither does a speaker whose link is
// unresolved.
HRESULT CSpeakerEQs::FindName(BSTR sName, IModel* pModel, VARIANT* pVal)
{
    return Locked([&] {
        if (!sName || !pVal)
            return E_POINTER;
        // Not found is S_FALSE in two forms: an empty collection leaves the variant empty, while a
        // search without a match leaves it VT_DISPATCH with a null pointer. Callers should test
        // the return code before using the pointer.
        VariantClear(pVal);
        if (m_items.empty())
            return S_FALSE;
        V_VT(pVal) = VT_DISPATCH;
        V_DISPATCH(pVal) = nullptr;
        const std::u16string_view wanted = com::BstrView(sName);
        for (std::size_t i = 1; i <= m_items.size(); ++i) {
            com::ComPtr<IDispatch> item;
            const HRESULT hr = GetItem(static_cast<LONG>(i), item.Put());
            if (FAILED(hr))
                return hr;
            auto* speaker = UnknownToObject<CSpeakerEQ>(item.Get());
            if (!speaker || !pModel || !speaker->Model() ||
                !com::IsSameObject(speaker->Model(), pModel))
                continue;
            const auto name = speaker->ItemName();
            if (name && *name == wanted)
                return item->QueryInterface(IID_IDispatch,
                                            reinterpret_cast<void**>(&V_DISPATCH(pVal)));
        }
        return S_FALSE;
    });
}

namespace {

// These objects register the two classes during static initialisation, keyed by interface
// identity, the same kind of key that root_children::Read looks up in ClassMap.
const ClassRegistration kSpeakerClass(ToObjectId(IID_ISpeakerEQ),
                                      ClassRecordOf<CSpeakerEQ>("CSpeakerEQ"));
const ClassRegistration kSpeakersClass(ToObjectId(IID_ISpeakerEQs),
                                       ClassRecordOf<CSpeakerEQs>("CSpeakerEQs"));

} // namespace
