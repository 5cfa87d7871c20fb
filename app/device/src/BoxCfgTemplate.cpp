/*
 * Rebuilds an editable equaliser design in the project from a correction held in a box
 * configuration. RecreateTemplate climbs from the correction to its model and maker for a name,
 * reads its matrices, rebuilds missing limit or crossover data through the numerics object, and
 * adds a design under the crossover configuration of the same type. It then links the measurement
 * and the correction, and sweeps the profile's speakers for further corrections of that type. The
 * matrices are checked before anything is written, so a correction lacking filters or measurement
 * data ends the run with the project unchanged.
 */
#include "device/BoxCfgTemplate.h"

#include "pelmo/TypeLibEnums.h"
#include "pelmo/classes/CatalogueInterfaces.h"
#include "pelmo/classes/MeasureLinkInterfaces.h"
#include "pelmo/classes/RootInterfaces.h"
#include "pelmo/classes/SpeakerInterfaces.h"
#include "shell/ComError.h"
#include "shell/DataModelHelpers.h"
#include "shell/MessageSink.h"
#include "shell/NumericLock.h"
#include "shell/RindleCalls.h"
#include "shell/SafeArrayType.h"

#include <numrt/Ops.h>

#include "com/Bstr.h"
#include "com/Variant.h"

#include <cstring>

