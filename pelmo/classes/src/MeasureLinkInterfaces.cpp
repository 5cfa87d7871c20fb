/*
 * Builds the run-time descriptions of six COM interfaces: two kinds of measurement link, the
 * crossover configuration, and the collection of each. Every Description function fills a
 * function-local static through a chain of builder calls and returns a reference to it, so the
 * table is made on the first call and shared by all later ones. Item interfaces inherit from
 * _Collectable and collection interfaces from _Collection. The chain binds each member function to
 * the name and dispatch identifier that automation clients use, so a change to an interface's
 * members has to be repeated here.
 */
#include "pelmo/classes/MeasureLinkInterfaces.h"

#include "pelmo/classes/DesignInterfaces.h"
#include "pelmo/classes/RootInterfaces.h"
#include "pelmo/classes/SpeakerInterfaces.h"

// Measurement is the one writable property. Its get and put entries share PQ_DISPLINK because
// automation tells the two apart by the kind of call and not by the identifier; giving them
// different identifiers would split one property into two.
const com::InterfaceDescription& IExpMeasureLink::Description()
{
    // C++ guarantees that a local static is constructed once even when several threads arrive
    // together, so callers need no lock of their own. The interface name is given twice, as UTF-16
    // text to the builder and as narrow text for the type flags, and both must name the same
    // interface.
    static const com::InterfaceDescription description =
        com::InterfaceDescription::Build<IExpMeasureLink>(u"IExpMeasureLink", u"Measurement Link")
            .Version(kPelmoTypeLibMajor, kPelmoTypeLibMinor)
            .TypeFlags(PelmoInterfaceTypeFlags("IExpMeasureLink"))
            .Inherits(&_Collectable::Description)
            .PropertyGet<&IExpMeasureLink::get_Parent>(u"Parent", PQ_DISPPARENT, u"Parent property")
            .PropertyGet<&IExpMeasureLink::get_Root>(u"Root", PQ_DISPROOT, u"property Root")
            .PropertyGet<&IExpMeasureLink::get_Measurement>(u"Measurement", PQ_DISPLINK,
                                                            u"property Measurement")
            .PropertyPut<&IExpMeasureLink::put_Measurement>(u"Measurement", PQ_DISPLINK,
                                                            u"property Measurement");
    return description;
}

// Add is registered as a method and Item as a property with an argument, so a script reads an item
// like a property but calls Add.
const com::InterfaceDescription& IExpMeasureLinks::Description()
{
    static const com::InterfaceDescription description =
        com::InterfaceDescription::Build<IExpMeasureLinks>(u"IExpMeasureLinks",
                                                           u"Measurement Links Collection")
            .Version(kPelmoTypeLibMajor, kPelmoTypeLibMinor)
            .TypeFlags(PelmoInterfaceTypeFlags("IExpMeasureLinks"))
            .Inherits(&_Collection::Description)
            .PropertyGet<&IExpMeasureLinks::get_Item>(u"Item", PQ_DISPITEM)
            .Method<&IExpMeasureLinks::Add>(u"Add", PQ_DISPADD, u"method Add")
            .PropertyGet<&IExpMeasureLinks::get_Parent>(u"Parent", PQ_DISPPARENT,
                                                        u"Parent property")
            .PropertyGet<&IExpMeasureLinks::get_Root>(u"Root", PQ_DISPROOT, u"property Root");
    return description;
}

// All five properties are read-only, as no put entry is made for them. SpkrEQDesigns has a literal
// identifier where its neighbours use named constants; a new member must not reuse 0x2, since
// identifiers have to be unique within an interface.
const com::InterfaceDescription& ICrossoverConfig::Description()
{
    static const com::InterfaceDescription description =
        com::InterfaceDescription::Build<ICrossoverConfig>(u"ICrossoverConfig", u"Speaker Configs")
            .Version(kPelmoTypeLibMajor, kPelmoTypeLibMinor)
            .TypeFlags(PelmoInterfaceTypeFlags("ICrossoverConfig"))
            .Inherits(&_Collectable::Description)
            .PropertyGet<&ICrossoverConfig::get_SpkrEQDesigns>(u"SpkrEQDesigns", 0x2,
                                                               u"property SpkrEQDesigns")
            .PropertyGet<&ICrossoverConfig::get_Config>(u"Config", PQ_DISPCONFIG,
                                                        u"property Config")
            .PropertyGet<&ICrossoverConfig::get_ConfigID>(u"ConfigID", PQ_DISPCONFIGID,
                                                          u"property ConfigID")
            .PropertyGet<&ICrossoverConfig::get_Parent>(u"Parent", PQ_DISPPARENT,
                                                        u"Parent property")
            .PropertyGet<&ICrossoverConfig::get_Root>(u"Root", PQ_DISPROOT, u"property Root");
    return description;
}

