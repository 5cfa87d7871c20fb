#pragma once

// The parameters of one measurement run of a project (microphone and device, position,
// averaging, test signal, driver frequencies, the catalogue configuration measured) and the
// project's collection of them.
#include "pelmo/ByteStream.h"
#include "pelmo/CollectableImpl.h"
#include "pelmo/classes/CatalogueInterfaces.h"
#include "pelmo/classes/DesignInterfaces.h"
#include "pelmo/classes/NamedCollection.h"

#include "com/Bstr.h"

class CExperiment;

class CExperiments final : public CNamedCollection<CExperiments, IExperiments, CExperiment, 112>
{
public:
    HRESULT get_Item(LONG Index, IExperiment** pVal) override { return GetTypedItem(Index, pVal); }
    HRESULT Add(BSTR sName, IExperiment** pVal) override { return AddByName(sName, pVal); }
    HRESULT get_Parent(IProject** pVal) override;
    HRESULT get_Root(IProject** pVal) override;
    HRESULT InterfaceSupportsErrorInfo(REFIID riid) override;
};

class CExperiment final : public CCollectableImpl<CExperiment, IExperiment>
{
public:
    static DWORD GetVersion() { return 0x80050005; }

    HRESULT get_MicSerialNo(BSTR* pVal) override;
    HRESULT put_MicSerialNo(BSTR newVal) override;
    HRESULT get_KwtSerialNo(BSTR* pVal) override;
    HRESULT put_KwtSerialNo(BSTR newVal) override;
    HRESULT get_MicDistance(FLOAT* pVal) override;
    HRESULT put_MicDistance(FLOAT newVal) override;
    HRESULT get_MicHeight(FLOAT* pVal) override;
    HRESULT put_MicHeight(FLOAT newVal) override;
    HRESULT get_MicAngle(FLOAT* pVal) override;
    HRESULT put_MicAngle(FLOAT newVal) override;
    HRESULT get_CableType(LONG* pVal) override;
    HRESULT put_CableType(LONG newVal) override;
    HRESULT get_AverageOver(LONG* pVal) override;
    HRESULT put_AverageOver(LONG newVal) override;
    HRESULT get_SignalType(LONG* pVal) override;
    HRESULT put_SignalType(LONG newVal) override;
    HRESULT get_ExpMeasureLinks(IExpMeasureLinks** pVal) override;
    HRESULT get_TweeterFreq(FLOAT* pVal) override;
    HRESULT put_TweeterFreq(FLOAT newVal) override;
    HRESULT get_MidrangeFreq(FLOAT* pVal) override;
    HRESULT put_MidrangeFreq(FLOAT newVal) override;
    HRESULT get_WooferFreq(FLOAT* pVal) override;
    HRESULT put_WooferFreq(FLOAT newVal) override;
    HRESULT get_ModelConfig(IModelConfig** pVal) override;
    HRESULT put_ModelConfig(IModelConfig* newVal) override;
    HRESULT get_Parent(IExperiments** pVal) override;
    HRESULT get_Root(IProject** pVal) override;

    HRESULT FinalConstruct() override;
    HRESULT InitNew(BOOL isNew) override;
    HRESULT Load(IStream* stream, DWORD schemaVersion, BOOL fromStore) override;
    HRESULT Save(IStream* stream) override;
    HRESULT LoadCopied(IStream* stream, DWORD version, IDispatch* source, BOOL copyFlag) override;
    HRESULT SaveChildren(BOOL force) override;
    HRESULT BeforeRemove() override;
    LONG ChildCollectionCount() const override { return 1; }
    HRESULT GetChildCollection(LONG position, VARIANT* out) override;
    HRESULT DisplayName(BSTR* text) override;
    HRESULT InterfaceSupportsErrorInfo(REFIID riid) override;

protected:
    ~CExperiment() override = default;
    void FinalRelease() override;

private:
    HRESULT PutText(com::ComBstr* field, BSTR value);
    HRESULT ExpMeasureLinks(IExpMeasureLinks** out);
    HRESULT SetModelConfig(IModelConfig* config);
    // Takes the configuration that the first link's measurement was taken with.
    void DeriveModelConfig();
    HRESULT ReadModelConfig(CByteReader& reader);
    // The manufacturer, model and configuration ids of the catalogue configuration.
    HRESULT CatalogueIds(com::ComBstr (&ids)[3]) const;
    void ForgetStoredCatalogueIds();

    com::ComBstr m_sMicSerialNo;
    com::ComBstr m_sKwtSerialNo;
    FLOAT m_fMicDistance = 0;
    FLOAT m_fMicHeight = 0;
    FLOAT m_fMicAngle = 0;
    LONG m_nCableType = 0;
    LONG m_nAverageOver = 1;
    LONG m_nSignalType = 0;
    FLOAT m_fMidrangeFreq = 0;
    FLOAT m_fTweeterFreq = 0;
    FLOAT m_fWooferFreq = 0;
    CNodePtr<CObjectBase> m_nodeLinks;
    // The catalogue entry in the specifications library, held with one of its locks.
    com::ComPtr<IModelConfig> m_pModelConfig;
    // The ids of a stored catalogue entry that did not resolve (manufacturer, model,
    // configuration), kept until a configuration is set.
    com::ComBstr m_sStoredCatalogueIds[3];
};
