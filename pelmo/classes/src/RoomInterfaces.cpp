/*
 * Builds the run-time descriptions of the room interfaces: names, dispids, help texts and the
 * member functions behind them. Each Description function fills a function-local static on its
 * first call and returns a reference to that same object ever after, so the table does not depend
 * on the order in which files are initialised and concurrent first calls are serialised by the
 * language. Items inherit from _Collectable and collections from _Collection, with the base given
 * as the address of its own Description function. Dispids are what late-bound callers send, so
 * changing one alters the contract of the interface even when the C++ signature stays the same.
 */
#include "pelmo/classes/RoomInterfaces.h"

#include "pelmo/classes/RootInterfaces.h"

#include "pelmo/TypeLib.h"

// Data appears twice under one name and one dispid. Automation treats this as a single property
// and uses the invoke kind to choose between get_Data and put_Data, so the two entries must keep
// matching ids. Parent and Root have only a get entry and are therefore read-only to late-bound
// callers.
const com::InterfaceDescription& IRoomCorrection::Description()
{
    // The interface name is written as a wide string for the description and as a narrow string
    // for the type flags. A rename has to change both, as nothing ties them together at compile
    // time.
    static const com::InterfaceDescription description =
        com::InterfaceDescription::Build<IRoomCorrection>(u"IRoomCorrection", u"Correction")
            .Version(kPelmoTypeLibMajor, kPelmoTypeLibMinor)
            .TypeFlags(PelmoInterfaceTypeFlags("IRoomCorrection"))
            .Inherits(&_Collectable::Description)
            .PropertyGet<&IRoomCorrection::get_Data>(u"Data", PQ_DISPDATA, u"Get data array")
            .PropertyPut<&IRoomCorrection::put_Data>(u"Data", PQ_DISPDATA, u"Put data array")
            .PropertyGet<&IRoomCorrection::get_Parent>(u"Parent", PQ_DISPPARENT, u"Parent property")
            .PropertyGet<&IRoomCorrection::get_Root>(u"Root", PQ_DISPROOT, u"property Root");
    return description;
}

// Add is entered as a method and Item as a property get, so late-bound callers reach them with
// different invoke kinds. Item carries no help text here, and the same holds for the measurement,
// position and room collections; only the groups collection supplies one.
const com::InterfaceDescription& IRoomCorrections::Description()
{
    static const com::InterfaceDescription description =
        com::InterfaceDescription::Build<IRoomCorrections>(u"IRoomCorrections",
                                                           u"Corrections Collection")
            .Version(kPelmoTypeLibMajor, kPelmoTypeLibMinor)
            .TypeFlags(PelmoInterfaceTypeFlags("IRoomCorrections"))
            .Inherits(&_Collection::Description)
            .PropertyGet<&IRoomCorrections::get_Item>(u"Item", PQ_DISPITEM)
            .Method<&IRoomCorrections::Add>(u"Add", PQ_DISPADD, u"method Add")
            .PropertyGet<&IRoomCorrections::get_Parent>(u"Parent", PQ_DISPPARENT,
                                                        u"Parent property")
            .PropertyGet<&IRoomCorrections::get_Root>(u"Root", PQ_DISPROOT, u"property Root");
    return description;
}

// Parent and Root swap their usual dispids here.
const com::InterfaceDescription& IRoomCorrectionGroup::Description()
{
    // A call with PQ_DISPPARENT reaches get_Root on this interface and so returns the project,
    // while PQ_DISPROOT reaches get_Parent. Callers that look the id up by name get the right
    // member, but an id remembered from IRoomCorrection would fetch the other object. Putting the
    // ids in their usual places would silently swap the results for callers that have stored them.
    static const com::InterfaceDescription description =
        com::InterfaceDescription::Build<IRoomCorrectionGroup>(u"IRoomCorrectionGroup", u"Group")
            .Version(kPelmoTypeLibMajor, kPelmoTypeLibMinor)
            .TypeFlags(PelmoInterfaceTypeFlags("IRoomCorrectionGroup"))
            .Inherits(&_Collectable::Description)
            .PropertyGet<&IRoomCorrectionGroup::get_Parent>(u"Parent", PQ_DISPROOT,
                                                            u"property Parent")
            .PropertyGet<&IRoomCorrectionGroup::get_Root>(u"Root", PQ_DISPPARENT, u"property Root")
            .PropertyGet<&IRoomCorrectionGroup::get_Corrections>(u"Corrections", PQ_DISPCORRECTIONS,
                                                                 u"property Corrections");
    return description;
}

