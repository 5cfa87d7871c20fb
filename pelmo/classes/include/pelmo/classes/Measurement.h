#pragma once

// A measurement of a speaker configuration, and the collection that holds them.
#include "pelmo/CollectableImpl.h"
#include "pelmo/classes/NamedCollection.h"
#include "pelmo/classes/SpeakerInterfaces.h"

#include "com/SafeArray.h"

class CMeasurement final : public CCollectableImpl<CMeasurement, IMeasurement>
{
public:
    static DWORD GetVersion() { return 0x80040008; }

    HRESULT put_Experiment(IExperiment* newVal) override;
    HRESULT get_Experiment(IExperiment** pVal) override;
    HRESULT put_SampleRate(LONG newVal) override;
    HRESULT get_SampleRate(LONG* pVal) override;
    HRESULT get_MeasureStart(FLOAT* pVal) override;
    HRESULT put_MeasureStart(FLOAT newVal) override;
    HRESULT get_MeasureEnd(FLOAT* pVal) override;
    HRESULT put_MeasureEnd(FLOAT newVal) override;
    HRESULT get_Volume(FLOAT* pVal) override;
    HRESULT put_Volume(FLOAT newVal) override;
    HRESULT get_SPLScale(FLOAT* pVal) override;
    HRESULT put_SPLScale(FLOAT newVal) override;
    HRESULT get_Data(VARIANT* pVal) override;
    HRESULT put_Data(VARIANT newVal) override;
    HRESULT get_Parent(IMeasurements** pVal) override;
    HRESULT get_Root(IProject** pVal) override;
    HRESULT get_IOConfig(LONG* pVal) override;
    HRESULT put_IOConfig(LONG newVal) override;

    HRESULT FinalConstruct() override;
    HRESULT InitNew(BOOL isNew) override;
    HRESULT Load(IStream* stream, DWORD schemaVersion, BOOL fromStore) override;
    HRESULT Save(IStream* stream) override;
    HRESULT BeforeRemove() override;
    LONG DependentLinkCount() const override { return 1; }
    HRESULT GetDependentLink(LONG position, VARIANT* out) override;
    HRESULT DisplayName(BSTR* text) override;
    HRESULT FQName(BSTR* text) override;
    HRESULT InterfaceSupportsErrorInfo(REFIID riid) override;

    // Links a new measurement to its experiment (the collection's Add): the experiment's
    // Locks count rises by one and its collection is marked for writing.
    HRESULT AttachExperiment(IExperiment* experiment);

protected:
    ~CMeasurement() override;
    void FinalRelease() override;

private:
    // The plain setter's tail: the project is told, the item marked.
    HRESULT Changed(PQEventType type);

    SAFEARRAY* m_pData = nullptr;
    LONG m_nSampleRate = 48000;
    FLOAT m_fMeasureStart = 0;
    FLOAT m_fMeasureEnd = 0;
    FLOAT m_fVolume = 0;
    FLOAT m_fSPLScale = 0;
    LONG m_nIOConfig = 0; // a PQIOConfig
    // The experiment's _Collectable face; its class interface is reached by QueryInterface.
    com::ComPtr<_Collectable> m_spExperiment;
};

class CMeasurements final : public CNamedCollection<CMeasurements, IMeasurements, CMeasurement, 114>
{
public:
    HRESULT get_Item(LONG Index, IMeasurement** pVal) override;
    HRESULT Add(BSTR sName, IExperiment* pExp, IMeasurement** pVal) override;
    HRESULT get_Parent(ISpkrEQConfig** pVal) override;
    HRESULT get_Root(IProject** pVal) override;
};
