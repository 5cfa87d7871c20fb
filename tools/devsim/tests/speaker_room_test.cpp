/*
 * These tests check the simulated loudspeaker and room in two ways: by calling SpeakerRoom's
 * responses, noise and filters directly, and by driving DeviceModel with the text commands of a
 * measurement. In the second way a signal is loaded with Mwrite and Received, a run is set up and
 * started, and Mread returns the recording, which is compared with what SpeakerRoom or hand-worked
 * arithmetic predicts. Send must come before Measure, since Measure plays whatever signal the
 * model holds. Filter tests first write a program image into area 0, then compare a filtered
 * recording with a bypassed one from the same model. The last test runs the devsim program itself.
 */
#include "devsim/DeviceModel.h"
#include "devsim/SpeakerRoom.h"

#include "flash16/Flash16.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <numbers>
#include <numeric>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace {

// Eight lower-case digits with leading zeros, so 256 becomes 0x00000100, the form the commands
// here are written in.
std::string Hex(std::uint32_t value)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%08x", value);
    return text;
}

// Assembles each word from its bytes, lowest first, so the result doesn't depend on the host's
// byte order. One to three bytes left over at the end are dropped by the division.
std::vector<float> Floats(const std::vector<BYTE>& bytes)
{
    std::vector<float> values(bytes.size() / 4);
    for (std::size_t i = 0; i < values.size(); ++i) {
        std::uint32_t w = 0;
        for (int b = 0; b < 4; ++b)
            w |= static_cast<std::uint32_t>(bytes[i * 4 + static_cast<std::size_t>(b)]) << (8 * b);
        values[i] = std::bit_cast<float>(w);
    }
    return values;
}

// The inverse of Floats' byte order: 0x3f800000, the float 1.0, goes out as 00 00 80 3f.
std::vector<BYTE> Bytes(const std::vector<std::uint32_t>& words)
{
    std::vector<BYTE> bytes;
    for (const std::uint32_t w : words)
        for (int b = 0; b < 4; ++b)
            bytes.push_back(static_cast<BYTE>(w >> (8 * b)));
    return bytes;
}

// Keeps the bit pattern of each float; a plain conversion to an integer would turn 0.5 into 0.
std::vector<BYTE> Bytes(const std::vector<float>& values)
{
    std::vector<std::uint32_t> words;
    for (const float v : values)
        words.push_back(std::bit_cast<std::uint32_t>(v));
    return Bytes(words);
}

// Sends a float signal as the link does: Mwrite, then the payload.
void Send(DeviceModel& model, const std::vector<float>& signal, std::uint32_t id)
{
    const auto r = model.Handle("Mwrite " + Hex(static_cast<std::uint32_t>(signal.size())) +
                                " 0x00000001 " + Hex(id) + " ");
    // A fatal assertion leaves Send but not its caller, so a test goes on after a refused Mwrite
    // and fails again at its own checks.
    ASSERT_EQ(r.bulk, DeviceModel::Bulk::Receive);
    model.Received(Bytes(signal));
}

// Sets up, runs and reads back one recording of n samples. `outputs` is a bit mask, so 4 plays
// output 2 alone. The default option, with 0xFFFF in its upper half, bypasses the filters; the
// tests use it for the plain recording they compare a filtered one with.
std::vector<float> Measure(DeviceModel& model, std::uint32_t outputs, std::uint32_t n,
                           std::uint32_t option = 0xFFFF0200)
{
    EXPECT_EQ(model
                  .Handle("Msetup 0x00000001 0x00000001 " + Hex(outputs) + " " + Hex(n) + " " +
                          Hex(option) + " ")
                  .reply,
              "\r\nOK\r\n");
    EXPECT_EQ(model.Handle("Mrun").reply, "\r\nOK\r\n");
    const auto read = model.Handle("Mread 0x00000001 " + Hex(n) + " ");
    EXPECT_EQ(read.bulk, DeviceModel::Bulk::Send);
    return Floats(read.sendBytes);
}

// The stereo model with its three noise sources at minus infinity dB, which is an amplitude of
// zero. Recordings can then be compared with computed responses to within float rounding.
SpeakerRoom Quiet()
{
    SpeakerRoom room = SpeakerRoom::ThreeWayStereo();
    for (OutputModel& o : room.outputs)
        o.noiseDb = -INFINITY;
    room.input.floorDbfs = -INFINITY;
    room.input.roomDbfs = -INFINITY;
    return room;
}

