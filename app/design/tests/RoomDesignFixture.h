/*
 * Builds room data through the project's own interfaces: a room, then positions filled with
 * synthetic impulse responses, then correction groups and their corrections. AddPosition gives
 * each measurement a delay that depends on its index and on the room's position count, so the
 * responses differ from one another. Each helper returns the new object for use in the next call,
 * and reports failures with EXPECT, since ASSERT cannot be used in a function that returns a
 * value.
 */
#pragma once

// Rooms in a project made in place: positions with measured impulse responses (a direct sound,
// two reflections and a diffuse tail per measurement), correction groups and corrections.
#include "DesignModelFixture.h"

#include "pelmo/classes/RoomInterfaces.h"
#include "pelmo/classes/RootInterfaces.h"

#include <cmath>

namespace design_test {

// One measurement of a position: the direct sound after `delay` samples.
inline std::vector<double> RoomResponse(int rows, double rate, int delay)
{
    std::vector<double> x(static_cast<std::size_t>(rows), 0.0);
    // Offsets are relative to the direct sound: at 48000 the reflections fall 192 and 533 samples
    // after it. One that would land past the end is left out, so short responses are allowed.
    for (const auto& [at, gain] : {std::pair{0, 1.0},
                                   {static_cast<int>(rate / 250), 0.5},
                                   {static_cast<int>(rate / 90), -0.25}})
        if (delay + at < rows)
            x[static_cast<std::size_t>(delay + at)] = gain;
    // The tail is added on top of the reflections and decays by a factor of e every 0.02 s, which
    // is 960 samples at 48000.
    for (int n = delay + 1; n < rows; ++n)
        x[static_cast<std::size_t>(n)] +=
            0.01 * std::exp(-(n - delay) / (0.02 * rate)) * std::sin(0.37 * n);
    return x;
}

class RoomDesignFixture : public DesignModelFixture
{
protected:
    com::ComPtr<IRoomEQ> AddRoom(const char16_t* name)
    {
        com::ComPtr<IRoomEQs> rooms;
        EXPECT_EQ(project->get_Rooms(rooms.Put()), S_OK);
        com::ComPtr<IRoomEQ> room;
        EXPECT_EQ(rooms->Add(com::ComBstr(name), room.Put()), S_OK);
        return room;
    }

    // A position of `measurements` measurements, each `rows` samples at `rate`.
    com::ComPtr<IRoomPosition> AddPosition(IRoomEQ* room, const char16_t* name,
                                           int measurements = 2, float rate = 48000,
                                           int rows = 4800)
    {
        com::ComPtr<IRoomPositions> positions;
        EXPECT_EQ(room->get_Positions(positions.Put()), S_OK);
        com::ComPtr<IRoomPosition> position;
        EXPECT_EQ(positions->Add(com::ComBstr(name), position.Put()), S_OK);
        EXPECT_EQ(position->put_SampleRate(rate), S_OK);
        com::ComPtr<IRoomMeasurements> list;
        EXPECT_EQ(position->get_Measurements(list.Put()), S_OK);
        for (int m = 0; m < measurements; ++m) {
            // Every measurement from the third on gets the same label.
            const std::u16string label = m == 0 ? u"Left" : m == 1 ? u"Right" : u"Sub";
            com::ComPtr<IRoomMeasurement> measurement;
            EXPECT_EQ(list->Add(com::ComBstr(label.c_str()), measurement.Put()), S_OK);
            // The count is read after this position was added. At 48000 with a count of 1, the
            // first two measurements are delayed by 51 and 58 samples.
            const int delay =
                static_cast<int>(rate / 1000) + 7 * m + 3 * static_cast<int>(PositionCount(room));
            EXPECT_EQ(measurement->put_Data(
                          Doubles(RoomResponse(rows, rate, delay), static_cast<ULONG>(rows), 1)),
                      S_OK);
            EXPECT_EQ(measurement->put_SampleRate(static_cast<LONG>(rate)), S_OK);
        }
        return position;
    }

    static LONG PositionCount(IRoomEQ* room)
    {
        com::ComPtr<IRoomPositions> positions;
        LONG count = 0;
        // The count stays 0 if the positions cannot be read.
        if (SUCCEEDED(room->get_Positions(positions.Put())))
            positions->get_Count(&count);
        return count;
    }

    // Hides the base fixture's AddGroup for speaker designs, which then needs the
    // DesignModelFixture:: prefix; AddCorrection below does the same.
    com::ComPtr<IRoomCorrectionGroup> AddGroup(IRoomEQ* room, const char16_t* name)
    {
        com::ComPtr<IRoomCorrectionGroups> groups;
        EXPECT_EQ(room->get_CorrectionGroups(groups.Put()), S_OK);
        com::ComPtr<IRoomCorrectionGroup> group;
        EXPECT_EQ(groups->Add(com::ComBstr(name), group.Put()), S_OK);
        return group;
    }

    com::ComPtr<IRoomCorrection> AddCorrection(IRoomCorrectionGroup* group, const char16_t* name)
    {
        com::ComPtr<IRoomCorrections> corrections;
        EXPECT_EQ(group->get_Corrections(corrections.Put()), S_OK);
        com::ComPtr<IRoomCorrection> correction;
        EXPECT_EQ(corrections->Add(com::ComBstr(name), correction.Put()), S_OK);
        return correction;
    }
};

} // namespace design_test
