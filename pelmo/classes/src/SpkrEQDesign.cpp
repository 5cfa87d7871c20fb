/*
 * Holds an equalizer design, made of scalar settings, two arrays and two child collections,
 * together with the collection such designs live in. Getters, enumeration and removal reach a
 * child collection through OpenChildCollection, which creates it on first use and marks the design
 * modified when it does. Save and Load depend on one stream order: two child references, two
 * arrays, then 17 four-byte fields, of which Load reads as many as the content version holds.
 * Naming a design and setting its first defaults both need the crossover configuration two levels
 * up, so the design must already hang in its collection by then.
 */
#include "pelmo/classes/SpkrEQDesign.h"

#include "pelmo/ArrayValues.h"
#include "pelmo/ChildReference.h"
#include "pelmo/ClassMap.h"
#include "pelmo/MemoryStream.h"
#include "pelmo/PelmoErrors.h"
#include "pelmo/RootBase.h"
#include "pelmo/StreamAdapters.h"
#include "pelmo/Timestamp.h"
#include "pelmo/classes/CorrectionInterfaces.h"
#include "pelmo/classes/MeasureLinkInterfaces.h"
#include "pelmo/classes/NamedCollection.h"
#include "pelmo/classes/RootInterfaces.h"

#include "com/Bstr.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

const PelmoStringRegistration kStrings({{104, u"TEMPLATES"}});

constexpr char16_t kOldCorrectionsName[] = u"Old Corrections";

// A node factory of a class known by its interface; null when that class is not linked in.
CObjectNode* (*NodeFactoryOf(const IID& iid))()
{
    // The interface ID doubles as the key under which a class is registered, as the registrations
    // at the end do for the classes here.
    const ClassRecord* record = ClassMap::Get().Find(ToObjectId(iid));
    return record ? record->createNode : nullptr;
}

// Reads a child collection reference into `node`. A stored collection whose class is not
// linked in cannot be read.
HRESULT ReadChild(CByteReader& reader, CRootBase* root, bool fromStore, const IID& iid,
                  CNodePtr<CObjectBase>* node)
{
    TInstancePtr<CObjectNode> child;
    // Binding to stored objects needs both `fromStore` and a root, because the root supplies the
    // store; without a root the store pointer is null and the bind flag is false.
    const HRESULT hr = ReadChildReferenceOf(reader, root ? &root->m_store : nullptr,
                                            fromStore && root, NodeFactoryOf(iid), iid, &child);
    if (FAILED(hr))
        return hr;
    // Assigned only after a successful read, so a failed one leaves the node's previous child in
    // place.
    node->Assign(child.get());
    return S_OK;
}

} // namespace

// ---- CSpkrEQDesigns ---------------------------------------------------------------------------

HRESULT CSpkrEQDesigns::get_Parent(ICrossoverConfig** pVal)
{
    return GetTypedParent(pVal);
}

HRESULT CSpkrEQDesigns::get_Root(IProject** pVal)
{
    return GetTypedRoot(pVal);
}

// ---- CSpkrEQDesign: members -------------------------------------------------------------------

CSpkrEQDesign::~CSpkrEQDesign()
{
    DestroyTables();
}

void CSpkrEQDesign::DestroyTables()
{
    // Each member is nulled before its array is destroyed. FinalRelease and the destructor both
    // come through here, and the second pass hands over null, which SafeArrayDestroy accepts.
    SafeArrayDestroy(std::exchange(m_pCrossoverData, nullptr));
    SafeArrayDestroy(std::exchange(m_pLimitData, nullptr));
}

HRESULT CSpkrEQDesign::get_Parent(ISpkrEQDesigns** pVal)
{
    return GetTypedParent(pVal);
}

HRESULT CSpkrEQDesign::get_Root(IProject** pVal)
{
    return GetTypedRoot(pVal);
}

// Hands out a table in the array type the project root is set to. That setting is why a design
// without a root reports itself orphaned even though its table is at hand.
HRESULT CSpkrEQDesign::GetTable(SAFEARRAY* table, VARIANT* out)
{
    return Locked([&] {
        if (!out)
            return E_POINTER;
        CRootBase* root = GetRootObject();
        if (!root)
            return ReportOrphaned();
        return ArrayToVariant(out, table, root->m_nArrayType);
    });
}

