/*
 * Implements a measurement as two optional arrays and three LONG settings, and its list as a thin
 * typed layer over the shared named collection. The array properties funnel through one getter and
 * one setter helper, which take the field concerned as an argument. The list adds little beyond
 * casting: index, name and parent requests go to the base class, which works in terms of the item
 * and interface types given as template arguments.
 */
#pragma once

// One measurement taken at a listening position, and the position's list of them.
#include "pelmo/classes/NamedCollection.h"
#include "pelmo/classes/RoomInterfaces.h"

#include "pelmo/CollectableImpl.h"

class CRoomMeasurement final : public CCollectableImpl<CRoomMeasurement, IRoomMeasurement>
{
public:
    static DWORD GetVersion() { return 0x80040005; }

    // The getter passes the array pointer itself, while the setter passes the field's address so
    // that the helper can replace the array.
    HRESULT get_Data(VARIANT* pVal) override { return GetArray(m_pData, pVal); }
    HRESULT put_Data(VARIANT newVal) override { return PutArray(&m_pData, newVal); }
    HRESULT get_Parent(IRoomMeasurements** pVal) override { return GetTypedParent(pVal); }
    HRESULT get_Root(IProject** pVal) override;
    HRESULT get_ConfigData(VARIANT* pVal) override { return GetArray(m_pConfigData, pVal); }
    HRESULT put_ConfigData(VARIANT newVal) override { return PutArray(&m_pConfigData, newVal); }
    HRESULT get_Channel(SHORT* pVal) override;
    // The SHORT widens to the LONG field with its sign kept, so -1 is stored as -1 and not as
    // 65535.
    HRESULT put_Channel(SHORT newVal) override;
    HRESULT get_SampleRate(LONG* pVal) override;
    HRESULT put_SampleRate(LONG newVal) override;
    HRESULT get_IOConfig(LONG* pVal) override;
    HRESULT put_IOConfig(LONG newVal) override;

    HRESULT FinalConstruct() override;
    HRESULT InitNew(BOOL isNew) override { return InitNewPlainItem(*this, isNew); }
    HRESULT Load(IStream* stream, DWORD schemaVersion, BOOL fromStore) override;
    HRESULT Save(IStream* stream) override;
    // A measurement owns no child collection, so nothing has to be emptied before it is removed,
    // unlike a position with its measurement list.
    HRESULT BeforeRemove() override { return S_OK; }
    HRESULT InterfaceSupportsErrorInfo(REFIID riid) override;

    // Null means no array is held. These are raw pointers that no member destructor frees, so the
    // class itself has to manage their lifetime.
    SAFEARRAY* m_pData = nullptr;
    SAFEARRAY* m_pConfigData = nullptr;
    // Kept sign-extended; a new measurement starts on channel 0.
    LONG m_nChannel = 0;
    LONG m_nIOConfig = PQ_IOCFG_UNKNOWN;
    LONG m_nSampleRate = 48000;

protected:
    ~CRoomMeasurement() override;
    void FinalRelease() override;

private:
    HRESULT GetArray(SAFEARRAY* array, VARIANT* pVal);
    HRESULT PutArray(SAFEARRAY** array, const VARIANT& value);
    // Works through a field address, so one routine can serve channel, I/O configuration and
    // sample rate, which are all LONG.
    HRESULT SetValue(LONG* field, LONG value);
};

// The template arguments bind the list to its interface and item class, so the inherited helpers
// create and return the right types.
class CRoomMeasurements final
    : public CNamedCollection<CRoomMeasurements, IRoomMeasurements, CRoomMeasurement, 114>
{
public:
    HRESULT get_Item(LONG Index, IRoomMeasurement** pVal) override
    {
        return GetTypedItem(Index, pVal);
    }
    HRESULT Add(BSTR sName, IRoomMeasurement** pVal) override { return AddByName(sName, pVal); }
    HRESULT get_Parent(IRoomPosition** pVal) override { return GetTypedParent(pVal); }
    HRESULT get_Root(IProject** pVal) override;
};
