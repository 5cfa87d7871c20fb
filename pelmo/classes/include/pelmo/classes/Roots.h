#pragma once

// The two roots of the data model: a project, and the specifications library (the catalogue of
// manufacturers, models and microphones) that a project links to. Each creates its child
// collections on first use, through the class map, and writes their references as its root
// content.
#include "pelmo/ByteStream.h"
#include "pelmo/RootImpl.h"
#include "pelmo/classes/RootInterfaces.h"

#include "com/SafeArray.h"

class CSpecifications;

class CProject final : public CRootImpl<CProject, IProject>
{
public:
    static DWORD GetVersion() { return 0x8FFF1002; }

    const CLSID& ClassId() const override;
    DWORD RootVersionWord() const override { return GetVersion(); }
    LONG ChildCount() const override { return 6; }

    HRESULT get_Experiments(IExperiments** pVal) override;
    HRESULT get_SpeakerEQs(ISpeakerEQs** pVal) override;
    HRESULT get_Specifications(ISpecifications** pVal) override;
    HRESULT put_Specifications(ISpecifications* newVal) override;
    HRESULT get_CrossoverConfigs(ICrossoverConfigs** pVal) override;
    HRESULT get_Rooms(IRoomEQs** pVal) override;
    HRESULT get_Configs(IConfigs** pVal) override;
    HRESULT get_BoxCfgs(IBoxCfgs** pVal) override;
    HRESULT get_Units(LONG* pVal) override;
    HRESULT put_Units(LONG newVal) override;
    HRESULT get_Data(IData** pVal) override;
    HRESULT get_WorkspaceData(VARIANT* pVal) override;
    HRESULT put_WorkspaceData(VARIANT newVal) override;
    HRESULT InterfaceSupportsErrorInfo(REFIID riid) override;

    // The linked specifications library's object, or null when none is linked; the speaker
    // classes resolve their catalogue links through it.
    CSpecifications* GetSpecificationsObject();

    HRESULT FinalConstruct() override;
    void FinalRelease() override;
    HRESULT LoadRoot(IStream* stream, DWORD loadVersion, BOOL fromStore) override;
    HRESULT SaveRoot(IStream* stream) override;
    HRESULT FlushChildren(BOOL force) override;
    HRESULT GetChildCollection(LONG position, VARIANT* out) override;

private:
    // The getter rule of the six children: created with a fresh id on first use (the project
    // then modified, with RootChanged and PQ_EV_CREATE), otherwise loaded on first use.
    HRESULT Child(CNodePtr<CObjectBase>& node, const IID& iid, IDispatch** out);

    com::ComPtr<ISpecifications> m_spSpecifications;
    CNodePtr<CObjectBase> m_nodeSpeakerEQs;
    CNodePtr<CObjectBase> m_nodeExperiments;
    CNodePtr<CObjectBase> m_nodeCrossoverConfigs;
    CNodePtr<CObjectBase> m_nodeRooms;
    CNodePtr<CObjectBase> m_nodeBoxCfgs;
    CNodePtr<CObjectBase> m_nodeData;
    com::ComPtr<IConfigs> m_spConfigs;
    LONG m_units = PQ_UNITS_METRIC; // PQUnits, stored unchecked
    SAFEARRAY* m_workspaceData = nullptr;
};

class CSpecifications final : public CRootImpl<CSpecifications, ISpecifications>
{
public:
    static DWORD GetVersion() { return 0x90001000; }

    const CLSID& ClassId() const override;
    DWORD RootVersionWord() const override { return GetVersion(); }
    LONG ChildCount() const override { return 2; }

    HRESULT get_Manufacturers(IManufacturers** pVal) override;
    HRESULT get_Configs(IConfigs** pVal) override;
    HRESULT get_Microphones(IMicrophones** pVal) override;
    HRESULT InterfaceSupportsErrorInfo(REFIID riid) override;

    HRESULT FinalConstruct() override;
    void FinalRelease() override;
    HRESULT LoadRoot(IStream* stream, DWORD loadVersion, BOOL fromStore) override;
    HRESULT SaveRoot(IStream* stream) override;
    HRESULT FlushChildren(BOOL force) override;
    HRESULT GetChildCollection(LONG position, VARIANT* out) override;

private:
    HRESULT Child(CNodePtr<CObjectBase>& node, const IID& iid, IDispatch** out);

    CNodePtr<CObjectBase> m_nodeManufacturers;
    CNodePtr<CObjectBase> m_nodeMicrophones;
    com::ComPtr<IConfigs> m_spConfigs;
};

// The create-from-store entry of both roots' class records: a root is never made from the
// store, so it hands back the root it is given.
HRESULT CreateRootFromStore(IDispatch** out, CObjectNode* node, IUnknown* root);

// What both roots share of their child handling.
namespace root_children {
// The construction both roots share: their own node with a fresh id and its name, and the
// configuration list.
HRESULT Construct(CRootBase& root, CObjectNode* node, const char16_t* name,
                  com::ComPtr<IConfigs>* configs);
// The Configs getter of both roots.
HRESULT GetConfigs(IConfigs* configs, IConfigs** out);
// The child getter rule of both roots.
HRESULT Get(CRootBase& root, CNodePtr<CObjectBase>& node, const IID& iid, IDispatch** out);
// Reads one child reference of the root content into `child` (nothing for flag 0).
HRESULT Read(CByteReader& reader, CObjectStore& store, const IID& iid,
             TInstancePtr<CObjectNode>* child);
// Saves the children that have a live collection, in order; the first failure is returned.
HRESULT Flush(std::initializer_list<CObjectNode*> children, BOOL force);
// Hands a child out as VT_DISPATCH for the root's child walk.
HRESULT ToVariant(HRESULT got, IDispatch* child, VARIANT* out);
} // namespace root_children