// Mean square in dB re 1, so a full-scale sine gives -3.01. The 0.0 start value makes
// inner_product sum in double. An all-zero signal gives minus infinity and an empty one NaN.
double PowerDb(const std::vector<double>& x)
{
    return 10 * std::log10(std::inner_product(x.begin(), x.end(), x.begin(), 0.0) /
                           static_cast<double>(x.size()));
}

TEST(SpeakerRoomTest, AUnitImpulseRecordsTheModelsResponseSampleForSample)
{
    const int n = 4096;
    for (int output = 0; output < SpeakerRoom::kOutputs; ++output) {
        SCOPED_TRACE(output);
        DeviceModel model;
        model.m_speaker = Quiet();
        std::vector<float> impulse(n, 0.0f);
        // With a single 1 at sample 0 the circular convolution returns the response itself, so no
        // deconvolution is needed before comparing.
        impulse[0] = 1.0f;
        Send(model, impulse, 1);
        const std::vector<float> got = Measure(model, 1u << output, n);
        const std::vector<double> want = model.m_speaker.Response(output, n, 48000);
        ASSERT_EQ(got.size(), want.size());
        double peak = 0.0;
        for (std::size_t i = 0; i < got.size(); ++i) {
            // The absolute part of the tolerance covers samples near zero, the relative part the
            // float rounding of large ones.
            EXPECT_NEAR(got[i], want[i], 1e-6 + 1e-6 * std::fabs(want[i])) << i;
            peak = std::max(peak, std::fabs(want[i]));
        }
        // Two silent signals would pass the comparison above, so the peak has to show that
        // something was played.
        EXPECT_GT(peak, 1e-3); // the response is there at all
    }
}

TEST(SpeakerRoomTest, ResponsesArriveAtLatencyPlusTravelTime)
{
    const SpeakerRoom room = SpeakerRoom::ThreeWayStereo();
    // 196.08 samples of device latency at 48 kHz, 1 m at 331 m/s, and each driver's own delay:
    // the woofers 0.2 ms (9.6 samples), the mids 0.1 ms, the tweeters none.
    EXPECT_NEAR(SpeakerRoom::LatencySamples(48000), 196.0828125, 1e-9);
    const double own[SpeakerRoom::kOutputs] = {9.6, 9.6, 4.8, 4.8, 0.0, 0.0};
    for (int output = 0; output < SpeakerRoom::kOutputs; ++output) {
        SCOPED_TRACE(output);
        // One metre takes 48000 / 331 = 145.02 samples, so a woofer arrives at 196.08 + 9.6 +
        // 145.02 = 350.70.
        EXPECT_NEAR(room.DirectArrival(output, 48000), 196.0828125 + own[output] + 48000 / 331.0,
                    1e-9);
        // The reflected path is 2 * sqrt(1.25) = 2.236 m long, or 324.26 samples, which puts a
        // woofer's reflection at about 529.95.
        EXPECT_NEAR(room.ReflectionArrival(output, 48000),
                    196.0828125 + own[output] + 2 * std::sqrt(1.25) * 48000 / 331.0, 1e-9);
    }
    // The woofer's energy sits after its arrival: almost nothing before it.
    const std::vector<double> h = room.Response(0, 8192, 48000);
    // Sample 300 lies some 50 samples ahead of the woofer's arrival at 350.7, which leaves room
    // for the little that band-limiting spreads forward.
    const double before = std::inner_product(h.begin(), h.begin() + 300, h.begin(), 0.0);
    const double all = std::inner_product(h.begin(), h.end(), h.begin(), 0.0);
    EXPECT_LT(before, 1e-6 * all);
}

TEST(SpeakerRoomTest, ChannelBitsFollowTheHardwareLine)
{
    const std::uint32_t own[] = {1, 2, 4, 8, 16, 32};
    // With the flag set, bits 4 and 32 trade places: 4 means output 5 and 32 means output 2. The
    // other four bits keep their meaning.
    const std::uint32_t partner[] = {1, 2, 32, 8, 16, 4};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(SpeakerRoom::OutputOfChannelBit(own[i], false), i);
        EXPECT_EQ(SpeakerRoom::OutputOfChannelBit(partner[i], true), i);
    }
    // A bit beyond the six outputs gives -1, and so does a value with two bits set, such as 3: the
    // function takes one channel bit, not a mask.
    EXPECT_EQ(SpeakerRoom::OutputOfChannelBit(64, false), -1);
    EXPECT_EQ(SpeakerRoom::OutputOfChannelBit(3, false), -1);
}

