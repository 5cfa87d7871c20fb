/*
 * Declares the speaker side of a project's object tree, plus a separate list of free data arrays.
 * A speaker holds configurations, and each configuration holds corrections and measurements.
 * Speakers and configurations also point sideways into the specifications library, to a model and
 * a model configuration, while a measurement may point to an experiment. Adding a speaker or a
 * configuration therefore takes the library object as an argument. Parent leads one level up and
 * Root to the project from any level.
 */
#pragma once

// The interfaces of the speakers, their configurations, measurements and free data arrays.
// Members are in slot order after the base interface's. Enumerated values travel as LONG (the
// enumeration is named beside each), as the dispatch layer carries them.
#include "pelmo/BaseInterfaces.h"
#include "pelmo/classes/ClassIids.h"

struct IProject;
struct IModel;
struct IModelConfig;
struct IConfig;
struct ICorrections;
struct IExperiment;

struct ISpeakerEQs;
struct ISpeakerEQ;
struct ISpkrEQConfigs;
struct ISpkrEQConfig;
struct IMeasurements;
struct IMeasurement;
struct IData;
struct IDatum;

// The three-argument FindName would hide the base's version by C++ name lookup; the using
// declaration keeps both callable. Two speakers may share a name and differ by model, which is the
// case the longer form tells apart.
struct ISpeakerEQs : _Collection
{
    static constexpr IID iid = IID_ISpeakerEQs;
    static const com::InterfaceDescription& Description();

    using _Collection::FindName;
    // The first speaker of that exact name linked to that very model.
    virtual HRESULT FindName(BSTR sName, IModel* pModel, VARIANT* pVal) = 0;
    virtual HRESULT get_Item(LONG Index, ISpeakerEQ** pVal) = 0;
    virtual HRESULT Add(BSTR sName, IModel* pModel, ISpeakerEQ** pVal) = 0;
    virtual HRESULT get_Parent(IProject** pVal) = 0;
    virtual HRESULT get_Root(IProject** pVal) = 0;

protected:
    ~ISpeakerEQs() = default;
};

// The model can be read but not put: it is attached when the collection's Add creates the speaker.
struct ISpeakerEQ : _Collectable
{
    static constexpr IID iid = IID_ISpeakerEQ;
    static const com::InterfaceDescription& Description();

    virtual HRESULT get_SpkrEQConfigs(ISpkrEQConfigs** pVal) = 0;
    virtual HRESULT get_Model(IModel** pVal) = 0;
    virtual HRESULT get_Parent(ISpeakerEQs** pVal) = 0;
    virtual HRESULT get_Root(IProject** pVal) = 0;

protected:
    ~ISpeakerEQ() = default;
};

struct ISpkrEQConfigs : _Collection
{
    static constexpr IID iid = IID_ISpkrEQConfigs;
    static const com::InterfaceDescription& Description();

    virtual HRESULT get_Item(LONG Index, ISpkrEQConfig** pVal) = 0;
    // Takes no name, unlike the other Add methods here; the model configuration is what identifies
    // the new item to the caller.
    virtual HRESULT Add(IModelConfig* pCfg, ISpkrEQConfig** pVal) = 0;
    virtual HRESULT get_Parent(ISpeakerEQ** pVal) = 0;
    virtual HRESULT get_Root(IProject** pVal) = 0;

protected:
    ~ISpkrEQConfigs() = default;
};

// Carries both kinds of link: down to its own corrections and measurements, and across to a model
// configuration, which unlike a speaker's model can be replaced through the interface.
struct ISpkrEQConfig : _Collectable
{
    static constexpr IID iid = IID_ISpkrEQConfig;
    static const com::InterfaceDescription& Description();

    virtual HRESULT get_Corrections(ICorrections** pVal) = 0;
    virtual HRESULT get_Measurements(IMeasurements** pVal) = 0;
    virtual HRESULT get_ModelConfig(IModelConfig** pVal) = 0;
    virtual HRESULT put_ModelConfig(IModelConfig* newVal) = 0;
    // Returns the arrangement as an object with its name and output count, whereas ConfigID
    // returns just its number.
    virtual HRESULT get_Config(IConfig** pVal) = 0;
    virtual HRESULT get_ConfigID(LONG* pVal) = 0; // a PQConfig
    virtual HRESULT get_Parent(ISpkrEQConfigs** pVal) = 0;
    virtual HRESULT get_Root(IProject** pVal) = 0;

protected:
    ~ISpkrEQConfig() = default;
};

