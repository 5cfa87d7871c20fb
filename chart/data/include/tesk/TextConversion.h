#pragma once

// Numbers as users type them into the chart and measurement dialogs: frequencies with an
// optional K (kilohertz, also as the decimal point: 1K5 is 1500) and Hz, octave widths such as
// "1/12 Octave", and times with ms, us, µs or s. Text that cannot be read gives 0; the dialogs'
// range checks refuse it. Float2String formats a value for display.
#include "mfc/String.h"

float FrequencyStrToFloat(CString text);
float OctaveStrToFloat(CString text);
float MsTimeStrToFloat(CString text);
CString Float2String(float value);
