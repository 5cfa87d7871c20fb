/*
 * Implements a room, which owns a collection of correction groups, a collection of positions and
 * an equaliser table held as a raw SAFEARRAY, together with the collection of rooms. Both child
 * collections are created on first request by their getters, which the child enumeration, the
 * removal and the conversion of old content also use. Load chooses the layout by version and
 * commits what it read only after the whole stream was good; Save writes the references and the
 * table in the order Load expects. The room must free the table itself, on release, on reload and
 * on destruction.
 */
#include "pelmo/classes/RoomEQ.h"

#include "pelmo/classes/RoomCorrection.h"
#include "pelmo/classes/RoomCorrectionGroup.h"
#include "pelmo/classes/RoomPosition.h"

#include "pelmo/ArrayValues.h"
#include "pelmo/ChildReference.h"
#include "pelmo/ClassMap.h"
#include "pelmo/PelmoErrors.h"
#include "pelmo/RootBase.h"
#include "pelmo/StreamAdapters.h"

#include "com/Bstr.h"
#include "com/Unknown.h"

#include <utility>

namespace {

const PelmoStringRegistration kStrings({{119, u"ROOM MEASUREMENTS"}});

constexpr char16_t kOldCorrectionsGroup[] = u"Old Corrections";

} // namespace

// ---- CRoomEQ ------------------------------------------------------------------------------------

CRoomEQ::~CRoomEQ()
{
    // FinalRelease leaves the pointer null, so after a normal release nothing happens here. A
    // table still held is freed without any risk of destroying it twice.
    if (m_pEqualiserData)
        SafeArrayDestroy(m_pEqualiserData);
}

HRESULT CRoomEQ::FinalConstruct()
{
    m_dtTimestamp = CurrentLocalDate();
    return S_OK;
}

void CRoomEQ::FinalRelease()
{
    // The room is written to the store first: a room released before the next save keeps its
    // equaliser table.
    CCollectableImpl::FinalRelease();
    // The exchange clears the member as the table is handed over for destruction, so the
    // destructor finds null.
    if (m_pEqualiserData)
        SafeArrayDestroy(std::exchange(m_pEqualiserData, nullptr));
}

HRESULT CRoomEQ::get_Root(IProject** pVal)
{
    return Locked([&] { return GetRootPointer(IID_IProject, reinterpret_cast<void**>(pVal)); });
}

HRESULT CRoomEQ::get_CorrectionGroups(IRoomCorrectionGroups** pVal)
{
    return Locked([&] {
        bool created = false;
        const HRESULT hr = GetOwnedCollectionOf<CRoomCorrectionGroups>(
            m_nodeCorrectionGroups, Identity(), GetRootObject(), &created, pVal);
        // A new collection means a new reference in the room's stream, so only creation marks the
        // room modified; fetching an existing collection does not.
        if (SUCCEEDED(hr) && created)
            SetModified(PQ_EV_CREATE, true, false);
        return hr;
    });
}

HRESULT CRoomEQ::get_Positions(IRoomPositions** pVal)
{
    return Locked([&] {
        bool created = false;
        const HRESULT hr = GetOwnedCollectionOf<CRoomPositions>(m_nodePositions, Identity(),
                                                                GetRootObject(), &created, pVal);
        if (SUCCEEDED(hr) && created)
            SetModified(PQ_EV_CREATE, true, false);
        return hr;
    });
}

HRESULT CRoomEQ::get_EqualiserData(VARIANT* pVal)
{
    return Locked([&] {
        // The array type used for the conversion is kept on the root object, so a room that is not
        // attached to a root cannot answer.
        CRootBase* root = GetRootObject();
        if (!root)
            return ReportOrphaned();
        return ArrayToVariant(pVal, m_pEqualiserData, root->m_nArrayType);
    });
}

HRESULT CRoomEQ::put_EqualiserData(VARIANT newVal)
{
    return Locked([&] {
        // The conversion works directly on the member. When it fails, the error goes back without
        // a change notice.
        const HRESULT hr = VariantToArray(&newVal, &m_pEqualiserData, -1);
        if (FAILED(hr))
            return hr;
        return SetModified(PQ_EV_DATA_CHANGE, true, false);
    });
}

// Content: the correction-group reference, the position reference and the equaliser table. The
// four design settings live in memory only: the room's stream has never held them, so a room
// read again carries the creation defaults.
HRESULT CRoomEQ::Load(IStream* stream, DWORD schemaVersion, BOOL fromStore)
{
    // Only the low 16 bits choose the layout: a schema version of 0x00010002 is read as content
    // version 2.
    const DWORD version = schemaVersion & 0xFFFF;
    if (version == 0)
        return LoadVersion0(stream, fromStore);

    CStreamReader reader(stream);
    TInstancePtr<CObjectNode> groups;
    TInstancePtr<CObjectNode> positions;
    // The read order is fixed by Save: group reference, position reference, table. A field moved
    // here must move there too.
    reader.Own([&] {
        return ReadOwnedReferenceOf<CRoomCorrectionGroups>(reader, *this, fromStore, &groups);
    });
    reader.Own([&] {
        return ReadOwnedReferenceOf<CRoomPositions>(reader, *this, fromStore, &positions);
    });
    SAFEARRAY* table = nullptr;
    // Version 1 ends after the two references. The table then stays null, and the commit below
    // replaces any table the room held with none.
    if (version >= 2)
        reader.Then([&] { return ReadSafeArray(stream, &table); });
    // Nothing in the room has changed yet. The table is a raw pointer without an owner at this
    // point, so a failure after it was allocated must free it here.
    if (!reader.Good()) {
        if (table)
            SafeArrayDestroy(table);
        return reader.Status();
    }
    m_nodeCorrectionGroups.Assign(groups.get());
    m_nodePositions.Assign(positions.get());
    // The previous table is destroyed before its pointer is overwritten; otherwise loading a room
    // a second time would leak it.
    if (m_pEqualiserData)
        SafeArrayDestroy(m_pEqualiserData);
    m_pEqualiserData = table;
    return S_OK;
}

