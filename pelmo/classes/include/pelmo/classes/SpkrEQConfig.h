#pragma once

// One amplification configuration of a speaker, linked to a model configuration of the
// specifications library and owning its corrections and measurements, and the speaker's
// collection of them.
#include "pelmo/CollectableImpl.h"
#include "pelmo/classes/NamedCollection.h"
#include "pelmo/classes/SpeakerInterfaces.h"

#include "com/Bstr.h"

class CSpkrEQConfig final : public CCollectableImpl<CSpkrEQConfig, ISpkrEQConfig>
{
public:
    static DWORD GetVersion() { return 0x80030003; }

    HRESULT get_Corrections(ICorrections** pVal) override;
    HRESULT get_Measurements(IMeasurements** pVal) override;
    HRESULT get_ModelConfig(IModelConfig** pVal) override;
    HRESULT put_ModelConfig(IModelConfig* newVal) override;
    HRESULT get_Config(IConfig** pVal) override;
    HRESULT get_ConfigID(LONG* pVal) override;
    HRESULT get_Parent(ISpkrEQConfigs** pVal) override;
    HRESULT get_Root(IProject** pVal) override;

    HRESULT FinalConstruct() override;
    HRESULT InitNew(BOOL isNew) override;
    HRESULT Load(IStream* stream, DWORD schemaVersion, BOOL fromStore) override;
    HRESULT Save(IStream* stream) override;
    HRESULT SaveChildren(BOOL force) override;
    HRESULT BeforeRemove() override;
    LONG ChildCollectionCount() const override { return 2; }
    HRESULT GetChildCollection(LONG position, VARIANT* out) override;
    bool DerivedName(std::shared_ptr<const std::u16string>* name) override;
    HRESULT DisplayName(BSTR* text) override;
    HRESULT FQName(BSTR* text) override;
    HRESULT InterfaceSupportsErrorInfo(REFIID riid) override;

    // The ModelConfig put without the change notice (the collection's Add marks the new
    // configuration itself).
    HRESULT SetModelConfig(IModelConfig* value);
    // The output channel count of the linked model configuration's arrangement; 4009 without
    // a link.
    HRESULT OutputCount(LONG* count);
    // Drops the model configuration link for a change of library (the Locks count stays).
    HRESULT ResetCatalogLink();

protected:
    ~CSpkrEQConfig() override = default;
    void FinalRelease() override;

private:
    // The speaker that owns the configuration, or null.
    class CSpeakerEQ* Speaker();
    // Releases the link and empties both child collections, as before a removal.
    HRESULT Empty();
    // ConfigID from the first measurement's channel count, for streams that lack it.
    void ConfigIdFromMeasurements();
    // Finds the model configuration of the stored identity in the speaker's model, or adds
    // it; only a failure of the library's configuration list is returned.
    HRESULT ResolveModelConfig();

    CNodePtr<CObjectBase> m_nodeCorrections;
    CNodePtr<CObjectBase> m_nodeMeasurements;
    com::ComPtr<IModelConfig> m_spModelConfig;
    com::ComBstr m_modelConfigId;
    LONG m_nConfigId = 0; // a PQConfig
};

class CSpkrEQConfigs final
    : public CNamedCollection<CSpkrEQConfigs, ISpkrEQConfigs, CSpkrEQConfig, 118>
{
public:
    HRESULT get_Item(LONG Index, ISpkrEQConfig** pVal) override;
    HRESULT Add(IModelConfig* pCfg, ISpkrEQConfig** pVal) override;
    HRESULT get_Parent(ISpeakerEQ** pVal) override;
    HRESULT get_Root(IProject** pVal) override;
    HRESULT InterfaceSupportsErrorInfo(REFIID riid) override
    {
        return IsEqualIID(riid, ISpkrEQConfigs::iid) ? S_OK : S_FALSE;
    }
};
