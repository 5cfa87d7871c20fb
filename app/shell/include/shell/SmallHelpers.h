#pragma once

// Small helpers the measurement pages, designs and plots share.
#include "tesk/Colors.h"
#include "win/Sync.h"
#include "win/WinTypes.h"

#include <string>

struct IMicrophone;

// Halves away from zero.
int RoundFloat(float value);
// "1khz" = 1000, "2K5" = 2500, "250Hz" = 250, "10.5" = 10: upper-cased, a trailing "HZ" dropped,
// a "K" read as the decimal point with factor 1000, then the leading number truncated.
int ParseFrequency(const std::string& text);
// The current date and time in the user's locale.
void FormatCurrentDateTime(std::string* text);

int AveragesToIndex(int averages);
int IndexToAverages(int index);
// The signal-to-noise gain in dB that the averages of the index give.
int AveragesSnrGain(int index);
int SampleRateCode(int rate);
int SampleRateFromCode(int code);

// 10^6.26 x the microphone's inverse-calibration scale (1 when it has none), a quarter of it with
// the quarter flag; 0 on a data-model error.
double GetMicrophoneSplScale(IMicrophone* microphone, BOOL quarter);

// The process-wide colour table of the plots (16 entries).
CColors& PlotColors();
// The first of at most 16 entries from the index that differs from the palette's colour 1;
// the index advances (modulo 16) with every try.
BOOL GetNextPlotColor(int* index, const CColors& palette, COLORREF* color);

// Lets one measurement run at a time.
CSemaphore& MeasurementSemaphore();
