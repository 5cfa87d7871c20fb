#include "pelmo/classes/SpeakerInterfaces.h"

#include "pelmo/TypeLibEnums.h"

// Members whose types belong to interfaces declared elsewhere are described once those
// declarations are present.
#if __has_include("pelmo/classes/RootInterfaces.h")
#include "pelmo/classes/RootInterfaces.h"
#define SPEAKER_HAVE_ROOTS 1
#else
#define SPEAKER_HAVE_ROOTS 0
#endif
#if __has_include("pelmo/classes/CatalogueInterfaces.h")
#include "pelmo/classes/CatalogueInterfaces.h"
#define SPEAKER_HAVE_CATALOGUE 1
#else
#define SPEAKER_HAVE_CATALOGUE 0
#endif
#if __has_include("pelmo/classes/DesignInterfaces.h")
#include "pelmo/classes/DesignInterfaces.h"
#define SPEAKER_HAVE_DESIGN 1
#else
#define SPEAKER_HAVE_DESIGN 0
#endif
#if __has_include("pelmo/classes/CorrectionInterfaces.h")
#include "pelmo/classes/CorrectionInterfaces.h"
#define SPEAKER_HAVE_CORRECTION 1
#else
#define SPEAKER_HAVE_CORRECTION 0
#endif

namespace {

constexpr WORD kNonExtensible =
    TYPEFLAG_FDUAL | TYPEFLAG_FOLEAUTOMATION | TYPEFLAG_FDISPATCHABLE | TYPEFLAG_FNONEXTENSIBLE;
constexpr WORD kExtensible = TYPEFLAG_FDUAL | TYPEFLAG_FOLEAUTOMATION | TYPEFLAG_FDISPATCHABLE;

using FindNameByModel = HRESULT (ISpeakerEQs::*)(BSTR, IModel*, VARIANT*);

} // namespace

const com::InterfaceDescription& ISpeakerEQs::Description()
{
    static const com::InterfaceDescription description =
        com::InterfaceDescription::Build<ISpeakerEQs>(u"ISpeakerEQs", u"Speakers Collection")
            .Version(kPelmoTypeLibMajor, kPelmoTypeLibMinor)
            .TypeFlags(kNonExtensible)
            .Inherits(&_Collection::Description)
#if SPEAKER_HAVE_CATALOGUE
            .Method<static_cast<FindNameByModel>(&ISpeakerEQs::FindName)>(u"FindName", 0x1,
                                                                          u"Find object by name")
#endif
            .PropertyGet<&ISpeakerEQs::get_Item>(u"Item", PQ_DISPITEM)
#if SPEAKER_HAVE_CATALOGUE
            .Method<&ISpeakerEQs::Add>(u"Add", PQ_DISPADD, u"method Add")
#endif
#if SPEAKER_HAVE_ROOTS
            .PropertyGet<&ISpeakerEQs::get_Parent>(u"Parent", PQ_DISPPARENT, u"Parent property")
            .PropertyGet<&ISpeakerEQs::get_Root>(u"Root", PQ_DISPROOT, u"property Root")
#endif
        ;
    return description;
}

const com::InterfaceDescription& ISpeakerEQ::Description()
{
    static const com::InterfaceDescription description =
        com::InterfaceDescription::Build<ISpeakerEQ>(u"ISpeakerEQ", u"Speaker")
            .Version(kPelmoTypeLibMajor, kPelmoTypeLibMinor)
            .TypeFlags(kNonExtensible)
            .Inherits(&_Collectable::Description)
            .PropertyGet<&ISpeakerEQ::get_SpkrEQConfigs>(u"SpkrEQConfigs", 0x1,
                                                         u"Get SpeakerEQ Configs collection")
#if SPEAKER_HAVE_CATALOGUE
            .PropertyGet<&ISpeakerEQ::get_Model>(u"Model", 0x2, u"Get model link")
#endif
            .PropertyGet<&ISpeakerEQ::get_Parent>(u"Parent", PQ_DISPPARENT, u"Parent property")
#if SPEAKER_HAVE_ROOTS
            .PropertyGet<&ISpeakerEQ::get_Root>(u"Root", PQ_DISPROOT, u"property Root")
#endif
        ;
    return description;
}

const com::InterfaceDescription& ISpkrEQConfigs::Description()
{
    static const com::InterfaceDescription description =
        com::InterfaceDescription::Build<ISpkrEQConfigs>(u"ISpkrEQConfigs",
                                                         u"Speaker Configs Collection")
            .Version(kPelmoTypeLibMajor, kPelmoTypeLibMinor)
            .TypeFlags(kNonExtensible)
            .Inherits(&_Collection::Description)
            .PropertyGet<&ISpkrEQConfigs::get_Item>(u"Item", PQ_DISPITEM)
#if SPEAKER_HAVE_CATALOGUE
            .Method<&ISpkrEQConfigs::Add>(u"Add", PQ_DISPADD, u"method Add")
#endif
            .PropertyGet<&ISpkrEQConfigs::get_Parent>(u"Parent", PQ_DISPPARENT, u"Parent property")
#if SPEAKER_HAVE_ROOTS
            .PropertyGet<&ISpkrEQConfigs::get_Root>(u"Root", PQ_DISPROOT, u"property Root")
#endif
        ;
    return description;
}

