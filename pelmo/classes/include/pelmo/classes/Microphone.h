/*
 * Keeps calibrated microphones as named items of the catalogue, with the serial number serving as
 * the name. The collection creates the items, and each microphone stores its calibration array
 * beside a few plain settings that have starting values until a setter or Load replaces them. It
 * has no child collections, so it declares no child hooks.
 */
#pragma once

// A calibrated measurement microphone of the catalogue, and the library's
// collection of microphones, each added under its serial number.
#include "pelmo/CollectableImpl.h"
#include "pelmo/classes/CatalogueInterfaces.h"
#include "pelmo/classes/NamedCollection.h"

#include "com/SafeArray.h"

class CMicrophone;

class CMicrophones final : public CNamedCollection<CMicrophones, IMicrophones, CMicrophone, 124>
{
public:
    HRESULT get_Item(LONG Index, IMicrophone** pVal) override { return GetTypedItem(Index, pVal); }
    HRESULT Add(BSTR sSerialNum, IMicrophone** pVal) override
    {
        // The serial number becomes the item's Name as given. A second microphone with the same
        // number is accepted, since AddNamedItem makes no duplicate test.
        return AddByName(sSerialNum, pVal);
    }
    HRESULT get_Parent(ISpecifications** pVal) override;
    HRESULT get_Root(ISpecifications** pVal) override;
};

class CMicrophone final : public CCollectableImpl<CMicrophone, IMicrophone>
{
public:
    static DWORD GetVersion() { return 0x80020003; }

    HRESULT get_Data(VARIANT* pVal) override;
    HRESULT put_Data(VARIANT newVal) override;
    HRESULT get_Parent(IMicrophones** pVal) override { return GetTypedParent(pVal); }
    HRESULT get_Root(ISpecifications** pVal) override;
    HRESULT get_CalibrationMethod(LONG* pVal) override;
    HRESULT put_CalibrationMethod(LONG newVal) override;
    HRESULT get_Delay(LONG* pVal) override;
    HRESULT put_Delay(LONG newVal) override;
    HRESULT get_Scale(FLOAT* pVal) override;
    HRESULT put_Scale(FLOAT newVal) override;
    HRESULT get_SampleRate(LONG* pVal) override;
    HRESULT put_SampleRate(LONG newVal) override;

    HRESULT FinalConstruct() override;
    HRESULT InitNew(BOOL isNew) override;
    HRESULT Load(IStream* stream, DWORD version, BOOL fromStore) override;
    HRESULT Save(IStream* stream) override;
    HRESULT InterfaceSupportsErrorInfo(REFIID riid) override;

    // Null until an array is stored. A raw SAFEARRAY pointer releases nothing by itself, so code
    // that replaces or drops an owned array must destroy it explicitly.
    SAFEARRAY* m_pData = nullptr;
    // These fields are public, but writing one directly neither takes the data lock nor marks the
    // microphone as modified.
    LONG m_nCalibrationMethod = PQ_CAL_FORWARD;
    LONG m_nDelay = 0;
    FLOAT m_fScale = 1.0F;
    LONG m_nSampleRate = 48000;

protected:
    void FinalRelease() override;
    ~CMicrophone() override;
};
