#pragma once

// The crossover configurations of a project: one per loudspeaker configuration of the
// project's configuration list, each holding the calibration templates for it.
#include "pelmo/CollectableImpl.h"
#include "pelmo/classes/MeasureLinkInterfaces.h"
#include "pelmo/classes/NamedCollection.h"
#include "pelmo/classes/RootInterfaces.h"

class CCrossoverConfig final : public CCollectableImpl<CCrossoverConfig, ICrossoverConfig>
{
public:
    static DWORD GetVersion() { return 0x80010001; }

    HRESULT get_SpkrEQDesigns(ISpkrEQDesigns** pVal) override;
    HRESULT get_Config(IConfig** pVal) override;
    HRESULT get_ConfigID(LONG* pVal) override;
    HRESULT get_Parent(ICrossoverConfigs** pVal) override { return GetTypedParent(pVal); }
    HRESULT get_Root(IProject** pVal) override { return GetTypedRoot(pVal); }

    HRESULT FinalConstruct() override;
    HRESULT InitNew(BOOL isNew) override { return InitNewPlainItem(*this, isNew); }
    // The configuration's name while one is set.
    bool DerivedName(std::shared_ptr<const std::u16string>* name) override;
    HRESULT Save(IStream* stream) override;
    HRESULT Load(IStream* stream, DWORD version, BOOL fromStore) override;
    HRESULT SaveChildren(BOOL force) override;
    LONG ChildCollectionCount() const override { return 1; }
    HRESULT GetChildCollection(LONG position, VARIANT* out) override;
    // Removes the templates, then lets go of the configuration.
    HRESULT BeforeRemove() override;
    HRESULT InterfaceSupportsErrorInfo(REFIID riid) override;

    CNodePtr<CObjectBase> m_nodeDesigns;
    com::ComPtr<IConfig> m_pConfig;

protected:
    void FinalRelease() override;
};

class CCrossoverConfigs final
    : public CNamedCollection<CCrossoverConfigs, ICrossoverConfigs, CCrossoverConfig, 129>
{
public:
    HRESULT get_Item(LONG Index, ICrossoverConfig** pVal) override
    {
        return GetTypedItem(Index, pVal);
    }
    HRESULT get_Parent(IProject** pVal) override { return GetTypedParent(pVal); }
    HRESULT get_Root(IProject** pVal) override { return GetTypedRoot(pVal); }

    // A new crossover configuration for `config`: 4000 when one of that name exists. It
    // queues no collection event and leaves the collection's modified flag to the caller.
    HRESULT AddConfig(IConfig* config, ICrossoverConfig** out);

    // A new project's collection holds one item per configuration 1 to 4.
    HRESULT InitNew(BOOL isNew) override;
    // A file written before the subwoofer configuration existed gains its item on load.
    HRESULT LoadFromStore() override;

private:
    HRESULT ProjectConfigs(com::ComPtr<IConfigs>* configs);
};
