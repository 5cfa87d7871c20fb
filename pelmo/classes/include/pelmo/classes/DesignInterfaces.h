/*
 * Declares two parent-and-child pairs that hang on different owners. Experiments belong directly
 * to the project and record how a run was set up, with links to the measurements taken in it.
 * Templates belong to a crossover configuration and hold the tolerances, smoothing and target
 * settings, plus one collection of measurement links and one of correction groups. Both
 * collections create items by name through Add and hand them out through Item, and from any item
 * Parent goes one level up while Root goes to the project.
 */
#pragma once

// The measurement parameters of a project's runs (IExperiments, IExperiment) and the
// calibration templates of a crossover configuration (ISpkrEQDesigns, ISpkrEQDesign).
// Members are in slot order, after those of the base interface.
#include "pelmo/BaseInterfaces.h"
#include "pelmo/classes/ClassIids.h"

// Only pointers to these appear below, so the headers that define them need not be included, which
// also keeps the interface headers free of include cycles.
struct IProject;
struct IModelConfig;
struct IExpMeasureLinks;
struct ISpkrMeasureLinks;
struct ISpkrCorrectionGroups;
struct ICrossoverConfig;
struct IExperiments;
struct ISpkrEQDesigns;

struct IExperiment : _Collectable
{
    static constexpr IID iid = IID_IExperiment;
    static const com::InterfaceDescription& Description();

    // Text getters return a BSTR the caller frees with SysFreeString; the setter's argument
    // remains the caller's, so an implementation keeps its own copy.
    virtual HRESULT get_MicSerialNo(BSTR* pVal) = 0;
    virtual HRESULT put_MicSerialNo(BSTR newVal) = 0;
    virtual HRESULT get_KwtSerialNo(BSTR* pVal) = 0;
    virtual HRESULT put_KwtSerialNo(BSTR newVal) = 0;
    virtual HRESULT get_MicDistance(FLOAT* pVal) = 0;
    virtual HRESULT put_MicDistance(FLOAT newVal) = 0;
    virtual HRESULT get_MicHeight(FLOAT* pVal) = 0;
    virtual HRESULT put_MicHeight(FLOAT newVal) = 0;
    virtual HRESULT get_MicAngle(FLOAT* pVal) = 0;
    virtual HRESULT put_MicAngle(FLOAT newVal) = 0;
    virtual HRESULT get_CableType(LONG* pVal) = 0;
    virtual HRESULT put_CableType(LONG newVal) = 0;
    virtual HRESULT get_AverageOver(LONG* pVal) = 0;
    virtual HRESULT put_AverageOver(LONG newVal) = 0;
    virtual HRESULT get_SignalType(LONG* pVal) = 0;
    virtual HRESULT put_SignalType(LONG newVal) = 0;
    // No setter: the experiment owns this collection, and measurements are attached by calling Add
    // on it.
    virtual HRESULT get_ExpMeasureLinks(IExpMeasureLinks** pVal) = 0;
    virtual HRESULT get_TweeterFreq(FLOAT* pVal) = 0;
    virtual HRESULT put_TweeterFreq(FLOAT newVal) = 0;
    virtual HRESULT get_MidrangeFreq(FLOAT* pVal) = 0;
    virtual HRESULT put_MidrangeFreq(FLOAT newVal) = 0;
    virtual HRESULT get_WooferFreq(FLOAT* pVal) = 0;
    virtual HRESULT put_WooferFreq(FLOAT newVal) = 0;
    // Refers to a catalogue entry outside the project's own tree, which is why it can be set,
    // unlike the owned link collection above.
    virtual HRESULT get_ModelConfig(IModelConfig** pVal) = 0;
    virtual HRESULT put_ModelConfig(IModelConfig* newVal) = 0;
    virtual HRESULT get_Parent(IExperiments** pVal) = 0;
    virtual HRESULT get_Root(IProject** pVal) = 0;

protected:
    ~IExperiment() = default;
};

struct IExperiments : _Collection
{
    static constexpr IID iid = IID_IExperiments;
    static const com::InterfaceDescription& Description();

    virtual HRESULT get_Item(LONG Index, IExperiment** pVal) = 0;
    virtual HRESULT Add(BSTR sName, IExperiment** pVal) = 0;
    // Parent and Root have the same type because the collection sits directly under the project;
    // for an IExperiment they differ.
    virtual HRESULT get_Parent(IProject** pVal) = 0;
    virtual HRESULT get_Root(IProject** pVal) = 0;

protected:
    ~IExperiments() = default;
};

// Many properties, from LimitData to OptMethod, have the same names and types as in ICorrection,
// but the slots are in another order and each side has members the other lacks. A pointer to one
// can never stand in for the other; settings have to be carried over property by property.
struct ISpkrEQDesign : _Collectable
{
    static constexpr IID iid = IID_ISpkrEQDesign;
    static const com::InterfaceDescription& Description();