const com::InterfaceDescription& ISpkrEQConfig::Description()
{
    static const com::InterfaceDescription description =
        com::InterfaceDescription::Build<ISpkrEQConfig>(u"ISpkrEQConfig", u"Speaker Configs")
            .Version(kPelmoTypeLibMajor, kPelmoTypeLibMinor)
            .TypeFlags(kNonExtensible)
            .Inherits(&_Collectable::Description)
#if SPEAKER_HAVE_CORRECTION
            .PropertyGet<&ISpkrEQConfig::get_Corrections>(u"Corrections", 0x1,
                                                          u"Get Corrections collection")
#endif
            .PropertyGet<&ISpkrEQConfig::get_Measurements>(u"Measurements", 0x2,
                                                           u"Get Measurements collection")
#if SPEAKER_HAVE_CATALOGUE
            .PropertyGet<&ISpkrEQConfig::get_ModelConfig>(u"ModelConfig", 0x3,
                                                          u"Get Model Configuration")
            .PropertyPut<&ISpkrEQConfig::put_ModelConfig>(u"ModelConfig", 0x3,
                                                          u"Put Model Configuartion")
#endif
#if SPEAKER_HAVE_ROOTS
            .PropertyGet<&ISpkrEQConfig::get_Config>(u"Config", PQ_DISPCONFIG, u"property Config")
#endif
            .PropertyGet<&ISpkrEQConfig::get_ConfigID>(u"ConfigID", PQ_DISPCONFIGID,
                                                       u"property ConfigID")
            .PropertyGet<&ISpkrEQConfig::get_Parent>(u"Parent", PQ_DISPPARENT, u"Parent property")
#if SPEAKER_HAVE_ROOTS
            .PropertyGet<&ISpkrEQConfig::get_Root>(u"Root", PQ_DISPROOT, u"property Root")
#endif
        ;
    return description;
}

const com::InterfaceDescription& IMeasurements::Description()
{
    static const com::InterfaceDescription description =
        com::InterfaceDescription::Build<IMeasurements>(u"IMeasurements",
                                                        u"Measurements Collection")
            .Version(kPelmoTypeLibMajor, kPelmoTypeLibMinor)
            .TypeFlags(kNonExtensible)
            .Inherits(&_Collection::Description)
            .PropertyGet<&IMeasurements::get_Item>(u"Item", PQ_DISPITEM)
#if SPEAKER_HAVE_DESIGN
            .Method<&IMeasurements::Add>(u"Add", PQ_DISPADD, u"method Add")
            .Optional(1)
#endif
            .PropertyGet<&IMeasurements::get_Parent>(u"Parent", PQ_DISPPARENT, u"Parent property")
#if SPEAKER_HAVE_ROOTS
            .PropertyGet<&IMeasurements::get_Root>(u"Root", PQ_DISPROOT, u"property Root")
#endif
        ;
    return description;
}

const com::InterfaceDescription& IMeasurement::Description()
{
    static const com::InterfaceDescription description =
        com::InterfaceDescription::Build<IMeasurement>(u"IMeasurement", u"Measurement")
            .Version(kPelmoTypeLibMajor, kPelmoTypeLibMinor)
            .TypeFlags(kNonExtensible)
            .Inherits(&_Collectable::Description)
#if SPEAKER_HAVE_DESIGN
            .PropertyPut<&IMeasurement::put_Experiment>(u"Experiment", 1, u"property Experiment")
            .PropertyGet<&IMeasurement::get_Experiment>(u"Experiment", 1, u"property Experiment")
#endif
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
#if SPEAKER_HAVE_ROOTS
            .PropertyGet<&IMeasurement::get_Root>(u"Root", PQ_DISPROOT, u"property Root")
#endif
            .PropertyGet<&IMeasurement::get_IOConfig>(u"IOConfig", PQ_DISPIOCFG,
                                                      u"property IOConfig")
            .PropertyPut<&IMeasurement::put_IOConfig>(u"IOConfig", PQ_DISPIOCFG,
                                                      u"property IOConfig");
    return description;
}

const com::InterfaceDescription& IData::Description()
{
    static const com::InterfaceDescription description =
        com::InterfaceDescription::Build<IData>(u"IData", u"IData Interface")
            .Version(kPelmoTypeLibMajor, kPelmoTypeLibMinor)
            .TypeFlags(kExtensible)
            .Inherits(&_Collection::Description)
            .PropertyGet<&IData::get_Item>(u"Item", PQ_DISPITEM)
#if SPEAKER_HAVE_ROOTS
            .PropertyGet<&IData::get_Root>(u"Root", PQ_DISPROOT, u"property Root")
            .PropertyGet<&IData::get_Parent>(u"Parent", PQ_DISPPARENT, u"property Parent")
#endif
            .Method<&IData::Add>(u"Add", PQ_DISPADD, u"method Add");
    return description;
}

// Parent and Root swap the usual dispids here; late-bound callers rely on these numbers.
const com::InterfaceDescription& IDatum::Description()
{
    static const com::InterfaceDescription description =
        com::InterfaceDescription::Build<IDatum>(u"IDatum", u"IDatum Interface")
            .Version(kPelmoTypeLibMajor, kPelmoTypeLibMinor)
            .TypeFlags(kExtensible)
            .Inherits(&_Collectable::Description)
            .PropertyGet<&IDatum::get_Parent>(u"Parent", PQ_DISPROOT, u"property Parent")
#if SPEAKER_HAVE_ROOTS
            .PropertyGet<&IDatum::get_Root>(u"Root", PQ_DISPPARENT, u"property Root")
#endif
            .PropertyGet<&IDatum::get_Data>(u"Data", PQ_DISPDATA, u"property Data")
            .PropertyPut<&IDatum::put_Data>(u"Data", PQ_DISPDATA, u"property Data")
            .PropertyGet<&IDatum::get_SampleRate>(u"SampleRate", PQ_DISPSAMPLERATE,
                                                  u"property SampleRate")
            .PropertyPut<&IDatum::put_SampleRate>(u"SampleRate", PQ_DISPSAMPLERATE,
                                                  u"property SampleRate");
    return description;
}
