// A room of three listening positions measured through the simulated device: the worker's
// average and Preset Equalizer, the equaliser written to the device's first profile as Save All
// writes it, and the positions measured again through it. The corrected average must be much
// flatter over the modal range and no seat noticeably worse.
#include "design/DesignRoomProcess.h"
#include "design/RoomStages.h"

#include "RoomFigures.h"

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

using namespace room_figures;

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
    // The written equaliser applied to the first measurements gives what the device measured.
    std::vector<CMklArray> applied;
    for (const CMklArray& p : before)
        applied.push_back(Equalised(p, model.ProfileEqualiser(0)));
    const Figures e = Measured(applied);
    EXPECT_NEAR(e.average, a.average, 0.05);
    for (int p = 0; p < 3; ++p)
        EXPECT_NEAR(e.positions[static_cast<std::size_t>(p)],
                    a.positions[static_cast<std::size_t>(p)], 0.05)
            << "position " << p + 1;
}

} // namespace
