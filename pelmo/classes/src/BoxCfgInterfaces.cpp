/*
 * Builds the automation descriptions of five COM interfaces: three collections and the two kinds
 * of element that carry the settings. Each Description() assembles one table through a builder
 * chain that ties a member's name, dispatch id and help text to the C++ accessor behind it. The
 * table is made on the first call and shared by later ones, so there is no set-up call to make and
 * no order to keep between the interfaces. Collections inherit from _Collection and elements from
 * _Collectable, and all take the same type library version, so a version change moves them
 * together.
 */
#include "pelmo/classes/BoxCfgInterfaces.h"

#include "pelmo/TypeLib.h"
#include "pelmo/classes/CorrectionInterfaces.h"
#include "pelmo/classes/RootInterfaces.h"
#include "pelmo/classes/SpeakerInterfaces.h"

// Ids here come from the shared PQ_DISP constants alone, with no literal numbers, because the
// collection adds just the usual Item, Add, Parent and Root to its base. Item is the one entry
// given without a help text.
const com::InterfaceDescription& IBoxCfgs::Description()
{
    // A function-local static is initialised once, on the first call, and C++ makes concurrent
    // first callers wait for it. Building it here rather than at namespace scope also keeps it
    // clear of the undefined initialisation order between source files. Inherits gets the address
    // of the base's Description function, not its result, so this line does not itself call the
    // base.
    static const com::InterfaceDescription description =
        com::InterfaceDescription::Build<IBoxCfgs>(u"IBoxCfgs", u"Kwt Configurations Collection")
            .Version(kPelmoTypeLibMajor, kPelmoTypeLibMinor)
            .TypeFlags(PelmoInterfaceTypeFlags("IBoxCfgs"))
            .Inherits(&_Collection::Description)
            .PropertyGet<&IBoxCfgs::get_Item>(u"Item", PQ_DISPITEM)
            .Method<&IBoxCfgs::Add>(u"Add", PQ_DISPADD, u"method Add")
            .PropertyGet<&IBoxCfgs::get_Parent>(u"Parent", PQ_DISPPARENT, u"property Parent")
            .PropertyGet<&IBoxCfgs::get_Root>(u"Root", PQ_DISPROOT, u"property Root");
    // The reference stays valid until static destruction at process exit, so callers may keep it
    // and must not free it. Later calls skip the builder and return the same object.
    return description;
}

