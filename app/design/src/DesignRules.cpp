/*
 * Gives the speaker design its fixed rules: which charts, plots, views and commands belong to a
 * speaker mode or chart kind, which worker level a chart asks for, and how readouts and hints are
 * worded and laid out. The first functions turn a configuration id into a mode, and most of the
 * chart rules then depend on that mode or on the chart kind. A second group asks the COM data
 * model whether an item may join a design or is already linked to it. Those queries throw
 * internally through ThrowIfFailed and catch at the outer function, each with its own answer on
 * failure. Apart from the one-time flag in CAutoScaleNotice, nothing is remembered between calls.
 */
#include "design/DesignRules.h"

#include "pelmo/TypeLibEnums.h"
#include "pelmo/classes/CorrectionInterfaces.h"
#include "pelmo/classes/MeasureLinkInterfaces.h"
#include "pelmo/classes/RootInterfaces.h"
#include "pelmo/classes/SpeakerInterfaces.h"
#include "shell/ComError.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace design_rules {

// The mode is the configuration id less one. An id outside the known range gives -1, which the
// document factory tests before it creates plots.
int ModeOfConfigId(LONG configId)
{
    return configId >= PQ_SINGLEAMP && configId <= PQ_SUBWOOFER ? static_cast<int>(configId) - 1
                                                                : -1;
}

// Ids 1 to 3 are their own driver count, and the subwoofer id counts as one driver. Other ids give
// 0, including the 0 that DesignConfigId returns on failure.
int DriverCountOfConfigId(LONG configId)
{
    if (configId >= 1 && configId <= 3)
        return static_cast<int>(configId);
    return configId == PQ_SUBWOOFER ? 1 : 0;
}

bool HasCrossoverChart(int mode)
{
    return mode == kBiAmp || mode == kTriAmp;
}

// Counts one plot per data column. A bi-amp item has two drivers and their sum, a tri-amp item
// three drivers and the sum, which is why PlotsMeasurementColumn finds the sum at column 2 or 3.
int ItemPlotCount(int mode, bool correction)
{
    switch (mode) {
    case kSingleAmp:
    case kSubwoofer:
        return correction ? 2 : 1;
    case kBiAmp:
        return 3;
    case kTriAmp:
        return 4;
    default:
        return 0;
    }
}

std::vector<int> MeasurementCharts(int mode)
{
    if (HasCrossoverChart(mode))
        return {kAnechoic, kCrossovers, kSmoothed, kLimits};
    return {kAnechoic, kSmoothed, kLimits};
}

// On crossover speakers the driver columns go to the anechoic and smoothed charts and the sum goes
// to the limits chart; the crossovers chart takes every column. For bi-amp, columns 0 and 1 are
// drivers and column 2 is the sum. Other modes do not split their columns.
bool PlotsMeasurementColumn(int mode, int chart, int column)
{
    if (!HasCrossoverChart(mode))
        return true;
    const int sum = mode == kBiAmp ? 2 : 3;
    if (chart == kAnechoic || chart == kSmoothed)
        return column != sum;
    if (chart == kLimits)
        return column == sum;
    return true;
}

// Compares the rate exactly, so 44100.5 gives 48000 here, while the room's WorkerPositionRate
// would drop the fraction and keep 44100.
float WorkerRate(float rate)
{
    return rate == 44100 || rate == 48000 || rate == 88200 || rate == 96000 ? rate : 48000.0f;
}

// Slots without a case of their own give 5 from the first correction slot upwards and 2 below it.
// Level 6 is not reachable from a slot: CDesignSpkr::StartCalculation sends it directly.
int WorkerLevel(int slot)
{
    switch (slot) {
    case kAnechoic:
        return 1;
    case kCrossovers:
        return 3;
    case kLimits:
        return 4;
    default:
        return slot >= kFirstCorrectionSlot ? 5 : 2;
    }
}

float DrawnWindowEnd(float measureEnd)
{
    return std::min(measureEnd, 170.0f);
}

bool CollectionEventIgnored(LONG type)
{
    return type == PQ_EV_DEFAULT || type == PQ_EV_DATA_CHANGE || type == PQ_EV_BEFORE_REMOVEALL;
}