namespace {

// Works on any interface whose get_Name fills a BSTR, which lets maker, model and configuration
// share it without a common base.
template <class T> std::string NameOf(T* item)
{
    com::ComBstr name;
    ThrowIfFailed(item->get_Name(name.Put()));
    return com::Utf8FromBstr(name.Get());
}

// Expects values to hold exactly rows times columns doubles: the array is sized from the
// dimensions, but the copy is sized from the vector. Element order passes through unchanged.
numrt::Array ArrayOf(const BoxCfgMatrix& m)
{
    numrt::Array a = numrt::zeros(m.rows, m.columns);
    // An empty vector may return a null data pointer, which memcpy must not be given even for zero
    // bytes.
    if (!m.values.empty())
        std::memcpy(a.mutableRealData(), m.values.data(), m.values.size() * sizeof(double));
    return a;
}

// Copies the real part only, so the result stays valid after the array has gone.
BoxCfgMatrix MatrixOf(const numrt::Array& a)
{
    BoxCfgMatrix m{a.rows(), a.cols(), {}};
    m.values.assign(a.realData(), a.realData() + a.numel());
    return m;
}

// Leaves the identity test to the object instead of comparing pointers. A null on either side or a
// failed call counts as different, so two nulls do not match and the link searches can pass empty
// pointers.
bool SameObject(_Collectable* a, IUnknown* b)
{
    LONG same = 0;
    return a && b && SUCCEEDED(a->IsSame(b, &same)) && same;
}

// The result can be empty without an error, so callers test it or hand it to SameObject, which
// accepts null.
com::ComPtr<IMeasurement> MeasurementOf(ICorrection* correction)
{
    com::ComPtr<IMeasurement> measurement;
    ThrowIfFailed(correction->get_Measurement(measurement.Put()));
    return measurement;
}

// The two locals are reused for each value, so every get must be followed directly by its own put;
// grouping the gets would send the last value everywhere. Limit and crossover data are not copied
// here, because RecreateTemplate may have to rebuild them first.
void CopyDesignParameters(ICorrection* c, ISpkrEQDesign* t)
{
    FLOAT f = 0;
    LONG l = 0;
    ThrowIfFailed(c->get_MaxDelay(&f));
    ThrowIfFailed(t->put_MaxDelay(f));
    ThrowIfFailed(c->get_GDTol(&f));
    ThrowIfFailed(t->put_GDTol(f));
    ThrowIfFailed(c->get_MaxOffset(&f));
    ThrowIfFailed(t->put_MaxOffset(f));
    ThrowIfFailed(c->get_MagTol(&f));
    ThrowIfFailed(t->put_MagTol(f));
    ThrowIfFailed(c->get_CrossoverMethod(&l));
    ThrowIfFailed(t->put_CrossoverMethod(l));
    ThrowIfFailed(c->get_MeasSmooth(&f));
    ThrowIfFailed(t->put_MeasSmooth(f));
    ThrowIfFailed(c->get_LmtSmooth(&f));
    ThrowIfFailed(t->put_LmtSmooth(f));
    ThrowIfFailed(c->get_MeasSmoothMethod(&l));
    ThrowIfFailed(t->put_MeasSmoothMethod(l));
    ThrowIfFailed(c->get_MeasureStart(&f));
    ThrowIfFailed(t->put_MeasureStart(f));
    ThrowIfFailed(c->get_MeasureEnd(&f));
    ThrowIfFailed(t->put_MeasureEnd(f));
}

// The name is made against the collection itself, so it has to be requested again for each group
// and cannot be cached by the caller.
com::ComPtr<ISpkrCorrectionGroup> AddGroup(ISpkrCorrectionGroups* groups)
{
    std::string name;
    MakeUniqueItemName(groups, &name, 0);
    com::ComPtr<ISpkrCorrectionGroup> group;
    ThrowIfFailed(groups->Add(com::ComBstr(com::Utf16FromUtf8(name).c_str()).Get(), group.Put()));
    return group;
}

com::ComPtr<ISpkrCorrectionLinks> LinksOf(ISpkrCorrectionGroup* group)
{
    com::ComPtr<ISpkrCorrectionLinks> links;
    ThrowIfFailed(group->get_SpkrCorrectionLinks(links.Put()));
    return links;
}

// Whether a correction linked in the group was designed from the measurement.
bool GroupHasMeasurement(ISpkrCorrectionGroup* group, IMeasurement* measurement)
{
    com::ComPtr<ISpkrCorrectionLinks> links = LinksOf(group);
    LONG count = 0;
    ThrowIfFailed(links->get_Count(&count));
    // Items are numbered from 1, so count itself is the last valid index.
    for (LONG i = 1; i <= count; ++i) {
        com::ComPtr<ISpkrCorrectionLink> link;
        com::ComPtr<ICorrection> linked;
        ThrowIfFailed(links->get_Item(i, link.Put()));
        ThrowIfFailed(link->get_Correction(linked.Put()));
        // A link may carry no correction; testing it first keeps MeasurementOf from calling
        // through null.
        if (linked && SameObject(MeasurementOf(linked.Get()).Get(), measurement))
            return true;
    }
    return false;
}

// Lets RecreateTemplate link a measurement to the design once, even when several corrections were
// made from it.
bool LinksMeasurement(ISpkrMeasureLinks* links, IMeasurement* measurement)
{
    LONG count = 0;
    ThrowIfFailed(links->get_Count(&count));
    for (LONG i = 1; i <= count; ++i) {
        com::ComPtr<ISpkrMeasureLink> link;
        com::ComPtr<IMeasurement> linked;
        ThrowIfFailed(links->get_Item(i, link.Put()));
        ThrowIfFailed(link->get_Measurement(linked.Put()));
        if (SameObject(linked.Get(), measurement))
            return true;
    }
    return false;
}

} // namespace

// Filters the measurement first and derives the extents from that result, so the second call
// depends on the first. The numeric lock is held across both calls and the conversions, and at(0)
// throws if a call returned no output.
BoxCfgMatrix CRindleTemplateNumerics::Extents(const BoxCfgMatrix& filters,
                                              const BoxCfgMatrix& measurement, double sampleRate)
{
    CNumericLockScope numeric;
    const std::vector<numrt::Array> y =
        m_calls.Call("fftfilt", 1, {ArrayOf(filters), ArrayOf(measurement)});
    const std::vector<numrt::Array> e =
        m_calls.Call("fextents", 1, {y.at(0), numrt::Array(sampleRate)});
    return MatrixOf(e.at(0));
}

