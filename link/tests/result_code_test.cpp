/*
 * Checks the two helpers under the reply decoder: the text for each result code, and the parser
 * for prefixed hex numbers with a fixed digit count. Both are driven by tables that include the
 * inputs just outside the accepted range.
 */
#include "link/RespCode.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>

namespace {

// Codes 0 to -30 and -32 have texts of their own; -31 is a gap and gets the general text, as do
// positive codes. INT32_MIN is included because it cannot be negated within an int, which matters
// to a lookup by -code.
TEST(GetCorvelErrorTypeTest, EveryCodeHasItsText)
{
    const struct
    {
        int code;
        const char* text;
    } cases[] = {
        {0, "Command Sent Successfully"},
        {-1, "Invalid Character Received"},
        {-2, "Invalid Command Length"},
        {-3, "Command Timeout"},
        {-4, "Invalid Number of Arguments"},
        {-5, "Invalid Command (DSP)"},
        {-6, "Problem initialising serial ports"},
        {-7, "Invalid Bank ID"},
        {-8, "Invalid Parameter (DSP)"},
        {-9, "Not Enough Memory in DSP"},
        {-10, "Invalid Measurement Parameter"},
        {-11, "No Measurement Reference Signal"},
        {-12, "Command Not Executed"},
        {-13, "Invalid Filter Length"},
        {-14, "Invalid Channel"},
        {-15, "DSP Is in Use"},
        {-16, "Bank Name Is Not Initialised"},
        {-17, "Invalid Flash Length"},
        {-18, "No Memory Initialised"},
        {-19, "Interprocessor Comm Failed"},
        {-20, "Invalid Load"},
        {-21, "Invalid Decompression"},
        {-22, "Failed E2 save"},
        {-23, "Failed E2 load"},
        {-24, "Invalid algorithm configuration"},
        {-25, "Invalid Response from Box"},
        {-26, "Command Timeout (PC)"},
        {-27, "Response Timeout"},
        {-28, "Invalid Parameter (PC)"},
        {-29, "Command Not Sent"},
        {-30, "Xmodem Error"},
        {-32, "96kHz not supported"},
        {-31, "Unknown Kwt error"},
        {-33, "Unknown Kwt error"},
        {1, "Unknown Kwt error"},
        {5, "Unknown Kwt error"},
        {INT32_MIN, "Unknown Kwt error"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(GetCorvelErrorType(static_cast<RespCode>(c.code)), c.text);
    }
}

// Success needs the prefix and exactly the given number of digits, with nothing after them. A
// failure overwrites the output with -1, but "0xffffffff" also yields -1, so only the return value
// tells them apart.
TEST(StrToHexTest, ParsesExactlyTheDigitsAskedFor)
{
    const struct
    {
        const char* text;
        int digits;
        int ok;
        int value;
    } cases[] = {
        {"0x0000001f", 8, 1, 31},  {"0x1f", 8, 0, -1}, // too few digits
        {"0x0000001f;", 8, 0, -1},                     // the text goes on
        {"1f", 2, 0, -1},                              // no prefix
        {"0X1F", 2, 1, 31},        {"0x1F", 2, 1, 31},
        {"0xffffffff", 8, 1, -1},  {"0x7FFFFFFF", 8, 1, 0x7FFFFFFF},
        {"0x0000001g", 8, 0, -1}, // not a hex digit
        {"0x", 8, 0, -1},          {"", 8, 0, -1},
        {"0x 0000001", 8, 0, -1},  {"0x000000001", 8, 0, -1},         // one digit too many
        {"x0000001f", 8, 0, -1},   {"0x123456789", 9, 1, 0x23456789}, // wraps within 32 bits
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        int value = 12345;
        EXPECT_EQ(StrToHex(c.text, &value, c.digits), c.ok);
        EXPECT_EQ(value, c.value);
    }
}

// A failure stores all one bits whatever the output type. As a float that is a NaN, which never
// equals itself, hence the comparison of bit patterns.
TEST(StrToHexTest, UnsignedAndFloatOverloadsStoreTheSamePattern)
{
    unsigned u = 0;
    EXPECT_EQ(StrToHex("0xffffffff", &u, 8), 1);
    EXPECT_EQ(u, 4294967295u);
    EXPECT_EQ(StrToHex("0xfffffff", &u, 8), 0);
    EXPECT_EQ(u, 0xFFFFFFFFu);

    float f = 0.0f;
    EXPECT_EQ(StrToHex("0x3FC00000", &f, 8), 1);
    EXPECT_EQ(f, 1.5f);
    EXPECT_EQ(StrToHex("0x3FC0000", &f, 8), 0);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(f), 0xFFFFFFFFu);

    int i = 0;
    // A null text counts as a failed parse and still sets the output.
    EXPECT_EQ(StrToHex(nullptr, &i, 8), 0);
    EXPECT_EQ(i, -1);
}

} // namespace
