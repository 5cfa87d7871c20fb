/*
 * Implements one correction group, which owns a single collection of corrections, and the
 * collection class that holds such groups. The group keeps its corrections through a node
 * reference, and get_Corrections creates the collection on first request; GetChildCollection takes
 * the same path. Load and Save move only that reference through the stream, while SaveChildren
 * passes the corrections collection on to be saved.
 */
#include "pelmo/classes/RoomCorrectionGroup.h"

#include "pelmo/classes/RoomCorrection.h"
#include "pelmo/classes/RoomPosition.h"

#include "pelmo/ArrayValues.h"
#include "pelmo/ChildReference.h"
#include "pelmo/ClassMap.h"
#include "pelmo/PelmoErrors.h"
#include "pelmo/RootBase.h"
#include "pelmo/StreamAdapters.h"

#include "com/Bstr.h"

#include <string>

namespace {

const PelmoStringRegistration kStrings({{4274, u"Room Correction Groups"}});

} // namespace

// ---- CRoomCorrectionGroup -----------------------------------------------------------------------

HRESULT CRoomCorrectionGroup::FinalConstruct()
{
    m_dtTimestamp = CurrentLocalDate();
    return S_OK;
}

void CRoomCorrectionGroup::FinalRelease()
{
    // The base release must run while m_nodeCorrections is still held, because a save made during
    // release writes that reference.
    CCollectableImpl::FinalRelease();
    m_nodeCorrections.Release();
}

HRESULT CRoomCorrectionGroup::get_Root(IProject** pVal)
{
    return Locked([&] { return GetRootPointer(IID_IProject, reinterpret_cast<void**>(pVal)); });
}

HRESULT CRoomCorrectionGroup::get_Corrections(IRoomCorrections** pVal)
{
    return Locked([&] {
        bool created = false;
        const HRESULT hr = GetOwnedCollectionOf<CRoomCorrections>(m_nodeCorrections, Identity(),
                                                                  GetRootObject(), &created, pVal);
        // Only the access that creates the collection marks the group modified, since its stream
        // then has a new reference to carry. Later reads leave the state alone.
        if (SUCCEEDED(hr) && created)
            SetModified(PQ_EV_CREATE, true, false);
        return hr;
    });
}

HRESULT CRoomCorrectionGroup::Load(IStream* stream, DWORD, BOOL fromStore)
{
    return Locked([&] {
        CStreamReader reader(stream);
        // The reference is read into a local first, so a failed read returns with
        // m_nodeCorrections unchanged.
        TInstancePtr<CObjectNode> corrections;
        const HRESULT hr =
            ReadOwnedReferenceOf<CRoomCorrections>(reader, *this, fromStore, &corrections);
        if (FAILED(hr))
            return hr;
        m_nodeCorrections.Assign(corrections.get());
        return S_OK;
    });
}

HRESULT CRoomCorrectionGroup::Save(IStream* stream)
{
    CStreamWriter writer(stream);
    return WriteChildReference(writer, m_nodeCorrections.Get());
}

HRESULT CRoomCorrectionGroup::SaveChildren(BOOL force)
{
    return SaveChildCollections({m_nodeCorrections.Get()}, force);
}

HRESULT CRoomCorrectionGroup::GetChildCollection(LONG position, VARIANT* out)
{
    // The 1 is the number of child collections, so the callback has no need to look at the
    // position.
    return ChildCollectionAt(position, 1, out, [&](LONG, IDispatch** child) {
        return get_Corrections(reinterpret_cast<IRoomCorrections**>(child));
    });
}

HRESULT CRoomCorrectionGroup::DisplayName(BSTR* text)
{
    if (!text)
        return E_POINTER;
    *text = nullptr;
    // The output is already null here, so a failing timestamp never leaves the caller with a stray
    // string pointer.
    DATE timestamp = 0;
    HRESULT hr = GetTimestamp(&timestamp);
    if (FAILED(hr))
        return hr;
    return NameWithDate(ItemName().get(), timestamp, {}, text);
}

HRESULT CRoomCorrectionGroup::InterfaceSupportsErrorInfo(REFIID riid)
{
    return IsEqualIID(riid, IRoomCorrectionGroup::iid) || IsEqualIID(riid, IID__Collectable)
               ? S_OK
               : S_FALSE;
}

// ---- CRoomCorrectionGroups ----------------------------------------------------------------------

HRESULT CRoomCorrectionGroups::get_Root(IProject** pVal)
{
    return Locked([&] { return GetRootPointer(IID_IProject, reinterpret_cast<void**>(pVal)); });
}

namespace {

const ClassRegistration kGroup(ToObjectId(IID_IRoomCorrectionGroup),
                               ClassRecordOf<CRoomCorrectionGroup>("CRoomCorrectionGroup"));
const ClassRegistration kGroups(ToObjectId(IID_IRoomCorrectionGroups),
                                ClassRecordOf<CRoomCorrectionGroups>("CRoomCorrectionGroups"));

} // namespace
