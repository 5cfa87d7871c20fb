/*
 * Checks the command text and the reply rules that a CLinkMsg yields, without opening a link. Each
 * table row fills a fresh message; GenerateTxBuf then builds the line, and the outcome is read
 * back through GetMsgItems, while a row without a line expects the build to return 0. The same
 * table drives a coverage test that wants a row with a line for each type from 0 to MSG_GETDELAY.
 * The remaining tests refill a message by hand to check its defaults, element size, expected
 * command text and firmware compatibility.
 */
#include "link/LinkMsg.h"

#include "common/InstancePtr.h"

#include <gtest/gtest.h>

#include <bit>
#include <functional>
#include <ostream>
#include <string>

namespace {

// Command arguments are ints, so a float travels as its bit pattern and not as a converted number:
// 1.5f becomes 0x3fc00000, where a plain conversion would send 1.
int Bits(float value)
{
    return std::bit_cast<int>(value);
}

// Sources and destinations that a row's fill can hand to its message. Each case gets its own set,
// so nothing carries over from one row to the next.
struct Buffers
{
    int words[64] = {};
    float floats[64] = {};
    double doubles[64] = {};
    short shorts[64] = {};
    char text[256] = {};
    CBoxInfo info;
    _E2ASSERT record{};
};

// One row of the table. When line is null, the four numbers after it are not looked at, so the
// zeros there carry no meaning.
struct LineCase
{
    // Also becomes part of the test's name through CaseName, so two names must still differ once
    // blanks and signs have turned into underscores.
    const char* name;
    std::function<void(CLinkMsg&, Buffers&)> fill;
    const char* line; // nullptr: the line cannot be built
    int timeoutMs;
    int firstKind; // -1: no reply kind accepted
    // 0 is a read from the device (Mread, Pread), 1 a write to it (Bwrite, Mwrite, Pwrite).
    int xmodemDir; // -1: no bulk phase
    // Counted in elements, not bytes: three doubles give 3. Pwrite takes it from its first
    // argument, so 10 is expected although the buffer holds 64.
    int xmodemCount;
};

// Each argument is printed as 0x and eight hex digits with a blank after it, even before the
// newline. How many are sent depends on the command. In Ewrite a -1 after the first word ends the
// list, so 9, -1, 2, 3 sends only 9, while a leading -1 is sent as 0xffffffff; MSG_SETDELAY_ALL
// sends its final -1 too. Sovol sends three words when its fourth argument is 1 and one word when
// it is 0. A bulk count must fit the buffer: Bwrite of 41 with room for 40 is refused.
const LineCase kLineCases[] = {
    {"test", [](CLinkMsg& m, Buffers&) { m.InitMsg(MSG_TEST); }, "\n", 1000, RK_OK, -1, 0},
    {"baud", [](CLinkMsg& m, Buffers&) { m.SetMsgData(MSG_BAUD, 115200, 0, 0, 0); },
     "Baud 0x0001c200 \n", 1000, -1, -1, 0},
    {"benable one word", [](CLinkMsg& m, Buffers&) { m.SetMsgData(MSG_BENABLE, 3, 0, 0, 0); },
     "Benable 0x00000003 \n", 10000, RK_OK, -1, 0},
    {"benable two words", [](CLinkMsg& m, Buffers&) { m.SetMsgData(MSG_BENABLE, 3, 1, 0, 0); },
     "Benable 0x00000003 0x00000001 \n", 10000, RK_OK, -1, 0},
    {"buse", [](CLinkMsg& m, Buffers&) { m.SetMsgData(MSG_BUSE, 2, 0, 0, 0); },
     "Buse 0x00000002 \n", 1000, RK_OK, -1, 0},
    {"bwrite floats",
     [](CLinkMsg& m, Buffers& b) { m.SetMsgData(MSG_BWRITE, 1, 2, 40, 4, b.floats, 40); },
     "Bwrite 0x00000001 0x00000002 0x00000028 0x00000004 \n", 1000, RK_OK, 1, 40},
    {"bwrite doubles",
     [](CLinkMsg& m, Buffers& b) { m.SetMsgData(MSG_BWRITE, 1, 2, 3, 4, b.doubles, 3); },
     "Bwrite 0x00000001 0x00000002 0x00000003 0x00000004 \n", 1000, RK_OK, 1, 3},
    {"bwrite without data", [](CLinkMsg& m, Buffers&) { m.SetMsgData(MSG_BWRITE, 1, 2, 3, 4); },
     nullptr, 0, 0, 0, 0},
    {"bwrite buffer too small",
     [](CLinkMsg& m, Buffers& b) { m.SetMsgData(MSG_BWRITE, 1, 2, 41, 4, b.floats, 40); }, nullptr,
     0, 0, 0, 0},
    {"cancel", [](CLinkMsg& m, Buffers&) { m.InitMsg(MSG_CANCEL); }, "Cancel\n", 1000, RK_OK, -1,
     0},
    {"eread words",
     [](CLinkMsg& m, Buffers& b) { m.SetMsgData(MSG_EREAD, 26, 2, 0, 0, b.words, 2); },
     "Eread 0x0000001a 0x00000002 \n", 1500, RK_EDATA, -1, 0},
    {"eread assert", [](CLinkMsg& m, Buffers& b) { m.SetMsgData(MSG_EREAD, &b.record); },
     "Eread 0xffffffff \n", 1500, RK_EDATA, -1, 0},
    {"eread without destination",
     [](CLinkMsg& m, Buffers&) { m.SetMsgData(MSG_EREAD, 1, 2, 0, 0); }, nullptr, 0, 0, 0, 0},
    {"eread assert form without record",
     [](CLinkMsg& m, Buffers& b) { m.SetMsgData(MSG_EREAD, -1, 0, 0, 0, b.words, 14); }, nullptr, 0,
     0, 0, 0},
    {"ewrite clears assert", [](CLinkMsg& m, Buffers&) { m.SetMsgData(MSG_EWRITE, -1, -1, 0, 0); },
     "Ewrite 0xffffffff \n", 1500, RK_OK, -1, 0},
    {"ewrite two words", [](CLinkMsg& m, Buffers&) { m.SetMsgData(MSG_EWRITE, 100, 7, -1, 0); },
     "Ewrite 0x00000064 0x00000007 \n", 1500, RK_OK, -1, 0},
    {"ewrite three words", [](CLinkMsg& m, Buffers&) { m.SetMsgData(MSG_EWRITE, 0, 1, 2, -1); },
     "Ewrite 0x00000000 0x00000001 0x00000002 \n", 1500, RK_OK, -1, 0},
    {"ewrite four words", [](CLinkMsg& m, Buffers&) { m.SetMsgData(MSG_EWRITE, 0, 1, 2, 3); },
     "Ewrite 0x00000000 0x00000001 0x00000002 0x00000003 \n", 1500, RK_OK, -1, 0},
    {"ewrite second word -1", [](CLinkMsg& m, Buffers&) { m.SetMsgData(MSG_EWRITE, 9, -1, 2, 3); },
     "Ewrite 0x00000009 \n", 1500, RK_OK, -1, 0},
    {"getbname", [](CLinkMsg& m, Buffers& b) { m.SetMsgData(MSG_GETBNAME, 3, 0, b.text); },
     "Getbname 0x00000003 \n", 1000, RK_BNAME, -1, 0},
    {"getbname without buffer",
     [](CLinkMsg& m, Buffers&) { m.SetMsgData(MSG_GETBNAME, 3, 0, static_cast<char*>(nullptr)); },
     nullptr, 0, 0, 0, 0},
    {"getlev",
     [](CLinkMsg& m, Buffers& b) { m.SetMsgData(MSG_GETLEV, 0x20000000, 0, 0, 0, b.floats, 17); },
     "Getlev 0x20000000 \n", 1000, RK_LEV, -1, 0},
    {"getlev without buffer", [](CLinkMsg& m, Buffers&) { m.SetMsgData(MSG_GETLEV, 1, 0, 0, 0); },
     nullptr, 0, 0, 0, 0},
    {"getmode", [](CLinkMsg& m, Buffers& b) { m.SetMsgData(MSG_GETMODE, 0, 0, 0, 0, b.words, 1); },
     "Getmode\n", 1000, RK_MODE, -1, 0},
    {"getmode without buffer", [](CLinkMsg& m, Buffers&) { m.InitMsg(MSG_GETMODE); }, nullptr, 0, 0,
     0, 0},
    {"getmtype",
     [](CLinkMsg& m, Buffers& b) { m.SetMsgData(MSG_GETMTYPE, 0, 0, 0, 0, b.words, 1); },
     "Getmtype\n", 1000, RK_MTYPE, -1, 0},
    {"getstat", [](CLinkMsg& m, Buffers& b) { m.SetMsgData(MSG_GETSTAT, 0, 0, 0, 0, b.words, 1); },
     "Getstat\n", 1000, RK_STAT, -1, 0},
    {"getstat of a kind",
     [](CLinkMsg& m, Buffers& b) { m.SetMsgData(MSG_GETSTAT, 2, 0, 0, 0, b.words, 1); },
     "Getstat 0x00000002 \n", 1000, RK_STAT, -1, 0},
    {"info", [](CLinkMsg& m, Buffers& b) { m.SetMsgData(MSG_INFO, &b.info); }, "Info\n", 1000,
     RK_INFO, -1, 0},
    {"info without description",
     [](CLinkMsg& m, Buffers&) { m.SetMsgData(MSG_INFO, static_cast<CBoxInfo*>(nullptr)); },
     nullptr, 0, 0, 0, 0},
    {"load", [](CLinkMsg& m, Buffers&) { m.SetMsgData(MSG_LOAD, 1, 0, 0, 0); },
     "Load 0x00000001 \n", 10000, RK_OK, -1, 0},
    {"mconfid", [](CLinkMsg& m, Buffers& b) { m.SetMsgData(MSG_MCONFID, 4, 0, 0, 0, b.floats, 1); },
     "Mconfid 0x00000004 \n", 1000, RK_SNR, -1, 0},
    {"mdis", [](CLinkMsg& m, Buffers&) { m.InitMsg(MSG_MDIS); }, "Mdis\n", 1500, RK_OK, -1, 0},
    {"mread", [](CLinkMsg& m, Buffers& b) { m.SetMsgData(MSG_MREAD, 16, 64, 0, 0, b.floats, 64); },
     "Mread 0x00000010 0x00000040 \n", 1000, RK_OK, 0, 64},
    {"mread without buffer", [](CLinkMsg& m, Buffers&) { m.SetMsgData(MSG_MREAD, 16, 64, 0, 0); },
     nullptr, 0, 0, 0, 0},
    {"mrun", [](CLinkMsg& m, Buffers&) { m.InitMsg(MSG_MRUN); }, "Mrun\n", 1500, RK_OK, -1, 0},
    {"msetup four words", [](CLinkMsg& m, Buffers&) { m.SetMsgData(MSG_MSETUP, 1, 2, 3, 4); },
     "Msetup 0x00000001 0x00000002 0x00000003 0x00000004 \n", 10000, RK_OK, -1, 0},
    {"msetup five words", [](CLinkMsg& m, Buffers&) { m.SetMsgData(MSG_MSETUP, 1, 2, 3, 4, 5); },
     "Msetup 0x00000001 0x00000002 0x00000003 0x00000004 0x00000005 \n", 10000, RK_OK, -1, 0},
    {"mstatus", [](CLinkMsg& m, Buffers& b) { m.SetMsgData(MSG_MSTATUS, 0, 0, 0, 0, b.words, 1); },
     "Mstatus\n", 1000, RK_MSTAT, -1, 0},
    {"mute two words", [](CLinkMsg& m, Buffers&) { m.SetMsgData(MSG_MUTE, 1, 0, 0, 0); },
     "Mute 0x00000001 0x00000000 \n", 1000, RK_OK, -1, 0},
    {"mute one word", [](CLinkMsg& m, Buffers&) { m.SetMsgData(MSG_MUTE, 1, -1, 0, 0); },
     "Mute 0x00000001 \n", 1000, RK_OK, -1, 0},
    {"mwrite three words",
     [](CLinkMsg& m, Buffers& b) { m.SetMsgData(MSG_MWRITE, 32, 1, 2, 0, b.floats, 32); },
     "Mwrite 0x00000020 0x00000001 0x00000002 \n", 1000, RK_OK, 1, 32},
    {"mwrite with scale",
     [](CLinkMsg& m, Buffers& b) { m.SetMsgData(MSG_MWRITE, 32, 1, 2, 5, b.words, 32); },
     "Mwrite 0x00000020 0x00000003 0x00000002 0x00000005 \n", 1000, RK_OK, 1, 32},
    {"pread", [](CLinkMsg& m, Buffers& b) { m.SetMsgData(MSG_PREAD, 64, 2, 0, 0, b.words, 64); },
     "Pread 0x00000040 0x00000002 \n", 1000, RK_OK, 0, 64},
    {"pwrite", [](CLinkMsg& m, Buffers& b) { m.SetMsgData(MSG_PWRITE, 10, 3, 0, 0, b.words, 64); },
     "Pwrite 0x0000000a 0x00000003 \n", 1000, RK_OK, 1, 10},
    {"pwrite negative count",
     [](CLinkMsg& m, Buffers& b) { m.SetMsgData(MSG_PWRITE, -1, 3, 0, 0, b.words, 64); }, nullptr,
     0, 0, 0, 0},
    {"reset", [](CLinkMsg& m, Buffers&) { m.InitMsg(MSG_RESET); }, "Reset\n", 1000, -1, -1, 0},
    {"save", [](CLinkMsg& m, Buffers&) { m.SetMsgData(MSG_SAVE, 2, 0, 0, 0); },
     "Save 0x00000002 \n", 10000, RK_OK, -1, 0},
    {"setmode", [](CLinkMsg& m, Buffers&) { m.SetMsgData(MSG_SETMODE, 0x6472, 0, 0, 0); },
     "Setmode 0x00006472 \n", 1000, RK_OK, -1, 0},
    {"sigain floats as bits",
     [](CLinkMsg& m, Buffers&) { m.SetMsgData(MSG_SIGAIN, Bits(1.5f), Bits(-2.0f), 0, 0); },
     "Sigain 0x3fc00000 0xc0000000 \n", 1000, RK_OK, -1, 0},
    {"sovol one word", [](CLinkMsg& m, Buffers&) { m.SetMsgData(MSG_SOVOL, Bits(0.5f), 7, 8, 0); },
     "Sovol 0x3f000000 \n", 1000, RK_OK, -1, 0},
    {"sovol three words",
     [](CLinkMsg& m, Buffers&) { m.SetMsgData(MSG_SOVOL, Bits(0.5f), 7, -8, 1); },
     "Sovol 0x3f000000 0x00000007 0xfffffff8 \n", 1000, RK_OK, -1, 0},
    {"saveset", [](CLinkMsg& m, Buffers&) { m.InitMsg(MSG_SAVESET); }, "Saveset\n", 1500, RK_OK, -1,
     0},
    {"setdelay", [](CLinkMsg& m, Buffers&) { m.SetMsgData(MSG_SETDELAY, 1, 2, 3, 0); },
     "SetDelay 0x00000001 0x00000002 0x00000003 \n", 1000, RK_OK, -1, 0},
    {"setdelay all",
     [](CLinkMsg& m, Buffers&) { m.SetMsgData(MSG_SETDELAY_ALL, 1, 2, 3, 4, 5, 6, -1); },
     "SetDelay 0x00000001 0x00000002 0x00000003 0x00000004 0x00000005 0x00000006 0xffffffff \n",
     1000, RK_OK, -1, 0},
    {"getdelay",
     [](CLinkMsg& m, Buffers& b) { m.SetMsgData(MSG_GETDELAY, 1, 0, 0, 0, b.words, 6); },
     "GetDelay 0x00000001 \n", 1000, RK_DELAY, -1, 0},
    {"getdelay without buffer",
     [](CLinkMsg& m, Buffers&) { m.SetMsgData(MSG_GETDELAY, 1, 0, 0, 0); }, nullptr, 0, 0, 0, 0},
    {"type out of range", [](CLinkMsg& m, Buffers&) { m.InitMsg(static_cast<MsgType>(34)); },
     nullptr, 0, 0, 0, 0},
    {"negative type", [](CLinkMsg& m, Buffers&) { m.InitMsg(static_cast<MsgType>(-1)); }, nullptr,
     0, 0, 0, 0},
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// LineCase; without it a failure would show the row as raw bytes.
void PrintTo(const LineCase& c, std::ostream* out)
{
    *out << c.name;
}

// Only carries the parameter. The plain tests below share the name but not this class, and the
// table's tests run under the AllMessageTypes/ prefix, so the filter CommandLineTest.* picks the
// plain ones alone.
class CommandLineTest : public ::testing::TestWithParam<LineCase>
{
};

TEST_P(CommandLineTest, BuildsTheLineAndTheReplyRules)
{
    const LineCase& c = GetParam();
    Buffers buffers;
    // Declared after the buffers, so it is released before the memory its data pointer may refer
    // to.
    TInstancePtr<CLinkMsg> msg(new CLinkMsg);
    c.fill(*msg, buffers);
    // The fills ignore whatever the setters report, so a bad type, a missing buffer or a bad count
    // has to show up here as 0.
    const int built = msg->GenerateTxBuf();
    const sMsgItems& items = msg->GetMsgItems();
    if (c.line == nullptr) {
        EXPECT_EQ(built, 0);
        return;
    }
    // Stops the case on failure, since the text and rules of a line that was not built mean
    // nothing.
    ASSERT_EQ(built, 1);
    EXPECT_STREQ(items.szTxBuf, c.line);
    EXPECT_EQ(items.nTimeoutMs, c.timeoutMs);
    // Baud and Reset accept no reply kind at all. Elsewhere there are exactly two and their order
    // counts: Eread expects RK_EDATA first and RK_FAIL second.
    if (c.firstKind < 0) {
        EXPECT_EQ(items.nRespKindCount, 0);
    } else {
        EXPECT_EQ(items.nRespKindCount, 2);
        EXPECT_EQ(items.anRespKinds[0], c.firstKind);
        EXPECT_EQ(items.anRespKinds[1], RK_FAIL);
    }
    // Flag and direction must agree: Pread gives 1 and 0, Buse gives 0 and -1.
    EXPECT_EQ(items.bXmodem, c.xmodemDir >= 0 ? 1 : 0);
    EXPECT_EQ(items.nXmdmDir, c.xmodemDir);
    // Other commands may hold a count as well: Getlev is given 17 elements while its row says 0,
    // so comparing there would be wrong.
    if (c.xmodemDir >= 0) {
        EXPECT_EQ(items.nCount, c.xmodemCount);
    }
}

std::string CaseName(const ::testing::TestParamInfo<LineCase>& info)
{
    std::string name = info.param.name;
    // GoogleTest allows only letters, digits and underscores here: "ewrite second word -1" becomes
    // "ewrite_second_word__1". The cast matters because isalnum is undefined for negative char
    // values.
    for (char& ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch)))
            ch = '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(AllMessageTypes, CommandLineTest, ::testing::ValuesIn(kLineCases),
                         CaseName);