// Dispatch ids are what automation clients bind to, and an early-bound client has them compiled
// in. Renumbering a property therefore breaks existing callers even though this code still builds;
// a new property needs an id not yet used in this interface. Banks and Bank, like Root and Parent,
// have a getter only, so a client cannot assign to them.
const com::InterfaceDescription& IBoxCfg::Description()
{
    // A getter and its setter are two entries that must share one name and one id, since
    // automation tells them apart by the kind of call. For example, reading ZvA_Mute is a property
    // get on id 6 and reaches get_ZvA_Mute, while assigning to it is a property put on the same id
    // 6 and reaches put_ZvA_Mute. The accessor is a template argument, so removing one from the
    // interface stops the build, but the compiler does not check the name or the id against it.
    static const com::InterfaceDescription description =
        com::InterfaceDescription::Build<IBoxCfg>(u"IBoxCfg", u"Kwt Configuration")
            .Version(kPelmoTypeLibMajor, kPelmoTypeLibMinor)
            .TypeFlags(PelmoInterfaceTypeFlags("IBoxCfg"))
            .Inherits(&_Collectable::Description)
            .PropertyGet<&IBoxCfg::get_Root>(u"Root", PQ_DISPROOT, u"property Root")
            .PropertyGet<&IBoxCfg::get_Parent>(u"Parent", PQ_DISPPARENT, u"property Parent")
            .PropertyGet<&IBoxCfg::get_Banks>(u"Banks", 1, u"property Banks")
            .PropertyGet<&IBoxCfg::get_Bank>(u"Bank", 2, u"property Bank")
            .PropertyGet<&IBoxCfg::get_ZvA_DelayTweak>(u"ZvA_DelayTweak", 3,
                                                       u"property ZvA_DelayTweak")
            .PropertyPut<&IBoxCfg::put_ZvA_DelayTweak>(u"ZvA_DelayTweak", 3,
                                                       u"property ZvA_DelayTweak")
            .PropertyGet<&IBoxCfg::get_ZvA_LevelTweak>(u"ZvA_LevelTweak", 4,
                                                       u"property ZvA_LevelTweak")
            .PropertyPut<&IBoxCfg::put_ZvA_LevelTweak>(u"ZvA_LevelTweak", 4,
                                                       u"property ZvA_LevelTweak")
            .PropertyGet<&IBoxCfg::get_ZvA_Invert>(u"ZvA_Invert", 5, u"property ZvA_Invert")
            .PropertyPut<&IBoxCfg::put_ZvA_Invert>(u"ZvA_Invert", 5, u"property ZvA_Invert")
            .PropertyGet<&IBoxCfg::get_ZvA_Mute>(u"ZvA_Mute", 6, u"property ZvA_Mute")
            .PropertyPut<&IBoxCfg::put_ZvA_Mute>(u"ZvA_Mute", 6, u"property ZvA_Mute")
            .PropertyGet<&IBoxCfg::get_ZvA_CustomText>(u"ZvA_CustomText", 7,
                                                       u"property ZvA_CustomText")
            .PropertyPut<&IBoxCfg::put_ZvA_CustomText>(u"ZvA_CustomText", 7,
                                                       u"property ZvA_CustomText")
            .PropertyGet<&IBoxCfg::get_ZvA_UserParametric>(u"ZvA_UserParametric", 8,
                                                           u"property ZvA_UserParametric")
            .PropertyPut<&IBoxCfg::put_ZvA_UserParametric>(u"ZvA_UserParametric", 8,
                                                           u"property ZvA_UserParametric")
            .PropertyGet<&IBoxCfg::get_ZvA_FIR>(u"ZvA_FIR", 9, u"property ZvA_FIR")
            .PropertyPut<&IBoxCfg::put_ZvA_FIR>(u"ZvA_FIR", 9, u"property ZvA_FIR")
            .PropertyGet<&IBoxCfg::get_ZvA_IIRLeft>(u"ZvA_IIRLeft", 0xa, u"property ZvA_IIRLeft")
            .PropertyPut<&IBoxCfg::put_ZvA_IIRLeft>(u"ZvA_IIRLeft", 0xa, u"property ZvA_IIRLeft")
            .PropertyGet<&IBoxCfg::get_ZvA_IIRRight>(u"ZvA_IIRRight", 0xb, u"property ZvA_IIRRight")
            .PropertyPut<&IBoxCfg::put_ZvA_IIRRight>(u"ZvA_IIRRight", 0xb, u"property ZvA_IIRRight")
            .PropertyGet<&IBoxCfg::get_ZvA_LockEQ>(u"ZvA_LockEQ", 0xc, u"property ZvA_LockEQ")
            .PropertyPut<&IBoxCfg::put_ZvA_LockEQ>(u"ZvA_LockEQ", 0xc, u"property ZfA_LockEQ");
    // The literal ids run without a gap from 1 for Banks to 0xc for ZvA_LockEQ. The next free
    // literal would be 0xd, provided that neither PQ_DISPROOT nor PQ_DISPPARENT has that value.
    return description;
}

// Offers the same four members under the same shared ids as the configurations collection, so a
// late-bound client can walk either one with the same code. The entries are listed in a different
// order here: Root, Parent and Add follow Item, where the other has Add, Parent and Root.
const com::InterfaceDescription& IBoxCfgBanks::Description()
{
    // The interface name is spelled twice, as UTF-16 text for the builder and as a narrow string
    // for the type flags, and nothing at compile time compares the two. A rename has to change
    // both.
    static const com::InterfaceDescription description =
        com::InterfaceDescription::Build<IBoxCfgBanks>(u"IBoxCfgBanks", u"Kwt Profiles Collection")
            .Version(kPelmoTypeLibMajor, kPelmoTypeLibMinor)
            .TypeFlags(PelmoInterfaceTypeFlags("IBoxCfgBanks"))
            .Inherits(&_Collection::Description)
            .PropertyGet<&IBoxCfgBanks::get_Item>(u"Item", PQ_DISPITEM)
            .PropertyGet<&IBoxCfgBanks::get_Root>(u"Root", PQ_DISPROOT, u"property Root")
            .PropertyGet<&IBoxCfgBanks::get_Parent>(u"Parent", PQ_DISPPARENT, u"property Parent")
            .Method<&IBoxCfgBanks::Add>(u"Add", PQ_DISPADD, u"method Add");
    return description;
}

