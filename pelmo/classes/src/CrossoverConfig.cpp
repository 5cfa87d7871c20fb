/*
 * Pairs a project's configurations with collections of designs and keeps the list of those pairs.
 * An item takes its name and number from the configuration it points to, so the calls that need
 * one report an orphan when it is missing. AddConfig makes a pair: InitNew calls it for the first
 * four configurations of a new list, and LoadFromStore calls it once more for the subwoofer. Load
 * rebuilds a pair from the stream and must read in the order Save writes: the designs reference
 * first, then the configuration's number. BeforeRemove empties the designs before it lets go of
 * the configuration.
 */
#include "pelmo/classes/CrossoverConfig.h"

#include "pelmo/ChildReference.h"
#include "pelmo/ClassMap.h"
#include "pelmo/ObjectStore.h"
#include "pelmo/PelmoErrors.h"
#include "pelmo/RootBase.h"
#include "pelmo/StreamAdapters.h"
#include "pelmo/Timestamp.h"
#include "pelmo/classes/DesignInterfaces.h"
#include "pelmo/classes/NamedCollection.h"

#include "com/Bstr.h"

#include <cstring>

namespace {

// The id 129 must match the one InitNew passes to NameCollectionFromString.
const PelmoStringRegistration kCrossoverStrings({{129, u"CALIBRATION TEMPLATES"}});

const ClassRegistration
    kCrossoverConfigRegistration(ToObjectId(IID_ICrossoverConfig),
                                 ClassRecordOf<CCrossoverConfig>("CCrossoverConfig"));
const ClassRegistration
    kCrossoverConfigsRegistration(ToObjectId(IID_ICrossoverConfigs),
                                  ClassRecordOf<CCrossoverConfigs>("CCrossoverConfigs"));

// A templates' collection reference: the u16 flag, then the collection's id and Locks. With
// `fromStore` the node comes from the root's directory, or is made through the class map and
// entered there. An id that belongs to an object of another class, which only a damaged file
// holds, is refused with 4014 before anything is taken; so is a reference the module cannot
// make a collection for (E_NOINTERFACE).
HRESULT ReadDesignsReference(CByteReader& reader, CObjectStore* store, bool fromStore,
                             TInstancePtr<CObjectNode>* child)
{
    WORD flag = 0;
    HRESULT hr = reader.ReadValue(&flag);
    // A zero flag means that no collection was stored: the call succeeds, two bytes have been read
    // and `child` is left as it was.
    if (FAILED(hr) || flag == 0)
        return hr;
    // 16 bytes of id followed by 4 bytes of Locks, so a reference that is present takes 22 bytes
    // with its flag.
    BYTE identity[20];
    if (FAILED(hr = reader.Read(identity, sizeof identity)))
        return hr;
    // The bytes are consumed before this test, so a caller that only wants to skip the reference
    // still finds the stream at the next field.
    if (!fromStore || !store)
        return S_OK;
    const ObjectId id = ObjectId::FromBytes(identity);
    LONG locks = 0;
    // Copied rather than read through a cast pointer, because a byte array promises no alignment
    // for a LONG.
    std::memcpy(&locks, identity + 16, 4);

    const ObjectId designsIid = ToObjectId(IID_ISpkrEQDesigns);
    if (HRESULT checked = CheckStoredClass(*store, id, IID_ISpkrEQDesigns); FAILED(checked))
        return checked;
    TInstancePtr<CObjectNode> node(store->FindNode(id));
    if (!node) {
        const ClassRecord* record = ClassMap::Get().Find(designsIid);
        if (!record || !record->createNode)
            return E_NOINTERFACE;
        CObjectNode* created = record->createNode();
        node = created;
        // createNode hands over a reference of its own and `node` has taken another, so the first
        // is given back here and `node` keeps the object alive.
        created->Release();
        // The stored id has to be in place before the node is registered, so that a later FindNode
        // with the same id reaches this node instead of making a second one.
        node->m_id = id;
        store->RegisterNode(node.get(), true);
    }
    // Applies to a node found in the directory as well: its lock count is replaced by the one read
    // here.
    node->m_nLocks = locks;
    *child = node;
    return S_OK;
}

} // namespace

