/*
 * Turns device response codes into English text and parses fixed-width hexadecimal text into
 * 32-bit values. The text lookup scans a constant table and falls back to one generic message for
 * a code it does not find. The three StrToHex overloads hand their text to one parser, which
 * produces a raw bit pattern, and differ only in storing it as signed, unsigned or float. Nothing
 * here keeps state between calls.
 */
#include "link/RespCode.h"

#include <bit>
#include <cstdint>

namespace {

struct CodeText
{
    RespCode code;
    const char* text;
};

// The library's English string table.
constexpr CodeText kCodeTexts[] = {
    {RC_OK, "Command Sent Successfully"},
    {RC_INVALID_CHARACTER, "Invalid Character Received"},
    {RC_INVALID_COMMAND_LENGTH, "Invalid Command Length"},
    {RC_COMMAND_TIMEOUT, "Command Timeout"},
    {RC_INVALID_ARG_COUNT, "Invalid Number of Arguments"},
    {RC_INVALID_COMMAND, "Invalid Command (DSP)"},
    {RC_SERIAL_INIT_FAILED, "Problem initialising serial ports"},
    {RC_INVALID_BANK_ID, "Invalid Bank ID"},
    {RC_INVALID_PARAMETER, "Invalid Parameter (DSP)"},
    {RC_DSP_OUT_OF_MEMORY, "Not Enough Memory in DSP"},
    {RC_INVALID_MEAS_PARAMETER, "Invalid Measurement Parameter"},
    {RC_NO_MEAS_REFERENCE, "No Measurement Reference Signal"},
    {RC_NOT_EXECUTED, "Command Not Executed"},
    {RC_INVALID_FILTER_LENGTH, "Invalid Filter Length"},
    {RC_INVALID_CHANNEL, "Invalid Channel"},
    {RC_DSP_IN_USE, "DSP Is in Use"},
    {RC_BANK_NAME_NOT_INITIALISED, "Bank Name Is Not Initialised"},
    {RC_INVALID_FLASH_LENGTH, "Invalid Flash Length"},
    {RC_NO_MEMORY_INITIALISED, "No Memory Initialised"},
    {RC_INTERPROCESSOR_COMM_FAILED, "Interprocessor Comm Failed"},
    {RC_INVALID_LOAD, "Invalid Load"},
    {RC_INVALID_DECOMPRESSION, "Invalid Decompression"},
    {RC_E2_SAVE_FAILED, "Failed E2 save"},
    {RC_E2_LOAD_FAILED, "Failed E2 load"},
    {RC_INVALID_ALGORITHM_CONFIG, "Invalid algorithm configuration"},
    {RC_INVALID_RESPONSE, "Invalid Response from Box"},
    {RC_PC_COMMAND_TIMEOUT, "Command Timeout (PC)"},
    {RC_RESPONSE_TIMEOUT, "Response Timeout"},
    {RC_PC_INVALID_PARAMETER, "Invalid Parameter (PC)"},
    {RC_NOT_SENT, "Command Not Sent"},
    {RC_XMODEM_ERROR, "Xmodem Error"},
    {RC_96K_NOT_SUPPORTED, "96kHz not supported"},
};

// Both letter cases count. Anything else, the terminator included, gives -1, the refusal that
// ParseHex tests for.
int HexDigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// All three overloads share this: the pattern is all ones unless the whole text parsed.
int ParseHex(const char* text, std::uint32_t* value, int digits)
{
    *value = 0xFFFFFFFFu;
    if (text == nullptr || digits < 1)
        return 0;
    // The tests short-circuit, so an empty text or a lone "0" is refused without reading past its
    // terminator.
    if (text[0] != '0' || (text[1] != 'x' && text[1] != 'X'))
        return 0;
    std::uint32_t result = 0;
    int read = 0;
    const char* p = text + 2;
    while (read < digits && *p != '\0') {
        const int digit = HexDigitValue(*p);
        if (digit < 0)
            return 0;
        result = (result << 4) | static_cast<std::uint32_t>(digit);
        ++read;
        ++p;
    }
    // The digit count must match exactly: with digits 2, "0x1F" gives 31, while "0x1" ends too
    // early and "0x1F2" leaves a character over, so both are refused.
    if (read != digits || *p != '\0')
        return 0;
    *value = result;
    return 1;
}

} // namespace

std::string GetCorvelErrorType(RespCode code)
{
    for (const CodeText& entry : kCodeTexts)
        if (entry.code == code)
            return entry.text;
    return "Unknown Kwt error";
}

// A failed parse stores -1, which "0xFFFFFFFF" with 8 digits stores too, so only the return value
// tells them apart. With a null value pointer the call just checks the format.
int StrToHex(const char* text, int* value, int digits)
{
    std::uint32_t bits = 0;
    const int ok = ParseHex(text, &bits, digits);
    if (value != nullptr)
        *value = static_cast<int>(bits);
    return ok;
}

int StrToHex(const char* text, unsigned* value, int digits)
{
    std::uint32_t bits = 0;
    const int ok = ParseHex(text, &bits, digits);
    if (value != nullptr)
        *value = bits;
    return ok;
}

// The digits are the float's bit pattern, not a number to convert: "0x3F800000" with 8 digits
// stores 1.0f. After a failure the all-ones pattern reads as NaN.
int StrToHex(const char* text, float* value, int digits)
{
    std::uint32_t bits = 0;
    const int ok = ParseHex(text, &bits, digits);
    if (value != nullptr)
        *value = std::bit_cast<float>(bits);
    return ok;
}
