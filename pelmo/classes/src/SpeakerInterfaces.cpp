/*
 * Builds the run-time descriptions of the speaker, speaker configuration, measurement and data
 * interfaces. They mostly come in pairs, a collection that inherits _Collection and an item that
 * inherits _Collectable, and add their typed members to that base. Each description is a
 * function-local static, built on the first call and shared by all later ones. The names, dispids
 * and type flags in the chains are what automation clients see, so they have to stay stable even
 * when the C++ side changes.
 */
#include "pelmo/classes/SpeakerInterfaces.h"

#include "pelmo/TypeLibEnums.h"

#include "pelmo/classes/CatalogueInterfaces.h"
#include "pelmo/classes/CorrectionInterfaces.h"
#include "pelmo/classes/DesignInterfaces.h"
#include "pelmo/classes/RootInterfaces.h"

namespace {

// Dual and automation-compatible, so members can be called through the vtable or through
// IDispatch. FNONEXTENSIBLE adds the promise that no members appear at run time beyond those
// described, which lets a client reject unknown names early.
constexpr WORD kNonExtensible =
    TYPEFLAG_FDUAL | TYPEFLAG_FOLEAUTOMATION | TYPEFLAG_FDISPATCHABLE | TYPEFLAG_FNONEXTENSIBLE;
// The same without that promise, used for IData and IDatum; clients have to allow for names that
// the description does not list.
constexpr WORD kExtensible = TYPEFLAG_FDUAL | TYPEFLAG_FOLEAUTOMATION | TYPEFLAG_FDISPATCHABLE;

using FindNameByModel = HRESULT (ISpeakerEQs::*)(BSTR, IModel*, VARIANT*);

} // namespace

// FindName needs the cast because _Collection offers a FindName too, without the model argument;
// the exact signature selects the one that takes an IModel. It is published as dispid 1. Item,
// Add, Parent and Root use the shared PQ_DISP constants, so they have the same numbers here as on
// the other collections that use those constants.
const com::InterfaceDescription& ISpeakerEQs::Description()
{
    static const com::InterfaceDescription description =
        com::InterfaceDescription::Build<ISpeakerEQs>(u"ISpeakerEQs", u"Speakers Collection")
            .Version(kPelmoTypeLibMajor, kPelmoTypeLibMinor)
            .TypeFlags(kNonExtensible)
            .Inherits(&_Collection::Description)
            .Method<static_cast<FindNameByModel>(&ISpeakerEQs::FindName)>(u"FindName", 0x1,
                                                                          u"Find object by name")
            .PropertyGet<&ISpeakerEQs::get_Item>(u"Item", PQ_DISPITEM)
            .Method<&ISpeakerEQs::Add>(u"Add", PQ_DISPADD, u"method Add")
            .PropertyGet<&ISpeakerEQs::get_Parent>(u"Parent", PQ_DISPPARENT, u"Parent property")
            .PropertyGet<&ISpeakerEQs::get_Root>(u"Root", PQ_DISPROOT, u"property Root");
    return description;
}

// Every property is read-only. The model link has no put function because it comes from outside
// the property set: ISpeakerEQs::Add receives the model and hands it to the new speaker. A client
// reading Model must expect an error when the speaker has no live link.
const com::InterfaceDescription& ISpeakerEQ::Description()
{
    static const com::InterfaceDescription description =
        com::InterfaceDescription::Build<ISpeakerEQ>(u"ISpeakerEQ", u"Speaker")
            .Version(kPelmoTypeLibMajor, kPelmoTypeLibMinor)
            .TypeFlags(kNonExtensible)
            .Inherits(&_Collectable::Description)
            .PropertyGet<&ISpeakerEQ::get_SpkrEQConfigs>(u"SpkrEQConfigs", 0x1,
                                                         u"Get SpeakerEQ Configs collection")
            .PropertyGet<&ISpeakerEQ::get_Model>(u"Model", 0x2, u"Get model link")
            .PropertyGet<&ISpeakerEQ::get_Parent>(u"Parent", PQ_DISPPARENT, u"Parent property")
            .PropertyGet<&ISpeakerEQ::get_Root>(u"Root", PQ_DISPROOT, u"property Root");
    return description;
}

