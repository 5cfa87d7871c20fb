/*
 * Builds the run-time descriptions of the speaker config, project and specification library
 * interfaces. Each Description function fills a function-local static through a builder chain on
 * its first call and returns that same object afterwards, so callers may keep the reference. The
 * chain ties a member function to its automation name, dispid and help text. Late-bound clients
 * depend on the names and dispids, so changing either breaks existing callers.
 */
#include "pelmo/classes/RootInterfaces.h"

#include "pelmo/TypeLib.h"
#include "pelmo/classes/BoxCfgInterfaces.h"
#include "pelmo/classes/CatalogueInterfaces.h"
#include "pelmo/classes/DesignInterfaces.h"
#include "pelmo/classes/MeasureLinkInterfaces.h"
#include "pelmo/classes/RoomInterfaces.h"
#include "pelmo/classes/SpeakerInterfaces.h"

// Name is bound to dispid 0, which automation treats as the default member: a script that uses the
// object as a plain value gets its name.
const com::InterfaceDescription& IConfig::Description()
{
    static const com::InterfaceDescription description =
        com::InterfaceDescription::Build<IConfig>(u"IConfig", u"Speaker Config")
            .Version(kPelmoTypeLibMajor, kPelmoTypeLibMinor)
            .TypeFlags(PelmoInterfaceTypeFlags("IConfig"))
            .PropertyGet<&IConfig::get_OutputCount>(u"OutputCount", 1,
                                                    u"Get number of output channels")
            .PropertyGet<&IConfig::get_ConfigID>(u"ConfigID", PQ_DISPCONFIGID, u"Get ConfigID")
            .PropertyGet<&IConfig::get_Name>(u"Name", 0, u"property Name");
    return description;
}

// _NewEnum has to carry DISPID_NEWENUM, because automation clients look up that reserved number
// when they run a For Each loop. Unlike the project and the library, this interface inherits no
// other description.
const com::InterfaceDescription& IConfigs::Description()
{
    static const com::InterfaceDescription description =
        com::InterfaceDescription::Build<IConfigs>(u"IConfigs", u"Speaker Configs Collection")
            .Version(kPelmoTypeLibMajor, kPelmoTypeLibMinor)
            .TypeFlags(PelmoInterfaceTypeFlags("IConfigs"))
            .PropertyGet<&IConfigs::get_Item>(u"Item", PQ_DISPITEM)
            .PropertyGet<&IConfigs::get__NewEnum>(u"_NewEnum", DISPID_NEWENUM)
            .PropertyGet<&IConfigs::get_Count>(u"Count", PQ_DISPCOUNT)
            .Method<&IConfigs::FindName>(u"FindName", PQ_DISPFINDNAME, u"method Find");
    return description;
}

// A readable and writable property is entered twice, once for get and once for put, under one name
// and one dispid; Units, for example, uses 9 both times. The own dispids run from 1 to 11 with 3
// left out. The base is given as a function address, so _Root's description is not fetched by this
// expression itself.
const com::InterfaceDescription& IProject::Description()
{
    static const com::InterfaceDescription description =
        com::InterfaceDescription::Build<IProject>(u"IProject", u"Project")
            .Version(kPelmoTypeLibMajor, kPelmoTypeLibMinor)
            .TypeFlags(PelmoInterfaceTypeFlags("IProject"))
            .Inherits(&_Root::Description)
            .PropertyGet<&IProject::get_Experiments>(u"Experiments", 1, u"Experiments collection")
            .PropertyGet<&IProject::get_SpeakerEQs>(u"SpeakerEQs", 2, u"SpeakerEQs collection")
            .PropertyGet<&IProject::get_Specifications>(u"Specifications", 4,
                                                        u"property Specifications")
            .PropertyPut<&IProject::put_Specifications>(u"Specifications", 4,
                                                        u"property Specifications")
            .PropertyGet<&IProject::get_CrossoverConfigs>(u"CrossoverConfigs", 5,
                                                          u"CrossoverConfigs collection")
            .PropertyGet<&IProject::get_Rooms>(u"Rooms", 6, u"RoomEQs collection")
            .PropertyGet<&IProject::get_Configs>(u"Configs", 7, u"property Configs")
            .PropertyGet<&IProject::get_BoxCfgs>(u"BoxCfgs", 8, u"property BoxCfgs")
            .PropertyGet<&IProject::get_Units>(u"Units", 9, u"property Units")
            .PropertyPut<&IProject::put_Units>(u"Units", 9, u"property Units")
            .PropertyGet<&IProject::get_Data>(u"Data", 10, u"property Data")
            .PropertyGet<&IProject::get_WorkspaceData>(u"WorkspaceData", 11,
                                                       u"property WorkspaceData")
            .PropertyPut<&IProject::put_WorkspaceData>(u"WorkspaceData", 11,
                                                       u"property WorkspaceData");
    return description;
}

// Dispids are local to an interface: Configs is 2 here but 7 on IProject, so a number from one
// must not be used on the other. The own numbers are 1, 2 and 4.
const com::InterfaceDescription& ISpecifications::Description()
{
    static const com::InterfaceDescription description =
        com::InterfaceDescription::Build<ISpecifications>(u"ISpecifications", u"Name library")
            .Version(kPelmoTypeLibMajor, kPelmoTypeLibMinor)
            .TypeFlags(PelmoInterfaceTypeFlags("ISpecifications"))
            .Inherits(&_Root::Description)
            .PropertyGet<&ISpecifications::get_Manufacturers>(u"Manufacturers", 1,
                                                              u"Manufacturers collection")
            .PropertyGet<&ISpecifications::get_Configs>(u"Configs", 2, u"Configs collection")
            .PropertyGet<&ISpecifications::get_Microphones>(u"Microphones", 4,
                                                            u"Get Microphones collection");
    return description;
}
