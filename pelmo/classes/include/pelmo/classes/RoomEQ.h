/*
 * Holds a room's measurement settings, its equaliser data and two child collections, one of
 * correction groups and one of positions. The simple properties share two private templates that
 * do their work under the data lock, and each setter marks the room as modified. Rooms are created
 * by name in a collection that belongs to the project.
 */
#pragma once

// A room of a project, with its positions and its correction groups, and the project's list of
// rooms.
#include "pelmo/classes/NamedCollection.h"
#include "pelmo/classes/RoomInterfaces.h"

#include "pelmo/CollectableImpl.h"

class CRoomEQ final : public CCollectableImpl<CRoomEQ, IRoomEQ>
{
public:
    static DWORD GetVersion() { return 0x80020002; }

    HRESULT get_CorrectionGroups(IRoomCorrectionGroups** pVal) override;
    HRESULT get_Positions(IRoomPositions** pVal) override;
    HRESULT get_MeasureStart(FLOAT* pVal) override { return GetValue(m_fMeasureStart, pVal); }
    HRESULT put_MeasureStart(FLOAT newVal) override { return SetValue(&m_fMeasureStart, newVal); }
    HRESULT get_MeasureEnd(FLOAT* pVal) override { return GetValue(m_fMeasureEnd, pVal); }
    HRESULT put_MeasureEnd(FLOAT newVal) override { return SetValue(&m_fMeasureEnd, newVal); }
    HRESULT get_MeasSmooth(FLOAT* pVal) override { return GetValue(m_fMeasSmooth, pVal); }
    HRESULT put_MeasSmooth(FLOAT newVal) override { return SetValue(&m_fMeasSmooth, newVal); }
    HRESULT get_MeasSmoothMethod(LONG* pVal) override
    {
        return GetValue(m_nMeasSmoothMethod, pVal);
    }
    HRESULT put_MeasSmoothMethod(LONG newVal) override
    {
        return SetValue(&m_nMeasSmoothMethod, newVal);
    }
    HRESULT get_Root(IProject** pVal) override;
    HRESULT get_Parent(IRoomEQs** pVal) override { return GetTypedParent(pVal); }
    HRESULT get_EqualiserData(VARIANT* pVal) override;
    HRESULT put_EqualiserData(VARIANT newVal) override;

    HRESULT FinalConstruct() override;
    HRESULT InitNew(BOOL isNew) override { return InitNewPlainItem(*this, isNew); }
    HRESULT Load(IStream* stream, DWORD schemaVersion, BOOL fromStore) override;
    HRESULT Save(IStream* stream) override;
    HRESULT SaveChildren(BOOL force) override;
    HRESULT BeforeRemove() override;
    // Positions 0 and 1 are valid and 2 gives S_FALSE. A further child collection needs this
    // count, GetChildCollection, SaveChildren and BeforeRemove to change together.
    LONG ChildCollectionCount() const override { return 2; }
    HRESULT GetChildCollection(LONG position, VARIANT* out) override;
    HRESULT InterfaceSupportsErrorInfo(REFIID riid) override;

    CNodePtr<CObjectBase> m_nodeCorrectionGroups;
    CNodePtr<CObjectBase> m_nodePositions;
    // Raw pointer, null until equaliser data is stored; an owned array must be destroyed
    // explicitly when it is replaced or dropped.
    SAFEARRAY* m_pEqualiserData = nullptr;
    // The initial values stand until Load or a setter changes them, so a new room starts with a
    // measuring range from 0 to 1000 and a smoothing of 0.5.
    LONG m_nMeasSmoothMethod = PQ_MSMTH_CHEBY;
    FLOAT m_fMeasSmooth = 0.5F;
    FLOAT m_fMeasureEnd = 1000;
    FLOAT m_fMeasureStart = 0;

protected:
    ~CRoomEQ() override;
    void FinalRelease() override;

private:
    // The field comes by reference so that it is read inside the lock; passed by value, it would
    // be copied before the lock is taken.
    template <class V> HRESULT GetValue(const V& field, V* pVal)
    {
        return Locked([&] {
            if (!pVal)
                return E_POINTER;
            *pVal = field;
            return S_OK;
        });
    }
    // Stores the value as given and does not compare it with the old one, so setting 0.5 over 0.5
    // still marks the room as modified.
    template <class V> HRESULT SetValue(V* field, V value)
    {
        return Locked([&] {
            *field = value;
            // The result of SetModified becomes the setter's result. The field is already written
            // by then, so a failure here does not restore the old value.
            return SetModified(PQ_EV_DEFAULT, true, false);
        });
    }
    // Content version 0: the room's corrections go into a new group "Old Corrections".
    HRESULT LoadVersion0(IStream* stream, BOOL fromStore);
};

class CRoomEQs final : public CNamedCollection<CRoomEQs, IRoomEQs, CRoomEQ, 119>
{
public:
    HRESULT Add(BSTR sName, IRoomEQ** pVal) override { return AddByName(sName, pVal); }
    // Both the parent and the root are the project, since the list of rooms hangs directly below
    // it.
    HRESULT get_Parent(IProject** pVal) override;
    HRESULT get_Root(IProject** pVal) override;
    HRESULT get_Item(LONG Index, IRoomEQ** pVal) override { return GetTypedItem(Index, pVal); }
};