// Converts first and reports the change second, so a value that cannot be converted raises no
// change event. It takes the member's address so that the conversion can replace the array itself.
HRESULT CSpkrEQDesign::PutTable(SAFEARRAY** table, const VARIANT& value)
{
    return Locked([&] {
        const HRESULT hr = VariantToArray(&value, table, -1);
        if (FAILED(hr))
            return hr;
        return SetModified(PQ_EV_DATA_CHANGE, true, false);
    });
}

HRESULT CSpkrEQDesign::get_LimitData(VARIANT* pVal)
{
    // The outer Locked covers reading the member, which is passed by value before GetTable enters
    // Locked again. Locked therefore has to allow nesting.
    return Locked([&] { return GetTable(m_pLimitData, pVal); });
}

HRESULT CSpkrEQDesign::put_LimitData(VARIANT newVal)
{
    return PutTable(&m_pLimitData, newVal);
}

HRESULT CSpkrEQDesign::get_CrossoverData(VARIANT* pVal)
{
    return Locked([&] { return GetTable(m_pCrossoverData, pVal); });
}

HRESULT CSpkrEQDesign::put_CrossoverData(VARIANT newVal)
{
    return PutTable(&m_pCrossoverData, newVal);
}

// Finds or creates the collection kept in `node`. The caller does the locking where it is needed,
// and `*out` stays null on every failure, including a failed SetModified after the collection was
// created.
HRESULT CSpkrEQDesign::OpenChildCollection(CNodePtr<CObjectBase>& node, const IID& iid,
                                           IDispatch** out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    bool created = false;
    com::ComPtr<IDispatch> child;
    HRESULT hr =
        GetOwnedCollectionByIid(node, iid, Identity(), GetRootObject(), &created, child.Put());
    if (FAILED(hr))
        return hr;
    // A plain property read can thus mark the design modified, but only on the call that creates
    // the collection.
    if (created)
        hr = SetModified(PQ_EV_CREATE, true, false);
    if (SUCCEEDED(hr))
        *out = child.Detach();
    return hr;
}

// Adds locking and the typed interface to OpenChildCollection, for the two collection getters.
template <class I> HRESULT CSpkrEQDesign::TypedChild(CNodePtr<CObjectBase>& node, I** out)
{
    return Locked([&] {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        com::ComPtr<IDispatch> child;
        HRESULT hr = OpenChildCollection(node, I::iid, child.Put());
        if (FAILED(hr) || !child)
            return hr;
        // QueryInterface gives `out` a reference of its own, while `child` drops its reference on
        // return. A success code from opening is passed on unchanged, so it need not be S_OK.
        const HRESULT typed = child->QueryInterface(I::iid, reinterpret_cast<void**>(out));
        return FAILED(typed) ? typed : hr;
    });
}

HRESULT CSpkrEQDesign::get_SpkrMeasureLinks(ISpkrMeasureLinks** pVal)
{
    return TypedChild(m_nodeLinks, pVal);
}

HRESULT CSpkrEQDesign::get_SpkrCorrectionGroups(ISpkrCorrectionGroups** pVal)
{
    return TypedChild(m_nodeGroups, pVal);
}

// Climbs two levels: the design's parent is its collection, and that collection's parent is the
// owner asked for ICrossoverConfig. A gap at either level, or an owner without the interface,
// counts as orphaned. `out` must not be null, and on success the caller owns the reference.
HRESULT CSpkrEQDesign::CrossoverConfig(ICrossoverConfig** out)
{
    *out = nullptr;
    CObjectBase* collection = m_node ? ObjectBaseOf(m_node->m_pParent.Get()) : nullptr;
    IDispatch* owner =
        collection && collection->m_node ? collection->Node().m_pParent.Get() : nullptr;
    if (!owner ||
        FAILED(owner->QueryInterface(ICrossoverConfig::iid, reinterpret_cast<void**>(out))))
        return ReportOrphaned();
    return S_OK;
}

