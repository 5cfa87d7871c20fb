/*
 * Stores a room correction filter as a named item with one data array, and lets a correction group
 * create and list such items. New items pass through the shared plain initialisation, and the
 * array is read and replaced through the Data property.
 */
#pragma once

// One room correction filter of a correction group, and the group's list of them.
#include "pelmo/classes/NamedCollection.h"
#include "pelmo/classes/RoomInterfaces.h"

#include "pelmo/CollectableImpl.h"

class CRoomCorrection final : public CCollectableImpl<CRoomCorrection, IRoomCorrection>
{
public:
    static DWORD GetVersion() { return 0x80010001; }

    HRESULT get_Data(VARIANT* pVal) override;
    HRESULT put_Data(VARIANT newVal) override;
    HRESULT get_Parent(IRoomCorrections** pVal) override { return GetTypedParent(pVal); }
    HRESULT get_Root(IProject** pVal) override;

    HRESULT FinalConstruct() override;
    // For a new item this marks it modified with PQ_EV_CREATE, not silently; for an existing one
    // it only clears the not-initialised flag.
    HRESULT InitNew(BOOL isNew) override { return InitNewPlainItem(*this, isNew); }
    HRESULT Load(IStream* stream, DWORD schemaVersion, BOOL fromStore) override;
    HRESULT Save(IStream* stream) override;
    HRESULT InterfaceSupportsErrorInfo(REFIID riid) override;

    // Null while there is no data. The pointer has no automatic cleanup, so an owned array must be
    // destroyed explicitly.
    SAFEARRAY* m_pData = nullptr;

protected:
    ~CRoomCorrection() override;
    void FinalRelease() override;
};

class CRoomCorrections final
    : public CNamedCollection<CRoomCorrections, IRoomCorrections, CRoomCorrection, 117>
{
public:
    HRESULT get_Item(LONG Index, IRoomCorrection** pVal) override
    {
        return GetTypedItem(Index, pVal);
    }
    HRESULT Add(BSTR sName, IRoomCorrection** pVal) override { return AddByName(sName, pVal); }
    HRESULT get_Parent(IRoomCorrectionGroup** pVal) override { return GetTypedParent(pVal); }
    HRESULT get_Root(IProject** pVal) override;
};
