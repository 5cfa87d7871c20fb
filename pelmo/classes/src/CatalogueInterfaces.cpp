/*
 * Describes eight catalogue interfaces for dispatch and type information: manufacturers, models,
 * model configurations and microphones, each as an item and as a collection. A Description() call
 * returns a static object that is built on the first call by a chain started in Describe. Items
 * inherit the description of _Collectable and collections that of _Collection, so only the members
 * added by the interface itself are listed. An entry ties a name and a dispatch id to a member
 * function, and callers may hold on to those ids, so existing numbers should not be changed.
 */
#include "pelmo/classes/CatalogueInterfaces.h"

#include "pelmo/classes/RootInterfaces.h"

namespace {

template <class I>
com::InterfaceDescription::Builder Describe(const char* name, const char16_t* help)
{
    // Widens the name one char at a time, which is correct for plain ASCII names only; the help
    // text is already UTF-16. The narrow name is still needed afterwards to look up the type
    // flags, so moving the wide copy away does no harm.
    std::u16string wide(name, name + std::char_traits<char>::length(name));
    return com::InterfaceDescription::Build<I>(std::move(wide), help)
        .Version(kPelmoTypeLibMajor, kPelmoTypeLibMinor)
        .TypeFlags(PelmoInterfaceTypeFlags(name));
}

} // namespace

const com::InterfaceDescription& IManufacturer::Description()
{
    // A local static is initialised once, even if several threads arrive together, and the
    // returned reference stays valid until the program shuts down. Inherits receives the address
    // of the base's Description function and not its result, so no base description has to be
    // built beforehand at this spot.
    static const com::InterfaceDescription description =
        Describe<IManufacturer>("IManufacturer", u"Manufacturer")
            .Inherits(&_Collectable::Description)
            .PropertyGet<&IManufacturer::get_Models>(u"Models", 1, u"Models collection")
            .PropertyGet<&IManufacturer::get_Parent>(u"Parent", PQ_DISPPARENT, u"Parent property")
            .PropertyGet<&IManufacturer::get_Root>(u"Root", PQ_DISPROOT, u"property Root");
    return description;
}

const com::InterfaceDescription& IManufacturers::Description()
{
    // The four collections share this shape: Item, Add, Parent and Root, all under shared PQ_DISP
    // constants. A caller that works by dispatch id can therefore treat the collections alike.
    static const com::InterfaceDescription description =
        Describe<IManufacturers>("IManufacturers", u"Manufacturer Collection")
            .Inherits(&_Collection::Description)
            .PropertyGet<&IManufacturers::get_Item>(u"Item", PQ_DISPITEM)
            .Method<&IManufacturers::Add>(u"Add", PQ_DISPADD, u"method Add")
            .PropertyGet<&IManufacturers::get_Parent>(u"Parent", PQ_DISPPARENT, u"Parent property")
            .PropertyGet<&IManufacturers::get_Root>(u"Root", PQ_DISPROOT, u"property Root");
    return description;
}

const com::InterfaceDescription& IModel::Description()
{
    // The plain numbers belong to this interface alone: id 1 is ModelConfigs here and Models in
    // IManufacturer. They only need to be unique among this interface's own and inherited members.
    static const com::InterfaceDescription description =
        Describe<IModel>("IModel", u"Model Names Collection")
            .Inherits(&_Collectable::Description)
            .PropertyGet<&IModel::get_ModelConfigs>(u"ModelConfigs", 1,
                                                    u"Model Configurations collection")
            .PropertyGet<&IModel::get_Manufacturer>(u"Manufacturer", 2, u"property Manufacturer")
            .PropertyGet<&IModel::get_Root>(u"Root", PQ_DISPROOT, u"property Root")
            .PropertyGet<&IModel::get_Parent>(u"Parent", PQ_DISPPARENT, u"Parent property");
    return description;
}

const com::InterfaceDescription& IModels::Description()
{
    // The functions are given as template arguments, so a renamed or removed member stops the
    // build instead of leaving a stale entry. The text name and the id have no such check.
    static const com::InterfaceDescription description =
        Describe<IModels>("IModels", u"Models Collection")
            .Inherits(&_Collection::Description)
            .PropertyGet<&IModels::get_Item>(u"Item", PQ_DISPITEM)
            .Method<&IModels::Add>(u"Add", PQ_DISPADD, u"method Add")
            .PropertyGet<&IModels::get_Parent>(u"Parent", PQ_DISPPARENT, u"Parent property")
            .PropertyGet<&IModels::get_Root>(u"Root", PQ_DISPROOT, u"property Root");
    return description;
}