TEST(SpeakerRoomTest, TheNoiseIsSeededPerTakeAndAtItsLevel)
{
    const int n = 65536;
    // dBFS against a full-scale sine, whose power is 1/2 (-3.01 dB re 1). The input's filter
    // takes its share of the white floor's power away near fs / 2; the room's noise lies far
    // below that.
    double kept = 0;
    // Averages the squared gain over 0 to fs / 2 at the midpoints of 5000 equal steps. The result
    // is the fraction of white noise power that passes the filter.
    for (int i = 0; i < 5000; ++i) {
        const double g = SpeakerRoom::ConverterGain((i + 0.5) / 10000.0);
        kept += g * g / 5000;
    }
    EXPECT_GT(kept, 0.9);
    struct Case
    {
        const char* name;
        double floorDbfs, roomDbfs, outputDb;
        std::uint32_t mask;
        int averages;
        double wantDb;
    };
    // Floor and room levels are relative to a full-scale sine, so their expected power gets this
    // -3.01 dB. The outputs' level is relative to 1 and goes without it.
    const double sine = 10 * std::log10(0.5);
    // Independent sources add as powers, not as decibels: two outputs at -60 dB give -56.99. Nine
    // averages divide the power by nine, which lowers it by 9.54 dB.
    const Case cases[] = {
        {"floor", -100, -INFINITY, -INFINITY, 1, 1, -100 + sine + 10 * std::log10(kept)},
        {"room", -INFINITY, -85, -INFINITY, 1, 1, -85 + sine},
        {"both", -100, -85, -INFINITY, 1, 1,
         10 * std::log10(std::pow(10, -8.5) + kept * 1e-10) + sine},
        {"nine averages", -100, -85, -INFINITY, 1, 9,
         10 * std::log10((std::pow(10, -8.5) + kept * 1e-10) / 9) + sine},
        {"full band, one output", -INFINITY, -INFINITY, -60, 1, 1, -60},
        {"full band, two outputs", -INFINITY, -INFINITY, -60, 3, 1, -60 + 10 * std::log10(2.0)},
        {"full band, no output", -INFINITY, -INFINITY, -60, 0, 1, -INFINITY},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SpeakerRoom room = SpeakerRoom::ThreeWayStereo();
        room.input.floorDbfs = c.floorDbfs;
        room.input.roomDbfs = c.roomDbfs;
        for (OutputModel& o : room.outputs)
            o.noiseDb = c.outputDb;
        const std::vector<double> a = room.Noise(c.mask, false, n, 48000, c.averages, 3);
        EXPECT_EQ(a, room.Noise(c.mask, false, n, 48000, c.averages, 3)) << "a take is seeded";
        // Silence needs its own check: the difference of two infinities is NaN, which EXPECT_NEAR
        // fails, and two silent takes are equal, so the check that takes differ would fail as
        // well.
        if (std::isinf(c.wantDb)) {
            EXPECT_EQ(a, std::vector<double>(n, 0.0));
            continue;
        }
        EXPECT_NE(a, room.Noise(c.mask, false, n, 48000, c.averages, 4)) << "takes differ";
        EXPECT_NEAR(PowerDb(a), c.wantDb, 0.15);
    }
    // The room's noise is low-frequency, neighbouring samples all but equal; the floor's is
    // white, neighbours uncorrelated.
    const auto neighbours = [](const std::vector<double>& x) {
        double c = 0, p = 0;
        for (std::size_t t = 1; t < x.size(); ++t) {
            c += x[t] * x[t - 1];
            p += x[t] * x[t];
        }
        return c / p;
    };
    SpeakerRoom room = SpeakerRoom::ThreeWayStereo();
    // With the floor off the room's slow noise prevails; below, the floor is put back and the
    // room's noise removed on the same object.
    room.input.floorDbfs = -INFINITY;
    EXPECT_GT(neighbours(room.Noise(1, false, n, 48000)), 0.95);
    room.input.floorDbfs = -100;
    room.input.roomDbfs = -INFINITY;
    EXPECT_NEAR(neighbours(room.Noise(1, false, n, 48000)), 0.0, 0.05);
    SpeakerRoom named;
    EXPECT_TRUE(SpeakerRoom::ByName("3way-stereo", &named));
    EXPECT_FALSE(SpeakerRoom::ByName("5way", &named));
}

