#pragma once

#include <array>
#include <cmath>
#include <complex>
#include <cstdint>
#include <string>
#include <vector>

// A synthetic loudspeaker in a room, per device output: a driver band, a delay and a floor
// reflection, heard through the device's converters. The device plays one period of its test
// signal through the outputs of a measurement; the recording is the circular convolution of
// that period with the response of those outputs, plus the input's noise. Responses are built
// on the frequency grid of the period, so a period of n samples gives the n-periodic response
// exactly.
//
// Levels are against the converters' full scale: a sample of 1.0 is full scale, and dBFS is
// an RMS level relative to a full-scale sine (RMS 1/sqrt(2)).
struct DriverBand
{
    enum class Kind { Full, LowPass, BandPass, HighPass };
    Kind kind = Kind::Full;
    int order = 4;       // Butterworth order of each slope
    double lowHz = 0.0;  // high-pass corner (BandPass, HighPass)
    double highHz = 0.0; // low-pass corner (LowPass, BandPass)
};

struct OutputModel
{
    bool present = true; // an absent driver plays nothing (the input still hears its noise)
    DriverBand band;
    double gain = 1.0;       // linear level at 1 m
    double delayMs = 0.0;    // the driver's own delay after the device latency
    double distanceM = 1.0;  // microphone distance along the floor
    double heightM = 1.0;    // height of driver and microphone above the floor
    double reflection = 0.5; // floor reflection coefficient
    // White noise across the whole band up to fs / 2, added after the converter's filter, dB
    // re an RMS of 1; -inf or below -300 for none (the default). Real inputs never record
    // this; it exposes test signals that leave the top of the band empty.
    double noiseDb = -INFINITY;
};

// A peaking section: a room mode (a peak or, with a negative gain, a dip) or one of the device's
// parametric equalisers. Its band edges lie at hz / alpha and hz * alpha, where it has half its
// gain in dB.
struct PeakingBand
{
    double hz = 0.0;
    double alpha = 2.0;
    double gainDb = 0.0;
};

// The converters and the room around every recording, whatever plays.
struct InputModel
{
    // Half-band filters of the output and input converters (linear phase, their delay part
    // of the device latency): flat to 0.454 fs, -6 dB at fs / 2, -99 dB or less from 0.546 fs.
    bool halfBand = true;
    double floorDbfs = -100.0; // the input's electronic noise, white, before its filter
    double roomDbfs = -85.0;   // the room's noise, all of it below about roomHz
    double roomHz = 100.0;     // corner of its second-order low-pass
};

class SpeakerRoom
{
public:
    // The speed of sound the program assumes for its reflection estimate.
    static constexpr double kSpeedOfSound = 331.0;
    static constexpr int kOutputs = 6; // L1, R1, L2, R2, L3, R3

    SpeakerRoom();

    // "3way-stereo" (the default) or "3way-stereo-room" (the same in a room with modes at three
    // listening positions); false for a name it does not know.
    static bool ByName(const std::string& name, SpeakerRoom* model);
    static SpeakerRoom ThreeWayStereo();
    static SpeakerRoom ThreeWayStereoInRoom();

    // The response of peaking sections at the sample rate (the bilinear bell the device
    // designs: peak gain at hz, half the gain in dB at the band edges), at normalised angular
    // frequency theta.
    static std::complex<double> Peaking(const PeakingBand& band, double theta, int sampleRate);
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

    // Amplitude of one converter's filter at f, a fraction of the sample rate (0 to 1; it is
    // designed at twice the rate, so it repeats from 1).
    static double ConverterGain(double f);

    // The response of one output as the input records it (both converters' filters when
    // input.halfBand) on the grid of a period of n samples (spectrum of n bins, and the n real
    // samples).
    std::vector<std::complex<double>> Spectrum(int output, int n, int sampleRate) const;
    std::vector<double> Response(int output, int n, int sampleRate) const;
    // The summed response of the outputs in a channel mask, each passed through its filter
    // when one is given (filters[output], empty: none).
    std::vector<double>
    Response(std::uint32_t mask, bool partner, int n, int sampleRate,
             const std::array<std::vector<float>, kOutputs>* filters = nullptr) const;
    // The noise of a recording of n samples that averages `averages` takes: the input's floor
    // and room noise, and the full-band noise of the outputs in the mask. Seeded by `seed` and
    // the take, so one take always gives the same noise and two takes independent noise; the
    // mean of n takes of Gaussian noise is Gaussian with 1/n of the power, which is what comes
    // back.
    std::vector<double> Noise(std::uint32_t mask, bool partner, int n, int sampleRate = 48000,
                              int averages = 1, std::uint32_t take = 0) const;

    // One recording of n samples, the mean of `averages` takes: one period of `signal` (cut or
    // zero-padded to n) circularly convolved with the mask's response, plus the noise of the
    // take. `cleanPower` and `noisePower` receive the mean powers of the two parts when given.
    std::vector<float> Record(const std::vector<float>& signal, std::uint32_t mask, bool partner,
                              int n, int sampleRate,
                              const std::array<std::vector<float>, kOutputs>* filters = nullptr,
                              double* cleanPower = nullptr, double* noisePower = nullptr,
                              int averages = 1, std::uint32_t take = 0) const;

    std::array<OutputModel, kOutputs> outputs;
    InputModel input;
    std::uint32_t seed = 1;
    // The room's low-frequency modes as heard at each listening position, on top of the floor
    // reflection of every output; `position` picks the one measured (none beyond the list).
    std::vector<std::vector<PeakingBand>> positionModes;
    int position = 0;
    // The device's parametric equalisers in play, applied to everything the outputs play.
    std::vector<PeakingBand> equaliser;
};
