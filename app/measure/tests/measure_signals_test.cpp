// Every built-in test signal the program offers, recorded by the simulated device's 3-way
// model and analysed as a pass analyses it: the signal-to-noise figure, the response, the delay
// and the first reflection against the model. Then what the device adds to that: averages
// that average, a noise option that exposes a signal with an empty top band, and measurement
// images at 96 kHz.
#include "MeasureFixture.h"

#include "measure/MeasureAnalysis.h"

#include "devsim/DeviceModel.h"
#include "devsim/SpeakerRoom.h"
#include "shell/TestSignals.h"

#include <gtest/gtest.h>

#include <rindle/Rindle.h>

#include <numrt/Numrt.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <complex>
#include <cstdio>
#include <map>
#include <numbers>
#include <span>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace {

// The signal lists of the parameters page: every entry of the 48 kHz and the 96 kHz list, and
// whether it is listed with "MoreMeasureSignals" at 0 (given the length allows it).
struct ListedSignal
{
    const char* name;
    int id;
    bool always;
};

constexpr ListedSignal kList48[] = {
    {"0.4s Sweep", 1910, false},        {"0.7s Sweep", 1903, true},
    {"1.4s Sweep", 1904, true},         {"2.7s Sweep", 1905, true},
    {"5.5s Sweep", 29, true},           {"0.4s Linear Sweep", 1909, false},
    {"0.7s Linear Sweep", 1900, false}, {"1.4s Linear sweep", 1901, false},
    {"2.7s Linear sweep", 1902, false}, {"5.5s Linear sweep", 28, false},
    {"0.4s White noise", 1911, false},  {"0.7s White noise", 1897, false},
    {"1.4s White noise", 1898, false},  {"2.7s White noise", 1899, false},
    {"5.5s White noise", 30, false},    {"0.4s Impulse", 1913, false},
    {"0.7s Impulse", 1914, false},      {"1.4s Impulse", 1915, false},
    {"2.7s Impulse", 1916, false},      {"5.5s Impulse", 27, false},
};

constexpr ListedSignal kList96[] = {
    {"0.2s Sweep (96k)", 1933, false},        {"0.3s Sweep (96k)", 1928, true},
    {"0.7s Sweep (96k)", 1929, true},         {"1.4s Sweep (96k)", 1930, true},
    {"2.4s Sweep (96k)", 1931, true},         {"0.2s Linear sweep (96k)", 1932, false},
    {"0.4s Linear sweep (96k)", 1924, false}, {"0.7s Linear sweep (96k)", 1925, false},
    {"1.4s Linear sweep (96k)", 1926, false}, {"2.7s Linear sweep (96k)", 1927, false},
    {"0.2s White noise (96k)", 1934, false},  {"0.4s White noise (96k)", 1920, false},
    {"0.7s White noise (96k)", 1921, false},  {"1.4s White noise (96k)", 1922, false},
    {"2.7s White noise (96k)", 1923, false},  {"0.2s Impulse (96k)", 1935, false},
    {"0.4s Impulse (96k)", 1936, false},      {"0.7s Impulse (96k)", 1937, false},
    {"1.4s Impulse (96k)", 1938, false},      {"2.7s Impulse (96k)", 1939, false},
};

// The drivers of one side of the 3-way model.
struct Driver
{
    const char* name;
    int output;
};
constexpr Driver kDrivers[] = {{"woofer", 0}, {"mid-range", 2}, {"tweeter", 4}};

// "MeasureLen" of these tests: a quarter of the program's default keeps the O(N^2) solve of
// 120 analyses fast; the figures are what the default gives plus 6 dB of SNR (the estimate
// is a per-sample ratio over L samples).
constexpr int kMeasureLen = 2048;
constexpr float kGoodSnr = 19.5f;

std::vector<float> Builtin(int id)
{
    int count = 0;
    const float* samples = LoadTestSignal(static_cast<UINT>(id), &count);
    EXPECT_NE(samples, nullptr) << id;
    return samples ? std::vector<float>(samples, samples + count) : std::vector<float>();
}

