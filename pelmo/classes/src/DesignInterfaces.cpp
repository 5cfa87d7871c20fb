/*
 * Describes four automation interfaces at run time: their names, help texts, member numbers and
 * the methods behind them. Each Description function builds its table once through a chain of
 * builder calls and then returns that same object. The chain has a fixed shape: name and help
 * text, version, type flags, base interface, then the members. Items inherit from _Collectable and
 * collections from _Collection. A property that can be read and written has two entries sharing
 * one name and one number, and a property with a get entry alone is read-only.
 */
#include "pelmo/classes/DesignInterfaces.h"

#include "pelmo/classes/CatalogueInterfaces.h"
#include "pelmo/classes/CorrectionInterfaces.h"
#include "pelmo/classes/MeasureLinkInterfaces.h"
#include "pelmo/classes/RootInterfaces.h"

namespace {

// Used for the Root entry of all four interfaces, so a change here shows in each of them. It is a
// char16_t text because the builder takes its names and help texts as UTF-16, unlike the narrow
// name given to PelmoInterfaceTypeFlags.
constexpr char16_t kPropertyRoot[] = u"property Root";
// Help text only, shared by the four Parent entries. The name a client asks for is the separate
// argument u"Parent", so rewording this text does not affect how the member is found.
constexpr char16_t kParentProperty[] = u"Parent property";

} // namespace

// The interface's own members use the numbers 0x1 to 0xd without a gap. Twelve of these thirteen
// properties can be read and written; ExpMeasureLinks, number 0x9, has only a get entry, as have
// Parent and Root. A further property needs a number that is not in this range and differs from
// the PQ_DISP constants used here and from the numbers of the base interface. Existing numbers
// must stay, since clients that bind early have them compiled in.
const com::InterfaceDescription& IExperiment::Description()
{
    // A function-local static is built on the first call, and the language makes concurrent first
    // callers wait until it is complete. If building throws, the object does not count as
    // initialized and the next call tries again. Building on demand also means that the table does
    // not depend on the order in which the globals of different source files are initialized.
    static const com::InterfaceDescription description =
        com::InterfaceDescription::Build<IExperiment>(u"IExperiment", u"Measurement Params")
            .Version(kPelmoTypeLibMajor, kPelmoTypeLibMinor)
            .TypeFlags(PelmoInterfaceTypeFlags("IExperiment"))
            .Inherits(&_Collectable::Description)
            .PropertyGet<&IExperiment::get_MicSerialNo>(u"MicSerialNo", 0x1,
                                                        u"property Mic SerialNo")
            .PropertyPut<&IExperiment::put_MicSerialNo>(u"MicSerialNo", 0x1,
                                                        u"property Mic SerialNo")
            .PropertyGet<&IExperiment::get_KwtSerialNo>(u"KwtSerialNo", 0x2,
                                                        u"property Kwt Serial No")
            .PropertyPut<&IExperiment::put_KwtSerialNo>(u"KwtSerialNo", 0x2,
                                                        u"property Kwt Serial No")
            .PropertyGet<&IExperiment::get_MicDistance>(u"MicDistance", 0x3,
                                                        u"property Mic Distance")
            .PropertyPut<&IExperiment::put_MicDistance>(u"MicDistance", 0x3,
                                                        u"property Mic Distance")
            .PropertyGet<&IExperiment::get_MicHeight>(u"MicHeight", 0x4, u"property Mic Height")
            .PropertyPut<&IExperiment::put_MicHeight>(u"MicHeight", 0x4, u"property Mic Height")
            .PropertyGet<&IExperiment::get_MicAngle>(u"MicAngle", 0x5, u"property Mic Angle")
            .PropertyPut<&IExperiment::put_MicAngle>(u"MicAngle", 0x5, u"property Mic Angle")
            .PropertyGet<&IExperiment::get_CableType>(u"CableType", 0x6, u"property Cable Type")
            .PropertyPut<&IExperiment::put_CableType>(u"CableType", 0x6, u"property Cable Type")
            .PropertyGet<&IExperiment::get_AverageOver>(u"AverageOver", 0x7,
                                                        u"property Average Over")
            .PropertyPut<&IExperiment::put_AverageOver>(u"AverageOver", 0x7,
                                                        u"property Average Over")
            .PropertyGet<&IExperiment::get_SignalType>(u"SignalType", 0x8, u"property SignalType")
            .PropertyPut<&IExperiment::put_SignalType>(u"SignalType", 0x8, u"property SignalType")
            .PropertyGet<&IExperiment::get_ExpMeasureLinks>(u"ExpMeasureLinks", 0x9,
                                                            u"property ExpMeasureLinks")
            .PropertyGet<&IExperiment::get_TweeterFreq>(u"TweeterFreq", 0xa,
                                                        u"property TweeterFreq")
            .PropertyPut<&IExperiment::put_TweeterFreq>(u"TweeterFreq", 0xa,
                                                        u"property TweeterFreq")
            .PropertyGet<&IExperiment::get_MidrangeFreq>(u"MidrangeFreq", 0xb,
                                                         u"property MidrangeFreq")
            .PropertyPut<&IExperiment::put_MidrangeFreq>(u"MidrangeFreq", 0xb,
                                                         u"property MidrangeFreq")
            .PropertyGet<&IExperiment::get_WooferFreq>(u"WooferFreq", 0xc, u"property WooferFreq")
            .PropertyPut<&IExperiment::put_WooferFreq>(u"WooferFreq", 0xc, u"property WooferFreq")
            .PropertyGet<&IExperiment::get_ModelConfig>(u"ModelConfig", 0xd,
                                                        u"property ModelConfig")
            .PropertyPut<&IExperiment::put_ModelConfig>(u"ModelConfig", 0xd,
                                                        u"property ModelConfig")
            .PropertyGet<&IExperiment::get_Parent>(u"Parent", PQ_DISPPARENT, kParentProperty)
            .PropertyGet<&IExperiment::get_Root>(u"Root", PQ_DISPROOT, kPropertyRoot);
    // The reference stays valid until static objects are destroyed at program exit, so callers can
    // keep it while the program runs and need not copy the table.
    return description;
}

