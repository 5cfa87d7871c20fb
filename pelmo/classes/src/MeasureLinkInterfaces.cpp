#include "pelmo/classes/MeasureLinkInterfaces.h"

// Members whose types belong to interfaces of other classes are described once those
// interfaces are declared.
#if __has_include("pelmo/classes/RootInterfaces.h")
#include "pelmo/classes/RootInterfaces.h"
#define PELMO_HAVE_ROOT_INTERFACES 1
#endif
#if __has_include("pelmo/classes/SpeakerInterfaces.h")
#include "pelmo/classes/SpeakerInterfaces.h"
#define PELMO_HAVE_SPEAKER_INTERFACES 1
#endif
#if __has_include("pelmo/classes/DesignInterfaces.h")
#include "pelmo/classes/DesignInterfaces.h"
#define PELMO_HAVE_DESIGN_INTERFACES 1
#endif

namespace com::detail {
// A configuration number travels as a long.
template <> struct ValueKind<PQConfig> : ValueKindOf<VT_I4>
{
};
} // namespace com::detail

const com::InterfaceDescription& IExpMeasureLink::Description()
{
    static const com::InterfaceDescription description =
        com::InterfaceDescription::Build<IExpMeasureLink>(u"IExpMeasureLink", u"Measurement Link")
            .Version(kPelmoTypeLibMajor, kPelmoTypeLibMinor)
            .Inherits(&_Collectable::Description)
            .PropertyGet<&IExpMeasureLink::get_Parent>(u"Parent", PQ_DISPPARENT, u"Parent property")
#ifdef PELMO_HAVE_ROOT_INTERFACES
            .PropertyGet<&IExpMeasureLink::get_Root>(u"Root", PQ_DISPROOT, u"property Root")
#endif
#ifdef PELMO_HAVE_SPEAKER_INTERFACES
            .PropertyGet<&IExpMeasureLink::get_Measurement>(u"Measurement", PQ_DISPLINK,
                                                            u"property Measurement")
            .PropertyPut<&IExpMeasureLink::put_Measurement>(u"Measurement", PQ_DISPLINK,
                                                            u"property Measurement")
#endif
        ;
    return description;
}

const com::InterfaceDescription& IExpMeasureLinks::Description()
{
    static const com::InterfaceDescription description =
        com::InterfaceDescription::Build<IExpMeasureLinks>(u"IExpMeasureLinks",
                                                           u"Measurement Links Collection")
            .Version(kPelmoTypeLibMajor, kPelmoTypeLibMinor)
            .Inherits(&_Collection::Description)
            .PropertyGet<&IExpMeasureLinks::get_Item>(u"Item", PQ_DISPITEM)
#ifdef PELMO_HAVE_SPEAKER_INTERFACES
            .Method<&IExpMeasureLinks::Add>(u"Add", PQ_DISPADD, u"method Add")
#endif
#ifdef PELMO_HAVE_DESIGN_INTERFACES
            .PropertyGet<&IExpMeasureLinks::get_Parent>(u"Parent", PQ_DISPPARENT,
                                                        u"Parent property")
#endif
#ifdef PELMO_HAVE_ROOT_INTERFACES
            .PropertyGet<&IExpMeasureLinks::get_Root>(u"Root", PQ_DISPROOT, u"property Root")
#endif
        ;
    return description;
}

const com::InterfaceDescription& ICrossoverConfig::Description()
{
    static const com::InterfaceDescription description =
        com::InterfaceDescription::Build<ICrossoverConfig>(u"ICrossoverConfig", u"Speaker Configs")
            .Version(kPelmoTypeLibMajor, kPelmoTypeLibMinor)
            .Inherits(&_Collectable::Description)
#ifdef PELMO_HAVE_DESIGN_INTERFACES
            .PropertyGet<&ICrossoverConfig::get_SpkrEQDesigns>(u"SpkrEQDesigns", 0x2,
                                                               u"property SpkrEQDesigns")
#endif
#ifdef PELMO_HAVE_ROOT_INTERFACES
            .PropertyGet<&ICrossoverConfig::get_Config>(u"Config", PQ_DISPCONFIG,
                                                        u"property Config")
#endif
            .PropertyGet<&ICrossoverConfig::get_ConfigID>(u"ConfigID", PQ_DISPCONFIGID,
                                                          u"property ConfigID")
            .PropertyGet<&ICrossoverConfig::get_Parent>(u"Parent", PQ_DISPPARENT,
                                                        u"Parent property")
#ifdef PELMO_HAVE_ROOT_INTERFACES
            .PropertyGet<&ICrossoverConfig::get_Root>(u"Root", PQ_DISPROOT, u"property Root")
#endif
        ;
    return description;
}