// Rooms of content version 0 kept their corrections directly. Both references are read before
// anything changes, so that a damaged stream leaves the room as it was; then the corrections
// become the group "Old Corrections" of a new correction-group collection. The room stays
// modified, so that the next save writes the current layout.
HRESULT CRoomEQ::LoadVersion0(IStream* stream, BOOL fromStore)
{
    CStreamReader reader(stream);
    TInstancePtr<CObjectNode> corrections;
    TInstancePtr<CObjectNode> positions;
    reader.Own([&] {
        return ReadOwnedReferenceOf<CRoomCorrections>(reader, *this, fromStore, &corrections);
    });
    reader.Own([&] {
        return ReadOwnedReferenceOf<CRoomPositions>(reader, *this, fromStore, &positions);
    });
    if (!reader.Good())
        return reader.Status();
    // Conversion needs both a store and a root. Without either, the references have been read
    // past, the room keeps its present children and the load still counts as successful.
    if (!fromStore || !GetRootObject())
        return S_OK;

    com::ComPtr<IRoomCorrectionGroups> groups;
    // The getter creates the collection when the room has none and calls SetModified in that case,
    // which is what leads the next save to write the new layout.
    HRESULT hr = get_CorrectionGroups(groups.Put());
    if (FAILED(hr))
        return hr;
    com::ComPtr<IRoomCorrectionGroup> group;
    com::ComBstr name(kOldCorrectionsGroup);
    hr = groups->Add(name.Get(), group.Put());
    if (FAILED(hr))
        return hr;
    // The cast is unchecked and relies on Add returning a CRoomCorrectionGroup. The old
    // corrections node is attached as it was read, so the corrections themselves are not copied.
    // Positions follow last, which means that a failed Add leaves m_nodePositions untouched.
    static_cast<CRoomCorrectionGroup*>(group.Get())->m_nodeCorrections.Assign(corrections.get());
    m_nodePositions.Assign(positions.get());
    return S_OK;
}

HRESULT CRoomEQ::Save(IStream* stream)
{
    CStreamWriter writer(stream);
    writer.Own([&] { return WriteChildReference(writer, m_nodeCorrectionGroups.Get()); });
    writer.Own([&] { return WriteChildReference(writer, m_nodePositions.Get()); });
    // The table is handed over even when it is null, because Load reads one from every stream of
    // version 2 or later.
    writer.Then([&] { return WriteSafeArray(stream, m_pEqualiserData); });
    return writer.Status();
}

HRESULT CRoomEQ::SaveChildren(BOOL force)
{
    // Save writes only references to the two collections; this call passes on the collections
    // themselves.
    return SaveChildCollections({m_nodeCorrectionGroups.Get(), m_nodePositions.Get()}, force);
}

// Positions first, then correction groups. A child that could not be emptied is reported with
// S_FALSE: the room is removed all the same.
HRESULT CRoomEQ::BeforeRemove()
{
    HRESULT result = S_OK;
    // The node is tested first because the getter would otherwise create an empty collection, and
    // mark the room modified, just to remove it.
    if (m_nodePositions) {
        com::ComPtr<IRoomPositions> positions;
        const HRESULT hr = get_Positions(positions.Put());
        // Failing to open a collection stops the removal with an error, whereas a collection that
        // opens but cannot be emptied only lowers the result to S_FALSE.
        if (FAILED(hr))
            return hr;
        if (EmptyOwnedCollection(positions.Get()) != S_OK)
            result = S_FALSE;
    }
    if (m_nodeCorrectionGroups) {
        com::ComPtr<IRoomCorrectionGroups> groups;
        const HRESULT hr = get_CorrectionGroups(groups.Put());
        if (FAILED(hr))
            return hr;
        if (EmptyOwnedCollection(groups.Get()) != S_OK)
            result = S_FALSE;
    }
    return result;
}

HRESULT CRoomEQ::GetChildCollection(LONG position, VARIANT* out)
{
    // Two child collections are offered: position 0 gives the correction groups and position 1 the
    // positions.
    return ChildCollectionAt(position, 2, out, [&](LONG at, IDispatch** child) {
        return at == 0 ? get_CorrectionGroups(reinterpret_cast<IRoomCorrectionGroups**>(child))
                       : get_Positions(reinterpret_cast<IRoomPositions**>(child));
    });
}

HRESULT CRoomEQ::InterfaceSupportsErrorInfo(REFIID riid)
{
    return IsEqualIID(riid, IRoomEQ::iid) || IsEqualIID(riid, IID__Collectable) ? S_OK : S_FALSE;
}

// ---- CRoomEQs -----------------------------------------------------------------------------------

HRESULT CRoomEQs::get_Parent(IProject** pVal)
{
    // Parent and root are both requested as IProject, so the object owning a rooms collection has
    // to answer to that interface.
    return Locked([&] { return GetParentPointer(IID_IProject, reinterpret_cast<void**>(pVal)); });
}

HRESULT CRoomEQs::get_Root(IProject** pVal)
{
    return Locked([&] { return GetRootPointer(IID_IProject, reinterpret_cast<void**>(pVal)); });
}

namespace {

const ClassRegistration kRoom(ToObjectId(IID_IRoomEQ), ClassRecordOf<CRoomEQ>("CRoomEQ"));
const ClassRegistration kRooms(ToObjectId(IID_IRoomEQs), ClassRecordOf<CRoomEQs>("CRoomEQs"));

} // namespace
