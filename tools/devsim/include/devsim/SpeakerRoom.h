#pragma once

#include <array>
#include <complex>
#include <cstdint>
#include <string>
#include <vector>

// A synthetic loudspeaker in a room, per device output: a driver band, a delay, a floor
// reflection and white noise. The device plays one period of its test signal through the
// outputs of a measurement; the recording is the circular convolution of that period with the
// response of those outputs, plus the noise. Responses are built on the frequency grid of the
// period, so a period of n samples gives the n-periodic response exactly.
struct DriverBand
{
    enum class Kind { Full, LowPass, BandPass, HighPass };
    Kind kind = Kind::Full;
    int order = 4;        // Butterworth order of each slope
    double lowHz = 0.0;   // high-pass corner (BandPass, HighPass)
    double highHz = 0.0;  // low-pass corner (LowPass, BandPass)
};

struct OutputModel
{
    bool present = true;    // an absent driver gives silence (and no noise)
    DriverBand band;
    double gain = 1.0;      // linear level at 1 m
    double delayMs = 0.0;   // the driver's own delay after the device latency
    double distanceM = 1.0; // microphone distance along the floor
    double heightM = 1.0;   // height of driver and microphone above the floor
    double reflection = 0.5; // floor reflection coefficient
    double noiseDb = -60.0; // white noise, dB re an RMS of 1; -inf or below -300 for none
};

class SpeakerRoom
{
public:
    // The speed of sound the program assumes for its reflection estimate.
    static constexpr double kSpeedOfSound = 331.0;
    static constexpr int kOutputs = 6; // L1, R1, L2, R2, L3, R3

    SpeakerRoom();

    // "3way-stereo" (the default); false for a name it does not know.
    static bool ByName(const std::string& name, SpeakerRoom* model);
    static SpeakerRoom ThreeWayStereo();
    static std::vector<std::string> Names();

    // The device latency in samples, input to output at the rate (analogue in and out plus
    // the measurement delay, as the device description reports them by default).
    static double LatencySamples(int sampleRate);

    // Output index 0-5 of one device channel bit; -1 for anything else. The partner hardware
    // line orders its channel bits 1, 2, 32, 8, 16, 4.
    static int OutputOfChannelBit(std::uint32_t bit, bool partner);

    // Where the direct sound and the floor reflection of an output arrive, in samples after
    // the start of the period (latency included).
    double DirectArrival(int output, int sampleRate) const;
    double ReflectionArrival(int output, int sampleRate) const;

    // The response of one output on the grid of a period of n samples (spectrum of n bins, and
    // the n real samples).
    std::vector<std::complex<double>> Spectrum(int output, int n, int sampleRate) const;
    std::vector<double> Response(int output, int n, int sampleRate) const;
    // The summed response of the outputs in a channel mask, each passed through its filter
    // when one is given (filters[output], empty: none).
    std::vector<double> Response(std::uint32_t mask, bool partner, int n, int sampleRate,
                                 const std::array<std::vector<float>, kOutputs>* filters =
                                     nullptr) const;
    // The seeded noise of the outputs in the mask over n samples (the same every time).
    std::vector<double> Noise(std::uint32_t mask, bool partner, int n) const;

    // One recording of n samples: one period of `signal` (cut or zero-padded to n) circularly
    // convolved with the mask's response, plus its noise. `cleanPower` and `noisePower`
    // receive the mean powers of the two parts when given.
    std::vector<float> Record(const std::vector<float>& signal, std::uint32_t mask, bool partner,
                              int n, int sampleRate,
                              const std::array<std::vector<float>, kOutputs>* filters = nullptr,
                              double* cleanPower = nullptr, double* noisePower = nullptr) const;

    std::array<OutputModel, kOutputs> outputs;
    std::uint32_t seed = 1;
};