// Mixes literal ids with shared constants: Config is 3, Spkrs 9, DataValid 0xa and EqualiserData
// 0xb, while Data, Data2, FWTarget and SampleRate take PQ_DISP values. Before giving a new
// property a literal id, check it against the values of those constants as well as the literals in
// the chain.
const com::InterfaceDescription& IBoxCfgBank::Description()
{
    // Spkrs has no setter: the collection itself cannot be replaced through this interface, and
    // changes go through its members. Apart from Root and Parent, the other properties can be read
    // and written.
    static const com::InterfaceDescription description =
        com::InterfaceDescription::Build<IBoxCfgBank>(u"IBoxCfgBank", u"Kwt Profile")
            .Version(kPelmoTypeLibMajor, kPelmoTypeLibMinor)
            .TypeFlags(PelmoInterfaceTypeFlags("IBoxCfgBank"))
            .Inherits(&_Collectable::Description)
            .PropertyGet<&IBoxCfgBank::get_Root>(u"Root", PQ_DISPROOT, u"property Root")
            .PropertyGet<&IBoxCfgBank::get_Parent>(u"Parent", PQ_DISPPARENT, u"Parent property")
            .PropertyGet<&IBoxCfgBank::get_Config>(u"Config", 3, u"property BoxMode")
            .PropertyPut<&IBoxCfgBank::put_Config>(u"Config", 3, u"property BoxMode")
            .PropertyGet<&IBoxCfgBank::get_Data>(u"Data", PQ_DISPDATA, u"property Data")
            .PropertyPut<&IBoxCfgBank::put_Data>(u"Data", PQ_DISPDATA, u"property Data")
            .PropertyGet<&IBoxCfgBank::get_Data2>(u"Data2", PQ_DISPDATA2, u"property Data2")
            .PropertyPut<&IBoxCfgBank::put_Data2>(u"Data2", PQ_DISPDATA2, u"property Data2")
            .PropertyGet<&IBoxCfgBank::get_Spkrs>(u"Spkrs", 9, u"property Spkrs")
            .PropertyGet<&IBoxCfgBank::get_DataValid>(u"DataValid", 0xa, u"property DataValid")
            .PropertyPut<&IBoxCfgBank::put_DataValid>(u"DataValid", 0xa, u"property DataValid")
            .PropertyGet<&IBoxCfgBank::get_EqualiserData>(u"EqualiserData", 0xb,
                                                          u"property EqualiserData")
            .PropertyPut<&IBoxCfgBank::put_EqualiserData>(u"EqualiserData", 0xb,
                                                          u"property EqualiserData")
            .PropertyGet<&IBoxCfgBank::get_FWTarget>(u"FWTarget", PQ_DISPFWTARGET,
                                                     u"property FWTarget")
            .PropertyPut<&IBoxCfgBank::put_FWTarget>(u"FWTarget", PQ_DISPFWTARGET,
                                                     u"property FWTarget")
            .PropertyGet<&IBoxCfgBank::get_SampleRate>(u"SampleRate", PQ_DISPSAMPLERATE,
                                                       u"property SampleRate")
            .PropertyPut<&IBoxCfgBank::put_SampleRate>(u"SampleRate", PQ_DISPSAMPLERATE,
                                                       u"property SampleRate");
    // Ids count only within their own interface, so equal numbers do not clash: 3 is Config here,
    // ZvA_DelayTweak in IBoxCfg and DelayMs in IBoxCfgSpkr.
    return description;
}

// Third collection of the same shape, with its entries in the same order as IBoxCfgBanks. A change
// to the members that the collections have in common has to be made in each of the three chains.
const com::InterfaceDescription& IBoxCfgSpkrs::Description()
{
    static const com::InterfaceDescription description =
        com::InterfaceDescription::Build<IBoxCfgSpkrs>(u"IBoxCfgSpkrs",
                                                       u"Kwt Profile Speakers Collection")
            .Version(kPelmoTypeLibMajor, kPelmoTypeLibMinor)
            .TypeFlags(PelmoInterfaceTypeFlags("IBoxCfgSpkrs"))
            .Inherits(&_Collection::Description)
            .PropertyGet<&IBoxCfgSpkrs::get_Item>(u"Item", PQ_DISPITEM)
            .PropertyGet<&IBoxCfgSpkrs::get_Root>(u"Root", PQ_DISPROOT, u"property Root")
            .PropertyGet<&IBoxCfgSpkrs::get_Parent>(u"Parent", PQ_DISPPARENT, u"property Parent")
            .Method<&IBoxCfgSpkrs::Add>(u"Add", PQ_DISPADD, u"method Add");
    return description;
}