// Add is entered as a method and Item as a property with a get entry, so automation clients read
// Item but call Add. Item, Parent and Root have no put entry: the collection is changed through
// Add or through what it inherits from _Collection, not by assigning to an item.
const com::InterfaceDescription& IExperiments::Description()
{
    // Inherits receives the address of the base's Description function and not its result, so the
    // base table need not exist before this line runs. The name appears twice, as UTF-16 for Build
    // and as narrow text for PelmoInterfaceTypeFlags; both have to be changed together if the
    // interface is renamed.
    static const com::InterfaceDescription description =
        com::InterfaceDescription::Build<IExperiments>(u"IExperiments",
                                                       u"Measurement Params Collection")
            .Version(kPelmoTypeLibMajor, kPelmoTypeLibMinor)
            .TypeFlags(PelmoInterfaceTypeFlags("IExperiments"))
            .Inherits(&_Collection::Description)
            .PropertyGet<&IExperiments::get_Item>(u"Item", PQ_DISPITEM)
            .Method<&IExperiments::Add>(u"Add", PQ_DISPADD, u"method Add")
            .PropertyGet<&IExperiments::get_Parent>(u"Parent", PQ_DISPPARENT, kParentProperty)
            .PropertyGet<&IExperiments::get_Root>(u"Root", PQ_DISPROOT, kPropertyRoot);
    // Item is the one entry in this chain without a help text; the other three pass theirs as the
    // last argument.
    return description;
}