// Adds only typed versions of the usual collection members. Counting and searching by name are not
// listed here, so a client gets them through the inherited _Collection description.
const com::InterfaceDescription& ISpkrEQConfigs::Description()
{
    static const com::InterfaceDescription description =
        com::InterfaceDescription::Build<ISpkrEQConfigs>(u"ISpkrEQConfigs",
                                                         u"Speaker Configs Collection")
            .Version(kPelmoTypeLibMajor, kPelmoTypeLibMinor)
            .TypeFlags(kNonExtensible)
            .Inherits(&_Collection::Description)
            .PropertyGet<&ISpkrEQConfigs::get_Item>(u"Item", PQ_DISPITEM)
            .Method<&ISpkrEQConfigs::Add>(u"Add", PQ_DISPADD, u"method Add")
            .PropertyGet<&ISpkrEQConfigs::get_Parent>(u"Parent", PQ_DISPPARENT, u"Parent property")
            .PropertyGet<&ISpkrEQConfigs::get_Root>(u"Root", PQ_DISPROOT, u"property Root");
    return description;
}

// ModelConfig is the one writable property; its get and put entries share dispid 3 and have to
// keep doing so, since a client resolves the name to one number and then says whether it reads or
// writes. Config and ConfigID are separate read-only members under shared constants, and ConfigID
// has the same dispid constant as IConfig uses.
const com::InterfaceDescription& ISpkrEQConfig::Description()
{
    static const com::InterfaceDescription description =
        com::InterfaceDescription::Build<ISpkrEQConfig>(u"ISpkrEQConfig", u"Speaker Configs")
            .Version(kPelmoTypeLibMajor, kPelmoTypeLibMinor)
            .TypeFlags(kNonExtensible)
            .Inherits(&_Collectable::Description)
            .PropertyGet<&ISpkrEQConfig::get_Corrections>(u"Corrections", 0x1,
                                                          u"Get Corrections collection")
            .PropertyGet<&ISpkrEQConfig::get_Measurements>(u"Measurements", 0x2,
                                                           u"Get Measurements collection")
            .PropertyGet<&ISpkrEQConfig::get_ModelConfig>(u"ModelConfig", 0x3,
                                                          u"Get Model Configuration")
            .PropertyPut<&ISpkrEQConfig::put_ModelConfig>(u"ModelConfig", 0x3,
                                                          u"Put Model Configuartion")
            .PropertyGet<&ISpkrEQConfig::get_Config>(u"Config", PQ_DISPCONFIG, u"property Config")
            .PropertyGet<&ISpkrEQConfig::get_ConfigID>(u"ConfigID", PQ_DISPCONFIGID,
                                                       u"property ConfigID")
            .PropertyGet<&ISpkrEQConfig::get_Parent>(u"Parent", PQ_DISPPARENT, u"Parent property")
            .PropertyGet<&ISpkrEQConfig::get_Root>(u"Root", PQ_DISPROOT, u"property Root");
    return description;
}

// Differs from the other collections in the Optional(1) that follows Add. It belongs to the entry
// before it, so a new member must not be inserted between the two.
const com::InterfaceDescription& IMeasurements::Description()
{
    static const com::InterfaceDescription description =
        com::InterfaceDescription::Build<IMeasurements>(u"IMeasurements",
                                                        u"Measurements Collection")
            .Version(kPelmoTypeLibMajor, kPelmoTypeLibMinor)
            .TypeFlags(kNonExtensible)
            .Inherits(&_Collection::Description)
            .PropertyGet<&IMeasurements::get_Item>(u"Item", PQ_DISPITEM)
            .Method<&IMeasurements::Add>(u"Add", PQ_DISPADD, u"method Add")
            .Optional(1)
            .PropertyGet<&IMeasurements::get_Parent>(u"Parent", PQ_DISPPARENT, u"Parent property")
            .PropertyGet<&IMeasurements::get_Root>(u"Root", PQ_DISPROOT, u"property Root");
    return description;
}