bool ItemEventIgnored(LONG type)
{
    return type == PQ_EV_DEFAULT || type == PQ_EV_DATA_CHANGE || type == PQ_EV_BEFORE_DELETE ||
           type == PQ_EV_FAIL_DELETE;
}

// Each default returned here is a view that IsViewTypeSupported accepts for the same kind. Keep
// the two in step, or a chart would open in a view it does not offer.
int DefaultViewType(int kind)
{
    return kind == kAnechoic ? 0 : 2;
}

// View 2 is open to every kind but the anechoic chart, and views 1, 3 and 4 need a kind that plots
// measured data. View 0 takes both the anechoic chart and the measured kinds.
bool IsViewTypeSupported(int kind, int view)
{
    const bool measured =
        kind == kRawMeasurements || kind == kSmoothed || kind >= kFirstCorrectionSlot;
    switch (view) {
    case 0:
        return kind == kAnechoic || measured;
    case 1:
    case 3:
    case 4:
        return measured;
    case 2:
        return kind != kAnechoic;
    default:
        return false;
    }
}

// Translates a chart's view number into the cube's own numbering, which differs for two kinds:
// view 0 becomes 5 on the anechoic chart and view 2 becomes 133 on the equalizer. It does not
// check whether the kind supports the view; an unknown view gives -1.
int CubeViewType(int kind, int view)
{
    switch (view) {
    case 0:
        return kind == kAnechoic ? 5 : 0;
    case 1:
    case 3:
        return view;
    case 2:
        return kind == kEqualizer ? 133 : 2;
    case 4:
        return 4;
    default:
        return -1;
    }
}

int AppearanceScheme(int kind)
{
    if (kind == kCrossovers)
        return 3;
    if (kind == kLimits)
        return 2;
    return kind >= kFirstCorrectionSlot ? 1 : 0;
}

std::string KindTitle(int kind)
{
    switch (kind) {
    case kAnechoic:
        return "Anechoic";
    case kRawMeasurements:
        return "Raw Measurements";
    case kSmoothed:
        return "Smoothed Measurements";
    case kCrossovers:
        return "Crossovers";
    case kLimits:
        return "Limits";
    case kEqualizer:
        return "Equalizer";
    default:
        return kind >= kFirstCorrectionSlot ? "Corrections" : "";
    }
}

// The vertical range is symmetric about zero and slightly larger than the bigger peak: -0.5 and
// 0.8 give -0.8008 to 0.8008. Horizontally a window end of 60 gives 0 to 90, and an end of 40 or
// less gives 0 to 40.
AxisRange FirstImpulseZoom(double yLow, double yHigh, double measureEnd)
{
    const double y = 1.001 * std::max(std::fabs(yLow), std::fabs(yHigh));
    return {0.0, measureEnd > 40.0 ? 1.5 * measureEnd : 40.0, -y, y};
}

// The inverse of the conversion in ScaleText: 20 dB is a factor of 10 and -6 dB is about 0.5.
double ScaleFromDecibels(double decibels)
{
    return std::pow(10.0, decibels * 0.05);
}

namespace {

std::string Decibels(double value)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.1f dB", value);
    return text;
}

} // namespace

// Needs a positive scale, because the logarithm has no finite value at zero. A scale of 0.5 reads
// "-6.0 dB".
std::string ScaleText(double scale)
{
    return Decibels(20.0 * std::log10(scale));
}

std::string SensitivityText(double sensitivity)
{
    return sensitivity > 0 ? Decibels(sensitivity) : std::string("Not Avail.");
}

bool IsLegendColumnReadOnly(int column, bool autoScale)
{
    return column != kScaleColumn || autoScale;
}

// Returns true once, on the first visit to the scale cell while auto scale is on, and clears the
// flag so that later visits stay quiet. Visits to other cells, or with auto scale off, do not use
// up the notice.
bool CAutoScaleNotice::OnEditorFocus(int column, bool autoScale)
{
    if (!m_bActive || !autoScale || column != kScaleColumn)
        return false;
    m_bActive = false;
    return true;
}

