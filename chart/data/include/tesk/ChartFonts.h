#pragma once

// The chart's default fonts, which the program's settings start from without a chart: bold
// titles, plain labels and legend, all in one face.
#include "tesk/ChartTypes.h"

// The face the chart's fonts use by default: metrics and pictures are the same on every machine.
constexpr const char* ChartDefaultFace = "DejaVu Sans";

void GetDefaultChartTitleFont(LOGFONT& lf);
// The X and both Y axes' titles.
void GetDefaultChartAxisTitleFont(LOGFONT& lf);
void GetDefaultChartLabelsFont(LOGFONT& lf);
void GetDefaultChartLegendFont(LOGFONT& lf);
