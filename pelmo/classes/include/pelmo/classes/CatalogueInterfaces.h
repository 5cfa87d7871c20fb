/*
 * Declares the interfaces of a catalogue tree that runs from manufacturer to model to
 * configuration, with the microphones in a collection of their own. Each level is a collection of
 * typed items, and get_Root leads to ISpecifications from any of them, not to a project. Apart
 * from the microphones, the items declare only getters of their own; new entries come into being
 * through the collections' Add.
 */
#pragma once

// The catalogue library shared by all projects: manufacturers with their models, models with
// their configurations, and the measurement microphones. Members are in slot order.
// Enumerated values (PQConfig, PQCalMethod) travel as LONG, as the base interfaces pass theirs.
#include "pelmo/BaseInterfaces.h"
#include "pelmo/classes/ClassIids.h"

// Declared by name only, since they are used here solely as pointers; callers that go through them
// need the defining header.
struct ISpecifications;
struct IConfig;

struct IManufacturers;
struct IManufacturer;
struct IModels;
struct IModel;
struct IModelConfigs;
struct IModelConfig;
struct IMicrophones;
struct IMicrophone;

struct IManufacturer : _Collectable
{
    static constexpr IID iid = IID_IManufacturer;
    static const com::InterfaceDescription& Description();

    virtual HRESULT get_Models(IModels** pVal) = 0;
    virtual HRESULT get_Parent(IManufacturers** pVal) = 0;
    virtual HRESULT get_Root(ISpecifications** pVal) = 0;

protected:
    ~IManufacturer() = default;
};

// The parent and the root have the same type here, because this collection hangs directly below
// the root. Deeper down they differ: the parent of IModels is an IManufacturer.
struct IManufacturers : _Collection
{
    static constexpr IID iid = IID_IManufacturers;
    static const com::InterfaceDescription& Description();

    virtual HRESULT get_Item(LONG Index, IManufacturer** pVal) = 0;
    virtual HRESULT Add(BSTR sName, IManufacturer** pVal) = 0;
    virtual HRESULT get_Parent(ISpecifications** pVal) = 0;
    virtual HRESULT get_Root(ISpecifications** pVal) = 0;

protected:
    ~IManufacturers() = default;
};

struct IModel : _Collectable
{
    static constexpr IID iid = IID_IModel;
    static const com::InterfaceDescription& Description();

    virtual HRESULT get_ModelConfigs(IModelConfigs** pVal) = 0;
    // A shortcut past the collection in between; by get_Parent alone, the way is from the model to
    // IModels and from there to the manufacturer.
    virtual HRESULT get_Manufacturer(IManufacturer** pVal) = 0;
    virtual HRESULT get_Root(ISpecifications** pVal) = 0;
    virtual HRESULT get_Parent(IModels** pVal) = 0;

protected:
    ~IModel() = default;
};

struct IModels : _Collection
{
    static constexpr IID iid = IID_IModels;
    static const com::InterfaceDescription& Description();

    virtual HRESULT get_Item(LONG Index, IModel** pVal) = 0;
    virtual HRESULT Add(BSTR sName, IModel** pVal) = 0;
    virtual HRESULT get_Parent(IManufacturer** pVal) = 0;
    virtual HRESULT get_Root(ISpecifications** pVal) = 0;

protected:
    ~IModels() = default;
};

struct IModelConfig : _Collectable
{
    static constexpr IID iid = IID_IModelConfig;
    static const com::InterfaceDescription& Description();

    // The names of the two levels above come as text, which spares a caller from fetching the
    // manufacturer and model objects just to show them.
    virtual HRESULT get_ManufacturerName(BSTR* pVal) = 0;
    virtual HRESULT get_ModelName(BSTR* pVal) = 0;
    virtual HRESULT get_ConfigID(LONG* pVal) = 0; // a PQConfig
    virtual HRESULT get_Manufacturer(IManufacturer** pVal) = 0;
    virtual HRESULT get_Model(IModel** pVal) = 0;
    // Leads to the amplification arrangement itself, an IConfig, which also tells the number of
    // outputs; get_ConfigID gives only its PQConfig value.
    virtual HRESULT get_Config(IConfig** pVal) = 0;
    virtual HRESULT get_Parent(IModelConfigs** pVal) = 0;
    virtual HRESULT get_Root(ISpecifications** pVal) = 0;

protected:
    ~IModelConfig() = default;
};

// Add takes an arrangement where the other collections in the catalogue take a string, so an entry
// here cannot be given an arbitrary name through it.
struct IModelConfigs : _Collection
{
    static constexpr IID iid = IID_IModelConfigs;
    static const com::InterfaceDescription& Description();

    virtual HRESULT get_Item(LONG Index, IModelConfig** pVal) = 0;
    // Finds the configuration's entry by name, or adds one.
    virtual HRESULT Add(IConfig* pCfg, IModelConfig** pVal) = 0;
    virtual HRESULT get_Parent(IModel** pVal) = 0;
    virtual HRESULT get_Root(ISpecifications** pVal) = 0;

protected:
    ~IModelConfigs() = default;
};

// The one catalogue item here with setters of its own. It carries the calibration data together
// with the values that go with it, so code that replaces Data should see to the method, delay,
// scale and sample rate too.
struct IMicrophone : _Collectable
{
    static constexpr IID iid = IID_IMicrophone;
    static const com::InterfaceDescription& Description();

    virtual HRESULT get_Data(VARIANT* pVal) = 0;
    virtual HRESULT put_Data(VARIANT newVal) = 0;
    virtual HRESULT get_Parent(IMicrophones** pVal) = 0;
    virtual HRESULT get_Root(ISpecifications** pVal) = 0;
    virtual HRESULT get_CalibrationMethod(LONG* pVal) = 0; // a PQCalMethod
    virtual HRESULT put_CalibrationMethod(LONG newVal) = 0;
    virtual HRESULT get_Delay(LONG* pVal) = 0;
    virtual HRESULT put_Delay(LONG newVal) = 0;
    virtual HRESULT get_Scale(FLOAT* pVal) = 0;
    virtual HRESULT put_Scale(FLOAT newVal) = 0;
    virtual HRESULT get_SampleRate(LONG* pVal) = 0;
    virtual HRESULT put_SampleRate(LONG newVal) = 0;

protected:
    // Protected and non-virtual as in the other interfaces: lifetime is left to reference
    // counting, and the function table gains no slot.
    ~IMicrophone() = default;
};

struct IMicrophones : _Collection
{
    static constexpr IID iid = IID_IMicrophones;
    static const com::InterfaceDescription& Description();

    virtual HRESULT get_Item(LONG Index, IMicrophone** pVal) = 0;
    // The serial number becomes the microphone's name.
    virtual HRESULT Add(BSTR sSerialNum, IMicrophone** pVal) = 0;
    virtual HRESULT get_Parent(ISpecifications** pVal) = 0;
    virtual HRESULT get_Root(ISpecifications** pVal) = 0;

protected:
    ~IMicrophones() = default;
};