MeasureAnalysisInput AnalysisOf(const std::vector<float>& signal, const std::vector<float>& y,
                                int sampleRate)
{
    MeasureAnalysisInput in;
    in.signal = signal.data();
    in.signalLength = static_cast<int>(signal.size());
    in.recording = numrt::column(std::vector<double>(y.begin(), y.end()));
    in.recordedLength = static_cast<int>(y.size());
    in.sampleRate = sampleRate;
    in.measureLen = kMeasureLen;
    in.ioConfig = 1 | 4; // analogue in and out: the latency the model's responses start at
    in.wantDelay = true;
    in.wantReflection = true;
    return in;
}

std::vector<std::complex<double>> Spectrum(const std::vector<double>& x)
{
    const numrt::Array X = numrt::fft(numrt::column(x));
    const double* re = X.realData();
    const double* im = X.imagData();
    std::vector<std::complex<double>> out(x.size());
    for (std::size_t k = 0; k < x.size(); ++k)
        out[k] = {re[k], im != nullptr ? im[k] : 0.0};
    return out;
}

// The error of a measured response against the model's over 20 Hz to 20 kHz, in dB of the
// model's energy there: both cut to the measured length, so the figure is the measurement's
// own error and not the cut's.
double ResponseErrorDb(const numrt::Array& measured, const std::vector<double>& model,
                       int sampleRate)
{
    const int length = measured.rows();
    std::vector<double> got(static_cast<std::size_t>(length)), want(got.size());
    for (int t = 0; t < length; ++t) {
        got[static_cast<std::size_t>(t)] = measured.value(t + 1);
        want[static_cast<std::size_t>(t)] = model[static_cast<std::size_t>(t)];
    }
    const auto G = Spectrum(got), W = Spectrum(want);
    double error = 0, energy = 0;
    for (int k = 1; k <= length / 2; ++k) {
        const double hz = static_cast<double>(k) * sampleRate / length;
        if (hz < 20.0 || hz > 20000.0)
            continue;
        error += std::norm(G[static_cast<std::size_t>(k)] - W[static_cast<std::size_t>(k)]);
        energy += std::norm(W[static_cast<std::size_t>(k)]);
    }
    return 10 * std::log10(error / energy);
}

// The shift of the measured response against the model's that lines them up best (their
// cross-correlation's peak within +-64 samples): 0 when the measurement puts the response
// where it is.
int ShiftAgainst(const std::vector<double>& measured, const std::vector<double>& model)
{
    const int length = static_cast<int>(measured.size());
    int best = 0;
    double bestSum = -INFINITY;
    for (int shift = -64; shift <= 64; ++shift) {
        double sum = 0;
        for (int t = std::max(0, shift); t < std::min(length, length + shift); ++t)
            sum +=
                measured[static_cast<std::size_t>(t)] * model[static_cast<std::size_t>(t - shift)];
        if (sum > bestSum) {
            bestSum = sum;
            best = shift;
        }
    }
    return best;
}

class MeasureSignalsTest : public testing::Test
{
protected:
    void SetUp() override { RindleInitialize(); }
    void TearDown() override { RindleTerminate(); }

    SpeakerRoom m_room = SpeakerRoom::ThreeWayStereo();
};

// One family of one rate's list a test (sweeps, linear sweeps, white noise, impulses; five
// lengths each), so that they run side by side.
class EveryListedSignalTest : public MeasureSignalsTest,
                              public testing::WithParamInterface<std::tuple<int, int>>
{
};