// ---- CCrossoverConfig -----------------------------------------------------------------------

HRESULT CCrossoverConfig::FinalConstruct()
{
    m_dtTimestamp = CurrentLocalDate();
    return S_OK;
}

void CCrossoverConfig::FinalRelease()
{
    CCollectableImpl::FinalRelease();
    m_nodeDesigns.Release();
    m_pConfig = nullptr;
}

// The collection is made on the first request, so even this getter can change the item. That is
// why a creation goes through SetModified, while later calls just return the existing collection.
HRESULT CCrossoverConfig::get_SpkrEQDesigns(ISpkrEQDesigns** pVal)
{
    return Locked([&] {
        if (!pVal)
            return E_POINTER;
        bool created = false;
        IDispatch* designs = nullptr;
        const HRESULT hr = GetOwnedCollectionByIid(m_nodeDesigns, IID_ISpkrEQDesigns, Identity(),
                                                   GetRootObject(), &created, &designs);
        *pVal = static_cast<ISpkrEQDesigns*>(designs);
        if (SUCCEEDED(hr) && created)
            return SetModified(PQ_EV_CREATE, true, false);
        return hr;
    });
}

HRESULT CCrossoverConfig::get_Config(IConfig** pVal)
{
    return Locked([&] {
        if (!pVal)
            return E_POINTER;
        *pVal = nullptr;
        // The pointer is null until AddConfig or Load sets it, and again after BeforeRemove or
        // FinalRelease.
        if (!m_pConfig)
            return ReportOrphaned();
        return m_pConfig.CopyTo(pVal);
    });
}

HRESULT CCrossoverConfig::get_ConfigID(LONG* pVal)
{
    return Locked([&] {
        if (!pVal)
            return E_POINTER;
        if (!m_pConfig)
            return ReportOrphaned();
        const HRESULT hr = m_pConfig->get_ConfigID(pVal);
        if (FAILED(hr))
            PropagateErrorInfo();
        return hr;
    });
}

bool CCrossoverConfig::DerivedName(std::shared_ptr<const std::u16string>* name)
{
    if (!m_pConfig)
        return false;
    com::ComBstr text;
    m_pConfig->get_Name(text.Put());
    *name = std::make_shared<const std::u16string>(text.View());
    return true;
}

// Writes the configuration as its number, not as a reference. Load turns the number back into a
// pointer through the project's list, so the position there and ConfigID have to agree.
HRESULT CCrossoverConfig::Save(IStream* stream)
{
    CStreamWriter writer(stream);
    HRESULT hr = WriteChildReference(writer, m_nodeDesigns.Get());
    if (FAILED(hr))
        return hr;
    if (!m_pConfig)
        return ReportOrphaned();
    LONG id = 0;
    hr = m_pConfig->get_ConfigID(&id);
    if (FAILED(hr)) {
        PropagateErrorInfo();
        return hr;
    }
    return writer.WriteValue<DWORD>(static_cast<DWORD>(id));
}