HRESULT CSpkrEQDesign::DisplayName(BSTR* text)
{
    if (!text)
        return E_POINTER;
    *text = nullptr;
    com::ComPtr<ICrossoverConfig> crossover;
    HRESULT hr = CrossoverConfig(crossover.Put());
    com::ComBstr crossoverName;
    if (SUCCEEDED(hr))
        hr = crossover->get_DisplayName(crossoverName.Put());
    if (FAILED(hr))
        return hr;
    // The result is the design's name followed by the crossover's display name in parentheses: "A"
    // under "B" gives "A (B)". A design without a name gives " (B)".
    const auto name = ItemName();
    std::u16string shown = name ? *name : std::u16string();
    shown += u" (";
    shown += crossoverName.View();
    shown += u")";
    *text = com::AllocBstr(shown);
    return *text ? S_OK : E_OUTOFMEMORY;
}

// ---- CSpkrEQDesign: hooks ---------------------------------------------------------------------

HRESULT CSpkrEQDesign::FinalConstruct()
{
    m_dtTimestamp = CurrentLocalDate();
    return S_OK;
}

// Sets the defaults of a new design. The flag is cleared even when `isNew` is false, since the
// object then needs no defaults either. The crossover is found through the parent chain, so the
// design must be attached to its collection first.
HRESULT CSpkrEQDesign::InitNew(BOOL isNew)
{
    m_dwClassFlags &= ~kClassFlagNeedsInitNew;
    if (!isNew)
        return S_OK;
    HRESULT hr = SetModified(PQ_EV_CREATE, true, false);
    com::ComPtr<ICrossoverConfig> crossover;
    const HRESULT found = CrossoverConfig(crossover.Put());
    if (FAILED(found))
        return found;
    // The first defaults depend on the loudspeaker configuration the template is made for.
    com::ComPtr<IConfig> config;
    // Failing to get the configuration or its ID is no error here: the ID stays 0 or unmatched and
    // the method goes on. An ID outside the four named ones leaves m_fMaxOffset as it was;
    // PQ_BIAMP, for example, sets 0.2 and PQ_SUBWOOFER sets 0.
    LONG configId = 0;
    if (SUCCEEDED(crossover->get_Config(config.Put())) && config &&
        SUCCEEDED(config->get_ConfigID(&configId))) {
        if (configId == PQ_SINGLEAMP || configId == PQ_SUBWOOFER)
            m_fMaxOffset = 0.0f;
        else if (configId == PQ_BIAMP || configId == PQ_TRIAMP)
            m_fMaxOffset = 0.2f;
    }
    m_nOptMethod = PQ_OM_MINERROR;
    return hr;
}

void CSpkrEQDesign::FinalRelease()
{
    // The store's copy is written while the child nodes and tables are still held.
    CCollectableImpl::FinalRelease();
    m_nodeLinks.Release();
    m_nodeGroups.Release();
    DestroyTables();
}

// Position 0 is the links and position 1 the groups. The lambda takes every nonzero position as
// groups, so it relies on the count of 2 given to ChildCollectionAt. Asking for a child may create
// it, as with the getters.
HRESULT CSpkrEQDesign::GetChildCollection(LONG position, VARIANT* out)
{
    return ChildCollectionAt(position, 2, out, [&](LONG at, IDispatch** child) {
        return Locked([&] {
            return at == 0 ? OpenChildCollection(m_nodeLinks, IID_ISpkrMeasureLinks, child)
                           : OpenChildCollection(m_nodeGroups, IID_ISpkrCorrectionGroups, child);
        });
    });
}

// Takes the nodes as they are instead of opening them, so saving does not create a collection
// nobody has used.
HRESULT CSpkrEQDesign::SaveChildren(BOOL force)
{
    return SaveChildCollections({m_nodeLinks.Get(), m_nodeGroups.Get()}, force);
}

// Keeps two outcomes apart: a failure code means the collection could not be reached, while S_OK
// with `*emptied` false means it was reached but not emptied.
HRESULT CSpkrEQDesign::EmptyChild(CNodePtr<CObjectBase>& node, const IID& iid, bool* emptied)
{
    *emptied = false;
    com::ComPtr<IDispatch> child;
    const HRESULT hr = OpenChildCollection(node, iid, child.Put());
    if (FAILED(hr))
        return hr;
    auto* collection = dynamic_cast<CCollectionBase*>(ObjectBaseOf(child.Get()));
    if (!collection)
        return E_NOINTERFACE;
    *emptied = EmptyAndWithdrawCollection(*collection) == S_OK;
    return S_OK;
}

