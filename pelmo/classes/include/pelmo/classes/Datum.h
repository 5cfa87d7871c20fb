/*
 * Keeps one numeric array and its sample rate per named item; clients exchange the array as a
 * VARIANT while the item holds it as a SAFEARRAY between calls and across Save and Load.
 */
#pragma once

// A free named data array of a project, and the project's collection of them.
#include "pelmo/CollectableImpl.h"
#include "pelmo/classes/NamedCollection.h"
#include "pelmo/classes/SpeakerInterfaces.h"

#include "com/SafeArray.h"

class CDatum final : public CCollectableImpl<CDatum, IDatum>
{
public:
    static DWORD GetVersion() { return 0x80010002; }

    HRESULT get_Parent(IData** pVal) override;
    HRESULT get_Root(IProject** pVal) override;
    HRESULT get_Data(VARIANT* pVal) override;
    HRESULT put_Data(VARIANT newVal) override;
    HRESULT get_SampleRate(LONG* pVal) override;
    HRESULT put_SampleRate(LONG newVal) override;

    HRESULT FinalConstruct() override;
    HRESULT InitNew(BOOL isNew) override;
    HRESULT Load(IStream* stream, DWORD schemaVersion, BOOL fromStore) override;
    HRESULT Save(IStream* stream) override;
    HRESULT DisplayName(BSTR* text) override { return GetItemName(text); }
    HRESULT InterfaceSupportsErrorInfo(REFIID riid) override;

protected:
    ~CDatum() override;
    void FinalRelease() override;

private:
    // Null while the item has no array. A raw pointer frees nothing by itself, so code that
    // replaces or drops the array has to destroy the old one, and copying the pointer does not
    // copy the data.
    SAFEARRAY* m_pData = nullptr;
    // The rate an item starts with before put_SampleRate or Load supplies another.
    LONG m_nSampleRate = 48000;
};

class CData final : public CNamedCollection<CData, IData, CDatum, 4289>
{
public:
    HRESULT get_Item(LONG Index, IDatum** pVal) override;
    HRESULT get_Root(IProject** pVal) override;
    HRESULT get_Parent(IProject** pVal) override;
    HRESULT Add(BSTR sName, IDatum** pVal) override;
};