HRESULT CCrossoverConfig::Load(IStream* stream, DWORD version, BOOL fromStore)
{
    CRootBase* root = GetRootObject();
    if (!root)
        return ReportOrphaned();
    CStreamReader reader(stream);
    HRESULT hr = S_OK;
    // Only the low word selects the layout: 0x00010000 gives 0 and has the extra reference in
    // front, 0x00010001 gives 1 and has not.
    if ((version & 0xFFFF) == 0) {
        // The first layout's reference is read past and not used.
        TInstancePtr<CObjectNode> unused;
        // With no store and `fromStore` false the helper just moves the stream past the reference,
        // which takes 2 or 22 bytes depending on its flag.
        hr = ReadDesignsReference(reader, nullptr, false, &unused);
        if (FAILED(hr))
            return hr;
    }
    TInstancePtr<CObjectNode> designs;
    hr = ReadDesignsReference(reader, &root->m_store, fromStore != FALSE, &designs);
    if (FAILED(hr))
        return hr;

    com::ComPtr<IProject> project;
    com::ComPtr<IConfigs> configs;
    if (FAILED(GetRootPointer(IID_IProject, project.PutVoid())) ||
        FAILED(project->get_Configs(configs.Put())) || !configs)
        return ReportOrphaned();
    DWORD stored = 0;
    hr = reader.ReadValue(&stored);
    if (FAILED(hr))
        return hr;
    // The list holds the configurations in PQConfig order: the position is the number.
    com::ComPtr<IConfig> config;
    hr = configs->get_Item(static_cast<LONG>(stored), config.Put());
    if (FAILED(hr))
        return hr;
    // Both members are set only after each read and lookup has succeeded, so a failed Load leaves
    // them as they were.
    m_nodeDesigns.Assign(designs.get());
    m_pConfig = config;
    return S_OK;
}

HRESULT CCrossoverConfig::SaveChildren(BOOL force)
{
    return SaveChildCollections({m_nodeDesigns.Get()}, force);
}

HRESULT CCrossoverConfig::GetChildCollection(LONG position, VARIANT* out)
{
    // The position is ignored in the callback because there is just one child collection.
    return ChildCollectionAt(position, 1, out, [&](LONG, IDispatch** child) {
        return get_SpkrEQDesigns(reinterpret_cast<ISpkrEQDesigns**>(child));
    });
}

// Goes through the getter, so an item whose designs were never asked for gets an empty collection
// first and then follows the same path as the others.
HRESULT CCrossoverConfig::BeforeRemove()
{
    ISpkrEQDesigns* designsInterface = nullptr;
    const HRESULT hr = get_SpkrEQDesigns(&designsInterface);
    if (FAILED(hr))
        return hr;
    com::ComPtr<IDispatch> designs;
    // Attach takes over the reference the getter returned without adding one, so it is released
    // once, when `designs` goes out of scope.
    designs.Attach(reinterpret_cast<IDispatch*>(designsInterface));
    auto* collection = dynamic_cast<CCollectionBase*>(ObjectBaseOf(designs.Get()));
    if (!collection)
        return E_NOINTERFACE;

    // Compared with S_OK and not tested with FAILED, because S_FALSE is a success code and here
    // has to count as a refusal too.
    const bool failed = EmptyAndWithdrawCollection(*collection) != S_OK;
    // Kept after a failure, so that the item stays whole (its Save needs the configuration)
    // while it stays in the collection.
    if (failed)
        return S_FALSE;
    m_pConfig = nullptr;
    return S_OK;
}

HRESULT CCrossoverConfig::InterfaceSupportsErrorInfo(REFIID riid)
{
    return Locked([&] {
        return IsEqualIID(riid, ICrossoverConfig::iid) || IsEqualIID(riid, IID__Collectable)
                   ? S_OK
                   : S_FALSE;
    });
}

// ---- CCrossoverConfigs ----------------------------------------------------------------------

HRESULT CCrossoverConfigs::ProjectConfigs(com::ComPtr<IConfigs>* configs)
{
    com::ComPtr<IProject> project;
    HRESULT hr = GetRootPointer(IID_IProject, project.PutVoid());
    if (SUCCEEDED(hr))
        hr = project->get_Configs(configs->Put());
    // A call that succeeds but yields no list is turned into a failure, so callers need to test
    // only the result.
    if (SUCCEEDED(hr) && !*configs)
        hr = E_POINTER;
    return hr;
}