// Points can be added on the limits and equalizer charts, while the crossovers chart offers point
// properties but no new points. The cursor commands are withheld on the anechoic chart. An id not
// named here is offered on every chart.
bool OffersChartCommand(int kind, unsigned id)
{
    constexpr unsigned kFirstCursorCommand = 53308, kLastCursorCommand = 53311;
    constexpr unsigned kAddPointCommand = 53314;
    if (id >= kFirstCursorCommand && id <= kLastCursorCommand)
        return kind != kAnechoic;
    constexpr unsigned kPointPropertiesCommand = 35046;
    if (id == kAddPointCommand)
        return kind == kLimits || kind == kEqualizer;
    if (id == kPointPropertiesCommand)
        return kind == kCrossovers || kind == kLimits || kind == kEqualizer;
    return true;
}

bool ShowsCrossoverHint(int kind, LONG crossoverMethod)
{
    return kind == kCrossovers && crossoverMethod == PQ_NONE;
}

// The anechoic chart holds the measurement window as its own plot, so a count of 1 means that
// there is no measurement yet and the user is told how to bring one in.
std::string WindowHintText(int plotCount)
{
    return plotCount <= 1 ? "Copy, paste, drag, or use the context menu to copy a link to your "
                            "speaker measurements."
                          : "Move the right boundary of the measurement window before the first "
                            "reflection and after the main energy peak.";
}

// The first figure is the window's end, not its duration, while the length comes from the
// difference. A window from 0 to 10 with the unit "ms" reads "10.0ms / 10.86ft", or "10.0ms /
// 3.31m" in metres.
std::string WindowReadoutText(double start, double end, const std::string& xUnits, bool feet)
{
    // Sound travels 1.085958 ft or 0.331 m in a millisecond.
    const double length = (end - start) * (feet ? 1.085958 : 0.331);
    char text[128];
    std::snprintf(text, sizeof text, "%.1f%s / %.2f%s", end, xUnits.c_str(), length,
                  feet ? "ft" : "m");
    return text;
}

namespace {

// Lines no wider than `width`, broken at spaces; a word wider than a line stands alone.
std::vector<std::string> Wrap(std::string_view text, int width, const DesignTextWidth& measure)
{
    std::vector<std::string> lines;
    std::string line;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t space = text.find(' ', at);
        const std::string_view word =
            text.substr(at, space == std::string_view::npos ? std::string_view::npos : space - at);
        at = space == std::string_view::npos ? text.size() : space + 1;
        const std::string candidate =
            line.empty() ? std::string(word) : line + " " + std::string(word);
        // The test for an empty line lets a word that is too wide start a line of its own. Without
        // it, an empty line would be stored before such a word.
        if (!line.empty() && measure(candidate) > width) {
            lines.push_back(line);
            line = std::string(word);
        } else {
            line = candidate;
        }
    }
    if (!line.empty())
        lines.push_back(line);
    return lines;
}

} // namespace

// Only two chart kinds get text: the anechoic chart a three-line readout and perhaps a hint, and
// the crossovers chart a two-line notice when no crossover method is set. Other kinds return an
// empty layout. Text widths come from the callback, so no drawing surface is needed here.
DesignInfoLayout LayoutDesignInfo(const DesignInfoInput& in, const DesignTextWidth& measure)
{
    DesignInfoLayout out;
    if (in.kind == kAnechoic) {
        const int x = in.readout.left + in.charWidth / 2;
        const std::string lines[] = {
            "Measurement", "Window",
            WindowReadoutText(in.windowStart, in.windowEnd, in.xUnits, in.feet)};
        int y = in.readout.top;
        for (const std::string& line : lines) {
            out.readout.push_back({x, y, line});
            y += in.lineHeight;
        }
        // The hint appears while the chart is not zoomed in, or at any zoom when hintFlag is set;
        // showHints can suppress it in both cases.
        if (in.showHints && (!in.canZoomOut || in.hintFlag)) {
            CRect area = in.plot;
            // The hint starts four characters to the right of the window's end: an end at 200 with
            // characters 8 wide gives 232. If that leaves no width, neither hint nor clip area is
            // set.
            area.left = std::max<LONG>(area.left, in.windowEndX + 4 * in.charWidth);
            area.right -= in.charWidth; // a gap before what stands right of it
            if (area.Width() > 0 && area.Height() > 0) {
                out.hintClip = area;
                int top = area.top + in.lineHeight;
                for (std::string& line :
                     Wrap(WindowHintText(in.plotCount), area.Width(), measure)) {
                    out.hint.push_back({static_cast<int>(area.left), top, std::move(line)});
                    top += in.lineHeight;
                }
            }
        }
    } else if (ShowsCrossoverHint(in.kind, in.crossoverMethod)) {
        const int x = in.readout.left - 35 * in.charWidth;
        out.readout.push_back({x, static_cast<int>(in.readout.top), kNoCrossoverLine1});
        out.readout.push_back(
            {x, static_cast<int>(in.readout.top) + in.lineHeight, kNoCrossoverLine2});
    }
    return out;
}