TEST(SpeakerRoomTest, TheConvertersAreHalfBandFilters)
{
    double ripple = 0;
    for (double f = 0; f <= 0.454; f += 0.001)
        ripple = std::max(ripple, std::fabs(20 * std::log10(SpeakerRoom::ConverterGain(f))));
    EXPECT_LT(ripple, 0.01);
    EXPECT_NEAR(SpeakerRoom::ConverterGain(0.5), 0.5, 1e-6); // half-band: -6 dB at fs / 2
    // The stop band begins at 0.546, the mirror image of the pass band's end at 0.454 about 0.5. A
    // gain of -99 dB is about 1.1e-5.
    for (double f = 0.546; f <= 1.0; f += 0.001)
        EXPECT_LT(std::fabs(SpeakerRoom::ConverterGain(f)), std::pow(10.0, -99.0 / 20)) << f;
    // An output's response passes both converters; without them it is flat.
    SpeakerRoom room = Quiet();
    // Clearing the band and the reflection leaves a pure delay, whose magnitude is 1, and the two
    // converters. The magnitude is therefore the converter gain squared.
    room.outputs[0].band = {};
    room.outputs[0].reflection = 0.0;
    const int n = 1024;
    const std::vector<std::complex<double>> h = room.Spectrum(0, n, 48000);
    // Bin 15n/32 lies at 0.469 fs, inside the transition band, where one converter pass and two
    // give clearly different values.
    for (const int k : {1, n / 4, 15 * n / 32, n / 2 - 1}) {
        const double g = SpeakerRoom::ConverterGain(static_cast<double>(k) / n);
        EXPECT_NEAR(std::abs(h[static_cast<std::size_t>(k)]), g * g, 1e-9) << k;
    }
    // Just below fs / 2 each converter passes about one half, so the two together leave about a
    // quarter.
    EXPECT_LT(std::abs(h[n / 2 - 1]), 0.3);
    room.input.halfBand = false;
    for (const int k : {1, n / 4, n / 2 - 1})
        EXPECT_NEAR(std::abs(room.Spectrum(0, n, 48000)[static_cast<std::size_t>(k)]), 1.0, 1e-9);
}

TEST(SpeakerRoomTest, ReadsConvolveOnePeriodCircularlyAndCarryTheSnr)
{
    DeviceModel model;
    const int n = 2048;
    std::vector<float> signal(n);
    // A sweep: the phase grows with i squared, so the frequency rises from zero to 0.74 radians
    // per sample, about 5.6 kHz at 48 kHz.
    for (int i = 0; i < n; ++i)
        signal[static_cast<std::size_t>(i)] = static_cast<float>(std::sin(0.37 * i * i / n));
    Send(model, signal, 0x11);
    EXPECT_EQ(model.Handle("Getmtype").reply, "\r\nMTYPE=0x00000011\r\n");
    const std::vector<float> got = Measure(model, 4, n);
    ASSERT_EQ(got.size(), static_cast<std::size_t>(n));
    // Direct circular convolution with the response, plus the noise.
    const std::vector<double> h = model.m_speaker.Response(4u, false, n, 48000);
    // The noise is seeded by the take number, so asking again with the model's own number yields
    // the very samples in the recording. Read m_unTake after Measure, since the number has to be
    // that of this run.
    const std::vector<double> noise = model.m_speaker.Noise(4u, false, n, 48000, 1, model.m_unTake);
    double clean = 0.0, noisy = 0.0;
    // The direct sum costs n products per sample, so 22 samples spread over the period are checked
    // instead of all 2048.
    for (int t = 0; t < n; t += 97) {
        double y = 0.0;
        // Adding n keeps the index from going negative when k exceeds t, which wraps the signal's
        // end round to the start of the period.
        for (int k = 0; k < n; ++k)
            y += signal[static_cast<std::size_t>(k)] * h[static_cast<std::size_t>((t - k + n) % n)];
        EXPECT_NEAR(got[static_cast<std::size_t>(t)], y + noise[static_cast<std::size_t>(t)], 1e-5);
    }
    for (int t = 0; t < n; ++t) {
        // Recording minus noise is the clean part, so the expected ratio is summed over the whole
        // period, not just the samples checked above.
        clean += std::pow(got[static_cast<std::size_t>(t)] - noise[static_cast<std::size_t>(t)], 2);
        noisy += std::pow(noise[static_cast<std::size_t>(t)], 2);
    }
    const std::string reply = model.Handle("Mconfid 0x00000001 ").reply;
    ASSERT_EQ(reply.rfind("\r\nSNR=0x", 0), 0u);
    // The prefix is eight characters long, so the digits start at 8. They are the bits of a float
    // holding a plain power ratio, not decibels.
    const float ratio = std::bit_cast<float>(
        static_cast<std::uint32_t>(std::stoul(reply.substr(8, 8), nullptr, 16)));
    EXPECT_NEAR(ratio, clean / noisy, 1e-3 * clean / noisy);
}

