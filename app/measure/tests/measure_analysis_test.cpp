// The analysis of a recording of the simulated speaker: the deconvolved response against the
// model's own, the signal-to-noise estimate, the delay and the first reflection, and the edge
// cases of the lengths and the microphone.
#include "measure/MeasureAnalysis.h"

#include "devsim/SpeakerRoom.h"
#include "pelmo/TypeLibEnums.h"
#include "shell/TestSignals.h"

#include <gtest/gtest.h>

#include <rindle/Rindle.h>

#include <numrt/Numrt.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <vector>

namespace {

// Plays a built-in signal through the simulated room and packs the signal and the recording as
// input for the analysis. The input points into `m_signal` and holds no copy of it, so it is good
// until `m_signal` changes or `Recorded` runs again. Changes to a driver in `m_room` have to come
// before the recording, which is made with the model as it stands at that moment.
class MeasureAnalysisTest : public testing::Test
{
protected:
    void SetUp() override { RindleInitialize(); }
    void TearDown() override { RindleTerminate(); }

    // A recording of output `output` of the 3-way model for the built-in signal.
    MeasureAnalysisInput Recorded(int signalId, int output, int sampleRate = 48000)
    {
        int count = 0;
        const float* samples = LoadTestSignal(static_cast<UINT>(signalId), &count);
        EXPECT_NE(samples, nullptr);
        m_signal.assign(samples, samples + count);
        // The outputs are passed as a bit mask with one bit set: output 2 gives 1 << 2 = 4.
        const std::vector<float> y =
            m_room.Record(m_signal, 1u << output, false, count, sampleRate);
        MeasureAnalysisInput in;
        in.signal = m_signal.data();
        in.signalLength = count;
        in.recording = numrt::column(std::vector<double>(y.begin(), y.end()));
        in.recordedLength = count;
        in.sampleRate = sampleRate;
        in.ioConfig = 1 | 4;
        in.wantDelay = true;
        in.wantReflection = true;
        return in;
    }