// Has nineteen properties that can be read and written, and four with a get entry alone: Parent,
// Root, SpkrMeasureLinks and SpkrCorrectionGroups. Most numbers are PQ_DISP constants, but four
// properties use literals: AutoScale 0x1, MinphaseSmooth 0x2, GDRangeMin 0x4 and StepResponseCorr
// 0x5. SampleRate stands between the second and third of these and takes a named constant. Numbers
// count per interface, so 0x1 is AutoScale here and MicSerialNo in IExperiment without a clash.
const com::InterfaceDescription& ISpkrEQDesign::Description()
{
    // The method in the angle brackets is checked by the compiler, so a renamed or removed method
    // stops the build. The name and number beside it are plain values that are not compared with
    // the method. A get entry paired with the wrong number would still compile, so both entries of
    // a property have to be checked by eye when one is changed.
    static const com::InterfaceDescription description =
        com::InterfaceDescription::Build<ISpkrEQDesign>(u"ISpkrEQDesign", u"Template")
            .Version(kPelmoTypeLibMajor, kPelmoTypeLibMinor)
            .TypeFlags(PelmoInterfaceTypeFlags("ISpkrEQDesign"))
            .Inherits(&_Collectable::Description)
            .PropertyGet<&ISpkrEQDesign::get_Parent>(u"Parent", PQ_DISPPARENT, kParentProperty)
            .PropertyGet<&ISpkrEQDesign::get_Root>(u"Root", PQ_DISPROOT, kPropertyRoot)
            .PropertyGet<&ISpkrEQDesign::get_LimitData>(u"LimitData", PQ_DISPLIMITDATA,
                                                        u"property LimitData")
            .PropertyPut<&ISpkrEQDesign::put_LimitData>(u"LimitData", PQ_DISPLIMITDATA,
                                                        u"property LimitData")
            .PropertyGet<&ISpkrEQDesign::get_CrossoverData>(u"CrossoverData", PQ_DISPXOVERDATA,
                                                            u"property CrossoverData")
            .PropertyPut<&ISpkrEQDesign::put_CrossoverData>(u"CrossoverData", PQ_DISPXOVERDATA,
                                                            u"property CrossoverData")
            .PropertyGet<&ISpkrEQDesign::get_SpkrMeasureLinks>(
                u"SpkrMeasureLinks", PQ_DISPMEASUREMENTS, u"property SpkrMeasureLinks")
            .PropertyGet<&ISpkrEQDesign::get_SpkrCorrectionGroups>(
                u"SpkrCorrectionGroups", PQ_DISPCORRECTIONGROUPS, u"property SpkrCorrectionGroups")
            .PropertyGet<&ISpkrEQDesign::get_MaxDelay>(u"MaxDelay", PQ_DISPMAXDELAY,
                                                       u"property MaxDelay")
            .PropertyPut<&ISpkrEQDesign::put_MaxDelay>(u"MaxDelay", PQ_DISPMAXDELAY,
                                                       u"property MaxDelay")
            .PropertyGet<&ISpkrEQDesign::get_GDTol>(u"GDTol", PQ_DISPGDTOL, u"property GDTol")
            .PropertyPut<&ISpkrEQDesign::put_GDTol>(u"GDTol", PQ_DISPGDTOL, u"property GDTol")
            .PropertyGet<&ISpkrEQDesign::get_MaxOffset>(u"MaxOffset", PQ_DISPMAXOFFSET,
                                                        u"property MaxOffset")
            .PropertyPut<&ISpkrEQDesign::put_MaxOffset>(u"MaxOffset", PQ_DISPMAXOFFSET,
                                                        u"property MaxOffset")
            .PropertyGet<&ISpkrEQDesign::get_MagTol>(u"MagTol", PQ_DISPMAGTOL, u"property MagTol")
            .PropertyPut<&ISpkrEQDesign::put_MagTol>(u"MagTol", PQ_DISPMAGTOL, u"property MagTol")
            .PropertyGet<&ISpkrEQDesign::get_CrossoverMethod>(
                u"CrossoverMethod", PQ_DISPXOVERMETHOD, u"property CrossoverMethod")
            .PropertyPut<&ISpkrEQDesign::put_CrossoverMethod>(
                u"CrossoverMethod", PQ_DISPXOVERMETHOD, u"property CrossoverMethod")
            .PropertyGet<&ISpkrEQDesign::get_MeasSmooth>(u"MeasSmooth", PQ_DISPSMOOTH,
                                                         u"property MeasSmooth")
            .PropertyPut<&ISpkrEQDesign::put_MeasSmooth>(u"MeasSmooth", PQ_DISPSMOOTH,
                                                         u"property MeasSmooth")
            .PropertyGet<&ISpkrEQDesign::get_LmtSmooth>(u"LmtSmooth", PQ_DISPLIMITSMOOTH,
                                                        u"property LmtSmooth")
            .PropertyPut<&ISpkrEQDesign::put_LmtSmooth>(u"LmtSmooth", PQ_DISPLIMITSMOOTH,
                                                        u"property LmtSmooth")
            .PropertyGet<&ISpkrEQDesign::get_MeasSmoothMethod>(
                u"MeasSmoothMethod", PQ_DISPSMOOTHMETHOD, u"property MeasSmoothMethod")
            .PropertyPut<&ISpkrEQDesign::put_MeasSmoothMethod>(
                u"MeasSmoothMethod", PQ_DISPSMOOTHMETHOD, u"property MeasSmoothMethod")
            .PropertyGet<&ISpkrEQDesign::get_MeasureStart>(u"MeasureStart", PQ_DISPMEASURESTART,
                                                           u"property MeasureStart")
            .PropertyPut<&ISpkrEQDesign::put_MeasureStart>(u"MeasureStart", PQ_DISPMEASURESTART,
                                                           u"property MeasureStart")
            .PropertyGet<&ISpkrEQDesign::get_MeasureEnd>(u"MeasureEnd", PQ_DISPMEASUREEND,
                                                         u"property MeasureEnd")
            .PropertyPut<&ISpkrEQDesign::put_MeasureEnd>(u"MeasureEnd", PQ_DISPMEASUREEND,
                                                         u"property MeasureEnd")
            .PropertyGet<&ISpkrEQDesign::get_AutoScale>(u"AutoScale", 0x1, u"property AutoScale")
            .PropertyPut<&ISpkrEQDesign::put_AutoScale>(u"AutoScale", 0x1, u"property AutoScale")
            .PropertyGet<&ISpkrEQDesign::get_MinphaseSmooth>(u"MinphaseSmooth", 0x2,
                                                             u"property MinphaseSmooth")
            .PropertyPut<&ISpkrEQDesign::put_MinphaseSmooth>(u"MinphaseSmooth", 0x2,
                                                             u"property MinphaseSmooth")
            .PropertyGet<&ISpkrEQDesign::get_SampleRate>(u"SampleRate", PQ_DISPSAMPLERATE,
                                                         u"property SampleRate")
            .PropertyPut<&ISpkrEQDesign::put_SampleRate>(u"SampleRate", PQ_DISPSAMPLERATE,
                                                         u"property SampleRate")
            .PropertyGet<&ISpkrEQDesign::get_GDRangeMin>(u"GDRangeMin", 0x4, u"property GDRangeMin")
            .PropertyPut<&ISpkrEQDesign::put_GDRangeMin>(u"GDRangeMin", 0x4, u"property GDRangeMin")
            .PropertyGet<&ISpkrEQDesign::get_StepResponseCorr>(u"StepResponseCorr", 0x5,
                                                               u"property StepResponseCorr")
            .PropertyPut<&ISpkrEQDesign::put_StepResponseCorr>(u"StepResponseCorr", 0x5,
                                                               u"property StepResponseCorr")
            .PropertyGet<&ISpkrEQDesign::get_FWTarget>(u"FWTarget", PQ_DISPFWTARGET,
                                                       u"property FWTarget")
            .PropertyPut<&ISpkrEQDesign::put_FWTarget>(u"FWTarget", PQ_DISPFWTARGET,
                                                       u"property FWTarget")
            .PropertyGet<&ISpkrEQDesign::get_OptMethod>(u"OptMethod", PQ_DISPOPTMETHOD,
                                                        u"property OptMethod")
            .PropertyPut<&ISpkrEQDesign::put_OptMethod>(u"OptMethod", PQ_DISPOPTMETHOD,
                                                        u"property OptMethod");
    // As an example of a pair, MaxDelay is entered twice under PQ_DISPMAXDELAY. An automation call
    // gives that number together with a flag for reading or writing, and the flag decides between
    // get_MaxDelay and put_MaxDelay.
    return description;
}