struct IMeasurements : _Collection
{
    static constexpr IID iid = IID_IMeasurements;
    static const com::InterfaceDescription& Description();

    virtual HRESULT get_Item(LONG Index, IMeasurement** pVal) = 0;
    // pExp may be null: the measurement then has no experiment.
    virtual HRESULT Add(BSTR sName, IExperiment* pExp, IMeasurement** pVal) = 0;
    virtual HRESULT get_Parent(ISpkrEQConfig** pVal) = 0;
    virtual HRESULT get_Root(IProject** pVal) = 0;

protected:
    ~IMeasurements() = default;
};

// Getter and setter order is not uniform here: Experiment and SampleRate declare put first, the
// later pairs get first. Keep it, since a get and a put in exchanged slots would treat a value as
// a pointer.
struct IMeasurement : _Collectable
{
    static constexpr IID iid = IID_IMeasurement;
    static const com::InterfaceDescription& Description();

    virtual HRESULT put_Experiment(IExperiment* newVal) = 0;
    // A measurement may have been added without an experiment, so callers must be ready for there
    // being none.
    virtual HRESULT get_Experiment(IExperiment** pVal) = 0;
    virtual HRESULT put_SampleRate(LONG newVal) = 0;
    virtual HRESULT get_SampleRate(LONG* pVal) = 0;
    virtual HRESULT get_MeasureStart(FLOAT* pVal) = 0;
    // Start and end are independent puts, so a reader between the two calls can see a new start
    // with the old end.
    virtual HRESULT put_MeasureStart(FLOAT newVal) = 0;
    virtual HRESULT get_MeasureEnd(FLOAT* pVal) = 0;
    virtual HRESULT put_MeasureEnd(FLOAT newVal) = 0;
    virtual HRESULT get_Volume(FLOAT* pVal) = 0;
    virtual HRESULT put_Volume(FLOAT newVal) = 0;
    virtual HRESULT get_SPLScale(FLOAT* pVal) = 0;
    virtual HRESULT put_SPLScale(FLOAT newVal) = 0;
    virtual HRESULT get_Data(VARIANT* pVal) = 0;
    virtual HRESULT put_Data(VARIANT newVal) = 0;
    virtual HRESULT get_Parent(IMeasurements** pVal) = 0;
    virtual HRESULT get_Root(IProject** pVal) = 0;
    virtual HRESULT get_IOConfig(LONG* pVal) = 0; // a PQIOConfig
    virtual HRESULT put_IOConfig(LONG newVal) = 0;

protected:
    ~IMeasurement() = default;
};

// Hangs directly from the project beside the speakers, so Root and Parent have the same type, with
// Root in the earlier slot.
struct IData : _Collection
{
    static constexpr IID iid = IID_IData;
    static const com::InterfaceDescription& Description();

    virtual HRESULT get_Item(LONG Index, IDatum** pVal) = 0;
    virtual HRESULT get_Root(IProject** pVal) = 0;
    virtual HRESULT get_Parent(IProject** pVal) = 0;
    virtual HRESULT Add(BSTR sName, IDatum** pVal) = 0;

protected:
    ~IData() = default;
};

// A named array with its own sample rate and no link to a speaker, model or experiment.
struct IDatum : _Collectable
{
    static constexpr IID iid = IID_IDatum;
    static const com::InterfaceDescription& Description();

    virtual HRESULT get_Parent(IData** pVal) = 0;
    virtual HRESULT get_Root(IProject** pVal) = 0;
    virtual HRESULT get_Data(VARIANT* pVal) = 0;
    virtual HRESULT put_Data(VARIANT newVal) = 0;
    virtual HRESULT get_SampleRate(LONG* pVal) = 0;
    virtual HRESULT put_SampleRate(LONG newVal) = 0;

protected:
    ~IDatum() = default;
};