    SpeakerRoom m_room = SpeakerRoom::ThreeWayStereo();
    std::vector<float> m_signal;
};

// Energy of the error relative to that of the wanted response, so -40 dB is an error of 1 % in
// amplitude. `want` must have at least as many samples as `got` has rows and must not be silent,
// as its energy is the divisor. `got` counts from 1 and `want` from 0.
double ErrorDb(const numrt::Array& got, const std::vector<double>& want)
{
    double e = 0, s = 0;
    for (int t = 0; t < got.rows(); ++t) {
        const double w = want[static_cast<std::size_t>(t)];
        e += (got.value(t + 1) - w) * (got.value(t + 1) - w);
        s += w * w;
    }
    return 10 * std::log10(e / s);
}

// Answers yes from the first question on, as if the user had cancelled at once.
class Cancelled final : public CMathProgressWrap
{
public:
    int IsCancelled() override { return 1; }
};

constexpr int kNoise32k = 1897; // white noise, 32768 samples at 48 kHz
constexpr int kNoise16k = 1911;
constexpr int kNoise32k96 = 1920; // at 96 kHz

TEST(DeviceDelayTest, EachRateReadsItsOwnColumnOfTheLatencyTable)
{
    // Every entry its own value: column k of the rate (48, 44.1, 96 kHz), input latencies in
    // 0..3, output latencies in 4..7, the measurement delay in the third table.
    CBoxInfo box;
    // The different sizes keep the tables apart in a sum: for the analogue input at 96 kHz, 3012
    // is 10 + 2 from the first table and 3000 from the third.
    for (int i = 0; i < 8; ++i) {
        box.m_adPairsA[i] = 10.0 + i;
        box.m_adPairsB[i] = 100.0 + 10 * i;
    }
    for (int i = 0; i < 4; ++i)
        box.m_anPairsC[i] = 1000 * (i + 1);
    // 88200 Hz has no column of its own and reads the one for 48 kHz.
    const struct
    {
        int rate, k;
    } rates[] = {{48000, 0}, {44100, 1}, {96000, 2}, {88200, 0}};
    const struct
    {
        std::uint32_t firmware;
        bool table;
    } firmwares[] = {{0x00600800, true}, {0x00440000, false}};
    for (const auto& f : firmwares)
        for (const auto& r : rates) {
            SCOPED_TRACE(testing::Message()
                         << r.rate << " Hz, firmware " << std::hex << f.firmware);
            box.m_unCodeVersion = f.firmware;
            ASSERT_EQ(box.IsMeasureDelayValid() != 0, f.table);
            // The third table counts just when the firmware makes it valid; otherwise the
            // measurement delay is 0.
            const double c = f.table ? 1000.0 * (r.k + 1) : 0.0;
            EXPECT_EQ(DeviceDelaySamples(box, PQ_IOCFG_ANIN, r.rate), 10.0 + r.k + c);
            EXPECT_EQ(DeviceDelaySamples(box, PQ_IOCFG_ANOUT, r.rate), 14.0 + r.k + c);
            EXPECT_EQ(DeviceDelaySamples(box, PQ_IOCFG_DIGIN, r.rate), 100.0 + 10 * r.k + c);
            EXPECT_EQ(DeviceDelaySamples(box, PQ_IOCFG_DIGOUT, r.rate), 140.0 + 10 * r.k + c);
            // Input and output latency are added, 10 + k and 14 + k, while the measurement delay
            // goes in once.
            EXPECT_EQ(DeviceDelaySamples(box, PQ_IOCFG_ANIN | PQ_IOCFG_ANOUT, r.rate),
                      24.0 + 2 * r.k + c);
            // The microphone input adds nothing from the two latency tables.
            EXPECT_EQ(DeviceDelaySamples(box, PQ_IOCFG_MICIN, r.rate), c);
        }
}

TEST_F(MeasureAnalysisTest, TheResponseOfTheSimulatedSpeakerComesBack)
{
    // A band-limited driver 1 m away and 1 m high: direct sound at the device latency of
    // 196.08 samples plus 1 m / c, its floor reflection, and noise at -60 dB. It has no delay of
    // its own: the analysis finds the reflection from the microphone's place alone.
    OutputModel& driver = m_room.outputs[0];
    driver.band = {DriverBand::Kind::BandPass, 2, 40.0, 16000.0};
    driver.delayMs = 0.0;
    driver.noiseDb = -60.0;
    MeasureAnalysisInput in = Recorded(kNoise32k, 0);
    std::atomic<int> progress{-1};
    in.progress = &progress;
    const MeasureAnalysisResult out = AnalyseMeasurement(in);
    ASSERT_TRUE(out.ok) << out.error;
    // Far more than 1000 of the recorded samples are left over beyond the 8192 wanted, so a window
    // of 1500 samples is added for the noise. With the fixed 500 samples on top, the order of the
    // system is 10192.
    EXPECT_EQ(out.length, 8192);
    EXPECT_EQ(out.shift, 1500);
    EXPECT_EQ(out.order, 8192 + 500 + 1500);
    ASSERT_EQ(out.response.rows(), 8192);
    EXPECT_LT(ErrorDb(out.response, m_room.Response(0, in.signalLength, 48000)), -40.0);
    EXPECT_GE(out.snr, 19.5f);
    // This is the device latency by itself: about 196.08 samples at 48 per millisecond are 4.085
    // ms. The travel time over the 1 m to the microphone is not part of it.
    EXPECT_NEAR(out.delayMs, 4.0851, 1e-4);
    // The first reflection within one sample of where the model puts it.
    EXPECT_NEAR(out.reflectionMs * 48.0, m_room.ReflectionArrival(0, 48000), 1.0);
    EXPECT_EQ(progress.load(), 100);
}

TEST_F(MeasureAnalysisTest, AMicrophoneWithoutDataChangesNothingButTheDelayCut)
{
    m_room.outputs[0].band = {DriverBand::Kind::BandPass, 2, 40.0, 16000.0};
    MeasureAnalysisInput in = Recorded(kNoise16k, 0);
    const MeasureAnalysisResult plain = AnalyseMeasurement(in);
    ASSERT_TRUE(plain.ok) << plain.error;
    for (const int method : {0, 1}) {
        SCOPED_TRACE(method);
        MeasureAnalysisInput same = in;
        // Without calibration data the choice of method has nothing to act on, so the result may
        // differ from the plain one by no more than rounding.
        same.micCalMethod = method;
        const MeasureAnalysisResult out = AnalyseMeasurement(same);
        ASSERT_TRUE(out.ok) << out.error;
        ASSERT_EQ(out.response.rows(), plain.response.rows());
        for (int t = 1; t <= out.response.rows(); t += 7)
            ASSERT_NEAR(out.response.value(t), plain.response.value(t), 1e-12) << t;
    }
    // With a delay of d samples the response starts d samples later into the solution.
    MeasureAnalysisInput delayed = in;
    delayed.micDelay = 20;
    const MeasureAnalysisResult out = AnalyseMeasurement(delayed);
    ASSERT_TRUE(out.ok) << out.error;
    ASSERT_EQ(out.response.rows(), 8192);
    double peak = 0;
    for (int t = 1; t <= 8000; ++t)
        peak = std::max(peak, std::fabs(plain.response.value(t)));
    // Stopping at 8000 keeps t + 20 inside the 8192 rows of the plain response. The tolerance is
    // tied to the peak because the two responses come from separate solves and agree closely, but
    // not to the last digit.
    for (int t = 1; t <= 8000; t += 3)
        ASSERT_NEAR(out.response.value(t), plain.response.value(t + 20), 1e-3 * peak) << t;
}

TEST_F(MeasureAnalysisTest, TheNoiseWindowNeedsMoreThanAThousandSpareSamples)
{
    m_room.outputs[0].band = {DriverBand::Kind::BandPass, 2, 40.0, 16000.0};
    struct Case
    {
        int measureLen, recorded;
        bool ok;
        int length, shift;
    };
    // The length is the wanted one or what the recording leaves after 500 samples, whichever is
    // smaller: 8600 - 500 = 8100. The window is added when the recording exceeds the length by
    // more than 1000 samples. 16384 - 15384 = 1000 adds none, while 16384 - 15383 = 1001 does, and
    // the order 15383 + 500 + 1500 = 17383 is then too large for 16384 samples.
    const Case cases[] = {
        {8192, 8600, true, 8100, 0},        // the length gives way to the recording
        {8192, 9000, true, 8192, 0},        // 808 spare samples: no window
        {15384, 16384, true, 15384, 0},     // exactly 1000 spare: no window
        {15383, 16384, false, 15383, 1500}, // a window that no longer fits: refused
        {8192, 16384, true, 8192, 1500},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.measureLen);
        SCOPED_TRACE(c.recorded);
        MeasureAnalysisInput in = Recorded(kNoise16k, 0);
        if (c.recorded != in.signalLength) {
            m_signal.resize(static_cast<std::size_t>(c.recorded));
            // The recording has to be made again from the resized signal, and the pointer fetched
            // again, because resizing may move the samples.
            const std::vector<float> y = m_room.Record(m_signal, 1, false, c.recorded, 48000);
            in.signal = m_signal.data();
            in.signalLength = c.recorded;
            in.recordedLength = c.recorded;
            in.recording = numrt::column(std::vector<double>(y.begin(), y.end()));
        }
        in.measureLen = c.measureLen;
        const MeasureAnalysisResult out = AnalyseMeasurement(in);
        EXPECT_EQ(out.ok, c.ok) << out.error;
        // Length and shift are filled in for the refused case too, so they are checked whatever
        // `ok` says.
        EXPECT_EQ(out.length, c.length);
        EXPECT_EQ(out.shift, c.shift);
        if (c.ok) {
            EXPECT_EQ(out.response.rows(), c.length);
            EXPECT_EQ(out.order, c.length + 500 + c.shift);
        } else {
            EXPECT_EQ(out.error, "Error in measure deconvolve: system order 17383 exceeds the "
                                 "16384 correlation samples\n");
        }
    }
}

