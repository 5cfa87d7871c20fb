/*
 * Describes the correction interfaces for late-bound callers: each Description lists properties
 * and methods with the name, dispatch ID and, for most, a help text. Entries bind C++ member
 * functions as template arguments, so the compiler catches a removed or renamed method, but not a
 * wrong name string or ID. A listing is built on the first call, kept in a function-local static
 * and shared by later calls. The item interfaces build on the listing of _Collectable, the
 * collections on that of _Collection.
 */
#include "pelmo/classes/CorrectionInterfaces.h"

#include "pelmo/classes/DesignInterfaces.h"
#include "pelmo/classes/RootInterfaces.h"
#include "pelmo/classes/SpeakerInterfaces.h"

// A get and its put share one ID, because a dispatch call tells them apart by its flags: 0x4a with
// DISPATCH_PROPERTYGET means get_SampleRate, and with DISPATCH_PROPERTYPUT it means
// put_SampleRate. The IDs do not follow the order of the listing, so a number for a new property
// has to be checked against the whole list and the inherited one. Existing numbers must stay,
// since compiled clients can have them built in. DataName, Parent and Root are listed with a get
// alone.
const com::InterfaceDescription& ICorrection::Description()
{
    // ParameterNames follows the entry it belongs to and names the index arguments, not the value
    // or the result: put_FiltChanDelayMs takes nSDI and newVal, but lists nSDI alone. A script
    // reading FiltChanDelayMs(2) thus goes through 0xb to get_FiltChanDelayMs with nSDI 2, which
    // returns element 1 of the delays. DataName works the same way with nIndex.
    static const com::InterfaceDescription description =
        com::InterfaceDescription::Build<ICorrection>(u"ICorrection", u"Correction")
            .Inherits(&_Collectable::Description)
            .PropertyGet<&ICorrection::get_Measurement>(u"Measurement", 0x1,
                                                        u"property Measurement")
            .PropertyPut<&ICorrection::put_Measurement>(u"Measurement", 0x1,
                                                        u"property Measurement")
            .PropertyGet<&ICorrection::get_SampleRate>(u"SampleRate", 0x4a, u"property Sample rate")
            .PropertyPut<&ICorrection::put_SampleRate>(u"SampleRate", 0x4a, u"property Sample rate")
            .PropertyGet<&ICorrection::get_ActMagError>(u"ActMagError", 0x3,
                                                        u"property ActMagError")
            .PropertyPut<&ICorrection::put_ActMagError>(u"ActMagError", 0x3,
                                                        u"property ActMagError")
            .PropertyGet<&ICorrection::get_ActGDError>(u"ActGDError", 0x4, u"property ActGDError")
            .PropertyPut<&ICorrection::put_ActGDError>(u"ActGDError", 0x4, u"property ActGDError")
            .PropertyGet<&ICorrection::get_ActDelay>(u"ActDelay", 0x5, u"property ActDelay")
            .PropertyPut<&ICorrection::put_ActDelay>(u"ActDelay", 0x5, u"property ActDelay")
            .PropertyGet<&ICorrection::get_DisplayPosition>(u"DisplayPosition", 0x6,
                                                            u"property DisplayPosition")
            .PropertyPut<&ICorrection::put_DisplayPosition>(u"DisplayPosition", 0x6,
                                                            u"property DisplayPosition")
            .PropertyGet<&ICorrection::get_MeasureScale>(u"MeasureScale", 0x7,
                                                         u"property MeasureScale")
            .PropertyPut<&ICorrection::put_MeasureScale>(u"MeasureScale", 0x7,
                                                         u"property MeasureScale")
            .PropertyGet<&ICorrection::get_MinphaseSmooth>(u"MinphaseSmooth", 0x8,
                                                           u"property MinphaseSmooth")
            .PropertyPut<&ICorrection::put_MinphaseSmooth>(u"MinphaseSmooth", 0x8,
                                                           u"property MinphaseSmooth")
            .PropertyGet<&ICorrection::get_MeasureTweak>(u"MeasureTweak", 0x9,
                                                         u"property MeasureTweak")
            .PropertyPut<&ICorrection::put_MeasureTweak>(u"MeasureTweak", 0x9,
                                                         u"property MeasureTweak")
            .PropertyGet<&ICorrection::get_CorrectionScale>(u"CorrectionScale", 0xa,
                                                            u"property CorrectionScale")
            .PropertyPut<&ICorrection::put_CorrectionScale>(u"CorrectionScale", 0xa,
                                                            u"property CorrectionScale")
            .PropertyGet<&ICorrection::get_FiltChanDelayMs>(
                u"FiltChanDelayMs", 0xb,
                u"Get inherent per-channel delay in correction filter excluding zeros")
            .ParameterNames({u"nSDI"})
            .PropertyPut<&ICorrection::put_FiltChanDelayMs>(
                u"FiltChanDelayMs", 0xb,
                u"Put inherent per-channel delay in correction filter excluding zeros")
            .ParameterNames({u"nSDI"})
            .PropertyGet<&ICorrection::get_FWTarget>(u"FWTarget", 0x64, u"property FWTarget")
            .PropertyPut<&ICorrection::put_FWTarget>(u"FWTarget", 0x64, u"property FWTarget")
            .PropertyGet<&ICorrection::get_OptMethod>(u"OptMethod", 0x62, u"property OptMethod")
            .PropertyPut<&ICorrection::put_OptMethod>(u"OptMethod", 0x62, u"property OptMethod")
            .PropertyGet<&ICorrection::get_VerifyMeas>(u"VerifyMeas", 0x5f, u"property VerifyMeas")
            .PropertyPut<&ICorrection::put_VerifyMeas>(u"VerifyMeas", 0x5f, u"property VerifyMeas")
            .PropertyGet<&ICorrection::get_LimitData>(u"LimitData", 0x5e, u"property LimitData")
            .PropertyPut<&ICorrection::put_LimitData>(u"LimitData", 0x5e, u"property LimitData")
            .PropertyGet<&ICorrection::get_CrossoverData>(u"CrossoverData", 0x57,
                                                          u"property CrossoverData")
            .PropertyPut<&ICorrection::put_CrossoverData>(u"CrossoverData", 0x57,
                                                          u"property CrossoverData")
            .PropertyGet<&ICorrection::get_MaxDelay>(u"MaxDelay", 0x58, u"property MaxDelay")
            .PropertyPut<&ICorrection::put_MaxDelay>(u"MaxDelay", 0x58, u"property MaxDelay")
            .PropertyGet<&ICorrection::get_GDTol>(u"GDTol", 0x59, u"property GDTol")
            .PropertyPut<&ICorrection::put_GDTol>(u"GDTol", 0x59, u"property GDTol")
            .PropertyGet<&ICorrection::get_MaxOffset>(u"MaxOffset", 0x5a, u"property MaxOffset")
            .PropertyPut<&ICorrection::put_MaxOffset>(u"MaxOffset", 0x5a, u"property MaxOffset")
            .PropertyGet<&ICorrection::get_MagTol>(u"MagTol", 0x5b, u"property MagTol")
            .PropertyPut<&ICorrection::put_MagTol>(u"MagTol", 0x5b, u"property MagTol")
            .PropertyGet<&ICorrection::get_CrossoverMethod>(u"CrossoverMethod", 0x5c,
                                                            u"property CrossoverMethod")
            .PropertyPut<&ICorrection::put_CrossoverMethod>(u"CrossoverMethod", 0x5c,
                                                            u"property CrossoverMethod")
            .PropertyGet<&ICorrection::get_MeasSmooth>(u"MeasSmooth", 0x4d, u"property MeasSmooth")
            .PropertyPut<&ICorrection::put_MeasSmooth>(u"MeasSmooth", 0x4d, u"property MeasSmooth")
            .PropertyGet<&ICorrection::get_LmtSmooth>(u"LmtSmooth", 0x5d, u"property LmtSmooth")
            .PropertyPut<&ICorrection::put_LmtSmooth>(u"LmtSmooth", 0x5d, u"property LmtSmooth")
            .PropertyGet<&ICorrection::get_MeasSmoothMethod>(u"MeasSmoothMethod", 0x4e,
                                                             u"property MeasSmoothMethod")
            .PropertyPut<&ICorrection::put_MeasSmoothMethod>(u"MeasSmoothMethod", 0x4e,
                                                             u"property MeasSmoothMethod")
            .PropertyGet<&ICorrection::get_MeasureStart>(u"MeasureStart", 0x4b,
                                                         u"property MeasureStart")
            .PropertyPut<&ICorrection::put_MeasureStart>(u"MeasureStart", 0x4b,
                                                         u"property MeasureStart")
            .PropertyGet<&ICorrection::get_MeasureEnd>(u"MeasureEnd", 0x4c, u"property MeasureEnd")
            .PropertyPut<&ICorrection::put_MeasureEnd>(u"MeasureEnd", 0x4c, u"property MeasureEnd")
            .PropertyGet<&ICorrection::get_DataName>(u"DataName", 0x26, u"property DataName")
            .ParameterNames({u"nIndex"})
            .PropertyGet<&ICorrection::get_Data2>(u"Data2", 0x42, u"property Data2")
            .PropertyPut<&ICorrection::put_Data2>(u"Data2", 0x42, u"property Data2")
            .PropertyGet<&ICorrection::get_Data>(u"Data", 0x27, u"Get data array")
            .PropertyPut<&ICorrection::put_Data>(u"Data", 0x27, u"Put data array")
            .PropertyGet<&ICorrection::get_Parent>(u"Parent", 0x28, u"Parent property")
            .PropertyGet<&ICorrection::get_Root>(u"Root", 0x29, u"property Root");
    // The static outlives the call, so callers may keep the reference. C++ guarantees that
    // concurrent first calls build it just once.
    return description;
}

