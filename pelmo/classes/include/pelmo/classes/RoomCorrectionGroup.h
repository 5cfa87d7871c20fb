/*
 * Groups room corrections under a named item, which holds them in a child collection behind a
 * node. The outer collection creates groups by name, and the child hooks lead generic code from a
 * group to its corrections.
 */
#pragma once

// A set of room corrections designed together, and the room's list of such groups.
#include "pelmo/classes/NamedCollection.h"
#include "pelmo/classes/RoomInterfaces.h"

#include "pelmo/CollectableImpl.h"

class CRoomCorrectionGroup final
    : public CCollectableImpl<CRoomCorrectionGroup, IRoomCorrectionGroup>
{
public:
    static DWORD GetVersion() { return 0x80010001; }

    HRESULT get_Parent(IRoomCorrectionGroups** pVal) override { return GetTypedParent(pVal); }
    HRESULT get_Root(IProject** pVal) override;
    HRESULT get_Corrections(IRoomCorrections** pVal) override;

    HRESULT FinalConstruct() override;
    HRESULT InitNew(BOOL isNew) override { return InitNewPlainItem(*this, isNew); }
    HRESULT Load(IStream* stream, DWORD schemaVersion, BOOL fromStore) override;
    HRESULT Save(IStream* stream) override;
    HRESULT SaveChildren(BOOL force) override;
    // Agrees to the removal without touching the corrections; it does not run
    // EmptyAndWithdrawCollection.
    HRESULT BeforeRemove() override { return S_OK; }
    LONG ChildCollectionCount() const override { return 1; }
    HRESULT GetChildCollection(LONG position, VARIANT* out) override;
    // The name followed by the creation time: "Name (date time)".
    HRESULT DisplayName(BSTR* text) override;
    HRESULT InterfaceSupportsErrorInfo(REFIID riid) override;

    CNodePtr<CObjectBase> m_nodeCorrections;

protected:
    ~CRoomCorrectionGroup() override = default;
    void FinalRelease() override;
};

// The last template argument is the string id from which InitNew takes the collection's Name; the
// name is empty if the table has no such text.
class CRoomCorrectionGroups final
    : public CNamedCollection<CRoomCorrectionGroups, IRoomCorrectionGroups, CRoomCorrectionGroup,
                              4274>
{
public:
    HRESULT get_Parent(IRoomEQ** pVal) override { return GetTypedParent(pVal); }
    HRESULT get_Root(IProject** pVal) override;
    HRESULT get_Item(LONG Index, IRoomCorrectionGroup** pVal) override
    {
        return GetTypedItem(Index, pVal);
    }
    // The out-pointer is tested before anything else.
    HRESULT Add(BSTR sName, IRoomCorrectionGroup** pVal) override
    {
        // The true makes a null pVal give E_POINTER even when the root cannot be reached; with the
        // default, error 4009 would come first.
        return AddByName(sName, pVal, true);
    }
};
