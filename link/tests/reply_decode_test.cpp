/*
 * Feeds hand-written device replies to a link message and checks the result code and the values
 * that reach the caller. A test that expects data points the message at its buffer with
 * SetMsgData; Decode then builds the command, sets the reply text and runs the decoder with a
 * cached firmware version, which decides how many hex digits some numbers must have. Several tests
 * also check that a refused reply leaves the caller's buffer as it was, whereas an information
 * reply fills in whatever it could parse. The last test covers the log line made from a received
 * reply.
 */
#include "link/LinkMsg.h"

#include "common/InstancePtr.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// Gives the prefix and exactly eight lower-case digits, so 7 becomes "0x00000007". That is ten
// characters and the terminator, which fits the buffer for any 32-bit value.
std::string Hex(std::uint32_t value)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%08x", value);
    return text;
}

// Floats travel as their bit pattern, not as decimal text: 10.0f goes out as 0x41200000.
std::string HexFloat(float value)
{
    return Hex(std::bit_cast<std::uint32_t>(value));
}

sLinkCache Cache(std::uint32_t codeVersion)
{
    sLinkCache cache;
    cache.BoxInfo.m_unCodeVersion = codeVersion;
    return cache;
}

// The version's hex digits read as decimal numbers: 0x00431302 is major 43, minor 13, hardware 2,
// as InformationFillsTheDescription checks. The two caches make a difference for FAIL, MTYPE and
// MSTAT replies.
const sLinkCache kNewFirmware = Cache(0x00431302); // 43.13: 8-digit numbers
const sLinkCache kOldFirmware = Cache(0x00430902); // 43.9: 2-digit numbers

// Builds the message, puts the reply on it as received and decodes it.
RespCode Decode(CLinkMsg& msg, const std::string& reply, const sLinkCache& cache = kNewFirmware)
{
    // EXPECT and not ASSERT, because the ASSERT macros cannot be used in a function that returns a
    // value. A failed build is recorded and decoding goes on.
    EXPECT_EQ(msg.GenerateTxBuf(), 1);
    msg.SetRxText(reply);
    msg.ProcessResponse(&cache);
    return msg.GetMsgItems().nResult;
}

TEST(ReplySplitTest, ItemsAreUpperCasedTrimmedAndCounted)
{
    TInstancePtr<CLinkMsg> msg(new CLinkMsg);
    msg->InitMsg(MSG_TEST);
    msg->GenerateTxBuf();
    // Only the ends of an item are trimmed; the blank inside "second item" stays. The keyword is
    // recognised although it came in lower case with blanks around it.
    msg->SetRxText("\r\n ok ; second item ;third\r");
    std::array<std::string, kMaxReplyItems> items;
    int kind = -1;
    ASSERT_EQ(msg->GetRespItems(items, &kind), 3);
    EXPECT_EQ(kind, RK_OK);
    EXPECT_EQ(items[0], "OK");
    EXPECT_EQ(items[1], "SECOND ITEM");
    EXPECT_EQ(items[2], "THIRD");

    // The example reply of a checking hook takes the place of the received one.
    msg->SetExampleRx("\r\nFAIL=0x00000007\r\n");
    ASSERT_EQ(msg->GetRespItems(items, &kind), 1);
    EXPECT_EQ(kind, RK_FAIL);
}

