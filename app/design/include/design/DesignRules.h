#pragma once

// The rules of the design windows that need no window: which charts a speaker design has and
// which plots an item gets in each, the worker level each chart asks for, the rates the worker
// takes, which data-model events reload a design, and the chart kinds' views, titles, zoom,
// legend scales and read-out hints.
#include "com/Unknown.h"
#include "pelmo/classes/DesignInterfaces.h"
#include "tesk/ChartTypes.h"
#include "win/WinTypes.h"

#include <array>
#include <functional>
#include <limits>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace design_rules {

// Chart slots (a chart's kind is its slot).
inline constexpr int kAnechoic = 0;
inline constexpr int kRawMeasurements = 1;
inline constexpr int kSmoothed = 2;
inline constexpr int kCrossovers = 3;
inline constexpr int kLimits = 4;
inline constexpr int kEqualizer = 6;
inline constexpr int kFirstCorrectionSlot = 7;
inline constexpr int kFixedSlots = 7;

// Speaker design modes.
inline constexpr int kSingleAmp = 0;
inline constexpr int kBiAmp = 1;
inline constexpr int kTriAmp = 2;
inline constexpr int kSubwoofer = 3;

// Plot style bits.
inline constexpr DWORD kItemPlotStyle = 0x10000000;
inline constexpr DWORD kEditablePlotStyle = 0x80;
inline constexpr DWORD kDriverPlotStyle = 0x80000000;
inline constexpr DWORD kSmoothedStyle = 0x80000001;

// Update hints.
inline constexpr std::uintptr_t HINT_DESIGN_RELOADED = 0x10000111;
inline constexpr std::uintptr_t HINT_PLOT_DATA = 274;
inline constexpr std::uintptr_t HINT_MEASUREMENTS_SMOOTHED = 281;
inline constexpr std::uintptr_t HINT_CORRECTIONS_READY = 282;
inline constexpr std::uintptr_t HINT_AUTOSCALE = 284;

inline constexpr char kDesiredResponse[] = "Desired Response";

// The mode of a configuration id (1 single-amp .. 4 subwoofer); -1 for any other.
int ModeOfConfigId(LONG configId);
// The worker's driver count: 1 to 3 as they are, a subwoofer 1, anything else 0.
int DriverCountOfConfigId(LONG configId);
bool HasCrossoverChart(int mode);
// Plots per item: single-amp and subwoofer 1 (a correction 2), bi-amp 3, tri-amp 4, else 0.
int ItemPlotCount(int mode, bool correction);
// The charts a measurement is plotted in, in order.
std::vector<int> MeasurementCharts(int mode);
// Whether a measurement's data column gets a plot in the chart: the anechoic and smoothed
// charts show the drivers, the crossover chart every column, the limits chart the sum.
bool PlotsMeasurementColumn(int mode, int chart, int column);
// The rate the worker gets for an item's rate: one of the four it knows, else 48000.
float WorkerRate(float rate);
// The worker level the chart in a slot asks for.
int WorkerLevel(int slot);
// The measurement window as the window plot draws it: 0 to the end, at most 170 ms.
float DrawnWindowEnd(float measureEnd);
bool CollectionEventIgnored(LONG type);
bool ItemEventIgnored(LONG type);

// Chart kinds.
int DefaultViewType(int kind);
bool IsViewTypeSupported(int kind, int view);
int CubeViewType(int kind, int view);
// The application's chart appearance record a chart of the kind copies.
int AppearanceScheme(int kind);
// The title of a fixed chart; "Corrections" for a correction chart without a readable name.
std::string KindTitle(int kind);

// The first impulse view's axes: Y symmetric, X from 0 to 40 ms or 1.5 times a longer window.
struct AxisRange
{
    double xMin = 0, xMax = 0, yMin = 0, yMax = 0;
};
AxisRange FirstImpulseZoom(double yLow, double yHigh, double measureEnd);

// The legend's Scale column: decibels shown, a linear scale stored.
double ScaleFromDecibels(double decibels);
std::string ScaleText(double scale);
std::string SensitivityText(double sensitivity);