TEST_F(MeasureAnalysisTest, NinetySixKilohertzDoublesTheLength)
{
    m_room.outputs[0].band = {DriverBand::Kind::BandPass, 2, 40.0, 32000.0};
    MeasureAnalysisInput in = Recorded(kNoise32k96, 0, 96000);
    in.micDelay = 0;
    const MeasureAnalysisResult out = AnalyseMeasurement(in);
    ASSERT_TRUE(out.ok) << out.error;
    // The wanted length is the same as at 48 kHz but gives twice the samples, so the response
    // covers the same time.
    EXPECT_EQ(out.length, 16384);
    EXPECT_EQ(out.response.rows(), 16384);
    // 40.8 + 87.515625 + 147 samples at 96 kHz.
    EXPECT_NEAR(out.delayMs, 275.315625 / 96.0, 1e-5);
    EXPECT_LT(ErrorDb(out.response, m_room.Response(0, in.signalLength, 96000)), -40.0);
}

TEST_F(MeasureAnalysisTest, LengthsTheRecordingCannotMeetFailWithTheirLogLine)
{
    constexpr float kKeep = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        const char* name;
        int micDelay, recorded;
        float fill; // every sample of the signal, or NaN to keep the noise
        const char* error;
    };
    // The delay is checked before the length: 1 << 30 would leave no room either, yet its message
    // names the delay. For a delay within the recording, the length is what remains after the
    // delay and 500 samples: 16384 - 16000 - 500 = -116, and 400 - 0 - 500 = -100.
    const Case cases[] = {
        {"negative delay", -1, 16384, kKeep,
         "Error in measure deconvolve: microphone delay -1 outside the 16384 samples recorded\n"},
        {"huge delay", 1 << 30, 16384, kKeep,
         "Error in measure deconvolve: microphone delay 1073741824 outside the 16384 samples "
         "recorded\n"},
        {"no room", 16000, 16384, kKeep,
         "Error in measure deconvolve: no room for a response (length -116 of 16384 "
         "samples)\n"},
        {"short recording", 0, 400, kKeep,
         "Error in measure deconvolve: no room for a response (length -100 of 400 samples)\n"},
        {"silent signal", 0, 16384, 0.0f,
         "Error in measure deconvolve: the test signal is silent\n"},
        // Only the 0 Hz bin has energy: the correlation is singular and the solve breaks down.
        {"constant signal", 0, 16384, 1.0f,
         "Error in measure deconvolve: the test signal leaves the system unsolvable\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MeasureAnalysisInput in = Recorded(kNoise16k, 0);
        m_signal.resize(static_cast<std::size_t>(c.recorded));
        // NaN is unequal even to itself, so the marker has to be found with `isnan` and not by
        // comparison.
        if (!std::isnan(c.fill))
            std::fill(m_signal.begin(), m_signal.end(), c.fill);
        in.signal = m_signal.data();
        in.signalLength = c.recorded;
        in.recordedLength = c.recorded;
        // The recording is silent in these cases; the refusals come from the delay, the lengths or
        // the signal.
        in.recording =
            numrt::zeros(numrt::Array(static_cast<double>(c.recorded)), numrt::Array(1.0));
        in.micDelay = c.micDelay;
        const MeasureAnalysisResult out = AnalyseMeasurement(in);
        EXPECT_FALSE(out.ok);
        EXPECT_EQ(out.error, c.error);
        // A refused analysis hands back an empty response, not a partial one.
        EXPECT_TRUE(out.response.isEmpty());
    }
}

