#pragma once

// Microphone calibration curves in the chart library's signal-file format: a binary, real,
// stream body of "vsize" 24-bit fixed-point samples held in 32-bit little-endian integers,
// sample = scale x integer x 2^-23.
//
// Any other body, a "vsize" of 0, or a body that holds fewer than "vsize" whole samples (a
// partial last sample included) refuses the file as a whole: FALSE, nothing returned.
#include "mfc/File.h"
#include "mfc/String.h"
#include "numrt/Array.h"
#include "tesk/OleSafeArray.h"
#include "win/WinTypes.h"

#include <string>

// The header's values, returned through those of the pointers the caller gives.
struct SignalFileOutputs
{
    CString* serialNumber = nullptr;
    int* calibrationMethod =
        nullptr;            // PQ_CAL_INVERSE (0) with "micinvdel", else PQ_CAL_FORWARD (1)
    int* delay = nullptr;   // "micinvdel", 0 without it
    float* scale = nullptr; // "micscale"
    int* sampleRate = nullptr;
};

// The samples as a column of the numeric run time. Never throws.
BOOL ReadSignalFileToMatlab(const std::string& path, numrt::Array& samples,
                            const SignalFileOutputs& outputs = {});
BOOL ReadSignalFileToMatlab(CFile& file, numrt::Array& samples,
                            const SignalFileOutputs& outputs = {});
// The samples as a one-dimensional safe array of doubles. Never throws.
BOOL ReadSignalFile(const std::string& path, COleSafeArray& samples,
                    const SignalFileOutputs& outputs = {});
