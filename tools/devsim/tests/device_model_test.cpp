/*
 * Text commands go straight into DeviceModel::Handle and the checks read the Response it returns
 * (reply text, reset flag, bulk direction and size) or the model's fields, with no pipe or link
 * between.
 */
#include "devsim/DeviceModel.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(DeviceModelTest, NumbersFollowTheFirmware)
{
    // Without a version argument the model prints numbers as eight hex digits; built with
    // 0x00430502 it prints two and refuses long blocks.
    DeviceModel current;
    EXPECT_EQ(current.Handle("Frobnicate").reply, "\r\nFAIL=0x00000005\r\n");
    EXPECT_EQ(current.Handle("Getmtype").reply, "\r\nMTYPE=0x00000002\r\n");
    EXPECT_TRUE(current.SendsLongBlocks());

    DeviceModel old(0x00430502); // 43.5
    EXPECT_EQ(old.Handle("Frobnicate").reply, "\r\nFAIL=0x05\r\n");
    EXPECT_EQ(old.Handle("Getmtype").reply, "\r\nMTYPE=0x02\r\n");
    EXPECT_FALSE(old.SendsLongBlocks());
}

TEST(DeviceModelTest, AnswersAsTheLinkExpects)
{
    // One model takes the whole sequence, so later lines rely on earlier ones: Getmode returns
    // what Setmode stored, and Eread the two words Ewrite put at 0x1a.
    DeviceModel model;
    EXPECT_EQ(model.Handle("").reply, "\r\nOK\r\n");
    EXPECT_EQ(model.Handle("Baud 0x0000e100 ").reply, ""); // silent: the rate changed
    EXPECT_TRUE(model.Handle("Reset").reset);
    EXPECT_EQ(model.Handle("Buse 0x00000009 ").reply, "\r\nFAIL=0x00000007\r\n");
    EXPECT_EQ(model.Handle("Buse 0x00000001 0x00000002 ").reply, "\r\nFAIL=0x00000004\r\n");
    EXPECT_EQ(model.Handle("Setmode 0x00000011 ").reply, "\r\nOK\r\n");
    EXPECT_EQ(model.Handle("Getmode").reply, "\r\nMODE=0x00000011\r\n");
    EXPECT_EQ(model.Handle("Ewrite 0x0000001a 0x00000001 0x00000002 ").reply, "\r\nOK\r\n");
    EXPECT_EQ(model.Handle("Eread 0x0000001a 0x00000002 ").reply,
              "\r\nEDATA=0x00000001;0x00000002\r\n");
    EXPECT_EQ(model.Handle("SetDelay 0x00000001 0x00000005 0x00000009 ").reply, "\r\nOK\r\n");
    // The second argument is the index and the third the value.
    EXPECT_EQ(model.m_anDelays[5], 9);

    const std::string info = model.Handle("Info").reply;
    EXPECT_EQ(info.rfind("\r\nINFO=TAVO KWT", 0), 0u);
    EXPECT_NE(info.find("SERIAL2="), std::string::npos);
    model.m_bIncludeSerial2 = false;
    EXPECT_EQ(model.Handle("Info").reply.find("SERIAL2="), std::string::npos);

    const DeviceModel::Response read = model.Handle("Pread 0x00000003 0x00000001 ");
    EXPECT_EQ(read.reply, "\r\nOK\r\n");
    EXPECT_EQ(read.bulk, DeviceModel::Bulk::Send);
    EXPECT_EQ(read.sendBytes.size(), 12u);
    // Two words make 8 bytes. Handle only announces the transfer; the area changes once Received
    // hands over the payload.
    const DeviceModel::Response write = model.Handle("Pwrite 0x00000002 0x00000004 ");
    EXPECT_EQ(write.bulk, DeviceModel::Bulk::Receive);
    EXPECT_EQ(write.receiveBytes, 8u);
    model.Received({1, 0, 0, 0, 2, 0, 0, 0});
    EXPECT_EQ(model.m_programAreas[4], (std::vector<std::uint32_t>{1, 2}));
}

TEST(DeviceModelTest, BankNamesTravelAsLittleEndianWords)
{
    DeviceModel model;
    const std::string reply = model.Handle("Getbname 0x00000001 ").reply;
    // "Prof" read as a little-endian word is 0x666f7250.
    EXPECT_EQ(reply.substr(0, 16), "\r\nBNAME=666f7250");
    // Line break, "BNAME=", 64 words of eight digits, line break: 522 characters.
    EXPECT_EQ(reply.size(), 2u + 6u + 512u + 2u);
}

} // namespace