    virtual HRESULT get_Parent(ISpkrEQDesigns** pVal) = 0;
    virtual HRESULT get_Root(IProject** pVal) = 0;
    // The array travels inside a VARIANT: the caller clears what the getter returns and still owns
    // what it passes to the setter.
    virtual HRESULT get_LimitData(VARIANT* pVal) = 0;
    virtual HRESULT put_LimitData(VARIANT newVal) = 0;
    virtual HRESULT get_CrossoverData(VARIANT* pVal) = 0;
    virtual HRESULT put_CrossoverData(VARIANT newVal) = 0;
    // This and the next getter are the only ways down from a template. Neither has a setter, so
    // the collections stay with the template and only their content changes.
    virtual HRESULT get_SpkrMeasureLinks(ISpkrMeasureLinks** pVal) = 0;
    virtual HRESULT get_SpkrCorrectionGroups(ISpkrCorrectionGroups** pVal) = 0;
    virtual HRESULT get_MaxDelay(FLOAT* pVal) = 0;
    virtual HRESULT put_MaxDelay(FLOAT newVal) = 0;
    virtual HRESULT get_GDTol(FLOAT* pVal) = 0;
    virtual HRESULT put_GDTol(FLOAT newVal) = 0;
    virtual HRESULT get_MaxOffset(FLOAT* pVal) = 0;
    virtual HRESULT put_MaxOffset(FLOAT newVal) = 0;
    virtual HRESULT get_MagTol(FLOAT* pVal) = 0;
    virtual HRESULT put_MagTol(FLOAT newVal) = 0;
    virtual HRESULT get_CrossoverMethod(LONG* pVal) = 0; // a PQXover
    virtual HRESULT put_CrossoverMethod(LONG newVal) = 0;
    virtual HRESULT get_MeasSmooth(FLOAT* pVal) = 0;
    virtual HRESULT put_MeasSmooth(FLOAT newVal) = 0;
    virtual HRESULT get_LmtSmooth(FLOAT* pVal) = 0;
    virtual HRESULT put_LmtSmooth(FLOAT newVal) = 0;
    virtual HRESULT get_MeasSmoothMethod(LONG* pVal) = 0; // a PQMSmooth
    virtual HRESULT put_MeasSmoothMethod(LONG newVal) = 0;
    virtual HRESULT get_MeasureStart(FLOAT* pVal) = 0;
    virtual HRESULT put_MeasureStart(FLOAT newVal) = 0;
    virtual HRESULT get_MeasureEnd(FLOAT* pVal) = 0;
    virtual HRESULT put_MeasureEnd(FLOAT newVal) = 0;
    // Passed as LONG, as are StepResponseCorr and the enumerated settings, so the signature itself
    // does not restrict the values a caller may send.
    virtual HRESULT get_AutoScale(LONG* pVal) = 0;
    virtual HRESULT put_AutoScale(LONG newVal) = 0;
    virtual HRESULT get_MinphaseSmooth(LONG* pVal) = 0;
    virtual HRESULT put_MinphaseSmooth(LONG newVal) = 0;
    virtual HRESULT get_SampleRate(LONG* pVal) = 0;
    virtual HRESULT put_SampleRate(LONG newVal) = 0;
    virtual HRESULT get_GDRangeMin(FLOAT* pVal) = 0;
    virtual HRESULT put_GDRangeMin(FLOAT newVal) = 0;
    virtual HRESULT get_StepResponseCorr(LONG* pVal) = 0;
    virtual HRESULT put_StepResponseCorr(LONG newVal) = 0;
    virtual HRESULT get_FWTarget(FLOAT* pVal) = 0;
    virtual HRESULT put_FWTarget(FLOAT newVal) = 0;
    virtual HRESULT get_OptMethod(LONG* pVal) = 0; // a PQOptMethod
    virtual HRESULT put_OptMethod(LONG newVal) = 0;

protected:
    // Keeps clients from deleting through the interface; an object's lifetime is governed by
    // AddRef and Release.
    ~ISpkrEQDesign() = default;
};

struct ISpkrEQDesigns : _Collection
{
    static constexpr IID iid = IID_ISpkrEQDesigns;
    static const com::InterfaceDescription& Description();

    virtual HRESULT get_Item(LONG Index, ISpkrEQDesign** pVal) = 0;
    virtual HRESULT Add(BSTR sName, ISpkrEQDesign** pVal) = 0;
    // The owner is a crossover configuration, not the project, so a template is two Parent steps
    // away from it and each configuration has its own set of templates.
    virtual HRESULT get_Parent(ICrossoverConfig** pVal) = 0;
    virtual HRESULT get_Root(IProject** pVal) = 0;

protected:
    ~ISpkrEQDesigns() = default;
};
