#pragma once

// One microphone position in a room, and the room's list of positions.
#include "pelmo/classes/NamedCollection.h"
#include "pelmo/classes/RoomInterfaces.h"

#include "pelmo/CollectableImpl.h"

// Empties a child collection before its owner is removed: its items from the last to the
// first, then, when none remain, the collection's entry is withdrawn from the store and the
// collection detached. S_OK, or S_FALSE with 4009 or 4018 reported.
HRESULT EmptyOwnedCollection(_Collection* collection);

class CByteReader;

// Reads a child-collection reference of `owner`'s stream (the node is taken from or entered in
// the root's directory only with `fromStore`). A reference to an object of another class than
// `iid`, which only a damaged file holds, is refused with 4014.
HRESULT ReadOwnedReference(CByteReader& reader, CItemBase& owner, BOOL fromStore,
                           CObjectNode* (*createNode)(), const IID& iid,
                           TInstancePtr<CObjectNode>* child);

template <class TCollection>
HRESULT ReadOwnedReferenceOf(CByteReader& reader, CItemBase& owner, BOOL fromStore,
                             TInstancePtr<CObjectNode>* child)
{
    return ReadOwnedReference(reader, owner, fromStore, &CObjectNodeT<TCollection>::Create,
                              TCollection::ClassInterfaceId(), child);
}

class CRoomPosition final : public CCollectableImpl<CRoomPosition, IRoomPosition>
{
public:
    static DWORD GetVersion() { return 0x80010001; }

    HRESULT get_Parent(IRoomPositions** pVal) override { return GetTypedParent(pVal); }
    HRESULT get_Root(IProject** pVal) override;
    HRESULT get_Data(VARIANT* pVal) override;
    HRESULT get_Measurements(IRoomMeasurements** pVal) override;
    HRESULT get_SampleRate(FLOAT* pVal) override;
    HRESULT put_SampleRate(FLOAT newVal) override;
    HRESULT get_Scale(FLOAT* pVal) override;
    HRESULT put_Scale(FLOAT newVal) override;

    HRESULT FinalConstruct() override;
    HRESULT InitNew(BOOL isNew) override { return InitNewPlainItem(*this, isNew); }
    HRESULT Load(IStream* stream, DWORD schemaVersion, BOOL fromStore) override;
    HRESULT Save(IStream* stream) override;
    HRESULT SaveChildren(BOOL force) override;
    HRESULT BeforeRemove() override;
    LONG ChildCollectionCount() const override { return 1; }
    HRESULT GetChildCollection(LONG position, VARIANT* out) override;
    HRESULT InterfaceSupportsErrorInfo(REFIID riid) override;

    CNodePtr<CObjectBase> m_nodeMeasurements;
    FLOAT m_fScale = 0;

protected:
    ~CRoomPosition() override = default;
};

class CRoomPositions final
    : public CNamedCollection<CRoomPositions, IRoomPositions, CRoomPosition, 125>
{
public:
    HRESULT get_Item(LONG Index, IRoomPosition** pVal) override
    {
        return GetTypedItem(Index, pVal);
    }
    HRESULT get_Root(IProject** pVal) override;
    HRESULT get_Parent(IRoomEQ** pVal) override { return GetTypedParent(pVal); }
    HRESULT Add(BSTR sName, IRoomPosition** pVal) override { return AddByName(sName, pVal); }
};