// Item has the ID 0x23, not DISPID_VALUE (0), so this listing itself names no default member. The
// other two collections below use the same 0x23 for Item and 0x24 for Add.
const com::InterfaceDescription& ICorrections::Description()
{
    // Add has a third parameter, the ICorrection pointer that receives the new item, which is left
    // out of the names because it is the result. A late-bound caller passes sName and pMeasurement
    // and gets the correction back.
    static const com::InterfaceDescription description =
        com::InterfaceDescription::Build<ICorrections>(u"ICorrections", u"Corrections Collection")
            .Inherits(&_Collection::Description)
            .PropertyGet<&ICorrections::get_Item>(u"Item", 0x23)
            .ParameterNames({u"Index"})
            .Method<&ICorrections::Add>(u"Add", 0x24, u"method Add")
            .ParameterNames({u"sName", u"pMeasurement"})
            .PropertyGet<&ICorrections::get_Parent>(u"Parent", 0x28, u"Parent property")
            .PropertyGet<&ICorrections::get_Root>(u"Root", 0x29, u"property Root");
    return description;
}

// Correction is the only property listed here with a put, and both directions use 0x3a. Parent and
// Root have the same IDs as in ICorrection, 0x28 and 0x29, which does not hold for the group
// interfaces further down.
const com::InterfaceDescription& ISpkrCorrectionLink::Description()
{
    static const com::InterfaceDescription description =
        com::InterfaceDescription::Build<ISpkrCorrectionLink>(u"ISpkrCorrectionLink",
                                                              u"Correction Link")
            .Inherits(&_Collectable::Description)
            .PropertyGet<&ISpkrCorrectionLink::get_Parent>(u"Parent", 0x28, u"Parent property")
            .PropertyGet<&ISpkrCorrectionLink::get_Root>(u"Root", 0x29, u"property Root")
            .PropertyGet<&ISpkrCorrectionLink::get_Correction>(u"Correction", 0x3a,
                                                               u"property Correction")
            .PropertyPut<&ISpkrCorrectionLink::put_Correction>(u"Correction", 0x3a,
                                                               u"property Correction");
    return description;
}