// The legend's own columns, after the common ones.
inline constexpr int kSensitivityColumn = 0;
inline constexpr int kScaleColumn = 1;
inline constexpr UINT IDS_AUTOSCALE_ON = 684;
inline constexpr char kSensitivityHeader[] = "Sensitivity";
inline constexpr char kScaleHeader[] = "Scale";
inline constexpr char kAutoScaleWarning[] =
    "The calibration template has the autoscale feature set. This forces the scale to adjust "
    "automatically as you adjust the left limit position.\n\nIf you wish to manually adjust "
    "scales then turn off this feature.";
// Sensitivity is never typed; Scale is read-only while automatic rescale is on.
bool IsLegendColumnReadOnly(int column, bool autoScale);

// The warning that automatic rescale sets the scales: once per activation of the legend, when
// the Scale editor takes the focus while automatic rescale is on.
class CAutoScaleNotice
{
public:
    void Activate() { m_bActive = true; }
    // True when the warning shows now.
    bool OnEditorFocus(int column, bool autoScale);

private:
    bool m_bActive = false;
};

// Whether a chart of the kind offers a chart command: the cursor commands (53308 to 53311)
// everywhere but on the anechoic chart, adding points (53314) only on the limits and equalizer
// charts, a point's properties (35046) on the crossovers, limits and equalizer charts; every
// other command is the chart view's own affair.
bool OffersChartCommand(int kind, unsigned id);

// The crossover chart says why it cannot be edited only when there are no crossovers.
bool ShowsCrossoverHint(int kind, LONG crossoverMethod);

inline constexpr char kNoCrossoverLine1[] = "Manual Crossover adjustment has been disabled";
inline constexpr char kNoCrossoverLine2[] = "because you are not using crossovers.";
// The anechoic chart's hint: before any measurement, and once there is one.
std::string WindowHintText(int plotCount);

// What the design's charts write beside and over their plots, in pixels of the chart.
struct DesignInfoInput
{
    int kind = 0;
    LONG crossoverMethod = 0;
    CRect readout;          // the read-out column
    CRect plot;             // where the hint may go
    int charWidth = 0;      // the chart's character width
    int lineHeight = 0;     // one text line
    double windowStart = 0; // the measurement window, in the X unit
    double windowEnd = 0;
    int windowEndX = 0; // where the window ends on the chart
    std::string xUnits;
    bool feet = false;
    bool showHints = false;
    bool canZoomOut = false;
    bool hintFlag = true; // cleared by the first zoom-in
    int plotCount = 0;
};
struct DesignInfoLine
{
    int x = 0; // top-left of the text
    int y = 0;
    std::string text;
};
struct DesignInfoLayout
{
    std::vector<DesignInfoLine> readout;
    CRect hintClip; // empty without a hint
    std::vector<DesignInfoLine> hint;
};
using DesignTextWidth = std::function<int(std::string_view)>;
DesignInfoLayout LayoutDesignInfo(const DesignInfoInput& in, const DesignTextWidth& measure);
// The window's end and the distance sound travels in its length: "12.5 ms / 13.57ft".
std::string WindowReadoutText(double start, double end, const std::string& xUnits, bool feet);

// The window from the window plot's point: with mode bit 0x10000 x - w .. x + w, else x / w ..
// x * w.
std::pair<double, double> WindowFromPoint(double x, double width, DWORD type);

// The ranges a crossover point is covered in; range 3 (index 2) is the one crossover of a bi-amp
// design, ranges 1 and 2 (indices 0 and 1) the two of a tri-amp design.
struct UsableRanges
{
    static constexpr float kLow = std::numeric_limits<float>::min();
    static constexpr float kHigh = std::numeric_limits<float>::max();
    std::array<std::pair<float, float>, 3> range{{{kLow, kHigh}, {kLow, kHigh}, {kLow, kHigh}}};
};
// From the experiments of the design's measurements; errors end the walk with what it reached.
UsableRanges UpdateUsableRanges(ISpkrEQDesign* design, int mode);

// Whether a dropped item can be added: a measurement, or a measurements collection, of the
// design's project whose speaker configuration has the design's ConfigID. Errors answer false.
bool CanAcceptItem(ISpkrEQDesign* design, IUnknown* item);
// The ConfigID of the design's crossover configuration; 0 when it cannot be read.
LONG DesignConfigId(ISpkrEQDesign* design);
// True without a design or for an item that is no measurement or correction; else whether the
// design has no link to it. Errors answer false.
bool IsItemUnlinked(ISpkrEQDesign* design, IUnknown* item);

} // namespace design_rules