// Fails when a type up to MSG_GETDELAY has no row with a line. A type added after MSG_GETDELAY
// goes unnoticed until the bounds here are raised.
TEST(CommandLineCoverageTest, EveryMessageTypeHasABuiltLine)
{
    // Indexed by message type, so MSG_GETDELAY must be the highest type used by a row with a line.
    bool seen[MSG_GETDELAY + 1] = {};
    for (const LineCase& c : kLineCases) {
        // A type that appears only in refused rows must not pass as covered. This also keeps the
        // types -1 and 34 away from the array index.
        if (c.line == nullptr)
            continue;
        Buffers buffers;
        TInstancePtr<CLinkMsg> msg(new CLinkMsg);
        c.fill(*msg, buffers);
        // A row does not store its type, so it is read back from the filled message. The line is
        // not built here; the parameterised test does that.
        seen[msg->GetMsgItems().eType] = true;
    }
    for (int type = 0; type <= MSG_GETDELAY; ++type) {
        // Adds the type number to a failure, which would otherwise name only the expression.
        SCOPED_TRACE(type);
        EXPECT_TRUE(seen[type]);
    }
}

// Direction and count start at -1 and not 0, because 0 is a valid direction, that of a read.
TEST(CommandLineTest, NewMessageDefaults)
{
    TInstancePtr<CLinkMsg> msg(new CLinkMsg);
    const sMsgItems& items = msg->GetMsgItems();
    EXPECT_EQ(items.eType, MSG_TEST);
    EXPECT_EQ(items.nArgCount, 0);
    EXPECT_EQ(items.nTimeoutMs, 1000);
    EXPECT_EQ(items.nXmdmDir, -1);
    EXPECT_EQ(items.nElementSize, 4);
    EXPECT_EQ(items.nCount, -1);
    EXPECT_EQ(items.bXmodem, 0);
    EXPECT_EQ(items.eDataType, DT_NONE);
    EXPECT_EQ(items.pData, nullptr);
    EXPECT_EQ(items.nResult, RC_NOT_SENT);
    EXPECT_STREQ(items.szTxBuf, "");
    // A message that was never posted already counts as processed although its result is
    // RC_NOT_SENT, so the flag alone does not prove that a reply came.
    EXPECT_EQ(msg->IsMsgProcessed(), 1);
    EXPECT_EQ(msg->IsMsgInQueue(), 0);
    // Without an event a wait returns at once.
    EXPECT_EQ(msg->WaitForLinkMsgEvent(0), 1);
}

