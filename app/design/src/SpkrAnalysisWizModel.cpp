/*
 * Supplies the decisions behind a speaker analysis wizard: which page comes next, which tree items
 * can be picked, which crossover and band values to start from, and the design finally written to
 * the project. Checked tree items are resolved to measurements, whose data feeds the crossover
 * estimate. That estimate and the chosen configuration set the calibration defaults, which are
 * listed for display and then stored in a new design. The steps share member fields instead of
 * passing results, so the estimate has to run before the defaults, and the defaults before the
 * design is created.
 */
#include "design/SpkrAnalysisWizModel.h"

#include "workspace/PelmTreeModel.h"

#include "com/Bstr.h"
#include "com/SafeArray.h"
#include "pelmo/PelmoErrors.h"
#include "pelmo/TypeLibEnums.h"
#include "pelmo/classes/CatalogueInterfaces.h"
#include "pelmo/classes/ClassIids.h"
#include "pelmo/classes/MeasureLinkInterfaces.h"
#include "pelmo/classes/SpeakerInterfaces.h"
#include "shell/ComError.h"
#include "shell/DataModelHelpers.h"
#include "shell/DebugDump.h"
#include "shell/ErrorReport.h"
#include "shell/MatrixConvert.h"
#include "shell/MessageSink.h"
#include "shell/NumericLock.h"
#include "shell/RindleCalls.h"
#include "shell/SmallHelpers.h"

#include <numrt/Numrt.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>