// The collection type that CCrossoverConfig returns from get_SpkrEQDesigns. Its members match
// those of IExperiments entry for entry, with the same numbers and help texts, so a client can
// treat both collections alike for Item, Add, Parent and Root.
const com::InterfaceDescription& ISpkrEQDesigns::Description()
{
    // Version takes the same two type library constants as the other three interfaces, so all four
    // move to a new version together when those constants change.
    static const com::InterfaceDescription description =
        com::InterfaceDescription::Build<ISpkrEQDesigns>(u"ISpkrEQDesigns", u"Templates Collection")
            .Version(kPelmoTypeLibMajor, kPelmoTypeLibMinor)
            .TypeFlags(PelmoInterfaceTypeFlags("ISpkrEQDesigns"))
            .Inherits(&_Collection::Description)
            .PropertyGet<&ISpkrEQDesigns::get_Item>(u"Item", PQ_DISPITEM)
            .Method<&ISpkrEQDesigns::Add>(u"Add", PQ_DISPADD, u"method Add")
            .PropertyGet<&ISpkrEQDesigns::get_Parent>(u"Parent", PQ_DISPPARENT, kParentProperty)
            .PropertyGet<&ISpkrEQDesigns::get_Root>(u"Root", PQ_DISPROOT, kPropertyRoot);
    // Later calls skip the chain above and come straight here with the finished table.
    return description;
}
