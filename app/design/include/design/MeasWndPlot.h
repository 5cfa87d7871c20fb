#pragma once

// The measurement-window plot of a speaker design's anechoic chart: a limit plot of its own
// class, so that the chart view knows it by class and drags its window instead of editing bands.
#include "tesk/LimitPlot.h"

class CMeasWndPlot : public CLimitPlot
{
public:
    static constexpr const char* className = "CMeasWndPlot";

    const char* GetClassName() const override { return className; }
};