// Bit 0x10000 of the type decides whether the width is an offset or a factor. Around 100, a width
// of 2 gives 98 to 102 with the bit set and 50 to 200 without it, so the second form needs a width
// other than zero.
std::pair<double, double> WindowFromPoint(double x, double width, DWORD type)
{
    if (type & 0x10000)
        return {x - width, x + width};
    return {x / width, x * width};
}

namespace {

template <class Q, class T> com::ComPtr<Q> As(T* from)
{
    return com::QueryAs<Q>(from);
}

// The index counts from 1, as in the model's collections. A failed step throws, so callers need a
// try block around it.
com::ComPtr<IMeasurement> MeasurementOfLink(ISpkrMeasureLinks* links, LONG n)
{
    com::ComPtr<ISpkrMeasureLink> link;
    ThrowIfFailed(links->get_Item(n, link.Put()));
    com::ComPtr<IMeasurement> measurement;
    ThrowIfFailed(link->get_Measurement(measurement.Put()));
    return measurement;
}

bool SameRoot(ISpkrEQDesign* design, IProject* other)
{
    com::ComPtr<IProject> project;
    ThrowIfFailed(design->get_Root(project.Put()));
    const auto root = As<_Root>(project.Get());
    return root && other && root->IsSame(other, nullptr) == S_OK;
}

LONG SpeakerConfigIdOf(IMeasurements* measurements)
{
    com::ComPtr<ISpkrEQConfig> config;
    ThrowIfFailed(measurements->get_Parent(config.Put()));
    LONG id = 0;
    if (config)
        ThrowIfFailed(config->get_ConfigID(&id));
    return id;
}

} // namespace

// Climbs from the design through its collection to the crossover configuration that owns it. A
// failure on the way gives 0 instead of an exception, and that 0 yields no drivers in
// DriverCountOfConfigId.
LONG DesignConfigId(ISpkrEQDesign* design)
{
    try {
        com::ComPtr<ISpkrEQDesigns> designs;
        ThrowIfFailed(design->get_Parent(designs.Put()));
        com::ComPtr<ICrossoverConfig> crossover;
        ThrowIfFailed(designs->get_Parent(crossover.Put()));
        LONG id = 0;
        ThrowIfFailed(crossover->get_ConfigID(&id));
        return id;
    } catch (...) {
        return 0;
    }
}

// Each lower bound becomes the highest driver frequency among the linked measurements, so that it
// suits all of them: tweeters at 1500 and 2000 give 2000. Bi-amp uses range 2; tri-amp uses range
// 0 for the midrange and range 1 for the tweeter. Upper bounds are not written here. If a call
// fails, the bounds gathered so far are returned.
UsableRanges UpdateUsableRanges(ISpkrEQDesign* design, int mode)
{
    UsableRanges ranges;
    if (design == nullptr || !HasCrossoverChart(mode))
        return ranges;
    try {
        com::ComPtr<ISpkrMeasureLinks> links;
        ThrowIfFailed(design->get_SpkrMeasureLinks(links.Put()));
        LONG count = 0;
        ThrowIfFailed(links->get_Count(&count));
        for (LONG n = 1; n <= count; ++n) {
            com::ComPtr<IExperiment> experiment;
            ThrowIfFailed(MeasurementOfLink(links.Get(), n)->get_Experiment(experiment.Put()));
            if (!experiment)
                continue;
            FLOAT tweeter = 0, mid = 0;
            ThrowIfFailed(experiment->get_TweeterFreq(&tweeter));
            if (mode == kBiAmp) {
                ranges.range[2].first = std::max(ranges.range[2].first, tweeter);
            } else {
                ThrowIfFailed(experiment->get_MidrangeFreq(&mid));
                ranges.range[0].first = std::max(ranges.range[0].first, mid);
                ranges.range[1].first = std::max(ranges.range[1].first, tweeter);
            }
        }
    } catch (...) {
    }
    return ranges;
}

