#pragma once

// A loudspeaker of a project, linked to a model of the specifications library, and the
// project's collection of them.
#include "pelmo/CollectableImpl.h"
#include "pelmo/classes/NamedCollection.h"
#include "pelmo/classes/SpeakerInterfaces.h"

#include "com/Bstr.h"

class CSpeakerEQ final : public CCollectableImpl<CSpeakerEQ, ISpeakerEQ>
{
public:
    static DWORD GetVersion() { return 0x80010001; }

    HRESULT get_SpkrEQConfigs(ISpkrEQConfigs** pVal) override;
    HRESULT get_Model(IModel** pVal) override;
    HRESULT get_Parent(ISpeakerEQs** pVal) override;
    HRESULT get_Root(IProject** pVal) override;

    HRESULT FinalConstruct() override;
    HRESULT InitNew(BOOL isNew) override;
    HRESULT Load(IStream* stream, DWORD schemaVersion, BOOL fromStore) override;
    HRESULT Save(IStream* stream) override;
    HRESULT SaveChildren(BOOL force) override;
    HRESULT BeforeRemove() override;
    LONG ChildCollectionCount() const override { return 1; }
    HRESULT GetChildCollection(LONG position, VARIANT* out) override;
    HRESULT DisplayName(BSTR* text) override;
    HRESULT InterfaceSupportsErrorInfo(REFIID riid) override;

    // Takes the model of a new speaker (the collection's Add) with its and its manufacturer's
    // identity and name.
    HRESULT AttachModel(IModel* model);
    // Drops the catalogue links of the speaker and its configurations after a change of
    // library; the next load resolves them again.
    HRESULT ResetCatalogLinks();
    // Loads the speaker, when it is not loaded, and then each of its configurations.
    HRESULT LoadFromStoreWithConfigs();

    // The linked model, or null.
    IModel* Model() const { return m_spModel.Get(); }

protected:
    ~CSpeakerEQ() override = default;
    void FinalRelease() override;

private:
    HRESULT Configs(ISpkrEQConfigs** out);
    // Finds the manufacturer and model of the stored texts in the library, or adds them.
    HRESULT ResolveModel();

    CNodePtr<CObjectBase> m_nodeConfigs;
    com::ComPtr<IModel> m_spModel;
    com::ComBstr m_manufacturerId;
    com::ComBstr m_modelId;
    com::ComBstr m_manufacturerName;
    com::ComBstr m_modelName;
    bool m_bCatalogue = false;
};

class CSpeakerEQs final : public CNamedCollection<CSpeakerEQs, ISpeakerEQs, CSpeakerEQ, 105>
{
public:
    using CNamedCollection::FindName;
    HRESULT FindName(BSTR sName, IModel* pModel, VARIANT* pVal) override;
    HRESULT get_Item(LONG Index, ISpeakerEQ** pVal) override;
    HRESULT Add(BSTR sName, IModel* pModel, ISpeakerEQ** pVal) override;
    HRESULT get_Parent(IProject** pVal) override;
    HRESULT get_Root(IProject** pVal) override;
};