TEST(SpeakerRoomTest, ACompressedSignalIsDecodedFromFlash16TimesTheScale)
{
    DeviceModel model;
    const std::vector<std::uint16_t> halves = {FloatToFlash16(0.5f), FloatToFlash16(-0.25f),
                                               FloatToFlash16(0.125f), FloatToFlash16(1.0f)};
    const float scale = 0.75f;
    // The first argument counts 32-bit words, so four half-width samples are 2 words or 8 bytes.
    // This format takes a fourth argument, the scale as float bits.
    const auto r = model.Handle("Mwrite 0x00000002 0x00000003 0x00000024 " +
                                Hex(std::bit_cast<std::uint32_t>(scale)) + " ");
    ASSERT_EQ(r.bulk, DeviceModel::Bulk::Receive);
    EXPECT_EQ(r.receiveBytes, 8u);
    // Two samples share a word, the earlier one in the low half. Swapping the halves would
    // exchange neighbouring samples.
    model.Received(
        Bytes(std::vector<std::uint32_t>{static_cast<std::uint32_t>(halves[1]) << 16 | halves[0],
                                         static_cast<std::uint32_t>(halves[3]) << 16 | halves[2]}));
    // Exact equality is fair here: the samples are powers of two, and 0.75 times each is exact in
    // a float, as in 0.5 * 0.75 = 0.375.
    EXPECT_EQ(model.m_signalSamples, (std::vector<float>{0.375f, -0.1875f, 0.09375f, 0.75f}));
    EXPECT_EQ(model.Handle("Getmtype").reply, "\r\nMTYPE=0x00000024\r\n");
}

TEST(SpeakerRoomTest, StatusRisesToAHundredAndALevelRunPlaysUntilCancelled)
{
    DeviceModel model;
    Send(model, std::vector<float>(256, 0.1f), 1);
    model.Handle("Msetup 0x00000001 0x00000001 0x00000001 0x00000100 0xffff0200 ");
    model.Handle("Mrun");
    std::vector<std::string> seen;
    // Progress moves with each query, not with time: 0, 50, 100, then it stays at 100, so the test
    // needs no waiting.
    for (int i = 0; i < 4; ++i)
        seen.push_back(model.Handle("Mstatus").reply);
    EXPECT_EQ(seen,
              (std::vector<std::string>{"\r\nMSTAT=0x00000000\r\n", "\r\nMSTAT=0x00000032\r\n",
                                        "\r\nMSTAT=0x00000064\r\n", "\r\nMSTAT=0x00000064\r\n"}));

    // A first argument of 0x7fffffff makes the run endless. Its status stays at 0 however often it
    // is asked, and Cancel is what clears the flag.
    model.Handle("Msetup 0x7fffffff 0x00000001 0x00000001 0x00000100 0xffff0200 ");
    model.Handle("Mrun");
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(model.Handle("Mstatus").reply, "\r\nMSTAT=0x00000000\r\n");
    EXPECT_TRUE(model.m_bEndless);
    EXPECT_EQ(model.Handle("Cancel").reply, "\r\nOK\r\n");
    EXPECT_FALSE(model.m_bEndless);
}

TEST(SpeakerRoomTest, OneKeywordFailsAsOftenAsAsked)
{
    DeviceModel model;
    model.FailCommand("Msetup", 5);
    // Another keyword neither fails nor uses up the pending failure. The first Msetup takes it
    // with code 5, and the same line then succeeds, here without its optional fifth argument.
    EXPECT_EQ(model.Handle("Info").reply.rfind("\r\nINFO=", 0), 0u);
    EXPECT_EQ(model.Handle("Msetup 0x00000001 0x00000001 0x00000001 0x00000100 ").reply,
              "\r\nFAIL=0x00000005\r\n");
    EXPECT_EQ(model.Handle("Msetup 0x00000001 0x00000001 0x00000001 0x00000100 ").reply,
              "\r\nOK\r\n");
}

