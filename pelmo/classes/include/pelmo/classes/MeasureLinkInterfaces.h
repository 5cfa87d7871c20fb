/*
 * Declares the interfaces through which measurement links and crossover configurations are read
 * and changed. They come in pairs, an item on _Collectable and its collection on _Collection, and
 * get_Parent climbs from item to collection to owner while get_Root goes to the project. Links are
 * added from a measurement and can later be pointed at another one, whereas crossover
 * configurations can only be read through the members declared here.
 */
#pragma once

// The measurement links of experiments and calibration templates, and the crossover
// configurations that group a project's templates by loudspeaker configuration. Enumerated
// values travel as LONG, as the base interfaces pass theirs.
#include "pelmo/BaseInterfaces.h"
#include "pelmo/TypeLibEnums.h"
#include "pelmo/classes/ClassIids.h"

// Forward declarations are enough because these types appear below only as pointers; a source file
// that calls through them needs their full definitions.
struct IProject;
struct IConfig;
struct IMeasurement;
struct IExperiment;
struct ISpkrEQDesign;
struct ISpkrEQDesigns;

struct IExpMeasureLinks;
struct ICrossoverConfigs;
struct ISpkrMeasureLinks;

struct IExpMeasureLink : _Collectable
{
    // Lets templates find the interface id from the type alone, as CNamedCollection does with
    // IClass::iid in its InterfaceSupportsErrorInfo.
    static constexpr IID iid = IID_IExpMeasureLink;
    static const com::InterfaceDescription& Description();
    // The order of the virtual methods fixes their slots in the vtable, so inserting or reordering
    // one breaks callers built against the earlier layout.
    virtual HRESULT get_Parent(IExpMeasureLinks** pVal) = 0;
    virtual HRESULT get_Root(IProject** pVal) = 0;
    virtual HRESULT get_Measurement(IMeasurement** pVal) = 0;
    virtual HRESULT put_Measurement(IMeasurement* newVal) = 0;

protected:
    // Protected and not virtual, so code holding an interface pointer cannot delete the object; it
    // has to give up its reference with Release.
    ~IExpMeasureLink() = default;
};

struct IExpMeasureLinks : _Collection
{
    static constexpr IID iid = IID_IExpMeasureLinks;
    static const com::InterfaceDescription& Description();
    virtual HRESULT get_Item(LONG Index, IExpMeasureLink** pVal) = 0;
    // Takes the measurement to link to instead of a name, unlike the Add of the collections that
    // are filled by name.
    virtual HRESULT Add(IMeasurement* pLinkTo, IExpMeasureLink** ppVal) = 0;
    virtual HRESULT get_Parent(IExperiment** pVal) = 0;
    virtual HRESULT get_Root(IProject** pVal) = 0;

protected:
    ~IExpMeasureLinks() = default;
};

struct ICrossoverConfig : _Collectable
{
    static constexpr IID iid = IID_ICrossoverConfig;
    static const com::InterfaceDescription& Description();
    virtual HRESULT get_SpkrEQDesigns(ISpkrEQDesigns** pVal) = 0;
    virtual HRESULT get_Config(IConfig** pVal) = 0;
    virtual HRESULT get_ConfigID(LONG* pVal) = 0; // a PQConfig
    virtual HRESULT get_Parent(ICrossoverConfigs** pVal) = 0;
    virtual HRESULT get_Root(IProject** pVal) = 0;

protected:
    ~ICrossoverConfig() = default;
};

// Filled from the project's configuration list; it has no Add.
struct ICrossoverConfigs : _Collection
{
    static constexpr IID iid = IID_ICrossoverConfigs;
    static const com::InterfaceDescription& Description();
    virtual HRESULT get_Item(LONG Index, ICrossoverConfig** pVal) = 0;
    // Parent and root have the same type here, because these configurations hang directly below
    // the project.
    virtual HRESULT get_Parent(IProject** pVal) = 0;
    virtual HRESULT get_Root(IProject** pVal) = 0;

protected:
    ~ICrossoverConfigs() = default;
};

struct ISpkrMeasureLink : _Collectable
{
    static constexpr IID iid = IID_ISpkrMeasureLink;
    static const com::InterfaceDescription& Description();
    virtual HRESULT get_Parent(ISpkrMeasureLinks** pVal) = 0;
    virtual HRESULT get_Root(IProject** pVal) = 0;
    virtual HRESULT get_Measurement(IMeasurement** pVal) = 0;
    virtual HRESULT put_Measurement(IMeasurement* newVal) = 0;
    // The scale belongs to the link and not to the measurement, so two links to one measurement
    // can carry different scales.
    virtual HRESULT get_Scale(FLOAT* pVal) = 0;
    virtual HRESULT put_Scale(FLOAT newVal) = 0;

protected:
    ~ISpkrMeasureLink() = default;
};

struct ISpkrMeasureLinks : _Collection
{
    static constexpr IID iid = IID_ISpkrMeasureLinks;
    static const com::InterfaceDescription& Description();
    virtual HRESULT get_Item(LONG Index, ISpkrMeasureLink** pVal) = 0;
    virtual HRESULT Add(IMeasurement* pLinkTo, ISpkrMeasureLink** ppVal) = 0;
    virtual HRESULT get_Parent(ISpkrEQDesign** pVal) = 0;
    virtual HRESULT get_Root(IProject** pVal) = 0;

protected:
    ~ISpkrMeasureLinks() = default;
};
