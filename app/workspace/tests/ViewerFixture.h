#pragma once

// What the viewer tests share: a project with a speaker of each configuration kind, and
// measurements, data items and a room position holding given responses.
#include "SpeakerTestSupport.h"

#include "pelmo/classes/RoomInterfaces.h"

#include <cmath>
#include <vector>

namespace viewer_test {

using namespace speaker_test;

// Column-major rows x columns of doubles as the data model stores a response.
inline com::ComVariant Responses(const std::vector<std::vector<double>>& columns)
{
    const ULONG rows = columns.empty() ? 0 : static_cast<ULONG>(columns.front().size());
    SAFEARRAYBOUND bounds[2] = {{rows, 0}, {static_cast<ULONG>(columns.size()), 0}};
    SAFEARRAY* array = SafeArrayCreate(VT_R8, 2, bounds);
    void* data = nullptr;
    SafeArrayAccessData(array, &data);
    for (std::size_t c = 0; c < columns.size(); ++c)
        for (std::size_t r = 0; r < rows; ++r)
            static_cast<double*>(data)[c * rows + r] = columns[c][r];
    SafeArrayUnaccessData(array);
    com::ComVariant result;
    V_VT(&result) = VT_ARRAY | VT_R8;
    V_ARRAY(&result) = array;
    return result;
}

// A decaying impulse that starts at `at`.
inline std::vector<double> Decay(int length, int at, double gain, double decay = 0.9)
{
    std::vector<double> x(static_cast<std::size_t>(length), 0.0);
    for (int n = at; n < length; ++n)
        x[static_cast<std::size_t>(n)] = gain * std::pow(decay, n - at);
    return x;
}

class ViewerFixture : public SpeakerFixture
{
protected:
    // A measurement of the current speaker configuration.
    com::ComPtr<IMeasurement> AddMeasurement(const char16_t* name, LONG rate,
                                             const std::vector<std::vector<double>>& columns)
    {
        com::ComPtr<IMeasurement> measurement;
        EXPECT_EQ(measurements->Add(com::ComBstr(name), nullptr, measurement.Put()), S_OK);
        EXPECT_EQ(measurement->put_SampleRate(rate), S_OK);
        com::ComVariant data = Responses(columns);
        EXPECT_EQ(measurement->put_Data(data), S_OK);
        return measurement;
    }

    // A data item of the project.
    com::ComPtr<IDatum> AddDatum(const char16_t* name, LONG rate,
                                 const std::vector<std::vector<double>>& columns)
    {
        com::ComPtr<IData> data;
        EXPECT_EQ(project->get_Data(data.Put()), S_OK);
        com::ComPtr<IDatum> datum;
        EXPECT_EQ(data->Add(com::ComBstr(name), datum.Put()), S_OK);
        com::ComVariant values = Responses(columns);
        EXPECT_EQ(datum->put_Data(values), S_OK);
        EXPECT_EQ(datum->put_SampleRate(rate), S_OK);
        return datum;
    }

    // A room position with one room measurement per column.
    com::ComPtr<IRoomPosition> AddRoomPosition(const std::vector<std::vector<double>>& columns)
    {
        com::ComPtr<IRoomEQs> rooms;
        EXPECT_EQ(project->get_Rooms(rooms.Put()), S_OK);
        com::ComPtr<IRoomEQ> room;
        EXPECT_EQ(rooms->Add(com::ComBstr(u"Lounge"), room.Put()), S_OK);
        com::ComPtr<IRoomPositions> positions;
        EXPECT_EQ(room->get_Positions(positions.Put()), S_OK);
        com::ComPtr<IRoomPosition> position;
        EXPECT_EQ(positions->Add(com::ComBstr(u"Sofa"), position.Put()), S_OK);
        com::ComPtr<IRoomMeasurements> list;
        EXPECT_EQ(position->get_Measurements(list.Put()), S_OK);
        for (std::size_t c = 0; c < columns.size(); ++c) {
            com::ComPtr<IRoomMeasurement> measurement;
            const std::u16string name = c == 0 ? u"Left" : u"Right";
            EXPECT_EQ(list->Add(com::ComBstr(name.c_str()), measurement.Put()), S_OK);
            EXPECT_EQ(measurement->put_SampleRate(48000), S_OK);
            com::ComVariant data = Responses({columns[c]});
            EXPECT_EQ(measurement->put_Data(data), S_OK);
        }
        return position;
    }
};

} // namespace viewer_test