TEST(SpeakerRoomTest, AMeasurementImagesFilterPlaysWhenTheSetUpAsksForIt)
{
    // A layout-4 image by hand: header word of output 2 (bit 4) for input 1, one filter of
    // four taps at offset 2 in slot 0, scale 1 (layouts from 3 on hold the scales).
    std::vector<std::uint32_t> image(298 + 48 + 2, 0);
    image[0] = 4;
    image[2] = 4u << 16;
    image[268] = FloatToFlash16(1.0f);
    // The offset is in the upper half and the length in the lower, so the four taps land at 2 to 5
    // behind two zeros.
    image[298] = 2u << 16 | 4u;
    // Taps are packed low half first: 1 and -0.5 in this word, 0 and 0.25 in the next.
    image[298 + 48] =
        static_cast<std::uint32_t>(FloatToFlash16(-0.5f)) << 16 | FloatToFlash16(1.0f);
    image[298 + 49] = static_cast<std::uint32_t>(FloatToFlash16(0.25f)) << 16;
    DeviceModel model;
    model.m_speaker = Quiet();
    ASSERT_EQ(
        model.Handle("Pwrite " + Hex(static_cast<std::uint32_t>(image.size())) + " 0x00000000 ")
            .bulk,
        DeviceModel::Bulk::Receive);
    model.Received(Bytes(image));
    EXPECT_EQ(model.m_imageFilters[2], (std::vector<float>{0, 0, 1.0f, -0.5f, 0, 0.25f}));
    EXPECT_TRUE(model.m_imageFilters[0].empty());

    const int n = 1024;
    std::vector<float> impulse(n, 0.0f);
    impulse[0] = 1.0f;
    Send(model, impulse, 1);
    const std::vector<float> plain = Measure(model, 4, n, 0xFFFF0200);
    const std::vector<float> filtered = Measure(model, 4, n, 0x00002200);
    // The filter's taps at 2, 3 and 5 make the filtered recording a weighted sum of the plain one
    // delayed by those amounts.
    for (int t = 8; t < n; ++t) {
        const auto at = [&](int k) { return plain[static_cast<std::size_t>((t - k + n) % n)]; };
        EXPECT_NEAR(filtered[static_cast<std::size_t>(t)], at(2) - 0.5f * at(3) + 0.25f * at(5),
                    1e-6);
    }
}

// A configuration image by hand (layout 4, four banks): filter k of the 24 is a single tap of
// k + 1 at tap 2k, so each output's filter tells which one it got.
std::vector<std::uint32_t> ConfigImage(std::uint32_t layoutWord)
{
    std::vector<std::uint32_t> image(298 + 48 + 24, 0);
    image[0] = 4;
    for (int bank = 0; bank < 4; ++bank)
        image[2 + static_cast<std::size_t>(bank)] = layoutWord;
    image[262] = 4;
    // Each of the 24 words holds two scales, so all 48 are 1 and the taps come through unscaled.
    for (std::size_t pair = 0; pair < 24; ++pair)
        image[268 + pair] =
            static_cast<std::uint32_t>(FloatToFlash16(1.0f)) << 16 | FloatToFlash16(1.0f);
    for (std::uint32_t k = 0; k < 24; ++k) {
        // Two taps fill one data word, so filter k has word k to itself and offset 2k counts taps.
        // The upper tap stays zero: filter 7 starts at tap 14 with 8, then 0.
        image[298 + k] = (2 * k) << 16 | 2u;
        image[298 + 48 + k] = FloatToFlash16(static_cast<float>(k + 1));
    }
    return image;
}