// Parent and Root swap their usual dispids here.
const com::InterfaceDescription& IRoomCorrectionGroups::Description()
{
    // The swap covers the collection as well as its items, so both levels of the group hierarchy
    // answer alike. The IRoomCorrections collection inside a group uses the usual ids again, which
    // means that code walking down the tree by fixed dispid has to change its mapping at that
    // step.
    static const com::InterfaceDescription description =
        com::InterfaceDescription::Build<IRoomCorrectionGroups>(u"IRoomCorrectionGroups",
                                                                u"Groups Collection")
            .Version(kPelmoTypeLibMajor, kPelmoTypeLibMinor)
            .TypeFlags(PelmoInterfaceTypeFlags("IRoomCorrectionGroups"))
            .Inherits(&_Collection::Description)
            .PropertyGet<&IRoomCorrectionGroups::get_Parent>(u"Parent", PQ_DISPROOT,
                                                             u"property Parent")
            .PropertyGet<&IRoomCorrectionGroups::get_Root>(u"Root", PQ_DISPPARENT, u"property Root")
            .PropertyGet<&IRoomCorrectionGroups::get_Item>(u"Item", PQ_DISPITEM, u"property Item")
            .Method<&IRoomCorrectionGroups::Add>(u"Add", PQ_DISPADD, u"method Add");
    return description;
}

// Five properties can be both read and written: Data, ConfigData, Channel, SampleRate and
// IOConfig. Each get and put pair shares its id, and an id changed on one side only would split
// the property in two.
const com::InterfaceDescription& IRoomMeasurement::Description()
{
    // ConfigData and Channel use the literal ids 0x3 and 0x4. Such numbers have meaning only
    // within their own interface, but there they must differ from every other id, including those
    // inherited through _Collectable.
    static const com::InterfaceDescription description =
        com::InterfaceDescription::Build<IRoomMeasurement>(u"IRoomMeasurement", u"Measurement")
            .Version(kPelmoTypeLibMajor, kPelmoTypeLibMinor)
            .TypeFlags(PelmoInterfaceTypeFlags("IRoomMeasurement"))
            .Inherits(&_Collectable::Description)
            .PropertyGet<&IRoomMeasurement::get_Data>(u"Data", PQ_DISPDATA, u"Get data array")
            .PropertyPut<&IRoomMeasurement::put_Data>(u"Data", PQ_DISPDATA, u"Put data array")
            .PropertyGet<&IRoomMeasurement::get_Parent>(u"Parent", PQ_DISPPARENT,
                                                        u"Parent property")
            .PropertyGet<&IRoomMeasurement::get_Root>(u"Root", PQ_DISPROOT, u"property Root")
            .PropertyGet<&IRoomMeasurement::get_ConfigData>(u"ConfigData", 0x3,
                                                            u"property ConfigData")
            .PropertyPut<&IRoomMeasurement::put_ConfigData>(u"ConfigData", 0x3,
                                                            u"property ConfigData")
            .PropertyGet<&IRoomMeasurement::get_Channel>(u"Channel", 0x4, u"property Channel")
            .PropertyPut<&IRoomMeasurement::put_Channel>(u"Channel", 0x4, u"property Channel")
            .PropertyGet<&IRoomMeasurement::get_SampleRate>(u"SampleRate", PQ_DISPSAMPLERATE,
                                                            u"property SampleRate")
            .PropertyPut<&IRoomMeasurement::put_SampleRate>(u"SampleRate", PQ_DISPSAMPLERATE,
                                                            u"property SampleRate")
            .PropertyGet<&IRoomMeasurement::get_IOConfig>(u"IOConfig", PQ_DISPIOCFG,
                                                          u"property IOConfig")
            .PropertyPut<&IRoomMeasurement::put_IOConfig>(u"IOConfig", PQ_DISPIOCFG,
                                                          u"property IOConfig");
    return description;
}