// Empties both collections before the design goes. Links that could not be emptied do not stop the
// groups from being tried, but a failure code ends the method at once. The result is S_OK only if
// both were emptied, otherwise S_FALSE.
HRESULT CSpkrEQDesign::BeforeRemove()
{
    bool linksEmptied = false;
    HRESULT hr = EmptyChild(m_nodeLinks, IID_ISpkrMeasureLinks, &linksEmptied);
    if (FAILED(hr))
        return hr;
    // The first failure's report stays for the caller, even when the second step succeeds.
    com::ComPtr<IErrorInfo> firstError;
    // GetErrorInfo takes the error object off the thread and clears it there, so it is held here
    // and set again once the groups have been emptied.
    if (!linksEmptied)
        GetErrorInfo(0, firstError.Put());
    bool groupsEmptied = false;
    hr = EmptyChild(m_nodeGroups, IID_ISpkrCorrectionGroups, &groupsEmptied);
    if (FAILED(hr))
        return hr;
    if (firstError && groupsEmptied)
        SetErrorInfo(0, firstError.Get());
    return linksEmptied && groupsEmptied ? S_OK : S_FALSE;
}

HRESULT CSpkrEQDesign::InterfaceSupportsErrorInfo(REFIID riid)
{
    return IsEqualIID(riid, ISpkrEQDesign::iid) || IsEqualIID(riid, IID__Collectable) ? S_OK
                                                                                      : S_FALSE;
}

// ---- CSpkrEQDesign: stream --------------------------------------------------------------------

HRESULT CSpkrEQDesign::Save(IStream* stream)
{
    // The order of everything written here is the file format, and Load reads it back in the same
    // order.
    CStreamWriter writer(stream);
    writer.Own([&] { return WriteChildReference(writer, m_nodeLinks.Get()); });
    writer.Own([&] { return WriteChildReference(writer, m_nodeGroups.Get()); });
    writer.Then([&] { return WriteSafeArray(stream, m_pLimitData); });
    writer.Then([&] { return WriteSafeArray(stream, m_pCrossoverData); });
    // Every member listed is written as four raw bytes, so each must be four bytes wide. A new
    // field belongs at the end, with a new version in Load's table, or older content would be read
    // out of step.
    for (const void* field : std::initializer_list<const void*>{
             &m_fMaxDelay, &m_fGDTol, &m_fMagTol, &m_nCrossoverMethod, &m_nMeasSmoothMethod,
             &m_fMeasSmooth, &m_fLmtSmooth, &m_fMaxOffset, &m_fMeasureEnd, &m_fMeasureStart,
             &m_nAutoScale, &m_nOptMethod, &m_nMinphaseSmooth, &m_nStepResponseCorr, &m_nSampleRate,
             &m_fGDRangeMin, &m_fFWTarget})
        writer.Write(field, 4);
    return writer.Status();
}