// Add shares the ID 0x24 with ICorrections but takes a single pLinkTo instead of a name and a
// measurement. Code that calls 0x24 by number therefore has to know which collection it holds.
const com::InterfaceDescription& ISpkrCorrectionLinks::Description()
{
    static const com::InterfaceDescription description =
        com::InterfaceDescription::Build<ISpkrCorrectionLinks>(u"ISpkrCorrectionLinks",
                                                               u"Correction Links Collection")
            .Inherits(&_Collection::Description)
            .PropertyGet<&ISpkrCorrectionLinks::get_Item>(u"Item", 0x23)
            .ParameterNames({u"Index"})
            .Method<&ISpkrCorrectionLinks::Add>(u"Add", 0x24, u"method Add")
            .ParameterNames({u"pLinkTo"})
            .PropertyGet<&ISpkrCorrectionLinks::get_Parent>(u"Parent", 0x28, u"Parent property")
            .PropertyGet<&ISpkrCorrectionLinks::get_Root>(u"Root", 0x29, u"property Root");
    return description;
}

// Parent is 0x29 and Root 0x28 here, the reverse of ICorrection and the link interfaces. An ID
// looked up on one interface must not be reused on another: 0x28 gives the parent of a link, but
// the root of a group. Aligning the numbers would silently swap the two for clients that have them
// built in.
const com::InterfaceDescription& ISpkrCorrectionGroup::Description()
{
    // SpkrCorrectionLinks has no put, so a client does not replace the collection but works on the
    // one it gets, for example through its Add.
    static const com::InterfaceDescription description =
        com::InterfaceDescription::Build<ISpkrCorrectionGroup>(u"ISpkrCorrectionGroup", u"Group")
            .Inherits(&_Collectable::Description)
            .PropertyGet<&ISpkrCorrectionGroup::get_Parent>(u"Parent", 0x29, u"property Parent")
            .PropertyGet<&ISpkrCorrectionGroup::get_Root>(u"Root", 0x28, u"property Root")
            .PropertyGet<&ISpkrCorrectionGroup::get_SpkrCorrectionLinks>(
                u"SpkrCorrectionLinks", 0x48, u"property SpkrCorrectionLinks");
    return description;
}

// Parent and Root are numbered as in ISpkrCorrectionGroup, 0x29 and 0x28, so a group and its
// collection agree with each other but not with the correction and link collections. Item and Add
// keep the common 0x23 and 0x24.
const com::InterfaceDescription& ISpkrCorrectionGroups::Description()
{
    // The names given for Add hold just sName, so a group is added by name alone, without the
    // measurement that ICorrections::Add takes or the link target that ISpkrCorrectionLinks::Add
    // takes.
    static const com::InterfaceDescription description =
        com::InterfaceDescription::Build<ISpkrCorrectionGroups>(u"ISpkrCorrectionGroups",
                                                                u"Groups Collection")
            .Inherits(&_Collection::Description)
            .PropertyGet<&ISpkrCorrectionGroups::get_Parent>(u"Parent", 0x29, u"property Parent")
            .PropertyGet<&ISpkrCorrectionGroups::get_Root>(u"Root", 0x28, u"property Root")
            .PropertyGet<&ISpkrCorrectionGroups::get_Item>(u"Item", 0x23, u"property Item")
            .ParameterNames({u"Index"})
            .Method<&ISpkrCorrectionGroups::Add>(u"Add", 0x24, u"method Add")
            .ParameterNames({u"sName"});
    return description;
}