TEST(SpeakerRoomTest, AConfigurationImagesFiltersPlayInTheOutputOrderOfItsMode)
{
    struct Case
    {
        const char* name;
        std::uint32_t layoutWord;
        int slotToOutput[6];
    };
    // The layout word decides which output a slot feeds. Slot 1 goes to output 2 in the stereo
    // case but to output 4 in the mono one.
    const Case cases[] = {
        {"stereo", 0x152A00, {0, 2, 4, 1, 3, 5}},
        {"mono", 0x142801, {2, 4, 3, 5, 0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<std::uint32_t> image = ConfigImage(c.layoutWord);
        DeviceModel model;
        model.m_speaker = Quiet();
        ASSERT_EQ(
            model.Handle("Pwrite " + Hex(static_cast<std::uint32_t>(image.size())) + " 0x00000000 ")
                .bulk,
            DeviceModel::Bulk::Receive);
        model.Received(Bytes(image));
        for (int bank = 0; bank < 4; ++bank)
            for (int slot = 0; slot < 6; ++slot) {
                // Banks follow one another, six slots each. In bank 2, slot 1 is filter 13, so its
                // output must hold 14 at tap 26 and be 28 taps long.
                const int k = bank * 6 + slot;
                std::vector<float> expected(static_cast<std::size_t>(2 * k + 2), 0.0f);
                expected[static_cast<std::size_t>(2 * k)] = static_cast<float>(k + 1);
                EXPECT_EQ(model.m_bankFilters[static_cast<std::size_t>(bank)]
                                             [static_cast<std::size_t>(c.slotToOutput[slot])],
                          expected)
                    << "bank " << bank << " slot " << slot;
            }
        for (const std::vector<float>& filter : model.m_imageFilters)
            EXPECT_TRUE(filter.empty()) << "a configuration is no measurement image";

        // A measurement through profile 2 plays bank 2 on output 2 (L2: slot 1 in stereo modes,
        // slot 0 in mono ones), as does filtering while profile 2 is active.
        const int n = 256;
        std::vector<float> impulse(n, 0.0f);
        impulse[0] = 1.0f;
        Send(model, impulse, 1);
        const std::vector<float> plain = Measure(model, 4, n, 0xFFFF0200);
        int slot = 0;
        // Output 2 appears once in each table, so the search ends: at slot 1 for stereo, giving k
        // = 13, and at slot 0 for mono, giving k = 12.
        while (c.slotToOutput[slot] != 2)
            ++slot;
        const int k = 2 * 6 + slot;
        model.m_nActiveBank = 2;
        // 0x1202 names profile 2 in its low digit, while 0x2200 follows the active bank. Bank 2 is
        // active, so both must scale the plain recording by k + 1 and delay it by 2k samples.
        for (const std::uint32_t option : {0x00001202u, 0x00002200u}) {
            const std::vector<float> filtered = Measure(model, 4, n, option);
            for (int t = 0; t < n; t += 7)
                EXPECT_NEAR(filtered[static_cast<std::size_t>(t)],
                            static_cast<float>(k + 1) *
                                plain[static_cast<std::size_t>((t - 2 * k + n) % n)],
                            1e-4)
                    << Hex(option) << " at " << t;
        }

        // A measurement image written over it leaves no profile's filters behind.
        std::vector<std::uint32_t> measure(298, 0);
        measure[0] = 4;
        measure[262] = 1;
        ASSERT_EQ(model
                      .Handle("Pwrite " + Hex(static_cast<std::uint32_t>(measure.size())) +
                              " 0x00000000 ")
                      .bulk,
                  DeviceModel::Bulk::Receive);
        model.Received(Bytes(measure));
        for (const auto& bank : model.m_bankFilters)
            for (const std::vector<float>& filter : bank)
                EXPECT_TRUE(filter.empty()) << "a replaced configuration still plays";
    }
}

// The magnitude in dB of a recording's spectrum at whole hertz `hz` (a period of rate samples).
double LevelAt(const std::vector<float>& x, double hz, double rate)
{
    // One bin of a Fourier transform, not divided by the length, so the level has meaning only as
    // a difference between recordings of equal length.
    std::complex<double> sum = 0;
    for (std::size_t t = 0; t < x.size(); ++t)
        sum += static_cast<double>(x[t]) * std::polar(1.0, -2 * std::numbers::pi * hz * t / rate);
    return 20 * std::log10(std::abs(sum));
}

TEST(SpeakerRoomTest, APeakingSectionHasItsGainAtTheCentreAndHalfOfItAtTheEdges)
{
    // Centre 100 Hz, edge ratio 1.5, gain -8 dB: the edges lie at 66.7 and 150 Hz, where half the
    // gain in decibels, -4, is due.
    const PeakingBand band{100.0, 1.5, -8.0};
    const auto db = [&](double hz) {
        return 20 * std::log10(std::abs(
                        SpeakerRoom::Peaking(band, 2 * std::numbers::pi * hz / 48000, 48000)));
    };
    EXPECT_NEAR(db(100.0), -8.0, 1e-9);
    // The bilinear transform keeps the edges' geometric mean at the centre only nearly.
    EXPECT_NEAR(db(100.0 / 1.5), -4.0, 0.02);
    EXPECT_NEAR(db(100.0 * 1.5), -4.0, 0.02);
    EXPECT_NEAR(db(10000.0), 0.0, 0.01);
    // An edge ratio of 1 leaves no width, and the section must then be exactly 1 even though 6 dB
    // is asked for.
    EXPECT_EQ(SpeakerRoom::Peaking({100.0, 1.0, 6.0}, 0.01, 48000), std::complex<double>(1.0))
        << "no width, no section";
}

// Profile 1 holds one point of +6 dB at 100 Hz: a measurement through that profile hears it
// only when it includes the parametric filters (option 0x80), and a bypassed one never.
TEST(SpeakerRoomTest, TheDevicesEqualisersPlayWhenTheMeasurementIncludesThem)
{
    DeviceModel model;
    model.m_speaker = Quiet();
    model.m_eeprom[20] = std::bit_cast<std::uint32_t>(100.0f);
    // The upper half holds the edge ratio 2, the lower the gain as 10^(dB / 40), the square root
    // of the amplitude factor: 6 dB is stored as about 1.4125. The 16-bit format rounds it, hence
    // the tolerance below.
    model.m_eeprom[21] = static_cast<std::uint32_t>(FloatToFlash16(2.0f)) << 16 |
                         FloatToFlash16(static_cast<float>(std::pow(10.0, 6.0 / 40)));
    const std::vector<PeakingBand> held = model.ProfileEqualiser(1);
    ASSERT_EQ(held.size(), 1u);
    EXPECT_NEAR(held[0].gainDb, 6.0, 0.01);
    EXPECT_NEAR(held[0].alpha, 2.0, 1e-3);
    EXPECT_TRUE(model.ProfileEqualiser(0).empty());

    // With as many samples as the rate, 100 Hz and 5000 Hz fall on whole bins and don't leak into
    // others.
    const int n = 48000;
    std::vector<float> impulse(n, 0.0f);
    impulse[0] = 1.0f;
    Send(model, impulse, 1);
    const std::vector<float> plain = Measure(model, 1, n, 0x00001001);
    struct Case
    {
        const char* name;
        std::uint32_t option;
        double gainDb;
    };
    const Case cases[] = {
        {"the profile with its equalisers", 0x00001081, 6.0},
        {"the profile without them", 0x00001001, 0.0},
        {"another profile", 0x00001080, 0.0},
        {"the active profile under a measurement image", 0x00002080, 6.0},
        {"bypassed", 0xFFFF0080, 0.0},
    };
    // Only the 0x2080 case follows the active bank. With bank 1 active, the 0x1080 case also shows
    // that a profile named in the option, here 0, wins over the active one.
    model.m_nActiveBank = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<float> x = Measure(model, 1, n, c.option);
        // Taking the difference from the plain recording cancels the speaker's own response and
        // leaves the equaliser's gain: 6 dB at its centre, nothing at 5 kHz.
        EXPECT_NEAR(LevelAt(x, 100, n) - LevelAt(plain, 100, n), c.gainDb, 0.05);
        EXPECT_NEAR(LevelAt(x, 5000, n) - LevelAt(plain, 5000, n), 0.0, 0.05);
    }
}

// The room model's modes differ from seat to seat: position 0 has a peak of 7 dB at 32 Hz,
// position 1 one of 8 dB at 42 Hz; a position beyond the list hears none.
TEST(SpeakerRoomTest, EachListeningPositionHasItsOwnRoomModes)
{
    SpeakerRoom room;
    ASSERT_TRUE(SpeakerRoom::ByName("3way-stereo-room", &room));
    ASSERT_EQ(room.positionModes.size(), 3u);
    const int n = 48000;
    const auto level = [&](int position, double hz) {
        room.position = position;
        // Passing n as the sample rate too makes the bins 1 Hz apart, so the frequency serves as
        // the index.
        return std::abs(room.Spectrum(0, n, n)[static_cast<std::size_t>(hz)]);
    };
    const auto gainDb = [&](int position, double hz) {
        // Position 99 has no modes, so dividing by its level removes the speaker and the
        // reflection and leaves the modes alone.
        return 20 * std::log10(level(position, hz) / level(99, hz));
    };
    EXPECT_NEAR(gainDb(0, 32), 7.0, 0.6);
    EXPECT_NEAR(gainDb(1, 42), 8.0, 0.6);
    EXPECT_LT(gainDb(0, 42), 4.0);
    EXPECT_LT(gainDb(1, 120), -3.0) << "a dip";
    for (int p = 0; p < 3; ++p)
        EXPECT_NEAR(gainDb(p, 2000), 0.0, 0.05) << "only the low frequencies";
}

TEST(SpeakerRoomTest, TheProgramSelectsTheModelByName)
{
    const std::string program = std::string(SORVAN_BIN_DIR) + "/devsim";
    const auto exitCode = [&](const std::string& arguments) {
        // std::system returns a wait status, not the exit code, so it has to be unpacked; -1
        // stands for a shell that didn't exit normally.
        const int status = std::system((program + " " + arguments + " >/dev/null 2>&1").c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    // With --help the program ends by itself after accepting a known model. The unknown name needs
    // no --help, because it already ends the program with code 2.
    EXPECT_EQ(exitCode("--pty --speaker 3way-stereo --help"), 0);
    EXPECT_EQ(exitCode("--pty --speaker 3way-stereo-room --help"), 0);
    EXPECT_EQ(exitCode("--pty --speaker 5way-surround"), 2);
}

} // namespace