// Accepts a measurement, or a whole collection of them, from the same project and with the same
// speaker configuration as the design. Corrections and other objects are refused, and so is an
// item whose lookup fails.
bool CanAcceptItem(ISpkrEQDesign* design, IUnknown* item)
{
    if (design == nullptr || item == nullptr)
        return false;
    try {
        const LONG wanted = DesignConfigId(design);
        if (const auto measurement = As<IMeasurement>(item)) {
            com::ComPtr<IProject> root;
            ThrowIfFailed(measurement->get_Root(root.Put()));
            com::ComPtr<IMeasurements> parent;
            ThrowIfFailed(measurement->get_Parent(parent.Put()));
            return SameRoot(design, root.Get()) && parent &&
                   SpeakerConfigIdOf(parent.Get()) == wanted;
        }
        if (const auto measurements = As<IMeasurements>(item)) {
            com::ComPtr<IProject> root;
            ThrowIfFailed(measurements->get_Root(root.Put()));
            return SameRoot(design, root.Get()) && SpeakerConfigIdOf(measurements.Get()) == wanted;
        }
        return false;
    } catch (...) {
        return false;
    }
}

// True for a null design, for an object that is neither a measurement nor a correction, and for
// one that no link points to. A failed lookup gives false, so the callers that add a link on true
// do not add one when the model could not be read.
bool IsItemUnlinked(ISpkrEQDesign* design, IUnknown* item)
{
    if (design == nullptr)
        return true;
    const bool measurement = static_cast<bool>(As<IMeasurement>(item));
    const bool correction = static_cast<bool>(As<ICorrection>(item));
    if (!measurement && !correction)
        return true;
    try {
        auto same = [item](IUnknown* candidate) {
            const auto c = As<_Collectable>(candidate);
            return c && c->IsSame(item, nullptr) == S_OK;
        };
        if (measurement) {
            com::ComPtr<ISpkrMeasureLinks> links;
            ThrowIfFailed(design->get_SpkrMeasureLinks(links.Put()));
            LONG count = 0;
            ThrowIfFailed(links->get_Count(&count));
            for (LONG n = 1; n <= count; ++n)
                if (same(MeasurementOfLink(links.Get(), n).Get()))
                    return false;
            return true;
        }
        com::ComPtr<ISpkrCorrectionGroups> groups;
        ThrowIfFailed(design->get_SpkrCorrectionGroups(groups.Put()));
        LONG groupCount = 0;
        ThrowIfFailed(groups->get_Count(&groupCount));
        for (LONG g = 1; g <= groupCount; ++g) {
            com::ComPtr<ISpkrCorrectionGroup> group;
            ThrowIfFailed(groups->get_Item(g, group.Put()));
            com::ComPtr<ISpkrCorrectionLinks> links;
            ThrowIfFailed(group->get_SpkrCorrectionLinks(links.Put()));
            LONG count = 0;
            ThrowIfFailed(links->get_Count(&count));
            for (LONG n = 1; n <= count; ++n) {
                com::ComPtr<ISpkrCorrectionLink> link;
                ThrowIfFailed(links->get_Item(n, link.Put()));
                com::ComPtr<ICorrection> target;
                ThrowIfFailed(link->get_Correction(target.Put()));
                if (same(target.Get()))
                    return false;
            }
        }
        return true;
    } catch (...) {
        return false;
    }
}

} // namespace design_rules