// Parent and Root keep their usual ids here, as they do on the measurements inside, although the
// position that owns this collection swaps them.
const com::InterfaceDescription& IRoomMeasurements::Description()
{
    static const com::InterfaceDescription description =
        com::InterfaceDescription::Build<IRoomMeasurements>(u"IRoomMeasurements",
                                                            u"Measurements Collection")
            .Version(kPelmoTypeLibMajor, kPelmoTypeLibMinor)
            .TypeFlags(PelmoInterfaceTypeFlags("IRoomMeasurements"))
            .Inherits(&_Collection::Description)
            .PropertyGet<&IRoomMeasurements::get_Item>(u"Item", PQ_DISPITEM)
            .Method<&IRoomMeasurements::Add>(u"Add", PQ_DISPADD, u"method Add")
            .PropertyGet<&IRoomMeasurements::get_Parent>(u"Parent", PQ_DISPPARENT,
                                                         u"Parent property")
            .PropertyGet<&IRoomMeasurements::get_Root>(u"Root", PQ_DISPROOT, u"property Root");
    return description;
}

// Parent and Root swap their usual dispids here.
const com::InterfaceDescription& IRoomPosition::Description()
{
    // Data has no put entry because CRoomPosition assembles it from its measurements on each
    // request. SampleRate does have one, but CRoomPosition stores nothing on that put and only
    // sends a change notice, so a value written need not be the value read back. Scale is a true
    // stored pair.
    static const com::InterfaceDescription description =
        com::InterfaceDescription::Build<IRoomPosition>(u"IRoomPosition", u"Position")
            .Version(kPelmoTypeLibMajor, kPelmoTypeLibMinor)
            .TypeFlags(PelmoInterfaceTypeFlags("IRoomPosition"))
            .Inherits(&_Collectable::Description)
            .PropertyGet<&IRoomPosition::get_Parent>(u"Parent", PQ_DISPROOT, u"property Parent")
            .PropertyGet<&IRoomPosition::get_Root>(u"Root", PQ_DISPPARENT, u"property Root")
            .PropertyGet<&IRoomPosition::get_Data>(u"Data", PQ_DISPDATA, u"Get data array")
            .PropertyGet<&IRoomPosition::get_Measurements>(u"Measurements", 0x1,
                                                           u"property Measurements")
            .PropertyGet<&IRoomPosition::get_SampleRate>(u"SampleRate", PQ_DISPSAMPLERATE,
                                                         u"property SampleRate")
            .PropertyPut<&IRoomPosition::put_SampleRate>(u"SampleRate", PQ_DISPSAMPLERATE,
                                                         u"property SampleRate")
            .PropertyGet<&IRoomPosition::get_Scale>(u"Scale", PQ_DISPSCALE, u"property Scale")
            .PropertyPut<&IRoomPosition::put_Scale>(u"Scale", PQ_DISPSCALE, u"property Scale");
    // The id 0x1 stands for Measurements on this interface and for EqualiserData on IRoomEQ, so a
    // dispid is meaningless without the interface it belongs to.
    return description;
}

// This collection uses the usual ids for Parent and Root, unlike the IRoomPosition items it holds.
// An id that returns the parent of the collection returns the root when sent to one of its items.
const com::InterfaceDescription& IRoomPositions::Description()
{
    static const com::InterfaceDescription description =
        com::InterfaceDescription::Build<IRoomPositions>(u"IRoomPositions", u"Positions Collection")
            .Version(kPelmoTypeLibMajor, kPelmoTypeLibMinor)
            .TypeFlags(PelmoInterfaceTypeFlags("IRoomPositions"))
            .Inherits(&_Collection::Description)
            .PropertyGet<&IRoomPositions::get_Item>(u"Item", PQ_DISPITEM)
            .PropertyGet<&IRoomPositions::get_Root>(u"Root", PQ_DISPROOT, u"property Root")
            .PropertyGet<&IRoomPositions::get_Parent>(u"Parent", PQ_DISPPARENT, u"property Parent")
            .Method<&IRoomPositions::Add>(u"Add", PQ_DISPADD, u"method Add");
    return description;
}