TEST_P(EveryListedSignalTest, MeasuresEveryDriverWell)
{
    const auto [rate, family] = GetParam();
    const std::span<const ListedSignal> list =
        std::span<const ListedSignal>(rate == 96000 ? kList96 : kList48)
            .subspan(static_cast<std::size_t>(5 * family), 5);
    std::map<std::pair<int, int>, std::vector<double>> models; // by length and output
    for (const ListedSignal& s : list) {
        SCOPED_TRACE(s.name);
        const std::vector<float> signal = Builtin(s.id);
        ASSERT_FALSE(signal.empty());
        const int n = static_cast<int>(signal.size());
        for (const Driver& d : kDrivers) {
            SCOPED_TRACE(d.name);
            const std::vector<float> y = m_room.Record(signal, 1u << d.output, false, n, rate);
            const MeasureAnalysisResult out = AnalyseMeasurement(AnalysisOf(signal, y, rate));
            ASSERT_TRUE(out.ok) << out.error;
            std::vector<double>& model = models[{n, d.output}];
            if (model.empty())
                model = m_room.Response(d.output, n, rate);
            const int length = out.response.rows();
            std::vector<double> measured(static_cast<std::size_t>(length));
            for (int t = 0; t < length; ++t)
                measured[static_cast<std::size_t>(t)] = out.response.value(t + 1);
            const double error = ResponseErrorDb(out.response, model, rate);
            EXPECT_GE(out.snr, kGoodSnr);
            EXPECT_LE(error, -30.0);
            const double samplesPerMs = rate / 1000.0;
            EXPECT_NEAR(out.delayMs * samplesPerMs, SpeakerRoom::LatencySamples(rate), 1.0);
            // The reflection from the microphone's place alone: where a driver without a delay
            // of its own has it.
            SpeakerRoom undelayed = m_room;
            undelayed.outputs[static_cast<std::size_t>(d.output)].delayMs = 0.0;
            EXPECT_NEAR(out.reflectionMs * samplesPerMs,
                        undelayed.ReflectionArrival(d.output, rate), 1.0);
            EXPECT_LE(std::abs(ShiftAgainst(measured, model)), 1);
        }
    }
}

std::string ListName(const testing::TestParamInfo<std::tuple<int, int>>& info)
{
    static const char* const kFamilies[] = {"Sweeps", "LinearSweeps", "WhiteNoise", "Impulses"};
    return kFamilies[std::get<1>(info.param)] + std::to_string(std::get<0>(info.param) / 1000) +
           "k";
}

INSTANTIATE_TEST_SUITE_P(Lists, EveryListedSignalTest,
                         testing::Combine(testing::Values(48000, 96000), testing::Range(0, 4)),
                         ListName);

std::string Hex(std::uint32_t value)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%08x", value);
    return text;
}

// One measurement through the device's own commands: the signal as floats, the set-up with
// the count of averages, the run and the read.
std::vector<float> DeviceRecording(DeviceModel& device, const std::vector<float>& signal,
                                   std::uint32_t outputs, int averages, int sampleRate)
{
    const std::uint32_t n = static_cast<std::uint32_t>(signal.size());
    const auto send = device.Handle("Mwrite " + Hex(n) + " 0x00000001 0x00000101 ");
    EXPECT_EQ(send.bulk, DeviceModel::Bulk::Receive);
    std::vector<BYTE> bytes;
    for (const float v : signal)
        for (int b = 0; b < 4; ++b)
            bytes.push_back(static_cast<BYTE>(std::bit_cast<std::uint32_t>(v) >> (8 * b)));
    device.Received(bytes);
    const std::uint32_t option = 0xFFFF0200u | (sampleRate == 96000 ? 0x40u : 0u);
    EXPECT_EQ(device
                  .Handle("Msetup " + Hex(static_cast<std::uint32_t>(averages)) + " 0x00000001 " +
                          Hex(outputs) + " " + Hex(n) + " " + Hex(option))
                  .reply,
              "\r\nOK\r\n");
    EXPECT_EQ(device.Handle("Mrun").reply, "\r\nOK\r\n");
    const auto read = device.Handle("Mread 0x00000001 " + Hex(n));
    EXPECT_EQ(read.bulk, DeviceModel::Bulk::Send);
    std::vector<float> y(read.sendBytes.size() / 4);
    for (std::size_t i = 0; i < y.size(); ++i) {
        std::uint32_t w = 0;
        for (int b = 0; b < 4; ++b)
            w |= static_cast<std::uint32_t>(read.sendBytes[4 * i + static_cast<std::size_t>(b)])
                 << (8 * b);
        y[i] = std::bit_cast<float>(w);
    }
    return y;
}