const com::InterfaceDescription& IModelConfig::Description()
{
    // Text and object access are separate properties: ManufacturerName has id 3 and Manufacturer
    // id 6, ModelName has 4 and Model 7. A new property needs an id that differs from these, from
    // the shared constants used here and from those of the base.
    static const com::InterfaceDescription description =
        Describe<IModelConfig>("IModelConfig", u"Speaker Config")
            .Inherits(&_Collectable::Description)
            .PropertyGet<&IModelConfig::get_ManufacturerName>(u"ManufacturerName", 3,
                                                              u"Get Manufacturer name")
            .PropertyGet<&IModelConfig::get_ModelName>(u"ModelName", 4, u"Get Model name")
            .PropertyGet<&IModelConfig::get_ConfigID>(u"ConfigID", PQ_DISPCONFIGID, u"Get ConfigID")
            .PropertyGet<&IModelConfig::get_Manufacturer>(u"Manufacturer", 6,
                                                          u"property Manufacturer")
            .PropertyGet<&IModelConfig::get_Model>(u"Model", 7, u"property Model")
            .PropertyGet<&IModelConfig::get_Config>(u"Config", PQ_DISPCONFIG, u"property Config")
            .PropertyGet<&IModelConfig::get_Parent>(u"Parent", PQ_DISPPARENT, u"Parent property")
            .PropertyGet<&IModelConfig::get_Root>(u"Root", PQ_DISPROOT, u"property Root");
    return description;
}

const com::InterfaceDescription& IModelConfigs::Description()
{
    // When an entry is copied from another collection, the interface name has to be changed in the
    // template argument as well as in the text passed to Describe, which also selects the type
    // flags.
    static const com::InterfaceDescription description =
        Describe<IModelConfigs>("IModelConfigs", u"Speaker Configs Collection")
            .Inherits(&_Collection::Description)
            .PropertyGet<&IModelConfigs::get_Item>(u"Item", PQ_DISPITEM)
            .Method<&IModelConfigs::Add>(u"Add", PQ_DISPADD, u"method Add")
            .PropertyGet<&IModelConfigs::get_Parent>(u"Parent", PQ_DISPPARENT, u"Parent property")
            .PropertyGet<&IModelConfigs::get_Root>(u"Root", PQ_DISPROOT, u"property Root");
    return description;
}

const com::InterfaceDescription& IMicrophone::Description()
{
    // A readable and writable property takes two entries with the same name and id; Delay, for
    // example, uses 2 for both. Dispatch tells them apart by the kind of call, so the ids of a
    // pair must stay equal. Parent and Root have a get entry only and are read-only to dispatch
    // callers.
    static const com::InterfaceDescription description =
        Describe<IMicrophone>("IMicrophone", u"Microphone")
            .Inherits(&_Collectable::Description)
            .PropertyGet<&IMicrophone::get_Data>(u"Data", PQ_DISPDATA, u"Get data array")
            .PropertyPut<&IMicrophone::put_Data>(u"Data", PQ_DISPDATA, u"Put data array")
            .PropertyGet<&IMicrophone::get_Parent>(u"Parent", PQ_DISPPARENT, u"Parent property")
            .PropertyGet<&IMicrophone::get_Root>(u"Root", PQ_DISPROOT, u"property Root")
            .PropertyGet<&IMicrophone::get_CalibrationMethod>(u"CalibrationMethod", 1,
                                                              u"property CalibrationMethod")
            .PropertyPut<&IMicrophone::put_CalibrationMethod>(u"CalibrationMethod", 1,
                                                              u"property CalibrationMethod")
            .PropertyGet<&IMicrophone::get_Delay>(u"Delay", 2, u"property Delay")
            .PropertyPut<&IMicrophone::put_Delay>(u"Delay", 2, u"property Delay")
            .PropertyGet<&IMicrophone::get_Scale>(u"Scale", 3, u"property SPL Scale")
            .PropertyPut<&IMicrophone::put_Scale>(u"Scale", 3, u"property SPL Scale")
            .PropertyGet<&IMicrophone::get_SampleRate>(u"SampleRate", PQ_DISPSAMPLERATE,
                                                       u"property SampleRate")
            .PropertyPut<&IMicrophone::put_SampleRate>(u"SampleRate", PQ_DISPSAMPLERATE,
                                                       u"property SampleRate");
    return description;
}

const com::InterfaceDescription& IMicrophones::Description()
{
    // Item is registered without a help text, as in the other collections, while the remaining
    // entries carry one.
    static const com::InterfaceDescription description =
        Describe<IMicrophones>("IMicrophones", u"Microphones Collection")
            .Inherits(&_Collection::Description)
            .PropertyGet<&IMicrophones::get_Item>(u"Item", PQ_DISPITEM)
            .Method<&IMicrophones::Add>(u"Add", PQ_DISPADD, u"method Add")
            .PropertyGet<&IMicrophones::get_Parent>(u"Parent", PQ_DISPPARENT, u"Parent property")
            .PropertyGet<&IMicrophones::get_Root>(u"Root", PQ_DISPROOT, u"property Root");
    return description;
}
