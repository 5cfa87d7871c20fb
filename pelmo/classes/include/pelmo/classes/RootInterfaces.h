/*
 * Declares what a client reaches first: a project, the specifications library it links to, and the
 * read-only configuration list available from both. Each root is the top of its own tree, and its
 * getters hand out the child collections from which everything below is reached. The configuration
 * types stand outside those trees, deriving from plain IDispatch and having neither parent nor
 * root.
 */
#pragma once

// The two roots' class interfaces and the configuration list that both hand out. Enumerated
// values travel as LONG, as the base interfaces pass theirs.
#include "pelmo/BaseInterfaces.h"
#include "pelmo/TypeLibEnums.h"

// Declared only by name, which keeps this header from including the room and speaker headers that
// in turn refer to IProject.
struct IExperiments;
struct ISpeakerEQs;
struct ICrossoverConfigs;
struct IRoomEQs;
struct IBoxCfgs;
struct IData;
struct IManufacturers;
struct IMicrophones;
struct ISpecifications;

// One amplification arrangement of the fixed configuration list.
struct IConfig : IDispatch
{
    static constexpr IID iid = ToGuid(MakeObjectId("{B2685C94-7606-4CE7-9083-44851F5B162F}"));
    static const com::InterfaceDescription& Description();
    virtual HRESULT get_OutputCount(LONG* pVal) = 0;
    virtual HRESULT get_ConfigID(LONG* pVal) = 0; // PQConfig
    virtual HRESULT get_Name(BSTR* pVal) = 0;

protected:
    ~IConfig() = default;
};

// The list of the four arrangements; hidden from clients' object browsers.
struct IConfigs : IDispatch
{
    static constexpr IID iid = ToGuid(MakeObjectId("{AA437812-C594-4067-8BC1-4567FFF0B64D}"));
    static const com::InterfaceDescription& Description();
    // Item, enumerator, count and name lookup are spelled out because this list does not derive
    // from _Collection. It offers no Add, so clients cannot extend it.
    virtual HRESULT get_Item(LONG Index, IConfig** pVal) = 0;
    virtual HRESULT get__NewEnum(IUnknown** pVal) = 0;
    virtual HRESULT get_Count(LONG* pVal) = 0;
    virtual HRESULT FindName(BSTR sName, VARIANT* pVal) = 0;

protected:
    ~IConfigs() = default;
};

// Most properties lead to child collections created on first use; units and workspace data are
// plain values of the project itself.
struct IProject : _Root
{
    static constexpr IID iid = IID_IProject;
    static const com::InterfaceDescription& Description();
    virtual HRESULT get_Experiments(IExperiments** pVal) = 0;
    virtual HRESULT get_SpeakerEQs(ISpeakerEQs** pVal) = 0;
    virtual HRESULT get_Specifications(ISpecifications** pVal) = 0;
    // More than a pointer swap: speakers hold links into the old library, so they must drop them
    // and be loaded again to resolve against the new one.
    virtual HRESULT put_Specifications(ISpecifications* newVal) = 0;
    virtual HRESULT get_CrossoverConfigs(ICrossoverConfigs** pVal) = 0;
    virtual HRESULT get_Rooms(IRoomEQs** pVal) = 0;
    virtual HRESULT get_Configs(IConfigs** pVal) = 0;
    virtual HRESULT get_BoxCfgs(IBoxCfgs** pVal) = 0;
    virtual HRESULT get_Units(LONG* pVal) = 0; // PQUnits
    virtual HRESULT put_Units(LONG newVal) = 0;
    virtual HRESULT get_Data(IData** pVal) = 0;
    virtual HRESULT get_WorkspaceData(VARIANT* pVal) = 0;
    virtual HRESULT put_WorkspaceData(VARIANT newVal) = 0;

protected:
    ~IProject() = default;
};

// A root in its own right, so it is linked to a project and not owned as one of its child
// collections.
struct ISpecifications : _Root
{
    static constexpr IID iid = IID_ISpecifications;
    static const com::InterfaceDescription& Description();
    virtual HRESULT get_Manufacturers(IManufacturers** pVal) = 0;
    virtual HRESULT get_Configs(IConfigs** pVal) = 0;
    virtual HRESULT get_Microphones(IMicrophones** pVal) = 0;

protected:
    ~ISpecifications() = default;
};
