#pragma once

// What the speaker design's editable plots mean to the design: boost/cut bands and crossover
// points as the stored float tables ("LimitData" 5 x N, "CrossoverData" 2 x N), the validation
// that loads a stored table back, the arrays the worker takes, the crossover read-outs of the
// crossover step bar and the colour reassignment. Plain values only: the document copies its
// plots' points in and out, so all of this runs without a chart.
#include "arraymath/MklArray.h"
#include "com/ComTypes.h"
#include "tesk/OleSafeArray.h"
#include "win/Gdi.h"
#include "win/WinTypes.h"

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// The design modes (the configuration's ConfigID minus one).
inline constexpr int kDesignSingleAmp = 0;
inline constexpr int kDesignBiAmp = 1;
inline constexpr int kDesignTriAmp = 2;
inline constexpr int kDesignSubwoofer = 3;

// The crossover points a mode has: bi-amp 1, tri-amp 2, other modes none.
constexpr int DesignCrossoverCount(int mode)
{
    return mode == kDesignBiAmp ? 1 : mode == kDesignTriAmp ? 2 : 0;
}

// A band's width is a difference (x - w to x + w) with this type bit, else a ratio.
inline constexpr int kLimitAdditiveWidth = 0x10000;

inline constexpr UINT IDS_CROSSOVER_OUTSIDE_RANGE = 358;
inline constexpr const char* kCrossoverOutsideRangeText =
    "The crossover point specified may be outside the useable range of the measurement.  This "
    "can produce poor correction results.";

// One boost/cut band; the limits are offsets from the plot's levels.
struct DesignLimitBand
{
    float x = 0;
    float w = 0;
    float upperOffset = 0;
    float lowerOffset = 0;
    int type = 0;

    float LowerEdge() const { return (type & kLimitAdditiveWidth) ? x - w : x / w; }
    float UpperEdge() const { return (type & kLimitAdditiveWidth) ? x + w : x * w; }
};

struct DesignLimits
{
    float yMax = 20.0f;
    float yMin = -6.0f;
    std::vector<DesignLimitBand> bands;
};

struct DesignCrossover
{
    float frequency = 0;
    float slope = 0;
};

// A stored table read as floats, column-major; empty when the variant holds no float or double
// array of one or two dimensions.
struct DesignTable
{
    int dims = 0;
    int rows = 0;
    int columns = 0;
    std::vector<float> values;

    bool IsEmpty() const { return values.empty(); }
    float At(int row, int column) const
    {
        return values[static_cast<std::size_t>(column) * static_cast<std::size_t>(rows) +
                      static_cast<std::size_t>(row)];
    }
};
DesignTable ReadDesignTable(const VARIANT& table);
// Equal only when both hold data of the same shape and no element differs.
bool SameDesignTable(const VARIANT& a, const VARIANT& b);

// The plot's bands as "LimitData": x, w, YMax + upper, YMin + lower, 0 per band (VT_R4). False,
// with `table` cleared, when there is no band.
bool MakeLimitTable(const DesignLimits& limits, COleSafeArray& table);
// The crossover points as "CrossoverData": frequency, slope per point (VT_R4). False when the
// point count does not fit the mode (bi-amp one point, tri-amp two, other modes none).
bool MakeCrossoverTable(int mode, const std::vector<DesignCrossover>& points, COleSafeArray& table);
// A bi-amp point outside the usable crossover range of the measurements (warning 358); tri-amp
// and other designs are never warned.
bool IsCrossoverOutsideRange(int mode, const std::vector<DesignCrossover>& points, float lower,
                             float upper);

// What the crossover plot stores after an edit: the table when the point count fits the mode,
// with warning 358 shown through `warn` (message id, text) for a bi-amp point outside the usable
// range (lower, upper); the table is stored either way.
bool CrossoverTableFromPoints(int mode, const std::vector<DesignCrossover>& points, float lower,
                              float upper, COleSafeArray& table,
                              const std::function<void(UINT, const std::string&)>& warn);

// The worker's limit arrays: N + 1 band edges and N absolute lower and upper limits, as columns.
// Nothing is touched when there is no band.
void GetLimitArrays(const DesignLimits& limits, CMklArray& edges, CMklArray& lower,
                    CMklArray& upper);
// Frequencies and slopes as N x 1 columns; nothing is touched without points.
void GetCrossoverArrays(const std::vector<DesignCrossover>& points, CMklArray& frequencies,
                        CMklArray& slopes);

// The one band from 20 Hz to 20 kHz that a limit plot without bands falls back to, at the
// plot's default levels.
DesignLimits DefaultDesignLimits();
// The stored "LimitData" as the limit plot holds it after loading: the table's levels and its
// bands, or the default band when the table is empty or any band is invalid.
DesignLimits LoadDesignLimits(const VARIANT& stored);
// The crossover defaults of the mode: tri-amp (500, 48) and (2000, 96), bi-amp (2000, 96).
std::vector<DesignCrossover> DefaultDesignCrossovers(int mode);