namespace {

std::string Text(BSTR text)
{
    return com::Utf8FromBstr(text);
}

// The result is limited to 63 characters, because snprintf cuts off whatever does not fit in the
// buffer.
std::string Format(const char* format, double value)
{
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// The value travels as a long, so the format needs %ld even when the caller passes an int.
std::string FormatInt(const char* format, long value)
{
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// The configuration id of a measurement's speaker configuration: Parent, Parent, ModelConfig,
// Config, ConfigID.
LONG ConfigIdOf(IMeasurement* measurement)
{
    com::ComPtr<IMeasurements> measurements;
    com::ComPtr<ISpkrEQConfig> speakerConfig;
    com::ComPtr<IModelConfig> modelConfig;
    com::ComPtr<IConfig> config;
    // Each step depends on the object fetched by the one before it, and a failed step throws, so
    // the initial zero below is not handed back as an id after a failure.
    ThrowIfFailed(measurement->get_Parent(measurements.Put()));
    ThrowIfFailed(measurements->get_Parent(speakerConfig.Put()));
    ThrowIfFailed(speakerConfig->get_ModelConfig(modelConfig.Put()));
    ThrowIfFailed(modelConfig->get_Config(config.Put()));
    LONG id = 0;
    ThrowIfFailed(config->get_ConfigID(&id));
    return id;
}

// A 4-byte float table of `rows` x `columns`, column-major.
com::ComVariant FloatTable(const std::vector<float>& values, ULONG rows, ULONG columns)
{
    // The first bound is the leftmost dimension, whose index runs fastest in memory. Values of one
    // column therefore lie side by side: a 5 x 2 table is five floats for the first column, then
    // five for the second.
    SAFEARRAYBOUND bounds[2] = {{rows, 0}, {columns, 0}};
    SAFEARRAY* array = SafeArrayCreate(VT_R4, 2, bounds);
    if (!array)
        ThrowIfFailed(E_OUTOFMEMORY);
    void* data = nullptr;
    SafeArrayAccessData(array, &data);
    // The length of the copy comes from the vector, not from the bounds, so callers must pass
    // exactly rows times columns values.
    std::copy(values.begin(), values.end(), static_cast<float*>(data));
    SafeArrayUnaccessData(array);
    com::ComVariant table;
    // The type tag has to match the element type given to SafeArrayCreate, since readers of the
    // variant rely on it. The array is handed to the variant here and is not destroyed by this
    // function.
    V_VT(&table) = VT_ARRAY | VT_R4;
    V_ARRAY(&table) = array;
    return table;
}

// Cuts toward zero to a multiple of step. Truncated(2347, 10) takes 234.7 to 234 and returns 2340;
// Truncated(100, 6) returns 96.
int Truncated(double value, int step)
{
    return static_cast<int>(value / step) * step;
}

// Clamps to 48 through 300. Both ends are multiples of 6, so the later truncation to steps of 6
// cannot push a clamped slope below 48.
double LimitedSlope(double slope)
{
    if (slope <= 48)
        return 48;
    if (slope >= 300)
        return 300;
    return slope;
}

} // namespace

// Replaces the earlier selection. Null entries are dropped, so an empty list afterwards means
// there is no usable preset, which is what the page skipping tests.
void CSpkrAnalysisWizModel::SetPresetItems(const std::vector<IDispatch*>& items)
{
    m_PresetItems.clear();
    for (IDispatch* item : items)
        if (item)
            m_PresetItems.emplace_back(item);
}

// Adopts the configuration of the preset items if they all share one. Without presets both the
// flag and the configuration stay as they were; with differing ids or a COM failure the flag ends
// false and the configuration is not changed.
void CSpkrAnalysisWizModel::TakePresetConfiguration()
{
    if (m_PresetItems.empty())
        return;
    m_bConfigAgreed = false;
    try {
        std::optional<LONG> agreed;
        bool same = true;
        for (const auto& item : m_PresetItems) {
            const com::ComPtr<IMeasurement> measurement = MeasurementOf(item.Get());
            // An item that leads to no measurement counts as a failure of the whole preset, unlike
            // in the later steps, where such items are passed over.
            if (!measurement)
                ThrowIfFailed(E_NOINTERFACE);
            const LONG id = ConfigIdOf(measurement.Get());
            if (agreed && *agreed != id)
                same = false;
            // Each id is compared with the one before it. One mismatch clears the flag for good,
            // so ids 2, 3, 3 still count as differing.
            agreed = id;
        }
        m_bConfigAgreed = same;
        if (same)
            m_nConfig = static_cast<int>(*agreed);
    } catch (const _com_error&) {
        // The configuration page asks instead.
        m_bConfigAgreed = false;
    }
}

// The configuration page is left out only when presets exist and agree, so a mixed selection still
// gets asked. Both page searches rely on this test, which keeps forward and backward steps
// consistent.
bool CSpkrAnalysisWizModel::IsPageSkipped(int page) const
{
    switch (page) {
    case kPageOldNew:
        return !m_PresetItems.empty();
    case kPageCfg:
        return !m_PresetItems.empty() && m_bConfigAgreed;
    case kPageWarning:
        return m_bSeveralMeasurements;
    default:
        return false;
    }
}

// Finds the next page that is not skipped, starting from index, or from the active page when index
// is -1. A skipped page becomes the new starting point of a recursive call, so several in a row
// are passed over. No value comes back when the last page is reached.
std::optional<int> CSpkrAnalysisWizModel::NextPage(int index, int active) const
{
    const int from = index == -1 ? active : index;
    if (from + 1 >= kPageCount)
        return std::nullopt;
    if (IsPageSkipped(from + 1))
        return NextPage(from + 1, active);
    return from + 1;
}

// Mirror of NextPage. The recursion passes from - 1 only after checking that it is not negative,
// so a page number cannot be mistaken for the -1 that stands for the active page.
std::optional<int> CSpkrAnalysisWizModel::PrevPage(int index, int active) const
{
    const int from = index == -1 ? active : index;
    if (from - 1 < 0)
        return std::nullopt;
    if (IsPageSkipped(from - 1))
        return PrevPage(from - 1, active);
    return from - 1;
}

// Walks the checked tree items in the tree's own order. Items without an object are left out, so
// the result can be shorter than the number of check marks.
std::vector<com::ComPtr<IUnknown>> CSpkrAnalysisWizModel::CheckedItems(const CPelmTreeModel& tree)
{
    std::vector<com::ComPtr<IUnknown>> items;
    com::ComPtr<IUnknown> object;
    for (auto* item = tree.GetFirstCheckedItem(&object); item;
         item = tree.GetNextCheckedItem(item, &object))
        if (object)
            items.push_back(object);
    return items;
}

// Accepts a measurement itself or an experiment link that points to one. Anything else, including
// null, gives an empty pointer. The result code of the link call is not passed on, so callers must
// test the pointer.
com::ComPtr<IMeasurement> CSpkrAnalysisWizModel::MeasurementOf(IUnknown* item)
{
    if (!item)
        return {};
    if (auto measurement = com::QueryAs<IMeasurement>(item))
        return measurement;
    com::ComPtr<IMeasurement> target;
    if (auto link = com::QueryAs<IExpMeasureLink>(item))
        link->get_Measurement(target.Put());
    return target;
}

// The step grows with the frequency: 10 below 100, 100 below 1000, 500 below 15000. A value of 99
// is handled in steps of 10 but 100 in steps of 100, and from 15000 up the value is returned
// unchanged.
float CSpkrAnalysisWizModel::RoundLowestFrequency(float f)
{
    const auto to = [f](float step) { return static_cast<float>(RoundFloat(f / step)) * step; };
    if (f < 100)
        return to(10);
    if (f < 1000)
        return to(100);
    if (f < 15000)
        return to(500);
    return f;
}

// Sets the frequency range and, for bi-amp and tri-amp only, estimates the crossovers from the
// checked measurements. It returns 1 whether or not an estimate was made, so the outcome shows
// only in the fields. Exceptions during the estimate are reported, not passed on.
int CSpkrAnalysisWizModel::EstimateCrossover(const std::vector<com::ComPtr<IUnknown>>& checked,
                                             IRindleCalls& calls)
{
    m_fLowFreq = 20.0f;
    m_fHighFreq = m_nConfig == PQ_SUBWOOFER ? 500.0f : 20000.0f;
    if (m_nConfig != PQ_BIAMP && m_nConfig != PQ_TRIAMP)
        return 1;
    CNumericLockScope lock;
    // Emptying both arrays first keeps results of an earlier run from being used when this one
    // finds no data or fails; ApplyCalibrationDefaults takes a wrong length as no estimate.
    m_XoverFreqs = CMklArray();
    m_XoverSlopes = CMklArray();
    try {
        numrt::Array x, rates;
        int count = 0;
        std::vector<double> rateRow;
        for (const auto& item : checked) {
            const com::ComPtr<IMeasurement> measurement = MeasurementOf(item.Get());
            if (!measurement)
                continue;
            com::ComVariant data;
            ThrowIfFailed(measurement->get_Data(&data));
            if (!(V_VT(&data) & VT_ARRAY) || !V_ARRAY(&data))
                continue;
            numrt::Array columns;
            SafeArrayToMatlab(data, columns);
            if (columns.isEmpty())
                continue;
            // The first usable measurement starts the matrix and later ones are joined to it
            // through addz. The count rises only after the sample rate has been read, so the count
            // and the list of rates stay in step.
            x = count == 0 ? columns : calls.Call("addz", 1, {x, columns})[0];
            LONG rate = 0;
            ThrowIfFailed(measurement->get_SampleRate(&rate));
            rateRow.push_back(static_cast<double>(rate));
            ++count;
        }
        // Nothing to estimate from: the defaults stand.
        if (count == 0)
            return 1;
        const numrt::Array speakers(static_cast<double>(count));
        rates = DoublesToMatlab(rateRow.data(), static_cast<int>(rateRow.size()));
        SaveMatlabDebugFile("estxover.mat",
                            {{"x", &x}, {"SPEAKERS", &speakers}, {"SRATE", &rates}});
        const std::vector<numrt::Array> out = calls.Call("estimatexover", 4, {x, speakers, rates});
        const numrt::Array& q = out[2];
        // One value at or below 1.3 rejects the whole estimate: 1.5 and 1.2 leave both arrays
        // empty, and the default crossovers apply. If there are no values at all, the flag stays
        // true.
        bool sharp = true;
        for (int k = 1; k <= q.numel(); ++k)
            sharp = sharp && q.value(k) > 1.3;
        if (sharp) {
            MatlabToMkl(out[0], m_XoverFreqs);
            MatlabToMkl(out[1], m_XoverSlopes);
        }
        // The lowest frequency is taken over even when the crossover estimate was rejected.
        if (out[3].numel() > 0)
            m_fLowFreq = RoundLowestFrequency(static_cast<float>(out[3].value(1)));
    } catch (...) {
        ReportCurrentException();
    }
    return 1;
}

// Sets fixed defaults first, then replaces the crossover values with the estimate if it has the
// expected number of entries and lies in range. It reads m_nConfig and the arrays filled by
// EstimateCrossover, so it must run after both are settled.
void CSpkrAnalysisWizModel::ApplyCalibrationDefaults(bool analog96k)
{
    m_nSampleRate = analog96k ? 96000 : 48000;
    m_nXoverFreq = 2000;
    m_nXoverSlope = 96;
    m_nUpperXover = 2000;
    m_nLowerXover = 500;
    try {
        switch (m_nConfig) {
        case PQ_SINGLEAMP:
        case PQ_SUBWOOFER:
            m_nBoostCutBands = 1;
            break;
        case PQ_BIAMP:
            m_nBoostCutBands = 2;
            if (m_XoverFreqs.Length() == 1 && m_XoverSlopes.Length() == 1) {
                const double f = m_XoverFreqs.GetAt(1).re;
                const double slope = LimitedSlope(m_XoverSlopes.GetAt(1).re);
                // Frequency and slope are replaced together or not at all. An estimate of 2347
                // with slope 100 gives 2340 and 96, while 1900 keeps the defaults of 2000 and 96.
                if (f >= 2000 && f <= 4000) {
                    m_nXoverFreq = Truncated(f, 10);
                    m_nXoverSlope = Truncated(slope, 6);
                }
            }
            break;
        case PQ_TRIAMP:
            m_nBoostCutBands = 3;
            if (m_XoverFreqs.Length() == 2 && m_XoverSlopes.Length() == 2) {
                const double f1 = m_XoverFreqs.GetAt(1).re, f2 = m_XoverFreqs.GetAt(2).re;
                const double s1 = LimitedSlope(m_XoverSlopes.GetAt(1).re);
                const double s2 = LimitedSlope(m_XoverSlopes.GetAt(2).re);
                // Both crossovers must be in order and in range, or neither is used. With 457 and
                // 2345 and slopes 100 and 61, the results are 450 and 2340, and the single shared
                // slope is the smaller of 96 and 60.
                if (f1 < f2 && f1 >= 100 && f1 <= 1500 && f2 >= 2000 && f2 <= 4000) {
                    m_nLowerXover = Truncated(f1, 10);
                    m_nUpperXover = Truncated(f2, 10);
                    m_nXoverSlope = std::min(Truncated(s1, 6), Truncated(s2, 6));
                }
            }
            break;
        default:
            break;
        }
    } catch (...) {
        // The values set so far stand.
    }
}

// Building the list also resets the calibration fields through ApplyCalibrationDefaults. Calling
// it again discards values changed in between, and CreateCalibrationTemplate later writes what
// these fields hold.
std::vector<CSpkrAnalysisWizModel::ParameterRow>
CSpkrAnalysisWizModel::FillParameterList(bool analog96k)
{
    ApplyCalibrationDefaults(analog96k);
    std::vector<ParameterRow> rows;
    rows.push_back({"Sample Rate", FormatInt("%ld Hz", m_nSampleRate)});
    static const char* const kNames[] = {"Single-Amp", "Bi-Amp", "Tri-Amp", "Subwoofer"};
    // Configuration ids start at 1 and the name table at 0. An id outside 1 to 4 gets no row
    // instead of reading past the table.
    if (m_nConfig >= 1 && m_nConfig <= 4)
        rows.push_back({"Configuration", kNames[m_nConfig - 1]});
    if (m_nConfig == PQ_BIAMP) {
        rows.push_back({"Crossover frequency 1", FormatInt("%ld Hz", m_nXoverFreq)});
        rows.push_back({"Crossover slope", FormatInt("%ld dB/Octave", m_nXoverSlope)});
        rows.push_back({"Crossover type", "Linear phase"});
    } else if (m_nConfig == PQ_TRIAMP) {
        // For tri-amp the upper crossover is number 1 and the lower number 2, the same order in
        // which the design's crossover table is filled.
        rows.push_back({"Crossover frequency 1", FormatInt("%ld Hz", m_nUpperXover)});
        rows.push_back({"Crossover frequency 2", FormatInt("%ld Hz", m_nLowerXover)});
        rows.push_back({"Crossover slope", FormatInt("%ld dB/Octave", m_nXoverSlope)});
        rows.push_back({"Crossover type", "Linear phase"});
    }
    // The smoothing and the two tolerances below are literals, not read from a design. They repeat
    // the 1.0, 0.5 and 0.2 that CreateCalibrationTemplate stores, so a change has to be made in
    // both places.
    rows.push_back({"Smoothing amount", FormatInt("%ld %%", 100)});
    rows.push_back({"Number of boost/cut bands", FormatInt("%ld", m_nBoostCutBands)});
    // What the template stores, as the design reads it: the lower limit's size bounds the boost,
    // the upper limit the cut, which is shown as the negative gain it allows.
    rows.push_back({"Default boost limit", Format("%.0f", -kTemplateLowerLimitDb)});
    rows.push_back({"Default cut limit", Format("%.0f", -kTemplateUpperLimitDb)});
    rows.push_back({"Group Delay tolerance", Format("%.1f ms", 0.5)});
    rows.push_back({"Magnitude tolerance", Format("%.1f dB", 0.2)});
    return rows;
}

// Divides the range into bands of equal width on a logarithmic scale. Each gets its geometric
// centre and the factor from there to either edge. For 20 to 20000 and three bands the factor is
// about 3.16 and the centres about 63, 632 and 6325, so the first band spans 20 to 200. A count or
// limit that is not positive gives no bands.
std::vector<CalibrationBand> CSpkrAnalysisWizModel::LimitBands(double low, double high, int count)
{
    std::vector<CalibrationBand> bands;
    if (count <= 0 || low <= 0 || high <= 0)
        return bands;
    const double step = std::log(high / low) / count;
    for (int j = 0; j < count; ++j)
        bands.push_back({low * std::exp((j + 0.5) * step), std::exp(step / 2)});
    return bands;
}

// Goes from the project through the crossover configuration with this id to its designs. A null
// project or a failed step gives an empty pointer instead of an exception, so callers must test
// the result.
com::ComPtr<ISpkrEQDesigns> CSpkrAnalysisWizModel::TemplatesOf(IProject* project, int config)
{
    if (!project)
        return {};
    com::ComPtr<ICrossoverConfigs> crossovers;
    com::ComPtr<ICrossoverConfig> crossover;
    com::ComPtr<ISpkrEQDesigns> designs;
    if (FAILED(project->get_CrossoverConfigs(crossovers.Put())) || !crossovers ||
        FAILED(crossovers->get_Item(config, crossover.Put())) || !crossover ||
        FAILED(crossover->get_SpkrEQDesigns(designs.Put())))
        return {};
    return designs;
}

// Adds a design to the project, links the checked measurements and writes the calibration fields
// into it. An empty pointer means it was cancelled or failed. COM errors are reported here, other
// exceptions end quietly, and both paths switch events back on.
com::ComPtr<ISpkrEQDesign> CSpkrAnalysisWizModel::CreateCalibrationTemplate(
    IProject* project, const std::vector<com::ComPtr<IUnknown>>& checked, const std::string& name,
    const std::function<void(bool resume)>& suspendEvents, int* designType)
{
    int type = m_nConfig - 1;
    // Cancel leaves before anything is created and before designType is written; OK goes on with
    // type 0.
    if (type < 0 || type > 3) {
        if (AfxMessageBox(kSpkrAnalysisTypeNotImplemented, MB_OKCANCEL) == IDCANCEL)
            return {};
        type = 0;
    }
    if (designType)
        *designType = type;
    bool suspended = false;
    // The flag makes this harmless to call twice. That matters because the handlers below call it
    // too, possibly after the normal path has already resumed events.
    const auto resume = [&] {
        if (suspended && suspendEvents)
            suspendEvents(true);
        suspended = false;
    };
    try {
        const com::ComPtr<ISpkrEQDesigns> designs = TemplatesOf(project, m_nConfig);
        if (!designs)
            return {};
        std::string made = name;
        if (made.empty())
            MakeUniqueItemName(designs.Get(), &made, 0);
        if (suspendEvents)
            suspendEvents(false);
        suspended = true;
        com::ComPtr<ISpkrEQDesign> design;
        designs->Add(com::ComBstr(com::Utf16FromUtf8(made)), design.Put());
        if (!design) {
            resume();
            return {};
        }

        // Start and end of a measurement may come in either order, so the smaller counts as its
        // start. FLT_MAX marks that no measurement has been linked yet.
        float start = FLT_MAX, latestEnd = 0, latestStart = 0;
        com::ComPtr<ISpkrMeasureLinks> links;
        ThrowIfFailed(design->get_SpkrMeasureLinks(links.Put()));
        for (const auto& item : checked) {
            const com::ComPtr<IMeasurement> measurement = MeasurementOf(item.Get());
            if (!measurement)
                continue;
            com::ComPtr<ISpkrMeasureLink> link;
            const HRESULT hr = links->Add(measurement.Get(), link.Put());
            // A measurement checked twice is linked once.
            if (hr == PelmoErrorResult(IDS_E_DUPLICATENAME))
                continue;
            ThrowIfFailed(hr);
            float s = 0, e = 0;
            ThrowIfFailed(measurement->get_MeasureStart(&s));
            ThrowIfFailed(measurement->get_MeasureEnd(&e));
            start = std::min(start, std::min(s, e));
            latestEnd = std::max(latestEnd, std::max(s, e));
            latestStart = std::max(latestStart, std::min(s, e));
        }
        if (start == FLT_MAX)
            start = 0;
        // Without a usable end the window is 50 long; with nothing linked it runs from 0 to 50.
        if (latestEnd == 0)
            latestEnd = start + 50;
        const bool subwoofer = m_nConfig == PQ_SUBWOOFER;
        ThrowIfFailed(design->put_MeasureStart(start));
        // Outside the subwoofer case the window reaches at least 6 past the latest start. A single
        // measurement from 2 to 4 gives an end of 8, not 4. A subwoofer ignores the measured ends
        // and uses the latest start plus 100.
        ThrowIfFailed(design->put_MeasureEnd(subwoofer ? latestStart + 100
                                                       : std::max(latestEnd, latestStart + 6)));
        float end = 0;
        ThrowIfFailed(design->get_MeasureEnd(&end));
        // The end is read back from the design, so the limit follows the value it actually holds.
        // An end of 8 gives 125 and an end of 50 gives 20. Zero is caught to avoid the division.
        const float windowFreq = subwoofer || end == 0 ? 0.0f : 1000.0f / end;

        if (m_nConfig == PQ_BIAMP || m_nConfig == PQ_TRIAMP) {
            std::vector<float> table;
            if (m_nConfig == PQ_BIAMP) {
                table = {static_cast<float>(m_nXoverFreq), static_cast<float>(m_nXoverSlope)};
            } else {
                // One column per crossover, frequency then slope, with the upper crossover first.
                // The shared slope is written into both columns.
                table = {static_cast<float>(m_nUpperXover), static_cast<float>(m_nXoverSlope),
                         static_cast<float>(m_nLowerXover), static_cast<float>(m_nXoverSlope)};
            }
            ThrowIfFailed(design->put_CrossoverMethod(PQ_LINEAR_PHASE));
            ThrowIfFailed(design->put_CrossoverData(
                FloatTable(table, 2, static_cast<ULONG>(table.size() / 2))));
        }

        float low = static_cast<float>(Truncated(m_fLowFreq, 10));
        // The bands start at the highest of the estimated low frequency, the window's limit and
        // 20. An estimate of 40 with a window limit of 125 starts them at 125.
        low = std::max({low, windowFreq, 20.0f});
        const float high = std::min(static_cast<float>(Truncated(m_fHighFreq, 10)), 23000.0f);
        const std::vector<CalibrationBand> bands = LimitBands(low, high, m_nBoostCutBands);
        if (!bands.empty()) {
            std::vector<float> limits;
            // Every band adds exactly five values in this order, matching the five rows of the
            // table created below.
            for (const CalibrationBand& band : bands)
                limits.insert(limits.end(), {static_cast<float>(band.x), static_cast<float>(band.w),
                                             kTemplateUpperLimitDb, kTemplateLowerLimitDb, 0.0f});
            ThrowIfFailed(
                design->put_LimitData(FloatTable(limits, 5, static_cast<ULONG>(bands.size()))));
        }

        ThrowIfFailed(design->put_MaxDelay(3.0f));
        ThrowIfFailed(design->put_GDTol(0.5f));
        ThrowIfFailed(design->put_MagTol(0.2f));
        // Events are resumed before the last two settings, so smoothing and sample rate are
        // written with events on again.
        resume();
        ThrowIfFailed(design->put_MeasSmooth(1.0f));
        ThrowIfFailed(design->put_SampleRate(m_nSampleRate));
        return design;
    } catch (const _com_error& error) {
        resume();
        ReportComError(error, 0);
    } catch (...) {
        resume();
    }
    return {};
}

// Proposes a name from what the checked measurements have in common: a shared experiment first,
// then a shared model, then a shared manufacturer. If they share none of these, MakeUniqueItemName
// starts from an empty text. Failures give an empty string, for which CreateCalibrationTemplate
// makes up its own name.
std::string CSpkrAnalysisWizModel::BuildDefaultTemplateName(
    IProject* project, const std::vector<com::ComPtr<IUnknown>>& checked) const
{
    try {
        bool sameMaker = true, sameModel = true, sameExperiment = true;
        std::string maker, model;
        com::ComPtr<IExperiment> experiment;
        for (const auto& item : checked) {
            const com::ComPtr<IMeasurement> measurement = MeasurementOf(item.Get());
            if (!measurement)
                continue;
            com::ComPtr<IMeasurements> measurements;
            com::ComPtr<ISpkrEQConfig> speakerConfig;
            com::ComPtr<IModelConfig> modelConfig;
            ThrowIfFailed(measurement->get_Parent(measurements.Put()));
            ThrowIfFailed(measurements->get_Parent(speakerConfig.Put()));
            ThrowIfFailed(speakerConfig->get_ModelConfig(modelConfig.Put()));
            com::ComBstr makerName, modelName;
            ThrowIfFailed(modelConfig->get_ManufacturerName(makerName.Put()));
            ThrowIfFailed(modelConfig->get_ModelName(modelName.Put()));
            com::ComPtr<IExperiment> current;
            ThrowIfFailed(measurement->get_Experiment(current.Put()));

            const std::string currentMaker = Text(makerName.Get());
            // An empty maker means that no name has been seen so far, so comparing starts with the
            // first measurement that supplies one. The model below is handled the same way.
            if (sameMaker && !maker.empty() && currentMaker != maker)
                sameMaker = false;
            if (maker.empty())
                maker = currentMaker;
            const std::string currentModel = Text(modelName.Get());
            if (sameModel && !model.empty() && currentModel != model)
                sameModel = false;
            if (model.empty())
                model = currentModel;
            if (sameExperiment && experiment) {
                LONG same = 0;
                // The objects are asked whether they are the same, since two interface pointers
                // can differ and still stand for one experiment.
                com::QueryAs<_Collectable>(experiment.Get())->IsSame(current.Get(), &same);
                if (!same)
                    sameExperiment = false;
            }
            if (!experiment)
                experiment = current;
        }

        std::string proposal;
        if (sameExperiment && experiment) {
            com::ComBstr experimentName;
            ThrowIfFailed(experiment->get_Name(experimentName.Put()));
            proposal = Text(experimentName.Get());
            com::ComPtr<IModelConfig> experimentConfig;
            if (SUCCEEDED(experiment->get_ModelConfig(experimentConfig.Put())) &&
                experimentConfig) {
                com::ComBstr full;
                ThrowIfFailed(experimentConfig->get_FQName(full.Put()));
                proposal = Text(full.Get()) + "/" + proposal;
            }
        } else if (sameModel && !model.empty()) {
            proposal = maker.empty() ? model : maker + "/" + model;
        } else if (sameMaker && !maker.empty()) {
            proposal = maker;
        }

        const com::ComPtr<ISpkrEQDesigns> designs = TemplatesOf(project, m_nConfig);
        if (!designs)
            return {};
        if (!proposal.empty()) {
            proposal += " Template ";
            MakeUniqueItemName(designs.Get(), &proposal, 2);
        } else {
            MakeUniqueItemName(designs.Get(), &proposal, 0);
        }
        std::replace(proposal.begin(), proposal.end(), '/', '_');
        return proposal;
    } catch (...) {
        return {};
    }
}

// The tests run from top to bottom and the first match decides. Objects that match none of them
// get 15, whereas FilterMeasurements answers 0 for what it does not know.
BYTE CSpkrAnalysisWizModel::FilterTemplates(IUnknown* object)
{
    if (!object)
        return 0;
    if (AnswersAny(object,
                   {IID_ISpeakerEQs, IID_IRoomEQs, IID_IExperiments, IID_IBoxCfgs, IID_IData}))
        return 0;
    if (AnswersAny(object, {IID_ISpkrEQDesign}))
        return 9;
    if (AnswersAny(object, {IID_ICrossoverConfig}))
        return 5;
    if (AnswersAny(object, {IID_ISpkrEQDesigns, IID_ICrossoverConfigs, IID__Root}))
        return 4;
    return 15;
}

BYTE CSpkrAnalysisWizModel::FilterMeasurements(IUnknown* object) const
{
    if (!object)
        return 0;
    // A speaker configuration gets a nonzero answer only if its id equals the chosen one, so the
    // result depends on m_nConfig being set before the tree is filtered. A missing configuration
    // or a failed id call gives 0.
    if (auto speakerConfig = com::QueryAs<ISpkrEQConfig>(object)) {
        com::ComPtr<IConfig> config;
        speakerConfig->get_Config(config.Put());
        if (!config)
            return 0;
        LONG id = 0;
        if (SUCCEEDED(config->get_ConfigID(&id)) && id == m_nConfig)
            return 4;
        return 0;
    }
    if (AnswersAny(object, {IID_IMeasurement, IID_IExpMeasureLink}))
        return 11;
    if (AnswersAny(object, {IID_ISpkrEQConfigs, IID_IMeasurements, IID_IExpMeasureLinks}))
        return 4;
    if (AnswersAny(object, {IID_ISpeakerEQ}))
        return 13;
    if (AnswersAny(object, {IID_ISpeakerEQs, IID_IExperiments}))
        return 5;
    if (AnswersAny(object, {IID__Root}))
        return 4;
    return 0;
}

// Returns the index of the first entry that equals the tri-amp name regardless of case. The answer
// is -1 if there is none or if the model version is not 1, so callers must check before removing
// anything.
int CSpkrAnalysisWizModel::TriAmpEntryToRemove(const std::vector<std::string>& entries,
                                               int modelVersion)
{
    if (modelVersion != 1)
        return -1;
    const auto lower = [](std::string s) {
        // The character is taken as unsigned because tolower is undefined for negative values
        // other than EOF, which a plain char can hold for non-ASCII text.
        std::transform(s.begin(), s.end(), s.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        return s;
    };
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (lower(entries[i]) == lower(kTriAmpConfigName))
            return static_cast<int>(i);
    return -1;
}

// Turns a configuration id starting at 1 into a list index starting at 0. Ids below 2 select the
// first entry, and 3 selects index 2. An index beyond the list gives -1, as does an empty list.
int CSpkrAnalysisWizModel::ConfigSelection(int activeConfig, int count)
{
    const int index = activeConfig < 2 ? 0 : activeConfig - 1;
    return index < count ? index : -1;
}