TEST_F(MeasureSignalsTest, NineAveragesGainNineAndAHalfDecibelsOverOne)
{
    // 10 log10(9) = 9.54 dB: the device records the mean of nine takes, each with its own
    // noise. The estimate rests on 1000 samples of noise, so each count's figure is the mean
    // over four measurements.
    struct Case
    {
        int id, output, sampleRate;
    };
    const Case cases[] = {{1903, 0, 48000}, {1903, 2, 48000}};
    constexpr int kTakes = 4;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        SCOPED_TRACE(c.output);
        const std::vector<float> signal = Builtin(c.id);
        DeviceModel device;
        double snr[2] = {0, 0};
        std::vector<float> previous;
        for (int k = 0; k < 2; ++k) {
            for (int take = 0; take < kTakes; ++take) {
                const std::vector<float> y =
                    DeviceRecording(device, signal, 1u << c.output, k ? 9 : 1, c.sampleRate);
                EXPECT_NE(y, previous) << "every measurement records its own noise";
                previous = y;
                const MeasureAnalysisResult out =
                    AnalyseMeasurement(AnalysisOf(signal, y, c.sampleRate));
                ASSERT_TRUE(out.ok) << out.error;
                snr[k] += out.snr / kTakes;
            }
        }
        EXPECT_NEAR(snr[1] - snr[0], 9.5, 1.0) << snr[0] << " dB, " << snr[1] << " dB";
    }
}

TEST_F(MeasureSignalsTest, TheFastSolveGivesLevinsonsResponseSnrDelayAndReflection)
{
    // Built-in sweeps and noise through the 3-way model at both rates, the default
    // MeasureLen among them; 16384 samples of noise with MeasureLen 16384 give a system of
    // the signal's whole length.
    struct Case
    {
        int id, rate, measureLen;
    };
    const Case cases[] = {{1903, 48000, 8192}, {1897, 48000, 8192}, {1911, 48000, 16384},
                          {1910, 48000, 2048}, {1928, 96000, 2048}, {1934, 96000, 2048}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        const std::vector<float> signal = Builtin(c.id);
        ASSERT_FALSE(signal.empty());
        const int n = static_cast<int>(signal.size());
        for (const Driver& d : kDrivers) {
            SCOPED_TRACE(d.name);
            const std::vector<float> y = m_room.Record(signal, 1u << d.output, false, n, c.rate);
            MeasureAnalysisInput in = AnalysisOf(signal, y, c.rate);
            in.measureLen = c.measureLen;
            const MeasureAnalysisResult fast = AnalyseMeasurement(in);
            in.referenceSolve = true;
            const MeasureAnalysisResult levinson = AnalyseMeasurement(in);
            ASSERT_TRUE(fast.ok) << fast.error;
            ASSERT_TRUE(levinson.ok) << levinson.error;
            ASSERT_EQ(fast.response.rows(), levinson.response.rows());
            double error = 0, norm = 0;
            for (int t = 1; t <= fast.response.rows(); ++t) {
                error += std::pow(fast.response.value(t) - levinson.response.value(t), 2);
                norm += std::pow(levinson.response.value(t), 2);
            }
            EXPECT_LT(std::sqrt(error / norm), 1e-9);
            EXPECT_EQ(fast.snr, levinson.snr);
            EXPECT_EQ(fast.delayMs, levinson.delayMs);
            EXPECT_EQ(fast.reflectionMs, levinson.reflectionMs);
        }
    }
}

// The sweep as the built-in ones were made before: up to 0.45 fs with 5 ms fades.
std::vector<float> EarlierSweep(int n, double fs)
{
    std::vector<float> x(static_cast<std::size_t>(n));
    const double T = n / fs, f1 = 10, f2 = 0.45 * fs, L = std::log(f2 / f1);
    for (int i = 0; i < n; ++i)
        x[static_cast<std::size_t>(i)] = static_cast<float>(
            0.5 * std::sin(2 * std::numbers::pi * f1 * T / L * (std::exp(L * i / fs / T) - 1)));
    const int fade = static_cast<int>(0.005 * fs);
    for (int i = 0; i < fade; ++i) {
        const float w = static_cast<float>(0.5 - 0.5 * std::cos(std::numbers::pi * i / fade));
        x[static_cast<std::size_t>(i)] *= w;
        x[static_cast<std::size_t>(n - 1 - i)] *= w;
    }
    return x;
}

