#pragma once

// The analysis of one recorded measurement: least-squares deconvolution of the recording by the
// test signal (a Toeplitz system, solved in O(N log N)), microphone correction, and the
// signal-to-noise ratio, device delay and first-reflection time. Runs under the numerical lock.
#include "measure/SolveToeplitz.h"

#include "link/BoxInfo.h"

#include <numrt/Array.h>

#include <atomic>
#include <string>

class IRindleCalls;

struct MeasureAnalysisInput
{
    const float* signal = nullptr; // the unfiltered test signal
    int signalLength = 0;
    numrt::Array recording; // column of the recorded samples
    int recordedLength = 0; // samples recorded (the signal length sent)
    int sampleRate = 48000;
    int measureLen = 8192; // "MeasureLen": samples at 48 kHz
    int micDelay = 0;      // the microphone's Delay, samples
    int micCalMethod = 1;  // PQ_CAL_INVERSE 0, PQ_CAL_FORWARD 1
    float micScale = 1.0f;
    numrt::Array micData{1.0}; // the microphone's response, or the scalar 1
    int micSampleRate = 48000;
    bool highPass = false;
    numrt::Array xovFft; // spectrum of the high-pass pair, when highPass
    int ioConfig = 0;    // PQIOConfig bits
    CBoxInfo box;
    float micDistance = 1.0f;
    float micHeight = 1.0f;
    bool wantDelay = false;
    bool wantReflection = false;
    std::atomic<int>* progress = nullptr; // the analysis stage's progress, 0 to 100
    CMathProgressWrap* cancel = nullptr;
    IRindleCalls* calls = nullptr; // null: the process-wide library
    bool referenceSolve = false;   // Levinson's O(N^2) solve, for comparisons
};

struct MeasureAnalysisResult
{
    bool ok = false;
    std::string error; // the log line of a failed analysis
    numrt::Array response;
    float snr = 0.0f;
    float delayMs = 0.0f;
    float reflectionMs = 0.0f;
    numrt::Array micData; // the microphone's response at the measurement's rate
    int shift = 0;        // the noise window's shift, 0 without one
    int length = 0;       // L
    int order = 0;        // N
};

// The device delay in samples of an input and output path at the rate.
double DeviceDelaySamples(const CBoxInfo& box, int ioConfig, int sampleRate);

// Numeric run-time errors propagate; bounds that the recording cannot meet (response length,
// system order, microphone delay, a silent signal) give ok false and the log line in error.
MeasureAnalysisResult AnalyseMeasurement(const MeasureAnalysisInput& in);