// Pins the limits on a reply's shape with a command that is answered by a plain OK. The last
// accepted sizes are 63 items and 599 characters; one more of either is refused. The "no line end"
// case has no line end before the keyword either; a MODE reply that lacks just the trailing one is
// accepted in SingleWordReplies.
TEST(ReplySplitTest, RefusedShapes)
{
    std::string items63 = "\r\nOK";
    // "OK" is the first item, so 62 more make 63.
    for (int i = 1; i < 63; ++i)
        items63 += ";X";
    const std::string items64 = items63 + ";X";
    // The 599 characters are 4 for "\r\nOK", 593 blanks and 2 for the line end. The blanks are
    // trimmed away, so the length alone decides between that case and the next. The "far too long"
    // reply starts with a complete OK line and is still refused.
    const struct
    {
        const char* name;
        std::string reply;
        RespCode result;
    } cases[] = {
        {"lower-case ok", "\r\nok\r\n", RC_OK},
        {"63 items", items63 + "\r\n", RC_OK},
        {"64 items", items64 + "\r\n", RC_INVALID_RESPONSE},
        {"100 items", items64 + std::string(36 * 2, ';') + "\r\n", RC_INVALID_RESPONSE},
        {"no line end", "OK", RC_INVALID_RESPONSE},
        {"wrong keyword", "\r\nMODE=0x1\r\n", RC_INVALID_RESPONSE},
        {"empty", "", RC_INVALID_RESPONSE},
        {"line ends only", "\r\n\r\n", RC_INVALID_RESPONSE},
        {"599 characters", "\r\nOK" + std::string(593, ' ') + "\r\n", RC_OK},
        {"600 characters", "\r\nOK" + std::string(594, ' ') + "\r\n", RC_INVALID_RESPONSE},
        {"far too long", "\r\nOK\r\n" + std::string(5000, 'A'), RC_INVALID_RESPONSE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TInstancePtr<CLinkMsg> msg(new CLinkMsg);
        msg->InitMsg(MSG_CANCEL);
        EXPECT_EQ(Decode(*msg, c.reply), c.result);
    }
}

// The number n in a FAIL reply comes back as result code -n: 0x0c is 12, so the result is -12. It
// must have eight digits on the new firmware and two on the old, and be the only item. Zero is
// refused, since it would otherwise turn into the code for success; 0xffffffff is refused too.
TEST(ReplyDecodeTest, FailRepliesCarryTheDeviceErrorNumber)
{
    const struct
    {
        const char* reply;
        const sLinkCache* cache;
        RespCode result;
    } cases[] = {
        {"\r\nFAIL=0x00000007\r\n", &kNewFirmware, static_cast<RespCode>(-7)},
        {"\r\nFAIL=0x00000007\r\n", &kOldFirmware, RC_INVALID_RESPONSE},
        {"\r\nFAIL=0x07\r\n", &kOldFirmware, static_cast<RespCode>(-7)},
        {"\r\nfail=0x0c\r\n", &kOldFirmware, RC_NOT_EXECUTED},
        {"\r\nFAIL=0x07\r\n", &kNewFirmware, RC_INVALID_RESPONSE},
        {"\r\nFAIL=0x00000000\r\n", &kNewFirmware, RC_INVALID_RESPONSE},
        {"\r\nFAIL=0xffffffff\r\n", &kNewFirmware, RC_INVALID_RESPONSE},
        {"\r\nFAIL=0x0000001G\r\n", &kNewFirmware, RC_INVALID_RESPONSE},
        {"\r\nFAIL=0x00000007;0x1\r\n", &kNewFirmware, RC_INVALID_RESPONSE},
        {"\r\nFAIL=0x0000001e\r\n", &kNewFirmware, static_cast<RespCode>(-30)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reply);
        TInstancePtr<CLinkMsg> msg(new CLinkMsg);
        msg->SetMsgData(MSG_BUSE, 1, 0, 0, 0);
        EXPECT_EQ(Decode(*msg, c.reply, *c.cache), c.result);
    }
}

// The plain OK that MSG_CANCEL takes is refused for these two types, although their command lines
// are built like any other, as Decode checks.
TEST(ReplyDecodeTest, BaudAndResetAcceptNoReply)
{
    for (const MsgType type : {MSG_BAUD, MSG_RESET}) {
        SCOPED_TRACE(type);
        TInstancePtr<CLinkMsg> msg(new CLinkMsg);
        msg->SetMsgData(type, 115200, 0, 0, 0);
        EXPECT_EQ(Decode(*msg, "\r\nOK\r\n"), RC_INVALID_RESPONSE);
    }
}

TEST(ReplyDecodeTest, BankNameWordsLandLittleEndian)
{
    std::string hex;
    // 64 words of eight digits make one item of 512 digits without any prefix, for 256 bytes. With
    // its keyword and line ends the reply has 522 characters, within the 599 accepted.
    for (int word = 0; word < 64; ++word)
        hex += Hex(0x41424300u + static_cast<std::uint32_t>(word)).substr(2);
    char name[256] = {};
    TInstancePtr<CLinkMsg> msg(new CLinkMsg);
    msg->SetMsgData(MSG_GETBNAME, 2, 0, name);
    ASSERT_EQ(Decode(*msg, "\r\nBNAME=" + hex + "\r\n"), RC_OK);
    // "41424300" is the first word: its bytes reversed in each group of four.
    EXPECT_EQ(name[0], 0x00);
    // Word 0 is 0x41424300, stored as 00 43 42 41. Word 63 is 0x4142433F, so byte 252 is 0x3F and
    // byte 255 is 0x41: a full name leaves no room for a terminator in the 256 bytes.
    EXPECT_EQ(name[1], 0x43);
    EXPECT_EQ(name[2], 0x42);
    EXPECT_EQ(name[3], 0x41);
    EXPECT_EQ(name[4], 0x01);
    EXPECT_EQ(name[255], 0x41);
    EXPECT_EQ(name[252], 0x3F);

    const struct
    {
        const char* name;
        std::string reply;
    } bad[] = {
        {"one digit short", "\r\nBNAME=" + hex.substr(1) + "\r\n"},
        {"one digit long", "\r\nBNAME=" + hex + "0\r\n"},
        {"not hex", "\r\nBNAME=" + hex.substr(0, 511) + "G\r\n"},
        {"two items", "\r\nBNAME=" + hex + ";0\r\n"},
    };
    for (const auto& c : bad) {
        SCOPED_TRACE(c.name);
        char untouched[256] = {};
        // The message writes to the buffer given here, so it has to be set again before each
        // decode; the buffer of the round before is already out of scope.
        msg->SetMsgData(MSG_GETBNAME, 2, 0, untouched);
        EXPECT_EQ(Decode(*msg, c.reply), RC_INVALID_RESPONSE);
        // Byte 3 would be 0x41 if the first word had been stored. Byte 0 could not show it, as it
        // is zero either way. In the "not hex" case just the last digit is wrong, so all digits
        // must be checked before anything is written.
        EXPECT_EQ(untouched[3], 0);
    }

    // A smaller caller buffer gets only what it holds.
    std::vector<char> small(10, '\x7f');
    // The last argument limits the copy to 8 bytes, which is words 0 and 1. Byte 7 is the top byte
    // of word 1, and byte 8 must keep its filler.
    msg->SetMsgData(MSG_GETBNAME, 2, 0, small.data(), 8);
    ASSERT_EQ(Decode(*msg, "\r\nBNAME=" + hex + "\r\n"), RC_OK);
    EXPECT_EQ(small[7], 0x41);
    EXPECT_EQ(small[8], '\x7f');
}

const char* const kInfoReply = "\r\nINFO=TAVO KWT;CODE VERSION=0x00431302;FILTER_FLASH=0x00364100;"
                               "MSAMPLE RATE=0x0000bb80;MAX_FLENGTH=0x00001000;"
                               "SERIAL=0x3a000008;SERIAL2=0x00868b9b;MBSIZE=0x00000100;"
                               "FCOMP=0x00000003\r\n";

// Each named item lands in its own field; FILTER_FLASH is the one that fills m_unConfig. The code
// version is kept whole and split into 43, 13 and 2 by the getters.
TEST(ReplyDecodeTest, InformationFillsTheDescription)
{
    CBoxInfo info;
    TInstancePtr<CLinkMsg> msg(new CLinkMsg);
    msg->SetMsgData(MSG_INFO, &info);
    ASSERT_EQ(Decode(*msg, kInfoReply), RC_OK);
    EXPECT_EQ(info.m_bIdentified, 1);
    EXPECT_EQ(info.GetMajorFirmwareVersion(), 43);
    EXPECT_EQ(info.GetMinorFirmwareVersion(), 13);
    EXPECT_EQ(info.GetHardwareVersion(), 2);
    EXPECT_EQ(info.m_nSerial, 0x3a000008);
    EXPECT_EQ(info.m_nSerial2, 0x00868b9b);
    EXPECT_EQ(info.m_unMaxFilterLength, 0x1000u);
    EXPECT_EQ(info.m_unConfig, 0x00364100u);
    EXPECT_EQ(info.m_unFComp, 3u);
}

// Shows which items an information reply needs. SERIAL2 and MBSIZE may be absent, and INFO must
// come first while the rest may stand in any order. MSAMPLE RATE must be present, yet its value is
// not parsed: "x" passes. Text after the known identity is accepted, as in "tavo kwt 2".
TEST(ReplyDecodeTest, InformationVariants)
{
    const std::string full = kInfoReply;
    // The item must occur in the full reply, or erase throws std::out_of_range. Callers include
    // one semicolon, so that no empty item is left behind.
    auto without = [&](const std::string& item) {
        std::string reply = full;
        reply.erase(reply.find(item), item.size());
        return reply;
    };
    {
        SCOPED_TRACE("no SERIAL2");
        CBoxInfo info;
        // A marker value: an absent SERIAL2 must leave the field alone, not clear it.
        info.m_nSerial2 = 77;
        TInstancePtr<CLinkMsg> msg(new CLinkMsg);
        msg->SetMsgData(MSG_INFO, &info);
        EXPECT_EQ(Decode(*msg, without("SERIAL2=0x00868b9b;")), RC_OK);
        EXPECT_EQ(info.m_nSerial2, 77);
        EXPECT_EQ(info.m_nSerial, 0x3a000008);
    }
    {
        SCOPED_TRACE("no MSAMPLE RATE");
        CBoxInfo info;
        TInstancePtr<CLinkMsg> msg(new CLinkMsg);
        msg->SetMsgData(MSG_INFO, &info);
        // The caller's description is changed even though the reply is refused, so m_bIdentified
        // being 1 does not mean that the decode succeeded.
        EXPECT_EQ(Decode(*msg, without("MSAMPLE RATE=0x0000bb80;")), RC_INVALID_RESPONSE);
        // The fields that parsed are filled all the same.
        EXPECT_EQ(info.m_bIdentified, 1);
        EXPECT_EQ(info.m_unCodeVersion, 0x00431302u);
        EXPECT_EQ(info.m_unFComp, 3u);
    }
    const struct
    {
        const char* name;
        std::string reply;
        RespCode result;
    } cases[] = {
        {"items in another order, blanks after =",
         "\r\nINFO= tavo kwt 2;FCOMP=0x00000003;SERIAL= 0x3a000008;MAX_FLENGTH=0x00001000;"
         "MSAMPLE RATE=x;FILTER_FLASH=0x00364100;CODE VERSION=0x00431302\r\n",
         RC_OK},
        {"information not first",
         "\r\nFCOMP=0x00000003;INFO=TAVO KWT;SERIAL=0x3a000008;MAX_FLENGTH=0x00001000;"
         "MSAMPLE RATE=x;FILTER_FLASH=0x00364100;CODE VERSION=0x00431302\r\n",
         RC_INVALID_RESPONSE},
        {"unknown identity", "\r\nINFO=OTHER;" + full.substr(full.find("CODE")),
         RC_INVALID_RESPONSE},
        {"bad code version",
         "\r\nINFO=TAVO KWT;CODE VERSION=0x0043130;" + full.substr(full.find("FILTER")),
         RC_INVALID_RESPONSE},
        {"no FCOMP", without(";FCOMP=0x00000003"), RC_INVALID_RESPONSE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CBoxInfo info;
        TInstancePtr<CLinkMsg> msg(new CLinkMsg);
        msg->SetMsgData(MSG_INFO, &info);
        EXPECT_EQ(Decode(*msg, c.reply), c.result);
    }
}

// The extra identity is static: it takes effect on a message made before the call, and it matches
// without regard to case. The final call withdraws it, which also keeps it from reaching tests
// that run later in the same process.
TEST(ReplyDecodeTest, AdditionalIdentityIsAcceptedOnceRegistered)
{
    const std::string partner =
        "\r\nINFO=Zv Partner;" +
        std::string(kInfoReply).substr(std::string(kInfoReply).find("CODE"));
    CBoxInfo info;
    TInstancePtr<CLinkMsg> msg(new CLinkMsg);
    msg->SetMsgData(MSG_INFO, &info);
    EXPECT_EQ(Decode(*msg, partner), RC_INVALID_RESPONSE);
    CLinkMsg::SetAdditionalIdentity("zv partner");
    msg->SetMsgData(MSG_INFO, &info);
    EXPECT_EQ(Decode(*msg, partner), RC_OK);
    CLinkMsg::SetAdditionalIdentity("");
    msg->SetMsgData(MSG_INFO, &info);
    EXPECT_EQ(Decode(*msg, partner), RC_INVALID_RESPONSE);
}

// The request asks for three words while the buffer holds two. The reply must still carry all
// three; two are copied out and GetReplyWords keeps the full set.
TEST(ReplyDecodeTest, EepromWordsAreBoundedByTheCallerBuffer)
{
    TInstancePtr<CLinkMsg> msg(new CLinkMsg);
    // The array is larger than the size passed below, so a copy that ran one word too far would
    // show up in words[2].
    int words[4] = {-5, -5, -5, -5};
    msg->SetMsgData(MSG_EREAD, 26, 3, 0, 0, words, 2);
    ASSERT_EQ(Decode(*msg, "\r\nEDATA=0x00000001;0x00000002;0x80000003\r\n"), RC_OK);
    EXPECT_EQ(words[0], 1);
    EXPECT_EQ(words[1], 2);
    EXPECT_EQ(words[2], -5); // past the two words the caller's buffer holds
    EXPECT_EQ(msg->GetReplyWords(), (std::vector<std::uint32_t>{1, 2, 0x80000003u}));

    const struct
    {
        const char* name;
        const char* reply;
    } bad[] = {
        {"missing item", "\r\nEDATA=0x00000001;0x00000002\r\n"},
        {"bad item", "\r\nEDATA=0x00000001;0x0000002;0x00000003\r\n"},
        {"bad first item", "\r\nEDATA=1;0x00000002;0x00000003\r\n"},
    };
    for (const auto& c : bad) {
        SCOPED_TRACE(c.name);
        int untouched[3] = {-5, -5, -5};
        msg->SetMsgData(MSG_EREAD, 26, 3, 0, 0, untouched, 3);
        EXPECT_EQ(Decode(*msg, c.reply), RC_INVALID_RESPONSE);
        // In the first two cases item 0 is valid and would have stored 1, so the marker shows that
        // every item is checked before any is written. Unlike MODE, these words need the prefix
        // and all eight digits.
        EXPECT_EQ(untouched[0], -5);
    }

    // A request for more words than a reply can carry never decodes.
    int many[100] = {};
    msg->SetMsgData(MSG_EREAD, 0, 100, 0, 0, many, 100);
    // This reply has the most items allowed, 63, still short of the 100 asked for. At 702
    // characters it is also longer than any reply RefusedShapes accepts.
    std::string reply = "\r\nEDATA=0x00000000";
    for (int i = 1; i < 63; ++i)
        reply += ";0x00000000";
    EXPECT_EQ(Decode(*msg, reply + "\r\n"), RC_INVALID_RESPONSE);
}

// The record takes exactly 14 words in this order: three of the PC stack, two extra, six of the C
// stack and three overlay entries. The overlay entries change layout: the address moves to bits
// 0-23, the page to bits 24-28 and the flag to bit 29. For example 0x123456AC (address 0x123456,
// page 0x15, flag 1) becomes 0x35123456, and with the caller's bits 30-31 set it reads 0xF5123456.
TEST(ReplyDecodeTest, AssertRecordRepacksTheOverlayStack)
{
    std::string reply = "\r\nEDATA=";
    for (int i = 0; i < 11; ++i)
        reply += Hex(static_cast<std::uint32_t>(0x100 + i)) + ";";
    // v = address << 8 | page << 3 | flag << 2
    const std::uint32_t sent[3] = {(0x123456u << 8) | (0x15u << 3) | (1u << 2),
                                   (0xABCDEFu << 8) | (0x02u << 3), 0xFFFFFFFFu};
    reply += Hex(sent[0]) + ";" + Hex(sent[1]) + ";" + Hex(sent[2]) + "\r\n";

    _E2ASSERT record{};
    record.adwOvlStack[0] = 0xC0000000u; // bits 30-31 stay as the caller held them
    record.adwOvlStack[1] = 0x40000000u;
    TInstancePtr<CLinkMsg> msg(new CLinkMsg);
    msg->SetMsgData(MSG_EREAD, &record);
    ASSERT_EQ(Decode(*msg, reply), RC_OK);
    EXPECT_EQ(record.adwPCStack[0], 0x100u);
    EXPECT_EQ(record.adwPCStack[2], 0x102u);
    EXPECT_EQ(record.adwExtra[0], 0x103u);
    EXPECT_EQ(record.adwExtra[1], 0x104u);
    EXPECT_EQ(record.adwCStack[0], 0x105u);
    EXPECT_EQ(record.adwCStack[5], 0x10Au);
    EXPECT_EQ(record.adwOvlStack[0], 0xC0000000u | (1u << 29) | (0x15u << 24) | 0x123456u);
    EXPECT_EQ(record.adwOvlStack[1], 0x40000000u | (0x02u << 24) | 0xABCDEFu);
    // All ones on the wire give 0x3FFFFFFF here: the two lowest bits sent are dropped and do not
    // leak into bits 30-31.
    EXPECT_EQ(record.adwOvlStack[2], (1u << 29) | (0x1Fu << 24) | 0xFFFFFFu);

    const struct
    {
        const char* name;
        std::string reply;
    } bad[] = {
        {"13 items", reply.substr(0, reply.rfind(';')) + "\r\n"},
        {"15 items", reply.substr(0, reply.size() - 2) + ";0x00000000\r\n"},
        {"bad item", "\r\nEDATA=0x00000000;0x1" + reply.substr(reply.find(';', 10))},
    };
    for (const auto& c : bad) {
        SCOPED_TRACE(c.name);
        _E2ASSERT untouched{};
        msg->SetMsgData(MSG_EREAD, &untouched);
        EXPECT_EQ(Decode(*msg, c.reply), RC_INVALID_RESPONSE);
        EXPECT_EQ(untouched.adwPCStack[0], 0u);
    }
}

// The parameter is a reference to an array of exactly 17, so a shorter array does not compile and
// the loop cannot run past the end.
std::string LevelReply(const float (&levels)[17])
{
    std::string reply = "\r\nLEV=";
    for (int i = 0; i < 17; ++i)
        reply += (i ? ";" : "") + HexFloat(levels[i]);
    return reply + "\r\n";
}

// The odd elements checked here have a lower bound of 1e-12, and element 16 is held between 1e-6
// and 1. Zero, negative and NaN inputs all end at the lower bound. NaN needs its own case because
// every ordered comparison with it is false, so a plain "less than" test would let it through.
TEST(ReplyDecodeTest, LevelsAreClamped)
{
    float sent[17];
    for (int i = 0; i < 17; ++i)
        sent[i] = 0.25f * static_cast<float>(i);
    sent[3] = 0.0f;
    sent[5] = -1.0f;
    sent[7] = std::nanf("");
    sent[4] = 0.0f; // even elements are not bounded
    sent[16] = 2.0f;
    float levels[17] = {};
    TInstancePtr<CLinkMsg> msg(new CLinkMsg);
    msg->SetMsgData(MSG_GETLEV, 0x20000000, 0, 0, 0, levels, 17);
    ASSERT_EQ(Decode(*msg, LevelReply(sent)), RC_OK);
    EXPECT_EQ(levels[1], 0.25f);
    EXPECT_EQ(levels[3], 1e-12f);
    EXPECT_EQ(levels[5], 1e-12f);
    EXPECT_EQ(levels[7], 1e-12f);
    EXPECT_EQ(levels[4], 0.0f);
    EXPECT_EQ(levels[16], 1.0f);

    sent[16] = 0.0f;
    msg->SetMsgData(MSG_GETLEV, 0x20000000, 0, 0, 0, levels, 17);
    ASSERT_EQ(Decode(*msg, LevelReply(sent)), RC_OK);
    EXPECT_EQ(levels[16], 1e-6f);

    std::string sixteen = LevelReply(sent);
    // Removes the last semicolon and the ten characters of its number but keeps the line end,
    // which leaves 16 items.
    sixteen.erase(sixteen.rfind(';'), 11);
    msg->SetMsgData(MSG_GETLEV, 0x20000000, 0, 0, 0, levels, 17);
    EXPECT_EQ(Decode(*msg, sixteen), RC_INVALID_RESPONSE);
}

// MODE is read leniently: the prefix, leading zeros and trailing line end may be missing, and
// "6472" is still taken as hex. MTYPE and MSTAT need eight digits on the new firmware and two on
// the old.
TEST(ReplyDecodeTest, SingleWordReplies)
{
    const struct
    {
        const char* name;
        MsgType type;
        const char* reply;
        const sLinkCache* cache;
        RespCode result;
        std::uint32_t value;
    } cases[] = {
        {"mode", MSG_GETMODE, "\r\nMODE=0x00006472\r\n", &kNewFirmware, RC_OK, 0x6472},
        {"mode without prefix", MSG_GETMODE, "\r\nMODE=6472\r\n", &kNewFirmware, RC_OK, 0x6472},
        {"mode without line end", MSG_GETMODE, "\r\nMODE=0x00006472", &kNewFirmware, RC_OK, 0x6472},
        {"mode garbled", MSG_GETMODE, "\r\nMODE=64Z2\r\n", &kNewFirmware, RC_INVALID_RESPONSE, 0},
        {"mode empty", MSG_GETMODE, "\r\nMODE=\r\n", &kNewFirmware, RC_INVALID_RESPONSE, 0},
        {"mode two items", MSG_GETMODE, "\r\nMODE=1;2\r\n", &kNewFirmware, RC_INVALID_RESPONSE, 0},
        {"status", MSG_GETSTAT, "\r\nSTAT=0x00100811\r\n", &kNewFirmware, RC_OK, 0x00100811},
        {"status answered OK", MSG_GETSTAT, "\r\nOK\r\n", &kNewFirmware, RC_INVALID_RESPONSE, 0},
        {"mtype new", MSG_GETMTYPE, "\r\nMTYPE=0x00000002\r\n", &kNewFirmware, RC_OK, 2},
        {"mtype old", MSG_GETMTYPE, "\r\nMTYPE=0x02\r\n", &kOldFirmware, RC_OK, 2},
        {"mtype old digits on new", MSG_GETMTYPE, "\r\nMTYPE=0x02\r\n", &kNewFirmware,
         RC_INVALID_RESPONSE, 0},
        {"mstat new", MSG_MSTATUS, "\r\nMSTAT=0x00000101\r\n", &kNewFirmware, RC_OK, 0x101},
        {"mstat old", MSG_MSTATUS, "\r\nMSTAT=0x01\r\n", &kOldFirmware, RC_OK, 1},
        {"mstat new digits on old", MSG_MSTATUS, "\r\nMSTAT=0x00000001\r\n", &kOldFirmware,
         RC_INVALID_RESPONSE, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int word[2] = {-9, -9};
        TInstancePtr<CLinkMsg> msg(new CLinkMsg);
        msg->SetMsgData(c.type, 0, 0, 0, 0, word, 1);
        EXPECT_EQ(Decode(*msg, c.reply, *c.cache), c.result);
        // A refused reply must leave the marker in place; the table's value counts just for
        // accepted ones. The second element guards against writing more than the one word allowed.
        EXPECT_EQ(word[0], c.result == RC_OK ? static_cast<int>(c.value) : -9);
        EXPECT_EQ(word[1], -9);
    }
}

// The device sends a plain ratio and the caller gets decibels, 10 * log10(ratio): 10 gives 10 dB
// and 1000 gives 30 dB. Ratios with no finite logarithm are refused and the caller's value stays.
TEST(ReplyDecodeTest, SignalToNoiseNeedsAPositiveRatio)
{
    const struct
    {
        const char* name;
        float ratio;
        RespCode result;
    } cases[] = {
        {"ten", 10.0f, RC_OK},
        {"thousand", 1000.0f, RC_OK},
        {"zero", 0.0f, RC_INVALID_RESPONSE},
        {"negative", -4.0f, RC_INVALID_RESPONSE},
        {"nan", std::nanf(""), RC_INVALID_RESPONSE},
        {"infinite", INFINITY, RC_INVALID_RESPONSE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        float snr[1] = {-99.0f};
        TInstancePtr<CLinkMsg> msg(new CLinkMsg);
        msg->SetMsgData(MSG_MCONFID, 1, 0, 0, 0, snr, 1);
        EXPECT_EQ(Decode(*msg, "\r\nSNR=" + HexFloat(c.ratio) + "\r\n"), c.result);
        if (c.result == RC_OK) {
            EXPECT_NEAR(snr[0], 10.0 * std::log10(c.ratio), 1e-5);
        } else {
            EXPECT_EQ(snr[0], -99.0f);
        }
    }
}

// Exactly six words are needed, and they are signed: 0xffffffff arrives as -1. With five, nothing
// is stored, not even the valid first word.
TEST(ReplyDecodeTest, DelaysAreSixWords)
{
    int delays[6] = {};
    TInstancePtr<CLinkMsg> msg(new CLinkMsg);
    msg->SetMsgData(MSG_GETDELAY, 1, 0, 0, 0, delays, 6);
    ASSERT_EQ(Decode(*msg, "\r\nDELAY=0x00000001;0x00000002;0x00000003;0x00000004;0x00000005;"
                           "0xffffffff\r\n"),
              RC_OK);
    EXPECT_EQ(delays[0], 1);
    EXPECT_EQ(delays[4], 5);
    EXPECT_EQ(delays[5], -1);

    int untouched[6] = {};
    msg->SetMsgData(MSG_GETDELAY, 1, 0, 0, 0, untouched, 6);
    EXPECT_EQ(Decode(*msg, "\r\nDELAY=0x00000001;0x00000002;0x00000003;0x00000004;"
                           "0x00000005\r\n"),
              RC_INVALID_RESPONSE);
    EXPECT_EQ(untouched[0], 0);
}

// The reply is logged with its own case and line ends, and a FAIL reply gets its error text in
// brackets. No firmware version is passed in, so two and eight digits are both understood. A
// missing or unusable number gives the text for an invalid response.
TEST(RxDebugLineTest, FailTextComesFromTheUpperCasedReply)
{
    EXPECT_EQ(RxDebugLine("\r\nOK\r"), "<RX>\r\nOK\r");
    EXPECT_EQ(RxDebugLine("\r\nFAIL=0x00000007\r"), "<RX>\r\nFAIL=0x00000007\r (Invalid Bank ID)");
    EXPECT_EQ(RxDebugLine("\r\nFAIL=0X07\r"), "<RX>\r\nFAIL=0X07\r (Invalid Bank ID)");
    EXPECT_EQ(RxDebugLine("\r\nfail=0x0c\r"), "<RX>\r\nfail=0x0c\r (Command Not Executed)");
    EXPECT_EQ(RxDebugLine("\r\nFAIL\r"), "<RX>\r\nFAIL\r (Invalid Response from Box)");
    EXPECT_EQ(RxDebugLine("\r\nFAIL=0xffffffff\r"),
              "<RX>\r\nFAIL=0xffffffff\r (Invalid Response from Box)");
}

} // namespace
