/*
 * Loads a datum's samples into a cube and checks that the project's array type is the same after
 * each load, whether it read data, found none or failed. The tests start from a fresh project with
 * one datum that has no data yet, and CaptureSink shows whether an error was reported.
 */
#include "CaptureSink.h"
#include "SpeakerTestSupport.h"

#include "common/InstancePtr.h"
#include "pelmo/classes/SpeakerInterfaces.h"
#include "shell/PelmCube.h"

#include <gtest/gtest.h>

namespace {

class PelmCubeLoad : public testing::Test
{
protected:
    void SetUp() override
    {
        project = class_test::NewProject();
        ASSERT_TRUE(project);
        ASSERT_EQ(project->get_Data(data.Put()), S_OK);
        ASSERT_EQ(data->Add(com::ComBstr(u"Noise"), datum.Put()), S_OK);
        // This differs from the VT_R8 of the matrix stored later, so a load that left the type at
        // doubles would show.
        ASSERT_EQ(project->put_SafeArrayType(VT_R4), S_OK);
    }
    LONG ArrayType()
    {
        LONG type = -1;
        project->get_SafeArrayType(&type);
        return type;
    }

    com::ComPtr<IProject> project;
    com::ComPtr<IData> data;
    com::ComPtr<IDatum> datum;
};

TEST_F(PelmCubeLoad, ReadsTheDataAsDoublesAndRestoresTheRootsArrayType)
{
    TInstancePtr<CPelmCube> cube(new CPelmCube);
    // No data yet: the views stay as they are, and the root's type still comes back.
    cube->Load(datum.Get(), 48000, 1.0, FALSE, 0);
    EXPECT_EQ(ArrayType(), VT_R4);
    EXPECT_TRUE(cube->IsEmpty());

    ASSERT_EQ(datum->put_Data(speaker_test::Matrix(VT_R8, 1000, 2)), S_OK);
    CaptureSink sink;
    cube->Load(datum.Get(), 96000, 1.0, FALSE, 0);
    EXPECT_TRUE(sink.boxes.empty()) << (sink.boxes.empty() ? "" : sink.boxes[0].text);
    EXPECT_EQ(ArrayType(), VT_R4);
    ASSERT_EQ(cube->GetSeriesCount(), 2);
    EXPECT_EQ(cube->GetSampleRate(), 96000);
    cube->AccessData();
    EXPECT_EQ(cube->GetDimSize(CDataCube::DIM_ROWS), 4096);
    // The matrix counts on column by column: row 7 of the second series is 1000 + 7. Only the
    // views are padded to 4096 rows; the source array keeps its 1000.
    EXPECT_EQ(cube->GetAt(7, 0, cube->ViewColumn(0, 1)), 1007);
    cube->UnaccessData();
    EXPECT_EQ(cube->GetArray().Size(1), 1000);

    cube->Load(datum.Get(), 48000, 1.0, FALSE, 5); // no such selector: nothing read
    EXPECT_EQ(ArrayType(), VT_R4);
    EXPECT_TRUE(cube->GetArray().IsEmpty());
    EXPECT_FALSE(cube->IsEmpty()) << "the views are left as they were";
    EXPECT_TRUE(sink.boxes.empty());
}

TEST_F(PelmCubeLoad, AnObjectThatIsNoItemIsReported)
{
    TInstancePtr<CPelmCube> cube(new CPelmCube);
    CaptureSink sink;
    // With no object there is nothing to read, and the failure ends in one box carrying E_POINTER.
    cube->Load(nullptr, 48000, 1.0, FALSE, 0);
    ASSERT_EQ(sink.boxes.size(), 1u);
    EXPECT_EQ(sink.boxes[0].text, "Run-time error 0x80004003\n\nInvalid object");
    EXPECT_EQ(ArrayType(), VT_R4);
}

} // namespace