TEST(CommandLineTest, ElementSizeFollowsTheDataType)
{
    short shorts[4] = {};
    TInstancePtr<CLinkMsg> msg(new CLinkMsg);
    msg->SetMsgData(MSG_MWRITE, 4, 1, 0, 0, shorts, 4);
    EXPECT_EQ(msg->GetMsgItems().nElementSize, 2);
    EXPECT_EQ(msg->GetMsgItems().eDataType, DT_INT16);
    double doubles[4] = {};
    // Replaces the data of the same message, so the size and type of the shorts must not linger.
    // Doubles report 4 although they take 8 bytes in memory, so nElementSize is no stride for
    // walking such a buffer.
    msg->SetMsgDataPtr(doubles, 4, DT_DOUBLE);
    EXPECT_EQ(msg->GetMsgItems().nElementSize, 4);
    EXPECT_EQ(msg->GetMsgItems().eDataType, DT_DOUBLE);
    EXPECT_EQ(msg->GetMsgItems().nCount, 4);
}

TEST(CommandLineTest, ExpectedCommandTextIsCheckedIgnoringCaseAndBlanks)
{
    TInstancePtr<CLinkMsg> msg(new CLinkMsg);
    msg->SetMsgData(MSG_BUSE, 2, 0, 0, 0);
    // Differs from the built "Buse 0x00000002 \n" in case, in leading blanks and in the blank
    // before the newline, and still matches.
    msg->SetExpectedTx("  buse 0X00000002\n");
    EXPECT_EQ(msg->GenerateTxBuf(), 1);
    // One digit off makes the build fail, although the arguments themselves are valid.
    msg->SetExpectedTx("Buse 0x00000003");
    EXPECT_EQ(msg->GenerateTxBuf(), 0);
    msg->SetMsgData(MSG_BUSE, 3, 0, 0, 0);
    // Sets the expected command and an example reply in one call; the reply is stored framed, so
    // "OK" becomes "\r\nOK\r\n".
    msg->Debug("Buse 0x00000003", "OK");
    EXPECT_EQ(msg->GenerateTxBuf(), 1);
    EXPECT_EQ(msg->GetMsgItems().strExampleRx, "\r\nOK\r\n");
}

