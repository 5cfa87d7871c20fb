#pragma once

// What the chart views and legends of a sub-document's window ask of it, and the axis state
// its chart views share; without a window, so that a document can answer them.
#include "win/WinTypes.h"

class CTavoPlot;

// The axis state a sub-document shares between all its chart views: four limit pairs
// (frequency Hz, magnitude dB, time ms, amplitude), their automatic flags and the chart-style
// bits last chosen in any of its views (0: none chosen).
struct CChartAxisState
{
    float m_fLimits[4][2] = {};
    int m_bAuto[4] = {};
    DWORD m_dwChartStyle = 0;
};

// The chart-style bits that the views of one sub-document share.
inline constexpr DWORD kSharedChartStyles = 0x85D373;

class IChartViewSite
{
public:
    // A hint with the sub-document to the other views of the frame's document (278: new limits,
    // 279: new chart style).
    virtual void UpdateOtherViews(int hint) = 0;
    virtual void SetWorkspaceModified() = 0;

protected:
    ~IChartViewSite() = default;
};

// What the legend asks of the window it sits in.
class ILegendSite
{
public:
    virtual void SetWorkspaceModified() = 0;
    // Hint 256 with a plot, or 0x111 with the chart data, to every view of the document.
    virtual void UpdateAllViews(int hint, void* object) = 0;
    // The viewer's smoothing request for a plot; nothing where the window has no viewer.
    virtual void SetSmoothing(float /*smoothing*/, CTavoPlot* /*plot*/, bool /*show*/) {}
    // The viewer's dialog bar loads its controls again.
    virtual void RefreshViewerBar() {}

protected:
    ~ILegendSite() = default;
};