TEST_F(MeasureAnalysisTest, ACancelledSolveGivesZerosAndNoEstimate)
{
    MeasureAnalysisInput in = Recorded(kNoise16k, 0);
    Cancelled cancel;
    in.cancel = &cancel;
    const MeasureAnalysisResult out = AnalyseMeasurement(in);
    // Cancelling does not count as an error: the response has its full length, filled with zeros,
    // so `ok` alone does not tell a caller that the solve was stopped.
    ASSERT_TRUE(out.ok) << out.error;
    ASSERT_EQ(out.response.rows(), 8192);
    for (int t = 1; t <= 8192; ++t)
        ASSERT_EQ(out.response.value(t), 0.0);
    EXPECT_EQ(out.snr, 0.0f);
}

TEST_F(MeasureAnalysisTest, TheThreeWayModelsCrossoversAreFoundSharp)
{
    // The drivers of one side in the numerical library's three-way order: woofer, tweeter,
    // mid-range.
    const int n = 16384;
    numrt::Array x = numrt::zeros(numrt::Array(static_cast<double>(n)), numrt::Array(3.0));
    // Maps the columns to the room's outputs: column 2 takes output 4 and column 3 output 2,
    // because the library wants the tweeter ahead of the mid-range.
    const int order[] = {0, 4, 2};
    for (int driver = 0; driver < 3; ++driver) {
        const std::vector<double> h = m_room.Response(order[driver], n, 48000);
        for (int t = 0; t < n; ++t)
            x(t + 1, driver + 1) = numrt::Array(h[static_cast<std::size_t>(t)]);
    }
    const numrt::Array speakers(1.0);
    const numrt::Array rate(48000.0);
    numrt::Array slope, q, extent;
    // The crossover frequencies are the return value; the other three results come back through
    // the leading pointers.
    const numrt::Array xov = mlfEstimatexover(&slope, &q, &extent, &x, &speakers, &rate);
    ASSERT_EQ(xov.numel(), 2);
    ASSERT_EQ(q.numel(), 2);
    // The bounds are 15 % of 500 Hz and of 3000 Hz. The results come in order of frequency and not
    // of the columns: woofer to mid-range first, then mid-range to tweeter.
    EXPECT_NEAR(xov.value(1), 500.0, 75.0);
    EXPECT_NEAR(xov.value(2), 3000.0, 450.0);
    EXPECT_GT(q.value(1), 1.3);
    EXPECT_GT(q.value(2), 1.3);
}

} // namespace
