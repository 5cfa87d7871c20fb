#pragma once

// The viewer bar's rules without its window, over a snapshot of the chart's plots: what the
// controls show, the smoothing a slider position stands for, which plots a sum takes and its
// name, the refusal of mixed sample rates, and which plots Remove and Reset touch.
#include <string>
#include <vector>

inline constexpr char kMixedSampleRates[] = "Cannot sum signals of different samplerates";
inline constexpr char kSumImpulse[] = "Sum - Impulse";
inline constexpr char kSumAmplitude[] = "Sum - Amplitude";
inline constexpr char kCopyButton[] = "Copy";

// One plot of the viewer's chart, in chart order.
struct ViewerPlotRow
{
    bool visible = true;
    bool sum = false; // a sum plot; every other row is a measurement plot
    float smoothing = 0;
    float sampleRate = 48000;
    std::string name;
    std::vector<int> members; // of a sum: the rows it adds
};

struct ViewerBarControls
{
    int slider = 0;
    std::string percent;
    std::string sumImpulseText;
    bool sumAmplitudeEnabled = false;
};

struct ViewerSumPlan
{
    std::vector<int> members; // the visible measurement plots, in chart order
    std::string name;
    bool mixedRates = false;
    float sampleRate = 0;
};

class CTavoViewerDlgBarModel
{
public:
    static constexpr int kSliderMaximum = 100;

    // The common smoothing of the visible measurement plots (0 once two differ), the slider at
    // that many percent, "Copy" and no amplitude sum below two visible plots.
    static ViewerBarControls LoadControls(const std::vector<ViewerPlotRow>& rows);
    static float CommonSmoothing(const std::vector<ViewerPlotRow>& rows);
    static std::string PercentText(int position);
    // The smoothing asked for when a drag of the slider ends.
    static float SmoothingOfPosition(int position, int maximum = kSliderMaximum);

    // "Copy of " and the names below two plots, else the kind with the names in brackets.
    static std::string SumName(const std::string& kind, int count, const std::string& names);
    static ViewerSumPlan PlanSum(const std::vector<ViewerPlotRow>& rows, const std::string& kind);

    static std::vector<int> VisiblePlots(const std::vector<ViewerPlotRow>& rows);
    static std::vector<int> VisibleSums(const std::vector<ViewerPlotRow>& rows);
    // Visible sums first, then the visible measurement plots that no remaining sum adds.
    static std::vector<int> RemovalOrder(const std::vector<ViewerPlotRow>& rows);
};