const com::InterfaceDescription& ICrossoverConfigs::Description()
{
    static const com::InterfaceDescription description =
        com::InterfaceDescription::Build<ICrossoverConfigs>(u"ICrossoverConfigs",
                                                            u"Speaker Configs Collection")
            .Version(kPelmoTypeLibMajor, kPelmoTypeLibMinor)
            .Inherits(&_Collection::Description)
            .PropertyGet<&ICrossoverConfigs::get_Item>(u"Item", PQ_DISPITEM)
#ifdef PELMO_HAVE_ROOT_INTERFACES
            .PropertyGet<&ICrossoverConfigs::get_Parent>(u"Parent", PQ_DISPPARENT,
                                                         u"Parent property")
            .PropertyGet<&ICrossoverConfigs::get_Root>(u"Root", PQ_DISPROOT, u"property Root")
#endif
        ;
    return description;
}

const com::InterfaceDescription& ISpkrMeasureLink::Description()
{
    static const com::InterfaceDescription description =
        com::InterfaceDescription::Build<ISpkrMeasureLink>(u"ISpkrMeasureLink", u"Measurement Link")
            .Version(kPelmoTypeLibMajor, kPelmoTypeLibMinor)
            .Inherits(&_Collectable::Description)
            .PropertyGet<&ISpkrMeasureLink::get_Parent>(u"Parent", PQ_DISPPARENT,
                                                        u"Parent property")
#ifdef PELMO_HAVE_ROOT_INTERFACES
            .PropertyGet<&ISpkrMeasureLink::get_Root>(u"Root", PQ_DISPROOT, u"property Root")
#endif
#ifdef PELMO_HAVE_SPEAKER_INTERFACES
            .PropertyGet<&ISpkrMeasureLink::get_Measurement>(u"Measurement", PQ_DISPLINK,
                                                             u"property Measurement")
            .PropertyPut<&ISpkrMeasureLink::put_Measurement>(u"Measurement", PQ_DISPLINK,
                                                             u"property Measurement")
#endif
            .PropertyGet<&ISpkrMeasureLink::get_Scale>(u"Scale", PQ_DISPSCALE, u"property Scale")
            .PropertyPut<&ISpkrMeasureLink::put_Scale>(u"Scale", PQ_DISPSCALE, u"property Scale");
    return description;
}

const com::InterfaceDescription& ISpkrMeasureLinks::Description()
{
    static const com::InterfaceDescription description =
        com::InterfaceDescription::Build<ISpkrMeasureLinks>(u"ISpkrMeasureLinks",
                                                            u"Measurement Links Collection")
            .Version(kPelmoTypeLibMajor, kPelmoTypeLibMinor)
            .Inherits(&_Collection::Description)
            .PropertyGet<&ISpkrMeasureLinks::get_Item>(u"Item", PQ_DISPITEM)
#ifdef PELMO_HAVE_SPEAKER_INTERFACES
            .Method<&ISpkrMeasureLinks::Add>(u"Add", PQ_DISPADD, u"method Add")
#endif
#ifdef PELMO_HAVE_DESIGN_INTERFACES
            .PropertyGet<&ISpkrMeasureLinks::get_Parent>(u"Parent", PQ_DISPPARENT,
                                                         u"Parent property")
#endif
#ifdef PELMO_HAVE_ROOT_INTERFACES
            .PropertyGet<&ISpkrMeasureLinks::get_Root>(u"Root", PQ_DISPROOT, u"property Root")
#endif
        ;
    return description;
}