TEST_F(MeasureSignalsTest, FullBandNoiseExposesASweepThatStopsShortOfHalfTheRate)
{
    // White noise to fs / 2 at -60 dB: a sweep with nothing above 0.45 fs leaves the top of
    // the least-squares system to the noise, and its error spreads over the band; the
    // built-in sweep of the same length measures through the same noise.
    for (OutputModel& o : m_room.outputs)
        o.noiseDb = -60.0;
    m_room.input.halfBand = false; // ideal converters: the noise is all there is up to fs / 2
    struct Case
    {
        const char* name;
        std::vector<float> signal;
        bool good;
    };
    const Case cases[] = {{"earlier 0.7s Sweep", EarlierSweep(32768, 48000), false},
                          {"0.7s Sweep", Builtin(1903), true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const Driver& d : kDrivers) {
            SCOPED_TRACE(d.name);
            const int n = static_cast<int>(c.signal.size());
            const std::vector<float> y = m_room.Record(c.signal, 1u << d.output, false, n, 48000);
            const MeasureAnalysisResult out = AnalyseMeasurement(AnalysisOf(c.signal, y, 48000));
            ASSERT_TRUE(out.ok) << out.error;
            const double error =
                ResponseErrorDb(out.response, m_room.Response(d.output, n, 48000), 48000);
            const bool good = out.snr >= kGoodSnr && error <= -30.0;
            EXPECT_EQ(good, c.good) << "SNR " << out.snr << " dB, error " << error << " dB";
        }
    }
}

// Passes of the measurement process against the simulated device.
class SignalPassTest : public MeasureFixture
{
protected:
    bool SentASignal()
    {
        const std::vector<std::string> lines = Commands();
        return std::any_of(lines.begin(), lines.end(),
                           [](const std::string& l) { return l.rfind("Mwrite", 0) == 0; });
    }
};

TEST_F(SignalPassTest, ABuiltInSignalTheDeviceHoldsIsNotSentAgain)
{
    // The resource id itself carries bit 0x20 (1897 is 0x769), which marks a filtered signal:
    // sent as the identity it makes every pass send the signal again.
    struct Case
    {
        const char* name;
        int identity;
        bool sentAgain;
    };
    const Case cases[] = {{"resource id", 1897, true},
                          {"identity word", static_cast<int>(TestSignalIdentity(1897)), false}};
    m_services->measureLen = 2048;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto first = MakeProcess(1897, c.identity);
        ASSERT_EQ(Run(*first), CMeasurePrcss::kStageFinished);
        ClearCommands();
        MeasureRequest request = MakeRequest(1897, c.identity);
        request.forceSignal = false;
        auto again = MakeProcess(request);
        ASSERT_EQ(Run(*again), CMeasurePrcss::kStageFinished);
        EXPECT_EQ(SentASignal(), c.sentAgain);
    }
}

// A 96 kHz pass of the tweeter with its protective high-pass, filtered by the device through
// a measurement image: a device whose filter format holds 96 kHz filters measures; one whose
// format has none fails and says so.
class NinetySixKilohertzBoxPassTest : public MeasureFixture, public testing::WithParamInterface<int>
{
protected:
    DeviceModel Model() const override
    {
        DeviceModel model;
        model.m_unFComp = static_cast<std::uint32_t>(GetParam());
        return model;
    }
};

TEST_P(NinetySixKilohertzBoxPassTest, MeasuresOrFailsWithAStatedError)
{
    m_services->measureLen = 2048;
    MeasureRequest request = MakeRequest(1929);
    request.sampleRate = 96000;
    request.outputMask = 16; // L3, the tweeter
    request.highPass = true;
    request.highPassFreq = 1500.0f;
    auto process = MakeProcess(request);
    const int stage = Run(*process);
    EXPECT_TRUE(process->IsBoxFiltering()); // as the device's description reads
    if (GetParam() >= 5) {
        EXPECT_EQ(stage, CMeasurePrcss::kStageFinished);
        EXPECT_EQ(process->GetLastError(), 0);
        EXPECT_EQ(Log(), "");
        EXPECT_EQ(process->GetResult().response.rows(), 4096);
        EXPECT_GE(process->GetResult().snr, kGoodSnr);
    } else {
        EXPECT_EQ(stage, CMeasurePrcss::kStageFailed);
        EXPECT_NE(process->GetLastError(), 0);
        EXPECT_EQ(Log(), "Error in measure filter signal: the device takes no measurement "
                         "image of this filter at 96000 Hz\n");
    }
}

INSTANTIATE_TEST_SUITE_P(FilterFormats, NinetySixKilohertzBoxPassTest, testing::Values(5, 3));

} // namespace
