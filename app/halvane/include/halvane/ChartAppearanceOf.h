#pragma once

// The charts' view of the program's chart appearance records.
#include "halvane/AppSettings.h"
#include "widgets/ChartAppearance.h"

// The record a chart asking for `record` uses now: the common record while all charts look the
// same.
ChartAppearance AppearanceOf(const CAppSettings& settings, int record);
