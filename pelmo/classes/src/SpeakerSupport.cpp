/*
 * Helpers that work on raw interface pointers by first turning them into object bases, and then
 * use the node each base holds. The parent lookup is the foundation: both Locks functions climb
 * through it to the collection that stores the count. The child and text functions are thin layers
 * over shared stream and collection routines, and pass their HRESULTs on to the caller.
 */
#include "SpeakerSupport.h"

#include "pelmo/ChildReference.h"
#include "pelmo/ErrorReport.h"
#include "pelmo/RootBase.h"
#include "pelmo/StreamString.h"
#include "pelmo/classes/NamedCollection.h"

#include <cstring>

namespace speaker_support {

CObjectBase* ParentOf(CObjectBase* object)
{
    // Null is accepted at each stage, so calls can be nested to climb several levels and tested
    // once at the end.
    if (!object || !object->m_node || !object->GetParentObject())
        return nullptr;
    return ObjectBaseOf(object->m_node->m_pParent.Get());
}

CObjectBase* ParentOfInterface(IUnknown* object)
{
    return ParentOf(ObjectBaseOf(object));
}

HRESULT RaiseLocks(IUnknown* target)
{
    CObjectBase* object = ObjectBaseOf(target);
    CObjectBase* collection = ParentOf(object);
    // Tested before anything is marked or counted, so a failure leaves both collection and count
    // unchanged.
    if (!object || !collection)
        return CObjectBase::ReportOrphaned();
    collection->SetModified(PQ_EV_DEFAULT, true, true);
    ++object->m_node->m_nLocks;
    return S_OK;
}

void LowerLocks(IUnknown* target)
{
    CObjectBase* object = ObjectBaseOf(target);
    if (!object || !object->m_node)
        return;
    if (CObjectBase* collection = ParentOf(object))
        collection->SetModified(PQ_EV_DEFAULT, true, true);
    // A count of 2 becomes 1, while 0 stays 0.
    if (object->m_node->m_nLocks > 0)
        --object->m_node->m_nLocks;
}

HRESULT EmptyChildCollection(CNodePtr<CObjectBase>& child, const IID& iid, IDispatch* owner,
                             CRootBase* root)
{
    if (!child)
        return S_OK;
    bool created = false;
    com::ComPtr<IDispatch> collection;
    const HRESULT hr = GetOwnedCollectionByIid(child, iid, owner, root, &created, collection.Put());
    if (FAILED(hr))
        return hr;
    auto* base = dynamic_cast<CCollectionBase*>(ObjectBaseOf(collection.Get()));
    return base ? EmptyAndWithdrawCollection(*base) : E_NOINTERFACE;
}

HRESULT ReadOwnedChild(CByteReader& reader, CRootBase* root, BOOL fromStore,
                       CObjectNode* (*createNode)(), const IID& iid,
                       TInstancePtr<CObjectNode>* child)
{
    // Without a root there is no store to look in, so the reference is then read as if `fromStore`
    // were false.
    return ReadChildReferenceOf(reader, root ? &root->m_store : nullptr, fromStore && root,
                                createNode, iid, child);
}

HRESULT ReadText(CByteReader& reader, com::ComBstr* text)
{
    BSTR read = nullptr;
    const HRESULT hr = ReadStreamString(reader, &read);
    if (FAILED(hr))
        return hr;
    // Attached only after a good read, so a failure leaves the caller's text as it was.
    text->Attach(read);
    return S_OK;
}

HRESULT WriteText(CByteWriter& writer, const com::ComBstr& text)
{
    return WriteStreamString(writer, text.Get());
}

HRESULT ToBstr(std::u16string_view text, BSTR* out)
{
    *out = com::AllocBstr(text);
    return *out ? S_OK : E_OUTOFMEMORY;
}

} // namespace speaker_support
