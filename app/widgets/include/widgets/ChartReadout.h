#pragma once

// The texts a chart window shows for numbers: the cursor read-out in the status bar (with the
// wavelength of the frequency under the pointer) and the legend's smoothing and gain cells.
#include <string>

// The program's number text: whole numbers from 100 up, three significant digits below.
std::string FormatChartNumber(double value);

struct CursorReadout
{
    std::string x; // the status bar's x pane
    std::string y; // the y pane
};

// x and y are the chart's pointer position in the view type's units (0 impulse, 1 step: ms;
// 2 frequency, 3 phase, 4 group delay: Hz). With feet the wavelength reads in feet and inches,
// else in metres, or millimetres up to 0.1 m.
CursorReadout CursorReadoutText(int viewType, double x, double y, bool feet);

// The legend's smoothing cell, "%d%%" of the fraction in percent rounded half away from zero.
std::string SmoothingText(float smoothing);
int SmoothingPercent(float smoothing);
// The legend's gain cell: the gain a plot's scale applies, "%.1f dB" of -20 log10(scale).
std::string ScaleText(float scale);
// The scale (divisor) that gives the typed gain in dB.
float ScaleFromGain(double gainDb);

// The legend's name column width after the legend became `width` wide: what the other columns
// leave, less 9, while that is reasonable; otherwise the name column's first width, 150.
int LegendNameColumnWidth(int width, int totalColumnsWidth, int nameColumnWidth);