// Unlike the two link collections, this one describes no Add, so clients that go by the
// description can read its items but find no way here to create one.
const com::InterfaceDescription& ICrossoverConfigs::Description()
{
    static const com::InterfaceDescription description =
        com::InterfaceDescription::Build<ICrossoverConfigs>(u"ICrossoverConfigs",
                                                            u"Speaker Configs Collection")
            .Version(kPelmoTypeLibMajor, kPelmoTypeLibMinor)
            .TypeFlags(PelmoInterfaceTypeFlags("ICrossoverConfigs"))
            .Inherits(&_Collection::Description)
            .PropertyGet<&ICrossoverConfigs::get_Item>(u"Item", PQ_DISPITEM)
            .PropertyGet<&ICrossoverConfigs::get_Parent>(u"Parent", PQ_DISPPARENT,
                                                         u"Parent property")
            .PropertyGet<&ICrossoverConfigs::get_Root>(u"Root", PQ_DISPROOT, u"property Root");
    return description;
}

// Has the members of IExpMeasureLink plus a writable Scale, whose get and put again share one
// identifier. The descriptive text is the same for both link interfaces, so only the interface
// name tells them apart.
const com::InterfaceDescription& ISpkrMeasureLink::Description()
{
    static const com::InterfaceDescription description =
        com::InterfaceDescription::Build<ISpkrMeasureLink>(u"ISpkrMeasureLink", u"Measurement Link")
            .Version(kPelmoTypeLibMajor, kPelmoTypeLibMinor)
            .TypeFlags(PelmoInterfaceTypeFlags("ISpkrMeasureLink"))
            .Inherits(&_Collectable::Description)
            .PropertyGet<&ISpkrMeasureLink::get_Parent>(u"Parent", PQ_DISPPARENT,
                                                        u"Parent property")
            .PropertyGet<&ISpkrMeasureLink::get_Root>(u"Root", PQ_DISPROOT, u"property Root")
            .PropertyGet<&ISpkrMeasureLink::get_Measurement>(u"Measurement", PQ_DISPLINK,
                                                             u"property Measurement")
            .PropertyPut<&ISpkrMeasureLink::put_Measurement>(u"Measurement", PQ_DISPLINK,
                                                             u"property Measurement")
            .PropertyGet<&ISpkrMeasureLink::get_Scale>(u"Scale", PQ_DISPSCALE, u"property Scale")
            .PropertyPut<&ISpkrMeasureLink::put_Scale>(u"Scale", PQ_DISPSCALE, u"property Scale");
    return description;
}

// Matches IExpMeasureLinks member for member, so a change to how links are listed or added usually
// concerns both tables.
const com::InterfaceDescription& ISpkrMeasureLinks::Description()
{
    static const com::InterfaceDescription description =
        com::InterfaceDescription::Build<ISpkrMeasureLinks>(u"ISpkrMeasureLinks",
                                                            u"Measurement Links Collection")
            .Version(kPelmoTypeLibMajor, kPelmoTypeLibMinor)
            .TypeFlags(PelmoInterfaceTypeFlags("ISpkrMeasureLinks"))
            .Inherits(&_Collection::Description)
            .PropertyGet<&ISpkrMeasureLinks::get_Item>(u"Item", PQ_DISPITEM)
            .Method<&ISpkrMeasureLinks::Add>(u"Add", PQ_DISPADD, u"method Add")
            .PropertyGet<&ISpkrMeasureLinks::get_Parent>(u"Parent", PQ_DISPPARENT,
                                                         u"Parent property")
            .PropertyGet<&ISpkrMeasureLinks::get_Root>(u"Root", PQ_DISPROOT, u"property Root");
    return description;
}