// Returns the new design, or null after a message box when the correction cannot be used. The
// numerics object is called only if limit or crossover data is missing.
com::ComPtr<ISpkrEQDesign> RecreateTemplate(IBoxCfg* config, IBoxCfgBank* profile, ICorrection* c,
                                            ITemplateNumerics& numerics)
{
    com::ComPtr<ICorrections> corrections;
    com::ComPtr<ISpkrEQConfig> speakerConfig;
    ThrowIfFailed(c->get_Parent(corrections.Put()));
    ThrowIfFailed(corrections->get_Parent(speakerConfig.Put()));
    // This one value decides whether crossover data is required, selects the crossover
    // configuration that receives the design, and filters the speakers in the closing loop.
    LONG type = 0;
    ThrowIfFailed(speakerConfig->get_ConfigID(&type));

    com::ComPtr<IModelConfig> modelConfig;
    com::ComPtr<IModelConfigs> modelConfigs;
    com::ComPtr<IModel> model;
    com::ComPtr<IModels> models;
    com::ComPtr<IManufacturer> maker;
    ThrowIfFailed(speakerConfig->get_ModelConfig(modelConfig.Put()));
    ThrowIfFailed(modelConfig->get_Parent(modelConfigs.Put()));
    ThrowIfFailed(modelConfigs->get_Parent(model.Put()));
    ThrowIfFailed(model->get_Parent(models.Put()));
    ThrowIfFailed(models->get_Parent(maker.Put()));
    const std::string name = NameOf(maker.Get()) + "_" + NameOf(model.Get()) +
                             "_Recreated_from Kwt_Config_" + NameOf(config);

    // Doubles for the reads below, and the project's own type again after them.
    com::ComPtr<_Root> root;
    ThrowIfFailed(c->get_RootBase(root.Put()));
    // The scope object lives until the function returns, so the writes and link calls further down
    // run under it too.
    const CSafeArrayTypeScope doubles(root.Get(), PQ_R8);

    com::ComPtr<IMeasurement> measurement = MeasurementOf(c);
    com::ComVariant limitValue, crossoverValue, dataValue, measured;
    ThrowIfFailed(c->get_LimitData(&limitValue));
    ThrowIfFailed(c->get_CrossoverData(&crossoverValue));
    ThrowIfFailed(c->get_Data(&dataValue));
    // Without a measurement the variant stays unset, and the emptiness test below decides what
    // happens.
    if (measurement)
        ThrowIfFailed(measurement->get_Data(&measured));
    const BoxCfgMatrix filters = MatrixOfVariant(dataValue);
    const BoxCfgMatrix measurementData = MatrixOfVariant(measured);
    if (filters.IsEmpty() || measurementData.IsEmpty()) {
        AfxMessageBox(kCorruptedCorrection, MB_OK);
        return nullptr;
    }
    const bool noLimits = MatrixOfVariant(limitValue).IsEmpty();
    // Missing crossover data matters for these two types only. Any other type with limits present
    // goes on without a warning, and its empty crossover value is copied to the design.
    const bool noCrossovers =
        MatrixOfVariant(crossoverValue).IsEmpty() && (type == PQ_BIAMP || type == PQ_TRIAMP);
    if (noLimits || noCrossovers) {
        AfxMessageBox(kOldCorrectionWarning, MB_OK | MB_ICONWARNING);
        LONG rate = 48000;
        ThrowIfFailed(c->get_SampleRate(&rate));
        const BoxCfgMatrix extents = numerics.Extents(filters, measurementData, rate);
        if (noLimits) {
            com::ComVariant value;
            FloatVariantOfMatrix(RecreatedLimitData(extents), &value);
            // The rebuilt data is stored in the correction itself, not just in the new design.
            ThrowIfFailed(c->put_LimitData(value));
        }
        if (noCrossovers) {
            com::ComVariant value;
            FloatVariantOfMatrix(RecreatedCrossoverData(extents, type), &value);
            ThrowIfFailed(c->put_CrossoverData(value));
        }
        // A COM getter overwrites its output variant without freeing the old content, so both are
        // cleared before being read again.
        limitValue.Clear();
        crossoverValue.Clear();
        ThrowIfFailed(c->get_LimitData(&limitValue));
        ThrowIfFailed(c->get_CrossoverData(&crossoverValue));
    }

    com::ComPtr<IProject> project;
    com::ComPtr<ICrossoverConfigs> crossovers;
    com::ComPtr<ICrossoverConfig> crossover;
    com::ComPtr<ISpkrEQDesigns> designs;
    com::ComPtr<ISpkrEQDesign> design;
    ThrowIfFailed(c->get_Root(project.Put()));
    ThrowIfFailed(project->get_CrossoverConfigs(crossovers.Put()));
    ThrowIfFailed(crossovers->get_Item(type, crossover.Put()));
    ThrowIfFailed(crossover->get_SpkrEQDesigns(designs.Put()));
    ThrowIfFailed(designs->Add(com::ComBstr(com::Utf16FromUtf8(name).c_str()).Get(), design.Put()));
    ThrowIfFailed(design->put_LimitData(limitValue));
    ThrowIfFailed(design->put_CrossoverData(crossoverValue));
    CopyDesignParameters(c, design.Get());

    com::ComPtr<ISpkrMeasureLinks> measureLinks;
    com::ComPtr<ISpkrCorrectionGroups> groups;
    ThrowIfFailed(design->get_SpkrMeasureLinks(measureLinks.Put()));
    ThrowIfFailed(design->get_SpkrCorrectionGroups(groups.Put()));
    com::ComPtr<ISpkrMeasureLink> measureLink;
    // The starting correction is linked before the sweep, so the duplicate checks in the loop
    // already count its measurement.
    ThrowIfFailed(measureLinks->Add(measurement.Get(), measureLink.Put()));
    com::ComPtr<ISpkrCorrectionGroup> group = AddGroup(groups.Get());
    com::ComPtr<ISpkrCorrectionLink> link;
    ThrowIfFailed(LinksOf(group.Get())->Add(c, link.Put()));

    com::ComPtr<IBoxCfgSpkrs> speakers;
    ThrowIfFailed(profile->get_Spkrs(speakers.Put()));
    LONG count = 0;
    ThrowIfFailed(speakers->get_Count(&count));
    for (LONG i = 1; i <= count; ++i) {
        com::ComPtr<IBoxCfgSpkr> speaker;
        com::ComPtr<ICorrection> d;
        LONG mode = 0, speakerType = 0;
        ThrowIfFailed(speakers->get_Item(i, speaker.Put()));
        ThrowIfFailed(speaker->get_Correction(d.Put()));
        ThrowIfFailed(speaker->get_Mode(&mode));
        ThrowIfFailed(speaker->get_ConfigID(&speakerType));
        // Skips speakers without a correction, in another mode or of another type, and the
        // starting correction, which is already linked.
        if (!d || mode != PQ_FM_CORRECTION || SameObject(d.Get(), c) || speakerType != type)
            continue;
        com::ComPtr<IMeasurement> own = MeasurementOf(d.Get());
        if (!own)
            continue;
        if (!LinksMeasurement(measureLinks.Get(), own.Get())) {
            com::ComPtr<ISpkrMeasureLink> added;
            ThrowIfFailed(measureLinks->Add(own.Get(), added.Put()));
        }
        // Corrections of one measurement go into groups of their own.
        if (GroupHasMeasurement(group.Get(), own.Get()))
            group = AddGroup(groups.Get());
        com::ComPtr<ISpkrCorrectionLink> added;
        ThrowIfFailed(LinksOf(group.Get())->Add(d.Get(), added.Put()));
    }
    return design;
}