// The fixed plots as they are made, before a design is loaded into them.
inline constexpr char kWindowPlotTitle[] = "Measurement Window";
inline constexpr char kLimitPlotTitle[] = "Boost/Cut limits";
inline constexpr char kCrossoverPlotTitle[] = "Crossovers";
// The window plot's style: the bits 0xF0000 give way to 0x180000.
inline constexpr DWORD kWindowStyleCleared = 0xF0000;
inline constexpr DWORD kWindowStyleSet = 0x180000;
inline constexpr float kWindowValidMax = 1000.0f; // ms
inline constexpr float kLimitValidMax = 24000.0f; // Hz
// The window's first point, until the design's window replaces it.
inline constexpr DesignLimitBand kFirstWindowPoint{10.0f, -10.0f, 1.0f, -1.0f, kLimitAdditiveWidth};
// The crossover plot's first frequencies (the plot's default slope): bi-amp 1000 Hz, tri-amp
// 500 and 2000 Hz; none for the other modes.
std::vector<DWORD> FirstCrossoverFrequencies(int mode);
// The crossover filters' plots, one per column of their shared cube.
std::vector<std::string> CrossoverFilterTitles(int mode);
inline constexpr int kCrossoverFilterRows = 128;
inline constexpr float kCrossoverFilterLow = 187.5f;
inline constexpr float kCrossoverFilterHigh = 24000.0f;
// The points of a valid stored "CrossoverData" (frequencies within the application's range,
// slopes 48 to 300 dB/octave); none when any point is invalid.
std::vector<DesignCrossover> ReadDesignCrossovers(const VARIANT& stored, float minFrequency,
                                                  float maxFrequency);
// What the crossover plot holds once loaded: the valid stored points, or the mode's defaults when
// they are not as many as the mode needs.
std::vector<DesignCrossover> LoadDesignCrossovers(int mode, const VARIANT& stored,
                                                  float minFrequency, float maxFrequency);
// The defaults replace `points` when their count does not fit a bi-amp or tri-amp design.
void ApplyCrossoverDefaults(int mode, std::vector<DesignCrossover>& points);

class CBoxInfo;

// The longest filter delay the device allows for each driver (ms) at the design's rate.
std::vector<float> MaxDriverDelaysMs(const CBoxInfo& box, int sampleRate);

// The crossover delays of the design: each point's linear-phase delay and the delay that the
// device's filter lengths leave for a crossover.
class CDesignCrossoverDelays
{
public:
    // maxDriverDelayMs[d]: the longest filter delay the device allows for driver d, in ms.
    CDesignCrossoverDelays(int mode, std::vector<DesignCrossover> points, float sampleRate,
                           int method, std::vector<float> maxDriverDelayMs);

    // k = 1 the second point, else the first; 0 without that point.
    float GetCrossoverPointDelay(int k) const;
    float GetMaxCrossoverDelay(int k) const;

private:
    float DriverDelay(int driver) const;

    int m_nMode;
    std::vector<DesignCrossover> m_points;
    float m_fSampleRate;
    int m_nMethod;
    std::vector<float> m_maxDriverDelayMs;
};

// The read-out controls of the crossover step bar.
inline constexpr UINT IDC_XOVER_FREQ_2 = 7443;
inline constexpr UINT IDC_XOVER_SLOPE_2 = 7444;
inline constexpr UINT IDC_XOVER_DELAY_2 = 7442;
inline constexpr UINT IDC_XOVER_MAXDELAY_2 = 7231;
inline constexpr UINT IDC_XOVER_FREQ_1 = 7447;
inline constexpr UINT IDC_XOVER_SLOPE_1 = 7439;
inline constexpr UINT IDC_XOVER_DELAY_1 = 7436;
inline constexpr UINT IDC_XOVER_MAXDELAY_1 = 7437;

// What an update handler does to one read-out: set the text (when given) and the enabling.
struct CrossoverReadout
{
    std::optional<std::string> text;
    bool enabled = true;
};
// A control without a point to show keeps its text.
CrossoverReadout GetCrossoverReadout(UINT control, int mode,
                                     const std::vector<DesignCrossover>& points,
                                     const CDesignCrossoverDelays& delays);

// "Reassign Colors" over a description of the design's charts. Cubes are identities only.
struct ColorPlot
{
    const void* cube = nullptr;
    int column = 0;
};
struct ColorSpeaker
{
    const void* cube = nullptr;
    int columns = 0;
    GUID id{};
    bool correction = false;
};
struct ColorCorrectionCube
{
    GUID measurementId{};
    int columns = 0;
};
struct ColorScene
{
    std::vector<std::vector<ColorPlot>> charts;    // by slot; slot 7 on are the correction sets
    std::vector<ColorSpeaker> speakers;            // the worker's, in order
    int crossoverPlots[3] = {-1, -1, -1};          // indices in chart 3
    std::vector<std::pair<int, int>> desiredPlots; // (chart, plot) of the desired responses
    std::map<const void*, ColorCorrectionCube> corrections; // the data-model cubes of corrections
};
// The colour of every plot that changes, by (chart, plot). `next` answers the next plot colour
// from the cursor and advances it.
std::map<std::pair<int, int>, COLORREF> ReassignColors(const ColorScene& scene,
                                                       const std::function<COLORREF(int&)>& next);