HRESULT CCrossoverConfigs::AddConfig(IConfig* config, ICrossoverConfig** out)
{
    return Locked([&] {
        if (!config || !out)
            return E_POINTER;
        *out = nullptr;
        com::ComBstr name;
        HRESULT hr = config->get_Name(name.Put());
        if (FAILED(hr)) {
            PropagateErrorInfo();
            return hr;
        }
        if (!m_items.empty()) {
            com::ComVariant found;
            // Only S_OK counts as a hit. Any other result, an error included, lets the new item be
            // added.
            if (FindByName(name, &found) == S_OK)
                return Report(IDS_E_DUPLICATENAME);
        }
        CRootBase* root = GetRootObject();
        if (!root)
            return ReportOrphaned();

        TInstancePtr<CObjectNode> node;
        {
            CObjectNode* created = CreateItemNode();
            node = created;
            created->Release();
        }
        // The node gets its id before it is registered with the store below.
        hr = NewObjectID(node.get());
        if (FAILED(hr))
            return hr;
        com::ComPtr<ICrossoverConfig> item;
        // The cast relies on CreateItemNode making nodes for CCrossoverConfig.
        hr = static_cast<CObjectNodeT<CCrossoverConfig>*>(node.get())
                 ->QueryObject(item.Put(), nullptr, false);
        if (FAILED(hr))
            return hr;
        auto* made = static_cast<CCrossoverConfig*>(item.Get());
        made->SetParentUnknown(Identity());
        made->SetRootUnknown(GetRootUnknown().Get());
        made->SetModified(PQ_EV_DEFAULT, true, true);
        // A new item has nothing to read from the store, so it counts as loaded from the start.
        made->m_bLoaded = true;
        root->m_store.RegisterNode(node.get(), false);
        m_items.push_back(node);

        node->m_pName = std::make_shared<const std::u16string>(name.View());
        made->m_pConfig = config;
        made->m_dwClassFlags &= ~kClassFlagNeedsInitNew;
        // The creation is announced after the name and configuration are set, so code that reacts
        // by calling get_Config gets the configuration and not the orphan report.
        hr = made->SetModified(PQ_EV_CREATE, true, false);
        if (FAILED(hr))
            return hr;
        *out = item.Detach();
        return S_OK;
    });
}

HRESULT CCrossoverConfigs::InitNew(BOOL isNew)
{
    NameCollectionFromString(*this, 129);
    if (!isNew)
        return S_OK;
    com::ComPtr<IConfigs> configs;
    if (FAILED(ProjectConfigs(&configs)))
        return S_OK;
    com::ComPtr<IConfig> items[4];
    // The list counts from 1, so the loop asks for items 1 to 4. All four are fetched before any
    // is added: if item 3 is missing, the collection stays empty instead of holding only 1 and 2.
    for (LONG i = 0; i < 4; ++i)
        if (FAILED(configs->get_Item(i + 1, items[i].Put())) || !items[i])
            return S_OK;
    for (const auto& config : items) {
        com::ComPtr<ICrossoverConfig> added;
        if (FAILED(AddConfig(config.Get(), added.Put())))
            break;
    }
    if (CRootBase* root = GetRootObject())
        root->NotifyChange(kCollectionChanged, Identity(), m_node->m_id, PQ_EV_DEFAULT, true);
    m_bModified = true;
    return S_OK;
}

HRESULT CCrossoverConfigs::LoadFromStore()
{
    // Taken before the base call, which may set m_bLoaded, so that the subwoofer step runs only in
    // the call that did the loading and not each time.
    const bool wasLoaded = m_bLoaded;
    const HRESULT hr = CNamedCollection::LoadFromStore();
    if (FAILED(hr) || wasLoaded || !m_bLoaded)
        return hr;
    com::ComPtr<IConfigs> configs;
    com::ComPtr<IConfig> subwoofer;
    if (SUCCEEDED(ProjectConfigs(&configs)) &&
        SUCCEEDED(configs->get_Item(PQ_SUBWOOFER, subwoofer.Put())) && subwoofer) {
        // Fails with 4000 in a file that has it already; the list is written again all the same.
        com::ComPtr<ICrossoverConfig> added;
        AddConfig(subwoofer.Get(), added.Put());
        m_bModified = true;
    }
    return S_OK;
}