// Each writable property appears as a get and a put entry with equal name and dispid: Volume, for
// example, is 5 in both. Literal numbers cover members specific to a measurement (1, 3, 4, 5 and
// 6), while SampleRate, Data and IOConfig use shared constants. When adding a property, pick a
// number that neither group uses. Parent and Root have no put entry, so a client cannot move a
// measurement by assigning them.
const com::InterfaceDescription& IMeasurement::Description()
{
    static const com::InterfaceDescription description =
        com::InterfaceDescription::Build<IMeasurement>(u"IMeasurement", u"Measurement")
            .Version(kPelmoTypeLibMajor, kPelmoTypeLibMinor)
            .TypeFlags(kNonExtensible)
            .Inherits(&_Collectable::Description)
            .PropertyPut<&IMeasurement::put_Experiment>(u"Experiment", 1, u"property Experiment")
            .PropertyGet<&IMeasurement::get_Experiment>(u"Experiment", 1, u"property Experiment")
            .PropertyPut<&IMeasurement::put_SampleRate>(u"SampleRate", PQ_DISPSAMPLERATE,
                                                        u"property sample rate")
            .PropertyGet<&IMeasurement::get_SampleRate>(u"SampleRate", PQ_DISPSAMPLERATE,
                                                        u"property sample rate")
            .PropertyGet<&IMeasurement::get_MeasureStart>(u"MeasureStart", 3,
                                                          u"property MeasureStart")
            .PropertyPut<&IMeasurement::put_MeasureStart>(u"MeasureStart", 3,
                                                          u"property MeasureStart")
            .PropertyGet<&IMeasurement::get_MeasureEnd>(u"MeasureEnd", 4, u"property MeasureEnd")
            .PropertyPut<&IMeasurement::put_MeasureEnd>(u"MeasureEnd", 4, u"property MeasureEnd")
            .PropertyGet<&IMeasurement::get_Volume>(u"Volume", 5, u"property Volume")
            .PropertyPut<&IMeasurement::put_Volume>(u"Volume", 5, u"property Volume")
            .PropertyGet<&IMeasurement::get_SPLScale>(u"SPLScale", 6, u"RMS to SPL Scale Factor")
            .PropertyPut<&IMeasurement::put_SPLScale>(u"SPLScale", 6, u"RMS to SPL Scale Factor")
            .PropertyGet<&IMeasurement::get_Data>(u"Data", PQ_DISPDATA, u"Get data array")
            .PropertyPut<&IMeasurement::put_Data>(u"Data", PQ_DISPDATA, u"Put data array")
            .PropertyGet<&IMeasurement::get_Parent>(u"Parent", PQ_DISPPARENT, u"Parent property")
            .PropertyGet<&IMeasurement::get_Root>(u"Root", PQ_DISPROOT, u"property Root")
            .PropertyGet<&IMeasurement::get_IOConfig>(u"IOConfig", PQ_DISPIOCFG,
                                                      u"property IOConfig")
            .PropertyPut<&IMeasurement::put_IOConfig>(u"IOConfig", PQ_DISPIOCFG,
                                                      u"property IOConfig");
    return description;
}

// The collection whose flags are extensible, unlike the speaker and measurement collections above.
// Parent and Root have their usual constants here, which is not so for its item interface below.
const com::InterfaceDescription& IData::Description()
{
    static const com::InterfaceDescription description =
        com::InterfaceDescription::Build<IData>(u"IData", u"IData Interface")
            .Version(kPelmoTypeLibMajor, kPelmoTypeLibMinor)
            .TypeFlags(kExtensible)
            .Inherits(&_Collection::Description)
            .PropertyGet<&IData::get_Item>(u"Item", PQ_DISPITEM)
            .PropertyGet<&IData::get_Root>(u"Root", PQ_DISPROOT, u"property Root")
            .PropertyGet<&IData::get_Parent>(u"Parent", PQ_DISPPARENT, u"property Parent")
            .Method<&IData::Add>(u"Add", PQ_DISPADD, u"method Add");
    return description;
}

// Parent and Root swap the usual dispids here; late-bound callers rely on these numbers.
const com::InterfaceDescription& IDatum::Description()
{
    // A late-bound call with PQ_DISPPARENT lands in get_Root here, but in get_Parent on IData, so
    // code that works with fixed dispids cannot treat the two alike. Callers that look members up
    // by name are not affected. Data and SampleRate use the same constants as on IMeasurement, and
    // both can be read and written.
    static const com::InterfaceDescription description =
        com::InterfaceDescription::Build<IDatum>(u"IDatum", u"IDatum Interface")
            .Version(kPelmoTypeLibMajor, kPelmoTypeLibMinor)
            .TypeFlags(kExtensible)
            .Inherits(&_Collectable::Description)
            .PropertyGet<&IDatum::get_Parent>(u"Parent", PQ_DISPROOT, u"property Parent")
            .PropertyGet<&IDatum::get_Root>(u"Root", PQ_DISPPARENT, u"property Root")
            .PropertyGet<&IDatum::get_Data>(u"Data", PQ_DISPDATA, u"property Data")
            .PropertyPut<&IDatum::put_Data>(u"Data", PQ_DISPDATA, u"property Data")
            .PropertyGet<&IDatum::get_SampleRate>(u"SampleRate", PQ_DISPSAMPLERATE,
                                                  u"property SampleRate")
            .PropertyPut<&IDatum::put_SampleRate>(u"SampleRate", PQ_DISPSAMPLERATE,
                                                  u"property SampleRate");
    return description;
}