// The two collections are exposed by get only, so callers change their contents but cannot replace
// them. MeasureStart, MeasureEnd, MeasSmooth and MeasSmoothMethod are writable yet are not part of
// the room's saved content, whereas EqualiserData is writable and saved.
const com::InterfaceDescription& IRoomEQ::Description()
{
    // Positions has the literal id 0x47 and EqualiserData 0x1, next to the named constants used
    // for the other entries. A new member needs an id that collides with neither kind.
    static const com::InterfaceDescription description =
        com::InterfaceDescription::Build<IRoomEQ>(u"IRoomEQ", u"Room")
            .Version(kPelmoTypeLibMajor, kPelmoTypeLibMinor)
            .TypeFlags(PelmoInterfaceTypeFlags("IRoomEQ"))
            .Inherits(&_Collectable::Description)
            .PropertyGet<&IRoomEQ::get_CorrectionGroups>(
                u"CorrectionGroups", PQ_DISPCORRECTIONGROUPS, u"Get Correction Groups collection")
            .PropertyGet<&IRoomEQ::get_Positions>(u"Positions", 0x47, u"Get Positions collection")
            .PropertyGet<&IRoomEQ::get_MeasureStart>(u"MeasureStart", PQ_DISPMEASURESTART,
                                                     u"property MeasureStart")
            .PropertyPut<&IRoomEQ::put_MeasureStart>(u"MeasureStart", PQ_DISPMEASURESTART,
                                                     u"property MeasureStart")
            .PropertyGet<&IRoomEQ::get_MeasureEnd>(u"MeasureEnd", PQ_DISPMEASUREEND,
                                                   u"property MeasureEnd")
            .PropertyPut<&IRoomEQ::put_MeasureEnd>(u"MeasureEnd", PQ_DISPMEASUREEND,
                                                   u"property MeasureEnd")
            .PropertyGet<&IRoomEQ::get_MeasSmooth>(u"MeasSmooth", PQ_DISPSMOOTH,
                                                   u"property MeasSmooth")
            .PropertyPut<&IRoomEQ::put_MeasSmooth>(u"MeasSmooth", PQ_DISPSMOOTH,
                                                   u"property MeasSmooth")
            .PropertyGet<&IRoomEQ::get_MeasSmoothMethod>(u"MeasSmoothMethod", PQ_DISPSMOOTHMETHOD,
                                                         u"property MeasSmoothMethod")
            .PropertyPut<&IRoomEQ::put_MeasSmoothMethod>(u"MeasSmoothMethod", PQ_DISPSMOOTHMETHOD,
                                                         u"property MeasSmoothMethod")
            .PropertyGet<&IRoomEQ::get_Root>(u"Root", PQ_DISPROOT, u"property Root")
            .PropertyGet<&IRoomEQ::get_Parent>(u"Parent", PQ_DISPPARENT, u"property Parent")
            .PropertyGet<&IRoomEQ::get_EqualiserData>(u"EqualiserData", 0x1,
                                                      u"property EqualiserData")
            .PropertyPut<&IRoomEQ::put_EqualiserData>(u"EqualiserData", 0x1,
                                                      u"property EqualiserData");
    return description;
}

// The top collection of the room tree follows the usual Parent and Root ids. Both lead to an
// IProject in CRoomEQs, so a caller that mixed them up would still receive an object of the
// expected interface.
const com::InterfaceDescription& IRoomEQs::Description()
{
    static const com::InterfaceDescription description =
        com::InterfaceDescription::Build<IRoomEQs>(u"IRoomEQs", u"Rooms Collection")
            .Version(kPelmoTypeLibMajor, kPelmoTypeLibMinor)
            .TypeFlags(PelmoInterfaceTypeFlags("IRoomEQs"))
            .Inherits(&_Collection::Description)
            .Method<&IRoomEQs::Add>(u"Add", PQ_DISPADD, u"method Add")
            .PropertyGet<&IRoomEQs::get_Parent>(u"Parent", PQ_DISPPARENT, u"property Parent")
            .PropertyGet<&IRoomEQs::get_Root>(u"Root", PQ_DISPROOT, u"property Root")
            .PropertyGet<&IRoomEQs::get_Item>(u"Item", PQ_DISPITEM);
    return description;
}
