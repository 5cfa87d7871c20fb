// A room of three listening positions measured through the simulated device: the worker's
// average and Preset Equalizer, the equaliser written to the device's first profile as Save All
// writes it, and the positions measured again through it. The corrected average must be much
// flatter over the modal range and no seat noticeably worse.
#include "design/DesignRoomProcess.h"
#include "design/RoomStages.h"

#include "device/ParaEqPoint.h"
#include "devsim/DeviceModel.h"
#include "shell/NumericLock.h"

#include <numrt/Numrt.h>

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstring>
#include <numbers>

namespace {

constexpr int kRate = 48000;
constexpr int kSamples = 32768;
constexpr std::uint32_t kLeft = 0x15, kRight = 0x2A; // L1 L2 L3, R1 R2 R3
constexpr std::uint32_t kProfile0 = 0x1000, kWithEq = 0x80;

std::vector<BYTE> Bytes(const std::vector<float>& values)
{
    std::vector<BYTE> bytes(values.size() * 4);
    std::memcpy(bytes.data(), values.data(), bytes.size());
    return bytes;
}

std::string Hex(std::uint32_t value)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%08x", value);
    return text;
}

// One recording of an impulse: the response of the outputs at the position, as measured.
std::vector<double> Measure(DeviceModel& model, std::uint32_t outputs, std::uint32_t option)
{
    std::vector<float> impulse(kSamples, 0.0f);
    impulse[0] = 1.0f;
    const auto r = model.Handle("Mwrite " + Hex(kSamples) + " 0x00000001 0x00000001 ");
    EXPECT_EQ(r.bulk, DeviceModel::Bulk::Receive);
    model.Received(Bytes(impulse));
    EXPECT_EQ(model
                  .Handle("Msetup 0x00000008 0x00000001 " + Hex(outputs) + " " + Hex(kSamples) +
                          " " + Hex(option) + " ")
                  .reply,
              "\r\nOK\r\n");
    EXPECT_EQ(model.Handle("Mrun").reply, "\r\nOK\r\n");
    const auto read = model.Handle("Mread 0x00000001 " + Hex(kSamples) + " ");
    std::vector<float> x(read.sendBytes.size() / 4);
    std::memcpy(x.data(), read.sendBytes.data(), x.size() * 4);
    return {x.begin(), x.end()};
}

// A position's two measurements (left and right speaker) as the room stores them.
CMklArray MeasurePosition(DeviceModel& model, int position, std::uint32_t option)
{
    model.m_speaker.position = position;
    std::vector<double> data = Measure(model, kLeft, option);
    const std::vector<double> right = Measure(model, kRight, option);
    data.insert(data.end(), right.begin(), right.end());
    return CMklArray(kSamples, 2, data.data(), nullptr);
}

// The position's power spectrum in the average's window, 1/6-octave smoothed, at `hz`.
class SmoothedLevel
{
public:
    explicit SmoothedLevel(const CMklArray& position)
    {
        CNumericLockScope numeric;
        const double pi = std::numbers::pi;
        const int fade = 1 + kRate * 10 / 1000, end = 1 + kRate * 200 / 1000;
        m_power.assign(kFft / 2, 0.0);
        for (int c = 1; c <= position.Size(2); ++c) {
            std::vector<double> x(static_cast<std::size_t>(end), 0.0);
            for (int i = 1; i <= end && i <= kSamples; ++i)
                x[static_cast<std::size_t>(i - 1)] =
                    position.GetAt(i, c).re *
                    (i <= fade ? 1.0 : 0.5 * (1 + std::cos(pi * (i - fade) / (end - fade))));
            const numrt::Array X = numrt::fft(numrt::column(x), numrt::Array(kFft));
            for (int k = 0; k < kFft / 2; ++k)
                m_power[static_cast<std::size_t>(k)] +=
                    std::norm(X.complexValue(k + 1)) / position.Size(2);
        }
    }
    double Power(double hz) const
    {
        const double bin = static_cast<double>(kRate) / kFft;
        const double lo = hz / std::pow(2.0, 1.0 / 12) / bin,
                     hi = hz * std::pow(2.0, 1.0 / 12) / bin;
        double sum = 0;
        int count = 0;
        for (int k = std::max(1, static_cast<int>(std::ceil(lo))); k <= hi && k < kFft / 2; ++k) {
            sum += m_power[static_cast<std::size_t>(k)];
            ++count;
        }
        return count ? sum / count : 0.0;
    }

private:
    static constexpr int kFft = 65536;
    std::vector<double> m_power;
};

std::vector<double> LogGrid(double low, double high, int points)
{
    std::vector<double> hz;
    for (int i = 0; i < points; ++i)
        hz.push_back(low * std::pow(high / low, i / (points - 1.0)));
    return hz;
}