TEST(CommandLineTest, ParametricEepromCommandsNeedNewFirmware)
{
    // The two caches differ only in the first value, 0x00421302 against 0x00431302. They lie on
    // either side of the change but do not pin down the exact version at which it happens.
    sLinkCache old;
    old.BoxInfo = CBoxInfo(0x00421302, 0x00364100, 2);
    sLinkCache current;
    current.BoxInfo = CBoxInfo(0x00431302, 0x00364100, 2);
    int words[2] = {};
    _E2ASSERT record{};
    TInstancePtr<CLinkMsg> msg(new CLinkMsg);

    // The message is refilled before each group of checks, so an answer applies to the latest
    // arguments only.
    msg->SetMsgData(MSG_EREAD, 26, 2, 0, 0, words, 2);
    EXPECT_EQ(msg->IsMsgCompatible(old), 0);
    EXPECT_EQ(msg->IsMsgCompatible(current), 1);
    msg->SetMsgData(MSG_EWRITE, 26, 1, 2, -1);
    EXPECT_EQ(msg->IsMsgCompatible(old), 0);
    // The assert record is older than the parametric format.
    msg->SetMsgData(MSG_EREAD, &record);
    EXPECT_EQ(msg->IsMsgCompatible(old), 1);
    // The same type was refused above with address 26; a first argument of -1 makes it the assert
    // form, so compatibility cannot be decided from the type alone.
    msg->SetMsgData(MSG_EWRITE, -1, -1, 0, 0);
    EXPECT_EQ(msg->IsMsgCompatible(old), 1);
    // A command that does not touch the EEPROM must stay usable with the old firmware.
    msg->SetMsgData(MSG_BUSE, 1, 0, 0, 0);
    EXPECT_EQ(msg->IsMsgCompatible(old), 1);
}

} // namespace