// Version 1 content has a single reference where later versions have the groups collection. This
// adds one group for it and lets that group load the reference. The group is added before the flag
// is read, so it exists even when the flag is 0 and nothing was referenced.
HRESULT CSpkrEQDesign::MigrateCorrectionLinks(CByteReader& reader)
{
    com::ComPtr<IDispatch> groupsDispatch;
    HRESULT hr = OpenChildCollection(m_nodeGroups, IID_ISpkrCorrectionGroups, groupsDispatch.Put());
    com::ComPtr<ISpkrCorrectionGroups> groups;
    if (SUCCEEDED(hr))
        hr = groupsDispatch->QueryInterface(ISpkrCorrectionGroups::iid, groups.PutVoid());
    com::ComPtr<ISpkrCorrectionGroup> group;
    if (SUCCEEDED(hr)) {
        com::ComBstr name(kOldCorrectionsName);
        hr = groups->Add(name, group.Put());
    }
    if (FAILED(hr))
        return hr;

    // The stored reference has the layout of a correction set's own content, so the new set
    // reads it itself and takes the links collection as its own.
    WORD flag = 0;
    hr = reader.ReadValue(&flag);
    if (FAILED(hr) || flag == 0)
        return hr;
    // The flag has already been consumed from the reader, so it is rebuilt as 1 in front of the 20
    // reference bytes, making 22 bytes in all.
    std::vector<BYTE> reference(2 + 20);
    const WORD present = 1;
    std::memcpy(reference.data(), &present, 2);
    hr = reader.Read(reference.data() + 2, 20);
    if (FAILED(hr))
        return hr;
    auto* set = dynamic_cast<CItemBase*>(ObjectBaseOf(group.Get()));
    if (!set)
        return E_NOINTERFACE;
    com::ComPtr<IStream> content;
    hr = CreateMemoryStream(std::make_shared<std::vector<BYTE>>(std::move(reference)), true,
                            content.Put());
    if (SUCCEEDED(hr))
        hr = set->Load(content.Get(), 1, TRUE);
    return hr;
}

// Reads what Save wrote, and older content too. Reading stops at the first failure, and fields
// read before it keep their new values.
HRESULT CSpkrEQDesign::Load(IStream* stream, DWORD schemaVersion, BOOL fromStore)
{
    // Only the low 16 bits are the content version: 0x00010007 gives 7.
    const DWORD version = schemaVersion & 0xFFFF;
    CStreamReader reader(stream);
    CRootBase* root = GetRootObject();
    // Content before version 4 does not hold this field, so it is set to 0 first. Other fields the
    // content lacks keep the values they already have.
    m_nAutoScale = 0;
    const bool bind = fromStore != FALSE;
    reader.Own([&] { return ReadChild(reader, root, bind, IID_ISpkrMeasureLinks, &m_nodeLinks); });
    if (version == 1)
        reader.Own([&] { return MigrateCorrectionLinks(reader); });
    else
        reader.Own([&] {
            return ReadChild(reader, root, bind, IID_ISpkrCorrectionGroups, &m_nodeGroups);
        });
    reader.Then([&] { return ReadSafeArray(stream, &m_pLimitData); });
    reader.Then([&] { return ReadSafeArray(stream, &m_pCrossoverData); });
    if (!reader.Good())
        return reader.Status();

    // The scalar fields in stream order, each with the first content version that holds it.
    struct Field
    {
        DWORD since;
        void* value;
    };
    // Must stay sorted by `since`, because the loop stops at the first field that is too new.
    // Version 5, for example, reads the first 12 fields and stops at m_nMinphaseSmooth; versions 1
    // and 2 both read eight.
    const Field fields[] = {
        {1, &m_fMaxDelay},         {1, &m_fGDTol},
        {1, &m_fMagTol},           {1, &m_nCrossoverMethod},
        {1, &m_nMeasSmoothMethod}, {1, &m_fMeasSmooth},
        {1, &m_fLmtSmooth},        {1, &m_fMaxOffset},
        {3, &m_fMeasureEnd},       {3, &m_fMeasureStart},
        {4, &m_nAutoScale},        {5, &m_nOptMethod},
        {6, &m_nMinphaseSmooth},   {7, &m_nStepResponseCorr},
        {7, &m_nSampleRate},       {7, &m_fGDRangeMin},
        {8, &m_fFWTarget},
    };
    for (const Field& field : fields) {
        if (version < field.since)
            break;
        // Read into a buffer first, so a failed read does not leave the member half overwritten.
        BYTE raw[4];
        if (const HRESULT hr = reader.Read(raw, sizeof raw); FAILED(hr))
            return hr;
        std::memcpy(field.value, raw, sizeof raw);
    }
    return S_OK;
}

namespace {

const ClassRegistration kDesignRegistration(ToObjectId(ISpkrEQDesign::iid),
                                            ClassRecordOf<CSpkrEQDesign>("CSpkrEQDesign"));
const ClassRegistration kDesignsRegistration(ToObjectId(ISpkrEQDesigns::iid),
                                             ClassRecordOf<CSpkrEQDesigns>("CSpkrEQDesigns"));

} // namespace
