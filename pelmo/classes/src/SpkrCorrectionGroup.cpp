/*
 * Implements a correction group that owns one collection of links, together with the collection
 * that holds such groups. The group keeps only a node for its links; the getter turns that node
 * into an object on request, and marks the group modified when this created the collection. The
 * group's own stream consists of that single child reference, which Save writes and Load reads
 * back. Both classes are entered in the class map by interface id, and the group finds the links
 * class the same way.
 */
#include "pelmo/classes/SpkrCorrectionGroup.h"

#include "pelmo/ArrayValues.h"
#include "pelmo/ChildReference.h"
#include "pelmo/ClassMap.h"
#include "pelmo/ErrorReport.h"
#include "pelmo/PelmoErrors.h"
#include "pelmo/RootBase.h"
#include "pelmo/StreamAdapters.h"
#include "pelmo/Timestamp.h"
#include "pelmo/classes/DesignInterfaces.h"
#include "pelmo/classes/RootInterfaces.h"

#include "com/Bstr.h"

namespace {

const PelmoStringRegistration kGroupStrings({{4257, u"CORRECTION SETS"}});

const ClassRegistration
    kGroupRegistration(ToObjectId(IID_ISpkrCorrectionGroup),
                       ClassRecordOf<CSpkrCorrectionGroup>("CSpkrCorrectionGroup"));
const ClassRegistration
    kGroupsRegistration(ToObjectId(IID_ISpkrCorrectionGroups),
                        ClassRecordOf<CSpkrCorrectionGroups>("CSpkrCorrectionGroups"));

} // namespace

// ---- CSpkrCorrectionGroups --------------------------------------------------------------------

HRESULT CSpkrCorrectionGroups::get_Parent(ISpkrEQDesign** pVal)
{
    return GetTypedParent(pVal);
}

HRESULT CSpkrCorrectionGroups::get_Root(IProject** pVal)
{
    return GetTypedRoot(pVal);
}

// ---- CSpkrCorrectionGroup ---------------------------------------------------------------------

HRESULT CSpkrCorrectionGroup::FinalConstruct()
{
    // A new group starts with the current local date, which DisplayName later shows beside the
    // name.
    m_dtTimestamp = CurrentLocalDate();
    return S_OK;
}

void CSpkrCorrectionGroup::FinalRelease()
{
    // The base class is released first and the links node last.
    CCollectableImpl::FinalRelease();
    m_nodeLinks.Release();
}

HRESULT CSpkrCorrectionGroup::get_Root(IProject** pVal)
{
    return GetTypedRoot(pVal);
}

HRESULT CSpkrCorrectionGroup::get_SpkrCorrectionLinks(ISpkrCorrectionLinks** pVal)
{
    return Locked([&] {
        if (!pVal)
            return E_POINTER;
        *pVal = nullptr;
        // The links collection is reached by its interface: its class lives with the links.
        bool created = false;
        // The raw pointer receives a reference that `held` takes over below, so it is released on
        // every path after the Attach.
        IDispatch* links = nullptr;
        HRESULT hr = GetOwnedCollectionByIid(m_nodeLinks, IID_ISpkrCorrectionLinks, Identity(),
                                             GetRootObject(), &created, &links);
        // Success without an object also ends here, with `*pVal` still null.
        if (FAILED(hr) || !links)
            return hr;
        com::ComPtr<IDispatch> held;
        held.Attach(links);
        hr = held->QueryInterface(IID_ISpkrCorrectionLinks, reinterpret_cast<void**>(pVal));
        if (FAILED(hr))
            return hr;
        // The group's stream stores the reference to its links, so a newly created collection
        // means the group has to be written again.
        if (created)
            return SetModified(PQ_EV_CREATE, true, false);
        return S_OK;
    });
}

HRESULT CSpkrCorrectionGroup::GetChildCollection(LONG position, VARIANT* out)
{
    // The group has a single child collection, so the position passed to the callback needs no
    // examination.
    return ChildCollectionAt(position, 1, out, [&](LONG, IDispatch** child) {
        return get_SpkrCorrectionLinks(reinterpret_cast<ISpkrCorrectionLinks**>(child));
    });
}

HRESULT CSpkrCorrectionGroup::SaveChildren(BOOL force)
{
    return SaveChildCollections({m_nodeLinks.Get()}, force);
}

HRESULT CSpkrCorrectionGroup::Save(IStream* stream)
{
    return Locked([&] {
        CStreamWriter writer(stream);
        return WriteChildReference(writer, m_nodeLinks.Get());
    });
}

HRESULT CSpkrCorrectionGroup::Load(IStream* stream, DWORD, BOOL fromStore)
{
    return Locked([&] {
        CRootBase* root = GetRootObject();
        if (!root)
            return ReportOrphaned();
        // The lookup comes before the stream is touched: without a registered factory no node
        // could be made for the reference.
        const ClassRecord* record = ClassMap::Get().Find(ToObjectId(IID_ISpkrCorrectionLinks));
        if (!record || !record->createNode)
            return E_NOINTERFACE;
        CStreamReader reader(stream);
        TInstancePtr<CObjectNode> links;
        // Only a damaged file names a registered object of another class here; taken, it
        // would be handed out as the links collection.
        const HRESULT hr =
            ReadChildReferenceOf(reader, &root->m_store, fromStore != FALSE, record->createNode,
                                 IID_ISpkrCorrectionLinks, &links);
        // A read fault reported by the stream reaches the caller as E_FAIL; other failure codes
        // pass unchanged.
        if (FAILED(hr))
            return hr == STG_E_READFAULT ? E_FAIL : hr;
        // When not loading from the store, the reference is still read and checked, but the node
        // the group already has is kept.
        if (fromStore)
            m_nodeLinks.Assign(links.get());
        return S_OK;
    });
}

HRESULT CSpkrCorrectionGroup::DisplayName(BSTR* text)
{
    if (!text)
        return E_POINTER;
    DATE timestamp = 0;
    HRESULT hr = get_Timestamp(&timestamp);
    if (FAILED(hr))
        return hr;
    // The empty argument adds nothing further to the name and date.
    return NameWithDate(ItemName().get(), timestamp, {}, text);
}
