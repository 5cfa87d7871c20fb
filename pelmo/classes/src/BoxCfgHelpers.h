#pragma once

// What the three device-configuration classes share in their sources: stream fields, the walk
// up a data-model object's owners and the class records.
#include "pelmo/ByteStream.h"
#include "pelmo/ChildReference.h"
#include "pelmo/ClassMap.h"
#include "pelmo/ObjectBase.h"
#include "pelmo/ObjectStore.h"
#include "pelmo/PelmoErrors.h"
#include "pelmo/RootBase.h"
#include "pelmo/StreamString.h"
#include "pelmo/classes/NamedCollection.h"

#include "com/Bstr.h"

#include <cstring>

namespace boxcfg {

// A text whose stored length cannot be read whole is a damaged stream, not a missing text.
inline HRESULT ReadText(CByteReader& reader, com::ComBstr* text)
{
    BSTR read = nullptr;
    HRESULT hr = ReadStreamString(reader, &read);
    if (hr == S_FALSE)
        hr = E_FAIL;
    if (FAILED(hr)) {
        SysFreeString(read);
        return hr;
    }
    text->Attach(read);
    return S_OK;
}

// A fixed table of numbers, stored as its raw little-endian elements.
template <class Table> HRESULT ReadTable(CByteReader& reader, Table* table)
{
    return reader.Read(table->data(), static_cast<ULONG>(sizeof(*table)));
}

template <class Table> HRESULT WriteTable(CByteWriter& writer, const Table& table)
{
    return writer.Write(table.data(), static_cast<ULONG>(sizeof(table)));
}

// The parent of a data-model object as `iid`; 4009 when it cannot be reached.
inline HRESULT ParentOf(IUnknown* object, REFIID iid, com::ComPtr<IUnknown>* parent)
{
    CObjectBase* base = ObjectBaseOf(object);
    if (!base || !base->m_node)
        return CObjectBase::ReportOrphaned();
    return base->GetParentPointer(iid, parent->PutVoid());
}

// Reads the reference to an owner's child collection of class TCollection (a u16 flag, then
// the 16-byte id and the u32 Locks count); with `fromStore` the node is taken from, or entered
// in, the root's directory. An id that the directory knows as an object of another class, which
// only a damaged file holds, fails with 4014 before the directory is touched.
template <class TCollection>
HRESULT ReadOwnedChild(CByteReader& reader, CItemBase& owner, BOOL fromStore,
                       TInstancePtr<CObjectNode>* child)
{
    CRootBase* root = owner.GetRootObject();
    return ReadChildReferenceOf(reader, root ? &root->m_store : nullptr, fromStore && root,
                                &CObjectNodeT<TCollection>::Create, TCollection::ClassInterfaceId(),
                                child);
}

// Takes a child collection's items out (without events) and, when none is left, discards the
// collection itself. S_OK, or S_FALSE with 4018 or 4009 reported: the owner is removed all the
// same.
template <class TCollection>
HRESULT EmptyOwnedCollection(CItemBase& owner, CNodePtr<CObjectBase>& node)
{
    if (!node)
        return S_OK;
    CRootBase* root = owner.GetRootObject();
    if (!root) {
        CObjectBase::ReportOrphaned();
        return S_FALSE;
    }
    bool created = false;
    com::ComPtr<typename TCollection::ClassInterface> held;
    if (FAILED(
            GetOwnedCollectionOf<TCollection>(node, owner.Identity(), root, &created, held.Put())))
        return S_FALSE;
    return EmptyAndWithdrawCollection(*static_cast<TCollection*>(held.Get()));
}

} // namespace boxcfg