// A client that calls by a fixed number must know which interface it holds: PQ_DISPPARENT yields
// Parent on the other four interfaces but Root on this one. Looking the id up by name first avoids
// the difference. Every property apart from these two has both a getter and a setter.
const com::InterfaceDescription& IBoxCfgSpkr::Description()
{
    // Parent and Root have each other's dispids in this interface.
    static const com::InterfaceDescription description =
        com::InterfaceDescription::Build<IBoxCfgSpkr>(u"IBoxCfgSpkr", u"Kwt Profile Speaker")
            .Version(kPelmoTypeLibMajor, kPelmoTypeLibMinor)
            .TypeFlags(PelmoInterfaceTypeFlags("IBoxCfgSpkr"))
            .Inherits(&_Collectable::Description)
            .PropertyGet<&IBoxCfgSpkr::get_Parent>(u"Parent", PQ_DISPROOT, u"property Parent")
            .PropertyGet<&IBoxCfgSpkr::get_Root>(u"Root", PQ_DISPPARENT, u"property Root")
            .PropertyGet<&IBoxCfgSpkr::get_Speaker>(u"Speaker", 1, u"property Speaker")
            .PropertyPut<&IBoxCfgSpkr::put_Speaker>(u"Speaker", 1, u"property Speaker")
            .PropertyGet<&IBoxCfgSpkr::get_Correction>(u"Correction", 2, u"property Correction")
            .PropertyPut<&IBoxCfgSpkr::put_Correction>(u"Correction", 2, u"property Correction")
            .PropertyGet<&IBoxCfgSpkr::get_DelayMs>(u"DelayMs", 3, u"property DelayMs")
            .PropertyPut<&IBoxCfgSpkr::put_DelayMs>(u"DelayMs", 3, u"property DelayMs")
            .PropertyGet<&IBoxCfgSpkr::get_Mode>(u"Mode", 4, u"property Mode")
            .PropertyPut<&IBoxCfgSpkr::put_Mode>(u"Mode", 4, u"property Mode")
            .PropertyGet<&IBoxCfgSpkr::get_FilterMode>(u"FilterMode", 5, u"property FilterMode")
            .PropertyPut<&IBoxCfgSpkr::put_FilterMode>(u"FilterMode", 5, u"property FilterMode")
            .PropertyGet<&IBoxCfgSpkr::get_FilterFrequencyHi>(u"FilterFrequencyHi", 6,
                                                              u"property FilterFrequencyHi")
            .PropertyPut<&IBoxCfgSpkr::put_FilterFrequencyHi>(u"FilterFrequencyHi", 6,
                                                              u"property FilterFrequencyHi")
            .PropertyGet<&IBoxCfgSpkr::get_FilterSlopeHi>(u"FilterSlopeHi", 7,
                                                          u"property FilterSlopeHi")
            .PropertyPut<&IBoxCfgSpkr::put_FilterSlopeHi>(u"FilterSlopeHi", 7,
                                                          u"property FilterSlopeHi")
            .PropertyGet<&IBoxCfgSpkr::get_FilterFrequencyLo>(u"FilterFrequencyLo", 8,
                                                              u"property FilterFrequencyLo")
            .PropertyPut<&IBoxCfgSpkr::put_FilterFrequencyLo>(u"FilterFrequencyLo", 8,
                                                              u"property FilterFrequencyLo")
            .PropertyGet<&IBoxCfgSpkr::get_FilterSlopeLo>(u"FilterSlopeLo", 9,
                                                          u"property FilterSlopeLo")
            .PropertyPut<&IBoxCfgSpkr::put_FilterSlopeLo>(u"FilterSlopeLo", 9,
                                                          u"property FilterSlopeLo")
            .PropertyGet<&IBoxCfgSpkr::get_ConfigID>(u"ConfigID", PQ_DISPCONFIGID,
                                                     u"property ConfigID")
            .PropertyPut<&IBoxCfgSpkr::put_ConfigID>(u"ConfigID", PQ_DISPCONFIGID,
                                                     u"property ConfigID")
            .PropertyGet<&IBoxCfgSpkr::get_FilterEnable>(u"FilterEnable", 0xb,
                                                         u"property FilterEnable")
            .PropertyPut<&IBoxCfgSpkr::put_FilterEnable>(u"FilterEnable", 0xb,
                                                         u"property FilterEnable")
            .PropertyGet<&IBoxCfgSpkr::get_FilterTweak>(u"FilterTweak", 0xc,
                                                        u"property FilterTweak")
            .PropertyPut<&IBoxCfgSpkr::put_FilterTweak>(u"FilterTweak", 0xc,
                                                        u"property FilterTweak")
            .PropertyGet<&IBoxCfgSpkr::get_FilterInvert>(u"FilterInvert", 0xd,
                                                         u"property FilterInvert")
            .PropertyPut<&IBoxCfgSpkr::put_FilterInvert>(u"FilterInvert", 0xd,
                                                         u"property FilterInvert")
            .PropertyGet<&IBoxCfgSpkr::get_FilterMethodHi>(u"FilterMethodHi", 0xe,
                                                           u"property FilterMethodHi")
            .PropertyPut<&IBoxCfgSpkr::put_FilterMethodHi>(u"FilterMethodHi", 0xe,
                                                           u"property FilterMethodHi")
            .PropertyGet<&IBoxCfgSpkr::get_FilterMethodLo>(u"FilterMethodLo", 0xf,
                                                           u"property FilterMethodLo")
            .PropertyPut<&IBoxCfgSpkr::put_FilterMethodLo>(u"FilterMethodLo", 0xf,
                                                           u"property FilterMethodLo")
            .PropertyGet<&IBoxCfgSpkr::get_CorrectionName>(u"CorrectionName", 0x10,
                                                           u"property CorrectionName")
            .PropertyPut<&IBoxCfgSpkr::put_CorrectionName>(u"CorrectionName", 0x10,
                                                           u"property CorrectionName")
            .PropertyGet<&IBoxCfgSpkr::get_SpeakerName>(u"SpeakerName", 0x11,
                                                        u"property SpeakerName")
            .PropertyPut<&IBoxCfgSpkr::put_SpeakerName>(u"SpeakerName", 0x11,
                                                        u"property SpeakerName")
            .PropertyGet<&IBoxCfgSpkr::get_LastCalcedDelay>(u"LastCalcedDelay", 0x12,
                                                            u"property LastCalcedDelay")
            .PropertyPut<&IBoxCfgSpkr::put_LastCalcedDelay>(u"LastCalcedDelay", 0x12,
                                                            u"property LastCalcedDelay")
            .PropertyGet<&IBoxCfgSpkr::get_FilterQHi>(u"FilterQHi", 0x13, u"property FilterQHi")
            .PropertyPut<&IBoxCfgSpkr::put_FilterQHi>(u"FilterQHi", 0x13, u"property FilterQHi")
            .PropertyGet<&IBoxCfgSpkr::get_FilterQLo>(u"FilterQLo", 0x14, u"property FilterQLo")
            .PropertyPut<&IBoxCfgSpkr::put_FilterQLo>(u"FilterQLo", 0x14, u"property FilterQLo")
            .PropertyGet<&IBoxCfgSpkr::get_GaindB>(u"GaindB", 0x15, u"property GaindB")
            .PropertyPut<&IBoxCfgSpkr::put_GaindB>(u"GaindB", 0x15, u"property GaindB")
            .PropertyGet<&IBoxCfgSpkr::get_Data>(u"Data", PQ_DISPDATA, u"property Data")
            .PropertyPut<&IBoxCfgSpkr::put_Data>(u"Data", PQ_DISPDATA, u"property Data")
            .PropertyGet<&IBoxCfgSpkr::get_Data2>(u"Data2", PQ_DISPDATA2, u"property Data2")
            .PropertyPut<&IBoxCfgSpkr::put_Data2>(u"Data2", PQ_DISPDATA2, u"property Data2");
    // The literals run from 1 to 9 and from 0xb to 0x15; between them ConfigID takes
    // PQ_DISPCONFIGID, so check that constant before using 0xa. There is no fixed step from a Hi
    // property to its Lo partner: FilterFrequencyHi is 6 and FilterFrequencyLo 8, but FilterQHi is
    // 0x13 and FilterQLo 0x14. Code that computes one id from the other would hit the wrong
    // property.
    return description;
}