// RMS deviation in dB over 20-300 Hz from the level over 200 Hz - 2 kHz of a power curve.
template <class Power> double Deviation(Power power)
{
    double mid = 0;
    const std::vector<double> midGrid = LogGrid(200, 2000, 64);
    for (double f : midGrid)
        mid += 10 * std::log10(power(f));
    mid /= static_cast<double>(midGrid.size());
    double sum = 0;
    const std::vector<double> grid = LogGrid(20, 300, 120);
    for (double f : grid) {
        const double d = 10 * std::log10(power(f)) - mid;
        sum += d * d;
    }
    return std::sqrt(sum / static_cast<double>(grid.size()));
}

struct Figures
{
    double average = 0;
    std::vector<double> positions;
};

Figures Measured(const std::vector<CMklArray>& positions)
{
    std::vector<SmoothedLevel> levels;
    for (const CMklArray& p : positions)
        levels.emplace_back(p);
    Figures f;
    f.average = Deviation([&](double hz) {
        double sum = 0;
        for (const auto& l : levels)
            sum += l.Power(hz);
        return sum / static_cast<double>(levels.size());
    });
    for (const auto& l : levels)
        f.positions.push_back(Deviation([&](double hz) { return l.Power(hz); }));
    return f;
}

TEST(RoomCorrectionDevsim, TheEqualiserFlattensTheAverageOfThreeSeatsThroughTheDevice)
{
    DeviceModel model;
    ASSERT_TRUE(SpeakerRoom::ByName("3way-stereo-room", &model.m_speaker));

    std::vector<CMklArray> before;
    std::vector<TInstancePtr<CPelmCube>> cubes;
    TInstancePtr<CDesignRoomProcess> worker(new CDesignRoomProcess);
    worker->SetLevel(0.1f);
    for (int p = 0; p < 3; ++p) {
        before.push_back(MeasurePosition(model, p, kProfile0 | kWithEq));
        TInstancePtr<CPelmCube> cube(new CPelmCube);
        cube->SetSource(before.back(), kRate);
        cubes.push_back(cube);
        ASSERT_EQ(worker->AddPosition(cube.get(), kRate), p);
    }
    worker->SetCommand(1);
    worker->RunPass();
    worker->SetCommand(kRoomPresetEq);
    worker->RunPass();
    ASSERT_EQ(worker->GetState(), 2) << worker->GetErrorText();
    const RoomRequestResult result = worker->TakeResult();
    ASSERT_EQ(result.equaliser.Size(2), room_stages::kDefaultEqPoints);

    // Save All's points in the device's first profile.
    for (int j = 0; j < result.equaliser.Size(2); ++j) {
        const double f = result.equaliser.GetAt(1, j + 1).re;
        const double q = room_stages::QOfAlpha(result.equaliser.GetAt(2, j + 1).re);
        const double g = result.equaliser.GetAt(3, j + 1).re;
        std::printf("band %d: %.1f Hz, Q %.2f, %+.2f dB\n", j + 1, f, q, g);
        _PARAMETRICDATAV1 point{};
        ASSERT_TRUE(MakeParaEQPoint(&point, static_cast<float>(f), static_cast<float>(q),
                                    static_cast<float>(g)));
        model.m_eeprom[static_cast<std::size_t>(2 * j)] =
            std::bit_cast<std::uint32_t>(point.fFrequency);
        model.m_eeprom[static_cast<std::size_t>(2 * j + 1)] = point.dwCoefficients;
    }
    std::vector<CMklArray> after, withoutEq;
    for (int p = 0; p < 3; ++p) {
        after.push_back(MeasurePosition(model, p, kProfile0 | kWithEq));
        withoutEq.push_back(MeasurePosition(model, p, kProfile0));
    }

    const Figures b = Measured(before), a = Measured(after), off = Measured(withoutEq);
    std::printf("RMS deviation from the mid-band level, 20-300 Hz, 1/6 octave:\n");
    std::printf("  average: %.2f dB before, %.2f dB after (%.0f %% closer to flat)\n", b.average,
                a.average, 100 * (1 - a.average / b.average));
    for (int p = 0; p < 3; ++p)
        std::printf("  position %d: %.2f dB before, %.2f dB after\n", p + 1,
                    b.positions[static_cast<std::size_t>(p)],
                    a.positions[static_cast<std::size_t>(p)]);
    EXPECT_LE(a.average, 0.6 * b.average);
    for (int p = 0; p < 3; ++p)
        EXPECT_LE(a.positions[static_cast<std::size_t>(p)],
                  b.positions[static_cast<std::size_t>(p)] + 1.0)
            << "position " << p + 1;
    // The device plays its equalisers only when the measurement includes them (each take has
    // its own noise).
    EXPECT_NEAR(off.average, b.average, 0.05);
}

} // namespace
